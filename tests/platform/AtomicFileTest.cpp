#include "AtomicFile.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t Umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

// A new file written without a name: nothing shows in the folder until the
// commit, an abandoned one leaves nothing, a committed one has its data and
// the mode a new file gets; whether the file system has O_TMPFILE or not.
TEST(AtomicFile, UnnamedNewFileAppearsOnlyWhenCommitted) {
  for (const bool sync : {false, true}) {
    const QString dir = TestEnv::makeTempDir();
    const QString target = dir + QStringLiteral("/new.bin");
    {
      AtomicFile f(target);
      f.SetUnnamed(true);
      ASSERT_EQ(f.Create(), 0u);
      ASSERT_EQ(f.WriteAll("abc", 3), 0u);
      if (f.TempPath().isEmpty()) {
        EXPECT_EQ(Entries(dir), QStringList());
      }
      // Abandoned: gone with the object.
    }
    EXPECT_EQ(Entries(dir), QStringList());
    AtomicFile f(target);
    f.SetUnnamed(true);
    ASSERT_EQ(f.Create(), 0u);
    ASSERT_EQ(f.WriteAll("hello", 5), 0u);
    ASSERT_EQ(f.Commit(sync), 0u);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("new.bin")});
    EXPECT_EQ(TestEnv::readFile(target), QByteArray("hello"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~Umask());
    EXPECT_EQ(st.st_nlink, 1u);
  }
}

// A name taken between Create and Commit is replaced by the complete file,
// as a named temporary file's rename replaces it, and no temporary entry
// stays behind.
TEST(AtomicFile, UnnamedFileReplacesWhatTookItsNameMeanwhile) {
  const QString dir = TestEnv::makeTempDir();
  const QString target = dir + QStringLiteral("/raced.bin");
  AtomicFile f(target);
  f.SetUnnamed(true);
  ASSERT_EQ(f.Create(), 0u);
  ASSERT_EQ(f.WriteAll("complete", 8), 0u);
  TestEnv::writeFile(target, "other");
  ASSERT_EQ(f.Commit(false), 0u);
  EXPECT_EQ(TestEnv::readFile(target), QByteArray("complete"));
  EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("raced.bin")});
}

// A new file that must not replace anything: a name taken between Create
// and Commit stays with the file that took it (the commit fails with 80 and
// nothing of the new file is left); with the name free the file takes it.
// Named and unnamed temporary files alike.
TEST(AtomicFile, NoReplaceLeavesWhatTookTheNameMeanwhile) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    const QString dir = TestEnv::makeTempDir();
    const QString target = dir + QStringLiteral("/new.bin");
    for (const bool raced : {true, false}) {
      {
        AtomicFile f(target);
        f.SetUnnamed(unnamed);
        f.SetNoReplace(true);
        ASSERT_EQ(f.CreateNew(), 0u);
        ASSERT_EQ(f.WriteAll("mine", 4), 0u);
        if (raced) TestEnv::writeFile(target, "theirs");
        EXPECT_EQ(f.Commit(false), raced ? 80u : 0u);
      }
      EXPECT_EQ(TestEnv::readFile(target), QByteArray(raced ? "theirs" : "mine"));
      EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("new.bin")});
      QFile::remove(target);
    }
  }
}

// A replacement has no name while it is written either: the old contents
// stay until the commit, which keeps their mode, and nothing else ever
// shows in the folder.
TEST(AtomicFile, UnnamedReplacementKeepsTheModeAndShowsNothingMeanwhile) {
  const QString dir = TestEnv::makeTempDir();
  const QString target = dir + QStringLiteral("/old.bin");
  TestEnv::writeFile(target, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  AtomicFile f(target);
  f.SetUnnamed(true);
  ASSERT_EQ(f.Create(), 0u);
  EXPECT_TRUE(f.TempPath().isEmpty());
  ASSERT_EQ(f.WriteAll("new", 3), 0u);
  EXPECT_EQ(TestEnv::readFile(target), QByteArray("old"));
  EXPECT_EQ(TestEnv::readFile(f.ReadablePath()), QByteArray("new"));
  EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("old.bin")});
  ASSERT_EQ(f.Commit(false), 0u);
  EXPECT_EQ(TestEnv::readFile(target), QByteArray("new"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("old.bin")});
}

// However the final name is spelt (extra slashes, "." and ".." parts, a
// folder name beginning with a dot, relative to the working folder), the
// file lands under the one name it means.
TEST(AtomicFile, FinalNameIsTakenAsTheFileItMeans) {
  const QString dir = TestEnv::makeTempDir();
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub/.hid")));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  const struct {
    QString spelt, meant;
  } cases[] = {
      {dir + "//sub///a", dir + "/sub/a"},       {dir + "/sub/./b", dir + "/sub/b"},
      {dir + "/sub/.hid/../c", dir + "/sub/c"},  {dir + "/sub/.hid/d", dir + "/sub/.hid/d"},
      {QStringLiteral("sub/e"), dir + "/sub/e"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.spelt.toStdString());
    for (const bool unnamed : {true, false}) {
      AtomicFile f(c.spelt);
      f.SetUnnamed(unnamed);
      ASSERT_EQ(f.Create(), 0u);
      ASSERT_EQ(f.WriteAll(unnamed ? "1" : "2", 1), 0u);
      ASSERT_EQ(f.Commit(false), 0u);
      EXPECT_EQ(TestEnv::readFile(c.meant), QByteArray(unnamed ? "1" : "2"));
    }
  }
  EXPECT_EQ(Entries(dir + "/sub"), (QStringList{".hid", "a", "b", "c", "e"}));
  EXPECT_EQ(Entries(dir + "/sub/.hid"), QStringList{"d"});
  QDir::setCurrent(previous);
}

// A temporary file left by a writer that was killed is removed by the next
// writer in its folder; one that a live writer holds stays, and so do names
// that only look alike.
TEST(AtomicFile, StaleTemporaryFilesGoWithTheNextWriterInTheFolder) {
  const QString dir = TestEnv::makeTempDir();
  const QString stale = dir + QStringLiteral("/.copy.bin.~cv0123456789abcdef.tmp");
  TestEnv::writeFile(stale, "left by a killed writer");
  const QStringList alike{QStringLiteral(".copy.bin.~cv0123456789ABCDEF.tmp"),
                          QStringLiteral(".copy.bin.~cv0123.tmp"),
                          QStringLiteral("copy.bin.~cv0123456789abcdef.tmp"),
                          QStringLiteral(".copy.bin.0123456789abcdef.tmp")};
  for (const QString &name : alike) TestEnv::writeFile(dir + QLatin1Char('/') + name, "user's");
  // A live writer's file (held by another open file description).
  AtomicFile live(dir + QStringLiteral("/live.bin"));
  ASSERT_EQ(live.Create(), 0u);
  ASSERT_FALSE(live.TempPath().isEmpty());
  EXPECT_TRUE(AtomicFile::IsTempName(QFile::encodeName(QFileInfo(live.TempPath()).fileName())));
  EXPECT_FALSE(QFile::exists(stale)) << "the first writer in the folder sweeps it";
  TestEnv::writeFile(stale, "left again");
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(AtomicFile::RemoveStaleTempFiles(fd), 1);
  ::close(fd);
  EXPECT_TRUE(QFile::exists(live.TempPath()));
  for (const QString &name : alike) EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + name));
  ASSERT_EQ(live.WriteAll("x", 1), 0u);
  ASSERT_EQ(live.Commit(false), 0u);
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/live.bin")), QByteArray("x"));
}

// A temporary name stays within the limit of a file name, whatever the
// length of the final one.
TEST(AtomicFile, LongestNamesGetATemporaryNameThatFits) {
  const QString dir = TestEnv::makeTempDir();
  const QString name = QString(120, QChar(0xE4));  // 240 bytes in UTF-8
  AtomicFile f(dir + QLatin1Char('/') + name);
  ASSERT_EQ(f.Create(), 0u);
  const QByteArray temp = QFile::encodeName(QFileInfo(f.TempPath()).fileName());
  EXPECT_LE(temp.size(), 255);
  EXPECT_TRUE(AtomicFile::IsTempName(temp));
  EXPECT_TRUE(QString::fromUtf8(temp).toUtf8() == temp) << "cut before a whole character";
  ASSERT_EQ(f.Commit(false), 0u);
  EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + name));
}

// A file kept private while written and renamed before its commit, named
// or not: 0600 until then, then the mode a new file gets (or that of the
// file it replaces); a folder in the new name's place is refused and the
// old name still holds.
TEST(AtomicFile, PrivateWhileWrittenAndRetargeted) {
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const QString dir = TestEnv::makeTempDir();
    const QString first = dir + QStringLiteral("/a.zip");
    const QString second = dir + QStringLiteral("/a.z01");
    const QString replaced = dir + QStringLiteral("/a.z02");
    TestEnv::writeFile(replaced, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), 0640), 0);
    QDir().mkpath(dir + QStringLiteral("/folder"));
    for (const QString &final : {second, replaced}) {
      AtomicFile f(first);
      f.SetUnnamed(unnamed);
      f.SetPrivateWhileWritten(true);
      ASSERT_EQ(f.Create(), 0u);
      ASSERT_EQ(f.WriteAll("abc", 3), 0u);
      struct stat st {};
      ASSERT_EQ(::fstat(f.Fd(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(f.Retarget(dir + QStringLiteral("/folder")), 5u);
      ASSERT_EQ(f.Retarget(final), 0u);
      ASSERT_EQ(f.Commit(), 0u);
      EXPECT_EQ(TestEnv::readFile(final), "abc");
      EXPECT_FALSE(QFile::exists(first));
      ASSERT_EQ(::stat(QFile::encodeName(final).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, final == replaced ? 0640u : 0666u & ~Umask());
    }
    EXPECT_EQ(Entries(dir), (QStringList{"a.z01", "a.z02", "folder"}));
  }
}

namespace {

constexpr char CommitChildEnv[] = "CV_ATOMIC_COMMIT_CHILD";

}  // namespace

// The child part of the test below: replaces the files "named.txt" and
// "unnamed.txt" in the folder the parent names, as a writer that flushes.
TEST(AtomicFile, ChildCommitsReplacements) {
  const QByteArray dir = qgetenv(CommitChildEnv);
  if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of the test below";
  for (const bool unnamed : {false, true}) {
    AtomicFile f(QFile::decodeName(dir) +
                 (unnamed ? QStringLiteral("/unnamed.txt") : QStringLiteral("/named.txt")));
    f.SetUnnamed(unnamed);
    ASSERT_EQ(f.Create(), 0u);
    ASSERT_EQ(f.WriteAll("new", 3), 0u);
    ASSERT_EQ(f.Commit(true), 0u);
  }
}

// A replacement that is flushed reaches the disk before it takes its name,
// and the name reaches the disk after: seen in the system calls, for a
// temporary name and for a file without one.
TEST(AtomicFile, AFlushedReplacementAndItsNameReachTheDisk) {
  if (!qgetenv(CommitChildEnv).isEmpty()) GTEST_SKIP() << "the child part";
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  const QString dir = TestEnv::makeTempDir();
  for (const char *name : {"/named.txt", "/unnamed.txt"})
    TestEnv::writeFile(dir + QLatin1String(name), "old");
  const QString trace = TestEnv::makeTempDir() + QStringLiteral("/trace");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(CommitChildEnv), dir);
  const TestEnv::RunResult r = TestEnv::runWith(
      env, QStringLiteral("strace"),
      {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-e"),
       QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat"),
       QStringLiteral("-o"), trace, QCoreApplication::applicationFilePath(),
       QStringLiteral("--gtest_filter=AtomicFile.ChildCommitsReplacements")});
  if (r.exitCode != 0 && !QFileInfo::exists(trace)) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
  ASSERT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.constData();
  const QString text = QString::fromUtf8(TestEnv::readFile(trace));
  const QStringList lines = text.split(u'\n');
  qsizetype from = 0;
  for (const char *name : {"named.txt", "unnamed.txt"}) {
    SCOPED_TRACE(name);
    // The call that gives the file its final name (by its path, or by its
    // name in the held folder).
    const QString quoted = QLatin1String(name) + u'"';
    qsizetype named = -1;
    for (qsizetype i = from; i < lines.size(); ++i)
      if ((lines[i].contains(QLatin1String("rename")) ||
           lines[i].contains(QLatin1String("link"))) &&
          (lines[i].contains(u'/' + quoted) || lines[i].contains(u'"' + quoted)))
        named = i;
    ASSERT_GE(named, 0) << text.toStdString();
    const auto flushed = [&](qsizetype From, qsizetype To, const QString &Path) {
      for (qsizetype i = From; i < To; ++i)
        if (lines[i].contains(QLatin1String("sync(")) && lines[i].contains(u'<' + Path))
          return true;
      return false;
    };
    EXPECT_TRUE(flushed(from, named, dir + u'/')) << text.toStdString();
    EXPECT_TRUE(flushed(named + 1, lines.size(), dir + u'>')) << text.toStdString();
    from = named + 1;
  }
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/named.txt")), "new");
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/unnamed.txt")), "new");
}
