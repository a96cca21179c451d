/*
 * Exercises setting, reading, listing, removing and copying user extended attributes, with
 * outcomes given as Windows error numbers: 0 for success, 2 for a missing file, 50 for not
 * supported and 1168 for a missing attribute. The first three tests need a temporary folder that
 * takes user xattrs and are skipped elsewhere. The last one mounts a ramfs to see what happens
 * where none can be stored.
 */
#include "ExtendedAttributes.h"
#include "ScratchMount.h"
#include "TestEnv.h"
#include "ToolViews.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

TEST(ExtendedAttributes, SetGetListRemove) {
  const QString dir = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(dir))
    GTEST_SKIP() << "no user xattrs here; the degraded path is tested below";
  const QString f = dir + QStringLiteral("/f");
  TestEnv::writeFile(f, "data");
  // A NUL in the middle and a byte above 0x7F show that values are handled by length and not as
  // text.
  const QByteArray binary("a\0b\xff", 4);
  ASSERT_EQ(SetXattr(f, "user.one", binary, true), 0u);
  // An attribute with an empty value still exists: reading it gives 0 and no bytes, while an
  // absent one gives 1168.
  ASSERT_EQ(SetXattr(f, "user.empty", QByteArray(), true), 0u);
  QByteArray v;
  ASSERT_EQ(GetXattr(f, "user.one", true, v), 0u);
  EXPECT_EQ(v, binary);
  ASSERT_EQ(GetXattr(f, "user.empty", true, v), 0u);
  EXPECT_TRUE(v.isEmpty());
  EXPECT_EQ(GetXattr(f, "user.none", true, v), 1168u);  // not found
  QList<QByteArray> names;
  ASSERT_EQ(ListUserXattrs(f, true, names), 0u);
  // The kernel promises no order for the names, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (QList<QByteArray>{"user.empty", "user.one"}));
  EXPECT_EQ(RemoveXattr(f, "user.one", true), 0u);
  EXPECT_EQ(RemoveXattr(f, "user.one", true), 0u);  // gone already: no error
  EXPECT_EQ(ListUserXattrs(dir + QStringLiteral("/missing"), true, names), 2u);
}

TEST(ExtendedAttributes, ReadRelativeToAnOpenFolder) {
  const QString dir = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(dir))
    GTEST_SKIP() << "no user xattrs here; the degraded path is tested below";
  QDir().mkpath(dir + QStringLiteral("/sub"));
  const QString f = dir + QStringLiteral("/sub/f");
  TestEnv::writeFile(f, "data");
  const QByteArray big(1000, 'v');
  ASSERT_EQ(SetXattr(f, "user.one", "1", true), 0u);
  ASSERT_EQ(SetXattr(f, "user.big", big, true), 0u);
  ASSERT_EQ(symlink("f", QFile::encodeName(dir + QStringLiteral("/sub/link")).constData()), 0);
  // An O_PATH descriptor only serves as a starting point for lookups and cannot itself be read
  // from, so this shows that the caller needs no more than that to reach the entries below it.
  const int fd = open(QFile::encodeName(dir + QStringLiteral("/sub")).constData(),
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  QByteArray v;
  EXPECT_EQ(GetXattrAt(fd, "f", f, "user.one", false, v), 0u);
  EXPECT_EQ(v, "1");
  EXPECT_EQ(GetXattrAt(fd, "f", f, "user.big", false, v), 0u);
  EXPECT_EQ(v, big);
  EXPECT_EQ(GetXattrAt(fd, "f", f, "user.none", false, v), 1168u);
  // A missing file is told apart from a missing attribute: 2 here, 1168 on the line above.
  EXPECT_EQ(GetXattrAt(fd, "gone", dir + QStringLiteral("/sub/gone"), "user.one", false, v), 2u);
  // A link is followed only when asked.
  const QString link = dir + QStringLiteral("/sub/link");
  EXPECT_EQ(GetXattrAt(fd, "link", link, "user.one", true, v), 0u);
  EXPECT_EQ(v, "1");
  // Linux allows no user xattrs on a symbolic link itself, so this has to fail; which error comes
  // back is left open.
  EXPECT_NE(GetXattrAt(fd, "link", link, "user.one", false, v), 0u);
  close(fd);
}

TEST(ExtendedAttributes, CopyMakesDestinationEqualToSource) {
  const QString dir = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(dir))
    GTEST_SKIP() << "no user xattrs here; the degraded path is tested below";
  const QString src = dir + QStringLiteral("/src"), dst = dir + QStringLiteral("/dst");
  TestEnv::writeFile(src, "1");
  TestEnv::writeFile(dst, "2");
  ASSERT_EQ(SetXattr(src, "user.comment", "hello", true), 0u);
  ASSERT_EQ(SetXattr(src, "user.bin", QByteArray("\0\1\2", 3), true), 0u);
  ASSERT_EQ(SetXattr(dst, "user.stale", "old", true), 0u);
  ASSERT_EQ(SetXattr(dst, "user.comment", "other", true), 0u);

  // One call has to do three things to the destination: replace the differing user.comment, add
  // user.bin and remove user.stale.
  ASSERT_EQ(CopyUserXattrs(src, dst), 0u);
  EXPECT_EQ(TestEnv::GetfattrView(dst), TestEnv::GetfattrView(src));
  // Two empty views would also be equal, so this makes sure that the comparison above had
  // something to compare.
  EXPECT_FALSE(TestEnv::GetfattrView(src).isEmpty());

  // The suite's own names never travel and are never removed by a copy.
  ASSERT_EQ(SetXattr(src, "user.cv.attrib", "0x00000004", true), 0u);
  ASSERT_EQ(SetXattr(dst, "user.cv.mine", "keep", true), 0u);
  ASSERT_EQ(CopyUserXattrs(src, dst), 0u);
  QByteArray v;
  EXPECT_EQ(GetXattr(dst, "user.cv.attrib", true, v), 1168u);
  ASSERT_EQ(GetXattr(dst, "user.cv.mine", true, v), 0u);
  EXPECT_EQ(v, "keep");

  // A selection copies only what it accepts.
  TestEnv::writeFile(dir + QStringLiteral("/sel"), "");
  // By now the source carries user.comment, user.bin and user.cv.attrib. The target starts without
  // any, so the listing below shows exactly what the selection let through.
  ASSERT_EQ(CopyUserXattrs(src, dir + QStringLiteral("/sel"),
                           [](const QByteArray &n) { return n == "user.comment"; }),
            0u);
  QList<QByteArray> names;
  ASSERT_EQ(ListUserXattrs(dir + QStringLiteral("/sel"), true, names), 0u);
  EXPECT_EQ(names, QList<QByteArray>{"user.comment"});
}

TEST(ExtendedAttributes, FileSystemWithoutXattrsDegradesToNotSupported) {
  const QString dir = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(dir, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString plain = mnt + QStringLiteral("/plain");
  TestEnv::writeFile(plain, "x");
  EXPECT_EQ(SetXattr(plain, "user.a", "1", true), 50u);
  QList<QByteArray> names;
  EXPECT_EQ(ListUserXattrs(plain, true, names), 0u);  // ramfs lists none
  EXPECT_TRUE(names.isEmpty());

  const QString src = dir + QStringLiteral("/src");
  TestEnv::writeFile(src, "1");
  // Nothing to copy: no failure, in either direction.
  EXPECT_EQ(CopyUserXattrs(src, plain), 0u);
  EXPECT_EQ(CopyUserXattrs(plain, src), 0u);
  // The temporary folder may not take xattrs either, so the last check runs only if the source
  // really got one. With something to copy, the loss must be reported as 50 and not passed over as
  // in the empty case.
  if (SetXattr(src, "user.a", "1", true) == 0) {
    EXPECT_EQ(CopyUserXattrs(src, plain), 50u);
  }
}
