// The checks of the new-task wizard's steps, as tables without a window.

#include "WizardChecks.h"

#include "../foundation/FakeMachine.h"
#include "CvUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

using C = TWizardCheckCode;

namespace {

// A folder tree for the checks: <tmp>/data, <tmp>/data/x,
// <tmp>/data-backup; Root is the mount point that holds it.
struct Tree {
  // Base has no trailing slash. Root depends on the machine: it may be "/" or a separate mount
  // such as "/tmp".
  QString Base, Root;
  Tree() {
    Base = TestEnv::makeTempDir(QStringLiteral("wiz"));
    // mkpath makes the parents too, so "data/x" also gives "data".
    for (const char *d : {"data/x", "data-backup", "a/Work", "b/Work", "b/work2"})
      QDir(Base).mkpath(QLatin1String(d));
    Root = DriveOfPath(Base);
  }
  // t("data") gives "<Base>/data". The path need not exist; some cases name folders that were
  // never made.
  QString operator()(const char *Rel) const { return Base + QLatin1Char('/') + QLatin1String(Rel); }
};

// A path on another drive than the tree (the proc file system).
const QString OtherDrive = QStringLiteral("/proc/Work");

// Only the host and the folder are filled in; the cases vary nothing but the folder.
TFtpParams FtpDir(const QString &Dir) {
  TFtpParams p;
  p.Host = QStringLiteral("ftp.example.org");
  p.Directory = Dir;
  return p;
}

}  // namespace

// A destination must be given and must not be a root, on a drive as well as on an FTP server.
TEST(WizardChecks, Destination) {
  const Tree t;
  // With an empty Root the root cases below would test other paths than they claim to.
  ASSERT_FALSE(t.Root.isEmpty());
  struct Case {
    bool ftp;
    QString ftpText, ftpDir, dest;
    C expected;
  };
  // With ftp set, dest does not count: the third row has a usable folder there and still expects
  // NoDestination, because ftpText is empty. An FTP folder that is empty or "/" is the server's
  // root.
  const QList<Case> cases{
      {false, {}, {}, {}, C::NoDestination},
      {false, {}, {}, QStringLiteral("  "), C::NoDestination},
      {true, {}, QStringLiteral("backup"), t("data"), C::NoDestination},
      {true, QStringLiteral("ftp://h:21/"), {}, {}, C::RootDestination},
      {true, QStringLiteral("ftp://h:21/"), QStringLiteral("/"), {}, C::RootDestination},
      {true, QStringLiteral("ftp://h:21/backup"), QStringLiteral("backup"), {}, C::Ok},
      {false, {}, {}, t.Root, C::RootDestination},
      {false, {}, {}, t.Root + QStringLiteral("/"), C::RootDestination},
      {false, {}, {}, t("data-backup"), C::Ok},
      // A dated folder on the root is no root.
      {false, {}, {}, t.Root + QStringLiteral("/%date%"), C::Ok},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dest.toStdString() + " " + c.ftpDir.toStdString());
    const TWizardCheck r = CheckWizardDestination(c.ftp, c.ftpText, FtpDir(c.ftpDir), c.dest);
    EXPECT_EQ(r.Code, c.expected);
    // A message goes with each refusal, and Ok has none.
    EXPECT_EQ(r.Text.isEmpty(), c.expected == C::Ok);
  }
}

// Source and destination must not lie inside each other, in either direction. An FTP destination
// cannot overlap, even if dest names the source folder itself, and an empty list of sources is
// refused with or without FTP.
TEST(WizardChecks, SourcesAgainstTheDestination) {
  const Tree t;
  struct Case {
    QStringList dirs;
    bool ftp;
    QString dest;
    C expected;
  };
  const QList<Case> cases{
      {{}, false, t("data-backup"), C::NoSources},
      {{}, true, {}, C::NoSources},
      // Component by component: "data-backup" is not inside "data".
      {{t("data")}, false, t("data-backup"), C::Ok},
      {{t("data")}, false, t("data/backup"), C::Overlap},
      {{t("data")}, false, t("data"), C::Overlap},
      // The destination above a source.
      {{t("a/Work"), t("data/x")}, false, t("data"), C::Overlap},
      {{t("data/x")}, false, t("data") + QStringLiteral("/"), C::Overlap},
      // With placeholders: the fixed part lies in a source...
      {{t("data")}, false, t("data/%date%"), C::Overlap},
      // ... but a dated folder holds no source.
      {{t("data/x")}, false, t("data/%date%"), C::Ok},
      {{t("data")}, true, t("data"), C::Ok},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dest.toStdString() + " <- " + c.dirs.join(QLatin1Char(',')).toStdString());
    // Only the code is compared for the rows; the wording is checked once below.
    EXPECT_EQ(CheckWizardSources(c.dirs, c.ftp, c.dest).Code, c.expected);
  }
  EXPECT_EQ(CheckWizardSources({t("data")}, false, t("data/x")).Text,
            QStringLiteral("Overlapping of source and destination directories is not allowed!"));
}

// Each method sets its own conditions on the sources, the destination and the zip name. The rows
// change one condition at a time, so that the expected code has a single cause.
TEST(WizardChecks, Method) {
  const Tree t;
  // A folder below the root, so that rows using it cannot fail with DestIsDriveRoot.
  const QString dest = t("data-backup");
  struct Case {
    int method;
    QStringList dirs;
    bool ftp;
    QString dest, zip;
    C expected;
  };
  // OtherDrive ends in "Work" like "a/Work", so wmRoot reports the equal names, while wmOrigin
  // reports two drives for the same pair. Names are compared without regard to case: "Work" and
  // "work" clash, "Work" and "work2" do not. The root of a drive is refused only if a source lies
  // on that drive, so OtherDrive as the only source is accepted with t.Root. A zip name of blanks
  // counts as none.
  const QList<Case> cases{
      // Unique last folder names for the "root directory" methods.
      {wmRoot, {t("a/Work"), OtherDrive}, false, dest, {}, C::UniqueLastDirs},
      {wmZipRoot, {t("a/Work"), t("b/work")}, true, {}, {}, C::UniqueLastDirs},
      {wmRoot, {t("a/Work"), t("b/work2")}, false, dest, {}, C::Ok},
      {wmRoot, {t("a/Work")}, false, dest, {}, C::Ok},
      // One drive for the others, except per-drive methods.
      {wmOrigin, {t("a/Work"), OtherDrive}, false, dest, {}, C::SeveralDrives},
      {wmOneDir, {t("a/Work"), OtherDrive}, true, {}, {}, C::SeveralDrives},
      {wmZip, {t("a/Work"), OtherDrive}, false, dest, QStringLiteral("z"), C::SeveralDrives},
      {wmZipOrg, {t("a/Work"), OtherDrive}, false, dest, QStringLiteral("z"), C::SeveralDrives},
      {wmDrives, {t("a/Work"), OtherDrive}, false, dest, {}, C::Ok},
      {wmZipDir, {t("a/Work"), OtherDrive}, false, dest, QStringLiteral("z"), C::Ok},
      {wmOrigin, {t("a/Work"), t("b/work2")}, false, dest, {}, C::Ok},
      // The root of a source drive as destination.
      {wmOrigin, {t("a/Work")}, false, t.Root, {}, C::DestIsDriveRoot},
      {wmZip, {t("a/Work")}, false, t.Root, QStringLiteral("z"), C::DestIsDriveRoot},
      {wmOrigin, {OtherDrive}, false, t.Root, {}, C::Ok},
      {wmDrives, {t("a/Work")}, false, t.Root, {}, C::Ok},
      {wmZipOrg, {t("a/Work")}, false, t.Root, QStringLiteral("z"), C::Ok},
      {wmOrigin, {t("a/Work")}, false, t.Root + QStringLiteral("/Backup"), {}, C::Ok},
      {wmOrigin, {t("a/Work")}, true, {}, {}, C::Ok},
      // A zip name, except for one archive per root directory.
      {wmZip, {t("a/Work")}, false, dest, QStringLiteral("  "), C::NoZipName},
      {wmZipDir, {t("a/Work")}, true, {}, {}, C::NoZipName},
      {wmZipRoot, {t("a/Work")}, false, dest, {}, C::Ok},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("method %1, %2 -> %3")
                     .arg(c.method)
                     .arg(c.dirs.join(QLatin1Char(',')), c.dest)
                     .toStdString());
    EXPECT_EQ(CheckWizardMethod(c.method, c.dirs, c.ftp, c.dest, c.zip).Code, c.expected);
  }
  EXPECT_EQ(CheckWizardMethod(wmOrigin, {t("a/Work"), OtherDrive}, false, dest, {}).Text,
            QStringLiteral("If a task contains more than one source drive, you must use\r\neither "
                           "the method \"As separate files\" and \"Separate directories for "
                           "drives\"\r\nor \"Into zip archive(s)\" and \"Separated by drive and "
                           "subdirectory\"!"));
  // The fallback stays within its group, plain files or zip. Both fallbacks, wmDrives and
  // wmZipDir, are methods that the table accepts for sources on two drives.
  for (int m : {wmDrives, wmOrigin, wmOneDir, wmRoot}) EXPECT_EQ(FallbackMethod(m), wmDrives);
  for (int m : {wmZip, wmZipRoot, wmZipDir, wmZipOrg}) EXPECT_EQ(FallbackMethod(m), wmZipDir);
}

// A picked root is extended by "/Backup", other folders only lose their trailing slash, and the
// list refuses a folder it already has.
TEST(WizardChecks, PickedDestinationAndDirectoryList) {
  const Tree t;
  // If Root is "/", appending to it would give "//Backup", so it is left out and "/Backup" is
  // expected. A root such as "/tmp" gives "/tmp/Backup".
  EXPECT_EQ(WizardDestinationOf(t.Root, QString()),
            (t.Root == QLatin1String("/") ? QString() : t.Root) + QStringLiteral("/Backup"));
  EXPECT_EQ(WizardDestinationOf(t("data") + "/", QString()), t("data"));
  // A label of no mounted volume leaves the plain path.
  EXPECT_EQ(WizardDestinationOf(t("data"), QStringLiteral("NO-SUCH-LABEL")), t("data"));
  QString label;
  // No start folder can be given for a label whose volume is not mounted.
  EXPECT_TRUE(WizardDestinationStart(QStringLiteral(":NO-SUCH-LABEL:/x"), label).isEmpty());
  // The path is cut where the first placeholder begins, so "<Base>/data/%date%/x" starts the
  // dialog in "<Base>/data/".
  EXPECT_EQ(WizardDestinationStart(t("data") + "/%date%/x", label), t("data") + "/");

  QStringList dirs;
  EXPECT_TRUE(AddWizardDirectory(dirs, t("data")));
  // The trailing slash does not make it another folder: the call returns false and adds nothing,
  // which the size of 2 below confirms.
  EXPECT_FALSE(AddWizardDirectory(dirs, t("data") + "/"));
  // Names differ in case on Linux.
  EXPECT_TRUE(AddWizardDirectory(dirs, t("DATA")));
  EXPECT_EQ(dirs.size(), 2);
}

// Uses a described machine with one labelled volume, so the result does not depend on the drives
// of the computer that runs the test.
TEST(WizardChecks, VolumeLabelsStandForTheirMountPoints) {
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  m.Device(QStringLiteral("sdb1"),
           QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
                          "block/sdb/sdb1"),
           QStringLiteral("BACKUP"), QStringLiteral("1A2B-3C4D"), true);
  // The path that Mount returns is used from here on, in place of the literal mount point.
  const QString stick = m.Mount(QStringLiteral("/media/user/BACKUP"), QStringLiteral("vfat"),
                                QStringLiteral("/dev/sdb1"));
  // Comes after the mounts and the device have been described.
  m.Install();
  QDir(stick).mkpath(QStringLiteral("data/x"));

  // A folder picked on the labelled volume keeps the label form; its root
  // gets "Backup"; a folder elsewhere is a plain path.
  const QString label = QStringLiteral("BACKUP");
  EXPECT_EQ(WizardDestinationOf(stick + QStringLiteral("/daily/"), label),
            QStringLiteral(":BACKUP:/daily"));
  EXPECT_EQ(WizardDestinationOf(stick, label), QStringLiteral(":BACKUP:/Backup"));
  const QString elsewhere = TestEnv::makeTempDir(QStringLiteral("plain"));
  // The label is passed here as well, but the folder is not on that volume and so stays a plain
  // path.
  EXPECT_EQ(WizardDestinationOf(elsewhere, label), elsewhere);

  // The folder dialog starts on the mounted volume, the label remembered.
  QString found;
  // "backup" finds the volume "BACKUP", so case does not count in the search. The label is handed
  // back as it was typed, and the path ends before "%date%".
  EXPECT_EQ(WizardDestinationStart(QStringLiteral(":backup:/daily/%date%"), found),
            stick + QStringLiteral("/daily/"));
  EXPECT_EQ(found, QStringLiteral("backup"));

  // The checks see the folders behind the label.
  EXPECT_EQ(CheckWizardDestination(false, {}, {}, QStringLiteral(":BACKUP:/")).Code,
            C::RootDestination);
  // Here the destination lies inside the source; the next check has it the other way round.
  EXPECT_EQ(CheckWizardSources({stick + QStringLiteral("/data")}, false,
                               QStringLiteral(":BACKUP:/data/x"))
                .Code,
            C::Overlap);
  EXPECT_EQ(CheckWizardSources({stick + QStringLiteral("/data/x")}, false,
                               QStringLiteral(":BACKUP:/data"))
                .Code,
            C::Overlap);
  // ":BACKUP:/" is the root of the volume that also holds the source, which wmOrigin does not
  // allow.
  EXPECT_EQ(CheckWizardMethod(wmOrigin, {stick + QStringLiteral("/data")}, false,
                              QStringLiteral(":BACKUP:/"), {})
                .Code,
            C::DestIsDriveRoot);
}

// The folders come from the desktop's user-dirs file. Documents and Desktop have no entry in it
// and are expected under their default names.
TEST(WizardChecks, UserFoldersOfTheDesktop) {
  const QString home = QDir::homePath();
  QDir(home).mkpath(QStringLiteral("Documents"));
  QDir(home).mkpath(QStringLiteral("Bilder"));
  // Music switched off (the home folder), pictures elsewhere, videos missing.
  TestEnv::writeFile(home + "/.config/user-dirs.dirs",
                     "XDG_MUSIC_DIR=\"$HOME\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                     "XDG_VIDEOS_DIR=\"$HOME/Videos-missing\"\n");
  const QList<TWizardUserFolder> folders = WizardUserFolders();
  // The checks below use fixed indexes, so a wrong size has to end the test here.
  ASSERT_EQ(folders.size(), 7);
  EXPECT_STREQ(folders[0].Caption, "Documents");
  EXPECT_EQ(folders[0].Path, home + "/Documents");
  EXPECT_EQ(folders[1].Path, home + "/.config");
  // A folder that is switched off or missing keeps its place in the list with an empty path, so
  // the indexes behind it do not move.
  EXPECT_TRUE(folders[2].Path.isEmpty());
  EXPECT_EQ(folders[3].Path, home + "/Bilder");
  EXPECT_TRUE(folders[4].Path.isEmpty());
  EXPECT_EQ(folders[5].Path, home + "/Desktop");
  for (const TWizardUserFolder &f : folders)
    for (const char *none : {"Saved Games", "Favorites", "Contacts", "Links", "Searches"})
      EXPECT_STRNE(f.Caption, none);
  // Removed so that later tests using this home folder do not read these entries.
  QFile::remove(home + "/.config/user-dirs.dirs");
}
