// What the real program tells a caller about a backup run without a
// display: the exit code of each row of the README's table that the other
// end-to-end tests do not cover (0, 4, 5 for a full destination and a lost
// connection, 6 for a destination that cannot be meant), and the messages
// and errors on standard error, one line each with the task's name. The
// rows 1, 2, 3 and 6 without a destination are in BackupRunE2eTest
// (ExitCodesOfFailedRuns), 6 without a stored password in
// QuietRunWithoutStoredPasswordFails, 5 by SIGTERM in
// KilledRunLeavesNothingHalfDone.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "ByteTree.h"
#include "FtpTestHelpers.h"
#include "MainProgramE2e.h"
#include "NativeNames.h"
#include "ProfileTask.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>

#include <sys/stat.h>

namespace {

struct TaskRun {
  TaskRun() {
    Dir = TestEnv::makeTempDir(QStringLiteral("outcome"));
    Src = Dir + QStringLiteral("/Docs");
    TaskFile = Dir + QStringLiteral("/outcome.buj");
    Work = Dir + QStringLiteral("/cwd");
    QDir().mkpath(Work);
    TestEnv::writeFile(Src + QStringLiteral("/a.txt"), "alpha");
    TestEnv::writeFile(Src + QStringLiteral("/sub/b.txt"), "beta");
    Task.Destination = Dir + QStringLiteral("/backup");
    Task.DestMode = 2;  // the tree below the destination as it is
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    entry.Selected = true;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 2;
    Task.TaskLogName = Dir + QStringLiteral("/task.log");
  }
  void Save() {
    QString error;
    ASSERT_TRUE(WriteTaskFile(Task, TaskFile, nullptr, &error)) << error.toStdString();
  }
  QStringList Args() const {
    return {QStringLiteral("-force"), TaskFile, QStringLiteral("-hide"),
            QStringLiteral("-prompt:quiet")};
  }
  // Started in a folder of its own, to see that nothing lands there.
  TestEnv::RunResult Start() {
    Save();
    return TestEnv::run(Program, Args(), {}, 120000, Work);
  }
  QString Log() const { return QString::fromUtf8(TestEnv::readFile(Dir + "/task.log")); }
  QStringList ErrLines(const TestEnv::RunResult &R) const {
    return QString::fromUtf8(R.err).split(u'\n', Qt::SkipEmptyParts);
  }
  QString Dir, Src, TaskFile, Work;
  TBackupTaskModel Task;
};

bool HasLine(const QStringList &Lines, const QString &Start) {
  for (const QString &l : Lines)
    if (l.startsWith(Start)) return true;
  return false;
}

QStringList Entries(const QString &Dir) {
  return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(RunOutcomeE2e, GoodRunEndsWithZeroAndItsStatus) {
  TaskRun f;
  const TestEnv::RunResult r = f.Start();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/sub/b.txt")), "beta");
  // No terminal: only the messages go to standard error, the status first
  // among them, and no error line.
  const QStringList lines = f.ErrLines(r);
  EXPECT_TRUE(HasLine(lines, QStringLiteral("outcome.buj: Status: OK"))) << r.err.constData();
  EXPECT_FALSE(HasLine(lines, QStringLiteral("outcome.buj: *** "))) << r.err.constData();
}

// A folder of the source cannot be made in the destination (a file holds
// its name there): the other files are copied, the run ends with 4, and
// the error reaches standard error as well as the log.
TEST(RunOutcomeE2e, ErrorsDuringTheBackupEndWithFourAndAreShown) {
  TaskRun f;
  TestEnv::writeFile(f.Task.Destination + QStringLiteral("/sub"), "a file in the way");
  const TestEnv::RunResult r = f.Start();
  EXPECT_EQ(r.exitCode, 4) << r.err.constData() << f.Log().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/a.txt")), "alpha");
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/sub")), "a file in the way");
  const QStringList lines = f.ErrLines(r);
  EXPECT_TRUE(HasLine(lines, QStringLiteral("outcome.buj: *** "))) << r.err.constData();
  EXPECT_TRUE(HasLine(lines, QStringLiteral("outcome.buj: Status: "))) << r.err.constData();
  EXPECT_FALSE(HasLine(lines, QStringLiteral("outcome.buj: Status: OK"))) << r.err.constData();
  // Each error once: the summary of the log is not repeated there.
  for (const QString &l : lines) EXPECT_FALSE(l.contains(QStringLiteral("Summary of errors")));
}

// A source folder that may be listed but not searched (mode r--) is a
// folder that cannot be read, not an empty one: with files only and with a
// folder among them, the run says so and ends with 4, and the
// synchronisation keeps the copies made of it before.
TEST(RunOutcomeE2e, ASourceFolderThatCannotBeSearchedEndsWithFour) {
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        TestEnv::writeFile(Fixture + QStringLiteral("/Docs/a.txt"), "alpha");
        TestEnv::writeFile(Fixture + QStringLiteral("/Docs/files/b.txt"), "beta");
        TestEnv::writeFile(Fixture + QStringLiteral("/Docs/both/c.txt"), "gamma");
        QDir().mkpath(Fixture + QStringLiteral("/Docs/both/deep"));
        for (const char *folder : {"/Docs/files", "/Docs/both"})
          ::chmod(QFile::encodeName(Fixture + QLatin1String(folder)).constData(), 0444);
      }))
    return;
  TaskRun f;
  f.Task.DirList[0].VPath = f.Task.DirList[0].SPath =
      TestEnv::unprivilegedFixture() + QStringLiteral("/Docs");
  f.Task.SyncMode = qint32(TSyncMode::AllFiles);
  TestEnv::writeFile(f.Task.Destination + QStringLiteral("/files/b.txt"), "beta");
  TestEnv::writeFile(f.Task.Destination + QStringLiteral("/both/c.txt"), "gamma");
  const TestEnv::RunResult r = f.Start();
  EXPECT_EQ(r.exitCode, 4) << r.err.constData() << f.Log().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/a.txt")), "alpha");
  for (const char *folder : {"files", "both"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(f.Log().contains(QStringLiteral("*** Error accessing directory: \"") +
                                 f.Task.DirList[0].SPath + u'/' + QLatin1String(folder)))
        << f.Log().toStdString();
  }
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/files/b.txt")), "beta");
  EXPECT_EQ(TestEnv::readFile(f.Task.Destination + QStringLiteral("/both/c.txt")), "gamma");
}

// A destination that still holds a placeholder, or that is relative, is
// refused before anything is written: exit code 6 with the text that failed,
// nothing made in the current folder, and the source's copy nowhere.
TEST(RunOutcomeE2e, DestinationThatCannotBeMeantEndsWithSix) {
  qunsetenv("CV_NOT_SET");
  const struct {
    const char *Destination;
    const char *Shown;
  } cases[] = {
      {"%profile%/backup", "%profile%"},
      {"%perspath%/backup", "%perspath%"},
      {"<dir>/%evar(CV_NOT_SET)%/backup", "%evar(CV_NOT_SET)%"},
      {"backup/here", "is not an absolute path"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Destination);
    TaskRun f;
    f.Task.Destination = QString::fromUtf8(c.Destination).replace(QStringLiteral("<dir>"), f.Dir);
    const TestEnv::RunResult r = f.Start();
    EXPECT_EQ(r.exitCode, 6) << r.err.constData() << f.Log().toStdString();
    EXPECT_TRUE(Entries(f.Work).isEmpty()) << Entries(f.Work).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/%evar(CV_NOT_SET)%")));
    EXPECT_TRUE(f.Log().contains(QStringLiteral("*** Invalid task configuration: ")))
        << f.Log().toStdString();
    EXPECT_TRUE(f.Log().contains(QLatin1String(c.Shown))) << f.Log().toStdString();
    EXPECT_TRUE(
        HasLine(f.ErrLines(r), QStringLiteral("outcome.buj: *** Invalid task configuration")))
        << r.err.constData();
  }
}

// The same for the log folder: one given with a placeholder that has no
// value is neither made nor used, and the run does not start.
TEST(RunOutcomeE2e, LogFolderThatCannotBeMeantEndsWithSix) {
  TaskRun f;
  f.Save();
  const TestEnv::RunResult r = TestEnv::run(
      Program, QStringList(f.Args()) << QStringLiteral("-logdir:") + f.Dir + "/%nosuch%/logs", {},
      120000, f.Work);
  EXPECT_EQ(r.exitCode, 6) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/%nosuch%")));
  EXPECT_FALSE(QFileInfo::exists(f.Task.Destination));
  EXPECT_TRUE(Entries(f.Work).isEmpty());
  EXPECT_TRUE(HasLine(f.ErrLines(r), QStringLiteral("outcome.buj: *** Invalid task configuration")))
      << r.err.constData();
}

// A destination that runs full stops the run: exit code 5, as a cancel does.
// The full volume is a tiny tmpfs mounted over the destination in a mount
// namespace of the program alone.
TEST(RunOutcomeE2e, FullDestinationEndsWithFive) {
  if (!TestEnv::haveProgram(QStringLiteral("unshare")) ||
      TestEnv::run(QStringLiteral("unshare"),
                   {QStringLiteral("-rm"), QStringLiteral("--propagation"),
                    QStringLiteral("private"), QStringLiteral("true")})
              .exitCode != 0)
    GTEST_SKIP() << "no private mount namespace for an unprivileged user";
  TaskRun f;
  QByteArray big(400 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char((unsigned(i) * 2654435761u) >> 24);
  TestEnv::writeFile(f.Src + QStringLiteral("/big.bin"), big);
  QDir().mkpath(f.Task.Destination);
  f.Save();
  QStringList args{QStringLiteral("-rm"),
                   QStringLiteral("--propagation"),
                   QStringLiteral("private"),
                   QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=64k cvfull \"$0\" && exec \"$@\""),
                   f.Task.Destination,
                   Program};
  args << f.Args();
  const TestEnv::RunResult r = TestEnv::run(QStringLiteral("unshare"), args, {}, 120000, f.Work);
  EXPECT_EQ(r.exitCode, 5) << r.err.constData() << f.Log().toStdString();
  EXPECT_TRUE(f.Log().contains(QStringLiteral("Canceled because of full destination volume")))
      << f.Log().toStdString();
  // The mount went with the program: the folder below is untouched.
  EXPECT_TRUE(Entries(f.Task.Destination).isEmpty());
}

// The FTP server goes away in the middle of an upload and does not come
// back: exit code 5, "FTP connection lost!".
TEST(RunOutcomeE2e, LostConnectionEndsWithFive) {
  PyServerOptions options;
  options.Rate = 256 * 1024;
  PyFtpServer server(options);
  ASSERT_TRUE(server.Running());
  TaskRun f;
  // In a folder of its own: the run has to leave it for the next one, and
  // finds the server gone.
  TestEnv::writeFile(f.Src + QStringLiteral("/a-big/big.bin"), QByteArray(2 * 1024 * 1024, 'x'));
  f.Task.BuFtp = true;
  f.Task.FtpPar.Host = QStringLiteral("127.0.0.1");
  f.Task.FtpPar.Port = server.Port();
  f.Task.FtpPar.Username = QStringLiteral("user");
  f.Task.FtpPar.Password = QStringLiteral("secret");
  f.Task.FtpPar.Directory = QStringLiteral("/backup");
  f.Task.FtpPar.ConnTimeout = 2000;
  f.Task.FtpPar.ResponseTimeOut = 20000;
  f.Task.DestMode = 3;
  f.Save();
  QProcess p;
  p.start(Program, f.Args());
  ASSERT_TRUE(p.waitForStarted());
  // Killed once the upload of the big file is under way.
  QElapsedTimer t;
  t.start();
  bool underWay = false;
  while (!underWay && t.elapsed() < 60000 && p.state() == QProcess::Running) {
    // Any name: the upload goes to a temporary one first.
    QDirIterator it(server.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) underWay = underWay || QFileInfo(it.next()).size() > 64 * 1024;
    if (!underWay) QThread::msleep(20);
  }
  ASSERT_TRUE(underWay) << p.readAllStandardError().constData() << f.Log().toStdString();
  QThread::msleep(300);
  server.Kill();
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 5) << p.readAllStandardError().constData() << f.Log().toStdString();
  EXPECT_TRUE(f.Log().contains(QStringLiteral("FTP connection lost!"))) << f.Log().toStdString();
}

// A mail-profile task for a profile without calendars: all mail is
// copied, and the run is OK (no "Source directory not found!" for the
// calendar data it does not have).
TEST(RunOutcomeE2e, ProfileWithoutCalendarsIsBackedUpCleanly) {
  TaskRun f;
  const QString profiles = f.Dir + QStringLiteral("/thunderbird");
  const QString profile = profiles + QStringLiteral("/abc.default");
  TestEnv::writeFile(profile + QStringLiteral("/prefs.js"), "user_pref(\"x\", 1);\n");
  TestEnv::writeFile(profile + QStringLiteral("/Mail/Local Folders/Inbox"), "From a\n");
  TestEnv::writeFile(profiles + QStringLiteral("/profiles.ini"), "[Profile0]\nPath=abc.default\n");
  TProfileTaskSpec spec;
  spec.Destination = f.Dir + QStringLiteral("/mailbackup");
  spec.ProfilePath = profile;
  spec.ProfilesFolder = profiles;
  QString error;
  ASSERT_TRUE(WriteProfileTask(f.TaskFile, spec, &error)) << error.toStdString();
  const TestEnv::RunResult r =
      TestEnv::run(Program, {QStringLiteral("-force"), f.TaskFile, QStringLiteral("-hide"),
                             QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + f.Dir});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_FALSE(r.err.contains("not found")) << r.err.constData();
  QDirIterator it(spec.Destination, {QStringLiteral("Inbox*")}, QDir::Files,
                  QDirIterator::Subdirectories);
  EXPECT_TRUE(it.hasNext()) << "the mail folder is in the backup";
}

// A name with bytes that are no text reads the same in the log, in the mail
// report (its text and the log attached to it) and on standard error: as
// "\xNN". The mail stays a message that Python's email package reads
// without a defect, in valid UTF-8. The zip form cannot take such names, so
// the run fails with 4 and names each file.
TEST(RunOutcomeE2e, NamesThatAreNoTextReadTheSameInLogMailAndStandardError) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  TaskRun f;
  const auto cleanup = qScopeGuard([&f] { TestEnv::run(QStringLiteral("rm"), {"-rf", f.Dir}); });
  // The source folder itself has such a name, so the mail's own lines name it.
  f.Src = DecodeFileName(f.Src.toUtf8() + "/Docs\xe9");
  TestEnv::makeByteNameTree(EncodeFileName(f.Src));
  f.Task.DirList[0].VPath = f.Task.DirList[0].SPath = f.Src;
  f.Task.Compress = true;
  f.Task.CompressAsZip = true;
  f.Task.MailMode = mmAlways;
  TestEnv::mailToServer(f.Task.MailData, server);
  f.Task.MailData.LogMode = mmAlways;
  const TestEnv::RunResult r = f.Start();
  EXPECT_EQ(r.exitCode, 4) << f.Log().toStdString();
  const QString log = f.Log();
  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  ASSERT_EQ(messages.size(), 1) << log.toStdString();
  const QJsonObject mail = TestEnv::parseMail(messages[0].value("file").toString());
  EXPECT_TRUE(mail.value("defects").toArray().isEmpty())
      << QJsonDocument(mail.value("defects").toArray()).toJson().constData();
  QString body, attached;
  for (const QJsonValue &value : mail.value("parts").toArray()) {
    const QJsonObject part = value.toObject();
    const QByteArray data = TestEnv::partData(part);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(data);
    EXPECT_FALSE(utf8.hasError()) << part.value("type").toString().toStdString();
    if (part.value("disposition").toString() == QLatin1String("attachment"))
      attached += text;
    else if (part.value("type").toString() == QLatin1String("text/plain"))
      body += text;
  }
  ASSERT_FALSE(body.isEmpty());
  ASSERT_FALSE(attached.isEmpty());
  const QString folder = QStringLiteral("/Docs\\xE9");
  EXPECT_TRUE(body.contains(folder)) << body.toStdString();
  EXPECT_TRUE(log.contains(folder)) << log.toStdString();
  EXPECT_FALSE(body.contains(QChar::ReplacementCharacter)) << body.toStdString();
  for (const auto &file : TestEnv::ByteNames) {
    if (!file.Readable) continue;
    SCOPED_TRACE(file.Readable);
    const QString readable = QString::fromUtf8(file.Readable);
    EXPECT_TRUE(log.contains(readable)) << log.toStdString();
    EXPECT_TRUE(attached.contains(readable)) << attached.toStdString();
  }
  // Each error that names such a file, on standard error as in the log.
  const QString err = QString::fromUtf8(r.err);
  int named = 0;
  for (const QString &line : log.split(QStringLiteral("\r\n"))) {
    const qsizetype stars = line.indexOf(QLatin1String("*** "));
    if (stars < 0 || !line.contains(QLatin1String("\\x"))) continue;
    ++named;
    EXPECT_TRUE(err.contains(line.mid(stars))) << line.toStdString() << "\n" << err.toStdString();
  }
  EXPECT_GE(named, 4) << log.toStdString();
}
