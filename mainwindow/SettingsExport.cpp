/*
 * Writes the settings and task files into one zip archive and reads them back. The two directions
 * agree by position: the export adds the settings file first, and the import takes entry 0 as the
 * settings and looks for tasks from entry 1 on. PreviewSettings and ExtractSettings use entry 0
 * without testing it, so HasSettings belongs before them.
 */
#include "SettingsExport.h"

#include "IniFileUtils.h"
#include "PathUtils.h"
#include "ZipUtilsRead.h"
#include "ZipUtilsWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int ZipBufferSize = 524288;

}  // namespace

QString ZipErrorText(const EZipError &Error) {
  return Error.SysErrorMsg.isEmpty() ? Error.Message() : Error.SysErrorMsg;
}

TExportResult ExportSettingsArchive(const QString &Archive, const QString &SettingsFile,
                                    const QString &TaskDir) {
  TExportResult result;
  try {
    TZipWrite zip(Archive, QFileInfo(SettingsFile).absolutePath(), 0);
    // Must stay ahead of AddFiles, or the settings would not be entry 0.
    zip.AddFile(SettingsFile, QFileInfo(SettingsFile).fileName(), true);
    zip.AddFiles(TaskDir, QLatin1String(ExportTaskMasks), QLatin1String(ExportTaskFolder),
                 result.Count, &result.Errors);
    zip.WriteDirectory();
  } catch (const EZipError &e) {
    result.ZipError = e.Message();
    // Count and Errors keep what was gathered before the failure.
    return result;
  }
  // The writer went out of scope with the try block, so its destructor has run before the mode is
  // set.
  QFile::setPermissions(Archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return result;
}

QString ImportEntryName(const QString &EntryName) {
  QString name = EntryName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // "Tasks\sub/a.buj" gives "a.buj"; "Tasks/" gives an empty name and is refused below.
  name = name.section(QLatin1Char('/'), -1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QChar(0)))
    return {};
  return name;
}

TSettingsImport::TSettingsImport(const QString &Archive)
    : FZip(std::make_unique<TZipRead>(Archive, QByteArray(), 0, ZipBufferSize)) {
  FZip->ReadDirectory();
}

TSettingsImport::~TSettingsImport() = default;

bool TSettingsImport::HasSettings() const {
  // The count is tested first because an empty archive has no entry 0 to name.
  return FZip->Directory().Count() > 0 &&
         QFileInfo(FZip->Filename(0)).suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) ==
             0;
}

TSettingsPreview TSettingsImport::PreviewSettings() {
  TSettingsPreview preview;
  // Read from a private copy: nothing takes effect before the user agrees.
  QTemporaryDir dir;
  if (!dir.isValid()) throw EZipError(QStringLiteral("%1").arg(dir.errorString()), 0);
  const QString copy = dir.filePath(QStringLiteral("import.ini"));
  FZip->ExtractToFileIn(0, dir.path(), QStringLiteral("import.ini"), false);
  const TMemIniFile ini(copy);
  preview.TaskDir = ini.ReadString(QStringLiteral("Config"), QStringLiteral("JobDir"), QString());
  const QString section = QStringLiteral("Utilities");
  const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
  for (int i = 0; i < count; ++i) {
    // Two digits are the minimum width: entry 7 is "App07", entry 100 is "App100".
    const QString value =
        ini.ReadString(section, QStringLiteral("App%1").arg(i, 2, 10, QLatin1Char('0')), {});
    if (value.isEmpty()) continue;
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    // "Edit|/usr/bin/vi" is shown as "Edit: /usr/bin/vi"; only the first bar separates.
    preview.Utilities << (bar < 0 ? value
                                  : value.left(bar) + QStringLiteral(": ") + value.mid(bar + 1));
  }
  return preview;
}

void TSettingsImport::ExtractSettings(const QString &SettingsFile) {
  FZip->ExtractToFile(0, SettingsFile, false);
}

int TSettingsImport::ExtractTasks(const QString &TaskDir, QString &Error) {
  int count = 0;
  const int entries = FZip->Directory().Count();
  for (int i = 1; i < entries; ++i) {
    const QString entry = FZip->Filename(i);
    if (!entry.startsWith(QLatin1String(ExportTaskFolder), Qt::CaseInsensitive)) continue;
    const QString name = ImportEntryName(entry);
    if (name.isEmpty()) continue;
    try {
      FZip->ExtractToFileIn(i, TaskDir, name, false);
      // Counted after the extraction, so if the third task fails the result is 2. Error is not
      // cleared on success: the caller passes it in empty.
      ++count;
    } catch (const EZipError &e) {
      Error = ZipErrorText(e);
      break;
    }
  }
  return count;
}
