// The file operations by which a backup changes its destination: delete,
// rename (never over an existing name), delete expired files, create a
// folder and set attributes, each logged and retried while a file or
// folder is busy.

#include "BackupJob.h"

#include "CvUtils.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "FolderFlusher.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

QString SystemErrorText(int Code) {
  return SafeFormat(_("System error: %s"), {SystemErrorMessage(quint32(Code))});
}

bool IsMissing(int Code) { return Code == 2 || Code == 3; }

// The folder that holds the file Name.
QString FolderOfName(const QString &Name) {
  const qsizetype slash = Name.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : Name.left(slash);
}

}  // namespace

bool TBackupJob::FileDelete(const QString &Dir, const QString &Filename, THeldFolders *Held) {
  const int err = Held ? Held->Delete(Filename) : DeleteFileXL(Filename, true);
  if (IsMissing(err)) return true;
  if (err == 0) {
    Log.WriteToLog(
        3, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {Filename}));
    return true;
  }
  Log.WriteErrorToLog(2, QStringLiteral("B"),
                      SafeFormat(_("Error deleting file: \"%s\""), {Rel(Dir, Filename)}), err);
  return false;
}

int TBackupJob::RenameWithRetry(const QString &Dir, const QString &OldName, const QString &NewName,
                                QString &ErrMsg, qint32 Mode, int Attr, THeldFolders *Held) {
  const auto setAttr = [&] {
    return Held ? Held->SetAttributes(NewName, quint32(Attr)) : FileSetAttrXL(NewName, Attr, true);
  };
  const auto move = [&] {
    if (!Held)
      return Attr == -1 ? MoveFileXL(OldName, NewName) : RenameFileXL(OldName, NewName, Attr);
    if (const int err = Held->Move(OldName, NewName)) return err;
    return Attr == -1 ? 0 : -setAttr();
  };
  const auto exists = [&](const QString &Name) {
    return Held ? Held->Exists(Name) : FileExistsXL(Name, false);
  };
  int result = 0;
  int attempts = 0;
  while (attempts < 5) {
    ++attempts;
    result = move();
    if (result == 0) break;
    QThread::msleep(200);
    if (result < 0) {
      // Only the attributes failed: once more, then that is the answer.
      result = -setAttr();
      break;
    }
    // The move may have happened after all.
    if (!exists(OldName) && exists(NewName)) {
      result = 0;
      break;
    }
    if (attempts < 5) QThread::msleep(RetryPause());
  }
  ErrMsg = result == 0 ? QString()
                       : SystemErrorText(qAbs(result)) + " (" + QString::number(attempts) + ")";
  const QString file = _("File");
  if (result > 0) {
    Log.WriteErrorToLog(
        Mode, QStringLiteral("B"),
        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {file, OldName, NewName}), ErrMsg,
        QString());
  } else if (result < 0) {
    Log.WriteErrorToLog(
        Mode + 4, QStringLiteral("B"),
        FileErrorText(FileWarning(errAttributes), NewName, FileAttrToStr(quint32(Attr))), ErrMsg,
        QString());
  } else {
    Log.WriteToLog(
        3, QStringLiteral("      ") + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                                 {file, Rel(Dir, OldName), Rel(Dir, NewName)}));
  }
  return result;
}

int TBackupJob::ReplaceWithRetry(const QString &Dir, const QString &Temp, const QString &Final,
                                 const std::shared_ptr<const DirectoryHandle> &Held) {
  // rename(2) replaces Final in one step: there is no moment without a file
  // under the final name.
  const auto nameOf = [Held](const QString &Path) {
    return EncodeFileName(Held ? Path.mid(Path.lastIndexOf(u'/') + 1) : MakeXlPath(Path));
  };
  const QByteArray from = nameOf(Temp);
  const QByteArray to = nameOf(Final);
  const int dirFd = Held ? Held->Fd() : AT_FDCWD;
  int err = 0;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (::renameat(dirFd, from.constData(), dirFd, to.constData()) == 0) {
      NoteReplaced(Dir, Temp, Final, Held);
      return 0;
    }
    err = int(LastWinError());
    // A folder in the way or a missing file will not change by waiting.
    if (IsMissing(err) || err == 5) break;
    if (attempt < 5) QThread::msleep(RetryPause());
  }
  return err;
}

void TBackupJob::NoteReplaced(const QString &Dir, const QString &Temp, const QString &Final,
                              const std::shared_ptr<const DirectoryHandle> &Held) {
  auto &held = FReplacedFolders[FolderOfName(Final)];
  if (std::find(held.begin(), held.end(), Held) == held.end()) held.push_back(Held);
  Log.WriteToLog(
      3, QStringLiteral("      ") + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                               {_("File"), Rel(Dir, Temp), Rel(Dir, Final)}));
}

bool TBackupJob::AwaitsFolderSync(const QString &Name) const {
  const QString folder = FolderOfName(Name);
  return FReplacedFolders.contains(folder) || FFlushing.contains(folder);
}

void TBackupJob::ResetAfterFolderSync(TBackupCounters &Counters, const QString &SName,
                                      const QString &Name, const FileStat &Stat) {
  FPendingResets.push_back({SName, FolderOfName(Name), ArchiveRecordOf(Stat), &Counters});
}

void TBackupJob::FlushReplacedFolder(const QString &Folder) {
  const auto it = FReplacedFolders.find(Folder);
  if (it == FReplacedFolders.end()) return;
  if (!FFlusher) FFlusher = std::make_unique<TFolderFlusher>();
  FFlusher->Add(Folder, [Folder, held = std::move(it.value())] {
    int failed = 0;
    for (const auto &h : held)
      if (const int err = SyncFolder(h.get(), Folder); err != 0 && failed == 0) failed = err;
    return failed;
  });
  FFlushing.insert(Folder);
  FReplacedFolders.erase(it);
}

void TBackupJob::SyncReplacedFolders(TBackupCounters *Counters) {
  QHash<QString, int> unsynced;
  for (auto it = FReplacedFolders.cbegin(); it != FReplacedFolders.cend(); ++it)
    for (const auto &held : it.value())
      if (const int err = SyncFolder(held.get(), it.key()))
        unsynced.insert(it.key(), unsynced.value(it.key(), err));
  FReplacedFolders.clear();
  // The folders flushed while the walk went on.
  if (FFlusher) unsynced.insert(FFlusher->Wait());
  FFlushing.clear();
  // Copies whose names may be lost in a power cut: the run did not do all.
  if (Counters) {
    QStringList folders = unsynced.keys();
    folders.sort();
    for (const QString &folder : folders)
      ReportFailure(*Counters, QStringLiteral("B"), FileErrorText(FileError(errWriteFile), folder),
                    unsynced.value(folder));
  }
  // A copy whose folder did not reach the disk, and a source that changed
  // since its copy, keep the archive bit: the next run takes them again.
  for (const TPendingReset &r : std::exchange(FPendingResets, {})) {
    FileStat now;
    if (unsynced.contains(r.Folder) || StatPath(r.Source, true, now) != 0 ||
        ArchiveRecordOf(now) != r.Copied)
      continue;
    ResetSourceArchiveBit(Counters ? r.Counters : nullptr, r.Source);
  }
}

int TBackupJob::SyncFolder(const QString &Folder, bool FollowLink) {
  // A trailing slash would make the open follow a link at the end.
  const QString path = FollowLink ? Folder : WithoutTrailingDelimiters(Folder);
  const QByteArray folder = EncodeFileName(MakeXlPath(path));
  const int fd = ::open(folder.constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return int(LastWinError());
  const int err = ::fsync(fd) == 0 ? 0 : int(LastWinError());
  ::close(fd);
  return err;
}

int TBackupJob::SyncFolder(const DirectoryHandle *Held, const QString &Folder) {
  if (!Held) return SyncFolder(Folder, false);
  return ::fsync(Held->Fd()) == 0 ? 0 : int(LastWinError());
}

int TBackupJob::FileRename(const QString &Dir, const QString &OldName, const QString &NewName,
                           TBackupCounters &Counters, THeldFolders *Held) {
  const int attr = Task.CopyNoAttributes ? -1
                   : Held                ? Held->Attributes(OldName)
                                         : FileGetAttrXL(OldName, false);
  QString err;
  const int result = RenameWithRetry(Dir, OldName, NewName, err, 2, attr < 0 ? -1 : attr, Held);
  if (result > 0) ReportFailure(Counters);
  if (result < 0) ++Counters.WarnCount;
  return result;
}

bool TBackupJob::CreateDestDirectory(const QString &Dir, const QString &GMsg, bool IsSubDir,
                                     bool *Made) {
  if (Made) *Made = false;
  if (DirectoryExistsXL(Dir)) return true;
  if (TargetType == fsRemote) {
    QThread::msleep(100);
    if (DirectoryExistsXL(Dir)) return true;
  }
  // The task's case rule applies to the folders made here; the folders
  // that exist keep their names (file names are case-sensitive here, so
  // converting an existing part would name another folder).
  QString target = Dir;
  if (Task.FnMode != tcNone) {
    QString existing = WithoutTrailingDelimiters(Dir);
    while (!existing.isEmpty() && !DirectoryExistsXL(existing)) {
      const QString parent = GetParentDir(existing);
      if (parent == existing) break;
      existing = parent;
    }
    if (!existing.isEmpty()) {
      const QString rest = Dir.mid(AddTrailingDelimiter(existing).size());
      target = AddTrailingDelimiter(existing) + ChangeCase(rest, Task.FnMode);
    }
  }
  int err = 0;
  for (int attempt = 1; attempt <= 6; ++attempt) {
    // The owner's alone while it is filled: the copies of a private source
    // folder are never open to others, not even for the time of the run.
    // A folder that mirrors a source folder gets that folder's bits when
    // it is finished (GiveFolderSourceMode).
    if (ForceDirectoriesXL(target, 0700)) {
      err = 0;
      break;
    }
    err = int(LastWinError());
    if (err == 0) err = 5;
    if (attempt < 6) QThread::msleep(RetryPause());
  }
  if (err == 0) {
    NoteDestFolderMade(Dir, IsSubDir, Made);
    return true;
  }
  Log.WriteErrorToLog(1, GMsg, SafeFormat(_("Could not create directory: \"%s\""), {Dir}), err);
  return false;
}

void TBackupJob::NoteDestFolderMade(const QString &Dir, bool IsSubDir, bool *Made) {
  const int level = IsSubDir ? 3 : 2;
  if (Log.Writes(level))
    Log.WriteToLog(
        level,
        IsSubDir ? QStringLiteral("      ") + SafeFormat(_("Creating subdirectory: \"%s\""), {Dir})
                 : QStringLiteral("  ") + SafeFormat(_("Creating directory: \"%s\""), {Dir}));
  ++FolderChanges;
  if (Made) *Made = true;
}

bool TBackupJob::MakeDestFolder(TDirContext &Ctx, bool *Made) {
  return MakeDestFolder(Ctx.DestDir, Ctx.DestHandle, Made);
}

bool TBackupJob::MakeDestFolder(const QString &Folder, std::shared_ptr<const DirectoryHandle> &Held,
                                bool *Made) {
  if (Made) *Made = false;
  QString bad;
  const auto open = [&] { return FDestChain.Open(BaseDir, Folder, Held, &bad); };
  // A missing folder is made in the folder above it as the chain holds it
  // (never through a link, no walk of its path); on a server's share as
  // before (its listing may lag), and where the task's case rule names it
  // otherwise.
  const bool inParent = TargetType != fsRemote && Task.FnMode == tcNone;
  bool made = false;
  uint32_t err = inParent ? FDestChain.Open(BaseDir, Folder, Held, &bad, &made) : open();
  if (made) NoteDestFolderMade(Folder, true, Made);
  // Where it could not be made so, it is made (with retries) as before.
  if (err == WinError::PathNotFound ||
      (inParent && !made && err != 0 && err != WinError::CantResolveFilename)) {
    // Made below the last folder found, which is no link.
    if (!CreateDestDirectory(Folder, true, Made)) return false;
    err = open();
  }
  FileStat st;
  if (err == WinError::CantResolveFilename && StatPath(bad, false, st) == 0 && st.IsLink()) {
    // Where a folder of the copies belongs, a link leads elsewhere: what
    // lies there is no part of the destination. Neither it nor the link
    // is touched; the folder's files (and the folders below) stay out.
    Held.reset();
    Log.WriteErrorToLog(
        QStringLiteral("B"),
        SafeFormat(_("Destination folder \"%s\" is a symbolic link: its files are not backed up"),
                   {bad}));
    return false;
  }
  if (err == 0) return true;
  // Not below the destination, or not to be opened: by its path as before.
  Held.reset();
  return CreateDestDirectory(Folder, true, Made);
}

bool TBackupJob::StillHeld(const DirectoryHandle &Held, const QString &Folder, FileStat *Seen) {
  // The folder's own entry: a trailing "/" would lead through a link.
  const QString path = WithoutTrailingDelimiters(Folder);
  struct stat held {};
  FileStat own;
  FileStat &now = Seen ? *Seen : own;
  return ::fstat(Held.Fd(), &held) == 0 && StatPath(path, false, now) == 0 && !now.IsLink() &&
         now.Device == quint64(held.st_dev) && now.Inode == quint64(held.st_ino);
}

int TBackupJob::DeleteLeftover(const DirectoryHandle *Held, const QString &Path) {
  if (!Held) return DeleteFileIfExistsXL(Path, true);
  const QByteArray name = EncodeFileName(Path.mid(Path.lastIndexOf(u'/') + 1));
  if (::unlinkat(Held->Fd(), name.constData(), 0) == 0 || errno == ENOENT) return 0;
  return int(LastWinError());
}

int TBackupJob::SetFileAttributes(const QString &FileName, quint32 Attr, bool Force,
                                  const QString &GMsg, const FileStat *Known, bool Made,
                                  TAttributeNotes *Notes, THeldFolders *Held) {
  if (!Force) {
    const int current = !Known ? FileGetAttrXL(FileName, false)
                        : Made && !Known->IsLink()
                            ? int(NewFileAttributes(FileName, *Known))
                            : int(AttributesFromStat(FileName, *Known, false, nullptr, Notes));
    if (current < 0) return 2;
    // A read-only folder stays read-only.
    if ((current & faDirectory) && (current & faReadOnly)) Attr |= faReadOnly;
    if ((quint32(current) & faSettable) == (Attr & faSettable)) return 0;
  }
  int err = 0;
  int attempts = 0;
  while (attempts < 6) {
    ++attempts;
    err = Held ? Held->SetAttributes(FileName, Attr) : FileSetAttrXL(FileName, int(Attr), true);
    if (err == 0 || err == 5) break;
    if (attempts < 6) QThread::msleep(RetryPause());
  }
  const QString text =
      SafeFormat(_("Attributes of \"%s\" were changed to %s"), {FileName, FileAttrToStr(Attr)});
  if (err != 0) {
    Log.WriteErrorToLog(6, GMsg,
                        FileErrorText(FileWarning(errAttributes), FileName, FileAttrToStr(Attr)),
                        SystemErrorText(err) + " (" + QString::number(attempts) + ")", QString());
    return err;
  }
  if (Log.CurrentLogMode() == lmVerbose)
    Log.WriteToLog(1, QStringLiteral("     -> ") + text);
  else if (!Force)
    Log.WriteToLog(2, QStringLiteral("      ") + text);
  return 0;
}

QString TBackupJob::ZipSizeText(qint32 Count, qint64 Size) {
  QString text = QStringLiteral(" (") + FormatSize(Size);
  if (Count > 1) text += QStringLiteral(" - ") + QString::number(Count) + ' ' + _("segments");
  return text + ')';
}
