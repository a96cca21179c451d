/*
 * Makes, queries and deletes volume snapshots through a VSS-style backup components object, and
 * can run one such creation on a worker thread. The thread's run() initialises a
 * TVolumeShadowCopy, gives it the source paths, lets it gather writers, choose components and
 * create the set, then keeps the device name and views with which live paths are mapped to
 * snapshot paths. Initialize comes first, because it fills VssBackupComponents, through which the
 * service calls go. VssContext, WriterList and LatestSnapshotIdList carry state from step to step.
 * The destructor deletes the snapshots the object made, so mapped paths are usable only while it
 * lives.
 */
#include "VssUtils.h"

#include "PathUtils.h"
#include "SnapshotProvider.h"
#include "SysError.h"
#include "Translation.h"
#include "VolumeInfo.h"
#include "WinApiUtils.h"
#include "WinDevUtils.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>

namespace {

// The status steps. The status sink gets the translated text; the log the
// English one, which differs at index 8 only.
const char *const Steps[] = {
    N_("Snapshots could not be made on this system!"),
    N_("Initializing IVssBackupComponents Interface ..."),
    N_("Initialize writer metadata ..."),
    N_("Gathering writer metadata ..."),
    N_("Gathering writer status ..."),
    N_("Discover directly excluded components ..."),
    N_("Discover components that reside outside the shadow set ..."),
    N_("Discover all excluded components ..."),
    N_("Discover excluded writers ..."),
    N_("Discover explicitly included components ..."),
    N_("Select explicitly included components ..."),
    N_("Saving the backup components document ..."),
    N_("Add volumes to snapshot set ..."),
    N_("Preparing for backup ..."),
    N_("Creating the shadow copy ..."),
    N_("Shadow copy set successfully created"),
    N_("Querying all shadow copies in the system ..."),
    N_("Querying all shadow copies with the SnapshotSetID %s ..."),
    N_("Creating shadow set {%s} ..."),
    N_("Completing the backup ..."),
};

QString StepLogText(int index) {
  if (index == 8) return QStringLiteral("Discover excluded writes ...");
  return QString::fromLatin1(Steps[index]);
}

// Indexed by state minus one, so the order must follow the numeric order of VSS_WRITER_STATE from
// 1 to 14. State 0 has no entry.
const char *const WriterStates[] = {
    "Writer state : stable",
    "Writer state : waiting for freeze",
    "Writer state : waiting for thaw",
    "Writer state : waiting for post snapshot",
    "Writer state : waiting for backup complete",
    "Writer state : failed at identy",
    "Writer state : failed at prepare backup",
    "Writer state : failed at prepare snapshot",
    "Writer state : failed at freeze",
    "Writer state : failed at thaw",
    "Writer state : failed at post snapshot",
    "Writer state : failed at backup complete",
    "Writer state : failed at restore",
    "Writer state : failed at post restore",
};

const QString Hyphens = QString(53, QLatin1Char('-'));

// Relies on the failed states being one unbroken range of the enum. Unknown, stable and the
// waiting states lie below it and do not count as failures.
bool IsFailedState(VSS_WRITER_STATE s) {
  return s >= VSS_WS_FAILED_AT_IDENTIFY && s <= VSS_WS_FAILED_AT_POST_RESTORE;
}

// A writer named by its name, its writer id or its instance id.
bool NamesWriter(const QString &entry, const TVssWriter &w) {
  // The ids are compared as text, so an id in a list must be spelled the way the writer object
  // stores it, apart from case.
  return entry.compare(w.WriterName, Qt::CaseInsensitive) == 0 ||
         entry.compare(w.WriterId, Qt::CaseInsensitive) == 0 ||
         entry.compare(w.InstanceId, Qt::CaseInsensitive) == 0;
}

bool ListNamesWriter(const QStringList &list, const TVssWriter &w) {
  for (const QString &e : list)
    if (NamesWriter(e, w)) return true;
  return false;
}

// A component named by "<writer>:<full path>".
bool NamesComponent(const QString &entry, const TVssWriter &w, const TVssComponent &c) {
  // The first colon splits the entry, so "W:\a:b" means writer "W" and path "\a:b". An entry
  // without a colon names a whole writer and can never match a component here.
  const qsizetype colon = entry.indexOf(QLatin1Char(':'));
  if (colon < 0) return false;
  return NamesWriter(entry.left(colon), w) &&
         entry.mid(colon + 1).compare(c.FullPath, Qt::CaseInsensitive) == 0;
}

bool ListNamesComponent(const QStringList &list, const TVssWriter &w, const TVssComponent &c) {
  for (const QString &e : list)
    if (NamesComponent(e, w, c)) return true;
  return false;
}

// The flag picks the question asked about the ancestors. With true an ancestor must already be
// marked as included, which is what the verification needs. With false it is enough that one is
// eligible, so step 5 of the selection does not depend on marks it is still handing out.
bool HasIncludedAncestor(const TVssWriter &w, const TVssComponent &c, bool explicitlyIncluded) {
  for (const auto &a : w.Components) {
    if (!a->IsAncestorOf(c)) continue;
    if (explicitlyIncluded ? a->IsExplicitlyIncluded : a->CanBeExplicitlyIncluded()) return true;
  }
  return false;
}

// Callers go on to use what they searched for right after this call, so it must not return.
// VerifyIncludedComponent would otherwise dereference a null pointer.
[[noreturn]] void FailInvalidArg() { throw EOleSysError(VssErrorText(E_INVALIDARG), E_INVALIDARG); }

}  // namespace

// Accepts 1 to 14 and reads entry State - 1, so 1 gives "stable" and 14 "failed at post restore".
// Other values, 0 among them, give the "Unknown constant" text instead of reading outside the
// table.
QString WriterStateText(int State) {
  if (State >= 1 && State <= 14) return QString::fromLatin1(WriterStates[State - 1]);
  return SafeFormat(QStringLiteral("Unknown constant: %d"), {State});
}

// ---- TVolumeShadowCopy ---------------------------------------------------------

TVolumeShadowCopy::TVolumeShadowCopy()
    : fLogFileName(GetTempDir() + QStringLiteral("VssUtils.log")) {}

TVolumeShadowCopy::~TVolumeShadowCopy() {
  // The snapshots go with the object; removing them here puts it in the log.
  if (VssBackupComponents) {
    // The ids were recorded when the volumes were added to the set, before the snapshots were
    // taken. After a run that failed in between, an id may have no snapshot behind it, so each is
    // looked up first and skipped if the lookup fails.
    for (const QUuid &id : LatestSnapshotIdList) {
      VSS_SNAPSHOT_PROP prop;
      if (FAILED(VssBackupComponents->GetSnapshotProperties(id, &prop))) continue;
      // Destructors are noexcept by default, so an exception that got out of here would end the
      // program. Catching inside the loop also lets the remaining snapshots have their turn.
      try {
        DeleteSnapshot(id);
      } catch (const std::exception &) {
        // Logged already; what is left goes with the service object.
      }
    }
  }
  // The log is closed last so that lines written while the service object and the writers go away
  // can still reach it. The writers hold sinks that point back to this object.
  VssBackupComponents.reset();
  WriterList.clear();
  CloseLog();
}

// The sink captures this, so it must not be called after the object is gone. It goes through
// WriteLineToLog and therefore drops its lines while the log is off.
TOutputString TVolumeShadowCopy::LogSink() {
  return [this](const QString &s) { WriteLineToLog(s); };
}

// Context names the method and the call and travels with the result into the error handling.
// Success codes other than S_OK must pass through here, because QuerySnapshotSet still tests for
// S_FALSE afterwards.
void TVolumeShadowCopy::Check(HRESULT hr, const char *Context) {
  CheckVssResult(hr, LogSink(), QString::fromLatin1(Context));
}

// Index selects the entry of Steps, so inserting or moving an entry there changes every call that
// follows it. Args fill the placeholders of both the translated and the English text, so a
// translation has to keep them. Flags affect the log only: bit 1 puts an empty line before the
// text, bit 2 one after it.
void TVolumeShadowCopy::ReportStep(int Index, const QList<FormatArg> &Args, int Flags) {
  if (fShowStatus) fShowStatus(SafeFormat(cvTranslate(Steps[Index]), Args));
  if (fWriteLog) {
    QString s = SafeFormat(StepLogText(Index), Args);
    if (Flags & 1) s.prepend(QStringLiteral("\r\n"));
    if (Flags & 2) s.append(QStringLiteral("\r\n"));
    WriteLineToLog(s);
  }
}

// The calls keep the order the service expects: create the object, initialise it for backup or
// restore, then set the context, then the backup state. AXmlDoc is handed to whichever
// initialisation is chosen.
void TVolumeShadowCopy::Initialize(uint32_t AContext, const QString &AXmlDoc, bool ADuringRestore) {
  WriteLineToLog(QString());
  if (!VssApiAvailable()) throw EVssError(cvTranslate(Steps[0]));
  ReportStep(1);
  Check(CreateVssBackupComponents(VssBackupComponents),
        "TVolumeShadowCopy.Initialize:CreateVssBackupComponents");
  DuringRestore = ADuringRestore;
  if (DuringRestore)
    Check(VssBackupComponents->InitializeForRestore(AXmlDoc),
          "TVolumeShadowCopy.Initialize:VssBackupComponents.InitializeForRestore");
  else
    Check(VssBackupComponents->InitializeForBackup(AXmlDoc),
          "TVolumeShadowCopy.Initialize:VssBackupComponents.InitializeForBackup");
  // The context is kept because later methods test its bits to decide whether writers take part,
  // whether the set is transportable and whether the post-snapshot phase is delayed. Zero is the
  // ordinary backup context, which needs no SetContext call.
  VssContext = AContext;
  if (VssContext != 0)
    Check(VssBackupComponents->SetContext(int32_t(VssContext)),
          "TVolumeShadowCopy.Initialize:VssBackupComponents.SetContext");
  // The first argument announces that components are selected one by one, which is what the
  // AddComponent calls later do. The copy type leaves the backup history of the writers alone.
  Check(VssBackupComponents->SetBackupState(true, false, VSS_BT_COPY, false),
        "TVolumeShadowCopy.Initialize:VssBackupComponents.SetBackupState");
  if (!DuringRestore) RemoveStaleSnapshots();
}

void TVolumeShadowCopy::RemoveStaleSnapshots() {
  QStringList removed, failed;
  // Anything but S_OK ends the cleanup without an error, so leftovers of an earlier run cannot
  // stop a new backup. Single failures are only logged.
  if (VssBackupComponents->RemoveStaleSnapshots(&removed, &failed) != S_OK) return;
  for (const QString &name : removed)
    WriteLineToLog(
        SafeFormat(QStringLiteral("- Removed shadow copy \"%s\" left by an earlier run"), {name}));
  for (const QString &f : failed)
    WriteLineToLog(SafeFormat(
        QStringLiteral("- Could not remove a shadow copy left by an earlier run: %s"), {f}));
}

// Call this before Check on the same result: once Check has raised the error, the provider's own
// text would no longer get into the log. Success codes and a missing service object are ignored.
void TVolumeShadowCopy::LogProviderError(HRESULT hr) {
  if (!FAILED(hr) || !VssBackupComponents) return;
  const QString error = VssBackupComponents->LastProviderError();
  if (!error.isEmpty()) WriteLineToLog(QStringLiteral("- Provider error: ") + error);
}

// Every asynchronous step ends here, which makes the whole sequence synchronous for the caller.
// The wait has no time limit.
void TVolumeShadowCopy::WaitAndCheckForAsyncOperation(const IVssAsyncPtr &Async) {
  WriteLineToLog(QStringLiteral("  => Waiting for the asynchronous operation to finish ..."));
  Check(Async->Wait(0xFFFFFFFF), "TVolumeShadowCopy.WaitAndCheckForAsyncOperation:Async.Wait");
  HRESULT hrReturned = S_OK;
  // Two results matter. The return value says whether the status could be read, while hrReturned
  // is the outcome of the operation itself. A wait that succeeds proves only that the operation
  // has ended, so leaving out the check on hrReturned would let a failed snapshot pass as a good
  // one.
  Check(Async->QueryStatus(&hrReturned, nullptr),
        "TVolumeShadowCopy.WaitAndCheckForAsyncOperation:Async.QueryStatus");
  LogProviderError(hrReturned);
  Check(hrReturned, "TVolumeShadowCopy.WaitAndCheckForAsyncOperation:Async.QueryStatus:hrReturned");
}

// Has to finish before InitializeWriterMetadata, which reads the count and the entries collected
// here.
void TVolumeShadowCopy::GatherWriterMetadata() {
  ReportStep(3);
  IVssAsyncPtr async;
  Check(VssBackupComponents->GatherWriterMetadata(&async),
        "TVolumeShadowCopy.GatherWriterMetadata:VssBackupComponents.GatherWriterMetadata");
  WaitAndCheckForAsyncOperation(async);
}

void TVolumeShadowCopy::InitializeWriterMetadata() {
  ReportStep(2);
  // The list is rebuilt from nothing, so a second call does not double the writers. It also
  // discards the exclusion and inclusion marks set on the old objects.
  WriterList.clear();
  uint32_t count = 0;
  Check(VssBackupComponents->GetWriterMetadataCount(&count),
        "TVolumeShadowCopy.InitializeWriterMetadata:VssBackupComponents.GetWriterMetadataCount");
  for (uint32_t i = 0; i < count; ++i) {
    VSS_ID instance;
    IVssExamineWriterMetadataPtr metadata;
    Check(VssBackupComponents->GetWriterMetadata(i, &instance, &metadata),
          "TVolumeShadowCopy.InitializeWriterMetadata:VssBackupComponents.GetWriterMetadata");
    auto writer = std::make_unique<TVssWriter>();
    // The sink is attached before Initialize so that the writer can already log while it reads its
    // metadata.
    writer->OnWriteLineToLog = LogSink();
    // The pointer is taken before the move. Moving the unique_ptr into the list changes the owner
    // but not the address, so w stays valid.
    TVssWriter *w = writer.get();
    WriterList.push_back(std::move(writer));
    w->Initialize(metadata.get());
  }
}

// Collects the states that GetWriterStatusCount and GetWriterStatus then read. It has to run again
// at each checkpoint, since the states change as the backup advances.
void TVolumeShadowCopy::GatherWriterStatus() {
  ReportStep(4);
  IVssAsyncPtr async;
  Check(VssBackupComponents->GatherWriterStatus(&async),
        "TVolumeShadowCopy.GatherWriterStatus:ssBackupComponents.GatherWriterStatus");
  WaitAndCheckForAsyncOperation(async);
}

void TVolumeShadowCopy::CreateSnapshotSet(const QStringList &AVolumeList,
                                          const QStringList *AExcludedWriterList,
                                          const QStringList *AIncludedWriterList,
                                          const QString &AOutXmlFile) {
  if (VssContext & VSS_VOLSNAP_ATTR_NO_WRITERS) return;
  // Writers are gathered and selected before the set is started, because the component choice
  // decides whose failures count later and which components the service is told about.
  GatherWriterMetadata();
  InitializeWriterMetadata();
  SelectComponentsForBackup(AVolumeList, AExcludedWriterList, AIncludedWriterList);
  // Has to come before AddToSnapshotSet, as volumes can only be added to a started set. The id it
  // yields is used again below to list just this set.
  Check(VssBackupComponents->StartSnapshotSet(&LatestSnapshotSetID),
        "TVolumeShadowCopy.CreateSnapshotSet:VssBackupComponents.StartSnapshotSet");
  ReportStep(18, {VssGuidText(LatestSnapshotSetID)});
  AddToSnapshotSet(AVolumeList);
  PrepareForBackup();
  DoSnapshotSet();
  // In this mode the method ends before the components document is written and before the listing,
  // so AOutXmlFile has no effect.
  if (VssContext & VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT) {
    WriteLineToLog(QStringLiteral("\r\nFast snapshot created. Exiting... \r\n"));
    return;
  }
  if (!AOutXmlFile.isEmpty()) SaveBackupComponentsDocument(AOutXmlFile);
  // A transportable set cannot be queried here until it has been imported. The document is saved
  // before this return because the import needs it.
  if (VssContext & VSS_VOLSNAP_ATTR_TRANSPORTABLE) return;
  WriteLineToLog(QStringLiteral("\r\nList of created shadow copies:"));
  QuerySnapshotSet(LatestSnapshotSetID);
}

// Null lists mean that nothing is excluded by name and nothing has to be verified. The empty file
// name means that no components document is written.
void TVolumeShadowCopy::CreateSnapshotSet(const QString &AVolume) {
  CreateSnapshotSet(QStringList{AVolume}, nullptr, nullptr, QString());
}

void TVolumeShadowCopy::AddToSnapshotSet(const QStringList &Volumes) {
  ReportStep(12);
  // One object takes one snapshot set.
  if (!LatestSnapshotIdList.isEmpty())
    throw Exception(QStringLiteral("ASSERTION FAILED : No empty list of latest snapshots"));
  // Each volume is combined with each source, so two volumes and three sources give six calls to
  // the service. The resulting ids may repeat: A, A, B leaves A, B in the list, in the order of
  // first appearance.
  for (const QString &volume : Volumes) {
    QString display;
    if (!VssVolumeDisplayName(volume, display)) display = QStringLiteral("??");
    WriteLineToLog(SafeFormat(QStringLiteral("- Adding volume %s [%s] to the shadow set..."),
                              {volume, display}));
    // Without sources the list holds one empty string, so the inner loop still runs once and adds
    // the volume as a whole.
    const QStringList sources = FSources.isEmpty() ? QStringList{QString()} : FSources;
    for (const QString &source : sources) {
      VSS_ID id;
      HRESULT hr;
      if (source.isEmpty()) {
        hr = VssBackupComponents->AddToSnapshotSet(volume, GUID_NULL, &id);
      } else {
        WriteLineToLog(SafeFormat(QStringLiteral("   - for \"%s\""), {source}));
        hr = VssBackupComponents->AddToSnapshotSet(volume, source, GUID_NULL, &id);
      }
      // The provider's text is fetched before the check, which may leave the method.
      LogProviderError(hr);
      Check(hr, "TVolumeShadowCopy.AddToSnapshotSet:VssBackupComponents.AddToSnapshotSet");
      // A source in a part planned already shares its snapshot.
      if (!LatestSnapshotIdList.contains(id)) LatestSnapshotIdList.append(id);
    }
  }
}

// Tells the writers that a backup is coming and waits for them. The status check at the end
// catches a writer that failed to prepare before the snapshot is taken on its data.
void TVolumeShadowCopy::PrepareForBackup() {
  ReportStep(13);
  IVssAsyncPtr async;
  Check(VssBackupComponents->PrepareForBackup(&async),
        "TVolumeShadowCopy.PrepareForBackup:VssBackupComponents.PrepareForBackup");
  WaitAndCheckForAsyncOperation(async);
  CheckSelectedWriterStatus();
}

void TVolumeShadowCopy::DoSnapshotSet() {
  ReportStep(14);
  IVssAsyncPtr async;
  Check(VssBackupComponents->DoSnapshotSet(&async),
        "TVolumeShadowCopy.DoSnapshotSet:VssBackupComponents.DoSnapshotSet");
  WaitAndCheckForAsyncOperation(async);
  // The writers have not finished their post-snapshot phase in this mode, so their states are not
  // checked.
  if (VssContext & VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT) {
    WriteLineToLog(QStringLiteral("\r\nFast DoSnapshotSet finished.\r\n"));
    return;
  }
  CheckSelectedWriterStatus();
  ReportStep(15);
  WriteLineToLog(QString());
}

// Gathers fresh states and throws if a writer that takes part in this backup has failed. Writers
// that are excluded, or that are not in WriterList, may be in a failed state without stopping the
// backup.
void TVolumeShadowCopy::CheckSelectedWriterStatus() {
  if (VssContext & VSS_VOLSNAP_ATTR_NO_WRITERS) return;
  GatherWriterStatus();
  uint32_t count = 0;
  Check(VssBackupComponents->GetWriterStatusCount(&count),
        "TVolumeShadowCopy.CheckSelectedWriterStatus:VssBackupComponents.GetWriterStatusCount");
  for (uint32_t i = 0; i < count; ++i) {
    VSS_ID instance, writerId;
    QString name;
    VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
    HRESULT failure = S_OK;
    Check(VssBackupComponents->GetWriterStatus(i, &instance, &writerId, &name, &state, &failure),
          "TVolumeShadowCopy.CheckSelectedWriterStatus:VssBackupComponents.GetWriterStatus");
    // Matching goes by instance id, because several instances can share one writer id. The
    // comparison is exact text, so InstanceId has to be kept in the form VssGuidText produces.
    bool selected = false;
    for (const auto &w : WriterList)
      if (w->InstanceId == VssGuidText(instance) && !w->IsExcluded) selected = true;
    if (!selected || !IsFailedState(state)) continue;
    if (fWriteLog)
      WriteLineToLog(SafeFormat(
          QStringLiteral("ERROR : Selected writer \"%s\" is in failed state!\r\nStatus: %d "
                         "(%s)\r\nWriter Failure code : $%.8x\r\nWriter ID : {%s}\r\nInstance ID "
                         ": {%s}"),
          {name, int(state), WriterStateText(state), uint32_t(failure), VssGuidText(writerId),
           VssGuidText(instance)}));
    // A writer can be in a failed state while its failure code is still a success value. With S_OK
    // in failure, the exception would carry a code that means success, so the non-retryable writer
    // error takes its place.
    const HRESULT code = FAILED(failure) ? failure : VSS_E_WRITERERROR_NONRETRYABLE;
    throw EOleSysError(
        SafeFormat(QStringLiteral("TVolumeShadowCopy.CheckSelectedWriterStatus: selected writer "
                                  "\"%s\" is in failed state (%s)"),
                   {name, WriterStateText(state)}),
        code);
  }
  VssBackupComponents->FreeWriterStatus();
}

void TVolumeShadowCopy::SelectComponentsForBackup(const QStringList &ShadowSourceVolumes,
                                                  const QStringList *Excluded,
                                                  const QStringList *Included) {
  // 1. Writers and components excluded by name; writers left without components.
  ReportStep(5);
  // The steps below only set IsExcluded and never clear it, and each builds on the marks of the
  // one before. Components drop out first, then parents of dropped components, then whole writers.
  // Changing the order would let a later step decide on incomplete marks.
  for (const auto &w : WriterList) {
    // The marks of the components are left as they are here. The later steps that select or reject
    // components skip the whole writer.
    if (Excluded && ListNamesWriter(*Excluded, *w)) {
      w->IsExcluded = true;
      continue;
    }
    if (Excluded) {
      for (const auto &c : w->Components) {
        if (!ListNamesComponent(*Excluded, *w, *c)) continue;
        c->IsExcluded = true;
        WriteLineToLog(SafeFormat(
            QStringLiteral(
                "- Component \"%s\" from writer \"%s\" is explicitly excluded from backup"),
            {c->FullPath, w->WriterName}));
      }
    }
    // Stays false for a writer that has no components at all, so such a writer is excluded as
    // well.
    bool anyLeft = false;
    for (const auto &c : w->Components) anyLeft = anyLeft || !c->IsExcluded;
    if (!anyLeft) {
      w->IsExcluded = true;
      WriteLineToLog(SafeFormat(
          QStringLiteral(
              "- Excluding writer \"%s\" since it has no selected components for restore."),
          {w->WriterName}));
    }
  }

  // 2. Components that need a volume outside the shadow set.
  ReportStep(6);
  for (const auto &w : WriterList) {
    WriteLineToLog(SafeFormat(QStringLiteral(" * Writer: \"%s\":"), {w->WriterName}));
    if (w->IsExcluded) {
      WriteLineToLog(QStringLiteral("  - Excluded"));
      continue;
    }
    for (const auto &c : w->Components) {
      WriteLineToLog(SafeFormat(QStringLiteral("  * Component: \"%s\":"), {c->FullPath}));
      if (c->IsExcluded) {
        WriteLineToLog(QStringLiteral("  - Excluded"));
        continue;
      }
      // Taken by reference because the cluster branch replaces the entry: from then on the
      // component holds the resolved volume name, not the mount point it came with.
      for (QString &volume : c->AffectedVolumes) {
        if (ClusterIsPathOnSharedVolume(volume)) {
          QString clusterVolume;
          ClusterGetVolumeNameForVolumeMountPoint(volume, &clusterVolume, 261);
          volume = clusterVolume;
        }
        // Compared as text apart from case, without further clean-up, so both sides must use the
        // same kind of volume name. TVssThread passes the result of GetVolumeGuidPath for this
        // reason.
        bool inSet = false;
        for (const QString &v : ShadowSourceVolumes)
          inSet = inSet || v.compare(volume, Qt::CaseInsensitive) == 0;
        if (inSet) continue;
        // One volume outside the set is enough, since the component could then be captured only in
        // part. If it needs volumes V1 and V2 and only V1 is in the set, it is excluded and V2 is
        // the one named in the log.
        c->IsExcluded = true;
        QString display;
        if (VssVolumeDisplayName(volume, display))
          WriteLineToLog(SafeFormat(QStringLiteral("    Component \"%s\" from writer \"%s\" is "
                                                   "excluded from backup (it requires \"%s\" in "
                                                   "the shadow set)"),
                                    {c->FullPath, w->WriterName, display}));
        else
          WriteLineToLog(SafeFormat(
              QStringLiteral("    Component \"%s\" from writer \"%s\" is excluded from backup"),
              {c->FullPath, w->WriterName}));
        // The verdict is final after the first volume that is not in the set, so later entries are
        // neither checked nor resolved.
        break;
      }
    }
  }

  // 3. Components with an excluded descendant.
  ReportStep(7);
  for (const auto &w : WriterList) {
    if (w->IsExcluded) continue;
    for (const auto &c : w->Components) {
      if (c->IsExcluded) continue;
      // Including a component brings its descendants along, so a parent cannot be selected when
      // one of them must stay out. If B lies under A and B was excluded for its volume, A is
      // excluded here too, while siblings of B remain available and may be selected on their own.
      for (const auto &d : w->Components) {
        if (!d->IsExcluded || !c->IsAncestorOf(*d)) continue;
        c->IsExcluded = true;
        WriteLineToLog(
            SafeFormat(QStringLiteral("- Component \"%s\" from writer \"%s\" is excluded "
                                      "from backup (it has an excluded descendent: %s)"),
                       {c->FullPath, w->WriterName, d->CompName}));
        break;
      }
    }
  }

  // 4. Writers left with nothing that can be included.
  ReportStep(8);
  for (const auto &w : WriterList) {
    if (w->IsExcluded) continue;
    bool includable = false;
    // One eligible component keeps the writer in. A writer without any is dropped, as it would
    // have nothing to add.
    for (const auto &c : w->Components) includable = includable || c->CanBeExplicitlyIncluded();
    if (!includable) {
      w->IsExcluded = true;
      WriteLineToLog(SafeFormat(
          QStringLiteral("- The writer \"%s\" is now entirely excluded from the backup:"),
          {w->WriterName}));
      WriteLineToLog(
          QStringLiteral("  (it does not contain any components that can be potentially "
                         "included in the backup)"));
      continue;
    }
    for (const auto &c : w->Components) {
      // Top-level components that are not selectable are mandatory for a writer that takes part.
      // When one of them is excluded, the writer cannot be backed up consistently and goes out as
      // a whole. An excluded selectable one does not have this effect.
      if (!c->IsTopLevel || c->IsSelectable || !c->IsExcluded) continue;
      w->IsExcluded = true;
      WriteLineToLog(SafeFormat(
          QStringLiteral("- The writer \"%s\" is now entirely excluded from the backup:"),
          {w->WriterName}));
      WriteLineToLog(SafeFormat(
          QStringLiteral(
              "  (the top-level non-selectable component \"%s\" is an excluded component)"),
          {c->FullPath}));
      break;
    }
  }

  // 5. The components to include: the highest includable ones.
  ReportStep(9);
  for (const auto &w : WriterList) {
    if (w->IsExcluded) continue;
    // If A and its child B are both eligible, only A is marked, because B comes along with it. If
    // A is not eligible and B is, then B is marked. Marking both would add the same data twice.
    for (const auto &c : w->Components)
      if (c->CanBeExplicitlyIncluded() && !HasIncludedAncestor(*w, *c, false))
        c->IsExplicitlyIncluded = true;
  }

  // 6. What the inclusion list asks for must be there.
  WriteLineToLog(QStringLiteral("Verifying explicitly specified writers/components ..."));
  // The list does not widen the selection: it only demands that what it names has been selected by
  // the steps above, and the backup is aborted otherwise. A null list demands nothing.
  if (Included) {
    for (const QString &entry : *Included) {
      // The colon tells the two kinds of entry apart, in line with NamesComponent: with one the
      // entry is a component, without one a writer.
      if (entry.contains(QLatin1Char(':')))
        VerifyIncludedComponent(entry);
      else
        VerifyIncludedWriter(entry);
    }
  }

  // 7. Tell the service.
  SelectExplicitelyIncludedComponents();
}

// Searches only writers and components that are not excluded. One that an earlier step has
// excluded is therefore reported as not found, and the log lines of that step tell why.
void TVolumeShadowCopy::VerifyIncludedComponent(const QString &Entry) {
  WriteLineToLog(SafeFormat(QStringLiteral("- Verifing component \"%s\" ..."), {Entry}));
  const TVssWriter *foundWriter = nullptr;
  const TVssComponent *found = nullptr;
  for (const auto &w : WriterList) {
    // Once something is found the remaining writers are skipped, so the first match in list order
    // counts.
    if (w->IsExcluded || found) continue;
    for (const auto &c : w->Components) {
      if (c->IsExcluded || !NamesComponent(Entry, *w, *c)) continue;
      foundWriter = w.get();
      found = c.get();
      break;
    }
  }
  if (!found) {
    WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The component \"%s\" was not found in "
                                             "the writer components list! Aborting backup ..."),
                              {Entry}));
    WriteLineToLog(QStringLiteral("- Please check the syntax of the component name."));
    FailInvalidArg();
  }
  // There are three ways to pass: a restore, which does not depend on the marks; a mark on the
  // component itself; or a mark on an ancestor that brings it along. In the last case the
  // component has no mark of its own, so testing only its own flag would reject valid entries.
  if (DuringRestore || found->IsExplicitlyIncluded ||
      HasIncludedAncestor(*foundWriter, *found, true)) {
    WriteLineToLog(SafeFormat(QStringLiteral(" - The component \"%s\" is selected"), {Entry}));
    return;
  }
  WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The component \"%s\" was not included in "
                                           "the backup! Aborting backup ..."),
                            {Entry}));
  WriteLineToLog(QStringLiteral("- Please reveiw the component/subcomponent definitions"));
  WriteLineToLog(QStringLiteral("- Also, please verify list of volumes to be shadow copied."));
  FailInvalidArg();
}

// Stricter than the selection: a writer named here must be complete. With five components of which
// one was excluded, the writer could still be backed up in part, but naming it in the list aborts
// the backup.
void TVolumeShadowCopy::VerifyIncludedWriter(const QString &Entry) {
  WriteLineToLog(SafeFormat(
      QStringLiteral("- Verifing that all components of writer \"%s\" are included in backup ..."),
      {Entry}));
  const TVssWriter *found = nullptr;
  for (const auto &w : WriterList)
    if (!found && !w->IsExcluded && NamesWriter(Entry, *w)) found = w.get();
  if (!found) {
    WriteLineToLog(SafeFormat(
        QStringLiteral("\"ERROR : The writer \\\"%s\\\" was not found! Aborting backup ..."),
        {Entry}));
    WriteLineToLog(QStringLiteral("- Please check the syntax of the writer name/id."));
    FailInvalidArg();
  }
  for (const auto &c : found->Components) {
    if (!c->IsExcluded) continue;
    // The condition only saves formatting lines that would be dropped. The failure below is raised
    // whether or not the log is on.
    if (fWriteLog) {
      WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The writer \"%s\" has components not "
                                               "included in the backup! Aborting backup ..."),
                                {Entry}));
      WriteLineToLog(SafeFormat(
          QStringLiteral("- The component \"%s\" was not included in the backup."), {c->FullPath}));
      WriteLineToLog(QStringLiteral("- Please reveiw the component/subcomponent definitions"));
      WriteLineToLog(QStringLiteral("- Also, please verify list of volumes to be shadow copied."));
    }
    FailInvalidArg();
  }
  WriteLineToLog(
      SafeFormat(QStringLiteral("  - All components from writer \"%s\" are selected"), {Entry}));
}

// Only the marked components are passed on, and their descendants follow implicitly. The ids are
// kept as text and parsed back here. QUuid turns malformed text into the null id instead of
// reporting an error.
void TVolumeShadowCopy::SelectExplicitelyIncludedComponents() {
  ReportStep(10);
  for (const auto &w : WriterList) {
    if (w->IsExcluded) continue;
    WriteLineToLog(SafeFormat(QStringLiteral(" * Writer \"%s\":"), {w->WriterName}));
    for (const auto &c : w->Components) {
      if (!c->IsExplicitlyIncluded) continue;
      WriteLineToLog(SafeFormat(QStringLiteral("  - Add component %s"), {c->FullPath}));
      Check(
          VssBackupComponents->AddComponent(QUuid(w->InstanceId), QUuid(w->WriterId), c->CompType,
                                            c->LogicalPath, c->CompName),
          "TVolumeShadowCopy.SelectExplicitelyIncludedComponents:VssBackupComponents.AddComponent");
    }
  }
}

void TVolumeShadowCopy::SaveBackupComponentsDocument(const QString &AFileName) {
  ReportStep(11);
  QString xml;
  Check(VssBackupComponents->SaveAsXML(&xml),
        "TVolumeShadowCopy.SaveBackupComponentsDocument:VssBackupComponents.SaveAsXML");
  // UTF-16LE code units, no byte-order mark, no terminating zero.
  QByteArray data;
  // Each QChar is one 16-bit unit and takes two bytes. A character outside the basic plane is two
  // units and is written as its surrogate pair.
  data.reserve(xml.size() * 2);
  for (const QChar c : xml) {
    // The low byte goes first, whatever the byte order of the machine: U+0041 is written as 41 00
    // and U+20AC as AC 20.
    data.append(char(c.unicode() & 0xFF));
    data.append(char(c.unicode() >> 8));
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit(). After a failed
  // or short write the commit is not reached, and an existing document keeps its old content.
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    throw Exception(SafeFormat(QStringLiteral("Cannot create file \"%s\". %s"),
                               {AFileName, file.errorString()}));
}

// A null id lists every snapshot the service knows, any other id only the snapshots of that set.
// The query itself always returns all of them, and the set is picked out in the loop.
void TVolumeShadowCopy::QuerySnapshotSet(const QUuid &SnapshotSetID) {
  if (SnapshotSetID.isNull())
    ReportStep(16, {}, 2);
  else
    ReportStep(17, {VssGuidText(SnapshotSetID)}, 2);
  IVssEnumObjectPtr snapshots;
  const HRESULT hr =
      VssBackupComponents->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, &snapshots);
  Check(hr, "TVolumeShadowCopy.QuerySnapshotSet:VssBackupComponents.Query");
  // S_FALSE stands for an empty result and is not an error, so it comes through Check and has to
  // be tested here.
  if (hr == S_FALSE && SnapshotSetID.isNull()) {
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies in the system\r\n"));
    return;
  }
  // Asks for one object per round. The end shows in a fetched count of zero, not in an error code.
  for (;;) {
    VSS_OBJECT_PROP prop;
    uint32_t fetched = 0;
    Check(snapshots->Next(1, &prop, &fetched),
          "TVolumeShadowCopy.QuerySnapshotSet:pIEnumSnapshots.Next");
    if (fetched == 0) break;
    if (SnapshotSetID.isNull() || prop.Obj.Snap.m_SnapshotSetId == SnapshotSetID)
      LogSnapshotProperties(prop.Obj.Snap);
    VssFreeSnapshotProperties(&prop.Obj.Snap);
  }
}

// The log is its only output, so with the log off it returns before the volume lookup and the date
// formatting.
void TVolumeShadowCopy::LogSnapshotProperties(const VSS_SNAPSHOT_PROP &Prop) {
  if (!fWriteLog) return;
  QString display;
  if (!VssVolumeDisplayName(Prop.m_pwszOriginalVolumeName, display)) display = QStringLiteral("?");
  // The creation time is converted to local time and written in the user's regional format, so
  // these lines are meant for reading and not for parsing.
  const QLocale locale = QLocale::system();
  const QDateTime created = Prop.m_tsCreationTimestamp.toLocalTime();
  const QString time = locale.toString(created.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       locale.toString(created.time(), QLocale::LongFormat);
  const int32_t a = Prop.m_lSnapshotAttributes;
  WriteLineToLog(
      SafeFormat(QStringLiteral("* SNAPSHOT ID = %s ..."), {VssGuidText(Prop.m_SnapshotId)}));
  WriteLineToLog(
      SafeFormat(QStringLiteral("   - Shadow copy Set: %s"), {VssGuidText(Prop.m_SnapshotSetId)}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original count of shadow copies = %d"),
                            {int(Prop.m_lSnapshotsCount)}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original Volume name: %s [%s]"),
                            {Prop.m_pwszOriginalVolumeName, display}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Creation Time: %s"), {time}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Shadow copy device name: %s"),
                            {Prop.m_pwszSnapshotDeviceObject}));
  WriteLineToLog(
      SafeFormat(QStringLiteral("   - Originating machine: %s"), {Prop.m_pwszOriginatingMachine}));
  WriteLineToLog(
      SafeFormat(QStringLiteral("   - Service machine: %s"), {Prop.m_pwszServiceMachine}));
  // The two exposure flags are treated as exclusive, and the local one wins. Without either flag
  // nothing about exposure is logged.
  if (a & VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY) {
    WriteLineToLog(
        SafeFormat(QStringLiteral("   - Exposed locally as: %s"), {Prop.m_pwszExposedName}));
  } else if (a & VSS_VOLSNAP_ATTR_EXPOSED_REMOTELY) {
    WriteLineToLog(
        SafeFormat(QStringLiteral("   - Exposed remotely as %s"), {Prop.m_pwszExposedName}));
    if (Prop.m_pwszExposedPath.isEmpty())
      WriteLineToLog(QStringLiteral("   - Not Exposed"));
    else
      WriteLineToLog(SafeFormat(QStringLiteral("   - Path exposed: %s"), {Prop.m_pwszExposedPath}));
  }
  WriteLineToLog(
      SafeFormat(QStringLiteral("   - Provider id: %s"), {VssGuidText(Prop.m_ProviderId)}));
  // One of the two release words is present in every case, since automatic release is the absence
  // of a flag. A persistent snapshot without automatic release, for example, yields "
  // No_Auto_Release Persistent".
  QString attributes;
  if (a & VSS_VOLSNAP_ATTR_TRANSPORTABLE) attributes += QStringLiteral(" Transportable");
  attributes += (a & VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE) ? QStringLiteral(" No_Auto_Release")
                                                       : QStringLiteral(" Auto_Release");
  if (a & VSS_VOLSNAP_ATTR_PERSISTENT) attributes += QStringLiteral(" Persistent");
  if (a & VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE) attributes += QStringLiteral(" Client_accessible");
  if (a & VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED) attributes += QStringLiteral(" Hardware");
  if (a & VSS_VOLSNAP_ATTR_NO_WRITERS) attributes += QStringLiteral(" No_Writers");
  if (a & VSS_VOLSNAP_ATTR_IMPORTED) attributes += QStringLiteral(" Imported");
  if (a & VSS_VOLSNAP_ATTR_PLEX) attributes += QStringLiteral(" Plex");
  if (a & VSS_VOLSNAP_ATTR_DIFFERENTIAL) attributes += QStringLiteral(" Differential");
  WriteLineToLog(SafeFormat(QStringLiteral("   - Attributes: %s"), {attributes}));
  WriteLineToLog(QString());
}

// Returns the device of the first id in the list, which is the only one when the whole volume was
// added once. As a side effect it stores that snapshot's live-only paths in FLastLiveOnlyPaths.
// The result is empty when nothing was added or when the set is transportable.
QString TVolumeShadowCopy::GetLastShadowDeviceName() {
  if (LatestSnapshotIdList.isEmpty() || (VssContext & VSS_VOLSNAP_ATTR_TRANSPORTABLE)) return {};
  VSS_SNAPSHOT_PROP prop;
  const HRESULT hr =
      VssBackupComponents->GetSnapshotProperties(LatestSnapshotIdList.first(), &prop);
  if (FAILED(hr)) {
    VssFreeSnapshotProperties(&prop);
    Check(hr,
          "TVolumeShadowCopy.GetLastShadowDeviceName:VssBackupComponents.GetSnapshotProperties");
  }
  // Both values are copied out before the properties are released.
  const QString device = prop.m_pwszSnapshotDeviceObject;
  FLastLiveOnlyPaths = prop.m_LiveOnlyPaths;
  VssFreeSnapshotProperties(&prop);
  return device;
}

// Gives one view per snapshot in the order of LatestSnapshotIdList: the root it stands for, its
// device and the paths that exist only live. A root can be empty, and TVssThread then puts its
// drive there.
QList<TShadowView> TVolumeShadowCopy::GetShadowViews() {
  QList<TShadowView> views;
  if (VssContext & VSS_VOLSNAP_ATTR_TRANSPORTABLE) return views;
  for (const QUuid &id : LatestSnapshotIdList) {
    VSS_SNAPSHOT_PROP prop;
    const HRESULT hr = VssBackupComponents->GetSnapshotProperties(id, &prop);
    if (FAILED(hr)) {
      VssFreeSnapshotProperties(&prop);
      Check(hr, "TVolumeShadowCopy.GetShadowViews:VssBackupComponents.GetSnapshotProperties");
    }
    views.append({prop.m_OriginalRoot, prop.m_pwszSnapshotDeviceObject, prop.m_LiveOnlyPaths});
    VssFreeSnapshotProperties(&prop);
  }
  return views;
}

void TVolumeShadowCopy::BackupComplete(bool succeeded) {
  uint32_t count = 0;
  Check(VssBackupComponents->GetWriterComponentsCount(&count),
        "TVolumeShadowCopy.BackupComplete:VssBackupComponents.GetWriterComponentsCount");
  // With no writer components in the document there is no one to notify, so the method ends
  // without calling BackupComplete on the service.
  if (count == 0) {
    WriteLineToLog(QStringLiteral("- There were no writer components in this backup"));
    return;
  }
  WriteLineToLog(
      succeeded
          ? QStringLiteral("- Mark all writers as successfully backed up ... ")
          : QStringLiteral("- Backup failed. Mark all writers as not successfully backed up ... "));
  // The results have to be recorded before BackupComplete, because that call is what passes them
  // on to the writers.
  SetBackupSucceeded(succeeded);
  ReportStep(19, {}, 1);
  IVssAsyncPtr async;
  Check(VssBackupComponents->BackupComplete(&async),
        "TVolumeShadowCopy.BackupComplete:VssBackupComponents.BackupComplete");
  WaitAndCheckForAsyncOperation(async);
  // Writers can still fail while they handle the completion, so their states are checked once
  // more.
  CheckSelectedWriterStatus();
}

// The ids, type, path and name must be the same as those given to AddComponent, as together they
// identify the component. Only marked components are reported for that reason, not the descendants
// that came along with them.
void TVolumeShadowCopy::SetBackupSucceeded(bool succeeded) {
  for (const auto &w : WriterList)
    for (const auto &c : w->Components) {
      if (!c->IsExplicitlyIncluded) continue;
      Check(VssBackupComponents->SetBackupSucceeded(QUuid(w->InstanceId), QUuid(w->WriterId),
                                                    c->CompType, c->LogicalPath, c->CompName,
                                                    succeeded),
            "TVolumeShadowCopy.SetBackupSucceeded:VssBackupComponents.SetBackupSucceeded");
    }
}

// Prints what InitializeWriterMetadata has put into WriterList and asks the service for nothing,
// so the list is empty before that call. The writers write through their own sinks.
void TVolumeShadowCopy::ListWriterMetadata(bool bListDetailedInfo) {
  WriteLineToLog(QStringLiteral("Listing writer metadata ..."));
  for (const auto &w : WriterList) w->Print(bListDetailedInfo);
}

// Does not gather the states itself: GatherWriterStatus has to run first. The states are freed at
// the end, so a second listing needs a new gathering.
void TVolumeShadowCopy::ListWriterStatus() {
  WriteLineToLog(QStringLiteral("Listing writer status ..."));
  uint32_t count = 0;
  Check(VssBackupComponents->GetWriterStatusCount(&count), "");
  WriteLineToLog(SafeFormat(QStringLiteral("- Number of writers that responded: %u"), {count}));
  for (uint32_t i = 0; i < count; ++i) {
    VSS_ID instance, writerId;
    QString name;
    VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
    HRESULT failure = S_OK;
    Check(VssBackupComponents->GetWriterStatus(i, &instance, &writerId, &name, &state, &failure),
          "TVolumeShadowCopy.ListWriterStatus:VssBackupComponents.GetWriterStatus");
    if (!fWriteLog) continue;
    WriteLineToLog(SafeFormat(
        QStringLiteral("\r\n* WRITER \"%s\"\r\n   - Status: %d (%s)\r\n   - Writer Failure code: "
                       "$%.8x (%s)\r\n   - Writer ID: %s\r\n   - Instance ID: %s"),
        {name, int(state), WriterStateText(state), uint32_t(failure), VssErrorText(failure),
         VssGuidText(writerId), VssGuidText(instance)}));
  }
  VssBackupComponents->FreeWriterStatus();
}

void TVolumeShadowCopy::GetSnapshotProperties(const QUuid &SnapshotID) {
  WriteLineToLog(SafeFormat(QStringLiteral("- Properties of shadow copy \"%s\" ..."),
                            {VssGuidText(SnapshotID)}));
  VSS_SNAPSHOT_PROP prop;
  const HRESULT hr = VssBackupComponents->GetSnapshotProperties(SnapshotID, &prop);
  // The check applies with the log off as well, so an unknown id is treated as an error even when
  // nothing would be printed.
  if (FAILED(hr)) {
    WriteLineToLog(QStringLiteral("Error while retrieving properties of shadow copy ..."));
    Check(hr, "TVolumeShadowCopy.etSnapshotProperties:VssBackupComponents.GetSnapshotProperties");
  }
  LogSnapshotProperties(prop);
  VssFreeSnapshotProperties(&prop);
}

// Type decides how Id is read, as one snapshot or as a whole set. The third argument of the
// service call declines a forced deletion.
void TVolumeShadowCopy::DeleteMatching(const QUuid &Id, VSS_OBJECT_TYPE Type, const char *Context) {
  int32_t deleted = 0;
  VSS_ID nondeleted;
  const HRESULT hr = VssBackupComponents->DeleteSnapshots(Id, Type, false, &deleted, &nondeleted);
  if (FAILED(hr)) {
    // The details come first, because Check may leave the method: the provider's text, then the
    // snapshot at which the deletion stopped.
    LogProviderError(hr);
    WriteLineToLog(QStringLiteral("Error while deleting shadow copies ..."));
    WriteLineToLog(
        SafeFormat(QStringLiteral("- Last shadow copy that could not be deleted: \"%s\""),
                   {VssGuidText(nondeleted)}));
    Check(hr, Context);
  }
}

void TVolumeShadowCopy::DeleteSnapshot(const QUuid &snapshotID) {
  WriteLineToLog(
      SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" ..."), {VssGuidText(snapshotID)}));
  DeleteMatching(snapshotID, VSS_OBJECT_SNAPSHOT,
                 "TVolumeShadowCopy.DeleteSnapshot:VssBackupComponents.DeleteSnapshots");
}

void TVolumeShadowCopy::DeleteSnapshotSet(const QUuid &snapshotSetID) {
  WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy set \"%s\" ..."),
                            {VssGuidText(snapshotSetID)}));
  DeleteMatching(snapshotSetID, VSS_OBJECT_SNAPSHOT_SET,
                 "TVolumeShadowCopy.DeleteSnapshotSet:VssBackupComponents.DeleteSnapshots");
}

namespace {
// Collects copies of all entries before anything is done with them, so callers can delete
// snapshots without changing what an open enumeration is still walking through.
QList<VSS_SNAPSHOT_PROP> AllSnapshots(IVssBackupComponents &c, const TOutputString &sink,
                                      const char *context) {
  QList<VSS_SNAPSHOT_PROP> out;
  IVssEnumObjectPtr e;
  CheckVssResult(c.Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, &e), sink,
                 QString::fromLatin1(context));
  for (;;) {
    VSS_OBJECT_PROP p;
    uint32_t fetched = 0;
    CheckVssResult(e->Next(1, &p, &fetched), sink, QString::fromLatin1(context));
    if (fetched == 0) break;
    out.append(p.Obj.Snap);
  }
  return out;
}
}  // namespace

// Works on everything the service lists, not just on the snapshots this object made.
// LatestSnapshotIdList is left as it is, and the destructor skips ids whose lookup then fails.
void TVolumeShadowCopy::DeleteAllSnapshots() {
  for (const VSS_SNAPSHOT_PROP &p :
       AllSnapshots(*VssBackupComponents, LogSink(),
                    "TVolumeShadowCopy.DeleteAllSnapshots:VssBackupComponents.Query")) {
    WriteLineToLog(SafeFormat(
        QStringLiteral("- Deleting shadow copy \"%s\" on %s from provider \"%s\" [$%.8x] ..."),
        {VssGuidText(p.m_SnapshotId), p.m_pwszOriginalVolumeName, VssGuidText(p.m_ProviderId),
         uint32_t(p.m_lSnapshotAttributes)}));
    DeleteMatching(p.m_SnapshotId, VSS_OBJECT_SNAPSHOT,
                   "TVolumeShadowCopy.DeleteAllSnapshots:VssBackupComponents.DeleteSnapshots");
  }
}

void TVolumeShadowCopy::DeleteOldestSnapshot(const QString &stringVolumeName) {
  QString volume;
  // The path may be any path on the volume. If no volume is found for it, the name stays empty, no
  // snapshot matches and the method ends with the line that there are none.
  VssVolumeOfPath(stringVolumeName, volume);
  // Points into the list below, which is const and lives until the end of the method, so the
  // pointer stays valid.
  const VSS_SNAPSHOT_PROP *oldest = nullptr;
  const QList<VSS_SNAPSHOT_PROP> all =
      AllSnapshots(*VssBackupComponents, LogSink(),
                   "TVolumeShadowCopy.DeleteOldestSnapshot:VssBackupComponents.Query");
  for (const VSS_SNAPSHOT_PROP &p : all) {
    if (volume.isEmpty() || p.m_pwszOriginalVolumeName.compare(volume, Qt::CaseInsensitive) != 0)
      continue;
    // The strict comparison keeps the earlier entry on a tie. With creation times 10:00, 09:00 and
    // 09:00 the second entry is deleted.
    if (!oldest || p.m_tsCreationTimestamp < oldest->m_tsCreationTimestamp) oldest = &p;
  }
  if (!oldest) {
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies on the system\r\n"));
    return;
  }
  WriteLineToLog(SafeFormat(
      QStringLiteral("- Deleting shadow copy \"%s\" on %s from provider \"%s\" [$%.8x] ..."),
      {VssGuidText(oldest->m_SnapshotId), oldest->m_pwszOriginalVolumeName,
       VssGuidText(oldest->m_ProviderId), uint32_t(oldest->m_lSnapshotAttributes)}));
  DeleteMatching(oldest->m_SnapshotId, VSS_OBJECT_SNAPSHOT,
                 "TVolumeShadowCopy.DeleteOldestSnapshot:VssBackupComponents.DeleteSnapshots");
}

void TVolumeShadowCopy::ExecuteCommand(const QString &Command, const QString &Param) {
  WriteLineToLog(SafeFormat(QStringLiteral("- Executing command \"%s %s\" ..."), {Command, Param}));
  QProcess process;
  process.setProgram(Command);
  // The text is split by QProcess, without a shell, so wildcards, pipes and redirections are not
  // interpreted. Double quotes keep an argument together: a "b c" becomes the two arguments a and
  // b c.
  process.setArguments(QProcess::splitCommand(Param));
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start();
  // Both waits are without a time limit, so a command that does not end blocks the calling thread.
  // The command's output goes to the output channels of this process, not to the log.
  if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
    // QProcess reports its own error kinds, so a Win32 number is chosen for the log and the
    // exception: 2 when the program could not be started, 1117 for anything else.
    const int error = process.error() == QProcess::FailedToStart ? 2 : 1117;
    WriteLineToLog(SafeFormat(QStringLiteral("\r\nERROR : Win32 call \"%s\" failed."),
                              {QStringLiteral("CreateProcess")}));
    WriteLineToLog(SafeFormat(QStringLiteral(" - GetLastError = %d"), {error}));
    WriteLineToLog(SafeFormat(QStringLiteral(" - Error text: %s"), {WindowsErrorText(error)}));
    throw Exception(SystemErrorMessage(uint32_t(error)));
  }
  // The exit code means nothing after a crash, so -1 stands in for it and the run counts as
  // failed.
  const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (code != 0) {
    WriteLineToLog(Hyphens);
    WriteLineToLog(
        SafeFormat(QStringLiteral("ERROR : Command line \"%s\" failed!. Aborting the backup ..."),
                   {Command + QLatin1Char(' ') + Param}));
    WriteLineToLog(SafeFormat(QStringLiteral("- Returned error code: %d"), {code}));
    WriteLineToLog(Hyphens);
    // The caller sees E_UNEXPECTED for any failed command. The exit code itself is found only in
    // the log.
    throw EOleSysError(VssErrorText(E_UNEXPECTED), E_UNEXPECTED);
  }
  WriteLineToLog(QStringLiteral("- Command completed."));
}

// An open log is closed and continued under the new name, because QFile must not be renamed while
// open. The old state is saved first, since CloseLog clears fWriteLog. If the new file cannot be
// opened, logging stays off.
void TVolumeShadowCopy::SetLogFileName(const QString &Name) {
  if (Name == fLogFileName) return;
  const bool wasOpen = fWriteLog;
  if (wasOpen) CloseLog();
  fLogFileName = Name;
  if (wasOpen) OpenLog();
}

// Acts only on a change, so switching on a log that is already open does not reopen it.
void TVolumeShadowCopy::SetWriteLog(bool Value) {
  if (Value && !fWriteLog) OpenLog();
  if (!Value && fWriteLog) CloseLog();
}

void TVolumeShadowCopy::OpenLog() {
  LogFile.setFileName(fLogFileName);
  // Has to be asked before the open call, which creates the file. The answer decides between
  // appending and starting anew, and whether an empty line separates this run from the previous
  // one.
  const bool existed = LogFile.exists();
  // A log that cannot be opened is not an error: fWriteLog stays false and the work goes on
  // without one.
  if (!LogFile.open(existed ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly))
    return;
  fWriteLog = true;
  if (existed) WriteLineToLog(QString());
}

void TVolumeShadowCopy::CloseLog() {
  if (LogFile.isOpen()) LogFile.close();
  fWriteLog = false;
}

void TVolumeShadowCopy::WriteLineToLog(const QString &s) {
  if (!fWriteLog) return;
  // Written as UTF-8 with its own line end, because the file is not opened in text mode. The flush
  // after each line keeps the log useful if the program ends abruptly.
  LogFile.write(s.toUtf8() + "\r\n");
  LogFile.flush();
}

// ---- TVssThread ----------------------------------------------------------------

TVssThread::TVssThread(const QString &ADrive, bool ASuspend, QThread::Priority APriority)
    : FVolumeShadowCopy(std::make_unique<TVolumeShadowCopy>()), FPriority(APriority) {
  // The drive is the mount point of the file system that holds the path.
  VolumeFacts facts;
  // When the volume cannot be determined, the given path itself serves as the drive. The trailing
  // delimiter matters, because run() compares this text with mount points put into the same form.
  if (!ADrive.isEmpty() && VolumeSystem::Current()->VolumeOf(ADrive, facts))
    FDrive = AddTrailingDelimiter(facts.MountPoint);
  else
    FDrive = AddTrailingDelimiter(ADrive);
  // Keeps the cleaned path beside the drive, for use as the source when no other is set. With
  // /home as the mount point, /home/u/x/../pics gives the drive /home/ and the path /home/u/pics.
  FPath = ADrive.isEmpty() ? FDrive : QDir::cleanPath(ADrive);
  // Has to be the last step, as run() reads both members. A caller that wants to set sources or
  // the log beforehand passes ASuspend and calls Start itself.
  if (!ASuspend) Start();
}

TVssThread::~TVssThread() {
  // Never cut short: the snapshot must be complete or not there at all.
  wait();
  // Done only after the wait, because run() works on this object. Destroying it deletes the
  // snapshots, so paths obtained from SnapshotPathOf stop being usable here.
  FVolumeShadowCopy.reset();
}

void TVssThread::Start() { start(FPriority); }

void TVssThread::run() {
  try {
    FVolumeShadowCopy->WriteLineToLog(
        SafeFormat(QStringLiteral("Starting snapshot creation for \"%s\""), {FDrive}));
    // With context 0 the writers take part and the set is neither transportable nor delayed, so
    // the device name and the views can be read below.
    FVolumeShadowCopy->Initialize(0, QString(), false);
    // The parts of the volume to hold: those of the sources on the volume,
    // else the one of the path the thread was made for.
    QStringList sources;
    // Keeps the sources that lie on this drive and drops duplicates after cleaning. For the drive
    // /home/, the sources /home/u/a/, /home/u/a and /mnt/x leave just /home/u/a.
    for (const QString &source : FSources) {
      VolumeFacts facts;
      const QString clean = QDir::cleanPath(source);
      if (VolumeSystem::Current()->VolumeOf(clean, facts) &&
          AddTrailingDelimiter(facts.MountPoint) == FDrive && !sources.contains(clean))
        sources.append(clean);
    }
    if (sources.isEmpty()) sources.append(FPath);
    // Must come before CreateSnapshotSet, which reads the sources while it adds the volume.
    FVolumeShadowCopy->SetSources(sources);
    FVolumeShadowCopy->CreateSnapshotSet(GetVolumeGuidPath(FDrive));
    FShadowDeviceName = FVolumeShadowCopy->GetLastShadowDeviceName();
    FViews = FVolumeShadowCopy->GetShadowViews();
    // An empty root would match no path sensibly, so such a view is taken to cover the whole
    // drive.
    for (TShadowView &view : FViews)
      if (view.Root.isEmpty()) view.Root = FDrive;
    // Reached only when everything above has worked, including the reading of the views. Errors
    // end in the log and not in the caller, as no exception may leave run().
    FSuccess = true;
  } catch (const Exception &e) {
    FVolumeShadowCopy->WriteLineToLog(QStringLiteral("ERROR : ") + e.Message());
  } catch (const std::exception &e) {
    FVolumeShadowCopy->WriteLineToLog(QStringLiteral("ERROR : ") + QString::fromUtf8(e.what()));
  }
  // Set after success and failure alike: it says that the run is over, while FSuccess says how it
  // ended.
  FDone = true;
}

void TVssThread::SaveBackupComponentsDocument(const QString &AFileName) {
  FVolumeShadowCopy->SaveBackupComponentsDocument(AFileName);
}

void TVssThread::WriteLineToLog(const QString &s) { FVolumeShadowCopy->WriteLineToLog(s); }

// Only reports the backup as completed and successful to the writers. The snapshots remain until
// the object is destroyed.
void TVssThread::DeleteShadowCopy() { FVolumeShadowCopy->BackupComplete(true); }

QString TVssThread::LogFileName() const { return FVolumeShadowCopy->LogFileName(); }
void TVssThread::SetLogFileName(const QString &Name) { FVolumeShadowCopy->SetLogFileName(Name); }
bool TVssThread::WriteLog() const { return FVolumeShadowCopy->WriteLog(); }
void TVssThread::SetWriteLog(bool Value) { FVolumeShadowCopy->SetWriteLog(Value); }
// The sink is called on the thread that performs the step, which is the worker thread during
// run(). A sink that updates a user interface has to pass the text on to the right thread.
void TVssThread::SetOnStatusMessage(TOutputString Sink) {
  FVolumeShadowCopy->SetOnStatusMessage(std::move(Sink));
}

// Falls back to the live path whenever there is no usable snapshot for it, so the caller always
// gets a path to work with but cannot take it for granted that it lies in a snapshot.
QString TVssThread::SnapshotPathOf(const QString &Path) const {
  if (!FSuccess || FShadowDeviceName.isEmpty()) return Path;
  // The snapshot of the innermost part that holds the path.
  const TShadowView *best = nullptr;
  const QString clean = QDir::cleanPath(Path);
  // The longest root wins. For /home/u/a.txt the roots /home/ with 6 characters and /home/u/ with
  // 8 both match, and the second is used. The cleaned forms are compared, so a trailing delimiter
  // on a root does no harm.
  for (const TShadowView &view : FViews) {
    if (view.Device.isEmpty() || !PathIsAtOrBelow(clean, QDir::cleanPath(view.Root))) continue;
    if (!best || view.Root.size() > best->Root.size()) best = &view;
  }
  if (!best) return Path;
  // The leading :: selects the free function with four parameters, which the member of the same
  // name would otherwise hide.
  return ::SnapshotPathOf(Path, best->Root, best->Device, best->LiveOnlyPaths);
}

TVssThread *CreateVssThread(const QString &ADrive, bool AllowLateSecurity) {
  // Process-wide COM security has no counterpart here: there is nothing to
  // set, so nothing can be set too late either.
  Q_UNUSED(AllowLateSecurity);
  // The thread is returned without having been started. The caller owns it, can set sources, sinks
  // and the log first, and then has to call Start.
  return new TVssThread(ADrive, true, QThread::NormalPriority);
}
