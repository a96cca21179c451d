// The synchronisation of a backup folder with the device.
#include "CvDevicesTestHelpers.h"
#include "CvFileList.h"
#include "DeviceBackupRun.h"
#include "DeviceBackupSync.h"
#include "PathUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "Trash.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

// One entry of the list as the confirmation shows it.
struct Entry {
  TFileType Type;
  QString Name;
  bool Compressed;
  bool Zipped;
  // Compares all four fields, which EXPECT_EQ needs for whole lists of entries.
  bool operator==(const Entry &) const = default;
};

// Stands in the same namespace as Entry, so that GoogleTest finds it.
void PrintTo(const Entry &e, std::ostream *os) {
  *os << int(e.Type) << ":" << e.Name.toStdString() << (e.Compressed ? " C" : "")
      << (e.Zipped ? " Z" : "");
}

// Runs backups and synchronisations with the same Settings, so that a synchronisation looks at the
// folder the backup wrote and knows how its copies were compressed.
struct Sync {
  explicit Sync(PhoneFixture &Phone) : F(Phone) { Settings.Destination = F.Out + "/%device%"; }

  void Backup(const QStringList &Paths) {
    RecordingView view;
    TDeviceBackupRun run(*F.Device->Content(), "Phone", Settings, view);
    run.RunBackup(Indexes(Paths));
    // ASSERT_EQ leaves only this method; the test that called it goes on with the failure
    // recorded.
    ASSERT_EQ(run.Errors(), 0) << view.Lines.join('\n').toStdString();
  }
  QList<int> Indexes(const QStringList &Paths) {
    QList<int> indexes;
    for (const QString &p : Paths) indexes << F.Index(p);
    return indexes;
  }
  // Synchronises; Answer decides on the list (it may untick entries).
  bool Over(const QStringList &Paths, bool Trash,
            const std::function<bool(TFileTransferList &)> &Answer) {
    View.Lines.clear();
    Listed.clear();
    TDeviceBackupSync sync(*F.Device->Content(), "Phone", Settings, View);
    // Synchronize hands over its list before it deletes anything. The entries are noted first,
    // since Answer may untick some of them; its result then decides whether the deletion goes
    // ahead.
    const bool done =
        sync.Synchronize(Indexes(Paths), Trash, [&](TFileTransferList &List, int Count) {
          Candidates = Count;
          for (int i = 0; i < List.Count(); ++i) {
            const TFileTransferInfo *e = List.GetFileTransferInfo(i);
            Listed.push_back({e->FType, List.Strings(i), e->Compressed, e->ZipCompressed});
          }
          return Answer(List);
        });
    FilesDeleted = sync.FilesDeleted();
    DirsDeleted = sync.DirsDeleted();
    Errors = sync.Errors();
    return done;
  }
  PhoneFixture &F;
  TDeviceBackupSettings Settings;
  RecordingView View;
  std::vector<Entry> Listed;
  // Candidates is set only when the question is asked, so -1 means that it has not been asked so
  // far.
  int Candidates = -1, FilesDeleted = 0, DirsDeleted = 0, Errors = 0;
};

bool Yes(TFileTransferList &) { return true; }

}  // namespace

TEST(DeviceBackupSync, DeletesWhatTheDeviceNoLongerHasAndTheFoldersLeftEmpty) {
  PhoneFixture phone;
  Sync sync(phone);
  sync.Settings.Compress = true;
  sync.Backup({"Internal/DCIM"});
  const QString dcim = phone.Out + "/Phone/Internal/DCIM";
  writeFile(dcim + "/Gone/old.txt", "x");
  writeFile(dcim + "/Gone/Deeper/older.txt", "y");
  // Both files leave the device after the backup, and Open makes the device's tree show it. Their
  // copies are now without a counterpart, like the two files under Gone.
  QFile::remove(phone.Root.Path() + "/phone/Internal/DCIM/notes.txt");
  QFile::remove(phone.Root.Path() + "/phone/Internal/DCIM/Camera/photo.jpg");
  phone.Open();

  ASSERT_TRUE(sync.Over({"Internal/DCIM"}, false, Yes));
  // Counts the files only, while the list below has ten entries with its headings and folders.
  EXPECT_EQ(sync.Candidates, 4);
  // A compressed copy is listed under its device name with the flag set: notes.txt stands for
  // notes.txt.gz on disk. The first folder has its full path, those below it start with "./".
  EXPECT_EQ(sync.Listed, (std::vector<Entry>{
                             {ftTarget, "Phone <=>", false, false},
                             {ftRoot, ShortenPath(dcim, 50), false, false},
                             {ftDir, dcim, false, false},
                             {ftFile, "notes.txt", true, false},
                             {ftDir, "./Camera", false, false},
                             {ftFile, "photo.jpg", false, false},
                             {ftDir, "./Gone", false, false},
                             {ftFile, "old.txt", false, false},
                             {ftDir, "./Gone/Deeper", false, false},
                             {ftFile, "older.txt", false, false},
                         }));
  EXPECT_EQ(sync.FilesDeleted, 4);
  // Deeper goes first, which leaves Gone empty as well. Camera still holds clip.mp4 and stays.
  EXPECT_EQ(sync.DirsDeleted, 2);
  EXPECT_EQ(sync.Errors, 0);
  EXPECT_EQ(TreeOf(phone.Out).keys(), QStringList{"Phone/Internal/DCIM/Camera/clip.mp4"});
  EXPECT_EQ(FoldersOf(phone.Out), (QStringList{"Phone", "Phone/Internal", "Phone/Internal/DCIM",
                                               "Phone/Internal/DCIM/Camera"}));
  const QStringList &log = sync.View.Lines;
  EXPECT_TRUE(log.contains("  Directory is being scanned: " + dcim));
  EXPECT_TRUE(log.contains("    Marked for deletion: notes.txt"));
  // The deletion names the file as it is on disk, with .gz, while the line that marks it uses the
  // device name.
  EXPECT_TRUE(log.contains("    File was deleted: \"Internal/DCIM/notes.txt.gz\""));
  EXPECT_TRUE(log.contains("    Empty directory was deleted: \"DCIM/Gone/Deeper\""));
  EXPECT_TRUE(log.contains("  4 files deleted"));
  EXPECT_TRUE(log.contains("  2 directories deleted"));
}

TEST(DeviceBackupSync, UntickedFilesStayAndCancelKeepsEverything) {
  PhoneFixture phone;
  Sync sync(phone);
  sync.Backup({"Internal/DCIM"});
  const QString dcim = phone.Out + "/Phone/Internal/DCIM";
  writeFile(dcim + "/a.txt", "a");
  writeFile(dcim + "/b.txt", "b");
  EXPECT_FALSE(sync.Over({"Internal/DCIM"}, false, [](TFileTransferList &) { return false; }));
  EXPECT_TRUE(sync.View.Lines.contains("  Synchronization was canceled!"));
  EXPECT_TRUE(QFileInfo::exists(dcim + "/a.txt") && QFileInfo::exists(dcim + "/b.txt"));

  // Folders and headings are entries too, so the file is searched by its name and not by a fixed
  // index.
  ASSERT_TRUE(sync.Over({"Internal/DCIM"}, false, [](TFileTransferList &List) {
    for (int i = 0; i < List.Count(); ++i)
      if (List.Strings(i) == "a.txt") List.SetSelected(i, false);
    return true;
  }));
  EXPECT_TRUE(QFileInfo::exists(dcim + "/a.txt"));
  EXPECT_FALSE(QFileInfo::exists(dcim + "/b.txt"));
  // Only b.txt; the unticked a.txt is not counted.
  EXPECT_EQ(sync.FilesDeleted, 1);
}

TEST(DeviceBackupSync, CompressedCopiesAreFoundByTheirDeviceNames) {
  PhoneFixture phone;
  Sync sync(phone);
  sync.Settings.Compress = true;
  sync.Backup({"Internal/DCIM", "SD"});
  const QString dcim = phone.Out + "/Phone/Internal/DCIM";
  // Copies of earlier runs with other settings.
  writeFile(dcim + "/Camera/clip.mp4.zip", "z");
  writeFile(dcim + "/notes.txt", "plain");
  ASSERT_TRUE(sync.Over({"Internal/DCIM", "SD"}, false, Yes));
  // notes.txt.gz, photo.jpg and old.gz (a device file of that very name)
  // are current; the zip copy is not mapped back without "as zip"; the
  // plain notes.txt matches the device file.
  EXPECT_EQ(sync.Candidates, 1);
  std::vector<Entry> files;
  std::copy_if(sync.Listed.begin(), sync.Listed.end(), std::back_inserter(files),
               [](const Entry &e) { return e.Type == ftFile; });
  // Listed with its full name and no flags, because it is treated as a file of its own and not as
  // a copy of clip.mp4.
  EXPECT_EQ(files, (std::vector<Entry>{{ftFile, "clip.mp4.zip", false, false}}));
  // If .gz were simply taken off, the name would be "old", which the device does not have, and a
  // current copy would be deleted.
  EXPECT_TRUE(QFileInfo::exists(phone.Out + "/Phone/SD/Backup/old.gz"));
  EXPECT_TRUE(QFileInfo::exists(dcim + "/notes.txt"));

  // With "as zip" the same copy stands for clip.mp4.
  writeFile(dcim + "/Camera/clip.mp4.zip", "z");
  sync.Settings.ZipCompress = true;
  ASSERT_TRUE(sync.Over({"Internal/DCIM"}, false, Yes));
  // Taking off .zip gives clip.mp4, which the device has. notes.txt.gz from the first backup is
  // still there and counts as current too, although the setting is now zip.
  EXPECT_EQ(sync.Candidates, 0);
}

TEST(DeviceBackupSync, ToTheTrash) {
  PhoneFixture phone;
  Sync sync(phone);
  sync.Backup({"Internal/Music"});
  const QString music = phone.Out + "/Phone/Internal/Music";
  writeFile(music + "/deleted.mp3", "gone");
  ASSERT_TRUE(sync.Over({"Internal/Music"}, true, Yes));
  EXPECT_FALSE(QFileInfo::exists(music + "/deleted.mp3"));
  // Read back from the trash, which shows that the file was moved with its content and not
  // deleted.
  EXPECT_EQ(readFile(HomeTrashDir() + "/files/deleted.mp3"), "gone");
  EXPECT_TRUE(
      sync.View.Lines.contains("    File was moved to Trash: \"Internal/Music/deleted.mp3\""));
  // The empty folder of the device stays empty in the backup: removed.
  EXPECT_FALSE(QFileInfo::exists(music + "/empty"));
  EXPECT_TRUE(RecycleBinOffered(fsExt4));
  EXPECT_TRUE(RecycleBinOffered(fsBTRFS));
  EXPECT_FALSE(RecycleBinOffered(fsExtFat));
  EXPECT_FALSE(RecycleBinOffered(fsFat));
  EXPECT_FALSE(RecycleBinOffered(fsRemote));
}

TEST(DeviceBackupSync, AFolderThatCouldNotBeListedDeletesNothing) {
  // The extra text follows the keys of [Device], so it can open a section of its own.
  PhoneFixture phone("[Unlistable]\nInternal/DCIM/Camera=31\n");
  Sync sync(phone);
  const QString dcim = phone.Out + "/Phone/Internal/DCIM";
  // The backup of an earlier run, when the folder could still be read.
  writeFile(dcim + "/Camera/photo.jpg", "old copy");
  // Sub is not known to the device's tree at all, yet it lies below the unreadable folder and must
  // be spared with it.
  writeFile(dcim + "/Camera/Sub/deep.jpg", "old copy");
  writeFile(dcim + "/notes.txt", "notes");
  writeFile(dcim + "/stray.txt", "stray");
  ASSERT_TRUE(sync.Over({"Internal/DCIM"}, false, Yes));
  // The unreadable folder protects only what lies below it; the rest of DCIM is synchronised as
  // usual, and notes.txt has its device file.
  EXPECT_EQ(sync.Candidates, 1);  // stray.txt only
  EXPECT_TRUE(QFileInfo::exists(dcim + "/Camera/photo.jpg"));
  EXPECT_TRUE(QFileInfo::exists(dcim + "/Camera/Sub/deep.jpg"));
  EXPECT_FALSE(QFileInfo::exists(dcim + "/stray.txt"));
  // One message for Camera, none of its own for Sub.
  EXPECT_EQ(sync.View.Lines.filter("could not be read from the device").size(), 1)
      << sync.View.Lines.join('\n').toStdString();

  // A device whose tree was never read synchronises nothing at all.
  TPortableDevice *fresh = phone.Manager->GetDeviceByName("Phone");
  ASSERT_NE(fresh, nullptr);
  phone.Device = fresh;
  RecordingView view;
  TDeviceBackupSync unread(*fresh->Content(), "Phone", sync.Settings, view);
  bool asked = false;
  // Index 0 is given directly, since no path can be looked up in a tree that was not read. The
  // answer would be yes, so only a refusal before the question keeps the backup.
  EXPECT_FALSE(unread.Synchronize({0}, false, [&](TFileTransferList &, int) {
    asked = true;
    return true;
  }));
  EXPECT_FALSE(asked);
  EXPECT_TRUE(QFileInfo::exists(dcim + "/notes.txt"));
}

TEST(DeviceBackupSync, LinksAreDeletedAsLinksNeverFollowed) {
  PhoneFixture phone;
  Sync sync(phone);
  sync.Backup({"Internal/Music"});
  const QString music = phone.Out + "/Phone/Internal/Music";
  const QString outside = makeTempDir("outside");
  writeFile(outside + "/precious.txt", "keep");
  // One link to a folder and one to a file, because a walk through the backup could enter the
  // first and reach files outside it.
  ASSERT_TRUE(QFile::link(outside, music + "/linked-folder"));
  ASSERT_TRUE(QFile::link(outside + "/precious.txt", music + "/linked-file"));
  ASSERT_TRUE(sync.Over({"Internal/Music"}, false, Yes));
  // Each link counts as one file; precious.txt behind the folder link is not a candidate.
  EXPECT_EQ(sync.Candidates, 2);
  // isSymLink looks at the link itself, whereas exists would follow it to its target.
  EXPECT_FALSE(QFileInfo(music + "/linked-folder").isSymLink());
  EXPECT_FALSE(QFileInfo(music + "/linked-file").isSymLink());
  EXPECT_EQ(readFile(outside + "/precious.txt"), "keep");
}
