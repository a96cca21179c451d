#include "CopyFacts.h"

#include "BackupTask.h"
#include "ExtFileTools.h"
#include "FileAttributes.h"
#include "FileTimes.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"

#include <QStringBuilder>

TLocalCopy LocalCopyIn(const QString &DestDir, const QString &Name, bool Compress, bool Zip,
                       bool Encrypt) {
  TLocalCopy F;
  F.Name = Name;
  // Each name in one piece, a plain copy's two as one: this runs for every
  // file a backup looks at.
  F.DName = DestDir.isEmpty() || DestDir.endsWith(u'/') ? QString(DestDir % Name)
                                                        : QString(DestDir % u'/' % Name);
  F.Compress = Compress;
  F.ZipOne = Zip;
  F.Encrypt = Encrypt;
  F.Packing = PackingExtension(Zip, Compress, Encrypt);
  F.EName = F.Packing.isEmpty() ? F.DName : QString(F.DName % F.Packing);
  return F;
}

qint64 PackedOriginalSize(const QString &EName, qint64 PlainSize, bool Compress, bool Zip,
                          bool Encrypt) {
  TGzFileInfo info;
  try {
    if (Zip) return GetZipFileInfo(EName, info) == 0 ? info.USize : 0;
    if (Compress) return GetGzFileInfo(EName, info) ? info.USize : 0;
    if (Encrypt) return GetEncFileInfo(EName, info) ? info.USize : 0;
  } catch (const Exception &) {
    return 0;
  }
  return PlainSize;
}

quint8 FindOtherForms(const TLocalCopy &F, const QString &SName) {
  // After a change of the packing a file exists in one form only: the
  // other forms go once the new copy stands (FinishCopy). A copy whose
  // name is that of another source file ("notes.txt.gz" beside
  // "notes.txt") is that file's own copy and stays.
  if (F.NoOtherForms) return 0;
  quint8 forms = 0;
  for (qsizetype i = 0; i < CopyFormCount; ++i) {
    const QLatin1String suffix(CopyFormSuffixes[i]);
    const QString other = F.DName + suffix;
    if (other == F.EName || !FileExistsXL(other, false)) continue;
    if (!suffix.isEmpty() && FileExistsXL(SName + suffix, false)) continue;
    forms |= quint8(1u << i);
  }
  return forms;
}

namespace {

// A one-entry zip whose encryption is not the task's is written again
// where the task says so.
bool ZipEncryptionDiffers(const TBackupTaskModel &Task, const TLocalCopy &F) {
  if (!Task.EncChg) return false;
  TGzFileInfo info;
  if (GetZipFileInfo(F.EName, info) != 0) return false;
  return info.Encrypted != F.Encrypt;
}

}  // namespace

TLocalFacts LocalFileFacts(const TBackupTaskModel &Task, bool IgnoreHour, TFileSystem Target,
                           const QString &SName, const TFileInfo &Src, TLocalCopy &F) {
  if (!F.Exists) F.Dst.FileTime = NullFileTime();
  const TCompareRules rules = LocalCompareRules(Task, IgnoreHour, F.Compress, F.ZipOne, F.Encrypt);
  F.Cmp = CompareLocalFile(
      rules, FileTimeToUnixTime(Src.FileTime), Src.Size, Src.Attr, (Src.Attr & faArchive) != 0,
      F.Exists, FileTimeToUnixTime(F.Dst.FileTime), F.Dst.Attr,
      [&F] {
        return F.PackedSize =
                   PackedOriginalSize(F.EName, F.Dst.Size, F.Compress, F.ZipOne, F.Encrypt);
      },
      [&Task, &F] { return ZipEncryptionDiffers(Task, F); },
      F.Exists ? FineTimesOf(Src.FileTime, F.Dst.FileTime) : TFineTimes{});
  TLocalFacts facts;
  facts.Compared = F.Cmp;
  facts.TooLarge = ExceedsFatLimit(Src.Size, F.Compress, Target);
  facts.NoAttributes = Task.CopyNoAttributes;
  facts.CopyExists = F.Exists;
  facts.SecurityCopies = Task.BakFiles;
  // Two references: held without an allocation.
  facts.OtherForms = [&F, &SName] { return FindOtherForms(F, SName); };
  return facts;
}

TFtpCopy FtpCopyFacts(const TBackupTaskModel &Task, TExtFtp *Ftp, const TFileInfo &Src,
                      const QString &DName, bool Compress, bool Zip, bool Encrypt) {
  TFtpCopy F;
  F.DName = DName;
  F.Packing = PackingExtension(Zip, Compress, Encrypt);
  F.EName = DName + F.Packing;
  F.Exists = Ftp && Ftp->FtpFileExists(F.EName);
  const TCompareRules rules = LocalCompareRules(Task, false, Compress, Zip, Encrypt);
  qint32 timeState = 0;
  const bool packed = Compress || Zip || Encrypt;
  if (F.Exists && !Task.UseArch && !(Task.CompareRule() == TCompareMode::SizeOnly && !packed))
    timeState = Ftp->CheckTimeStamp(F.EName, FileTimeToDateTime(Src.FileTime), Task.DeltaTime,
                                    F.ServerTime, true);
  F.Cmp = CompareFtpFile(
      rules, (Src.Attr & faArchive) != 0, F.Exists, timeState,
      [&] { return Ftp->CheckSize(F.EName, Src.Size); }, FineTimesOf(Src.FileTime, F.ServerTime));
  return F;
}
