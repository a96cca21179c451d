/*
 * Checks how drives, volume labels and destinations are resolved, mostly against a faked set of
 * devices and mounts. Tests that look up drives construct a Machine first, which installs the
 * fake, and then use the mount paths it hands back. Paths of the form ":LABEL:/x" are turned into
 * mount paths and back, and the results feed the checks of folder names, file systems, access and
 * log placeholders. Where the code would ask the user, a FakeInteraction records the question and
 * supplies the answer.
 */
#include "CvUtils.h"

#include "NetworkMount.h"
#include "WinDevUtils.h"
#include "WinNet.h"

#include "FakeInteraction.h"
#include "FakeMachine.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QString>
#include <ostream>

// Has to stay in the global namespace, where GoogleTest finds it through the argument type
// QString; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Device paths as Linux lists them, one through an ATA port and one through a USB port; the disk
// and partition names are appended.
const char *const Sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";
const char *const Usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";

// A machine with a labelled data disk, a labelled USB stick, and a disk
// without label.
struct Machine {
  // Describes all devices and mounts before Install. The paths returned by Mount are what the
  // tests compare with, so they do not repeat the folder names passed here.
  Machine() {
    m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
    m.Device(QStringLiteral("sda1"), QString::fromLatin1(Sata) + QStringLiteral("sda/sda1"),
             QStringLiteral("Data Disk"));
    data =
        m.Mount(QStringLiteral("/mnt/data"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"));
    m.Device(QStringLiteral("sdb1"), QString::fromLatin1(Usb) + QStringLiteral("sdb/sdb1"),
             QStringLiteral("BACKUP"), QStringLiteral("1A2B-3C4D"), true);
    stick = m.Mount(QStringLiteral("/media/user/BACKUP"), QStringLiteral("vfat"),
                    QStringLiteral("/dev/sdb1"));
    // No label is passed, so names for this drive have to come from its mount folder.
    m.Device(QStringLiteral("sdc1"), QString::fromLatin1(Sata) + QStringLiteral("sdc/sdc1"));
    plain =
        m.Mount(QStringLiteral("/srv/plain"), QStringLiteral("xfs"), QStringLiteral("/dev/sdc1"));
    m.Install();
  }
  FakeMachine m;
  QString data, stick, plain;
};

}  // namespace

TEST(CvUtilsDrives, VolumeLabelPaths) {
  Machine m;
  // Labels match regardless of case, and the label handed back keeps the spelling of the path. The
  // result is 1 for an expanded path, 0 for a path without label, and 2 for a missing volume or an
  // empty path.
  QString path = QStringLiteral(":backup:/daily/x"), label;
  EXPECT_EQ(ExpandVolumePath(path, label, false), 1);
  EXPECT_EQ(path, m.stick + QStringLiteral("/daily/x"));
  EXPECT_EQ(label, QStringLiteral("backup"));
  path = QStringLiteral(":OFFSITE:/daily");
  EXPECT_EQ(ExpandVolumePath(path, label, false), 2);
  // A path that cannot be resolved is left as it was.
  EXPECT_EQ(path, QStringLiteral(":OFFSITE:/daily"));
  path = m.data;
  EXPECT_EQ(ExpandVolumePath(path, label, true), 0);
  path.clear();
  EXPECT_EQ(ExpandVolumePath(path, label, true), 2);

  EXPECT_EQ(GetPathVolumeLabel(QStringLiteral(":BACKUP:/x")), QStringLiteral("BACKUP"));
  EXPECT_EQ(GetPathVolumeLabel(m.stick), QString());
  // A bare label becomes the mount folder with a closing slash.
  EXPECT_EQ(ResolveVolumePath(QStringLiteral(":BACKUP:"), false), m.stick + '/');
  EXPECT_EQ(ResolveVolumePath(QStringLiteral(":OFFSITE:/x"), false), QStringLiteral(":OFFSITE:/x"));
  EXPECT_TRUE(IsVolumePathAvailable(QStringLiteral(":BACKUP:/x")));
  // A path without label is reported as available, so true does not prove that the folder exists.
  // Only an unknown label or an empty path fails here.
  EXPECT_TRUE(IsVolumePathAvailable(QStringLiteral("/nowhere")));
  EXPECT_FALSE(IsVolumePathAvailable(QStringLiteral(":OFFSITE:/x")));
  EXPECT_FALSE(IsVolumePathAvailable(QString()));

  EXPECT_EQ(MakeVolumePath(m.data + QStringLiteral("/docs"), QStringLiteral("Data Disk")),
            QStringLiteral(":Data Disk:/docs"));
  EXPECT_EQ(MakeVolumePath(m.data + QStringLiteral("/docs"), QString()), m.data + "/docs");
  // A network path keeps its form even when a label is given.
  EXPECT_EQ(MakeVolumePath(QStringLiteral("//nas/share/x"), QStringLiteral("NAS")),
            QStringLiteral("//nas/share/x"));
}

TEST(CvUtilsDrives, AMissingMediumIsAskedFor) {
  Machine m;
  QStringList asked;
  // The callback tests the counter before lowering it: 1 answers the first question with retry, 0
  // answers the second with cancel.
  int answers = 1;
  FakeInteraction ui;
  ui.OnRetryMedium = [&](const QString &text) {
    asked << text;
    return answers-- > 0;
  };
  QString path = QStringLiteral(":OFFSITE:/daily"), label;
  EXPECT_EQ(ExpandVolumePath(path, label, true, &ui), 2);
  ASSERT_EQ(asked.size(), 2);  // Retry once, then Cancel
  EXPECT_EQ(asked[0], QStringLiteral("Volume \"OFFSITE\" not found!\r\nPlease insert medium!"));
  asked.clear();
  // The third argument decides whether to ask; with false, the interaction passed in stays unused.
  EXPECT_EQ(ExpandVolumePath(path, label, false, &ui), 2);
  EXPECT_TRUE(asked.isEmpty());
  // Nobody to ask: the medium counts as not inserted.
  EXPECT_EQ(ExpandVolumePath(path, label, true), 2);
}

TEST(CvUtilsDrives, ToggleVolumePath) {
  Machine m;
  QStringList errors;
  FakeInteraction ui;
  ui.OnShowPathError = [&](const QString &text) { errors << text; };
  EXPECT_EQ(ToggleVolumePath(m.stick + QStringLiteral("/daily"), &ui),
            QStringLiteral(":BACKUP:/daily"));
  EXPECT_EQ(ToggleVolumePath(QStringLiteral(":BACKUP:/daily"), &ui),
            m.stick + QStringLiteral("/daily"));
  EXPECT_TRUE(errors.isEmpty());
  // A drive without label cannot be written in label form: the result is empty and the user gets
  // one message.
  EXPECT_EQ(ToggleVolumePath(m.plain + QStringLiteral("/x"), &ui), QString());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QStringLiteral("No volume name available for ") + m.plain);
  // An unknown label also gives an empty result but adds no message, so the count stays at 1.
  EXPECT_EQ(ToggleVolumePath(QStringLiteral(":OFFSITE:/x"), &ui), QString());
  EXPECT_EQ(errors.size(), 1);
}

TEST(CvUtilsDrives, DestinationFoldersAndDriveNames) {
  Machine m;
  // The drive is the mount folder that holds the path, or server and share for a network path; a
  // relative path has none.
  EXPECT_EQ(DriveOfPath(m.data + QStringLiteral("/docs/letters")), m.data);
  EXPECT_EQ(DriveOfPath(QStringLiteral("//srv/share/x")), QStringLiteral("//srv/share"));
  EXPECT_EQ(DriveOfPath(QStringLiteral("relative/x")), QString());

  // The label takes the place of '?', or is appended when the pattern has none. Without a label
  // the last part of the mount folder is used. Network paths and plain names ignore the pattern.
  EXPECT_EQ(MakeDriveDirName(QStringLiteral("Drv?"), m.data), QStringLiteral("DrvData Disk/"));
  EXPECT_EQ(MakeDriveDirName(QStringLiteral("Lw"), m.stick), QStringLiteral("LwBACKUP/"));
  EXPECT_EQ(MakeDriveDirName(QStringLiteral("Drv?"), m.plain), QStringLiteral("Drvplain/"));
  EXPECT_EQ(MakeDriveDirName(QStringLiteral("Drv?"), QStringLiteral("//srv/share")),
            QStringLiteral("srv/share/"));
  EXPECT_EQ(MakeDriveDirName(QStringLiteral("Drv?"), QStringLiteral("name")),
            QStringLiteral("name/"));

  // The way back removes the text around '?'. A pattern without '?' gives an empty result, so
  // folder names made from such a pattern cannot be turned back into drive names.
  EXPECT_EQ(DriveLetterFromDir(QStringLiteral("DrvData Disk"), QStringLiteral("Drv?")),
            QStringLiteral("Data Disk"));
  EXPECT_EQ(DriveLetterFromDir(QStringLiteral("[plain]/"), QStringLiteral("[?]")),
            QStringLiteral("plain"));
  EXPECT_EQ(DriveLetterFromDir(QStringLiteral("Drvx"), QStringLiteral("Drv")), QString());
  EXPECT_EQ(DriveLetterFromDir(QStringLiteral("Dr"), QStringLiteral("Drv?")), QString());

  const QString source = m.data + QStringLiteral("/docs/letters");
  const QString dest = QStringLiteral("/backup");
  // The part below the mount folder, "docs/letters", follows the drive folder.
  EXPECT_EQ(MakeDestDir(TDestMethod::PerDrive, QStringLiteral("Drv?"), dest, source),
            QStringLiteral("/backup/DrvData Disk/docs/letters"));
  // A slash at the end of the destination is not doubled.
  EXPECT_EQ(MakeDestDir(TDestMethod::ZipPerRootFolder, QStringLiteral("Drv?"), dest + '/', source),
            QStringLiteral("/backup/DrvData Disk/docs/letters"));
  // The whole source path goes below the destination, less its leading slash.
  EXPECT_EQ(MakeDestDir(TDestMethod::FullPath, QStringLiteral("Drv?"), dest, source),
            QStringLiteral("/backup/") + source.mid(1));
  EXPECT_EQ(MakeDestDir(TDestMethod::OneFolder, QStringLiteral("Drv?"), dest, source),
            QStringLiteral("/backup/"));
  // Of the source path, just the last folder, "letters", is kept.
  EXPECT_EQ(MakeDestDir(TDestMethod::PerRootFolder, QStringLiteral("Drv?"), dest, source),
            QStringLiteral("/backup/letters"));
  EXPECT_EQ(MakeDestDir(TDestMethod::PerDrive, QStringLiteral("Drv?"), dest,
                        QStringLiteral("//srv/share/x")),
            QStringLiteral("/backup/srv/share/x"));
  // For the root of a drive nothing follows the drive folder, and the result ends with a slash.
  EXPECT_EQ(MakeDestDir(TDestMethod::PerDrive, QStringLiteral("Drv?"), dest, m.plain),
            QStringLiteral("/backup/Drvplain/"));

  EXPECT_EQ(GetRootDir(m.data + QStringLiteral("/docs")), m.data + '/');
  EXPECT_EQ(GetRootDir(QStringLiteral("//srv/share")), QStringLiteral("//srv/share/"));
  EXPECT_EQ(GetRootDir(QStringLiteral("docs")), QString());
  EXPECT_TRUE(IsRemovableDrive(m.stick + QStringLiteral("/x")));
  EXPECT_FALSE(IsRemovableDrive(m.data));
  // No such mount is set up in Machine, yet a path below "/media/user" still counts as removable.
  EXPECT_TRUE(IsRemovableDrive(QStringLiteral("/media/user/NOSTICK-4711")));
}

TEST(CvUtilsDrives, SourceFolderReplacedByRule) {
  // The rule reads "old=new"; the slash at its end must not be doubled in the result.
  const QString rule = QStringLiteral("/media/old=/media/new/");
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/media/old/x/y"), rule),
            QStringLiteral("/media/new/x/y"));
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/media/old"), rule), QStringLiteral("/media/new"));
  // Whole folder names are compared, so "/media/older" does not match "/media/old".
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/media/older/x"), rule),
            QStringLiteral("/media/older/x"));
  // A rule with nothing after '=' leaves the path alone, as does a text without '='.
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/media/old/x"), QStringLiteral("/media/old=")),
            QStringLiteral("/media/old/x"));
  // With "/" as the old folder the joining slash must survive: "/x" becomes "/mnt/root/x".
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/x"), QStringLiteral("/=/mnt/root")),
            QStringLiteral("/mnt/root/x"));
  EXPECT_EQ(ReplaceSourceDrive(QStringLiteral("/x"), QStringLiteral("no rule")),
            QStringLiteral("/x"));
}

TEST(CvUtilsDrives, FileSystemsAndDestinationState) {
  Machine m;
  EXPECT_EQ(GetFileSystem(m.stick), fsFat);
  EXPECT_EQ(GetFileSystem(QStringLiteral(":BACKUP:/x")), fsFat);
  EXPECT_EQ(GetFileSystem(m.data), fsExt4);
  // Other file systems with the semantics of ext4 are no FAT.
  EXPECT_EQ(GetFileSystem(m.plain), fsExt4);
  EXPECT_EQ(GetFileSystem(QStringLiteral(":OFFSITE:/x")), fsNotAvail);
  EXPECT_EQ(GetFileSystem(QString()), fsNotAvail);
  EXPECT_EQ(GetFileSystem(QStringLiteral("//nas/share")), fsRemote);
  // An unplugged stick must not be reported with the file system of "/", which would otherwise be
  // the mount holding this path.
  EXPECT_EQ(GetFileSystem(QStringLiteral("/media/user/NOSTICK-4711")), fsNotAvail);
  // Indexed by the enumerator's number, so the order here must follow TFileSystem.
  const char *names[] = {"n/a",  "NTFS",  "exFAT",         "LTFS", "Remote",
                         "ReFS", "BTRFS", "CryptomatorFS", "Ext4", "FAT/FAT32"};
  for (int fs = fsNotAvail; fs <= fsFat; ++fs)
    EXPECT_EQ(FileSystemName(TFileSystem(fs)), QString::fromLatin1(names[fs]));

  // 9 is none of the expected results, so the checks below prove that kind was written: 0 local, 1
  // server, 2 not available.
  quint8 kind = 9;
  EXPECT_EQ(GetDestinationInfo(QStringLiteral(":OFFSITE:/x"), kind),
            QStringLiteral("Backup destination not available"));
  EXPECT_EQ(kind, 2);
  // Given by label, the destination is reported with its mount folder; the plain path further down
  // is reported without it.
  const QString onStick = GetDestinationInfo(QStringLiteral(":BACKUP:/x"), kind);
  EXPECT_TRUE(onStick.startsWith(QStringLiteral("Backup destination on local volume ") + m.stick +
                                 QStringLiteral(" (")))
      << onStick.toStdString();
  EXPECT_TRUE(onStick.contains(QStringLiteral(" free of "))) << onStick.toStdString();
  EXPECT_EQ(kind, 0);
  // Reset because the previous call already left 0.
  kind = 9;
  EXPECT_TRUE(GetDestinationInfo(m.data + QStringLiteral("/backup"), kind)
                  .startsWith(QStringLiteral("Backup destination on local volume (")));
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(GetDestinationInfo(QStringLiteral("//nas/share/x"), kind),
            QStringLiteral("Backup destination on server"));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(GetDestinationInfo(QStringLiteral("/media/user/NOSTICK-4711/x"), kind),
            QStringLiteral("Backup destination not available"));
  EXPECT_EQ(kind, 2);

  QString path = QStringLiteral(":BACKUP:/x");
  // On success the path itself is rewritten from label to mount form, so callers can go on with
  // the same variable.
  EXPECT_TRUE(CheckPathAccess(QStringLiteral("Check"), path, true));
  EXPECT_EQ(path, m.stick + QStringLiteral("/x"));
  path = QStringLiteral(":OFFSITE:/x");
  EXPECT_FALSE(CheckPathAccess(QStringLiteral("Check"), path, true));
  path = m.data + QStringLiteral("/x");
  EXPECT_TRUE(CheckPathAccess(QStringLiteral("Check"), path, true));
  path = QStringLiteral("/media/user/NOSTICK-4711/x");
  EXPECT_FALSE(CheckPathAccess(QStringLiteral("Check"), path, true));
}

TEST(CvUtilsDrives, NetworkPasswordIsAskedOnlyWhenMissing) {
  Machine m;
  // No gvfs here: connections fail at once.
  SetNetworkConnector(std::make_shared<NetworkMount>(QStringLiteral("/nonexistent/gio")));
  QString askedPrompt;
  FakeInteraction ui;
  // Records the prompt and then cancels, so the access check has to fail without a password.
  ui.OnAskPassword = [&](const QString &, const QString &prompt, QString &) {
    askedPrompt = prompt;
    return false;  // Cancel
  };
  QString path = QStringLiteral("//nas/share/x");
  EXPECT_FALSE(
      CheckPathAccess(QStringLiteral("Check"), QStringLiteral("ann"), QString(), path, false, &ui));
  EXPECT_EQ(askedPrompt,
            QStringLiteral("Network connection to \"//nas/share/x\" for user \"ann\" requires "
                           "a password!"));
  askedPrompt.clear();
  // Unattended runs ask nobody.
  EXPECT_FALSE(
      CheckPathAccess(QStringLiteral("Check"), QStringLiteral("ann"), QString(), path, true, &ui));
  EXPECT_TRUE(askedPrompt.isEmpty());
  // The connector is set for the whole process; leaving it in place would make later tests use the
  // failing one.
  SetNetworkConnector(nullptr);
}

TEST(CvUtilsDrives, LogPlaceholdersOfTheDestination) {
  Machine m;
  const QDateTime t(QDate(2021, 1, 2), QTime(9, 8, 7));
  // %drive% becomes the mount folder and %volume% its label.
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("%drive%|%volume%"), m.data + "/logs", t),
            m.data + QStringLiteral("|Data Disk"));
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("%volume%"), QStringLiteral(":BACKUP:/x"), t),
            QStringLiteral("BACKUP"));
  // A missing volume and a drive without label both give empty text rather than leaving the
  // placeholder in the name.
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("[%volume%]"), QStringLiteral(":OFFSITE:/x"), t),
            QStringLiteral("[]"));
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("[%volume%]"), m.plain, t), QStringLiteral("[]"));
  // For a network path %drive% is server and share, and %volume% is empty.
  EXPECT_EQ(ReplaceLogPlaceholders(QStringLiteral("[%volume%|%drive%]"),
                                   QStringLiteral("//nas/share/x"), t),
            QStringLiteral("[|//nas/share]"));
}

TEST(CvUtilsDrives, FreeSpaceOfADestinationOnAThread) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("netvol"));
  bool done = false;
  // There is no start call here; creating the object is enough to set the query going.
  TNetGetVolThread *thread = new TNetGetVolThread(dir, [&](TNetGetVolThread *sender) {
    done = true;
    EXPECT_TRUE(sender->Success());
    EXPECT_GT(sender->TotalSpace(), 0);
    EXPECT_LE(sender->FreeSpace(), sender->TotalSpace());
  });
  // Events are processed so that the callback can be delivered; the wait ends after 400 rounds of
  // 50 ms, about 20 seconds.
  for (int i = 0; i < 400 && !done; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  EXPECT_TRUE(done);
  delete thread;
  TNetGetVolThread missing(QStringLiteral("//nas/not-connected"), nullptr);
  // Without a callback, the result may be read only after the thread has ended.
  missing.wait();
  EXPECT_FALSE(missing.Success());
}

TEST(CvUtilsDrives, SmallTests) {
  EXPECT_TRUE(IsProgramFile(true, QStringLiteral("$timestamp.CVU")));
  EXPECT_TRUE(IsProgramFile(true, QStringLiteral("VssBackupDoc.xml")));
  // The name alone is not enough: with false as first argument the same file is not a program
  // file.
  EXPECT_FALSE(IsProgramFile(false, QStringLiteral("VssBackupDoc.xml")));
  EXPECT_FALSE(IsProgramFile(true, QStringLiteral("other.xml")));
  EXPECT_TRUE(IsLinkFile(QStringLiteral("/b/link.CvLink")));
  // "cvlink" without a dot is a file name, not the extension that marks a link.
  EXPECT_FALSE(IsLinkFile(QStringLiteral("/b/cvlink")));
  EXPECT_EQ(GetKeyMode(QString()), 0);
  // The password length chooses the mode: 15 characters give 1 (AES-128), 16 give 3 (AES-256), and
  // an empty password gives 0.
  EXPECT_EQ(GetKeyMode(QStringLiteral("123456789012345")), 1);
  EXPECT_EQ(GetKeyMode(QStringLiteral("1234567890123456")), 3);
}
