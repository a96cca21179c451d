#pragma once

// Where a backup keeps the security copy of a copy it replaces, by the
// task's settings: the run makes it there, its simulation names it.

#include "BackupConsts.h"
#include "FileTimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The folder of the security copies of the copies in DDir (with a trailing
// "/"): BaseDir the run's destination, DestBase the entry's; Today the
// run's day (of folders named by the date).
QString SecurityCopyFolder(const TSecSettings &Sec, const QString &BaseDir, const QString &DestBase,
                           const QString &DDir, const QDate &Today);

// The name of a file's security copy in Folder: DName the copy's path
// before its packing, EName with it, LwTime the copy's time (of suffixes
// with its date); Number its place in a history (0: none, as without one).
struct TSecurityCopyName {
  QString Folder;    // with trailing "/"
  QString BaseName;  // file name of DName
  QString PackExt;   // ".gz", ".gze", ".enc", ".zip" or empty
  QString Sfx;       // "." + the expanded suffix, or empty
  QString Mask;      // its wildcard form, or empty
  qint32 Digits = 1;

  TSecurityCopyName() = default;
  TSecurityCopyName(const TSecSettings &Sec, const QString &AFolder, const QString &DName,
                    const QString &EName, const FILETIME &LwTime, const QDateTime &Now);
  // BaseName with Sfx (every "#" the number I in at least D digits) before
  // its extension, then PackExt, in Folder.
  QString Numbered(qint32 I, qint32 D) const;
  QString Single() const;
  QString SingleMask() const;
  // The name the copy replaced now takes: the newest of a history.
  QString Newest(const TSecSettings &Sec) const;
};

// On a server, which knows no file date ("%fdate%" stays as it is): the
// names of a copy's security copies in their folder (FtpSecurityCopyFolder
// of the copy's; Folder is empty).
TSecurityCopyName FtpSecurityCopyName(const TSecSettings &Sec, const QString &DName,
                                      const QString &EName, const QDateTime &Now);
// The subfolder of a server's folder that holds the security copies of its
// copies ("": the folder itself).
QString FtpSecurityCopyFolder(const TSecSettings &Sec);

// A step that makes room in a server's folder of security copies for the
// newest of a history: Delete goes first, then From is renamed To (either
// may be empty).
struct TFtpHistoryStep {
  QString Delete, From, To;
};
// The steps of N's history (Sec.MaxHist of 2 or more), from the oldest:
// the copies move up one place, the oldest dropping out, and those past the
// maximum go; Exists tells which names the folder holds.
std::vector<TFtpHistoryStep> FtpHistorySteps(const TSecSettings &Sec, const TSecurityCopyName &N,
                                             const std::function<bool(const QString &)> &Exists);

// The files of security copies as the steps below find and change them:
// the run's are the destination's own; a simulation's are a view of them
// that lists each change and remembers it, so that the later steps find
// what the run would find.
class TSecurityCopyFiles {
 public:
  virtual ~TSecurityCopyFiles() = default;
  virtual bool Exists(const QString &Path) = 0;
  // The local time of Path's last change.
  virtual QDateTime Time(const QString &Path) = 0;
  // False when Path is there still.
  virtual bool Delete(const QString &Path) = 0;
  virtual void Rename(const QString &From, const QString &To) = 0;
};

// The files of Folder whose names match Mask (no folders).
QStringList FilesMatching(const QString &Folder, const QString &Mask);

// The name the old copy EName takes as its security copy N, once room is
// made for it: the copies of a history move up one place (1 the newest),
// those past Sec's age (weeks before Today) beyond its minimum dropping
// out, and those past its maximum; a single copy replaces the one before,
// and the single copies of the name past the age go. Empty when nothing is
// to be done (EName is not there, or with KeepName it is that security
// copy already) or when what has that name could not go (Failed).
QString MakeRoomForSecurityCopy(const TSecSettings &Sec, const TSecurityCopyName &N,
                                const QString &EName, bool KeepName, const QDate &Today,
                                TSecurityCopyFiles &Files, bool &Failed);

// The security copies past Sec's age of a copy EName that stays (N named
// by the copy's names).
void RemoveAgedSecurityCopies(const TSecSettings &Sec, TSecurityCopyName N, const QString &EName,
                              const QDate &Today, TSecurityCopyFiles &Files);

// The folder of a single archive's security copies: the archive's own, or
// the folder of copies beside it (which the run makes).
QString ArchiveSecurityCopyFolder(const TSecSettings &Sec, const QString &Archive);
// The previous archive Archive becomes its security copy 01 (made Now) in
// that folder: older copies move up to the number Sec keeps, and those
// beyond it or past its age before Now go. Deletion and renames are
// Files's, which takes along the parts of a split archive.
void RotateSecurityCopiesOfArchive(const TSecSettings &Sec, const QString &Archive,
                                   const QDateTime &Now, TSecurityCopyFiles &Files);

// The folders of dated security copies in Base ("<prefix><suffix>-" and the
// day they were made) that Sec's age has run out for on Today.
QStringList AgedSecurityCopyDirs(const TSecSettings &Sec, const QString &Base, const QDate &Today);
