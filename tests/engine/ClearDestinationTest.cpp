// Clearing the destination before a full backup, and deleting the backup of
// a directory entry that the editor removes: what goes, what stays, and the
// folders no task may empty.

#include "EngineFixture.h"

#include "../foundation/FakeMachine.h"

#include "DeletionGuard.h"
#include "EntryBackupDelete.h"
#include "TimeStampFile.h"

#include <QFileInfo>

namespace {

struct ClearFixture : EngineFixture {
  ClearFixture() {
    Src = Dir + QStringLiteral("/src");
    Dst = Dir + QStringLiteral("/dst");
    MakeTree(Src, {"a.txt"});
    QDir().mkpath(Dst);
    Task.ClearDest = true;
    Entry.SPath = Src;
    Task.DirList = {Entry};
  }
  bool Clear(qint32 Index = 0, QString Source = {}, QString Dest = {}) {
    NewJob();
    Job->BaseDir = Dst;
    Job->AddToMail = [this](const QString &Line) { Mail << Line; };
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
  QFile::setPermissions(f.Dst + QStringLiteral("/shut"), QFile::ReadOwner | QFile::ExeOwner);
  const QString outside = f.Dir + QStringLiteral("/outside");
  MakeTree(outside, {"precious.txt"});
  ASSERT_TRUE(QFile::link(outside, f.Dst + QStringLiteral("/sub/elsewhere")));

  EXPECT_TRUE(f.Clear()) << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(f.Dst).isDir());
  EXPECT_EQ(TreeOf(f.Dst), QStringList());
  EXPECT_EQ(TreeOf(outside), QStringList{"precious.txt"});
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
  EXPECT_TRUE(f.Mail.filter(QStringLiteral("Contents of directory")).size() == 1);
}

TEST(ClearDestination, FoldersNoTaskMayEmpty) {
  ClearFixture f;
  MakeTree(f.Src, {"b.txt"});
  const auto refused = [&](const QString &Dest, const QString &Expected) {
    const QStringList before = TreeOf(Dest);
    f.Mail.clear();
    EXPECT_FALSE(f.Clear(0, f.Src, Dest));
    EXPECT_EQ(TreeOf(Dest), before) << Dest.toStdString();
    EXPECT_EQ(f.Errors, 1);
    EXPECT_TRUE(f.LogText().contains(Expected)) << Expected.toStdString();
    EXPECT_EQ(f.Mail.filter(QStringLiteral("  *** ") + Expected).size(), 1);
  };
  // The source itself, and a folder that holds it.
  refused(f.Src, QStringLiteral("The directory \"%1\" holds the source directory \"%1\" and is "
                                "not deleted")
                     .arg(f.Src));
  refused(f.Dir, QStringLiteral("The directory \"%1\" holds the source directory").arg(f.Dir));
  // The home folder (the test's own).
  refused(TestEnv::homeDir(),
          QStringLiteral("The directory \"%1\" holds the home folder and is not deleted")
              .arg(TestEnv::homeDir()));
  // The root of a mounted file system (as the mount table says).
  const QString stick = f.Dir + QStringLiteral("/stick");
  MakeTree(stick, {"data.txt"});
  FakeMachine m;
  TestEnv::writeFile(m.Root + QStringLiteral("/mountinfo"),
                     "1 0 8:1 / / rw shared:1 - ext4 /dev/vda rw\n2 1 8:17 / " +
                         QFile::encodeName(stick) + " rw shared:2 - vfat /dev/sdb1 rw\n");
  VolumeSystem::SetCurrent(
      std::make_shared<VolumeSystem>(m.Root, m.Root + QStringLiteral("/mountinfo")));
  refused(stick, QStringLiteral("The directory \"%1\" is the root of a mounted file system and "
                                "is not deleted")
                     .arg(stick));
  EXPECT_FALSE(DeletionRefusal(QStringLiteral("/"), {}).isEmpty());
  EXPECT_FALSE(DeletionRefusal(QStringLiteral("relative/dir"), {}).isEmpty());
  EXPECT_TRUE(DeletionRefusal(f.Dst, {f.Src}).isEmpty());
}

TEST(ClearDestination, OverlappingEntries) {
  ClearFixture f;
  MakeTree(f.Src, {"inner/c.txt"});
  MakeTree(f.Dst, {"old.txt"});
  const QString inner = f.Src + QStringLiteral("/inner");
  TExtensionList second;
  // The second entry's source below the first one's: cleared.
  second.SPath = inner;
  f.Task.DirList = {f.Entry, second};
  EXPECT_TRUE(f.Clear(1, inner));
  EXPECT_EQ(TreeOf(f.Dst), QStringList());
  // The first below the second: refused.
  MakeTree(f.Dst, {"old.txt"});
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
    QFile::remove(f.Dst + QStringLiteral("/") + QLatin1String(TimeStampFileName));
    if (c.Stamp.isValid()) WriteTimeStampFile(f.Dst, c.Stamp);
    MakeTree(f.Dst, {"old.txt"});
    EXPECT_TRUE(f.Clear());
    EXPECT_EQ(QFile::exists(f.Dst + QStringLiteral("/old.txt")), !c.Clears)
        << c.Stamp.toString().toStdString();
  }
}

TEST(ClearDestination, AFileThatStaysKeepsItsFolders) {
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        MakeTree(Fixture + QStringLiteral("/src"), {"a.txt"});
        MakeTree(Fixture + QStringLiteral("/dst"), {"a.txt", "sub/free.txt", "sub/locked/x.txt"});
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
  EXPECT_EQ(f.Errors, 1);
  EXPECT_TRUE(f.Mail.contains(
      QStringLiteral("  *** Error deleting contents of directory: \"%1\"").arg(f.Dst)));
  EXPECT_TRUE(f.LogText().contains(
      QStringLiteral("Error deleting file: \"%1/sub/locked/x.txt\"").arg(f.Dst)));
}

TEST(EntryBackupDelete, TheEntrysFolderGoesAndNothingElse) {
  ClearFixture f;
  f.Task.ClearDest = false;
  f.Task.Destination = f.Dst;
  f.Task.DestMode = 1;
  const TExtensionList &entry = f.Task.DirList.front();
  const TEntryBackupPlace place = EntryBackupPlace(f.Task, entry);
  EXPECT_TRUE(place.OfferDelete);
  EXPECT_EQ(place.BackupDir, MakeDestDir(1, f.Task.DriveId, f.Dst, f.Src));
  MakeTree(place.BackupDir, {"a.txt", "sub/b.txt"});
  MakeTree(f.Dst, {"other.txt"});

  TEntryBackupDeletion r = DeleteEntryBackup(f.Task, entry, nullptr);
  EXPECT_EQ(r.Status, TEntryBackupStatus::Deleted) << r.Message.toStdString();
  EXPECT_EQ(r.Count, 2);
  EXPECT_FALSE(QFileInfo::exists(place.BackupDir));
  EXPECT_TRUE(QFile::exists(f.Dst + QStringLiteral("/other.txt")));
  EXPECT_EQ(
      r.Message,
      QStringLiteral("Directory was deleted: \"%1\"\r\n2 files deleted").arg(place.BackupDir));
  // Nothing there any more.
  r = DeleteEntryBackup(f.Task, entry, nullptr);
  EXPECT_EQ(r.Status, TEntryBackupStatus::Deleted);
  EXPECT_TRUE(r.Message.endsWith(QStringLiteral("No files deleted")));

  // One folder for all entries: the entry's folder is the destination.
  f.Task.DestMode = 2;
  r = DeleteEntryBackup(f.Task, entry, nullptr);
  EXPECT_EQ(r.Status, TEntryBackupStatus::Refused);
  EXPECT_TRUE(QFile::exists(f.Dst + QStringLiteral("/other.txt")));

  // Zip methods and clearing tasks only ask; so does a source inside the
  // destination.
  f.Task.DestMode = 4;
  EXPECT_FALSE(EntryBackupPlace(f.Task, entry).OfferDelete);
  f.Task.DestMode = 1;
  f.Task.ClearDest = true;
  EXPECT_FALSE(EntryBackupPlace(f.Task, entry).OfferDelete);
  f.Task.ClearDest = false;
  f.Task.Destination = f.Dir;
  EXPECT_FALSE(EntryBackupPlace(f.Task, entry).OfferDelete);

  // A volume that is not there; nobody to ask for it.
  f.Task.Destination = QStringLiteral(":NOSUCHVOLUME:/backup");
  r = DeleteEntryBackup(f.Task, entry, nullptr);
  EXPECT_EQ(r.Status, TEntryBackupStatus::NotAvailable);
}
