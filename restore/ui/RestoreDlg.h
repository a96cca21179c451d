#pragma once

// The restore window: sets up a restore task, loads and saves it as a
// ".rsj" file and starts it. Between uses it keeps its own settings; while
// a task file is loaded they are parked and come back when the window
// closes.

#include "BackupConsts.h"
#include "RestoreTask.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class TRestoreDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TRestoreDialog(QWidget *parent = nullptr);
  ~TRestoreDialog() override;

  // The file system of a location; the tests put their own in.
  std::function<TFileSystem(const QString &Path)> FileSystemOf;
  // The Yes/No/Cancel question of QuerySaveTask: mrYes, mrNo or mrCancel.
  std::function<int(const QString &Text)> Ask;
  // The FTP settings of the location; false when cancelled.
  std::function<bool(TFtpParams &Params)> EditFtp;
  // Asks for a text (the drive identifier); false when cancelled.
  std::function<bool(const QString &Title, const QString &Desc, QString &Text)> EditText;
  // Chooses a file to save to (empty: cancelled).
  std::function<QString(const QString &Proposal)> ChooseSaveFile;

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
  // A new task set up from the backup task BuTask (the own settings are
  // parked first); closing asks whether to save it.
  void SetNewTask(const TRestoreTask &ATask, const QString &BuTask);
  bool SaveTaskFile(const QString &FileName);
  // 0: go on (saved or nothing to save), 1: not saved and no file, 2: cancel.
  int QuerySaveTask();
  // Puts the parked own settings back (when a task was loaded).
  void RestoreOwnSettings();

  TEditStatus EditStatus() const { return FEditStatus; }
  QString TaskFile() const { return RJobName; }
  // The task file when the window last closed (empty: never saved).
  QString LastTaskFile() const { return FLastTaskFile; }
  QString BackupTask() const { return BuJobName; }

  // Runs the task shown (the start button); unset: the button is disabled.
  std::function<void(TRestoreDialog &Dialog)> StartTask;
  bool LoadedTask() const { return FLoadedTask; }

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
  QPushButton *bbtStart, *btLoad, *btSaveAs, *btSave, *btClose;

 protected:
  void done(int Result) override;
  void showEvent(QShowEvent *Event) override;

 private:
  void SetEditStatus(TEditStatus Status);
  void Changed();
  void ShowSecCopyState();
  void ShowFilter();
  void AgeFromButtons();

  TRestoreTask FTask;     // what the controls do not hold
  TRestoreTask ROptions;  // the parked own settings
  TEditStatus FEditStatus = esSaved;
  QString RJobName;
  QString BuJobName;
  QString FLastTaskFile;
  bool FLoadedTask = false;
  bool Loading = false;
};

using TRestoreForm = TRestoreDialog;
