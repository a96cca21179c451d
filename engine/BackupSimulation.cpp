// "Simulate backup": the files a run of the task would copy, replace and
// delete, found with the run's own rules (the selection of the previews,
// which is the run's: ListPreviewFiles; the facts of a file and its copy at
// the destination and the decision on them, as the run gathers and makes
// them: LocalFileFacts and DecideLocalFile, or FtpCopyFacts with the
// server's answers and DecideFtpFile, listed with the security copies and
// the other forms of a copy the decision names; the steps of security
// copies, which renumber a history and delete the copies past its maximum
// or their age: MakeRoomForSecurityCopy, RemoveAgedSecurityCopies,
// AgedSecurityCopyDirs and, of the previous single archive,
// RotateSecurityCopiesOfArchive on a view of the destination that
// remembers what they would change; the decisions of synchronisation, folders that go
// when bare among them: ListSyncDeletions, or
// ListFtpSyncDeletions on the listings of the server; the places of
// synchronisation copies: TSyncCopyPlaces; the folders it empties and the
// folders of security copies it leaves empty: SyncEmptiesFolder,
// EmptySecurityCopyDirs; the folders its walk and an entry's end leave
// empty where empty folders go: ForEmptyEntryFolders, and on a server the
// folders the clean-up after an entry finds empty; the deletion guard:
// DestinationDeletionRefusal) and written into the task
// log in the run's form. Zip methods list the archive each file would go
// into, and the archives the run writes with no file in them
// (TBackupJob::WritesEmptyArchive). It only reads: no folder is made, no file copied, renamed,
// uploaded or deleted, no archive bit reset, no program before or after the backup started, no
// status written back. A server is only logged in to, listed and asked for times and sizes.

#include "BackupRun.h"

#include "BackupFilters.h"
#include "BackupJob.h"
#include "BackupWalk.h"
#include "CopyFacts.h"
#include "CvUtils.h"
#include "DeletionGuard.h"
#include "FileCompare.h"
#include "FileUtils.h"
#include "FtpConnect.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "SecurityCopyPlaces.h"
#include "StringUtils.h"
#include "SyncCopyPlaces.h"
#include "TaskChecks.h"
#include "TaskLog.h"
#include "TaskPreview.h"
#include "Translation.h"
#include "WinDevUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

const QString Indent4 = QStringLiteral("    ");

const QString Indent6 = QStringLiteral("      ");

QString LastComponent(const QString &Path) {
  const QString p = WithoutTrailingDelimiters(Path);
  return p == QLatin1String("/") ? QString() : p.mid(p.lastIndexOf(u'/') + 1);
}

// Deletions and Moves count files, as a run counts what it deletes: a
// folder taken away or moved counts the files in it, an empty one none.
struct TSimulationCounts {
  qint32 Copies = 0, Replacements = 0, Deletions = 0, Moves = 0, Errors = 0;
  qint64 Bytes = 0;
};

// The destination's files as the run's steps of security copies would
// leave them: each deletion and rename is listed and remembered (a name
// renamed away or deleted is gone, a name renamed to holds its origin), so
// that the next step finds what the run would find.
class TSimulatedFiles : public TSecurityCopyFiles {
 public:
  TSimulatedFiles(TTaskLog &ALog, TSimulationCounts &ACounts) : Log(ALog), Counts(ACounts) {}
  bool Exists(const QString &Path) override {
    const auto it = FChanged.constFind(Path);
    return it != FChanged.constEnd() ? !it->isEmpty() : FileExistsXL(Path, false);
  }
  QDateTime Time(const QString &Path) override {
    return FileDateTimeXL(FChanged.value(Path, Path), false);
  }
  bool Delete(const QString &Path) override {
    if (!Exists(Path)) return true;
    ++Counts.Deletions;
    Log.WriteToLog(1, Indent6 + SafeFormat(_("Would be deleted: \"%s\""), {Path}));
    FChanged.insert(Path, QString());
    return true;
  }
  // A rename in its folder, or a move into another one.
  void Rename(const QString &From, const QString &To) override {
    const auto folder = [](const QString &P) { return P.left(P.lastIndexOf(u'/') + 1); };
    Log.WriteToLog(
        1, Indent6 +
               (folder(From) == folder(To)
                    ? SafeFormat(_("%s would be renamed: \"%s\" to \"%s\""), {_("File"), From, To})
                    : SafeFormat(_("File \"%s\" would be moved to: \"%s\""), {From, To})));
    FChanged.insert(To, FChanged.value(From, From));
    FChanged.insert(From, QString());
  }
  // Whether the steps took Path away, or put a file into Folder.
  bool Gone(const QString &Path) const {
    const auto it = FChanged.constFind(Path);
    return it != FChanged.constEnd() && it->isEmpty();
  }
  bool Receives(const QString &Folder) const {
    const QString in = AddTrailingDelimiter(Folder);
    for (auto it = FChanged.constBegin(); it != FChanged.constEnd(); ++it)
      if (!it->isEmpty() && it.key().startsWith(in)) return true;
    return false;
  }

 private:
  TTaskLog &Log;
  TSimulationCounts &Counts;
  QHash<QString, QString> FChanged;  // a path the steps changed: its origin ("": gone)
};

class TSimulation {
 public:
  TSimulation(const TBackupTaskModel &ATask, TTaskLog &ALog)
      : Task(ATask), Log(ALog), FFiles(ALog, Counts) {}

  // What the run does with one entry (Src its source, Dest its destination,
  // DriveRoot for a drive's root): the deletions of a synchronisation,
  // before or after the copies as the run makes them (on a server by its
  // listings), the copies, and what it takes away or writes at the end.
  void ListEntry(const TExtensionList &Entry, const QString &Src, const QString &Dest,
                 bool DriveRoot) {
    const bool listDeletions = !Task.ZipMethod();
    if (listDeletions && Task.SyncBefore) ListDeletions(Entry, Src, Dest);
    ListCopies(Entry, Src, Dest);
    if (Task.ZipMethod() && Task.DestMethod() != TDestMethod::OneZip) ListEmptyArchive(Dest);
    if (listDeletions && !Task.SyncBefore) ListDeletions(Entry, Src, Dest);
    if (!Task.BuFtp && !DriveRoot) ListEmptyEntryFolders(Dest);
    // (On a server the destination itself is not cleaned up.)
    if (Task.BuFtp && WithoutTrailingDelimiters(Dest) != WithoutTrailingDelimiters(FtpBase))
      ListEmptyServerFolders(Dest);
  }

  // The copies and replacements of one entry: source folder Src backed up
  // into Dest (a folder, or on the server the connected client's folder
  // Dest).
  void ListCopies(const TExtensionList &Entry, const QString &Src, const QString &Dest) {
    EntryReached = true;
    qint32 count = 0;
    qint64 bytes = 0;
    TPreviewLines lines;
    ListPreviewFiles(Task, Src, QString(), QString(), false, false, true,
                     BackupViewUsesArchiveBit(Task), count, bytes, lines, Entry);
    QString dir;
    QStringList folders;  // the folders whose files the walk takes, in its order
    for (const auto &line : lines) {
      const QString &text = line.first;
      if (text.startsWith(u'*') || text.startsWith(u'#')) {
        dir = AddTrailingDelimiter(text.mid(1));
        if (text.startsWith(u'*') && dir != AddTrailingDelimiter(Src)) folders << dir;
        continue;
      }
      const QString name = text.mid(1).section(u'|', 0, 0);
      if (Task.ZipMethod())
        ListArchived(Src, Dest, dir, name);
      else
        ExamineFile(Src, Dest, dir, name);
    }
    // The end of each folder, its subfolders' first: where empty folders
    // go, its folder at the destination goes when the run left it empty.
    if (!RemovesEmptyFolders()) return;
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
      const QString folder =
          WithoutTrailingDelimiters(JoinPath(Dest, QDir(Src).relativeFilePath(*it)));
      if (DirectoryExistsXL(folder, false) && LeftEmpty(folder)) Deleted(folder, true);
    }
  }

  // The entry's folder Dest at its end, and the folders above it up to the
  // destination, that the run leaves empty (one it makes for the entry and
  // takes away again goes unlisted).
  void ListEmptyEntryFolders(const QString &Dest) {
    if (!RemovesEmptyFolders()) return;
    ForEmptyEntryFolders(Dest, BaseDir, [this](const QString &Dir) {
      if (!DirectoryExistsXL(Dir, false)) return true;
      if (!LeftEmpty(Dir)) return false;
      Deleted(Dir, true);
      return true;
    });
  }

  // What synchronisation of one entry would delete at the destination
  // Dest: in a folder, or on the server.
  void ListDeletions(const TExtensionList &Entry, const QString &Src, const QString &Dest) {
    const auto deleted = [this](const QString &Path, bool Folder) { Deleted(Path, Folder); };
    if (!Task.BuFtp) {
      const TSyncCopyPlaces places(Task, SyncSuffix, BaseDir, Dest);
      ListSyncDeletions(Task, Entry, Src, Dest, [&](const TSyncRemoval &R) {
        if (R.Kind == TSyncRemoval::SecurityCopyFolders) {
          ListEmptySecurityCopyDirs(Dest, R.SubDir);
          return true;
        }
        if (R.Kind == TSyncRemoval::Emptied) return ListEmptied(R);
        // What the run leaves as it is: folders of security copies, and in
        // place the synchronisation copies made before.
        if (R.Folder && places.FolderHoldsCopies(R.Name)) return false;
        if (HoldsCopiedFolder(R)) return false;
        if (!Task.SyncFiles) {
          deleted(R.Dir + R.Name, R.Folder);
          // A file's security copies in folders of copies go with it.
          if (!R.Folder)
            for (const QString &copy :
                 SyncFileSecurityCopies(Task, BaseDir, Dest, R.SubDir, R.Name, R.Mapped))
              deleted(copy, false);
          return true;
        }
        if (!R.Folder && places.FileStays(R.Name, R.Mapped)) return false;
        // A folder's copy in its folder is a folder there still.
        return !IsPathInDir(R.Dir, ListSyncCopy(places, R));
      });
    } else if (Ftp) {
      ListFtpSyncDeletions(Task, Entry, Src, *Ftp, Dest, [&](const TSyncRemoval &R) {
        if (R.Kind == TSyncRemoval::Emptied) return ListEmptied(R);
        // What the run leaves as it is on a server: folders of security
        // copies, and of synchronisation copies where it makes them.
        const auto keeps = [&](const QString &Prefix) {
          return MatchesWildcard(QString(Prefix + u'*'), R.Name);
        };
        if (R.Folder && ((Task.BakFiles && keeps(Task.BakSec.DirPrefix)) ||
                         (Task.SyncFiles && keeps(Task.SyncSec.DirPrefix))))
          return false;
        if (HoldsCopiedFolder(R)) return false;
        if (!Task.SyncFiles) {
          if (R.Folder)
            DeletedWith(R.Dir + R.Name, true, ServerFilesIn(R.Name));
          else
            Deleted(R.Dir + R.Name, false);
          return true;
        }
        // On a server a folder renamed to its copy counts as gone.
        ListFtpSyncCopy(R);
        return true;
      });
      FFtpDir = Ftp->CurrentDir();
    }
  }

  // The folders of dated security copies in Base that the run deletes for
  // their age once the entry is done.
  void ListAgedSecurityDirs(const QString &Base) {
    for (const QString &dir : AgedSecurityCopyDirs(Task.BakSec, Base, Now.date()))
      Deleted(dir, true);
  }

  // The archive of an entry (Dest its destination) or of the run (Dest
  // empty) that the run writes although no file went into it.
  void ListEmptyArchive(const QString &Dest) {
    if (!EntryReached) return;
    const QString archive = Dest.isEmpty() ? Archive : ArchiveOf(Dest, QString());
    if (!FArchives.contains(archive) && TBackupJob::WritesEmptyArchive(Task, true))
      ListArchive(archive);
  }

  // The previous single archive, which the run makes its security copy 01
  // once the new one is complete (none when the run writes none).
  void ListArchiveSecurityCopies() {
    if (!EntryReached || !FArchives.contains(Archive)) return;
    RotateSecurityCopiesOfArchive(Task.BakSec, Archive, Now, FFiles);
  }

  bool IgnoreHour = false;              // one hour within the tolerance counts as equal
  TFileSystem TargetType = fsNotAvail;  // the destination's file system
  TSimulationCounts Counts;
  // What the run's synchronisation copies are named by: the program's
  // folder suffix, the run's destination and its time.
  QString SyncSuffix, BaseDir;
  QDateTime Now;
  // The archive of methods 4 and 5 (the others have one per folder,
  // named ZipName).
  QString Archive, ZipName;
  // The connected client of a server destination, and the server folder
  // of the run there.
  TExtFtp *Ftp = nullptr;
  QString FtpBase;

 private:
  // A folder that synchronisation after the copies finds holding a folder
  // which the copies made (R a folder that goes when bare): it stays.
  bool HoldsCopiedFolder(const TSyncRemoval &R) const {
    if (!R.Folder || Task.SyncBefore) return false;
    const QString folder = R.Dir + R.Name + u'/';
    return std::any_of(FCopyFolders.begin(), FCopyFolders.end(), [&](const QString &F) {
      return F.size() > folder.size() && F.startsWith(folder);
    });
  }

  // Whether the run puts something into Folder: a copy, a security copy
  // or a synchronisation copy.
  bool Receives(const QString &Folder) const {
    const QString in = AddTrailingDelimiter(Folder);
    const auto below = [&](const QString &P) { return P.startsWith(in); };
    return FFiles.Receives(Folder) ||
           std::any_of(FCopyFolders.begin(), FCopyFolders.end(), below) ||
           std::any_of(FReceived.begin(), FReceived.end(), below);
  }

  // The folders below the entry's server folder Dest that the run's
  // clean-up of empty folders takes away after the entry, the deepest
  // first: those left empty then.
  void ListEmptyServerFolders(const QString &Dest) {
    if (!Ftp || !Task.EmptyDirs || !SeparateFiles(Task.DestMethod())) return;
    Ftp->SetValidDirectoryListing(false);
    if (Ftp->ChangeToDir(Dest)) ListEmptyServerLevel(IncludeTrailingSlash(Ftp->CurrentDir()));
    FFtpDir = Ftp->CurrentDir();
  }

  // Whether the server folder Dir the client stands in is left empty, once
  // the folders in it that are were listed.
  bool ListEmptyServerLevel(const QString &Dir) {
    Ftp->SetValidDirectoryListing(false);
    TDirectoryList dirs;
    if (!Ftp->GetDirList(dirs)) return false;
    bool empty = true;
    for (int i = 0; i < dirs.Count(); ++i) {
      const QString path = Dir + dirs.Name(i);
      if (Gone(path)) continue;
      bool gone = false;
      Ftp->SetValidDirectoryListing(false);
      if (Ftp->ChangeToDir(dirs.Name(i))) {
        gone = ListEmptyServerLevel(path + u'/');
        Ftp->SetValidDirectoryListing(false);
        if (!Ftp->ChangeToDir(Dir)) return false;
        // (All in it is listed as gone already.)
        if (gone) DeletedWith(path, true, 0);
      }
      empty = empty && gone;
    }
    Ftp->SetValidDirectoryListing(false);
    if (!Ftp->GetFileList()) return false;
    const TFileList files = Ftp->FileList();
    for (int i = 0; i < files.Count(); ++i)
      if (!Gone(Dir + files.Name(i))) empty = false;
    return empty && !Receives(Dir);
  }

  bool RemovesEmptyFolders() const {
    return Task.EmptyDirs && !Task.BuFtp && SeparateFiles(Task.DestMethod());
  }

  // Whether a path lies in what the run takes away.
  bool Gone(const QString &Path) const {
    for (QString p = WithoutTrailingDelimiters(Path); !p.isEmpty();) {
      if (FGone.contains(p) || FFiles.Gone(p)) return true;
      const qsizetype slash = p.lastIndexOf(u'/');
      if (slash <= 0) break;
      p.truncate(slash);
    }
    return false;
  }

  // Whether the destination folder Folder, which is there, holds nothing
  // once the run got to it: all in it taken away, nothing copied or moved
  // into it; false when it is gone before.
  bool LeftEmpty(const QString &Folder) const {
    if (Gone(Folder) || Receives(Folder)) return false;
    const QString in = AddTrailingDelimiter(Folder);
    const QStringList names = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(names.begin(), names.end(), [&](const QString &N) {
      return FGone.contains(in + N) || FFiles.Gone(in + N);
    });
  }

  // A folder that synchronisation emptied goes, unless the copies of the
  // run before it put something there.
  bool ListEmptied(const TSyncRemoval &R) {
    const QString folder = R.Dir + R.Name + u'/';
    if (!Task.SyncBefore && std::any_of(FCopyFolders.begin(), FCopyFolders.end(),
                                        [&](const QString &F) { return F.startsWith(folder); }))
      return false;
    Deleted(R.Dir + R.Name, true);
    return true;
  }

  // The folders of security copies of the destination folder SubDir below
  // the entry's backup Dest that the run removes once synchronisation is
  // done with its files: nothing left in them, nor put there by the run.
  void ListEmptySecurityCopyDirs(const QString &Dest, const QString &SubDir) {
    const auto gone = [this](const QString &Path) {
      return FGone.contains(Path) || FFiles.Gone(Path);
    };
    for (const QString &folder : EmptySecurityCopyDirs(Task, BaseDir, Dest, SubDir, gone))
      if (!FFiles.Receives(folder)) Deleted(folder, true);
  }

  // A file, or a folder with all in it, that the run takes away. The count
  // is of files, as the run counts what it deletes: a folder adds the files
  // in it that nothing listed before takes away.
  void Deleted(const QString &Path, bool Folder) {
    DeletedWith(Path, Folder, Folder ? FilesLeftIn(Path) : 1);
  }
  // The same with the files counted by the caller (a folder on a server).
  void DeletedWith(const QString &Path, bool Folder, qint32 Files) {
    FGone.insert(Path);
    Counts.Deletions += Files;
    Log.WriteToLog(1, Indent6 + SafeFormat(Folder ? _("Folder would be deleted: \"%s\"")
                                                  : _("Would be deleted: \"%s\""),
                                           {Path}));
  }

  // The files below the local Folder that nothing listed before takes away.
  qint32 FilesLeftIn(const QString &Folder) const {
    qint32 n = 0;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      if (!Gone(it.next())) ++n;
    return n;
  }

  // The files of the server folder Name in the client's folder, which the
  // client stands in again afterwards.
  qint32 ServerFilesIn(const QString &Name) {
    const QString here = Ftp->CurrentDir();
    qint32 n = 0;
    try {
      n = Ftp->DirFiles(Name);
    } catch (const EFtpError &) {
      Ftp->ChangeToDir(here);
    }
    Ftp->SetValidDirectoryListing(false);
    return n;
  }

  // The same on a server (the client stands in R.Dir): a folder gets the
  // prefix and the suffix in its place, a file its copy's name there or in
  // the folder's own folder of copies; a copy made before stays in place.
  void ListFtpSyncCopy(const TSyncRemoval &R) {
    const TSecSettings &sec = Task.SyncSec;
    const QString from = R.Dir + R.Name;
    QString to;
    bool replaces = false;
    if (R.Folder) {
      const QString name = sec.DirPrefix + R.Name + ExpandFtpSyncDirSuffixAt(sec.DirSuffix, Now);
      to = R.Dir + name;
      replaces = Ftp->FtpDirExists(name);
    } else {
      const TSyncName &m = R.Mapped;
      if (sec.DirMode == sdNone &&
          !IsNotSyncCopy(R.Name, sec.FileSuffix, m.Zip(), m.Gzip(), m.Encrypted()))
        return;
      const QString base =
          MakeSyncCopyNameAt(m.Derived, sec.FileSuffix, Ftp->GetLocalFileTime(R.Name), Now) +
          m.PackExt();
      to = sec.DirMode == sdNone ? R.Dir + base : R.Dir + sec.DirPrefix + SyncSuffix + u'/' + base;
      if (sec.DirMode == sdNone) replaces = Ftp->FtpFileExists(base);
    }
    Counts.Moves += R.Folder ? ServerFilesIn(R.Name) : 1;
    FGone.insert(from);
    FReceived.insert(to);
    QString line = R.Folder || sec.DirMode == sdNone
                       ? SafeFormat(_("%s would be renamed: \"%s\" to \"%s\""),
                                    {R.Folder ? _("Directory") : _("File"), from, to})
                       : SafeFormat(_("File \"%s\" would be moved to: \"%s\""), {from, to});
    if (replaces) line += QStringLiteral(" (") + _("replaces the one there") + u')';
    Log.WriteToLog(1, Indent6 + line);
  }

  // A file or folder that synchronisation moves to a synchronisation copy
  // instead of deleting it: where the run would put it (replacing what
  // has that name there), its path returned.
  QString ListSyncCopy(const TSyncCopyPlaces &Places, const TSyncRemoval &R) {
    const QString path = R.Dir + R.Name;
    Counts.Moves += R.Folder ? FilesLeftIn(path) : 1;
    const FILETIME time = GetFileLastWriteTimeXL(path);
    const QString target =
        R.Folder ? Places.FolderCopy(R.Dir, R.SubDir, R.Name, time, Now)
                 : Places.Folder(R.Dir, R.SubDir) + Places.FileCopyName(R.Mapped, time, Now);
    QString line = R.Folder || !Places.InOwnFolder()
                       ? SafeFormat(_("%s would be renamed: \"%s\" to \"%s\""),
                                    {R.Folder ? _("Directory") : _("File"), path, target})
                       : SafeFormat(_("File \"%s\" would be moved to: \"%s\""), {path, target});
    FileStat st;
    if (StatPath(target, false, st) == 0)
      line += QStringLiteral(" (") + _("replaces the one there") + u')';
    Log.WriteToLog(1, Indent6 + line);
    FGone.insert(path);
    FReceived.insert(target);
    return target;
  }

  // A file of the source as the run finds it: its facts, and its name at
  // the destination.
  struct TSourceFile {
    TFileInfo Info;
    QString Rel, RelDir, DName;
    bool Compress = false, ZipOne = false, Encrypt = false;
  };
  bool ReadSourceFile(const QString &Src, const QString &Dir, const QString &Name,
                      TSourceFile &File) const {
    TDirItem item;
    item.Name = Name;
    if (StatPath(Dir + Name, true, item.Stat) != 0) return false;
    FillFileInfo(Dir, item, fnAttributes, nullptr, File.Info);
    File.Rel = QDir(Src).relativeFilePath(Dir + Name);
    File.RelDir = QDir(Src).relativeFilePath(Dir);
    if (File.RelDir == QLatin1String(".")) File.RelDir.clear();
    File.DName = ChangeCase(Name, Task.FnMode);
    if (Task.ReplMode == cpSimple) File.DName = MakeValidFileName(File.DName, Task.ReplChar);
    File.Compress = Task.Compress && !TypeNotCompressed(Task.NoCompTypes, FileTypeOf(Name));
    File.ZipOne = Task.Compress && Task.CompressAsZip;
    File.Encrypt = Task.EncryptionOn();
    return true;
  }

  void Selected(bool Exists, const TSourceFile &File, const QString &Target) {
    if (Exists)
      ++Counts.Replacements;
    else
      ++Counts.Copies;
    Counts.Bytes += File.Info.Size;
    FCopyFolders.insert(Target.left(Target.lastIndexOf(u'/') + 1));
    Log.WriteToLog(1, Indent6 + SafeFormat(Exists ? _("Would be replaced: \"%s\" (%s) -> \"%s\"")
                                                  : _("Would be copied: \"%s\" (%s) -> \"%s\""),
                                           {File.Rel, FormatSize(File.Info.Size), Target}));
  }

  void UpToDate(const TSourceFile &File) {
    Log.WriteToLog(3, Indent6 +
                          SafeFormat(_("File at destination is up to date: \"%s\""), {File.Rel}) +
                          QStringLiteral(" (") + FormatSize(File.Info.Size) + ')');
  }

  // The archive a file of the folder RelDir below the entry's source goes
  // into (Dest the entry's destination).
  QString ArchiveOf(const QString &Dest, const QString &RelDir) const {
    return ArchivePerDirectory(Task.DestMethod()) ? JoinPath(JoinPath(Dest, RelDir), ZipName)
                                                  : Archive;
  }

  // The archive is named once, as written anew or replacing the one there.
  void ListArchive(const QString &Path) {
    if (FArchives.contains(Path)) return;
    FArchives << Path;
    const bool replaced = Task.BuFtp ? Ftp && Ftp->FtpFileExists(Path) : QFileInfo::exists(Path);
    Log.WriteToLog(1, Indent4 + SafeFormat(replaced ? _("Zip archive would be replaced: \"%s\"")
                                                    : _("Zip archive would be written: \"%s\""),
                                           {Path}));
  }

  // A zip method: every file the selection takes goes into a new archive,
  // which replaces one of its name when it is complete.
  void ListArchived(const QString &Src, const QString &Dest, const QString &Dir,
                    const QString &Name) {
    TSourceFile file;
    if (!ReadSourceFile(Src, Dir, Name, file)) return;
    ListArchive(ArchiveOf(Dest, file.RelDir));
    ++Counts.Copies;
    Counts.Bytes += file.Info.Size;
    Log.WriteToLog(1, Indent6 + SafeFormat(_("Would be added: \"%s\" (%s)"),
                                           {file.Rel, FormatSize(file.Info.Size)}));
  }

  // A file of a local or network folder: looked up and decided as the run
  // does (LocalFileFacts, DecideLocalFile), and what the decision does
  // listed.
  void ExamineFile(const QString &Src, const QString &Dest, const QString &Dir,
                   const QString &Name) {
    TSourceFile file;
    if (!ReadSourceFile(Src, Dir, Name, file)) return;
    if (Task.BuFtp) {
      ExamineFtpFile(Dest, Dir + Name, file);
      return;
    }
    const QString destDir = file.RelDir.isEmpty() ? Dest : JoinPath(Dest, file.RelDir);
    TLocalCopy copy = LocalCopyIn(destDir, file.DName, file.Compress, file.ZipOne, file.Encrypt);
    copy.Exists = ReadFileInfoXL(copy.EName, copy.Dst);
    copy.NoOtherForms = !DirectoryExistsXL(destDir);
    const QString sName = Dir + Name;
    const TCopyDecision d =
        DecideLocalFile(LocalFileFacts(Task, IgnoreHour, TargetType, sName, file.Info, copy));
    switch (d.Action) {
      case TCopyAction::Copy: ListLocalCopy(file, copy, d, Dest); break;
      case TCopyAction::SetAttributes: {
        quint32 attr = file.Info.Attr;
        if (Task.NoArchive) attr &= ~quint32(faArchive);
        Log.WriteToLog(1, Indent6 + SafeFormat(_("Attributes would be set: \"%s\" (%s)"),
                                               {copy.EName, FileAttrToStr(attr)}));
        break;
      }
      case TCopyAction::RefuseTooLarge:
        ReportFailure(
            Log, Counts.Errors, QStringLiteral("B"),
            SafeFormat(_("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""),
                       {file.Rel}) +
                QStringLiteral(" (") + FormatSize(file.Info.Size) + ')');
        break;
      case TCopyAction::UpToDate:
        if (copy.Exists) ListAgedSecurityCopies(destDir, Dest, copy);
        NotCopied(file, d);
        break;
      case TCopyAction::Nothing: NotCopied(file, d); break;
    }
  }

  // A copy as the run makes it: over the old copy (which first becomes a
  // security copy where the task keeps them), and then the copies in
  // other forms deleted or kept as security copies of their form.
  void ListLocalCopy(const TSourceFile &File, const TLocalCopy &F, const TCopyDecision &D,
                     const QString &Dest) {
    Selected(F.Exists, File, F.EName);
    const QString destDir = F.DName.left(F.DName.lastIndexOf(u'/') + 1);
    if (D.ReplaceWithSecurityCopy) ListSecurityCopy(destDir, Dest, F.DName, F.EName, F.Dst, true);
    for (qsizetype i = 0; i < CopyFormCount; ++i) {
      if (!(D.OtherForms & (1u << i))) continue;
      const QString other = F.DName + QLatin1String(CopyFormSuffixes[i]);
      TFileInfo info;
      if (!ReadFileInfoXL(other, info)) continue;
      if (D.OtherFormsToSecurityCopies) {
        ListSecurityCopy(destDir, Dest, F.DName, other, info, false);
      } else {
        ++Counts.Deletions;
        Log.WriteToLog(1, Indent6 + SafeFormat(_("Would be deleted: \"%s\""), {other}));
      }
    }
  }

  // The old copy EName in DDir (DName before its packing, found as Old)
  // goes to its security copy's name.
  void ListSecurityCopy(const QString &DDir, const QString &Dest, const QString &DName,
                        const QString &EName, const TFileInfo &Old, bool KeepName) {
    const TSecSettings &sec = Task.BakSec;
    const TSecurityCopyName n(sec, SecurityCopyFolder(sec, BaseDir, Dest, DDir, Now.date()), DName,
                              EName, Old.FileTime, Now);
    bool failed = false;
    const QString name =
        MakeRoomForSecurityCopy(sec, n, EName, KeepName, Now.date(), FFiles, failed);
    if (!name.isEmpty()) FFiles.Rename(EName, name);
  }

  // The security copies of a copy F in DDir that stays, which the run
  // deletes for their age.
  void ListAgedSecurityCopies(const QString &DDir, const QString &Dest, const TLocalCopy &F) {
    if (!Task.BakFiles) return;
    const TSecSettings &sec = Task.BakSec;
    const TSecurityCopyName n(sec, SecurityCopyFolder(sec, BaseDir, Dest, DDir, Now.date()),
                              F.DName, F.EName, FILETIME{}, Now);
    RemoveAgedSecurityCopies(sec, n, F.EName, Now.date(), FFiles);
  }

  // The old copy From gets its security copy's name To: in its folder, or
  // in a folder of security copies.
  void ListSecurityCopyLine(const QString &From, const QString &To) {
    Log.WriteToLog(
        1, Indent6 +
               (Task.BakSec.DirMode == sdNone
                    ? SafeFormat(_("%s would be renamed: \"%s\" to \"%s\""), {_("File"), From, To})
                    : SafeFormat(_("File \"%s\" would be moved to: \"%s\""), {From, To})));
  }

  // The old copy on a server (the client in its folder ServerDir when
  // InFolder) goes to its security copy's name there, once room is made
  // for it as the run makes it: the one it replaces, or a history moved up
  // one place in the folder of copies (which the run makes where it is
  // not there yet).
  void ListFtpSecurityCopy(const QString &ServerDir, const TFtpCopy &Copy, bool InFolder) {
    const TSecSettings &sec = Task.BakSec;
    const QString folder = FtpSecurityCopyFolder(sec);
    const TSecurityCopyName n = FtpSecurityCopyName(sec, Copy.DName, Copy.EName, Now);
    const QString copies = folder.isEmpty() ? ServerDir : JoinFtpPath(ServerDir, folder);
    const auto path = [&](const QString &Name) { return JoinFtpPath(copies, Name); };
    Ftp->SetValidDirectoryListing(false);
    const bool inCopies = InFolder && (folder.isEmpty() || Ftp->ChangeToDir(folder));
    const auto exists = [&](const QString &Name) { return inCopies && Ftp->FtpFileExists(Name); };
    if (sec.MaxHist < 2) {
      if (exists(n.Single())) Deleted(path(n.Single()), false);
    } else {
      for (const TFtpHistoryStep &step : FtpHistorySteps(sec, n, exists)) {
        if (!step.Delete.isEmpty()) Deleted(path(step.Delete), false);
        if (!step.From.isEmpty())
          Log.WriteToLog(1, Indent6 + SafeFormat(_("%s would be renamed: \"%s\" to \"%s\""),
                                                 {_("File"), path(step.From), path(step.To)}));
      }
    }
    if (inCopies && !folder.isEmpty()) {
      Ftp->SetValidDirectoryListing(false);
      if (!Ftp->ChangeToDir(ServerDir)) FFtpDir.clear();
    }
    FReceived.insert(path(n.Newest(sec)));
    ListSecurityCopyLine(JoinFtpPath(ServerDir, Copy.EName), path(n.Newest(sec)));
  }

  // A file that is not copied, and why.
  void NotCopied(const TSourceFile &File, const TCopyDecision &D) {
    if (D.Reason == TSkipReason::ArchiveBitNotSet)
      Log.WriteToLog(3, Indent6 + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""),
                                             {File.Rel}));
    else
      UpToDate(File);
  }

  // A server destination: its copy is looked for in the folder the run
  // would write (which may not be there yet) and compared by the server's
  // time and size, as the run compares (FtpCopyFacts, DecideFtpFile). The
  // old copy it replaces goes to its security copy's name there where the
  // task keeps them; the other forms the run deletes are those the server
  // has.
  void ExamineFtpFile(const QString &Dest, const QString &SName, const TSourceFile &File) {
    const QString serverDir = File.RelDir.isEmpty() ? Dest : JoinFtpPath(Dest, File.RelDir);
    const bool inFolder = Ftp && (FFtpDir == serverDir || Ftp->ChangeToDir(serverDir));
    FFtpDir = inFolder ? serverDir : QString();
    const TFtpCopy copy = FtpCopyFacts(Task, inFolder ? Ftp : nullptr, File.Info, File.DName,
                                       File.Compress, File.ZipOne, File.Encrypt);
    const TCopyDecision d = DecideFtpFile(copy.Cmp, copy.Exists, Task.BakFiles, copy.Packing);
    if (d.Action != TCopyAction::Copy) {
      NotCopied(File, d);
      return;
    }
    Selected(copy.Exists, File, JoinFtpPath(serverDir, copy.EName));
    if (d.ReplaceWithSecurityCopy) ListFtpSecurityCopy(serverDir, copy, inFolder);
    // (A client that could not return from the folder of copies knows no
    // folder: it lists no other forms.)
    if (!inFolder || FFtpDir.isEmpty() || !d.DeleteOtherForms) return;
    for (qsizetype i = 0; i < CopyFormCount; ++i) {
      if (!(d.OtherForms & (1u << i))) continue;
      const QLatin1String suffix(CopyFormSuffixes[i]);
      // The copy of another source file of that name stays.
      if (!suffix.isEmpty() && FileExistsXL(SName + suffix, false)) continue;
      const QString other = copy.DName + suffix;
      if (!Ftp->FtpFileExists(other)) continue;
      ++Counts.Deletions;
      Log.WriteToLog(
          1, Indent6 + SafeFormat(_("Would be deleted: \"%s\""), {JoinFtpPath(serverDir, other)}));
    }
  }

  const TBackupTaskModel &Task;
  TTaskLog &Log;
  TSimulatedFiles FFiles;
  QStringList FArchives;       // the archives named so far
  QSet<QString> FCopyFolders;  // the folders the copies go to (trailing "/")
  QSet<QString> FGone;         // the files and folders listed as deleted or moved away
  QSet<QString> FReceived;     // the paths synchronisation and security copies go to
  QString FFtpDir;             // the client's folder ("": unknown)
  bool EntryReached = false;   // an entry's files were looked at
};

}  // namespace

TExitCode SimulateBackup(const TBackupTaskModel &Task, TTaskLog &Log,
                         const TBackupRunContext &Context) {
  const QDateTime start = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  Log.InitLog(_("Simulated backup"));
  Log.BeginLog(start,
               Context.TaskPath.isEmpty()
                   ? _("New backup task")
                   : _("Backup task") + QStringLiteral(": ") +
                         MakeRelativePath(AddTrailingDelimiter(CurrentTaskDir), Context.TaskPath));
  Log.WriteToLog(1, QStringLiteral("  ==> ") +
                        _("Simulation: nothing is copied, replaced, deleted or changed"));
  const QString stars = QStringLiteral("  *** ");
  TSimulation simulation(Task, Log);
  simulation.SyncSuffix = TBackupJobSettings::FromProgram().SyncSuffix;
  simulation.Now = start;
  const auto finish = [&](TExitCode ExitCode) {
    Log.WriteErrorSummary();
    const TSimulationCounts &c = simulation.Counts;
    QString counts = SafeFormat(_("Simulation: %s files would be copied, %s replaced (%s), "
                                  "%s deleted"),
                                {QString::number(c.Copies), QString::number(c.Replacements),
                                 FormatSize(c.Bytes), QString::number(c.Deletions)});
    if (Task.SyncFiles)
      counts += QStringLiteral(", ") +
                SafeFormat(_("%s moved to synchronisation copies"), {QString::number(c.Moves)});
    Log.WriteToLog(1, QStringLiteral("  ==> ") + counts);
    Log.WriteToLog(1, QStringLiteral("  ") + _("Status: ") +
                          (c.Errors || ExitCode ? _("Simulation completed with errors")
                                                : _("Simulation completed")));
    return ExitCode;
  };

  // The destination: a folder, or the server's folder the run would work
  // in (entered, never made).
  QString base;
  std::unique_ptr<TExtFtp> ftp;
  if (Task.BuFtp) {
    base = ExpandTaskPlaceholders(Task.FtpPar.Directory,
                                  Task.DirList.empty() ? QString() : Task.DirList.front().VName,
                                  Task.BackupCount);
    if (base.isEmpty()) base = QStringLiteral("/");
    Log.WriteToLog(
        1, QStringLiteral("  ==> ") + SafeFormat(_("FTP server: %s"), {GetFtpUrl(Task.FtpPar)}));
    TFtpConnectOptions options;
    options.TempDir = GetProgramTempDir();
    options.MayAsk = IsErrorPromptMode(Context.Interaction);
    options.Ui = Context.Ui;
    options.EnterDirectory = false;
    options.CreateDirectory = false;
    QString error;
    ftp = ConnectFtp(Task.FtpPar, options, error);
    if (!ftp) {
      ReportFailure(Log, simulation.Counts.Errors, QStringLiteral("B"),
                    _("Connection to FTP server failed"), error, QString());
      return finish(ecDestination);
    }
    simulation.Ftp = ftp.get();
    simulation.FtpBase = base;
    if (!ftp->ChangeToDir(base))
      Log.WriteToLog(1, Indent4 + SafeFormat(_("Directory would be created: \"%s\""), {base}));
  } else {
    base = ExpandTaskPlaceholders(ReplaceModePlaceholder(Task.Destination, BackupModeIndex(Task)),
                                  GetFirstSourceVolume(Task), Task.BackupCount);
    const QString unusable = UnusableFolderText(base);
    if (base.isEmpty() || !unusable.isEmpty()) {
      Log.WriteToLog(1, stars + _("Invalid task configuration") + QStringLiteral(": ") + unusable);
      return ecInvalidTask;
    }
    Log.WriteToLog(1, QStringLiteral("  ") + _("Destination: ") + base);
    simulation.BaseDir = base;
    simulation.TargetType = GetFileSystem(base);
  }

  // The deletion guard as the run applies it before it begins: what a run
  // would refuse, its simulation refuses too.
  const bool deletes = Task.ClearDest || TBackupJob::SyncEnabled(Task) || Task.EmptyDirs;
  const QString refusal = DestinationDeletionRefusal(Task, Task.BuFtp ? QString() : base,
                                                     Task.BuFtp ? base : QString(), deletes);
  if (!refusal.isEmpty()) {
    ReportFailure(Log, simulation.Counts.Errors, QStringLiteral("B"), refusal);
    Log.WriteToLog(1, stars + _("A run of this task would stop here: it would neither copy nor "
                                "delete anything"));
    return finish(ecDestination);
  }

  simulation.ZipName =
      Context.ZipName.isEmpty() ? MakeZipName(Task, Task.ZipName) : Context.ZipName;
  TExitCode exitCode = ecOK;
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    const TExtensionList &entry = Task.DirList[i];
    if (!entry.Selected) {
      Log.WriteToLog(2, QStringLiteral("  ") + OrdinalText(qint32(i) + 1) + _("Directory: ") +
                            SafeFormat(_("Not selected: \"%s\""), {entry.SPath}));
      continue;
    }
    const QString src = AddTrailingDelimiter(entry.SPath);
    Log.WriteToLog(1, QStringLiteral("  ") + OrdinalText(qint32(i) + 1) + _("Directory: "));
    Log.WriteToLog(1, QStringLiteral("  ") + _("Source: ") + src);
    const bool volumeMissing =
        !entry.VName.isEmpty() && !Task.NoVolCheck && FindDriveByLabel(entry.VName, 0).isEmpty();
    int error = 0;
    if (volumeMissing || !CheckDirAccessXL(src, error)) {
      if (volumeMissing) error = 15;
      exitCode = ecSource;
      ReportFailure(Log, simulation.Counts.Errors, QStringLiteral("B"),
                    SafeFormat(DirErrorText(error), {entry.SPath}), error);
      continue;
    }
    const QString drive = DriveOfPath(src);
    const QString rel = MakeRelativePath(AddTrailingDelimiter(drive), src);
    const QString folderDrive =
        !entry.VName.isEmpty() && FoldersPerDrive(Task.DestMethod()) ? entry.VName : drive;
    QString dest;
    if (Task.BuFtp) {
      QString sub = EntryDestinationDir(Task, QString(), folderDrive, rel);
      while (sub.startsWith(u'/')) sub.remove(0, 1);
      dest = WithoutTrailingDelimiters(sub.isEmpty() ? base : JoinFtpPath(base, sub));
    } else {
      dest = WithoutTrailingDelimiters(EntryDestinationDir(Task, base, folderDrive, rel));
    }
    if (Task.DestMethod() == TDestMethod::OneZip) {
      simulation.Archive = JoinPath(base, simulation.ZipName);
    } else if (Task.DestMethod() == TDestMethod::ZipPerRootFolder) {
      // One archive per entry, named by its folder (the drive's for a root).
      QString root = LastComponent(rel);
      if (Task.BuFtp || root.isEmpty()) root = LastComponent(src);
      if (root.isEmpty()) root = WithoutTrailingDelimiters(MakeDriveDirName(Task.DriveId, drive));
      simulation.Archive =
          JoinPath(base, AddFileExtension(root + ZipSuffixOf(Task), QStringLiteral(".zip"), 0));
    }
    if (!ArchivePerRun(Task.DestMethod())) Log.WriteToLog(1, Indent4 + _("Dest.: ") + dest);
    simulation.IgnoreHour =
        !Task.BuFtp && IgnoresHour(Task.HourAllowance(), GetFileSystem(src), simulation.TargetType);
    simulation.ListEntry(entry, src, dest,
                         rel.isEmpty() || WithoutTrailingDelimiters(rel) == QLatin1String("/"));
    if (Task.BakFiles && !Task.BuFtp && SeparateFiles(Task.DestMethod()))
      simulation.ListAgedSecurityDirs(FoldersPerDrive(Task.DestMethod())
                                          ? JoinPath(base, MakeDriveDirName(Task.DriveId, drive))
                                          : base);
  }
  if (Task.DestMethod() == TDestMethod::OneZip) simulation.ListEmptyArchive(QString());
  if (Task.BakFiles && !Task.BuFtp && Task.DestMethod() == TDestMethod::OneZip)
    simulation.ListArchiveSecurityCopies();
  return finish(exitCode);
}
