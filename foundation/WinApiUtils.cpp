/*
 * Answers Windows-style questions about the user, login sessions, program files and desktop
 * windows by turning what the platform layer returns into Windows-shaped types and numbers. Most
 * session questions come in two halves: one function fetches the lists and a core decides on the
 * lists handed to it, so the core can run on made-up data. LogonTypeOfSession is the
 * classification those cores share. Calls keep no state between them except in a stream search,
 * whose position lives in TWin32FindStream: FindFirstStream has to open it before FindNext can
 * move on.
 */
#include "WinApiUtils.h"

#include "CvVersion.h"
#include "DesktopWindows.h"
#include "EventLog.h"
#include "ExecutableFile.h"
#include "ExtendedAttributes.h"
#include "KnownFolders.h"
#include "NativeNames.h"
#include "Privileges.h"
#include "Sessions.h"
#include "SysError.h"
#include "Users.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <sys/stat.h>
#include <unistd.h>

// ---- Folders and names ----------------------------------------------------

QString GetWindowsDir() { return QStringLiteral("/usr"); }

QString GetSystemDir() { return QStringLiteral("/usr/bin"); }

QString GetTempDir() {
  // QDir::tempPath gives no trailing separator except for the root folder itself, so the test
  // keeps "/" from becoming "//".
  QString dir = QDir::tempPath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString GetCurrentUserName() { return CurrentUserName(); }

bool GetUserNameEx(int format, QString &name) {
  switch (format) {
    case NameSamCompatible: name = CurrentUserName(); break;
    case NameDisplay: name = CurrentUserDisplayName(); break;
    // The result is judged by the text alone, so a name left over from the caller has to be
    // cleared or an unknown format would look answered.
    default: name.clear();
  }
  return !name.isEmpty();
}

QString GetAccountName() {
  QString name;
  if (GetUserNameEx(NameSamCompatible, name)) return name;
  return GetCurrentUserName();
}

QString GetLocalComputerName() { return LocalHostName(); }

QString GetUserProfileDir() {
  const QString home = CurrentUserHomeDir();
  return home.isEmpty() ? GetWindowsDir() : home;
}

QString GetAllUsersProfileDir() {
  // Only emptiness is tested, so a variable set to an empty text counts as not set.
  const QString env = qEnvironmentVariable("ALLUSERSPROFILE");
  return env.isEmpty() ? KnownFolderPath(TKnownFolder::ProgramData) : env;
}

QString GetPublicDir() {
  const QString env = qEnvironmentVariable("PUBLIC");
  return env.isEmpty() ? KnownFolderPath(TKnownFolder::Public) : env;
}

// The unsigned cast keeps high ids free of a minus sign: 4294967294 is written as such, not as -2.
QString GetUserSidString() { return QString::number(uint(CurrentUserId())); }

// ---- Version and platform tests -------------------------------------------

bool IsNT4OrLater() { return true; }
bool IsWin2000OrLater() { return true; }
bool IsVistaOrLater() { return true; }

bool IsWindows64() {
  const QString arch = QSysInfo::currentCpuArchitecture();
  // The 64-bit names "x86_64" and "arm64" contain "64"; "s390x" is 64-bit too but does not show
  // it, hence its own test.
  return arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x");
}

// The pointer size is that of the build, the architecture that of the running system: a 32-bit
// build on a 64-bit kernel has 4-byte pointers and gives false.
bool IsNative64BitProcess() { return IsWindows64() && sizeof(void *) == 8; }

bool IsWine() { return false; }

// ---- Users, privileges, sessions ------------------------------------------

namespace {

// One shared name is enough. Names are compared with case, and an empty wanted list gives false.
bool InAnyGroup(const QStringList &wanted) {
  const QStringList mine = CurrentGroupNames();
  for (const QString &g : wanted)
    if (mine.contains(g)) return true;
  return false;
}

TSessionData SessionDataOf(const LoginSession &s) {
  TSessionData d;
  d.UserLuid = s.Id;
  d.UserName = s.UserName;
  d.Domain = LocalHostName();
  d.LogonType = LogonTypeOfSession(s);
  // A session without a valid logon time gets the present moment, so callers can calculate with
  // LogonTime without testing it.
  d.LogonTime = s.LogonTime.isValid() ? s.LogonTime : QDateTime::currentDateTime();
  return d;
}

bool IsInteractiveType(_SECURITY_LOGON_TYPE t) {
  return t == Interactive || t == RemoteInteractive;
}

}  // namespace

// Root is tested before the groups, so the group list is not read for a root process. 546 has no
// case of its own and ends in the default.
bool IsUserInGroup(int32_t rid) {
  switch (rid) {
    case 544: return IsRootProcess() || InAnyGroup(AdministratorGroups());
    case 545: return true;
    case 551: return IsRootProcess() || InAnyGroup({QStringLiteral("backup")});
    default: return false;
  }
}

bool IsAdministrator() { return IsUserInGroup(544); }

bool IsElevated() { return IsRootProcess(); }

bool SetPrivilege(const QString &name, bool enable) { return SetProcessPrivilege(name, enable); }

// The order of the tests matters: the class goes first, so a greeter on x11 is Service although
// its type alone would make it Interactive. For class "user", type "tty" gives RemoteInteractive
// when remote and Interactive when not; a type outside the four listed gives Network or Batch.
_SECURITY_LOGON_TYPE LogonTypeOfSession(const LoginSession &s) {
  if (s.Class == QLatin1String("greeter") || s.Class == QLatin1String("lock-screen"))
    return Service;
  if (s.Class == QLatin1String("background")) return Batch;
  const bool withTerminal = s.Type == QLatin1String("tty") || s.Type == QLatin1String("x11") ||
                            s.Type == QLatin1String("wayland") || s.Type == QLatin1String("mir");
  if (s.Remote) return withTerminal ? RemoteInteractive : Network;
  return withTerminal ? Interactive : Batch;
}

// The output is written only on a match, so after false the caller's session data is unchanged.
bool FindInteractiveSession(const QList<LoginSession> &sessions, const QString &ownSessionId,
                            TSessionData &session) {
  for (const LoginSession &s : sessions) {
    if (s.Class != QLatin1String("user") || !IsInteractiveType(LogonTypeOfSession(s))) continue;
    // An unknown own id matches no session, rather than letting some other person's session pass
    // as this one.
    if (ownSessionId.isEmpty() || s.Id != ownSessionId) continue;
    if (!s.Active && s.State != QLatin1String("active")) continue;
    session = SessionDataOf(s);
    return true;
  }
  return false;
}

bool GetInteractiveSession(TSessionData &session) {
  QList<LoginSession> sessions;
  if (!ListLoginSessions(sessions)) return false;
  return FindInteractiveSession(sessions, OwnSessionId(), session);
}

QDateTime GetSessionLogonTime() {
  TSessionData session;
  if (GetInteractiveSession(session)) return session.LogonTime;
  return QDateTime::currentDateTime();
}

// LogonTypeOfSession gives a nonzero type on every path, so the first session with a matching name
// decides. A user whose batch session is listed before an interactive one therefore counts as
// Batch.
int32_t LogonTypeOfUserIn(const QList<LoginSession> &sessions, const QString &userName) {
  for (const LoginSession &s : sessions) {
    if (s.UserName.compare(userName, Qt::CaseInsensitive) != 0) continue;
    const _SECURITY_LOGON_TYPE t = LogonTypeOfSession(s);
    if (t != seltError) return t;
  }
  return seltError;
}

int32_t GetLogonTypeOfUser(const QString &userName) {
  QList<LoginSession> sessions;
  if (!ListLoginSessions(sessions)) return seltError;
  return LogonTypeOfUserIn(sessions, userName);
}

bool IsBatchLogon(const QString &userName) { return GetLogonTypeOfUser(userName) == Batch; }

bool SameLuid(const TLuid &a, const TLuid &b) { return a == b; }

bool LuidInArray(const TLuid &luid, const TLuidArray &luids) {
  for (const TLuid &l : luids)
    if (SameLuid(l, luid)) return true;
  return false;
}

// The array is emptied first, so it holds nothing from before even when the process list fails.
// Processes with session ids "3", "3", none and "5" give "3" and "5".
int32_t GetProcessLogonIds(uint32_t excludePid, TLuidArray &luids) {
  luids.clear();
  QList<pid_t> pids;
  if (!ListProcessIds(pids)) return int32_t(WinError::AccessDenied);
  for (pid_t pid : pids) {
    if (uint32_t(pid) == excludePid) continue;
    const QString id = SessionIdOfProcess(pid);
    if (!id.isEmpty() && !LuidInArray(id, luids)) luids << id;
  }
  return 0;
}

// Appends in the order of the session list and leaves the entries already in the result alone.
void CollectLogonSessions(const QList<LoginSession> &sessions, const TLuidArray &processLuids,
                          TSessionList &result) {
  for (const LoginSession &s : sessions)
    if (IsInteractiveType(LogonTypeOfSession(s)) && LuidInArray(s.Id, processLuids))
      result << SessionDataOf(s);
}

namespace {

// -1 when the sessions or the processes cannot be listed, else the count.
int32_t ReadLogonSessions(TSessionList &result) {
  TLuidArray luids;
  // This process is left out, so a session in which nothing else runs is not reported.
  if (GetProcessLogonIds(uint32_t(getpid()), luids) != 0) return -1;
  QList<LoginSession> sessions;
  if (!ListLoginSessions(sessions)) return -1;
  // The result may hold entries already, so the count is the growth: from 2 entries to 5 gives 3.
  const auto before = result.size();
  CollectLogonSessions(sessions, luids, result);
  return int32_t(result.size() - before);
}

}  // namespace

// Both failure (-1) and an empty answer (0) become false; CountLogonSessions keeps them apart.
bool GetLogonSessions(TSessionList &sessions) { return ReadLogonSessions(sessions) > 0; }

int32_t CountLogonSessions() {
  TSessionList sessions;
  return ReadLogonSessions(sessions);
}

// With own session "1", a remote terminal session "2" and a greeter "3", the count is 1: the first
// is skipped by id, the third by class.
int32_t CountOtherLogonSessionsIn(const QList<LoginSession> &sessions,
                                  const QString &ownSessionId) {
  int32_t count = 0;
  for (const LoginSession &s : sessions) {
    if (s.Class != QLatin1String("user") || s.State == QLatin1String("closing")) continue;
    // When the own id is unknown nothing is excluded, so this process's session is counted if it
    // passes the other tests.
    if (!ownSessionId.isEmpty() && s.Id == ownSessionId) continue;
    if (IsInteractiveType(LogonTypeOfSession(s))) ++count;
  }
  return count;
}

int32_t CountOtherLogonSessions() {
  QList<LoginSession> sessions;
  // -1 keeps a failed query from being read as nobody else logged on.
  if (!ListLoginSessions(sessions)) return -1;
  return CountOtherLogonSessionsIn(sessions, OwnSessionId());
}

// ---- Version resources ----------------------------------------------------

namespace {

// Sets only the fields whose keys occur in the data and leaves the others alone, which lets a
// second section be laid over the first. Unknown keys, such as "OriginalFileName", are passed
// over.
void ApplyResource(const QByteArray &data, TFileVersionInfo &info) {
  const QList<QByteArray> parts = data.split('\0');
  // Each text ends in NUL, so "FileVersion", "1.2" splits into three parts, the last empty; the
  // bound i + 1 drops that unpaired rest. An empty value still yields a part, so later pairs stay
  // aligned.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QByteArray &key = parts[i];
    QString value = QString::fromUtf8(parts[i + 1]);
    while (value.endsWith(QLatin1Char(' '))) value.chop(1);
    if (key == "CompanyName")
      info.Company = value;
    else if (key == "FileDescription")
      info.Description = value;
    else if (key == "FileVersion")
      info.Version = value;
    else if (key == "InternalName")
      info.InternalName = value;
    else if (key == "LegalCopyright")
      info.Copyright = value;
    else if (key == "Comments")
      info.Comments = value;
    else if (key == "ProductName")
      info.ProductName = value;
    else if (key == "ProductVersion")
      info.ProductVersion = value;
  }
}

}  // namespace

bool ReadVersionInfo(const QString &fileName, TFileVersionInfo &info) {
  info = TFileVersionInfo{};
  QByteArray data;
  // The main section is required: a file with only "cv_version_program" gives false.
  if (!ReadElfSection(fileName, QByteArrayLiteral("cv_version"), data)) return false;
  ApplyResource(data, info);
  // Applied second so that its entries overwrite the general ones; its absence is no failure.
  if (ReadElfSection(fileName, QByteArrayLiteral("cv_version_program"), data))
    ApplyResource(data, info);
  return true;
}

QString GetFileVersion(const QString &fileName, const QString &defaultVersion) {
  TFileVersionInfo info;
  if (!ReadVersionInfo(fileName, info)) return defaultVersion;
  const qsizetype dot = info.Version.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? info.Version : info.Version.left(dot);
}

// ---- Event log ------------------------------------------------------------

int32_t WriteEventLog(const QString &source, uint16_t eventType, uint16_t category,
                      uint32_t eventId, const QStringList &strings) {
  return int32_t(WriteSystemLog(source, eventType, category, eventId, strings));
}

bool EventSourceExists(const QString &) { return EventLogRecorded() || SystemLogAvailable(); }

// ---- Power and shutdown ---------------------------------------------------

bool SuspendSystem(bool hibernate, bool force, bool) {
  return RunPowerAction(hibernate ? TPowerAction::Hibernate : TPowerAction::Suspend, force) == 0;
}

bool GetPowerCapabilities(PowerCapabilities &caps) { return ReadPowerCapabilities(caps); }

bool SetShutdownBlockReason(uintptr_t window, const QString &reason) {
  return BlockShutdown(window, QStringLiteral(CV_PRODUCT_NAME), reason);
}

bool ClearShutdownBlockReason(uintptr_t window) { return UnblockShutdown(window); }

// ---- Windows on the desktop -----------------------------------------------

namespace {

bool IsAppWindowOf(const DesktopWindow &w) { return w.Visible && !w.Owner && !w.ToolWindow; }

}  // namespace

bool IsAppWindow(uintptr_t window) {
  DesktopWindow w;
  // A window that cannot be described gives false before its fields are looked at.
  return DescribeDesktopWindow(window, w) && IsAppWindowOf(w);
}

bool ListAppWindows(TAppWindowList &list) {
  QList<DesktopWindow> windows;
  if (!ListDesktopWindows(windows)) return false;
  // Gathered apart and appended at the end, so the caller's list is untouched when the listing
  // fails.
  TAppWindowList found;
  for (const DesktopWindow &w : windows)
    if (IsAppWindowOf(w) && !w.Caption.isEmpty())
      found << TAppWindow{w.Caption.left(1024), w.Id, w.Pid, w.Machine};
  list << found;
  return true;
}

namespace {

// The minimum of two covers both indexes in use, 0 and 1, so a single window gives 0 even for the
// top one. Each call lists the windows anew, and two calls may see different orders.
uintptr_t AppWindowAt(qsizetype index) {
  TAppWindowList list;
  if (!ListAppWindows(list) || list.size() < 2) return 0;
  return list[index].Window;
}

}  // namespace

uintptr_t GetTopAppWindow() { return AppWindowAt(0); }

uintptr_t GetNextAppWindow() { return AppWindowAt(1); }

// ---- Alternate data streams -------------------------------------------------

struct TWin32FindStream::TSearch {
  // Held through a shared pointer, so copies of a TWin32FindStream advance one common position.
  QString path;
  QList<QByteArray> names;  // full xattr names still to report
  qsizetype next = 0;
};

int32_t TWin32FindStream::FindNext() {
  if (!Search || FindHandle == 0 || FindHandle == uintptr_t(-1))
    return int32_t(WinError::InvalidHandle);
  while (Search->next < Search->names.size()) {
    // The position moves on before the value is read, so a stream that cannot be read is not tried
    // again.
    const QByteArray name = Search->names[Search->next++];
    QByteArray value;
    // A stream removed since the search began is passed over.
    if (GetXattr(Search->path, name, true, value) != 0) continue;
    Size = value.size();
    // The attribute "user.note" with a 12-byte value is reported as ":note:$DATA" with Size 12.
    Name = QLatin1Char(':') + QString::fromUtf8(name.mid(qstrlen(XattrUserPrefix))) +
           QStringLiteral(":$DATA");
    return 0;
  }
  // Size and Name still hold the last stream here, and the search stays open: a further call gives
  // the same answer.
  return int32_t(WinError::HandleEof);
}

int32_t FindFirstStream(const QString &path, TWin32FindStream &data) {
  data = TWin32FindStream{};
  // Marked invalid before anything can fail, so every early return leaves a search that FindNext
  // refuses.
  data.FindHandle = uintptr_t(-1);
  struct stat st {};
  if (stat(EncodeFileName(path).constData(), &st) != 0) return int32_t(LastWinError());
  auto search = std::make_shared<TWin32FindStream::TSearch>();
  search->path = path;
  QList<QByteArray> names;
  const uint32_t rc = ListUserXattrs(path, true, names);
  // A file system without extended attributes counts as one with no named streams, so a regular
  // file there still reports its data stream.
  if (rc != 0 && rc != WinError::NotSupported) return int32_t(rc);
  for (const QByteArray &name : names)
    if (!IsSuiteXattr(name)) search->names << name;
  data.Search = search;
  // The address serves only as a unique nonzero handle. The shared pointer owns the search, which
  // goes with its last copy.
  data.FindHandle = reinterpret_cast<uintptr_t>(search.get());
  // The unnamed stream comes from stat and does not move the position, so the next FindNext starts
  // at the first attribute.
  if (S_ISREG(st.st_mode)) {
    data.Size = st.st_size;
    data.Name = QStringLiteral("::$DATA");
    return 0;
  }
  // Anything but a regular file, such as a folder, starts with its first attribute; if there is
  // none, the search is closed again and the end-of-streams error returned.
  const int32_t first = data.FindNext();
  if (first != 0) {
    data.Search.reset();
    data.FindHandle = uintptr_t(-1);
  }
  return first;
}

// ---- Other ----------------------------------------------------------------

QDateTime FileTimeToDateTimeOrZero(const FILETIME &fileTime) {
  // File times count 100-nanosecond ticks from 1601, and 10000 ticks make a millisecond:
  // 116444736000000000 ticks are 11644473600000 ms, which is 1970-01-01 00:00.
  static const QDateTime epoch1601(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
  const uint64_t ticks = fileTime.Ticks();
  if (ticks > uint64_t(INT64_MAX)) return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  // Whole milliseconds: what QDateTime keeps.
  return epoch1601.addMSecs(qint64(ticks / 10000));
}

void *LoadLibraryQuiet(const QString &name, uint32_t) { return LoadSharedLibraryQuiet(name); }
