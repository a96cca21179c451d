#include "CleanupRun.h"

#include "BackupJobs.h"
#include "CvUtils.h"
#include "DeletionGuard.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "MailReport.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreRules.h"
#include "RestoreScan.h"
#include "RestoreUi.h"
#include "RunControl.h"
#include "SecurityCopyNames.h"
#include "StringUtils.h"
#include "SysError.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"
#include "Trash.h"
#include "UserInteraction.h"
#include "WinNet.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

const QString Indent2 = QStringLiteral("  ");
const QString Indent6 = QStringLiteral("      ");
const quint32 OkColour = 0xA07000;
const quint32 ErrorColour = 0x0000FF;
// A date with its digits masked: four, two and two question marks.
const QString DateMark = QStringLiteral("?\?\?\?-?\?-?\?");

TTaskLog &FallbackLog() {
  thread_local TTaskLog log;
  return log;
}
TMailReport &FallbackMail() {
  thread_local TMailReport mail;
  return mail;
}

bool HasExt(const QString &Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

// One entry of a folder as the scans look at it: a link tells its own
// kind, its type, time and size are those of its target.
class TListedEntry {
 public:
  TListedEntry(const QString &Dir, const QString &Name) : FName(Name), FPath(JoinPath(Dir, Name)) {}
  bool isSymLink() const { return FLink; }
  bool isDir() const { return FDir; }
  const QString &fileName() const { return FName; }
  const QString &filePath() const { return FPath; }
  QDateTime lastModified() const { return FModified; }
  qint64 size() const { return FSize; }

 private:
  friend QList<TListedEntry> EntriesOf(const QString &Dir);
  QString FName, FPath;
  bool FLink = false, FDir = false;
  QDateTime FModified;
  qint64 FSize = 0;
};

// The entries of a folder by name, links included but never followed.
// Listed by the folder's own bytes: names that are no text stay the names
// of their files.
QList<TListedEntry> EntriesOf(const QString &Dir) {
  QList<TListedEntry> entries;
  DIR *d = ::opendir(EncodeFileName(Dir).constData());
  if (!d) return entries;
  while (const dirent *e = ::readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    FileStat own, target;
    if (StatAt(::dirfd(d), e->d_name, false, own) != 0) continue;
    const bool resolved = own.IsLink() && StatAt(::dirfd(d), e->d_name, true, target) == 0;
    const FileStat &st = resolved ? target : own;
    TListedEntry entry(Dir, DecodeFileName(e->d_name));
    entry.FLink = own.IsLink();
    entry.FDir = st.IsDir();
    entry.FModified = QDateTime::fromMSecsSinceEpoch(qint64(st.WriteTime.tv_sec) * 1000 +
                                                     st.WriteTime.tv_nsec / 1000000);
    entry.FSize = qint64(st.Size);
    entries << entry;
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const TListedEntry &A, const TListedEntry &B) {
    return A.fileName() < B.fileName();
  });
  return entries;
}

bool IsLink(const QString &Path) {
  FileStat st;
  return StatPath(WithoutTrailingDelimiters(Path), false, st) == 0 && st.IsLink();
}

bool IsRealDir(const QString &Path) {
  FileStat st;
  return StatPath(WithoutTrailingDelimiters(Path), false, st) == 0 && st.IsDir();
}

// A path below Base whose every folder below Base is a real folder (no
// link on the way), so that deleting it touches nothing outside Base.
bool InsideWithoutLinks(const QString &Base, const QString &Path) {
  const QString base = WithoutTrailingDelimiters(Base);
  if (!IsPathInDir(base, Path) || WithoutTrailingDelimiters(Path) == base) return false;
  QString dir = GetParentDir(WithoutTrailingDelimiters(Path));
  while (dir.size() > base.size()) {
    if (!IsRealDir(dir)) return false;
    dir = GetParentDir(dir);
  }
  return true;
}

QString FilesDeletedText(qint32 N) {
  return FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), N);
}

// The types a files run takes: "all", "of type ..." or "except for types ...".
QString TypeModeText(const TCleanupTask &Task) {
  if (Task.TypeMode == ctOnly) return SafeFormat(_("of type \"%s\""), {Task.TypeList});
  if (Task.TypeMode == ctExcept) return SafeFormat(_("except for types \"%s\""), {Task.TypeList});
  return _("all");
}

// A path below a server folder Folder (with trailing "/"); Folder itself
// for an empty Rel.
QString BelowFtpFolder(const QString &Folder, const QString &Rel) {
  return Rel.isEmpty() ? WithoutTrailingDelimiters(Folder) : Folder + Rel;
}

// Why an entry is refused: a listing or a name that would lead out of the
// clean-up folder.
QString OutsideText(const QString &Path) {
  return SafeFormat(_("\"%s\" lies outside the directory to clean up"), {Path});
}

QString DirsDeletedText(qint32 N) {
  return FormatCount(_("No directory deleted"), _("1 directory deleted"),
                     _("%u directories deleted"), N);
}

// The reference of an age rule.
struct TCleanupAgeRule {
  QString Text;
  qint64 Ref = 0;
  TAgeTest Test = atAll;
};

TCleanupAgeRule AgeRuleOf(const TCleanupTask &Task, const QDate &Today) {
  TCleanupAgeRule r;
  const qint32 n = Task.TimeCount;
  const QString prefix =
      Task.Subject == csRootDirs ? _("Only root directories ") : _("Only files ");
  QDate ref;
  QString what;
  switch (Task.AgeMode) {
    case caOlderDays:
      ref = Today.addDays(-n);
      what = FormatCountWithUnit(_("day"), _("days"), n, true);
      break;
    case caOlderWeeks:
      ref = Today.addDays(-7 * qint64(n));
      what = FormatCountWithUnit(_("week"), _("weeks"), n, true);
      break;
    // Months back keep the day, clamped to the end of a shorter month.
    case caOlderMonths:
      ref = Today.addMonths(-n);
      what = FormatCountWithUnit(_("month"), _("months"), n, true);
      break;
    case caOlderYears:
      ref = Today.addMonths(-12 * n);
      what = FormatCountWithUnit(_("year"), _("years"), n, true);
      break;
    case caBefore:
      ref = Task.Date;
      what = Task.Date.toString(Qt::ISODate);
      break;
    case caSince:
      r.Text = prefix + SafeFormat(_("since %s"), {Task.Date.toString(Qt::ISODate)});
      r.Ref = LocalMidnightUnix(Task.Date);
      r.Test = atSince;
      return r;
    default: r.Text = _("All files"); return r;
  }
  r.Text = prefix + SafeFormat(_("older than %s"), {what});
  r.Ref = LocalMidnightUnix(ref);
  r.Test = atBefore;
  return r;
}

QDate SecCopyLimit(const TCleanupTask &Task, const QDate &Today) {
  const qint32 n = Task.SecAge.Count;
  switch (Task.SecAge.Unit) {
    case suMonths: return Today.addMonths(-n);
    case suYears: return Today.addMonths(-12 * n);
    default: return Today.addDays(-7 * qint64(n));
  }
}

// The names of the copies of one kind of security copy.
struct TCopyRules {
  TTextFilter Filter{true};
  QString DirMask;
  bool FilterOn() const { return Filter.Mode() != fmOff; }
};

TCopyRules CopyRulesOf(const TSecSettings &Sec, TCleanupSubject Subject) {
  TCopyRules r;
  QStringList masks;
  if (Sec.Selection.Contains(ssFiles) && !Sec.FileSuffix.isEmpty())
    for (const QString &item : Sec.FileSuffix.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const qsizetype hash = item.indexOf(QLatin1Char('#'));
      masks << QStringLiteral("*.") + (hash >= 0 ? item.left(hash) : SuffixMask(item)) +
                   QLatin1Char('*');
    }
  r.Filter.SetRegular(false);
  try {
    r.Filter.SetFilter(masks.isEmpty() ? r.Filter.MatchAll() : masks.join(QLatin1Char('|')));
  } catch (const EFilterError &) {
  }
  r.Filter.SetMode(masks.isEmpty() ? fmOff : Subject == csFiles ? fmExclude : fmInclude);
  if (Sec.Selection.Contains(ssDirs) && !Sec.DirPrefix.isEmpty())
    r.DirMask = SuffixMask(Sec.DirPrefix) + QLatin1Char('*');
  return r;
}

enum TScanKind { skOrdinary = 0, skBakDir = 1, skSyncDir = 2, skExpired = 3 };

class TCleanupScanner {
 public:
  TCleanupScanner(const TCleanupTask &ATask, const QDate &Today, TCleanupSelection &ASel,
                  const TCleanupRunContext &ACtx)
      : Task(ATask),
        Sel(ASel),
        Ctx(ACtx),
        Age(AgeRuleOf(ATask, Today)),
        Limit(SecCopyLimit(ATask, Today)),
        Bak(CopyRulesOf(ATask.BakSec, ATask.Subject)),
        Sync(CopyRulesOf(ATask.SyncSec, ATask.Subject)) {
    for (const QString &t : Task.TypeList.split(QLatin1Char(','), Qt::SkipEmptyParts))
      Types.insert(t.trimmed().remove(QLatin1Char('.')).toUpper());
    Sel.AgeText = Age.Text;
  }

  bool Stopped() const {
    return (Ctx.Control && Ctx.Control->CancelRequest() != 0) ||
           (Ctx.RestoreUi && Ctx.RestoreUi->ScanCancelled());
  }
  bool ExpiryOn() const { return Task.Subject == csSecCopies && Task.SecAge.On; }

  void ScanRootDirs(const QString &Dir);
  void ScanFiles(const QString &Base, const QString &SyncBase, const QString &Rel, TScanKind Kind);
  void ScanFtpFiles(TExtFtp &Ftp, const QString &SyncBase, const QString &Top, const QString &Rel,
                    TScanKind Kind);
  void ScanFtpRootDirs(TExtFtp &Ftp);

  const TCleanupTask &Task;
  TCleanupSelection &Sel;
  const TCleanupRunContext &Ctx;
  TCleanupAgeRule Age;
  QDate Limit;
  TCopyRules Bak, Sync;
  QSet<QString> Types;
  bool SyncOn = false;
  QString FtpStart;  // the clean-up folder on the server, with trailing "/"

 private:
  QString DisplayName(const QString &Path, const QString &Name, bool &Compressed, bool &Zip) const;
  bool PassesCopyTest(const QString &Name, TScanKind Kind) const;
  bool TakesFile(const QString &Name, const QString &Shown, qint64 Time, TScanKind Kind,
                 const QString &SyncBase, const QString &Rel) const;
  bool Absent(const QString &There, const QString &Name) const;

 public:
  // The first folder of a synchronisation base that could not tell whether
  // it holds a file; empty when every look had an answer.
  mutable QString Unreadable;
  bool SubDirKind(TScanKind Kind, const QString &Name, TScanKind &Out) const;
};

QString TCleanupScanner::DisplayName(const QString &Path, const QString &Name, bool &Compressed,
                                     bool &Zip) const {
  Compressed = Zip = false;
  if (Task.UnCompress) {
    if (HasExt(Name, ".gz") || HasExt(Name, ".gze")) {
      Compressed = true;
      return RemoveFileExtension(Name);
    }
    TGzFileInfo info;
    if (HasExt(Name, ".zip") && GetZipFileInfo(Path, info) == 0) {
      Compressed = Zip = true;
      return RemoveFileExtension(Name);
    }
  }
  if (Task.ConsiderEnc && HasExt(Name, ".enc")) return RemoveFileExtension(Name);
  return Name;
}

bool TCleanupScanner::PassesCopyTest(const QString &Name, TScanKind Kind) const {
  const bool files = Task.Subject == csFiles;
  switch (Kind) {
    case skExpired: return true;
    case skBakDir: return Bak.FilterOn() ? Bak.Filter.MatchesFilter(Name) : !files;
    case skSyncDir: return Sync.FilterOn() ? Sync.Filter.MatchesFilter(Name) : !files;
    default: {
      bool pass = Bak.FilterOn() ? Bak.Filter.MatchesFilter(Name) : files;
      if (Sync.FilterOn()) {
        if (files)
          pass = pass && Sync.Filter.MatchesFilter(Name);
        else
          pass = pass || Sync.Filter.MatchesFilter(Name);
      }
      return pass;
    }
  }
}

void TCleanupScanner::ScanRootDirs(const QString &Dir) {
  TFileTransferList &list = Sel.List;
  list.AddItem(ShortenPath(Dir, 50), ftRoot, Dir, QDateTime(), 0, 0);
  for (const TListedEntry &fi : EntriesOf(Dir)) {
    if (Stopped()) return;
    // A link stands in for a folder elsewhere: it is a candidate of its own
    // (never followed), reported and left alone by the deletion.
    if (!fi.isDir()) continue;
    const qint64 time = fi.lastModified().toSecsSinceEpoch();
    if (!CheckAge(Age.Test, time, Age.Ref)) continue;
    if (!Task.Filter.MatchesFilter(RemoveFileExtension(fi.fileName()))) continue;
    const int i = list.AddItem(fi.fileName(), ftDir, fi.filePath(), fi.lastModified().toUTC(), 0,
                               quint32(qMax(FileGetAttr(fi.filePath(), false), 0)));
    list.SetSelected(i, true);
    ++Sel.Found;
  }
}

void TCleanupScanner::ScanFiles(const QString &Base, const QString &SyncBase, const QString &Rel,
                                TScanKind Kind) {
  if (Stopped()) return;
  const QString d = JoinPath(Base, Rel);
  if (!Rel.isEmpty() && IsLink(d)) return;
  TFileTransferList &list = Sel.List;
  if (Rel.isEmpty()) list.AddItem(ShortenPath(Base, 50), ftRoot, Base, QDateTime(), 0, 0);
  const int dirIndex =
      list.AddItem(Rel.isEmpty() ? WithoutTrailingDelimiters(Base) : QStringLiteral("./") + Rel,
                   ftDir, d, QDateTime(), 0, 0);
  list.SetSelected(dirIndex, true);
  if (Ctx.RestoreUi) Ctx.RestoreUi->SetScanLine(1, d);
  const QList<TListedEntry> entries = EntriesOf(d);
  QStringList subDirs;
  for (const TListedEntry &fi : entries) {
    if (Stopped()) return;
    if (fi.isSymLink()) continue;
    if (fi.isDir()) {
      subDirs << fi.fileName();
      continue;
    }
    const QString name = fi.fileName();
    bool compressed = false, zip = false;
    const QString shown = DisplayName(fi.filePath(), name, compressed, zip);
    const qint64 time = fi.lastModified().toSecsSinceEpoch();
    if (!TakesFile(name, shown, time, Kind, SyncBase, Rel)) continue;
    list.AddItem(shown, ftFile, fi.filePath(), QString(), fi.lastModified().toUTC(),
                 quint32(qMax(FileGetAttr(fi.filePath(), false), 0)), 0, fi.size(), fi.size(),
                 compressed, zip, false, true);
    ++Sel.Found;
  }
  if (dirIndex == list.Count() - 1) list.RemoveEntry(dirIndex);
  if (Ctx.RestoreUi) Ctx.RestoreUi->SetScanLine(2, FoundFilesText(Sel.Found));
  for (const QString &s : subDirs) {
    if (Stopped()) return;
    TScanKind kind = Kind;
    if (SubDirKind(Kind, s, kind)) ScanFiles(Base, SyncBase, JoinPath(Rel, s), kind);
  }
}

bool TCleanupScanner::TakesFile(const QString &Name, const QString &Shown, qint64 Time,
                                TScanKind Kind, const QString &SyncBase, const QString &Rel) const {
  if (Kind == skExpired) return true;
  if (!PassesCopyTest(Name, Kind)) return false;
  if (!Task.Filter.MatchesFilter(Shown)) return false;
  if (!CheckAge(Age.Test, Time, Age.Ref)) return false;
  if (Task.TypeMode != ctAll) {
    const bool listed = Types.contains(GetExtWithoutDot(Shown).toUpper());
    if (listed != (Task.TypeMode == ctOnly)) return false;
  }
  if (ExpiryOn()) return IsExpiredSecCopy(Task.BakSec, Task.SyncSec, Shown, Limit);
  if (SyncOn) {
    // A file the source still holds is never stale, by the name it is
    // examined by or by its own: a source's "x.gz" or "x.zip" may have
    // been copied as it is, with no "x" beside it.
    const QString there = JoinPath(SyncBase, Rel);
    if (!Absent(there, Shown) || (Shown != Name && !Absent(there, Name))) return false;
  }
  return true;
}

// Only a name the source's folder answers for as missing is gone: one it
// cannot tell about (a folder the user may not search) may still be there,
// and the whole selection is refused (FinishSelection).
bool TCleanupScanner::Absent(const QString &There, const QString &Name) const {
  FileStat st;
  const uint32_t err = StatPath(JoinPath(There, Name), false, st);  // a link counts too
  if (err == 0) return false;
  if (err == WinError::FileNotFound || err == WinError::PathNotFound) return true;
  if (Unreadable.isEmpty()) {
    // The folder that refused the look: the deepest one that can be seen.
    QString dir = There;
    while (StatPath(dir, false, st) != 0 && GetParentDir(dir) != dir) dir = GetParentDir(dir);
    Unreadable = WithoutTrailingDelimiters(dir);
  }
  return false;
}

bool TCleanupScanner::SubDirKind(TScanKind Kind, const QString &Name, TScanKind &Out) const {
  const bool dated = ExpiryOn();
  Out = Kind;
  if (Kind == skOrdinary) {
    if (!Bak.DirMask.isEmpty() && MatchesFileMask(Bak.DirMask, Name))
      Out = skBakDir;
    else if (!Sync.DirMask.isEmpty() && MatchesFileMask(Sync.DirMask, Name))
      Out = skSyncDir;
    if (Out != skOrdinary && dated &&
        MatchesFileMask(QLatin1Char('*') + DateMark + QLatin1Char('*'), Name) &&
        IsExpiredSecDir(Name, Limit))
      Out = skExpired;
    if (Out != skOrdinary && Task.Subject == csFiles) return false;
  } else if (Kind == skSyncDir && dated && IsExpiredSecDir(Name, Limit)) {
    Out = skExpired;
  }
  return true;
}

// The same walk on the server: every step down is by a plain name of the
// listing and every step back is one level up, so the walk stays below the
// clean-up folder whatever the server lists. Top is the folder of the walk
// below the clean-up folder (a per-drive folder, or empty), Rel the path
// below Top that is compared with SyncBase; sources are paths relative to
// the clean-up folder.
void TCleanupScanner::ScanFtpFiles(TExtFtp &Ftp, const QString &SyncBase, const QString &Top,
                                   const QString &Rel, TScanKind Kind) {
  if (Stopped()) return;
  TFileTransferList &list = Sel.List;
  const QString here = Rel.isEmpty() ? Top : JoinFtpPath(Top, Rel);
  // Every folder is entered by its full path: a step back up that the
  // server refuses cannot shift the rest of the walk into another folder.
  if (!Ftp.ChangeToDir(BelowFtpFolder(FtpStart, here))) return;
  if (Rel.isEmpty())
    list.AddItem(JoinFtpPath(IncludeLeadingSlash(Task.FtpPar.Directory), Top), ftRoot, QString(),
                 QDateTime(), 0, 0);
  const int dirIndex = list.AddItem(QStringLiteral("./") + here, ftDir, here, QDateTime(), 0, 0);
  list.SetSelected(dirIndex, true);
  if (Ctx.RestoreUi) Ctx.RestoreUi->SetScanLine(1, here);
  TFileList files;
  QSet<QString> notFiles;
  if (Ftp.GetFileList(files))
    for (const TFtpListEntry &e : Ftp.Listing())
      if (e.Kind != TFtpEntryKind::File && e.Kind != TFtpEntryKind::Directory)
        notFiles.insert(Ftp.RetrieveName(e.Name));
  for (int i = 0; i < files.Count() && !Stopped(); ++i) {
    const QString &name = files.Name(i);
    // A link the server shows as one is neither followed nor deleted, as
    // in a local folder; nor is anything else that is no plain file.
    if (!IsPlainFtpEntryName(name) || IsLinkFile(name) || notFiles.contains(name)) continue;
    const TFtpFileInfo &info = files.Info(i);
    const QDateTime listed =
        info.FModifiedDateGMT.isValid() ? info.FModifiedDateGMT : info.FModifiedDate;
    const qint64 time = listed.isValid() ? listed.toSecsSinceEpoch() : 0;
    bool compressed = false, zip = false;
    QString shown = name;
    if (Task.UnCompress && (HasExt(name, ".gz") || HasExt(name, ".gze") || HasExt(name, ".zip"))) {
      compressed = true;
      zip = HasExt(name, ".zip");
      shown = RemoveFileExtension(name);
    } else if (Task.ConsiderEnc && HasExt(name, ".enc")) {
      shown = RemoveFileExtension(name);
    }
    if (!TakesFile(name, shown, time, Kind, SyncBase, Rel)) continue;
    list.AddItem(shown, ftFile, JoinFtpPath(here, name), QString(), listed.toUTC(), 0, 0,
                 info.FSize, info.FSize, compressed, zip, false, true);
    ++Sel.Found;
  }
  if (dirIndex == list.Count() - 1) list.RemoveEntry(dirIndex);
  if (Ctx.RestoreUi) Ctx.RestoreUi->SetScanLine(2, FoundFilesText(Sel.Found));
  TDirectoryList dirs;
  if (Ftp.GetDirList(dirs))
    for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
      const QString &s = dirs.Name(i);
      if (!IsPlainFtpEntryName(s)) continue;
      TScanKind kind = Kind;
      if (SubDirKind(Kind, s, kind)) ScanFtpFiles(Ftp, SyncBase, Top, JoinFtpPath(Rel, s), kind);
    }
}

void TCleanupScanner::ScanFtpRootDirs(TExtFtp &Ftp) {
  TFileTransferList &list = Sel.List;
  list.AddItem(IncludeLeadingSlash(Task.FtpPar.Directory), ftRoot, QString(), QDateTime(), 0, 0);
  TDirectoryList dirs;
  if (!Ftp.GetDirList(dirs)) return;
  for (int i = 0; i < dirs.Count() && !Stopped(); ++i) {
    const QString &name = dirs.Name(i);
    if (!IsPlainFtpEntryName(name)) continue;
    const TFtpFileInfo &info = dirs.Info(i);
    const QDateTime listed =
        info.FModifiedDateGMT.isValid() ? info.FModifiedDateGMT : info.FModifiedDate;
    if (!CheckAge(Age.Test, listed.isValid() ? listed.toSecsSinceEpoch() : 0, Age.Ref)) continue;
    if (!Task.Filter.MatchesFilter(RemoveFileExtension(name))) continue;
    const int at = list.AddItem(name, ftDir, name, listed.toUTC(), 0, 0);
    list.SetSelected(at, true);
    ++Sel.Found;
  }
}

// A synchronisation base that can tell what is stale: an existing folder
// that can be listed and holds something (the empty mount point of an
// unmounted source holds nothing).
bool UsableSyncBase(const QString &Base) {
  const QString dir = WithoutTrailingDelimiters(Base);
  FileStat st;
  if (StatPath(dir, true, st) != 0 || !st.IsDir()) return false;
  DIR *d = ::opendir(EncodeFileName(dir).constData());
  if (!d) return false;
  bool any = false;
  while (dirent *e = ::readdir(d)) {
    const char *n = e->d_name;
    if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) {
      any = true;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// False with exit code 3 and the message: Dir cannot tell what is stale.
bool RefuseSyncBase(const QString &Dir, TCleanupSelection &Sel) {
  Sel.ExitCode = ecSource;
  Sel.Message = SafeFormat(
      _("The synchronization directory \"%s\" cannot be read or is empty: nothing is deleted"),
      {WithoutTrailingDelimiters(Dir)});
  return false;
}

// False with exit code 3 and the message when Base cannot tell what is stale.
bool CheckSyncBase(const QString &Base, TCleanupSelection &Sel) {
  if (!Base.isEmpty() && UsableSyncBase(Base)) return true;
  return RefuseSyncBase(Base, Sel);
}

// Every base must tell what is stale before anything is judged against it.
bool CheckSyncBases(const QList<TRestoreTarget> &Targets, TCleanupSelection &Sel) {
  for (const TRestoreTarget &t : Targets)
    if (!CheckSyncBase(t.Dest, Sel)) return false;
  return true;
}

// The per-drive folders of the clean-up folder Dir (named by the task's
// drive identifier, SubDirs lists its sub-folders) mapped to the sources on
// their drives; false with exit code 6 when none names a known drive.
bool OriginTargetsOf(const TCleanupTask &Task, const QString &Dir, const QStringList &SubDirs,
                     const TCleanupRunContext &Context, TCleanupSelection &Sel,
                     QList<TRestoreTarget> &Targets) {
  const TDriveRootResolver root =
      Context.DriveRoot ? Context.DriveRoot : TDriveRootResolver(MountedDriveRoot);
  Targets = OriginTargets(Dir, Task.DriveIdent, true, SubDirs, root);
  if (!Targets.isEmpty()) return true;
  Sel.ExitCode = ecInvalidTask;
  Sel.Message = _("No info found for synchronizing with origin!");
  return false;
}

bool FinishSelection(const TCleanupTask &Task, TCleanupSelection &Sel, const TCleanupScanner &scan);

// The free-space rule: only the oldest files whose sizes reach Size.
void KeepOldestUpTo(TFileTransferList &List, qint64 Size) {
  struct TCand {
    int Index;
    QDateTime Time;
    qint64 Size;
  };
  std::vector<TCand> files;
  for (int i = 0; i < List.Count(); ++i)
    if (List.GetFileType(i) == ftFile) {
      const TFileTransferInfo *e = List.GetFileTransferInfo(i);
      files.push_back({i, e->FTimeStamp, e->FSize});
    }
  std::stable_sort(files.begin(), files.end(),
                   [](const TCand &a, const TCand &b) { return a.Time < b.Time; });
  QSet<int> taken;
  qint64 sum = 0;
  for (const TCand &c : files) {
    if (sum >= Size) break;
    taken.insert(c.Index);
    sum += c.Size;
  }
  for (int i = List.Count() - 1; i >= 0; --i)
    if (List.GetFileType(i) == ftFile && !taken.contains(i)) List.RemoveEntry(i);
}

}  // namespace

QString MaskDigitsFrom(const QString &Name, qint32 Position) {
  QString t = Name;
  for (qsizetype i = qMax(Position, 1) - 1; i < t.size(); ++i)
    if (t.at(i).isDigit()) t[i] = QLatin1Char('?');
  return t;
}

bool IsExpiredSecCopy(const TSecSettings &BakSec, const TSecSettings &SyncSec, const QString &Name,
                      const QDate &Limit) {
  const QString mark = QStringLiteral("%bdate%");
  for (const TSecSettings *sec : {&BakSec, &SyncSec}) {
    const qsizetype at = sec->FileSuffix.indexOf(mark, 0, Qt::CaseInsensitive);
    if (!sec->Selection.Contains(ssFiles) || at < 0) continue;
    const QString prefix = sec->FileSuffix.left(at);
    const qsizetype p = prefix.isEmpty() ? -1 : Name.indexOf(prefix, 0, Qt::CaseInsensitive);
    const QString t = MaskDigitsFrom(Name, qint32(p + 1));
    qsizetype d = t.indexOf(DateMark + QLatin1Char('.'));
    if (d < 0) {
      d = t.indexOf(DateMark);
      if (d >= 0 && Name.size() > d + 10) d = -1;
    }
    if (d < 0) {
      const QChar s = sec->BDateSeparator.isNull() ? QLatin1Char('-') : sec->BDateSeparator;
      d = t.indexOf(DateMark + s + QStringLiteral("?\?-?\?-?\?."));
    }
    QDate date;
    if (d >= 0 && DateFromName(Name, qint32(d + 1), date) && date < Limit) return true;
  }
  return false;
}

bool IsExpiredSecDir(const QString &Name, const QDate &Limit) {
  const qsizetype d = MaskDigitsFrom(Name, 1).indexOf(DateMark);
  QDate date;
  return d >= 0 && DateFromName(Name, qint32(d + 1), date) && date < Limit;
}

bool SelectForCleanup(const TCleanupTask &Task, const QString &Dir, const QDate &Today,
                      TCleanupSelection &Sel, const TCleanupRunContext &Context) {
  TCleanupScanner scan(Task, Today, Sel, Context);
  if (Task.Subject == csRootDirs) {
    scan.ScanRootDirs(Dir);
  } else {
    const bool origin = Task.Sync == cyOrigin && Task.Subject == csFiles;
    scan.SyncOn = Task.Sync != cyOff;
    QList<TRestoreTarget> targets;
    if (origin) {
      if (!OriginTargetsOf(Task, Dir, LocalSubDirs(Dir), Context, Sel, targets)) return false;
    } else {
      targets = {TRestoreTarget{
          Dir, Task.Sync != cyOff ? AddTrailingDelimiter(Task.SyncDir) : QString(), QString()}};
    }
    // Nothing is judged stale against a base that cannot tell.
    if (scan.SyncOn && !scan.ExpiryOn() && !CheckSyncBases(targets, Sel)) return false;
    for (const TRestoreTarget &t : targets) {
      if (origin)
        Sel.List.AddItem(t.Dest + QStringLiteral(" <=>"), ftTarget, t.Source, QDateTime(), 0, 0);
      scan.ScanFiles(t.Source, t.Dest, QString(), skOrdinary);
    }
    if (Task.FreeSpace && Task.Sync == cyOff) KeepOldestUpTo(Sel.List, Task.SpaceSize);
  }
  return FinishSelection(Task, Sel, scan);
}

bool SelectForCleanupFtp(const TCleanupTask &Task, TExtFtp &Ftp, const QDate &Today,
                         TCleanupSelection &Sel, const TCleanupRunContext &Context) {
  TCleanupScanner scan(Task, Today, Sel, Context);
  if (Task.Subject == csRootDirs) {
    try {
      scan.ScanFtpRootDirs(Ftp);
    } catch (const std::exception &e) {
      Sel.ExitCode = ecSource;
      Sel.Message =
          _("Directory could not be read") + QStringLiteral(": ") + QString::fromUtf8(e.what());
      return false;
    }
  } else {
    const bool origin = Task.Sync == cyOrigin && Task.Subject == csFiles;
    scan.SyncOn = Task.Sync != cyOff;
    const QString start = Ftp.GetCurrentDir();
    if (start.isEmpty()) {
      // Without it no folder of the walk could be named for certain.
      Sel.ExitCode = ecSource;
      Sel.Message = _("Directory could not be read") + QStringLiteral(": ") + Ftp.IndyError();
      return false;
    }
    scan.FtpStart = AddTrailingDelimiter(start);
    // The folder of a target below the clean-up folder: empty when the
    // clean-up folder is a per-drive folder or lies inside one.
    const QString dir = AddTrailingDelimiter(IncludeLeadingSlash(Task.FtpPar.Directory));
    const auto topOf = [&](const TRestoreTarget &t) {
      return t.Source == dir ? QString() : t.DirName;
    };
    try {
      QList<TRestoreTarget> targets;
      if (origin) {
        QStringList subDirs;
        TDirectoryList dirs;
        if (Ftp.GetDirList(dirs))
          for (const QString &name : dirs.Names())
            if (IsPlainFtpEntryName(name)) subDirs << name;
        if (!OriginTargetsOf(Task, dir, subDirs, Context, Sel, targets)) return false;
      } else {
        targets = {TRestoreTarget{dir, scan.SyncOn ? AddTrailingDelimiter(Task.SyncDir) : QString(),
                                  QString()}};
      }
      if (scan.SyncOn && !scan.ExpiryOn() && !CheckSyncBases(targets, Sel)) return false;
      for (const TRestoreTarget &t : targets) {
        if (origin)
          Sel.List.AddItem(t.Dest + QStringLiteral(" <=>"), ftTarget, topOf(t), QDateTime(), 0, 0);
        scan.ScanFtpFiles(Ftp, t.Dest, topOf(t), QString(), skOrdinary);
      }
    } catch (const std::exception &e) {
      // A listing cut off halfway must not pass for the whole folder.
      Sel.ExitCode = ecSource;
      Sel.Message =
          _("Directory could not be read") + QStringLiteral(": ") + QString::fromUtf8(e.what());
      return false;
    }
    if (Task.FreeSpace && Task.Sync == cyOff) KeepOldestUpTo(Sel.List, Task.SpaceSize);
  }
  return FinishSelection(Task, Sel, scan);
}

namespace {

bool FinishSelection(const TCleanupTask &Task, TCleanupSelection &Sel,
                     const TCleanupScanner &scan) {
  if (!scan.Unreadable.isEmpty()) return RefuseSyncBase(scan.Unreadable, Sel);
  Sel.Found = 0;
  for (int i = 0; i < Sel.List.Count(); ++i)
    if (Task.Subject == csRootDirs ? Sel.List.GetFileType(i) == ftDir
                                   : Sel.List.GetFileType(i) == ftFile)
      ++Sel.Found;
  if (Sel.Found == 0)
    Sel.StatusText = Task.Subject == csRootDirs ? _("No matching directories found!")
                                                : _("No matching files for Cleanup found!");
  return !scan.Stopped();
}

}  // namespace

// ---- The run -------------------------------------------------------------------------------

namespace {

class TCleanupRunner {
 public:
  TCleanupRunner(TCleanupTask &ATask, const TCleanupRunContext &Context, TExtFtp *AFtp = nullptr)
      : Task(ATask), Ctx(Context), Ftp(AFtp) {
    Log = Ctx.Log ? Ctx.Log : &FallbackLog();
    Mail = Ctx.Mail ? Ctx.Mail : &FallbackMail();
  }
  TCleanupRunResult Run();

 private:
  bool Quiet() const { return IsQuietMode(Ctx.Interaction); }
  bool Stopped() const {
    return (Ctx.Control && Ctx.Control->CancelRequest() != 0) ||
           (Ctx.Progress && Ctx.Progress->Stopped());
  }
  void LogLine(qint32 Mode, const QString &Text) { Log->WriteToLog(Mode, Text); }
  // A failure of one file or step: its error line (the arguments of
  // TTaskLog::WriteErrorToLog) and one more error in R.Errors
  // (::ReportFailure).
  template <typename... TLogArgs>
  void ReportFailure(const TLogArgs &...LogArgs) {
    ::ReportFailure(*Log, R.Errors, LogArgs...);
  }
  void Progress(int Index, int Count, bool Dirs);
  void DeleteFiles(const TFileTransferList &List);
  void DeleteRootDirs(const TFileTransferList &List);
  bool DeleteEmptyDirs(const QString &Rel, bool DeleteThis);
  quint32 DeleteFtpFile(const QString &Rel, QString &Reason);
  bool DeleteFtpTree(const QString &Name, qint32 &Files, QString &Reason);
  bool ReconnectForDeletion();
  void DisconnectFtp();
  bool OpenFolder();
  void LogRunHead(const TCleanupSelection &Sel, const QString &Where, bool Tls);
  bool Confirm(TCleanupSelection &Sel, const QString &ShownDir, QString &Status);
  qint32 DeletePhase(const TCleanupSelection &Sel, const QString &Title, const QString &ShownDir,
                     bool &Error);
  void Finish();

  TCleanupTask &Task;
  const TCleanupRunContext &Ctx;
  TExtFtp *Ftp = nullptr;
  TTaskLog *Log = nullptr;
  TMailReport *Mail = nullptr;
  TCleanupRunResult R;
  QString Dir;  // with trailing "/"
  QString Summary;
};

void TCleanupRunner::Progress(int Index, int Count, bool Dirs) {
  if (!Ctx.Progress) return;
  Ctx.Progress->WriteStatus(1, Dirs ? DirsDeletedText(R.Dirs) : FilesDeletedText(R.Deleted));
  Ctx.Progress->SetStepProgress(0);
  if (Count > 0) Ctx.Progress->SetTotalProgress(int(qRound(100.0 * Index / Count)));
}

void TCleanupRunner::DeleteFiles(const TFileTransferList &List) {
  if (Ftp)
    LogLine(3, QStringLiteral("   => ") + SafeFormat(_("FTP root directory: \"%s\""), {Dir}));
  for (int i = 0; i < List.Count() && !Stopped(); ++i) {
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (Ftp && (e->FType == ftTarget || e->FType == ftDir)) {
      // Where the next files lie, so that a long log can be followed.
      LogLine(e->FType == ftTarget ? 2 : 3,
              QStringLiteral("   => ") +
                  SafeFormat(_("Current FTP directory: \"%s\""),
                             {AddTrailingDelimiter(BelowFtpFolder(Dir, e->FSource))}));
      continue;
    }
    if (e->FType != ftFile || !e->IsSelected) continue;
    const QString name = Ftp ? e->FSource : MakeRelativePath(Dir, e->FSource);
    if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssFile, _("is being deleted"), name, e->FSize);
    quint32 error = 0;
    QString message;
    if (Ftp) {
      QString reason;
      error = DeleteFtpFile(e->FSource, reason);
      if (error != 0) {
        ReportFailure(QStringLiteral("C"), SafeFormat(_("Error deleting file: \"%s\""), {name}),
                      reason, QString());
        Progress(i, List.Count(), false);
        continue;
      }
      message = _("File was deleted: \"%s\"");
    } else if (!InsideWithoutLinks(Dir, e->FSource) || IsLink(e->FSource)) {
      error = 5;
    } else if (Task.UseTrash) {
      error = MoveToTrash(e->FSource);
      message = _("File was moved to Trash: \"%s\"");
    } else {
      // A read-only file goes too, its attribute cleared first.
      ChangeFileAttr(e->FSource, faReadOnly, true, false);
      error = quint32(DeleteSingleFile(e->FSource));
      message = _("File was deleted: \"%s\"");
    }
    if ((error & 0xFFFF) == 0) {
      ++R.Deleted;
      LogLine(2, Indent6 + SafeFormat(message, {name}));
    } else {
      ReportFailure(QStringLiteral("C"), SafeFormat(_("Error deleting file: \"%s\""), {name}),
                    qint32(error));
    }
    Progress(i, List.Count(), false);
  }
  if (!Task.RetainEmptyDirs && !Stopped()) {
    LogLine(2, QStringLiteral("   => ") + _("Delete empty directories"));
    if (Ftp) {
      // The clean-up folder itself stays on the server.
      qint32 dirs = 0;
      bool ok = false;
      QString reason;
      try {
        ok = Ftp->ChangeToDir(WithoutTrailingDelimiters(Dir)) &&
             Ftp->DeleteEmptyDirs(QString(), false, dirs);
      } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
      }
      if (ok) {
        LogLine(3, Indent6 + DirsDeletedText(dirs));
      } else {
        if (reason.isEmpty()) reason = Ftp->IndyError();
        ReportFailure(QStringLiteral("C"), SafeFormat(_("Error deleting directory: \"%s\""), {Dir}),
                      reason, QString());
      }
    } else {
      DeleteEmptyDirs(QString(), !Task.RetainEmptyRoot);
    }
  }
}

bool TCleanupRunner::DeleteEmptyDirs(const QString &Rel, bool DeleteThis) {
  const QString p = Rel.isEmpty() ? WithoutTrailingDelimiters(Dir) : JoinPath(Dir, Rel);
  if (!IsRealDir(p)) return true;
  qint32 entries = 0;
  for (const TListedEntry &fi : EntriesOf(p)) {
    if (Stopped()) return false;
    if (fi.isDir() && !fi.isSymLink()) {
      if (!DeleteEmptyDirs(JoinPath(Rel, fi.fileName()), true)) ++entries;
    } else {
      ++entries;
    }
  }
  if (entries == 0 && DeleteThis) {
    if (::rmdir(EncodeFileName(p).constData()) == 0) {
      LogLine(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {p}));
    } else {
      ReportFailure(QStringLiteral("C"), SafeFormat(_("Error deleting directory: \"%s\""), {p}),
                    qint32(LastWinError()));
    }
  } else if (entries > 0) {
    LogLine(3, Indent6 + SafeFormat(_("Directory is not empty: \"%s\""), {p}) +
                   SafeFormat(QStringLiteral(" (%s)"), {FileCountText(entries)}));
  }
  return entries == 0;
}

void TCleanupRunner::DeleteRootDirs(const TFileTransferList &List) {
  for (int i = 0; i < List.Count() && !Stopped(); ++i) {
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (e->FType != ftDir || !e->IsSelected) continue;
    const QString name = Ftp ? e->FSource : MakeRelativePath(Dir, e->FSource);
    if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssDir, _("is being deleted"), name, 0);
    LogLine(3, QStringLiteral("   => ") + _("Subdirectory") + QStringLiteral(": ") + name);
    if (Ftp) {
      qint32 files = 0;
      QString reason;
      const bool ok = DeleteFtpTree(e->FSource, files, reason);
      R.Deleted += files;
      if (ok) {
        ++R.Dirs;
        LogLine(2, Indent6 + SafeFormat(_("Directory was deleted: \"%s\""), {name}) +
                       QStringLiteral(" (") + FileCountText(files) + QLatin1Char(')'));
      } else {
        ReportFailure(QStringLiteral("C"),
                      SafeFormat(_("Error deleting directory: \"%s\""), {name}), reason, QString());
      }
      Progress(i, List.Count(), true);
      continue;
    }
    if (IsLink(e->FSource)) {
      // The link's target lies elsewhere: neither followed nor removed. That
      // is the rule working, not a failure: a warning, and no error count.
      Log->WriteToLog(6, Indent6 + QStringLiteral("=> ") +
                             SafeFormat(_("Directory \"%s\" not deleted (link)"), {name}));
      Progress(i, List.Count(), true);
      continue;
    }
    const QString refusal =
        InsideWithoutLinks(Dir, e->FSource) ? DeletionRefusal(e->FSource) : OutsideText(e->FSource);
    bool ok = false;
    qint32 files = 0;
    QString message;
    if (!refusal.isEmpty()) {
      Log->WriteErrorToLog(QStringLiteral("C"), refusal);
    } else if (Task.UseTrash) {
      files = qint32(CountFiles(e->FSource, true, QString()));
      ok = MoveToTrash(e->FSource) == 0;
      message = _("Directory was moved to Trash: \"%s\"");
    } else {
      TDeleteCounters c;
      ok = DeleteDirTree(e->FSource, !Task.RetainEmptyRoot, &c);
      files = c.Files;
      message = _("Directory was deleted: \"%s\"");
    }
    R.Deleted += files;
    if (ok) {
      ++R.Dirs;
      LogLine(2, Indent6 + SafeFormat(message, {name}) + QStringLiteral(" (") +
                     FileCountText(files) + QLatin1Char(')'));
    } else {
      ReportFailure(QStringLiteral("C"), SafeFormat(_("Error deleting directory: \"%s\""), {name}));
    }
    Progress(i, List.Count(), true);
  }
}

// A file on the server by its path below the clean-up folder: every
// component must be a plain name, so nothing outside the folder is reached.
quint32 TCleanupRunner::DeleteFtpFile(const QString &Rel, QString &Reason) {
  const QStringList parts = Rel.split(QLatin1Char('/'));
  for (const QString &p : parts)
    if (!IsPlainFtpEntryName(p)) {
      Reason = OutsideText(Rel);
      return 5;
    }
  try {
    const QString dir = BelowFtpFolder(Dir, parts.mid(0, parts.size() - 1).join(QLatin1Char('/')));
    if (Ftp->ChangeToDir(dir) && Ftp->DeleteFile(parts.last(), true)) return 0;
    Reason = Ftp->IndyError();
  } catch (const std::exception &e) {
    Reason = QString::fromUtf8(e.what());
  }
  return 5;
}

bool TCleanupRunner::DeleteFtpTree(const QString &Name, qint32 &Files, QString &Reason) {
  if (!IsPlainFtpEntryName(Name)) {
    Reason = OutsideText(Name);
    return false;
  }
  int files = 0;
  bool ok = false;
  try {
    ok = Ftp->ChangeToDir(WithoutTrailingDelimiters(Dir)) &&
         Ftp->DeleteTree(Name, !Task.RetainEmptyRoot, files);
    if (!ok) Reason = Ftp->IndyError();
  } catch (const std::exception &e) {
    Reason = QString::fromUtf8(e.what());
  }
  Files = files;
  return ok;
}

// The clean-up folder, checked: on a server where the client stands (never
// the root), here one that can be reached and may be cleaned up.
bool TCleanupRunner::OpenFolder() {
  if (Ftp) {
    // Where the client stands after connecting is the clean-up folder; the
    // server's root is never cleaned up.
    QString here;
    try {
      here = Ftp->GetCurrentDir();
    } catch (const std::exception &) {
    }
    if (here.isEmpty() || WithoutTrailingDelimiters(here) == QStringLiteral("/") ||
        IncludeLeadingSlash(Task.FtpPar.Directory) == QStringLiteral("/")) {
      R.ExitCode = ecInvalidTask;
      R.Message = SafeFormat(_("The directory \"%s\" is the root of the FTP server: it is not "
                               "cleaned up"),
                             {GetFtpUrl(Task.FtpPar)});
      return false;
    }
    Dir = AddTrailingDelimiter(here);
  } else {
    Dir = AddTrailingDelimiter(Task.Directory);
    if (!CheckPathAccess(_("Delete files"), Task.UserAccount, Task.UserPwd, Dir, Quiet(), Ctx.Ui) ||
        !IsRealDir(Dir)) {
      CloseNetworkConnection();
      R.ExitCode = ecSource;
      R.Message = SafeFormat(_("Could not find directory: \"%s\""), {Task.Directory});
      return false;
    }
    // Never a whole drive, the home folder, the settings or a source.
    const QString refusal =
        DeletionRefusal(Dir, Task.Sync == cySelect ? QStringList{Task.SyncDir} : QStringList());
    if (!refusal.isEmpty()) {
      CloseNetworkConnection();
      R.ExitCode = ecDestination;
      R.Message = refusal;
      return false;
    }
  }
  if (Task.FreeSpace && Task.Sync == cyOff && Task.SpaceSize < 0) {
    R.ExitCode = ecInvalidTask;
    R.Message = _("Invalid size value!");
    return false;
  }
  return true;
}

// The lines that say what the run deletes, where and by which rules.
void TCleanupRunner::LogRunHead(const TCleanupSelection &Sel, const QString &Where, bool Tls) {
  const QString modeText = Task.Subject == csRootDirs    ? _("Delete root directories")
                           : Task.Subject == csSecCopies ? _("Delete security backups")
                                                         : _("Delete files");
  LogLine(1, Indent2 + SafeFormat(_("Mode: %s"), {modeText}));
  QString selection = Sel.AgeText;
  if (Task.Filter.Mode() != fmOff)
    selection += QStringLiteral(" [") + FilterText(Task.Filter) + ']';
  if (Task.TypeMode == ctOnly || Task.TypeMode == ctExcept)
    selection += QLatin1Char(' ') + TypeModeText(Task);
  LogLine(1, Indent2 + _("Selection: ") + selection);
  LogLine(1, Indent2 + _("Directory") + QStringLiteral(": ") + Where);
  if (Ftp) LogSecureConnection(*Log, *Mail, Task.MailMode, Task.FtpPar, Tls);
  if (Task.Sync == cyOrigin)
    LogLine(1, QStringLiteral("    ") + _("will be synchronized with source directory"));
  else if (Task.Sync == cySelect)
    LogLine(1, QStringLiteral("    ") + SafeFormat(_("will be synchronized with \"%s\""),
                                                   {ShortenPath(Task.SyncDir, 40)}));
}

// The confirmation where the mode asks; Status says why nothing is deleted.
bool TCleanupRunner::Confirm(TCleanupSelection &Sel, const QString &ShownDir, QString &Status) {
  bool go = Sel.Found > 0;
  Status = Sel.StatusText;
  // A run that finds nothing to delete says so where someone watches.
  if (!go && Ctx.Interaction == iaPrompt && Ctx.RestoreUi && !Status.isEmpty())
    Ctx.RestoreUi->ShowInfo(Status);
  if (go && Ctx.Interaction == iaPrompt && Ctx.RestoreUi) {
    TConfirmListRequest req;
    req.Mode = Task.Subject == csRootDirs ? cmCleanupDirs : cmCleanupFiles;
    // Files on a server cannot be shown from here: their sources are
    // paths on the server, not here.
    req.Context = Task.Subject == csRootDirs || Ftp ? cmNone : cmView;
    req.TaskName = ShownTaskName(Ctx);
    req.Source = ShownDir;
    // The rules in force, so that nobody confirms deletions blind.
    const bool ftpDirs = Ftp && Task.Subject == csRootDirs;
    if (Task.Sync == cyOrigin && !ftpDirs)
      req.Dest = _("will be synchronized with source directory");
    else if (Task.Sync == cySelect && !ftpDirs)
      req.Dest = SafeFormat(_("will be synchronized with \"%s\""), {ShortenPath(Task.SyncDir, 40)});
    req.Lines << SafeFormat(_("Mode: %s"), {Task.Subject == csRootDirs ? _("Directories only")
                                                                       : TypeModeText(Task)})
              << SafeFormat(_("Age: %s"), {Sel.AgeText})
              << SafeFormat(_("Filter: %s"), {FilterText(Task.Filter)});
    req.Selected = Sel.Found;
    go = Ctx.RestoreUi->ConfirmFileList(req, Sel.List);
    if (!go) Status = _("Canceled by user");
  }
  return go;
}

// The deletion phase with its final status; the status window's answer.
qint32 TCleanupRunner::DeletePhase(const TCleanupSelection &Sel, const QString &Title,
                                   const QString &ShownDir, bool &Error) {
  bool connectionFailed = false;
  qint32 code = srNoAction;
  try {
    if (Ctx.Progress) {
      TProgressOptions options;
      options.Include(poAction);
      Ctx.Progress->ShowProgress(Ctx.Control, Title, _("Directory"), ShownDir, options,
                                 Ctx.SelAction, Quiet(), false);
    }
    if (Ftp && !ReconnectForDeletion()) {
      connectionFailed = true;
    } else if (Task.Subject == csRootDirs) {
      DeleteRootDirs(Sel.List);
    } else {
      DeleteFiles(Sel.List);
    }
    const QString files = FilesDeletedText(R.Deleted);
    const QString what = Task.Subject == csRootDirs
                             ? DirsDeletedText(R.Dirs) + QStringLiteral(" (") + files + ')'
                             : files;
    const QString errors = FormatCount(QString(), _("1 error"), _("%u errors"), R.Errors);
    if (connectionFailed) {
      // Nothing was deleted, and no final window pretends otherwise.
      R.Status = _("Connection to FTP server failed");
      R.ExitCode = ecSource;
      if (Ctx.Progress) Ctx.Progress->Terminate();
    } else if (R.Errors > 0) {
      R.Status = SafeFormat(_("%u error(s) on deleting"), {R.Errors});
      R.ExitCode = ecFileErrors;
      if (Ctx.Progress)
        code = Ctx.Progress->ShowStatus(psError, _("Cleanup completed"),
                                        Task.Subject == csRootDirs
                                            ? DirsDeletedText(R.Dirs) + QStringLiteral(" - ") +
                                                  errors + QStringLiteral(" (") + files + ')'
                                            : files + QStringLiteral(" - ") + errors,
                                        QString(), ErrorColour, Quiet() ? -1 : Ctx.WaitDelay);
    } else if (Stopped()) {
      R.Status = _("Canceled by user");
      R.ExitCode = ecStopped;
      if (Ctx.Progress) Ctx.Progress->Terminate();
    } else {
      R.Status = QStringLiteral("OK");
      Error = false;
      if (Ctx.Progress)
        code = Ctx.Progress->ShowStatus(psOK, _("Cleanup completed"), what, QString(), OkColour,
                                        Quiet() ? -1 : Ctx.WaitDelay);
    }
    Log->WriteErrorSummary();
    const QString end = RunEndLine();
    Mail->AddToMail(Task.MailMode, end);
    LogLine(1, end);
    Summary = Indent2 + _("Status: ") + R.Status + QStringLiteral(" (") +
              (Task.Subject == csRootDirs ? DirsDeletedText(R.Dirs) + QStringLiteral(" - ") + files
                                          : files) +
              ')';
    LogLine(1, Summary);
  } catch (const std::exception &e) {
    if (Ctx.Progress) Ctx.Progress->Terminate();
    R.Status = _("Unexpected error");
    LogLine(1, QStringLiteral("  *** ") + _("Unexpected error") + QStringLiteral(" (") +
                   QString::fromUtf8(e.what()) + ')');
    R.ExitCode = ecFileErrors;
    Summary.clear();
  }
  return code;
}

TCleanupRunResult TCleanupRunner::Run() {
  R = TCleanupRunResult();
  if (!OpenFolder()) return R;
  if (Ctx.RestoreUi && !Quiet()) Ctx.RestoreUi->OpenScanWindow(_("Scanning directories"));
  TCleanupSelection sel;
  const bool scanned = Ftp ? SelectForCleanupFtp(Task, *Ftp, QDate::currentDate(), sel, Ctx)
                           : SelectForCleanup(Task, Dir, QDate::currentDate(), sel, Ctx);
  if (Ctx.RestoreUi && !Quiet()) Ctx.RestoreUi->CloseScanWindow();
  // No connection is held open while the user reads the list: the
  // deletion connects anew.
  const bool tls = Ftp && Ftp->TlsActive();
  if (Ftp) DisconnectFtp();
  if (!sel.Message.isEmpty()) {
    R.ExitCode = sel.ExitCode;
    R.Message = sel.Message;
    return R;
  }
  if (!scanned) {
    R.ExitCode = ecStopped;
    R.Message = _("Canceled by user");
    return R;
  }
  R.Found = sel.Found;

  const QDateTime start = QDateTime::currentDateTime();
  const QString name = ShownTaskName(Ctx);
  const QString title =
      name.isEmpty() ? _("Cleanup") : _("Cleanup task") + QStringLiteral(": ") + name;
  R.Started = true;
  Log->BeginLog(start, title);
  Mail->InitMail(Task.MailMode, start, _("Clean up backup directory"), title);
  const QString where = Ftp ? GetFtpDirUrl(Task.FtpPar, Dir) : Dir;
  // The folder as the task names it, for the confirmation and the progress.
  const QString shownDir = Ftp ? GetFtpUrl(Task.FtpPar) : Task.Directory;
  Mail->AddToMail(Task.MailMode, Indent2 + _("Directory") + QStringLiteral(": ") + where);
  LogRunHead(sel, where, tls);
  QString status;
  const bool go = Confirm(sel, shownDir, status);
  bool error = true;
  qint32 code = srNoAction;
  if (go) {
    code = DeletePhase(sel, title, shownDir, error);
  } else {
    const QString line = QStringLiteral("  ==> ") + status;
    Mail->AddToMail(Task.MailMode, line);
    LogLine(1, line);
    R.Status = _("OK");
    error = false;
  }
  R.ShowLog = (code & srShowLog) != 0;
  R.Result = R.ExitCode == ecOK ? StatusResultToAction(code & ~srShowLog) : brError;
  if (R.Result == brError && R.ExitCode == ecOK) R.Result = brOK;
  Mail->Log = Log;
  Mail->Ui = Ctx.Ui;
  Mail->SendMail(Task.MailMode, Task.MailData, start, QDateTime::currentDateTime(), Ctx.TaskFile,
                 _("Cleanup on "), Summary, Indent2 + _("Status: ") + R.Status, error,
                 Ctx.Interaction);
  if (Ftp) DisconnectFtp();
  CloseNetworkConnection();
  return R;
}

void TCleanupRunner::DisconnectFtp() {
  try {
    Ftp->Disconnect();
  } catch (const std::exception &) {
    // A connection that is gone already is as good as closed.
  }
}

// The connection for the deletion, into the folder the scan listed. A
// server that now puts the client anywhere else gets nothing deleted.
bool TCleanupRunner::ReconnectForDeletion() {
  QString reason;
  try {
    if (Ftp->DoConnect(qMax(1, Task.FtpPar.ConnAttempts), true) &&
        Ftp->ChangeToDir(WithoutTrailingDelimiters(Dir))) {
      if (AddTrailingDelimiter(Ftp->GetCurrentDir()) == Dir) return true;
      reason = SafeFormat(_("Could not find directory: \"%s\""), {Dir});
    } else {
      reason = Ftp->IndyError();
    }
  } catch (const std::exception &e) {
    reason = QString::fromUtf8(e.what());
  }
  Log->WriteErrorToLog(
      QStringLiteral("C"),
      _("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(Task.FtpPar), reason,
      QString());
  DisconnectFtp();
  return false;
}

}  // namespace

TCleanupRunResult CleanupLocal(TCleanupTask &Task, const TCleanupRunContext &Context) {
  TCleanupRunner runner(Task, Context);
  return runner.Run();
}

TCleanupRunResult CleanupFtp(TCleanupTask &Task, TExtFtp &Ftp, const TCleanupRunContext &Context) {
  TCleanupRunner runner(Task, Context, &Ftp);
  return runner.Run();
}
