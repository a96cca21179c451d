#pragma once

// The "whole directory" source page of the restore program: the name
// filter shared with the schedule page, the subfolder boxes, the treatment
// of security copies (ignore, exclude, or include the newest version up to
// a day), the preview of what a restore would take, and the restore itself
// (TDirectoryRestore on the run's copy of one file).

#include "CvRestoreRun.h"
#include "DirectoryRestore.h"
#include "DirectoryRestoreScan.h"
#include "TextFilter.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMemIniFile;

// The counts of a restore for the closing summary; Done false when it ended
// before anything was written (a missing source, a "No" to a question).
struct TDirectoryRunResult {
  bool Done = false;
  int Restored = 0;
  int Examined = 0;
  int Errors = 0;
};

// A day in section "Config" of the settings file, kept as a whole day
// number (days since 1899-12-30); today when the key is missing.
QDate SettingsDate(const TMemIniFile &Ini, const QString &Key);
void WriteSettingsDate(TMemIniFile &Ini, const QString &Key, const QDate &Date);

// "All files", "only %s" or "all except %s" for the filter's text.
QString FilterDescription(const TTextFilter &Filter);

// What both source pages ask of the program; the defaults show the suite's
// dialogs.
struct TSourcePageHooks {
  std::function<void(const QString &Text)> ShowError;
  std::function<bool(const QString &Text)> Confirm;
  // A password question with a Skip button.
  std::function<TPasswordAnswer(const QString &Prompt, QByteArray &Password)> AskPasswordSkip;
  // Status of the restore (the frame's file name and count labels).
  std::function<void(const QString &Name)> ShowFileName;
  std::function<void(int Done, int Total)> ShowRestoreCount;
  // The frame's source folder and unpack boxes, for the preview buttons.
  std::function<QString()> SourceFolder;
  std::function<TRestoreRunOptions()> UnpackOptions;

  // The defaults, placed at Anchor.
  void SetDefaults(QWidget *Anchor);
};

class TDirectoryPage : public QWidget, public TSourcePageHooks {
  Q_OBJECT
 public:
  explicit TDirectoryPage(QWidget *Parent = nullptr);

  // The program's one name filter, also used by the schedule page.
  TTextFilter FileFilter{true};

  // Edits FileFilter; true on OK.
  std::function<bool(TTextFilter &Filter)> EditFilter;
  std::function<void(const QString &Title, const QString &Base, const QString &Hint, bool NotEmpty,
                     const TPreviewLines &Lines)>
      ShowPreview;

  // Section "Config": "SubDirs", "EmptyDirs", "BakCopies", "BakSuffix",
  // "BakDate", "FilterMode", "Filter".
  void ReadSettings(const TMemIniFile &Ini);
  void WriteSettings(TMemIniFile &Ini) const;

  void SetBakMode(qint32 Mode);
  qint32 BakMode() const { return FBakMode; }
  // The filter texts of this page (and, through FilterChanged, the
  // schedule page's).
  void ShowFilterText();
  // The source folder changed: the subfolder box and the security copies
  // are offered only for a folder, not for a place inside a zip archive.
  void SourceChanged(const QString &Folder);
  // The options of a scan as the controls set them.
  TDirectoryScanOptions ScanOptions(const TRestoreRunOptions &Unpack) const;

  // The preview of what a restore of Folder would take.
  void PreviewDirectory(const QString &Folder, const TRestoreRunOptions &Unpack);
  // Restores Folder into Run.Target() (the run is begun and finished by
  // the caller, who shows the summary).
  TDirectoryRunResult RestoreWholeDirectory(TRestoreRun &Run, const QString &Folder);

  QLineEdit *edDFileFilter;
  QPushButton *bbDFilter;
  QLabel *lbDRegular;
  QCheckBox *cbSubdirs;
  QCheckBox *cbEmptyDirs;
  QGroupBox *gbBakFiles;
  QRadioButton *rbBakIgnore;
  QRadioButton *rbBakExclude;
  QRadioButton *rbBakUse;
  QLineEdit *edtBakSuffix;
  QPushButton *bbResetSuffix;
  QDateEdit *dtpBakDate;
  QPushButton *bbBakToday;
  QPushButton *bbPreviewDir;

 signals:
  void FilterChanged();

 public:
  void bbFilterClick();

 private:
  // Checks Folder; false (after the error box) when it cannot be used.
  bool CheckFolder(const QString &Folder);

  qint32 FBakMode = bmIgnore;
};
