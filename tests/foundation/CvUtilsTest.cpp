#include "CvUtils.h"

#include "BackupConsts.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "Registry.h"
#include "WinApiUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QString>
#include <QUrl>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray Utf16Le(const QString &s) {
  QByteArray b;
  for (QChar c : s) {
    b += char(c.unicode() & 0xFF);
    b += char(c.unicode() >> 8);
  }
  return b;
}

// Runs this test program once more as a second process that holds the
// marker in Dir (see CvUtilsLockHolder below) and waits until it holds it.
class MarkerHolder {
 public:
  MarkerHolder(const QString &Dir, const char *Mode) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CV_MARKER_DIR"), Dir);
    env.insert(QStringLiteral("CV_MARKER_MODE"), QString::fromLatin1(Mode));
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=CvUtilsLockHolder.DISABLED_HoldMarker")});
    while (Process.waitForReadyRead(10000)) {
      Out += Process.readAll();
      if (Out.contains("CV-MARKER-HELD") || Out.contains("CV-MARKER-FAILED")) break;
    }
  }
  ~MarkerHolder() {
    Process.closeWriteChannel();
    Process.waitForFinished(10000);
  }
  bool Holds() const { return Out.contains("CV-MARKER-HELD"); }
  // Lets the holder end (releasing, or in mode "crash" leaving the marker).
  int Finish() {
    Process.closeWriteChannel();
    Process.waitForFinished(10000);
    return Process.exitCode();
  }

  QProcess Process;
  QByteArray Out;
};

}  // namespace

// The second process of the marker tests; it runs only when a test starts it.
TEST(CvUtilsLockHolder, DISABLED_HoldMarker) {
  const QString dir = qEnvironmentVariable("CV_MARKER_DIR");
  ASSERT_FALSE(dir.isEmpty());
  if (!CreateLockFile(dir, QStringLiteral("Nightly \"backup\""))) {
    printf("CV-MARKER-FAILED\n");
    fflush(stdout);
    FAIL();
  }
  printf("CV-MARKER-HELD\n");
  fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  // A run that crashes leaves its marker behind, unlocked.
  if (qEnvironmentVariable("CV_MARKER_MODE") == QLatin1String("crash")) _exit(0);
  ReleaseLockFile();
}

TEST(CvUtils, MarkerOfARunningBackupInAnotherProcess) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("settings"));
  const QString marker = dir + QStringLiteral("/Corvane.lock");
  {
    MarkerHolder holder(dir, "release");
    ASSERT_TRUE(holder.Holds()) << holder.Out.toStdString();
    EXPECT_EQ(TestEnv::readFile(marker), Utf16Le(QStringLiteral("Nightly \"backup\"")));
    // The backup runs: the marker is seen, not taken for an interrupted run,
    // and not removed.
    EXPECT_TRUE(LockFileExists(dir));
    EXPECT_TRUE(LockFileHeld(dir));
    QString owner = QStringLiteral("x");
    QDateTime time;
    EXPECT_FALSE(ReadLockFile(dir, owner, time));
    EXPECT_TRUE(owner.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(CreateLockFile(dir, QStringLiteral("second run")));
    EXPECT_TRUE(QFileInfo::exists(marker));
    // The second run cleans up after its failed start: the running
    // backup's marker is not its own and stays.
    ReleaseLockFile();
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(LockFileHeld(dir));
    EXPECT_EQ(holder.Finish(), 0);
    // Released at the end of the run.
    EXPECT_FALSE(QFileInfo::exists(marker));
  }
  {
    MarkerHolder holder(dir, "crash");
    ASSERT_TRUE(holder.Holds());
    const QDateTime written = QFileInfo(marker).lastModified();
    EXPECT_EQ(holder.Finish(), 0);
    // The run died: the next start finds the interrupted run and consumes it.
    ASSERT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(LockFileHeld(dir));
    QString owner;
    QDateTime time;
    EXPECT_TRUE(ReadLockFile(dir, owner, time));
    EXPECT_EQ(owner, QStringLiteral("Nightly \"backup\""));
    EXPECT_EQ(time.toSecsSinceEpoch(), written.toSecsSinceEpoch());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(LockFileExists(dir));
  }
}

TEST(CvUtils, MarkerInThisProcess) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("settings"));
  const QString marker = dir + QStringLiteral("/Corvane.lock");
  QString owner;
  QDateTime time;
  EXPECT_FALSE(LockFileExists(dir));
  EXPECT_FALSE(ReadLockFile(dir, owner, time));
  ASSERT_TRUE(CreateLockFile(dir + '/', QStringLiteral("Täglich")));
  EXPECT_FALSE(CreateLockFile(dir, QStringLiteral("again")));
  EXPECT_TRUE(LockFileHeld(dir));
  EXPECT_FALSE(ReadLockFile(dir, owner, time));
  EXPECT_TRUE(QFileInfo::exists(marker));
  // Nothing but the marker was left in the folder (no temporary file).
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // A failed start elsewhere does not change which marker is released.
  const QString other = TestEnv::makeTempDir(QStringLiteral("other"));
  EXPECT_FALSE(CreateLockFile(other, QStringLiteral("elsewhere")));
  EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/Corvane.lock")));
  ReleaseLockFile();
  EXPECT_FALSE(QFileInfo::exists(marker));

  // A marker left by an interrupted run goes when a failed start cleans up.
  TestEnv::writeFile(marker, Utf16Le(QStringLiteral("Stale")));
  EXPECT_FALSE(CreateLockFile(dir, QStringLiteral("new run")));
  ReleaseLockFile();
  EXPECT_FALSE(QFileInfo::exists(marker));

  // A marker left by an earlier run: owner and time, then gone.
  TestEnv::writeFile(marker, Utf16Le(QStringLiteral("Old task")));
  EXPECT_FALSE(LockFileHeld(dir));
  ASSERT_TRUE(ReadLockFile(dir, owner, time));
  EXPECT_EQ(owner, QStringLiteral("Old task"));
  EXPECT_FALSE(QFileInfo::exists(marker));
  // A link in the marker's place is no marker; it is removed, its target kept.
  const QString target = dir + QStringLiteral("/target");
  TestEnv::writeFile(target, Utf16Le(QStringLiteral("not mine")));
  ASSERT_TRUE(QFile::link(target, marker));
  EXPECT_FALSE(ReadLockFile(dir, owner, time));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_FALSE(QFileInfo(marker).isSymLink());
  // A marker this account may not read is not removed either.
  if (geteuid() != 0) {
    TestEnv::writeFile(marker, Utf16Le(QStringLiteral("other user")));
    QFile::setPermissions(marker, QFileDevice::WriteOwner);
    EXPECT_FALSE(ReadLockFile(dir, owner, time));
    EXPECT_TRUE(QFileInfo::exists(marker));
    QFile::remove(marker);
  }
  // No marker in a folder that cannot be written.
  EXPECT_FALSE(CreateLockFile(dir + QStringLiteral("/missing"), QStringLiteral("x")));
}

TEST(CvUtils, SavedFormPlaceOnAWorkArea) {
  struct Case {
    int w, h, x, y;
    int ew, eh, ex, ey;
  } cases[] = {
      // Too wide: 50 px less than the work area.
      {901, 500, 10, 10, 950, 500, 10, 10},
      // Too wide and then beyond the right edge: moved back onto the area.
      {950, 500, 60, 60, 950, 500, 50, 60},
      // Fits as it is.
      {900, 500, 60, 60, 900, 500, 60, 60},
      // Too high: 100 px less; moved up when it then leaves the area.
      {400, 750, 100, 100, 400, 700, 100, 100},
      {400, 750, 100, 200, 400, 700, 100, 50},
      // Beyond the right and bottom edges, and on the left and top ones.
      {400, 300, 800, 700, 400, 300, 550, 450},
      {400, 300, 0, 0, 400, 300, 50, 50},
  };
  for (const Case &c : cases) {
    TFormPos pos;
    pos.w = c.w;
    pos.h = c.h;
    int x = c.x, y = c.y;
    FitFormPos(pos, QRect(0, 0, 1000, 800), x, y);
    EXPECT_EQ(pos.w, c.ew) << c.w;
    EXPECT_EQ(pos.h, c.eh) << c.h;
    EXPECT_EQ(x, c.ex) << c.x;
    EXPECT_EQ(y, c.ey) << c.y;
  }
}

TEST(CvUtils, InteractionModes) {
  const bool quiet[] = {false, false, true, false, true, false};
  const bool prompt[] = {true, false, false, true, true, false};
  for (int m = iaPrompt; m <= iaNone; ++m) {
    EXPECT_EQ(IsQuietMode(TInteraction(m)), quiet[m]) << m;
    EXPECT_EQ(IsErrorPromptMode(TInteraction(m)), prompt[m]) << m;
  }
}

TEST(CvUtils, SettingsAndLogFolders) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  QString settings, docs, progs;
  GetDefaultFolders(settings, docs, progs);
  EXPECT_EQ(settings, config + QStringLiteral("/Corvane6/"));
  EXPECT_FALSE(QFileInfo::exists(settings));
  EXPECT_EQ(docs, QDir::homePath() + QStringLiteral("/Documents/"));
  EXPECT_TRUE(progs.endsWith('/'));
  QString settings2, docs2;
  GetDefaultFolders(settings2, docs2);
  EXPECT_EQ(settings2, settings);
  EXPECT_EQ(docs2, docs);

  EXPECT_EQ(GetRegistryIniPath(QStringLiteral("dflt")), QStringLiteral("dflt"));
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Software\\Corvane6"), true));
    ASSERT_TRUE(registry.WriteString(QStringLiteral("IniPath"), QStringLiteral("/srv/cv/")));
  }
  EXPECT_EQ(GetRegistryIniPath(QStringLiteral("dflt")), QStringLiteral("/srv/cv/"));

  const QString base = TestEnv::makeTempDir(QStringLiteral("base"));
  EXPECT_EQ(ForceDirOrDefault(base + QStringLiteral("/a/b"), QStringLiteral("/d")),
            base + QStringLiteral("/a/b"));
  EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b")).isDir());
  EXPECT_EQ(ForceDirOrDefault(QString(), base + QStringLiteral("/c")), base + QStringLiteral("/c"));
  TestEnv::writeFile(base + QStringLiteral("/file"), "x");
  EXPECT_EQ(ForceDirOrDefault(base + QStringLiteral("/file/sub"), QStringLiteral("/d")),
            QStringLiteral("/d"));

  // The settings of the previous version are taken over once.
  TestEnv::writeFile(base + QStringLiteral("/Corvane5/Corvane.ini"), "[Old]\r\nA=1\r\n");
  const QString ini = base + QStringLiteral("/Corvane6/Corvane.ini");
  QDir().mkpath(base + QStringLiteral("/Corvane6"));
  TakeOverPreviousSettings(base, ini);
  EXPECT_EQ(TestEnv::readFile(ini), QByteArray("[Old]\r\nA=1\r\n"));
  TestEnv::writeFile(base + QStringLiteral("/Corvane5/Corvane.ini"), "[Newer]\r\n");
  TakeOverPreviousSettings(base, ini);
  EXPECT_EQ(TestEnv::readFile(ini), QByteArray("[Old]\r\nA=1\r\n"));

  const TCvSettings saved = ProgramSettings;
  const QString savedDir = SettingsDir;
  ProgramSettings.Directories.LogDir = QStringLiteral("/var/log/cv");
  SettingsDir = QStringLiteral("/etc/cv/");
  EXPECT_EQ(GetLogDir(), QStringLiteral("/var/log/cv/"));
  ProgramSettings.Directories.LogDir.clear();
  EXPECT_EQ(GetLogDir(), QStringLiteral("/etc/cv/"));
  SettingsDir.clear();
  EXPECT_EQ(GetLogDir(), config + '/');
  ProgramSettings.LogSettings.LogMode = 0x1FF & ~16;
  EXPECT_EQ(GetToolLogMode(8), 0x47);
  EXPECT_EQ(GetToolLogMode(16), 0);
  ProgramSettings = saved;
  SettingsDir = savedDir;
}

TEST(CvUtils, PrivateTemporaryFolder) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  ASSERT_FALSE(runtime.isEmpty());
  const QString dir = GetProgramTempDir();
  EXPECT_EQ(dir, runtime + QStringLiteral("/Cv/"));
  struct stat st;
  ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link put in its place is not used.
  QDir(dir).removeRecursively();
  const QString elsewhere = TestEnv::makeTempDir(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QFile::link(elsewhere, runtime + QStringLiteral("/Cv")));
  EXPECT_EQ(GetProgramTempDir(), GetTempDir());
  QFile::remove(runtime + QStringLiteral("/Cv"));
  // Without a runtime folder: a folder of this user in the temporary folder.
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(GetProgramTempDir(), GetTempDir() + QStringLiteral("Cv-%1/").arg(geteuid()));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

// Task names survive a comma list both ways, whatever they hold; the old
// joining quoted only blanks and commas, so a name that began with a quote
// came back cut.
TEST(CvUtils, TaskListsJoinAndSplitAsInverses) {
  const QStringList names{QStringLiteral("plain"),
                          QStringLiteral("with blank"),
                          QStringLiteral("a,b"),
                          QStringLiteral("\"quoted\""),
                          QStringLiteral("\"lead"),
                          QStringLiteral("mid\"dle, and\"\"more"),
                          QStringLiteral(" lead and trail "),
                          QStringLiteral("tab\there"),
                          QStringLiteral("/abs/path/t.rsj"),
                          QStringLiteral("x")};
  const QString joined = JoinTaskNames(names);
  EXPECT_EQ(SplitTaskNames(joined), names) << qPrintable(joined);
  for (const QString &name : names) {
    QString list = QuoteTaskName(name) + QStringLiteral(",next");
    EXPECT_EQ(CutNextTaskName(list), name);
    EXPECT_EQ(list, QStringLiteral("next"));
  }
  EXPECT_EQ(QuoteTaskName(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(QuoteTaskName(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
  // Empty names are left out; a trailing comma adds none.
  EXPECT_EQ(JoinTaskNames({QStringLiteral("a"), QString(), QStringLiteral("b")}),
            QStringLiteral("a,b"));
  EXPECT_EQ(SplitTaskNames(QStringLiteral("a,,b,")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(CvUtils, TaskNamesAndLists) {
  const QString saved = CurrentTaskDir;
  CurrentTaskDir = QStringLiteral("/tasks/");
  EXPECT_EQ(ExpandTaskFileName(QString(), QStringLiteral("buj")), QString());
  EXPECT_EQ(ExpandTaskFileName(QStringLiteral("daily"), QStringLiteral("buj")),
            QStringLiteral("/tasks/daily.buj"));
  EXPECT_EQ(ExpandTaskFileName(QStringLiteral("sub/Daily.BUJ"), QStringLiteral("buj")),
            QStringLiteral("/tasks/sub/Daily.BUJ"));
  EXPECT_EQ(ExpandTaskFileName(QStringLiteral("%profile%/x"), QStringLiteral("buj")),
            QDir::homePath() + QStringLiteral("/x.buj"));

  TTaskList list;
  InsertTaskIntoList(list, QStringLiteral("/tasks/a.buj"), 0, 1);
  InsertTaskIntoList(list, QStringLiteral("/other/b.buj"), -1, 2);
  InsertTaskIntoList(list, QStringLiteral("/tasks/c.buj"), 9, 3);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], qMakePair(QStringLiteral("/other/b.buj"), 2));
  EXPECT_EQ(list[1], qMakePair(QStringLiteral("a.buj"), 1));
  EXPECT_EQ(list[2], qMakePair(QStringLiteral("c.buj"), 3));
  // Present: moved to the top only for a negative position.
  InsertTaskIntoList(list, QStringLiteral("/tasks/c.buj"), 1, 7);
  EXPECT_EQ(list[2], qMakePair(QStringLiteral("c.buj"), 3));
  InsertTaskIntoList(list, QStringLiteral("/tasks/c.buj"), -1, 7);
  EXPECT_EQ(list[0], qMakePair(QStringLiteral("c.buj"), 7));
  EXPECT_EQ(list.size(), 3);
  CurrentTaskDir = saved;
}

TEST(CvUtils, LogNames) {
  const TCvSettings saved = ProgramSettings;
  const QString savedLog = LogFileName;
  ProgramSettings.Directories.LogDir = QStringLiteral("/logs");
  LogFileName = QStringLiteral("/settings/Corvane.log");
  const QString user = GetCurrentUserName();
  const QDateTime t(QDate(2021, 1, 2), QTime(9, 8, 7));
  EXPECT_EQ(ReplaceLogPlaceholders(
                QStringLiteral("%DATE%_%time%_%yaw%_%yam%_%year%_%username%_%dest%_%foo%"),
                QStringLiteral("relative/dest"), t),
            QStringLiteral("2021-01-02_090807_2020-53_2021-01_2021_") + user +
                QStringLiteral("_relative/dest_%foo%"));
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("%yaw%"), {},
                                   QDateTime(QDate(2024, 12, 30), QTime(1, 0))),
            QStringLiteral("2025-01"));

  EXPECT_EQ(ExpandLogName(QString(), QStringLiteral("/t/Daily.buj")), QString());
  // The task's name needs a task.
  EXPECT_EQ(ExpandLogName(QStringLiteral("%taskname%.log"), QString()), QString());
  EXPECT_EQ(ExpandLogName(QStringLiteral("%TaskName%.log"), QStringLiteral("/t/Daily.buj")),
            QStringLiteral("/logs/Daily.log"));
  EXPECT_EQ(ExpandLogName(QStringLiteral("%taskname%.log"), QStringLiteral("/t/Daily.buj"), false),
            QStringLiteral("Daily.log"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^/var/x-\\d{4}-\\d{2}-\\d{2}\\.log$"))
                  .match(ExpandLogName(QStringLiteral("/var/x-%date%.log"), QStringLiteral("t")))
                  .hasMatch());
  // A name in the destination of a volume that is not there: the program's log.
  EXPECT_EQ(ExpandLogName(QStringLiteral("%dest%/log.txt"), QStringLiteral("/t/a.buj"),
                          QStringLiteral(":NO-SUCH-VOLUME-4711:/backup")),
            LogFileName);
  const QString dest = TestEnv::makeTempDir(QStringLiteral("dest"));
  EXPECT_EQ(
      ExpandLogName(QStringLiteral("%dest%/%taskname%.txt"), QStringLiteral("/t/a.buj"), dest),
      dest + QStringLiteral("/a.txt"));

  // Log names kept in task files.
  const QString dir = TestEnv::makeTempDir(QStringLiteral("tasks"));
  const QString task = dir + QStringLiteral("/Daily.buj");
  EXPECT_EQ(GetBackupLogPath(task), LogFileName);
  TestEnv::writeFile(task,
                     "[Global]\r\nLogName=%taskname%_%yam%.log\r\n"
                     "LastBackup=2021-01-02 09:08:07\r\nDestination=/backup\r\n");
  EXPECT_EQ(GetBackupLogPath(task), QStringLiteral("/logs/Daily_2021-01.log"));
  TestEnv::writeFile(
      task, "[Global]\r\nLogName=%dest%/%taskname%.log\r\nDestination=" + QFile::encodeName(dest) +
                "/%v#3%\r\nBackupCount=5\r\n"
                "[Dir000]\r\nVolume=DATA\r\n");
  EXPECT_EQ(GetBackupLogPath(task), dest + QStringLiteral("/2/Daily.log"));
  TestEnv::writeFile(task, "[Global]\r\nLogName=\r\n");
  EXPECT_EQ(GetBackupLogPath(task), LogFileName);

  const QString verify = dir + QStringLiteral("/Check.vfj");
  TestEnv::writeFile(verify, "[Verify]\r\nLogName=%taskname%-%year%.log\r\n");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^/logs/Check-\\d{4}\\.log$"))
                  .match(GetToolLogPath(QStringLiteral("Verify"), verify))
                  .hasMatch());
  EXPECT_EQ(GetToolLogPath(QStringLiteral("Restore"), verify), LogFileName);
  ProgramSettings = saved;
  LogFileName = savedLog;
}

TEST(CvUtils, EnvironmentVariablesInTaskTexts) {
  qputenv("CV_TEST_DRIVE", "/mnt/usb");
  qunsetenv("CV_TEST_UNSET");
  EXPECT_EQ(ExpandTaskPlaceholders(
                QStringLiteral("%evar(CV_TEST_DRIVE)%/%VOLUME%/%evar(CV_TEST_UNSET)%/%v#3%"),
                QStringLiteral("Stick"), 4),
            QStringLiteral("/mnt/usb/Stick/%evar(CV_TEST_UNSET)%/1"));
  EXPECT_EQ(ExpandTaskPlaceholders(QStringLiteral("%EVAR(CV_TEST_DRIVE)%%evar(CV_TEST_DRIVE)%"),
                                   QString(), 0),
            QStringLiteral("/mnt/usb/mnt/usb"));
  EXPECT_EQ(ResolveEnvVars(QStringLiteral("%CV_TEST_DRIVE%/%CV_TEST_UNSET%/%date%")),
            QStringLiteral("/mnt/usb/%CV_TEST_UNSET%/%date%"));
  qunsetenv("CV_TEST_DRIVE");
}

TEST(CvUtils, HelpPages) {
  EXPECT_EQ(GetHelpFileName(), ProgramDir + QStringLiteral("cve-help"));
  EXPECT_EQ(HelpTopicUrl(QString()),
            QUrl::fromLocalFile(ProgramDir + QStringLiteral("cve-help/index.html")).toString());
  EXPECT_TRUE(
      HelpTopicUrl(QStringLiteral("settings.html#log")).endsWith("/cve-help/settings.html#log"));
}

TEST(CvUtils, HelpPagesOfAnInstalledSuite) {
  // The installed layout: the programs in PREFIX/libexec/corvane/, the pages
  // in PREFIX/share/corvane/help/, found from the program folder.
  const QString prefix = TestEnv::makeTempDir(QStringLiteral("prefix"));
  const QString programs = prefix + QStringLiteral("/libexec/corvane/");
  const QString pages = prefix + QStringLiteral("/share/corvane/help");
  ASSERT_TRUE(QDir().mkpath(programs));
  const auto restore = qScopeGuard([saved = ProgramDir] { ProgramDir = saved; });
  ProgramDir = programs;
  // Without pages anywhere the name beside the programs stands.
  EXPECT_EQ(GetHelpFileName(), programs + QStringLiteral("cve-help"));
  ASSERT_TRUE(QDir().mkpath(pages));
  EXPECT_EQ(GetHelpFileName(), pages);
  EXPECT_EQ(HelpTopicUrl(QStringLiteral("cv-task.html#ftp")),
            QStringLiteral("file://") + pages + QStringLiteral("/cv-task.html#ftp"));
  // Pages beside the programs (as in the build's bin/) come first.
  ASSERT_TRUE(QDir().mkpath(programs + QStringLiteral("cve-help")));
  EXPECT_EQ(GetHelpFileName(), programs + QStringLiteral("cve-help"));
}
