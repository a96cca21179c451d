#pragma once

// The main window of the starter ("Start Corvane under different user
// account"): the groups of the starter edited one at a time (the shown
// group), a group started at once, a task edited in the main program as the
// group's user, the logs, the application launcher, and the desktop
// shortcuts and scheduled tasks that start groups unattended.
//
// The controls are copied into the shown group (StoreGroup) before anything
// uses the group, and filled from a group (ShowGroup) whenever another one is
// shown. A group holds no password: another account is reached through sudo
// or pkexec (StarterGroupRun.h), so the window asks for none.
//
// The questions it asks go through replaceable functions, so that the
// window can be driven without them.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class IconButton;
class TAppDialog;
class TShortcutDialog;
class TStarterFrame;
class TStarterMailDialog;
class TTaskScheduleDialog;
class TWinTaskScheduler;

class TStarterWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TStarterWindow(TStarterFrame &Frame, QWidget *parent = nullptr);
  ~TStarterWindow() override;

  // The group at AIndex becomes the shown group (nothing for a negative one).
  void ShowGroup(int AIndex);
  // The controls into the shown group (nothing when none is shown).
  void StoreGroup();
  void UpdateDelayControls();
  // The log the main program writes for a task file; empty when the file is
  // missing or the name is empty.
  QString TaskLogName(const QString &TaskFile) const;

  // The main program's command that edits TaskFile for the shown group.
  QStringList EditTaskCommand(const QString &TaskFile) const;

  // ---- The actions of the buttons (also for tests)
  void AddTasks(const QStringList &Files);
  void bbRemTaskClick();
  void MoveTask(int Delta);
  void bbNewGroupClick();
  void bbEditGroupsClick();
  void bbEditClick();
  void bbStartClick();
  void bbStartAppClick();
  void bbDesktopClick();
  void bbNewWinTaskClick();
  void bbEditWinTaskClick();
  // The program information; the help page of the window (also F1).
  void bbInfoClick();
  void bbHelpClick();
  // Stores the shown group and writes the settings file.
  void SaveAll();

  // ---- Replaceable questions
  // A text asked for (Title, Prompt, in-out Text); false: cancelled.
  std::function<bool(const QString &Title, const QString &Prompt, QString &Text)> AskText;
  std::function<bool(const QString &Text)> Confirm;
  std::function<void(const QString &Text)> ShowError;
  // The group list editor: in-out names, out the original index of every
  // entry left; false: cancelled.
  std::function<bool(QStringList &Names, QList<int> &Origins)> EditGroupList;

  // ---- Where shortcuts and scheduled tasks point
  QString DesktopDir;   // the user's desktop folder
  QString StarterPath;  // this program
  TShortcutDialog *ShortcutDialog() const { return FShortcut; }
  TTaskScheduleDialog *Wizard() const { return FWizard; }
  TAppDialog *AppDialog() const { return FAppDialog; }

  // ---- Controls
  QComboBox *cbTasks;
  QListWidget *lbTasks;
  QLineEdit *edAccount;
  QGroupBox *rgStatus;
  QButtonGroup *StatusButtons;  // ids: TStatusWindowMode
  QWidget *paStat;
  QSpinBox *reWait;
  QLineEdit *edLogDir;
  IconButton *bbLogDir;
  QCheckBox *cbRunAs;
  QCheckBox *cbSound;
  QCheckBox *cbSplash;
  QCheckBox *cbParallel;
  QCheckBox *cbDelay;
  QSpinBox *reDelay;
  QCheckBox *cbMail;
  QLabel *laVersion;
  IconButton *bbAddTask, *bbRemTask, *UpBtn, *DownBtn, *bbNewGroup, *bbEditGroups, *bbShowCvLog,
      *bbEdit, *MailBtn, *bbStart, *bbDesktop, *bbNewWinTask, *bbEditWinTask, *bbStartApp,
      *bbShowLog, *bbInfo, *bbHelp, *bbQuit;

 protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void FillGroupCombo();
  // False (with the error shown) for a name no command line can carry.
  bool AcceptableGroupName(const QString &Name);
  void ShowStatusPanel();
  void UpdateLogButton();
  void cbMailClick();
  void MailBtnClick();
  void bbShowCvLogClick();
  void bbShowLogClick();
  void SelectLogDir();
  void SelectTasks();
  // False (with the error shown) when no scheduler can be reached.
  bool SchedulerAvailable();
  // The preset option text of a new shortcut or scheduled task.
  QString PresetOptions() const;
  QString GroupNames() const;

  TStarterFrame &F;
  bool FShownOnce = false;
  TShortcutDialog *FShortcut;
  TTaskScheduleDialog *FWizard;
  TAppDialog *FAppDialog;
  TStarterMailDialog *FMailDialog;
  std::unique_ptr<TWinTaskScheduler> FScheduler;
  uint32_t FSchedulerStatus = 0;
};
