/*
 * Turns the name of a destination file back into the source name it stands for, then decides from
 * that whether the file or its folder stays. The rules drawn from the task feed the name mapping;
 * its result goes into the staleness test, whose answer is one input of the removal decision.
 * Folders are decided separately. Nothing here touches the disk: existence comes in through a
 * callback or a flag.
 */
#include "SyncNames.h"

#include "BackupTask.h"
#include "SecurityCopyNames.h"

#include <algorithm>

TSyncRules TSyncRules::FromTask(const TBackupTaskModel &Task) {
  TSyncRules r;
  r.Compress = Task.Compress;
  r.Zip = Task.Compress && Task.CompressAsZip;
  r.Encrypt = Task.EncryptionOn();
  r.KeepBackupCopies = Task.BakFiles;
  r.BakSuffix = Task.BakSec.FileSuffix;
  r.NoCompTypes = Task.NoCompTypes;
  return r;
}

bool TSyncRules::Compresses(const QString &Type) const {
  return Compress && std::none_of(NoCompTypes.begin(), NoCompTypes.end(), [&](const QString &t) {
           return t.compare(Type, Qt::CaseInsensitive) == 0;
         });
}

QString TSyncName::PackExt() const {
  switch (Packing) {
    case TSyncPacking::Zip: return QStringLiteral(".zip");
    case TSyncPacking::Gzip: return QStringLiteral(".gz");
    case TSyncPacking::GzipEncrypted: return QStringLiteral(".gze");
    case TSyncPacking::Encrypted: return QStringLiteral(".enc");
    case TSyncPacking::None: break;
  }
  return QString();
}

TSyncName MapSyncName(const QString &Name, const TSyncRules &Rules) {
  TSyncName m;
  m.Derived = Name;
  // The name must be longer than the extension, so a file called just ".zip" is not mapped to an
  // empty name.
  const auto ends = [&](const char *ext) {
    return Name.size() > qsizetype(qstrlen(ext)) &&
           Name.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
  };
  if (Rules.Zip && ends(".zip")) {
    m.Derived.chop(4);
    m.Packing = TSyncPacking::Zip;
  } else if (Rules.Compress && ends(".gz")) {
    m.Derived.chop(3);
    m.Packing = TSyncPacking::Gzip;
  } else if (Rules.Compress && ends(".gze")) {
    m.Derived.chop(4);
    m.Packing = TSyncPacking::GzipEncrypted;
  } else if (ends(".enc")) {
    // With encryption off, "a.txt.enc" keeps its full name, so the later lookup asks for a source
    // of exactly that name.
    if (Rules.Encrypt) m.Derived.chop(4);
    m.Packing = TSyncPacking::Encrypted;
  }
  m.Source = m.Derived;
  // Tested on Derived, after the packing extension is gone; only Source loses the suffix.
  if (Rules.KeepBackupCopies && HasSuffix(m.Derived, Rules.BakSuffix, true))
    m.Source = RemoveSuffix(m.Derived, Rules.BakSuffix);
  return m;
}

bool SyncFileStale(const QString &Name, const TSyncName &Mapped, const TSyncRules &Rules,
                   const std::function<bool(const QString &)> &SourceExists) {
  if (Mapped.Zip() || Mapped.Gzip()) {
    if (SourceExists(Mapped.Source)) return false;
    // A file of a never-compressed type is copied as it is.
    return !(Rules.Compress && !Rules.Compresses(FileTypeOf(Name)) && SourceExists(Name));
  }
  // From here the file is neither zip nor gzip, so a source type that would now be compressed
  // makes it stale even if the source exists.
  if (Rules.Compresses(FileTypeOf(Mapped.Source))) return true;
  if (Rules.Encrypt && !Mapped.Encrypted()) return true;
  return !SourceExists(Mapped.Source);
}

bool SyncRemovesFile(TSyncMode SyncMode, bool IncludeDirs, bool TopLevel, bool Stale,
                     bool Selected) {
  switch (SyncMode) {
    case TSyncMode::AllFiles: return Stale;
    case TSyncMode::SelectedRetain: return Stale && Selected && !(IncludeDirs && TopLevel);
    case TSyncMode::SelectedDelete: return (IncludeDirs && TopLevel) || Stale || !Selected;
    default: return false;
  }
}

TSyncDirAction SyncDirAction(TSyncMode SyncMode, bool IncludeDirs, bool Present,
                             bool ParentSelected, bool Tagged) {
  TSyncDirAction a;
  const auto walk = [&](bool Selected) {
    a.Kind = TSyncDirAction::Walk;
    a.Selected = Selected;
  };
  if (SyncMode == TSyncMode::AllFiles) {
    Present ? walk(true) : void(a.Kind = TSyncDirAction::Remove);
  } else if (IncludeDirs) {
    if (Present) {
      walk(ParentSelected || Tagged);
      // Only a folder neither tagged nor below a selected parent qualifies; it is still walked
      // first, as a tagged folder may lie deeper.
      a.RemoveWhenBare = !a.Selected && SyncMode == TSyncMode::SelectedDelete;
    } else if (ParentSelected || Tagged || SyncMode == TSyncMode::SelectedDelete) {
      a.Kind = TSyncDirAction::Remove;
    }
  } else if (!Tagged) {
    Present ? walk(true) : void(a.Kind = TSyncDirAction::Remove);
  } else if (SyncMode == TSyncMode::SelectedDelete) {
    // Without IncludeDirs a tag excludes the folder, so it goes even when its source is present;
    // in SelectedRetain it stays at Keep.
    a.Kind = TSyncDirAction::Remove;
  }
  return a;
}
