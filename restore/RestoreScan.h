#pragma once

// The restore scans: a backup, in any of its layouts, turned into the
// TFileTransferList of what to restore. One entry per directory and file,
// each file entry holding the stored copy to read, the path to write, its
// time (UTC), attributes, sizes and packing; markers for roots, archives,
// targets and FTP levels (CvFileList.h).
//
//  - separate files (ScanBackupDir): a directory tree of plain, ".gz",
//    ".gze", ".enc", one-entry ".zip" and link (".cvlink") files, with the
//    security-copy rules (copies left out, or merged into the directory
//    they belong to, where the newest version of a destination wins);
//  - one zip archive (ScanZipArchive), whose entry names carry the paths;
//  - a zip archive in every directory (ScanZipDirs, SelectNewestEntries);
//  - separate files on an FTP server (ScanFtpDir).
//
// Every scan applies the name filter, the age selection and the overwrite
// rule of the task (RestoreRules.h), counts what it takes and what the
// overwrite rule left out, and never lists a destination twice. Names that
// come from archives and listings are never trusted as paths: a name that
// would lead outside the destination is listed as an error line and
// counted in Errors, as are directories and archives that cannot be read.
//
// Directory sources and destinations in the list have no trailing "/";
// FTP directory entries hold the server path below the start directory.

#include "CvFileList.h"
#include "RestoreRules.h"
#include "RestoreTask.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TExtFtp;
class TRestoreUi;
class UserInteraction;

struct TScanCounters {
  qint32 Selected = 0;  // file entries taken (links too; placeholders not)
  qint32 Stored = 0;    // files the backup holds, before filter and age
  qint32 Found = 0;     // files that passed filter and age
  qint32 Skipped = 0;   // files that passed filter and age but not the overwrite rule
};

// The file names a restore never takes from a backup: the backup's own
// time-stamp file.
bool IsRestoreExcludedName(const QString &Name);

class TRestoreScan {
 public:
  TRestoreScan(const TRestoreTask &Task, TFileTransferList &List);

  const TRestoreTask &Task;
  TFileTransferList &List;
  TAgeSelection Age;
  // Built from the task by the constructor; the verify scans share it.
  TSecCopyExclusion Exclusion;
  // Collaborators, all optional: the scan window (its lines and Cancel)
  // and password prompts; the error box of an unreadable single archive;
  // a further stop request (the run's).
  TRestoreUi *Ui = nullptr;
  UserInteraction *Interaction = nullptr;
  std::function<bool()> StopRequested;
  // Called once the files of a folder of separate files are listed: the
  // entries so far no longer change (a folder's entries merge only with
  // those of its own folder while there are no security copies to take),
  // and a run may begin its work on them while the scan goes on.
  std::function<void()> FolderListed;
  QString Caption;  // title of the password prompts
  // A scan for a compare of contents (a verify): the folders' times and
  // attributes are not read (their entries get none), and the files'
  // attributes only as far as their status tells them.
  bool ContentsOnly = false;
  // The files' attribute words are read in full (the detailed log shows
  // them); otherwise a file's entry gets what its status tells, and the
  // worker that restores it reads the rest.
  bool FileAttributes = true;
  // The password of encrypted archive names and entries (UTF-8 text) and
  // the AES key mode of the archive names; the restore step goes on with
  // them.
  QString CryptPwd;
  qint32 KeyMode = 0;

  TScanCounters Counters;
  // Directories and archives that could not be read, names refused: one
  // text each (also listed as error lines).
  QStringList Errors;

  // The scan window's Cancel or a stop request.
  bool Stopped() const;

  // Separate files of SourceRoot/SubDir and below into DestRoot/SubDir (the
  // run calls it with an empty SubDir). WithLinks: link files are listed
  // (as ftLink), otherwise passed over.
  void ScanBackupDir(const QString &SourceRoot, const QString &DestRoot, const QString &SubDir,
                     bool WithLinks);

  // Whether the names of the first archive matching Dir/NameOrMask can be
  // read: 1 yes (a password was taken or given), 2 the prompt was
  // cancelled, 3 no archive matches.
  int CheckZipNamePassword(const QString &Dir, const QString &NameOrMask);
  // One archive Dir/Name into DestRoot. With an empty DestRoot the
  // destinations of both zip scans are relative (the target is chosen
  // later, and the names were checked only for ".." and absolute paths).
  void ScanZipArchive(const QString &Dir, const QString &Name, const QString &DestRoot);
  // The archives matching Mask (its extension set to ".zip") in
  // SourceRoot/SubDir and below into DestRoot/SubDir.
  void ScanZipDirs(const QString &SourceRoot, const QString &Mask, const QString &DestRoot,
                   const QString &SubDir);
  // For the archives of one directory that hold the same name: only the
  // newest stays selected (the first one of equal times).
  static void SelectNewestEntries(TFileTransferList &List);

  // The server directory ServerPath and below into DestRoot/SubDir. The
  // client stands in the parent of ServerPath (in the start directory of the
  // backup for an empty ServerPath) and is back there afterwards; ServerPath
  // is the path below the start directory, which every directory entry of
  // the list holds as its source. An empty SubDir starts a tree (a target).
  void ScanFtpDir(TExtFtp &Ftp, const QString &DestRoot, const QString &SubDir,
                  const QString &ServerPath, bool WithLinks);

 private:
  struct TMapped {
    QString Name;
    TFileType Kind = ftFile;
    qint64 Time = 0;
    quint32 Attr = 0;
    qint64 USize = 0;
    qint64 FSize = 0;
    bool Compressed = false;
    bool ZipCompressed = false;
    bool Encrypted = false;
    // The packed form's header could not be read: a damaged backup, an
    // error (this result code), never a plain copy.
    int HeaderError = 0;
  };
  void SetLine(int Line, const QString &Text);
  void AddError(const QString &Text);
  // The one security-copy rule of every scan of stored files, local or on
  // a server: whether a stored file's name is restored at all, whether a
  // stored folder is entered, and the folder below the target that the
  // files of a stored folder go to (security-copy folders restored in
  // place of their originals).
  bool PassesStoredFile(const QString &Name) const;
  bool PassesStoredDir(const QString &Name) const { return !Exclusion.ExcludesDir(Name); }
  QString DestSubDir(const QString &SubDir) const;
  // Name mapping of a stored single file (packing, ".enc", security-copy
  // suffixes).
  TMapped MapStoredFile(const QString &Dir, const QString &Name, qint64 Time, quint32 Attr,
                        qint64 Size) const;
  // A file that passed filter, age (AgePassed: or is a placeholder) and
  // the overwrite rule: added, or put in place of an older version of the
  // same destination.
  void AddFile(const TMapped &M, const QString &Source, const QString &Dest, bool AgePassed);
  // The index of the entry with destination Dest; -1 when none.
  int IndexOfDest(const QString &Dest) const;
  int AddEntry(const QString &Name, TFileType Type, const QString &Source, const QString &Dest,
               const QDateTime &Time, quint32 Attr, qint32 Index, qint64 USize, qint64 FSize,
               bool Comp, bool Zip, bool Enc, bool Sel);
  // Reads the archive's directory, asking again for a wrong password: 0 or
  // the zip error code.
  int ReadZipDirectory(class TZipRead &Zip, const QString &Name);
  QString FoundText() const;

  QHash<QString, int> FDestIndex;
  // The destination folders below which the names of archive entries were
  // checked for links: each is looked at once per scan.
  QSet<QString> FKnownFolders;
};

// "No files", "1 file", "%u files" found.
QString FoundFilesText(qint32 Count);
