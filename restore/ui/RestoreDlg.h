#pragma once

// The restore window: sets up a restore task, loads and saves it as a
// ".rsj" file and starts it. Between uses it keeps its own settings; while
// a task file is loaded they are parked and come back when the window
// closes.

#include "BackupConsts.h"
#include "RestoreTask.h"
#include "ToolTaskWindow.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QAction;
class QKeyEvent;
class QSpinBox;
class QStackedWidget;
class TFileAgeBox;

class TRestoreDialog : public TTaskFileWindow {
  Q_OBJECT
 public:
  explicit TRestoreDialog(QWidget *parent = nullptr);
  ~TRestoreDialog() override;

  // The file system of a location; the tests put their own in.
  std::function<TFileSystem(const QString &Path)> FileSystemOf;
  // The FTP settings of the location; false when cancelled.
  std::function<bool(TFtpParams &Params)> EditFtp;
  // Asks for a text (the drive identifier); false when cancelled.
  std::function<bool(const QString &Title, const QString &Desc, QString &Text)> EditText;
  // Chooses a task file to load (empty: cancelled).
  std::function<QString(const QString &Proposal)> ChooseLoadFile;
  // A Yes/No question: mrYes or mrNo.
  std::function<int(const QString &Text)> AskYesNo;
  // The fixed password of the task ("Use fixed password"); false when cancelled.
  std::function<bool(QString &Password)> EditPassword;
  // The mail report of the task, titled Title; false when cancelled.
  std::function<bool(const QString &Title, TMailData &Data, TMailMode &Mode)> EditMail;
  // The account for a network location (Hint names it); false when cancelled.
  std::function<bool(const QString &Hint, QString &Account, QString &Password)> EditAccount;
  // The other form of a location: volume label instead of mount point and
  // back; empty when there is none (the reason was shown).
  std::function<QString(const QString &Path)> ToggleVolume;

  // --- what the host program offers; unset: the button is not offered ---
  // The log settings of the task: with WithLogName also its own log file.
  std::function<bool(bool WithLogName, qint32 &LogMode, QString &LogName)> EditLogSettings;
  // Shows a log file in the program's log viewer.
  std::function<void(const QString &LogFile)> ShowLogFile;
  // The scheduled-task wizard for a new task that runs the restore task file.
  std::function<void(const QString &TaskFile)> ScheduleTask;
  // The program's version box.
  std::function<void()> ShowVersion;

  // The program settings file: the window's own settings (section
  // "Restore") and the histories of locations ("RSource") and restore
  // directories ("RDestination"). They are read from IniName, or from the
  // default settings of the program folder while IniName does not exist.
  void Init(const QString &IniName);
  // Writes them to the settings file (nothing without one); false after the
  // error was shown. The own settings are written even while a task is
  // loaded. Also done when the window is destroyed.
  bool SaveToIni();
  // No settings file any more: nothing is written again.
  void ForgetSettingsFile() { FIniName.clear(); }
  QString SettingsFile() const { return FIniName; }
  // The last location of the settings (the folder dialogs start there).
  QString LastSource() const { return FLastSource; }

  // The controls as one task, and back.
  TRestoreTask Task() const;
  void SetTask(const TRestoreTask &ATask);

  void SetRestoreMode(TRestoreLayout Value, bool NoChange);
  void SetSourceKind(bool Ftp);
  void SetAgeMode(TRestoreAge Value, bool NoChange);
  void UpdateOptionStates();
  // The radio button "FTP server directory" (true) or "Local or network
  // directory": choosing FTP asks for its settings first (cancelled: stays
  // local); the archive bit is reset for FTP locations.
  void ChooseSourceKind(bool Ftp);
  // The button of the drive identifier: "?" is appended when missing.
  void EditDriveId();

  // Reads a task file (the own settings are parked first); false with the
  // error shown when it cannot be read.
  bool LoadTaskFile(const QString &FileName);
  // The load button: asks to save changes first, then chooses a file.
  void LoadTask();
  // The button "Scheduled tasks": the current task (saved first) or a
  // chosen task file goes to the scheduled-task wizard.
  void ScheduleCurrentTask();
  // The start button: checks the location and restore directory, puts both
  // into their histories and runs the task; false when it did not run.
  bool StartShownTask();
  // The source button: the FTP settings, an archive or a folder.
  void SelectSource();
  // The items of the menu of the location.
  void ToggleSourceVolume();
  void EditSourceAccount();
  // "Send mail" ticked or unticked, and its "Edit" button.
  void MailChecked(bool Checked);
  void EditMailSettings();
  // A new task set up from the backup task BuTask (the own settings are
  // parked first); closing asks whether to save it.
  void SetNewTask(const TRestoreTask &ATask, const QString &BuTask);
  bool SaveTaskFile(const QString &FileName) override;
  // "Restore files from backup", with the task file's name.
  void SetCaption(const QString &TaskFile) override;

  // Runs the task shown (the start button); unset: the button is disabled.
  std::function<void(TRestoreDialog &Dialog)> StartTask;

  // --- controls ---
  QRadioButton *rbSeparate, *rbZipPerDir, *rbSingleZip;
  QRadioButton *rbLocal, *rbFtp;
  QComboBox *cbSource;
  QLineEdit *edtFtp;
  QPushButton *btSource;
  QRadioButton *rbtOrigin, *rbtSelect;
  QComboBox *cbDest;
  QPushButton *btDest, *bbtDriveId;
  QLabel *lbUncompress;
  QCheckBox *cbGz, *cbZip, *cbNoDecrypt, *cbEmptyDirs, *cbResetArchive, *cbSync;
  QCheckBox *cbCreationTime, *cbPermissions, *cbSummaries, *cbJunctions, *cbStreams;
  TFileAgeBox *gbAge;
  QRadioButton *rbAll, *rbOlder, *rbNewer, *rbBefore, *rbSince, *rbOnDate;
  QStackedWidget *pcAge;
  QSpinBox *reCount;
  QComboBox *cbTimeUnits;
  QDateEdit *dpDate;
  QLabel *FilterText;
  QPushButton *FilterBtn;
  QRadioButton *rbOwAll, *rbOwOlder, *rbOwNone;
  QPushButton *btnTimeSettings;
  QGroupBox *gbBakFiles;
  QLabel *laBakSec, *lasyncSec;
  QPushButton *btnBakCopies;
  QPushButton *bbtStart, *btLoad, *btSaveAs, *btClose;
  QPushButton *bbPassword, *btnSchedule, *btnVersion;
  QPushButton *btnTools;  // opens pmDest
  QMenu *pmDest;
  QAction *itAccount, *itVolume;
  QLabel *lbProt;
  QPushButton *bbtShowLog, *btnLog;
  QCheckBox *cbMail;
  QPushButton *btnMail;

 protected:
  void showEvent(QShowEvent *Event) override;
  void ParkOwnSettings() override { ROptions = Task(); }
  // What a task brings along does not carry over to the own settings.
  void PutBackOwnSettings() override;
  // The fixed password is never kept past a close.
  void Closed() override { FTask.DefPwd.clear(); }

 private:
  // The dialogs and questions the window asks through its hooks (a test
  // sets its own after construction).
  void InstallDefaultHooks();
  // The boxes "Restore from", "Restore to" and "Restore of" into Top.
  void BuildPlaces(QGridLayout *Top);
  // The age, filter, overwrite, security-copy, log and mail boxes and the
  // buttons into Top, each choice with its default.
  void BuildOptions(QGridLayout *Top);
  // A change through the window marks the task changed.
  void ConnectControls();
  void ShowSecCopyState();
  void ShowFilter();
  void ShowPasswordState();
  void ShowLogMode();
  void ShowMailState();
  bool RunMailDialog();
  void UpdateHostButtons();
  QString TaskTitle() const;
  // The own settings: those shown, or the parked ones while a task is loaded.
  TRestoreTask OwnSettings() const;

  TRestoreTask FTask;     // what the controls do not hold
  TRestoreTask ROptions;  // the parked own settings
  QString FIniName;
  QString FLastSource;
};

using TRestoreForm = TRestoreDialog;
