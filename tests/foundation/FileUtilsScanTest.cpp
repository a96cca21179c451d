/*
 * Runs the search calls over real temporary folders, then checks link queries, junctions and the
 * yes-or-no tests for folders and paths. A search starts with FindFirst, goes on with FindNext
 * while the result is 0 and ends with FindClose; one helper wraps this loop for the mask tests.
 * Names are sorted before whole lists are compared, because a file system returns them in no fixed
 * order. Several checks concern what a missing path gives, which differs from function to
 * function.
 */
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the names of a whole search. The value stored in rc is the result of FindFirst alone,
// taken before the loop overwrites r, so it tells why a search found nothing but not how a
// successful one ended.
QStringList Scan(const QString &path, int attr, int *rc = nullptr) {
  QStringList names;
  TSearchRec sr;
  int r = FindFirst(path, attr, sr);
  if (rc) *rc = r;
  for (; r == 0; r = FindNext(sr)) names << sr.Name;
  // Reached also when FindFirst failed, so closing a search that never started has to work.
  FindClose(sr);
  return names;
}

void Link(const char *target, const QString &at) {
  // The target is stored as given. A relative one is resolved from the folder that holds the link,
  // not from the working directory.
  ASSERT_EQ(symlink(target, QFile::encodeName(at).constData()), 0) << at.toStdString();
}

}  // namespace

TEST(FileUtilsScan, MasksAttributesAndResults) {
  const QString d = TestEnv::makeTempDir();
  for (const char *n : {"a.txt", "B.TXT", "c.txt.bak", "README", ".hidden", "x[1].txt"})
    TestEnv::writeFile(d + QLatin1Char('/') + QLatin1String(n), "x");
  QDir().mkpath(d + QStringLiteral("/sub"));
  mkfifo(QFile::encodeName(d + QStringLiteral("/fifo")).constData(), 0600);

  QStringList all = Scan(d + QStringLiteral("/*"), faAnyFile);
  ASSERT_GE(all.size(), 2);
  // Checked before sorting, since sorting would put the dot entries in front in any case.
  EXPECT_EQ(all.mid(0, 2), (QStringList{QStringLiteral("."), QStringLiteral("..")}));
  all.sort();
  // The sort goes by character code, which puts capitals before small letters. The name lists in
  // the table below must be in the same order.
  EXPECT_EQ(all, (QStringList{".", "..", ".hidden", "B.TXT", "README", "a.txt", "c.txt.bak", "sub",
                              "x[1].txt"}));  // the FIFO is passed over
  // The mask *.* also takes names without a dot, such as README and sub, so it finds as many
  // entries as * does.
  EXPECT_EQ(Scan(d + QStringLiteral("/*.*"), faAnyFile).size(), all.size());

  const struct {
    const char *mask;
    int attr;
    QStringList names;
  } cases[] = {
      {"*.txt", faAnyFile, {"B.TXT", "a.txt", "x[1].txt"}},  // letters ignore case
      {"*", faAllFiles, {".hidden", "B.TXT", "README", "a.txt", "c.txt.bak", "x[1].txt"}},
      {"*", faArchive, {"B.TXT", "README", "a.txt", "c.txt.bak", "x[1].txt"}},  // no hidden
      {"?.txt", faAnyFile, {"B.TXT", "a.txt"}},
      {"*.", faAnyFile, {"README", "sub"}},  // names without extension
      {"README.*", faAnyFile, {"README"}},
      {"x[1].txt", faAnyFile, {"x[1].txt"}},  // brackets are plain characters
      {"a.txt", faAnyFile, {"a.txt"}},
      {"sub", faAnyFile, {"sub"}},
  };
  for (const auto &c : cases) {
    QStringList got = Scan(d + QLatin1Char('/') + QLatin1String(c.mask), c.attr);
    // The dot entries are dropped first, so the table says nothing about which masks let them
    // through.
    got.removeAll(QStringLiteral("."));
    got.removeAll(QStringLiteral(".."));
    got.sort();
    EXPECT_EQ(got, c.names) << c.mask;
  }

  // The results tell the cases apart: 2 when no name matches in an existing folder, 18 when a name
  // matches but its attributes are not wanted, and 3 when the folder part is missing or is a file.
  int rc = 0;
  EXPECT_TRUE(Scan(d + QStringLiteral("/A.TXT"), faAnyFile, &rc).isEmpty());  // names: case counts
  EXPECT_EQ(rc, 2);
  Scan(d + QStringLiteral("/*.none"), faAnyFile, &rc);
  EXPECT_EQ(rc, 2);
  Scan(d + QStringLiteral("/sub"), faAllFiles, &rc);  // matched, but a folder
  EXPECT_EQ(rc, 18);
  Scan(d + QStringLiteral("/missing/*"), faAnyFile, &rc);
  EXPECT_EQ(rc, 3);
  Scan(d + QStringLiteral("/a.txt/*"), faAnyFile, &rc);
  EXPECT_EQ(rc, 3);
}

TEST(FileUtilsScan, SearchRecords) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/f"), QByteArray(1234, 'x'));
  TSearchRec sr;
  ASSERT_EQ(FindFirst(d + QStringLiteral("/f"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Size, 1234);
  // The whole value is compared: a plain writable file without a leading dot in its name carries
  // no other bit.
  EXPECT_EQ(sr.Attr, int(faArchive));
  EXPECT_EQ(sr.TimeStamp(), FileDateTime(d + QStringLiteral("/f"), true));
  // The record must agree with separate queries on the same file, here with the write time packed
  // into local DOS form.
  EXPECT_EQ(sr.Time(), FileTimeToLocalDosTime(GetFileLastWriteTime(d + QStringLiteral("/f"))));
  TFileInfo info;
  SearchRecToFileInfo(info, sr);
  EXPECT_EQ(info.Name, QStringLiteral("f"));
  EXPECT_EQ(info.Size, 1234);
  // A search for one exact name has a single hit, so the next step already reports the end.
  EXPECT_EQ(FindNext(sr), 18);
  FindClose(sr);
  // A closed record answers like a finished search.
  EXPECT_EQ(FindNext(sr), 18);
}

TEST(FileUtilsScan, ReparsePointsAndLinks) {
  const QString d = TestEnv::makeTempDir();
  QDir().mkpath(d + QStringLiteral("/folder"));
  TestEnv::writeFile(d + QStringLiteral("/file"), "x");
  Link("folder", d + QStringLiteral("/dirlink"));
  Link("file", d + QStringLiteral("/filelink"));
  EXPECT_EQ(GetReparseType(d + QStringLiteral("/dirlink")), rtSymbolic);
  EXPECT_EQ(GetReparseType(d + QStringLiteral("/filelink")), rtSymbolic);
  EXPECT_EQ(GetReparseType(d + QStringLiteral("/folder")), rtNone);
  // A missing path gives rtNone as well, so rtNone does not prove that there is anything at the
  // path.
  EXPECT_EQ(GetReparseType(d + QStringLiteral("/missing")), rtNone);
  EXPECT_TRUE(IsReparsePoint(d + QStringLiteral("/dirlink")));
  EXPECT_FALSE(IsReparsePoint(d + QStringLiteral("/folder")));
  // -1 has all bits set, the reparse bit among them. A bare bit test would answer true, so this
  // value has to be ruled out first.
  EXPECT_FALSE(IsReparseAttr(-1));
  EXPECT_TRUE(IsReparseAttr(0x410));

  // Both start with values that the failing call must replace. That shows the outputs are reset on
  // failure and not left as they were.
  QString target = QStringLiteral("untouched");
  TReparseType type = rtOther;
  EXPECT_FALSE(GetLinkTargetAndType(d + QStringLiteral("/dirlink"), -1, target, type));
  EXPECT_TRUE(target.isEmpty());
  EXPECT_EQ(type, rtNone);
  const int attr = FileGetAttr(d + QStringLiteral("/dirlink"), false);
  ASSERT_TRUE(GetLinkTargetAndType(d + QStringLiteral("/dirlink"), attr, target, type));
  EXPECT_EQ(type, rtSymbolic);
  // The link stores only "folder", but the answer is an absolute path. canonicalPath is needed
  // because the temporary folder may itself be reached through a link.
  EXPECT_EQ(target, QDir(d).canonicalPath() + QStringLiteral("/folder"));
  EXPECT_TRUE(GetLinkTarget(d + QStringLiteral("/filelink"),
                            FileGetAttr(d + QStringLiteral("/filelink"), false), target));
  EXPECT_EQ(GetReparseTarget(d + QStringLiteral("/folder")), QString());
}

TEST(FileUtilsScan, JunctionsAreLinksToFolders) {
  const QString d = TestEnv::makeTempDir();
  QDir().mkpath(d + QStringLiteral("/target"));
  // A folder that holds something is refused.
  TestEnv::writeFile(d + QStringLiteral("/full/x"), "x");
  EXPECT_EQ(CreateJunction(d + QStringLiteral("/full"), d + QStringLiteral("/target")), 145);
  // A missing target leaves an empty folder.
  EXPECT_EQ(CreateJunction(d + QStringLiteral("/j1"), d + QStringLiteral("/nothing")), 0);
  // The call returned 0 although no link was made, so a caller cannot take 0 as proof that a
  // junction exists.
  EXPECT_TRUE(QFileInfo(d + QStringLiteral("/j1")).isDir());
  EXPECT_FALSE(QFileInfo(d + QStringLiteral("/j1")).isSymLink());
  // A real one, made where the empty folder was, with missing parents.
  EXPECT_EQ(CreateJunction(d + QStringLiteral("/j1"), d + QStringLiteral("/target")), 0);
  EXPECT_EQ(QFileInfo(d + QStringLiteral("/j1")).symLinkTarget(), d + QStringLiteral("/target"));
  // Neither deep nor deep/er exists yet; the call has to create them.
  EXPECT_EQ(CreateJunction(d + QStringLiteral("/deep/er/j2"), d + QStringLiteral("/target")), 0);
  EXPECT_TRUE(QFileInfo(d + QStringLiteral("/deep/er/j2")).isSymLink());
  // IsDirectory looks through the link at the target.
  EXPECT_TRUE(IsDirectory(d + QStringLiteral("/deep/er/j2")));
  // A recorded target in its raw form is linked even when missing.
  EXPECT_EQ(CreateJunction(d + QStringLiteral("/j3"), QStringLiteral("\\??\\/data/elsewhere")), 0);
  // The raw prefix is cut off and the rest becomes the target. Unlike /nothing above, it is not
  // checked for existence.
  EXPECT_EQ(QFileInfo(d + QStringLiteral("/j3")).symLinkTarget(),
            QStringLiteral("/data/elsewhere"));
}

TEST(FileUtilsScan, FolderTests) {
  const QString d = TestEnv::makeTempDir();
  QDir().mkpath(d + QStringLiteral("/empty"));
  QDir().mkpath(d + QStringLiteral("/withsub/sub"));
  TestEnv::writeFile(d + QStringLiteral("/withfile/.f"), "x");
  QDir().mkpath(d + QStringLiteral("/withlink"));
  Link("../empty", d + QStringLiteral("/withlink/l"));

  EXPECT_TRUE(DirectoryIsEmpty(d + QStringLiteral("/empty")));
  EXPECT_FALSE(DirectoryIsEmpty(d + QStringLiteral("/withfile")));  // hidden files count
  // A missing folder counts as empty, so true does not mean that the folder is there.
  EXPECT_TRUE(DirectoryIsEmpty(d + QStringLiteral("/missing")));
  EXPECT_TRUE(DirectoryHasNoSubDirs(d + QStringLiteral("/withfile")));
  EXPECT_FALSE(DirectoryHasNoSubDirs(d + QStringLiteral("/withsub")));
  EXPECT_FALSE(DirectoryHasNoSubDirs(d + QStringLiteral("/withlink")));  // folder links count

  // Starts at -1 so that the 0 below must have been written by the call.
  int error = -1;
  EXPECT_TRUE(CheckDirAccess(d + QStringLiteral("/empty"), error));
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(CheckDirAccess(d + QStringLiteral("/missing"), error));
  EXPECT_EQ(error, 3);
  // A file in place of a folder gives the same error as a missing path.
  EXPECT_FALSE(CheckDirAccess(d + QStringLiteral("/withfile/.f"), error));
  EXPECT_EQ(error, 3);
  EXPECT_TRUE(DirectoryAccessible(QStringLiteral("/")));
  EXPECT_TRUE(IsDirectory(d + QStringLiteral("/empty")));
  EXPECT_FALSE(IsDirectory(d + QStringLiteral("/withfile/.f")));

  // A path is missing when its last part is not there, when a folder before it is not there, or
  // when a file stands where a folder is needed.
  EXPECT_TRUE(PathMissing(d + QStringLiteral("/withfile/none")));
  EXPECT_TRUE(PathMissing(d + QStringLiteral("/missing/none")));
  EXPECT_TRUE(PathMissing(d + QStringLiteral("/withfile/.f/none")));  // a file in the way
  EXPECT_FALSE(PathMissing(d + QStringLiteral("/withfile/.f")));
  // Other errors do not say "missing": a link loop, a name too long.
  Link("loop", d + QStringLiteral("/loop"));
  // The link points to itself, so the lookup fails before it can tell whether x exists.
  EXPECT_FALSE(PathMissing(d + QStringLiteral("/loop/x")));
  // Common Linux file systems allow 255 bytes for a name. 300 characters fail because of their
  // length, which says nothing about existence.
  EXPECT_FALSE(PathMissing(d + QLatin1Char('/') + QString(300, u'n')));
}
