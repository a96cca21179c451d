#include "MountWatcher.h"

#include "MountTable.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <algorithm>

namespace {

const QString ProcMountInfo = QStringLiteral("/proc/self/mountinfo");

// A mount as the watcher tells them apart: another device on the same
// mount point is another mount.
QSet<QString> ReadMounts(const QString &File) {
  QSet<QString> mounts;
  const MountTable table = MountTable::Load(File);
  for (const MountEntry &e : table.Entries()) mounts.insert(e.MountPoint + QChar(0) + e.Source);
  return mounts;
}

// The mount points of a set of mounts, sorted, each once.
QStringList MountPointsOf(const QSet<QString> &Mounts) {
  QStringList list;
  for (const QString &m : Mounts) {
    const QString point = m.section(QChar(0), 0, 0);
    if (!list.contains(point)) list.append(point);
  }
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

MountWatcher::MountWatcher(QObject *Parent, const QString &MountInfoFile)
    : QObject(Parent), FFile(MountInfoFile.isEmpty() ? ProcMountInfo : MountInfoFile) {
  Start();
}

MountWatcher::~MountWatcher() { Stop(); }

void MountWatcher::SetMountInfoFile(const QString &MountInfoFile) {
  Stop();
  FFile = MountInfoFile.isEmpty() ? ProcMountInfo : MountInfoFile;
  Start();
}

void MountWatcher::Start() {
  FMounts = ReadMounts(FFile);
  if (FFile.startsWith(QLatin1String("/proc/"))) {
    // The file must stay open: the kernel signals changes on the open file.
    FProc = new QFile(FFile, this);
    if (FProc->open(QIODevice::ReadOnly)) {
      FNotifier = new QSocketNotifier(FProc->handle(), QSocketNotifier::Exception, this);
      connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end acknowledges the change.
        FProc->seek(0);
        FProc->readAll();
        Check();
      });
      return;
    }
    delete FProc;
    FProc = nullptr;
  }
  FWatcher = new QFileSystemWatcher(QStringList{FFile}, this);
  connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
    // A file replaced by a rename leaves the watch; take it up again.
    if (!FWatcher->files().contains(FFile)) FWatcher->addPath(FFile);
    Check();
  });
}

void MountWatcher::Stop() {
  delete FNotifier;
  FNotifier = nullptr;
  delete FProc;
  FProc = nullptr;
  delete FWatcher;
  FWatcher = nullptr;
}

void MountWatcher::Check() {
  const QSet<QString> now = ReadMounts(FFile);
  if (now == FMounts) return;
  const QStringList added = MountPointsOf(now - FMounts);
  const QStringList removed = MountPointsOf(FMounts - now);
  FMounts = now;
  emit MountsChanged(added, removed);
}

QStringList MountWatcher::MountPoints() const { return MountPointsOf(FMounts); }
