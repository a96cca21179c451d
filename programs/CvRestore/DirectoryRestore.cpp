/*
 * Copies a backup folder tree into a destination, folder by folder: make the destination folder,
 * collect the candidates, restore them, then descend. TDirectoryRestore reaches the run through
 * hooks, which RunHooks builds and TSkipPasswordScope adapts to tell a skipped password from a
 * cancelled run. TDestFolders remembers which folders were made, so that the empty ones can go at
 * the end, before times and attributes are set on the rest. The hooks refer to the run, and
 * TDirectoryRestore refers to its options and hooks, so these must live longer than their users.
 */
#include "DirectoryRestore.h"

#include "CvRestoreRun.h"
#include "FileErrors.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// ---- Destination folders ------------------------------------------------------------

TDestFolders::TDestFolders(const QString &Target, bool TargetCreated) : FTarget(Target) {
  while (FTarget.size() > 1 && FTarget.endsWith(u'/')) FTarget.chop(1);
  // Placed first in the list, the destination is the last one RemoveEmptyCreated looks at.
  if (TargetCreated) FCreated.append(FTarget);
}

// Walks down one part at a time and checks each before going deeper. For "a/b" with "a" present,
// only "b" is made and recorded. An empty Rel makes nothing and succeeds; "." and ".." are
// refused, since ".." would climb out of the destination.
bool TDestFolders::Make(const QString &Rel) {
  QString path = FTarget;
  for (const QString &part : Rel.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
    path = JoinPath(path, part);
    FileStat st;
    if (StatPath(path, false, st) == 0) {
      // A link could lead anywhere: what lies below it is not written.
      if (!st.IsDir()) return false;
      continue;
    }
    // mkdir makes a single level, which is enough because the loop has already found or made the
    // parent.
    if (!QDir().mkdir(path)) return false;
    FCreated.append(path);
  }
  return true;
}

bool TDestFolders::Exists(const QString &Rel) const {
  QString path = FTarget;
  for (const QString &part : Rel.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
    path = JoinPath(path, part);
    FileStat st;
    if (StatPath(path, false, st) != 0 || !st.IsDir()) return false;
  }
  return true;
}

// Goes through the list backwards, children before parents: with "a" and then "a/b" recorded,
// removing "a/b" first can leave "a" empty, so that it goes in the same pass.
QStringList TDestFolders::RemoveEmptyCreated() {
  QStringList removed;
  for (qsizetype i = FCreated.size() - 1; i >= 0; --i) {
    const QString &dir = FCreated.at(i);
    // Only a real folder: a link in its place is no folder this run made.
    FileStat st;
    if (StatPath(dir, false, st) == 0 && st.IsDir() && DirectoryIsEmptyXL(dir) &&
        RemoveDirectoryXL(dir) == 0)
      removed.append(dir);
  }
  return removed;
}

// ---- Links --------------------------------------------------------------------------

int RestoreLink(const QString &Link, const QString &Dest, const TRestoreHooks &Hooks) {
  // Looks at the link itself, whose write time is used for the overwrite rule and set on the new
  // link.
  FileStat src;
  if (StatPath(Link, false, src) != 0) return FileError(errOpenFile) | feCopy;
  QByteArray target(4096, '\0');
  const ssize_t n = readlink(EncodeFileName(Link).constData(), target.data(), target.size());
  if (n < 0) return FileError(errOpenFile) | feCopy;
  // readlink adds no terminating zero and returns the length, so the buffer is cut to it.
  target.truncate(n);
  FileStat dest;
  const bool exists = StatPath(Dest, false, dest) == 0;
  // A folder is refused before the overwrite rule is asked; without a MayOverwrite hook other
  // existing entries are replaced.
  if (exists && dest.IsDir()) return FileError(errFileExists) | feCopy;
  if (exists && Hooks.MayOverwrite &&
      !Hooks.MayOverwrite(Dest, FileTimeToUnixTime(src.LastWriteTime)))
    return drKept;
  // Made under a name of its own beside Dest and renamed over it, so that a
  // failure leaves the old entry as it was.
  const QString temp =
      Dest + QStringLiteral(".cvtmp-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  const QByteArray tempName = EncodeFileName(temp);
  if (symlink(target.constData(), tempName.constData()) != 0)
    return FileError(errCreateFile) | feCopy;
  // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW sets the write time on the
  // link, not on what it points to. The result is ignored: a link without its time still counts as
  // restored.
  const timespec times[2] = {{0, UTIME_OMIT}, src.WriteTime};
  utimensat(AT_FDCWD, tempName.constData(), times, AT_SYMLINK_NOFOLLOW);
  // Both names lie in the same folder, so the rename replaces Dest in one step; if it fails, the
  // temporary link is removed.
  if (rename(tempName.constData(), EncodeFileName(Dest).constData()) != 0) {
    unlink(tempName.constData());
    return FileError(errRenameTemporary) | feCopy;
  }
  return 0;
}

// ---- The run's copy of one file --------------------------------------------------------

static_assert(int(drCancelled) == int(rrCancelled) && int(drKept) == int(rrKept));

// The closures hold Run by reference, so the returned hooks must not be used after it is gone. The
// status hooks for file name and count are not set here and stay empty unless the caller fills
// them.
TRestoreHooks RunHooks(TRestoreRun &Run) {
  TRestoreHooks h;
  h.RestoreFile = [&Run](const QString &Backup, const TFileCopyInfo &Info, const QString &DestDir,
                         const QString &Name) {
    return RestoreWithRun(Run, Backup, Info, DestDir, Name);
  };
  h.MayOverwrite = [&Run](const QString &Dest, qint64 Time) {
    return OverwriteAllowed(Run.Options, Dest, Time);
  };
  h.Restoring = [&Run] { return Run.Restoring(); };
  h.Stopped = [&Run] { return !Run.Restoring(); };
  h.AddLogLine = [&Run](const QString &Text) { Run.AddLogLine(Text); };
  h.AddError = [&Run](const QString &Prefix, const QString &Name, int Code) {
    Run.AddError(Prefix, Name, Code);
  };
  h.WaitWhilePaused = [&Run] {
    // Events are handled even when nothing is paused, which lets a click on Stop or Pause through
    // between files.
    QCoreApplication::processEvents();
    // Stopping also ends the wait, so a paused run can be stopped without resuming it first.
    while (Run.Paused() && Run.Restoring()) {
      QThread::msleep(100);
      if (Run.ProcessEvents)
        Run.ProcessEvents();
      else
        QCoreApplication::processEvents();
    }
  };
  return h;
}

int RestoreWithRun(TRestoreRun &Run, const QString &Backup, const TFileCopyInfo &Info,
                   const QString &DestDir, const QString &Name) {
  QString name = Name;
  // The scan classified the file by its name alone; here the file itself is classified. If
  // "photos.zip" was listed as "photos" but turns out to be plain, the extension is put back,
  // giving "photos.zip".
  if (Info.Compressed && ClassifyBackupFile(Backup, Run.Options, false).Kind == bfPlain)
    name += u'.' + QFileInfo(Backup).suffix();
  QString destFile;
  // The run's cancelled and kept codes go out unmapped, which is why the static_assert above ties
  // them to drCancelled and drKept.
  return Run.RestoreFile(Backup, DestDir, destFile, false, false, name);
}

TSkipPasswordScope::TSkipPasswordScope(
    TRestoreRun &Run,
    const std::function<TPasswordAnswer(const QString &Prompt, QByteArray &Password)> &AskSkip)
    : Hooks(RunHooks(Run)), FRun(Run), FAskBefore(Run.AskPassword) {
  // The run knows only yes or no here, so Skip is returned as false and remembered in FSkipped.
  // The closures capture this, which is why the scope cannot be copied.
  Run.AskPassword = [this, AskSkip](const QString &Prompt, QByteArray &Password) {
    const TPasswordAnswer answer = AskSkip ? AskSkip(Prompt, Password) : paCancel;
    FSkipped = answer == paSkip;
    return answer == paOk;
  };
  Hooks.RestoreFile = [this](const QString &Backup, const TFileCopyInfo &Info,
                             const QString &DestDir, const QString &Name) {
    // Reset for each file, or an earlier Skip could make a later cancel look like a skipped file.
    FSkipped = false;
    const int r = RestoreWithRun(FRun, Backup, Info, DestDir, Name);
    return r == rrCancelled && FSkipped ? int(drSkipped) : r;
  };
}

// Puts the old question back; the one installed above would otherwise point to a destroyed object.
TSkipPasswordScope::~TSkipPasswordScope() { FRun.AskPassword = FAskBefore; }

int TSkipPasswordScope::RestoreZipEntry(int Index, const QString &DestDir, const QString &Name) {
  FSkipped = false;
  QString destFile;
  const int r = FRun.RestoreZipEntry(Index, DestDir, Name, destFile, false);
  return r == rrCancelled && FSkipped ? int(drSkipped) : r;
}

// ---- The whole directory --------------------------------------------------------------

TDirectoryRestore::TDirectoryRestore(const TDirectoryScanOptions &Options,
                                     const TRestoreHooks &Hooks)
    : O(Options), H(Hooks) {}

// The counters and Cancelled are not reset, so a second call on the same object would add to the
// first. The clean-up and the stamps also run after a stop or cancel, for the part already
// restored.
void TDirectoryRestore::Run(const QString &Source, const QString &Target, bool TargetCreated) {
  FSource = Source;
  while (FSource.size() > 1 && FSource.endsWith(u'/')) FSource.chop(1);
  TDestFolders folders(Target, TargetCreated);
  FFolders = &folders;
  FStamps.clear();
  RestoreDirectory(QString());
  QStringList removed;
  if (!O.EmptyDirs) {
    if (H.ShowFileName) H.ShowFileName(_("Delete empty directories"));
    removed = folders.RemoveEmptyCreated();
  }
  ApplyFolderStamps(removed);
  FFolders = nullptr;
}

// Handles one folder and calls itself for its subfolders; Rel is the path below both roots, empty
// for the top.
void TDirectoryRestore::RestoreDirectory(const QString &Rel) {
  const QString sourceDir = Rel.isEmpty() ? FSource : JoinPath(FSource, Rel);
  // The source root may be a link the user chose; below it links are
  // restored as links and never entered.
  if (!Rel.isEmpty() && IsReparsePoint(sourceDir)) return;
  const QString destDir = Rel.isEmpty() ? FFolders->Target() : JoinPath(FFolders->Target(), Rel);
  // When the destination folder cannot be made, its files and everything below it are left out and
  // counted as one error.
  if (!FFolders->Make(Rel)) {
    ++Errors;
    const int code = FileError(errCreateDirectory);
    H.Log(QStringLiteral("  *** ") + FileErrorText(code, destDir));
    if (H.AddError) H.AddError(_("Error restoring directory: "), Rel, code);
    return;
  }
  TCandidateList list;
  QStringList subDirs;
  CollectFolderCandidates(sourceDir, O, list, Examined, &subDirs, H);
  for (const TCandidate &c : list.Items()) {
    if (!Active() || H.IsStopped()) break;
    RestoreCandidate(sourceDir, destDir, c);
  }
  if (!Active() || !O.SubDirs) return;
  for (const QString &sub : subDirs) {
    if (!Active()) break;
    const QString rel = Rel.isEmpty() ? sub : Rel + u'/' + sub;
    RestoreDirectory(rel);
    // Recorded after the recursion, so inner folders come before outer ones in FStamps. The top
    // folder gets no stamp, as only subfolders pass through here.
    TFolderStamp stamp;
    stamp.Rel = rel;
    stamp.Dest = JoinPath(FFolders->Target(), rel);
    const QString source = JoinPath(FSource, rel);
    stamp.Times = GetDirTimestamps(source, false);
    const int attr = FileGetAttrXL(source, false);
    // Unreadable attributes become 0, which ApplyFolderStamps takes as nothing to set.
    stamp.Attr = attr < 0 ? 0 : uint32_t(attr) & faSettable;
    FStamps.append(stamp);
  }
}

void TDirectoryRestore::RestoreCandidate(const QString &SourceDir, const QString &DestDir,
                                         const TCandidate &C) {
  const QString backup = JoinPath(SourceDir, C.Info.Source);
  const QString target = FFolders->Target() + u'/';
  // A backup that lies inside the destination is logged by its relative path: with the destination
  // "/b", "/b/x/a.txt" appears as "x/a.txt".
  H.Log(_("Restore: ") + (backup.startsWith(target) ? backup.mid(target.size()) : backup) +
        _(" to ") + target);
  const QString dest = JoinPath(DestDir, C.Name);
  if (H.ShowFileName) H.ShowFileName(dest);
  const int result = C.Info.IsLink   ? RestoreLink(backup, dest, H)
                     : H.RestoreFile ? H.RestoreFile(backup, C.Info, DestDir, C.Name)
                                     : int(FileError(errOpenFile));
  switch (result) {
    case 0:
      ++Restored;
      // The total is 0 because files are collected folder by folder and no overall number is
      // known.
      if (H.ShowRestoreCount) H.ShowRestoreCount(Restored, 0);
      break;
    // A kept file counts neither as restored nor as an error.
    case drKept: H.Log(QStringLiteral("   => ") + _("An existing file was not overwritten")); break;
    case drSkipped: break;
    // This makes Active() false, which ends the loops at every level of the recursion.
    case drCancelled: Cancelled = true; break;
    default:
      ++Errors;
      if (H.AddError) H.AddError(_("Error restoring file: "), backup, result);
  }
}

void TDirectoryRestore::ApplyFolderStamps(const QStringList &Removed) {
  for (const TFolderStamp &s : FStamps) {
    // Removed holds full paths built with the same joins as Dest, so comparing the text is enough.
    if (Removed.contains(s.Dest)) continue;
    int code = 0;
    // The attributes are tried only if the times did not fail, so a folder adds at most one error.
    if (s.Times.Valid && SetFileTimestampsXL(s.Dest, s.Times, false, false, false) != 0)
      code = FileError(errTimestamp);
    else if (s.Attr && ChangeFileAttrXL(s.Dest, s.Attr, false, false) != 0)
      code = FileError(errAttributes);
    if (!code) continue;
    ++Errors;
    H.Log(QStringLiteral("  *** ") + FileErrorText(code));
    if (H.AddError) H.AddError(_("Error restoring directory: "), s.Rel, code);
  }
}
