// Copying one file: the worker is started and left to run while the next
// files are examined; it is finished when the next copy is needed or at the
// end of the directory, and then the old destination file is replaced
// (through a security copy or under a "-dup" name when it cannot go); the
// worker has given the copy the source's streams, permissions, attributes
// and times before. Every result is counted and logged here.

#include "BackupJob.h"

#include "Acl.h"
#include "AesLib.h"
#include "ArchiveState.h"
#include "CvUtils.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "FilePropUtils.h"
#include "FtpUtils.h"
#include "FileErrors.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinDevUtils.h"
#include "WinShell.h"
#include "ZipUtilsWrite.h"

#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Whether anything but a folder stands under Path: relative to the folder
// the walk holds for the copy, where it holds one.
bool Exists(const TCopyProps &P, const QString &Path) {
  if (!P.DHandle) return FileExistsXL(Path, false);
  const QByteArray name = EncodeFileName(Path.mid(Path.lastIndexOf(u'/') + 1));
  struct stat st {};
  return ::fstatat(P.DHandle->Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISDIR(st.st_mode);
}

}  // namespace

TCopyOptions TBackupJob::LocalCopyOptions(const TCopyProps &P) const {
  TCopyOptions o;
  if (P.Compress) o.Include(coCompress);
  if (Task.Compress && Task.CompressAsZip) o.Include(coZipCompress);
  if (Task.Verify) o.Include(coVerify);
  if (Task.NoArchive) o.Include(coResetArchive);
  if (Task.NoWriteCache) o.Include(coNoCache);
  // The copy gets the source's streams, permissions, attributes and times
  // on the worker, through its descriptor, before it takes its name: a copy
  // that a crash leaves behind never looks newer than its source, and the
  // rename that replaces an old copy keeps them all.
  o.Include(coTimeStamp);
  if (!Task.CopyNoAttributes) o.Include(coAttributes);
  if (Task.CopyAltStreams) o.Include(coAltStreams);
  if (Task.CopySummary) o.Include(coStorage);
  if (Task.CopyPermissions && FileSystemKeepsPermissions(SourceType)) o.Include(coPermissions);
  if (Task.CreationTime) o.Include(coCreationTime);
  if (!Task.UseArch && Task.CompareRule() == TCompareMode::Newer) o.Include(coCheckTime);
  return o;
}

bool TBackupJob::MayCopyAhead(const TCopyProps &P) const {
  return CopiesAhead() > 1 && !P.Encrypt && Task.MaxRate <= 0 && !Task.BakFiles && !Task.BuFtp &&
         SeparateFiles(Task.DestMethod()) && Log.CurrentLogMode() < lmVerbose &&
         OnLocalFolderOf(P.RName) && OnLocalFolderOf(P.TName);
}

void TBackupJob::OpenNewCopiesFolder(TDirContext &Ctx, const TCopyProps &P) {
  // The folder as the walk holds it (reached through no link), else by path.
  std::shared_ptr<const DirectoryHandle> folder = Ctx.DestHandle;
  if (!folder) {
    auto own = std::make_shared<DirectoryHandle>();
    if (DirectoryHandle::OpenBeneath(Ctx.DestDir, QString(), false, *own) != 0) return;
    folder = std::move(own);
  }
  // Asked once here rather than by every copy made in it.
  Ctx.NewCopies.NoDefaultAcl =
      LocalCopyOptions(P).Contains(coPermissions) && FDestChain.HasNoDefaultAcl(*folder);
  Ctx.NewCopies.MadeByRun = MadeByRun(Ctx);
  Ctx.NewCopies.Local = OnLocalFileSystemFd(folder->Fd());
  Ctx.NewCopies.Medium = FMediumChanges;
  Ctx.NewCopies.Handle = std::move(folder);
}

std::shared_ptr<const DirectoryHandle> TBackupJob::SourceCopiesFolder(TDirContext &Ctx) {
  if (!Ctx.SrcCopies) Ctx.SrcCopies = Ctx.SrcFolder.Share();
  return Ctx.SrcCopies;
}

void TBackupJob::StartCopy(TCopyProps P, TDirContext *AheadIn, const TNewCopiesFolder *NewIn) {
  auto worker = std::make_unique<TWinCopyThread>(
      P.RName, P.TName, P.Encrypt ? Encryption.get() : nullptr, LocalCopyOptions(P),
      Task.TaskBufferSize, ToQtPriority(Task.TaskPriority));
  if (FCopyTempDir.isEmpty()) FCopyTempDir = TCopyThread::ResolveTempDir(Settings.TempDir);
  worker->SetResolvedTempDir(FCopyTempDir);
  worker->SetVerifyDelay(quint32(std::max(0, Settings.MaxWaitTime)));
  if (P.Listed) worker->SetListedSource(P.SStat, P.SInfo.Attr);
  worker->SetLeafName(P.SInfo.Name);
  if (P.SrcFolder) worker->SetSourceFolder(P.SrcFolder);
  // The examination has just looked: nothing is under the copy's name.
  worker->SetDestMissing(!P.DExist);
  if (!P.DExist && NewIn && NewIn->Handle) {
    worker->SetNewFileFolder(NewIn->Handle, NewIn->NoDefaultAcl, NewIn->MadeByRun, NewIn->Local);
  } else if (DirectoryHandle own; P.DHandle && P.DHandle->Duplicate(own) == 0) {
    // Made, named and given its attributes relative to the folder the walk
    // holds: a link swapped in for the folder sends nothing elsewhere.
    worker->SetTargetDir(BaseDir);
    worker->SetDestFolder(std::move(own), false);
  }
  // Renamed over the old copy afterwards: on the disk before it takes its
  // name. Where no security copy of the old one comes first, by the worker
  // itself (relative to the folder the walk holds, where it holds one), so
  // that the renames (each of which frees the old copy's blocks) overlap
  // with the walk and with each other.
  const bool replaces = P.DExist && P.TName != P.EName;
  worker->SetReplacesFile(replaces);
  if (replaces && !P.Decision.ReplaceWithSecurityCopy)
    worker->SetRenameOver(P.DHandle, MakeXlPath(P.EName));
  if (AheadIn) {
    TCopyAhead a;
    a.Props = std::move(P);
    a.Props.Valid = true;
    a.Thread = std::move(worker);
    a.Medium = FMediumChanges;
    if (!AheadIn->Folder) AheadIn->Folder = MakeCopyFolder(*AheadIn);
    a.Folder = AheadIn->Folder;
    FAhead.Start(std::move(a), FUserPaused);
    return;
  }
  FCopyProps = std::move(P);
  FCopyProps.Valid = true;
  FCopyMedium = FMediumChanges;
  SetCopyThread(std::move(worker));
  FCopyThread->Start();
}

TCopyVerdict TBackupJob::FinishCopy(TDirContext &Ctx) {
  TCopyProps &P = FCopyProps;
  int ratio = -1;
  // The worker's result code, 0 for a copy.
  int result = WaitForCopyThread(P.ErrMsg, ratio, &P.RenamedOver);
  P.CRatio = ratio;
  bool full = false;
  if ((result & feNumberMask) == errDiskFull && (result & feSeverityMask) != 0) {
    const qint64 free = GetDiskFreeBytes(P.DDir);
    if (free < Task.TaskBufferSize) {
      full = true;
      Log.WriteToLog(
          3, QStringLiteral("   => ") + SafeFormat(_("%s remaining on drive %s"),
                                                   {FormatSize(free), DriveOfPath(P.DDir)}));
    } else {
      result = (result & ~feNumberMask) | errWriteFile;
    }
  }
  // A failed copy (also one that found the destination full) leaves the
  // old file as it was.
  if (full || (result & feSeverityMask) == feError || (result & feNumberMask) == feUserBreak) {
    const TCopyVerdict failed = full ? TCopyVerdict::DestinationFull() : TCopyVerdict::Of(result);
    Log.WriteErrorToLog(3, QStringLiteral("B"),
                        CopyErrorText(Rel(Ctx.SrcBase, P.SName), P.TName, failed.Code()), P.ErrMsg,
                        QString());
    // The worker writes its file complete or not at all; a name of ours
    // that is left (an older leftover) goes. A missing destination was
    // written under its own name: that name is never ours to delete here.
    if (P.DExist && P.TName != P.EName && Settings.DelTemp && Exists(P, P.TName)) {
      const int err = DeleteLeftover(P.DHandle.get(), P.TName);
      if (err == 0)
        Log.WriteToLog(
            3, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {P.TName}));
      else
        Log.WriteErrorToLog(QStringLiteral("B"),
                            SafeFormat(_("Error deleting file: \"%s\""), {P.TName}), err);
    }
    return failed;
  }

  bool applyOptions = true;
  result = PlaceCopy(Ctx, P, result, applyOptions);
  if (!applyOptions) return TCopyVerdict::Of(result);

  // The worker has given the copy what it keeps of the source; a step that
  // failed made its result a warning, which names the step. (The line is
  // made only for a log that keeps it: a plain run copies tens of thousands.)
  if (result == 0 && Log.Writes(3)) {
    QStringList options;
    if (Task.CopyAltStreams) options << _("Copy alternate data streams");
    if (Task.CopySummary) options << _("Copy document summary");
    if (Task.CopyPermissions && FileSystemKeepsPermissions(SourceType))
      options << _("Copy file permissions");
    if (!options.isEmpty())
      Log.WriteToLog(
          3, QStringLiteral("      ") + _("Options:  ") + options.join(QStringLiteral(", ")));
  }
  // The archive-state store knows a copy by its name and change time, both
  // of which the rename changed: a copy whose archive bit is reset is
  // recorded again under its name (through the folder the walk holds).
  if (P.DExist && (result & feSeverityMask) != feError && !Task.CopyNoAttributes &&
      GetArchiveStateStore()) {
    quint32 attr = P.SInfo.Attr;
    if (Task.NoArchive) attr &= ~quint32(faArchive);
    THeldFolders held(BaseDir);
    held.Hold(P.DHandle);
    if (!(attr & faArchive) && SetFileAttributes(P.EName, attr, true, QStringLiteral("B"), nullptr,
                                                 false, nullptr, &held) != 0)
      result = feWarning;
  }
  return TCopyVerdict::Of(result);
}

int TBackupJob::PlaceCopy(TDirContext &Ctx, TCopyProps &P, int Result, bool &ApplyOptions) {
  const QString realName = P.EName;
  // The steps below take names in the folder (the old copy, its security
  // copy, the other forms): not where another process has put something
  // else in the folder's place meanwhile.
  const bool otherForms = P.Decision.DeleteOtherForms || P.Decision.OtherFormsToSecurityCopies;
  if (P.DHandle && (P.DExist || otherForms) && !StillHeld(*P.DHandle, P.DDir)) {
    if (P.DExist && P.TName != P.EName) DeleteLeftover(P.DHandle.get(), P.TName);
    P.ErrMsg = SafeFormat(_("Destination folder \"%s\" was replaced during the backup"), {P.DDir});
    ApplyOptions = false;
    return FileError(errRenameTemporary);
  }
  if (P.DExist && P.TName != P.EName) {
    Log.WriteToLog(3,
                   QStringLiteral("      ") +
                       SafeFormat(_("Temporary file was copied successfully: \"%s\""), {P.TName}));
    bool replaced = P.RenamedOver;
    if (replaced) {
      NoteReplaced(P.DDir, P.TName, P.EName, P.DHandle);
    } else if (Exists(P, P.EName)) {
      // The old copy keeps its name until the new one is renamed over it in
      // one step; its security copy is a second name made before. Without
      // the security copy the old one stays where it is, the new beside it.
      if (!P.Decision.ReplaceWithSecurityCopy || MakeSecurityCopy(P, Ctx.DestBase, *Ctx.Counters))
        replaced = ReplaceWithRetry(P.DDir, P.TName, P.EName, P.DHandle) == 0;
    }
    if (!replaced && !Exists(P, P.TName)) {
      // The copy written is gone from its folder: it has no name to stand under.
      Result = FileError(errRenameTemporary);
      ApplyOptions = false;
    } else if (!replaced) {
      // The names in the copy's folder as the walk holds it.
      THeldFolders held(BaseDir);
      held.Hold(P.DHandle);
      bool mayRename = true;
      if (Exists(P, P.EName)) {
        // The old file could not go: the new one stays beside it.
        const qsizetype dot = P.EName.lastIndexOf(u'.');
        const qsizetype slash = P.EName.lastIndexOf(u'/');
        const bool hasExt = dot > slash + 1;
        const QString stem = hasExt ? P.EName.left(dot) : P.EName;
        const QString ext = hasExt ? P.EName.mid(dot) : QString();
        P.EName = InsertBeforeExtension(stem, QStringLiteral("-dup")) + ext;
        Ctx.Written << P.EName.mid(P.EName.lastIndexOf(u'/') + 1);
        Log.WriteErrorToLog(3, QStringLiteral("B"),
                            _("Copying to replacement file") + QStringLiteral(": ") + P.EName);
        if (!FileDelete(P.DDir, P.EName, &held)) {
          Result = FileError(errRenameTemporary);
          mayRename = false;
          ApplyOptions = false;
        }
      }
      if (mayRename) {
        if (RenameWithRetry(P.DDir, P.TName, P.EName, P.ErrMsg, 3, -1, &held) != 0)
          Result = FileError(errRenameTemporary);
        else
          SyncFolder(P.DHandle.get(), P.DDir);
      }
    }
  }
  if (!ApplyOptions) return Result;
  // The other forms of the file go only once the new copy has its name.
  if (P.EName == realName && (Result & feSeverityMask) != feError && otherForms)
    RemoveOtherForms(P, Ctx.DestBase, *Ctx.Counters);
  return Result;
}

TCopyNext TBackupJob::ProcessCopyResult(TDirContext &Ctx, TCopyVerdict Result) {
  if (Result.IsFull()) return DestinationFull(Ctx);
  ShowElapsed();
  // Whether the source kept its archive bit (the folder keeps its own then);
  // only an archive-bit task asks.
  bool archiveReset = false;
  if (Result.IsCopied())
    archiveReset = RecordCopied(Ctx);
  else if (Result.HasCode())
    RecordCopyCode(Ctx, Result);
  const TCopyProps &P = FCopyProps;
  if (Task.ArchBit && !archiveReset) {
    const int attr = FileGetAttrXL(P.SName, true);
    if (attr >= 0 && (attr & faArchive)) Ctx.KeptArchiveBit = true;
  }
  return TCopyNext::GoOn;
}

void TBackupJob::AbandonDirectoryZip(const TDirContext &Ctx) {
  ZipArchive.reset();
  if (!Ctx.ZipTemp.isEmpty()) DeleteSplitZip(Ctx.ZipTemp, -1);
  PendingSourceDeletes.clear();
}

TCopyNext TBackupJob::DestinationFull(TDirContext &Ctx) {
  const auto rel = [&] { return Rel(Ctx.SrcBase, FCopyProps.SName); };
  const auto stopFull = [&] {
    Log.WriteToLog(1, QStringLiteral("  *** ") + _("Canceled because of full destination volume"));
    FStopped = true;
    BuStatus = bsFull;
  };
  if (IsZip(Task.DestMethod())) {
    if (Ctx.Prompt && Progress)
      Progress->ShowError(_("The destination volume is full!\r\nZip backup will be terminated!"));
    stopFull();
    if (ArchivePerDirectory(Task.DestMethod())) AbandonDirectoryZip(Ctx);
    return TCopyNext::EndDirectory;
  }
  if (!Ctx.Prompt) {
    stopFull();
    return TCopyNext::EndDirectory;
  }
  // The copies ahead write to the same medium: they end before it goes
  // (each is finished in its turn, and made again on the new medium where
  // it found the old one full).
  FAhead.WaitAll();
  if (Progress) Progress->SetLockStatus(lsQuestion);
  const auto unlock = [this] {
    if (Progress) Progress->SetLockStatus(lsNormal);
  };
  for (;;) {
    const QString question = _("The destination volume is full!\r\nInsert new media and continue "
                               "backup?\r\nNext File: ") +
                             rel();
    if (!InteractionOf(Ui).RetryMedium(question)) {
      unlock();
      stopFull();
      return TCopyNext::EndDirectory;
    }
    const bool base = CreateDestDirectory(Ctx.DestBase, true);
    const bool sub = CreateDestDirectory(JoinPath(Ctx.DestBase, Ctx.SubDir), true);
    if (base && sub) break;
  }
  Log.WriteToLog(1, QStringLiteral("      ") + _("Storage medium changed at: ") + rel());
  // The new medium may hold copies of an earlier backup (MadeByRun).
  Ctx.DestChanged = true;
  CurDir.clear();
  // The folders held are those of the old medium.
  FDestChain.Clear();
  Ctx.DestHandle.reset();
  Ctx.NewCopies = TNewCopiesFolder{};
  unlock();
  return TCopyNext::CopyAgain;
}

bool TBackupJob::RecordCopied(TDirContext &Ctx) {
  TCopyProps &P = FCopyProps;
  TBackupCounters &C = *Ctx.Counters;
  const auto rel = [&] { return Rel(Ctx.SrcBase, P.SName); };
  const qint64 size = P.SInfo.Size;
  bool archiveReset = false;
  C.CopiedBytes += size;
  ++C.CopiedCount;
  // The text of the log line is made only when the line is written.
  const bool logged = Log.Writes(2);
  QString detail;
  // A file written while it was copied keeps its archive bit: the copy
  // may hold what it was before, and the next run must take it again.
  FileStat now;
  const bool changedMeanwhile =
      Task.ArchBit && P.Listed &&
      (StatPath(P.SName, true, now) != 0 || ArchiveRecordOf(now) != ArchiveRecordOf(P.SStat));
  if (Task.ArchBit && !changedMeanwhile) {
    if (P.DExist && AwaitsFolderSync(P.EName)) {
      // The copy took the name of the old one, and the name reaches the
      // disk with its folder at the end of the entry: the bit is reset then.
      if (P.Listed || StatPath(P.SName, true, now) == 0) {
        ResetAfterFolderSync(C, P.SName, P.EName, now);
        archiveReset = true;
        detail = QStringLiteral("(A");
      }
    } else if (ResetSourceArchiveBit(&C, P.SName)) {
      archiveReset = true;
      detail = QStringLiteral("(A");
    }
  }
  if (logged) {
    if (P.DExist) detail += detail.isEmpty() ? QStringLiteral("(U") : QStringLiteral(",U");
    detail +=
        (detail.isEmpty() ? QStringLiteral("(") : QStringLiteral(" - ")) + SizeToStr(size, false);
    if (P.CRatio >= 0 && (P.Compress || (Task.Compress && Task.CompressAsZip)))
      detail += QStringLiteral(" - ") + QString::number(double(P.CRatio) / 10.0, 'f', 1) + "%)";
    else
      detail += QLatin1Char(')');
  }
  if (Task.DeleteFile) {
    if (IsZip(Task.DestMethod())) {
      // Deleted only once the archive holding it is complete and in place.
      PendingSourceDeletes << P.SName;
    } else if (const int err = ShellItemDeleteFile(0, P.SName, true, !Ctx.Prompt, Ui)) {
      ReportFailure(C, QStringLiteral("B"), _("Could not delete source file: ") + P.SName, err);
    } else {
      detail += QStringLiteral(" - ") + _("Source deleted");
      Log.WriteToLog(3, QStringLiteral("      ") +
                            SafeFormat(_("File was moved to Trash: \"%s\""), {P.SName}));
    }
  }
  WriteStatus(C);
  if (logged) {
    const QString text = Task.Verify && SeparateFiles(Task.DestMethod())
                             ? _("Copied and verified: \"%s\" %s")
                             : _("Copied: \"%s\" %s");
    Log.WriteToLog(2, LogIndent(Log.CurrentLogMode()) + SafeFormat(text, {rel(), detail}));
  }
  return archiveReset;
}

bool TBackupJob::ResetSourceArchiveBit(TBackupCounters *Counters, const QString &SName) {
  const int attr = FileGetAttrXL(SName, true);
  int err = 0;
  if (attr >= 0 && (attr & faArchive)) err = ChangeFileAttrXL(SName, faArchive, true, true);
  if (err == 0) return true;
  if (Counters)
    ReportFailure(*Counters, QStringLiteral("B"),
                  SafeFormat(_("Error setting attributes of \"%s\""), {SName}) + " (" +
                      FileAttrToStr(quint32(std::max(attr, 0))) + ")",
                  err);
  return false;
}

void TBackupJob::RecordCopyCode(TDirContext &Ctx, TCopyVerdict Result) {
  TCopyProps &P = FCopyProps;
  TBackupCounters &C = *Ctx.Counters;
  const auto rel = [&] { return Rel(Ctx.SrcBase, P.SName); };
  const qint64 size = P.SInfo.Size;
  if (Result.Failed()) {
    C.FailedBytes += size;
    ReportFailure(C);
  } else if (Result.Warned()) {
    C.CopiedBytes += size;
    ++C.WarnCount;
    ++C.CopiedCount;
  }
  WriteStatus(C);
  const int number = Result.Number();
  if (number == errTimeout || number == errFtpTimeout) {
    --TimeOutCount;
    bool stop = false;
    if (Ctx.Prompt) {
      stop = InteractionOf(Ui).Confirm(
          _("Time out"), _("Time out while copying files!\r\nCancel backup?"), TimeOutCount <= 0);
      if (!stop && Task.BuFtp) {
        stop = !FTP || !FTP->ReConnect();
      } else if (!stop) {
        stop = !IsVolumeReady(P.DDir);
        if (stop) InteractionOf(Ui).ShowError(QString(), _("Backup destination not available"));
      }
    } else {
      stop = TimeOutCount <= 0;
    }
    if (stop) {
      FStopped = true;
      BuStatus = bsCanceled;
    }
  }
  if (number == feUserBreak || number == errFtpClosed || FStopped) {
    if (ArchivePerDirectory(Task.DestMethod())) AbandonDirectoryZip(Ctx);
  } else if (number == errDiskFull && IsZip(Task.DestMethod())) {
    FStopped = true;
  }
  const QString sentence = SafeFormat(_("Copied: \"%s\" %s"), {rel(), QString()});
  const bool warning = Result.Warned();
  if (Log.CurrentLogMode() < lmVerbose || Task.BuFtp) {
    if (warning) {
      if (number != 0)
        Log.WriteErrorToLog(6, QStringLiteral("B"), CopyErrorText(rel(), P.TName, Result.Code()),
                            P.ErrMsg, QString());
      Log.WriteToLog(2, QStringLiteral("      ") + sentence);
    } else if (!(number == errDeleteFile && Log.CurrentLogMode() == lmLong)) {
      Log.WriteErrorToLog(1, QStringLiteral("B"), CopyErrorText(rel(), P.TName, Result.Code()),
                          P.ErrMsg, QString());
    }
  } else if (Result.Code() == feWarning) {
    Log.WriteToLog(3, QStringLiteral("     -> ") + sentence);
  }
}

QString TBackupJob::OptionLetters(bool Compress, bool Encrypt) const {
  QString s = Compress ? QStringLiteral("C") : QStringLiteral("N");
  if (Encrypt) s += 'E';
  if (Task.Verify) s += 'V';
  if (Task.CopySummary) s += 'S';
  if (Task.CopyAltStreams) s += 'A';
  if (Task.CopyPermissions) s += 'P';
  if (Task.CreationTime) s += 'T';
  if (Task.NoArchive) s += 'R';
  if (Task.CopyNoAttributes) s += 'X';
  return s;
}

void TBackupJob::UpdateTotalProgress(const TBackupCounters &Counters) {
  if (TotalSize <= 0 || !Progress) return;
  const double value =
      Settings.SizeProgress ? double(Counters.FoundBytes) : double(Counters.FoundCount);
  Progress->SetTotalProgress(qint32(100.0 / double(TotalSize) * value));
}

void TBackupJob::WriteStatus(const TBackupCounters &C) {
  if (!Progress) return;
  QString text = FormatCount(_("No files copied"), _("1 file copied"), _("%u files copied"),
                             C.CopiedCount, true);
  if (C.ErrCount > 0)
    text += QStringLiteral(" - ") +
            FormatCount(QString(), _("1 error"), _("%u errors"), C.ErrCount, true);
  else if (C.WarnCount > 0)
    text += QStringLiteral(" - ") +
            FormatCount(QString(), _("1 warning"), _("%u warnings"), C.WarnCount, true);
  Progress->WriteStatus(1, text);
}

void TBackupJob::DeletePendingSources(bool ArchiveOk, bool Prompt, TBackupCounters &Counters) {
  const QStringList files = std::exchange(PendingSourceDeletes, QStringList());
  if (!ArchiveOk) return;
  for (const QString &name : files) {
    if (const int err = ShellItemDeleteFile(0, name, true, !Prompt, Ui)) {
      ReportFailure(Counters, QStringLiteral("B"), _("Could not delete source file: ") + name, err);
    } else {
      Log.WriteToLog(
          3, QStringLiteral("      ") + SafeFormat(_("File was moved to Trash: \"%s\""), {name}));
    }
  }
}
