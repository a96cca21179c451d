// Moves on file systems that lack the no-replace rename (NFS, FUSE and the
// like answer EINVAL), and on those that take no hard links either. This
// program puts its own renameat2, linkat, unlinkat and unlink in front of
// the C library's, so that each test can make one of them fail the way
// such a file system does; otherwise they pass straight to the kernel.
#include "../platform/ScratchMount.h"
#include "FileStat.h"
#include "TestEnv.h"
#include "LongPathFileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int g_renameat2Errno = 0;             // renameat2 fails with this when set
int g_linkErrno = 0;                  // link fails with this when set
const char *g_unlinkFails = nullptr;  // unlink of a path ending so fails
int g_renameat2Calls = 0, g_linkCalls = 0;
}  // namespace

extern "C" int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
                         unsigned int flags) noexcept {
  ++g_renameat2Calls;
  if (g_renameat2Errno) {
    errno = g_renameat2Errno;
    return -1;
  }
  return int(syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

extern "C" int linkat(int fromdirfd, const char *from, int todirfd, const char *to,
                      int flags) noexcept {
  ++g_linkCalls;
  if (g_linkErrno) {
    errno = g_linkErrno;
    return -1;
  }
  return int(syscall(SYS_linkat, fromdirfd, from, todirfd, to, flags));
}

extern "C" int unlinkat(int dirfd, const char *path, int flags) noexcept {
  const size_t n = g_unlinkFails ? strlen(g_unlinkFails) : 0, len = strlen(path);
  if (n && len >= n && strcmp(path + len - n, g_unlinkFails) == 0) {
    errno = EACCES;
    return -1;
  }
  return int(syscall(SYS_unlinkat, dirfd, path, flags));
}

extern "C" int unlink(const char *path) noexcept { return unlinkat(AT_FDCWD, path, 0); }

namespace {

class RenameFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    g_renameat2Errno = EINVAL;
    g_linkErrno = 0;
    g_unlinkFails = nullptr;
    g_renameat2Calls = g_linkCalls = 0;
    d = TestEnv::makeTempDir();
  }
  void TearDown() override {
    g_renameat2Errno = 0;
    g_linkErrno = 0;
    g_unlinkFails = nullptr;
  }
  QString P(const char *name) const { return d + QLatin1Char('/') + QLatin1String(name); }
  QStringList Entries(const QString &dir) const {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
  }
  QString d;
};

TEST_F(RenameFallback, FilesMoveThroughAHardLinkAndNeverReplace) {
  for (int noReplaceErrno : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(noReplaceErrno);
    g_renameat2Errno = noReplaceErrno;
    TestEnv::writeFile(P("a"), "a");
    TestEnv::writeFile(P("b"), "b");
    EXPECT_EQ(MoveFileXL(P("a"), P("b")), 183);
    EXPECT_EQ(TestEnv::readFile(P("a")), "a");
    EXPECT_EQ(TestEnv::readFile(P("b")), "b");

    FileStat before, after;
    ASSERT_EQ(StatPath(P("a"), false, before), 0u);
    g_linkCalls = 0;
    EXPECT_EQ(MoveFileXL(P("a"), P("c")), 0);
    EXPECT_EQ(g_linkCalls, 1);
    EXPECT_FALSE(QFileInfo::exists(P("a")));
    ASSERT_EQ(StatPath(P("c"), false, after), 0u);
    EXPECT_EQ(after.Inode, before.Inode);  // the same file under its new name
    EXPECT_EQ(after.Links, 1u);
    EXPECT_EQ(RenameFileXL(P("c"), P("b"), faArchive), 183);
    QFile::remove(P("b"));
    QFile::remove(P("c"));
  }
  // A dangling link moves as a link.
  ASSERT_EQ(symlink("nowhere", QFile::encodeName(P("dangling")).constData()), 0);
  EXPECT_EQ(MoveFileXL(P("dangling"), P("moved")), 0);
  EXPECT_TRUE(QFileInfo(P("moved")).isSymLink());
  EXPECT_FALSE(QFileInfo(P("dangling")).isSymLink());
}

TEST_F(RenameFallback, FoldersAndFileSystemsWithoutHardLinksAreCheckedFirst) {
  QDir().mkpath(P("f1/sub"));
  QDir().mkpath(P("empty"));
  // rename() would put a folder in the place of an empty one: refused.
  EXPECT_EQ(MoveFileXL(P("f1"), P("empty")), 183);
  EXPECT_TRUE(QFileInfo::exists(P("f1/sub")));
  EXPECT_TRUE(QDir(P("empty")).isEmpty());
  EXPECT_EQ(MoveFileXL(P("f1"), P("f2")), 0);
  EXPECT_TRUE(QFileInfo::exists(P("f2/sub")));
  EXPECT_FALSE(QFileInfo::exists(P("f1")));

  g_linkErrno = EPERM;  // FAT and the like
  TestEnv::writeFile(P("x"), "x");
  TestEnv::writeFile(P("y"), "y");
  EXPECT_EQ(MoveFileXL(P("x"), P("y")), 183);
  EXPECT_EQ(TestEnv::readFile(P("y")), "y");
  EXPECT_EQ(MoveFileXL(P("x"), P("z")), 0);
  EXPECT_EQ(TestEnv::readFile(P("z")), "x");
  EXPECT_FALSE(QFileInfo::exists(P("x")));
}

TEST_F(RenameFallback, OldNameThatCannotGoLeavesEverythingAsItWas) {
  TestEnv::writeFile(P("keep"), "k");
  g_unlinkFails = "/keep";
  EXPECT_EQ(MoveFileXL(P("keep"), P("new")), 5);
  EXPECT_EQ(TestEnv::readFile(P("keep")), "k");
  EXPECT_FALSE(QFileInfo::exists(P("new")));
  FileStat st;
  ASSERT_EQ(StatPath(P("keep"), false, st), 0u);
  EXPECT_EQ(st.Links, 1u);
}

TEST_F(RenameFallback, MovesToAnotherFileSystemWithoutNoReplaceRename) {
  QString why;
  const QString mnt = TestEnv::MountSmallTmpfsIn(d, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  TestEnv::writeFile(P("src"), "moving");
  EXPECT_EQ(MoveFileXL(P("src"), mnt + QStringLiteral("/dst")), 0);
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/dst")), "moving");
  EXPECT_FALSE(QFileInfo::exists(P("src")));
  TestEnv::writeFile(P("src"), "again");
  EXPECT_EQ(MoveFileXL(P("src"), mnt + QStringLiteral("/dst")), 183);
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/dst")), "moving");
  // A source that cannot be deleted takes its copy back with it.
  g_unlinkFails = "/src";
  EXPECT_EQ(MoveFileXL(P("src"), mnt + QStringLiteral("/other")), 5);
  EXPECT_EQ(TestEnv::readFile(P("src")), "again");
  EXPECT_EQ(Entries(mnt), QStringList{QStringLiteral("dst")});
}

}  // namespace

// With the no-replace rename in place, a source that cannot be deleted after
// a copy to another file system leaves no copy behind either.
TEST(MoveAcross, UndeletableSourceLeavesNoCopy) {
  const QString d = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountSmallTmpfsIn(d, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  TestEnv::writeFile(d + QStringLiteral("/stay"), "s");
  g_unlinkFails = "/stay";
  EXPECT_EQ(MoveFileXL(d + QStringLiteral("/stay"), mnt + QStringLiteral("/copy")), 5);
  g_unlinkFails = nullptr;
  EXPECT_EQ(TestEnv::readFile(d + QStringLiteral("/stay")), "s");
  EXPECT_TRUE(QDir(mnt).isEmpty());
}
