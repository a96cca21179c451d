#pragma once

// Where a backup keeps the security copy of a copy it replaces, by the
// task's settings: the run makes it there, its simulation names it.

#include "BackupConsts.h"
#include "FileTimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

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
