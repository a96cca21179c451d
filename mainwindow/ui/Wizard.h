#pragma once

// The new-task wizard ("Backup wizard"): leads through destination, source
// directories, backup method, final settings and optionally a schedule,
// checks each step (WizardChecks.h), asks for the task file name at the end
// and hands the answers back in one record for the task editor to build
// the task from.

#include "BackupConsts.h"
#include "DialogParts.h"
#include "FtpSettings.h"
#include "TaskDocuments.h"

#include <QList>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QWidget;
class IconButton;
class TBackupForm;
class TSvgIconList;

// The record the wizard fills (the fields the caller sets: TargetDir,
// FtpTarget, FtpSettings).
using TBackupTask = TNewTaskRecord;
using TBackupOption = TNewTaskOption;
using TBackupOptions = TNewTaskOptions;
using TBackupMode = TNewTaskStart;

// What the wizard needs of its host. An empty function is a service the
// host does not have.
struct TWizardHooks {
  // The task editor's save dialog for the task file name; false when the
  // user cancels. Without it a plain save dialog in the task folder.
  std::function<bool(QString &FileName)> SelectSaveName;
  // The first free automatic-backup slot (0 .. 15), -1 when all are in
  // use. Without it "Using a time schedule" is not offered.
  std::function<int()> GetFreeAutoTask;
  // Scheduled tasks can be made (the scheduled tasks page).
  bool SchedulerAvailable = true;
  // The FTP settings dialog; without it EditFtpSettings (FtpSettingsDlg.h).
  std::function<bool(TFtpParams &Params)> EditFtpSettings;
};

class TWizardDialog : public TModalForm {
  Q_OBJECT
 public:
  enum TStep : int { stStart, stDestination, stDirectories, stMethod, stFinal, stSchedule };

  explicit TWizardDialog(const TWizardHooks &Hooks = {}, QWidget *parent = nullptr);
  ~TWizardDialog() override;

  // Prepares the pages from TargetDir, FtpTarget and FtpSettings, runs the
  // wizard and, on mrYes, fills the other fields. The modal result: mrYes
  // finished, mrNo "Configure task", mrCancel nothing to do.
  int Execute(TBackupTask &BuTa);

  TStep Step() const;
  // The folder list of step 3.
  QStringList Directories() const;
  // Adds Dir unless the list holds it (false then).
  bool AddDirectory(const QString &Dir);
  // The method the pages select (TWizardMethod).
  int TargetMode() const;

  QStackedWidget *pcSteps;
  // step 1
  QLabel *laProg;
  IconButton *btnStart;
  IconButton *btnConfigure;
  // step 2
  QRadioButton *rbLocal;
  QRadioButton *rbFtp;
  QStackedWidget *pcTarget;
  QLineEdit *edTargetDir;
  IconButton *btnSelectDir;
  IconButton *btnPlaceholder;
  IconButton *btnVolume;
  QLineEdit *edFtp;
  IconButton *btnFtpSettings;
  QLabel *laDir;
  QLabel *laFtp;
  // step 3
  QListWidget *lbDirectories;
  QWidget *paFolder;
  QList<QCheckBox *> cbFolders;
  IconButton *btnSelectAll;
  IconButton *btnDeselectAll;
  IconButton *btnAddUserDirs;
  IconButton *btnAddDir;
  IconButton *btnAddProgramData;
  IconButton *btnRemove;
  // step 4
  QRadioButton *rbFiles;
  QRadioButton *rbZipArchives;
  QStackedWidget *pcMethod;
  QRadioButton *rbDrives;
  QRadioButton *rbOrigin;
  QRadioButton *rbOneDir;
  QRadioButton *rbRoot;
  QRadioButton *rbCompZip;
  QRadioButton *rbCopy;
  QRadioButton *rbCompGz;
  QRadioButton *rbZip;
  QRadioButton *rbZipDir;
  QRadioButton *rbZipRoot;
  QRadioButton *rbZipOrg;
  QLineEdit *edZipName;
  IconButton *btnZipPlaceholder;
  QCheckBox *cbVerify;
  QCheckBox *cbEncrypt;
  // step 5
  QRadioButton *rbShort;
  QRadioButton *rbLong;
  QStackedWidget *pcSync;
  QCheckBox *cbSync;
  QCheckBox *cbRecycle;
  QLabel *laZipSync;
  IconButton *btnManual;
  IconButton *btnSchedule;
  IconButton *btnWinTask;
  // step 6
  QComboBox *cbAutoStart;
  QLabel *laTime;
  QTimeEdit *tpTime;
  QLabel *laDays;
  QGroupBox *gbDays;
  QList<QCheckBox *> cbDays;  // Monday .. Sunday
  QCheckBox *cbResume;
  IconButton *btnScheduleOk;
  TSvgIconList *imlGlyphs;

 public slots:
  // mrYes asks for the task file name first; the wizard stays open when
  // the user cancels it.
  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent *e) override;

 private:
  QWidget *NewStep(const char *Name, const QString &Title, QLayout *&Body);
  IconButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, int Glyph);
  void AddCancel(QWidget *Step, QLayout *Buttons);
  void BuildStart();
  void BuildDestination();
  void BuildDirectories();
  void BuildMethod();
  void BuildFinal();
  void BuildSchedule();

  void ShowStep(TStep Step);
  void ShowTargetPage(bool Ftp);
  void rbFtpClick();
  bool EditFtp();
  void btnSelectDirClick();
  void btnPlaceholderClick();
  void btnVolumeClick();
  bool EnsureDestination();
  void NextFromDestination();
  void AddUserFolders();
  void btnAddDirClick(const QString &Start);
  void NextFromDirectories();
  void UpdateZipName();
  void NextFromMethod();
  void ShowMethodError(const QString &Text);
  void EnterSchedule();
  void ApplyScheduleKind(int Kind);
  void FillRecord(TBackupTask &BuTa) const;
  QString FtpText() const;
  bool SelectTaskFileName();

  TWizardHooks FHooks;
  QString LastPath;
  QString FName;
  TFtpParams FtpPar;
  TAutoStart FAutoMode = asNone;
  int AtNr = -1;
  QString Pwd;
  TBackupMode buMode = bmManual;
};

// Creates the wizard, runs it on BuTa and frees it: 6 (Yes) finished with
// BuTa filled, 7 (No) "Configure task", 2 (Cancel) nothing to do.
int ShowWizardDialog(TBackupTask &BuTa, const TWizardHooks &Hooks = {});

// The wizard as the task editor's host runs it for the editor's "new task"
// (TTaskEditorHost::ShowWizardDialog): with the editor's save dialog and
// the host's free automatic slot and scheduler.
int ShowWizardForEditor(TBackupForm &Editor, TBackupTask &BuTa,
                        std::function<int()> GetFreeAutoTask, bool SchedulerAvailable);
