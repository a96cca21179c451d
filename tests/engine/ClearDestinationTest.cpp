// Clearing the destination before a full backup, and deleting the backup of
// a directory entry that the editor removes: what goes, what stays, and the
// folders no task may empty.

#include "EngineFixture.h"

#include "../foundation/FakeMachine.h"

#include "EntryBackupDelete.h"
#include "TimeStampFile.h"

#include <QFileInfo>

namespace {

// Gives the clearing tests a source holding a.txt, an existing empty destination and a task with
// ClearDest set. Clear() builds a new job for each call, so what a test reads from Job afterwards
// belongs to the last call, while Mail gathers lines over all calls until a test clears it.
struct ClearFixture : EngineFixture {
  ClearFixture() {
    Src = Dir + QStringLiteral("/src");
    Dst = Dir + QStringLiteral("/dst");
    MakeTree(Src, {"a.txt"});
    QDir().mkpath(Dst);
    Task.ClearDest = true;
    Entry.SPath = Src;
    // The list gets its own copy of Entry, so a test that moves Src later has to change DirList as
    // well.
    Task.DirList = {Entry};
  }
  // An empty Source or Dest stands for Src or Dst. BaseDir stays Dst even when another folder is
  // to be cleared.
  bool Clear(qint32 Index = 0, QString Source = {}, QString Dest = {}) {
    NewJob();
    Job->BaseDir = Dst;
    Job->AddToMail = [this](const QString &Line) { Mail << Line; };
    // Comes after BaseDir is set and before the clearing, because the archive bit test steers the
    // outcome by the time-stamp file it puts in Dst.
    Job->ReadLastFullTime();
    TBackupCounters c;
    const bool ok = Job->ClearDestination(Index, Source.isEmpty() ? Src : Source,
                                          Dest.isEmpty() ? Dst : Dest, c);
    Errors = c.ErrCount;
    return ok;
  }
  QString Src, Dst;
  QStringList Mail;
  qint32 Errors = 0;
};

}  // namespace

TEST(ClearDestination, EmptiesTheFolderAndNeverFollowsLinks) {
  ClearFixture f;
  MakeTree(f.Dst, {"x.txt", "ro.txt", "sub/y.txt", "sub/deep/z.txt", "shut/w.txt"});
  QFile::setPermissions(f.Dst + QStringLiteral("/ro.txt"), QFile::ReadOwner);
  // Without write permission on the folder an ordinary user cannot remove w.txt from it, so
  // clearing has to get past the folder's mode, not just the file's.
  QFile::setPermissions(f.Dst + QStringLiteral("/shut"), QFile::ReadOwner | QFile::ExeOwner);
  const QString outside = f.Dir + QStringLiteral("/outside");
  MakeTree(outside, {"precious.txt"});
  ASSERT_TRUE(QFile::link(outside, f.Dst + QStringLiteral("/sub/elsewhere")));

  EXPECT_TRUE(f.Clear()) << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(f.Dst).isDir());
  EXPECT_EQ(TreeOf(f.Dst), QStringList());
  EXPECT_EQ(TreeOf(outside), QStringList{"precious.txt"});
  // Five files and the link itself make six; the folders sub, sub/deep and shut are not counted.
  EXPECT_EQ(f.Job->DeletedCount, 6);
  EXPECT_EQ(f.Errors, 0);
  EXPECT_TRUE(f.LogText().contains(
      QStringLiteral("  ->  Contents of directory was deleted: \"%1\" (6 files)").arg(f.Dst)));
  EXPECT_TRUE(f.Mail.contains(
      QStringLiteral("  ->  Contents of directory was deleted: \"%1\"").arg(f.Dst)));

  // Only empty folders: they go, nothing is counted or reported.
  MakeTree(f.Dst, {"e1/", "e2/e3/"});
  EXPECT_TRUE(f.Clear());
  EXPECT_EQ(TreeOf(f.Dst), QStringList());
  EXPECT_EQ(f.Job->DeletedCount, 0);
  // The one line left is from the first call, since Mail was not cleared in between.
  EXPECT_TRUE(f.Mail.filter(QStringLiteral("Contents of directory")).size() == 1);
}

TEST(ClearDestination, FoldersNoTaskMayEmpty) {
  ClearFixture f;
  MakeTree(f.Src, {"b.txt"});
  // The message names the folder and the rule it meets.
  const auto refused = [&](const QString &Dest, const QString &Rule) {
    const QStringList before = TreeOf(Dest);
    // Without this the count of exactly one line below would include earlier refusals. The log is
    // not emptied, but the folder's name in the text tells the cases apart.
    f.Mail.clear();
    EXPECT_FALSE(f.Clear(0, f.Src, Dest));
    EXPECT_EQ(TreeOf(Dest), before) << Dest.toStdString();
    EXPECT_EQ(f.Errors, 1);
    const QString lead = QStringLiteral("The directory \"%1\" ").arg(Dest);
    EXPECT_TRUE(f.LogText().contains(lead + Rule)) << f.LogText().toStdString();
    EXPECT_EQ(f.Mail.filter(QStringLiteral("  *** ") + lead + Rule).size(), 1);
  };
  // The source itself, a folder inside it and a folder that holds it.
  refused(f.Src, QStringLiteral("is or holds the source"));
  MakeTree(f.Src, {"inner/c.txt"});
  refused(f.Src + QStringLiteral("/inner"), QStringLiteral("lies inside the source"));
  refused(f.Dir, QStringLiteral("is or holds the source"));
  // The home folder (the test's own).
  refused(TestEnv::homeDir(), QStringLiteral("is the home folder or holds it"));
  // The root of a mounted file system (as the mount table says).
  const QString stick = f.Dir + QStringLiteral("/stick");
  MakeTree(stick, {"data.txt"});
  FakeMachine m;
  // Nothing is really mounted: the second line of this table names stick as a mount point, and
  // that alone must be enough for the refusal.
  TestEnv::writeFile(m.Root + QStringLiteral("/mountinfo"),
                     "1 0 8:1 / / rw shared:1 - ext4 /dev/vda rw\n2 1 8:17 / " +
                         QFile::encodeName(stick) + " rw shared:2 - vfat /dev/sdb1 rw\n");
  VolumeSystem::SetCurrent(
      std::make_shared<VolumeSystem>(m.Root, m.Root + QStringLiteral("/mountinfo")));
  refused(stick, QStringLiteral("is the root of a mounted file system"));
}

TEST(ClearDestination, OverlappingEntries) {
  ClearFixture f;
  MakeTree(f.Src, {"inner/c.txt"});
  MakeTree(f.Dst, {"old.txt"});
  const QString inner = f.Src + QStringLiteral("/inner");
  TExtensionList second;
  // The second entry's source below the first one's: cleared.
  second.SPath = inner;
  // Index 1 below means the second entry is the one being cleared for, with the first entry's
  // source, Src, listed before it.
  f.Task.DirList = {f.Entry, second};
  EXPECT_TRUE(f.Clear(1, inner));
  EXPECT_EQ(TreeOf(f.Dst), QStringList());
  // The first below the second: refused.
  MakeTree(f.Dst, {"old.txt"});
  // The same two sources and the same destination as above; only the order differs, and it alone
  // turns the result into a refusal.
  f.Task.DirList = {second, f.Entry};
  EXPECT_FALSE(f.Clear(1, f.Src));
  EXPECT_EQ(TreeOf(f.Dst), QStringList{"old.txt"});
  EXPECT_TRUE(f.Mail.contains(
      QStringLiteral("  *** Overlapping directory was not deleted: \"%1\"").arg(f.Dst)));
}

TEST(ClearDestination, ArchiveBitTasksClearOnceADay) {
  ClearFixture f;
  f.Task.UseArch = true;
  const QDateTime now = QDateTime::currentDateTime();
  struct {
    QDateTime Stamp;
    bool Clears;
  } const cases[] = {{now, false}, {now.addDays(-1), true}, {QDateTime(), true}};
  for (const auto &c : cases) {
    // The first case clears nothing and so leaves its stamp behind; the case with an invalid time
    // must run with no stamp at all.
    QFile::remove(f.Dst + QStringLiteral("/") + QLatin1String(TimeStampFileName));
    if (c.Stamp.isValid()) WriteTimeStampFile(f.Dst, c.Stamp);
    MakeTree(f.Dst, {"old.txt"});
    // Skipping the clearing is a success too: with today's stamp old.txt stays, yet the result is
    // true.
    EXPECT_TRUE(f.Clear());
    EXPECT_EQ(QFile::exists(f.Dst + QStringLiteral("/old.txt")), !c.Clears)
        << c.Stamp.toString().toStdString();
  }
}

TEST(ClearDestination, AFileThatStaysKeepsItsFolders) {
  // The callback only builds the tree. When the call returns true this process is done with the
  // test; otherwise the checks below run on that tree.
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        MakeTree(Fixture + QStringLiteral("/src"), {"a.txt"});
        MakeTree(Fixture + QStringLiteral("/dst"), {"a.txt", "sub/free.txt", "sub/locked/x.txt"});
        // Qt's permission flags use one hex digit each for owner, user, group and other, so 0x7777
        // opens these two folders to everybody. sub/locked is left out, which is what keeps x.txt
        // from being deleted.
        for (const char *d : {"/dst", "/dst/sub"})
          QFile::setPermissions(Fixture + QLatin1String(d), QFile::Permissions(0x7777));
        for (const char *f : {"/dst/a.txt", "/dst/sub/free.txt"})
          QFile::setPermissions(Fixture + QLatin1String(f), QFile::Permissions(0x6666));
      }))
    return;
  const QString fixture = TestEnv::unprivilegedFixture();
  ClearFixture f;
  f.Src = fixture + QStringLiteral("/src");
  f.Dst = fixture + QStringLiteral("/dst");
  f.Task.DirList.front().SPath = f.Src;
  EXPECT_FALSE(f.Clear());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"sub/", "sub/locked/", "sub/locked/x.txt"}));
  // One error for x.txt alone: sub/locked and sub stay because they are not empty, and that is not
  // counted again.
  EXPECT_EQ(f.Errors, 1);
  EXPECT_TRUE(f.Mail.contains(
      QStringLiteral("  *** Error deleting contents of directory: \"%1\"").arg(f.Dst)));
  EXPECT_TRUE(f.LogText().contains(
      QStringLiteral("Error deleting file: \"%1/sub/locked/x.txt\"").arg(f.Dst)));
}

TEST(EntryBackupDelete, TheFolderGoesWithoutFollowingLinks) {
  ClearFixture f;
  const QString backup = f.Dst + QStringLiteral("/data");
  MakeTree(backup, {"a.txt", "sub/b.txt"});
  MakeTree(f.Dst, {"other.txt"});
  const QString outside = f.Dir + QStringLiteral("/outside");
  MakeTree(outside, {"precious.txt"});
  ASSERT_TRUE(QFile::link(outside, backup + QStringLiteral("/sub/elsewhere")));
  // Starts at a value no deletion can give, so a count that was never set would show.
  qint32 count = -1;
  QString error;
  EXPECT_TRUE(DeleteEntryBackupDir(backup, count, error)) << error.toStdString();
  // a.txt, sub/b.txt and the link; the folders are again left out.
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(QFileInfo::exists(backup));
  EXPECT_EQ(TreeOf(f.Dst), QStringList{"other.txt"});
  EXPECT_EQ(TreeOf(outside), QStringList{"precious.txt"});
  // Nothing there any more: nothing to delete.
  EXPECT_TRUE(DeleteEntryBackupDir(backup, count, error));
  // A missing folder counts as success, and count is set back to 0 instead of keeping the 3 from
  // before.
  EXPECT_EQ(count, 0);
  // The home folder is refused here too.
  EXPECT_FALSE(DeleteEntryBackupDir(TestEnv::homeDir(), count, error));
  EXPECT_EQ(error, QStringLiteral("The directory \"%1\" is the home folder or holds it: nothing "
                                  "is deleted in it")
                       .arg(TestEnv::homeDir()));
  EXPECT_TRUE(QFileInfo(f.Dst).isDir());
}
