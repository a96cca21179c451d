// What an ordinary account meets: folders it may not list or change,
// permissions whose owner it may not give away, no snapshots, no privileges.
// Root passes all these checks by its rights, so when the tests run as root
// each test prepares its files and runs itself again as "nobody" (setpriv,
// all capabilities dropped); as any other user it runs directly.
#include "FileUtils.h"
#include "SnapshotProvider.h"
#include "TestEnv.h"
#include "VssAPI.h"
#include "VssUtils.h"
#include "WinApiUtils.h"
#include "WinNet.h"
#include "LongPathFileUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Path(const QString &p) { return QFile::encodeName(p); }

bool RanAsNobody(const std::function<void(const QString &)> &prepare) {
  return TestEnv::ranAsNobody(prepare);
}

QString Fixture() { return TestEnv::unprivilegedFixture(); }

void WriteAs(const QString &path, const QByteArray &data, mode_t mode) {
  TestEnv::writeFile(path, data);
  chmod(Path(path).constData(), mode);
}

}  // namespace

TEST(Unprivileged, HasNoPrivilegesAndMakesNoSnapshots) {
  if (RanAsNobody([](const QString &) {})) return;
  ASSERT_NE(geteuid(), 0u);
  EXPECT_FALSE(IsElevated());
  EXPECT_FALSE(SetPrivilege(QStringLiteral("SeBackupPrivilege"), true));
  EXPECT_FALSE(SetPrivilege(QStringLiteral("SeRestorePrivilege"), true));
  EXPECT_FALSE(ProcessMayCreateSnapshots());
  EXPECT_FALSE(SnapshotService::Current()->Available());
  EXPECT_FALSE(VssApiAvailable());

  // The engine's shadow-copy thread ends at once and the run goes on.
  const QString dir = TestEnv::makeTempDir();
  std::unique_ptr<TVssThread> t(CreateVssThread(QStringLiteral("/"), true));
  t->SetLogFileName(dir + QStringLiteral("/CvVss.log"));
  t->SetWriteLog(true);
  t->Start();
  for (int i = 0; i < 20000 && !t->Done(); ++i) {
    QThread::msleep(1);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(t->Done());
  EXPECT_FALSE(t->Success());
  EXPECT_TRUE(t->ShadowDeviceName().isEmpty());
  EXPECT_TRUE(TestEnv::readFile(dir + QStringLiteral("/CvVss.log"))
                  .contains("ERROR : Snapshots could not be made on this system!"));
}

TEST(Unprivileged, FoldersThatCannotBeListedOrChanged) {
  if (RanAsNobody([](const QString &f) {
        WriteAs(f + QStringLiteral("/locked/secret.txt"), "s", 0644);
        chmod(Path(f + QStringLiteral("/locked")).constData(), 0700);
        WriteAs(f + QStringLiteral("/ro/inner.txt"), "i", 0666);
        WriteAs(f + QStringLiteral("/ro/sub/deep.txt"), "d", 0666);
        chmod(Path(f + QStringLiteral("/ro/sub")).constData(), 0777);
        chmod(Path(f + QStringLiteral("/ro")).constData(), 0755);
      }))
    return;
  ASSERT_NE(geteuid(), 0u);
  const QString f = Fixture();
  ASSERT_FALSE(f.isEmpty());
  const QString secret = f + QStringLiteral("/locked/secret.txt");
  // Access denied is not "missing".
  EXPECT_FALSE(PathMissing(secret));
  EXPECT_FALSE(PathMissingXL(secret));
  EXPECT_TRUE(PathMissing(f + QStringLiteral("/no-such-file")));
  int error = 0;
  EXPECT_FALSE(CheckDirAccess(f + QStringLiteral("/locked"), error));
  EXPECT_EQ(error, 5);
  EXPECT_TRUE(DirectoryIsEmpty(f + QStringLiteral("/locked")));  // unlistable counts as empty
  EXPECT_TRUE(CheckDirAccess(f + QStringLiteral("/ro"), error));
  EXPECT_EQ(error, 0);

  // Nothing leaves a folder the account may not change.
  const QString inner = f + QStringLiteral("/ro/inner.txt");
  EXPECT_EQ(DeleteFileXL(inner, true), 5);
  EXPECT_FALSE(EraseFile(inner));
  EXPECT_FALSE(DeleteFileIfExists(inner));
  const QString own = TestEnv::makeTempDir();
  EXPECT_EQ(MoveFileXL(inner, own + QStringLiteral("/moved.txt")), 5);
  EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("/moved.txt")));
  TDeleteCounters counters;
  EXPECT_FALSE(DeleteDirTree(f + QStringLiteral("/ro"), true, &counters));
  EXPECT_TRUE(QFileInfo::exists(inner));
  EXPECT_EQ(TestEnv::readFile(inner), "i");
  // The writable subfolder was emptied, but cannot go from its folder.
  EXPECT_FALSE(QFileInfo::exists(f + QStringLiteral("/ro/sub/deep.txt")));
  EXPECT_TRUE(QFileInfo::exists(f + QStringLiteral("/ro/sub")));
  EXPECT_EQ(counters.Failures, 2);
  EXPECT_EQ(counters.Files, 1);

  // The write test fails there and leaves nothing behind.
  EXPECT_FALSE(TestWriteAccess(f + QStringLiteral("/ro")));
  EXPECT_FALSE(TestWriteAccess(f + QStringLiteral("/ro/new-folder")));
  EXPECT_FALSE(QFileInfo::exists(f + QStringLiteral("/ro/new-folder")));
  EXPECT_TRUE(TestWriteAccess(own));
  EXPECT_TRUE(QDir(own).isEmpty());
}

TEST(Unprivileged, PermissionsAreCopiedWithoutTheOwner) {
  if (RanAsNobody([](const QString &f) {
        WriteAs(f + QStringLiteral("/root-file"), "r", 0640);
        TestEnv::run(QStringLiteral("setfacl"),
                     {QStringLiteral("-m"), QStringLiteral("u:daemon:r"), f + "/root-file"});
      }))
    return;
  ASSERT_NE(geteuid(), 0u);
  const QString src = Fixture() + QStringLiteral("/root-file");
  const QString dst = TestEnv::makeTempDir() + QStringLiteral("/mine");
  WriteAs(dst, "m", 0600);
  const TestEnv::RunResult acl =
      TestEnv::run(QStringLiteral("getfacl"), {QStringLiteral("-c"), src});
  EXPECT_EQ(CopyFilePermissions(src, dst), 0);
  struct stat st {};
  ASSERT_EQ(stat(Path(dst).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());  // the owner stays ours
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (acl.out.contains("user:daemon:r")) {
    EXPECT_TRUE(TestEnv::run(QStringLiteral("getfacl"), {QStringLiteral("-c"), dst})
                    .out.contains("user:daemon:r"));
  }
  // A file we may not read is no copy source, and says so.
  EXPECT_THROW(CopyFileWithTime(src, dst + QStringLiteral("2"), -1, 262144), ECopyError);
  EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("2")));
}
