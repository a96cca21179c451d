#pragma once

#include "SnapshotProvider.h"

// Read-only btrfs subvolume snapshots. A snapshot holds one subvolume: the
// one that holds the folder it is taken for (the mounted one, or one nested
// in it). It goes to "<mount point>/.corvane-snapshots/<name>" (a snapshot
// must live on the same file system); subvolumes nested in the one taken
// are not part of it and are reported as live-only folders.
class BtrfsSnapshotProvider : public SnapshotProvider {
 public:
  // Runner and Program default to running the real "btrfs" tool.
  explicit BtrfsSnapshotProvider(ToolRunner runner = {}, QString program = {});

  static QString SnapshotFolderName() { return QStringLiteral(".corvane-snapshots"); }

  QString Name() const override { return QStringLiteral("btrfs"); }
  QUuid Id() const override;
  bool IsUsable() const override { return !FProgram.isEmpty(); }
  bool Supports(const MountEntry &volume) const override;
  // The root of the subvolume that holds Path: the topmost folder on the
  // way up from Path that still has Path's device number (each subvolume
  // has a device number of its own).
  QString RootOf(const MountEntry &volume, const QString &path) const override;
  SnapshotStatus Create(const MountEntry &volume, SnapshotInfo &info, QString &error) override;
  bool Remove(const SnapshotInfo &info, QString &error) override;
  QList<SnapshotInfo> Find(const MountTable &mounts) override;

  // The folders of the subvolumes that "btrfs subvolume list -o" printed
  // (its paths count from the top of the file system), below the mount
  // point of Volume.
  static QStringList NestedSubvolumes(const MountEntry &volume, const QByteArray &listOutput);

 private:
  ToolRunner FRun;
  QString FProgram;
};
