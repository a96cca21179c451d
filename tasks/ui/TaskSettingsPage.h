#pragma once

// The page "Task settings" of the task editor: the backup method (separate
// files in four layouts, zip archives in four), the backup mode (update,
// full, differential, incremental: ClearDest with the archive-bit options),
// and the groups of copy options, file processing and shadow copies.

#include <QWidget>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QStackedWidget;
class IconSpeedButton;
class TBackupForm;

class TTaskSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TTaskSettingsPage(TBackupForm *Form);

  // The method radios of DestMode (above 7: "All files into one zip
  // archive").
  void ShowBackupMethod();
  // The backup-mode box from ClearDest and the archive-bit options.
  void ShowBackupMode();
  // After DestMode changed: the sources are checked against it (a method
  // they do not suit falls back to 0, or 6 for zip archives), the backup
  // mode follows it.
  void BackupMethodChanged();
  // Visibility and enabling of the page's controls.
  void UpdateSettingsPage();
  // The radio of DestMode, 0 to 7.
  QRadioButton *MethodRadio(int DestMode) const;

  // Checks the method's page and radio and applies it, as a click would.
  void SelectMethod(int DestMode);
  void BuModeCBCloseUp(int Index);
  void bbDriveIdClick();

  QGroupBox *gbDestMode;
  QRadioButton *rbSingle, *rbZip;
  QStackedWidget *pcMethod;
  QWidget *tsSingle, *tsZip;
  QLabel *laRecomMode;
  QRadioButton *rbDrives, *rbOrigin, *rbOneDir, *rbRoot;
  QRadioButton *rbOneZip, *rbZipRoot, *rbZipDir, *rbZipOrg;
  QGroupBox *gbBackupMode;
  QLabel *laArchiveBit;
  QCheckBox *UseArchivCB, *ResArchivCB, *cbArchFile;
  QComboBox *BuModeCB;
  QGroupBox *gbOther;
  IconSpeedButton *bbDriveId;
  QGroupBox *gbProcess;
  QGroupBox *gbVss;

 private:
  void MethodPageClick(bool Zip);
  void MethodClick(int DestMode);
  void ArchiveBoxClick();
  void UpdateArchiveBoxes();

  TBackupForm *FForm;
};
