/*
 * Implements the backup-components interface on top of the platform's SnapshotService and keeps a
 * process-wide binding that decides where such objects come from. CreateVssBackupComponents
 * consults the binding, then calls the bound factory or wraps the current service in a new object.
 * A caller initialises that object, starts a set, adds volumes and takes the set, which turns the
 * plan in FPlanned into the snapshots listed in FMade. The steps up to taking the set answer
 * VSS_E_BAD_STATE when an earlier one is missing. The binding is shared between threads under its
 * mutex; a backup object has no lock of its own.
 */
#include "VssAPI.h"

#include "SnapshotProvider.h"

#include <QSysInfo>
#include <QXmlStreamWriter>

#include <atomic>
#include <mutex>

namespace {

// The asynchronous operations of the snapshot layer finish before they are
// handed out; the object only carries their result.
class TFinishedAsync : public IVssAsync {
 public:
  explicit TFinishedAsync(HRESULT result) : FResult(result) {}
  HRESULT Cancel() override { return VSS_S_ASYNC_FINISHED; }
  // Succeeds for a failed operation too, since it tells only that the waiting is over; the
  // operation's own result comes from QueryStatus.
  HRESULT Wait(uint32_t) override { return S_OK; }
  HRESULT QueryStatus(HRESULT *pHrResult, int32_t *) override {
    // A success becomes VSS_S_ASYNC_FINISHED and a failure is passed on unchanged: S_OK gives
    // 0x0004230A, VSS_E_INSUFFICIENT_STORAGE stays 0x8004231F.
    if (pHrResult) *pHrResult = SUCCEEDED(FResult) ? VSS_S_ASYNC_FINISHED : FResult;
    return S_OK;
  }

 private:
  HRESULT FResult;
};

class TObjectList : public IVssEnumObject {
 public:
  // The list holds its own records, so snapshots made or deleted after the query do not change an
  // enumeration under way.
  explicit TObjectList(QList<VSS_OBJECT_PROP> items) : FItems(std::move(items)) {}
  // rgelt must have room for celt records. With three items, Next(2) gives two and S_OK, a second
  // Next(2) gives one and S_FALSE, a third gives none and S_FALSE. S_FALSE can therefore still
  // come with records, and pceltFetched tells how many.
  HRESULT Next(uint32_t celt, VSS_OBJECT_PROP *rgelt, uint32_t *pceltFetched) override {
    uint32_t n = 0;
    while (n < celt && FPos < FItems.size()) rgelt[n++] = FItems[FPos++];
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    FPos = 0;
    return S_OK;
  }

 private:
  QList<VSS_OBJECT_PROP> FItems;
  qsizetype FPos = 0;
};

IVssAsyncPtr Finished(HRESULT hr) { return std::make_shared<TFinishedAsync>(hr); }

// A status without a case of its own leaves the switch like Failed and becomes the general
// provider error.
HRESULT StatusToHResult(SnapshotStatus status) {
  switch (status) {
    case SnapshotStatus::Ok: return S_OK;
    case SnapshotStatus::NotSupported: return VSS_E_VOLUME_NOT_SUPPORTED;
    case SnapshotStatus::InsufficientStorage: return VSS_E_INSUFFICIENT_STORAGE;
    case SnapshotStatus::Failed: break;
  }
  return VSS_E_UNEXPECTED_PROVIDER_ERROR;
}

// One backup-components object over the snapshot service. It has no
// writers; it makes one snapshot set, and every snapshot it made is removed
// when it is released (or the backup is aborted).
class TSnapshotBackupComponents : public IVssBackupComponents {
 public:
  explicit TSnapshotBackupComponents(std::shared_ptr<SnapshotService> service)
      : FService(std::move(service)) {}
  // Snapshots that AbortBackup could not remove are still in FMade, so they get another attempt
  // here.
  ~TSnapshotBackupComponents() override { RemoveMade(); }

  HRESULT GetWriterComponentsCount(uint32_t *pcComponents) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    *pcComponents = 0;
    return S_OK;
  }
  HRESULT GetWriterComponents(uint32_t, IVssWriterComponentsExtPtr *ppWriter) override {
    ppWriter->reset();
    return VSS_E_OBJECT_NOT_FOUND;
  }
  // Shares FInitialized with InitializeForRestore: an object is initialised once, for one purpose
  // or the other, and a second call of either is refused.
  HRESULT InitializeForBackup(const QString &) override {
    if (FInitialized) return VSS_E_BAD_STATE;
    FInitialized = true;
    return S_OK;
  }
  HRESULT SetBackupState(bool, bool, VSS_BACKUP_TYPE backupType, bool) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    FBackupType = backupType;
    return S_OK;
  }
  HRESULT InitializeForRestore(const QString &) override {
    if (FInitialized) return VSS_E_BAD_STATE;
    FInitialized = true;
    return S_OK;
  }
  HRESULT GatherWriterMetadata(IVssAsyncPtr *pAsync) override { return Done(pAsync); }
  HRESULT GetWriterMetadataCount(uint32_t *pcWriters) override {
    *pcWriters = 0;
    return FInitialized ? S_OK : VSS_E_BAD_STATE;
  }
  HRESULT GetWriterMetadata(uint32_t, VSS_ID *, IVssExamineWriterMetadataPtr *ppMetadata) override {
    ppMetadata->reset();
    return VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT FreeWriterMetadata() override { return S_OK; }
  HRESULT AddComponent(const VSS_ID &, const VSS_ID &, _VSS_COMPONENT_TYPE, const QString &,
                       const QString &) override {
    return VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT PrepareForBackup(IVssAsyncPtr *ppAsync) override {
    // The set must have been started, but it may still be empty here; DoSnapshotSet is the one
    // that refuses an empty plan.
    if (FSetId.isNull()) return VSS_E_BAD_STATE;
    return Done(ppAsync);
  }
  // FSetId and FTaken keep their values, so an object whose set was started cannot start another
  // after an abort.
  HRESULT AbortBackup() override {
    RemoveMade();
    return S_OK;
  }
  HRESULT GatherWriterStatus(IVssAsyncPtr *pAsync) override { return Done(pAsync); }
  HRESULT GetWriterStatusCount(uint32_t *pcWriters) override {
    *pcWriters = 0;
    return FInitialized ? S_OK : VSS_E_BAD_STATE;
  }
  HRESULT FreeWriterStatus() override { return S_OK; }
  HRESULT GetWriterStatus(uint32_t, VSS_ID *, VSS_ID *, QString *, VSS_WRITER_STATE *,
                          HRESULT *) override {
    return VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT SetBackupSucceeded(const VSS_ID &, const VSS_ID &, _VSS_COMPONENT_TYPE, const QString &,
                             const QString &, bool) override {
    return VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT StartSnapshotSet(VSS_ID *pSnapshotSetId) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    // A non-null FSetId marks a started set. It is not reset anywhere, which limits an object to
    // one set.
    if (!FSetId.isNull()) return VSS_E_SNAPSHOT_SET_IN_PROGRESS;
    FSetId = QUuid::createUuid();
    *pSnapshotSetId = FSetId;
    return S_OK;
  }
  HRESULT AddToSnapshotSet(const QString &pwszVolumeName, const VSS_ID &ProviderId,
                           VSS_ID *pidSnapshot) override {
    return AddToSnapshotSet(pwszVolumeName, QString(), ProviderId, pidSnapshot);
  }
  // Plans a snapshot without making it. An empty Source stands for the volume as a whole and
  // conflicts with any entry already planned for that volume. With a Source, the root the service
  // finds for it decides: a second source with the same root gets the first one's id and S_FALSE,
  // while a source with another root on the same volume gets a snapshot of its own.
  HRESULT AddToSnapshotSet(const QString &pwszVolumeName, const QString &Source,
                           const VSS_ID &ProviderId, VSS_ID *pidSnapshot) override {
    if (FSetId.isNull() || FTaken) return VSS_E_BAD_STATE;
    MountEntry entry;
    if (!FService->FindVolume(pwszVolumeName, entry)) return VSS_E_OBJECT_NOT_FOUND;
    SnapshotProvider *provider = FService->ProviderFor(entry);
    if (!provider) {
      // The result code alone cannot name the file system, so the reason is kept for
      // LastProviderError.
      FError = QStringLiteral("no snapshot provider for the %1 volume mounted at %2")
                   .arg(entry.FsType, entry.MountPoint);
      return VSS_E_VOLUME_NOT_SUPPORTED;
    }
    // A null ProviderId accepts whichever provider the service chose; any other id must be that
    // provider's.
    if (!ProviderId.isNull() && ProviderId != provider->Id())
      return VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER;
    const QString root = FService->RootOf(pwszVolumeName, Source);
    for (const SnapshotInfo &v : FPlanned) {
      if (v.VolumeName.compare(pwszVolumeName, Qt::CaseInsensitive) != 0) continue;
      if (Source.isEmpty()) return VSS_E_OBJECT_ALREADY_EXISTS;
      if (v.OriginalRoot == root) {
        *pidSnapshot = v.Id;
        return S_FALSE;
      }
    }
    SnapshotInfo info;
    // The id is fixed at planning time, so the caller holds it before the snapshot exists.
    // GetSnapshotProperties can find it in FMade only after DoSnapshotSet has succeeded.
    info.Id = QUuid::createUuid();
    info.SetId = FSetId;
    info.VolumeName = pwszVolumeName;
    info.OriginalRoot = root;
    FPlanned.append(info);
    *pidSnapshot = info.Id;
    return S_OK;
  }
  HRESULT DoSnapshotSet(IVssAsyncPtr *ppAsync) override {
    if (FSetId.isNull() || FTaken || FPlanned.isEmpty()) return VSS_E_BAD_STATE;
    // Set before the first attempt, so a set that fails cannot be extended or taken again on this
    // object.
    FTaken = true;
    HRESULT result = S_OK;
    // Create works on a copy: the plan stays as it was, and the copy enters FMade only once its
    // snapshot exists.
    for (SnapshotInfo info : FPlanned) {
      const SnapshotStatus status = FService->Create(info.VolumeName, info, FError);
      if (status != SnapshotStatus::Ok) {
        // A set is made completely or not at all.
        result = StatusToHResult(status);
        // If the third of three snapshots fails, the two already in FMade are removed again.
        RemoveMade();
        break;
      }
      FMade.append(info);
    }
    *ppAsync = Finished(result);
    // S_OK means only that the set was attempted. A failure to create a snapshot is in the async
    // object, so the caller has to ask its QueryStatus.
    return S_OK;
  }
  // Deletes one snapshot by its id or all those of a set, including ones this object did not make.
  // It stops at the first failure: the count then covers those already removed, and
  // pNondeletedSnapshotID names the one that stayed.
  HRESULT DeleteSnapshots(const VSS_ID &SourceObjectId, VSS_OBJECT_TYPE eSourceObjectType, bool,
                          int32_t *plDeletedSnapshots, VSS_ID *pNondeletedSnapshotID) override {
    *plDeletedSnapshots = 0;
    *pNondeletedSnapshotID = GUID_NULL;
    if (eSourceObjectType != VSS_OBJECT_SNAPSHOT && eSourceObjectType != VSS_OBJECT_SNAPSHOT_SET)
      return E_INVALIDARG;
    bool found = false;
    // Known returns a separate list, so Forget can shorten FMade during the loop.
    for (const SnapshotInfo &info : Known()) {
      const bool match = eSourceObjectType == VSS_OBJECT_SNAPSHOT ? info.Id == SourceObjectId
                                                                  : info.SetId == SourceObjectId;
      if (!match) continue;
      found = true;
      if (!FService->Remove(info, FError)) {
        *pNondeletedSnapshotID = info.Id;
        return VSS_E_UNEXPECTED_PROVIDER_ERROR;
      }
      ++*plDeletedSnapshots;
      // Without this, RemoveMade would later try to remove the same snapshot again.
      Forget(info.Id);
    }
    return found ? S_OK : VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT GetSnapshotProperties(const VSS_ID &SnapshotId, VSS_SNAPSHOT_PROP *pProp) override {
    // Looking through the object's own snapshots first avoids asking the service for its list when
    // the id is one of them.
    for (const SnapshotInfo &info : FMade) {
      if (info.Id != SnapshotId) continue;
      *pProp = PropertiesOf(info);
      return S_OK;
    }
    for (const SnapshotInfo &info : Known()) {
      if (info.Id != SnapshotId) continue;
      *pProp = PropertiesOf(info);
      return S_OK;
    }
    return VSS_E_OBJECT_NOT_FOUND;
  }
  HRESULT Query(const VSS_ID &, VSS_OBJECT_TYPE, VSS_OBJECT_TYPE eReturnedObjectsType,
                IVssEnumObjectPtr *ppEnum) override {
    if (eReturnedObjectsType != VSS_OBJECT_SNAPSHOT) return E_INVALIDARG;
    QList<VSS_OBJECT_PROP> items;
    for (const SnapshotInfo &info : Known()) {
      VSS_OBJECT_PROP p;
      p.Type = VSS_OBJECT_SNAPSHOT;
      p.Obj.Snap = PropertiesOf(info);
      items.append(p);
    }
    // Read before the move below, which takes the records out of items. An empty result still
    // hands out a list object, with S_FALSE.
    const bool none = items.isEmpty();
    *ppEnum = std::make_shared<TObjectList>(std::move(items));
    return none ? S_FALSE : S_OK;
  }
  HRESULT BackupComplete(IVssAsyncPtr *ppAsync) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    return Done(ppAsync);
  }
  // Describes the snapshots made, not those planned: before DoSnapshotSet, or after a failed set
  // was fully removed, the document has no Snapshot elements.
  HRESULT SaveAsXML(QString *pbstrXML) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("BackupComponents"));
    w.writeAttribute(QStringLiteral("snapshotSetId"), FSetId.toString(QUuid::WithBraces).toUpper());
    w.writeAttribute(QStringLiteral("backupType"), QString::number(FBackupType));
    for (const SnapshotInfo &info : FMade) {
      w.writeStartElement(QStringLiteral("Snapshot"));
      w.writeAttribute(QStringLiteral("id"), info.Id.toString(QUuid::WithBraces).toUpper());
      w.writeAttribute(QStringLiteral("volume"), info.VolumeName);
      w.writeAttribute(QStringLiteral("mountPoint"), info.OriginalMountPoint);
      w.writeAttribute(QStringLiteral("root"), info.OriginalRoot);
      w.writeAttribute(QStringLiteral("provider"), info.ProviderName);
      w.writeAttribute(QStringLiteral("device"), info.SnapshotPath);
      w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    *pbstrXML = xml;
    return S_OK;
  }
  HRESULT SetContext(int32_t lContext) override {
    if (!FInitialized) return VSS_E_BAD_STATE;
    FContext = lContext;
    return S_OK;
  }
  HRESULT RemoveStaleSnapshots(QStringList *pRemoved, QStringList *pFailed) override {
    QStringList removed, failed;
    FService->RemoveStale(removed, failed);
    if (pRemoved) *pRemoved = removed;
    if (pFailed) *pFailed = failed;
    return removed.isEmpty() && failed.isEmpty() ? S_FALSE : S_OK;
  }
  QString LastProviderError() const override { return FError; }

 private:
  // Completes a step that has nothing to do here. Before initialisation it fails and leaves the
  // caller's pointer untouched.
  HRESULT Done(IVssAsyncPtr *p) {
    if (!FInitialized) return VSS_E_BAD_STATE;
    *p = Finished(S_OK);
    return S_OK;
  }
  // The snapshots this object made, then the others of the system.
  QList<SnapshotInfo> Known() const {
    QList<SnapshotInfo> all = FMade;
    for (const SnapshotInfo &info : FService->List()) {
      bool own = false;
      // The service's list can hold this object's snapshots too. They are matched by Name, and the
      // record from FMade is the one kept, so a snapshot appears once.
      for (const SnapshotInfo &m : FMade) own = own || m.Name == info.Name;
      if (!own) all.append(info);
    }
    return all;
  }
  VSS_SNAPSHOT_PROP PropertiesOf(const SnapshotInfo &info) const {
    VSS_SNAPSHOT_PROP p;
    p.m_SnapshotId = info.Id;
    p.m_SnapshotSetId = info.SetId;
    int32_t count = 0;
    // Counts the snapshots of the same set in FMade. A set of three gives 3; a snapshot from
    // elsewhere, or one with a null set id, counts 0 and is reported as 1 below.
    for (const SnapshotInfo &m : FMade) count += m.SetId == info.SetId && !info.SetId.isNull();
    p.m_lSnapshotsCount = qMax(count, 1);
    p.m_pwszSnapshotDeviceObject = info.SnapshotPath;
    p.m_pwszOriginalVolumeName = info.VolumeName;
    p.m_pwszOriginatingMachine = QSysInfo::machineHostName();
    p.m_pwszServiceMachine = p.m_pwszOriginatingMachine;
    p.m_ProviderId = info.ProviderId;
    // Copy-on-write snapshots; one whose maker has ended was not released with it.
    p.m_lSnapshotAttributes = VSS_VOLSNAP_ATTR_DIFFERENTIAL;
    if (info.Stale) p.m_lSnapshotAttributes |= VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE;
    p.m_tsCreationTimestamp = info.Created;
    p.m_eStatus = VSS_SS_CREATED;
    p.m_OriginalRoot = info.OriginalRoot.isEmpty() ? info.OriginalMountPoint : info.OriginalRoot;
    p.m_LiveOnlyPaths = info.LiveOnlyPaths;
    return p;
  }
  void Forget(const QUuid &id) {
    // Runs backwards so that removing an entry does not shift those still to be checked.
    for (qsizetype i = FMade.size() - 1; i >= 0; --i)
      if (FMade[i].Id == id) FMade.removeAt(i);
  }
  void RemoveMade() {
    // Snapshots whose removal fails stay in FMade, so they remain visible to queries and a later
    // call tries them again.
    QList<SnapshotInfo> left;
    for (const SnapshotInfo &info : FMade) {
      QString error;
      if (!FService->Remove(info, error)) {
        FError = error;
        left.append(info);
      }
    }
    FMade = left;
  }

  std::shared_ptr<SnapshotService> FService;
  bool FInitialized = false;
  bool FTaken = false;
  int32_t FContext = VSS_CTX_BACKUP;
  VSS_BACKUP_TYPE FBackupType = VSS_BT_FULL;
  QUuid FSetId;
  QList<SnapshotInfo> FPlanned;
  QList<SnapshotInfo> FMade;
  QString FError;
};

// Lock guards Bound and Factory. Available is atomic because VssApiAvailable reads it without the
// lock. An empty Factory means that objects are built over the snapshot service.
struct Binding {
  std::mutex Lock;
  bool Bound = false;
  std::atomic<bool> Available{false};
  TVssBackupComponentsFactory Factory;
};

// A local static is constructed on first use, and thread-safely, so the binding also works when
// called during the start-up of other static objects.
Binding &TheBinding() {
  static Binding b;
  return b;
}

// The caller must hold Lock. Availability is asked once and stored, so a change of the current
// service shows only after binding again.
void BindService(Binding &b) {
  b.Bound = true;
  b.Factory = nullptr;
  b.Available = SnapshotService::Current()->Available();
}

// Binds to the service on first use unless an explicit BindVssApi came earlier; that choice is
// kept.
void EnsureBound() {
  Binding &b = TheBinding();
  std::lock_guard<std::mutex> lock(b.Lock);
  if (!b.Bound) BindService(b);
}

}  // namespace

void BindVssApi() {
  Binding &b = TheBinding();
  std::lock_guard<std::mutex> lock(b.Lock);
  BindService(b);
}

void BindVssApi(TVssBackupComponentsFactory Factory) {
  // Handled before the lock is taken: BindVssApi() locks the same mutex, which is not recursive,
  // and would deadlock under it.
  if (!Factory) {
    BindVssApi();
    return;
  }
  Binding &b = TheBinding();
  std::lock_guard<std::mutex> lock(b.Lock);
  b.Bound = true;
  b.Factory = std::move(Factory);
  b.Available = true;
}

bool VssApiAvailable() {
  EnsureBound();
  return TheBinding().Available;
}

HRESULT CreateVssBackupComponents(IVssBackupComponentsPtr &ppBackup) {
  ppBackup.reset();
  if (!VssApiAvailable()) return E_UNEXPECTED;
  Binding &b = TheBinding();
  TVssBackupComponentsFactory factory;
  {
    // The factory is copied under the lock and called after its release, so a factory that itself
    // uses the binding does not deadlock.
    std::lock_guard<std::mutex> lock(b.Lock);
    factory = b.Factory;
  }
  if (factory) return factory(ppBackup);
  // The service is fetched anew for each object, and the object shares its ownership, so it stays
  // alive until the destructor has removed the snapshots.
  ppBackup = std::make_shared<TSnapshotBackupComponents>(SnapshotService::Current());
  return S_OK;
}

void VssFreeSnapshotProperties(VSS_SNAPSHOT_PROP *pProp) {
  // Assigning a fresh record drops the strings and lists and resets the numbers, so the record can
  // be used again; null is ignored.
  if (pProp) *pProp = VSS_SNAPSHOT_PROP();
}

bool ClusterIsPathOnSharedVolume(const QString &) { return false; }

bool ClusterGetVolumePathName(const QString &, QString *lpszVolumePathName, uint32_t) {
  // The output is cleared so that a caller does not go on with a name from an earlier call.
  if (lpszVolumePathName) lpszVolumePathName->clear();
  return false;
}

bool ClusterGetVolumeNameForVolumeMountPoint(const QString &, QString *lpszVolumeName, uint32_t) {
  if (lpszVolumeName) lpszVolumeName->clear();
  return false;
}
