#pragma once

// The shadow-copy service as the shadow-copy classes use it: the interfaces,
// records, enumerations and result codes of the Windows Volume Shadow Copy
// Service under their SDK names and values, and a binding that is made once
// at start-up and tells whether the service is there at all.
//
// On Linux the service behind the interfaces is the snapshot layer of the
// platform (read-only btrfs or LVM snapshots). It is available when the
// process may make snapshots (root or CAP_SYS_ADMIN) and a snapshot tool is
// installed; otherwise VssApiAvailable is false and a backup goes on without
// shadow copies. The service has no writers: the writer calls answer with no
// writers and no components. Strings are QString, GUIDs QUuid; the COM
// reference counting is a shared pointer.

#include "HResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

using VSS_ID = QUuid;

constexpr HRESULT RPC_E_TOO_LATE = MakeHResult(0x80010119);
constexpr HRESULT RPC_E_NO_GOOD_SECURITY_PACKAGES = MakeHResult(0x8001011A);

// GUID_NULL stands for any provider and for no filter.
inline const QUuid GUID_NULL{};

// ---- Result codes ----------------------------------------------------------

constexpr HRESULT VSS_S_ASYNC_PENDING = 0x00042309;
constexpr HRESULT VSS_S_ASYNC_FINISHED = 0x0004230A;
constexpr HRESULT VSS_S_ASYNC_CANCELLED = 0x0004230B;
constexpr HRESULT VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED = 0x00042321;
constexpr HRESULT VSS_E_BAD_STATE = MakeHResult(0x80042301);
constexpr HRESULT VSS_E_UNEXPECTED = MakeHResult(0x80042302);
constexpr HRESULT VSS_E_PROVIDER_ALREADY_REGISTERED = MakeHResult(0x80042303);
constexpr HRESULT VSS_E_PROVIDER_NOT_REGISTERED = MakeHResult(0x80042304);
constexpr HRESULT VSS_E_PROVIDER_VETO = MakeHResult(0x80042306);
constexpr HRESULT VSS_E_PROVIDER_IN_USE = MakeHResult(0x80042307);
constexpr HRESULT VSS_E_OBJECT_NOT_FOUND = MakeHResult(0x80042308);
constexpr HRESULT VSS_E_VOLUME_NOT_SUPPORTED = MakeHResult(0x8004230C);
constexpr HRESULT VSS_E_OBJECT_ALREADY_EXISTS = MakeHResult(0x8004230D);
constexpr HRESULT VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER = MakeHResult(0x8004230E);
constexpr HRESULT VSS_E_UNEXPECTED_PROVIDER_ERROR = MakeHResult(0x8004230F);
constexpr HRESULT VSS_E_CORRUPT_XML_DOCUMENT = MakeHResult(0x80042310);
constexpr HRESULT VSS_E_INVALID_XML_DOCUMENT = MakeHResult(0x80042311);
constexpr HRESULT VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED = MakeHResult(0x80042312);
constexpr HRESULT VSS_E_FLUSH_WRITES_TIMEOUT = MakeHResult(0x80042313);
constexpr HRESULT VSS_E_HOLD_WRITES_TIMEOUT = MakeHResult(0x80042314);
constexpr HRESULT VSS_E_UNEXPECTED_WRITER_ERROR = MakeHResult(0x80042315);
constexpr HRESULT VSS_E_SNAPSHOT_SET_IN_PROGRESS = MakeHResult(0x80042316);
constexpr HRESULT VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED = MakeHResult(0x80042317);
constexpr HRESULT VSS_E_WRITER_INFRASTRUCTURE = MakeHResult(0x80042318);
constexpr HRESULT VSS_E_WRITER_NOT_RESPONDING = MakeHResult(0x80042319);
constexpr HRESULT VSS_E_WRITER_ALREADY_SUBSCRIBED = MakeHResult(0x8004231A);
constexpr HRESULT VSS_E_UNSUPPORTED_CONTEXT = MakeHResult(0x8004231B);
constexpr HRESULT VSS_E_VOLUME_IN_USE = MakeHResult(0x8004231D);
constexpr HRESULT VSS_E_MAXIMUM_DIFFAREA_ASSOCIATIONS_REACHED = MakeHResult(0x8004231E);
constexpr HRESULT VSS_E_INSUFFICIENT_STORAGE = MakeHResult(0x8004231F);
constexpr HRESULT VSS_E_NO_SNAPSHOTS_IMPORTED = MakeHResult(0x80042320);
constexpr HRESULT VSS_E_SOME_SNAPSHOTS_NOT_IMPORTED = MakeHResult(0x80042321);
constexpr HRESULT VSS_E_MAXIMUM_NUMBER_OF_REMOTE_MACHINES_REACHED = MakeHResult(0x80042322);
constexpr HRESULT VSS_E_REMOTE_SERVER_UNAVAILABLE = MakeHResult(0x80042323);
constexpr HRESULT VSS_E_REMOTE_SERVER_UNSUPPORTED = MakeHResult(0x80042324);
constexpr HRESULT VSS_E_REVERT_IN_PROGRESS = MakeHResult(0x80042325);
constexpr HRESULT VSS_E_REVERT_VOLUME_LOST = MakeHResult(0x80042326);
constexpr HRESULT VSS_E_REBOOT_REQUIRED = MakeHResult(0x80042327);
constexpr HRESULT VSS_E_TRANSACTION_FREEZE_TIMEOUT = MakeHResult(0x80042328);
constexpr HRESULT VSS_E_TRANSACTION_THAW_TIMEOUT = MakeHResult(0x80042329);
constexpr HRESULT VSS_E_UNSELECTED_VOLUME = MakeHResult(0x8004232A);
constexpr HRESULT VSS_E_SNAPSHOT_NOT_IN_SET = MakeHResult(0x8004232B);
constexpr HRESULT VSS_E_NESTED_VOLUME_LIMIT = MakeHResult(0x8004232C);
constexpr HRESULT VSS_E_VOLUME_NOT_LOCAL = MakeHResult(0x8004232D);
constexpr HRESULT VSS_E_CLUSTER_TIMEOUT = MakeHResult(0x8004232E);
constexpr HRESULT VSS_E_WRITERERROR_INCONSISTENTSNAPSHOT = MakeHResult(0x800423F0);
constexpr HRESULT VSS_E_WRITERERROR_OUTOFRESOURCES = MakeHResult(0x800423F1);
constexpr HRESULT VSS_E_WRITERERROR_TIMEOUT = MakeHResult(0x800423F2);
constexpr HRESULT VSS_E_WRITERERROR_RETRYABLE = MakeHResult(0x800423F3);
constexpr HRESULT VSS_E_WRITERERROR_NONRETRYABLE = MakeHResult(0x800423F4);
constexpr HRESULT VSS_E_WRITERERROR_RECOVERY_FAILED = MakeHResult(0x800423F5);
constexpr HRESULT VSS_E_BREAK_REVERT_ID_FAILED = MakeHResult(0x800423F6);
constexpr HRESULT VSS_E_LEGACY_PROVIDER = MakeHResult(0x800423F7);
constexpr HRESULT VSS_E_MISSING_DISK = MakeHResult(0x800423F8);
constexpr HRESULT VSS_E_MISSING_HIDDEN_VOLUME = MakeHResult(0x800423F9);
constexpr HRESULT VSS_E_MISSING_VOLUME = MakeHResult(0x800423FA);
constexpr HRESULT VSS_E_AUTORECOVERY_FAILED = MakeHResult(0x800423FB);
constexpr HRESULT VSS_E_DYNAMIC_DISK_ERROR = MakeHResult(0x800423FC);
constexpr HRESULT VSS_E_NONTRANSPORTABLE_BCD = MakeHResult(0x800423FD);
constexpr HRESULT VSS_E_CANNOT_REVERT_DISKID = MakeHResult(0x800423FE);
constexpr HRESULT VSS_E_RESYNC_IN_PROGRESS = MakeHResult(0x800423FF);
constexpr HRESULT VSS_E_CLUSTER_ERROR = MakeHResult(0x80042400);
constexpr HRESULT VSS_E_WRITER_STATUS_NOT_AVAILABLE = MakeHResult(0x80042409);

// ---- Enumerations ----------------------------------------------------------

enum VSS_BACKUP_TYPE {
  VSS_BT_UNDEFINED = 0,
  VSS_BT_FULL = 1,
  VSS_BT_INCREMENTAL = 2,
  VSS_BT_DIFFERENTIAL = 3,
  VSS_BT_LOG = 4,
  VSS_BT_COPY = 5,
  VSS_BT_OTHER = 6,
};

enum VSS_OBJECT_TYPE {
  VSS_OBJECT_UNKNOWN = 0,
  VSS_OBJECT_NONE = 1,
  VSS_OBJECT_SNAPSHOT_SET = 2,
  VSS_OBJECT_SNAPSHOT = 3,
  VSS_OBJECT_PROVIDER = 4,
  VSS_OBJECT_TYPE_COUNT = 5,
};

enum VSS_WRITER_STATE {
  VSS_WS_UNKNOWN = 0,
  VSS_WS_STABLE = 1,
  VSS_WS_WAITING_FOR_FREEZE = 2,
  VSS_WS_WAITING_FOR_THAW = 3,
  VSS_WS_WAITING_FOR_POST_SNAPSHOT = 4,
  VSS_WS_WAITING_FOR_BACKUP_COMPLETE = 5,
  VSS_WS_FAILED_AT_IDENTIFY = 6,
  VSS_WS_FAILED_AT_PREPARE_BACKUP = 7,
  VSS_WS_FAILED_AT_PREPARE_SNAPSHOT = 8,
  VSS_WS_FAILED_AT_FREEZE = 9,
  VSS_WS_FAILED_AT_THAW = 10,
  VSS_WS_FAILED_AT_POST_SNAPSHOT = 11,
  VSS_WS_FAILED_AT_BACKUP_COMPLETE = 12,
  VSS_WS_FAILED_AT_PRE_RESTORE = 13,
  VSS_WS_FAILED_AT_POST_RESTORE = 14,
  VSS_WS_FAILED_AT_BACKUPSHUTDOWN = 15,
  VSS_WS_COUNT = 16,
};

enum VSS_USAGE_TYPE {
  VSS_UT_UNDEFINED = 0,
  VSS_UT_BOOTABLESYSTEMSTATE = 1,
  VSS_UT_SYSTEMSERVICE = 2,
  VSS_UT_USERDATA = 3,
  VSS_UT_OTHER = 4,
};

enum VSS_SOURCE_TYPE {
  VSS_ST_UNDEFINED = 0,
  VSS_ST_TRANSACTEDDB = 1,
  VSS_ST_NONTRANSACTEDDB = 2,
  VSS_ST_OTHER = 3,
};

enum _VSS_COMPONENT_TYPE {
  VSS_CT_UNDEFINED = 0,
  VSS_CT_DATABASE = 1,
  VSS_CT_FILEGROUP = 2,
};

enum _VSS_RESTOREMETHOD_ENUM {
  VSS_RME_UNDEFINED = 0,
  VSS_RME_RESTORE_IF_NOT_THERE = 1,
  VSS_RME_RESTORE_IF_CAN_REPLACE = 2,
  VSS_RME_STOP_RESTORE_START = 3,
  VSS_RME_RESTORE_TO_ALTERNATE_LOCATION = 4,
  VSS_RME_RESTORE_AT_REBOOT = 5,
  VSS_RME_RESTORE_AT_REBOOT_IF_CANNOT_REPLACE = 6,
  VSS_RME_CUSTOM = 7,
  VSS_RME_RESTORE_STOP_START = 8,
};

enum _VSS_WRITERRESTORE_ENUM {
  VSS_WRE_UNDEFINED = 0,
  VSS_WRE_NEVER = 1,
  VSS_WRE_IF_REPLACE_FAILS = 2,
  VSS_WRE_ALWAYS = 3,
};

// Snapshot contexts.
enum : int32_t {
  VSS_CTX_BACKUP = 0,
  VSS_CTX_FILE_SHARE_BACKUP = 0x10,
  VSS_CTX_NAS_ROLLBACK = 0x19,
  VSS_CTX_APP_ROLLBACK = 0x9,
  VSS_CTX_CLIENT_ACCESSIBLE = 0x1d,
  VSS_CTX_CLIENT_ACCESSIBLE_WRITERS = 0xd,
  VSS_CTX_ALL = -1,
};

// Snapshot attribute bits.
enum : int32_t {
  VSS_VOLSNAP_ATTR_PERSISTENT = 0x00000001,
  VSS_VOLSNAP_ATTR_NO_AUTORECOVERY = 0x00000002,
  VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE = 0x00000004,
  VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE = 0x00000008,
  VSS_VOLSNAP_ATTR_NO_WRITERS = 0x00000010,
  VSS_VOLSNAP_ATTR_TRANSPORTABLE = 0x00000020,
  VSS_VOLSNAP_ATTR_NOT_SURFACED = 0x00000040,
  VSS_VOLSNAP_ATTR_NOT_TRANSACTED = 0x00000080,
  VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED = 0x00010000,
  VSS_VOLSNAP_ATTR_DIFFERENTIAL = 0x00020000,
  VSS_VOLSNAP_ATTR_PLEX = 0x00040000,
  VSS_VOLSNAP_ATTR_IMPORTED = 0x00080000,
  VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY = 0x00100000,
  VSS_VOLSNAP_ATTR_EXPOSED_REMOTELY = 0x00200000,
  VSS_VOLSNAP_ATTR_AUTORECOVER = 0x00400000,
  VSS_VOLSNAP_ATTR_ROLLBACK_RECOVERY = 0x00800000,
  VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT = 0x01000000,
  VSS_VOLSNAP_ATTR_TXF_RECOVERY = 0x02000000,
  VSS_VOLSNAP_ATTR_FILE_SHARE = 0x04000000,
};

// Snapshot states (VSS_SNAPSHOT_PROP::m_eStatus).
enum VSS_SNAPSHOT_STATE { VSS_SS_UNKNOWN = 0, VSS_SS_CREATED = 12 };

// ---- Records ---------------------------------------------------------------

struct VSS_SNAPSHOT_PROP {
  VSS_ID m_SnapshotId;
  VSS_ID m_SnapshotSetId;
  int32_t m_lSnapshotsCount = 0;
  QString m_pwszSnapshotDeviceObject;  // the folder the snapshot is read from
  QString m_pwszOriginalVolumeName;
  QString m_pwszOriginatingMachine;
  QString m_pwszServiceMachine;
  QString m_pwszExposedName;
  QString m_pwszExposedPath;
  VSS_ID m_ProviderId;
  int32_t m_lSnapshotAttributes = 0;
  QDateTime m_tsCreationTimestamp;
  VSS_SNAPSHOT_STATE m_eStatus = VSS_SS_UNKNOWN;
  // The folder of the original volume whose state the snapshot holds (its
  // mount point, or the btrfs subvolume that holds the sources), and the
  // folders below it that the snapshot does not hold (nested btrfs
  // subvolumes): those are read from the live volume.
  QString m_OriginalRoot;
  QStringList m_LiveOnlyPaths;
};

struct VSS_OBJECT_PROP {
  VSS_OBJECT_TYPE Type = VSS_OBJECT_UNKNOWN;
  struct {
    VSS_SNAPSHOT_PROP Snap;
  } Obj;
};

struct VSS_COMPONENTINFO {
  _VSS_COMPONENT_TYPE type = VSS_CT_UNDEFINED;
  QString bstrLogicalPath;
  QString bstrComponentName;
  QString bstrCaption;
  QByteArray pbIcon;
  bool bRestoreMetadata = false;
  bool bNotifyOnBackupComplete = false;
  bool bSelectable = false;
  bool bSelectableForRestore = false;
  uint32_t dwComponentFlags = 0;
  uint32_t cFileCount = 0;
  uint32_t cDatabases = 0;
  uint32_t cLogFiles = 0;
  uint32_t cDependencies = 0;
};

// ---- Interfaces ------------------------------------------------------------

class IVssAsync {
 public:
  virtual ~IVssAsync() = default;
  virtual HRESULT Cancel() = 0;
  virtual HRESULT Wait(uint32_t dwMilliseconds = 0xFFFFFFFF) = 0;
  virtual HRESULT QueryStatus(HRESULT *pHrResult, int32_t *pReserved) = 0;
};

class IVssEnumObject {
 public:
  virtual ~IVssEnumObject() = default;
  // S_OK when Celt objects were fetched, S_FALSE when fewer (none at the end).
  virtual HRESULT Next(uint32_t celt, VSS_OBJECT_PROP *rgelt, uint32_t *pceltFetched) = 0;
  virtual HRESULT Reset() = 0;
};

class IVssWMFiledesc {
 public:
  virtual ~IVssWMFiledesc() = default;
  virtual HRESULT GetPath(QString *pbstrPath) = 0;
  virtual HRESULT GetFilespec(QString *pbstrFilespec) = 0;
  virtual HRESULT GetRecursive(bool *pbRecursive) = 0;
  virtual HRESULT GetAlternateLocation(QString *pbstrAlternateLocation) = 0;
};

class IVssWMComponent {
 public:
  virtual ~IVssWMComponent() = default;
  virtual HRESULT GetComponentInfo(VSS_COMPONENTINFO *pInfo) = 0;
  virtual HRESULT FreeComponentInfo(VSS_COMPONENTINFO *pInfo) = 0;
  virtual HRESULT GetFile(uint32_t iFile, std::shared_ptr<IVssWMFiledesc> *ppFiledesc) = 0;
  virtual HRESULT GetDatabaseFile(uint32_t iDBFile,
                                  std::shared_ptr<IVssWMFiledesc> *ppFiledesc) = 0;
  virtual HRESULT GetDatabaseLogFile(uint32_t iDbLogFile,
                                     std::shared_ptr<IVssWMFiledesc> *ppFiledesc) = 0;
};

class IVssExamineWriterMetadata {
 public:
  virtual ~IVssExamineWriterMetadata() = default;
  virtual HRESULT GetIdentity(VSS_ID *pidInstance, VSS_ID *pidWriter, QString *pbstrWriterName,
                              VSS_USAGE_TYPE *pUsage, VSS_SOURCE_TYPE *pSource) = 0;
  virtual HRESULT GetFileCounts(uint32_t *pcIncludeFiles, uint32_t *pcExcludeFiles,
                                uint32_t *pcComponents) = 0;
  virtual HRESULT GetIncludeFile(uint32_t iFile, std::shared_ptr<IVssWMFiledesc> *ppFiledesc) = 0;
  virtual HRESULT GetExcludeFile(uint32_t iFile, std::shared_ptr<IVssWMFiledesc> *ppFiledesc) = 0;
  virtual HRESULT GetComponent(uint32_t iComponent,
                               std::shared_ptr<IVssWMComponent> *ppComponent) = 0;
  virtual HRESULT GetRestoreMethod(_VSS_RESTOREMETHOD_ENUM *pMethod, QString *pbstrService,
                                   QString *pbstrUserProcedure,
                                   _VSS_WRITERRESTORE_ENUM *pwriterRestore, bool *pbRebootRequired,
                                   uint32_t *pcMappings) = 0;
};

class IVssComponent {
 public:
  virtual ~IVssComponent() = default;
  virtual HRESULT GetLogicalPath(QString *pbstrPath) = 0;
  virtual HRESULT GetComponentType(_VSS_COMPONENT_TYPE *pct) = 0;
  virtual HRESULT GetComponentName(QString *pbstrName) = 0;
};

class IVssWriterComponentsExt {
 public:
  virtual ~IVssWriterComponentsExt() = default;
  virtual HRESULT GetComponentCount(uint32_t *pcComponents) = 0;
  virtual HRESULT GetWriterInfo(VSS_ID *pidInstance, VSS_ID *pidWriter) = 0;
  virtual HRESULT GetComponent(uint32_t iComponent,
                               std::shared_ptr<IVssComponent> *ppComponent) = 0;
};

using IVssAsyncPtr = std::shared_ptr<IVssAsync>;
using IVssEnumObjectPtr = std::shared_ptr<IVssEnumObject>;
using IVssExamineWriterMetadataPtr = std::shared_ptr<IVssExamineWriterMetadata>;
using IVssWriterComponentsExtPtr = std::shared_ptr<IVssWriterComponentsExt>;

class IVssBackupComponents {
 public:
  virtual ~IVssBackupComponents() = default;
  virtual HRESULT GetWriterComponentsCount(uint32_t *pcComponents) = 0;
  virtual HRESULT GetWriterComponents(uint32_t iWriter, IVssWriterComponentsExtPtr *ppWriter) = 0;
  virtual HRESULT InitializeForBackup(const QString &bstrXML) = 0;
  virtual HRESULT SetBackupState(bool bSelectComponents, bool bBackupBootableSystemState,
                                 VSS_BACKUP_TYPE backupType, bool bPartialFileSupport) = 0;
  virtual HRESULT InitializeForRestore(const QString &bstrXML) = 0;
  virtual HRESULT GatherWriterMetadata(IVssAsyncPtr *pAsync) = 0;
  virtual HRESULT GetWriterMetadataCount(uint32_t *pcWriters) = 0;
  virtual HRESULT GetWriterMetadata(uint32_t iWriter, VSS_ID *pidInstance,
                                    IVssExamineWriterMetadataPtr *ppMetadata) = 0;
  virtual HRESULT FreeWriterMetadata() = 0;
  virtual HRESULT AddComponent(const VSS_ID &instanceId, const VSS_ID &writerId,
                               _VSS_COMPONENT_TYPE ct, const QString &wszLogicalPath,
                               const QString &wszComponentName) = 0;
  virtual HRESULT PrepareForBackup(IVssAsyncPtr *ppAsync) = 0;
  virtual HRESULT AbortBackup() = 0;
  virtual HRESULT GatherWriterStatus(IVssAsyncPtr *pAsync) = 0;
  virtual HRESULT GetWriterStatusCount(uint32_t *pcWriters) = 0;
  virtual HRESULT FreeWriterStatus() = 0;
  virtual HRESULT GetWriterStatus(uint32_t iWriter, VSS_ID *pidInstance, VSS_ID *pidWriter,
                                  QString *pbstrWriter, VSS_WRITER_STATE *pnStatus,
                                  HRESULT *phResultFailure) = 0;
  virtual HRESULT SetBackupSucceeded(const VSS_ID &instanceId, const VSS_ID &writerId,
                                     _VSS_COMPONENT_TYPE ct, const QString &wszLogicalPath,
                                     const QString &wszComponentName, bool bSucceded) = 0;
  virtual HRESULT StartSnapshotSet(VSS_ID *pSnapshotSetId) = 0;
  virtual HRESULT AddToSnapshotSet(const QString &pwszVolumeName, const VSS_ID &ProviderId,
                                   VSS_ID *pidSnapshot) = 0;
  // The same for the part of the volume that holds the folder Source, where
  // the provider snapshots parts of a volume (btrfs subvolumes): sources in
  // one part share one snapshot, and S_FALSE gives the id planned already.
  virtual HRESULT AddToSnapshotSet(const QString &pwszVolumeName, const QString &Source,
                                   const VSS_ID &ProviderId, VSS_ID *pidSnapshot) {
    Q_UNUSED(Source);
    return AddToSnapshotSet(pwszVolumeName, ProviderId, pidSnapshot);
  }
  virtual HRESULT DoSnapshotSet(IVssAsyncPtr *ppAsync) = 0;
  virtual HRESULT DeleteSnapshots(const VSS_ID &SourceObjectId, VSS_OBJECT_TYPE eSourceObjectType,
                                  bool bForceDelete, int32_t *plDeletedSnapshots,
                                  VSS_ID *pNondeletedSnapshotID) = 0;
  virtual HRESULT GetSnapshotProperties(const VSS_ID &SnapshotId, VSS_SNAPSHOT_PROP *pProp) = 0;
  virtual HRESULT Query(const VSS_ID &QueriedObjectId, VSS_OBJECT_TYPE eQueriedObjectType,
                        VSS_OBJECT_TYPE eReturnedObjectsType, IVssEnumObjectPtr *ppEnum) = 0;
  virtual HRESULT BackupComplete(IVssAsyncPtr *ppAsync) = 0;
  virtual HRESULT SaveAsXML(QString *pbstrXML) = 0;
  virtual HRESULT SetContext(int32_t lContext) = 0;

  // Not in the SDK. Removes the snapshots that earlier runs left behind
  // (their process has ended) and names them; S_FALSE when there were none.
  virtual HRESULT RemoveStaleSnapshots(QStringList *pRemoved, QStringList *pFailed) = 0;
  // Not in the SDK. The snapshot tool's own words about the last failure.
  virtual QString LastProviderError() const = 0;
};

using IVssBackupComponentsPtr = std::shared_ptr<IVssBackupComponents>;

// ---- Binding ---------------------------------------------------------------

// True when shadow copies can be made at all (bound once, on first use).
bool VssApiAvailable();

// Sets the reference to null, then fills it with a new backup-components
// object; E_UNEXPECTED (reference left null) when the service is not there.
HRESULT CreateVssBackupComponents(IVssBackupComponentsPtr &ppBackup);

// Releases what a snapshot property record holds.
void VssFreeSnapshotProperties(VSS_SNAPSHOT_PROP *pProp);

// Cluster shared volumes do not exist here: the wrappers answer false.
bool ClusterIsPathOnSharedVolume(const QString &lpszPathName);
bool ClusterGetVolumePathName(const QString &lpszFileName, QString *lpszVolumePathName,
                              uint32_t cchBufferLength);
bool ClusterGetVolumeNameForVolumeMountPoint(const QString &lpszVolumeMountPoint,
                                             QString *lpszVolumeName, uint32_t cchBufferLength);

// The binding as made at start-up: the service is available when the
// current snapshot service is (SnapshotService::Current). Tests call it
// again after installing a snapshot service of their own, or bind a
// factory of backup-components objects instead (null: bind the service).
void BindVssApi();
using TVssBackupComponentsFactory = std::function<HRESULT(IVssBackupComponentsPtr &)>;
void BindVssApi(TVssBackupComponentsFactory Factory);
