#pragma once

// Drives and volumes: what kind of drive a path lies on, whether its volume
// is present, its label, serial number and file system, its space, whether
// it hangs on USB, which mounted volume carries a label, and the name of the
// volume behind a mount point.
//
// The "drive" of a path is the mounted file system that holds it (the mount
// point, "/" for the root file system); a network path "//server/share"
// stands for its share, reached through a kernel mount of the share or its
// gvfs folder. A volume name has the form "\\?\Volume{GUID}\": one name per
// file system (and btrfs subvolume), wherever it is mounted. No function
// raises an error.

#include <QString>
#include <cstddef>
#include <cstdint>

// Drive types (GetDriveTypeOf).
enum : int32_t {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,  // nothing mounted there (or it does not answer)
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

// Drive classes (GetDriveClass).
enum : int32_t {
  dcNotAvailable = 0,
  dcLocal = 1,      // fixed drive, volume name, RAM disk
  dcNoDrive = 2,    // a relative path
  dcRemovable = 3,  // removable, USB-attached or optical
  dcNetwork = 4,    // network path or network file system
};

// The first 40 bytes of the Windows storage device descriptor. Only
// DeviceType, RemovableMedia and BusType carry information here.
struct TStorageDeviceDescriptor {
  uint32_t Version;
  uint32_t Size;
  uint8_t DeviceType;  // SCSI peripheral type: 0 disk, 5 CD/DVD
  uint8_t DeviceTypeModifier;
  uint8_t RemovableMedia;
  uint8_t CommandQueueing;
  uint32_t VendorIdOffset;
  uint32_t ProductIdOffset;
  uint32_t ProductRevisionOffset;
  uint32_t SerialNumberOffset;
  uint32_t BusType;  // 7 USB, 0xB SATA, 0xC SD, 0x11 NVMe, ...
  uint32_t RawPropertiesLength;
  uint8_t RawDeviceProperties[4];
};
static_assert(sizeof(TStorageDeviceDescriptor) == 40);
static_assert(offsetof(TStorageDeviceDescriptor, BusType) == 28);

constexpr uint32_t BusTypeUsb = 7;

// The type of the drive that holds FileName (a relative name counts from the
// current folder); a USB-attached disk is removable (2).
int32_t GetDriveTypeOf(const QString &FileName);

// 0 not available, 1 local fixed drive (also a volume name and a RAM disk),
// 2 no drive in the path (relative), 3 removable (also USB and optical),
// 4 network.
int32_t GetDriveClass(const QString &Path);
bool IsLocalDrive(const QString &Path);  // class 1 or 3
bool IsFixedDrive(const QString &Path);  // class 1

// The label of the volume that holds FileName, trimmed, and true; when the
// volume cannot be read, the translated "not available" and false.
bool GetVolumeLabel(const QString &FileName, QString &Label);
bool IsVolumeReady(const QString &FileName);

// The root (mount point with trailing "/") of the first mounted volume, from
// position FromIndex of the volume list on, whose label equals Label
// ignoring case; empty when none does. An empty Label matches nothing.
QString FindDriveByLabel(const QString &Label, int32_t FromIndex);

// Fills the descriptor for the block device behind Path; false (descriptor
// cleared) when the path's volume has none (network, RAM, not mounted).
bool QueryStorageDevice(const QString &Path, TStorageDeviceDescriptor &Descriptor);
bool IsUsbDrive(const QString &Path);

// Bytes available to the caller and total bytes of the volume that holds
// Path (which must exist); 0 when they cannot be read.
int64_t GetDiskFreeBytes(const QString &Path);
int64_t GetDiskTotalBytes(const QString &Path);

// Kind 0 the volume label, 1 the serial number as "1A2B-3C4D", 2 the file
// system ("NTFS", "exFAT", "FAT32", "ext4", "btrfs", ...), 3 the maximum
// length of a name in decimal; empty for other kinds, an empty path, or a
// volume that cannot be read.
QString GetVolumeInfoText(const QString &Path, int32_t Kind);
QString GetFileSystemName(const QString &Path);  // kind 2

// The volume name of the file system mounted at MountPoint (a trailing "/"
// is allowed); empty for an empty path or one that is no mount point.
QString GetVolumeGuidPath(const QString &MountPoint);
