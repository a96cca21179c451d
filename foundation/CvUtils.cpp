#include "CvUtils.h"

#include "FileUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Registry.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinDevUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MarkerName = QStringLiteral("Corvane.lock");
// The bytes of the marker that its holder locks.
constexpr off_t MarkerLockLength = 10;

// The marker this process holds: its name and open descriptor.
QString gLockName;
int gLockFd = -1;

QString MarkerPath(const QString &Dir) { return AddTrailingDelimiter(Dir) + MarkerName; }

QByteArray Encoded(const QString &Path) { return EncodeFileName(Path); }

// Sets or tests a lock on the marker's first bytes through the open file
// description of Fd (so a second descriptor of the same process sees the
// lock as well); classic record locks where the kernel has no such locks.
int LockControl(int Fd, int Cmd, struct flock &Lock) {
  const int ofdCmd = Cmd == F_GETLK ? F_OFD_GETLK : F_OFD_SETLK;
  Lock.l_pid = 0;
  int r = fcntl(Fd, ofdCmd, &Lock);
  if (r != 0 && errno == EINVAL) r = fcntl(Fd, Cmd, &Lock);
  return r;
}

struct flock MarkerLock(short Type) {
  struct flock lock {};
  lock.l_type = Type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = MarkerLockLength;
  return lock;
}

bool WriteAll(int Fd, const QByteArray &Data) {
  qsizetype done = 0;
  while (done < Data.size()) {
    const ssize_t n = write(Fd, Data.constData() + done, size_t(Data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// A lock of another open file description lies on the marker behind Fd.
bool HeldByOther(int Fd) {
  struct flock lock = MarkerLock(F_WRLCK);
  return LockControl(Fd, F_GETLK, lock) == 0 && lock.l_type != F_UNLCK;
}

// Deletes the marker Name that Fd has open, unless a process holds its lock
// or the name has meanwhile been given to another file (a new run's marker).
void EraseUnheldMarker(int Fd, const QString &Name) {
  if (HeldByOther(Fd)) return;
  struct stat opened, named;
  if (fstat(Fd, &opened) != 0 || lstat(Encoded(Name).constData(), &named) != 0) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  EraseFile(Name);
}

QString Utf16LeToString(const QByteArray &Bytes) {
  QString s(Bytes.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < s.size(); ++i)
    s[i] = QChar(qFromLittleEndian<quint16>(Bytes.constData() + 2 * i));
  return s;
}

QByteArray StringToUtf16Le(const QString &Text) {
  QByteArray bytes(Text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < Text.size(); ++i)
    qToLittleEndian<quint16>(Text.at(i).unicode(), bytes.data() + 2 * i);
  return bytes;
}

QString TaskFileBaseName(const QString &TaskFile) {
  return RemoveFileExtension(QFileInfo(TaskFile).fileName());
}

bool BeginsWithDest(const QString &Name) {
  return Name.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive);
}

void ReplaceTaskName(QString &Name, const QString &TaskFile) {
  Name.replace(QLatin1String("%taskname%"), TaskFileBaseName(TaskFile), Qt::CaseInsensitive);
}

}  // namespace

// ---- Windows and waiting ------------------------------------------------------

void FitFormPos(TFormPos &Pos, const QRect &WorkArea, int &X, int &Y) {
  // Qt's right and bottom are the last pixel inside; the work area of the
  // placement ends one pixel further.
  const int right = WorkArea.left() + WorkArea.width();
  const int bottom = WorkArea.top() + WorkArea.height();
  if (Pos.w > WorkArea.width() - 100) Pos.w = WorkArea.width() - 50;
  if (Pos.h > WorkArea.height() - 100) Pos.h = WorkArea.height() - 100;
  if (X + Pos.w > right) X = right - Pos.w - 50;
  if (X <= WorkArea.left()) X = WorkArea.left() + 50;
  if (Y + Pos.h > bottom) Y = bottom - Pos.h - 50;
  if (Y <= WorkArea.top()) Y = WorkArea.top() + 50;
}

void WaitWithEvents(qint32 Milliseconds) {
  if (Milliseconds <= 0) return;
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    QThread::msleep(ulong(Milliseconds));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- Help ---------------------------------------------------------------------------

QString GetHelpFileName() {
  const QString name = QStringLiteral("cve-help");
  const QString translated = _("cve-help");
  // Beside the programs (the build's bin/ links its "cve-help" to the pages
  // of the source tree), then in the suite's data folder, where the install
  // puts them: found relative to the program folder, so that an installed
  // tree may move as a whole. A translation's pages are tried first.
  const QString installed = QDir::cleanPath(ProgramDir + QStringLiteral(CV_HELP_FROM_PROGRAMDIR));
  const QString data = installed.left(installed.lastIndexOf(QLatin1Char('/')) + 1);
  QStringList candidates;
  if (translated != name) candidates << ProgramDir + translated;
  candidates << ProgramDir + name;
  if (translated != name) candidates << data + translated;
  candidates << installed;
  for (const QString &dir : candidates)
    if (QFileInfo(dir).isDir()) return dir;
  return ProgramDir + name;
}

QString HelpTopicUrl(const QString &Topic) {
  const QString page = Topic.isEmpty() ? QStringLiteral("index.html") : Topic;
  const qsizetype hash = page.indexOf(QLatin1Char('#'));
  QUrl url = QUrl::fromLocalFile(GetHelpFileName() + QLatin1Char('/') +
                                 (hash < 0 ? page : page.left(hash)));
  if (hash >= 0) url.setFragment(page.mid(hash + 1));
  return url.toString();
}

// ---- Marker of a running backup ---------------------------------------------------

bool CreateLockFile(const QString &Dir, const QString &Owner) {
  // The marker this process already holds stays the one it releases.
  if (gLockFd >= 0) return false;
  gLockName = MarkerPath(Dir);
  struct stat st;
  if (lstat(Encoded(gLockName).constData(), &st) == 0) return false;
  // The marker is written and locked under a temporary name and then moved
  // to its name without replacing anything: no other process ever sees it
  // unlocked or without its owner.
  QByteArray temp = Encoded(AddTrailingDelimiter(Dir) + QStringLiteral(".Corvane.lock.XXXXXX"));
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = MarkerLock(F_WRLCK);
  if (!WriteAll(fd, StringToUtf16Le(Owner)) || LockControl(fd, F_SETLK, lock) != 0) {
    unlink(temp.constData());
    close(fd);
    return false;
  }
  int moved = renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, Encoded(gLockName).constData(),
                        RENAME_NOREPLACE);
  // File systems without the no-replace rename: a hard link does the same.
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
    moved = link(temp.constData(), Encoded(gLockName).constData());
    unlink(temp.constData());
  }
  if (moved != 0) {
    unlink(temp.constData());
    close(fd);
    return false;
  }
  gLockFd = fd;
  return true;
}

void ReleaseLockFile() {
  if (gLockFd >= 0) {
    // Deleted while still locked, so that nobody takes it for the marker of
    // an interrupted run; only when the name still is this marker.
    struct stat own, named;
    if (fstat(gLockFd, &own) == 0 && lstat(Encoded(gLockName).constData(), &named) == 0 &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino)
      EraseFile(gLockName);
    struct flock lock = MarkerLock(F_UNLCK);
    LockControl(gLockFd, F_SETLK, lock);
    close(gLockFd);
    gLockFd = -1;
    return;
  }
  // No marker of this process (its creation failed): one left by an
  // interrupted run goes, the marker of a running backup stays.
  if (gLockName.isEmpty()) return;
  const int fd = open(Encoded(gLockName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  EraseUnheldMarker(fd, gLockName);
  close(fd);
}

bool ReadLockFile(const QString &Dir, QString &Owner, QDateTime &Time) {
  Owner.clear();
  Time = QDateTime::currentDateTime();
  const QString name = MarkerPath(Dir);
  const int fd = open(Encoded(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A link in the marker's place is no run's marker: the link goes, its
    // target stays. A marker that cannot be read (another user's) is left.
    if (errno == ELOOP) unlink(Encoded(name).constData());
    return false;
  }
  if (HeldByOther(fd)) {
    close(fd);
    return false;  // a backup is running: its marker stays
  }
  bool ok = false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Time = GetFileDateTimeUtc(name);
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    ok = done == bytes.size();
    if (ok) Owner = Utf16LeToString(bytes);
  }
  EraseUnheldMarker(fd, name);
  close(fd);
  return ok;
}

bool LockFileExists(const QString &Dir) {
  struct stat st;
  return lstat(Encoded(MarkerPath(Dir)).constData(), &st) == 0;
}

bool LockFileHeld(const QString &Dir) {
  const int fd = open(Encoded(MarkerPath(Dir)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = HeldByOther(fd);
  close(fd);
  return held;
}

// ---- Interaction modes ----------------------------------------------------------------

bool IsQuietMode(TInteraction Mode) { return Mode == iaQuiet || Mode == iaQuietError; }

bool IsErrorPromptMode(TInteraction Mode) {
  return Mode == iaPrompt || Mode == iaErrorPrompt || Mode == iaQuietError;
}

// ---- Settings, task, log and temporary folders -----------------------------------------

void GetDefaultFolders(QString &SettingsFolder, QString &Documents, QString &ProgramFiles) {
  SettingsFolder = AppDataSubDir(QStringLiteral("Corvane6/"), false);
  Documents = AddTrailingDelimiter(UserDocumentsDir());
  ProgramFiles = AddTrailingDelimiter(ProgramFilesRootDir());
}

void GetDefaultFolders(QString &SettingsFolder, QString &Documents) {
  QString programFiles;
  GetDefaultFolders(SettingsFolder, Documents, programFiles);
}

QString GetRegistryIniPath(const QString &Default) {
  TRegistry registry(TRegRoot::CurrentUser);
  QString value;
  if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Corvane6")))
    value = registry.ReadString(QStringLiteral("IniPath"));
  return value.isEmpty() ? Default : value;
}

void TakeOverPreviousSettings(const QString &BaseDir, const QString &FileName) {
  if (QFileInfo::exists(FileName)) return;
  const QString previous =
      AddTrailingDelimiter(BaseDir) + QStringLiteral("Corvane5/") + QFileInfo(FileName).fileName();
  if (!QFileInfo::exists(previous)) return;
  try {
    CopyFileWithTime(previous, FileName, -1, 256 * 1024);
  } catch (const Exception &) {
  }
}

const QStringList &SuiteProgramNames() {
  static const QStringList names = {
      QStringLiteral("Corvane"),         QStringLiteral("CvMailBackup"),
      QStringLiteral("CvStarter"),       QStringLiteral("CvRestore"),
      QStringLiteral("CvDevices"),       QStringLiteral("CvPlaner"),
      QStringLiteral("CvWatchdog"),      QStringLiteral("CvUninstall"),
      QStringLiteral("CvForceWatchdog"), QStringLiteral("Cvterminate"),
      QStringLiteral("CvRestart")};
  return names;
}

QString ForceDirOrDefault(const QString &Dir, const QString &Default) {
  const QString dir = Dir.isEmpty() ? Default : Dir;
  return QDir().mkpath(dir) ? dir : Default;
}

QString GetProgramTempDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString dir = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                          ? AddTrailingDelimiter(runtime) + QStringLiteral("Cv/")
                          : GetTempDir() + QStringLiteral("Cv-%1/").arg(geteuid());
  // Without the trailing "/", so that a link in the folder's place is seen.
  const QByteArray path = Encoded(dir.chopped(1));
  if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return GetTempDir();
  // A folder someone else made (or a link put in its place) is not ours.
  struct stat st;
  if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return GetTempDir();
  if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) return GetTempDir();
  return dir;
}

QString GetLogDir() {
  if (!ProgramSettings.Directories.LogDir.isEmpty() &&
      ProgramSettings.Directories.LogDirRefusal.isEmpty())
    return AddTrailingDelimiter(ProgramSettings.Directories.LogDir);
  if (!SettingsDir.isEmpty()) return AddTrailingDelimiter(SettingsDir);
  return AddTrailingDelimiter(UserAppDataDir());
}

qint32 GetToolLogMode(qint32 Bit) {
  const qint32 mode = ProgramSettings.LogSettings.LogMode;
  return (mode & Bit) != 0 ? mode & 0x47 : 0;
}

// ---- Task files and lists -------------------------------------------------------------

QString ExpandTaskFileName(const QString &Name, const QString &Ext) {
  if (Name.isEmpty()) return {};
  return AddFileExtension(MakeAbsolutePath(CurrentTaskDir, ReplacePathPlaceholders(Name)), Ext, 0);
}

void InsertTaskIntoList(TTaskList &List, const QString &Name, qint32 Position, qint32 Data) {
  const QString name = MakeRelativePath(CurrentTaskDir, Name);
  qsizetype index = -1;
  for (qsizetype i = 0; i < List.size(); ++i)
    if (List[i].first == name) {
      index = i;
      break;
    }
  if (index < 0) {
    List.insert(qBound(qsizetype(0), qsizetype(Position), List.size()), qMakePair(name, Data));
  } else if (Position < 0 && index > 0) {
    List.removeAt(index);
    List.prepend(qMakePair(name, Data));
  }
}

QString QuoteTaskName(const QString &Name) {
  for (const QChar c : Name)
    if (c == u',' || c == u'"' || c.unicode() <= 0x20)
      return QuoteIfContains(Name, {});  // always quoted: inner quotes doubled
  return Name;
}

QString JoinTaskNames(const QStringList &Names) {
  QStringList entries;
  for (const QString &name : Names)
    if (!name.isEmpty()) entries.append(QuoteTaskName(name));
  return entries.join(u',');
}

QString CutNextTaskName(QString &List) { return CutNextQuotedToken(List, u',', u'"'); }

QStringList SplitTaskNames(QString List) {
  QStringList names;
  while (!List.isEmpty()) {
    const QString name = CutNextTaskName(List);
    if (!name.isEmpty()) names.append(name);
  }
  return names;
}

// ---- Log names ----------------------------------------------------------------------------

QString ReplaceLogPlaceholders(const QString &Text, const QString &Dest, const QDateTime &Time) {
  QString s = Text;
  const auto replace = [&s](int Index, const std::function<QString()> &Value) {
    const QString p = QString::fromLatin1(LogPlaceholders[Index]);
    if (s.contains(p, Qt::CaseInsensitive)) s.replace(p, Value(), Qt::CaseInsensitive);
  };
  replace(0, [&] { return Time.date().toString(QStringLiteral("yyyy-MM-dd")); });
  replace(1, [&] { return Time.time().toString(QStringLiteral("HHmmss")); });
  replace(2, [&] { return YearAndWeekText(Time.date()); });
  replace(3, [&] { return Time.date().toString(QStringLiteral("yyyy-MM")); });
  replace(4, [&] { return Time.date().toString(QStringLiteral("yyyy")); });
  replace(5, [] { return GetCurrentUserName(); });
  replace(6, [] { return GetLocalComputerName(); });
  replace(7, [&] { return Dest; });
  replace(8, [&] { return DriveOfPath(Dest); });
  replace(9, [&] {
    QString label = GetPathVolumeLabel(Dest);
    if (!label.isEmpty()) return IsVolumePathAvailable(Dest) ? label : QString();
    if (IsLocalDrive(Dest) && GetVolumeLabel(Dest, label)) return label;
    return QString();
  });
  return s;
}

QString ExpandLogName(const QString &LogName, const QString &TaskFile, const QString &Dest,
                      bool UseLogDir) {
  if (LogName.isEmpty()) return {};
  QString name = LogName;
  if (name.contains(QLatin1String("%taskname%"), Qt::CaseInsensitive)) {
    if (TaskFile.isEmpty()) return {};
    ReplaceTaskName(name, TaskFile);
  }
  if (!BeginsWithDest(name))
    name = ReplaceLogPlaceholders(name, Dest, QDateTime::currentDateTime());
  else if (IsVolumePathAvailable(Dest))
    name =
        ReplaceLogPlaceholders(name, ResolveVolumePath(Dest, false), QDateTime::currentDateTime());
  else
    name = LogFileName;
  if (UseLogDir && !IsAbsolutePath(name)) name = GetLogDir() + name;
  return name;
}

QString ExpandLogName(const QString &LogName, const QString &TaskFile) {
  return ExpandLogName(LogName, TaskFile, QString(), true);
}

QString ExpandLogName(const QString &LogName, const QString &TaskFile, const QString &Dest) {
  return ExpandLogName(LogName, TaskFile, Dest, true);
}

QString ExpandLogName(const QString &LogName, const QString &TaskFile, bool UseLogDir) {
  return ExpandLogName(LogName, TaskFile, QString(), UseLogDir);
}

QString GetBackupLogPath(const QString &TaskFile) {
  if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) return LogFileName;
  try {
    const TMemIniFile task(TaskFile);
    const QString global = QStringLiteral("Global");
    QString name = task.ReadString(global, QStringLiteral("LogName"), QString());
    if (name.isEmpty()) return LogFileName;
    ReplaceTaskName(name, TaskFile);
    const QDateTime time =
        task.ReadDateTime(global, QStringLiteral("LastBackup"), QDateTime::currentDateTime());
    QString dest = task.ReadString(global, QStringLiteral("Destination"), QString());
    if (BeginsWithDest(name) && IsVolumePathAvailable(dest))
      dest = ExpandTaskPlaceholders(
          ResolveVolumePath(dest, false),
          task.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString()),
          task.ReadInteger(global, QStringLiteral("BackupCount"), 1));
    name = ReplaceLogPlaceholders(name, dest, time);
    if (IsAbsolutePath(name) || BeginsWithDest(name)) return name;
    return GetLogDir() + name;
  } catch (const Exception &) {
    return LogFileName;
  }
}

QString GetToolLogPath(const QString &Section, const QString &TaskFile) {
  if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) return LogFileName;
  QString name;
  try {
    name = ReadIniString(TaskFile, Section, QStringLiteral("LogName"), QString());
  } catch (const Exception &) {
    return LogFileName;
  }
  if (name.isEmpty()) return LogFileName;
  name = ReplaceLogPlaceholders(name, QString(), QDateTime::currentDateTime());
  ReplaceTaskName(name, TaskFile);
  return IsAbsolutePath(name) ? name : GetLogDir() + name;
}

QString ExpandTaskPlaceholders(const QString &Text, const QString &Volume, qint32 Counter) {
  QString s = Text;
  s.replace(QLatin1String("%volume%"), Volume, Qt::CaseInsensitive);
  // "%evar(NAME)%": the variable NAME.
  const QLatin1String evar("%evar");
  qsizetype from = 0;
  for (;;) {
    const qsizetype p = s.indexOf(evar, from, Qt::CaseInsensitive);
    if (p < 0) break;
    const qsizetype close = s.indexOf(QLatin1Char('%'), p + 1);
    if (close < 0) break;
    const QString inner = s.mid(p + evar.size(), close - p - evar.size()).trimmed();
    QString value;
    if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')')) && inner.size() > 2)
      value =
          qEnvironmentVariable(inner.mid(1, inner.size() - 2).trimmed().toLocal8Bit().constData());
    if (value.isEmpty()) {
      from = close + 1;
      continue;
    }
    s.replace(p, close - p + 1, value);
    from = p + value.size();
  }
  return ReplaceDateTimePlaceholders(s, ProgramFormatSettings, Counter);
}

QString ResolveEnvVars(const QString &Text) { return ExpandEnvVars(Text); }
