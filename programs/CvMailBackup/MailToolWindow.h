#pragma once

// The main window of CvMailBackup ("Backup and restore Thunderbird mail
// data"): the chosen profile and the backup folder on top, the settings of
// the profile's backup task with its actions (backup, log, scheduled task,
// desktop shortcut), the restore, and the tools (moving the profile,
// showing its files). The settings are written at close.
//
// The questions it asks go through replaceable functions, so that the
// window can be driven without them.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class IconButton;
class TMailToolFrame;
class TSmtpMailer;
class TTaskScheduleDialog;
class TWinTaskScheduler;

class TMailToolWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TMailToolWindow(TMailToolFrame &Frame, QWidget *parent = nullptr);
  ~TMailToolWindow() override;

  // The start-up questions: the profile, the import into a profile without
  // accounts, the backup folder of a first start. False: the program ends.
  bool StartUp();

  // ---- The actions of the buttons (also for tests)
  void SelectProfileClick();
  void StartBackupClick();
  // The restore of the profile from the backup folder SourceDir (with
  // placeholders); true once the main program was started.
  bool RestoreProfile(const QString &SourceDir);
  void WinTaskClick();
  void BackupShortcutClick();
  void MoveClick();
  void ShowLogClick();
  // Edits the excluded files (false) or file types (true).
  void EditExcludedList(bool Types);
  // Writes the task file when it was changed, then closes.
  void QuitClick();

  // The controls into the frame's state, and back.
  void StoreControls();
  void ShowState();
  bool Changed() const { return FChanged; }

  // ---- Replaceable questions
  std::function<void(const QString &Text)> ShowError;
  std::function<void(const QString &Text)> ShowInfo;
  std::function<bool(const QString &Text)> Confirm;
  // A choice among Buttons (TSelectDialog): the index, -1 for cancel, 256
  // added when the check box (shown when Check is not empty) was checked.
  // PreSelection as TSelectDialog takes it.
  std::function<int(const QString &Title, const QString &Text, const QStringList &Buttons,
                    const QString &Check, int PreSelection)>
      SelectOption;
  // A folder: in-out Dir; HomeDir the dialog's default folder.
  std::function<bool(const QString &Title, const QString &HomeDir, QString &Dir)> SelectFolder;
  // "Multiple profiles found": in-out the profile's name.
  std::function<bool(QString &Profile)> ChooseProfile;
  // The desktop shortcut's settings (in-out name, description, options).
  std::function<bool(const QString &Caption, const QString &Task, QString &Shortcut,
                     QString &Description, QString &Options)>
      EditShortcut;

  // ---- Where shortcuts and scheduled tasks point
  QString DesktopDir;   // the user's desktop folder (empty: the real one)
  QString ProgramPath;  // this program
  TTaskScheduleDialog *Wizard() const { return FWizard; }

  // ---- Controls
  QLineEdit *leMailDir;
  QLineEdit *leBackupDir;
  QLineEdit *leProfile;
  IconButton *btDest, *btnVolume, *btnPlaceholder, *bbProfile;
  QGroupBox *gbBackup;
  QTabWidget *pcOptions;
  QCheckBox *cbCalendar;
  QCheckBox *cbNoComp;
  QGroupBox *gbEncrypt;
  QCheckBox *cbFixPwd;
  IconButton *btnCryptPassword;
  QGroupBox *rgLog;
  QRadioButton *rbLogShort, *rbLogLong;
  QCheckBox *cbSync;
  QCheckBox *cbSyncRecycle;
  QCheckBox *cbMail;
  IconButton *MailBtn;
  QComboBox *cbxStatus;
  QWidget *paWait;
  QSpinBox *reWait;
  QCheckBox *cbStatusOnTop;
  QLabel *laExcludedFiles, *laExcludedTypes;
  QListWidget *lbExcludedFiles;
  QListWidget *lbExcludedTypes;
  IconButton *bbEditFiles, *bbEditTypes;
  IconButton *bbBackup, *bbShowLog, *bbWinTask, *bbBackupShortcut;
  QGroupBox *gbRestore;
  IconButton *bbRestore;
  QGroupBox *gbTools;
  IconButton *bbMove, *bbShowFiles;
  QLabel *laProgram;
  IconButton *bbInfo, *bbHelp, *bbQuit;

 protected:
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  // The profile's folder, task names and fields after it was chosen.
  void ShowProfile();
  void ShowStatusPanel();
  void SetChanged() { FChanged = true; }
  void BackupDirChanged(const QString &Text);
  void SelectDestClick();
  void VolumeClick();
  void PlaceholderClick();
  void EncryptClick();
  void FixPwdClick();
  void CryptPasswordClick();
  void SyncClick();
  void MailClick();
  void MailBtnClick();
  void InfoClick();
  // False (with the error shown) when no scheduler can be reached.
  bool SchedulerAvailable();
  // The backup folder expanded and created; empty (with the error shown)
  // when it cannot be.
  QString PreparedBackupFolder();
  // False (with the error shown) while no task, no backup folder or a
  // profile name that no command line can carry stands in the way of an
  // unattended start.
  bool CanStartUnattended();
  // The arguments that start this program on the profile unattended.
  QString ProfileArguments(const QString &Options) const;
  // The dialog's place: below the top panel.
  QPoint DialogPos() const;

  TMailToolFrame &F;
  QWidget *FTopPanel;
  bool FChanged = false;
  QString FReTaskName, FBuTaskName, FRealDir;
  TTaskScheduleDialog *FWizard;
  std::unique_ptr<TWinTaskScheduler> FScheduler;
  std::unique_ptr<TSmtpMailer> FMailer;
  uint32_t FSchedulerStatus = 0;
};
