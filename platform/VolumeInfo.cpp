/*
 * Turns mount table entries into volume facts by joining what sysfs, udev, fstab and the file
 * system itself say about a mount. Describe is the centre: it resolves the source to a device
 * name, reads the block facts, picks the kind from them, and takes label, UUID and serial from the
 * first place that has them. VolumeOf and Volumes feed it from a freshly read table; VolumeName
 * and MountsOfVolume map mounts to a derived GUID and back. The missing-mount tests compare a
 * resolved path with fstab and the mount that holds it. The shared current instance is swapped
 * under a mutex.
 */
#include "VolumeInfo.h"

#include "NativeNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QUuid>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>

#ifndef FS_IOC_GETFSUUID
// Generic file-system UUID query of newer kernels; older kernels answer ENOTTY.
struct fsuuid2 {
  __u8 len;
  __u8 uuid[16];
};
// The request number encodes the size of the struct, which must therefore stay 17 bytes: the
// length and 16 UUID bytes.
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace {

// A type listed here gets the kind Unknown in Describe, which keeps statvfs away from it, and is
// passed over by Volumes and MountsOfVolume. The match is exact, and tmpfs is absent because it
// counts as a Ram volume.
const QStringList &PseudoFsTypes() {
  static const QStringList types = {
      QStringLiteral("proc"),      QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),    QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
      QStringLiteral("cpuset"),    QStringLiteral("securityfs"),  QStringLiteral("debugfs"),
      QStringLiteral("tracefs"),   QStringLiteral("bpf"),         QStringLiteral("pstore"),
      QStringLiteral("mqueue"),    QStringLiteral("hugetlbfs"),   QStringLiteral("configfs"),
      QStringLiteral("fusectl"),   QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
      QStringLiteral("efivarfs"),  QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),
      QStringLiteral("selinuxfs"), QStringLiteral("sockfs"),      QStringLiteral("pipefs"),
      QStringLiteral("nfsd"),      QStringLiteral("fuse.portal"),
  };
  return types;
}

// Holds full mount types, compared before Describe strips "fuse.". A network type missing here
// would be treated as local, and Volumes would then call statvfs on it, which can block on a dead
// server.
const QStringList &NetworkFsTypes() {
  static const QStringList types = {
      QStringLiteral("cifs"),
      QStringLiteral("smb3"),
      QStringLiteral("smbfs"),
      QStringLiteral("nfs"),
      QStringLiteral("nfs4"),
      QStringLiteral("ncpfs"),
      QStringLiteral("afs"),
      QStringLiteral("ceph"),
      QStringLiteral("glusterfs"),
      QStringLiteral("lustre"),
      QStringLiteral("davfs"),
      QStringLiteral("fuse.sshfs"),
      QStringLiteral("fuse.rclone"),
      QStringLiteral("fuse.gvfsd-fuse"),
      QStringLiteral("fuse.glusterfs"),
      QStringLiteral("fuse.s3fs"),
      QStringLiteral("fuse.curlftpfs"),
      QStringLiteral("fuse.davfs2"),
  };
  return types;
}

// Compares in lower case but returns an unmatched type as it was spelled. The "ntfs-" prefix
// covers driver names such as "ntfs-3g".
QString FsDisplayName(const QString &type) {
  const QString t = type.toLower();
  if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3") ||
      t.startsWith(QLatin1String("ntfs-")))
    return QStringLiteral("NTFS");
  if (t == QLatin1String("exfat")) return QStringLiteral("exFAT");
  if (t == QLatin1String("vfat")) return QStringLiteral("FAT32");
  if (t == QLatin1String("msdos")) return QStringLiteral("FAT");
  return type;
}

// An unreadable file gives the same empty result as an empty one, so callers treat both as "not
// known". Max matters when the path is a device node, which would otherwise be read to its end.
QByteArray ReadSmallFile(const QString &path, qint64 max = 4096) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(max);
}

// B must hold 16 bytes. The hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping
// of hex digits.
QString UuidText(const unsigned char *b) {
  QString s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += QLatin1Char('-');
    s += QStringLiteral("%1").arg(b[i], 2, 16, QLatin1Char('0'));
  }
  return s;
}

// Guards the pointer g_current only. Current hands out a shared_ptr, so an instance that
// SetCurrent replaces lives on until its last user lets go.
std::mutex g_currentLock;
std::shared_ptr<const VolumeSystem> g_current;

}  // namespace

// Decodes bytes, not characters: "My\x20Disk" becomes "My Disk", and a character escaped as
// several UTF-8 bytes is put together only by the final conversion.
QString DecodeUdevName(const QString &name) {
  QByteArray raw = EncodeFileName(name);
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // The bound makes sure that both hex digits are there; an escape cut short at the end is kept
    // as written.
    if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
      bool ok = false;
      const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(raw[i]);
  }
  return QString::fromUtf8(out);
}

// Only hex digits count, so "1A2B-3C4D" gives 0x1A2B3C4D. With fewer than 8 digits the result is
// false and Serial is left untouched.
bool SerialFromUuid(const QString &uuid, quint32 &serial) {
  QString hex;
  for (const QChar c : uuid)
    if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
      hex += c;
  if (hex.size() < 8) return false;
  // NTFS shows its 64-bit serial as 16 digits; Windows reports the low half.
  const QString part = hex.size() == 16 ? hex.right(8) : hex.left(8);
  bool ok = false;
  serial = part.toUInt(&ok, 16);
  return ok;
}

bool IsNetworkFsType(const QString &fsType) { return NetworkFsTypes().contains(fsType); }

// Trailing slashes go so that SysPath can put an absolute path straight behind the root; a root of
// "/" thereby becomes empty, the live system.
VolumeSystem::VolumeSystem(QString root, QString mountInfoFile)
    : FRoot(std::move(root)), FMountInfo(std::move(mountInfoFile)) {
  while (FRoot.endsWith(QLatin1Char('/'))) FRoot.chop(1);
}

QString VolumeSystem::SysPath(const QString &absolute) const { return FRoot + absolute; }

MountTable VolumeSystem::Mounts() const {
  return MountTable::Load(FMountInfo.isEmpty() ? QStringLiteral("/proc/self/mountinfo")
                                               : FMountInfo);
}

QList<FstabEntry> VolumeSystem::Fstab() const {
  QFile f(SysPath(QStringLiteral("/etc/fstab")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return ParseFstab(f.readAll());
}

// Follows links to the kernel's device name, which is the one that /sys/class/block uses:
// "/dev/mapper/data" linked to "/dev/dm-0" gives "dm-0". When the link cannot be resolved, the
// source's own name is used. Sources outside /dev/ give an empty name and leave DevicePath unset.
QString VolumeSystem::DeviceName(const MountEntry &entry, QString *devicePath) const {
  if (!entry.Source.startsWith(QLatin1String("/dev/"))) return {};
  QString full = SysPath(entry.Source);
  const QString canonical = QFileInfo(full).canonicalFilePath();
  if (!canonical.isEmpty()) full = canonical;
  QString dev = full;
  // The fixture root is taken off again because callers pass the device path through SysPath,
  // which would otherwise add it twice.
  if (!FRoot.isEmpty() && dev.startsWith(FRoot + QLatin1Char('/'))) dev = dev.mid(FRoot.size());
  if (devicePath) *devicePath = dev;
  return QFileInfo(dev).fileName();
}

// Adds to Facts and never clears anything: the flags are only set, and BusType keeps the first
// match. This lets the recursion over the underlying devices share one record. Depth runs from 0
// to 4, which bounds the walk through stacked devices.
void VolumeSystem::ReadBlockFacts(const QString &devName, VolumeFacts &facts, int depth) const {
  if (devName.isEmpty() || depth > 4) return;
  const QString link = SysPath(QStringLiteral("/sys/class/block/") + devName);
  // The resolved link is the device's place in the kernel's device tree, so its path names the
  // buses that the device hangs on.
  const QString dir = QFileInfo(link).canonicalFilePath();
  if (dir.isEmpty()) return;
  if (dir.contains(QLatin1String("/usb"))) facts.Usb = true;
  QString flagDir = dir;
  // A partition has no "removable" file of its own; the flag is in the folder of the whole disk,
  // one level up (".../sdb/sdb1" to ".../sdb").
  if (QFileInfo::exists(dir + QStringLiteral("/partition"))) flagDir = QFileInfo(dir).path();
  if (ReadSmallFile(flagDir + QStringLiteral("/removable")).trimmed() == "1")
    facts.RemovableMedia = true;
  if (facts.BusType == 0) {
    struct Bus {
      const char *marker;
      int type;
    };
    static const Bus buses[] = {{"/usb", 7},   {"/nvme", 0x11},  {"/ata", 0xB},
                                {"/mmc", 0xC}, {"/virtio", 0xE}, {"/virtual/block/loop", 0xF},
                                {"/target", 1}};
    // The first match wins, so the order counts: the path of a USB or SATA disk also contains
    // "/target", which must therefore come last.
    for (const Bus &b : buses) {
      if (dir.contains(QLatin1String(b.marker))) {
        facts.BusType = b.type;
        break;
      }
    }
  }
  // Mapped devices (LUKS, LVM, RAID) take the facts of what they are built on.
  const QDir slaves(dir + QStringLiteral("/slaves"));
  for (const QString &s : slaves.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
    ReadBlockFacts(s, facts, depth + 1);
}

QString VolumeSystem::LinkNameFor(const QString &folder, const QString &devName) const {
  const QDir dir(SysPath(folder));
  // QDir::System is needed for links to device nodes to be listed at all.
  for (const QFileInfo &fi : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (!fi.isSymLink()) continue;
    const QString target = QFileInfo(fi.symLinkTarget()).fileName();
    QString canonicalName = QFileInfo(fi.canonicalFilePath()).fileName();
    // The direct target still matches when the link cannot be resolved and the canonical name is
    // empty; the canonical name matches when the link leads through another one.
    if (target == devName || canonicalName == devName) return DecodeUdevName(fi.fileName());
  }
  return {};
}

QString VolumeSystem::UdevProperty(const MountEntry &entry, const QString &devicePath,
                                   const QString &key) const {
  const QString devName = QFileInfo(devicePath).fileName();
  QByteArray majmin =
      ReadSmallFile(SysPath(QStringLiteral("/sys/class/block/") + devName + QStringLiteral("/dev")))
          .trimmed();
  // The device's own "dev" file goes first because the number in the mount table can differ from
  // it, as with btrfs. Major 0 marks a mount without a block device, for which no record can be
  // looked up.
  if (majmin.isEmpty() && entry.Major != 0)
    majmin = QByteArray::number(entry.Major) + ':' + QByteArray::number(entry.Minor);
  if (majmin.isEmpty()) return {};
  QFile f(SysPath(QStringLiteral("/run/udev/data/b") + QString::fromLatin1(majmin)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The '=' belongs to the prefix: without it, a search for ID_FS_LABEL would also match
  // ID_FS_LABEL_ENC.
  const QByteArray prefix = "E:" + key.toLatin1() + '=';
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size()));
  return {};
}

QString VolumeSystem::ProbeFuseblkType(const QString &devicePath, const MountEntry &entry) const {
  const QString udevType = UdevProperty(entry, devicePath, QStringLiteral("ID_FS_TYPE"));
  if (!udevType.isEmpty()) return udevType;
  // FUSE block file systems hide their kind; the boot sector tells it.
  const QByteArray boot = ReadSmallFile(SysPath(devicePath), 512);
  // The name stands in bytes 3 to 10, behind the jump instruction, hence at least 11 bytes. A
  // device that may not be read gives an empty result, and Describe then keeps "fuseblk" as the
  // type.
  if (boot.size() >= 11) {
    if (boot.mid(3, 8) == "NTFS    ") return QStringLiteral("ntfs");
    if (boot.mid(3, 8) == "EXFAT   ") return QStringLiteral("exfat");
  }
  return {};
}

bool VolumeSystem::IsLiveMount(const MountEntry &entry) const {
  // The kernel's own table describes what is mounted at its mount points
  // (btrfs shows the device number of a subvolume there, not of the mount).
  if (FMountInfo.isEmpty()) return true;
  // A table read from another file may name folders that are something else on this machine, or
  // missing. Only a matching device number lets Describe put label and UUID queries to the mounted
  // file system.
  struct stat st {};
  if (::stat(EncodeFileName(entry.MountPoint).constData(), &st) != 0) return false;
  return major(st.st_dev) == entry.Major && minor(st.st_dev) == entry.Minor;
}

VolumeFacts VolumeSystem::Describe(const MountEntry &entry, bool probe) const {
  VolumeFacts v;
  v.MountPoint = entry.MountPoint;
  v.FsType = entry.FsType;
  v.Source = entry.Source;
  QString devicePath;
  const QString devName = DeviceName(entry, &devicePath);
  v.Device = devicePath;

  ReadBlockFacts(devName, v, 0);

  const QString type = entry.FsType;
  // The order of the tests decides: type comes before hardware, and Optical before Removable,
  // because an optical drive is normally marked removable as well and would otherwise never show
  // as Optical.
  if (PseudoFsTypes().contains(type))
    v.Kind = VolumeKind::Unknown;
  else if (IsNetworkFsType(type))
    v.Kind = VolumeKind::Network;
  else if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs") ||
           devName.startsWith(QLatin1String("zram")))
    v.Kind = VolumeKind::Ram;
  else if (type == QLatin1String("iso9660") || devName.startsWith(QLatin1String("sr")))
    v.Kind = VolumeKind::Optical;
  else if (v.RemovableMedia || v.Usb)
    v.Kind = VolumeKind::Removable;
  else
    v.Kind = VolumeKind::Fixed;

  // The file-system name.
  QString shownType = type;
  // "fuse.sshfs" becomes "sshfs" and "fuseblk.ntfs" becomes "ntfs". Plain "fuseblk" says nothing
  // about the format, so only that one is probed.
  if (type.startsWith(QLatin1String("fuse.")) || type.startsWith(QLatin1String("fuseblk."))) {
    shownType = type.mid(type.indexOf(QLatin1Char('.')) + 1);
  } else if (type == QLatin1String("fuseblk")) {
    const QString probed = ProbeFuseblkType(devicePath, entry);
    if (!probed.isEmpty()) shownType = probed;
  }
  v.FileSystemName = FsDisplayName(shownType);

  struct statvfs sv {};
  const QByteArray mp = EncodeFileName(entry.MountPoint);
  // A volume that is not asked stays not Ready, which also rules out the ioctl queries and the
  // serial from f_fsid below.
  const bool ask = v.Kind != VolumeKind::Unknown && (probe || v.Kind != VolumeKind::Network);
  if (ask && ::statvfs(mp.constData(), &sv) == 0) {
    v.Ready = true;
    v.MaxComponentLength = qint64(sv.f_namemax);
  }

  if (!devicePath.isEmpty()) {
    v.Label = LinkNameFor(QStringLiteral("/dev/disk/by-label"), devName);
    if (v.Label.isEmpty()) {
      // The encoded property is preferred because udev replaces unsafe characters in the plain
      // one, while the \xHH form can be decoded without loss.
      const QString enc = UdevProperty(entry, devicePath, QStringLiteral("ID_FS_LABEL_ENC"));
      v.Label = enc.isEmpty() ? UdevProperty(entry, devicePath, QStringLiteral("ID_FS_LABEL"))
                              : DecodeUdevName(enc);
    }
    v.Uuid = LinkNameFor(QStringLiteral("/dev/disk/by-uuid"), devName);
    if (v.Uuid.isEmpty()) v.Uuid = UdevProperty(entry, devicePath, QStringLiteral("ID_FS_UUID"));
  }
  // Without udev (containers, early boot) the file system still knows both.
  const bool askFs = v.Ready && v.Kind != VolumeKind::Network && IsLiveMount(entry);
  // The folder is opened only when something is still missing. Each ioctl may fail on its own, for
  // instance on a file system without support for it, and then leaves its field empty.
  if (askFs && (v.Label.isEmpty() || v.Uuid.isEmpty())) {
    const int fd = ::open(mp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (v.Label.isEmpty()) {
        // The extra byte and strnlen cope with a label that fills the whole field without a
        // terminator.
        char label[FSLABEL_MAX + 1] = {};
        if (::ioctl(fd, FS_IOC_GETFSLABEL, label) == 0)
          v.Label = QString::fromUtf8(label, qsizetype(strnlen(label, FSLABEL_MAX)));
      }
      if (v.Uuid.isEmpty()) {
        fsuuid2 u{};
        u.len = 16;
        // UuidText reads 16 bytes, so a UUID of another length is passed over.
        if (::ioctl(fd, FS_IOC_GETFSUUID, &u) == 0 && u.len == 16) v.Uuid = UuidText(u.uuid);
      }
      ::close(fd);
    }
  }
  v.HasSerial = SerialFromUuid(v.Uuid, v.Serial);
  // Without a usable UUID the 64-bit file-system id is folded into 32 bits: 0x0000000500000003
  // gives 3 ^ 5 = 6. Ready guarantees that sv was filled.
  if (!v.HasSerial && v.Ready) {
    const quint64 id = quint64(sv.f_fsid);
    v.Serial = quint32(id) ^ quint32(id >> 32);
    v.HasSerial = true;
  }
  return v;
}

// Cuts components off the end until the remainder exists, then puts them back unresolved. With
// only "/media" present, "/media/x/a" ends as existing "/media" and rest "/x/a". The path is
// cleaned first, so ".." is removed by text, before links are followed.
QString VolumeSystem::ResolvePath(const QString &path) {
  QString abs = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
  abs = QDir::cleanPath(abs);
  QString existing = abs;
  QString rest;
  while (!existing.isEmpty() && existing != QLatin1String("/")) {
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonical.isEmpty()) {
      existing = canonical;
      break;
    }
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    rest = existing.mid(slash) + rest;
    existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
  }
  if (existing.isEmpty()) existing = QStringLiteral("/");
  // Rest already begins with a slash, so joining it to "/" would give "//a".
  if (existing == QLatin1String("/")) return rest.isEmpty() ? existing : rest;
  return existing + rest;
}

bool VolumeSystem::VolumeOf(const QString &path, VolumeFacts &facts) const {
  if (path.isEmpty()) return false;
  const MountTable table = Mounts();
  const MountEntry *e = table.FindMountOf(ResolvePath(path));
  if (!e) return false;
  facts = Describe(*e);
  return true;
}

QList<VolumeFacts> VolumeSystem::Volumes() const {
  const MountTable table = Mounts();
  QHash<QString, qsizetype> top;
  const QList<MountEntry> &entries = table.Entries();
  // Later entries overwrite earlier ones, leaving the index of the mount on top. With "/mnt"
  // mounted as entries 3 and 7, the loop below lets only 7 through.
  for (qsizetype i = 0; i < entries.size(); ++i) top[entries[i].MountPoint] = i;
  QList<VolumeFacts> out;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (top.value(entries[i].MountPoint) != i) continue;
    if (PseudoFsTypes().contains(entries[i].FsType)) continue;
    VolumeFacts v = Describe(entries[i], false);
    if (v.Kind != VolumeKind::Unknown) out.append(v);
  }
  return out;
}

QString VolumeSystem::VolumeName(const MountEntry &entry) const {
  // A fixed namespace keeps the derived GUIDs stable between runs.
  static const QUuid ns(QStringLiteral("{6f1c2b9e-51d4-4c36-9a53-3f0f2f8c7d21}"));
  QString uuid;
  QString devicePath;
  if (!DeviceName(entry, &devicePath).isEmpty()) {
    uuid = LinkNameFor(QStringLiteral("/dev/disk/by-uuid"), QFileInfo(devicePath).fileName());
    if (uuid.isEmpty()) uuid = UdevProperty(entry, devicePath, QStringLiteral("ID_FS_UUID"));
  }
  // Gives texts such as "uuid:1a2b-3c4d|/" or "dev:8:17|/", which createUuidV5 hashes into the
  // GUID. Lower case makes the spelling of the UUID irrelevant, and Root keeps different
  // subfolders of one file system apart. A change to this format or to the namespace would rename
  // the volumes.
  const QString identity =
      (uuid.isEmpty() ? QStringLiteral("dev:%1:%2").arg(entry.Major).arg(entry.Minor)
                      : QStringLiteral("uuid:") + uuid.toLower()) +
      QLatin1Char('|') + entry.Root;
  const QUuid id = QUuid::createUuidV5(ns, identity.toUtf8());
  return QStringLiteral("\\\\?\\Volume") + id.toString(QUuid::WithBraces) + QLatin1Char('\\');
}

// The hash cannot be turned back into a device, so the name of each mount is computed anew and
// compared. Case is ignored because the hex digits of a GUID may come in either.
QList<MountEntry> VolumeSystem::MountsOfVolume(const QString &volumeName) const {
  QList<MountEntry> out;
  const MountTable table = Mounts();
  for (const MountEntry &e : table.Entries()) {
    if (PseudoFsTypes().contains(e.FsType)) continue;
    if (VolumeName(e).compare(volumeName, Qt::CaseInsensitive) == 0) out.append(e);
  }
  return out;
}

bool VolumeSystem::IsAwaitingMount(const QString &path) const {
  if (path.isEmpty()) return false;
  if (QFileInfo::exists(ResolvePath(path))) return false;
  return LiesOnMissingMount(path);
}

bool VolumeSystem::LiesOnMissingMount(const QString &path) const {
  if (path.isEmpty()) return false;
  const QString resolved = ResolvePath(path);
  const MountTable table = Mounts();
  const MountEntry *holder = table.FindMountOf(resolved);
  const QString holderPoint = holder ? holder->MountPoint : QStringLiteral("/");
  for (const FstabEntry &f : Fstab()) {
    // Leaves out entries without a folder, such as swap, and the root, below which every absolute
    // path lies.
    if (!f.MountPoint.startsWith(QLatin1Char('/')) || f.MountPoint == QLatin1String("/")) continue;
    const QString point = QDir::cleanPath(f.MountPoint);
    // With "/data" in fstab but not mounted, "/data/x" held by "/" is on a missing mount. If
    // something is mounted at "/data/x" itself, the holder lies below the point and the path is on
    // a real volume.
    if (PathIsAtOrBelow(resolved, point) && !table.FindMountPoint(point) &&
        !PathIsAtOrBelow(holderPoint, point))
      return true;
  }
  for (const QString &base : {QStringLiteral("/media"), QStringLiteral("/run/media")}) {
    // The base folder itself is an ordinary folder and does not count. "/media/x/f" held by "/" is
    // on a missing mount; held by "/media/x" it is not.
    if (resolved != base && PathIsAtOrBelow(resolved, base) && !PathIsAtOrBelow(holderPoint, base))
      return true;
  }
  return false;
}

std::shared_ptr<const VolumeSystem> VolumeSystem::Current() {
  std::lock_guard<std::mutex> lock(g_currentLock);
  if (!g_current) g_current = std::make_shared<const VolumeSystem>();
  return g_current;
}

// A null System makes the next call of Current create a fresh instance for the live system.
void VolumeSystem::SetCurrent(std::shared_ptr<const VolumeSystem> system) {
  std::lock_guard<std::mutex> lock(g_currentLock);
  g_current = std::move(system);
}
