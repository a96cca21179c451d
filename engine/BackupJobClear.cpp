// Clearing the destination: a full backup that starts from an empty
// destination first deletes what an earlier backup left in the destination
// directory of each entry, with the recursive delete that synchronisation
// and the editor's "delete the backup of this entry" use as well.
//
// The delete never follows a link below the folder it was given (the link
// itself goes), and the clearing step refuses folders no task may empty: a
// mount root, the home folder or one above it, a folder that holds a source.

#include "BackupJob.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "DeletionGuard.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TimeStampFile.h"
#include "Translation.h"

#include <algorithm>

namespace {

bool IsMissingError(int Error) { return Error == 2 || Error == 3; }

}  // namespace

bool TBackupJob::DeleteDirFiles(const QString &Dir, const QString &SubDir, const QString &GMsg,
                                bool DelRoot, bool WriteLog, qint32 &Count) {
  TBackupCounters failures;
  return DeleteDirFiles(Dir, SubDir, GMsg, DelRoot, WriteLog, 0, 0, Count, failures);
}

bool TBackupJob::DeleteDirFiles(const QString &Dir, const QString &SubDir, const QString &GMsg,
                                bool DelRoot, bool WriteLog, qint32 Total, qint32 Offset,
                                qint32 &Count, TBackupCounters &Failures) {
  const QString p = WithoutTrailingDelimiters(SubDir.isEmpty() ? Dir : JoinPath(Dir, SubDir));
  FileStat st;
  if (StatPath(p, false, st) != 0) return true;
  if (st.IsLink()) {
    // The folder given may be reached through a link; one that is to go
    // itself goes as the link, and what it points to stays.
    if (!SubDir.isEmpty() || DelRoot) return DeleteFileXL(p, false) == 0;
    if (StatPath(p, true, st) != 0) return true;
  }
  if (!st.IsDir()) return true;
  const auto error = [&](const QString &Format, const QString &Path, int Code) {
    if (WriteLog) Log.WriteErrorToLog(GMsg, SafeFormat(Format, {Path}), Code);
  };

  std::vector<TDirItem> items;
  const uint32_t readError = ReadDirItems(p, items, nullptr);
  // Deleting from a folder needs its write permission here, not only the
  // file's: a read-only folder is opened up the way a read-only file is
  // (and closed again when it stays).
  const int oldAttr = FileGetAttrXL(p, true);
  const bool opened =
      oldAttr >= 0 && (oldAttr & faReadOnly) && ChangeFileAttrXL(p, faReadOnly, true, true) == 0;
  const auto restore = [&] {
    if (opened) FileSetAttrXL(p, oldAttr, true);
  };
  bool result = true;
  for (const TDirItem &item : items) {
    if (FStopped) break;
    if (!item.Stat.IsDir() || !result) continue;
    result = DeleteDirFiles(Dir, JoinPath(SubDir, item.Name), GMsg, false, WriteLog, Total, Offset,
                            Count, Failures);
  }
  if (FStopped) {
    restore();
    return false;
  }
  if (readError != 0) {
    error(_("Error reading directory: \"%s\""), p, qint32(readError));
    restore();
    return false;
  }
  bool allDeleted = true;
  for (const TDirItem &item : items) {
    if (item.Stat.IsDir()) continue;
    const QString path = JoinPath(p, item.Name);
    // A link is removed as the link.
    const int err = DeleteFileXL(path, !item.Stat.IsLink());
    if (err == 0 || IsMissingError(err)) {
      ++Count;
      if (Progress) {
        Progress->WriteStatus(2, DeletedFilesText(Offset + Count));
        if (Total > 0)
          Progress->SetStepProgress(qint32(qRound(100.0 / double(Total) * double(Count))));
      }
      if (WriteLog)
        Log.WriteToLog(3, QStringLiteral("     -> ") +
                              SafeFormat(_("File was deleted: \"%s\""), {Rel(Dir, path)}));
    } else {
      allDeleted = false;
      result = false;
      if (WriteLog)
        ReportFailure(Failures, GMsg, SafeFormat(_("Error deleting file: \"%s\""), {path}), err);
      else
        ReportFailure(Failures);
    }
    if (FStopped) {
      restore();
      return false;
    }
    HandleRequests();
  }
  // A folder that keeps a file (or a folder below that does) stays, and so
  // does every folder above it.
  if (allDeleted && result && (DelRoot || !SubDir.isEmpty())) {
    if (const int err = RemoveDirectoryXL(p)) {
      error(_("Error deleting directory: \"%s\""), p, err);
      result = false;
    } else {
      ++FolderChanges;
      if (WriteLog)
        Log.WriteToLog(3, QStringLiteral("     -> ") +
                              SafeFormat(_("Empty directory was deleted: \"%s\""), {p}));
      return true;
    }
  }
  restore();
  return result;
}

bool TBackupJob::IsOverlapFree(const QString &SourceDir, qint32 Index) const {
  const QString source = AddTrailingDelimiter(SourceDir);
  const qint32 end = std::min<qint32>(Index, qint32(Task.DirList.size()));
  for (qint32 i = 0; i < end; ++i) {
    const QString other = AddTrailingDelimiter(Task.DirList[size_t(i)].SPath);
    if (!Task.DirList[size_t(i)].SPath.isEmpty() && IsPathInDir(source, other)) return false;
  }
  return true;
}

void TBackupJob::ReadLastFullTime() {
  LastFullTime = Task.BuFtp ? ReadFtpTimeStamp() : ReadTimeStampFile(BaseDir);
}

bool TBackupJob::ClearDueToday() const {
  if (!LastFullTime.isValid()) return true;
  return Today() > LastFullTime.date();
}

QString TBackupJob::DestDeletionRefusal(const QString &Dir, const QString &SourceDir) const {
  QStringList sources = TaskSources(Task);
  if (!SourceDir.isEmpty()) sources << SourceDir;
  // A folder below the destination is as protected as the destination: a
  // home folder as destination keeps "~/Documents" too.
  const QString base = BaseDir.isEmpty() ? QString() : DeletionRefusal(BaseDir, sources);
  return base.isEmpty() ? DeletionRefusal(Dir, sources) : base;
}

bool TBackupJob::ClearDestination(qint32 Index, const QString &SourceDir, const QString &DestDir,
                                  TBackupCounters &Counters) {
  const auto mail = [&](const QString &Line) {
    if (AddToMail) AddToMail(Line);
  };
  const auto refuse = [&](const QString &Text) {
    mail(QStringLiteral("  *** ") + Text);
    Log.WriteErrorToLog(QStringLiteral("B"), Text);
    return false;
  };
  if (!IsOverlapFree(SourceDir, Index))
    return refuse(SafeFormat(_("Overlapping directory was not deleted: \"%s\""), {DestDir}));
  // An archive-bit task clears once a day: later runs of the day add to
  // the full backup.
  if (Task.UseArch && !ClearDueToday()) return true;

  qint32 count = 0;
  bool ok = false;
  if (Task.BuFtp) {
    if (!FTP) return refuse(_("Connection to FTP server failed"));
    const QString current = FTP->CurrentDir();
    const QString refusal = FtpDeletionRefusal(current);
    if (!refusal.isEmpty()) {
      ReportFailure(Counters);
      return refuse(refusal);
    }
    if (Progress) {
      Progress->UpdatePrompt(ssDir, current, _("is being deleted"), 0);
      Progress->SetStepStyle(2);
    }
    // The folder is emptied in place: it stays, with its attributes.
    try {
      ok = FTP->DeleteTree(QString(), false, count);
    } catch (const EFtpError &e) {
      FTP->SetIndyError(e.Message());
      ok = false;
    }
    FTP->SetValidDirectoryListing(false);
    if (FTP->CurrentDir() != current || !ok) FTP->ForceDir(current);
    if (Progress) Progress->SetStepStyle(0);
    if (ok) {
      if (Progress) Progress->WriteStatus(2, DeletedFilesText(DeletedCount + count));
    } else {
      if (Progress) Progress->WriteStatus(2, FTP->IndyError());
      ReportFailure(Counters);
    }
  } else {
    const QString refusal = DestDeletionRefusal(DestDir, SourceDir);
    if (!refusal.isEmpty()) {
      ReportFailure(Counters);
      return refuse(refusal);
    }
    if (Progress) Progress->UpdatePrompt(ssDir, DestDir, _("is being deleted"), 0);
    HandleRequests();
    const qint32 total =
        Index >= 0 && size_t(Index) < Task.DirList.size() ? Task.DirList[size_t(Index)].ICount : 0;
    ok = DeleteDirFiles(DestDir, QString(), QStringLiteral("B"), false, true, std::max(0, total),
                        DeletedCount, count, Counters);
  }
  if (!ok) {
    const QString text = SafeFormat(_("Error deleting contents of directory: \"%s\""), {DestDir});
    mail(QStringLiteral("  *** ") + text);
    Log.WriteErrorToLog(QStringLiteral("B"), text);
    DeletedCount += count;
    return false;
  }
  DeletedCount += count;
  if (count >= 1) {
    const QString text = SafeFormat(_("Contents of directory was deleted: \"%s\""), {DestDir});
    mail(QStringLiteral("  ->  ") + text);
    Log.WriteToLog(
        1, QStringLiteral("  ->  ") + text + QStringLiteral(" (") + FileCountText(count) + ')');
  }
  return true;
}
