// The backup run of the device program on simulated devices.
#include "CvDevicesTestHelpers.h"
#include "DeviceBackupRun.h"
#include "FileAttributes.h"
#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtilsContent.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <ostream>

// GoogleTest finds this by the argument's namespace, so it has to stand in the global one, where
// QString lives. Without it a failed comparison would not show the string as readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

// The modification time of device files added without one of their own. Tests add seconds to it:
// DeviceTime + 3600 is a file changed one hour later.
constexpr qint64 DeviceTime = 1600000000;

qint64 MTime(const QString &Path) {
  return QFileInfo(Path).fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch();
}

// Settings and Today last from one call of Over to the next, while each call makes a new run
// object. A test can thus change one setting between two runs and compare their results. Copied,
// Errors and the log lines belong to the latest run.
struct RunFixture {
  explicit RunFixture(PhoneFixture &Phone) : F(Phone) {
    Settings.Destination = F.Out + "/%device%";
  }
  // Runs over the device paths given; returns the log.
  QStringList Over(const QStringList &Paths) {
    // "<device>" stands for index 0, the device's own node, and is not looked up as a path.
    QList<int> selected;
    for (const QString &p : Paths) selected << (p == "<device>" ? 0 : F.Index(p));
    // Only the lines are cleared; LastDir and FileCount keep their last text until a run sets them
    // again.
    View.Lines.clear();
    TDeviceBackupRun run(*F.Device->Content(), "Phone", Settings, View);
    // An unset QDate is invalid, and the run then keeps its own clock. The lambda reads Today
    // through this, which outlives the local run object.
    if (Today.isValid()) run.Now = [this] { return QDateTime(Today, QTime(12, 0)); };
    run.RunBackup(selected);
    Copied = run.Copied();
    Errors = run.Errors();
    return View.Lines;
  }
  PhoneFixture &F;
  TDeviceBackupSettings Settings;
  RecordingView View;
  QDate Today;
  int Copied = 0, Errors = 0;
};

}  // namespace

TEST(DeviceBackupRun, CopiesTheSelectedFoldersWithTheirTreeAndLogsEachStep) {
  PhoneFixture phone;
  RunFixture backup(phone);
  const QStringList log = backup.Over({"Internal/DCIM", "Internal/Music"});
  const QString root = phone.Out + "/Phone/Internal";
  // Each selected folder gets a section with its own count. Subfolders come before the files of
  // the folder that holds them, so Camera is logged ahead of notes.txt.
  EXPECT_EQ(log, (QStringList{
                     "  Destination directory: " + root + "/DCIM",
                     "  Subdirectory: Internal/DCIM/Camera",
                     "    + Copied: clip.mp4",
                     "    + Copied: photo.jpg",
                     "  Subdirectory: Internal/DCIM",
                     "    + Copied: notes.txt",
                     "  ==> 3 files copied",
                     "  Destination directory: " + root + "/Music",
                     "  Subdirectory: Internal/Music/empty",
                     "  Subdirectory: Internal/Music",
                     "    + Copied: song.mp3",
                     "  ==> 1 file copied",
                 }));
  // The sum over both sections, 3 + 1.
  EXPECT_EQ(backup.Copied, 4);
  EXPECT_EQ(backup.Errors, 0);
  // The view keeps the last text it was given, so this is the count for Music and not the total of
  // 4.
  EXPECT_EQ(backup.View.FileCount, "1 file");
  const QMap<QString, QByteArray> tree = TreeOf(phone.Out);
  EXPECT_EQ(
      tree.keys(),
      (QStringList{"Phone/Internal/DCIM/Camera/clip.mp4", "Phone/Internal/DCIM/Camera/photo.jpg",
                   "Phone/Internal/DCIM/notes.txt", "Phone/Internal/Music/song.mp3"}));
  EXPECT_EQ(tree.value("Phone/Internal/DCIM/Camera/photo.jpg"), PatternBytes(300001));
  EXPECT_EQ(tree.value("Phone/Internal/DCIM/notes.txt"), "notes\n");
  // The empty folder is made too; every copy has the device file's time.
  EXPECT_TRUE(QFileInfo(root + "/Music/empty").isDir());
  EXPECT_EQ(MTime(root + "/DCIM/notes.txt"), DeviceTime);
  EXPECT_EQ(MTime(root + "/DCIM/Camera/photo.jpg"), DeviceTime);
}

TEST(DeviceBackupRun, GzipAndZipCopiesReadBackWithTheirTools) {
  if (!haveProgram("gzip") || !haveProgram("unzip")) GTEST_SKIP() << "gzip or unzip missing";
  PhoneFixture phone;
  RunFixture backup(phone);
  // Compress alone makes one gzip file for each device file and appends .gz to the full name:
  // notes.txt becomes notes.txt.gz.
  backup.Settings.Compress = true;
  backup.Over({"Internal/DCIM"});
  const QString dcim = phone.Out + "/Phone/Internal/DCIM";
  // photo.jpg and clip.mp4 are types not to compress: copied plainly.
  EXPECT_EQ(TreeOf(dcim).keys(),
            (QStringList{"Camera/clip.mp4", "Camera/photo.jpg", "notes.txt.gz"}));
  EXPECT_EQ(run("gzip", {"-dc", dcim + "/notes.txt.gz"}).out, "notes\n");

  // Compress stays set; ZipCompress changes the format. Now the types not to compress get an
  // archive as well.
  backup.Settings.ZipCompress = true;
  // Without the gzip copies of the first run out of the way, they would appear in the next list of
  // names.
  QDir(phone.Out).removeRecursively();
  backup.Over({"Internal/DCIM"});
  EXPECT_EQ(TreeOf(dcim).keys(),
            (QStringList{"Camera/clip.mp4.zip", "Camera/photo.jpg.zip", "notes.txt.zip"}));
  EXPECT_EQ(run("unzip", {"-p", dcim + "/notes.txt.zip"}).out, "notes\n");
  EXPECT_EQ(run("unzip", {"-p", dcim + "/Camera/photo.jpg.zip"}).out, PatternBytes(300001));
  // The type not to compress is stored, the other deflated.
  EXPECT_TRUE(run("unzip", {"-v", dcim + "/Camera/photo.jpg.zip"}).out.contains("Stored"));
  // unzip -v puts a level letter after the method, as in "Defl:N", so only the common start is
  // looked for.
  EXPECT_TRUE(run("unzip", {"-v", dcim + "/notes.txt.zip"}).out.contains("Defl"));
}

// The rules compare the time of the copy, here notes.txt.gz, with the time of the device file.
// Every copy takes over the device file's time, so an unchanged file compares as equal on the next
// run.
TEST(DeviceBackupRun, OverwriteRules) {
  PhoneFixture phone;
  RunFixture backup(phone);
  backup.Settings.Compress = true;
  backup.Over({"Internal/DCIM"});
  const QString notes = phone.Out + "/Phone/Internal/DCIM/notes.txt.gz";
  ASSERT_TRUE(QFileInfo::exists(notes));

  // A copy as old as the device file is current.
  QStringList log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    - Skipped: notes.txt")) << log.join('\n').toStdString();
  EXPECT_EQ(backup.Copied, 0);
  // "all existing files" copies it again.
  backup.Settings.Overwrite = orAll;
  log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    + Updated: notes.txt"));
  // A newer device file: "no existing files" keeps the copy, "when older"
  // replaces it.
  phone.Root.AddFile("phone/Internal/DCIM/notes.txt", "newer notes\n", DeviceTime + 3600);
  // The new time is seen only after the tree is read again.
  phone.Open();
  backup.Settings.Overwrite = orNone;
  log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    - Skipped: notes.txt"));
  // The copy still has the old time, so it was not merely logged as skipped but really left alone.
  EXPECT_EQ(MTime(notes), DeviceTime);
  // The copy of notes.txt has 1600000000 and the device file 1600003600, so it is older and
  // replaced. The photo has 1600000000 on both sides and is skipped.
  backup.Settings.Overwrite = orOlder;
  log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    + Updated: notes.txt"));
  EXPECT_TRUE(log.contains("    - Skipped: photo.jpg"));
  EXPECT_EQ(MTime(notes), DeviceTime + 3600);
}

TEST(DeviceBackupRun, AFailedCopyKeepsTheOldCopyAndIsCopiedNextTime) {
  PhoneFixture phone;
  RunFixture backup(phone);
  backup.Over({"Internal/DCIM"});
  const QString notes = phone.Out + "/Phone/Internal/DCIM/notes.txt";
  const QString photo = phone.Out + "/Phone/Internal/DCIM/Camera/photo.jpg";

  // Both files changed on the device; reading the photo breaks off, and
  // notes.txt is gone by the time it is read.
  phone.Root.AddFile("phone/Internal/DCIM/Camera/photo.jpg", PatternBytes(300001, 9),
                     DeviceTime + 60);
  phone.Root.AddFile("phone/Internal/DCIM/notes.txt", "changed\n", DeviceTime + 60);
  // Describes the same device folder again, now with a read fault for the photo; the files added
  // before stay in place.
  phone.Root.AddDevice("phone",
                       "[Device]\nName=Phone\nSerial=P1\nVendor=18D1\nProduct=4EE1\n[ReadFault]"
                       "\nInternal/DCIM/Camera/photo.jpg=1000\n");
  phone.Open();
  // Has to come after Open: the tree then still lists notes.txt and the run tries to read it.
  // Removed earlier, the file would not be listed and would give no error.
  QFile::remove(phone.Root.Path() + "/phone/Internal/DCIM/notes.txt");
  QStringList log = backup.Over({"Internal/DCIM"});
  EXPECT_EQ(backup.Errors, 2) << log.join('\n').toStdString();
  EXPECT_EQ(backup.Copied, 0);
  EXPECT_EQ(log.filter("  *** ").size(), 3);  // two files, then the count
  EXPECT_TRUE(log.contains("  *** 2 errors"));
  // The previous copies stand as they were, with their old times, and no
  // part of a new copy is left beside them.
  EXPECT_EQ(readFile(photo), PatternBytes(300001));
  EXPECT_EQ(MTime(photo), DeviceTime);
  EXPECT_EQ(readFile(notes), "notes\n");
  // The photo, the clip and notes.txt. TreeOf lists hidden files too, so a partial copy under a
  // dot name would make it four.
  EXPECT_EQ(TreeOf(phone.Out).size(), 3);

  // The device delivers again: the photo is older in the backup, so it is
  // copied.
  phone.Root.AddDevice("phone", "[Device]\nName=Phone\nSerial=P1\nVendor=18D1\nProduct=4EE1\n");
  phone.Open();
  log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    + Updated: photo.jpg")) << log.join('\n').toStdString();
  // notes.txt is still missing on the device, but the tree was read after its removal, so the run
  // no longer asks for it.
  EXPECT_EQ(backup.Errors, 0);
  EXPECT_EQ(readFile(photo), PatternBytes(300001, 9));
  EXPECT_EQ(MTime(photo), DeviceTime + 60);
}

TEST(DeviceBackupRun, TheDeviceNodeAStorageNodeAndAnEmptyDestination) {
  PhoneFixture phone;
  RunFixture backup(phone);
  // Without a placeholder here, the folder Phone in the log below comes from the name of the
  // device node itself.
  backup.Settings.Destination = phone.Out;
  // The device's own node: its children are storages, nothing is copied.
  QStringList log = backup.Over({"<device>"});
  EXPECT_EQ(log, (QStringList{"  Destination directory: " + phone.Out + "/Phone",
                              "  Subdirectory: Phone", "  ==> No files copied"}));
  EXPECT_TRUE(QFileInfo(phone.Out + "/Phone").isDir());
  // A storage: the whole storage below a folder of its name.
  backup.Over({"SD"});
  EXPECT_EQ(TreeOf(phone.Out + "/SD").keys(), QStringList{"Backup/old.gz"});
  // No selection; a destination that is no absolute path.
  EXPECT_EQ(backup.Over({}), QStringList{"No directory selected"});
  // An empty destination ends the run before the first folder: one error line, no "Destination
  // directory" line, and the error is counted.
  backup.Settings.Destination.clear();
  log = backup.Over({"SD"});
  EXPECT_EQ(log.size(), 1);
  EXPECT_TRUE(log.value(0).startsWith("  *** ")) << log.value(0).toStdString();
  EXPECT_EQ(backup.Errors, 1);
}

TEST(DeviceBackupRun, PlaceholdersFilterAndTimeSlot) {
  PhoneFixture phone;
  RunFixture backup(phone);
  backup.Today = QDate(2024, 3, 5);
  // Placeholder names ignore case, as %DEVICE% shows. For 5 March 2024 %date% gives 2024-03-05 and
  // %yaw% gives 2024-10, the year and the week: 5 March is day 65, and days 64 to 70 are the tenth
  // week.
  backup.Settings.Destination = phone.Out + "/%DEVICE%/%date%-%yaw%";
  backup.Settings.Filter.SetMode(fmInclude);
  // Two masks parted by a bar, compared without regard to case: photo.jpg passes through *.JPG,
  // notes.txt through *.txt, and clip.mp4 matches neither.
  backup.Settings.Filter.SetFilter("*.JPG|*.txt");
  QStringList log = backup.Over({"Internal/DCIM"});
  EXPECT_EQ(TreeOf(phone.Out).keys(),
            (QStringList{"Phone/2024-03-05-2024-10/Internal/DCIM/Camera/photo.jpg",
                         "Phone/2024-03-05-2024-10/Internal/DCIM/notes.txt"}));
  // A file outside the filter or the time slot leaves no trace.
  EXPECT_FALSE(log.join('\n').contains("clip.mp4"));
  backup.Settings.Filter.SetMode(fmOff);
  backup.Settings.TmPeriod.Mode = tmNewer;
  // The files date from 13 September, one day too early for this slot.
  backup.Settings.TmPeriod.Dat1 = QDate(2020, 9, 14);
  log = backup.Over({"Internal/DCIM"});
  // Files outside the slot are not reported as skipped either, so neither kind of line may appear.
  EXPECT_TRUE(log.filter("+ ").isEmpty() && log.filter("- ").isEmpty());
  backup.Settings.TmPeriod.Mode = tmSpan;
  backup.Settings.TmPeriod.Dat1 = QDate(2020, 9, 1);
  // The last day counts in full: a file of 12:26:40 on the 13th is still inside. The clip is
  // logged as copied, not updated, because the filter kept it out of the first run.
  backup.Settings.TmPeriod.Dat2 = QDate(2020, 9, 13);
  log = backup.Over({"Internal/DCIM"});
  EXPECT_TRUE(log.contains("    + Copied: clip.mp4"));
}

TEST(DeviceBackupRun, TheArchiveAttributeAlone) {
  PhoneFixture phone;
  RunFixture backup(phone);
  backup.Settings.ArchiveBit = true;
  backup.Over({"Internal/Music"});
  uint32_t attr = 0;
  // The result 0 means success; attr is worth testing only after that, hence the ASSERT.
  ASSERT_EQ(ReadFileAttributes(phone.Out + "/Phone/Internal/Music/song.mp3", false, attr), 0u);
  EXPECT_TRUE(attr & faArchive);
  EXPECT_FALSE(attr & faReadOnly);
}

namespace {

// A device whose names are no safe paths: the simulated phone with names
// given back the way a hostile or broken device could give them.
class HostileSession : public SimulatedDeviceSession {
 public:
  using SimulatedDeviceSession::SimulatedDeviceSession;
  // A folder on disk cannot hold names such as ".." or one with a slash, so the simulated files
  // carry words in their place. The base class lists them, then each object is recorded again
  // under its unchanged id with the words replaced. aSLASHDOTDOTSLASHDOTDOTSLASHb.txt becomes
  // a/../../b.txt.
  HRESULT EnumObjects(const QString &ParentId, QStringList &Children) override {
    const HRESULT hr = SimulatedDeviceSession::EnumObjects(ParentId, Children);
    for (const QString &id : Children) {
      TObjectInfo info;
      if (!Lookup(id, info)) continue;
      QString name = info.Name;
      name.replace("DOTDOT", "..").replace("SLASH", "/").replace("BACK", "\\");
      // Made from a QChar, because a "\0" literal would end at once and replace the word with
      // nothing.
      name.replace("NUL", QString(QChar(0)));
      // Compared as a whole name and after the replacements, so DOTDOT has already become ".." and
      // is not touched here.
      if (name == "DOT") name = ".";
      info.Name = info.OriginalName = name;
      Record(id, info);
    }
    return hr;
  }
};

// Leaves the listing to the ordinary simulated backend but opens every device as a HostileSession.
// The device id is ignored and the folder is fixed to "evil", so it serves a root with that one
// device only.
class HostileBackend : public DeviceBackend {
 public:
  explicit HostileBackend(const QString &Root) : FInner(Root), FRoot(Root) {}
  HRESULT ListDevices(QList<TDeviceListing> &Devices) override {
    const HRESULT hr = FInner.ListDevices(Devices);
    // The listing went through FInner, so this object's own list has to be filled here.
    FListed = Devices;
    return hr;
  }
  HRESULT OpenDevice(const QString &, const TDeviceClientInfo &Client,
                     std::shared_ptr<DeviceSession> &Session, QString &) override {
    Session = std::make_shared<HostileSession>(FRoot + "/evil", Client);
    return S_OK;
  }

 private:
  SimulatedDeviceBackend FInner;
  QString FRoot;
};

}  // namespace

TEST(DeviceBackupRun, NamesOfTheDeviceNeverLeaveTheDestination) {
  SimRoot root;
  root.AddDevice("evil", "[Device]\nName=DOTDOT\nSerial=E\n");
  root.AddFile("evil/S/DOTDOT/DOTDOT/escape.txt", "1");
  root.AddFile("evil/S/DOTDOT/aSLASHDOTDOTSLASHDOTDOTSLASHb.txt", "2");
  root.AddFile("evil/S/DOTDOT/DOT", "3");
  root.AddFile("evil/S/DOTDOT/xBACKyNULz", "4");
  TPortableDeviceManager manager(std::make_unique<HostileBackend>(root.Path()));
  TPortableDevice *device = manager.GetDevice(0);
  ASSERT_NE(device, nullptr);
  device->Content()->Refresh();
  // The destination lies one level below base, and the tree is later read from base. A file that
  // climbed out of "out" by one level would therefore show up in the comparison.
  const QString base = makeTempDir("hostile");
  const QString out = base + "/out";
  QDir().mkpath(out);
  TDeviceBackupSettings settings;
  settings.Destination = out + "/%device%";
  RecordingView view;
  // The device name is hostile as well: ".." takes the place of %device% and has to become a plain
  // folder name.
  TDeviceBackupRun run(*device->Content(), "..", settings, view);
  run.RunBackup({device->Content()->GetObjectIndexByPath("S")});
  // All four files are copied under changed names; none is refused.
  EXPECT_EQ(run.Copied(), 4) << view.Lines.join('\n').toStdString();
  // Everything below the destination, each name one component.
  EXPECT_EQ(TreeOf(base).keys(),
            (QStringList{"out/_../S/_../_.", "out/_../S/_../_../escape.txt",
                         "out/_../S/_../a_.._.._b.txt", "out/_../S/_../x_y_z"}));
}
