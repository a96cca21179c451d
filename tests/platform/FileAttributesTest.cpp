/*
 * Checks how Windows attribute words are read from and written to Linux entries. The name, the
 * permission bits and the entry type supply the hidden, read-only, directory, reparse and device
 * bits, while bits with no such counterpart go into the AttribXattrName xattr. The archive bit is
 * on until cleared, and the clearing is recorded in the installed ArchiveStateStore or, without
 * one, in the xattr. That store is shared by the whole program, so a test that needs one holds it
 * through StoreScope.
 */
#include "ArchiveState.h"
#include "ExtendedAttributes.h"
#include "FileAttributes.h"
#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed read is recorded but does not stop the test; the caller then compares whatever the read
// left in the result.
uint32_t Attr(const QString &path, bool follow = false) {
  uint32_t a = 0;
  EXPECT_EQ(ReadFileAttributes(path, follow, a), 0u) << path.toStdString();
  return a;
}

// Uses lstat, so a link would give its own mode. The mask drops the file type: 0100644 becomes
// 0644.
uint32_t Mode(const QString &path) {
  struct stat st {};
  EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 07777;
}

// Sets the program-wide archive store for one test and takes it away again.
struct StoreScope {
  std::shared_ptr<ArchiveStateStore> store;
  explicit StoreScope(const QString &file) : store(std::make_shared<ArchiveStateStore>(file)) {
    SetArchiveStateStore(store);
  }
  // Runs even when a failed ASSERT leaves the test early, so later tests do not inherit the store.
  ~StoreScope() { SetArchiveStateStore(nullptr); }
};

}  // namespace

TEST(FileAttributes, ReadFromTheEntryItself) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/plain"), "x");
  TestEnv::writeFile(d + QStringLiteral("/.hidden"), "x");
  TestEnv::writeFile(d + QStringLiteral("/ro"), "x");
  chmod(QFile::encodeName(d + QStringLiteral("/ro")).constData(), 0444);
  QDir().mkpath(d + QStringLiteral("/sub"));
  symlink("sub", QFile::encodeName(d + QStringLiteral("/dirlink")).constData());
  symlink("plain", QFile::encodeName(d + QStringLiteral("/filelink")).constData());
  symlink("nowhere", QFile::encodeName(d + QStringLiteral("/dangling")).constData());
  // Opening a FIFO for reading waits for a writer, so its attributes have to come from its status
  // alone or the test would hang.
  mkfifo(QFile::encodeName(d + QStringLiteral("/fifo")).constData(), 0644);

  // An unfollowed link to a folder carries the directory bit as well as the reparse bit, as on
  // Windows. The dangling link has no target to take a type from and gets only the reparse bit.
  const struct {
    const char *name;
    bool follow;
    uint32_t attr;
  } cases[] = {
      {"plain", false, faArchive},
      {".hidden", false, faHidden | faArchive},
      {"ro", false, faReadOnly | faArchive},
      {"sub", false, faDirectory | faArchive},
      {"dirlink", false, faDirectory | faReparsePoint | faArchive},
      {"dirlink", true, faDirectory | faArchive},
      {"filelink", false, faReparsePoint | faArchive},
      {"filelink", true, faArchive},
      {"dangling", false, faReparsePoint | faArchive},
      {"fifo", false, faDevice | faArchive},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Attr(d + QLatin1Char('/') + QLatin1String(c.name), c.follow), c.attr) << c.name;
  uint32_t a = 0;
  EXPECT_EQ(ReadFileAttributes(d + QStringLiteral("/dangling"), true, a), 2u);
  EXPECT_EQ(a, INVALID_FILE_ATTRIBUTES);
}

TEST(FileAttributes, ReadOnlyMapsToWritePermissions) {
  const QString d = TestEnv::makeTempDir();
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  // Set explicitly so that the umask has no say. Read-only then removes all write bits (0664 to
  // 0444), and clearing it gives back only the owner's (0644): the group's write permission is not
  // remembered.
  chmod(QFile::encodeName(f).constData(), 0664);
  ASSERT_EQ(WriteFileAttributes(f, faReadOnly | faArchive, true), 0u);
  EXPECT_EQ(Mode(f), 0444u);
  EXPECT_EQ(Attr(f), faReadOnly | faArchive);
  ASSERT_EQ(WriteFileAttributes(f, faArchive | faDirectory, true), 0u);  // directory bit ignored
  EXPECT_EQ(Mode(f), 0644u);
  // A folder stays writable: Windows never keeps anyone out of a read-only one.
  const QString sub = d + QStringLiteral("/sub");
  QDir().mkpath(sub);
  chmod(QFile::encodeName(sub).constData(), 0755);
  ASSERT_EQ(WriteFileAttributes(sub, faReadOnly, true), 0u);
  EXPECT_EQ(Mode(sub), 0755u);
  chmod(QFile::encodeName(sub).constData(), 0555);
  // Clearing read-only does act on a folder: the owner's write bit is added, taking 0555 to 0755.
  ASSERT_EQ(WriteFileAttributes(sub, 0, true), 0u);
  EXPECT_EQ(Mode(sub), 0755u);
  EXPECT_EQ(WriteFileAttributes(d + QStringLiteral("/missing"), 0, true), 2u);
}

TEST(FileAttributes, OtherBitsLiveInTheSuiteXattr) {
  const QString d = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(d))
    GTEST_SKIP() << "no user xattrs here; the degraded path is tested below";
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  // A plain word needs no xattr at all.
  ASSERT_EQ(WriteFileAttributes(f, faArchive, true), 0u);
  QByteArray v;
  EXPECT_EQ(GetXattr(f, AttribXattrName, true, v), 1168u);

  ASSERT_EQ(WriteFileAttributes(f, faSysFile | faHidden | faArchive | faOffline, true), 0u);
  ASSERT_EQ(GetXattr(f, AttribXattrName, true, v), 0u);
  // The word is the sum of offline 0x1000, archive 0x20, system 0x4 and hidden 0x2. Hidden has to
  // be stored because the name has no leading dot.
  EXPECT_EQ(v, "0x00001026");
  EXPECT_EQ(Attr(f), faSysFile | faHidden | faArchive | faOffline);

  // Without a store the cleared archive bit is kept there too.
  ASSERT_EQ(WriteFileAttributes(f, faSysFile, true), 0u);
  EXPECT_EQ(Attr(f), faSysFile);
  // A word of 0 must still be recorded, or the archive bit would come back on; with no bits left,
  // the read gives faNormal.
  ASSERT_EQ(WriteFileAttributes(f, 0, true), 0u);
  EXPECT_EQ(Attr(f), faNormal);
}

TEST(FileAttributes, ArchiveBitComesFromTheStore) {
  const QString d = TestEnv::makeTempDir();
  StoreScope scope(d + QStringLiteral("/settings/archive.db"));
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  EXPECT_EQ(Attr(f), faArchive);
  ASSERT_EQ(WriteFileAttributes(f, 0, true), 0u);  // reset
  EXPECT_EQ(Attr(f), faNormal);
  // Nothing was written to the file for it.
  QList<QByteArray> names;
  ListUserXattrs(f, true, names);
  EXPECT_TRUE(names.isEmpty());
  // A change sets it again.
  TestEnv::writeFile(f, "changed");
  // Nobody set the bit: the earlier reset stops counting once the file has been rewritten.
  EXPECT_EQ(Attr(f), faArchive);
  ASSERT_EQ(WriteFileAttributes(f, faReadOnly, true), 0u);
  EXPECT_EQ(Attr(f), faReadOnly);  // chmod leaves the last-write time alone
  ASSERT_EQ(WriteFileAttributes(f, faReadOnly | faArchive, true), 0u);  // set again
  EXPECT_EQ(Attr(f), faReadOnly | faArchive);

  // The folder view answers alike.
  ASSERT_EQ(WriteFileAttributes(f, faReadOnly, true), 0u);
  // Fetched after the write above, so that the records include the cleared bit.
  const auto records = scope.store->FolderRecords(d);
  FileStat st;
  ASSERT_EQ(StatPath(f, false, st), 0u);
  // Works from a status and records already at hand, without asking the store for each file, and
  // must agree with the read by path.
  EXPECT_EQ(AttributesFromStat(f, st, false, &records), faReadOnly);
}

TEST(FileAttributes, FileSystemWithoutXattrsKeepsWhatItCan) {
  const QString d = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(d, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString f = mnt + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  // The write succeeds although the system bit cannot be stored on ramfs. Read-only survives as
  // permission bits, and archive shows as set because its clearing could not be recorded either.
  EXPECT_EQ(WriteFileAttributes(f, faReadOnly | faSysFile, true), 0u);
  EXPECT_EQ(Attr(f), faReadOnly | faArchive);
}
