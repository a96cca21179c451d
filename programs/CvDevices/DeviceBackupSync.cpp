/*
 * Removes from the backup folder what the device no longer has, working from one shared list.
 * ScanBackupDirectory walks the backup folders alongside the device's object tree and fills the
 * list, the confirm callback may untick entries in it, and DeleteMarkedFiles and
 * DeleteEmptyDirectories then act on what it holds. Files go before folders, since a folder can
 * only be removed once it is empty. Both deleting methods remove through DeleteBelow, with the
 * destination as the limit. The counters describe one Synchronize call.
 */
#include "DeviceBackupSync.h"

#include "CvFileList.h"
#include "CvUtils.h"
#include "DeviceLocalNames.h"
#include "DirectoryHandle.h"
#include "ExtSysUtils.h"
#include "FileAttributes.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The entries of a backup folder: files (a link counts as one, whatever it
// points to) and folders, by name.
QFileInfoList FolderEntries(const QString &Folder) {
  // Hidden and System are needed for hidden files and broken links: if they were left out, a
  // folder holding only such entries would look empty and its removal would fail.
  return QDir(Folder).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// isDir follows links, so a link to a folder passes it too. Without the second test the recursions
// would walk through the link into a folder elsewhere.
bool IsRealDir(const QFileInfo &Entry) { return Entry.isDir() && !Entry.isSymLink(); }

quint32 AttributesOf(const QString &Path) {
  uint32_t attr = 0;
  // Attributes that cannot be read count as none; they are only carried along in the list.
  return ReadFileAttributes(Path, false, attr) == 0 ? attr : 0;
}

// Deletes Path (a file or link, or with Dir an empty folder) below
// Destination, reached without following any link; with Trash it goes to
// the trash instead. 0 or the Windows error.
uint32_t DeleteBelow(const QString &Destination, const QString &Path, bool Dir, bool Trash) {
  const QString relative = MakeRelativePath(Destination, Path);
  // An empty relative path would mean the destination itself, an absolute one a place outside it;
  // both are refused.
  if (relative.isEmpty() || IsAbsolutePath(relative)) return WinError::InvalidName;
  // For "/b" and "/b/Phone/DCIM/a.jpg" the last slash of "Phone/DCIM/a.jpg" is at 10, so the
  // parent is "Phone/DCIM" and the name "a.jpg". Without a slash lastIndexOf gives -1: mid(0) is
  // the whole text and the parent is the destination.
  const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
  const QString name = relative.mid(slash + 1);
  DirectoryHandle parent;
  if (const uint32_t err = DirectoryHandle::OpenBeneath(
          Destination, slash < 0 ? QString() : relative.left(slash), false, parent))
    return err;
  if (Trash) return MoveToTrash(parent.PathOf(name));
  // The name is removed relative to the opened parent, so the folders above it are not looked up
  // again. AT_REMOVEDIR takes only an empty folder, which keeps anything that appeared in it since
  // the check.
  if (::unlinkat(parent.Fd(), EncodeFileName(name).constData(), Dir ? AT_REMOVEDIR : 0) == 0)
    return 0;
  return WinErrorFromErrno(errno);
}

}  // namespace

bool RecycleBinOffered(TFileSystem Fs) {
  // Only the kinds named here get the trash; a new file system value falls to false until it is
  // added.
  switch (Fs) {
    case fsNtfs:
    case fsReFS:
    case fsBTRFS:
    case fsExt4: return true;
    default: return false;
  }
}

QString FilesDeletedText(int Count) {
  return FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), Count);
}

QString TDeviceBackupSync::Destination() const {
  // The reason for a refusal is not passed on here; Synchronize asks DestinationRoot for it before
  // it uses this path.
  const QString dest = DestinationRoot();
  return dest.isEmpty() ? dest : QDir::cleanPath(dest);
}

bool TDeviceBackupSync::Synchronize(const QList<int> &Selected, bool UseRecycleBin,
                                    const TConfirm &Confirm) {
  // Reset before the first return, so that a refused call does not show the counts of the one
  // before.
  FCount = FFilesDeleted = FDirsDeleted = FErrors = 0;
  QString why;
  DestinationRoot(&why);
  if (!why.isEmpty()) {
    FView.AddLogLine(RefusedDestinationLine(why), 0);
    return false;
  }
  const QString dest = Destination();
  // Without the device's tree every backup file would look deleted.
  if (!FContent.DeviceObject()) {
    FView.AddLogLine(
        QStringLiteral("  *** ") + _("The directory structure of the device could not be read: the "
                                     "backup directory is not synchronized"),
        0);
    return false;
  }

  TFileTransferList list;
  list.AddItem(FDeviceName + QStringLiteral(" <=>"), ftTarget, QString(), QDateTime(), 0, 0);
  for (const int index : Selected) {
    const TPortableDeviceObject *object = FContent.GetObject(index);
    if (!object) continue;
    // The backup folder is found through the local form of the device path, so this must be the
    // same mapping that the backup run uses.
    const QString base = JoinPath(dest, LocalObjectPath(FContent, *object));
    FView.ShowLastDir(_("Subdirectory") + QStringLiteral(": ") + base);
    FView.ProcessEvents();
    FView.AddLogLine(
        _("Directory") + QLatin1Char(' ') + _("is being scanned:") + QLatin1Char(' ') + base, 2);
    ScanBackupDirectory(object, base, QString(), list);
    FView.ShowFileCount(FileCountText(FCount));
  }

  // Up to here the backup folder has only been read. Confirm gets the list by reference, and the
  // ticks it leaves there decide what is deleted.
  if (!Confirm(list, FCount)) {
    FView.AddLogLine(_("Synchronization was canceled!"), 2);
    return false;
  }
  FView.AddLogLine(_("Delete files") + QStringLiteral(": ") + dest, 2);
  DeleteMarkedFiles(dest, list, UseRecycleBin);
  FView.AddLogLine(_("Delete empty directories") + QStringLiteral(": ") + dest, 2);
  // The root entries carry the backup folder of each selected folder in FSource. Its whole tree is
  // checked, so folders that were empty before this call go too, even when no file was deleted.
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == ftRoot)
      DeleteEmptyDirectories(dest, list.GetFileTransferInfo(i)->FSource, QString());
  const QString deleted = FilesDeletedText(FFilesDeleted);
  FView.ShowFileCount(deleted);
  FView.AddLogLine(deleted, 2);
  FView.AddLogLine(FormatCount(_("No directory deleted"), _("1 directory deleted"),
                               _("%u directories deleted"), FDirsDeleted),
                   2);
  // Single failures do not change the result: true means that the deletion was carried out, and
  // Errors tells how much of it failed.
  if (FErrors > 0) FView.AddLogLine(QStringLiteral("  *** ") + ErrorCountText(FErrors), 0);
  return true;
}

bool TDeviceBackupSync::IsFileOnDevice(const TPortableDeviceObject *Folder,
                                       const QString &Name) const {
  // Folder is nullptr when the scan is in a backup folder without a counterpart on the device; the
  // scan relies on getting no match then, which makes its files candidates.
  return ChildByLocalName(Folder, Name, otFile) != nullptr;
}

void TDeviceBackupSync::ScanBackupDirectory(const TPortableDeviceObject *Folder,
                                            const QString &Base, const QString &SubPath,
                                            TFileTransferList &List) {
  const QString folder = JoinPath(Base, SubPath);
  if (SubPath.isEmpty())
    List.AddItem(ShortenPath(Base, 50), ftRoot, Base, QDateTime(), 0, 0);
  else
    FView.AddLogLine(_("Subdirectory") + QStringLiteral(": ") + SubPath, 2);
  // This return comes before the entries are read and before the recursion, so the folders below
  // are spared as well.
  if (Folder && ObjectUnlisted(FContent, *Folder)) {
    // Its files are unknown, not gone.
    FView.AddLogLine(QStringLiteral("  *** ") +
                         SafeFormat(_("The directory \"%s\" could not be read from the device: "
                                      "nothing in its backup is deleted"),
                                    {Folder->Path()}),
                     0);
    return;
  }

  const QFileInfo folderInfo(folder);
  // The folder's entry is added before it is known whether any file will follow, so that it stands
  // in front of its files.
  const int dirEntry =
      List.AddAndSelectItem(SubPath.isEmpty() ? folder : QStringLiteral("./") + SubPath, ftDir,
                            folder, QString(), folderInfo.lastModified(), AttributesOf(folder));
  const QFileInfoList entries = FolderEntries(folder);
  int found = 0;
  for (const QFileInfo &entry : entries) {
    if (IsRealDir(entry)) continue;
    const QString name = entry.fileName();
    bool compressed = false, zipped = false;
    const QString deviceName = FSettings.DeviceNameOfCopy(name, compressed, zipped);
    // "a.txt.gz" stays when the device has "a.txt". A plain copy "old.gz" is looked up as "old"
    // first and is kept by the second test under its own name, which is skipped when both names
    // are the same.
    if (IsFileOnDevice(Folder, deviceName) || (deviceName != name && IsFileOnDevice(Folder, name)))
      continue;
    FView.AddLogLine(_("Marked for deletion: ") + deviceName, 4);
    ++FCount;
    ++found;
    // size() follows a link and would report its target, which is not deleted.
    const qint64 size = entry.isSymLink() ? 0 : entry.size();
    List.AddItem(deviceName, ftFile, entry.filePath(), QString(), entry.lastModified(),
                 AttributesOf(entry.filePath()), 0, size, size, compressed, zipped, false, true);
  }
  // With nothing found the folder's entry is still the last one, so removing it shifts no other
  // index. After the recursion below that would no longer hold.
  if (found == 0) List.RemoveEntry(dirEntry);

  // Folders get a loop of their own after the files, so that a folder's files stay together under
  // its entry. A folder the device lacks is passed down as nullptr, and so its contents are
  // scanned as well.
  for (const QFileInfo &entry : entries)
    if (IsRealDir(entry))
      ScanBackupDirectory(ChildByLocalName(Folder, entry.fileName(), otFolder), Base,
                          JoinPath(SubPath, entry.fileName()), List);
}

void TDeviceBackupSync::DeleteMarkedFiles(const QString &Destination, TFileTransferList &List,
                                          bool UseRecycleBin) {
  for (int i = 0; i < List.Count(); ++i) {
    const TFileTransferInfo *info = List.GetFileTransferInfo(i);
    if (info->FType == ftRoot) {
      FView.ShowLastDir(_("Subdirectory") + QStringLiteral(": ") + info->FSource);
      FView.ShowFileCount(FilesDeletedText(FFilesDeleted));
      FView.ProcessEvents();
      continue;
    }
    // Target and folder entries are passed over here, and so is a file the user has unticked.
    if (info->FType != ftFile || !info->IsSelected) continue;
    const QString relative = MakeRelativePath(Destination, info->FSource);
    if (const uint32_t err = DeleteBelow(Destination, info->FSource, false, UseRecycleBin)) {
      // A failed file is logged and counted, and the loop goes on with the next one.
      ++FErrors;
      FView.AddLogLine(
          QStringLiteral("  *** ") + SafeFormat(_("Error deleting file: \"%s\""), {relative}), 2);
      FView.AddLogLine(QStringLiteral("   => ") + SystemErrorMessage(err), 4);
    } else {
      ++FFilesDeleted;
      FView.AddLogLine(SafeFormat(UseRecycleBin ? _("File was moved to Trash: \"%s\"")
                                                : _("File was deleted: \"%s\""),
                                  {relative}),
                       4);
    }
  }
}

// Works from the deepest folder upwards: the result tells the caller whether this folder still
// counts as content of its parent. With a/b/c and no file in any of them, c is removed first, then
// b, then a, and FDirsDeleted grows by 3.
bool TDeviceBackupSync::DeleteEmptyDirectories(const QString &Destination, const QString &Base,
                                               const QString &SubPath) {
  const QString folder = JoinPath(Base, SubPath);
  const QFileInfo info(folder);
  // exists() is false for a broken link, which still occupies its folder; the link test sends it
  // on to the next line, where it counts as content.
  if (!info.exists() && !info.isSymLink()) return true;
  if (!IsRealDir(info)) return false;
  int count = 0;
  // The loop does not stop at the first entry that stays, so empty folders beside a file are still
  // removed. With one file and one empty subfolder, the subfolder goes, count is 1 and the folder
  // itself is kept.
  for (const QFileInfo &entry : FolderEntries(folder)) {
    if (!IsRealDir(entry) ||
        !DeleteEmptyDirectories(Destination, Base, JoinPath(SubPath, entry.fileName())))
      ++count;
  }
  if (count > 0) return false;
  // Named from the selected folder's own backup folder on.
  const QString shown = JoinPath(GetLastDirName(Base), SubPath);
  // Folders are removed directly even when the files went to the trash, as there is nothing left
  // in them to restore.
  if (const uint32_t err = DeleteBelow(Destination, folder, true, false)) {
    ++FErrors;
    FView.AddLogLine(
        QStringLiteral("  *** ") + SafeFormat(_("Error deleting directory: \"%s\""), {shown}), 2);
    FView.AddLogLine(QStringLiteral("   => ") + SystemErrorMessage(err), 4);
  } else {
    ++FDirsDeleted;
    FView.AddLogLine(SafeFormat(_("Empty directory was deleted: \"%s\""), {shown}), 4);
  }
  return true;
}
