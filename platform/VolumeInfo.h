#pragma once

#include "MountTable.h"

#include <QList>
#include <QString>
#include <memory>

// What the suite knows about a mounted volume: where it is mounted, what
// kind of drive it is, its file system, label and serial number. The facts
// come from the mount table, sysfs (removable, USB), the udev links under
// /dev/disk (label, UUID) and, for the live system, the file system itself.

enum class VolumeKind { Unknown, Fixed, Removable, Network, Optical, Ram };

struct VolumeFacts {
  QString MountPoint;      // "/" or "/media/x" (no trailing slash)
  QString FsType;          // as mounted: "ext4", "fuseblk", "fuse.sshfs", ...
  QString FileSystemName;  // the name shown for it: "NTFS", "exFAT", "FAT32", "ext4", ...
  QString Source;          // the mount source
  QString Device;          // the block device ("/dev/sdb1") when there is one
  VolumeKind Kind = VolumeKind::Unknown;
  bool Usb = false;             // the device hangs on a USB bus
  bool RemovableMedia = false;  // sysfs marks the medium removable
  int BusType = 0;              // Windows STORAGE_BUS_TYPE numbers: 7 USB, 0x11 NVMe, ...
  bool Ready = false;           // the mounted file system answers (statvfs works)
  QString Label;                // empty when the volume has none
  QString Uuid;                 // as udev shows it; empty when unknown
  quint32 Serial = 0;           // 32-bit serial number (from the UUID, else the fs id)
  bool HasSerial = false;
  qint64 MaxComponentLength = 0;
};

class VolumeSystem {
 public:
  // Root stands for "/" when /sys, /dev, /run/udev and /etc are read (tests
  // point it at a fixture tree); MountInfoFile is read for the mount table
  // (default /proc/self/mountinfo). Empty values mean the live system.
  explicit VolumeSystem(QString root = {}, QString mountInfoFile = {});

  // Read afresh on every call: mounts come and go.
  MountTable Mounts() const;
  QList<FstabEntry> Fstab() const;

  // Probe false skips asking network file systems whether they answer (a
  // dead hard NFS mount would block); Ready stays false for them then.
  VolumeFacts Describe(const MountEntry &entry, bool probe = true) const;

  // The volume that holds Path (relative paths count from the current
  // folder; symbolic links of the existing part are resolved). False when no
  // mount holds it.
  bool VolumeOf(const QString &path, VolumeFacts &facts) const;

  // The volumes a user would call drives, in mount order: one per mount
  // point (the one on top), pseudo file systems left out. Network volumes
  // are listed without being asked whether they answer.
  QList<VolumeFacts> Volumes() const;

  // The name of the volume mounted by Entry in the "\\?\Volume{GUID}\" form:
  // the GUID is derived from the file system's UUID (else its device
  // number) and the mounted folder of it, so that the same volume has the
  // same name wherever and however often it is mounted.
  QString VolumeName(const MountEntry &entry) const;
  // The mounts of a volume name, in mount order.
  QList<MountEntry> MountsOfVolume(const QString &volumeName) const;

  // True when Path does not exist and lies where a volume that is not
  // mounted now belongs: below an fstab mount point that is not mounted, or
  // in the automount folders (/media, /run/media) on a file system that is
  // not mounted there. Writing there would land on the parent file system.
  bool IsAwaitingMount(const QString &path) const;
  // The same place test whether Path exists or not: an existing folder there
  // is the empty mount point (or a folder left behind) on the parent file
  // system, not the volume's contents.
  bool LiesOnMissingMount(const QString &path) const;

  // Absolute, clean form of Path with the symbolic links of its existing
  // part resolved; the part below that is kept as written.
  static QString ResolvePath(const QString &path);

  // The instance the suite's functions use; tests may install a fixture.
  static std::shared_ptr<const VolumeSystem> Current();
  static void SetCurrent(std::shared_ptr<const VolumeSystem> system);

 private:
  QString SysPath(const QString &absolute) const;
  QString DeviceName(const MountEntry &entry, QString *devicePath) const;
  void ReadBlockFacts(const QString &devName, VolumeFacts &facts, int depth) const;
  QString LinkNameFor(const QString &folder, const QString &devName) const;
  QString UdevProperty(const MountEntry &entry, const QString &devicePath,
                       const QString &key) const;
  QString ProbeFuseblkType(const QString &devicePath, const MountEntry &entry) const;
  bool IsLiveMount(const MountEntry &entry) const;

  QString FRoot;
  QString FMountInfo;
};

// Decodes udev's \xHH escapes in /dev/disk/by-label names.
QString DecodeUdevName(const QString &name);

// The 32-bit serial number that a UUID stands for: FAT's "1A2B-3C4D" as is,
// NTFS's 64-bit serial by its low half, other UUIDs by their first 8 digits.
bool SerialFromUuid(const QString &uuid, quint32 &serial);

// True for file-system types that reach another machine.
bool IsNetworkFsType(const QString &fsType);
