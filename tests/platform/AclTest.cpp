/*
 * CopyPermissions is run on pairs of temporary files and folders, and the outcome is judged by
 * what getfacl prints for both sides and by the mode bits from StatPath. The setfacl tool prepares
 * the entries and also serves as the probe: where it fails, the tests that depend on ACLs are
 * skipped. Copying is expected to replace, not merge, so entries only the destination has must go.
 * The last test uses a ramfs mount to see what is left when the destination cannot hold ACLs.
 */
#include "Acl.h"
#include "FileStat.h"
#include "ScratchMount.h"
#include "TestEnv.h"
#include "ToolViews.h"

#include <gtest/gtest.h>

#include <QDir>
#include <unistd.h>

namespace {

bool Setfacl(const QStringList &args) {
  return TestEnv::run(QStringLiteral("setfacl"), args).exitCode == 0;
}

}  // namespace

TEST(Acl, CopiedPermissionsEqualTheSourceAsGetfaclShowsThem) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src"), dst = dir + QStringLiteral("/dst");
  TestEnv::writeFile(src, "1");
  TestEnv::writeFile(dst, "2");
  if (!Setfacl({QStringLiteral("-m"), QStringLiteral("u:nobody:rw,g:daemon:r,m:rw"), src}))
    GTEST_SKIP() << "no POSIX ACLs here; the degraded path is tested below";
  // Gives the destination an entry the source lacks, which the copy has to remove.
  ASSERT_TRUE(Setfacl({QStringLiteral("-m"), QStringLiteral("u:daemon:x"), dst}));
  // On a file with an ACL the group bits of the mode are the mask, so this narrows the mask from
  // rw to r: nobody keeps its rw entry, but only r is effective. The copy must carry the mask too.
  QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  if (geteuid() == 0) {  // the owner travels only for root
    ASSERT_EQ(chown(QFile::encodeName(src).constData(), 65534, 1), 0);
  }

  ASSERT_TRUE(HasExtendedAcl(src));
  ASSERT_EQ(CopyPermissions(src, dst), 0u);
  EXPECT_EQ(TestEnv::GetfaclView(dst), TestEnv::GetfaclView(src));

  // A source without extended entries takes them off the destination.
  const QString plain = dir + QStringLiteral("/plain");
  TestEnv::writeFile(plain, "3");
  QFile::setPermissions(plain, QFile::ReadOwner | QFile::ReadOther);
  ASSERT_EQ(CopyPermissions(plain, dst), 0u);
  EXPECT_FALSE(HasExtendedAcl(dst));
  EXPECT_EQ(TestEnv::GetfaclView(dst), TestEnv::GetfaclView(plain));

  // Also when the modes already agree (nothing to change there) and the
  // extended entries are all that differ.
  ASSERT_EQ(chmod(QFile::encodeName(plain).constData(), 0640), 0);
  ASSERT_EQ(chmod(QFile::encodeName(dst).constData(), 0640), 0);
  // The new entry grants no more than the group's r, so the recalculated mask leaves the mode at
  // 0640. A copy that compared modes alone would find nothing to do.
  ASSERT_TRUE(Setfacl({QStringLiteral("-m"), QStringLiteral("u:nobody:r"), dst}));
  FileStat st;
  ASSERT_EQ(StatPath(dst, true, st), 0u);
  ASSERT_EQ(st.Mode & 07777, 0640u);
  ASSERT_TRUE(HasExtendedAcl(dst));
  ASSERT_EQ(CopyPermissions(plain, dst), 0u);
  EXPECT_FALSE(HasExtendedAcl(dst));
  EXPECT_EQ(TestEnv::GetfaclView(dst), TestEnv::GetfaclView(plain));
}

TEST(Acl, FolderDefaultAclsAndSpecialBits) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src"), dst = dir + QStringLiteral("/dst");
  QDir().mkpath(src);
  QDir().mkpath(dst);
  if (!Setfacl({QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:nobody:rx"), src}))
    GTEST_SKIP() << "no POSIX ACLs here";
  // 03775 sets setgid and sticky on top of rwxrwxr-x; masked with 07000 that leaves the 03000
  // expected below.
  ASSERT_EQ(chmod(QFile::encodeName(src).constData(), 03775), 0);
  ASSERT_EQ(CopyPermissions(src, dst), 0u);
  EXPECT_EQ(TestEnv::GetfaclView(dst), TestEnv::GetfaclView(src));
  FileStat st;
  ASSERT_EQ(StatPath(dst, true, st), 0u);
  EXPECT_EQ(st.Mode & 07000, 03000u);

  // And a default ACL the source lacks is removed.
  const QString bare = dir + QStringLiteral("/bare");
  QDir().mkpath(bare);
  ASSERT_EQ(CopyPermissions(bare, dst), 0u);
  // A default ACL alone counts as extended for a folder, so false means that it is gone.
  EXPECT_FALSE(HasExtendedAcl(dst));
}

TEST(Acl, DestinationWithoutAclsTakesTheModeAndWarns) {
  const QString dir = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(dir, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString src = dir + QStringLiteral("/src"), dst = mnt + QStringLiteral("/dst");
  TestEnv::writeFile(src, "1");
  TestEnv::writeFile(dst, "2");
  ASSERT_EQ(chmod(QFile::encodeName(src).constData(), 0640), 0);
  EXPECT_EQ(CopyPermissions(src, dst), 0u);  // mode only: nothing lost
  FileStat st;
  ASSERT_EQ(StatPath(dst, true, st), 0u);
  EXPECT_EQ(st.Mode & 07777, 0640u);

  if (Setfacl({QStringLiteral("-m"), QStringLiteral("u:nobody:rw"), src})) {
    // The chmod empties the mask but keeps the entry for nobody, so the source still has an ACL to
    // lose. The copy then reports 50 although it has set the mode: a nonzero result does not mean
    // that nothing was changed.
    ASSERT_EQ(chmod(QFile::encodeName(src).constData(), 0600), 0);  // mask ---
    EXPECT_EQ(CopyPermissions(src, dst), 50u);                      // the ACL could not go along
    ASSERT_EQ(StatPath(dst, true, st), 0u);
    EXPECT_EQ(st.Mode & 07777, 0600u);  // but the mode did
  }
  EXPECT_EQ(CopyPermissions(src, mnt + QStringLiteral("/missing")), 2u);
}
