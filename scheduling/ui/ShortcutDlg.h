#pragma once

// The starter's options dialog: which backup groups a starter job runs and
// with which run options (StarterRunOptions.h). CvStarter creates its
// shortcuts and scheduled tasks through it, and the scheduled-task wizard
// edits an existing starter job with it.

#include "DialogParts.h"
#include "StarterRunOptions.h"

#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class IconButton;
class TSvgIconList;

class TShortcutDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TShortcutDialog(QWidget *parent = nullptr);

  // ATitle: window title; ACaption: the name field's label (an empty one
  // hides the name); AShowLock: offer "Lock screen during backup";
  // ConfigList: the comma text of the groups; AName and CmdLine are read
  // into the dialog and, on OK, returned (the command line rebuilt);
  // APrompt: the OK button's caption ("OK" when empty).
  bool Execute(const QString &ATitle, const QString &ACaption, bool AShowLock,
               const QString &ConfigList, QString &AName, QString &CmdLine, const QString &APrompt);

  // The command line read into the controls, and the options of the
  // controls (ParseStarterOptions, BuildStarterOptions).
  void ParseStarterOptions(const QString &CmdLine);
  QString BuildStarterOptions() const;
  TStarterRunOptions Options() const;

  QListWidget *lbConfigs;
  QGroupBox *rgAction;
  QButtonGroup *ActionButtons;  // ids: TStarterAction
  QCheckBox *cbTerm;
  QLabel *laName;
  QLineEdit *edName;
  QCheckBox *cbWritelog;
  QCheckBox *cbLockScreen;
  QLabel *lbIniPath;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

  int FActErr = 0;
  QString FIniPath;

 public slots:
  void done(int r) override;

 private:
  void ActionChanged();
};

using TStarterOptionsDialog = TShortcutDialog;
