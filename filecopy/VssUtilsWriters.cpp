/*
 * Turns what the shadow-copy service reports about its writers into plain objects and log text. A
 * TVssWriter reads a writer's metadata and builds its excluded-file descriptors and its
 * TVssComponent objects; each component builds descriptors for its files and collects the paths
 * and volumes they touch. Service calls that return an HRESULT go through CheckVssResult, which
 * logs a failure and throws, so the code after a call can rely on its results. The log sink must
 * be set on an object before Initialize, because it is handed down to the children there. The
 * Print methods then write the stored data to that sink.
 */
#include "VssUtilsWriters.h"

#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "VolumeInfo.h"
#include "WinDevUtils.h"

namespace {

// Pairs a result code with its message. The code is unsigned so that failure codes, which are
// negative as HRESULT, can be written and compared as plain hex values.
struct ErrorText {
  uint32_t code;
  const char *text;
};

// The texts of the shadow-copy service's own codes and a few COM codes.
const ErrorText ErrorTexts[] = {
    {0x00000000, "Operation succeeded"},
    {0x00000001, "Operation succeeded but returned \"FALSE\""},
    {0x00042309, "VSS: asynchronous operation is pending"},
    {0x0004230A, "VSS: asynchronous operation has completed"},
    {0x0004230B, "VSS: asynchronous operation has been cancelled"},
    {0x80004001, "Not implemented"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80010119,
     "Security must be initialized before any interfaces are marshalled or "
     "unmarshalled. It cannot be changed once initialized."},
    {0x8001011A,
     "No security packages are installed on this machine or the user is not logged "
     "on or there are no compatible security packages between the client and server."},
    {0x8007000E, "Ran out of memory"},
    {0x80042301, "VSS: called function was in incorrect state"},
    {0x80042302, "VSS: an unexpected error was encountered"},
    {0x80042303, "VSS: provider has already been registered"},
    {0x80042304, "VSS: provider is not registered"},
    {0x80042306, "VSS: provider had an error"},
    {0x80042307, "VSS: provider is currently in use"},
    {0x80042308, "VSS: specified object was not found"},
    {0x8004230C, "VSS: specified volume is not supported"},
    {0x8004230D, "VSS: object already exists."},
    {0x8004230E, "VSS: provider does not support the specified volume"},
    {0x8004230F, "VSS:  unexpected provider error"},
    {0x80042310, "VSS: XML document is invalid"},
    {0x80042311, "VSS: XML document is invalid"},
    {0x80042312, "VSS: maximum number of volumes reached"},
    {0x80042313, "VSS: provider timed out while flushing data"},
    {0x80042314, "VSS: provider timed out while holding writes"},
    {0x80042315, "VSS: problems while sending events to writers"},
    {0x80042316, "VSS: Another shadow copy creation is already in progress"},
    {0x80042317, "VSS: maximum number of shadow copies reached"},
    {0x80042318, "VSS: problem occurred while trying to contact writers"},
    {0x80042319, "VSS: writer did not respond to a GatherWriterStatus"},
    {0x8004231A, "VSS: writer has already successfully called the Subscribe function"},
    {0x8004231B, "VSS: provider does not support the specified shadow copy type"},
    {0x8004231D, "VSS: specified shadow copy storage association is in use"},
    {0x8004231E, "VSS: Maximum number of shadow copy storage associations already reached"},
    {0x8004231F, "VSS: Insufficient storage available"},
    {0x80042320, "VSS: No shadow copies were successfully imported"},
    {0x80042321, "VSS: Some shadow copies were not successfully imported"},
    {0x80042322, "VSS: maximum number of remote machines has been reached."},
    {0x80042323, "VSS: remote server is unavailable"},
    {0x80042324, "VSS: that does not support remote shadow-copy creation"},
    {0x80042325, "VSS: revert is currently in progress"},
    {0x80042326, "VSS: volume being reverted was lost during revert"},
    {0x80042327, "VSS: reboot is required after this operation"},
    {0x80042328, "VSS: timeout occurred while freezing a transaction manager"},
    {0x80042329, "VSS: Too much time elapsed between freezing and thawing"},
    {0x8004232A, "VSS: operation would overwrite a volume that is not explicitly selected"},
    {0x8004232B, "VSS: shadow copy ID was not found"},
    {0x8004232C, "VSS: specified volume is nested too deeply"},
    {0x8004232D, "VSS: volume is not mounted on the local host"},
    {0x8004232E, "VSS: timeout occurred while preparing a cluster shared volume"},
    {0x800423F0, "VSS: shadow-copy set contains only a subset of the volumes"},
    {0x800423F1, "VSS: resource allocation failed"},
    {0x800423F2, "VSS: timeout expired between Freeze and Thaw"},
    {0x800423F3, "VSS: writer experienced a transient error"},
    {0x800423F4, "VSS: writer experienced a non-transient error"},
    {0x800423F5, "VSS: writer experienced an error while trying to recover"},
    {0x800423F6, "VSS: break operation failed, partition identities could not be reverted"},
    {0x800423F7, "VSS: version of hardware provider does not support this operation"},
    {0x800423F8, "VSS: expected disk did not arrive in the system"},
    {0x800423F9, "VSS: expected hidden volume did not arrive in the system"},
    {0x800423FA, "VSS: expected volume did not arrive in the system"},
    {0x800423FB, "VSS: autorecovery operation failed"},
    {0x800423FC, "VSS: error processing the dynamic disks"},
    {0x800423FD, "VSS: Backup Components Document is non-transportable"},
    {0x800423FE, "VSS: MBR signature or GPT ID could not be set"},
    {0x800423FF, "VSS: LUN resynchronization operation could not be started"},
    {0x80042400, "VSS: clustered disks could not be enumerated"},
    {0x80042401, "VSS: too few disks on this computer"},
    {0x80042402, "VSS: cannot create a disk on this computer needed to restore"},
    {0x80042403, "VSS: computer needs to be restarted to finish preparing a hard disk for restore"},
    {0x80042404, "VSS: backup failed due to a missing disk for a dynamic volume"},
    {0x80042405, "VSS: Automated System Recovery failed"},
    {0x80042406, "VSS: data disk is currently set as active in BIOS."},
    {0x80042407, "VSS: disk that is set as active in BIOS is too small"},
    {0x80042408, "VSS: failed to find enough suitable disks"},
    {0x80042409, "VSS: writer status is not available"},
    {0x8004240A, "critical dynamic disk is a Virtual Hard Disk"},
    {0x80042411, "critical volume exists on a disk which cannot be backed up by ASR"},
    {0x80042412, "No disk that can be used for recovering the system disk found"},
    {0x80042413, "no fixed disk found that can be used to recreate volumes"},
    {0x80042414, "no disk found which it can use for recreating volumes"},
    {0x80042415, "Restore failed because a disk which was critical at backup is excluded"},
    {0x80042416, "active system partition is hidden"},
};

QString YesNo(bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); }

// An empty sink means that logging is off, and calling an empty function object would fail, so the
// line is dropped.
void Log(const TOutputString &sink, const QString &s) {
  if (sink) sink(s);
}

// Keeps List sorted ignoring case, without entries that differ only in case.
void AddSortedUnique(QStringList &list, const QString &s) {
  // The scan relies on the list being sorted already: the first entry greater than s marks both
  // the place to insert and the proof that no equal entry follows. With "A", "C" in the list, "b"
  // stops at index 1 and gives "A", "b", "C"; adding "B" afterwards changes nothing, so the
  // spelling that came first stays.
  qsizetype i = 0;
  while (i < list.size()) {
    const int c = list[i].compare(s, Qt::CaseInsensitive);
    if (c == 0) return;
    if (c > 0) break;
    ++i;
  }
  list.insert(i, s);
}

// Creates a descriptor, appends it to the list and fills it from fd. The list owns the object; fd
// is only passed on as a raw pointer for the length of the call.
void AddDescriptor(std::vector<std::unique_ptr<TVssFileDescriptor>> &list,
                   const std::shared_ptr<IVssWMFiledesc> &fd, _VSS_DESCRIPTOR_TYPE type,
                   const TOutputString &sink) {
  auto desc = std::make_unique<TVssFileDescriptor>();
  // The sink has to be in place before Initialize, which reports failing calls through it.
  desc->OnWriteLineToLog = sink;
  // Moving the unique_ptr into the list leaves desc empty but does not move the object, so this
  // pointer stays valid for the call below. If Initialize throws, the partly filled descriptor
  // remains in the list.
  TVssFileDescriptor *d = desc.get();
  list.push_back(std::move(desc));
  d->Initialize(fd.get(), type);
}

}  // namespace

// Finds the text for a result code: first in the table, then, for wrapped Windows error codes,
// from WindowsErrorText, else a fixed placeholder. The result is therefore not empty for an
// unknown code. The table wins, so 0x8007000E gets its own text here although it also has the form
// of a wrapped Windows error.
QString VssErrorText(HRESULT hr) {
  const uint32_t code = uint32_t(hr);
  for (const ErrorText &e : ErrorTexts)
    if (e.code == code) return QString::fromUtf8(e.text);
  // Bits 16 to 26 of an HRESULT hold the facility, and 7 is the Win32 facility, whose low 16 bits
  // are a Windows error code. For 0x80070005 the shift gives 0x8007, the mask drops the severity
  // bit and leaves 7, and error 5 is looked up. 0x80042308 gives 4 and skips this branch.
  if (((code >> 16) & 0x7FF) == 7) {
    const QString text = WindowsErrorText(code & 0xFFFF);
    if (!text.isEmpty()) return text;
  }
  return QStringLiteral("<Unknown error code>");
}

// Returns quietly on success and throws through RaiseComError on failure, whether or not there is
// a sink. Context names the call for the log and the exception.
void CheckVssResult(HRESULT hr, const TOutputString &Sink, const QString &Context) {
  // Only negative values are failures. Codes such as 0x00000001 or 0x00042309 (operation pending)
  // are positive and pass, so a caller that must tell them from 0 has to look at hr itself.
  if (hr >= 0) return;
  const QString context = Context.isEmpty() ? QStringLiteral("<unknown>") : Context;
  if (Sink) {
    Sink(SafeFormat(QStringLiteral("ERROR : COM call \"%s\" failed."), {context}));
    // The cast keeps the bit pattern, so that a negative hr is formatted as its usual eight hex
    // digits, such as $80042308.
    Sink(SafeFormat(QStringLiteral("- Returned HRESULT = $%.8x"), {uint32_t(hr)}));
    Sink(SafeFormat(QStringLiteral("- Error text: %s"), {VssErrorText(hr)}));
  }
  RaiseComError(hr, context);
}

// Always throws. The message gets the error text in brackets, and the exception also carries hr,
// so a handler can test the code without parsing the message.
void RaiseComError(HRESULT hr, const QString &Message) {
  throw EOleSysError(Message + QStringLiteral(" (") + VssErrorText(hr) + QLatin1Char(')'), hr);
}

// Works on the backslash-separated logical paths of components, whatever separator the file system
// uses. An empty path stays empty, so that joining it with a name does not produce a separator of
// its own.
QString VssAddTrailingDelimiter(const QString &Path) {
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('\\'))) return Path;
  return Path + QLatin1Char('\\');
}

// Finds the volume that holds Path. Volume is cleared first, so an old value does not survive a
// failed lookup; an empty path, an unknown volume and a volume without a GUID path all give false.
bool VssVolumeOfPath(const QString &Path, QString &Volume) {
  Volume.clear();
  if (Path.isEmpty()) return false;
  const QString path = AddTrailingDelimiter(Path);
  // For a path on a cluster shared volume the answer of the cluster call is final, success or not;
  // the ordinary lookup below is not tried after it.
  if (ClusterIsPathOnSharedVolume(path)) return ClusterGetVolumePathName(path, &Volume, 261);
  VolumeFacts facts;
  if (!VolumeSystem::Current()->VolumeOf(path, facts)) return false;
  // Going by the mount point instead of the path itself gives files in different folders of one
  // mount the same volume name, which lets the component list that volume once.
  Volume = GetVolumeGuidPath(facts.MountPoint);
  return !Volume.isEmpty();
}

// Gives a readable place for a volume: its shortest mount point, or the first of several equally
// short ones. A volume mounted at "/data" and "/srv/data" is shown as "/data". Without a mount the
// result is false and Text is left as it was.
bool VssVolumeDisplayName(const QString &VolumeName, QString &Text) {
  const QList<MountEntry> mounts = VolumeSystem::Current()->MountsOfVolume(VolumeName);
  if (mounts.isEmpty()) return false;
  // Points into mounts, which is not changed while the pointer is in use; the list is not empty
  // here, so the loop always sets it.
  const MountEntry *best = nullptr;
  for (const MountEntry &m : mounts)
    if (!best || m.MountPoint.size() < best->MountPoint.size()) best = &m;
  Text = best->MountPoint;
  return true;
}

// QUuid writes lower-case digits, so the text is raised to upper case to give ids one fixed
// spelling, with braces.
QString VssGuidText(const QUuid &Id) { return Id.toString(QUuid::WithBraces).toUpper(); }

// ---- TVssFileDescriptor ------------------------------------------------------

void TVssFileDescriptor::Initialize(IVssWMFiledesc *pFileDesc, _VSS_DESCRIPTOR_TYPE typeParam) {
  // The type comes from the caller, since it depends on which list the descriptor was taken from.
  // The four calls below throw on failure, so a later field is not read once an earlier one has
  // failed.
  fdType = typeParam;
  CheckVssResult(pFileDesc->GetPath(&path), OnWriteLineToLog,
                 QStringLiteral("TVssFileDescriptor.Initialize:pFileDesc.GetPath"));
  CheckVssResult(pFileDesc->GetFilespec(&filespec), OnWriteLineToLog,
                 QStringLiteral("TVssFileDescriptor.Initialize:pFileDesc.GetFilespec"));
  CheckVssResult(pFileDesc->GetRecursive(&isRecursive), OnWriteLineToLog,
                 QStringLiteral("TVssFileDescriptor.Initialize:pFileDesc.GetRecursive"));
  CheckVssResult(pFileDesc->GetAlternateLocation(&alternatePath), OnWriteLineToLog,
                 QStringLiteral("TVssFileDescriptor.Initialize:pFileDesc.GetAlternateLocation"));
  // With no path there is nothing to expand or to look up, so ExpandedPath and AffectedVolume keep
  // their initial values.
  if (path.isEmpty()) return;
  // Expanded completely, however long the result.
  ExpandedPath = AddTrailingDelimiter(ExpandEnvVars(path));
  // A path whose volume can't be determined, for instance because it is not on this machine,
  // stands in for the volume itself. The entry thus still appears in the component's volume list,
  // and Print marks it as not valid when no mount is found for it.
  if (!VssVolumeOfPath(ExpandedPath, AffectedVolume)) AffectedVolume = ExpandedPath;
}

void TVssFileDescriptor::Print() {
  // Without a sink there is nowhere to write, so the text is not built at all.
  if (!OnWriteLineToLog) return;
  QString type;
  switch (fdType) {
    case VSS_FDT_EXCLUDE_FILES: type = QStringLiteral("Exclude"); break;
    case VSS_FDT_FILELIST: type = QStringLiteral("File List"); break;
    case VSS_FDT_DATABASE: type = QStringLiteral("Database"); break;
    case VSS_FDT_DATABASE_LOG: type = QStringLiteral("Database Log"); break;
    default: type = QStringLiteral("Undefined"); break;
  }
  // Recursion and the alternate location are written only when they apply; a line without them
  // means not recursive and no other location.
  QString tail;
  if (isRecursive) tail += QStringLiteral(" Recursive : Yes");
  if (!alternatePath.isEmpty()) tail += QStringLiteral(" ,Alternate Location = ") + alternatePath;
  OnWriteLineToLog(SafeFormat(QStringLiteral("      - %s : Path = %s, Filespec = %s%s"),
                              {type, path, filespec, tail}));
}

// ---- TVssComponent -----------------------------------------------------------

namespace {
// Joins logical path and name into one form that starts with a backslash: "A\B" and "C" give
// "\A\B\C", and an empty logical path with "C" gives "\C". IsAncestorOf compares these texts, so
// both Initialize methods must build them here.
QString ComponentFullPath(const QString &logicalPath, const QString &name) {
  QString full = VssAddTrailingDelimiter(logicalPath) + name;
  if (!full.startsWith(QLatin1Char('\\'))) full.prepend(QLatin1Char('\\'));
  return full;
}
}  // namespace

// Fills the component from a writer's metadata, as needed for a backup. IsTopLevel is not decided
// here, because that takes the other components of the writer; TVssWriter::Initialize sets it
// afterwards.
void TVssComponent::Initialize(const QString &WriterNameParam, IVssWMComponent *pComponent) {
  WriterName = WriterNameParam;
  VSS_COMPONENTINFO info;
  CheckVssResult(pComponent->GetComponentInfo(&info), OnWriteLineToLog,
                 QStringLiteral("TVssComponent.Initialize:pComponent.GetComponentInfo"));
  CompName = info.bstrComponentName;
  LogicalPath = info.bstrLogicalPath;
  Caption = info.bstrCaption;
  CompType = info.type;
  IsSelectable = info.bSelectable;
  NotifyOnBackupComplete = info.bNotifyOnBackupComplete;
  FullPath = ComponentFullPath(LogicalPath, CompName);

  // Files, database files and log files are fetched by three different calls but end in one list,
  // in this order; the descriptor type is what tells them apart later.
  for (uint32_t i = 0; i < info.cFileCount; ++i) {
    std::shared_ptr<IVssWMFiledesc> fd;
    CheckVssResult(pComponent->GetFile(i, &fd), OnWriteLineToLog,
                   QStringLiteral("TVssComponent.Initialize:pComponent.GetFile"));
    AddDescriptor(Descriptors, fd, VSS_FDT_FILELIST, OnWriteLineToLog);
  }
  for (uint32_t i = 0; i < info.cDatabases; ++i) {
    std::shared_ptr<IVssWMFiledesc> fd;
    CheckVssResult(pComponent->GetDatabaseFile(i, &fd), OnWriteLineToLog,
                   QStringLiteral("TVssComponent.Initialize:pComponent.GetDatabaseFile"));
    AddDescriptor(Descriptors, fd, VSS_FDT_DATABASE, OnWriteLineToLog);
  }
  for (uint32_t i = 0; i < info.cLogFiles; ++i) {
    std::shared_ptr<IVssWMFiledesc> fd;
    CheckVssResult(pComponent->GetDatabaseLogFile(i, &fd), OnWriteLineToLog,
                   QStringLiteral("TVssComponent.Initialize:pComponent.GetDatabaseLogFile"));
    AddDescriptor(Descriptors, fd, VSS_FDT_DATABASE_LOG, OnWriteLineToLog);
  }
  // The counts in info bound the three loops above, so it is released only after the last of them.
  // The fields kept in the component were taken from it before.
  pComponent->FreeComponentInfo(&info);
  // Several descriptors often share a folder or volume; the sorted lists keep one entry for each,
  // ignoring case.
  for (const auto &d : Descriptors) {
    AddSortedUnique(AffectedPaths, d->ExpandedPath);
    AddSortedUnique(AffectedVolumes, d->AffectedVolume);
  }
}

// Fills the component from a saved backup document, for a restore. Only type, name and logical
// path are read: no descriptors are created, and the lists of affected paths and volumes are not
// filled.
void TVssComponent::Initialize(const QString &WriterNameParam, IVssComponent *pComponent) {
  WriterName = WriterNameParam;
  CheckVssResult(pComponent->GetComponentType(&CompType), OnWriteLineToLog,
                 QStringLiteral("TVssComponent.Initialize:pComponent.GetComponentType"));
  CheckVssResult(pComponent->GetComponentName(&CompName), OnWriteLineToLog,
                 QStringLiteral("TVssComponent.Initialize:pComponent.GetComponentName"));
  CheckVssResult(pComponent->GetLogicalPath(&LogicalPath), OnWriteLineToLog,
                 QStringLiteral("TVssComponent.Initialize:pComponent.GetLogicalPath"));
  FullPath = ComponentFullPath(LogicalPath, CompName);
}

// Gives the name of the constant for the log. Print writes the number beside it, so a type not
// listed here can still be identified.
QString TVssComponent::GetStringFromComponentType(_VSS_COMPONENT_TYPE eComponentType) {
  switch (eComponentType) {
    case VSS_CT_DATABASE: return QStringLiteral("VSS_CT_DATABASE");
    case VSS_CT_FILEGROUP: return QStringLiteral("VSS_CT_FILEGROUP");
    default: return QStringLiteral("Unknown constant");
  }
}

// Tells whether this component lies above the other one in the tree of logical paths, at any
// depth. Case is ignored.
bool TVssComponent::IsAncestorOf(const TVssComponent &descendent) const {
  // An ancestor's path is strictly shorter, so a component is not its own ancestor, nor that of
  // one with the same path. TVssWriter::Initialize relies on this when it compares each component
  // with the whole list.
  if (FullPath.size() >= descendent.FullPath.size()) return false;
  // The delimiter on both sides makes only whole names match: "\A\" begins "\A\B\" but not "\AB\",
  // although "\A" begins "\AB".
  return VssAddTrailingDelimiter(descendent.FullPath)
      .startsWith(VssAddTrailingDelimiter(FullPath), Qt::CaseInsensitive);
}

// Exclusion outweighs everything else. Otherwise a component qualifies if it is selectable or has
// no ancestor; one that is neither can't be chosen on its own.
bool TVssComponent::CanBeExplicitlyIncluded() const {
  if (IsExcluded) return false;
  return IsSelectable || IsTopLevel;
}

// Writes the component to the log, the main data as one multi-line text in a single call. Needs
// IsTopLevel to be settled, so it belongs after the writer's Initialize.
void TVssComponent::Print(bool bListDetailedInfo) {
  if (!OnWriteLineToLog) return;
  OnWriteLineToLog(SafeFormat(
      QStringLiteral("    - Component: \"%s:%s\"\r\n      - Name: \"%s\"\r\n      - Logical Path: "
                     "\"%s\"\r\n      - Full Path: \"%s\"\r\n      - Caption: \"%s\"\r\n      - "
                     "Type: %s [%d]\r\n      - Is Selectable: %s\r\n      - Is top level: "
                     "%s\r\n      - Notify on backup complete: %s"),
      {WriterName, FullPath, CompName, LogicalPath, FullPath, Caption,
       GetStringFromComponentType(CompType), int(CompType), YesNo(IsSelectable), YesNo(IsTopLevel),
       YesNo(NotifyOnBackupComplete)}));
  // The detail flag adds only the single file descriptors; the affected paths and volumes below
  // are listed either way.
  if (bListDetailedInfo) {
    OnWriteLineToLog(
        SafeFormat(QStringLiteral("      - Components (%u):"), {unsigned(Descriptors.size())}));
    for (const auto &d : Descriptors) d->Print();
  }
  OnWriteLineToLog(SafeFormat(QStringLiteral("        - Affected paths by this component (%u):"),
                              {unsigned(AffectedPaths.size())}));
  for (const QString &p : AffectedPaths)
    OnWriteLineToLog(SafeFormat(QStringLiteral("          - %s"), {p}));
  OnWriteLineToLog(SafeFormat(QStringLiteral("        - Affected volumes by this component (%u):"),
                              {unsigned(AffectedVolumes.size())}));
  // The stored volume name is looked up again at print time, to show where it is mounted now. A
  // volume without a mount is still listed, with a remark instead of the mount point.
  for (const QString &v : AffectedVolumes) {
    QString display;
    if (VssVolumeDisplayName(v, display))
      OnWriteLineToLog(SafeFormat(QStringLiteral("          - %s [%s]"), {v, display}));
    else
      OnWriteLineToLog(
          SafeFormat(QStringLiteral("          - %s [Not valid for local machine]"), {v}));
  }
}

// ---- TVssWriter --------------------------------------------------------------

void TVssWriter::Initialize(IVssExamineWriterMetadata *Metadata) {
  // Reads identity, restore method, excluded files and components, in that order. The lists are
  // appended to and not cleared, so a second call on the same object would add the entries again.
  VSS_ID instance, writer;
  QString name;
  VSS_USAGE_TYPE usage = VSS_UT_UNDEFINED;
  VSS_SOURCE_TYPE source = VSS_ST_UNDEFINED;
  CheckVssResult(Metadata->GetIdentity(&instance, &writer, &name, &usage, &source),
                 OnWriteLineToLog, QStringLiteral("TVssWriter.Initialize:Metadata.GetIdentity"));
  // The call delivers all its values together; the service, the procedure and the mapping count
  // are not kept.
  QString service, userProcedure;
  uint32_t mappings = 0;
  CheckVssResult(
      Metadata->GetRestoreMethod(&RestoreMethod, &service, &userProcedure, &WriterRestoreConditions,
                                 &RebootRequiredAfterRestore, &mappings),
      OnWriteLineToLog, QStringLiteral("TVssWriter.Initialize:Metadata.GetRestoreMethod"));
  // Must be set before the component loop, which passes the writer's name into every component.
  WriterName = name;
  WriterId = VssGuidText(writer);
  InstanceId = VssGuidText(instance);
  // Everything but VSS_WRE_NEVER counts as support, VSS_WRE_UNDEFINED included.
  supportsRestore = WriterRestoreConditions != VSS_WRE_NEVER;

  uint32_t includeFiles = 0, excludeFiles = 0, components = 0;
  CheckVssResult(Metadata->GetFileCounts(&includeFiles, &excludeFiles, &components),
                 OnWriteLineToLog, QStringLiteral("TVssWriter.Initialize:Metadata.GetFileCounts"));
  for (uint32_t i = 0; i < excludeFiles; ++i) {
    std::shared_ptr<IVssWMFiledesc> fd;
    CheckVssResult(Metadata->GetExcludeFile(i, &fd), OnWriteLineToLog,
                   QStringLiteral("TVssWriter.Initialize:Metadata.GetExcludeFile"));
    AddDescriptor(ExcludedFiles, fd, VSS_FDT_EXCLUDE_FILES, OnWriteLineToLog);
  }
  for (uint32_t i = 0; i < components; ++i) {
    std::shared_ptr<IVssWMComponent> c;
    CheckVssResult(Metadata->GetComponent(i, &c), OnWriteLineToLog,
                   QStringLiteral("TVssWriter.Initialize:Metadata.GetComponent"));
    auto comp = std::make_unique<TVssComponent>();
    comp->OnWriteLineToLog = OnWriteLineToLog;
    // As in AddDescriptor, the component joins the list before it is filled, and this pointer
    // outlives the move because the object itself stays where it is.
    TVssComponent *p = comp.get();
    Components.push_back(std::move(comp));
    p->Initialize(WriterName, c.get());
  }
  // Needs a second pass, since an ancestor may come later in the metadata than its descendant.
  // Each component starts as top level and loses that as soon as one ancestor is found: of "\A",
  // "\A\B" and "\C", only "\A\B" ends up as false.
  for (const auto &c : Components) {
    c->IsTopLevel = true;
    for (const auto &other : Components)
      if (other->IsAncestorOf(*c)) c->IsTopLevel = false;
  }
}

// Replaces the components with those recorded in a backup document. The writer's name is taken as
// it stands, so it must be set beforehand. If a call fails, the old components are already gone
// and the list holds those read up to then.
void TVssWriter::InitializeComponentsForRestore(IVssWriterComponentsExt *WriterComponents) {
  Components.clear();
  uint32_t count = 0;
  CheckVssResult(
      WriterComponents->GetComponentCount(&count), OnWriteLineToLog,
      QStringLiteral(
          "TVssWriter.InitializeComponentsForRestore:WriterComponents.GetComponentCount"));
  for (uint32_t i = 0; i < count; ++i) {
    std::shared_ptr<IVssComponent> c;
    CheckVssResult(
        WriterComponents->GetComponent(i, &c), OnWriteLineToLog,
        QStringLiteral("TVssWriter.InitializeComponentsForRestore:WriterComponents.GetComponent"));
    auto comp = std::make_unique<TVssComponent>();
    comp->OnWriteLineToLog = OnWriteLineToLog;
    // Here the component is filled before it joins the list, so one that fails to load is not
    // kept.
    comp->Initialize(WriterName, c.get());
    // Has to come before the push_back, because the move leaves comp null.
    Log(OnWriteLineToLog,
        SafeFormat(QStringLiteral("- Found component available for restore : \"%s\""),
                   {comp->FullPath}));
    Components.push_back(std::move(comp));
  }
}

// Names the restore method for the log. A value outside the known constants gives "Undefined",
// which is distinct from the name VSS_RME_UNDEFINED for the constant itself.
QString TVssWriter::GetStringFromRestoreMethod(_VSS_RESTOREMETHOD_ENUM eRestoreMethod) {
  switch (eRestoreMethod) {
    case VSS_RME_UNDEFINED: return QStringLiteral("VSS_RME_UNDEFINED");
    case VSS_RME_RESTORE_IF_NOT_THERE: return QStringLiteral("VSS_RME_RESTORE_IF_NOT_THERE");
    case VSS_RME_RESTORE_IF_CAN_REPLACE: return QStringLiteral("VSS_RME_RESTORE_IF_CAN_REPLACE");
    case VSS_RME_STOP_RESTORE_START: return QStringLiteral("VSS_RME_STOP_RESTORE_START");
    case VSS_RME_RESTORE_TO_ALTERNATE_LOCATION:
      return QStringLiteral("VSS_RME_RESTORE_TO_ALTERNATE_LOCATION");
    case VSS_RME_RESTORE_AT_REBOOT: return QStringLiteral("VSS_RME_RESTORE_AT_REBOOT");
    case VSS_RME_CUSTOM: return QStringLiteral("VSS_RME_CUSTOM");
    case VSS_RME_RESTORE_STOP_START: return QStringLiteral("VSS_RME_RESTORE_STOP_START");
    default: return QStringLiteral("Undefined");
  }
}

// Follows the same scheme as GetStringFromRestoreMethod: "Undefined" stands for a value that is
// none of the constants.
QString TVssWriter::GetStringFromRestoreConditions(_VSS_WRITERRESTORE_ENUM eRestoreEnum) {
  switch (eRestoreEnum) {
    case VSS_WRE_UNDEFINED: return QStringLiteral("VSS_WRE_UNDEFINED");
    case VSS_WRE_NEVER: return QStringLiteral("VSS_WRE_NEVER");
    case VSS_WRE_IF_REPLACE_FAILS: return QStringLiteral("VSS_WRE_IF_REPLACE_FAILS");
    case VSS_WRE_ALWAYS: return QStringLiteral("VSS_WRE_ALWAYS");
    default: return QStringLiteral("Undefined");
  }
}

// Writes the writer, then its excluded files, then its components. Descriptors and components
// write to their own sinks, handed to them when they were created, so setting another sink on the
// writer afterwards does not redirect their lines.
void TVssWriter::Print(bool bListDetailedInfo) {
  if (!OnWriteLineToLog) return;
  OnWriteLineToLog(SafeFormat(
      QStringLiteral("\r\n* WRITER \"%s\"\r\n    - WriterId   = %s\r\n    - InstanceId = %s\r\n    "
                     "- Supports restore events = %s\r\n    - Writer restore conditions = %s\r\n  "
                     "  - Restore method = %s\r\n    - Requires reboot after restore = %s\r\n"),
      {WriterName, WriterId, InstanceId, YesNo(supportsRestore),
       GetStringFromRestoreConditions(WriterRestoreConditions),
       GetStringFromRestoreMethod(RestoreMethod), YesNo(RebootRequiredAfterRestore)}));
  OnWriteLineToLog(
      SafeFormat(QStringLiteral("    - Excluded files (%u):"), {unsigned(ExcludedFiles.size())}));
  // Excluded files are listed whatever the flag says; bListDetailedInfo only affects how much each
  // component writes.
  for (const auto &d : ExcludedFiles) d->Print();
  for (const auto &c : Components) c->Print(bListDetailedInfo);
}
