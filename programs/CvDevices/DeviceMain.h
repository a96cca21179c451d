#pragma once

// The window of CvDevices: the connected devices, the open device's data,
// its tree of storages and folders (where the folders to back up are
// selected), the files of the folder in focus, the backup settings, the
// buttons, and the progress log below. It is also the program's frame: the
// command line, the start timer that lists the devices and runs a task
// given with "-force", the task and settings files, the desktop shortcut.
//
// The pieces are split by role:
//   DeviceMain.cpp          frame, command line, start timer, closing, shortcut
//   DeviceMainViews.cpp     device list, device data, tree and file list
//   DeviceMainSettings.cpp  the settings controls
//   DeviceMainTask.cpp      task files, settings file, run and synchronisation
// The run, the synchronisation and the files themselves use no widgets
// (DeviceBackupRun.h, DeviceBackupSync.h, DeviceTaskFile.h).

#include "BackupConsts.h"
#include "DeviceBackupRun.h"
#include "DeviceBackupSettings.h"
#include "DeviceOptions.h"
#include "PortableDeviceBackend.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class IconButton;
class TPortableDevice;
class TPortableDeviceManager;
class TPortableDeviceObject;
class TPlaceholderCaret;
class TSvgIconList;
struct TDeviceTask;

// What the command line asks.
struct TDeviceCommandLine {
  QString TaskName;  // the task file, completed (empty: none)
  bool ForceTask = false;
  bool CloseProg = false;
  bool UseDarkMode = false;
};

// Reads the program's arguments (without the program itself): options
// begin with "/" or "-" (DeviceOptions: any abbreviation, any case); any
// other argument names the task file, its folder placeholders
// replaced, relative to TaskDir, ".dvj" appended unless it ends so; the
// last one wins.
TDeviceCommandLine ParseDeviceCommandLine(const QStringList &Args, const QString &TaskDir);

// The settings folder and the task folder of the program, with trailing "/".
struct TDeviceProgramFolders {
  QString SettingsDir;
  QString TaskDir;
};
// The settings folder: the program's own folder when it runs from a USB
// drive, else the folder named in the registry stand-in ("IniPath"), else
// the default "Corvane6/" folder; the task folder: the main program's
// "JobDir" of [Config] in its "Corvane.ini" when that folder exists, else
// Documents + "Corvane/".
TDeviceProgramFolders DeviceProgramFolders();

class TMainForm : public QWidget, public TDeviceRunView {
  Q_OBJECT
 public:
  // Backend: the device back end (tests pass a simulated one); nullptr
  // chooses as CreateDeviceBackend does.
  explicit TMainForm(const QStringList &Args, std::unique_ptr<DeviceBackend> Backend = nullptr,
                     QWidget *parent = nullptr);
  ~TMainForm() override;

  // ---- Frame (DeviceMain.cpp)
  // The start timer's work: list the devices, load the task, run it.
  void tmStartTimer();
  void bbShortcutClick();
  void bbInfoClick();
  void bbHelpClick();
  void bbCopyClick();
  // The link file of the task's desktop shortcut.
  QString ShortcutFileName() const;
  // The exit code of the program: 0, or for an automatic run 4 when files
  // failed, 5 when the task could not be run, 1 when its file is missing.
  int ExitCode() const { return FExitCode; }

  // ---- Views (DeviceMainViews.cpp)
  int LoadDeviceList(const QString &Header);
  void SelectDevice(int Index, bool SelectStorages);
  void ShowDeviceInfo();
  void BuildDirectoryTree(bool ReadContent);
  void ShowFiles(int ObjectIndex);
  void lvFilesColumnClick(int Column);
  // The object indexes of the selected tree nodes, in selection order.
  QList<int> SelectedObjects() const;
  // Selects the node of that object index (added to the selection).
  void SelectObject(int ObjectIndex);
  void ClearSelection(bool KeepFocused);

  // ---- Settings controls (DeviceMainSettings.cpp)
  void ShowTimeSlot();
  void ReadTimeSlot();
  void ArrangeTimeSlotControls();
  void ShowFilterText();
  void UpdateCompressionControls();
  void ShowNoCompList();
  void bbResetClick();
  void bbNoCompClick();
  void FilterBtnClick();
  void bbPhDirClick();
  void bbDestDirClick();
  // The controls into Settings (destination, rule, flags; the time slot by
  // ReadTimeSlot) and back.
  void ControlsToSettings();
  void SettingsToControls();

  // ---- Task, settings file, run (DeviceMainTask.cpp)
  bool LoadTask(const QString &FileName);
  bool SaveTask(const QString &FileName);
  bool SaveTaskAs();
  int AskSaveChanges();
  void SetEditStatus(TEditStatus Status);
  void bbOpenClick();
  void bbSaveClick();
  void bbStartClick();
  void bbCleanupClick();
  // What RunBackup gives besides a count of errors.
  static constexpr int NoDeviceToRun = -1;
  static constexpr int DestinationRefused = -2;
  // The errors of the run; NoDeviceToRun or DestinationRefused when it
  // could not begin.
  int RunBackup();
  bool SaveLogFile();
  void ReadSettingsFile();
  void WriteSettingsFile();

  // TDeviceRunView: the progress log and the two fields under the tree.
  void AddLogLine(const QString &Text, int Indent) override;
  void ShowLastDir(const QString &Text) override;
  void ShowFileCount(const QString &Text) override;
  void ProcessEvents() override;

  // ---- State
  QString UserPath, AppPath;
  QString ProgVersName, ProgVersDate;
  QString SettingsDir, TaskDir;
  QString IniName;
  QString CvPath;
  QString TaskName;
  // The task named on the command line, which the start timer loads (and
  // runs with "-force").
  QString StartTask;
  std::unique_ptr<TPortableDeviceManager> DevManager;
  TPortableDevice *Device = nullptr;
  TDeviceBackupSettings Settings;
  bool ForceTask = false;
  bool CloseProg = false;
  bool UseDarkMode = false;
  TEditStatus EditStatus = esNew;
  QDateTime StartTime;
  // The device shown above the device data (saved as the task's device).
  QString ShownDeviceName, ShownDeviceId;

  // ---- Controls
  QListWidget *lbDevices;
  IconButton *bbRefresh;
  QGroupBox *gbDevice;
  QLabel *laManu, *laType, *laDesc, *laPower, *laFirmware;
  QLabel *imgBattery;
  QTreeWidget *tvObjects;
  QLabel *imgWarning;
  QLineEdit *edLastDir;
  QLineEdit *edFileCount;
  QTreeWidget *lvFiles;
  QLabel *laFiles;

  QComboBox *edDestDir;
  IconButton *bbDestDir, *bbPhDir;
  QGroupBox *rgOverwrite;
  QButtonGroup *OverwriteGroup;
  QCheckBox *cbArchive;
  QGroupBox *paFileProc;
  QCheckBox *cbComp, *cbZipComp;
  QLabel *lbComp;
  QListWidget *NoCompList;
  IconButton *bbNoComp;
  QGroupBox *gbFilter;
  QLineEdit *edFilterMask;
  QLabel *lbRegular;
  IconButton *FilterBtn;
  QGroupBox *gbTimeSlot;
  QComboBox *cbTimeSlot;
  QDateTimeEdit *FromDate;
  QDateEdit *ToDate;
  QLabel *lbFrom, *lbTo, *lbDays;
  QSpinBox *reDays;

  IconButton *bbStart, *bbCleanup, *bbOpen, *bbSave, *bbSaveAs, *bbShortcut, *bbReset, *bbCopy,
      *bbMenu, *bbQuit;
  QMenu *pmSettings;
  QAction *pmiHelp, *pmiInfo, *pmiCancel;
  QPlainTextEdit *meProgress;
  QTimer *tmStart;
  TSvgIconList *imlGlyphs, *imlHeader, *imlBattery, *imlTypes;

 protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void CreateControls();
  void ConnectControls();
  void SetCaption();
  // While a run or a synchronisation works, the controls that would change
  // what it works on are locked.
  void SetBusy(bool Busy);
  bool ReadDevice();
  void AddFolderNodes(QTreeWidgetItem *Node, const TPortableDeviceObject &Object);
  void ShowObjectCount(int Count, bool AddLine);
  void SortFiles();
  void SelectionChanged();
  void cbTimeSlotCloseUp(int Index);
  void FromDateChange();
  void ToDateChange();
  void cbCompClick();
  void TaskToControls(const TDeviceTask &Task);
  QString FileDialog(bool Save, const QString &Title);

  std::unique_ptr<DeviceBackend> FBackend;  // until the manager takes it
  QList<QTreeWidgetItem *> FSelection;      // selected nodes, oldest first
  TPlaceholderCaret *FCaret;                // where a placeholder goes into edDestDir
  int FSortTag = 0;                         // sort column, +16 descending
  bool FSorted = false;                     // a column header was clicked
  bool FBusy = false;
  bool FUpdating = false;  // controls being filled: no change is the user's
  int FExitCode = 0;
};
