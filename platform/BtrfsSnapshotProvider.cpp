#include "BtrfsSnapshotProvider.h"

#include "NativeNames.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

BtrfsSnapshotProvider::BtrfsSnapshotProvider(ToolRunner runner, QString program)
    : FRun(std::move(runner)), FProgram(std::move(program)) {
  if (!FRun) FRun = [](const QString &p, const QStringList &a) { return RunTool(p, a); };
  if (FProgram.isEmpty()) FProgram = FindSystemProgram(QStringLiteral("btrfs"));
}

QUuid BtrfsSnapshotProvider::Id() const {
  static const QUuid id(QStringLiteral("{3a7c0f52-8d1e-4b6a-9f0e-b7c2d41e5a01}"));
  return id;
}

bool BtrfsSnapshotProvider::Supports(const MountEntry &volume) const {
  return volume.FsType == QLatin1String("btrfs");
}

QString BtrfsSnapshotProvider::RootOf(const MountEntry &volume, const QString &path) const {
  const auto deviceOf = [](const QString &p, dev_t &dev) {
    struct stat st {};
    if (::stat(EncodeFileName(p).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    dev = st.st_dev;
    return true;
  };
  // A path that does not exist (yet) is held by the subvolume of the
  // nearest folder above it that does.
  QString at = QDir::cleanPath(path);
  dev_t dev = 0;
  while (!deviceOf(at, dev)) {
    if (at == volume.MountPoint || !PathIsAtOrBelow(at, volume.MountPoint))
      return volume.MountPoint;
    at = QFileInfo(at).path();
  }
  while (at != volume.MountPoint && PathIsAtOrBelow(at, volume.MountPoint)) {
    const QString up = QFileInfo(at).path();
    dev_t upDev = 0;
    if (!deviceOf(up, upDev) || upDev != dev) break;
    at = up;
  }
  return PathIsAtOrBelow(at, volume.MountPoint) ? at : volume.MountPoint;
}

QStringList BtrfsSnapshotProvider::NestedSubvolumes(const MountEntry &volume,
                                                    const QByteArray &listOutput) {
  // "ID 258 gen 9 top level 257 path @/nested": the path counts from the
  // top of the file system; the mount shows the subvolume "subvol=/@".
  QString subvol = volume.SuperOption(QStringLiteral("subvol"));
  if (subvol.isEmpty()) subvol = volume.Root;
  while (subvol.startsWith(QLatin1Char('/'))) subvol.remove(0, 1);
  const QString prefix = subvol.isEmpty() ? QString() : subvol + QLatin1Char('/');
  QStringList out;
  for (const QByteArray &raw : listOutput.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    const qsizetype at = line.indexOf(QLatin1String(" path "));
    if (at < 0) continue;
    QString path = line.mid(at + 6);
    if (path.startsWith(QLatin1String("<FS_TREE>/"))) path = path.mid(10);
    if (!prefix.isEmpty()) {
      if (!path.startsWith(prefix)) continue;
      path = path.mid(prefix.size());
    }
    if (path.isEmpty() || path.startsWith(SnapshotFolderName() + QLatin1Char('/'))) continue;
    const QString mp = volume.MountPoint == QLatin1String("/") ? QString() : volume.MountPoint;
    out.append(mp + QLatin1Char('/') + path);
  }
  return out;
}

SnapshotStatus BtrfsSnapshotProvider::Create(const MountEntry &volume, SnapshotInfo &info,
                                             QString &error) {
  const QString mp = volume.MountPoint;
  const QString root = info.OriginalRoot.isEmpty() ? mp : info.OriginalRoot;
  const QString folder = QDir(mp).filePath(SnapshotFolderName());
  // Nested subvolumes are listed first, so that the new snapshot is not among them.
  const ToolResult list = FRun(
      FProgram, {QStringLiteral("subvolume"), QStringLiteral("list"), QStringLiteral("-o"), root});
  if (list.ExitCode != 0) {
    error = list.Message();
    // Not a subvolume (a bind mount of a plain folder, say): btrfs cannot help.
    return SnapshotStatus::NotSupported;
  }
  info.OriginalRoot = root;
  info.LiveOnlyPaths = NestedSubvolumes(volume, list.Out);

  // The folder may lie on a volume its users can write to: an existing one
  // is used only when it is a real folder of this process's user that
  // nobody else may enter, never through a link.
  const QByteArray folderName = EncodeFileName(folder);
  struct stat st {};
  bool madeFolder = false;
  if (::lstat(folderName.constData(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(folderName.constData(), 0700) != 0) {
      error = QStringLiteral("cannot create %1: %2")
                  .arg(folder, QString::fromLocal8Bit(strerror(errno)));
      return SnapshotStatus::Failed;
    }
    madeFolder = true;
  } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
    error = QStringLiteral("%1 is not a private folder of this user; it is left alone").arg(folder);
    return SnapshotStatus::Failed;
  }
  const QString target = folder + QLatin1Char('/') + info.Name;
  const ToolResult made = FRun(FProgram, {QStringLiteral("subvolume"), QStringLiteral("snapshot"),
                                          QStringLiteral("-r"), root, target});
  if (made.ExitCode != 0) {
    error = made.Message();
    if (madeFolder) QDir().rmdir(folder);
    return error.contains(QLatin1String("No space left")) ? SnapshotStatus::InsufficientStorage
                                                          : SnapshotStatus::Failed;
  }
  info.SnapshotPath = target;
  info.Handle = target;
  info.Created = QDateTime::currentDateTime();
  return SnapshotStatus::Ok;
}

bool BtrfsSnapshotProvider::Remove(const SnapshotInfo &info, QString &error) {
  if (info.Handle.isEmpty()) {
    error = QStringLiteral("no snapshot path");
    return false;
  }
  const QFileInfo fi(info.Handle);
  // Only what carries the suite's name in the suite's folder is ever deleted.
  if (fi.dir().dirName() != SnapshotFolderName() || fi.fileName() != info.Name) {
    error = QStringLiteral("%1 is not a snapshot of this program").arg(info.Handle);
    return false;
  }
  if (fi.exists() || fi.isSymLink()) {
    const ToolResult r =
        FRun(FProgram, {QStringLiteral("subvolume"), QStringLiteral("delete"), info.Handle});
    if (r.ExitCode != 0) {
      error = r.Message();
      return false;
    }
  }
  // The folder goes when the last snapshot in it is gone.
  QDir().rmdir(fi.path());
  return true;
}

QList<SnapshotInfo> BtrfsSnapshotProvider::Find(const MountTable &mounts) {
  QList<SnapshotInfo> out;
  QSet<QString> seen;
  for (const MountEntry &e : mounts.Entries()) {
    if (!Supports(e)) continue;
    const QString folder = QDir(e.MountPoint).filePath(SnapshotFolderName());
    const QDir dir(folder);
    if (!dir.exists()) continue;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      qint64 pid = 0;
      quint64 start = 0;
      QUuid id;
      if (!ParseSnapshotName(fi.fileName(), pid, start, id)) continue;
      // One subvolume mounted twice shows its snapshots twice; each
      // snapshot is a subvolume with a device number of its own.
      struct stat st {};
      if (::stat(EncodeFileName(fi.filePath()).constData(), &st) != 0) continue;
      const QString key = QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
      if (seen.contains(key)) continue;
      seen.insert(key);
      SnapshotInfo info;
      info.Id = id;
      info.Name = fi.fileName();
      info.OriginalMountPoint = e.MountPoint;
      info.SnapshotPath = fi.filePath();
      info.Handle = fi.filePath();
      info.Created = fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified();
      out.append(info);
    }
  }
  return out;
}
