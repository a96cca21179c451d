/*
 * Starts real Python children and shell scripts through the process functions and checks result
 * codes, captured lines, time-outs, cancels, argument quoting and the use of other accounts.
 * Helpers build the child commands, read process ids back from files, and put scripts posing as
 * sudo, pkexec and xdg-open in front of PATH. A test typically starts a child, waits for it, then
 * compares the result code with what the child printed or left in a temporary folder. Children
 * meant to outlive a wait are killed by the test through their pid file. PATH is shared by the
 * whole process, so a change to it has to be undone before the next test.
 */
#include "WinExecute.h"

#include "WinApiUtils.h"
#include "WinShell.h"

#include "FakeInteraction.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTimer>
#include <ostream>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// GoogleTest finds this through argument-dependent lookup when it prints a failed comparison, so
// it has to stand in the global namespace with QString and not in the unnamed one below.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

// Code travels as one argument after -c with no shell in between, so it may hold quotes and line
// breaks. Args show up in the child as sys.argv[1:], because sys.argv[0] is "-c".
QStringList Py(const QString &Code, const QStringList &Args = {}) {
  return QStringList{Python, QStringLiteral("-c"), Code} + Args;
}

// A Python child that writes its process id to PidFile, then sleeps.
QStringList Sleeper(const QString &PidFile, int Seconds = 30) {
  // The path lands inside a single-quoted Python string, so it must hold no quote or backslash. It
  // must hold no %1-like marker either, since the second arg() scans the text already filled in.
  // For /tmp/p and 30 the child runs open('/tmp/p','w') and time.sleep(30).
  return Py(QStringLiteral("import os,time\nopen(%1,'w').write(str(os.getpid()))\ntime.sleep(%2)")
                .arg(QStringLiteral("'") + PidFile + QStringLiteral("'"))
                .arg(Seconds));
}

// Polls up to 2000 times at 10 ms, about 20 seconds, for the file a Sleeper child writes. The file
// is the only way to the process id where the call under test returns no handle or has let go of
// it.
pid_t ReadPid(const QString &PidFile) {
  // A busy machine may take a while to start Python.
  for (int i = 0; i < 2000 && !QFileInfo::exists(PidFile); ++i) usleep(10000);
  return pid_t(TestEnv::readFile(PidFile).toLongLong());
}

bool Running(pid_t Pid) {
  // A child ended but not yet collected counts as gone.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  // No stat file under /proc means that the process has ended and been collected.
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray s = stat.readAll();
  // The program name stands in parentheses and may itself hold blanks or parentheses, so the
  // search runs from the end. In "42 (python3) S 1" the last ')' is at index 11 and the state
  // letter at 13; Z marks an ended, uncollected process.
  const qsizetype close = s.lastIndexOf(')');
  return close > 0 && s.mid(close + 2, 1) != "Z";
}

// Waits up to 3 seconds for the kill to take effect. Running() counts an uncollected process as
// gone, so the loop does not depend on anyone collecting it.
void KillAndWait(pid_t Pid) {
  kill(Pid, SIGKILL);
  for (int i = 0; i < 300 && Running(Pid); ++i) usleep(10000);
}

// Stand-ins for sudo, pkexec and xdg-open in a folder put in front of PATH:
// each writes its arguments (one a line) to <name>.log and its environment
// to <name>.env, then does what the real one would.
class FakeTools {
 public:
  FakeTools() : Dir(TestEnv::makeTempDir(QStringLiteral("bin"))), SavedPath(qgetenv("PATH")) {
    // The old PATH stays behind the new folder because the scripts call env, which has to be found
    // there.
    qputenv("PATH", QFile::encodeName(Dir) + ':' + SavedPath);
  }
  ~FakeTools() { qputenv("PATH", SavedPath); }
  // Arguments are appended to the log, so several runs add up until a test deletes it, while the
  // environment file is overwritten and shows the last run only. $0 is the path the script was
  // started by, which puts both files next to it.
  void Add(const QString &Name, const QByteArray &Body) {
    const QString file = Dir + '/' + Name;
    TestEnv::writeFile(file,
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log\"; "
                       "done\nenv > \"$0.env\"\n" +
                           Body);
    // The shell must be able to read a script as well as execute it. Write permission is left out,
    // so tests remove a script before they add another of the same name.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }
  // Empty arguments vanish here and one with a line break would count as several, so this suits
  // only commands without either. Tests with empty arguments use ShowArgs and JsonList instead.
  QStringList Log(const QString &Name) const {
    const QString text = QString::fromUtf8(TestEnv::readFile(Dir + '/' + Name + ".log"));
    return text.split('\n', Qt::SkipEmptyParts);
  }
  // The log is created by the first argument written, so a run without arguments would not be
  // noticed.
  bool Ran(const QString &Name) const { return QFileInfo::exists(Dir + '/' + Name + ".log"); }
  QByteArray Env(const QString &Name) const { return TestEnv::readFile(Dir + '/' + Name + ".env"); }
  QString Dir;
  QByteArray SavedPath;
};

// Prints the working folder followed by the arguments. JSON keeps blanks, quotes and empty
// arguments apart and puts the whole list on one line.
const char *const ShowArgs = "import json,os,sys; print(json.dumps([os.getcwd()]+sys.argv[1:]))";

// Text that is not a JSON array gives an empty list, so a child that failed shows up as a mismatch
// in the comparison.
QStringList JsonList(const QStringList &Lines) {
  QStringList out;
  const QJsonArray a = QJsonDocument::fromJson(Lines.join('\n').toUtf8()).array();
  for (const auto &v : a) out << v.toString();
  return out;
}

}  // namespace

TEST(WinExecute, OutputOfAnySizeIsCaptured) {
  QStringList out;
  // Far more than a pipe holds: it must be read while the program runs.
  const QString code = QStringLiteral(
      "import sys\nsys.stdout.write('x'*300000+'\\nend\\n')\nsys.stderr.write('e'*100000)");
  EXPECT_EQ(ExecuteAndCapture(Py(code), {}, cfCapture, 0, false, &out), 0u);
  // The final line end adds no empty third line, and the 100000 characters on standard error are
  // left out.
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0], QString(300000, 'x'));
  EXPECT_EQ(out[1], QStringLiteral("end"));
  // Standard error joins the capture only when asked for.
  EXPECT_EQ(ExecuteAndCapture(Py(code), {}, cfCapture | cfStdErr, 20000, false, &out), 0u);
  ASSERT_EQ(out.size(), 3);
  EXPECT_EQ(out[2], QString(100000, 'e'));
  // Output that is no UTF-8 is read in the OEM code page.
  EXPECT_EQ(
      ExecuteAndCapture(Py(QStringLiteral("import sys\nsys.stdout.buffer.write(b'\\x81\\xe9')")),
                        {}, cfCapture, 0, false, &out),
      0u);
  // A UTF-8 sequence cannot begin with 0x81, so the bytes are taken as code page 437, where 0x81
  // is ü and 0xE9 is Θ. A Latin-1 reading would turn the second one into é.
  EXPECT_EQ(out, QStringList{QStringLiteral("\u00FC\u0398")});
  // Without capture nothing is delivered.
  out = QStringList{QStringLiteral("old")};
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("print('x')")), {}, 0, 0, false, &out), 0u);
  EXPECT_EQ(out, QStringList{QStringLiteral("old")});
}

// Each child runs through four ways of waiting, which must agree on the result. ChildErrorFlag
// keeps a child's own code apart from a failure to start: exit code 3 gives ChildErrorFlag | 3,
// while a missing program gives a bare 2 in a later test. A signal counts as 128 plus its number,
// as in a shell, so SIGKILL gives 137 under the flag.
TEST(WinExecute, ExitCodesAndSignalsAreFailures) {
  const struct {
    const char *code;
    quint32 expected;
  } cases[] = {
      {"import sys; sys.exit(0)", 0},
      {"import sys; sys.exit(3)", ChildErrorFlag | 3},
      {"import sys; sys.exit(255)", ChildErrorFlag | 255},
      {"import os,signal; os.kill(os.getpid(), signal.SIGKILL)", ChildErrorFlag | (128 + 9)},
      {"import os,signal; os.kill(os.getpid(), signal.SIGSEGV)", ChildErrorFlag | (128 + 11)},
  };
  for (const auto &c : cases) {
    const QStringList command = Py(QString::fromLatin1(c.code));
    EXPECT_EQ(ExecuteAndCapture(command, {}, 0, 0, false, nullptr), c.expected) << c.code;
    EXPECT_EQ(ExecuteAndCapture(command, {}, cfCapture, 10000, true, nullptr), c.expected)
        << c.code;
    TProcessHandle process = StartProcess(command, {});
    TProcessEnd end;
    EXPECT_EQ(WaitForProcess(process, 0xFFFFFFFFu, false, &end), c.expected) << c.code;
    // Once the end has been reported, the wait has emptied the caller's handle.
    EXPECT_FALSE(process);
    // The end tells a signal from an exit code of the same number.
    EXPECT_TRUE(end.Ended);
    // Rebuilds the result from the separate fields: Signal 9 gives ChildErrorFlag | 137, and
    // ExitCode 3 without a signal gives ChildErrorFlag | 3.
    EXPECT_EQ(end.Signal != 0     ? ChildErrorFlag | quint32(128 + end.Signal)
              : end.ExitCode != 0 ? ChildErrorFlag | quint32(end.ExitCode)
                                  : 0u,
              c.expected)
        << c.code;
    // The search is case-sensitive and matches os.kill in the last two cases only.
    EXPECT_EQ(end.Signal != 0, QByteArray(c.code).contains("kill")) << c.code;
    EXPECT_EQ(
        ShellExecuteAndWait(Python, QStringList{QStringLiteral("-c"), QString::fromLatin1(c.code)},
                            {}, false, 0, false),
        c.expected)
        << c.code;
  }
}

TEST(WinExecute, AProgramThatOutlivesItsTimeOut) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("timeout"));
  QElapsedTimer clock;
  clock.start();
  // The old entry shows whether the list is emptied: a capture that times out must clear it,
  // whereas a run without capture leaves it alone.
  QStringList out{QStringLiteral("old")};
  EXPECT_EQ(ExecuteAndCapture(Sleeper(dir + "/a"), {}, cfCapture, -300, false, &out),
            WaitTimeoutResult);
  // Far below the child's 30 seconds of sleep, so the wait itself must have ended and not the
  // child.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(out.isEmpty());
  // The program goes on running.
  const pid_t a = ReadPid(dir + "/a");
  EXPECT_TRUE(Running(a));
  KillAndWait(a);
  // Asked for its exit code anyway: it still runs.
  EXPECT_EQ(ExecuteAndCapture(Sleeper(dir + "/b"), {}, 0, 300, true, nullptr),
            ChildErrorFlag | StillActiveCode);
  KillAndWait(ReadPid(dir + "/b"));
  // Hidden with its own end: ended right after the wait, children included.
  const QString code = QStringLiteral(
                           "import os,subprocess,time\n"
                           "c=subprocess.Popen(['/usr/bin/sleep','30'])\n"
                           "open('%1/c','w').write(str(c.pid))\n"
                           "open('%1/p','w').write(str(os.getpid()))\n"
                           "time.sleep(30)")
                           .arg(dir);
  // The wait is 3 seconds here and not 300 ms, because Python has to start, launch sleep and write
  // both files before cfTerminate ends it.
  EXPECT_EQ(ExecuteAndCapture(Py(code), {}, cfCapture | cfTerminate, 3000, false, nullptr),
            WaitTimeoutResult);
  ASSERT_TRUE(QFileInfo::exists(dir + "/p")) << "the program did not start in time";
  const pid_t child = ReadPid(dir + "/c"), parent = ReadPid(dir + "/p");
  // The parent must be gone as soon as the call returns, while the grandchild gets up to 3 more
  // seconds to disappear.
  EXPECT_FALSE(Running(parent));
  for (int i = 0; i < 300 && Running(child); ++i) usleep(10000);
  EXPECT_FALSE(Running(child));
}

TEST(WinExecute, WaitingForAStartedProgramInSteps) {
  TProcessHandle process =
      StartProcess(Py(QStringLiteral("import sys,time\ntime.sleep(0.5)\nsys.exit(3)")), {});
  ASSERT_TRUE(process);
  EXPECT_GT(ProcessId(process), 0);
  int polls = 0;
  quint32 result;
  // A wait that times out leaves the handle valid for the next step; only the wait that sees the
  // end empties it.
  while ((result = WaitForProcess(process, 100, false)) == WaitTimeoutResult) {
    ASSERT_TRUE(process);
    ++polls;
  }
  // A child sleeping 500 ms allows about five steps of 100 ms. Asking for just two leaves room for
  // a slow machine.
  EXPECT_GE(polls, 2);
  EXPECT_EQ(result, ChildErrorFlag | 3);
  EXPECT_FALSE(process);

  const QString dir = TestEnv::makeTempDir(QStringLiteral("wait"));
  process = StartProcess(Sleeper(dir + "/p"), {});
  // With the third argument true, the time-out closes the matter: the handle is emptied although
  // the child goes on, so only the pid file still leads to it.
  EXPECT_EQ(WaitForProcess(process, 100, true), ChildErrorFlag | StillActiveCode);
  EXPECT_FALSE(process);
  KillAndWait(ReadPid(dir + "/p"));
}

TEST(WinExecute, MissingProgramsAndFolders) {
  // A failure to start comes back as a bare code without ChildErrorFlag, so it cannot be taken for
  // a child that exited with 2.
  EXPECT_EQ(
      ExecuteAndCapture({QStringLiteral("/nonexistent/program")}, {}, cfCapture, 0, false, nullptr),
      2u);
  EXPECT_EQ(ExecuteAndCapture({QStringLiteral("no-such-program-4711")}, {}, 0, 0, false, nullptr),
            2u);
  EXPECT_EQ(
      ShellExecuteAndWait(QStringLiteral("/nonexistent/program"), QString(), {}, false, 0, false),
      2u);
  // StartProcess throws where ExecuteAndCapture returns a code; both carry the same number, 2.
  try {
    StartProcess({QStringLiteral("/nonexistent/program")}, {});
    FAIL() << "no exception";
  } catch (const EProcessError &e) {
    EXPECT_EQ(e.ErrorCode(), 2u);
    EXPECT_EQ(e.Message(), QStringLiteral("The system cannot find the file specified"));
  }
  // The program exists and only the folder is missing, which has a code of its own so that the two
  // mistakes can be told apart.
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("pass")), QStringLiteral("/nonexistent/folder"), 0,
                              0, false, nullptr),
            267u);
  const QString dir = TestEnv::makeTempDir(QStringLiteral("work"));
  QStringList out;
  EXPECT_EQ(ExecuteAndCapture(Py(QString::fromLatin1(ShowArgs)), dir, cfCapture, 0, false, &out),
            0u);
  // The child's getcwd() reports a path with symbolic links resolved, so this comparison needs a
  // temporary folder whose path contains none.
  EXPECT_EQ(JsonList(out), QStringList{dir});
}

TEST(WinExecute, CancelledWait) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("cancel"));
  // The cancel comes from an event of the waiting thread, which the wait
  // lets run through its idle call (as a window's Cancel button would).
  QTimer::singleShot(300, [] { CancelProcessWait(); });
  QStringList out{QStringLiteral("old")};
  QElapsedTimer clock;
  clock.start();
  TExecOptions pump;
  // The timer fires only when events are processed. Without this call the cancel would never come
  // and the wait would last until the child's 30 seconds are over.
  pump.Idle = [] { QCoreApplication::processEvents(); };
  // A cancel gives the same result as a time-out. The elapsed time checked next shows that it was
  // the cancel that ended the wait.
  EXPECT_EQ(ExecuteAndCapture(Sleeper(dir + "/p"), {}, cfCapture, 0, false, &out, nullptr, pump),
            WaitTimeoutResult);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(out.isEmpty());
  KillAndWait(ReadPid(dir + "/p"));
  // The next run starts without the cancel.
  CancelProcessWait();
  // The child sleeps 0.3 seconds so that a cancel left over from before the start would have time
  // to cut the wait short; the result 0 shows that it was dropped.
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("import time; time.sleep(0.3)")), {}, 0, 0, false,
                              nullptr),
            0u);
}

// Environment entries for the child only, output to nowhere, and a cancel
// test of the caller's that also ends a wait with a time-out.
TEST(WinExecute, OptionsOfOneStart) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("options"));
  qputenv("CV_OPTION_TEST", "parent");
  TExecOptions options;
  // One entry replaces an inherited variable and the other adds a new one, while HOME in the
  // child's output shows that the rest is still inherited. The shell characters must arrive
  // literally.
  options.Environment << QStringLiteral("CV_OPTION_TEST=a b; $(x) \"q\"")
                      << QStringLiteral("CV_OPTION_NEW=new");
  QStringList out;
  ASSERT_EQ(ExecuteAndCapture(Py(QStringLiteral("import os; print(os.environ['CV_OPTION_TEST']); "
                                                "print(os.environ['CV_OPTION_NEW']); "
                                                "print(os.environ['HOME'])")),
                              dir, cfCapture, 20000, false, &out, nullptr, options),
            0u);
  EXPECT_EQ(out, (QStringList{QStringLiteral("a b; $(x) \"q\""), QStringLiteral("new"),
                              qEnvironmentVariable("HOME")}));
  // The replacement applies to the child alone; the parent's own value must be unchanged.
  EXPECT_EQ(qgetenv("CV_OPTION_TEST"), "parent");
  qunsetenv("CV_OPTION_TEST");

  // Output to nowhere: the child finds its standard output on /dev/null.
  options = TExecOptions();
  options.DiscardOutput = true;
  // With its output discarded the child can answer only through its exit code. samefile follows
  // the links in /proc to the files really open, and 3 means that one of them is not /dev/null.
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("import os,sys; sys.exit(0 if os.path.samefile("
                                                "'/proc/self/fd/1', '/dev/null') and "
                                                "os.path.samefile('/proc/self/fd/2', '/dev/null') "
                                                "else 3)")),
                              dir, 0, 20000, false, nullptr, nullptr, options),
            0u);

  QElapsedTimer clock;
  clock.start();
  // True from 300 ms on, long before the 20 second time-out. Both give WaitTimeoutResult, so the
  // limit on elapsed time is what tells them apart.
  options.Cancelled = [&] { return clock.elapsed() > 300; };
  EXPECT_EQ(ExecuteAndCapture(Sleeper(dir + "/p"), dir, 0, 20000, false, nullptr, nullptr, options),
            WaitTimeoutResult);
  EXPECT_LT(clock.elapsed(), 5000);
  KillAndWait(ReadPid(dir + "/p"));
}

TEST(WinExecute, ATaskNameReachesTheProgramAsOneUnchangedArgument) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("args"));
  // If a shell read this name, touch would create pwned or pwned2 and the redirection would create
  // x, all in the working folder. The checks below look for these three files.
  const QString taskName =
      QStringLiteral("Daily; touch %1/pwned $(touch %1/pwned2) `id` \"quoted\" 'single' | & > x")
          .arg(dir);
  // ShowArgs contains no double quotes, so it can stand between a pair of them here. arg()
  // replaces only numbered markers and leaves %taskname% and %password% for SubstituteArguments.
  const QString commandLine = QStringLiteral(
                                  "\"%1\" -c \"%2\" %taskname% \"--name=%TASKNAME%\" "
                                  "\"\" %password%")
                                  .arg(Python, QString::fromLatin1(ShowArgs));
  // The last field marks a secret value, which the log shows as *****.
  const QList<TArgumentValue> values = {
      {QStringLiteral("%taskname%"), taskName, false},
      {QStringLiteral("%password%"), QStringLiteral("S3cret"), true}};
  // Splitting comes first and the values go in afterwards. In the reverse order, blanks and quotes
  // in the task name would change where arguments begin and end.
  const QStringList command = SubstituteArguments(SplitCommandLine(commandLine), values);
  QStringList out;
  ASSERT_EQ(ExecuteAndCapture(command, dir, cfCapture, 20000, false, &out), 0u);
  // The name arrives whole, alone and after --name=, where the placeholder is written in capitals.
  // The empty quotes survive as an empty argument.
  EXPECT_EQ(JsonList(out), (QStringList{dir, taskName, QStringLiteral("--name=") + taskName,
                                        QString(), QStringLiteral("S3cret")}));
  EXPECT_FALSE(QFileInfo::exists(dir + "/pwned"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/pwned2"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/x"));
  // The same through the desktop's way of running a program.
  EXPECT_EQ(ShellExecuteAndWait(command[0], command.mid(1), dir, false, 20000, false), 0u);
  EXPECT_FALSE(QFileInfo::exists(dir + "/pwned"));

  // A log shows the command, never the password.
  const QString logged = CommandLineForLog(SplitCommandLine(commandLine), values);
  EXPECT_FALSE(logged.contains(QStringLiteral("S3cret")));
  // The empty argument stays visible as a pair of quotes, so the logged line still shows how many
  // arguments there were.
  EXPECT_TRUE(logged.endsWith(QStringLiteral(" \"\" *****"))) << logged.toStdString();
  EXPECT_TRUE(logged.contains(QStringLiteral("\"--name=Daily; touch")));
}

// Only double quotes group words, also in the middle of one: --name="a b" becomes --name=a b.
// Inside quotes a doubled quote stands for one, so "say ""hi""" becomes say "hi". Single quotes,
// semicolons and $(x) are ordinary characters, and a blank line gives no arguments.
TEST(WinExecute, CommandLinesAreSplitIntoArguments) {
  const struct {
    const char *line;
    QStringList args;
  } cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"\"/opt/my prog\" \"a b\" c", {"/opt/my prog", "a b", "c"}},
      {"prog --name=\"a b\"", {"prog", "--name=a b"}},
      {"prog \"say \"\"hi\"\"\" \"\"", {"prog", "say \"hi\"", ""}},
      {"prog a;b $(x) 'y z'", {"prog", "a;b", "$(x)", "'y", "z'"}},
      {"  ", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.line)), c.args) << c.line;
  // Values are put in once: a value that looks like a placeholder stays as it is.
  EXPECT_EQ(SubstituteArguments({QStringLiteral("%a%-%B%")},
                                {{QStringLiteral("%a%"), QStringLiteral("%b%")},
                                 {QStringLiteral("%b%"), QStringLiteral("2")}}),
            QStringList{QStringLiteral("%b%-2")});
}

TEST(WinExecute, OutputShownInTheTextWindow) {
  QStringList shown;
  FakeInteraction ui;
  ui.OnShowText = [&](const QString &title, const QString &text) { shown << title << text; };
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("print('hello')")), {}, cfCapture | cfShowOutput, 0,
                              false, nullptr, &ui),
            0u);
  // The window gets an empty title and the raw text including its line end, unlike the list form,
  // which strips it. A program that prints nothing opens no window.
  EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("hello\n")}));
  shown.clear();
  EXPECT_EQ(ExecuteAndCapture(Py(QStringLiteral("pass")), {}, cfCapture | cfShowOutput, 0, false,
                              nullptr, &ui),
            0u);
  EXPECT_TRUE(shown.isEmpty());
}

TEST(WinExecute, AnotherAccountThroughSudoOnly) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("asuser"));
  const QStringList command = Py(QString::fromLatin1(ShowArgs), {QStringLiteral("a b;$(c)")});
  {
    // No sudo at all: a clear error.
    const QByteArray saved = qgetenv("PATH");
    // PATH now names just an empty folder, so sudo cannot be found. The old value must be back
    // before FakeTools is created, because its constructor saves the PATH it finds.
    qputenv("PATH", QFile::encodeName(dir));
    try {
      StartProcessAsUser(QStringLiteral("backup"), {}, QStringLiteral("pw"), command, {});
      FAIL() << "no exception";
    } catch (const EProcessError &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("sudo is not installed")));
      EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" (0x00000002)")))
          << e.Message().toStdString();
    }
    qputenv("PATH", saved);
  }
  FakeTools tools;
  // A sudo without a rule for this account.
  tools.Add(QStringLiteral("sudo"),
            "for a; do [ \"$a\" = -l ] && { echo 'sudo: a password is required' >&2; exit 1; }; "
            "done\nexit 1\n");
  try {
    StartProcessAsUser(QStringLiteral("backup"), {}, QStringLiteral("S3cret-pw"), command, {});
    FAIL() << "no exception";
  } catch (const EProcessError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No sudo rule lets this account start")));
    EXPECT_EQ(e.ErrorCode(), 5u);
  }
  // With a rule: checked, then run; the arguments arrive unchanged, and the
  // password goes nowhere.
  QFile::remove(tools.Dir + "/sudo");
  // The log is appended to, so the refused question would otherwise stand in front of the calls
  // compared below.
  QFile::remove(tools.Dir + "/sudo.log");
  // Accepts the question with -l. Otherwise it drops the arguments up to and including "--" and
  // runs the rest as it came, so -n -H -u backup -- python3 -c ... runs python3 -c ....
  tools.Add(QStringLiteral("sudo"),
            "for a; do [ \"$a\" = -l ] && exit 0; done\n"
            "while [ \"$1\" != -- ]; do shift; done; shift\nexec \"$@\" > \"$0.out\"\n");
  TProcessHandle process = StartProcessAsUser(QStringLiteral("backup"), QString(),
                                              QStringLiteral("S3cret-pw"), command, dir);
  EXPECT_EQ(WaitForProcess(process, 20000, false), 0u);
  const QStringList log = tools.Log(QStringLiteral("sudo"));
  // One log holds both calls in order: first the question with -l, then the run with -H, each
  // followed by the unchanged command.
  const QStringList expected =
      QStringList{QStringLiteral("-n"), QStringLiteral("-l"), QStringLiteral("-u"),
                  QStringLiteral("backup"), QStringLiteral("--")} +
      command +
      QStringList{QStringLiteral("-n"), QStringLiteral("-H"), QStringLiteral("-u"),
                  QStringLiteral("backup"), QStringLiteral("--")} +
      command;
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(TestEnv::readFile(tools.Dir + "/sudo.log").contains("S3cret"));
  // The environment file was overwritten by the second call, so this looks at the one that ran the
  // command.
  EXPECT_FALSE(tools.Env(QStringLiteral("sudo")).contains("S3cret"));
  EXPECT_EQ(JsonList(QString::fromUtf8(TestEnv::readFile(tools.Dir + "/sudo.out")).split('\n')),
            (QStringList{dir, QStringLiteral("a b;$(c)")}));
  // The own account needs no sudo.
  QFile::remove(tools.Dir + "/sudo.log");
  process = StartProcessAsUser(GetCurrentUserName(), QString(), QString(), command, {});
  EXPECT_EQ(WaitForProcess(process, 20000, false), 0u);
  EXPECT_FALSE(tools.Ran(QStringLiteral("sudo")));
  // Accounts of other domains do not exist here.
  EXPECT_THROW(
      StartProcessAsUser(QStringLiteral("backup"), QStringLiteral("CORP"), {}, command, {}),
      EProcessError);
}

TEST(WinExecute, OnlyAccountsOfThisComputerAreUsed) {
  QString reason;
  EXPECT_EQ(CheckUserAccount(GetCurrentUserName(), QString(), &reason), 0u);
  // A dot as the domain means this computer, just like an empty one. The machine running the tests
  // needs a local account named backup.
  EXPECT_EQ(CheckUserAccount(QStringLiteral("backup"), QStringLiteral("."), &reason), 0u);
  EXPECT_EQ(CheckUserAccount(QStringLiteral("cv-no-such-user"), QString(), &reason), 1317u);
  EXPECT_EQ(reason,
            QStringLiteral("The user account \"cv-no-such-user\" does not exist on this computer"));
  // A name that sudo or pkexec would read as an option.
  EXPECT_EQ(CheckUserAccount(QStringLiteral("-u"), QString(), &reason), 1326u);
  EXPECT_EQ(CheckUserAccount(QString(), QString(), &reason), 1326u);
  EXPECT_EQ(CheckUserAccount(QStringLiteral("backup"), QStringLiteral("CORP"), &reason), 1326u);

  // Nothing is run for an account that cannot be used, whatever is installed.
  FakeTools tools;
  tools.Add(QStringLiteral("sudo"), "exit 0\n");
  tools.Add(QStringLiteral("pkexec"), "exit 0\n");
  const QStringList command = Py(QStringLiteral("pass"));
  // The last argument allows a prompt, so pkexec would be open to these names as well; the account
  // check has to come before either tool, even before sudo's question with -l.
  for (const char *user : {"cv-no-such-user", "-nobody"}) {
    try {
      StartProcessAsUser(QLatin1String(user), {}, {}, command, {}, true);
      ADD_FAILURE() << user;
    } catch (const EProcessError &e) {
      EXPECT_NE(e.ErrorCode(), 0u);
    }
  }
  EXPECT_FALSE(tools.Ran(QStringLiteral("sudo")));
  EXPECT_FALSE(tools.Ran(QStringLiteral("pkexec")));
}

TEST(WinExecute, AnotherAccountAsksThroughPkexecOnlyWhenAllowed) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("prompted"));
  const QStringList command = Py(QString::fromLatin1(ShowArgs), {QStringLiteral("a b")});
  FakeTools tools;
  tools.Add(QStringLiteral("sudo"), "exit 1\n");  // no rule for this account
  // Drops --user and the account name, then runs what is left and keeps its output for the
  // comparison below.
  tools.Add(QStringLiteral("pkexec"), "shift 2\nexec \"$@\" > \"$0.out\"\n");
  // Unattended: no prompt, a clear error.
  EXPECT_THROW(StartProcessAsUser(QStringLiteral("backup"), {}, {}, command, dir, false),
               EProcessError);
  EXPECT_FALSE(tools.Ran(QStringLiteral("pkexec")));
  // Someone in front of it: pkexec for that account, in the folder asked for.
  TProcessHandle process = StartProcessAsUser(QStringLiteral("backup"), {}, {}, command, dir, true);
  EXPECT_EQ(WaitForProcess(process, 20000, false), 0u);
  const QStringList log = tools.Log(QStringLiteral("pkexec"));
  ASSERT_GE(log.size(), 4);
  EXPECT_EQ(log.mid(0, 2), (QStringList{QStringLiteral("--user"), QStringLiteral("backup")}));
  EXPECT_EQ(JsonList(QString::fromUtf8(TestEnv::readFile(tools.Dir + "/pkexec.out")).split('\n')),
            (QStringList{dir, QStringLiteral("a b")}));
  // A dismissed authorisation is a cancel, a refused one a denial.
  QFile::remove(tools.Dir + "/pkexec");
  tools.Add(QStringLiteral("pkexec"), "exit 126\n");
  process = StartProcessAsUser(QStringLiteral("backup"), {}, {}, command, dir, true);
  // The 126 and 127 of pkexec are translated into bare codes, here 1223 and below 5, instead of
  // being passed on under ChildErrorFlag like the exit codes of an ordinary child.
  EXPECT_EQ(WaitForProcess(process, 20000, false), 1223u);
  QFile::remove(tools.Dir + "/pkexec");
  tools.Add(QStringLiteral("pkexec"), "exit 127\n");
  process = StartProcessAsUser(QStringLiteral("backup"), {}, {}, command, dir, true);
  EXPECT_EQ(WaitForProcess(process, 20000, false), 5u);
}

TEST(WinExecute, ElevationThroughPkexec) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("elevate"));
  const QStringList command = Py(QString::fromLatin1(ShowArgs), {QStringLiteral("x;$(y) \"z\"")});
  {
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir));
    // With no pkexec on PATH there is no elevated command, which is reported as an empty list.
    EXPECT_TRUE(ElevatedCommand(command, dir).isEmpty());
    // The expectations depend on the account running the tests: a process that is already elevated
    // does not need pkexec and would not fail without it.
    if (!IsElevated()) {
      EXPECT_EQ(ShellExecuteAndWait(command[0], command.mid(1), dir, true, 0, false), 50u);
      EXPECT_TRUE(ProcessErrorDetail().contains(QStringLiteral("pkexec")));
      EXPECT_FALSE(RunElevated(command[0], command.mid(1)));
    }
    qputenv("PATH", saved);
  }
  FakeTools tools;
  tools.Add(QStringLiteral("pkexec"), "exec \"$@\"\n");
  // pkexec starts the program in the given folder with the arguments as they are.
  const QStringList elevated = ElevatedCommand(command, dir);
  ASSERT_GE(elevated.size(), 4);
  EXPECT_EQ(elevated[0], tools.Dir + "/pkexec");
  EXPECT_EQ(elevated[2], QStringLiteral("--chdir=") + dir);
  EXPECT_EQ(elevated.mid(elevated.size() - command.size()), command);
  QStringList out;
  EXPECT_EQ(ExecuteAndCapture(elevated, {}, cfCapture, 20000, false, &out), 0u);
  EXPECT_EQ(JsonList(out), (QStringList{dir, QStringLiteral("x;$(y) \"z\"")}));
  // The run above left a log, which would make the Ran() checks below true whatever happens.
  QFile::remove(tools.Dir + "/pkexec.log");

  if (IsElevated()) {
    // Already elevated: nothing goes through pkexec, nothing is restarted.
    EXPECT_EQ(ShellExecuteAndWait(command[0], command.mid(1), dir, true, 0, false), 0u);
    EXPECT_FALSE(tools.Ran(QStringLiteral("pkexec")));
    EXPECT_FALSE(RunElevated(command[0], command.mid(1)));
    EXPECT_FALSE(tools.Ran(QStringLiteral("pkexec")));
  } else {
    EXPECT_EQ(ShellExecuteAndWait(command[0], command.mid(1), dir, true, 0, false), 0u);
    EXPECT_TRUE(tools.Ran(QStringLiteral("pkexec")));
    QFile::remove(tools.Dir + "/pkexec");
    tools.Add(QStringLiteral("pkexec"), "exit 126\n");
    EXPECT_EQ(ShellExecuteAndWait(command[0], command.mid(1), dir, true, 0, false), 1223u);
  }
}

TEST(WinExecute, DesktopEntriesAndDocuments) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("shell"));
  const QString link = dir + QStringLiteral("/Run it.lnk");
  ASSERT_EQ(CreateShellLink(link, Python, QStringLiteral("-c \"import sys; sys.exit(3)\""), dir,
                            QStringLiteral("test"), false),
            0);
  // Exit code 3 comes from the arguments stored in the link, so it proves that they were read and
  // split correctly, with the quoted Python code as one argument.
  EXPECT_EQ(ShellExecuteAndWait(link, QString(), {}, false, 0, false), ChildErrorFlag | 3);

  FakeTools tools;
  tools.Add(QStringLiteral("xdg-open"), "exit 0\n");
  // The blanks and the semicolon show that the path reaches xdg-open as a single argument.
  const QString doc = dir + QStringLiteral("/report; rm -rf x.txt");
  TestEnv::writeFile(doc, "text");
  EXPECT_EQ(ShellExecuteAndWait(doc, QString(), {}, false, 0, false), 0u);
  EXPECT_EQ(tools.Log(QStringLiteral("xdg-open")), QStringList{doc});
}
