#pragma once

// The page "Task settings" of the task editor: the backup method (separate
// files in four layouts, zip archives in four), the backup mode (update,
// full, differential, incremental: ClearDest with the archive-bit options),
// and the groups of copy options ("Miscellaneous"), file processing
// (compression, encryption, the zip archive) and shadow copies.
//
// A handler writes its setting into the task; the rules of TaskOptions.h
// then bring the task to a combination the page can show, and the page is
// shown from it with every control enabled, visible or checked as the
// rules say (UpdateSettingsPage). Nothing here is kept only in a control
// except the key length chosen while encryption is off.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class IconButton;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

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
  // The rules applied to the task, then every control of the page shown
  // from it.
  void UpdateSettingsPage();
  // The enabling rules of the copy options, compression and encryption:
  // the rules applied to the task, the groups "Miscellaneous", "File
  // processing" and the shadow copies shown from it.
  void UpdateOptionStates();
  // The radio of DestMode, 0 to 7.
  QRadioButton *MethodRadio(int DestMode) const;
  // The AES key mode of a run with the password Password: 1 (AES-128) or
  // 3 (AES-256); "Automatic" by the length of the password.
  int SelectedKeyMode(const QString &Password) const;
  // MaxZipSize from a size text ("unlimited", "1.5 GB", "64 KiB"); a text
  // that does not read or a size up to 65535 bytes is refused with a box.
  void SetMaxZipSize(const QString &Text);

  // Checks the method's page and radio and applies it, as a click would.
  void SelectMethod(int DestMode);
  void BuModeCBCloseUp(int Index);
  void bbDriveIdClick();
  void DstBtnClick();
  void cbSourceDeleteClick(bool Checked);
  void TypBtnClick();
  void cbEncryptClick(bool Checked);
  void btnCryptPasswordClick();
  void cbFixPwdClick(bool Checked);
  void PhZipBtnClick();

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
  IconButton *btnCompare;
  QGroupBox *gbOther;
  QCheckBox *cbCreationTime, *cbCopySummary, *cbSourceDelete, *cbDelDir, *cbVerify, *cbCopyPerms,
      *cbAltStreams, *cbResetArcBit;
  IconSpeedButton *bbDriveId;
  QGroupBox *gbProcess;
  QWidget *pnCrypt;
  QCheckBox *cbEncrypt, *cbFixPwd;
  IconSpeedButton *btnCryptPassword;
  QWidget *paCompress;
  QCheckBox *cbCompress, *cbZipCompress;
  QLabel *lbComp;
  QListWidget *NoCompList;
  IconSpeedButton *TypBtn;
  QWidget *pnZipEnc;
  QLabel *laEncrypt;
  QRadioButton *rbEnc128, *rbEnc256, *rbEncAuto;
  QCheckBox *cbEncNames;
  QWidget *pnZip;
  QLabel *laZipName;
  QLineEdit *ZipNameEdit;
  QLabel *Label30;
  QComboBox *cbZipSize;
  IconSpeedButton *PhZipBtn;
  QGroupBox *gbVss;
  QCheckBox *cbUseVss;
  TSvgIconList *imlSettings;

 private:
  void MethodPageClick(bool Zip);
  void MethodClick(int DestMode);
  void ArchiveBoxClick();
  void UpdateArchiveBoxes();
  // A copy option box clicked: its setting, then the rules.
  void OptionBoxClick(QCheckBox *Box, bool &Setting);
  // The stored encryption value of the key-length radios (1 to 3).
  int KeyLengthValue() const;
  void ShowZipSize();
  bool FixedPasswordSet() const;

  TBackupForm *FForm;
  bool FShowing = false;  // the controls are being set from the task
};
