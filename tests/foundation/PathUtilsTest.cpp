/*
 * Checks the path helpers as pure text functions on Linux paths, mostly through tables of input
 * and expected output. "/" is the only separator and "//server/share" is treated as a root of its
 * own, while drive letters and backslashes are ordinary characters. Paths are compared with case,
 * file masks without it. The tests for the current folder and the nearest existing folder also
 * need real folders, which they get from TestEnv.
 */
#include "PathUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

struct Pair {
  const char *in;
  const char *want;
};

// Calls fn with a single argument, so a helper that needs more than one, even by default value,
// has to be wrapped in a lambda. The inputs are decoded as UTF-8, and a failing row is reported
// with the helper's name and its input while the remaining rows still run.
template <typename Fn>
void ExpectEach(const char *what, Fn fn, std::initializer_list<Pair> cases) {
  for (const auto &c : cases)
    EXPECT_EQ(fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << what << "(" << c.in << ")";
}

}  // namespace

TEST(PathUtils, DrivePartAndRoots) {
  ExpectEach("GetDrivePart", GetDrivePart,
             {{"/home/u/x", "/"},
              {"/", "/"},
              {"//server/share/dir/x", "//server/share"},
              {"//server/share/", "//server/share"},
              {"//server/share", "//server/share"},
              {"//server", "//server"},
              {"data/x", ""},
              {"", ""},
              {"C:\\x", ""}});
  // The empty path counts as a root here although IsAbsolutePath("") is false, so one answer can't
  // be derived from the other.
  for (const char *root : {"/", "//srv/share", "//srv/share/", ""})
    EXPECT_TRUE(IsRootPath(root)) << root;
  for (const char *path : {"/x", "/x/", "//srv/share/x", "data", "C:"})
    EXPECT_FALSE(IsRootPath(path)) << path;
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_TRUE(IsAbsolutePath("//srv/share"));
  EXPECT_FALSE(IsAbsolutePath("x/y"));
  EXPECT_FALSE(IsAbsolutePath("C:\\x"));  // ":" is a file-name character here
  EXPECT_FALSE(IsAbsolutePath(""));
  ExpectEach("RemoveDrivePart", RemoveDrivePart,
             {{"/data/x", "data/x"},
              {"//srv/share/a/b", "a/b"},
              {"/", ""},
              {"rel/x", "rel/x"},
              {"/etc/../x", "etc/../x"}});
  // The root is taken off and the rest joined to the new one: "//srv/share/a" leaves "a", which
  // gives "/mnt/a". With an empty new root or a relative path the input comes back unchanged.
  EXPECT_EQ(ReplaceDriveLetter("/data/x", "/media/usb"), "/media/usb/data/x");
  EXPECT_EQ(ReplaceDriveLetter("//srv/share/a", "/mnt/"), "/mnt/a");
  EXPECT_EQ(ReplaceDriveLetter("/data/x", ""), "/data/x");
  EXPECT_EQ(ReplaceDriveLetter("rel/x", "/mnt"), "rel/x");
}

TEST(PathUtils, DelimitersAndJoining) {
  // An empty path stays empty, since adding "/" would turn it into the root. A final backslash is
  // no delimiter and still gets one.
  ExpectEach("AddTrailingDelimiter", AddTrailingDelimiter,
             {{"", ""}, {"/data", "/data/"}, {"/data/", "/data/"}, {"/", "/"}, {"a\\", "a\\/"}});
  EXPECT_EQ(JoinPath("/data", ""), "/data");
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/data", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/data/", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/data", "/x"), "/data//x");  // a leading "/" of the name is kept
  // A trailing "/" is dropped before the last name is cut. "/" and a bare name return themselves,
  // not an empty text, so a loop that climbs must stop once the result no longer changes.
  ExpectEach("GetParentDir", GetParentDir,
             {{"/data/sub/", "/data"},
              {"/data/sub", "/data"},
              {"/data", "/"},
              {"/", "/"},
              {"name", "name"},
              {"a/b", "a"},
              {"//srv/share/x", "//srv/share"}});
  ExpectEach(
      "GetLastDirName", GetLastDirName,
      {{"/data/sub/", "sub"}, {"/data/sub", "sub"}, {"sub", "sub"}, {"/", ""}, {"a:b", "a:b"}});
}

TEST(PathUtils, ComparisonsAreCaseSensitive) {
  EXPECT_TRUE(SameDirName("/data", "/data/"));
  EXPECT_FALSE(SameDirName("/Data", "/data"));
  EXPECT_TRUE(SameDirName("", ""));
  EXPECT_FALSE(SameNonEmptyDir("", ""));
  EXPECT_TRUE(SameNonEmptyDir("/a/", "/a"));
  // A folder lies in itself, and the match must end at a whole name: "/database" starts with
  // "/data" but goes on with "b", not "/". An empty folder contains nothing.
  EXPECT_TRUE(IsPathInDir("/data", "/data"));
  EXPECT_TRUE(IsPathInDir("/data/", "/data/x/y"));
  EXPECT_FALSE(IsPathInDir("/data", "/database"));
  EXPECT_FALSE(IsPathInDir("/Data", "/data/x"));
  EXPECT_FALSE(IsPathInDir("", "/data"));
  EXPECT_TRUE(IsPathInDir("/", "/anything"));
}

TEST(PathUtils, Extensions) {
  // Only a dot in the last name counts, so "/a.b/file" has no extension. A leading dot counts too:
  // ".profile" is all extension, and removing it leaves an empty name.
  ExpectEach(
      "GetExtWithoutDot", GetExtWithoutDot,
      {{"/a.b/file", ""}, {"file.", ""}, {"a.tar.gz", "gz"}, {".profile", "profile"}, {"x", ""}});
  ExpectEach(
      "RemoveFileExtension", RemoveFileExtension,
      {{".profile", ""}, {"/a.b/file", "/a.b/file"}, {"a.tar.gz", "a.tar"}, {"file.", "file"}});
  EXPECT_EQ(SetFileExtension("a.txt", ".log"), "a.log");
  EXPECT_EQ(SetFileExtension("a.txt", "log"), "a.log");
  EXPECT_EQ(SetFileExtension("a.txt", ""), "a");
  EXPECT_EQ(SetFileExtension("", "log"), "");
  EXPECT_EQ(SetFileExtension("/d.x/a", "log"), "/d.x/a.log");
  // Mode 0 adds the extension unless the name already ends in it in any case, keeping a different
  // one ("x.txt.zip"). Mode 1 replaces the old extension, and mode 2 appends even a repeated one.
  const struct {
    const char *name, *ext;
    int mode;
    const char *want;
  } add[] = {
      {"x.zip", ".zip", 0, "x.zip"},
      {"backup.ZIP", ".zip", 0, "backup.ZIP"},
      {"backup.zip", "zip", 0, "backup.zip"},
      {"x", "buj", 0, "x.buj"},
      {"x.", "log", 0, "x.log"},
      {"x.txt", ".zip", 0, "x.txt.zip"},
      {"x.txt", "zip", 1, "x.zip"},
      {"x.zip", "zip", 2, "x.zip.zip"},
      {"", "zip", 0, ""},
      {"x", "", 0, "x"},
  };
  for (const auto &c : add)
    EXPECT_EQ(AddFileExtension(c.name, c.ext, c.mode), c.want) << c.name << " " << c.ext;
  EXPECT_EQ(InsertAndChangeExtension("log.txt", "-old", "bak"), "log-old.bak");
  EXPECT_EQ(InsertAndChangeExtension("log.txt", "-old", ".bak"), "log-old.bak");
  EXPECT_EQ(InsertAndChangeExtension("log.txt", "-old", ""), "log-old");
  EXPECT_EQ(InsertBeforeExtension("a.txt", "-1"), "a-1.txt");
  EXPECT_EQ(InsertBeforeExtension("/d.x/a", "-1"), "/d.x/a-1");
}

TEST(PathUtils, CompleteFileName) {
  EXPECT_EQ(CompleteFileName("/home/u", "my.ini", "ini"), "/home/u/my.ini");
  EXPECT_EQ(CompleteFileName("/home/u", "task", ".buj"), "/home/u/task.buj");
  EXPECT_EQ(CompleteFileName("/home/u/", "task", "buj"), "/home/u/task.buj");
  EXPECT_EQ(CompleteFileName("/home/u", "/etc/x", "ini"), "/etc/x.ini");
  EXPECT_EQ(CompleteFileName("", "task", "buj"), "task.buj");
  EXPECT_EQ(CompleteFileName("/d", "*", "*"), "/d/*.*");
  // The dot in the folder part "a.b" of the given name is enough for "ini" not to be added.
  EXPECT_EQ(CompleteFileName("/d.x", "sub/a.b/name", "ini"), "/d.x/sub/a.b/name");
  EXPECT_EQ(CompleteFileName("/d", "name", ""), "/d/name");
}

TEST(PathUtils, MatchesFileMask) {
  // A mask must cover the whole name, "?" stands for exactly one character, and an unclosed "["
  // matches nothing. "*.*" demands a real dot, so "readme" fails. Case is ignored for umlauts too.
  const struct {
    const char *mask, *name;
    bool want;
  } cases[] = {
      {"*.txt", "Notes.TXT", true},
      {"*.txt", "notes.txt.bak", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"[a-c]*", "Beta", true},
      {"[!a-c]*", "beta", false},
      {"*", "", true},
      {"", "x", false},
      {"[ab", "a", false},
      {"ÄRGER*", "ärger.doc", true},
      {"*.*", "readme", false},
      {"bak*", "Bak_2024", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.mask), QString::fromUtf8(c.name)), c.want)
        << c.mask << " " << c.name;
}

TEST(PathUtils, RelativeAndAbsolute) {
  EXPECT_EQ(MakeRelativePath("/data", "/data/"), "");
  EXPECT_EQ(MakeRelativePath("/data/", "/data/sub/x.txt"), "sub/x.txt");
  // A path outside the base comes back whole, and so does one whose base differs only in case.
  EXPECT_EQ(MakeRelativePath("/data", "/other/x"), "/other/x");
  EXPECT_EQ(MakeRelativePath("/Data", "/data/x"), "/data/x");
  EXPECT_EQ(MakeRelativePath("", "x"), "x");
  EXPECT_EQ(MakeAbsolutePath("/base", "x/y"), "/base/x/y");
  EXPECT_EQ(MakeAbsolutePath("/base", "/x"), "/x");
  // Each ".." removes one name but never part of a root: from "//srv/share/d", the first removes
  // "d" and the second has no effect. With a relative base the surplus ".." is kept, so "rel" and
  // "../../x" give "../x". An absolute path is returned untouched, its ".." included.
  const struct {
    const char *base, *path, *want;
  } expand[] = {
      {"/base/dir", "x", "/base/dir/x"},
      {"/base/dir", "../x", "/base/x"},
      {"/base/dir/", "./a/./b/../c", "/base/dir/a/c"},
      {"/base", "../../../x", "/x"},  // ".." stops at the root
      {"/base", "sub/", "/base/sub/"},
      {"/base", "", "/base/"},
      {"/base", "/abs/../x", "/abs/../x"},
      {"//srv/share/d", "../../x", "//srv/share/x"},
      {"rel", "../../x", "../x"},
      {"/b", "a//c", "/b/a/c"},
  };
  for (const auto &c : expand)
    EXPECT_EQ(ExpandRelativePath(c.base, c.path), c.want) << c.base << " + " << c.path;
}

TEST(PathUtils, ExpandToFullPathUsesTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back before the last checks,
  // whose results don't depend on it.
  const QString saved = QDir::currentPath();
  const QString dir = TestEnv::makeTempDir(QStringLiteral("cwd"));
  ASSERT_TRUE(QDir::setCurrent(dir));
  EXPECT_EQ(ExpandToFullPath("x/../y.txt"), dir + QStringLiteral("/y.txt"));
  EXPECT_EQ(ExpandToFullPath("./a b"), dir + QStringLiteral("/a b"));
  EXPECT_EQ(ExpandToFullPath("C:x"), dir + QStringLiteral("/C:x"));  // ":" is no drive here
  QDir::setCurrent(saved);
  EXPECT_EQ(ExpandToFullPath("/abs/../x"), "/abs/../x");
  EXPECT_EQ(ExpandToFullPath("//srv/share/x"), "//srv/share/x");
  EXPECT_EQ(ExpandToFullPath(""), "");
}

TEST(PathUtils, CommonPath) {
  // The shared part is cut back to the last whole name: "/data/ab" and "/data/a" share the
  // characters "/data/a" but give "/data/". Only equal paths keep their last name.
  const struct {
    const char *a, *b, *want;
  } cases[] = {
      {"/Data/A", "/Data/b/", "/Data/"},
      {"/data/x", "/Data/x", "/"},  // only the root is shared: names differ in case
      {"/data/a", "/data/a", "/data/a"},
      {"/data/a/", "/data/a", "/data/a/"},
      {"/data/ab", "/data/a", "/data/"},
      {"a/x", "b/x", ""},
      {"//srv/share/a", "//srv/share/b", "//srv/share/"},
      {"", "/x", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(CommonPath(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(PathUtils, NearestExistingDir) {
  // "DEF" is the fallback for paths with no local root to climb to: relative, empty and server
  // paths. An absolute local path ends at "/" at the latest.
  const QString dir = TestEnv::makeTempDir("near");
  QDir().mkpath(dir + "/a/b");
  TestEnv::writeFile(dir + "/a/file", "x");
  QFile::link(dir + "/a", dir + "/link");
  const struct {
    QString in, want;
  } cases[] = {
      {dir + "/a/b", dir + "/a/b"},
      {dir + "/a/b/missing/deeper", dir + "/a/b"},
      {dir + "/a/file/x", dir + "/a"},     // a file is no folder
      {dir + "/link/b", dir + "/link/b"},  // links are followed
      {"/no-such-top-level-dir/x", "/"},
      {"//server/share/missing", "DEF"},
      {"relative/x", "DEF"},
      {"", "DEF"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NearestExistingDir(c.in, "DEF"), c.want) << c.in.toStdString();
}

TEST(PathUtils, ShortenPath) {
  // Folders are dropped from the right until the text fits: for 30, keeping "Documents" would take
  // 33 characters, so the result has 23. If even "/.../file.txt" (13) is too long, "..." and the
  // last characters remain, 3 + 7 for a limit of 10.
  const QString p = "/home/user/Documents/Backup/file.txt";  // 36 characters
  EXPECT_EQ(ShortenPath(p, 36), p);
  EXPECT_EQ(ShortenPath(p, 3), p);
  EXPECT_EQ(ShortenPath(p, 30), "/home/user/.../file.txt");
  EXPECT_EQ(ShortenPath(p, 20), "/home/.../file.txt");
  EXPECT_EQ(ShortenPath(p, 14), "/.../file.txt");
  EXPECT_EQ(ShortenPath(p, 10), "...ile.txt");
  const QString name(40, u'n');
  EXPECT_EQ(ShortenPath(name, 10), "..." + name.right(7));
  EXPECT_EQ(ShortenPath(p + "/", 30), "/home/user/.../file.txt/");
  // Starts at 4 because a limit of 3 leaves no room beside "..." and returns the path uncut.
  for (int max = 4; max < 40; ++max) EXPECT_LE(ShortenPath(p, max).size(), max) << max;
}

TEST(PathUtils, Validity) {
  // Characters such as "?" are refused although Linux allows them in names. The empty name passes,
  // so callers must test for it themselves.
  EXPECT_FALSE(IsValidFileName("a?b"));
  EXPECT_FALSE(IsValidFileName("a/b"));
  EXPECT_FALSE(IsValidFileName(QString("a") + QChar(7)));
  EXPECT_TRUE(IsValidFileName(""));
  EXPECT_TRUE(IsValidFileName("Grüße (1).txt"));
  EXPECT_EQ(MakeValidFileName("a:b|c", u'_'), "a_b_c");
  // Each bad character is replaced singly, so runs aren't merged and the length stays 8.
  EXPECT_EQ(MakeValidFileName("x\\y\"z*<>", u'-'), "x-y-z---");
  EXPECT_FALSE(IsNotDotDir("."));
  EXPECT_FALSE(IsNotDotDir(".."));
  EXPECT_TRUE(IsNotDotDir("..."));
  EXPECT_TRUE(IsNotDotDir(".hidden"));
  // The second argument lists first characters that exclude a name as well; without it ".hidden"
  // passes.
  EXPECT_FALSE(IsNotDotDir(".hidden", {u'.'}));
  EXPECT_FALSE(IsNotDotDir("$RECYCLE", {u'$', u'~'}));
  EXPECT_TRUE(IsNotDotDir("data", {u'$', u'~'}));
}
