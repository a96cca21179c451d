#pragma once

// The page "Other options" of the task editor: synchronisation of the
// destination, security copies of old file versions, the mail report, the
// external programs, and the list of further option pages.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class IconButton;
class TBackupForm;

class TOtherOptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TOtherOptionsPage(TBackupForm *Form);

  // Switches synchronisation on (1 to 3, after a question while this page
  // is shown to the user) or off (0) with the controls that depend on it.
  void SetSyncMode(int Value);
  // Selects option row Index and shows its page.
  void ShowOptionPage(int Index);
  // The option rows, in the order of the list.
  static QStringList OptionNames();
  // The synchronisation group, the security-copy boxes and the before/after
  // choice from the task.
  void ShowOptions();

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

 private:
  void cbSyncCloseUp(int Index);
  void rbSyncClick();
  void UpdateSyncControls();

  TBackupForm *FForm;
};

// The option row of the log settings.
inline constexpr int LogSettingsOption = 3;
