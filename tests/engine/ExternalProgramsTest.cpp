// External programs before and after a backup: real scripts in a task
// folder, started through the engine, with the task log they write into.
#include "ExternalPrograms.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "FakeInteraction.h"
#include "InitProg.h"
#include "SysError.h"
#include "TaskLog.h"
#include "TestEnv.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

void WriteScript(const QString &path, const QByteArray &body, bool executable = true) {
  writeFile(path, body);
  QFile::setPermissions(
      path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The NUL-separated items a script wrote.
QStringList Items(const QString &path) {
  QStringList items = QString::fromUtf8(readFile(path)).split(QChar(0));
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  return items;
}

// The text of a log file without its byte-order mark.
QString LogText(const QString &path) { return QString::fromUtf8(readFile(path).mid(3)); }

class ExternalProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A task folder whose name holds every character that a shell would
    // read: blanks, both quotes, "%", "$" and ";".
    Root = makeTempDir("ext");
    TaskDir = Root + "/tasks 'q\" %dest% $HOME; x";
    ASSERT_TRUE(QDir().mkpath(TaskDir));
    UseJobTestSettings(Root);
    Log.LogSize = 0;
    ASSERT_EQ(Log.OpenLogFile(3, Root + "/logs/task.log", false), 0);

    Env.TaskName = TaskDir + "/Night $(date) ; 100%.buj";
    Env.Destination = Root + "/dest \"quoted\" $PATH";
    Env.TaskDir = TaskDir;
    Env.ProgramDir = Root + "/program";
    Env.SystemDir = GetSystemDir();
    Env.LogFile = Log.LastLogFile();
    Env.Log = &Log;
    Env.Mode = iaPrompt;
    Env.Ui = &Ui;
    Ui.OnShowError = [this](const QString &, const QString &Text) { Errors << Text; };
  }
  void TearDown() override { Log.CloseLogFile(false); }

  QString LogNow() {
    Log.FlushLogFile(1);
    return LogText(Log.LastLogFile());
  }

  // A script in the task folder that exits with Code after Seconds.
  TExternalProg ExitScript(int Code, int Seconds = 0, qint32 Wait = epEnabled) {
    WriteScript(TaskDir + "/exit.sh", QByteArray("#!/bin/sh\nsleep ") +
                                          QByteArray::number(Seconds) + "\nexit " +
                                          QByteArray::number(Code) + "\n");
    return {"exit.sh", 1, Wait};
  }

  QString Root, TaskDir;
  TTaskLog Log;
  FakeInteraction Ui;
  QStringList Errors;
  TExtProgEnv Env;
};

}  // namespace

// Path values with blanks, quotes, "%", "$" and ";" reach the script as
// separate, unchanged arguments. The password never is an argument (every
// local user can read those): it comes in the environment and as a line on
// standard input, and nothing shows it.
TEST_F(ExternalProgramsTest, ValuesStaySeparateUnchangedArguments) {
  WriteScript(TaskDir + "/args.sh",
              "#!/bin/sh\n"
              "out=\"$(dirname \"$0\")\"\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out/args.bin\"\n"
              "printf '%s' \"$CORVANE_PASSWORD\" > \"$out/env.bin\"\n"
              "cat > \"$out/stdin.bin\"\n"
              "pwd > \"$out/pwd.txt\"\n");
  const QString password = "pa ss\"wo'rd %taskname% $(touch x); `id` 100%";
  QString asked;
  Ui.OnAskPassword = [&](const QString &, const QString &Prompt, QString &Pwd) {
    asked = Prompt;
    Pwd = password;
    return true;
  };
  const TExternalProg prog{
      "\"%taskdir%/args.sh\" %taskname% %dest% %password% \"two words\" pre%status%post "
      "\"%HOME%\" %nosuchvariable% --user=%username% --pw=%PASSWORD%",
      1, epEnabled};
  const TExtProgResult r = RunExternalProgram(prog, Env, 7);
  EXPECT_EQ(r.Status, xpSuccess);
  EXPECT_EQ(r.Code, 0);
  const QStringList expected{Env.TaskName,
                             Env.Destination,
                             "two words",
                             "pre7post",
                             qEnvironmentVariable("HOME"),
                             "%nosuchvariable%",
                             "--user=" + GetCurrentUserName(),
                             "--pw="};
  EXPECT_EQ(Items(TaskDir + "/args.bin"), expected);
  EXPECT_EQ(QString::fromUtf8(readFile(TaskDir + "/env.bin")), password);
  EXPECT_EQ(QString::fromUtf8(readFile(TaskDir + "/stdin.bin")), password + "\n");
  EXPECT_EQ(QString::fromUtf8(readFile(TaskDir + "/pwd.txt")).trimmed(), TaskDir);
  EXPECT_TRUE(asked.startsWith("Executing the external program:\r\n")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("<password prompt>"));
  const QString log = LogNow();
  EXPECT_TRUE(log.contains("  ### Starting external program: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("  ### External program was successful: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("<password prompt>"));
  EXPECT_FALSE(log.contains("pa ss")) << log.toStdString();
  EXPECT_FALSE(QFile::exists(TaskDir + "/x"));  // nothing was run by a shell
}

// The exit code against the least code that cancels ("ErrorLevel"), and the
// after-program's "Ignore returned errorcode".
TEST_F(ExternalProgramsTest, ExitCodesAgainstTheLimit) {
  struct Case {
    int code;
    qint32 errorLevel;
    qint32 status;  // -1 before, else after
    quint8 expected;
    const char *logLine;
  };
  const Case cases[] = {
      {0, 3, -1, xpSuccess, "  ### External program was successful: exit.sh"},
      {2, 3, -1, xpSuccess, "  ### External program (exit.sh) returned accepted errorlevel: 2"},
      {3, 3, -1, xpNotAccepted, "  ### Error executing: exit.sh -> Returned errorlevel = 3"},
      {200, 3, -1, xpNotAccepted, "  ### Error executing: exit.sh -> Returned errorlevel = 200"},
      {4, epIgnoreExitCode, 0, xpSuccess,
       "  ### External program (exit.sh) returned accepted errorlevel: 4"},
      {1, epNotAfterErrors, 0, xpNotAccepted,
       "  ### Error executing: exit.sh -> Returned errorlevel = 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    TExternalProg prog = ExitScript(c.code);
    prog.ErrorLevel = c.errorLevel;
    Errors.clear();
    const TExtProgResult r = RunExternalProgram(prog, Env, c.status);
    EXPECT_EQ(r.Status, c.expected);
    EXPECT_EQ(r.Code, c.code);
    EXPECT_TRUE(LogNow().contains(QString(c.logLine) + "\r\n")) << LogNow().toStdString();
    EXPECT_EQ(Errors.size(), c.expected == xpNotAccepted ? 1 : 0);
  }
}

// The two moments as the run sees them: a code at the limit stops the run
// with its mail line, below it the run goes on; the program after runs or
// is skipped by its conditions.
TEST_F(ExternalProgramsTest, BeforeAndAfterSteps) {
  TExternalProg pre = ExitScript(3);
  pre.ErrorLevel = 3;
  TExtProgStep step = RunProgramBefore(pre, Env);
  EXPECT_TRUE(step.Ran);
  EXPECT_FALSE(step.GoOn);
  EXPECT_TRUE(step.Failed);
  EXPECT_EQ(step.MailLine, "  ### Error executing: exit.sh (Returned errorlevel = 3)");

  pre.ErrorLevel = 4;
  step = RunProgramBefore(pre, Env);
  EXPECT_TRUE(step.GoOn);
  EXPECT_FALSE(step.Failed);
  EXPECT_EQ(step.MailLine, "  ### External program was successful: exit.sh");

  pre.Wait = 0;  // not active
  step = RunProgramBefore(pre, Env);
  EXPECT_FALSE(step.Ran);
  EXPECT_TRUE(step.GoOn);
  EXPECT_TRUE(step.MailLine.isEmpty());

  const TExternalProg missing{"no-such-program --flag", 1, epEnabled};
  step = RunProgramBefore(missing, Env);
  EXPECT_EQ(step.Result.Status, xpNotFound);
  EXPECT_TRUE(step.GoOn);
  EXPECT_EQ(step.MailLine, "  ### External program not found: no-such-program --flag");

  // The program after: skip rules by the run's status code.
  struct Rule {
    qint32 bits, statusCode, copyCount;
    bool due;
  };
  const Rule rules[] = {
      {0, 0, 0, true},
      {epNotWhenNoFiles, 0, 0, false},
      {epNotWhenNoFiles, 0, 5, true},
      {epNotAfterCancel, 5, 5, false},
      {epNotAfterCancel, 2, 5, false},
      {epNotAfterCancel, 4, 5, true},
      {epNotAfterErrors, 4, 5, false},
      {epNotAfterErrors, 5, 5, true},
  };
  for (const Rule &r : rules)
    EXPECT_EQ(PostProgramDue({"x", r.bits, epEnabled}, r.statusCode, r.copyCount), r.due)
        << r.bits << " " << r.statusCode << " " << r.copyCount;

  TExternalProg post = ExitScript(0);
  post.Command = "exit.sh %status%";
  post.ErrorLevel = epNotAfterErrors;
  step = RunProgramAfter(post, Env, 4, 10);
  EXPECT_FALSE(step.Ran);
  EXPECT_TRUE(LogNow().contains("  ### External program after backup was skipped [4]\r\n"));
  step = RunProgramAfter(post, Env, 0, 10);
  EXPECT_TRUE(step.Ran);
  EXPECT_EQ(step.MailLine, "  ### External program was successful: exit.sh 0");
}

// A time-out ends the wait and is logged; "ignore" goes on; Cancel ends an
// unlimited wait as a time-out.
TEST_F(ExternalProgramsTest, TimeOutsAndCancel) {
  QElapsedTimer clock;
  clock.start();
  TExtProgResult r = RunExternalProgram(ExitScript(0, 3, epEnabled | 1), Env, -1);
  EXPECT_EQ(r.Status, xpFailed);
  EXPECT_EQ(r.Code, 258);
  EXPECT_LT(clock.elapsed(), 2500);
  EXPECT_TRUE(LogNow().contains("  ### Time out executing external program: exit.sh\r\n"));

  bool asked = false;
  Ui.OnConfirm = [&](const QString &, const QString &Question) {
    asked = Question.endsWith("\r\nContinue backup?");
    return true;
  };
  r = RunExternalProgram(ExitScript(0, 3, epEnabled | 1), Env, -1);
  EXPECT_TRUE(asked);
  EXPECT_EQ(r.Status, xpSuccess);  // the user went on

  Ui.OnConfirm = nullptr;
  Env.Mode = iaQuiet;
  r = RunExternalProgram(ExitScript(0, 3, epEnabled | epIgnoreTimeout | 1), Env, -1);
  EXPECT_EQ(r.Status, xpSuccess);
  EXPECT_EQ(r.Code, 258);

  clock.restart();
  Env.Cancelled = [&] { return clock.elapsed() > 300; };
  r = RunExternalProgram(ExitScript(0, 3), Env, -1);
  EXPECT_EQ(r.Status, xpFailed);
  EXPECT_EQ(r.Code, 258);
  EXPECT_LT(clock.elapsed(), 2000);
}

// Where relative names are looked for, and how each kind of file runs.
TEST_F(ExternalProgramsTest, FindingAndInterpreters) {
  // A program found only along PATH is not taken.
  const QString pathDir = makeTempDir("path");
  WriteScript(pathDir + "/only-in-path", "#!/bin/sh\nexit 0\n");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(pathDir) + ":" + oldPath);
  WriteScript(Env.ProgramDir + "/helper", "#!/bin/sh\nexit 0\n");
  WriteScript(TaskDir + "/plain.sh", "echo plain > \"$(dirname \"$0\")/plain.out\"\n", false);
  WriteScript(TaskDir + "/old.bat", "@echo off\r\n", false);
  WriteScript(TaskDir + "/old.vbs", "WScript.Echo 1\r\n", false);

  struct Case {
    QString token;
    bool found;
    TExtProgKind kind;
    QString path;
  };
  const Case cases[] = {
      {"plain.sh", true, pkShellScript, TaskDir + "/plain.sh"},
      {"helper", true, pkProgram, Env.ProgramDir + "/helper"},
      {"true", true, pkProgram, QFileInfo(GetSystemDir() + "/true").filePath()},
      {"only-in-path", false, pkProgram, ""},
      {"old.bat", true, pkBatch, TaskDir + "/old.bat"},
      {"missing.ps1", false, pkPowerShell, ""},
      {TaskDir + "/plain.sh", true, pkShellScript, TaskDir + "/plain.sh"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.token.toStdString());
    QString path;
    TExtProgKind kind;
    EXPECT_EQ(FindExternalProgram(c.token, Env, path, kind), c.found);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(path, c.path);
  }
  qputenv("PATH", oldPath);

  // A ".sh" file without execute bit runs through /bin/sh.
  EXPECT_EQ(RunExternalProgram({"plain.sh", 1, epEnabled}, Env, -1).Status, xpSuccess);
  EXPECT_EQ(readFile(TaskDir + "/plain.out"), "plain\n");

  // Windows scripts are refused with a clear message.
  for (const char *name : {"old.bat", "old.vbs"}) {
    Errors.clear();
    const TExtProgResult r = RunExternalProgram({name, 1, epEnabled}, Env, -1);
    EXPECT_EQ(r.Status, xpFailed);
    EXPECT_EQ(r.Code, qint32(WinError::BadExeFormat));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("cannot run on this system")) << Errors[0].toStdString();
  }

  // A desktop entry runs its command with the further arguments.
  WriteScript(Root + "/launch.sh", "printf '%s' \"$2\" > \"$1\"\n", false);
  writeFile(
      TaskDir + "/launch.desktop",
      ("[Desktop Entry]\nType=Application\nName=Launch\nExec=/bin/sh " + Root + "/launch.sh\n")
          .toUtf8());
  const QString out = Root + "/launched.txt";
  EXPECT_EQ(
      RunExternalProgram({"launch.desktop \"" + out + "\" \"a b\"", 1, epEnabled}, Env, -1).Status,
      xpSuccess);
  EXPECT_EQ(readFile(out), "a b");
}

// Output is shown only when asked for; "%logfile%" lets the program write
// into the task log.
TEST_F(ExternalProgramsTest, ConsoleOutputAndTheReleasedLog) {
  WriteScript(TaskDir + "/talk.sh",
              "#!/bin/sh\necho hello\necho '  --> written by the program' >> \"$1\"\n");
  QStringList shown;
  Ui.OnShowText = [&](const QString &, const QString &Text) { shown << Text; };
  Log.WriteToLog(1, "  before the program");
  EXPECT_EQ(RunExternalProgram({"talk.sh %logfile%", 1, epEnabled}, Env, -1).Status, xpSuccess);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(RunExternalProgram({"talk.sh %logfile%", 1, epEnabled | epShowConsole}, Env, -1).Status,
            xpSuccess);
  EXPECT_EQ(shown, QStringList{"hello"});
  Log.WriteToLog(1, "  after the program");
  const QString log = LogNow();
  const qsizetype before = log.indexOf("  before the program");
  const qsizetype program = log.indexOf("  --> written by the program");
  const qsizetype after = log.indexOf("  after the program");
  EXPECT_GE(before, 0);
  EXPECT_GT(program, before);
  EXPECT_GT(after, program);
  EXPECT_EQ(log.count("  --> written by the program"), 2);
}

// Runs that may not ask get no password prompt and fail with a clear log
// line. A cancelled prompt never starts the program.
TEST_F(ExternalProgramsTest, UnattendedRunsNeverAsk) {
  WriteScript(TaskDir + "/ran.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  bool asked = false;
  Ui.OnAskPassword = [&](const QString &, const QString &, QString &) {
    asked = true;
    return false;
  };
  for (TInteraction mode : {iaQuiet, iaQuietError, iaDelay, iaNone}) {
    Env.Mode = mode;
    const TExtProgResult r = RunExternalProgram({"ran.sh %password%", 1, epEnabled}, Env, -1);
    EXPECT_EQ(r.Status, xpFailed);
    EXPECT_EQ(r.Code, 0);
  }
  EXPECT_FALSE(asked);
  EXPECT_TRUE(
      LogNow().contains("  ### Error executing: ran.sh \"<password prompt>\" -> The "
                        "program needs a password, which an unattended run cannot ask "
                        "for\r\n"))
      << LogNow().toStdString();

  Env.Mode = iaPrompt;
  const TExtProgResult r = RunExternalProgram({"ran.sh %password%", 1, epEnabled}, Env, -1);
  EXPECT_TRUE(asked);
  EXPECT_EQ(r.Status, xpFailed);
  EXPECT_EQ(r.Code, 0);
  EXPECT_FALSE(QFile::exists(TaskDir + "/ran"));
}

// Elevation goes through pkexec, and only in runs that may ask: an
// unattended run does not start the program.
TEST_F(ExternalProgramsTest, ElevationThroughPkexecOnlyWhereSomebodyMayAllowIt) {
  // Root needs no elevation: the test runs as "nobody" then.
  if (TestEnv::ranAsNobody([](const QString &) {})) return;
  ASSERT_FALSE(IsElevated());
  WriteScript(TaskDir + "/ran.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  Env.Mode = iaQuiet;
  const TExtProgResult elevated =
      RunExternalProgram({"ran.sh", 1, epEnabled | epRunAsAdmin}, Env, -1);
  EXPECT_EQ(elevated.Status, xpFailed);
  EXPECT_EQ(elevated.Code, ElevationRequiredCode);
  EXPECT_TRUE(LogNow().contains("administrator rights, which an unattended run cannot ask for"));
  EXPECT_FALSE(QFile::exists(TaskDir + "/ran"));

  // Interactive: through pkexec (a stand-in that records its call and runs
  // the command, or answers as a dismissed authorisation).
  const QString tools = makeTempDir("tools");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(tools) + ":" + oldPath);
  WriteScript(tools + "/pkexec",
              "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/pkexec.log\"\n"
              "exec \"$@\"\n");
  Env.Mode = iaPrompt;
  EXPECT_EQ(RunExternalProgram({"ran.sh", 1, epEnabled | epRunAsAdmin}, Env, -1).Status, xpSuccess);
  EXPECT_TRUE(QFile::exists(TaskDir + "/ran"));
  EXPECT_TRUE(QString::fromUtf8(readFile(tools + "/pkexec.log")).contains("/ran.sh"));
  WriteScript(tools + "/pkexec", "#!/bin/sh\nexit 126\n");
  const TExtProgResult dismissed =
      RunExternalProgram({"ran.sh", 1, epEnabled | epRunAsAdmin}, Env, -1);
  qputenv("PATH", oldPath);
  EXPECT_EQ(dismissed.Status, xpFailed);
  EXPECT_EQ(dismissed.Code, qint32(WinError::Cancelled));
}

// What the run shows of a command.
TEST_F(ExternalProgramsTest, DisplayTexts) {
  const TExternalProg prog{"\"%taskdir%/x.sh\" %status% %password%", 1, epEnabled};
  EXPECT_EQ(CommandDisplayText(prog, -2, Env), prog.Command);
  EXPECT_EQ(CommandDisplayText(prog, 5, Env),
            "\"" + QString(TaskDir).replace("\"", "\"\"") + "/x.sh\" 5 \"<password prompt>\"");
  EXPECT_EQ(CommandDisplayText(prog, -1, Env),
            "\"" + QString(TaskDir).replace("\"", "\"\"") + "/x.sh\" \"\" \"<password prompt>\"");
  Env.HiddenCommands = true;
  EXPECT_EQ(CommandDisplayText(prog, 5, Env), "Hidden command line");
}
