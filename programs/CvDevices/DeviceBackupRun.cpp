/*
 * Copies the selected folders of a portable device into a local destination and counts copies and
 * errors. RunBackup checks the destination once; BackupDirectory then walks each chosen folder
 * recursively and hands its files to BackupFile, which filters them, applies the overwrite rule,
 * fetches the data and lets a worker thread write the copy. The counters travel down by reference,
 * and a file that fails is logged and counted without stopping the others.
 */
#include "DeviceBackupRun.h"

#include "CvUtils.h"
#include "DeviceCopyUtils.h"
#include "DeviceLocalNames.h"
#include "DirectoryHandle.h"
#include "ExtFileToolsBackup.h"
#include "ExtSysUtils.h"
#include "FileAttributes.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "StringUtils.h"
#include "Translation.h"

TDeviceRunView::~TDeviceRunView() = default;

QString FilesCopiedText(int Count) {
  return FormatCount(_("No files copied"), _("1 file copied"), _("%u files copied"), Count);
}

QString ErrorCountText(int Count) {
  return FormatCount(QString(), _("1 error"), _("%u errors"), Count);
}

// The folder is returned even when it is refused; a non-empty Why is the sign not to use it.
QString TDeviceJob::DestinationRoot(QString *Why) const {
  QString root = FSettings.ExpandedDestination(FDeviceName, Now().date());
  const QString why = ResolveUsableFolder(root);
  if (Why) *Why = why;
  return root;
}

QString TDeviceJob::RefusedDestinationLine(const QString &Why) const {
  return QStringLiteral("  *** ") + _("Invalid task configuration") + QStringLiteral(": ") + Why;
}

void TDeviceBackupRun::RunBackup(const QList<int> &Selected) {
  // The results are reset first, so that a run does not add to the one before. An empty selection
  // ends without an error, while a refused destination counts as one and sets FRefused.
  FTotalCopied = FTotalErrors = 0;
  FRefused = false;
  if (Selected.isEmpty()) {
    FView.AddLogLine(_("No directory selected"), 0);
    return;
  }
  QString why;
  const QString base = DestinationRoot(&why);
  if (!why.isEmpty()) {
    FView.AddLogLine(RefusedDestinationLine(why), 0);
    ++FTotalErrors;
    FRefused = true;
    return;
  }
  for (const int index : Selected) {
    const TPortableDeviceObject *object = FContent.GetObject(index);
    if (!object) continue;
    // These count one selected folder with all its subfolders; they are added to the totals once
    // it is done.
    int copied = 0, errors = 0;
    const QString sub = LocalObjectPath(FContent, *object);
    FView.AddLogLine(_("Destination directory") + QStringLiteral(": ") + JoinPath(base, sub), 2);
    // The destination itself is the user's folder; below it nothing is
    // made or written through a link (BackupDirectory, the copy worker).
    ForceDirectoriesXL(base);
    BackupDirectory(index, base, sub, copied, errors);
    FView.AddLogLine(QStringLiteral("  ==> ") + FilesCopiedText(copied), 0);
    if (errors > 0) FView.AddLogLine(QStringLiteral("  *** ") + ErrorCountText(errors), 0);
    FView.ShowFileCount(FileCountText(copied));
    FTotalCopied += copied;
    FTotalErrors += errors;
  }
}

void TDeviceBackupRun::BackupDirectory(int ObjectIndex, const QString &Base, const QString &SubPath,
                                       int &Copied, int &Errors) {
  // Made also when no file is copied into it; a failure shows with the
  // copies into it.
  DirectoryHandle folder;
  DirectoryHandle::OpenBeneath(Base, SubPath, true, folder);
  folder.Close();
  // Taken once per folder, so that midnight passing during the copies does not change the time
  // slot among its files.
  const QDate today = Now().date();
  const TPortableDeviceObject *object = FContent.GetObject(ObjectIndex);
  if (!object) return;
  const int count = object->ChildCount();
  // Subfolders go first, in a pass of their own. The log line of this folder therefore stands
  // directly above the lines of its own files, not above those of its subfolders.
  for (int i = 0; i < count; ++i) {
    const TPortableDeviceObject *child = object->GetChild(i);
    if (child && child->ObjectType() == otFolder)
      BackupDirectory(child->Index(), Base, JoinPath(SubPath, LocalFileName(child->DisplayName())),
                      Copied, Errors);
  }
  const QString line = _("Subdirectory") + QStringLiteral(": ") + object->Path();
  FView.AddLogLine(line, 2);
  FView.ShowLastDir(line);
  FView.ProcessEvents();
  for (int i = 0; i < count; ++i) {
    const TPortableDeviceObject *child = object->GetChild(i);
    if (child && child->ObjectType() == otFile)
      BackupFile(*child, Base, JoinPath(Base, SubPath), today, Copied, Errors);
  }
}

// Raises either Copied or Errors by one, or neither when the file is filtered out or skipped. A
// filtered file leaves no log line; one skipped by the overwrite rule does.
void TDeviceBackupRun::BackupFile(const TPortableDeviceObject &File, const QString &Base,
                                  const QString &Folder, const QDate &Today, int &Copied,
                                  int &Errors) {
  const QString name = File.DisplayName();
  // The devices tell true instants: no time-zone shift is needed.
  const QDateTime fileTime = File.LastWriteTime();
  if (!FSettings.Filter.MatchesFilter(name) || !InTimeSlot(FSettings.TmPeriod, fileTime, Today))
    return;
  // The filter and the log use the device's name for the file; the destination is built from its
  // local form.
  const QString local = LocalFileName(name);
  const QString destName = JoinPath(Folder, FSettings.CopyName(local));
  TCopyOptions options{coOverwrite, coTimeStamp};
  if (FSettings.Compress && FSettings.ZipCompress) options.Include(coZipCompress);
  if (FSettings.Compresses(local)) options.Include(coCompress);

  const bool exists = FileExistsXL(destName, false);
  bool copy = true;
  switch (FSettings.Overwrite) {
    case orOlder:
      // Compares whole seconds, so that a lost fraction does not make a copy look older: a copy of
      // 10:00:05.0 and a device file of 10:00:05.7 count as equal, and the file is skipped.
      copy = !exists ||
             GetFileDateTimeUtcOrZero(destName).toSecsSinceEpoch() < fileTime.toSecsSinceEpoch();
      break;
    case orAll: copy = true; break;
    case orNone: copy = !exists; break;
  }
  if (!copy) {
    FView.AddLogLine(QStringLiteral("- ") + _("Skipped") + QStringLiteral(": ") + name, 4);
    return;
  }
  // Logged before the data is fetched, so a failure shows as a "***" line below this one.
  FView.AddLogLine(
      QStringLiteral("+ ") + (exists ? _("Updated") : _("Copied")) + QStringLiteral(": ") + name,
      4);
  FView.ProcessEvents();

  TFileData data;
  const HRESULT hr = File.GetFileData(data, true);
  if (FAILED(hr)) {
    // Not passed over in silence: the copy is missing from the backup.
    FView.AddLogLine(
        QStringLiteral("  *** ") + SafeFormat(_("The device did not deliver the file \"%s\": %s"),
                                              {name, SystemErrorMessage(quint32(hr))}),
        0);
    ++Errors;
    return;
  }
  {
    TWinCopyThread thread(data, destName, nullptr, options, QThread::NormalPriority);
    thread.SetTargetDir(Base);
    thread.Start();
    // Waits in short steps so that the view can handle its events while a large file is written.
    // The outcome is read only after the worker has finished.
    while (!thread.Done()) {
      thread.WaitFor(1);
      FView.ProcessEvents();
    }
    if (thread.ErrorCode() != 0) {
      FView.AddLogLine(QStringLiteral("  *** ") + thread.SysErrorMsg(), 0);
      ++Errors;
    } else {
      ++Copied;
      // The copy is in place with the device file's time already.
      if (FSettings.ArchiveBit) WriteFileAttributes(destName, faArchive, false);
    }
  }
  // Shows the count of the selected folder so far, not the total of the run; also reached after a
  // failed write.
  FView.ShowFileCount(FileCountText(Copied));
}
