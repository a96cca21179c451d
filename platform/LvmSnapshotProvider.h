#pragma once

#include "SnapshotProvider.h"

// LVM snapshots ("lvcreate -s"), tagged "corvane", mounted read-only in a
// private folder "<run folder>/<name>" for the time of the backup.
class LvmSnapshotProvider : public SnapshotProvider {
 public:
  // Runner defaults to running the real tools; RunDir is where snapshots
  // are mounted (default /run/corvane/snapshots); Tools names the folder of
  // the LVM and mount programs when they are not to be searched.
  explicit LvmSnapshotProvider(ToolRunner runner = {}, QString runDir = {}, QString tools = {});

  static QString Tag() { return QStringLiteral("corvane"); }

  QString Name() const override { return QStringLiteral("lvm"); }
  QUuid Id() const override;
  bool IsUsable() const override;
  bool Supports(const MountEntry &volume) const override;
  SnapshotStatus Create(const MountEntry &volume, SnapshotInfo &info, QString &error) override;
  bool Remove(const SnapshotInfo &info, QString &error) override;
  QList<SnapshotInfo> Find(const MountTable &mounts) override;

  // The read-only mount options that let a snapshot of a mounted file
  // system be mounted beside it (no journal replay, a second UUID).
  static QString MountOptionsFor(const QString &fsType);

 private:
  struct LogicalVolume {
    QString Vg, Lv, Attr;
    qint64 Size = 0;
  };
  bool QueryVolume(const QString &device, LogicalVolume &lv, QString *error) const;
  QString Program(const QString &name) const;

  ToolRunner FRun;
  QString FRunDir;
  QString FTools;
};
