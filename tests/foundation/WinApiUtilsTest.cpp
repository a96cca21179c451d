/*
 * Checks the account, folder, process, session, event log, power, file time and stream functions
 * on the running system, with tools such as id, uname and objcopy as the second opinion. The
 * session rules are tested without a bus: Session builds LoginSession records, and the tests pass
 * lists of them to the functions that classify and filter. The system bus address is replaced
 * before main runs, so the functions that ask logind themselves take their failure path. The event
 * log and power tests need CORVANE_EVENT_LOG and CORVANE_POWER_LOG to name files, which they
 * delete first and then compare as a whole.
 */
#include "WinApiUtils.h"

#include "CvVersion.h"
#include "EventLog.h"
#include "Sessions.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using TestEnv::makeTempDir;
using TestEnv::run;
using TestEnv::writeFile;

// This test program names itself in its version resource, as programs do.
CV_PROGRAM_VERSION_RESOURCE("CvWinApiTest", "Tests of the system services");

namespace {

// No test may reach the machine's logind: the system bus of this program is
// a socket that does not exist.
const bool kNoSystemBus = [] {
  // Runs while the globals of the program are initialised, before main and so before a test can
  // open a bus connection with the real address.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus");
  return true;
}();

// The output of id ends with a line break, so "1000\n" has to be trimmed to "1000" before it can
// equal a function's result.
QString Id(const char *option) {
  const auto r = run(QStringLiteral("id"), {QLatin1String(option)});
  EXPECT_EQ(r.exitCode, 0);
  return QString::fromLocal8Bit(r.out).trimmed();
}

// The defaults describe a local, active session, so a case spells out only what differs. State
// follows the active flag, and the logon time is fixed so that a test can compare it exactly.
LoginSession Session(const char *id, const char *user, const char *type, const char *cls,
                     bool remote = false, bool active = true) {
  LoginSession s;
  s.Id = QLatin1String(id);
  s.UserName = QLatin1String(user);
  s.Type = QLatin1String(type);
  s.Class = QLatin1String(cls);
  s.Remote = remote;
  s.Active = active;
  s.State = active ? QStringLiteral("active") : QStringLiteral("online");
  s.LogonTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
  return s;
}

}  // namespace

TEST(WinApiUtils, NamesAndSidTextOfTheAccount) {
  EXPECT_EQ(GetUserSidString(), Id("-u"));
  EXPECT_EQ(GetCurrentUserName(), Id("-un"));
  EXPECT_EQ(GetAccountName(), Id("-un"));
  QString name;
  EXPECT_TRUE(GetUserNameEx(NameSamCompatible, name));
  EXPECT_EQ(name, Id("-un"));
  // The name still holds the login name from the call before, so the empty text afterwards proves
  // that a failing call clears it.
  EXPECT_FALSE(GetUserNameEx(NameUserPrincipal, name));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_FALSE(GetLocalComputerName().isEmpty());
  EXPECT_EQ(GetUserProfileDir(), TestEnv::homeDir());
}

TEST(WinApiUtils, AdministratorAndElevation) {
  const bool root = Id("-u") == QLatin1String("0");
  const QStringList groups = Id("-Gn").split(QLatin1Char(' '));
  const bool adminGroup = groups.contains(QStringLiteral("sudo")) ||
                          groups.contains(QStringLiteral("wheel")) ||
                          groups.contains(QStringLiteral("admin"));
  EXPECT_EQ(IsElevated(), root);
  EXPECT_EQ(IsAdministrator(), root || adminGroup);
  // Group 551 answers for the "backup" group, and root counts as a member without being listed.
  // 545 holds for whichever account runs the test; 546 and the unknown 12345 hold for none.
  EXPECT_EQ(IsUserInGroup(551), root || groups.contains(QStringLiteral("backup")));
  EXPECT_TRUE(IsUserInGroup(545));
  EXPECT_FALSE(IsUserInGroup(546));
  EXPECT_FALSE(IsUserInGroup(12345));
  // An unknown privilege name is refused, for root as well.
  EXPECT_FALSE(SetPrivilege(QStringLiteral("SeNoSuchPrivilege"), true));
}

TEST(WinApiUtils, FoldersAndEnvironmentOverrides) {
  EXPECT_TRUE(GetTempDir().endsWith(QLatin1Char('/')));
  EXPECT_TRUE(QFileInfo(GetTempDir()).isDir());
  EXPECT_TRUE(QFileInfo(GetSystemDir() + QStringLiteral("/env")).isExecutable());
  // The variables win over the built-in folders, even when the folders they name do not exist.
  // They are unset again below, both to reach the defaults and to keep later tests unaffected.
  qputenv("ALLUSERSPROFILE", "/srv/shared");
  qputenv("PUBLIC", "/srv/public");
  EXPECT_EQ(GetAllUsersProfileDir(), QStringLiteral("/srv/shared"));
  EXPECT_EQ(GetPublicDir(), QStringLiteral("/srv/public"));
  qunsetenv("ALLUSERSPROFILE");
  qunsetenv("PUBLIC");
  EXPECT_EQ(GetAllUsersProfileDir(), QStringLiteral("/var/lib"));
  // Without the variable the user's public share folder stands in; never
  // the unexpanded "%PUBLIC%".
  EXPECT_EQ(GetPublicDir(), TestEnv::homeDir() + QStringLiteral("/Public"));
}

TEST(WinApiUtils, PlatformTests) {
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_TRUE(IsWin2000OrLater());
  EXPECT_FALSE(IsWine());
  const QString machine =
      QString::fromLatin1(run(QStringLiteral("uname"), {QStringLiteral("-m")}).out).trimmed();
  // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x is a 64-bit machine whose name
  // does not, so it is listed by itself.
  const bool kernel64 = machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
  EXPECT_EQ(IsWindows64(), kernel64);
  // The two answers differ for a 32-bit build on a 64-bit kernel: pointers have 4 bytes there, so
  // the process is not native although the system is 64-bit.
  EXPECT_EQ(IsNative64BitProcess(), kernel64 && sizeof(void *) == 8);
}

TEST(WinApiUtils, VersionResourceOfTheRunningProgram) {
  const QString self = QCoreApplication::applicationFilePath();
  TFileVersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(self, info));
  EXPECT_EQ(info.Version, QStringLiteral(CV_VERSION_TEXT));
  EXPECT_EQ(info.ProductVersion, QStringLiteral(CV_VERSION_TEXT));
  EXPECT_EQ(info.ProductName, QStringLiteral("Corvane"));
  // This name and the description below are the two texts given to CV_PROGRAM_VERSION_RESOURCE at
  // the top.
  EXPECT_EQ(info.InternalName, QStringLiteral("CvWinApiTest"));
  EXPECT_EQ(info.Description, QStringLiteral("Tests of the system services"));
  EXPECT_TRUE(info.Comments.isEmpty());
  const QString expected = QStringLiteral(CV_VERSION_TEXT).section(QLatin1Char('.'), 0, 2);
  EXPECT_EQ(GetFileVersion(self, QStringLiteral("x")), expected);

  // The section as binutils sees it holds the same version.
  const QString dump = makeTempDir(QStringLiteral("ver")) + QStringLiteral("/cv_version");
  // The second file name takes objcopy's output. Without it objcopy would rewrite its input, which
  // is the running test program.
  ASSERT_EQ(run(QStringLiteral("objcopy"),
                {QStringLiteral("--dump-section"), QStringLiteral("cv_version=") + dump, self,
                 dump + QStringLiteral(".elf")})
                .exitCode,
            0);
  // The length 12 counts the 11 letters of "FileVersion" and the zero byte after them; without it
  // the array would end before that byte. Key and value thus stand one after the other, each
  // closed by a zero byte.
  EXPECT_TRUE(
      TestEnv::readFile(dump).contains(QByteArray("FileVersion\0", 12) + CV_VERSION_TEXT + '\0'));
}

TEST(WinApiUtils, VersionResourceOfOtherFiles) {
  const QString dir = makeTempDir(QStringLiteral("verother"));
  // A program with a resource of its own: trailing blanks go, keys that
  // the record does not hold are read and dropped.
  const QString program = dir + QStringLiteral("/prog");
  // The second copy is tried only when the first fails, as some systems keep the program in just
  // one of the two folders.
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program) ||
              QFile::copy(QStringLiteral("/usr/bin/true"), program));
  const QList<QByteArray> entries = {"CompanyName", "Acme  ",   "LegalTradeMarks", "TM",
                                     "FileVersion", "7.1.2.3 ", "Comments",        "c"};
  writeFile(dir + QStringLiteral("/res"), entries.join('\0') + '\0');
  ASSERT_EQ(run(QStringLiteral("objcopy"),
                {QStringLiteral("--add-section"),
                 QStringLiteral("cv_version=") + dir + QStringLiteral("/res"), program})
                .exitCode,
            0);
  TFileVersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(program, info));
  EXPECT_EQ(info.Company, QStringLiteral("Acme"));
  EXPECT_EQ(info.Version, QStringLiteral("7.1.2.3"));
  EXPECT_EQ(info.Comments, QStringLiteral("c"));
  EXPECT_TRUE(info.InternalName.isEmpty());
  EXPECT_EQ(GetFileVersion(program, QStringLiteral("d")), QStringLiteral("7.1.2"));

  // Files without a version resource: false, the record empty, the default.
  writeFile(dir + QStringLiteral("/text"), "no program");
  for (const QString &f : {QStringLiteral("/bin/sh"), dir + QStringLiteral("/text"),
                           dir + QStringLiteral("/missing")}) {
    // Filled anew for each file, so that the empty field afterwards shows the failing read cleared
    // the record and did not just leave it alone.
    info.Company = QStringLiteral("stale");
    EXPECT_FALSE(ReadVersionInfo(f, info)) << f.toStdString();
    EXPECT_TRUE(info.Company.isEmpty());
    EXPECT_EQ(GetFileVersion(f, QStringLiteral("6.4")), QStringLiteral("6.4"));
  }
}

TEST(WinApiUtils, LogonTypesOfLogindSessions) {
  // The class goes before the type: a greeter on wayland and a lock screen on x11 are Service,
  // though a user session of those types is Interactive. For users the type decides next, then the
  // remote flag: a remote tty is RemoteInteractive, while an unspecified type is Network when
  // remote and Batch when local.
  const struct {
    LoginSession s;
    _SECURITY_LOGON_TYPE type;
  } cases[] = {
      {Session("1", "ann", "wayland", "user"), Interactive},
      {Session("2", "ann", "x11", "user"), Interactive},
      {Session("3", "ann", "tty", "user"), Interactive},
      {Session("4", "ann", "tty", "user", true), RemoteInteractive},
      {Session("5", "ann", "unspecified", "user", true), Network},
      {Session("6", "ann", "unspecified", "user"), Batch},
      {Session("7", "ann", "unspecified", "background"), Batch},
      {Session("c1", "gdm", "wayland", "greeter"), Service},
      {Session("8", "ann", "x11", "lock-screen"), Service},
  };
  for (const auto &c : cases) EXPECT_EQ(LogonTypeOfSession(c.s), c.type) << c.s.Id.toStdString();
}

TEST(WinApiUtils, InteractiveSessionIsTheOwnActiveUserSession) {
  // Three of the four sessions each miss one condition: c1 is no user session, 3 has no
  // interactive type and 4 is not active. Only 5 meets them all.
  const QList<LoginSession> sessions = {
      Session("c1", "gdm", "wayland", "greeter"),
      Session("3", "ann", "unspecified", "user"),
      Session("4", "ann", "x11", "user", false, false),
      Session("5", "ann", "wayland", "user"),
  };
  TSessionData data;
  EXPECT_FALSE(FindInteractiveSession(sessions, QStringLiteral("3"), data));   // batch
  EXPECT_FALSE(FindInteractiveSession(sessions, QStringLiteral("4"), data));   // not active
  EXPECT_FALSE(FindInteractiveSession(sessions, QStringLiteral("c1"), data));  // greeter
  // Without a session id nothing matches, although session 5 would qualify. The search does not
  // fall back to another session.
  EXPECT_FALSE(FindInteractiveSession(sessions, QString(), data));
  ASSERT_TRUE(FindInteractiveSession(sessions, QStringLiteral("5"), data));
  EXPECT_EQ(data.UserLuid, QStringLiteral("5"));
  EXPECT_EQ(data.UserName, QStringLiteral("ann"));
  EXPECT_EQ(data.LogonType, Interactive);
  EXPECT_EQ(data.LogonTime, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
  EXPECT_EQ(data.Domain, GetLocalComputerName());
}

TEST(WinApiUtils, LogonTypeOfAUserIsTheFirstKnownOne) {
  const QList<LoginSession> sessions = {
      Session("1", "bob", "wayland", "user"),
      Session("2", "Ann", "unspecified", "user"),
      Session("3", "ann", "wayland", "user"),
  };
  // The match ignores case and stops at the first hit in list order: "ann" finds session 2 of
  // "Ann", which is Batch, and does not go on to the interactive session 3.
  EXPECT_EQ(LogonTypeOfUserIn(sessions, QStringLiteral("ann")), Batch);
  EXPECT_EQ(LogonTypeOfUserIn(sessions, QStringLiteral("bob")), Interactive);
  EXPECT_EQ(LogonTypeOfUserIn(sessions, QStringLiteral("eve")), seltError);
}

TEST(WinApiUtils, LogonSessionsAreInteractiveOnesWithProcesses) {
  const QList<LoginSession> sessions = {
      Session("1", "ann", "wayland", "user"),
      Session("2", "bob", "tty", "user", true),
      Session("3", "ann", "unspecified", "background"),
      Session("c1", "gdm", "wayland", "greeter"),
      Session("4", "eve", "x11", "user"),
  };
  TSessionList result;
  // The ids of sessions with processes come in another order than the sessions. The result keeps
  // the order of the sessions, 1 then 2. Sessions 3 and c1 have processes but are Batch and
  // Service, and 4 is interactive but has no process.
  CollectLogonSessions(
      sessions,
      {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("c1"), QStringLiteral("1")},
      result);
  ASSERT_EQ(result.size(), 2);
  EXPECT_EQ(result[0].UserLuid, QStringLiteral("1"));
  EXPECT_EQ(result[1].UserLuid, QStringLiteral("2"));
  EXPECT_EQ(result[1].LogonType, RemoteInteractive);
  result.clear();
  CollectLogonSessions(sessions, {}, result);
  EXPECT_TRUE(result.isEmpty());
  EXPECT_TRUE(LuidInArray(QStringLiteral("c1"), {QStringLiteral("2"), QStringLiteral("c1")}));
  // Ids are compared whole, so "c" does not match as the beginning of "c1".
  EXPECT_FALSE(LuidInArray(QStringLiteral("c"), {QStringLiteral("c1")}));
}

TEST(WinApiUtils, ProcessSessionsComeFromControlGroups) {
  // With the unified hierarchy a process has one line, beginning "0::". The id is what stands
  // between "session-" and ".scope".
  EXPECT_EQ(SessionIdFromCgroup("0::/user.slice/user-1000.slice/session-7.scope\n"),
            QStringLiteral("7"));
  // The older layout has one line for each hierarchy, here two that name the same session; the id
  // still comes out once.
  EXPECT_EQ(SessionIdFromCgroup("12:pids:/user.slice/user-0.slice/session-c2.scope\n"
                                "1:name=systemd:/user.slice/user-0.slice/session-c2.scope\n"),
            QStringLiteral("c2"));
  EXPECT_EQ(
      SessionIdFromCgroup("0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope\n"),
      QString());
  // Neither a system service nor a program under the user manager, as in the case before, lies in
  // a session scope, so the id is empty. A scope with nothing after "session-" counts as no
  // session too.
  EXPECT_EQ(SessionIdFromCgroup("0::/system.slice/cron.service\n"), QString());
  EXPECT_EQ(SessionIdFromCgroup("0::/session-.scope\n"), QString());
  TLuidArray luids;
  // Which sessions have processes depends on the machine, so the test only asks for success, which
  // is 0, and for ids that are not empty.
  EXPECT_EQ(GetProcessLogonIds(0, luids), 0);
  for (const TLuid &l : luids) EXPECT_FALSE(l.isEmpty());
}

TEST(WinApiUtils, WithoutLogindSessionsAreUnknown) {
  TSessionData data;
  EXPECT_FALSE(GetInteractiveSession(data));
  // -1 means that the sessions could not be asked for, as opposed to 0, which is a real count of
  // none.
  EXPECT_EQ(CountLogonSessions(), -1);
  TSessionList list;
  EXPECT_FALSE(GetLogonSessions(list));
  EXPECT_EQ(GetLogonTypeOfUser(GetCurrentUserName()), 0);
  EXPECT_FALSE(IsBatchLogon(GetCurrentUserName()));
  const QDateTime before = QDateTime::currentDateTime();
  // Without a session the current time stands in for the logon time, hence a value no earlier than
  // the one taken just before.
  EXPECT_GE(GetSessionLogonTime(), before);
  EXPECT_FALSE(SetShutdownBlockReason(1, QStringLiteral("backing up")));
  // The lock could not be taken above, so there is nothing under number 1 to release.
  EXPECT_FALSE(ClearShutdownBlockReason(1));
}

TEST(WinApiUtils, ProcessesFromProc) {
  // The test program is the one process whose path and name are known on any machine.
  const uint32_t own = uint32_t(QCoreApplication::applicationPid());
  const QString path = QCoreApplication::applicationFilePath();
  const QString name = QFileInfo(path).fileName();
  EXPECT_EQ(GetProcessImagePath(own), path);
  EXPECT_EQ(GetProcessExeName(own), name);
  EXPECT_TRUE(IsProcessRunning(name, false));
  EXPECT_TRUE(IsProcessRunning(name.toUpper(), false));  // any case
  EXPECT_TRUE(IsProcessRunning(path, true));
  EXPECT_FALSE(IsProcessRunning(name, true));  // a name is no full path
  EXPECT_FALSE(IsProcessRunning(QStringLiteral("no-such-program-cv"), false));
  // An empty text matches nothing in either mode, although a process whose path cannot be read
  // also has an empty path.
  EXPECT_FALSE(IsProcessRunning(QString(), false));
  EXPECT_FALSE(IsProcessRunning(QString(), true));
  EXPECT_EQ(GetProcessImagePath(0), QString());
  EXPECT_EQ(GetProcessExeName(0), QString());
  // This number lies far above the highest process id Linux hands out, so no such process can
  // exist.
  EXPECT_EQ(GetProcessImagePath(0x7FFFFFF0), QString());
}

TEST(WinApiUtils, ProcessesOfOthersShowTheirNamesButNotTheirPaths) {
  // A process of another user (the test program as root) seen by an
  // ordinary account.
  static qint64 rootProcess = 0;
  // Stays 0 unless this run is root. As the variable is static, the lambda below can read it
  // without a capture.
  if (geteuid() == 0) rootProcess = QCoreApplication::applicationPid();
  if (TestEnv::ranAsNobody([](const QString &fixture) {
        TestEnv::writeFile(fixture + QStringLiteral("/pid"), QByteArray::number(rootProcess));
      }))
    return;
  // Reached when the test body itself runs under an ordinary account. The number comes from the
  // file the fixture step wrote; 0 means that no root process was on hand, and the test is
  // skipped.
  const uint32_t other =
      TestEnv::readFile(TestEnv::unprivilegedFixture() + QStringLiteral("/pid")).toUInt();
  if (other == 0) GTEST_SKIP() << "needs root to see a process of another user";
  // Linux shows the link to another user's program file only to privileged readers, while the
  // process name is open to everyone. The search by name must therefore work without the path.
  EXPECT_EQ(GetProcessImagePath(other), QString());
  const QString name = GetProcessExeName(other);
  EXPECT_FALSE(name.isEmpty());
  EXPECT_TRUE(IsProcessRunning(name, false));
}

TEST(WinApiUtils, EventLogEntriesAreRecordedUnderTheTestMain) {
  const QString log = qEnvironmentVariable("CORVANE_EVENT_LOG");
  ASSERT_FALSE(log.isEmpty());
  QFile::remove(log);
  EXPECT_TRUE(EventSourceExists(QStringLiteral("Corvane")));
  // Success is 0. In the recorded line the event number comes before the category, the reverse of
  // the argument order, and the text of the list follows the colon.
  EXPECT_EQ(WriteEventLog(QStringLiteral("CorvaneTest"), EVENTLOG_ERROR_TYPE, 1, 0xC000000E,
                          {QStringLiteral("/tmp/missing task.cvb")}),
            0);
  EXPECT_EQ(TestEnv::readFile(log),
            QByteArray("CorvaneTest 3 event 0xC000000E, category 1: /tmp/missing task.cvb\n"));
}

TEST(WinApiUtils, SuspendAndHibernateGoToThePowerLog) {
  const QString log = qEnvironmentVariable("CORVANE_POWER_LOG");
  // Ends the test before SuspendSystem is called when no file is named to take the commands.
  ASSERT_FALSE(log.isEmpty());
  QFile::remove(log);
  EXPECT_TRUE(SuspendSystem(false, false, false));
  EXPECT_TRUE(SuspendSystem(true, true, true));
  EXPECT_EQ(TestEnv::readFile(log),
            QByteArray("systemctl suspend\nsystemctl hibernate --check-inhibitors=no\n"));
  PowerCapabilities caps;
  // Some kernels and containers lack /sys/power/state; there the query has to fail, so the
  // expected value is taken from the machine.
  EXPECT_EQ(GetPowerCapabilities(caps), QFile::exists(QStringLiteral("/sys/power/state")));
}

TEST(WinApiUtils, FileTimesConvertWithoutTimeZone) {
  // Ticks are 100 nanoseconds counted from 1 January 1601 UTC, which is why 0 gives that date and
  // 116444736000000000 gives the start of 1970.
  const auto at = [](uint64_t ticks) {
    return FileTimeToDateTimeOrZero(FILETIME::FromTicks(ticks));
  };
  EXPECT_EQ(at(0), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(at(116444736000000000ULL), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
  // 150,011,234 ticks are 15.0011234 seconds. What is finer than a millisecond is dropped, which
  // leaves 15 seconds and 1 millisecond.
  EXPECT_EQ(at(116444736000000000ULL + 150'011'234ULL),
            QDateTime(QDate(1970, 1, 1), QTime(0, 0, 15, 1), Qt::UTC));
  // With its top bit set the count is negative as a signed number. It gives the zero date, 30
  // December 1899, and no far future time.
  EXPECT_EQ(at(0x8000000000000000ULL), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
}

TEST(WinApiUtils, StreamsAreTheUserXattrs) {
  const QString dir = makeTempDir(QStringLiteral("streams"));
  const QString file = dir + QStringLiteral("/doc.txt");
  writeFile(file, "twelve bytes");
  const auto set = [&](const char *name, const char *value) {
    return run(QStringLiteral("setfattr"), {QStringLiteral("-n"), QLatin1String(name),
                                            QStringLiteral("-v"), QLatin1String(value), file})
        .exitCode;
  };
  // The first attribute doubles as a probe: where the file system or a missing setfattr does not
  // allow it, the test is skipped and does not fail.
  if (set("user.Zone.Identifier", "zone3") != 0) GTEST_SKIP() << "no user xattrs here";
  // This attribute is set but absent from the expected streams below: the listing has to leave it
  // out.
  ASSERT_EQ(set("user.cv.attrib", "0x20"), 0);
  ASSERT_EQ(set("user.comment", "hello"), 0);

  TWin32FindStream data;
  ASSERT_EQ(FindFirstStream(file, data), 0);
  EXPECT_NE(data.FindHandle, 0u);
  // The file's own contents come first, as the unnamed stream, with the 12 bytes written above.
  EXPECT_EQ(data.Name, QStringLiteral("::$DATA"));
  EXPECT_EQ(data.Size, 12);
  // The file system may list attributes in any order, so they are gathered in a sorted map before
  // the comparison.
  QMap<QString, int64_t> streams;
  while (data.FindNext() == 0) streams.insert(data.Name, data.Size);
  // 38 is the Windows code for the end of the data (ERROR_HANDLE_EOF). It is returned again on a
  // further call after the loop has ended.
  EXPECT_EQ(data.FindNext(), 38);
  const QMap<QString, int64_t> expected{{QStringLiteral(":Zone.Identifier:$DATA"), 5},
                                        {QStringLiteral(":comment:$DATA"), 5}};
  EXPECT_EQ(streams, expected);

  // A link leads to its file, as a path does on Windows.
  ASSERT_TRUE(QFile::link(file, dir + QStringLiteral("/link")));
  ASSERT_EQ(FindFirstStream(dir + QStringLiteral("/link"), data), 0);
  EXPECT_EQ(data.Size, 12);

  // A folder without streams has none at all; a missing file its error.
  EXPECT_EQ(FindFirstStream(makeTempDir(QStringLiteral("nostreams")), data), 38);
  // A failed first call leaves the invalid handle in the record, which until then held an open
  // search. FindNext on it reports 6, the Windows code for an invalid handle.
  EXPECT_EQ(data.FindHandle, uintptr_t(-1));
  EXPECT_EQ(data.FindNext(), 6);
  EXPECT_EQ(FindFirstStream(dir + QStringLiteral("/missing"), data), 2);
  EXPECT_EQ(data.FindHandle, uintptr_t(-1));
}
