#include "TaskLog.h"

#include "BackupConsts.h"
#include "EngineTestHelpers.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "InitProg.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "FakeInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// The text of a log file: its byte-order mark checked and dropped.
QString LogText(const QString &path) {
  const QByteArray bytes = readFile(path);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << path.toStdString();
  return QString::fromUtf8(bytes.mid(3));
}

bool Exists(const QString &path) { return QFile::exists(path); }

// A clock that moves on by 1.5 seconds at every look.
struct FakeClock {
  QDateTime t = QDateTime(QDate(2024, 5, 1), QTime(18, 30, 0, 250));
  QDateTime operator()() {
    const QDateTime now = t;
    t = t.addMSecs(1500);
    return now;
  }
};

struct RecordingUi : TTaskLogUi {
  QStringList calls;
  void OpenListWindow(const QString &Title, const QString &Desc) override {
    calls << "open " + Title + " | " + Desc;
  }
  void AddListWindowItem(const QString &Text) override { calls << "add " + Text; }
  void CloseListWindow() override { calls << "close"; }
  void ShowStatusWindow(const QString &Title, const QString &Status) override {
    calls << "status " + Title + " | " + Status;
  }
  void StatusProgress(qint32) override {}
  void HideStatusWindow() override { calls << "status hidden"; }
};

// PATH starts with Dir while it lives (Only: PATH is Dir alone).
struct PathFirst {
  explicit PathFirst(const QString &Dir, bool Only = false) : old(qgetenv("PATH")) {
    qputenv("PATH", Only ? QFile::encodeName(Dir) : QFile::encodeName(Dir) + ':' + old);
  }
  ~PathFirst() { qputenv("PATH", old); }
  QByteArray old;
};

class TaskLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = makeTempDir("log");
    UseJobTestSettings(Dir);
  }
  void Prepare(TTaskLog &log) {
    log.Now = std::ref(Clock);
    log.LogSize = 0;
    log.ErrorLogRetryMs = 0;
  }

  QString Dir;
  FakeClock Clock;
};

// Holds an exclusive lock on a file from another process until destroyed.
struct LockHolder {
  QProcess p;
  explicit LockHolder(const QString &file) {
    p.start("flock", {"-x", file, "sleep", "60"});
    EXPECT_TRUE(p.waitForStarted());
    // Wait until the lock is really held.
    for (int i = 0; i < 500; ++i) {
      const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
      const bool busy = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      if (fd >= 0) ::close(fd);
      if (busy) return;
      QThread::msleep(10);
    }
    ADD_FAILURE() << "flock never took the lock";
  }
  ~LockHolder() {
    p.kill();
    p.waitForFinished();
  }
};

}  // namespace

TEST_F(TaskLogTest, ScriptedJobWritesTheExpectedText) {
  TTaskLog log;
  Prepare(log);
  ASSERT_EQ(log.OpenLogFile(0x83, "golden", false), 0);  // Verbose, error summary
  EXPECT_EQ(log.LastLogFile(), Dir + "/logs/golden.log");
  log.InitLog("Backup");
  log.BeginLog(QDateTime(QDate(2024, 5, 1), QTime(18, 29, 58)), "Daily");
  log.WriteToLog(1, "  ==> Destination: /backup");
  log.LogTime = true;
  log.WriteToLog(3, "      Copying \"a.txt\"");
  log.WriteErrorToLog("B", "Could not copy \"b.txt\"", 5);
  log.WriteErrorToLog(6, "B", "Warning: c.txt changed", "detail one", "");
  log.WriteToLog();
  log.WriteErrorToLog(2, "", "Directory missing", "", "second detail");
  log.WriteErrorSummary();
  log.WriteToLog(1, "  ==> End");
  log.CloseLogFile(false);
  const QString os = GetSystemVersionText();
  const QString expected = "Corvane" + BitnessText() +
                           " (Version 6.4.0.0) [03] - Backup\r\n"
                           "  Operating system: " +
                           os +
                           "\r\n"
                           "  ==> Start: 2024-05-01 18:29:58 - Daily\r\n"
                           "  ==> Destination: /backup\r\n"
                           "  18:30:00.250:   Copying \"a.txt\"\r\n"
                           "  18:30:01.750: *** (1) B: Could not copy \"b.txt\"\r\n"
                           "  18:30:03.250:   -> System error: " +
                           SystemErrorMessage(5) +
                           "\r\n"
                           "  18:30:04.750: *** Warning: c.txt changed\r\n"
                           "  18:30:06.250:   -> detail one\r\n"
                           "\r\n"
                           "  18:30:07.750: *** (2): Directory missing\r\n"
                           "  18:30:09.250:   -> second detail\r\n"
                           "  *** Summary of errors:\r\n"
                           "      => (1) B: Could not copy \"b.txt\"\r\n"
                           "      => (2): Directory missing\r\n"
                           "  ==> End\r\n"
                           "\r\n";
  EXPECT_EQ(LogText(log.LastLogFile()), expected);
  EXPECT_TRUE(log.LogErrorList().isEmpty());  // freed with the log
  EXPECT_EQ(log.ActMode(), 0);
}

TEST_F(TaskLogTest, SummaryStopsAtOneHundredErrors) {
  TTaskLog log;
  Prepare(log);
  RecordingUi ui;
  log.Ui = &ui;
  log.ShowErrors = true;
  log.TaskTitle = "Nightly";
  ASSERT_EQ(log.OpenLogFile(0x82, "many", false), 0);
  for (int i = 1; i <= 101; ++i) log.WriteErrorToLog("S", QString("error %1").arg(i));
  log.WriteErrorSummary();
  log.CloseLogFile(false);
  const QStringList lines = LogText(log.LastLogFile()).split("\r\n");
  const qsizetype summary = lines.indexOf("  *** Summary of errors:");
  ASSERT_GE(summary, 0);
  EXPECT_EQ(lines[summary + 1], "      => (1) S: error 1");
  EXPECT_EQ(lines[summary + 100], "      => (100) S: error 100");
  EXPECT_EQ(lines[summary + 101], "      => 1 more errors");
  EXPECT_EQ(ui.calls.first(), "open Nightly | Summary of errors:");
  EXPECT_EQ(ui.calls[1], "add (1) error 1");
  EXPECT_EQ(ui.calls.size(), 1 + 101 + 1);
  EXPECT_EQ(ui.calls.last(), "close");
}

TEST_F(TaskLogTest, LevelsWarningsAndCommandLineModes) {
  struct Case {
    qint32 mode;
    qint32 cmd;
    QStringList lines;  // of the body, after header and start line
  };
  const Case cases[] = {
      // Short with warnings: warning lines of Long and error details.
      {0x85, -1, {"  *** long warning", "  *** short error", "      -> detail"}},
      // Short without warnings: neither, and no numbering in a Short log.
      {0x81, -1, {"  *** short error"}},
      // /logmode:13 is Verbose, numbers no errors (and deletes the old file).
      {0x81, 13, {"  long line", "  *** long warning", "  *** short error", "      -> detail"}},
  };
  for (const Case &c : cases) {
    TTaskLog log;
    Prepare(log);
    log.CmdProtMode = c.cmd;
    const QString name = QString("levels-%1-%2").arg(c.mode).arg(c.cmd);
    writeFile(Dir + "/logs/" + name + ".log", "\xEF\xBB\xBFold section\r\n");
    ASSERT_EQ(log.OpenLogFile(c.mode, name, false), 0);
    log.WriteToLog(2, "  long line");
    log.WriteErrorToLog(6, "B", "long warning");
    log.WriteErrorToLog(1, "B", "short error", "detail", "");
    log.CloseLogFile(false);
    QStringList body = LogText(log.LastLogFile()).split("\r\n");
    body.removeAll("");
    if (c.cmd > 10) {
      EXPECT_FALSE(body.contains("old section")) << c.cmd;
    } else {
      body.removeAll("old section");
    }
    EXPECT_EQ(body, c.lines) << name.toStdString();
  }
  TTaskLog off;
  Prepare(off);
  off.CmdProtMode = 10;  // off, nothing deleted
  writeFile(Dir + "/logs/off.log", "\xEF\xBB\xBFkept\r\n");
  ASSERT_EQ(off.OpenLogFile(0x103, "off", false), 0);
  off.WriteToLog(1, "lost");
  off.CloseLogFile(false);
  EXPECT_EQ(LogText(Dir + "/logs/off.log"), "kept\r\n");
}

TEST_F(TaskLogTest, SizeLimitMovesTheLogToItsDatedName) {
  const QString name = Dir + "/logs/big.log";
  writeFile(name, "\xEF\xBB\xBF" + QByteArray(1022, 'x'));  // 1025 bytes: one over the limit
  TTaskLog log;
  Prepare(log);
  log.LogSize = 1;
  log.DecimalSizes = false;
  ASSERT_EQ(log.OpenLogFile(1, name, false), 0);
  log.WriteToLog(1, "first");
  log.CloseLogFile(false);
  const QString dated = Dir + "/logs/big 2024-05-01.log";
  EXPECT_EQ(readFile(dated).size(), 1025);
  EXPECT_EQ(LogText(name), "Continuation of \"" + dated + "\"\r\n\r\nfirst\r\n\r\n");

  // A second overflow on the same day finds the dated name taken: the old
  // file goes on growing, without a continuation line.
  writeFile(name, "\xEF\xBB\xBF" + QByteArray(1100, 'y'));
  TTaskLog again;
  Prepare(again);
  again.LogSize = 1;
  ASSERT_EQ(again.OpenLogFile(1, name, false), 0);
  again.WriteToLog(1, "second");
  again.CloseLogFile(false);
  EXPECT_EQ(readFile(dated).size(), 1025);
  EXPECT_TRUE(LogText(name).endsWith(QByteArray(1100, 'y') + "second\r\n\r\n"));
}

TEST_F(TaskLogTest, ALogHeldByAnotherProcessGetsANumberedName) {
  if (!TestEnv::haveProgram("flock")) GTEST_SKIP() << "flock (util-linux) is missing";
  const QString name = Dir + "/logs/busy.log";
  writeFile(name, "\xEF\xBB\xBF");
  writeFile(Dir + "/logs/busy-1.log", "\xEF\xBB\xBF");
  LockHolder first(name);
  LockHolder second(Dir + "/logs/busy-1.log");
  TTaskLog log;
  Prepare(log);
  ASSERT_EQ(log.OpenLogFile(1, "busy.log", false), 0);
  EXPECT_EQ(log.LastLogFile(), Dir + "/logs/busy-2.log");  // never "busy-1-2.log"
  log.WriteToLog(1, "here");
  // While this job writes, the next one moves on as well.
  TTaskLog next;
  Prepare(next);
  ASSERT_EQ(next.OpenLogFile(1, "busy.log", false), 0);
  EXPECT_EQ(next.LastLogFile(), Dir + "/logs/busy-3.log");
  next.CloseLogFile(false);
  log.CloseLogFile(false);
  EXPECT_EQ(LogText(Dir + "/logs/busy-2.log"), "here\r\n\r\n");
}

TEST_F(TaskLogTest, ErrorLogEntriesOfFailedRuns) {
  const QString errors = Dir + "/logs/CvErrors.log";
  const auto run = [&](int exitCode, bool portable) {
    TTaskLog log;
    Prepare(log);
    log.IsPortable = portable;
    EXPECT_EQ(log.OpenLogFile(1, "run", false), 0);
    log.InitLog("Backup");
    log.BeginLog(QDateTime(QDate(2024, 5, 1), QTime(8, 0)), "Task");
    log.LogInfo = "  ==> Started by the scheduler";
    MainExitCode = exitCode;
    log.CloseLogFile(true);
  };
  run(0, false);
  EXPECT_FALSE(Exists(errors));
  run(4, true);  // portable: no entry
  EXPECT_FALSE(Exists(errors));
  run(4, false);
  EXPECT_EQ(ErrorRunCount, 1);
  run(5, false);  // aborted: an entry, but not counted as unseen
  EXPECT_EQ(ErrorRunCount, 1);
  const QString header = "Corvane" + BitnessText() + " (Version 6.4.0.0) [01] - Backup";
  const QString block = header +
                        "\r\n  ==> Start: 2024-05-01 08:00:00 - Task\r\n"
                        "  ==> Started by the scheduler\r\n  *** ";
  EXPECT_EQ(LogText(errors), block + "Errors during backup!\r\n\r\n" + block +
                                 "The backup was aborted by the user or due to an error!\r\n\r\n");
}

TEST_F(TaskLogTest, TemporaryLogForMailAndPrint) {
  const QString spooler = TestEnv::fakeLp();
  const PathFirst path(spooler);
  TTaskLog first, second;
  Prepare(first);
  first.TaskTitle = "Nightly";
  Prepare(second);
  Clock.t = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
  // Log off, mail asked: no task log, a Short temporary log.
  ASSERT_EQ(first.OpenLogFile(0x40, "none", true), 0);
  Clock.t = QDateTime(QDate(2024, 5, 1), QTime(9, 0));  // the same second
  ASSERT_EQ(second.OpenLogFile(0x02, "other", true), 0);
  EXPECT_EQ(first.ActMode(), 0);
  EXPECT_EQ(first.TempMode(), 1);
  EXPECT_TRUE(first.TempProt());
  EXPECT_FALSE(Exists(Dir + "/logs/none.log"));
  EXPECT_TRUE(first.TempLogName().endsWith("/CvMail 24-05-01 09-00-00.log"))
      << first.TempLogName().toStdString();
  EXPECT_NE(first.TempLogName(), second.TempLogName());  // never shared
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(first.TempLogName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  first.WriteToLog(1, "for the mail");
  first.WriteToLog(2, "too detailed");
  const QString temp = first.TempLogName();
  first.CloseLogFile(false);
  // The temporary log went to the spooler, without its byte-order mark.
  EXPECT_EQ(readFile(spooler + "/lp.data"), "for the mail\r\n");
  EXPECT_EQ(readFile(spooler + "/lp.args"), "-t\nNightly\n");
  EXPECT_FALSE(Exists(temp));
  second.CloseTempLog();
  second.CloseLogFile(false);
}

TEST_F(TaskLogTest, NamesAlwaysEndInDotLogAndOnlyLogsAreDeleted) {
  writeFile(Dir + "/logs/keep.txt", "precious");
  TTaskLog log;
  Prepare(log);
  ASSERT_EQ(log.OpenLogFile(0x101, "keep.txt", false), 0);  // delete the previous log
  EXPECT_EQ(log.LastLogFile(), Dir + "/logs/keep.txt.log");
  log.CloseLogFile(false);
  EXPECT_EQ(readFile(Dir + "/logs/keep.txt"), "precious");
  EXPECT_EQ(TaskLogFileName("", LogFileName), LogFileName);
  EXPECT_EQ(TaskLogFileName("/abs/x.LOG", LogFileName), "/abs/x.LOG");
  EXPECT_EQ(TaskLogFileName("sub/y", LogFileName), Dir + "/logs/sub/y.log");
}

TEST_F(TaskLogTest, AnOpenFailureIsReportedAndTheJobGoesOn) {
  writeFile(Dir + "/blocker", "a file where the log folder should be");
  TTaskLog log;
  Prepare(log);
  FakeInteraction dialogs;
  QStringList errors;
  dialogs.OnShowError = [&](const QString &, const QString &Text) { errors << Text; };
  log.Dialogs = &dialogs;
  const qint32 error = log.OpenLogFile(1, Dir + "/blocker/x.log", false);
  EXPECT_NE(error, 0);
  EXPECT_EQ(log.ActMode(), 0);
  log.WriteToLog(1, "nowhere");     // ignored
  log.CheckLogError(error, false);  // unattended: no box
  EXPECT_TRUE(errors.isEmpty());
  log.CheckLogError(error, true);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Error opening log file!\r\n")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].endsWith(Dir + "/blocker/x.log"));
  log.CloseLogFile(false);
}

// A print that cannot be done is never passed over in silence: the task
// log says why, and so does a box (or, in a run that echoes its errors,
// the echo).
TEST_F(TaskLogTest, APrintThatFailsIsReported) {
  struct Case {
    const char *Name;
    QString Spooler;  // the folder of "lp"; PATH is that folder alone
    QString Why;
  };
  const QString refusing = TestEnv::fakeLp(1, "lp: Error - no default destination available.");
  const Case cases[] = {
      {"refused", refusing, "lp: Error - no default destination available."},
      {"no lp", makeTempDir("nolp"),
       "No printer available (the print command \"lp\" is not installed)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    const PathFirst path(c.Spooler, true);
    TTaskLog log;
    Prepare(log);
    FakeInteraction dialogs;
    QStringList errors, echoed;
    dialogs.OnShowError = [&](const QString &, const QString &Text) { errors << Text; };
    log.Dialogs = &dialogs;
    ASSERT_EQ(log.OpenLogFile(0x41, QString("print-") + c.Name, false), 0);
    log.WriteToLog(1, "the run");
    log.CloseLogFile(false);
    const QString line = "The log could not be printed: " + c.Why;
    EXPECT_TRUE(LogText(log.LastLogFile()).contains("  *** " + line + "\r\n"))
        << LogText(log.LastLogFile()).toStdString();
    EXPECT_EQ(errors, QStringList{line});

    TTaskLog echoing;
    Prepare(echoing);
    echoing.Dialogs = &dialogs;
    echoing.Echo = [&](const QString &Line) { echoed << Line; };
    ASSERT_EQ(echoing.OpenLogFile(0x40, "", false), 0);
    echoing.CloseLogFile(false);
    EXPECT_EQ(echoed, QStringList{"*** " + line});
    EXPECT_EQ(errors.size(), 1);
  }
}

// The log that every task without a name of its own shares holds their
// whole history: no log mode ever deletes it. A task's mode writes into the
// task's own log instead; a mode of the command line keeps the shared log.
TEST_F(TaskLogTest, PreviousEntriesAreDeletedOnlyInTheTasksOwnLog) {
  const QString shared = LogFileName;
  const QString own = Dir + "/logs/daily.log";
  const struct {
    const char *Name;  // the name the job gives
    qint32 CmdMode;    // -1: the task's own mode
    QString Expected;  // the file written
  } cases[] = {{"", -1, own}, {"Corvane.log", -1, own}, {"", 12, shared}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    writeFile(shared, "\xEF\xBB\xBFhistory of every other task\n");
    QFile::remove(own);
    TTaskLog log;
    Prepare(log);
    log.CmdProtMode = c.CmdMode;
    log.OwnLogFile = own;
    ASSERT_EQ(log.OpenLogFile(0x102, QString::fromLatin1(c.Name), false), 0);
    EXPECT_EQ(log.LastLogFile(), c.Expected);
    log.WriteToLog(1, "this run");
    log.CloseLogFile(false);
    EXPECT_TRUE(LogText(shared).contains("history of every other task"));
    EXPECT_TRUE(LogText(c.Expected).contains("this run"));
  }
  // Without an own log the shared log is written, and still not deleted.
  TTaskLog log;
  Prepare(log);
  ASSERT_EQ(log.OpenLogFile(0x102, QString(), false), 0);
  EXPECT_EQ(log.LastLogFile(), shared);
  log.CloseLogFile(false);
  EXPECT_TRUE(LogText(shared).contains("history of every other task"));
  // The task's own log loses its previous entries as asked.
  writeFile(own, "\xEF\xBB\xBFold entries\n");
  TTaskLog mine;
  Prepare(mine);
  mine.OwnLogFile = own;
  ASSERT_EQ(mine.OpenLogFile(0x102, own, false), 0);
  mine.CloseLogFile(false);
  EXPECT_FALSE(LogText(own).contains("old entries"));
}

// A name of its own that cannot be formed, or that is the shared log,
// leaves the task in its own log; no name keeps the shared log.
TEST_F(TaskLogTest, ALogNameThatCannotBeFormedMeansTheTasksOwnLog) {
  const QString own = Dir + "/logs/daily.log";
  const struct {
    const char *Name, *Expanded, *Expected;
  } cases[] = {{"", "", ""},
               {"%taskname%.log", "", "own"},
               {"%dest%/x", "shared", "own"},
               {"Corvane", "Corvane", "own"},
               {"mine", "mine", "mine"},
               {"/abs/mine.log", "/abs/mine.log", "/abs/mine.log"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const auto value = [&](const char *Text) {
      const QString t = QString::fromLatin1(Text);
      return t == "own" ? own : t == "shared" ? LogFileName : t;
    };
    EXPECT_EQ(TaskLogTarget(QString::fromLatin1(c.Name), value(c.Expanded), own),
              value(c.Expected));
  }
  // A task without a name of its own (no task file) has nothing to fall
  // back to.
  EXPECT_EQ(TaskLogTarget("%dest%/x", LogFileName, QString()), LogFileName);
}
