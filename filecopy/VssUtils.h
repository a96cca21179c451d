#pragma once

// Shadow copies of a source volume for a backup: TVolumeShadowCopy drives
// the shadow-copy service through one backup-components object (writer
// metadata, component selection, snapshot set, prepare, snapshot,
// completion) and writes every step to the shadow-copy log; TVssThread makes
// the shadow copy of one drive on a worker thread and keeps it until the
// backup is finished.
//
// On Linux the shadow copy is a read-only snapshot of the file system that
// holds the drive (see VssAPI.h); its "device name" is the folder the
// snapshot is read from, and SnapshotPathOf maps a source path into it.
// Every snapshot is removed when the objects are freed, and snapshots that
// a crashed run left behind are removed when the next one starts.

#include "ExtSysUtils.h"
#include "VssUtilsWriters.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <memory>
#include <vector>

// The shadow-copy service is not available on this system.
class EVssError : public Exception {
 public:
  using Exception::Exception;
};

// One snapshot of a made set as a backup reads it: the folder of the
// original volume it holds, where that folder is read, and the folders
// below it that are read live.
struct TShadowView {
  QString Root;
  QString Device;
  QStringList LiveOnlyPaths;
};

class TVolumeShadowCopy {
 public:
  TVolumeShadowCopy();
  ~TVolumeShadowCopy();
  TVolumeShadowCopy(const TVolumeShadowCopy &) = delete;
  TVolumeShadowCopy &operator=(const TVolumeShadowCopy &) = delete;

  void Initialize(uint32_t AContext, const QString &AXmlDoc, bool ADuringRestore);
  // Excluded and Included may be null (no list).
  void CreateSnapshotSet(const QStringList &AVolumeList, const QStringList *AExcludedWriterList,
                         const QStringList *AIncludedWriterList, const QString &AOutXmlFile);
  void CreateSnapshotSet(const QString &AVolume);
  // The folders a backup reads: each volume then gets the snapshots of the
  // parts that hold them (btrfs subvolumes), one per part, instead of one
  // of its whole.
  void SetSources(const QStringList &Sources) { FSources = Sources; }
  QString GetLastShadowDeviceName();
  // Every snapshot of the set made last, in the order they were added.
  QList<TShadowView> GetShadowViews();
  // The folders of the snapshot's volume that it does not hold (read live);
  // known after GetLastShadowDeviceName.
  QStringList GetLastLiveOnlyPaths() const { return FLastLiveOnlyPaths; }
  void SaveBackupComponentsDocument(const QString &AFileName);
  void BackupComplete(bool succeeded);
  void WriteLineToLog(const QString &s);

  void GatherWriterMetadata();
  void InitializeWriterMetadata();
  void GatherWriterStatus();
  void SelectComponentsForBackup(const QStringList &ShadowSourceVolumes,
                                 const QStringList *ExcludedWriterAndComponentList,
                                 const QStringList *IncludedWriterAndComponentList);
  void QuerySnapshotSet(const QUuid &SnapshotSetID);

  void ListWriterMetadata(bool bListDetailedInfo);
  void ListWriterStatus();
  void GetSnapshotProperties(const QUuid &SnapshotID);
  void DeleteSnapshot(const QUuid &snapshotID);
  void DeleteSnapshotSet(const QUuid &snapshotSetID);
  void DeleteAllSnapshots();
  void DeleteOldestSnapshot(const QString &stringVolumeName);
  // Runs Command with Param (split like a command line, no shell) and waits.
  void ExecuteCommand(const QString &Command, const QString &Param);

  QString LogFileName() const { return fLogFileName; }
  void SetLogFileName(const QString &Name);
  bool WriteLog() const { return fWriteLog; }
  void SetWriteLog(bool Value);
  TOutputString OnStatusMessage() const { return fShowStatus; }
  void SetOnStatusMessage(TOutputString Sink) { fShowStatus = std::move(Sink); }

  // The writers after GatherWriterMetadata/InitializeWriterMetadata.
  const std::vector<std::unique_ptr<TVssWriter>> &Writers() const { return WriterList; }
  const TGuidList &LatestSnapshotIds() const { return LatestSnapshotIdList; }
  QUuid LatestSnapshotSet() const { return LatestSnapshotSetID; }

 private:
  void ReportStep(int Index, const QList<FormatArg> &Args = {}, int Flags = 0);
  void Check(HRESULT hr, const char *Context);
  void WaitAndCheckForAsyncOperation(const IVssAsyncPtr &Async);
  void AddToSnapshotSet(const QStringList &Volumes);
  void PrepareForBackup();
  void DoSnapshotSet();
  void CheckSelectedWriterStatus();
  // An entry of the inclusion list, "writer:component" or a writer: its
  // component selected, or every component of the writer; else the
  // selection fails (FailInvalidArg).
  void VerifyIncludedComponent(const QString &Entry);
  void VerifyIncludedWriter(const QString &Entry);
  void SelectExplicitelyIncludedComponents();
  void SetBackupSucceeded(bool succeeded);
  void LogSnapshotProperties(const VSS_SNAPSHOT_PROP &Prop);
  void LogProviderError(HRESULT hr);
  void DeleteMatching(const QUuid &Id, VSS_OBJECT_TYPE Type, const char *Context);
  void RemoveStaleSnapshots();
  void OpenLog();
  void CloseLog();
  TOutputString LogSink();

  bool DuringRestore = false;
  bool fWriteLog = false;
  TGuidList LatestSnapshotIdList;
  QUuid LatestSnapshotSetID;
  IVssBackupComponentsPtr VssBackupComponents;
  TOutputString fShowStatus;
  QString fLogFileName;
  QFile LogFile;
  std::vector<std::unique_ptr<TVssWriter>> WriterList;
  uint32_t VssContext = 0;
  QStringList FLastLiveOnlyPaths;
  QStringList FSources;
};

class TVssThread : public QThread {
 public:
  // ADrive: the root of the drive to copy, or any path on it; the thread
  // works on the mount point that holds it. Without ASuspend it starts at once.
  // The snapshots hold the parts of the volume (btrfs subvolumes) that hold
  // the folders given to SetSources (before Start), else the one of ADrive.
  TVssThread(const QString &ADrive, bool ASuspend, QThread::Priority APriority);
  // Waits for the work to end, then frees the shadow copy (and with it the snapshot).
  ~TVssThread() override;

  // Starts the suspended thread.
  void Start();
  // The folders to be read through the shadow copy (those on other
  // volumes are read live).
  void SetSources(const QStringList &Sources) { FSources = Sources; }
  // The snapshots made, the first one's device being ShadowDeviceName.
  const QList<TShadowView> &Views() const { return FViews; }
  void SaveBackupComponentsDocument(const QString &AFileName);
  void WriteLineToLog(const QString &s);
  // Completes the backup; the snapshot goes when the thread is freed.
  void DeleteShadowCopy();

  QString LogFileName() const;
  void SetLogFileName(const QString &Name);
  bool WriteLog() const;
  void SetWriteLog(bool Value);
  void SetOnStatusMessage(TOutputString Sink);
  bool Done() const { return FDone.load(); }
  bool Success() const { return FSuccess; }
  QString ShadowDeviceName() const { return FShadowDeviceName; }
  QString Drive() const { return FDrive; }
  // Where a path of the drive is read in the shadow copy: below the device
  // name, except for folders the snapshot does not hold; Path itself when
  // it lies elsewhere or there is no shadow copy.
  QString SnapshotPathOf(const QString &Path) const;

 protected:
  void run() override;

 private:
  std::unique_ptr<TVolumeShadowCopy> FVolumeShadowCopy;
  QString FDrive;
  QString FPath;  // the path the thread was made for
  QString FShadowDeviceName;
  QStringList FSources;
  QList<TShadowView> FViews;
  bool FSuccess = false;
  std::atomic<bool> FDone{false};
  QThread::Priority FPriority;
};

// A suspended shadow-copy thread for a drive, at normal priority.
TVssThread *CreateVssThread(const QString &ADrive, bool AllowLateSecurity);

// The texts of the writer states ("Writer state : stable", ...).
QString WriterStateText(int State);
