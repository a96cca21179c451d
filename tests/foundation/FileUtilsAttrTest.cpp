/*
 * Checks the Windows-style attribute words, sizes, times and link targets that FileUtils reports
 * for files on a POSIX system. The same file is read in several ways, by path, by a search and
 * through an open folder, and the answers have to agree. The archive bit can also depend on a
 * store that is installed for the whole process; the test that installs one removes it at its end.
 * Depending on the function, a missing file shows up as code 2, as -1, as false or as size 0.
 */
#include "ArchiveState.h"
#include "DirectoryHandle.h"
#include "ExtendedAttributes.h"
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The columns are read-only, archive, hidden, system and volume; "L" is appended only for a
// reparse point. 0x427 is 0x400 + 0x20 + 4 + 2 + 1, which gives r, a, h, s, a dash for the volume
// column and L. Bits without a column, such as 0x80, leave no trace.
TEST(FileUtilsAttr, AttributeLetters) {
  const struct {
    uint32_t attr;
    const char *text;
  } cases[] = {
      {0x21, "ra---"}, {0x427, "rahs-L"}, {0x80, "-----"}, {0x08, "----v"}, {0x400, "-----L"}};
  for (const auto &c : cases) EXPECT_EQ(FileAttrToStr(c.attr), QLatin1String(c.text)) << c.attr;
}

TEST(FileUtilsAttr, ChangeWritesOnlyWhenTheWordChanges) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  // With false as the third argument the bits are added, with true, as further down, they are
  // removed.
  EXPECT_EQ(ChangeFileAttr(dir + QStringLiteral("/missing"), faReadOnly, false, true), 2);
  // Archive is already set: nothing is written (no xattr appears).
  EXPECT_EQ(ChangeFileAttr(f, faArchive, false, true), 0);
  QList<QByteArray> names;
  ListUserXattrs(f, true, names);
  // A new file reads as archive with nothing stored, so an attribute here would mean a needless
  // write.
  EXPECT_TRUE(names.isEmpty());
  EXPECT_EQ(ChangeFileAttr(f, faReadOnly, false, true), 0);
  EXPECT_EQ(FileGetAttr(f, true), int(faReadOnly | faArchive));
  EXPECT_EQ(ChangeFileAttr(f, faReadOnly, true, true), 0);
  EXPECT_EQ(FileGetAttr(f, true), int(faArchive));
  // -1 has all bits set, so callers must compare with it before they test single bits.
  EXPECT_EQ(FileGetAttr(dir + QStringLiteral("/missing"), true), -1);
}

TEST(FileUtilsAttr, ArchiveBitResetThroughTheStore) {
  const QString dir = TestEnv::makeTempDir();
  // The database lies outside the data folder, so the search below meets only "f".
  auto store = std::make_shared<ArchiveStateStore>(dir + QStringLiteral("/settings/archive.db"));
  SetArchiveStateStore(store);
  const QString f = dir + QStringLiteral("/data/f");
  TestEnv::writeFile(f, "x");
  EXPECT_TRUE(FileGetAttr(f, true) & faArchive);
  ASSERT_EQ(ChangeFileAttr(f, faArchive, true, true), 0);  // what an incremental backup does
  EXPECT_FALSE(FileGetAttr(f, true) & faArchive);
  // A scan sees it too.
  TSearchRec sr;
  ASSERT_EQ(FindFirst(dir + QStringLiteral("/data/*"), faAllFiles, sr), 0);
  EXPECT_EQ(sr.Name, QStringLiteral("f"));
  EXPECT_FALSE(sr.Attr & faArchive);
  FindClose(sr);
  // A folder lookup reads it from the folder's records; one for callers
  // that never ask it (of copies) reads no records: the bit reads as set.
  TFolderLookup withBits, withoutBits(false);
  // Opened after the bit was cleared, so the folder's records already include the change.
  ASSERT_TRUE(withBits.Open(dir + QStringLiteral("/data")));
  ASSERT_TRUE(withoutBits.Open(dir + QStringLiteral("/data")));
  TFileInfo info;
  ASSERT_TRUE(withBits.ReadFileInfo(QStringLiteral("f"), info));
  EXPECT_FALSE(info.Attr & faArchive);
  ASSERT_TRUE(withoutBits.ReadFileInfo(QStringLiteral("f"), info));
  // Set although the store says otherwise, so a lookup created with false must not decide what an
  // incremental backup takes.
  EXPECT_TRUE(info.Attr & faArchive);
  EXPECT_EQ(info.Size, 1);
  TestEnv::writeFile(f, "changed");
  // New content brings the bit back without any call that sets it.
  EXPECT_TRUE(FileGetAttr(f, true) & faArchive);
  // The store's database lives in this test's scratch folder, so it must not stay installed for
  // later tests.
  SetArchiveStateStore(nullptr);
}

TEST(FileUtilsAttr, AttributeDataAndFindData) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/f.bin");
  TestEnv::writeFile(f, QByteArray(5000, 'x'));
  Win32FileAttributeData data;
  ASSERT_EQ(GetFileAttrData(f, data, true), 0);
  EXPECT_EQ(AttrDataFileSize(data), 5000);
  EXPECT_EQ(GetFileSize64(f), 5000);
  // A missing file and an empty one give the same size; only GetFileAttrData tells them apart.
  EXPECT_EQ(GetFileSize64(dir + QStringLiteral("/none")), 0);
  EXPECT_EQ(GetFileAttrData(dir + QStringLiteral("/none"), data, true), 2);

  Win32FindData fd;
  ASSERT_TRUE(GetFindData(f, fd));
  EXPECT_EQ(fd.cFileName, QStringLiteral("f.bin"));
  EXPECT_EQ(FindDataFileSize(fd), 5000);
  const TFileTimestamps ts = FindDataToTimestamps(fd);
  EXPECT_TRUE(ts.Valid);
  EXPECT_EQ(ts.LastWriteTime, GetFileLastWriteTime(f));
  EXPECT_FALSE(GetFindData(dir, fd));  // a folder
  EXPECT_FALSE(GetFindData(dir + QStringLiteral("/none"), fd));

  TFileInfo info;
  ASSERT_TRUE(ReadFileInfo(f, info, false));
  EXPECT_EQ(info.Name, QStringLiteral("f.bin"));
  EXPECT_EQ(info.Size, 5000);
  EXPECT_EQ(info.FileTime, GetFileLastWriteTime(f));
  EXPECT_EQ(info.DateTime, FileDateTime(f, true));
  EXPECT_EQ(info.Res, 0u);
  // The last argument says whether folders are accepted. On refusal the attribute field is set to
  // the invalid value, so an old result can't be mistaken for a new one.
  EXPECT_FALSE(ReadFileInfo(dir, info, false));
  EXPECT_EQ(info.Attr, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ReadFileInfo(dir, info, true));

  // A link reports its reparse tag in Res.
  ASSERT_EQ(symlink("f.bin", QFile::encodeName(dir + "/link").constData()), 0);
  // Starts at -1, so the 0 expected below must have been written by the call.
  qint64 size = -1;
  FILETIME ft;
  uint32_t attr = 0, res = 0;
  ASSERT_TRUE(ReadFileInfoFields(dir + QStringLiteral("/link"), size, ft, attr, res, false));
  EXPECT_EQ(res, IO_REPARSE_TAG_SYMLINK);
  EXPECT_TRUE(attr & faReparsePoint);
  // The link itself is described, not the 5000 bytes of the file it points to.
  EXPECT_EQ(size, 0);
}

TEST(FileUtilsAttr, LinkTargets) {
  const QString dir = TestEnv::makeTempDir();
  QDir().mkpath(dir + QStringLiteral("/real/sub"));
  ASSERT_EQ(symlink("real/sub", QFile::encodeName(dir + "/rel").constData()), 0);
  ASSERT_EQ(symlink("rel", QFile::encodeName(dir + "/chain").constData()), 0);
  ASSERT_EQ(symlink("gone", QFile::encodeName(dir + "/dangling").constData()), 0);
  QString target;
  ASSERT_TRUE(GetReparseTargetPath(dir + QStringLiteral("/chain"), target));
  // The chain is followed to its end, from "chain" over "rel" to "real/sub". The expected side is
  // made canonical because the scratch folder may itself be reached through a link.
  EXPECT_EQ(target, QDir(dir).canonicalPath() + QStringLiteral("/real/sub"));
  EXPECT_FALSE(GetReparseTargetPath(dir + QStringLiteral("/dangling"), target));
  EXPECT_FALSE(GetReparseTargetPath(dir + QStringLiteral("/real"), target));  // no link
  // After a failure the earlier target is gone, not left over.
  EXPECT_TRUE(target.isEmpty());

  TExtFileStream s(dir + QStringLiteral("/file"), fmCreate);
  QString path;
  ASSERT_TRUE(GetHandlePath(s.handle(), path));
  EXPECT_EQ(path, QDir(dir).canonicalPath() + QStringLiteral("/file"));
  EXPECT_EQ(GetHandleObjectName(s.handle()), path);
  EXPECT_FALSE(GetHandlePath(-1, path));
  // A path that already is an ordinary one passes through unchanged.
  EXPECT_EQ(DevicePathToDrivePath(QStringLiteral("/dev/x")), QStringLiteral("/dev/x"));
}

TEST(FileUtilsAttr, FolderLookupReadsWhatAPathLookupReads) {
  const QString dir = TestEnv::makeTempDir();
  const auto path = [&](const char *Name) { return dir + u'/' + QLatin1String(Name); };
  TestEnv::writeFile(path("plain"), "12345");
  TestEnv::writeFile(path(".dotted"), "x");
  TestEnv::writeFile(path("system"), "abc");
  ASSERT_EQ(WriteFileAttributes(path("system"), faSysFile | faHidden, true), 0u);
  TestEnv::writeFile(path("readonly"), "r");
  ASSERT_EQ(WriteFileAttributes(path("readonly"), faReadOnly | faArchive, true), 0u);
  ASSERT_EQ(symlink("plain", QFile::encodeName(path("link")).constData()), 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  QDir().mkpath(path("sub"));

  TFolderLookup folder;
  TFileInfo info;
  // Without an open folder a lookup fails and doesn't fall back to the current directory.
  EXPECT_FALSE(folder.ReadFileInfo(QStringLiteral("plain"), info));
  ASSERT_TRUE(folder.Open(dir));
  for (const char *name :
       {"plain", ".dotted", "system", "readonly", "link", "fifo", "sub", "missing"}) {
    TFileInfo byPath, byFolder;
    const bool found = ReadFileInfo(path(name), byPath, false);
    // Both ways must also agree on what is refused: "missing" doesn't exist, and "sub" is a
    // folder, which false rules out.
    ASSERT_EQ(folder.ReadFileInfo(QLatin1String(name), byFolder), found) << name;
    if (!found) continue;
    EXPECT_EQ(byFolder.Name, byPath.Name) << name;
    EXPECT_EQ(byFolder.Size, byPath.Size) << name;
    EXPECT_EQ(byFolder.FileTime, byPath.FileTime) << name;
    EXPECT_EQ(byFolder.Attr, byPath.Attr) << name;
    EXPECT_EQ(byFolder.Res, byPath.Res) << name;
  }
  ASSERT_TRUE(folder.ReadFileInfo(QStringLiteral("system"), info));
  // Checked against fixed bits as well, since two lookups that both lost them would still agree.
  EXPECT_EQ(info.Attr & (faSysFile | faHidden), uint32_t(faSysFile | faHidden));
  // A name is one name: "*" and "?" are characters like any other.
  EXPECT_FALSE(folder.ReadFileInfo(QStringLiteral("pla?n"), info));
  EXPECT_FALSE(folder.ReadFileInfo(QStringLiteral("*"), info));

  // Clears read-only again so that the scratch folder can be removed.
  ASSERT_EQ(WriteFileAttributes(path("readonly"), faArchive, true), 0u);  // removable again
  EXPECT_FALSE(folder.Open(path("missing")));
  // A failed Open also gives up the folder opened before, so no lookup can go on in the wrong
  // place.
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(folder.ReadFileInfo(QStringLiteral("plain"), info));
}

// The folder a lookup shares with the copies of its files stays open for
// them after the lookup is closed (or opens another folder), and only for
// as long as one of them holds it.
TEST(FileUtilsAttr, ASharedFolderOutlivesItsLookup) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + QStringLiteral("/f"), "x");
  TFolderLookup folder(false);
  EXPECT_FALSE(folder.Share());
  ASSERT_TRUE(folder.Open(dir));
  std::shared_ptr<const DirectoryHandle> shared = folder.Share();
  ASSERT_TRUE(shared);
  // Sharing hands out the lookup's own descriptor, not a duplicate.
  EXPECT_EQ(shared->Fd(), folder.Fd());
  EXPECT_EQ(shared->Path(), dir);
  EXPECT_EQ(folder.Share(), shared);
  // Only the number is kept, to ask about it once the last owner is gone.
  const int fd = shared->Fd();
  ASSERT_TRUE(folder.Open(dir + QStringLiteral("/..")));
  folder.Close();
  struct stat st {};
  // Resolving "f" relative to the descriptor proves that it still refers to the first folder.
  EXPECT_EQ(::fstatat(shared->Fd(), "f", &st, AT_SYMLINK_NOFOLLOW), 0);
  shared.reset();
  // fcntl fails on a closed descriptor. Nothing may open a file between the reset and this check,
  // as the system would reuse the number.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}
