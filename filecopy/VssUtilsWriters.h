#pragma once

// The writers of the shadow-copy service and their components as a small
// object model (built from the gathered writer metadata, selected for the
// backup by TVolumeShadowCopy), and the check that every shadow-copy call
// goes through: its log lines and its exception.
//
// Writer component paths are the service's logical paths and use "\"
// (VssAddTrailingDelimiter); file paths of descriptors are native paths.

#include "Exception.h"
#include "OleSysError.h"
#include "VssAPI.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

// The sink for log lines; empty means that nothing is logged.
using TOutputString = std::function<void(const QString &)>;
using TGuidList = QList<QUuid>;

enum _VSS_DESCRIPTOR_TYPE {
  VSS_FDT_UNDEFINED = 0,
  VSS_FDT_EXCLUDE_FILES = 1,
  VSS_FDT_FILELIST = 2,
  VSS_FDT_DATABASE = 3,
  VSS_FDT_DATABASE_LOG = 4,
};

// The text of a shadow-copy result code; for other codes of facility 7 the
// system's text of the Windows error, else "<Unknown error code>".
QString VssErrorText(HRESULT hr);

// Nothing for a result that is not negative. Otherwise three lines to Sink
// (when set): the failed call, the HRESULT, its text; then RaiseComError.
void CheckVssResult(HRESULT hr, const TOutputString &Sink, const QString &Context);
// Raises EOleSysError(Message + " (" + VssErrorText + ")", hr).
[[noreturn]] void RaiseComError(HRESULT hr, const QString &Message);

// The path with one trailing "\"; an empty path stays empty.
QString VssAddTrailingDelimiter(const QString &Path);
// The volume name of the volume that holds Path.
bool VssVolumeOfPath(const QString &Path, QString &Volume);
// The shortest mount path of a volume (the first of equal length).
bool VssVolumeDisplayName(const QString &VolumeName, QString &Text);

// A GUID as the service writes it: upper case, in braces.
QString VssGuidText(const QUuid &Id);

class TVssFileDescriptor {
 public:
  TVssFileDescriptor() = default;
  void Initialize(IVssWMFiledesc *pFileDesc, _VSS_DESCRIPTOR_TYPE typeParam);
  void Print();

  QString path;           // as the writer reports it (may hold %VARIABLES%)
  QString filespec;       // the file pattern (wildcards)
  QString alternatePath;  // empty when none
  bool isRecursive = false;
  TOutputString OnWriteLineToLog;
  _VSS_DESCRIPTOR_TYPE fdType = VSS_FDT_UNDEFINED;
  QString ExpandedPath;    // path with variables expanded and a trailing separator
  QString AffectedVolume;  // the volume of ExpandedPath, else ExpandedPath itself
};

class TVssComponent {
 public:
  TVssComponent() = default;
  // For a backup, from the writer's metadata.
  void Initialize(const QString &WriterNameParam, IVssWMComponent *pComponent);
  // For a restore, from the backup components document.
  void Initialize(const QString &WriterNameParam, IVssComponent *pComponent);
  void Print(bool bListDetailedInfo);
  static QString GetStringFromComponentType(_VSS_COMPONENT_TYPE eComponentType);
  bool IsAncestorOf(const TVssComponent &descendent) const;
  bool CanBeExplicitlyIncluded() const;

  _VSS_COMPONENT_TYPE CompType = VSS_CT_UNDEFINED;
  bool IsSelectable = false;
  bool NotifyOnBackupComplete = false;
  bool IsTopLevel = false;
  bool IsExcluded = false;
  bool IsExplicitlyIncluded = false;
  QString FullPath;  // "\" + logical path + "\" + name
  QString CompName, LogicalPath, WriterName, Caption;
  std::vector<std::unique_ptr<TVssFileDescriptor>> Descriptors;
  QStringList AffectedPaths;    // sorted, no duplicates ignoring case
  QStringList AffectedVolumes;  // sorted, no duplicates ignoring case
  TOutputString OnWriteLineToLog;
};

class TVssWriter {
 public:
  TVssWriter() = default;
  void Initialize(IVssExamineWriterMetadata *Metadata);
  void InitializeComponentsForRestore(IVssWriterComponentsExt *WriterComponents);
  void Print(bool bListDetailedInfo);
  static QString GetStringFromRestoreMethod(_VSS_RESTOREMETHOD_ENUM eRestoreMethod);
  static QString GetStringFromRestoreConditions(_VSS_WRITERRESTORE_ENUM eRestoreEnum);

  bool IsExcluded = false;
  bool supportsRestore = false;
  bool RebootRequiredAfterRestore = false;
  _VSS_RESTOREMETHOD_ENUM RestoreMethod = VSS_RME_UNDEFINED;
  _VSS_WRITERRESTORE_ENUM WriterRestoreConditions = VSS_WRE_UNDEFINED;
  std::vector<std::unique_ptr<TVssFileDescriptor>> ExcludedFiles;
  std::vector<std::unique_ptr<TVssComponent>> Components;
  QString InstanceId, WriterId;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  QString WriterName;
  TOutputString OnWriteLineToLog;
};
