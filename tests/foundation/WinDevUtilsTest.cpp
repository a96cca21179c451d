/*
 * Checks how a path is traced to its volume and what is then reported about it: drive type and
 * class, label, file system, serial number, bus and free space. Except for the last test, which
 * measures a real folder, each test describes a machine through FakeMachine: Device and Udev add
 * what is known of a disk, and Mount adds a mount and returns the path to query. Install comes
 * after the whole description and before the first query. The expected values mix Windows drive
 * types with the program's own drive classes, which do not run in parallel.
 */
#include "WinDevUtils.h"

#include "MountTable.h"
#include "VolumeInfo.h"

#include "FakeMachine.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

// GoogleTest finds this function through the type of its argument, so it has to stay in the global
// namespace with QString. Without it a failed comparison would not show the text in readable form.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Device paths in the style of /sys/devices, where the bus shows only in the folders on the way,
// such as "usb2" or "nvme". Sata and Usb end before the disk, so a test appends "sda/sda2"; Nvme
// already contains its disk and takes just the partition.
const char *const Sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";
const char *const Usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";
const char *const Nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/";

// One row of the table below: type is compared with GetDriveTypeOf, cls with GetDriveClass, and
// what names the row in a failure message.
struct Expect {
  const char *what;
  QString path;
  int type;
  int cls;
  const char *label;
  const char *fs;
  bool usb;
};

}  // namespace

TEST(WinDevUtils, ClassLabelAndFileSystemOfEveryKindOfMount) {
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  m.Device(QStringLiteral("sda2"), QString::fromLatin1(Sata) + QStringLiteral("sda/sda2"),
           QStringLiteral("Data Disk"), QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789"));
  const QString ext4 = m.Mount(QStringLiteral("/mnt/data disk"), QStringLiteral("ext4"),
                               QStringLiteral("/dev/sda2"));
  m.Device(QStringLiteral("nvme0n1p3"), QString::fromLatin1(Nvme) + QStringLiteral("nvme0n1p3"),
           QStringLiteral("ROOT"));
  const QString btrfs = m.Mount(QStringLiteral("/mnt/btrfs"), QStringLiteral("btrfs"),
                                QStringLiteral("/dev/nvme0n1p3"));
  m.Device(QStringLiteral("sdc1"), QString::fromLatin1(Sata) + QStringLiteral("sdc/sdc1"),
           QStringLiteral("XFS/VOL"));
  // Label and path hold awkward characters on purpose. A slash cannot stand in a file name, and a
  // mount table writes a backslash as \134, yet both must come back in plain form.
  const QString xfs =
      m.Mount(QStringLiteral("/srv/x\\y"), QStringLiteral("xfs"), QStringLiteral("/dev/sdc1"));
  m.Device(QStringLiteral("sdb1"), QString::fromLatin1(Usb) + QStringLiteral("sdb/sdb1"),
           QStringLiteral("USB STICK"), QStringLiteral("1A2B-3C4D"), true);
  const QString vfat = m.Mount(QStringLiteral("/media/user/USB STICK"), QStringLiteral("vfat"),
                               QStringLiteral("/dev/sdb1"));
  // A USB disk that does not call itself removable is removable all the same.
  m.Device(QStringLiteral("sdd1"), QString::fromLatin1(Usb) + QStringLiteral("sdd/sdd1"),
           QStringLiteral("EXFAT DRIVE"), QStringLiteral("64E1-0B7A"), false);
  const QString exfat = m.Mount(QStringLiteral("/media/user/EXFAT DRIVE"), QStringLiteral("exfat"),
                                QStringLiteral("/dev/sdd1"));
  m.Device(QStringLiteral("sde1"), QString::fromLatin1(Sata) + QStringLiteral("sde/sde1"),
           QStringLiteral("Windows"), QStringLiteral("0123456789ABCDEF"));
  const QString ntfs3 =
      m.Mount(QStringLiteral("/mnt/windows"), QStringLiteral("ntfs3"), QStringLiteral("/dev/sde1"));
  // ntfs-3g: "fuseblk" says nothing; udev knows the file system and the label.
  m.Device(QStringLiteral("sdf1"), QString::fromLatin1(Usb) + QStringLiteral("sdf/sdf1"), {}, {},
           false, "8:81");
  // The record belongs to the device number, so "8:81" has to be the one passed to Device above.
  // The label is escaped as udev does it: "My\x20Passport" must be read as "My Passport".
  m.Udev("8:81",
         "S:disk/by-id/usb-x\nE:ID_FS_TYPE=ntfs\nE:ID_FS_LABEL_ENC=My\\x20Passport\n"
         "E:ID_FS_UUID=5E9A3C0F9A3BE3D1\n");
  const QString fuseblk = m.Mount(QStringLiteral("/media/user/My Passport"),
                                  QStringLiteral("fuseblk"), QStringLiteral("/dev/sdf1"));
  // An exFAT stick through FUSE, known by its boot sector only.
  m.Device(QStringLiteral("sdg1"), QString::fromLatin1(Usb) + QStringLiteral("sdg/sdg1"));
  // Three jump bytes, the eight-byte name "EXFAT" padded with blanks and 501 zero bytes make one
  // full sector of 512. No label is given anywhere, so the table expects an empty one.
  TestEnv::writeFile(m.Root + QStringLiteral("/dev/sdg1"),
                     QByteArray("\xEB\x76\x90") + "EXFAT   " + QByteArray(501, '\0'));
  const QString fuseExfat = m.Mount(QStringLiteral("/media/user/STICK2"), QStringLiteral("fuseblk"),
                                    QStringLiteral("/dev/sdg1"));
  const QString cifs = m.Mount(QStringLiteral("/mnt/nas share"), QStringLiteral("cifs"),
                               QStringLiteral("//nas/backup"));
  const QString nfs4 =
      m.Mount(QStringLiteral("/mnt/nfs"), QStringLiteral("nfs4"), QStringLiteral("nas:/export"));
  // The type in the mount table is "fuse.sshfs"; the part before the dot is dropped in the
  // reported name, and the mount counts as a network drive.
  const QString sshfs = m.Mount(QStringLiteral("/mnt/ssh"), QStringLiteral("fuse.sshfs"),
                                QStringLiteral("bob@host:/home/bob"));
  const QString tmpfs =
      m.Mount(QStringLiteral("/mnt/ram"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"));
  m.Device(QStringLiteral("sr0"), QString::fromLatin1(Sata) + QStringLiteral("sr0"),
           QStringLiteral("CDROM 2024"), {}, true);
  const QString iso = m.Mount(QStringLiteral("/media/user/CDROM 2024"), QStringLiteral("iso9660"),
                              QStringLiteral("/dev/sr0"));
  const QString proc =
      m.Mount(QStringLiteral("/proc"), QStringLiteral("proc"), QStringLiteral("proc"));
  // Listed but its folder is gone: the volume does not answer.
  m.Device(QStringLiteral("sdh1"), QString::fromLatin1(Usb) + QStringLiteral("sdh/sdh1"), {}, {},
           true);
  const QString gone = m.Mount(QStringLiteral("/media/user/GONE"), QStringLiteral("vfat"),
                               QStringLiteral("/dev/sdh1"), false);
  m.Install();

  // Some rows ask for the mount point itself, others for a path below it or with a slash at the
  // end; the answers must be the same. Type and class part ways for tmpfs, a RAM disk (6) of the
  // same class as a hard disk, and for the CD, type 5 but in one class with the USB sticks.
  const Expect cases[] = {
      {"ext4", ext4 + QStringLiteral("/docs/a b.txt"), 3, 1, "Data Disk", "ext4", false},
      {"btrfs", btrfs, 3, 1, "ROOT", "btrfs", false},
      {"xfs", xfs + QStringLiteral("/"), 3, 1, "XFS/VOL", "xfs", false},
      {"vfat", vfat + QStringLiteral("/Backup"), 2, 3, "USB STICK", "FAT32", true},
      {"exfat", exfat, 2, 3, "EXFAT DRIVE", "exFAT", true},
      {"ntfs3", ntfs3 + QStringLiteral("/Users"), 3, 1, "Windows", "NTFS", false},
      {"fuseblk ntfs", fuseblk + QStringLiteral("/x"), 2, 3, "My Passport", "NTFS", true},
      {"fuseblk exfat", fuseExfat, 2, 3, "", "exFAT", true},
      {"cifs", cifs + QStringLiteral("/dir"), 4, 4, "", "cifs", false},
      {"nfs4", nfs4, 4, 4, "", "nfs4", false},
      {"sshfs", sshfs, 4, 4, "", "sshfs", false},
      {"tmpfs", tmpfs, 6, 1, "", "tmpfs", false},
      {"iso9660", iso + QStringLiteral("/setup.exe"), 5, 3, "CDROM 2024", "iso9660", false},
  };
  for (const Expect &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetDriveTypeOf(c.path), c.type);
    EXPECT_EQ(GetDriveClass(c.path), c.cls);
    QString label;
    // A volume without a label still succeeds, with an empty text. Only a volume that does not
    // answer makes the call fail.
    EXPECT_TRUE(GetVolumeLabel(c.path, label));
    EXPECT_EQ(label, QString::fromUtf8(c.label));
    EXPECT_EQ(GetVolumeInfoText(c.path, 0), QString::fromUtf8(c.label));
    EXPECT_EQ(GetFileSystemName(c.path), QString::fromUtf8(c.fs));
    EXPECT_EQ(IsUsbDrive(c.path), c.usb);
    EXPECT_TRUE(IsVolumeReady(c.path));
  }

  // Pseudo file systems are no drives; a listed volume that does not answer
  // is not available and has no label.
  EXPECT_EQ(GetDriveTypeOf(proc + QStringLiteral("/1")), DRIVE_UNKNOWN);
  EXPECT_EQ(GetDriveClass(proc), dcNotAvailable);
  // Starts with a text of its own, so that the check below shows the failing call replaces it.
  QString label = QStringLiteral("x");
  EXPECT_FALSE(GetVolumeLabel(gone + QStringLiteral("/Backup"), label));
  EXPECT_EQ(label, QStringLiteral("not available"));
  EXPECT_TRUE(GetVolumeInfoText(gone, 2).isEmpty());
  EXPECT_EQ(GetDriveClass(gone), dcRemovable);  // still a removable drive, without medium

  // Serial numbers: FAT's as it is, NTFS's low half, other UUIDs' first digits.
  EXPECT_EQ(GetVolumeInfoText(vfat, 1), QStringLiteral("1A2B-3C4D"));
  // Worked through: of 0123456789ABCDEF the last eight digits are 89ABCDEF, shown as 89AB-CDEF.
  // The ext4 UUID starts with 0a1b2c3d, which becomes 0A1B-2C3D in capitals.
  EXPECT_EQ(GetVolumeInfoText(ntfs3, 1), QStringLiteral("89AB-CDEF"));
  EXPECT_EQ(GetVolumeInfoText(ext4, 1), QStringLiteral("0A1B-2C3D"));
  EXPECT_EQ(GetVolumeInfoText(fuseblk, 1), QStringLiteral("9A3B-E3D1"));
  EXPECT_EQ(GetVolumeInfoText(ext4, 3), QStringLiteral("255"));
  // There is no text under number 4, and none for an empty path; both give an empty result and no
  // error text.
  EXPECT_TRUE(GetVolumeInfoText(ext4, 4).isEmpty());
  EXPECT_TRUE(GetVolumeInfoText({}, 0).isEmpty());

  TStorageDeviceDescriptor d;
  ASSERT_TRUE(QueryStorageDevice(vfat, d));
  EXPECT_EQ(d.BusType, BusTypeUsb);
  EXPECT_EQ(d.RemovableMedia, 1);
  ASSERT_TRUE(QueryStorageDevice(btrfs, d));
  EXPECT_EQ(d.BusType, 0x11u);  // NVMe
  ASSERT_TRUE(QueryStorageDevice(iso, d));
  EXPECT_EQ(d.DeviceType, 5);
  // A network share has no device behind it, and neither does tmpfs, so the query fails. The
  // descriptor was last filled for the CD drive; after the failure its bus type is 0.
  EXPECT_FALSE(QueryStorageDevice(cifs, d));
  EXPECT_EQ(d.BusType, 0u);
  EXPECT_FALSE(QueryStorageDevice(tmpfs, d));

  // Local and fixed are separate questions: the USB stick is local but not fixed, the ext4 disk is
  // fixed, and the share is not local.
  EXPECT_TRUE(IsLocalDrive(vfat));
  EXPECT_FALSE(IsFixedDrive(vfat));
  EXPECT_TRUE(IsFixedDrive(ext4));
  EXPECT_FALSE(IsLocalDrive(cifs));
}

TEST(WinDevUtils, DestinationGivenByLabelResolvesToItsMountPoint) {
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  m.Device(QStringLiteral("sdb1"), QString::fromLatin1(Usb) + QStringLiteral("sdb/sdb1"),
           QStringLiteral("Backup Disk"), {}, true);
  m.Device(QStringLiteral("sdc1"), QString::fromLatin1(Usb) + QStringLiteral("sdc/sdc1"),
           QStringLiteral("BACKUP DISK"), {}, true);
  const QString first = m.Mount(QStringLiteral("/media/user/Backup Disk"), QStringLiteral("vfat"),
                                QStringLiteral("/dev/sdb1"));
  const QString second = m.Mount(QStringLiteral("/media/user/BACKUP DISK1"), QStringLiteral("vfat"),
                                 QStringLiteral("/dev/sdc1"));
  m.Install();
  // Both sticks match, since case is ignored; the first in the order of the mounts wins. The
  // result ends with a slash, so a folder name can be appended directly.
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup disk"), 0), first + QLatin1Char('/'));
  // Counting from the third volume skips the first two (the root and the first disk).
  EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup disk"), 2), second + QLatin1Char('/'));
  // The machine has three volumes, numbered 0 to 2, so a search from 3 has none left to look at.
  EXPECT_TRUE(FindDriveByLabel(QStringLiteral("backup disk"), 3).isEmpty());
  EXPECT_TRUE(FindDriveByLabel(QStringLiteral("Other"), 0).isEmpty());
  // An empty label never picks an unlabelled volume such as the root.
  EXPECT_TRUE(FindDriveByLabel(QString(), 0).isEmpty());
}

TEST(WinDevUtils, PathsWithoutTheirVolumeAreNotAvailable) {
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  const QString offline = m.Root + QStringLiteral("/mnt/offline share");
  // The folder really exists, so a check for existence alone would take it for the volume. What
  // counts is that fstab names it and the mount table does not.
  QDir().mkpath(offline);
  // Blanks separate the fields of fstab, so the one in "offline share" has to be escaped or the
  // line would be split in the wrong place.
  TestEnv::writeFile(m.Root + QStringLiteral("/etc/fstab"),
                     "//nas/data " + EscapeMountField(offline) + " cifs noauto,user 0 0\n");
  m.Install();
  // The folder of an fstab mount that is not mounted is not the volume.
  EXPECT_EQ(GetDriveTypeOf(offline + QStringLiteral("/backup")), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveClass(offline + QStringLiteral("/backup")), dcNotAvailable);
  QString label;
  EXPECT_FALSE(GetVolumeLabel(offline + QStringLiteral("/backup"), label));
  // Nor is a missing stick below the automount folder: without this the
  // backup would go to the root file system.
  EXPECT_EQ(GetDriveClass(QStringLiteral("/media/user/NOSTICK-4711/Backup")), dcNotAvailable);
  EXPECT_EQ(GetDriveClass(QStringLiteral("/run/media/user/NOSTICK-4711")), dcNotAvailable);
  // The temporary folder is no mount point of its own; it belongs to the root file system and is
  // therefore local.
  EXPECT_EQ(GetDriveClass(m.Root), dcLocal);
  // A path that is relative or empty names no drive at all, which is a different answer from a
  // drive that is known but absent.
  EXPECT_EQ(GetDriveClass(QStringLiteral("relative/path")), dcNoDrive);
  EXPECT_EQ(GetDriveClass(QString()), dcNoDrive);
  // A share that is not connected is still a network path.
  EXPECT_EQ(GetDriveClass(QStringLiteral("//nas/data/x")), dcNetwork);
  // The class follows from the form of the path, the type from what is mounted. The same path is
  // thus a network path without a root folder, and the volume is not ready.
  EXPECT_EQ(GetDriveTypeOf(QStringLiteral("//nas/data/x")), DRIVE_NO_ROOT_DIR);
  EXPECT_FALSE(IsVolumeReady(QStringLiteral("//nas/data")));
}

TEST(WinDevUtils, VolumeNamesOfMountPoints) {
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  m.Device(QStringLiteral("sda1"), QString::fromLatin1(Sata) + QStringLiteral("sda/sda1"),
           QStringLiteral("DATA"), QStringLiteral("11111111-2222-3333-4444-555555555555"));
  // The last two arguments, 8 and 1, are the same in the second mount below. That shared device
  // number makes the two mounts one volume.
  const QString data = m.Mount(QStringLiteral("/data"), QStringLiteral("ext4"),
                               QStringLiteral("/dev/sda1"), true, 8, 1);
  // The same file system mounted a second time is the same volume.
  const QString again = m.Mount(QStringLiteral("/again"), QStringLiteral("ext4"),
                                QStringLiteral("/dev/sda1"), true, 8, 1);
  m.Install();
  // The mount point is accepted with a slash at its end here and without one for the second mount,
  // with the same result.
  const QString name = GetVolumeGuidPath(data + QLatin1Char('/'));
  EXPECT_TRUE(name.startsWith(QLatin1String("\\\\?\\Volume{"))) << name.toStdString();
  EXPECT_TRUE(name.endsWith(QLatin1String("}\\")));
  EXPECT_EQ(GetVolumeGuidPath(again), name);
  EXPECT_NE(GetVolumeGuidPath(QStringLiteral("/")), name);
  EXPECT_TRUE(GetVolumeGuidPath(data + QStringLiteral("/sub")).isEmpty());  // no mount point
  EXPECT_TRUE(GetVolumeGuidPath(QString()).isEmpty());
  // The volume name ends in a backslash, so "dir" is simply appended. Names of this form must work
  // as paths in the other functions too, not just as a result.
  EXPECT_EQ(GetDriveClass(name + QStringLiteral("dir")), dcLocal);
  QString label;
  ASSERT_TRUE(GetVolumeLabel(name, label));
  EXPECT_EQ(label, QStringLiteral("DATA"));
}

TEST(WinDevUtils, SpaceOfTheVolume) {
  // No machine is described here: the figures come from the file system that holds the temporary
  // folder, so only their relation can be checked.
  const QString dir = TestEnv::makeTempDir(QStringLiteral("space"));
  const qint64 total = GetDiskTotalBytes(dir);
  const qint64 free = GetDiskFreeBytes(dir);
  EXPECT_GT(total, 0);
  EXPECT_GT(free, 0);
  EXPECT_LE(free, total);
  // 0 stands for space that cannot be determined, whether the folder is missing or the share is
  // not connected.
  EXPECT_EQ(GetDiskFreeBytes(dir + QStringLiteral("/does-not-exist")), 0);
  EXPECT_EQ(GetDiskTotalBytes(QStringLiteral("//nas/not-connected")), 0);
}
