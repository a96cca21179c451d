#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The mounted file systems as the kernel lists them in /proc/self/mountinfo,
// and the configured ones of /etc/fstab. Both files escape blanks, tabs,
// line breaks and backslashes in paths as three-digit octal sequences
// ("\040" for a blank); the fields here hold the decoded text.

struct MountEntry {
  int MountId = 0;
  int ParentId = 0;
  quint32 Major = 0;
  quint32 Minor = 0;
  QString Root;          // the folder of the file system that is mounted here
  QString MountPoint;    // absolute, decoded
  QString MountOptions;  // per-mount options ("rw,relatime")
  QString FsType;        // "ext4", "fuse.sshfs", ...
  QString Source;        // "/dev/sda1", "//server/share", "server:/export", "tmpfs"
  QString SuperOptions;  // per-superblock options

  bool ReadOnly() const;
  // The option value of "name=value" in the super options; empty when absent.
  QString SuperOption(const QString &name) const;
};

struct FstabEntry {
  QString Source;
  QString MountPoint;
  QString FsType;
  QString Options;
};

// Decodes the octal escapes of a mountinfo or fstab field. The bytes are
// file-name bytes; they become text the way file names do.
QString UnescapeMountField(const QByteArray &field);
// The reverse, for writing fixtures and for comparing with raw fields.
QByteArray EscapeMountField(const QString &text);

class MountTable {
 public:
  MountTable() = default;

  // Parses mountinfo text; malformed lines are skipped.
  static MountTable FromMountInfo(const QByteArray &text);
  // Reads a mountinfo file; an unreadable file gives an empty table.
  static MountTable Load(const QString &path = QStringLiteral("/proc/self/mountinfo"));

  const QList<MountEntry> &Entries() const { return FEntries; }
  bool IsEmpty() const { return FEntries.isEmpty(); }

  // The mount that holds the absolute, clean path Path: the longest mount
  // point that is Path or a parent folder of it; of equal mount points the
  // later one (mounted over the earlier). Null when none matches.
  const MountEntry *FindMountOf(const QString &path) const;
  // The entry mounted at exactly MountPoint (the topmost one); null if none.
  const MountEntry *FindMountPoint(const QString &mountPoint) const;

 private:
  QList<MountEntry> FEntries;
};

// Parses fstab text; comments and malformed lines are skipped.
QList<FstabEntry> ParseFstab(const QByteArray &text);

// True when Path equals Folder or lies below it (both absolute and clean;
// compared case-sensitively, as the file system does).
bool PathIsAtOrBelow(const QString &path, const QString &folder);
