// The real program with "-elevate" and "-user:": the elevated copy starts
// through a pkexec of the test (its argument vector recorded, its answer
// chosen) and its exit code becomes the start's; a dismissed
// authorisation or a missing pkexec lets the start go on and says why.
// "-user:name" connects a task's network share with that account (through
// a gio of the test) in place of the task's own; a password on the command
// line is refused before anything runs. Never the real sudo, pkexec or gio.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void MakeExecutable(const QString &Path, const QByteArray &Script) {
  TestEnv::writeFile(Path, Script);
  ::chmod(QFile::encodeName(Path).constData(), 0755);
}

QStringList Lines(const QString &Path) {
  return QString::fromUtf8(TestEnv::readFile(Path)).split(u'\n', Qt::SkipEmptyParts);
}

// A backup task of one source folder to Destination with the log
// "task.log".
TBackupTaskModel ShareTask(const QString &Destination, const QString &Source) {
  TBackupTaskModel task;
  task.Destination = Destination;
  TExtensionList entry;
  entry.VPath = entry.SPath = Source;
  entry.Selected = true;
  task.DirList.push_back(entry);
  task.TaskProtMode = 2;
  task.TaskLogName = "task.log";
  return task;
}

// Root is elevated already and never starts the copy: a start as root
// runs as "nobody" (setpriv), in folders that account owns.
struct Unprivileged {
  Unprivileged() {
    EXPECT_TRUE(Root.isValid());
    ::chmod(QFile::encodeName(Root.path()).constData(), 0755);
    if (::geteuid() == 0) User = ::getpwnam("nobody");
    for (const char *sub : {"/home", "/run", "/bin", "/work"}) Own(Root.path() + sub);
    ::chmod(QFile::encodeName(Root.path() + "/run").constData(), 0700);
    Env.insert("HOME", Root.path() + "/home");
    Env.insert("XDG_CONFIG_HOME", Root.path() + "/home/.config");
    Env.insert("XDG_DATA_HOME", Root.path() + "/home/.local/share");
    Env.insert("XDG_RUNTIME_DIR", Root.path() + "/run");
    Env.insert("PATH", Bin() + ":/usr/bin:/bin");
    Env.insert("LANG", "C.UTF-8");
  }
  void Own(const QString &Dir) {
    QDir().mkpath(Dir);
    if (User) {
      EXPECT_EQ(::chown(QFile::encodeName(Dir).constData(), User->pw_uid, User->pw_gid), 0);
    }
  }
  QString Bin() const { return Root.path() + "/bin"; }
  QString Work() const { return Root.path() + "/work"; }
  // Starts the program in the folder Work().
  TestEnv::RunResult Run(const QStringList &Args) const {
    if (!User) return TestEnv::runWith(Env, Program, Args, {}, 60000, Work());
    return TestEnv::runWith(
        Env, QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=%1").arg(User->pw_uid),
                    QStringLiteral("--regid=%1").arg(User->pw_gid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"), Program} +
            Args,
        {}, 60000, Work());
  }
  QTemporaryDir Root{QStringLiteral("/tmp/cv-elevate-XXXXXX")};
  const passwd *User = nullptr;
  QProcessEnvironment Env;
};

}  // namespace

TEST(StartAccount, ElevateStartsTheProgramAgainThroughPkexec) {
  Unprivileged u;
  if (::geteuid() == 0 && (!u.User || !TestEnv::haveProgram("setpriv")))
    GTEST_SKIP() << "root cannot start the program as an ordinary account here";
  // A parameter file brings options of its own, "-elevate" among them.
  TestEnv::writeFile(u.Work() + "/more.txt", "-elevate\n-logmode:1 ; from the file\n");
  const QString log = u.Bin() + "/pkexec.log";
  MakeExecutable(u.Bin() + "/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                          QFile::encodeName(log) +
                                          "'\nexit $(cat \"$0.answer\")\n");
  const auto answer = [&](const QByteArray &Code) {
    TestEnv::writeFile(u.Bin() + "/pkexec.answer", Code + "\n");
  };
  const QStringList args{"-force", "no such task.buj", "@more.txt", "-elevate", "-prompt:quiet"};

  // The copy ran: its exit code is the start's; this start ran nothing.
  answer("4");
  TestEnv::RunResult r = u.Run(args);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  EXPECT_FALSE(r.err.contains("not found")) << r.err.constData();
  const QString env = QStandardPaths::findExecutable("env", {"/usr/bin", "/bin"});
  // env gives the copy its folder and this session's runtime folder back
  // (pkexec starts it with a clean environment).
  EXPECT_EQ(Lines(log),
            (QStringList{env, "--chdir=" + u.Work(), "XDG_RUNTIME_DIR=" + u.Root.path() + "/run",
                         QFileInfo(Program).canonicalFilePath(), "-force", "no such task.buj",
                         "-logmode:1", "-prompt:quiet"}));

  // Dismissed (126) or refused (127): the start goes on without, and the
  // missing task is reported by this start.
  for (const auto &[code, reason] : {std::pair<QByteArray, QByteArray>{"126", "dismissed"},
                                     std::pair<QByteArray, QByteArray>{"127", "refused"}}) {
    answer(code);
    r = u.Run(args);
    EXPECT_EQ(r.exitCode, 1) << code.constData() << r.err.constData();
    EXPECT_TRUE(r.err.contains("the authorisation was " + reason)) << r.err.constData();
    EXPECT_TRUE(r.err.contains("not found")) << r.err.constData();
  }

  // Without pkexec the start says so and goes on.
  QFile::remove(u.Bin() + "/pkexec");
  QFile::remove(log);
  u.Env.insert("PATH", u.Bin());
  r = u.Run(args);
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  EXPECT_TRUE(r.err.contains("needs pkexec (polkit), which is not installed")) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(log));
}

TEST(StartAccount, ElevatedProcessRunsWithoutStartingAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs an elevated process";
  const QString bin = TestEnv::makeTempDir("bin");
  MakeExecutable(bin + "/pkexec", "#!/bin/sh\ntouch \"$0.called\"\nexit 0\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", bin + ":/usr/bin:/bin");
  const TestEnv::RunResult r =
      TestEnv::runWith(env, Program, {"-elevate", "-force", "no such task.buj"});
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(bin + "/pkexec.called"));
  EXPECT_FALSE(r.err.contains("-elevate")) << r.err.constData();
}

// A backup to a network share: the task names the account "alice", the
// command line "bob"; gio is asked for bob's connection. (The share refuses
// the connection: the run stops before it writes anything.)
TEST(StartAccount, UserOptionConnectsTheSharesWithThatAccount) {
  const QString dir = TestEnv::makeTempDir("account");
  const QString bin = dir + "/bin", calls = dir + "/gio.calls";
  const QString server = "cv-test-" + QFileInfo(dir).fileName();
  MakeExecutable(bin + "/gio", "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls) +
                                   "'\necho 'gio: Failed to mount Windows share: Connection "
                                   "refused' >&2\nexit 2\n");
  TestEnv::writeFile(dir + "/src/a.txt", "alpha\n");
  TBackupTaskModel task = ShareTask("//" + server + "/data/backups", dir + "/src");
  task.UserAccount = "alice";
  QString error;
  ASSERT_TRUE(WriteTaskFile(task, dir + "/task.buj", nullptr, &error)) << error.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", bin + ":" + env.value("PATH"));
  const QStringList run{"-force", dir + "/task.buj", "-hide", "-prompt:quiet",
                        "-logdir:" + dir + "/logs"};

  TestEnv::RunResult r = TestEnv::runWith(env, Program, run + QStringList{"-user:bob"});
  const QString log = QString::fromUtf8(TestEnv::readFile(dir + "/logs/task.log"));
  EXPECT_EQ(r.exitCode, 2) << r.err.constData() << log.toStdString();
  ASSERT_FALSE(Lines(calls).isEmpty()) << log.toStdString();
  EXPECT_EQ(Lines(calls).first(), "mount smb://bob@" + server + "/data");
  EXPECT_TRUE(Lines(calls).filter("alice").isEmpty());
  EXPECT_FALSE(QFileInfo::exists("/" + server)) << "the share was written on the local disk";

  // A share that lets bob in: the backup goes into its connection folder.
  const QString share = qEnvironmentVariable("XDG_RUNTIME_DIR") +
                        "/gvfs/smb-share:server=" + server + ",share=data,user=bob";
  MakeExecutable(bin + "/gio", "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls) +
                                   "'\n[ \"$1\" = mount ] && [ \"$2\" != -u ] && mkdir -p '" +
                                   QFile::encodeName(share) + "'\nexit 0\n");
  QFile::remove(calls);
  r = TestEnv::runWith(env, Program, run + QStringList{"-user:bob"});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Lines(calls).value(0), "mount smb://bob@" + server + "/data");
  EXPECT_EQ(TestEnv::filesBelow(share + "/backups").values(), QList<QByteArray>{"alpha\n"});
  EXPECT_FALSE(QFileInfo::exists("/" + server)) << "the share was written on the local disk";
  QDir(share).removeRecursively();

  // Without the option the task's own account connects.
  QFile::remove(calls);
  r = TestEnv::runWith(env, Program, run);
  ASSERT_FALSE(Lines(calls).isEmpty());
  EXPECT_EQ(Lines(calls).first(), "mount smb://alice@" + server + "/data");

  // With a password the start refuses before anything runs; the password
  // is shown nowhere.
  QFile::remove(calls);
  r = TestEnv::runWith(env, Program, run + QStringList{"-user:bob:topsecret"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_TRUE(
      r.err.contains("a password on the command line (\"-user:name:password\") is not "
                     "accepted"))
      << r.err.constData();
  EXPECT_TRUE(r.err.contains("Nothing was run."));
  EXPECT_FALSE(r.err.contains("topsecret") || r.out.contains("topsecret"));
  EXPECT_FALSE(QFileInfo::exists(calls));
}

// A backup from a network share to another: the files are read from and
// written to the folders of the shares' connections (here gvfs folders that
// a gio of the test makes), never "/server/share" on the local disk, which
// is what Linux reads "//server/share" as.
TEST(StartAccount, SharesAreReadAndWrittenThroughTheirConnections) {
  const QString dir = TestEnv::makeTempDir("share");
  const QString bin = dir + "/bin", runtime = dir + "/run";
  const QString server = "cv-test-" + QFileInfo(dir).fileName();
  const QString gvfs = runtime + "/gvfs/smb-share:server=" + server + ",share=";
  // What a slip would write on the local disk goes again.
  const auto strayCopies = qScopeGuard([&] { QDir("/" + server).removeRecursively(); });
  MakeExecutable(bin + "/gio", "#!/bin/sh\n[ \"$1\" = mount ] && [ \"$2\" != -u ] && mkdir -p '" +
                                   QFile::encodeName(gvfs) + "data'\nexit 0\n");
  TestEnv::writeFile(gvfs + "docs/Docs/a.txt", "alpha\n");
  TestEnv::writeFile(gvfs + "docs/Docs/sub/b.txt", "beta\n");
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  TBackupTaskModel task = ShareTask("//" + server + "/data/backups", "//" + server + "/docs/Docs");
  task.DestMode = 1;
  QString error;
  ASSERT_TRUE(WriteTaskFile(task, dir + "/task.buj", nullptr, &error)) << error.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", bin + ":" + env.value("PATH"));
  env.insert("XDG_RUNTIME_DIR", runtime);

  const TestEnv::RunResult r = TestEnv::runWith(
      env, Program,
      {"-force", dir + "/task.buj", "-hide", "-prompt:quiet", "-logdir:" + dir + "/logs"});
  const QString log = QString::fromUtf8(TestEnv::readFile(dir + "/logs/task.log"));
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << log.toStdString();
  EXPECT_FALSE(QFileInfo::exists("/" + server)) << "the share was written on the local disk";
  QStringList copies;
  QDirIterator it(gvfs + "data/backups", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) copies << it.next().mid(gvfs.size() + 4);
  copies.sort();
  ASSERT_EQ(copies.size(), 2) << copies.join(' ').toStdString() << log.toStdString();
  EXPECT_TRUE(copies[0].endsWith("/Docs/a.txt")) << copies[0].toStdString();
  EXPECT_TRUE(copies[1].endsWith("/Docs/sub/b.txt")) << copies[1].toStdString();
  EXPECT_EQ(TestEnv::readFile(gvfs + "data/" + copies[0]), "alpha\n");
}
