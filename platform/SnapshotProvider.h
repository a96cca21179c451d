#pragma once

#include "MountTable.h"
#include "VolumeInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>

// Point-in-time, read-only copies of a mounted volume, the Linux stand-in
// for shadow copies. A provider knows one way of making them (btrfs
// subvolume snapshots, LVM snapshots); the service picks the provider for a
// volume, names every snapshot after the process that made it, and removes
// the snapshots that a crashed run left behind.

// Running the tools of a provider: an argument vector, never a shell.
struct ToolResult {
  bool Started = false;
  int ExitCode = -1;  // -1 when it did not start, crashed or timed out
  QByteArray Out;
  QByteArray Err;
  // The tool's own words about a failure (standard error, else standard output).
  QString Message() const;
};
using ToolRunner = std::function<ToolResult(const QString &program, const QStringList &args)>;

// Runs a program and waits for it (C locale, no shell).
ToolResult RunTool(const QString &program, const QStringList &args, int timeoutMs = 600000);
// The path of a system program; sbin folders are searched too, as they are
// often missing from the PATH of ordinary users.
QString FindSystemProgram(const QString &name);

// True when this process may make snapshots: root or CAP_SYS_ADMIN.
bool ProcessMayCreateSnapshots();

struct SnapshotInfo {
  QUuid Id;
  QUuid SetId;
  QString Name;  // "corvane-<pid>-<start>-<id>": whose and which it is
  QString ProviderName;
  QUuid ProviderId;
  QString VolumeName;  // "\\?\Volume{...}\" of the original volume
  QString OriginalMountPoint;
  // The folder whose state the snapshot holds: the root of the btrfs
  // subvolume that holds the sources, else the mount point. The caller may
  // give any folder of the volume; Create puts the provider's root here.
  QString OriginalRoot;
  QString SnapshotPath;       // the folder the snapshot's files are read from
  QString Handle;             // the provider's own reference (subvolume path, "vg/lv")
  QStringList LiveOnlyPaths;  // folders below the root that the snapshot does
                              // not hold (nested subvolumes): read them live
  QDateTime Created;
  bool Stale = false;  // made by a process that has ended
};

enum class SnapshotStatus { Ok, NotSupported, InsufficientStorage, Failed };

class SnapshotProvider {
 public:
  virtual ~SnapshotProvider() = default;
  virtual QString Name() const = 0;
  virtual QUuid Id() const = 0;
  // The provider's tools are installed.
  virtual bool IsUsable() const = 0;
  // The provider can snapshot the volume mounted by Volume.
  virtual bool Supports(const MountEntry &volume) const = 0;
  // The folder a snapshot taken for Path holds from its top: the whole
  // volume (its mount point) unless the provider snapshots parts of it.
  virtual QString RootOf(const MountEntry &volume, const QString &path) const {
    Q_UNUSED(path);
    return volume.MountPoint;
  }
  // Makes a read-only snapshot named Info.Name of the folder
  // Info.OriginalRoot (a result of RootOf) of the volume; fills
  // SnapshotPath, Handle, LiveOnlyPaths and Created. On failure nothing of
  // the attempt is left behind.
  virtual SnapshotStatus Create(const MountEntry &volume, SnapshotInfo &info, QString &error) = 0;
  // Removes a snapshot made by Create (or found by Find); true when it is
  // gone, also when it was gone already.
  virtual bool Remove(const SnapshotInfo &info, QString &error) = 0;
  // The snapshots of this provider that carry the suite's names.
  virtual QList<SnapshotInfo> Find(const MountTable &mounts) = 0;
};

// Snapshot names: "corvane-<pid>-<process start time>-<id as 32 hex digits>".
QString SnapshotNameFor(const QUuid &id);
// True and the parts when Name is a snapshot name of the suite.
bool ParseSnapshotName(const QString &name, qint64 &pid, quint64 &startTime, QUuid &id);
// True when the process that made a snapshot of that name still runs.
bool SnapshotOwnerAlive(const QString &name);

class SnapshotService {
 public:
  SnapshotService(std::shared_ptr<const VolumeSystem> volumes,
                  QList<std::shared_ptr<SnapshotProvider>> providers, bool mayCreate);

  // The real system: btrfs and LVM providers, allowed for root or
  // CAP_SYS_ADMIN only.
  static std::shared_ptr<SnapshotService> CreateDefault();
  // The instance the suite uses; tests may install their own.
  static std::shared_ptr<SnapshotService> Current();
  static void SetCurrent(std::shared_ptr<SnapshotService> service);

  // Snapshots can be made at all: the process may, and a provider is usable.
  bool Available() const;
  bool MayCreate() const { return FMayCreate; }
  const VolumeSystem &Volumes() const { return *FVolumes; }

  // The mount of a volume name (the topmost one with the shortest mount
  // point); false when the volume is not mounted.
  bool FindVolume(const QString &volumeName, MountEntry &entry) const;
  // The provider that can snapshot the volume; null when none can.
  SnapshotProvider *ProviderFor(const MountEntry &entry) const;
  // The folder a snapshot of the volume taken for Path holds (the mount
  // point when Path is empty or off the volume); empty when the volume is
  // not mounted.
  QString RootOf(const QString &volumeName, const QString &path) const;

  // Makes a snapshot of the volume. Info gets Id and SetId from the caller,
  // and OriginalRoot when the snapshot is for a folder of the volume.
  SnapshotStatus Create(const QString &volumeName, SnapshotInfo &info, QString &error);
  bool Remove(const SnapshotInfo &info, QString &error);
  // Every snapshot of the suite present in the system.
  QList<SnapshotInfo> List() const;
  // Removes the snapshots whose maker has ended; Removed and Failed get
  // their names (and the reason for a failure).
  void RemoveStale(QStringList &removed, QStringList &failed);

 private:
  static QString RootOf(const MountEntry &entry, const SnapshotProvider &provider,
                        const QString &path);

  std::shared_ptr<const VolumeSystem> FVolumes;
  QList<std::shared_ptr<SnapshotProvider>> FProviders;
  bool FMayCreate;
};

// The path below a snapshot that stands for Path on the original volume,
// the snapshot holding the folder Root (a mount point or subvolume root);
// Path itself when it lies outside Root or in one of the live-only folders.
QString SnapshotPathOf(const QString &path, const QString &root, const QString &snapshotPath,
                       const QStringList &liveOnlyPaths);
