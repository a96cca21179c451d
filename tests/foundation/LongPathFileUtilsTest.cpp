/*
 * Runs the XL file functions against real files in temporary folders and checks both the returned
 * number and what is left on disk. Most calls answer 0 for success or an error number that tells
 * the failures apart, such as 2 for a missing name, 5 for a refusal and 183 for a target that
 * exists. Plain POSIX and Qt calls set up links, modes and folders, so that the functions under
 * test are not checked by themselves alone. Moving between file systems needs a second one
 * mounted, and that test is skipped where this is impossible.
 */
#include "../platform/ScratchMount.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "TestEnv.h"
#include "LongPathFileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

// MakeXlPath hands each path back unchanged, even one that already has the Windows long-path
// prefix, since no special form is needed here.
TEST(LongPathFileUtils, LongPathsAreTheirOwnForm) {
  const QString deep = QStringLiteral("/") + QStringList(40, QString(20, u'd')).join(u'/');
  // 40 names of 20 characters with a slash before each make 840.
  ASSERT_GT(deep.size(), 800);
  for (const QString &p : {deep, QStringLiteral("relative/x"), QStringLiteral("//srv/share/x"),
                           QStringLiteral("\\\\?\\C:\\x"), QString()})
    EXPECT_EQ(MakeXlPath(p), p);
  // And the functions work on a tree deeper than Windows' 260 characters.
  const QString base = TestEnv::makeTempDir();
  // 30 names of 40 characters, each with its slash, add 1230 characters to the base. Each single
  // name stays well below the usual limit of 255 bytes.
  const QString dir = base + QStringLiteral("/") + QStringList(30, QString(40, u'x')).join(u'/');
  ASSERT_TRUE(ForceDirectoriesXL(dir));
  const QString f = dir + QStringLiteral("/file.txt");
  TestEnv::writeFile(f, "deep");
  EXPECT_TRUE(FileExistsXL(f));
  EXPECT_EQ(GetFileSizeXL(f), 4);
  // This is the topmost of the 30 nested folders, so the whole chain goes with it.
  EXPECT_TRUE(DeleteDirTree(base + QStringLiteral("/") + QString(40, u'x'), true));
  EXPECT_FALSE(ForceDirectoriesXL(QString()));
}

// Covers which folders are created, with which mode, and what happens when links, files or
// relative paths are involved.
TEST(LongPathFileUtils, ForceDirectoriesMakesOnlyWhatIsMissing) {
  const QString base = TestEnv::makeTempDir();
  // Gives the permission bits, or -1 when the path cannot be read, which matches no expected mode.
  // stat follows links.
  const auto modeOf = [](const QString &Path) {
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  // The mask belongs to the whole process and takes bits from each new folder's mode, so it is
  // fixed here and put back at the end.
  const mode_t oldMask = ::umask(022);
  // Three folders missing below one that is there: each is made with the mode.
  ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/a")));
  // An exact mode other than the 0700 asked for below, so that a change to the existing folder
  // would show.
  ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/a")).constData(), 0755), 0);
  EXPECT_TRUE(ForceDirectoriesXL(base + QStringLiteral("/a/b/c/d"), 0700));
  EXPECT_EQ(modeOf(base + QStringLiteral("/a")), 0755);  // it was there: left alone
  for (const char *made : {"/a/b", "/a/b/c", "/a/b/c/d"})
    EXPECT_EQ(modeOf(base + QLatin1String(made)), 0700) << made;
  // A folder that is there, also through a link, and one with a trailing slash.
  EXPECT_TRUE(ForceDirectoriesXL(base + QStringLiteral("/a/b/c/d")));
  // A relative link target is resolved from the folder that holds the link, so link/c/e ends up as
  // a/b/c/e.
  ASSERT_EQ(::symlink("a/b", QFile::encodeName(base + QStringLiteral("/link")).constData()), 0);
  EXPECT_TRUE(ForceDirectoriesXL(base + QStringLiteral("/link/c/")));
  EXPECT_TRUE(ForceDirectoriesXL(base + QStringLiteral("/link/c/e")));
  EXPECT_TRUE(DirectoryExistsXL(base + QStringLiteral("/a/b/c/e")));
  // A file in the way: nothing below it, and no folder.
  TestEnv::writeFile(base + QStringLiteral("/a/file"), "x");
  // The file blocks the call both as the last name and in the middle of the path, and it survives
  // both attempts.
  EXPECT_FALSE(ForceDirectoriesXL(base + QStringLiteral("/a/file")));
  EXPECT_FALSE(ForceDirectoriesXL(base + QStringLiteral("/a/file/x/y")));
  EXPECT_TRUE(FileExistsXL(base + QStringLiteral("/a/file")));
  // A relative path is made below the working folder.
  const QString cwd = QDir::currentPath();
  // The working folder is shared by the whole process, so it is restored before the result is
  // checked by its full path.
  ASSERT_TRUE(QDir::setCurrent(base));
  EXPECT_TRUE(ForceDirectoriesXL(QStringLiteral("r1/r2")));
  QDir::setCurrent(cwd);
  EXPECT_TRUE(DirectoryExistsXL(base + QStringLiteral("/r1/r2")));
  ::umask(oldMask);
}

TEST(LongPathFileUtils, RenameRefusesToReplace) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/a"), "a");
  TestEnv::writeFile(d + QStringLiteral("/b"), "b");
  // A taken target name gives 183, and both files must keep their content.
  EXPECT_EQ(RenameFileXL(d + QStringLiteral("/a"), d + QStringLiteral("/b"), faArchive), 183);
  EXPECT_EQ(TestEnv::readFile(d + QStringLiteral("/a")), "a");
  EXPECT_EQ(TestEnv::readFile(d + QStringLiteral("/b")), "b");
  EXPECT_EQ(MoveFileXL(d + QStringLiteral("/missing"), d + QStringLiteral("/c")), 2);

  // The third argument is the attribute word the file gets after the move. It holds faReadOnly
  // alone, so the archive bit has to go.
  EXPECT_EQ(RenameFileXL(d + QStringLiteral("/a"), d + QStringLiteral("/c"), faReadOnly), 0);
  EXPECT_FALSE(FileExistsXL(d + QStringLiteral("/a")));
  EXPECT_EQ(FileGetAttrXL(d + QStringLiteral("/c")), int(faReadOnly));  // archive cleared
  // Moved, but the attributes could not be set: the negated error.
  ASSERT_EQ(symlink("nowhere", QFile::encodeName(d + "/dangling").constData()), 0);
  // The link's target is missing, so setting the attributes fails with 2. The minus sign tells the
  // caller that the move itself was done.
  EXPECT_EQ(RenameFileXL(d + QStringLiteral("/dangling"), d + QStringLiteral("/moved"), 0), -2);
  EXPECT_TRUE(QFileInfo(d + QStringLiteral("/moved")).isSymLink());
  // Folders move too.
  QDir().mkpath(d + QStringLiteral("/f1/sub"));
  EXPECT_EQ(MoveFileXL(d + QStringLiteral("/f1"), d + QStringLiteral("/f2")), 0);
  EXPECT_TRUE(DirectoryExistsXL(d + QStringLiteral("/f2/sub")));
}

// A rename cannot cross file systems, so the file is copied and the source deleted. Time and mode
// have to be carried over explicitly.
TEST(LongPathFileUtils, MoveToAnotherFileSystemCopiesAndDeletes) {
  const QString d = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountSmallTmpfsIn(d, why);
  // An empty path means that nothing could be mounted, and why holds the reason.
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString src = d + QStringLiteral("/src");
  TestEnv::writeFile(src, "moving");
  // A tick is 100 ns, so this is 1.5 billion seconds after the Unix epoch. A copy that merely took
  // the current time would not match it.
  const FILETIME t = FILETIME::FromTicks(FileTimeUnixEpoch + 15000000000000000ULL, 5);
  ASSERT_EQ(SetFileTimesAt(src, nullptr, &t, true), 0u);
  chmod(QFile::encodeName(src).constData(), 0640);
  ASSERT_EQ(MoveFileXL(src, mnt + QStringLiteral("/dst")), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/dst")), "moving");
  FileStat st;
  ASSERT_EQ(StatPath(mnt + QStringLiteral("/dst"), false, st), 0u);
  EXPECT_EQ(st.LastWriteTime, t);
  EXPECT_EQ(st.Mode & 07777, 0640u);
  // Never over an existing name there either.
  TestEnv::writeFile(src, "again");
  EXPECT_EQ(MoveFileXL(src, mnt + QStringLiteral("/dst")), 183);
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/dst")), "moving");
  QDir().mkpath(d + QStringLiteral("/folder"));
  // Folders are not copied across: the call answers 17 and must not leave even an empty folder on
  // the other side.
  EXPECT_EQ(MoveFileXL(d + QStringLiteral("/folder"), mnt + QStringLiteral("/folder")), 17);
  EXPECT_EQ(QDir(mnt).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("dst")});
}

// On POSIX systems the permissions of the parent folder decide about deleting, so the refusal of
// read-only files and folders comes from these functions and not from the kernel.
TEST(LongPathFileUtils, DeletingHonoursReadOnly) {
  const QString d = TestEnv::makeTempDir();
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  ASSERT_EQ(FileSetAttrXL(f, faReadOnly), 0);
  // With false a read-only file is refused, with true it is deleted all the same.
  EXPECT_EQ(DeleteFileXL(f, false), 5);
  EXPECT_FALSE(TryDeleteFileXL(f, false));
  EXPECT_EQ(DeleteFileXL(f, true), 0);
  EXPECT_FALSE(FileExistsXL(f));
  EXPECT_EQ(DeleteFileXL(f, true), 2);
  // A missing file counts as success here, while DeleteFileXL reports it with 2.
  EXPECT_EQ(DeleteFileIfExistsXL(f, true), 0);

  const QString sub = d + QStringLiteral("/sub");
  QDir().mkpath(sub);
  // Without any write bit the folder counts as read-only. RemoveDirectoryXL refuses it,
  // DeleteDirXL with true removes it.
  chmod(QFile::encodeName(sub).constData(), 0555);
  EXPECT_EQ(RemoveDirectoryXL(sub), 5);
  EXPECT_EQ(DeleteDirXL(sub, true), 0);
  EXPECT_FALSE(DirectoryExistsXL(sub));
  QDir().mkpath(sub + QStringLiteral("/inner"));
  // A folder that is not empty gives 145 and keeps its content, which the junction check below
  // relies on.
  EXPECT_EQ(RemoveDirectoryXL(sub), 145);
  // A junction goes as the link; its target stays.
  ASSERT_EQ(CreateJunctionXL(d + QStringLiteral("/j"), sub), 0);
  EXPECT_TRUE(IsReparsePointXL(d + QStringLiteral("/j")));
  EXPECT_TRUE(DirectoryExistsXL(d + QStringLiteral("/j"), false));
  EXPECT_EQ(RemoveDirectoryXL(d + QStringLiteral("/j")), 0);
  EXPECT_TRUE(DirectoryExistsXL(sub + QStringLiteral("/inner")));
  TestEnv::writeFile(d + QStringLiteral("/plain"), "x");
  // A plain file is not removed as a folder; it has its own number, 267.
  EXPECT_EQ(RemoveDirectoryXL(d + QStringLiteral("/plain")), 267);
}

TEST(LongPathFileUtils, ExistenceAttributesAndTimes) {
  const QString d = TestEnv::makeTempDir();
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  ASSERT_EQ(symlink("nowhere", QFile::encodeName(d + "/dangling").constData()), 0);
  // With true the link is followed to its missing target, with false the link itself counts as the
  // file.
  EXPECT_FALSE(FileExistsXL(d + QStringLiteral("/dangling"), true));
  EXPECT_TRUE(FileExistsXL(d + QStringLiteral("/dangling"), false));
  EXPECT_FALSE(FileExistsXL(d));
  EXPECT_TRUE(DirectoryExistsXL(d));
  EXPECT_TRUE(PathMissingXL(d + QStringLiteral("/none")));
  EXPECT_FALSE(DirectoryIsEmptyXL(d));

  // The directory bit of a new word is ignored; only settable bits go.
  EXPECT_EQ(FileSetAttrXL(f, faDirectory | faReadOnly | faArchive), 0);
  EXPECT_EQ(FileGetAttrXL(f), int(faReadOnly | faArchive));
  EXPECT_EQ(ChangeFileAttrXL(f, faReadOnly, true, true), 0);
  // -1 stands for failure, as 0 would be a valid attribute word.
  EXPECT_EQ(FileGetAttrXL(d + QStringLiteral("/none")), -1);

  const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
  EXPECT_EQ(FileDateTimeOrDefaultXL(d + QStringLiteral("/none"), fallback), fallback);
  EXPECT_EQ(FileDateTimeOrDefaultXL(f, fallback), FileDateTimeXL(f));
  // Packed DOS date and time: years since 1980 from bit 25, month from bit 21, day from bit 16 and
  // the time below. 30, 1 and 1 give the first day of 2010 at midnight.
  EXPECT_EQ(SetDosFileTimeXL(f, int(uint32_t(30) << 25 | 1 << 21 | 1 << 16), true), 0);
  EXPECT_EQ(FileDateTimeXL(f), QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
  EXPECT_TRUE(DirDateTimeXL(d).isValid());

  TFileTimestamps ts = GetDirTimestampsXL(d);
  ASSERT_TRUE(ts.Valid);
  // 36000000000 ticks of 100 ns are one hour, so the new time surely differs from the present one.
  ts.LastWriteTime = FILETIME::FromTicks(ts.LastWriteTime.Ticks() - 36000000000ULL, 3);
  EXPECT_EQ(SetDirTimestampsXL(d, ts, true, false), 0);
  EXPECT_EQ(GetDirTimestampsXL(d).LastWriteTime, ts.LastWriteTime);
  EXPECT_EQ(SetDirTimestampsXL(QStringLiteral("/"), ts, true, true), 0);  // the root: nothing
  // The folder's timestamps are put on the file, whose last write time must then equal the
  // folder's.
  EXPECT_EQ(SetFileTimestampsXL(f, ts, true, true, true), 0);
  EXPECT_EQ(GetFileLastWriteTimeXL(f), ts.LastWriteTime);

  TFileInfo info;
  EXPECT_TRUE(ReadFileInfoXL(f, info));
  EXPECT_FALSE(ReadFileInfoXL(d, info));
  Win32FindData fd;
  EXPECT_TRUE(GetFindDataXL(f, fd));
  int error = -1;
  EXPECT_TRUE(CheckDirAccessXL(d, error));
  TSearchRec sr;
  EXPECT_EQ(FindFirstXL(d + QStringLiteral("/f*"), faAnyFile, sr), 0);
  EXPECT_EQ(sr.Name, QStringLiteral("f"));
  FindClose(sr);
}

TEST(LongPathFileUtils, CopiesThroughTheLongForms) {
  const QString d = TestEnv::makeTempDir();
  const QString src = d + QStringLiteral("/src"), dst = d + QStringLiteral("/dst");
  TestEnv::writeFile(src, "content");
  CopyFileWithTimeXL(src, dst, -1, 262144);
  EXPECT_EQ(TestEnv::readFile(dst), "content");
  EXPECT_EQ(GetFileLastWriteTimeXL(dst), GetFileLastWriteTimeXL(src));
  EXPECT_EQ(CopyFilePermissionsXL(src, dst), 0);
  EXPECT_EQ(CopyAltStreamsXL(src, dst), 0);
  // Unlike the calls that return a number, this one reports a missing source by an exception.
  EXPECT_THROW(CopyFileWithTimeXL(d + QStringLiteral("/none"), dst, -1, 262144), ECopyError);
  TestEnv::writeFile(d + QStringLiteral("/old.tmp"), "x");
  // Three days back puts the file clearly before the cutoff, which is the current time. The result
  // is the number of files deleted; src and dst do not match the mask.
  const QDateTime past = QDateTime::currentDateTime().addDays(-3);
  TFileTimestamps ts;
  ts.SetTimeStamps(past, past);
  ASSERT_EQ(SetFileTimestampsXL(d + QStringLiteral("/old.tmp"), ts, false, true, true), 0);
  EXPECT_EQ(DeleteFilesOlderThanXL(d, QStringLiteral("*.tmp"), QDateTime::currentDateTime()), 1);
}
