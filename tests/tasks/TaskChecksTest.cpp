/*
 * Exercises the checks a backup task passes before it is edited or run: sources against the backup
 * method, sources against the destination, destination syntax and risky options. Tests that depend
 * on drives first build a Drives object, which sets up a fake machine and holds the folders its
 * mounts live under; Entry then creates source folders there and Task wraps them into a model. The
 * check functions return a result with code, text and row, or a plain value, which is compared
 * with tables of cases. The Drives object has to come first in a test, since the entry paths are
 * built from its members.
 */
#include "TaskChecks.h"

#include "BackupDirEntries.h"

#include "../foundation/FakeMachine.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, and QString lives in the global namespace.
// Inside the unnamed namespace below it would not be found for that type.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Device path prefixes, to which the disk and partition names are appended, so the closing slash
// is needed. The second one runs through a USB controller, which is what sets the two sticks apart
// from the fixed disks.
const char *const Sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";
const char *const Usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";

// Three drives: c and d (fixed, d without label) and two USB sticks that
// both carry the label "PHOTOS".
struct Drives {
  // Registers a device before the mount that refers to it and calls Install last, once the whole
  // picture is complete. Tests must use the paths returned by Mount rather than the literals given
  // here.
  Drives() {
    m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
    m.Device(QStringLiteral("sda1"), QString::fromLatin1(Sata) + QStringLiteral("sda/sda1"),
             QStringLiteral("System"));
    c = m.Mount(QStringLiteral("/mnt/c"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"));
    // No label is passed for this partition; CommonSourceVolume relies on that to return an empty
    // name for d.
    m.Device(QStringLiteral("sdc1"), QString::fromLatin1(Sata) + QStringLiteral("sdc/sdc1"));
    d = m.Mount(QStringLiteral("/mnt/d"), QStringLiteral("xfs"), QStringLiteral("/dev/sdc1"));
    m.Device(QStringLiteral("sdb1"), QString::fromLatin1(Usb) + QStringLiteral("sdb/sdb1"),
             QStringLiteral("PHOTOS"), QStringLiteral("1A2B-3C4D"), true);
    usb1 = m.Mount(QStringLiteral("/media/u/PHOTOS"), QStringLiteral("vfat"),
                   QStringLiteral("/dev/sdb1"));
    // Same label as the first stick but another volume id and mount point, so the label alone
    // cannot tell the two apart.
    m.Device(QStringLiteral("sdd1"), QString::fromLatin1(Usb) + QStringLiteral("sdd/sdd1"),
             QStringLiteral("PHOTOS"), QStringLiteral("5E6F-7A8B"), true);
    usb2 = m.Mount(QStringLiteral("/media/u/PHOTOS1"), QStringLiteral("vfat"),
                   QStringLiteral("/dev/sdd1"));
    m.Install();
  }
  FakeMachine m;
  QString c, d, usb1, usb2;
};

// Really creates the folder on disk, because the checks work on paths that exist. Availability is
// set by hand, as no task file is read that could determine it.
TExtensionList Entry(const QString &Path, TSubDirMode Mode = sdmNormal,
                     const QString &Volume = QString()) {
  QDir().mkpath(Path);
  TExtensionList e(TTimePeriod(), Mode);
  e.VPath = e.SPath = Path;
  e.VName = Volume;
  e.IsAvailable = true;
  return e;
}

// Leaves all other fields at their defaults; a test that needs FTP sets BuFtp afterwards.
TBackupTaskModel Task(int DestMode, std::initializer_list<TExtensionList> Entries,
                      const QString &Destination = QString()) {
  TBackupTaskModel t;
  t.DestMode = DestMode;
  t.DirList.assign(Entries.begin(), Entries.end());
  t.Destination = Destination;
  return t;
}

}  // namespace

TEST(TaskChecks, UniqueLastFolderNamesForMethodsByRootDirectory) {
  Drives m;
  // The two last folder names differ only in case, so a clash here shows that the comparison
  // ignores case. The auto variable is an initializer list whose entries live as long as it does,
  // which lets the loop reuse it.
  const auto photos = {Entry(m.c + "/Data/Photos"), Entry(m.d + "/Backup/photos")};
  struct Case {
    int Mode;
    bool Passes;
  } cases[] = {{3, false}, {5, false}, {0, true}, {6, true}};
  for (const Case &c : cases) {
    TBackupTaskModel t = Task(c.Mode, photos);
    // An empty path with row -1 checks the task as it stands, without a pending change.
    const TTaskCheck check = CheckSourceForMethod(t, QString(), QString(), -1);
    EXPECT_EQ(check.Passed(), c.Passes) << c.Mode;
    if (!c.Passes) {
      EXPECT_EQ(check.Code, TTaskCheckCode::UniqueLastDirs);
      EXPECT_TRUE(check.Text.contains(QStringLiteral("\"Separated by root directory\"")));
    }
  }
  // A path about to be added or to replace a row.
  TBackupTaskModel t = Task(3, {Entry(m.c + "/Data/Photos"), Entry(m.c + "/Music")});
  // Row -1 means the path would be added: PHOTOS then meets Photos in row 0 and is refused.
  EXPECT_FALSE(CheckSourceForMethod(t, m.d + "/PHOTOS", QString(), -1).Passed());
  // Here the path would replace row 0, the only row with that name, so just Music is left to
  // compare with.
  EXPECT_TRUE(CheckSourceForMethod(t, m.d + "/Photos", QString(), 0).Passed());
  EXPECT_TRUE(CheckSourceForMethod(t, m.d + "/Video", QString(), -1).Passed());
  // Method 5 with a single entry has nothing to compare.
  EXPECT_FALSE(HasDuplicateLastDirs(Task(5, {Entry(m.c + "/A")})));
}

// Methods 1, 2, 4 and 7 need their sources on one drive, while 0 and 6 accept several.
TEST(TaskChecks, OneDriveForMethodsWithOneTree) {
  Drives m;
  const auto twoDrives = {Entry(m.c + "/Data"), Entry(m.d + "/Data2")};
  for (int mode = 0; mode < 8; ++mode) {
    // These two methods are judged by last folder names, which the test above covers.
    if (mode == 3 || mode == 5) continue;
    TBackupTaskModel t = Task(mode, twoDrives);
    const bool passes = mode == 0 || mode == 6;
    const TTaskCheck check = CheckSourceForMethod(t, QString(), QString(), -1);
    EXPECT_EQ(check.Passed(), passes) << mode;
    if (!passes) {
      EXPECT_EQ(check.Code, TTaskCheckCode::SeveralDrives);
      // The row reported is the first entry that leaves the drive of entry 0.
      EXPECT_EQ(check.Row, 1);
    }
  }
  // Two sticks with the label of the reference count as one drive; the
  // drive of a folder on the same mount does too.
  TBackupTaskModel sticks = Task(1, {Entry(m.usb1 + "/2023", sdmNormal, "PHOTOS"),
                                     Entry(m.usb2 + "/2024", sdmNormal, "photos")});
  EXPECT_TRUE(CheckSourceForMethod(sticks, QString(), QString(), -1).Passed());
  EXPECT_TRUE(SourcesOnOneDrive(sticks));
  TBackupTaskModel same = Task(4, {Entry(m.c + "/a"), Entry(m.c + "/b/c")});
  EXPECT_TRUE(CheckSourceForMethod(same, QString(), QString(), -1).Passed());
  // A new path on another drive, and the replacement of the only other row.
  EXPECT_FALSE(CheckSourceForMethod(same, m.d + "/x", QString(), -1).Passed());
  TBackupTaskModel one = Task(1, {Entry(m.c + "/a")});
  // Replacing row 0 leaves no other entry, so the new path may lie on any drive.
  EXPECT_TRUE(CheckSourceForMethod(one, m.d + "/x", QString(), 0).Passed());

  // Starts with a value other than the expected one, so that the last check proves the out
  // parameter was written. An empty source list counts as one drive and yields fsNotAvail.
  TFileSystem fs = fsNtfs;
  EXPECT_FALSE(SourcesOnOneDrive(Task(0, twoDrives), &fs));
  EXPECT_TRUE(SourcesOnOneDrive(Task(0, {}), &fs));
  EXPECT_EQ(fs, fsNotAvail);
}

// The root counts only if a source lies on that drive, the method is not 0 or 6, and the
// destination is a local folder. A trailing slash makes no difference.
TEST(TaskChecks, DestinationAtTheRootOfASourceDrive) {
  Drives m;
  struct Case {
    int Mode;
    QString Dest;
    bool Ftp;
    bool Root;
  } cases[] = {
      {1, m.c, false, true},  {1, m.c + "/", false, true}, {1, m.c + "/Backup", false, false},
      {0, m.c, false, false}, {6, m.c, false, false},      {1, m.c, true, false},
      {1, m.d, false, false},  // the root of a drive without sources
  };
  for (const Case &c : cases) {
    TBackupTaskModel t = Task(c.Mode, {Entry(m.c + "/Data")}, c.Dest);
    // With FTP on, the same path as in the first case is no longer taken for a local drive.
    t.BuFtp = c.Ftp;
    EXPECT_EQ(DestIsSourceDriveRoot(t), c.Root) << c.Mode << " " << c.Dest.toStdString();
  }
}

TEST(TaskChecks, SourcesAndDestinationOverlapByComponents) {
  Drives m;
  struct Case {
    const char *Name;
    // The method matters when the destination lies below a source: method 1 refuses it, 0 and 4
    // allow it. An identical folder is refused even with method 0.
    int Mode;
    QString Source;
    // An sdmFiles entry may lie inside the destination, where an sdmNormal entry in the same place
    // is an overlap.
    TSubDirMode SourceMode;
    QString Dest;
    TTaskCheckCode Code;
  } cases[] = {
      {"source in destination", 1, m.d + "/Backup/Old", sdmNormal, m.d + "/Backup",
       TTaskCheckCode::Overlap},
      {"files entry in destination", 1, m.d + "/Backup/Old", sdmFiles, m.d + "/Backup",
       TTaskCheckCode::Ok},
      {"destination in source, method 1", 1, m.d + "/Data", sdmNormal, m.d + "/Data/Backup",
       TTaskCheckCode::Overlap},
      {"destination in source, method 0", 0, m.d + "/Data", sdmNormal, m.d + "/Data/Backup",
       TTaskCheckCode::Ok},
      {"destination in source, method 4", 4, m.d + "/Data", sdmNormal, m.d + "/Data/Backup",
       TTaskCheckCode::Ok},
      {"same folder", 0, m.d + "/Data", sdmNormal, m.d + "/Data", TTaskCheckCode::Overlap},
      // A common text prefix is no overlap.
      {"prefix of a source", 1, m.d + "/Data", sdmNormal, m.d + "/Data2", TTaskCheckCode::Ok},
      {"prefix of the destination", 1, m.d + "/Backup2", sdmNormal, m.d + "/Backup",
       TTaskCheckCode::Ok},
      {"case differs", 1, m.d + "/data", sdmNormal, m.d + "/Data/x", TTaskCheckCode::Ok},
      {"no destination", 1, m.d + "/Data", sdmNormal, QString(), TTaskCheckCode::NoDestination},
  };
  for (const Case &c : cases) {
    // Entry creates the source folder as a side effect; the link test after the loop needs the
    // Data folder on d that these cases leave behind.
    TBackupTaskModel t = Task(c.Mode, {Entry(c.Source, c.SourceMode)}, c.Dest);
    const TTaskCheck check = CheckSourceAndDestination(t);
    EXPECT_EQ(int(check.Code), int(c.Code)) << c.Name;
    if (c.Code == TTaskCheckCode::Overlap) {
      EXPECT_EQ(
          check.Text,
          QStringLiteral("Overlapping of source and destination directories is not allowed!"));
      EXPECT_EQ(check.Row, 0);
    }
  }
  // A link to a source is that source.
  const QString link = m.c + "/link-to-data";
  // The destination is given through the link, so its text shares nothing with the source path.
  // Only resolving the link shows that Backup lies below Data.
  ASSERT_TRUE(QFile::link(m.d + "/Data", link));
  TBackupTaskModel viaLink = Task(1, {Entry(m.d + "/Data")}, link + "/Backup");
  EXPECT_EQ(CheckSourceAndDestination(viaLink).Code, TTaskCheckCode::Overlap);
  // Blanks and empty folder names of the destination are mended on the way.
  TBackupTaskModel spaced = Task(1, {Entry(m.c + "/Data")}, m.d + "/Backup //Daily ");
  EXPECT_TRUE(CheckSourceAndDestination(spaced).Passed());
  EXPECT_EQ(spaced.Destination, m.d + "/Backup/NewDir/Daily");
}

TEST(TaskChecks, SourcesAndFtpDestination) {
  // This task lacks a destination as well, so the result also shows that missing sources are
  // reported first.
  TBackupTaskModel none;
  EXPECT_EQ(CheckSourceAndDestination(none).Code, TTaskCheckCode::NoSources);
  TBackupTaskModel t = Task(0, {Entry(TestEnv::makeTempDir() + "/src")});
  t.BuFtp = true;
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  // A host without a user name is not enough. The local Destination stays empty throughout and is
  // not complained about while BuFtp is set.
  EXPECT_EQ(CheckSourceAndDestination(t).Code, TTaskCheckCode::FtpIncomplete);
  t.FtpPar.Username = QStringLiteral("backup");
  EXPECT_TRUE(CheckSourceAndDestination(t).Passed());
}

TEST(TaskChecks, NormalisedDestinations) {
  // Blanks at the end of a folder name are cut, and a name that is empty or only blanks becomes
  // NewDir, as in "/a/ /b". The double slash in front of a server and blanks within a volume name
  // stay. A relative path comes back unchanged, blank included.
  const struct {
    const char *In, *Out;
  } cases[] = {
      {"/Backup //Daily ", "/Backup/NewDir/Daily"},
      {"/Backup/", "/Backup"},
      {"/", "/"},
      {"/a  /b", "/a/b"},
      {"/a/ /b", "/a/NewDir/b"},
      {"//server/share /x ", "//server/share/x"},
      {":My Disk:/Backup /", ":My Disk:/Backup"},
      {"rel /x", "rel /x"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NormaliseDestinationPath(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(TaskChecks, LegalDestinations) {
  // The characters | and ? are refused, in a volume name as well as in a folder, while % passes
  // because placeholders use it. A leading colon needs a closing one. An empty text is legal here;
  // CheckSourceAndDestination is what reports a missing destination.
  const struct {
    const char *Text;
    bool Legal;
  } cases[] = {
      {"", true},
      {"/home/u/Backup", true},
      {"//nas/share/Backup", true},
      {":MyDisk:/Backup", true},
      {"/Back|up", false},
      {":My|Disk:/Backup", false},
      {"/a/b?c", false},
      {"/a/%date%", true},
      {":Unclosed/x", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsLegalDestination(QString::fromUtf8(c.Text)), c.Legal) << c.Text;
}

TEST(TaskChecks, ChecksBeforeARunInOrder) {
  Drives m;
  // Starts with several faults at once: a forbidden character and sources on two drives under
  // method 1. Each step below removes the fault just reported, so the next code shows the order of
  // the checks.
  TBackupTaskModel t = Task(1, {Entry(m.c + "/Data"), Entry(m.d + "/Other")}, m.c + "/Back|up");
  EXPECT_EQ(CheckTaskForRun(t).Code, TTaskCheckCode::IllegalDestination);
  // The drive root is reported before the two drives, which are still in the list.
  t.Destination = m.c;
  EXPECT_EQ(CheckTaskForRun(t).Code, TTaskCheckCode::DestIsSourceRoot);
  t.Destination = m.c + "/Backup";
  EXPECT_EQ(CheckTaskForRun(t).Code, TTaskCheckCode::SeveralDrives);
  // Method 0 accepts sources on several drives, so nothing is left to report.
  t.DestMode = 0;
  EXPECT_TRUE(CheckTaskForRun(t).Passed());
  TBackupTaskModel inside = Task(1, {Entry(m.c + "/Other")}, m.c + "/Other/Backup");
  EXPECT_EQ(CheckTaskForRun(inside).Code, TTaskCheckCode::Overlap);
}

TEST(TaskChecks, OverlappingEntries) {
  Drives m;
  // Row 0 is a normal entry and row 1 a files entry; the results below are these row numbers, or
  // -1 for no overlap.
  TBackupTaskModel t = Task(0, {Entry(m.c + "/Data"), Entry(m.c + "/Files", sdmFiles)});
  // A new files entry inside an existing entry: only the first direction.
  EXPECT_EQ(FindOverlappingEntry(t, m.c + "/Data/Sub", false, -1), -1);
  // With true, an existing entry above the new path counts too, so Data in row 0 is found.
  EXPECT_EQ(FindOverlappingEntry(t, m.c + "/Data/Sub", true, -1), 0);
  // A new folder that holds an existing normal entry; a files entry below
  // it counts only the other way round.
  EXPECT_EQ(FindOverlappingEntry(t, m.c, false, -1), 0);
  EXPECT_EQ(FindOverlappingEntry(t, m.c + "/Files/x", -1), 1);
  EXPECT_EQ(FindOverlappingEntry(t, m.c + "/Data", 0), -1);
  // "/Dat" is the beginning of "/Data" as text, but no folder above it, so names are compared
  // whole.
  EXPECT_EQ(FindOverlappingEntry(t, m.c + "/Dat", -1), -1);
}

TEST(TaskChecks, RiskyOptions) {
  TBackupTaskModel t;
  EXPECT_TRUE(RiskyOptionWarnings(t).isEmpty());
  // Stays set for the whole table below, so one warning is the least that a case there can give.
  t.DeleteFile = true;
  ASSERT_EQ(RiskyOptionWarnings(t).size(), 1);
  EXPECT_TRUE(RiskyOptionWarnings(t).at(0).startsWith(
      QStringLiteral("You selected the option \"Delete source files after backup\"!")));
  // Full, differential and incremental empty a separate-files destination.
  const struct {
    int Mode;
    // Use and Reset choose the index: neither gives 0, Reset alone 1, Use alone 2, both 3. Method
    // 4 yields 1 even with both set.
    bool Clear, Use, Reset;
    int Index;
    // The second warning is for emptying the destination. It needs Clear together with an
    // archive-bit option and a method with separate files, so {0, true, false, false} and method 4
    // stay at one.
    int Warnings;
  } cases[] = {{0, false, false, false, 0, 1}, {0, true, false, true, 1, 2},
               {1, true, true, false, 2, 2},   {3, true, true, true, 3, 2},
               {0, true, false, false, 0, 1},  {4, true, true, true, 1, 1}};
  for (const auto &c : cases) {
    t.DestMode = c.Mode;
    t.ClearDest = c.Clear;
    t.UseArch = c.Use;
    t.ArchBit = c.Reset;
    EXPECT_EQ(BackupModeIndex(t), c.Index);
    EXPECT_EQ(RiskyOptionWarnings(t).size(), c.Warnings);
  }
}

TEST(TaskChecks, CommonSourceVolume) {
  Drives m;
  EXPECT_EQ(CommonSourceVolume(Task(0, {})), QString());
  // The entries carry no volume name of their own, so the label must come from the mounted device.
  EXPECT_EQ(CommonSourceVolume(Task(0, {Entry(m.c + "/a"), Entry(m.c + "/b")})),
            QStringLiteral("System"));
  EXPECT_EQ(CommonSourceVolume(Task(0, {Entry(m.c + "/a"), Entry(m.d + "/b")})), QString());
  // One drive, but without a label, gives the same empty result as two drives.
  EXPECT_EQ(CommonSourceVolume(Task(0, {Entry(m.d + "/a")})), QString());
}
