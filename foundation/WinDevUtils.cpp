/*
 * Answers questions about the drive or volume behind a path by turning the path into the facts of
 * one mounted file system. The type, label and device queries go through FactsOf, which accepts
 * local paths, network shares and volume names; ReadyFactsOf also demands that the volume is ready
 * and of a known kind. Free and total space come from QStorageInfo instead, after the same
 * translation of share paths. No state is kept here between calls.
 */
#include "WinDevUtils.h"

#include "NetworkMount.h"
#include "PathUtils.h"
#include "Translation.h"
#include "VolumeInfo.h"

#include <QDir>
#include <QStorageInfo>

#include <cstring>

namespace {

const QLatin1String VolumePrefix("\\\\?\\Volume{");

bool IsVolumeName(const QString &path) {
  return path.startsWith(VolumePrefix, Qt::CaseInsensitive);
}

// The volume name at the start of Path ("\\?\Volume{...}\").
QString VolumeNamePart(const QString &path) {
  // Cuts behind the closing brace and adds the backslash again: "\\?\Volume{ab}\dir" becomes
  // "\\?\Volume{ab}\". Without a brace there is no name.
  const qsizetype close = path.indexOf(QLatin1Char('}'));
  if (close < 0) return {};
  return path.left(close + 1) + QLatin1Char('\\');
}

// The facts of the volume that holds Path. A network path stands for its
// connected share; a path where a volume is awaited but not mounted has
// none, so that nothing is written to the folder below it.
bool FactsOf(const QString &path, VolumeFacts &facts) {
  if (path.isEmpty()) return false;
  const auto system = VolumeSystem::Current();
  if (IsVolumeName(path)) {
    const QList<MountEntry> mounts = system->MountsOfVolume(VolumeNamePart(path));
    if (mounts.isEmpty()) return false;
    // One file system can be mounted in several places; the first mount stands for all of them.
    facts = system->Describe(mounts.first());
    return true;
  }
  QString local = path;
  if (IsSharePath(path)) {
    local = ShareLocalPath(path, system->Mounts());
    if (local.isEmpty()) return false;
  }
  if (system->IsAwaitingMount(local)) return false;
  return system->VolumeOf(local, facts);
}

bool ReadyFactsOf(const QString &path, VolumeFacts &facts) {
  return FactsOf(path, facts) && facts.Ready && facts.Kind != VolumeKind::Unknown;
}

int32_t TypeOfKind(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::Fixed: return DRIVE_FIXED;
    case VolumeKind::Removable: return DRIVE_REMOVABLE;
    case VolumeKind::Network: return DRIVE_REMOTE;
    case VolumeKind::Optical: return DRIVE_CDROM;
    case VolumeKind::Ram: return DRIVE_RAMDISK;
    case VolumeKind::Unknown: break;
  }
  return DRIVE_UNKNOWN;
}

// Gives an invalid QStorageInfo for an empty, unconnected or unready path, which both callers turn
// into 0 bytes.
QStorageInfo StorageOf(const QString &path) {
  QString local = path;
  if (IsSharePath(path)) local = ShareLocalPath(path, VolumeSystem::Current()->Mounts());
  if (local.isEmpty()) return {};
  QStorageInfo info(AddTrailingDelimiter(local));
  if (!info.isValid() || !info.isReady()) return {};
  return info;
}

}  // namespace

int32_t GetDriveTypeOf(const QString &FileName) {
  VolumeFacts facts;
  // A relative name lies on the drive of the current folder.
  const QString path = FileName.isEmpty() ? QDir::currentPath() : FileName;
  if (!FactsOf(path, facts)) return DRIVE_NO_ROOT_DIR;
  return TypeOfKind(facts.Kind);
}

int32_t GetDriveClass(const QString &Path) {
  // A volume name is classed as local without a look at whether it is mounted.
  if (IsVolumeName(Path)) return dcLocal;
  const QString drive = GetDrivePart(Path);
  if (drive.isEmpty()) return dcNoDrive;
  // Decided before GetDriveTypeOf is asked, so a network path counts as network even when its
  // share is not connected.
  if (drive.startsWith(QLatin1String("//"))) return dcNetwork;
  switch (GetDriveTypeOf(Path)) {
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return dcRemovable;
    case DRIVE_REMOTE: return dcNetwork;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: return dcLocal;
    // Reached for DRIVE_NO_ROOT_DIR and DRIVE_UNKNOWN.
    default: return dcNotAvailable;
  }
}

bool IsLocalDrive(const QString &Path) {
  const int32_t c = GetDriveClass(Path);
  return c == dcLocal || c == dcRemovable;
}

bool IsFixedDrive(const QString &Path) { return GetDriveClass(Path) == dcLocal; }

bool GetVolumeLabel(const QString &FileName, QString &Label) {
  VolumeFacts facts;
  if (!ReadyFactsOf(FileName, facts)) {
    // Label is overwritten on failure too, so callers must go by the result and not by the text.
    Label = _("not available");
    return false;
  }
  Label = facts.Label.trimmed();
  return true;
}

bool IsVolumeReady(const QString &FileName) {
  QString label;
  return GetVolumeLabel(FileName, label);
}

QString FindDriveByLabel(const QString &Label, int32_t FromIndex) {
  if (Label.isEmpty()) return {};
  const QList<VolumeFacts> volumes = VolumeSystem::Current()->Volumes();
  // A negative FromIndex starts at the first volume; one past the end skips the loop and gives an
  // empty result.
  for (qsizetype i = qMax<qsizetype>(FromIndex, 0); i < volumes.size(); ++i) {
    const VolumeFacts &v = volumes[i];
    // The volume's label is trimmed as in GetVolumeLabel, so a text obtained there matches here.
    if (v.Ready && v.Label.trimmed().compare(Label, Qt::CaseInsensitive) == 0)
      return AddTrailingDelimiter(v.MountPoint);
  }
  return {};
}

bool QueryStorageDevice(const QString &Path, TStorageDeviceDescriptor &Descriptor) {
  // Cleared before the first test, so no old contents remain after a false result.
  std::memset(&Descriptor, 0, sizeof Descriptor);
  VolumeFacts facts;
  if (!FactsOf(Path, facts) || facts.Device.isEmpty()) return false;
  Descriptor.Version = sizeof Descriptor;
  Descriptor.Size = sizeof Descriptor;
  Descriptor.DeviceType = facts.Kind == VolumeKind::Optical ? 5 : 0;
  Descriptor.RemovableMedia = facts.RemovableMedia ? 1 : 0;
  Descriptor.BusType = uint32_t(facts.BusType);
  return true;
}

bool IsUsbDrive(const QString &Path) {
  TStorageDeviceDescriptor d;
  return QueryStorageDevice(Path, d) && d.BusType == BusTypeUsb;
}

int64_t GetDiskFreeBytes(const QString &Path) {
  const QStorageInfo info = StorageOf(Path);
  return info.isValid() ? info.bytesAvailable() : 0;
}

int64_t GetDiskTotalBytes(const QString &Path) {
  const QStorageInfo info = StorageOf(Path);
  return info.isValid() ? info.bytesTotal() : 0;
}

QString GetVolumeInfoText(const QString &Path, int32_t Kind) {
  VolumeFacts facts;
  if (Path.isEmpty() || !ReadyFactsOf(Path, facts)) return {};
  switch (Kind) {
    case 0: return facts.Label;
    case 1:
      if (!facts.HasSerial) return {};
      // Each half is padded to four digits: 0x0012ABCD becomes "0012-ABCD".
      return QStringLiteral("%1-%2")
          .arg(facts.Serial >> 16, 4, 16, QLatin1Char('0'))
          .arg(facts.Serial & 0xFFFF, 4, 16, QLatin1Char('0'))
          .toUpper();
    case 2: return facts.FileSystemName;
    case 3: return QString::number(facts.MaxComponentLength);
    default: return {};
  }
}

QString GetFileSystemName(const QString &Path) { return GetVolumeInfoText(Path, 2); }

QString GetVolumeGuidPath(const QString &MountPoint) {
  if (MountPoint.isEmpty() || !MountPoint.startsWith(QLatin1Char('/'))) return {};
  const auto system = VolumeSystem::Current();
  const QString point = VolumeSystem::ResolvePath(MountPoint);
  const MountTable table = system->Mounts();
  // entry points into table, so table has to stay alive until the name is made.
  const MountEntry *entry = table.FindMountPoint(point);
  if (!entry) return {};
  return system->VolumeName(*entry);
}
