#include "FileSystemCapabilities.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

// What the file system really does when a file is given the attribute.
bool Takes(const QString &file, const char *name, const QByteArray &value) {
  return setxattr(QFile::encodeName(file).constData(), name, value.constData(),
                  size_t(value.size()), 0) == 0;
}

// The binary form of an access ACL that grants the owner's group nothing
// beyond the mode (version 2, user::rw-, group::r--, other::r--).
QByteArray MinimalAcl() {
  QByteArray acl;
  const auto add32 = [&acl](quint32 v) {
    for (int i = 0; i < 4; ++i) acl += char((v >> (8 * i)) & 0xFF);
  };
  const auto entry = [&](quint16 tag, quint16 perm) {
    acl += char(tag & 0xFF);
    acl += char(tag >> 8);
    acl += char(perm & 0xFF);
    acl += char(perm >> 8);
    add32(0xFFFFFFFF);
  };
  add32(2);
  entry(0x01, 6);  // ACL_USER_OBJ
  entry(0x04, 4);  // ACL_GROUP_OBJ
  entry(0x20, 4);  // ACL_OTHER
  return acl;
}

}  // namespace

TEST(FileSystemCapabilities, AnswersWhatTheFileSystemDoes) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("caps"));
  const QString file = dir + "/probe.txt";
  TestEnv::writeFile(file, "x");
  const FileSystemCapabilities caps = ProbeFileSystemCapabilities(dir + "/not/yet/made");
  ASSERT_TRUE(caps.Known);
  EXPECT_EQ(caps.UserXattrs, Takes(file, "user.test", "v"));
  EXPECT_EQ(caps.PosixAcls, Takes(file, "system.posix_acl_access", MinimalAcl()));
  EXPECT_FALSE(caps.CreationTime);
  // Nothing was written where it asked.
  char names[256];
  EXPECT_EQ(listxattr(QFile::encodeName(dir).constData(), names, sizeof names), 0);

  EXPECT_FALSE(ProbeFileSystemCapabilities(QString()).Known);
  const FileSystemCapabilities proc = ProbeFileSystemCapabilities(QStringLiteral("/proc/self"));
  EXPECT_TRUE(proc.Known);
  EXPECT_FALSE(proc.UserXattrs);
  EXPECT_FALSE(proc.PosixAcls);
}

TEST(FileSystemCapabilities, AFileSystemWithoutXattrsOrAcls) {
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(TestEnv::makeTempDir(), why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const FileSystemCapabilities caps = ProbeFileSystemCapabilities(mnt + "/backup");
  EXPECT_TRUE(caps.Known);
  EXPECT_FALSE(caps.UserXattrs);
  EXPECT_FALSE(caps.PosixAcls);
}
