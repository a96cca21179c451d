#pragma once

// What the examination of one file finds of its copy at the destination:
// the facts DecideLocalFile and DecideFtpFile decide on. The backup run and
// its simulation gather them here alike, so that a simulation lists what
// the run then does.

#include "FileCompare.h"
#include "FileUtils.h"

#include <QDateTime>
#include <QString>

class TBackupTaskModel;
class TExtFtp;

// A source file's copy in a local or network destination folder.
struct TLocalCopy {
  QString Name;     // in the destination folder, before its packing
  QString DName;    // the path without the packing extension
  QString Packing;  // PackingExtension of the copy
  QString EName;    // the copy's path
  bool Compress = false;
  bool ZipOne = false;
  bool Encrypt = false;
  bool Exists = false;
  // The folder holds no other form of the file (FindOtherForms): the run
  // made it, or it is not there.
  bool NoOtherForms = false;
  TFileInfo Dst;
  TCompareResult Cmp;
  qint64 PackedSize = -1;  // the copy's original size, when the comparison asked
};

// The copy in DestDir of a file named Name there (its case and characters
// as the task changes them), packed as Compress, Zip and Encrypt say; not
// yet looked up.
TLocalCopy LocalCopyIn(const QString &DestDir, const QString &Name, bool Compress, bool Zip,
                       bool Encrypt);

// The original size of a packed copy EName (0 when it cannot be read);
// PlainSize for a plain one.
qint64 PackedOriginalSize(const QString &EName, qint64 PlainSize, bool Compress, bool Zip,
                          bool Encrypt);

// The copies of F's file in other forms at the destination that are no
// other source file's copy (SName: the source; bits of CopyFormSuffixes).
quint8 FindOtherForms(const TLocalCopy &F, const QString &SName);

// The facts of the source SName (found as Src) and its copy F, looked up
// (Exists, Dst, NoOtherForms): compared by the task's rules (IgnoreHour the
// run's time allowance) into F.Cmp, the limit of the Target file system,
// and the copy's other forms, looked for only when the decision asks. The
// facts refer to F and SName: they live as long.
TLocalFacts LocalFileFacts(const TBackupTaskModel &Task, bool IgnoreHour, TFileSystem Target,
                           const QString &SName, const TFileInfo &Src, TLocalCopy &F);

// A source file's copy in a folder of an FTP server.
struct TFtpCopy {
  QString DName;    // the name in the server's folder, before its packing
  QString Packing;  // PackingExtension of the copy
  QString EName;    // the copy's name there
  bool Exists = false;
  QDateTime ServerTime;  // the copy's time as the server lists it (when asked)
  TCompareResult Cmp;
};

// The copy DName (packed as Compress, Zip and Encrypt say) of a source
// found as Src, looked up in the current folder of Ftp (none: the folder is
// not on the server yet) and compared with it by the server's time and
// size, as the task's rules say.
TFtpCopy FtpCopyFacts(const TBackupTaskModel &Task, TExtFtp *Ftp, const TFileInfo &Src,
                      const QString &DName, bool Compress, bool Zip, bool Encrypt);
