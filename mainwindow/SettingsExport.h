#pragma once

// Export and import of the settings file and the task files: the archive
// "CvSave.zip", meant for a removable drive. Entry 0 is the settings file
// under its file name ("Corvane.ini"); then every backup, restore, verify,
// clean-up and device task file of the task folder (not of its subfolders)
// as "Tasks/<name>", in the order of the masks.
//
// An archive is outside input: an entry's name is never a path here. A
// task entry is written into the task folder under the last part of its
// name ("/" and "\" both separate), "", "." and ".." are refused, and the
// file is made in the task folder held open, so that a link in its place is
// replaced and never followed. The settings of an archive are shown to the
// user before they take effect (PreviewSettings).

#include <QString>
#include <QStringList>

#include <memory>

class TZipRead;

inline constexpr char ExportArchiveName[] = "CvSave.zip";
inline constexpr char ExportTaskMasks[] = "*.buj;*.rsj;*.vfj;*.cuj;*.dvj";
inline constexpr char ExportTaskFolder[] = "Tasks";

struct TExportResult {
  int Count = 0;       // task files exported
  QStringList Errors;  // the message of each task file that failed
  QString ZipError;    // the error that ended the writing, empty when none
};

// Writes the archive Archive (replacing a file of that name once it is
// complete; mode 0600, as the files in it may hold stored passwords).
TExportResult ExportSettingsArchive(const QString &Archive, const QString &SettingsFile,
                                    const QString &TaskDir);

// The file name an archive entry of a task file is written under; empty
// when the name is refused.
QString ImportEntryName(const QString &EntryName);

// What the settings of an archive would change that the user should see
// before they take effect: the task folder (as stored; empty for the
// default one) and the utility programs of the utilities menu.
struct TSettingsPreview {
  QString TaskDir;
  QStringList Utilities;  // "description: program file"
};

// An archive opened for import. Every method raises EZipError.
class TSettingsImport {
 public:
  explicit TSettingsImport(const QString &Archive);
  ~TSettingsImport();

  // Entry 0 has the extension "ini" (letter case ignored).
  bool HasSettings() const;
  TSettingsPreview PreviewSettings();
  // Writes entry 0 over SettingsFile.
  void ExtractSettings(const QString &SettingsFile);
  // Every entry after the first whose name begins with "Tasks" (letter case
  // ignored) into TaskDir, replacing files of the same name; the count of
  // files written. An EZipError ends the loop: Error gets its text, and
  // the files written before stay.
  int ExtractTasks(const QString &TaskDir, QString &Error);

 private:
  std::unique_ptr<TZipRead> FZip;
};

// The text of an EZipError as the import reports it: its own error text,
// else its message.
class EZipError;
QString ZipErrorText(const EZipError &Error);
