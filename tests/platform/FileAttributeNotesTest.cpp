#include "ArchiveState.h"
#include "FileAttributeNotes.h"
#include "FileAttributes.h"
#include "FileStat.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Well after every file a test makes: all of them count as old enough.
int64_t Later() { return AttributeNotesNow() + 3600LL * 1000000000; }

FileStat StatOf(const QString &Path) {
  FileStat st;
  EXPECT_EQ(StatPath(Path, false, st), 0u);
  return st;
}

bool SetSystemBit(const QString &Path) {
  return ::setxattr(QFile::encodeName(Path).constData(), AttribXattrName, "0x00000004", 10, 0) == 0;
}

}  // namespace

// A folder's entries seen without the attribute xattr are not asked again
// while they stay as they were; the xattr set afterwards moves the change
// time, and the entry is asked again and its bit seen.
TEST(FileAttributeNotes, NotedEntriesAreNotAskedUntilTheyChange) {
  const QString dir = TestEnv::makeTempDir();
  const QString a = dir + QStringLiteral("/a.txt"), b = dir + QStringLiteral("/b.txt");
  TestEnv::writeFile(a, "alpha");
  TestEnv::writeFile(b, "beta");
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const FileStat before = StatOf(a);

  TAttributeNotes first(dir, {}, Later());
  EXPECT_FALSE(first.KnownWithout(before));
  EXPECT_EQ(AttributesFromStatAt(a, before, fd, "a.txt", nullptr, true, &first) & faSysFile, 0u);
  EXPECT_EQ(AttributesFromStatAt(b, StatOf(b), fd, "b.txt", nullptr, true, &first) & faSysFile, 0u);
  bool changed = false;
  const QByteArray kept = first.ToStore(true, changed);
  EXPECT_TRUE(changed);

  TAttributeNotes second(dir, kept, Later());
  EXPECT_TRUE(second.KnownWithout(before));
  EXPECT_TRUE(second.KnownWithout(StatOf(b)));
  if (!SetSystemBit(a)) GTEST_SKIP() << "no user xattrs here";
  // Asked with the status from before the change, the notes answer and the
  // file is not asked: its new xattr stays unseen (which shows no read).
  EXPECT_EQ(AttributesFromStatAt(a, before, fd, "a.txt", nullptr, true, &second) & faSysFile, 0u);
  // Its status now is another: asked, and the bit is there.
  const FileStat after = StatOf(a);
  EXPECT_FALSE(second.KnownWithout(after));
  EXPECT_NE(AttributesFromStatAt(a, after, fd, "a.txt", nullptr, true, &second) & faSysFile, 0u);
  // Found with the xattr, it is not noted; the other file, seen again, still is.
  EXPECT_EQ(AttributesFromStatAt(b, StatOf(b), fd, "b.txt", nullptr, true, &second) & faSysFile,
            0u);
  const QByteArray third = second.ToStore(true, changed);
  TAttributeNotes next(dir, third, Later());
  EXPECT_FALSE(next.KnownWithout(after));
  EXPECT_TRUE(next.KnownWithout(StatOf(b)));
  ::close(fd);
}

// Notes are never judged by the clock: an entry whose change time differs
// from the noted one in either direction (a change while the clock was set
// back gives an earlier one) is asked again. Entries that changed less than
// the margin before the walk, or after it (the clock set back since they
// changed), are not noted at all.
TEST(FileAttributeNotes, TheClockNeverMakesANoteHold) {
  const QString dir = TestEnv::makeTempDir();
  const QString a = dir + QStringLiteral("/a.txt");
  TestEnv::writeFile(a, "alpha");
  const FileStat st = StatOf(a);
  TAttributeNotes notes(dir, {}, Later());
  notes.NoteWithout(st);
  bool changed = false;
  TAttributeNotes kept(dir, notes.ToStore(true, changed), Later());
  ASSERT_TRUE(kept.KnownWithout(st));
  for (const int64_t shiftNs : {int64_t(-1000000000) * 86400, int64_t(-1), int64_t(1)}) {
    FileStat other = st;
    const int64_t ns = int64_t(st.ChangeTime.tv_sec) * 1000000000 + st.ChangeTime.tv_nsec + shiftNs;
    other.ChangeTime.tv_sec = ns / 1000000000;
    other.ChangeTime.tv_nsec = ns % 1000000000;
    EXPECT_FALSE(kept.KnownWithout(other)) << shiftNs;
  }
  FileStat elsewhere = st;
  elsewhere.Inode += 1;
  EXPECT_FALSE(kept.KnownWithout(elsewhere));

  const int64_t changedNs = int64_t(st.ChangeTime.tv_sec) * 1000000000 + st.ChangeTime.tv_nsec;
  for (const int64_t walkNs : {changedNs - int64_t(1000000000) * 3600, changedNs,
                               changedNs + TAttributeNotes::MarginNs - 1}) {
    TAttributeNotes recent(dir, {}, walkNs);
    recent.NoteWithout(st);
    const QByteArray none = recent.ToStore(true, changed);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(changed);
  }
}

// A walk through the whole tree keeps only what it saw (entries gone leave
// the notes); one that stopped early keeps the earlier notes as well.
// The store keeps the notes by tree, and forgets those of trees gone.
TEST(FileAttributeNotes, CompleteWalksPruneAndTheStoreKeepsThemByTree) {
  const QString dir = TestEnv::makeTempDir();
  const QString tree = dir + QStringLiteral("/tree");
  const QString a = tree + QStringLiteral("/a.txt"), b = tree + QStringLiteral("/b.txt");
  TestEnv::writeFile(a, "alpha");
  TestEnv::writeFile(b, "beta");
  const FileStat sa = StatOf(a), sb = StatOf(b);
  bool changed = false;
  TAttributeNotes both(tree, {}, Later());
  both.NoteWithout(sa);
  both.NoteWithout(sb);
  const QByteArray two = both.ToStore(true, changed);

  TAttributeNotes partial(tree, two, Later());
  partial.NoteWithout(sa);
  EXPECT_EQ(partial.ToStore(false, changed), two);
  EXPECT_FALSE(changed);
  const QByteArray one = partial.ToStore(true, changed);
  EXPECT_TRUE(changed);
  TAttributeNotes pruned(tree, one, Later());
  EXPECT_TRUE(pruned.KnownWithout(sa));
  EXPECT_FALSE(pruned.KnownWithout(sb));

  ArchiveStateStore store(dir + QStringLiteral("/settings/archive.db"));
  ASSERT_TRUE(store.Open()) << store.LastError().toStdString();
  EXPECT_TRUE(store.AttributeNotes(tree).isEmpty());
  ASSERT_TRUE(store.WriteAttributeNotes(tree, two));
  ASSERT_TRUE(store.WriteAttributeNotes(dir + QStringLiteral("/gone"), one));
  EXPECT_EQ(store.AttributeNotes(tree + QStringLiteral("/")), two);
  EXPECT_TRUE(store.AttributeNotes(dir).isEmpty());
  store.Prune();
  EXPECT_EQ(store.AttributeNotes(tree), two);
  EXPECT_TRUE(store.AttributeNotes(dir + QStringLiteral("/gone")).isEmpty());
  ASSERT_TRUE(store.WriteAttributeNotes(tree, {}));
  EXPECT_TRUE(store.AttributeNotes(tree).isEmpty());
}
