#pragma once

// The page "Other options" of the task editor: synchronisation of the
// destination, security copies of old file versions, the mail report and
// the external programs (these groups change the task at once), and the
// list of fifteen further option pages, whose edits are taken over by
// "Apply changes" only.
//
// The mail and external-program dialogs belong to other parts of the
// program: the editor reaches them through its hooks (BackupForm.h). Without
// a hook the button that opens the dialog is disabled; the check box still
// switches off what the task has.

#include "StringUtils.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class IconButton;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

// The rows of the option list.
enum TOptionPage : int {
  opDescription,
  opSecurity,
  opLogFile,
  opLogSettings,
  opFilenames,
  opJunctions,
  opBuffer,
  opTimeout,
  opPriority,
  opSpeed,
  opTimestamp,
  opSkip,
  opScanDirs,
  opDisplay,
  opMedia,
  opCount
};

class TOtherOptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TOtherOptionsPage(TBackupForm *Form);

  // Switches synchronisation on (1 to 3, after a question while this page
  // is shown to the user) or off (0) with the controls that depend on it.
  void SetSyncMode(int Value);
  // Selects option row Index, fills its page from the task and disables
  // "Apply changes".
  void ShowOptionPage(int Index);
  // The rows of the option list, and the titles of their pages (which the
  // navigation menu uses); they differ for the power options only.
  static QStringList OptionNames();
  static QStringList OptionPageTitles();
  // The groups of synchronisation, security copies, mail and external
  // programs shown from the task, enabled as the rules say.
  void ShowOptions();
  // Takes over the page shown; false when the page refused (passwords).
  bool btnApplyClick();
  // A log mode on the page "Log settings".
  void ShowLogOptions(int LogMode);
  // The case of destination names: in the FTP settings for an FTP
  // destination, else in FnMode.
  void SetNameCaseMode(TTextChange Mode);

  void KeepBakCBClick(bool Checked);
  void KeepSyncCBClick(bool Checked);
  void BakNameBtnClick();
  void SyncNameBtnClick();
  void cbMailClick(bool Checked);
  void MailBtnClick();
  void cbExtProgClick(bool Pre, bool Checked);
  void ExtBtnClick();

  QGroupBox *gbSync;
  QComboBox *cbSync;
  QRadioButton *rbSyncBefore, *rbSyncAfter;
  QCheckBox *cbSyncRecycle;
  QGroupBox *gbSecure;
  QCheckBox *KeepBakCB, *KeepSyncCB;
  IconButton *BakNameBtn, *SyncNameBtn;
  QGroupBox *gbMail;
  QCheckBox *cbMail;
  IconButton *MailBtn;
  QGroupBox *gbExtProg;
  QCheckBox *cbPreC, *cbPostC;
  IconButton *ExtBtn;
  QGroupBox *gbOptions;
  QListWidget *lbOptions;
  QStackedWidget *pcOptions;
  IconButton *btnApply;
  TSvgIconList *imlOptions;

  // The option pages.
  QPlainTextEdit *meDesc;
  QLineEdit *edTaskPwd, *edConfPwd;
  QRadioButton *rbDefLog, *rbTaskLog;
  QLineEdit *edLogname;
  IconSpeedButton *btLogPh, *btLogReset;
  QCheckBox *cbDelLog;
  QLabel *laDirLabel, *laLogDir;
  QGroupBox *rgMode;
  QRadioButton *rbLogMode[4];
  QGroupBox *gbLogOptions;
  QCheckBox *cbWarning, *cbPrint, *cbErrSummary;
  IconSpeedButton *bbLogReset;
  QGroupBox *gbReplMode;
  QRadioButton *rbNoRepl, *rbRepl;
  QLineEdit *edReplChar;
  QGroupBox *gbChangeFilenames;
  QRadioButton *rbChgNot, *rbChgLower, *rbChgUpper;
  QCheckBox *cbIgnoreJunctions, *cbJunctions, *cbFollowJunction;
  QLabel *laBuffer;
  QSpinBox *reBuffer;
  QCheckBox *cbUseCache, *cbNoAttributes;
  IconButton *btnRestBuf;
  QSpinBox *reTimeout, *reTimeoutMax;
  QGroupBox *rgPriority;
  QRadioButton *rbPriority[5];
  QCheckBox *cbReduceLoad;
  QSpinBox *reSpeed;
  QCheckBox *cbTimestamp, *cbSkipDir, *cbScanDirs, *cbNoDisplay, *cbErrorList, *cbNoVolume;

 private:
  void BuildPages();
  void cbSyncCloseUp(int Index);
  void rbSyncClick();
  void UpdateSyncControls();
  void ShowExtProgBoxes();
  void ShowLogFilePage();
  void LogModeClick(int Index);
  void UpdateLogDirectory();
  void JunctionBoxesClick();
  void OptionsChange();
  bool ApplyTaskPassword();
  void ApplyLogFile();

  TBackupForm *FForm;
  bool FFilling = false;  // a page is being filled from the task
};
