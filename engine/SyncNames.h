#pragma once

// How synchronisation reads the name of a destination file of a
// separate-files backup: which source file it is the copy of (its packing
// extension and a security-copy suffix taken off) and whether it is stale,
// that is whether the next backup would no longer write it under this name.
// Pure functions of the name, the task's packing settings and a test of
// whether a source file exists; the walks (BackupJobSync.cpp) supply the
// file system.

#include "BackupModes.h"

#include <QString>
#include <QStringList>

#include <functional>

class TBackupTaskModel;

enum class TSyncPacking { None, Zip, Gzip, GzipEncrypted, Encrypted };

// The packing settings of a task as synchronisation needs them.
struct TSyncRules {
  bool Zip = false;       // single files as one-entry zips ("as zip" with "Compress files")
  bool Compress = false;  // "Compress files"
  bool Encrypt = false;   // the task encrypts
  // Security copies of the backup are kept ("During backup") with this
  // file suffix; their names lead back to the file they are a copy of.
  bool KeepBackupCopies = false;
  QString BakSuffix;
  QStringList NoCompTypes;  // types never compressed ("DOC", "<ohne>")

  static TSyncRules FromTask(const TBackupTaskModel &Task);
  // Whether a file of this type is stored compressed.
  bool Compresses(const QString &Type) const;
};

struct TSyncName {
  QString Derived;  // the name with its packing extension taken off
  QString Source;   // Derived without a security-copy suffix: the source file's name
  TSyncPacking Packing = TSyncPacking::None;

  // ".zip", ".gz", ".gze", ".enc" or empty.
  QString PackExt() const;
  bool Zip() const { return Packing == TSyncPacking::Zip; }
  bool Gzip() const {
    return Packing == TSyncPacking::Gzip || Packing == TSyncPacking::GzipEncrypted;
  }
  bool Encrypted() const {
    return Packing == TSyncPacking::GzipEncrypted || Packing == TSyncPacking::Encrypted;
  }
};

// The name Name of a destination file read back: ".zip" (with Zip),
// ".gz"/".gze" (with Compress) and ".enc" taken off (ignoring case); a
// ".enc" file of a task that does not encrypt keeps its name but counts as
// encrypted. With KeepBackupCopies the security-copy suffix goes too.
TSyncName MapSyncName(const QString &Name, const TSyncRules &Rules);

// Whether the destination file Name (mapped to Mapped) is stale: its source
// file is missing, or the backup would store that source in another packing
// now. SourceExists(name) says whether the source folder holds name. A file
// whose own extension is never compressed and whose source has its very
// name was copied unchanged (a source "photo.zip" stays "photo.zip"): it is
// not taken for a packed copy of a missing "photo".
bool SyncFileStale(const QString &Name, const TSyncName &Mapped, const TSyncRules &Rules,
                   const std::function<bool(const QString &)> &SourceExists);

// Whether synchronisation removes a destination file: SyncMode 1 every
// stale file; 2 stale and selected files, never the top-level files of an
// entry that backs up tagged subdirectories only (they are no part of its
// backup); 3 stale or unselected files, and every top-level file of such
// an entry.
bool SyncRemovesFile(TSyncMode SyncMode, bool IncludeDirs, bool TopLevel, bool Stale,
                     bool Selected);

// What a walk does with a folder of the destination: keep it, remove it, or
// walk into it with Selected telling whether its files belong to the
// backup; with RemoveWhenBare the folder goes after the walk when it holds
// no folder any more (an untagged folder of a "tagged only" entry in mode 3
// that holds no tagged one). Present: its source folder exists; Tagged: it
// is in the entry's list of subdirectories.
struct TSyncDirAction {
  enum TKind { Keep, Remove, Walk } Kind = Keep;
  bool Selected = false;
  bool RemoveWhenBare = false;
};
TSyncDirAction SyncDirAction(TSyncMode SyncMode, bool IncludeDirs, bool Present,
                             bool ParentSelected, bool Tagged);
