#pragma once

#include "SnapshotProvider.h"

// Read-only btrfs subvolume snapshots. The snapshot of the subvolume
// mounted at <mount point> goes to "<mount point>/.corvane-snapshots/<name>"
// (a snapshot must live on the same file system); subvolumes nested in the
// mounted one are not part of it and are reported as live-only folders.
class BtrfsSnapshotProvider : public SnapshotProvider {
 public:
  // Runner and Program default to running the real "btrfs" tool.
  explicit BtrfsSnapshotProvider(ToolRunner runner = {}, QString program = {});

  static QString SnapshotFolderName() { return QStringLiteral(".corvane-snapshots"); }

  QString Name() const override { return QStringLiteral("btrfs"); }
  QUuid Id() const override;
  bool IsUsable() const override { return !FProgram.isEmpty(); }
  bool Supports(const MountEntry &volume) const override;
  SnapshotStatus Create(const MountEntry &volume, SnapshotInfo &info, QString &error) override;
  bool Remove(const SnapshotInfo &info, QString &error) override;
  QList<SnapshotInfo> Find(const MountTable &mounts) override;

  // The folders of the subvolumes directly below the one mounted by Volume,
  // from the output of "btrfs subvolume list -o".
  static QStringList NestedSubvolumes(const MountEntry &volume, const QByteArray &listOutput);

 private:
  ToolRunner FRun;
  QString FProgram;
};
