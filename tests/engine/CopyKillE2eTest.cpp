// A backup killed with SIGKILL in the middle of a copy: the previous copy
// stays as it was, and no file under the final name is shorter than its
// source. The test runs itself as the child that is killed.

#include "EngineFixture.h"

#include "FileUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

const char ChildVar[] = "CV_COPY_KILL_DIR";
constexpr qint64 Size = 16 * 1024 * 1024;

QByteArray RandomData(quint32 Seed) {
  QByteArray data(Size, Qt::Uninitialized);
  QRandomGenerator(Seed).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
  return data;
}

// Whether the process has a file open in Dir (the copy under way).
bool WritesInto(qint64 Pid, const QString &Dir) {
  const QString fds = QStringLiteral("/proc/%1/fd").arg(Pid);
  for (const QString &fd :
       QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(fds + '/' + fd).constData(), buf, sizeof buf);
    if (n > 0 && QFile::decodeName(QByteArray(buf, int(n))).startsWith(Dir + '/')) return true;
  }
  return false;
}

// Runs the child on Dir and kills it once it writes into Dir/dest.
void RunAndKill(const QString &Dir) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(ChildVar), Dir);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=CopyKill.Child")});
  ASSERT_TRUE(child.waitForStarted());
  QElapsedTimer t;
  t.start();
  bool writing = false;
  while (t.elapsed() < 20000 && !child.waitForFinished(10))
    if ((writing = WritesInto(child.processId(), Dir + QStringLiteral("/dest")))) break;
  ASSERT_TRUE(writing) << "the child never started its copy: " << child.readAll().toStdString();
  QThread::msleep(700);
  ::kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished();
}

}  // namespace

TEST(CopyKill, Child) {
  const QString dir = qEnvironmentVariable(ChildVar);
  if (dir.isEmpty()) GTEST_SKIP() << "the process that the other tests kill";
  EngineFixture f;
  // Block by block (verified copies are), held by the speed limit: 16 MiB
  // take about eight seconds.
  f.Task.Verify = true;
  f.Task.TaskBufferSize = 64 * 1024;
  f.Task.MaxRate = 2000;
  f.Backup(dir + QStringLiteral("/src"), dir + QStringLiteral("/dest"));
}

TEST(CopyKill, KilledWhileReplacingAndWhileCreating) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing" : "creating");
    const QString dir = TestEnv::makeTempDir(QStringLiteral("kill"));
    const QByteArray data = RandomData(existing ? 1 : 2);
    TestEnv::writeFile(dir + QStringLiteral("/src/big.bin"), data);
    const QByteArray previous = "the previous copy";
    const QDateTime old(QDate(2023, 1, 2), QTime(3, 4, 5));
    ASSERT_EQ(SetFileLastWriteTime(dir + QStringLiteral("/src/big.bin"),
                                   DateTimeToFileTime(old.addDays(1)), false),
              0);
    if (existing) {
      TestEnv::writeFile(dir + QStringLiteral("/dest/big.bin"), previous);
      ASSERT_EQ(SetFileLastWriteTime(dir + QStringLiteral("/dest/big.bin"), DateTimeToFileTime(old),
                                     false),
                0);
    }
    QDir().mkpath(dir + QStringLiteral("/dest"));
    RunAndKill(dir);
    const QString final = dir + QStringLiteral("/dest/big.bin");
    if (existing) {
      EXPECT_EQ(TestEnv::readFile(final), previous);
    } else if (QFile::exists(final)) {
      EXPECT_EQ(QFileInfo(final).size(), Size);
    }
    // Nor is there a shorter file under the temporary name of the copy step.
    const QString temp = final + QStringLiteral(".tmp");
    if (QFile::exists(temp)) {
      EXPECT_EQ(QFileInfo(temp).size(), Size);
    }
  }
}
