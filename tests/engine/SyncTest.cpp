// Synchronisation of a local destination with its source: the three modes
// with tagged subdirectories, packed names, the trash, synchronisation
// copies, and sources that are missing, unreadable, not mounted or that
// change during the walk.

#include "EngineFixture.h"

#include "../foundation/FakeMachine.h"

#include "Trash.h"

#include <QFileInfo>

namespace {

struct SyncFixture : EngineFixture {
  SyncFixture() {
    Src = Dir + QStringLiteral("/src");
    Dst = Dir + QStringLiteral("/dst");
    QDir().mkpath(Src);
    QDir().mkpath(Dst);
    Task.SyncMode = 1;
    Task.SyncSec.DirPrefix = QStringLiteral("_");
    Task.SyncSec.FileSuffix = QStringLiteral("sync");
    Task.BakSec.DirPrefix = QStringLiteral("~");
    Task.BakSec.DirSuffix = QStringLiteral("bak");
    Task.BakSec.FileSuffix = QStringLiteral("bak");
  }

  // One synchronisation step of the entry, as the run makes it.
  bool Sync() {
    Entry.SPath = Src;
    NewJob();
    Job->BaseDir = Dst;
    Job->AddToMail = [this](const QString &Line) {
      Mail << Line;
      if (OnMail) OnMail(Line);
    };
    TBackupCounters c;
    const bool ok = Job->SyncLocalEntry(Entry, Src + u'/', Dst, c);
    Errors = c.ErrCount;
    Deleted = Job->SyncDeleted;
    return ok;
  }
  QString Tag(const QString &Sub) { return Src + u'/' + Sub + u'/'; }

  QString Src, Dst;
  QStringList Mail;
  std::function<void(const QString &)> OnMail;
  qint32 Errors = 0, Deleted = 0;
};

}  // namespace

TEST(Sync, AllFilesMirrorTheSource) {
  SyncFixture f;
  MakeTree(f.Src, {"keep.txt", "sub/keep.txt", "a.txt"});
  MakeTree(f.Dst, {"keep.txt", "gone.txt", "sub/keep.txt", "sub/gone.txt", "old/x.txt",
                   "old/deep/y.txt", "$TimeStamp.cvu", "VssBackupDoc.xml", "sub/Link.cvlink",
                   "sub/$TimeStamp.cvu", "a.txt.gz", "b.txt.gz"});
  // A link in the destination is removed as a link, never followed.
  const QString outside = f.Dir + QStringLiteral("/outside");
  MakeTree(outside, {"precious.txt"});
  ASSERT_TRUE(QFile::link(outside, f.Dst + QStringLiteral("/sub/elsewhere")));
  f.Task.Compress = true;
  f.Task.NoCompTypes = {QStringLiteral("TXT")};  // plain copies of text files stay valid

  EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(f.Dst),
            (QStringList{"$TimeStamp.cvu", "VssBackupDoc.xml", "a.txt.gz", "keep.txt", "sub/",
                         "sub/$TimeStamp.cvu", "sub/Link.cvlink", "sub/keep.txt"}));
  EXPECT_EQ(TreeOf(outside), QStringList{"precious.txt"});
  // gone.txt, b.txt.gz, sub/gone.txt, the link, and the two files of old/.
  EXPECT_EQ(f.Deleted, 6);
  EXPECT_EQ(f.Errors, 0);
  // Examined: four files at the top, three in sub/, the two of old/.
  EXPECT_EQ(f.Entry.SyncCount, 9u);
  EXPECT_TRUE(f.Mail.contains(QStringLiteral("    => Status: 6 files deleted")));
  EXPECT_TRUE(f.Mail.contains(QStringLiteral("  ->  Synchronize: ") + f.Dst));
  EXPECT_FALSE(f.Job->SyncErrors);

  // Nothing to do the second time.
  EXPECT_TRUE(f.Sync());
  EXPECT_EQ(f.Deleted, 0);
  EXPECT_EQ(f.Entry.SyncCount, 3u);
}

TEST(Sync, EmptiedFoldersGoWhenTheTaskSaysSo) {
  SyncFixture f;
  MakeTree(f.Src, {"sub/", "other/"});
  MakeTree(f.Dst, {"sub/gone.txt", "other/deeper/x.txt"});
  f.Task.EmptyDirs = true;
  EXPECT_TRUE(f.Sync());
  // sub/ was emptied and goes; deeper/ has no source and goes, other/ held
  // a folder and stays (the run's removal of empty folders takes it).
  EXPECT_EQ(TreeOf(f.Dst), QStringList{"other/"});
  f.Task.EmptyDirs = false;
  MakeTree(f.Dst, {"sub/gone.txt"});
  EXPECT_TRUE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"other/", "sub/"}));
}

TEST(Sync, DeletedFilesGoToTheTrash) {
  SyncFixture f;
  MakeTree(f.Src, {"keep.txt"});
  MakeTree(f.Dst, {"keep.txt", "gone.txt", "old/x.txt"});
  f.Task.UseRecycler = true;
  EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(f.Dst), QStringList{"keep.txt"});
  const QString trash = HomeTrashDir();
  ASSERT_TRUE(trash.startsWith(TestEnv::homeDir())) << trash.toStdString();
  EXPECT_EQ(TreeOf(trash + QStringLiteral("/files")),
            (QStringList{"gone.txt", "old/", "old/x.txt"}));
  EXPECT_TRUE(TestEnv::readFile(trash + QStringLiteral("/info/gone.txt.trashinfo"))
                  .contains(QFile::encodeName(f.Dst + QStringLiteral("/gone.txt"))));
  EXPECT_EQ(f.Deleted, 2);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("File was moved to Trash: \"gone.txt\"")));
}

TEST(Sync, SynchronisationCopiesInsteadOfDeletions) {
  SyncFixture f;
  MakeTree(f.Src, {"keep.txt"});
  MakeTree(f.Dst, {"keep.txt", "gone.txt", "old/x.txt"});
  f.Task.SyncFiles = true;
  EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"_old/", "_old/x.txt", "gone.sync.txt", "keep.txt"}));
  EXPECT_EQ(f.Deleted, 2);
  // A second run leaves the copies as they are.
  EXPECT_TRUE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"_old/", "_old/x.txt", "gone.sync.txt", "keep.txt"}));
  EXPECT_EQ(f.Deleted, 0);

  // In a folder of their own.
  MakeTree(f.Dst, {"later.txt"});
  f.Task.SyncSec.DirMode = sdSubDir;
  EXPECT_TRUE(f.Sync());
  EXPECT_TRUE(TreeOf(f.Dst).contains(QStringLiteral("_sync/later.sync.txt")));
  EXPECT_FALSE(QFile::exists(f.Dst + QStringLiteral("/later.txt")));
}

TEST(Sync, SecurityCopiesFollowTheirFile) {
  SyncFixture f;
  MakeTree(f.Src, {"d.txt", "e.txt"});
  MakeTree(f.Dst, {"d.txt", "d.bak.txt", "gone.txt", "gone.bak.txt", "~bak/e.bak.txt",
                   "~bak/gone2.bak.txt"});
  f.Task.BakFiles = true;
  EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
  // Copies in place are kept while their file exists; the copy folder is
  // no source folder and stays.
  EXPECT_EQ(TreeOf(f.Dst),
            (QStringList{"d.bak.txt", "d.txt", "~bak/", "~bak/e.bak.txt", "~bak/gone2.bak.txt"}));

  // With the copies in a folder, deleting a file deletes its copies there.
  f.Task.BakSec.DirMode = sdSubDir;
  MakeTree(f.Dst, {"e.txt", "e.bak.txt"});
  QFile::remove(f.Src + QStringLiteral("/e.txt"));
  EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"d.bak.txt", "d.txt", "~bak/", "~bak/gone2.bak.txt"}));
}

TEST(Sync, TaggedAndUntaggedSubtrees) {
  const QStringList dest{"t.txt",   "stale.txt",  "a/x.txt", "a/gone.txt",
                         "b/y.txt", "b/gone.txt", "c/z.txt", "$TimeStamp.cvu"};
  const auto run = [&](qint32 Mode, bool IncludeDirs) {
    SyncFixture f;
    MakeTree(f.Src, {"t.txt", "a/x.txt", "b/y.txt"});
    MakeTree(f.Dst, dest);
    f.Task.SyncMode = Mode;
    f.Entry.IncludeDirs = IncludeDirs;
    f.Entry.SubDirList.Add(f.Tag(IncludeDirs ? QStringLiteral("a") : QStringLiteral("b")));
    EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
    return TreeOf(f.Dst);
  };
  // Only a/ is backed up: its stale file goes; the top-level files and the
  // other folders are no part of the backup and stay.
  EXPECT_EQ(run(2, true), (QStringList{"$TimeStamp.cvu", "a/", "a/x.txt", "b/", "b/gone.txt",
                                       "b/y.txt", "c/", "c/z.txt", "stale.txt", "t.txt"}));
  // Mode 3 deletes what is no part of it (the time-stamp file excepted).
  EXPECT_EQ(run(3, true), (QStringList{"$TimeStamp.cvu", "a/", "a/x.txt"}));
  // All but b/: b/ stays in mode 2, goes in mode 3; c/ has no source.
  EXPECT_EQ(run(2, false), (QStringList{"$TimeStamp.cvu", "a/", "a/x.txt", "b/", "b/gone.txt",
                                        "b/y.txt", "t.txt"}));
  EXPECT_EQ(run(3, false), (QStringList{"$TimeStamp.cvu", "a/", "a/x.txt", "t.txt"}));
}

TEST(Sync, FilesThatNoLongerPassTheFilters) {
  for (const qint32 mode : {2, 3}) {
    SyncFixture f;
    MakeTree(f.Src, {"a.txt", "b.doc"});
    MakeTree(f.Dst, {"a.txt", "b.doc", "gone.doc", "gone.txt"});
    f.Task.SyncMode = mode;
    f.Entry.InclMode = buInclude;
    f.Entry.Include.Add(QStringLiteral("TXT"));
    EXPECT_TRUE(f.Sync());
    // Mode 2 keeps what it does not select; mode 3 deletes it.
    EXPECT_EQ(TreeOf(f.Dst),
              mode == 2 ? (QStringList{"a.txt", "b.doc", "gone.doc"}) : QStringList{"a.txt"})
        << mode;
  }
}

TEST(Sync, AMissingSourceDeletesNothing) {
  SyncFixture f;
  MakeTree(f.Dst, {"a.txt", "sub/b.txt"});
  QDir(f.Src).removeRecursively();
  f.Job->MayAsk = false;
  EXPECT_FALSE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"a.txt", "sub/", "sub/b.txt"}));
  EXPECT_EQ(f.Errors, 1);
  EXPECT_TRUE(f.Job->SyncErrors);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Synchronize - Directory \"") + f.Src +
                                   QStringLiteral("\" not found!")));
  EXPECT_TRUE(f.Mail.contains(QStringLiteral("  *** Synchronize - Directory \"") + f.Src +
                              QStringLiteral("\" not found!")));
}

// Only a source that is really missing lets its backup go: a source that
// cannot be looked at (a link loop here, an I/O error on a share alike)
// keeps its copy, plain or packed.
TEST(Sync, ASourceThatCannotBeLookedAtKeepsItsBackup) {
  const struct {
    const char *Name;
    bool Compress;
    const char *Source, *Copy, *Gone;
  } cases[] = {{"a plain copy", false, "x", "x", "gone"},
               {"a packed copy", true, "x", "x.gz", "gone.gz"},
               // A file of a type that is never packed, copied as it is.
               {"a copy of a packed file", true, "x.gz", "x.gz", "gone.gz"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SyncFixture f;
    f.Task.Compress = c.Compress;
    f.Task.NoCompTypes = {QStringLiteral("GZ")};
    const QString source = QLatin1String(c.Source);
    ASSERT_TRUE(QFile::link(source, f.Src + u'/' + source));
    MakeTree(f.Dst, {QLatin1String(c.Copy), QLatin1String(c.Gone)});
    EXPECT_TRUE(f.Sync()) << f.LogText().toStdString();
    EXPECT_EQ(TreeOf(f.Dst), QStringList{QLatin1String(c.Copy)});
    EXPECT_EQ(f.Deleted, 1);
  }
  SCOPED_TRACE("a folder, where links to folders count as folders");
  SyncFixture f;
  f.Task.UseJunctions = true;
  ASSERT_TRUE(QFile::link(QStringLiteral("d"), f.Src + QStringLiteral("/d")));
  MakeTree(f.Dst, {"d/inside.txt", "gone/inside.txt"});
  f.Sync();
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"d/", "d/inside.txt"})) << f.LogText().toStdString();
}

TEST(Sync, ASourceReplacedDuringTheWalkDeletesNothing) {
  SyncFixture f;
  MakeTree(f.Src, {"a.txt"});
  MakeTree(f.Dst, {"a.txt", "b.txt", "sub/c.txt"});
  // The stick is pulled after the checks: an empty folder is in its place.
  f.OnMail = [&](const QString &Line) {
    if (!Line.startsWith(QStringLiteral("  ->  Synchronize"))) return;
    ASSERT_TRUE(QDir().rename(f.Src, f.Dir + QStringLiteral("/pulled")));
    QDir().mkpath(f.Src);
  };
  EXPECT_FALSE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"a.txt", "b.txt", "sub/", "sub/c.txt"}));
  EXPECT_TRUE(f.Job->SyncErrors);
}

TEST(Sync, AnUnmountedSourceDeletesNothing) {
  SyncFixture f;
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  // The stick's mount point exists, empty, with nothing mounted on it.
  const QString point = f.Dir + QStringLiteral("/mnt/stick");
  QDir().mkpath(point);
  TestEnv::writeFile(m.Root + QStringLiteral("/etc/fstab"),
                     "LABEL=STICK " + QFile::encodeName(point) + " vfat noauto,user 0 0\n");
  m.Install();
  f.Src = point;
  MakeTree(f.Dst, {"a.txt", "sub/b.txt"});
  EXPECT_FALSE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"a.txt", "sub/", "sub/b.txt"}));
  EXPECT_EQ(f.Errors, 1);
}

// A destination that is the root of a mounted file system (a whole stick)
// is never synchronised: a typo there would empty the disk.
TEST(Sync, AMountRootIsNeverSynchronised) {
  SyncFixture f;
  // A mount table that lists the destination as the root of a file system.
  FakeMachine m;
  TestEnv::writeFile(m.Root + QStringLiteral("/mountinfo"),
                     "1 0 8:1 / / rw shared:1 - ext4 /dev/vda rw\n2 1 8:17 / " +
                         QFile::encodeName(f.Dst) + " rw shared:2 - ext4 /dev/sdb1 rw\n");
  VolumeSystem::SetCurrent(
      std::make_shared<VolumeSystem>(m.Root, m.Root + QStringLiteral("/mountinfo")));
  MakeTree(f.Dst, {"lost+found/", ".Trash-0/files/x", ".Trash/", "gone/x.txt"});
  MakeTree(f.Src, {"a.txt"});
  EXPECT_FALSE(f.Sync()) << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{".Trash-0/", ".Trash-0/files/", ".Trash-0/files/x",
                                        ".Trash/", "gone/", "gone/x.txt", "lost+found/"}));
  EXPECT_TRUE(f.LogText().contains(
      QStringLiteral("  *** The directory \"%1\" is the root of a mounted file system").arg(f.Dst)))
      << f.LogText().toStdString();
  EXPECT_EQ(f.Errors, 1);
}

TEST(Sync, UnreadableSourceAndUndeletableFiles) {
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        MakeTree(Fixture + QStringLiteral("/src"), {"a.txt", "locked/", "shut/"});
        MakeTree(Fixture + QStringLiteral("/dst"),
                 {"a.txt", "gone.txt", "locked/gone.txt", "shut/gone.txt"});
        MakeTree(Fixture + QStringLiteral("/closed"), {});
        MakeTree(Fixture + QStringLiteral("/dst2"), {"gone.txt"});
        // "locked" cannot be written by the user, "shut" (source) and
        // "closed" cannot be read.
        QFile::setPermissions(
            Fixture + QStringLiteral("/dst/locked"),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(Fixture + QStringLiteral("/src/shut"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(Fixture + QStringLiteral("/closed"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *d : {"/dst", "/dst/shut", "/dst2"})
          QFile::setPermissions(Fixture + QLatin1String(d), QFile::Permissions(0x7777));
        for (const char *f :
             {"/dst/a.txt", "/dst/gone.txt", "/dst/shut/gone.txt", "/dst2/gone.txt"})
          QFile::setPermissions(Fixture + QLatin1String(f), QFile::Permissions(0x6666));
      }))
    return;
  const QString fixture = TestEnv::unprivilegedFixture();
  SyncFixture f;
  f.Src = fixture + QStringLiteral("/src");
  f.Dst = fixture + QStringLiteral("/dst");
  EXPECT_FALSE(f.Sync());
  // The file that cannot be deleted and the folder whose source cannot be
  // read keep the files of the levels above them.
  EXPECT_EQ(TreeOf(f.Dst), (QStringList{"a.txt", "gone.txt", "locked/", "locked/gone.txt", "shut/",
                                        "shut/gone.txt"}));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Error deleting file: \"locked/gone.txt\"")))
      << f.LogText().toStdString();
  EXPECT_TRUE(
      f.Mail.contains(QStringLiteral("  *** Warning: There were errors during synchronization!")));

  // A source folder that cannot be read deletes nothing.
  f.Src = fixture + QStringLiteral("/closed");
  f.Dst = fixture + QStringLiteral("/dst2");
  EXPECT_FALSE(f.Sync());
  EXPECT_EQ(TreeOf(f.Dst), QStringList{"gone.txt"});
  EXPECT_EQ(f.Errors, 1);
}
