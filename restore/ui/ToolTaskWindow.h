#pragma once

// The windows that edit one kind of task file (restore, verify, clean-up).
// Each is the editor of a task file and the holder of the task it runs;
// between uses it keeps its own settings (in the program's settings file),
// and while a task file is loaded it parks them and puts them back when it
// closes.
//
// TTaskFileWindow is what all of them share: the edit status with the Save
// button and the question whether to save, Save and Save as, the parked own
// settings put back at every close, and F1/F11. TToolTaskWindow adds what
// the verify and clean-up windows share beyond that: Load, the
// scheduled-task button, the log and mail settings of the task, and the
// tools menu with the network account and the volume-name form of the
// location.

#include "BackupConsts.h"
#include "CvUtils.h"
#include "FilterDlg.h"
#include "FtpSettings.h"
#include "MailSettings.h"
#include "ScheduledJobs.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>

#include <functional>

class QCheckBox;
class QComboBox;
class QLayout;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TMemIniFile;

// The texts and kind of one window.
struct TToolWindowKind {
  const char *Caption;       // "Verify backed-up files"
  const char *LoadTitle;     // "Load verify task"
  const char *SaveTitle;     // "Save verify task"
  const char *Filter;        // "Verify tasks|*.%s"
  const char *Extension;     // "vfj"
  const char *MailTask;      // "Verify task"
  const char *AccountTitle;  // "Verify files"
  TCvAction Action;          // of the scheduled task
  const char *HelpTopic;
  TAction SecCopyAction;  // what the security-copy dialog is opened for
};

// The task's settings that every tool task has, as the window shows them.
struct TToolCommon {
  qint32 &ProtMode;
  QString &TaskLogName;
  TMailMode &MailMode;
  TMailData &MailData;
  QString &UserAccount;
  QString &UserPwd;
};

// "Directories with prefix "x"" and "Files with suffix "y"", one line
// each for the kinds in the selection, or "none".
QString SecCopyText(const TSecSettings &Sec);
// The folder selection for a location: starts at the nearest existing
// folder of Text (a volume-label path resolved first) and gives the choice
// back in the volume-label form when Text had it. False when cancelled.
bool SelectLocationFolder(const QString &Title, QString &Text);

// A radio button added to Layout.
QRadioButton *AddRadio(const QString &Text, QLayout *Layout, QWidget *Parent);
// "?" appended to a drive identifier that has none.
QString WithDriveMark(QString Id);

// The frame of a window that edits a task file.
class TTaskFileWindow : public QDialog {
  Q_OBJECT
 public:
  // SaveTitle: the title of the save dialog ("Save restore task"), also the
  // question when a changed task has no file yet; HelpTopic: the F1 page;
  // Filter: the name of the task files in the file dialogs ("Restore
  // tasks", or "Verify tasks|*.%s" of which the part before "|" counts);
  // Extension: their suffix ("rsj"), which every saved task file gets, since
  // the programs find their tasks by it.
  TTaskFileWindow(const char *SaveTitle, const char *HelpTopic, const char *Filter,
                  const char *Extension, QWidget *parent);
  ~TTaskFileWindow() override;

  // ---- Collaborators (the tests put their own in)
  // The Yes/No/Cancel question: mrYes, mrNo or mrCancel.
  std::function<int(const QString &Text)> Ask;
  // An error box.
  std::function<void(const QString &Text)> ShowError;
  // A file to save to (empty: cancelled); Proposal is the task file. The
  // default is the file dialog with the task files' filter and suffix.
  std::function<QString(const QString &Proposal)> ChooseSaveFile;

  // Writes the task shown to FileName; a failure is shown.
  virtual bool SaveTaskFile(const QString &FileName) = 0;
  // Save: to the task file, or Save as without one.
  bool SaveTask();
  bool SaveTaskAs();
  // Asks whether to save a changed task. 0: go on (saved, or nothing to
  // save), 1: not saved and no file, 2: cancel.
  int QuerySaveTask();
  // Puts the parked own settings back (when a task was loaded).
  void RestoreOwnSettings();
  // Back to the default place on the screen.
  void ResetPosition() { move(50, 50); }

  TEditStatus EditStatus() const { return FEditStatus; }
  void SetEditStatus(TEditStatus Status);
  QString TaskFile() const { return FJobName; }
  // The task file when the window last closed (empty: never saved).
  QString LastTaskFile() const { return FLastTaskFile; }
  bool LoadedTask() const { return FLoadedTask; }
  QString BackupTask() const { return FBuJobName; }
  // The caption: the window's, with the task file's name when there is one.
  virtual void SetCaption(const QString &TaskFile) = 0;

  // Enabled while the task is changed.
  QPushButton *btSave = nullptr;

 protected:
  // Parks the interactive settings, and puts them back (and the window's
  // defaults for what a task brings along).
  virtual void ParkOwnSettings() = 0;
  virtual void PutBackOwnSettings() = 0;
  // After the own settings are back.
  virtual void OwnSettingsBack() {}
  // At every close: before the own settings come back, and after.
  virtual void Closing() {}
  virtual void Closed() {}

  // A change through the window (none while Loading).
  void Changed();
  // The task shown is now the task file FileName (loaded or saved).
  void TakeTaskFile(const QString &FileName);
  // A task set up by the program (not from a file): parks the own settings
  // first; the task counts as new.
  void BeginNewTask();
  void SetBackupTask(const QString &BuTask) { FBuJobName = BuTask; }
  void SetTaskFile(const QString &FileName) { FJobName = FileName; }
  // "Restore tasks (*.rsj);;all (*)" for the file dialogs.
  QString TaskFileFilter() const;

  void done(int Result) override;
  // F1 the help page, F11 the focused control's hint.
  void keyPressEvent(QKeyEvent *Event) override;

  bool Loading = false;

 private:
  const char *FSaveTitle;
  const char *FHelpTopic;
  const char *FFilter;
  const char *FExtension;
  TEditStatus FEditStatus = esSaved;
  QString FJobName;
  QString FBuJobName;
  QString FLastTaskFile;
  bool FLoadedTask = false;
};

class TToolTaskWindow : public TTaskFileWindow {
  Q_OBJECT
 public:
  TToolTaskWindow(const TToolWindowKind &Kind, QWidget *parent);
  ~TToolTaskWindow() override;

  // ---- Collaborators (the tests put their own in)
  // A yes/no question; true on Yes.
  std::function<bool(const QString &Text)> Confirm;
  // A task file to load (empty: cancelled).
  std::function<QString(const QString &Folder)> ChooseLoadFile;
  // The FTP settings of the location; false when cancelled.
  std::function<bool(TFtpParams &Params)> EditFtp;
  // A one-line text (the drive identifier); false when cancelled.
  std::function<bool(const QString &Title, const QString &Desc, QString &Text)> EditText;
  // The mail settings of the task; false when cancelled.
  std::function<bool(const QString &TaskName, TMailData &Data, TMailMode &Mode)> EditMail;
  // The account of a network location; false when cancelled.
  std::function<bool(const QString &Title, const QString &Hint, QString &User, QString &Pwd)>
      EditAccount;
  // The security-copy dialog (Title, the backup task whose settings it
  // offers to import); false when cancelled.
  std::function<bool(const QString &Title, TSecSettings &Bak, TSecSettings &Sync,
                     const QString &BuTask)>
      EditSecCopies;
  // The log settings: with a task file also its own log file (OwnFile).
  // Unset: the button is disabled.
  std::function<bool(bool OwnFile, qint32 &Mode, QString &Name)> EditLog;
  // Shows a log file; unset: "Show" is disabled.
  std::function<void(const QString &LogFile)> ShowLog;
  // The scheduled-task wizard for a new scheduled task that runs TaskFile.
  std::function<void(const QString &TaskFile)> ScheduleTask;
  // A task file was loaded or saved here (the main window lists it).
  std::function<void(const QString &TaskFile)> TaskFileUsed;
  // The program's version box; unset: "Version info" is not offered.
  std::function<void()> ShowVersion;
  // Runs the task shown (the start button); unset: the button is disabled.
  std::function<void(TToolTaskWindow &Window)> StartTask;

  // ---- Own settings in the program's settings file
  // Only once, and only with a name (AIniName, else the program's settings
  // file): reads the window's own state from it.
  void Init(const QString &AIniName);
  // Writes the own state while a settings file is set (a failure is shown).
  void SaveToIni();
  QString IniName() const { return FIniName; }
  // Nothing is written any more (the program is closing).
  void ClearIniName() { FIniName.clear(); }

  // ---- Task files
  // Reads a task file (the own settings are parked first); false with the
  // error shown when it cannot be read.
  bool LoadTaskFile(const QString &FileName);
  // Writes the task shown; a failure is shown and leaves the task changed.
  bool SaveTaskFile(const QString &FileName) override;
  // Load: asks to save first, then a task file from the open dialog.
  void LoadClick();
  // "Scheduled tasks": the task saved (or another loaded), then the wizard.
  void ScheduleClick();

  // Writes the task shown into FileName (a run of a task not saved as it is).
  bool WriteTaskTo(const QString &FileName, QString &Error) { return WriteTask(FileName, Error); }
  // Verify or clean-up (the kind's file extension: "vfj" or "cuj").
  QString Extension() const { return QLatin1String(FKind.Extension); }

  // The caption: the program, the window and the task file's name.
  void SetCaption(const QString &TaskFile) override;

  // ---- Controls of every tool window
  QLabel *laLog;
  QPushButton *btLog, *btShowLog;
  QCheckBox *cbMail;
  QPushButton *btMail;
  QToolButton *btnTools;
  QAction *itAccount, *itVolume;
  QPushButton *btLoad, *btSaveAs, *btnSchedTask, *btnVersion, *bbtStart, *btClose;

 protected:
  // ---- The parts of each window
  virtual bool ReadTask(const QString &FileName, QString &Error) = 0;
  virtual bool WriteTask(const QString &FileName, QString &Error) = 0;
  virtual void ReadOwnState(const TMemIniFile &Ini) = 0;
  virtual void WriteOwnState(TMemIniFile &Ini) = 0;
  // The history boxes (their section names) that the settings file keeps.
  virtual QList<QPair<QComboBox *, QString>> HistoryBoxes() const = 0;
  virtual TToolCommon Common() = 0;
  // The location the account and volume-name commands act on.
  virtual QComboBox *LocationBox() const = 0;
  // The log and mail controls show the own settings again.
  void OwnSettingsBack() override { ShowLogAndMail(); }
  // The histories take the locations shown.
  void Closing() override;

  // The group of the location: local or FTP, the location's box, the
  // read-only FTP address, the select button and the tools button.
  struct TLocationParts {
    QGroupBox *Group;
    QVBoxLayout *Layout;
    QRadioButton *Local, *Ftp;
    QComboBox *Box;
    QLineEdit *FtpAddress;
    QPushButton *Select;
  };
  TLocationParts MakeLocationGroup(const QString &Title, const QString &FtpText,
                                   const QString &SelectText);
  // A group with a label and an "Edit" button (the name filter).
  QGroupBox *MakeLabelGroup(const QString &Title, QLabel *&Label, QPushButton *&Edit);
  // The group of security copies: the copies of backups and of
  // synchronisations, and its "Edit" button.
  QGroupBox *MakeSecCopyGroup(const QString &Title, QLabel *&Bak, QLabel *&Sync,
                              QPushButton *&Edit);
  // The drive identifier's dialog: Id with its "?" and the button's hint.
  void EditDriveIdOf(QString &Id, QPushButton *Button);
  // Switching the location to FTP: while the window is shown (and no task
  // is loading) its settings are asked for; false when that was cancelled.
  bool AskFtpSettings(TFtpParams &Params);
  // The FTP settings of an FTP location edited; true on OK.
  bool EditFtpLocation(TFtpParams &Params);
  // Log and mail controls after the common settings changed.
  void ShowLogAndMail();
  // The group of log and mail controls and the row of buttons, for the
  // window's layout.
  QGroupBox *LogMailBox() const { return FLogMailBox; }
  QLayout *ButtonRow() const { return FButtonRow; }
  QString TaskName() const;

  void showEvent(QShowEvent *Event) override;

 private:
  void MailClick();
  void AccountClick();
  void VolumeClick();

  const TToolWindowKind &FKind;
  QString FIniName;
  QGroupBox *FLogMailBox;
  QLayout *FButtonRow;
};

// The parts of a tool window that follow from its kind of task T: the
// task shown (what the controls do not hold is kept in FTask), the parked
// own settings, writing the task file and the window's own state.
template <class T>
class TTaskWindowOf : public TToolTaskWindow {
 public:
  using TWriteFile = bool (*)(const QString &FileName, const T &Task, QString *ErrorText);
  using TWriteState = void (*)(TMemIniFile &Ini, const T &Task);

  TTaskWindowOf(const TToolWindowKind &Kind, TWriteFile WriteFile, TWriteState WriteState,
                QWidget *parent)
      : TToolTaskWindow(Kind, parent), FWriteFile(WriteFile), FWriteState(WriteState) {}

  // The controls as one task, and back.
  virtual T Task() const = 0;
  virtual void SetTask(const T &ATask) = 0;

  // The name filter and the security copies of the task.
  QLabel *FilterText = nullptr;
  QPushButton *FilterBtn = nullptr;
  QGroupBox *gbSec = nullptr;
  QLabel *laBakSec = nullptr, *laSyncSec = nullptr;
  QPushButton *btnBakCopies = nullptr;

 protected:
  bool WriteTask(const QString &FileName, QString &Error) override {
    return FWriteFile(FileName, Task(), &Error);
  }
  void ParkOwnSettings() override { FParked = Task(); }
  void WriteOwnState(TMemIniFile &Ini) override {
    FWriteState(Ini, LoadedTask() ? FParked : Task());
  }
  TToolCommon Common() override {
    return {FTask.ProtMode, FTask.TaskLogName, FTask.MailMode,
            FTask.MailData, FTask.UserAccount, FTask.UserPwd};
  }

  // The title and action of the filter dialog.
  virtual QPair<QString, QString> FilterTitles() const = 0;
  // What the security-copy settings need before they are shown.
  virtual void AdjustSecCopies() {}
  void ShowFilter() { FilterText->setText(::FilterText(FTask.Filter)); }
  void ShowSecCopies() {
    AdjustSecCopies();
    laBakSec->setText(SecCopyText(FTask.BakSec));
    laSyncSec->setText(SecCopyText(FTask.SyncSec));
  }
  // The buttons of the filter and the security copies (their groups made).
  void ConnectFilterAndSecCopies() {
    connect(FilterBtn, &QPushButton::clicked, this, [this] {
      const QPair<QString, QString> titles = FilterTitles();
      if (!EditFilter(titles.first, titles.second, true, true, FTask.Filter)) return;
      ShowFilter();
      Changed();
    });
    connect(btnBakCopies, &QPushButton::clicked, this, [this] {
      if (!EditSecCopies ||
          !EditSecCopies(gbSec->title(), FTask.BakSec, FTask.SyncSec, BackupTask()))
        return;
      ShowSecCopies();
      Changed();
    });
  }

  // The select button of an FTP location: its settings, and the address.
  void EditFtpSettingsOf(QLineEdit *Address) {
    if (!EditFtpLocation(FTask.FtpPar)) return;
    Address->setText(GetFtpUrl(FTask.FtpPar));
    Changed();
  }

  T FTask;    // what the controls do not hold
  T FParked;  // the parked own settings

 private:
  TWriteFile FWriteFile;
  TWriteState FWriteState;
};
