/*
 * Takes snapshots of logical volumes by running the LVM command-line tools, and mounts each one
 * read-only in a folder of its own below FRunDir. Create asks lvs about the volume, makes the
 * snapshot, mounts it and fills in the handle and path; Remove undoes this from the handle and
 * name alone. Find rebuilds the same details from the tag and name stored in LVM, so snapshots
 * that an earlier run left behind can be passed to Remove as well.
 */
#include "LvmSnapshotProvider.h"

#include "NativeNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Empty fields are kept, so positions match the columns asked for even when a volume has no tags
// or origin. A blank line gives a single empty field, which the callers' size checks reject.
QStringList Fields(const QByteArray &line) {
  QStringList f;
  for (const QByteArray &part : line.trimmed().split('|'))
    f.append(QString::fromUtf8(part.trimmed()));
  return f;
}

// A mounted folder has another device number than its parent. A folder that is missing or cannot
// be read counts as not mounted, so Remove then skips umount.
bool IsMountPoint(const QString &dir) {
  struct stat self {
  }, parent{};
  if (::stat(EncodeFileName(dir).constData(), &self) != 0) return false;
  if (::stat(EncodeFileName(dir + QStringLiteral("/..")).constData(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev;
}

// Device-mapper names double the hyphens of volume group and volume names.
QString MapperName(const QString &vg, const QString &lv) {
  // Copies, because replace changes the string in place. Group "my-vg" with volume "root" gives
  // "my--vg-root", where the single hyphen separates the two names.
  QString a = vg, b = lv;
  return a.replace(QLatin1Char('-'), QStringLiteral("--")) + QLatin1Char('-') +
         b.replace(QLatin1Char('-'), QStringLiteral("--"));
}

}  // namespace

LvmSnapshotProvider::LvmSnapshotProvider(ToolRunner runner, QString runDir, QString tools)
    : FRun(std::move(runner)), FRunDir(std::move(runDir)), FTools(std::move(tools)) {
  if (!FRun) FRun = [](const QString &p, const QStringList &a) { return RunTool(p, a); };
  if (FRunDir.isEmpty()) FRunDir = QStringLiteral("/run/corvane/snapshots");
}

QUuid LvmSnapshotProvider::Id() const {
  static const QUuid id(QStringLiteral("{9d41b6e3-27c5-4f80-a1d9-6c0e8b35f702}"));
  return id;
}

QString LvmSnapshotProvider::Program(const QString &name) const {
  // A given tools folder is used as it stands, without looking whether the program is in it.
  if (!FTools.isEmpty()) return FTools + QLatin1Char('/') + name;
  return FindSystemProgram(name);
}

bool LvmSnapshotProvider::IsUsable() const {
  for (const char *tool : {"lvs", "vgs", "lvcreate", "lvremove", "mount", "umount"})
    if (Program(QLatin1String(tool)).isEmpty()) return false;
  return true;
}

bool LvmSnapshotProvider::QueryVolume(const QString &device, LogicalVolume &lv,
                                      QString *error) const {
  // Bytes without a suffix make the size a plain number that toLongLong can read.
  const ToolResult r =
      FRun(Program(QStringLiteral("lvs")),
           {QStringLiteral("--noheadings"), QStringLiteral("--separator"), QStringLiteral("|"),
            QStringLiteral("--units"), QStringLiteral("b"), QStringLiteral("--nosuffix"),
            QStringLiteral("-o"), QStringLiteral("vg_name,lv_name,lv_attr,lv_size"), device});
  if (r.ExitCode != 0) {
    if (error) *error = r.Message();
    return false;
  }
  const QStringList f = Fields(r.Out.split('\n').value(0));
  if (f.size() < 4 || f[0].isEmpty() || f[1].isEmpty()) {
    // Supports passes a null error, as it only needs the yes or no.
    if (error) *error = QStringLiteral("%1 is not a logical volume").arg(device);
    return false;
  }
  lv.Vg = f[0];
  lv.Lv = f[1];
  lv.Attr = f[2];
  lv.Size = f[3].toLongLong();
  return true;
}

bool LvmSnapshotProvider::Supports(const MountEntry &volume) const {
  // btrfs refuses a second device with the same UUID; its own snapshots serve it.
  if (volume.FsType == QLatin1String("btrfs") || !volume.Source.startsWith(QLatin1String("/dev/")))
    return false;
  // Asked last, since it starts a process; the tests above settle other sources without one.
  LogicalVolume lv;
  return QueryVolume(volume.Source, lv, nullptr);
}

QString LvmSnapshotProvider::MountOptionsFor(const QString &fsType) {
  // The snapshot is a block-level copy of the origin. noload and norecovery keep its journal from
  // being replayed, which would write to it, and nouuid lets XFS mount it while the origin with
  // the same UUID is mounted.
  QString opts = QStringLiteral("ro,nodev,nosuid,noexec");
  if (fsType == QLatin1String("ext3") || fsType == QLatin1String("ext4"))
    opts += QStringLiteral(",noload");
  else if (fsType == QLatin1String("xfs"))
    opts += QStringLiteral(",nouuid,norecovery");
  return opts;
}

SnapshotStatus LvmSnapshotProvider::Create(const MountEntry &volume, SnapshotInfo &info,
                                           QString &error) {
  LogicalVolume lv;
  if (!QueryVolume(volume.Source, lv, &error)) return SnapshotStatus::NotSupported;
  const QString origin = lv.Vg + QLatin1Char('/') + lv.Lv;
  QStringList args = {QStringLiteral("-s"), QStringLiteral("-n"), info.Name,
                      QStringLiteral("--addtag"), Tag()};
  // The first attribute character is the volume type, V for a thin one. Thin snapshots are marked
  // to be skipped at activation by default, and could not be mounted until activated; -kn clears
  // that mark.
  if (lv.Attr.startsWith(QLatin1Char('V'))) {
    // A thin volume's snapshot takes its space from the pool; activate it.
    args << QStringLiteral("-kn");
  } else {
    const ToolResult vgs = FRun(
        Program(QStringLiteral("vgs")),
        {QStringLiteral("--noheadings"), QStringLiteral("--units"), QStringLiteral("b"),
         QStringLiteral("--nosuffix"), QStringLiteral("-o"), QStringLiteral("vg_free"), lv.Vg});
    if (vgs.ExitCode != 0) {
      error = vgs.Message();
      return SnapshotStatus::Failed;
    }
    const qint64 free = QString::fromUtf8(vgs.Out.trimmed()).toLongLong();
    // A fifth of the origin holds the changes of a backup's time; less will
    // do when the group has no more, in whole 4 MiB extents.
    constexpr qint64 Extent = 4 * 1024 * 1024;
    // For a 1 GiB origin a fifth is 214748364 bytes, rounded down to 51 extents or 213909504
    // bytes. With only 50 MiB free it becomes 12 extents. Anything below 4 extents (16 MiB) is
    // refused.
    qint64 size = qMin(lv.Size / 5, free);
    size -= size % Extent;
    if (size < 4 * Extent) {
      error = QStringLiteral("volume group %1 has only %2 bytes free").arg(lv.Vg).arg(free);
      return SnapshotStatus::InsufficientStorage;
    }
    args << QStringLiteral("-L") << QStringLiteral("%1b").arg(size);
  }
  args << origin;
  const ToolResult made = FRun(Program(QStringLiteral("lvcreate")), args);
  if (made.ExitCode != 0) {
    error = made.Message();
    // The exit code does not tell a lack of space from other failures, so the wording of the
    // tool's message decides the status.
    return error.contains(QLatin1String("Insufficient")) ? SnapshotStatus::InsufficientStorage
                                                         : SnapshotStatus::Failed;
  }
  const QString handle = lv.Vg + QLatin1Char('/') + info.Name;
  // From here on the volume exists, so each failure below has to remove it before returning. The
  // -f keeps lvremove from asking for confirmation.
  const auto removeVolume = [&] {
    FRun(Program(QStringLiteral("lvremove")), {QStringLiteral("-f"), handle});
  };
  const QString dir = FRunDir + QLatin1Char('/') + info.Name;
  // Mode 0700 on the common folder keeps other users from reaching the files of any snapshot
  // mounted below it.
  if (!QDir().mkpath(FRunDir) || ::chmod(EncodeFileName(FRunDir).constData(), 0700) != 0 ||
      !QDir().mkpath(dir)) {
    error = QStringLiteral("cannot create %1").arg(dir);
    removeVolume();
    return SnapshotStatus::Failed;
  }
  const ToolResult mounted =
      FRun(Program(QStringLiteral("mount")),
           {QStringLiteral("-t"), volume.FsType, QStringLiteral("-o"),
            MountOptionsFor(volume.FsType), QStringLiteral("/dev/") + handle, dir});
  if (mounted.ExitCode != 0) {
    error = mounted.Message();
    removeVolume();
    QDir().rmdir(dir);
    return SnapshotStatus::Failed;
  }
  // Set only once everything has worked, so a failed Create leaves info as the caller passed it.
  info.SnapshotPath = dir;
  info.Handle = handle;
  info.Created = QDateTime::currentDateTime();
  return SnapshotStatus::Ok;
}

bool LvmSnapshotProvider::Remove(const SnapshotInfo &info, QString &error) {
  // The handle must read group/name with a group in front: for the name "snap", "vg0/snap" passes,
  // while "/snap", "snap" and "vg0/data" are refused.
  const qsizetype slash = info.Handle.indexOf(QLatin1Char('/'));
  // Only volumes that carry the suite's name are ever removed.
  if (slash <= 0 || info.Handle.mid(slash + 1) != info.Name || info.Name.isEmpty()) {
    error = QStringLiteral("%1 is not a snapshot of this program").arg(info.Handle);
    return false;
  }
  const QString dir = FRunDir + QLatin1Char('/') + info.Name;
  // Unmounting comes first, as LVM does not remove a volume in use. When it fails the volume
  // stays, and Remove can be called again.
  if (IsMountPoint(dir)) {
    const ToolResult r = FRun(Program(QStringLiteral("umount")), {dir});
    if (r.ExitCode != 0) {
      error = r.Message();
      return false;
    }
  }
  const ToolResult r =
      FRun(Program(QStringLiteral("lvremove")), {QStringLiteral("-f"), info.Handle});
  // A volume that is already gone counts as removed, so repeating a Remove that was cut short
  // still succeeds and clears the folder.
  if (r.ExitCode != 0 && !r.Message().contains(QLatin1String("not found"))) {
    error = r.Message();
    return false;
  }
  // rmdir deletes only an empty folder, so it cannot take any files with it, and its failure does
  // not matter here.
  QDir().rmdir(dir);
  return true;
}

QList<SnapshotInfo> LvmSnapshotProvider::Find(const MountTable &mounts) {
  QList<SnapshotInfo> out;
  const ToolResult r =
      FRun(Program(QStringLiteral("lvs")),
           {QStringLiteral("--noheadings"), QStringLiteral("--separator"), QStringLiteral("|"),
            QStringLiteral("-o"), QStringLiteral("vg_name,lv_name,lv_tags,origin")});
  // A failed query gives the same empty list as finding no snapshots.
  if (r.ExitCode != 0) return out;
  for (const QByteArray &line : r.Out.split('\n')) {
    const QStringList f = Fields(line);
    // The tags are compared whole after splitting at the commas, so a longer tag that merely
    // contains this one does not match.
    if (f.size() < 4 || !f[2].split(QLatin1Char(',')).contains(Tag())) continue;
    qint64 pid = 0;
    quint64 start = 0;
    QUuid id;
    // The tag alone is not enough: the name must parse too. Only the id is used of what it yields.
    if (!ParseSnapshotName(f[1], pid, start, id)) continue;
    SnapshotInfo info;
    info.Id = id;
    info.Name = f[1];
    info.Handle = f[0] + QLatin1Char('/') + f[1];
    info.SnapshotPath = FRunDir + QLatin1Char('/') + f[1];
    // The mount table may name the origin by either path, so both are compared. If it is mounted
    // in several places the last entry wins; if nowhere, OriginalMountPoint is left unset.
    const QString mapper = QStringLiteral("/dev/mapper/") + MapperName(f[0], f[3]);
    const QString direct = QStringLiteral("/dev/") + f[0] + QLatin1Char('/') + f[3];
    for (const MountEntry &e : mounts.Entries())
      if (e.Source == mapper || e.Source == direct) info.OriginalMountPoint = e.MountPoint;
    out.append(info);
  }
  return out;
}
