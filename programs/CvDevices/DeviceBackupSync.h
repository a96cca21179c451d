#pragma once

// Synchronisation of the backup folder with the device: for every selected
// folder of the device, the files of its backup folder that the device no
// longer has are listed, the user confirms the list, the confirmed files
// are deleted (to the trash where the destination allows it) and the
// folders that became empty are removed.
//
// A backup copy is matched with its device file through the same names
// the backup run gives (DeviceLocalNames.h, TDeviceBackupSettings): a
// compressed copy by its name without ".gz" or ".zip", any copy also by its
// own name (a device file "old.gz" is copied plainly under that name).
//
// What the device could not list is never taken for deleted: a folder of
// the device whose listing failed keeps every file of its backup folder
// (and of the folders below), and without a device tree nothing is
// synchronised at all. Nothing is deleted through a link below the
// destination.

#include "BackupConsts.h"
#include "DeviceBackupRun.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TFileTransferList;
class TPortableDeviceContent;
class TPortableDeviceObject;

// Whether files deleted on a destination of that file system may go to the
// trash: local file systems that keep a trash of their own (not FAT or
// exFAT, not network shares).
bool RecycleBinOffered(TFileSystem Fs);

class TDeviceBackupSync : public TDeviceJob {
 public:
  // Shows the list of candidates (the first Count file entries are the
  // candidates); the user may untick entries. True when confirmed.
  using TConfirm = std::function<bool(TFileTransferList &List, int Count)>;

  using TDeviceJob::TDeviceJob;

  // The backup folder with its placeholders replaced for today.
  QString Destination() const;

  // Scans the backup folders of the selected device folders (object
  // indexes in selection order), lets Confirm decide, deletes the
  // confirmed files and then the folders that became empty. False when
  // nothing was deleted because it was refused or not confirmed.
  bool Synchronize(const QList<int> &Selected, bool UseRecycleBin, const TConfirm &Confirm);

  int Candidates() const { return FCount; }
  int FilesDeleted() const { return FFilesDeleted; }
  int DirsDeleted() const { return FDirsDeleted; }
  int Errors() const { return FErrors; }

 private:
  // Folder: the device folder that matches the backup folder, or nullptr.
  void ScanBackupDirectory(const TPortableDeviceObject *Folder, const QString &Base,
                           const QString &SubPath, TFileTransferList &List);
  bool IsFileOnDevice(const TPortableDeviceObject *Folder, const QString &Name) const;
  void DeleteMarkedFiles(const QString &Destination, TFileTransferList &List, bool UseRecycleBin);
  bool DeleteEmptyDirectories(const QString &Destination, const QString &Base,
                              const QString &SubPath);

  int FCount = 0;
  int FFilesDeleted = 0;
  int FDirsDeleted = 0;
  int FErrors = 0;
};

// "No files deleted", "1 file deleted", "%u files deleted".
QString FilesDeletedText(int Count);
