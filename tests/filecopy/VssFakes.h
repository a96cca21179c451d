/*
 * Lets shadow-copy code be tested without the real service. A Machine installs its own mount
 * table, snapshot service and CopyProvider as the current ones, so snapshots are made by copying
 * folders. A FakeBackupComponents handed out through BindVssApi instead reports prepared writers
 * and statuses, and notes the components and volumes it is asked to add, which the test reads back
 * afterwards. Callers reach writers, components and file descriptors by index, within the counts
 * these objects give out. Machine replaces process-wide state, so only one should live at a time.
 */
#pragma once

// Stand-ins for the shadow-copy service in tests: writer metadata with
// components and file descriptors, a backup-components object that reports
// those writers, a snapshot provider that "snapshots" by a read-only copy of
// the volume's folder, and a machine whose mount table the tests write.

#include "SnapshotProvider.h"
#include "VolumeInfo.h"
#include "VssAPI.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <ostream>

// GoogleTest finds this overload through the argument's own namespace. QString lives in the global
// one, so the function has to stay outside VssFakes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace VssFakes {

struct FakeFiledesc : IVssWMFiledesc {
  QString Path, Filespec, Alternate;
  bool Recursive = false;
  // GetPath returns this after it has filled in the path, so a test can set an error code here and
  // make just that call fail.
  HRESULT FailPath = S_OK;
  HRESULT GetPath(QString *p) override {
    *p = Path;
    return FailPath;
  }
  HRESULT GetFilespec(QString *p) override {
    *p = Filespec;
    return S_OK;
  }
  HRESULT GetRecursive(bool *p) override {
    *p = Recursive;
    return S_OK;
  }
  HRESULT GetAlternateLocation(QString *p) override {
    *p = Alternate;
    return S_OK;
  }
};

// The default pattern "*" without recursion stands for the files directly in the folder.
inline std::shared_ptr<FakeFiledesc> File(const QString &path,
                                          const QString &spec = QStringLiteral("*"),
                                          bool recursive = false) {
  auto f = std::make_shared<FakeFiledesc>();
  f->Path = path;
  f->Filespec = spec;
  f->Recursive = recursive;
  return f;
}

struct FakeComponent : IVssWMComponent {
  // The three counts in here need not be set: GetComponentInfo overwrites them in the caller's
  // copy from the list sizes. Two entries in Files and none in the other lists give counts of 2, 0
  // and 0.
  VSS_COMPONENTINFO Info;
  QList<std::shared_ptr<IVssWMFiledesc>> Files, Databases, Logs;
  // Counts the calls that give the info back, so a test can compare them with the number of
  // GetComponentInfo calls.
  int Freed = 0;
  HRESULT GetComponentInfo(VSS_COMPONENTINFO *p) override {
    *p = Info;
    p->cFileCount = uint32_t(Files.size());
    p->cDatabases = uint32_t(Databases.size());
    p->cLogFiles = uint32_t(Logs.size());
    return S_OK;
  }
  HRESULT FreeComponentInfo(VSS_COMPONENTINFO *) override {
    ++Freed;
    return S_OK;
  }
  HRESULT GetFile(uint32_t i, std::shared_ptr<IVssWMFiledesc> *p) override {
    *p = Files.value(qsizetype(i));
    // For an index past the end, value() yields a null pointer instead of asserting, and that
    // becomes the error code. The two getters below work the same way.
    return *p ? S_OK : E_INVALIDARG;
  }
  HRESULT GetDatabaseFile(uint32_t i, std::shared_ptr<IVssWMFiledesc> *p) override {
    *p = Databases.value(qsizetype(i));
    return *p ? S_OK : E_INVALIDARG;
  }
  HRESULT GetDatabaseLogFile(uint32_t i, std::shared_ptr<IVssWMFiledesc> *p) override {
    *p = Logs.value(qsizetype(i));
    return *p ? S_OK : E_INVALIDARG;
  }
};

// The logical path names the parent, without a leading backslash. For example "Sys\Db" with the
// name "Data" is the component \Sys\Db\Data, and an empty path puts the component at the top
// level. Only the plain file list is filled; a test that needs databases or logs appends them to
// the result.
inline std::shared_ptr<FakeComponent> Component(const QString &logicalPath, const QString &name,
                                                bool selectable,
                                                QList<std::shared_ptr<IVssWMFiledesc>> files = {}) {
  auto c = std::make_shared<FakeComponent>();
  c->Info.type = VSS_CT_FILEGROUP;
  c->Info.bstrLogicalPath = logicalPath;
  c->Info.bstrComponentName = name;
  c->Info.bstrCaption = name + QStringLiteral(" caption");
  c->Info.bSelectable = selectable;
  c->Files = std::move(files);
  return c;
}

struct FakeWriter : IVssExamineWriterMetadata {
  // Both ids are random for each object, so two writers with the same name can still be told
  // apart. Tests must read the ids from the object rather than expect fixed values.
  QUuid Instance = QUuid::createUuid();
  QUuid Writer = QUuid::createUuid();
  QString Name;
  _VSS_RESTOREMETHOD_ENUM Method = VSS_RME_RESTORE_IF_CAN_REPLACE;
  _VSS_WRITERRESTORE_ENUM Conditions = VSS_WRE_ALWAYS;
  bool Reboot = false;
  QList<std::shared_ptr<IVssWMFiledesc>> Excludes;
  QList<std::shared_ptr<IVssWMComponent>> Components;
  // Returned by GetIdentity once its outputs are filled, to simulate a writer that fails on
  // identification.
  HRESULT FailIdentity = S_OK;
  HRESULT GetIdentity(VSS_ID *i, VSS_ID *w, QString *n, VSS_USAGE_TYPE *u,
                      VSS_SOURCE_TYPE *s) override {
    *i = Instance;
    *w = Writer;
    *n = Name;
    *u = VSS_UT_USERDATA;
    *s = VSS_ST_OTHER;
    return FailIdentity;
  }
  HRESULT GetFileCounts(uint32_t *inc, uint32_t *exc, uint32_t *comps) override {
    *inc = 0;
    *exc = uint32_t(Excludes.size());
    *comps = uint32_t(Components.size());
    return S_OK;
  }
  // GetFileCounts reports no include files, so there is no valid index here.
  HRESULT GetIncludeFile(uint32_t, std::shared_ptr<IVssWMFiledesc> *) override {
    return E_INVALIDARG;
  }
  // The index must be below the count from GetFileCounts. A larger one yields a null pointer
  // together with S_OK, unlike the getters of FakeComponent. GetComponent follows the same rule.
  HRESULT GetExcludeFile(uint32_t i, std::shared_ptr<IVssWMFiledesc> *p) override {
    *p = Excludes.value(qsizetype(i));
    return S_OK;
  }
  HRESULT GetComponent(uint32_t i, std::shared_ptr<IVssWMComponent> *p) override {
    *p = Components.value(qsizetype(i));
    return S_OK;
  }
  HRESULT GetRestoreMethod(_VSS_RESTOREMETHOD_ENUM *m, QString *, QString *,
                           _VSS_WRITERRESTORE_ENUM *c, bool *r, uint32_t *mappings) override {
    *m = Method;
    *c = Conditions;
    *r = Reboot;
    *mappings = 0;
    return S_OK;
  }
};

// An asynchronous operation that is over as soon as it is created, so a caller that waits or polls
// goes on at once.
class FinishedAsync : public IVssAsync {
 public:
  explicit FinishedAsync(HRESULT r) : R(r) {}
  HRESULT Cancel() override { return S_OK; }
  HRESULT Wait(uint32_t) override { return S_OK; }
  // The outcome travels in *p, while the return value only says that the query itself worked. S_OK
  // as the result is turned into VSS_S_ASYNC_FINISHED, the code pollers look for; a failure code
  // is passed on unchanged.
  HRESULT QueryStatus(HRESULT *p, int32_t *) override {
    *p = SUCCEEDED(R) ? VSS_S_ASYNC_FINISHED : R;
    return S_OK;
  }
  HRESULT R;
};

struct WriterStatus {
  QUuid Instance, Writer;
  QString Name;
  // The defaults describe a healthy writer, so a test sets only the fields that make it fail.
  VSS_WRITER_STATE State = VSS_WS_STABLE;
  HRESULT Failure = S_OK;
};

// A backup-components object with writers; snapshots are only recorded.
struct FakeBackupComponents : IVssBackupComponents {
  QList<std::shared_ptr<FakeWriter>> Writers;
  // Kept apart from Writers: a writer has a status only if the test adds one here, matched by its
  // ids. An empty list reports no statuses at all.
  QList<WriterStatus> Statuses;
  QStringList Added;      // "<writer id>:<logical path>:<name>"
  QStringList Succeeded;  // the same, with ":1" or ":0"
  // Volume names in the order they were added. It stays empty when a run stops before it adds a
  // volume.
  QStringList Volumes;
  QUuid SetId;
  QList<QUuid> SnapshotIds;
  int StatusGathered = 0;

  HRESULT GetWriterComponentsCount(uint32_t *n) override {
    *n = uint32_t(Added.size());
    return S_OK;
  }
  HRESULT GetWriterComponents(uint32_t, IVssWriterComponentsExtPtr *) override { return E_NOTIMPL; }
  HRESULT InitializeForBackup(const QString &) override { return S_OK; }
  HRESULT SetBackupState(bool, bool, VSS_BACKUP_TYPE, bool) override { return S_OK; }
  HRESULT InitializeForRestore(const QString &) override { return S_OK; }
  HRESULT GatherWriterMetadata(IVssAsyncPtr *p) override {
    *p = std::make_shared<FinishedAsync>(S_OK);
    return S_OK;
  }
  HRESULT GetWriterMetadataCount(uint32_t *n) override {
    *n = uint32_t(Writers.size());
    return S_OK;
  }
  // The index must be below the count from GetWriterMetadataCount, since the entry is dereferenced
  // for its instance id.
  HRESULT GetWriterMetadata(uint32_t i, VSS_ID *inst, IVssExamineWriterMetadataPtr *p) override {
    *p = Writers.value(qsizetype(i));
    *inst = Writers.value(qsizetype(i))->Instance;
    return S_OK;
  }
  HRESULT FreeWriterMetadata() override { return S_OK; }
  HRESULT AddComponent(const VSS_ID &, const VSS_ID &w, _VSS_COMPONENT_TYPE, const QString &lp,
                       const QString &name) override {
    // An empty logical path leaves two colons in a row: the top-level component Files is noted as
    // "{id}::Files".
    Added.append(w.toString() + QLatin1Char(':') + lp + QLatin1Char(':') + name);
    return S_OK;
  }
  HRESULT PrepareForBackup(IVssAsyncPtr *p) override {
    *p = std::make_shared<FinishedAsync>(S_OK);
    return S_OK;
  }
  HRESULT AbortBackup() override { return S_OK; }
  HRESULT GatherWriterStatus(IVssAsyncPtr *p) override {
    ++StatusGathered;
    *p = std::make_shared<FinishedAsync>(S_OK);
    return S_OK;
  }
  HRESULT GetWriterStatusCount(uint32_t *n) override {
    *n = uint32_t(Statuses.size());
    return S_OK;
  }
  HRESULT FreeWriterStatus() override { return S_OK; }
  HRESULT GetWriterStatus(uint32_t i, VSS_ID *inst, VSS_ID *w, QString *name, VSS_WRITER_STATE *s,
                          HRESULT *f) override {
    const WriterStatus &st = Statuses[qsizetype(i)];
    *inst = st.Instance;
    *w = st.Writer;
    *name = st.Name;
    *s = st.State;
    *f = st.Failure;
    return S_OK;
  }
  HRESULT SetBackupSucceeded(const VSS_ID &, const VSS_ID &w, _VSS_COMPONENT_TYPE,
                             const QString &lp, const QString &name, bool ok) override {
    // Same key as in Added plus the outcome, for example "{id}::Files:1" for a success.
    Succeeded.append(w.toString() + QLatin1Char(':') + lp + QLatin1Char(':') + name +
                     (ok ? QStringLiteral(":1") : QStringLiteral(":0")));
    return S_OK;
  }
  HRESULT StartSnapshotSet(VSS_ID *id) override {
    // Kept so that GetSnapshotProperties can report the same set id later.
    SetId = QUuid::createUuid();
    *id = SetId;
    return S_OK;
  }
  HRESULT AddToSnapshotSet(const QString &v, const VSS_ID &, VSS_ID *id) override {
    Volumes.append(v);
    *id = QUuid::createUuid();
    // GetSnapshotProperties knows only the ids noted here, so a volume must be added before its
    // snapshot can be looked up.
    SnapshotIds.append(*id);
    return S_OK;
  }
  HRESULT DoSnapshotSet(IVssAsyncPtr *p) override {
    *p = std::make_shared<FinishedAsync>(S_OK);
    return S_OK;
  }
  // Reports one deleted object whatever was asked for and changes no state, so the snapshot ids
  // remain known afterwards.
  HRESULT DeleteSnapshots(const VSS_ID &, VSS_OBJECT_TYPE, bool, int32_t *d, VSS_ID *n) override {
    *d = 1;
    *n = GUID_NULL;
    return S_OK;
  }
  HRESULT GetSnapshotProperties(const VSS_ID &id, VSS_SNAPSHOT_PROP *p) override {
    if (!SnapshotIds.contains(id)) return VSS_E_OBJECT_NOT_FOUND;
    p->m_SnapshotId = id;
    p->m_SnapshotSetId = SetId;
    // The device path is the same for each snapshot, so tests with several volumes cannot tell
    // them apart by it.
    p->m_pwszSnapshotDeviceObject = QStringLiteral("/snapshots/one");
    return S_OK;
  }
  HRESULT Query(const VSS_ID &, VSS_OBJECT_TYPE, VSS_OBJECT_TYPE, IVssEnumObjectPtr *e) override {
    // An enumerator with no entries. S_FALSE still counts as success for SUCCEEDED, so callers
    // have to look at the fetched count or compare with S_OK.
    struct Empty : IVssEnumObject {
      HRESULT Next(uint32_t, VSS_OBJECT_PROP *, uint32_t *f) override {
        *f = 0;
        return S_FALSE;
      }
      HRESULT Reset() override { return S_OK; }
    };
    *e = std::make_shared<Empty>();
    return S_FALSE;
  }
  HRESULT BackupComplete(IVssAsyncPtr *p) override {
    *p = std::make_shared<FinishedAsync>(S_OK);
    return S_OK;
  }
  HRESULT SaveAsXML(QString *x) override {
    *x = QStringLiteral("<doc/>");
    return S_OK;
  }
  HRESULT SetContext(int32_t) override { return S_OK; }
  // Leaves both lists as the caller passed them.
  HRESULT RemoveStaleSnapshots(QStringList *, QStringList *) override { return S_FALSE; }
  QString LastProviderError() const override { return {}; }
};

// "Snapshots" a volume by copying its folder and making the copy read-only.
class CopyProvider : public SnapshotProvider {
 public:
  explicit CopyProvider(QString store) : Store(std::move(store)) {}
  QString Name() const override { return QStringLiteral("copy"); }
  QUuid Id() const override {
    return QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
  }
  bool IsUsable() const override { return true; }
  // Machine relies on this check: with dataIsExt4 false its data volume is listed as xfs, and this
  // provider declines it.
  bool Supports(const MountEntry &v) const override { return v.FsType == QLatin1String("ext4"); }
  SnapshotStatus Create(const MountEntry &v, SnapshotInfo &info, QString &error) override {
    // Returns before anything is written, so a failure on purpose leaves no folder in the store
    // and does not raise Created.
    if (FailCreate) {
      error = QStringLiteral("copy failed on purpose");
      return SnapshotStatus::Failed;
    }
    // The caller must have set info.Name already, because it names the folder here and again in
    // Remove.
    const QString target = Store + QLatin1Char('/') + info.Name;
    QDir().mkpath(target);
    QDirIterator it(v.MountPoint, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString src = it.next();
      // The rest of the path keeps its leading slash. With the mount point "/t/data vol", the file
      // "/t/data vol/a/b" becomes target + "/a/b".
      const QString dst = target + src.mid(v.MountPoint.size());
      // QFile::copy does not create folders, so a folder must exist in the copy before its files
      // arrive.
      if (QFileInfo(src).isDir())
        QDir().mkpath(dst);
      else
        QFile::copy(src, dst);
    }
    // Must come after the copying, since an ordinary user cannot create files in a folder without
    // write permission.
    SetReadOnly(target, true);
    info.SnapshotPath = target;
    info.Handle = target;
    info.Created = QDateTime::currentDateTime();
    ++Created;
    return SnapshotStatus::Ok;
  }
  bool Remove(const SnapshotInfo &info, QString &) override {
    Removed.append(info.Name);
    // Entries cannot be deleted from a folder without write permission, so it is given back before
    // the removal.
    SetReadOnly(Store + QLatin1Char('/') + info.Name, false);
    QDir(Store + QLatin1Char('/') + info.Name).removeRecursively();
    return true;
  }
  // Lists what is on disk, not what this object created, so folders left in the store by an
  // earlier provider are found too. Only the name, path and handle are filled in.
  QList<SnapshotInfo> Find(const MountTable &) override {
    QList<SnapshotInfo> out;
    for (const QString &name : QDir(Store).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      SnapshotInfo i;
      i.Name = name;
      i.SnapshotPath = Store + QLatin1Char('/') + name;
      i.Handle = i.SnapshotPath;
      out.append(i);
    }
    return out;
  }

  static void SetReadOnly(const QString &dir, bool ro) {
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // The folder itself comes first, as the iterator returns only what is inside it. The whole
    // list is gathered before the first permission changes, so the walk is finished by then.
    QStringList all{dir};
    while (it.hasNext()) all.append(it.next());
    for (const QString &p : all) {
      QFile::Permissions perm = QFile::permissions(p);
      if (ro)
        perm &= ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther);
      else
        perm |= QFile::WriteOwner | QFile::WriteUser;
      QFile::setPermissions(p, perm);
    }
  }

  QString Store;
  bool FailCreate = false;
  // Counts successful snapshots only.
  int Created = 0;
  QStringList Removed;
};

// A machine with the real root and one data volume in a temporary folder
// (with a blank in its name); the shadow-copy service uses Provider.
class Machine {
 public:
  // With mayCreate false the service is built without the right to create snapshots. With
  // dataIsExt4 false the data volume has a file system that CopyProvider does not support, while
  // Other stays ext4.
  explicit Machine(bool mayCreate = true, bool dataIsExt4 = true) {
    Root = TestEnv::makeTempDir(QStringLiteral("vss machine"));
    Data = Root + QStringLiteral("/data vol");
    Other = Root + QStringLiteral("/other");
    QDir().mkpath(Data);
    QDir().mkpath(Other);
    // Fields in a mountinfo line are separated by blanks, so the blanks in these paths have to be
    // escaped. The second number is the parent mount, which hangs both volumes under the root
    // entry with id 1.
    const QByteArray info =
        "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
        "2 1 8:1 / " +
        EscapeMountField(Data) + " rw - " + (dataIsExt4 ? "ext4" : "xfs") +
        " /dev/sdx1 rw\n"
        "3 1 8:2 / " +
        EscapeMountField(Other) + " rw - ext4 /dev/sdx2 rw\n";
    TestEnv::writeFile(Root + QStringLiteral("/mountinfo"), info);
    Volumes = std::make_shared<VolumeSystem>(Root + QStringLiteral("/sys-root"),
                                             Root + QStringLiteral("/mountinfo"));
    VolumeSystem::SetCurrent(Volumes);
    Provider = std::make_shared<CopyProvider>(Root + QStringLiteral("/store"));
    // The service gets the same VolumeSystem that was made current above, so both work from one
    // mount table.
    Service = std::make_shared<SnapshotService>(
        Volumes, QList<std::shared_ptr<SnapshotProvider>>{Provider}, mayCreate);
    SnapshotService::SetCurrent(Service);
    BindVssApi();
  }
  ~Machine() {
    // Copies still in the store are read-only, and their folders could not be emptied by an
    // ordinary user.
    CopyProvider::SetReadOnly(Root + QStringLiteral("/store"), false);
    // Takes this machine out of the process-wide settings so that the next test does not meet it,
    // then binds the API again, in the same order as the constructor.
    SnapshotService::SetCurrent(nullptr);
    VolumeSystem::SetCurrent(nullptr);
    BindVssApi();
  }
  // The mount point must be in the table, as Data, Other and "/" are, because the lookup result is
  // dereferenced.
  QString VolumeOf(const QString &mountPoint) const {
    const MountTable t = Volumes->Mounts();
    return Volumes->VolumeName(*t.FindMountPoint(mountPoint));
  }

  QString Root, Data, Other;
  std::shared_ptr<VolumeSystem> Volumes;
  std::shared_ptr<CopyProvider> Provider;
  std::shared_ptr<SnapshotService> Service;
};

// Splits at CR LF, so contains() on the result matches whole lines, not parts of them. A file that
// cannot be opened gives an empty list, and a final line end gives an empty last entry.
inline QStringList LogLines(const QString &file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
}

}  // namespace VssFakes
