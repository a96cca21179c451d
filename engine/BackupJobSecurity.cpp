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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString FileNameOf(const QString &Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

}  // namespace

// These four methods are the only file operations the rotation functions below call through their
// Files argument. All four go through the one Folders object, so checks, deletions and renames
// work in the folders the caller has put there with Hold.
bool TJobSecurityCopyFiles::Exists(const QString &Path) { return Folders.Exists(Path); }

// Gives an invalid QDateTime when the file cannot be read or its time cannot be converted, so
// callers ask Exists first.
QDateTime TJobSecurityCopyFiles::Time(const QString &Path) {
  FileStat st;
  QDateTime time;
  if (Folders.Stat(Path, st) != 0 || !TryFileTimeToLocalDateTime(st.LastWriteTime, time)) return {};
  return time;
}

bool TJobSecurityCopyFiles::Delete(const QString &Path) {
  return Job.FileDelete(QString(), Path, &Folders);
}

void TJobSecurityCopyFiles::Rename(const QString &From, const QString &To) {
  Job.FileRename(QString(), From, To, Counters, &Folders);
}

// Works out the folder for the copies, always with a trailing delimiter. With BaseDir /b, DestBase
// /b/D, DDir /b/D/x and the name _old, sdSubDir gives /b/D/x/_old/, sdSepDir gives /b/D/_old/x/
// and sdRootDir gives /b/_old/D/x/. Except for sdNone and sdSubDir, the path below the base is
// rebuilt under the new folder, so files of the same name from different folders stay apart.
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
      // Cutting the token also shortens rest: D/x/ becomes drive D and rest x/, and the copies
      // folder is put between the two.
      const QString drive = CutNextToken(rest, QLatin1Char('/'));
      return AddTrailingDelimiter(JoinPath(JoinPath(JoinPath(BaseDir, drive), name), rest));
    }
  }
  return dir;
}

// EName must begin with DName, since the packing extension is whatever follows it: a.txt and
// a.txt.gz give .gz, equal names give none. Sfx holds the expanded suffix for building names, Mask
// the pattern for finding single copies made at other times.
TSecurityCopyName::TSecurityCopyName(const TSecSettings &Sec, const QString &AFolder,
                                     const QString &DName, const QString &EName,
                                     const FILETIME &LwTime, const QDateTime &Now)
    : Folder(AFolder),
      BaseName(FileNameOf(DName)),
      PackExt(EName != DName ? EName.mid(DName.size()) : QString()),
      Digits(Sec.MaxHist < 10 ? 1 : 2) {
  // Only copies that go to another folder may do without a suffix; beside the original the name
  // has to differ.
  const bool noSuffix = Sec.DirMode != sdNone && Sec.FileSuffix.isEmpty();
  if (!noSuffix) {
    Sfx = QLatin1Char('.') + ExpandBakFileSuffixAt(Sec.FileSuffix, LwTime, Now);
    Mask = SuffixMask(QLatin1Char('.') + Sec.FileSuffix);
  }
}

// Builds the full path of place I, padded to D digits. With base a.txt, suffix .bak#, place 3 and
// two digits, the name is a.bak03.txt, followed by any packing extension. The number enters only
// where the suffix has a '#'.
QString TSecurityCopyName::Numbered(qint32 I, qint32 D) const {
  // Sfx must keep its '#' for the next call, so the replacement is done on a copy.
  QString sfx = Sfx;
  sfx.replace(QLatin1Char('#'), IntToStrZero(I, D));
  return Folder + InsertBeforeExtension(BaseName, sfx) + PackExt;
}

QString TSecurityCopyName::Single() const {
  return Folder + InsertBeforeExtension(BaseName, Sfx) + PackExt;
}

// Carries no folder, unlike Single and Numbered, because FilesMatching puts the folder in front
// itself.
QString TSecurityCopyName::SingleMask() const {
  return InsertBeforeExtension(BaseName, Mask) + PackExt;
}

QString TSecurityCopyName::Newest(const TSecSettings &Sec) const {
  return Sec.MaxHist < 2 ? Single() : Numbered(1, Digits);
}

// The FTP counterpart of the constructor. Folder and Mask are not set, so Numbered and Single give
// bare file names, and the suffix is expanded from Now alone, without the file's own time.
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

// Plans the rotation without touching a file; Exists therefore describes the folder as it was
// before the first step. The steps must be carried out in the order given, highest place first, so
// that each name is vacated before the next copy moves into it. With MaxHist 3 and copies 1 to 3
// the plan is: delete 3 and rename 2 to 3, then rename 1 to 2, which leaves place 1 free.
std::vector<TFtpHistoryStep> FtpHistorySteps(const TSecSettings &Sec, const TSecurityCopyName &N,
                                             const std::function<bool(const QString &)> &Exists) {
  // The older copy of place i: of one digit below place 11 where the
  // folder holds such a name.
  const auto prev = [&](qint32 i) {
    // Both number widths are tried because MaxHist may have crossed ten since the copies were
    // made: with MaxHist 12, an existing copy 3 is renamed to 04.
    return i >= 11 || !Exists(N.Numbered(i - 1, 1)) ? N.Numbered(i - 1, 2) : N.Numbered(i - 1, 1);
  };
  std::vector<TFtpHistoryStep> steps;
  for (qint32 i = 99; i >= 2; --i) {
    const QString cur = N.Numbered(i, N.Digits);
    TFtpHistoryStep step;
    if (i <= Sec.MaxHist && Exists(prev(i))) {
      // Only the last place needs an explicit deletion; the occupant of a lower place has already
      // been moved up by the step before.
      if (i == Sec.MaxHist && Exists(cur)) step.Delete = cur;
      step.From = prev(i);
      step.To = cur;
    } else if (Exists(cur)) {
      step.Delete = cur;
    }
    if (!step.Delete.isEmpty() || !step.From.isEmpty()) steps.push_back(step);
  }
  return steps;
}

// Collects full paths into a finished list before returning, so a caller can delete the files
// while going through it without disturbing the search.
QStringList FilesMatching(const QString &Folder, const QString &Mask) {
  const QString dir = AddTrailingDelimiter(Folder);
  QStringList files;
  TSearchRec rec;
  int found =
      FindFirstXL(dir + Mask, int(faReadOnly | faHidden | faSysFile | faArchive | faNormal), rec);
  while (found == 0) {
    if (!(rec.Attr & faDirectory)) files << dir + rec.Name;
    found = FindNext(rec);
  }
  FindClose(rec);
  return files;
}

namespace {

// The start of the day Sec's age before Today: copies of that time or
// older have outlived it.
QDateTime AgeLimit(const TSecSettings &Sec, const QDate &Today) {
  // An age of 2 weeks on 15 March gives midnight at the start of 1 March. The widening to qint64
  // keeps the multiplication from overflowing.
  return QDateTime(Today.addDays(-7 * qint64(Sec.AgeInWeeks)), QTime(0, 0));
}

// The single copies of N's name older than Limit.
void DeleteOlderSingleCopies(const TSecurityCopyName &N, const QDateTime &Limit,
                             TSecurityCopyFiles &Files) {
  for (const QString &path : FilesMatching(N.Folder, N.SingleMask()))
    if (Files.Exists(path) && Files.Time(path) < Limit) Files.Delete(path);
}

}  // namespace

// Returns the free path the new copy is to take. An empty result with Failed false means there is
// nothing to do, either because EName does not exist or because its copy already stands; with
// Failed true the target could not be cleared. The test for a standing copy has to come before the
// rotation, or a repeated run would move the history up a second time for the same file.
QString MakeRoomForSecurityCopy(const TSecSettings &Sec, const TSecurityCopyName &N,
                                const QString &EName, bool KeepName, const QDate &Today,
                                TSecurityCopyFiles &Files, bool &Failed) {
  Failed = false;
  if (!Files.Exists(EName)) return {};
  // A run stopped between the security copy and the rename left the old
  // copy under both names: that security copy stands.
  if (KeepName && SameFileEntry(MakeXlPath(EName), MakeXlPath(N.Newest(Sec)))) return {};
  const QDateTime limit = AgeLimit(Sec, Today);
  QString copyName;
  if (Sec.MaxHist < 2) {
    if (Sec.AgeInWeeks > 0) DeleteOlderSingleCopies(N, limit, Files);
    copyName = N.Single();
  } else {
    // Goes from the top down so that a copy moves into a place already vacated. With MaxHist 3 and
    // all places taken, 3 is deleted, 2 becomes 3 and 1 becomes 2.
    for (qint32 i = Sec.MaxHist; i >= 2; --i) {
      const QString newer = N.Numbered(i, N.Digits);
      QString older;
      if (i < 10) {
        older = N.Numbered(i - 1, 1);
        // A longer history may have left two-digit names: after MaxHist went from 12 to 5, copy 03
        // is found here and becomes 4.
        if (!Files.Exists(older)) older = N.Numbered(i - 1, 2);
      } else {
        older = N.Numbered(i - 1, N.Digits);
      }
      if (!Files.Exists(older)) continue;
      // The test uses the place the copy would move to, so the lowest MinHist places are filled
      // whatever the age. With MinHist 2 an aged copy still moves from 1 to 2, but one in place 2
      // is deleted instead of moving to 3.
      if (Sec.AgeInWeeks > 0 && Files.Time(older) <= limit && i > Sec.MinHist) {
        Files.Delete(older);
        continue;
      }
      // When the occupant cannot be deleted, the older copy stays where it is rather than being
      // renamed onto it.
      if (!Files.Exists(newer) || Files.Delete(newer)) Files.Rename(older, newer);
    }
    // Copies beyond the maximum (the maximum was lowered).
    for (qint32 i = Sec.MaxHist + 1; i <= 99; ++i) {
      if (i < 10 && Files.Exists(N.Numbered(i, 1))) Files.Delete(N.Numbered(i, 1));
      if (Files.Exists(N.Numbered(i, 2))) Files.Delete(N.Numbered(i, 2));
    }
    copyName = N.Numbered(1, N.Digits);
  }
  // The caller renames or links onto this name, so it must be free. This covers the single copy as
  // well as a place 1 that the loop could not empty.
  if (Files.Exists(copyName) && !Files.Delete(copyName)) {
    Failed = true;
    return {};
  }
  return copyName;
}

// Ages the copies of a file without moving any of them. N is taken by value because its suffix is
// replaced below.
void RemoveAgedSecurityCopies(const TSecSettings &Sec, TSecurityCopyName N, const QString &EName,
                              const QDate &Today, TSecurityCopyFiles &Files) {
  // With sdRootDate the age belongs to the dated folder as a whole, which AgedSecurityCopyDirs
  // judges.
  if (Sec.AgeInWeeks < 1 || Sec.DirMode == sdRootDate || !Files.Exists(EName)) return;
  const QDateTime limit = AgeLimit(Sec, Today);
  if (Sec.MaxHist < 2) {
    if (DirectoryExistsXL(N.Folder)) DeleteOlderSingleCopies(N, limit, Files);
    return;
  }
  // History copies carry the suffix as written (a fixed one).
  const bool noSuffix = Sec.DirMode != sdNone && Sec.FileSuffix.isEmpty();
  N.Sfx = noSuffix ? QString() : QLatin1Char('.') + Sec.FileSuffix;
  // Stops above MinHist, so the newest MinHist places are kept at any age: with MaxHist 5 and
  // MinHist 2 only places 5, 4 and 3 are looked at.
  for (qint32 i = Sec.MaxHist; i > Sec.MinHist; --i) {
    QString name = N.Numbered(i, N.Digits);
    if (i < 10 && !Files.Exists(name)) name = N.Numbered(i, 1);
    if (Files.Exists(name) && Files.Time(name) <= limit) Files.Delete(name);
  }
}

QString ArchiveSecurityCopyFolder(const TSecSettings &Sec, const QString &Archive) {
  const QString dir = GetParentDir(Archive);
  return Sec.DirMode == sdNone ? dir : JoinPath(dir, Sec.DirPrefix + Sec.DirSuffix);
}

// Moves the archive itself to place 01, which leaves its own name free for a new one. Numbers have
// two digits here whatever MaxHist is, so no second width has to be looked for.
void RotateSecurityCopiesOfArchive(const TSecSettings &Sec, const QString &Archive,
                                   const QDateTime &Now, TSecurityCopyFiles &Files) {
  if (!Files.Exists(Archive)) return;
  const QString dir = ArchiveSecurityCopyFolder(Sec, Archive);
  const QFileInfo info(Archive);
  // The archive's write time has to be read now, while it still has its name; the rename comes
  // last.
  const QString suffix = ExpandBakFileSuffixAt(
      Sec.FileSuffix.isEmpty() ? ProgramSettings.SecCopySettings.BakSuffix : Sec.FileSuffix,
      GetFileLastWriteTime(Archive), Now);
  const auto copyName = [&](qint32 n) {
    QString s = suffix;
    s.replace(u'#', QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    // Only the last extension is split off: a.tar.gz with the suffix bak# becomes a.tar.bak01.gz.
    return JoinPath(dir, info.completeBaseName() + u'.' + s + u'.' + info.suffix());
  };
  // With a history of one (or none set) the one copy 01 is replaced: the
  // old archive is kept once rather than renamed to nothing.
  const qint32 maxHist = qMax(1, Sec.MaxHist);
  if (maxHist >= 2) {
    // Without an age the limit stays an invalid QDateTime, which the loop tests with isValid
    // before comparing.
    const QDateTime limit =
        Sec.AgeInWeeks > 0 ? Now.addDays(-7 * qint64(Sec.AgeInWeeks)) : QDateTime();
    for (qint32 n = maxHist; n >= 2; --n) {
      const QString older = copyName(n - 1), newer = copyName(n);
      if (!Files.Exists(older)) continue;
      if (limit.isValid() && n > Sec.MinHist && Files.Time(older) <= limit) {
        Files.Delete(older);
        continue;
      }
      Files.Delete(newer);
      Files.Rename(older, newer);
    }
    for (qint32 n = maxHist + 1; n <= 99; ++n)
      if (Files.Exists(copyName(n))) Files.Delete(copyName(n));
  }
  const QString first = copyName(1);
  // With a history of one the loop above is skipped, so this deletion is what drops the previous
  // copy before the archive takes its place.
  Files.Delete(first);
  Files.Rename(Archive, first);
}

// Names the dated folders that have outlived the age and deletes nothing itself. The comparison is
// strict: with 2 weeks on 15 March, the folder of 29 February or earlier is listed and that of 1
// March stays.
QStringList AgedSecurityCopyDirs(const TSecSettings &Sec, const QString &Base, const QDate &Today) {
  // An empty Base has to be refused, because QDir would take it for the current directory.
  if (Sec.DirMode != sdRootDate || Sec.AgeInWeeks <= 0 || Base.isEmpty()) return {};
  const QDate limit = Today.addDays(-7 * qint64(Sec.AgeInWeeks));
  const QString prefix = Sec.DirPrefix + Sec.DirSuffix + u'-';
  QStringList aged;
  for (const QString &name :
       QDir(Base).entryList({prefix + QStringLiteral("?\?\?\?-?\?-?\?")},
                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
    QDate date;
    if (DateFromName(name, qint32(prefix.size()) + 1, date) && date < limit)
      aged << JoinPath(Base, name);
  }
  return aged;
}

// Both making and ageing copies ask here, so they agree on the folder.
QString TBackupJob::SecurityCopyDir(const QString &DDir, const QString &DestBase) const {
  return SecurityCopyFolder(Task.BakSec, BaseDir, DestBase, DDir, Today());
}

namespace {

// Gives the file From the second name To (both names in the folders Held
// holds); where the destination cannot link (another file system, or none
// that links) a copy with the same times and mode. 0 or the Windows error.
int LinkOrCopy(THeldFolders &Held, const QString &From, const QString &To) {
  int linkError = 0;
  const int err = Held.Link(From, To, linkError);
  if (err == 0) return 0;
  // These errors mean that a link is not possible here, though a copy may be. Anything else is a
  // real failure and is returned without trying to copy.
  if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != ENOTSUP &&
      linkError != EOPNOTSUPP && linkError != ENOSYS)
    return err;
  const QByteArray from = EncodeFileName(MakeXlPath(From));
  const QByteArray to = EncodeFileName(MakeXlPath(To));
  // The mode is read before copying, so a source that cannot be read ends the work before a copy
  // exists.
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

// Makes the security copy of P.EName. Without KeepName the file is renamed away; with it the file
// keeps its name and gains a second one, so the destination is not without it until the new file
// takes over. Returns true also when there was nothing to keep, and false when the caller must not
// count on a copy.
bool TBackupJob::MakeSecurityCopy(const TCopyProps &P, const QString &DestBase,
                                  TBackupCounters &Counters, bool KeepName) {
  const TSecSettings &sec = Task.BakSec;
  const TSecurityCopyName n(sec, SecurityCopyDir(P.DDir, DestBase), P.DName, P.EName, P.LwTime,
                            Now());
  // A folder of security copies that is a link leads out of the destination.
  std::shared_ptr<const DirectoryHandle> folder;
  // With sdNone the copy lies beside the file, so no folder is made and folder stays empty.
  if (sec.DirMode != sdNone && !MakeDestFolder(n.Folder, folder)) {
    ReportFailure(Counters);
    return false;
  }
  TJobSecurityCopyFiles files(*this, Counters);
  // Both folders must be handed over before MakeRoomForSecurityCopy, whose checks, deletions and
  // renames run through files.
  files.Folders.Hold(P.DHandle);
  files.Folders.Hold(folder);
  bool failed = false;
  const QString copyName =
      MakeRoomForSecurityCopy(sec, n, P.EName, KeepName, Today(), files, failed);
  // An empty name alone is no failure; failed tells an uncleared target from a file that needs no
  // copy.
  if (copyName.isEmpty()) return !failed;
  if (!KeepName) {
    if (FileRename(QString(), P.EName, copyName, Counters, &files.Folders) > 0) return false;
  } else if (const int err = LinkOrCopy(files.Folders, P.EName, copyName)) {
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
      // The path is shown relative to the folder the copies are kept under: DestBase for the first
      // two modes, BaseDir with a leading slash for the root modes.
      const QString where = sec.DirMode == sdSubDir || sec.DirMode == sdSepDir
                                ? Rel(DestBase, copyName)
                                : QLatin1Char('/') + Rel(BaseDir, copyName);
      Log.WriteToLog(2, QStringLiteral("      ") + SafeFormat(_("File \"%s\" was moved to: \"%s\""),
                                                              {FileNameOf(P.EName), where}));
    }
  }
  return true;
}

// Clears away the same file stored in other forms, which differ in the suffix after DName. Each
// bit of OtherForms stands for the entry of CopyFormSuffixes with the same index: the value 5
// picks entries 0 and 2.
void TBackupJob::RemoveOtherForms(const TCopyProps &P, const QString &DestBase,
                                  TBackupCounters &Counters) {
  // In the copy's folder as the walk holds it.
  THeldFolders held(BaseDir);
  held.Hold(P.DHandle);
  for (qsizetype i = 0; i < CopyFormCount; ++i) {
    if (!(P.Decision.OtherForms & (1u << i))) continue;
    const QString other = P.DName + QLatin1String(CopyFormSuffixes[i]);
    FileStat st;
    // A form that has gone in the meantime is passed over, and so is a folder that happens to bear
    // the name.
    if (held.Stat(other, st) != 0 || st.IsDir()) continue;
    if (P.Decision.OtherFormsToSecurityCopies) {
      // Kept as that form's security copy, under its own packing extension.
      TCopyProps form = P;
      form.EName = other;
      // The suffix may be expanded from the file's time, so it must be this form's own time and
      // not the one in P.
      form.LwTime = st.LastWriteTime;
      // KeepName is false because this form's name is meant to disappear from the folder.
      MakeSecurityCopy(form, DestBase, Counters, false);
    } else {
      FileDelete(P.DDir, other, &held);
    }
  }
}

void TBackupJob::RemoveOldSecurityCopies(const QString &DestDir, const QString &DestBase,
                                         const QString &DName, const QString &EName) {
  const TSecSettings &sec = Task.BakSec;
  // Most files have none: their names are not made.
  if (!Task.BakFiles || sec.AgeInWeeks < 1 || sec.DirMode == sdRootDate) return;
  // The empty file time does no harm: single copies are found through Mask, and for a history
  // RemoveAgedSecurityCopies replaces the expanded suffix.
  const TSecurityCopyName n(sec, SecurityCopyDir(DestDir, DestBase), DName, EName, FILETIME{},
                            Now());
  TBackupCounters none;  // its steps rename nothing
  TJobSecurityCopyFiles files(*this, none);
  RemoveAgedSecurityCopies(sec, n, EName, Today(), files);
}
