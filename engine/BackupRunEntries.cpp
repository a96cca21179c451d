// The loop of a backup run over its directory entries, and the rule by
// which each entry's source becomes a destination folder or archive:
//
//   method 0, 6  <base>/<drive folder>/<source below its drive>
//   method 1, 7  <base>/<source below its drive>
//   method 2     <base>
//   method 3     <base>/<last folder of the source> (the base for a drive root)
//   method 4     one archive <base>/<zip name>, names below the first drive
//   method 5     one archive per entry <base>/<last folder><zip suffix>.zip,
//                names below the source
// (6 and 7 write one archive per directory, BackupJobDirectory.cpp.) The
// drive folder is the volume's label, else the mount point's last component,
// else "root", with the task's drive identifier (CvUtils.h). Restore,
// verify and clean-up find backups by the same rules.

#include "BackupRunSteps.h"

#include "ArchiveState.h"
#include "BackupDescriptions.h"
#include "CvUtils.h"
#include "ExtFileTools.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "SecurityCopyPlaces.h"
#include "StringUtils.h"
#include "SysError.h"
#include "TaskChecks.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "ZipUtilsWrite.h"

#include <QDir>

namespace {

const QString Stars = QStringLiteral("  *** ");

// Empty means there is no folder to name, which callers take as a drive root: both "/" and an
// empty path give it. "/home/docs/" gives "docs", and a path without a slash comes back whole,
// since lastIndexOf returns -1 and mid then starts at 0.
QString LastComponent(const QString &Path) {
  const QString p = WithoutTrailingDelimiters(Path);
  return p == QLatin1String("/") ? QString() : p.mid(p.lastIndexOf(u'/') + 1);
}

QString WithZipExtension(const QString &Name) { return AddFileExtension(Name, ".zip", 0); }

}  // namespace

// Cuts the zip name at its first dash and keeps the dash, so "Work-a-b" yields "-a-b" before
// placeholders are expanded. A name without a dash adds nothing, and the archives of method 5 are
// then named by folder alone.
QString ZipSuffixOf(const TBackupTaskModel &Task) {
  const qsizetype dash = Task.ZipName.indexOf(u'-');
  if (dash < 0) return QString();
  return ExpandTaskPlaceholders(Task.ZipName.mid(dash), GetFirstSourceVolume(Task),
                                Task.BackupCount);
}

// ---- Before the loop ------------------------------------------------------------------------

void TBackupRun::PrepareLoop() {
  // At most one of the two adjustments applies, as Nr is either below 1 or not. Both may change
  // the task, so they have to come before anything here reads ClearDest or the backup mode.
  if (Ctx.Nr < 1 && Ctx.Options.SpecMode >= 1) Job->ApplySpecialMode(Ctx.Options.SpecMode);
  if (Ctx.Nr >= 1 && Ctx.Slot.SchedProps.StepMode >= csDaily)
    CycleOk = Job->ApplyCycle(Ctx.Slot.SchedProps, BackupKind, CycleText);
  // With CycleOk false nothing further is prepared: Sync keeps its value and no mode line is
  // logged.
  if (!CycleOk) return;
  // Whether this run synchronises is known once "/mode:" or the cycle have
  // said whether it clears its destination.
  Sync = TBackupJob::SyncEnabled(Task);
  const QString line = _("Backup mode") + QStringLiteral(": ") +
                       (IsZip(Task.DestMethod()) ? _("Create new zip archives")
                                                 : BackupModeText + u' ' + _("to") +
                                                       QStringLiteral(" \"") + Job->BaseDir + u'"');
  if (Task.ClearDest) ReadLastFullTime();
  LogAndMail(1, QStringLiteral("  ") + line);
  // The second line explains how files are chosen, so it is left out when the destination is
  // cleared first. An archive that does not use the archive bit leaves the text empty, and no line
  // is written.
  if (!Task.ClearDest && (BackupModeIndex(Task) == 0 || IsZip(Task.DestMethod()))) {
    QString text;
    if (Task.UseArch) {
      text = _("Archive bit:") + u' ' + _("Use");
      if (Task.ArchBit) text += QStringLiteral(" + ") + _("Reset");
      if (Task.OnlyArch) text += QStringLiteral(" (") + _("Only files with archive bit set") + u')';
    } else if (SeparateFiles(Task.DestMethod())) {
      text = _("Compare timestamps");
      if (Task.ArchBit) text += QStringLiteral(" (") + _("Archive bit:") + u' ' + _("Reset") + u')';
    }
    // The padding puts the text under the value of the line above, which starts after two blanks,
    // the label and ": ". The 11 letters of "Backup mode" give 15 blanks; a translated label moves
    // both lines alike.
    if (!text.isEmpty()) Log.WriteToLog(3, QString(_("Backup mode").size() + 4, u' ') + text);
  }
  if (Progress) Progress->SetLockStatus(lsNormal);
}

// ---- The loop -----------------------------------------------------------------------------

bool TBackupRun::ProgressStopped() const {
  return Job->Stopped() || (Progress && Progress->Stopped());
}

// Works through the entries in list order. An entry that fails by itself, such as an unreachable
// source, does not end the loop; a false from BackupEntryAt, a status other than bsOK or a stop
// does. Later entries then stay untouched, with the availability and counts they had.
void TBackupRun::RunEntries() {
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    Job->HandleRequests();
    // After a cancel the remaining entries are passed over.
    if (ProgressStopped()) break;
    TExtensionList &entry = Task.DirList[i];
    if (!entry.Selected) {
      Log.WriteToLog(2, QStringLiteral("  ") + OrdinalText(qint32(i) + 1) + _("Directory: ") +
                            SafeFormat(_("Not selected: \"%s\""), {entry.SPath}));
      continue;
    }
    // The index counts from 0 here and in the methods below; only the log shows it from 1.
    if (!BackupEntryAt(qint32(i), entry)) break;
    if (Job->BuStatus != bsOK) break;
    if (Job->Stopped()) {
      // A stop is never a success: a lost server connection breaks the run.
      Job->BuStatus = Task.BuFtp ? bsBroken : bsCanceled;
      break;
    }
  }
}

// Resolves the entry's source, leaves its parts in FSrc, FDrive and FRel for the methods below,
// and hands over to FtpEntry or LocalEntry. False ends the whole run's loop. True means the next
// entry may follow, also when this one was reported as failed.
bool TBackupRun::BackupEntryAt(qint32 Index, TExtensionList &Entry) {
  // ResolveSourceDir may ask the user for a missing volume, so the lock state is lsQuestion just
  // for that call and is put back before any of the returns below.
  if (Progress) Progress->SetLockStatus(lsQuestion);
  QString src, drive, rel;
  qint32 r = Job->ResolveSourceDir(Entry.SPath, Entry.VName, MayPrompt, src, drive, rel);
  // "Skip" leaves the entry out without an error box; Cancel ends the loop.
  Stop = r == 1246;
  if (Progress) Progress->SetLockStatus(lsNormal);
  if (r == 1223) {
    // Cancel at a missing volume: the run ends here, cancelled.
    Job->BuStatus = bsCanceled;
    return false;
  }
  bool ok = r == 0;
  if (ok) {
    int err = 0;
    // The access error replaces r, so that the message, the mail and the reported failure below
    // all give the same reason, whether resolving or opening the folder went wrong.
    ok = CheckDirAccessXL(src, err);
    if (!ok) r = err;
  }
  Entry.IsAvailable = ok;
  ZipFailed = false;
  // These three members describe the current entry until the next one replaces them. FSrc ends in
  // a delimiter, and code that compares it or takes its parent strips that first.
  FSrc = AddTrailingDelimiter(src);
  FDrive = drive;
  FRel = rel;
  Job->SourceType = GetFileSystem(FSrc);
  // Worked out anew for each entry because sources may lie on different file systems. It reads
  // SourceType, so the line above has to come first.
  Job->IgnoreHour = IgnoresHour(Task.HourAllowance(), Job->SourceType, Job->TargetType);
  LogDirectoryHeader(Index + 1, ok ? FSrc : AddTrailingDelimiter(Entry.SPath), Entry.VName);
  if (Log.CurrentLogMode() >= lmLong) {
    if (Entry.IncludeDirs)
      Log.WriteToLog(2, QStringLiteral("    ") + _("Subdirectories") + QStringLiteral(": ") +
                            _("Selected only"));
    Log.WriteToLog(2, QStringLiteral("    ") +
                          SafeFormat(_("Filter: %s"), {GetFilterDescription(Entry, false)}));
  }
  if (!ok) {
    const QString msg = SafeFormat(DirErrorText(r), {ok ? FSrc : Entry.SPath});
    SetExitCode(ecSource);
    // The box is shown only if prompting is allowed, the user did not just choose to skip, and the
    // task does not pass over missing folders. Exit code, mail and failure report follow in any
    // case.
    if (MayPrompt && !Stop && !Task.SkipDir) InteractionOf(Ctx.Ui).ShowError(QString(), msg);
    ToMail(Stars + msg);
    Job->ReportFailure(C, QStringLiteral("B"), msg, r);
    // Takes the failure into the snapshot, so that EntryCounts does not charge it to the next
    // entry.
    Before = C;
    return true;
  }
  const bool goOn = Task.BuFtp ? FtpEntry(Index, Entry) : LocalEntry(Index, Entry);
  if (!goOn) return false;
  // EntryBase is set by LocalEntry on its path without a common archive, which is why this step is
  // tied to local destinations with separate files. It waits for a good copy: old security copies
  // are kept when the entry ended with any other status.
  if (Job->BuStatus == bsOK && Task.BakFiles && !Task.BuFtp && SeparateFiles(Task.DestMethod()))
    DeleteOldSecurityDirs(EntryBase);
  return true;
}

// Switches LogTime off for the header; LogDestinationLine switches it on again after writing the
// destination.
void TBackupRun::LogDirectoryHeader(qint32 Index, const QString &Path, const QString &Volume) {
  Log.LogTime = false;
  Log.WriteToLog(1, QStringLiteral("  ") + OrdinalText(Index) + _("Directory: "));
  const QString lead = QStringLiteral("  ") + _("Source: ");
  QString line = lead + Path;
  // With a volume name the path is shown relative to its drive, followed by the real one. For
  // volume "Data" mounted at /mnt/data, the source /mnt/data/docs/ reads ":Data:/docs/
  // (/mnt/data/docs/)".
  if (!Volume.isEmpty()) {
    const QString drive = DriveOfPath(Path);
    line = lead + u':' + Volume + QStringLiteral(":/") +
           MakeRelativePath(AddTrailingDelimiter(drive), Path) + QStringLiteral(" (") + Path + u')';
  }
  ToMail(line);
  Log.WriteToLog(1, QStringLiteral("  ") + line);
  if (!Job->ReplSourceDrv.isEmpty() || Job->SnapshotPath) {
    // Files may be read from another place than the one named, through a replaced drive or a
    // snapshot. That path is added only if it differs, indented by the lead and the two blanks
    // before it, so it stands under the source path.
    const QString read = Job->ReadPathOf(Path);
    if (read != Path) Log.WriteToLog(1, QString(lead.size() + 2, u' ') + u'(' + read + u')');
  }
}

void TBackupRun::LogDestinationLine(const QString &Path) {
  ToMail(QStringLiteral("  ") + _("Dest.: ") + Path);
  Log.WriteToLog(1, QStringLiteral("    ") + _("Dest.: ") + Path);
  Log.LogTime = true;
}

QString TBackupRun::EntryDestination(const QString &Base) const {
  return EntryDestination(Base, FDrive, FRel);
}

QString TBackupRun::EntryDestination(const QString &Base, const QString &Drive,
                                     const QString &Rel) const {
  return EntryDestinationDir(Task, Base, Drive, Rel);
}

// Needs no run, only the task, so the same rule can be applied elsewhere. With base /bk, drive
// /mnt/data and Rel "docs/2024", FullPath gives /bk/docs/2024, PerRootFolder /bk/2024 and
// OneFolder /bk; the default puts the drive folder between /bk and docs/2024.
QString EntryDestinationDir(const TBackupTaskModel &Task, const QString &Base, const QString &Drive,
                            const QString &Rel) {
  // A drive root may arrive as "/" or as an empty path. Both become empty here, so that each case
  // below ends at the base or the drive folder.
  const QString rel = WithoutTrailingDelimiters(Rel) == QLatin1String("/") ? QString() : Rel;
  switch (Task.DestMethod()) {
    case TDestMethod::FullPath:
    case TDestMethod::ZipPerFolder: return JoinPath(Base, rel);
    case TDestMethod::OneFolder: return Base;
    case TDestMethod::PerRootFolder: {
      const QString root = LastComponent(rel);
      return root.isEmpty() ? Base : JoinPath(Base, root);
    }
    default: return JoinPath(JoinPath(Base, MakeDriveDirName(Task.DriveId, Drive)), rel);
  }
}

// The archive name of method 5: the entry's own folder name, or the drive
// folder's name for a drive root, and the suffix of the zip-name field.
QString TBackupRun::EntryArchiveName() const {
  // The name is looked for in three places. A source below its drive has it in FRel; a volume
  // mounted at /mnt/data has an empty FRel and gets "data" from FSrc; only for "/" itself is the
  // drive folder's name needed. With the suffix "-full" the second case becomes data-full.zip.
  QString root = LastComponent(FRel);
  if (Task.BuFtp || root.isEmpty()) root = LastComponent(FSrc);
  if (root.isEmpty()) root = WithoutTrailingDelimiters(MakeDriveDirName(Task.DriveId, FDrive));
  return WithZipExtension(root + ZipSuffixOf(Task));
}

// Creates the archive under its temporary name and connects it to the job. Names inside are stored
// relative to Base. A failure is reported here; the caller only sets ZipFailed and returns false,
// which ends the loop.
bool TBackupRun::OpenArchive(const QString &Temp, const QString &Base) {
  try {
    Job->ZipArchive = std::make_unique<TZipWrite>(Temp, Base, Task.MaxZipSize, Job->ActPwd,
                                                  Job->SelectedKeyMode(), Task.TaskBufferSize);
  } catch (const EZipError &e) {
    Job->ReportFailure(C, QStringLiteral("B"), FileErrorText(quint32(e.ZipError)), e.Message(),
                       QString());
    return false;
  }
  TZipWrite &zip = *Job->ZipArchive;
  zip.SetTempDir(Job->Settings.TempDir);
  zip.SetIsTemp(Task.BuFtp);
  zip.SetEncryptNames(Task.EncryptFilenames);
  zip.SetResetArchiveBit(Task.NoArchive);
  // The callbacks hold a plain pointer to the job. That is enough because the job owns the archive
  // through ZipArchive, so the archive goes no later than the job does.
  TBackupJob *job = Job.get();
  zip.SetOnProgress([job](TFileAction a, qint64 c, bool s) { job->CopyProgress(a, c, s); });
  zip.OnVerifyProgress = [job](TFileAction a, qint64 c, bool s) { job->CopyProgress(a, c, s); };
  zip.OnTimeout = [job] { return job->CopyTimedOut(); };
  return true;
}

// Prepares the archive or the destination folder, notes the source folder's attributes and times,
// copies, and then finishes what the copy changed. False is returned only if the archive could not
// be opened.
bool TBackupRun::LocalEntry(qint32 Index, TExtensionList &Entry) {
  const QString &base = Job->BaseDir;
  QString dest;
  const bool zip = ArchivePerRun(Task.DestMethod());
  if (zip) {
    // A OneZip archive is opened by the first entry and shared by the later ones, so its names
    // stay relative to that first entry's drive. ZipPerRootFolder opens a new one each time, after
    // FinishEntryArchive has closed the last.
    if (!Job->ZipArchive || Task.DestMethod() == TDestMethod::ZipPerRootFolder) {
      if (Task.DestMethod() == TDestMethod::OneZip) {
        ZipFinal = JoinPath(base, Ctx.ZipName);
        FArchiveBase = FDrive;
      } else {
        ZipFinal = JoinPath(base, EntryArchiveName());
        FArchiveBase = FSrc;
      }
      // Written under a name of this run beside the archive: the previous
      // archive stays until the new one is complete.
      ZipTemp = UniqueTempName(GetParentDir(ZipFinal),
                               QFileInfo(ZipFinal).completeBaseName() + QStringLiteral(".tmp"),
                               QStringLiteral(".zip"));
      // The temporary file is created in the destination, so the folder has to exist before
      // OpenArchive runs.
      Job->CreateDestDirectory(base, false);
      if (!OpenArchive(ZipTemp, FArchiveBase)) {
        ZipFailed = true;
        return false;
      }
      if (Progress) Progress->SetDestination(ZipFinal + CycleText);
      LogDestinationLine(ZipFinal);
    }
    dest = AddTrailingDelimiter(base);
  } else {
    const TFileSystem s = Job->SourceType;
    const auto warn = [this](const QString &What) {
      Log.WriteToLog(2, Stars + SafeFormat(_("The file system at the %s does not support %s!"),
                                           {QStringLiteral("source"), What}));
    };
    // These checks only warn; the copy goes on without what the source cannot supply. The list for
    // permissions is longer than the other two, as it also accepts LTFS, ReFS and remote file
    // systems.
    if (Task.CopyAltStreams && s != fsNtfs && s != fsBTRFS && s != fsExt4)
      warn(_("alternate data streams"));
    if (Task.CopySummary && s != fsNtfs && s != fsBTRFS && s != fsExt4)
      warn(_("document summaries"));
    if (Task.CopyPermissions && s != fsNtfs && s != fsLtfs && s != fsRemote && s != fsReFS &&
        s != fsBTRFS && s != fsExt4)
      warn(_("file permissions"));
    dest = EntryDestination(base);
    EntryBase = FoldersPerDrive(Task.DestMethod())
                    ? JoinPath(base, MakeDriveDirName(Task.DriveId, FDrive))
                    : base;
    // Compared without trailing delimiters, as "/bk/" and "/bk" are the same folder but not the
    // same text.
    LastDestIsBase = WithoutTrailingDelimiters(dest) == WithoutTrailingDelimiters(base);
    if (Progress) Progress->SetDestination(base + CycleText);
    LogDestinationLine(dest);
    // Clearing comes before CreateDestDirectory below, so the folder is there for the copy even if
    // clearing took it away.
    if (Task.ClearDest) ClearEntry(Index, Entry, dest);
  }
  // A drive root has no folder of its own to mirror. It keeps the empty times and the plain
  // faDirectory set below, and FinishEntryDestination is not called for it.
  const bool root = FRel.isEmpty() || WithoutTrailingDelimiters(FRel) == QLatin1String("/");
  FDirTimes = TFileTimestamps();
  FDirAttr = faDirectory;
  if (!root) {
    const int attr = FileGetAttrXL(FSrc);
    if (attr >= 0) FDirAttr = quint32(attr);
    // Read before the copy, because deleting source files afterwards would change the folder's
    // modification time, and the destination would get that later time.
    FDirTimes = GetDirTimestampsXL(FSrc);
  }
  if (ProgressStopped()) return true;
  if (!zip) Job->CreateDestDirectory(dest, QStringLiteral("B"), true);
  CopyEntry(Entry, dest, QString(), dest);
  // Has to come before the check for an emptied source further down: files waiting for the archive
  // are settled only when it is closed, and until then their folder is not empty.
  if (Task.DestMethod() == TDestMethod::ZipPerRootFolder) FinishEntryArchive();
  // Follows the copy, since each file written into the folder would change a modification time set
  // earlier.
  if (!zip && !root) FinishEntryDestination(dest, Entry);
  if (Task.DeleteFile && (Task.DelSourceDelDir & ddEmptiedRoots) &&
      DirectoryExistsXL(FSrc, false) && DirectoryIsEmptyXL(FSrc)) {
    if (const int err = RemoveDirectoryXL(FSrc))
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Error deleting directory: \"%s\""), {FSrc}) +
                              QStringLiteral(" (") + FileAttrToStr(FDirAttr) + u')',
                          err);
    else
      Log.WriteToLog(3, QStringLiteral("      ") +
                            SafeFormat(_("Empty directory was deleted: \"%s\""), {FSrc}));
  }
  return true;
}

// The server's counterpart of LocalEntry. A missing connection or an archive that cannot be opened
// returns false and ends the loop; a folder that cannot be reached on the server is reported and
// costs only this entry.
bool TBackupRun::FtpEntry(qint32 Index, TExtensionList &Entry) {
  TExtFtp *ftp = Job->FTP.get();
  if (!ftp) {
    Job->BuStatus = bsBroken;
    return false;
  }
  const QString ftpBase = Job->FtpBaseDir;
  QString sub, dir, name;
  const bool zip = ArchivePerRun(Task.DestMethod());
  if (zip) {
    if (!Job->ZipArchive || Task.DestMethod() == TDestMethod::ZipPerRootFolder) {
      // Built in the private staging folder and uploaded when complete.
      ZipTemp =
          UniqueTempName(Job->Settings.TempDir, QStringLiteral("CvTemp"), QStringLiteral(".zip"));
      if (Task.DestMethod() == TDestMethod::OneZip) {
        // Kept in a member because later entries of a OneZip run skip this block and still need
        // the name.
        FZipUploadName = Ctx.ZipName;
        FArchiveBase = FDrive;
      } else {
        FZipUploadName = EntryArchiveName();
        FArchiveBase = FSrc;
      }
      if (!OpenArchive(ZipTemp, FArchiveBase)) {
        ZipFailed = true;
        return false;
      }
      const QString shown = AddTrailingDelimiter(Job->BaseDir) + FZipUploadName;
      if (Progress) Progress->SetDestination(shown + CycleText);
      // No connection is held while the archive is built.
      try {
        // An error while disconnecting is dropped, as the connection is given up anyway.
        // FinishFtpEntryArchive connects again before it uploads.
        ftp->Disconnect();
      } catch (...) {
      }
      LogDestinationLine(shown);
    }
    name = FZipUploadName;
    sub = name;
    dir = ftpBase;
  } else {
    // The rule of the local destination is applied to an empty base, which gives a path relative
    // to the server's base folder. A leading slash is removed before the parts are joined:
    // "/docs/2024" below "/backup" becomes "/backup/docs/2024". OneFolder leaves sub empty, and
    // dir is then the base itself.
    sub = WithoutTrailingDelimiters(EntryDestination(QString()));
    if (sub.startsWith(u'/')) sub.remove(0, 1);
    dir = sub.isEmpty() ? ftpBase : AddTrailingDelimiter(ftpBase) + sub;
    if (!ftp->ForceDir(dir)) {
      Job->ReportFailure(C, QStringLiteral("B"),
                         _("Error changing to subdirectory on FTP server: ") + dir,
                         ftp->IndyError(), QString());
      Before = C;
      return true;
    }
    Log.WriteToLog(
        3, QStringLiteral("      ") + SafeFormat(_("Current FTP directory: \"%s\""), {dir}));
    const QString shown = AddTrailingDelimiter(Job->BaseDir) + sub;
    if (Progress) Progress->SetDestination(shown);
    LogDestinationLine(shown);
    if (Task.ClearDest) ClearEntry(Index, Entry, sub);
  }
  FDirTimes = TFileTimestamps();
  FDirAttr = 0;
  if (ProgressStopped()) return true;
  CopyEntry(Entry, sub, dir, sub);
  // Fetched again instead of using the pointer from before the copy: the job owns the connection,
  // and if it is gone by now the clean-up on the server is skipped.
  ftp = Job->FTP.get();
  if (!zip && !sub.isEmpty() && ftp) {
    if (Task.EmptyDirs && SeparateFiles(Task.DestMethod()) && Job->BuStatus == bsOK) {
      if (Progress) {
        Progress->SetPrompt(_("Deleting empty directories"));
        Progress->SetStepStyle(2);
      }
      Log.WriteToLog(2, QStringLiteral("   => ") + _("Deleting empty directories"));
      int count = 0;
      TBackupJob *job = Job.get();
      try {
        // The callback ends the search as soon as the status is no longer bsOK. The count goes
        // into the log line below, also after an exception.
        ftp->DeleteEmptyDirs(dir, false, count, [job] { return job->BuStatus != bsOK; });
      } catch (const Exception &e) {
        Log.WriteErrorToLog(QStringLiteral("B"), e.Message());
      }
      Log.WriteToLog(3, QStringLiteral("      ") +
                            FormatCount(_("No directory deleted"), _("1 directory deleted"),
                                        _("%u directories deleted"), count, true));
      if (Progress) Progress->SetStepStyle(0);
    }
    // Leaves the server's current folder at the base, where the next entry starts.
    ftp->ChangeToDir(ftpBase);
  }
  if (Task.DestMethod() == TDestMethod::ZipPerRootFolder) FinishFtpEntryArchive(ftpBase, name);
  return true;
}

// The part common to local and server destinations: an optional synchronisation before or after,
// the walk through the source, and the entry's totals. FtpBase is empty for a local destination;
// DestText is the destination handed to SyncEntry.
void TBackupRun::CopyEntry(TExtensionList &Entry, const QString &DestBase, const QString &FtpBase,
                           const QString &DestText) {
  const bool sync = SyncActive();
  if (sync && Task.SyncBefore) SyncEntry(Entry, DestText);
  if (sync) LogAndMail(1, QStringLiteral("  ->  ") + _("Data backup"));
  Job->CurDir = DestBase;
  // The frame of the top folder. Counters points to the run's own C, so what the walk counts is
  // there for EntryCounts as soon as BackupDirectory returns.
  TDirFrame root;
  root.SrcBase = FSrc;
  root.DestBase = DestBase;
  root.FtpBase = FtpBase;
  root.DirTimes = FDirTimes;
  root.DirAttr = FDirAttr;
  root.Prompt = MayAsk;
  root.Counters = &C;
  root.Entry = &Entry;
  // Trees no run has reset an archive bit in (most): their folders'
  // lookups in the store need no query.
  if (const auto store = GetArchiveStateStore()) {
    if (!FSrc.isEmpty()) store->NoteTreeWithoutRecords(FSrc);
    if (!Task.BuFtp && SeparateFiles(Task.DestMethod()) && !DestBase.isEmpty())
      store->NoteTreeWithoutRecords(DestBase);
  }
  const bool localDest = !Task.BuFtp && SeparateFiles(Task.DestMethod());
  // Opened before the walk and closed by EndAttributeNotes after it, on every path without an
  // exception. Only a local destination with separate files is named; for archives and servers the
  // second path is empty.
  Job->BeginAttributeNotes(FSrc, localDest ? DestBase : QString());
  Job->BackupDirectory(root);
  Job->SyncReplacedFolders(&C);
  // Decides whether the records may be tidied. A walk that was cut short has not seen all folders,
  // so a folder missing from it need not be gone.
  const bool complete = !Job->Stopped() && Job->BuStatus == bsOK;
  Job->EndAttributeNotes(complete);
  // The walk forgot the records of what went from the folders it saw; the
  // records of folders that went with all in them go now.
  if (const auto store = GetArchiveStateStore(); store && complete && !FSrc.isEmpty())
    store->PruneTree(FSrc);
  // Comes before a late SyncEntry, so that what the synchronisation adds to C is not part of this
  // status line.
  EntryCounts(Entry);
  if (Job->BuStatus == bsOK && !Job->Stopped() && sync && !Task.SyncBefore)
    SyncEntry(Entry, DestText);
}

// The counters in C run through the whole run, so an entry's share is the difference to the
// snapshot in Before: 120 copied now and 100 before give "20 files copied". The entry's own totals
// are replaced only with bsOK or bsFull; otherwise it keeps the earlier ones.
void TBackupRun::EntryCounts(TExtensionList &Entry) {
  if (Job->BuStatus == bsOK || Job->BuStatus == bsFull) {
    Entry.ICount = C.FoundCount - Before.FoundCount;
    Entry.IBytes = C.FoundBytes - Before.FoundBytes;
  }
  QString line = QStringLiteral("    => ") + _("Status: ") +
                 FormatCount(_("No files copied"), _("1 file copied"), _("%u files copied"),
                             C.CopiedCount - Before.CopiedCount, true);
  if (Task.Verify) line += _(" and verified");
  // Sent before the error count is appended, so that part appears in the log only.
  ToMail(line);
  const qint32 errors = C.ErrCount - Before.ErrCount;
  if (errors > 0)
    line += QStringLiteral(" (") +
            FormatCount(QString(), _("1 error"), _("%u errors"), errors, true) + u')';
  Log.WriteToLog(1, line);
  Before = C;
}

// The archive of a method-5 entry, at its end.
void TBackupRun::FinishEntryArchive() {
  // Every way out settles the pending sources: with false if the archive was dropped, with true
  // only after PutArchiveInPlace has it under its final name. A new exit has to do the same, or
  // sources could be left undecided.
  if (!Job->ZipArchive) return;
  if (Job->BuStatus != bsOK || Job->Stopped()) {
    Job->ZipArchive.reset();
    DeleteSplitZip(ZipTemp, -1);
    Job->DeletePendingSources(false, MayAsk, C);
    return;
  }
  quint32 error = 0;
  QString detail;
  try {
    // An archive that has already noted an error is not completed. Any value other than 0 leads to
    // the failure branch below.
    if (Job->ZipArchive->ErrorFlag()) {
      error = 0x4000;
    } else {
      Job->ZipArchive->WriteDirectory();
      // Verified while it still has its temporary name, so an archive that fails the check never
      // replaces the previous one.
      if (Task.Verify) {
        if (Progress) {
          Progress->SetSourceType(ssZip);
          Progress->SetAction(acZipVerify);
        }
        Job->ZipArchive->Verify();
        Log.WriteToLog(2, QStringLiteral("      ") +
                              SafeFormat(_("Zip archive \"%s\" was verified"), {ZipFinal}));
      }
    }
  } catch (const EZipError &e) {
    // The exception may carry the number 0, which the check below would take for success. A write
    // error marked as a zip error stands in for it then. The system's message is preferred as
    // detail if there is one.
    error = quint32(e.ZipError != 0 ? e.ZipError : (FileError(errWriteFile) | feZip));
    detail = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
    Log.WriteErrorToLog(QStringLiteral("B"), e.Message(), detail, QString());
  }
  // The archive object is released before its file is deleted or renamed.
  Job->ZipArchive.reset();
  if (error != 0) {
    DeleteSplitZip(ZipTemp, -1);
    Job->ReportFailure(C, QStringLiteral("B"),
                       SafeFormat(_("Zip archive \"%s\" was not created!"), {ZipFinal}),
                       FileErrorText(error), detail);
    Job->DeletePendingSources(false, MayAsk, C);
    return;
  }
  PutArchiveInPlace();
}

// Moves the finished archive from ZipTemp to ZipFinal. If that fails, the temporary parts are
// deleted and the sources settled with false. ZipTemp is emptied either way, but only after the
// last message and deletion that need the name.
bool TBackupRun::PutArchiveInPlace() {
  if (const int err = Job->ReplaceSplitZip(ZipTemp, ZipFinal)) {
    Job->ReportFailure(
        C, QStringLiteral("B"),
        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), ZipTemp, ZipFinal}), err);
    DeleteSplitZip(ZipTemp, -1);
    ZipTemp.clear();
    Job->DeletePendingSources(false, MayAsk, C);
    return false;
  }
  ZipTemp.clear();
  Job->DeletePendingSources(true, MayAsk, C);
  return true;
}

// Closes the archive, connects again, uploads and only then deletes the local file. The pending
// sources are settled with true after the upload succeeded; a failure at any earlier step goes
// through drop.
void TBackupRun::FinishFtpEntryArchive(const QString &FtpDir, const QString &Name) {
  if (!Job->ZipArchive) return;
  // Can be called at any stage, since resetting an archive pointer that is already empty does
  // nothing.
  const auto drop = [this] {
    Job->ZipArchive.reset();
    DeleteSplitZip(ZipTemp, -1);
    Job->DeletePendingSources(false, MayAsk, C);
  };
  if (Job->BuStatus != bsOK || Job->Stopped()) {
    drop();
    return;
  }
  quint32 error = 0;
  QString detail;
  try {
    if (Job->ZipArchive->ErrorFlag())
      error = 0x4000;
    else
      Job->ZipArchive->WriteDirectory();
  } catch (const EZipError &e) {
    error = quint32(e.ZipError != 0 ? e.ZipError : (FileError(errWriteFile) | feZip));
    detail = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
  }
  Job->ZipArchive.reset();
  if (error != 0) {
    ToMail(Stars + FileErrorText(error));
    Job->ReportFailure(C, QStringLiteral("B"), FileErrorText(error), detail, QString());
    drop();
    return;
  }
  TExtFtp *ftp = Job->FTP.get();
  bool connected = false;
  // Up to three attempts, ending with the first that succeeds. Without an FTP object there is
  // none, and the run takes the branch for a lost connection.
  for (int i = 0; ftp && i < 3 && !connected; ++i) connected = ftp->ReConnect(FtpDir, true, true);
  if (!connected) {
    Log.WriteErrorToLog(QStringLiteral("B"), _("FTP connection lost!"));
    if (Progress) Progress->SetPrompt(_("Connection to FTP server failed"));
    LogAndMail(1, Stars + _("Connection to FTP server failed"));
    Job->ReportFailure(C);
    drop();
    return;
  }
  if (Progress) Progress->SetSourceType(ssTempZip);
  qint32 count = 0;
  qint64 size = 0;
  // UploadZipArchive fills in count and size, which the log shows for a failed upload as well as
  // for a good one.
  if (const int err = Job->UploadZipArchive(ZipTemp, FtpDir, Name, count, size, true)) {
    ToMail(Stars + FileErrorText(quint32(err), Name));
    Log.WriteToLog(1, Stars + _("Error writing to FTP server: ") + Name +
                          TBackupJob::ZipSizeText(count, size));
    Job->ReportFailure(C);
    drop();
    return;
  }
  Log.WriteToLog(2, QStringLiteral("   => ") +
                        SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {Name}) +
                        (Task.Verify ? _(" and verified") : QString()) +
                        TBackupJob::ZipSizeText(count, size));
  DeleteSplitZip(ZipTemp, -1);
  ZipTemp.clear();
  Job->DeletePendingSources(true, MayAsk, C);
}

// Climbs from Dest towards Base and calls Empty for each folder until it returns false. With Base
// /bk and Dest /bk/a/b the calls are for /bk/a/b and /bk/a; the base itself is never offered. The
// callback has to remove the folder before it returns true, otherwise the parent cannot be empty.
void ForEmptyEntryFolders(const QString &Dest, const QString &Base,
                          const std::function<bool(const QString &Dir)> &Empty) {
  const QString base = WithoutTrailingDelimiters(Base);
  QString dir = WithoutTrailingDelimiters(Dest);
  while (!dir.isEmpty() && dir != base && IsPathInDir(AddTrailingDelimiter(base), dir) &&
         Empty(dir))
    dir = WithoutTrailingDelimiters(GetParentDir(dir));
}

// The destination folder of an entry after its copy: removed when it stayed
// empty (with "Delete empty directories"), else given the attributes and
// times of the source, and its parents the times of the source's parents.
void TBackupRun::FinishEntryDestination(const QString &Dest, TExtensionList &) {
  const QString dest = WithoutTrailingDelimiters(Dest);
  if (!DirectoryExistsXL(dest, false)) return;
  if (DirectoryIsEmptyXL(dest)) {
    // Without the option the empty folder stays as it is, and neither attributes nor times are
    // applied to it.
    if (!Task.EmptyDirs) return;
    // Each removed from the folder that holds it, opened below the
    // destination, never through a link.
    THeldFolders held(Job->BaseDir);
    ForEmptyEntryFolders(dest, Job->BaseDir, [this, &held](const QString &Dir) {
      if (!DirectoryIsEmptyXL(Dir)) return false;
      // Read before the attributes are changed, so that an error line can show what the folder
      // had. A failed lookup gives a negative number, which is printed as 0.
      const int attr = FileGetAttrXL(Dir);
      if (!Task.CopyNoAttributes) held.SetAttributes(Dir, faArchive);
      if (const int err = held.RemoveFolder(Dir)) {
        Log.WriteToLog(3, QStringLiteral("      ") +
                              SafeFormat(_("Error deleting directory: \"%s\""), {Dir}) +
                              QStringLiteral(" (") + FileAttrToStr(quint32(qMax(attr, 0))) + u')');
        Log.WriteToLog(3,
                       QStringLiteral("      => ") +
                           SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(err))}));
        // Ends the climb: a folder that still holds this one cannot be empty.
        return false;
      }
      Log.WriteToLog(3, QStringLiteral("      ") +
                            SafeFormat(_("Empty directory was deleted: \"%s\""), {Dir}));
      return true;
    });
    return;
  }
  // The destination is a real folder even if the source is a link, so the reparse bit is masked
  // out. With OneFolder several entries share the folder, and no single source may set its
  // attributes.
  if (!Task.CopyNoAttributes && Task.DestMethod() != TDestMethod::OneFolder)
    Job->SetFileAttributes(dest, FDirAttr & ~quint32(faReparsePoint), false, QStringLiteral("B"));
  const auto setTimes = [this](const QString &Dir, const TFileTimestamps &Times) {
    if (!Times.Valid) return;
    // A folder that has them is left alone: a run with nothing to do
    // writes nothing.
    FileStat st;
    if (StatPath(Dir, false, st) == 0 && st.IsDir() && TBackupJob::FolderHasTimes(st, Times))
      return;
    // Counted only when times really have to be written, after the comparison above has found a
    // difference.
    ++Job->FolderChanges;
    if (const int err = SetDirTimestampsXL(Dir, Times, false, Task.CreationTime))
      Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errTimestamp), Dir),
                          err);
    else
      Log.WriteToLog(
          3, QStringLiteral("      ") + SafeFormat(_("Set timestamp: \"%s\" => %s"),
                                                   {Dir, FileTimeToStr(Times.LastWriteTime)}));
  };
  // One folder for all entries has the time of the last run that changed
  // it (FinishTimeStamp), not that of an entry's source.
  if (Task.DestMethod() != TDestMethod::OneFolder ||
      WithoutTrailingDelimiters(dest) != WithoutTrailingDelimiters(Job->BaseDir))
    setTimes(dest, FDirTimes);
  // The entry's folder and the folders above it that mirror the source's
  // parents (the drive folder mirrors the drive) get the bits of their
  // counterparts: made private, they open no further than the source.
  {
    const QString base = AddTrailingDelimiter(Job->BaseDir);
    QString s = WithoutTrailingDelimiters(FSrc), d = dest;
    // Source and destination climb together, one level a turn. With source /mnt/data/docs and
    // destination /bk/data/docs, docs is paired with docs and /bk/data with /mnt/data; the loop
    // ends at /bk, whose mode is left alone. If either side runs out of parents first, it ends
    // there.
    while (IsPathInDir(base, d) && AddTrailingDelimiter(d) != base) {
      FileStat st;
      if (StatPath(d, false, st) == 0 && st.IsDir()) Job->GiveFolderSourceMode(d, s, st);
      const QString ps = WithoutTrailingDelimiters(GetParentDir(s)),
                    pd = WithoutTrailingDelimiters(GetParentDir(d));
      if (ps.isEmpty() || pd.isEmpty() || ps == s || pd == d) break;
      s = ps;
      d = pd;
    }
  }
  if (KeepsSourcePath(Task.DestMethod())) {
    // The parents of the source give their times to the parents of the
    // destination at the same depth, up to the drive.
    QString s = WithoutTrailingDelimiters(FSrc), d = dest;
    const QString drive = AddTrailingDelimiter(FDrive);
    for (;;) {
      const QString ps = WithoutTrailingDelimiters(GetParentDir(s)),
                    pd = WithoutTrailingDelimiters(GetParentDir(d));
      if (ps.isEmpty() || pd.isEmpty() || ps == s || pd == d) break;
      // The drive itself is excluded by the length test. For drive /mnt/data/ and source
      // /mnt/data/docs/2024, the folder docs passes its times on, while /mnt/data/ is as long as
      // the drive and ends the loop.
      if (!IsPathInDir(drive, AddTrailingDelimiter(ps)) ||
          AddTrailingDelimiter(ps).size() <= drive.size())
        break;
      if (!IsPathInDir(AddTrailingDelimiter(Job->BaseDir), AddTrailingDelimiter(pd))) break;
      setTimes(pd, GetDirTimestampsXL(ps));
      s = ps;
      d = pd;
    }
  }
  const TFileSystem s = Job->SourceType;
  // The same file systems that LocalEntry accepts without a warning, so the two lists have to be
  // changed together. A failure here is logged as a warning, and the copied entry stands.
  if (Task.CopyPermissions &&
      (s == fsNtfs || s == fsLtfs || s == fsRemote || s == fsReFS || s == fsBTRFS || s == fsExt4)) {
    if (const int err = CopyFilePermissionsXL(FSrc, dest))
      Log.WriteErrorToLog(6, QStringLiteral("B"), FileErrorText(FileWarning(errPermissions), dest),
                          err);
  }
}

// Security copies kept in dated folders ("<prefix><suffix>-yyyy-mm-dd")
// beyond their age.
void TBackupRun::DeleteOldSecurityDirs(const QString &Base) {
  const TSecSettings &sec = Task.BakSec;
  // Only the layout with dated folders has whole folders to delete. An age of 0 or less switches
  // the clean-up off, and an empty base is refused before any search starts.
  if (sec.DirMode != sdRootDate || sec.AgeInWeeks <= 0 || Base.isEmpty()) return;
  Log.WriteToLog(1, QStringLiteral("    ") +
                        SafeFormat(_("Delete directories with security backups older than %u "
                                     "weeks"),
                                   {sec.AgeInWeeks}));
  qint32 deleted = 0;
  for (const QString &dir : AgedSecurityCopyDirs(sec, Base, Job->Today())) {
    // A folder that cannot be deleted is logged, and the loop goes on with the next.
    if (DeleteDirTree(dir, true)) {
      ++deleted;
      Log.WriteToLog(
          2, QStringLiteral("  ->  ") + SafeFormat(_("Directory was deleted: \"%s\""), {dir}));
    } else {
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Error deleting directory: \"%s\""), {dir}));
    }
  }
  if (deleted == 0)
    Log.WriteToLog(1, QStringLiteral("  ->  ") + _("No matching directories found"));
  if (Log.ActMode() == lmShort)
    Log.WriteToLog(1, QStringLiteral("  ->  ") +
                          FormatCount(_("No directory deleted"), _("1 directory deleted"),
                                      _("%u directories deleted"), deleted, true));
}
