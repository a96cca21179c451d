// Security copies of replaced files: a destination file that a backup is
// about to replace is renamed with the task's suffix, moved to the folder
// its settings name and, with history copies, numbered (1 the newest), the
// older ones moving up one place and the oldest dropping out.

#include "BackupJob.h"

#include "FileStat.h"
#include "FileUtils.h"
#include "SysError.h"

#include "ExtSysUtils.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "SecurityCopyPlaces.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString FileNameOf(const QString &Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

}  // namespace

QString SecurityCopyFolder(const TSecSettings &Sec, const QString &BaseDir, const QString &DestBase,
                           const QString &DDir, const QDate &Today) {
  const QString bakName = Sec.DirPrefix + Sec.DirSuffix;
  const QString dir = AddTrailingDelimiter(DDir);
  switch (Sec.DirMode) {
    case sdNone: return dir;
    case sdSubDir: return AddTrailingDelimiter(JoinPath(dir, bakName));
    case sdSepDir:
      return AddTrailingDelimiter(JoinPath(JoinPath(DestBase, bakName),
                                           MakeRelativePath(AddTrailingDelimiter(DestBase), dir)));
    case sdRootDir:
      return AddTrailingDelimiter(JoinPath(JoinPath(BaseDir, bakName),
                                           MakeRelativePath(AddTrailingDelimiter(BaseDir), dir)));
    case sdRootDate:
    case sdRootDrive: {
      QString name = bakName;
      if (Sec.DirMode == sdRootDate)
        name += QLatin1Char('-') + Today.toString(QStringLiteral("yyyy-MM-dd"));
      // The first component below BaseDir is the drive folder.
      QString rest = MakeRelativePath(AddTrailingDelimiter(BaseDir), dir);
      const QString drive = CutNextToken(rest, QLatin1Char('/'));
      return AddTrailingDelimiter(JoinPath(JoinPath(JoinPath(BaseDir, drive), name), rest));
    }
  }
  return dir;
}

TSecurityCopyName::TSecurityCopyName(const TSecSettings &Sec, const QString &AFolder,
                                     const QString &DName, const QString &EName,
                                     const FILETIME &LwTime, const QDateTime &Now)
    : Folder(AFolder),
      BaseName(FileNameOf(DName)),
      PackExt(EName != DName ? EName.mid(DName.size()) : QString()),
      Digits(Sec.MaxHist < 10 ? 1 : 2) {
  const bool noSuffix = Sec.DirMode != sdNone && Sec.FileSuffix.isEmpty();
  if (!noSuffix) {
    Sfx = QLatin1Char('.') + ExpandBakFileSuffixAt(Sec.FileSuffix, LwTime, Now);
    Mask = SuffixMask(QLatin1Char('.') + Sec.FileSuffix);
  }
}

QString TSecurityCopyName::Numbered(qint32 I, qint32 D) const {
  QString sfx = Sfx;
  sfx.replace(QLatin1Char('#'), IntToStrZero(I, D));
  return Folder + InsertBeforeExtension(BaseName, sfx) + PackExt;
}

QString TSecurityCopyName::Single() const {
  return Folder + InsertBeforeExtension(BaseName, Sfx) + PackExt;
}

QString TSecurityCopyName::SingleMask() const {
  return InsertBeforeExtension(BaseName, Mask) + PackExt;
}

QString TSecurityCopyName::Newest(const TSecSettings &Sec) const {
  return Sec.MaxHist < 2 ? Single() : Numbered(1, Digits);
}

TSecurityCopyName FtpSecurityCopyName(const TSecSettings &Sec, const QString &DName,
                                      const QString &EName, const QDateTime &Now) {
  TSecurityCopyName n;
  n.BaseName = DName.section(u'/', -1);
  n.PackExt = EName != DName ? EName.mid(DName.size()) : QString();
  if (Sec.DirMode == sdNone || !Sec.FileSuffix.isEmpty())
    n.Sfx = QLatin1Char('.') + ExpandBakSuffixAt(Sec.FileSuffix, Now);
  n.Digits = Sec.MaxHist < 10 ? 1 : 2;
  return n;
}

QString FtpSecurityCopyFolder(const TSecSettings &Sec) {
  return Sec.DirMode == sdNone ? QString() : Sec.DirPrefix + Sec.DirSuffix;
}

QString TBackupJob::SecurityCopyDir(const QString &DDir, const QString &DestBase) const {
  return SecurityCopyFolder(Task.BakSec, BaseDir, DestBase, DDir, Today());
}

namespace {

// Gives the file From the second name To; where the destination cannot link
// (another file system, or none that links) a copy with the same times and
// mode. 0 or the Windows error.
int LinkOrCopy(const QString &From, const QString &To) {
  const QByteArray from = EncodeFileName(MakeXlPath(From));
  const QByteArray to = EncodeFileName(MakeXlPath(To));
  if (::link(from.constData(), to.constData()) == 0) return 0;
  const int linkError = errno;
  if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != ENOTSUP &&
      linkError != EOPNOTSUPP && linkError != ENOSYS)
    return int(WinErrorFromErrno(linkError));
  struct stat st {};
  if (::stat(from.constData(), &st) != 0) return int(LastWinError());
  try {
    CopyFileWithTime(From, To, -1, 0);
  } catch (const ECopyError &e) {
    return int(e.ErrorCode());
  }
  // Never wider than the copy it keeps.
  ::chmod(to.constData(), st.st_mode & 07777);
  return 0;
}

}  // namespace

bool TBackupJob::MakeSecurityCopy(const TCopyProps &P, const QString &DestBase,
                                  TBackupCounters &Counters, bool KeepName) {
  const TSecSettings &sec = Task.BakSec;
  const TSecurityCopyName n(sec, SecurityCopyDir(P.DDir, DestBase), P.DName, P.EName, P.LwTime,
                            Now());
  if (sec.DirMode != sdNone && !CreateDestDirectory(n.Folder, true)) return false;
  const QDateTime limit(Today().addDays(-7 * qint64(sec.AgeInWeeks)), QTime(0, 0));

  if (!FileExistsXL(P.EName, false)) return true;
  // A run stopped between the security copy and the rename left the old
  // copy under both names: that security copy stands.
  const QString newest = n.Newest(sec);
  if (KeepName && SameFileEntry(MakeXlPath(P.EName), MakeXlPath(newest))) return true;

  QString copyName;
  if (sec.MaxHist < 2) {
    if (sec.AgeInWeeks > 0) DeleteOldFiles(n.Folder, n.SingleMask(), limit);
    copyName = n.Single();
  } else {
    for (qint32 i = sec.MaxHist; i >= 2; --i) {
      const QString newer = n.Numbered(i, n.Digits);
      QString older;
      if (i < 10) {
        older = n.Numbered(i - 1, 1);
        if (!FileExistsXL(older, false)) older = n.Numbered(i - 1, 2);
      } else {
        older = n.Numbered(i - 1, n.Digits);
      }
      if (!FileExistsXL(older, false)) continue;
      if (sec.AgeInWeeks > 0 && FileDateTimeXL(older, false) <= limit && i > sec.MinHist) {
        FileDelete(older);
        continue;
      }
      if (!FileExistsXL(newer, false) || FileDelete(newer))
        FileRename(QString(), older, newer, Counters);
    }
    // Copies beyond the maximum (the maximum was lowered).
    for (qint32 i = sec.MaxHist + 1; i <= 99; ++i) {
      if (i < 10) FileDelete(n.Numbered(i, 1));
      FileDelete(n.Numbered(i, 2));
    }
    copyName = n.Numbered(1, n.Digits);
  }

  if (FileExistsXL(copyName, false) && !FileDelete(copyName)) return false;
  if (!KeepName) {
    if (FileRename(QString(), P.EName, copyName, Counters) > 0) return false;
  } else if (const int err = LinkOrCopy(P.EName, copyName)) {
    ReportFailure(
        Counters, 2, QStringLiteral("B"),
        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), P.EName, copyName}),
        SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}), QString());
    return false;
  }
  if (Log.CurrentLogMode() == lmLong) {
    if (sec.DirMode == sdNone) {
      Log.WriteToLog(2, QStringLiteral("      ") +
                            SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                       {_("File"), FileNameOf(P.EName), FileNameOf(copyName)}));
    } else {
      const QString where = sec.DirMode == sdSubDir || sec.DirMode == sdSepDir
                                ? Rel(DestBase, copyName)
                                : QLatin1Char('/') + Rel(BaseDir, copyName);
      Log.WriteToLog(2, QStringLiteral("      ") + SafeFormat(_("File \"%s\" was moved to: \"%s\""),
                                                              {FileNameOf(P.EName), where}));
    }
  }
  return true;
}

void TBackupJob::RemoveOtherForms(const TCopyProps &P, const QString &DestBase,
                                  TBackupCounters &Counters) {
  for (qsizetype i = 0; i < CopyFormCount; ++i) {
    if (!(P.Decision.OtherForms & (1u << i))) continue;
    const QString other = P.DName + QLatin1String(CopyFormSuffixes[i]);
    if (!FileExistsXL(other, false)) continue;
    if (P.Decision.OtherFormsToSecurityCopies) {
      // Kept as that form's security copy, under its own packing extension.
      TCopyProps form = P;
      form.EName = other;
      TFileInfo info;
      if (ReadFileInfoXL(other, info)) form.LwTime = info.FileTime;
      MakeSecurityCopy(form, DestBase, Counters, false);
    } else {
      FileDelete(P.DDir, other);
    }
  }
}

void TBackupJob::RemoveOldSecurityCopies(const QString &DestDir, const QString &DestBase,
                                         const QString &DName, const QString &EName) {
  const TSecSettings &sec = Task.BakSec;
  if (!Task.BakFiles || sec.AgeInWeeks < 1 || sec.DirMode == sdRootDate ||
      !FileExistsXL(EName, false))
    return;
  TSecurityCopyName n(sec, SecurityCopyDir(DestDir, DestBase), DName, EName, FILETIME{}, Now());
  const bool noSuffix = sec.DirMode != sdNone && sec.FileSuffix.isEmpty();
  const QDateTime limit(Today().addDays(-7 * qint64(sec.AgeInWeeks)), QTime(0, 0));
  if (sec.MaxHist < 2) {
    if (DirectoryExistsXL(n.Folder)) DeleteOldFiles(n.Folder, n.SingleMask(), limit);
    return;
  }
  // History copies carry the suffix as written (a fixed one).
  n.Sfx = noSuffix ? QString() : QLatin1Char('.') + sec.FileSuffix;
  for (qint32 i = sec.MaxHist; i > sec.MinHist; --i) {
    QString name = n.Numbered(i, n.Digits);
    if (i < 10 && !FileExistsXL(name, false)) name = n.Numbered(i, 1);
    if (FileExistsXL(name, false) && FileDateTimeXL(name, false) <= limit) FileDelete(name);
  }
}
