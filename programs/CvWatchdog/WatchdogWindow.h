#pragma once

// The window of CvWatchdog: the list of monitored entries with the details
// of the selected one, the interval and its countdown clock, the log view,
// the notification-area icon with its menu, and the timer that starts the
// backup passes. The work itself is TWatchdogMonitor's.
//
// Command line ("-" or "/", any abbreviation, case ignored): "hide" ticks
// "Keep running in background", "dark" the dark style, "force" starts
// monitoring at once (with "hide": straight into the background).
//
// CvForceWatchdog asks for a pass over the watchdog's instance channel
// (CompanionRequests.h); the pass runs at the next tick. Where the desktop
// has no notification area, the window is minimised instead of hidden, so
// that it stays reachable. The end of the session (SIGTERM, SIGHUP, the
// session manager) saves the settings with the pending changes.

#include "WatchdogMonitor.h"
#include "WatchdogSettings.h"

#include "TextViewer.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class ClockProgress;
class StartScreen;
class TInstanceChannel;
class TListSelectDialog;
class TTerminationSignals;

enum TTaskBarStatus { tbsOff, tbsWait, tbsRun };

struct TWatchdogOptions {
  bool Hide = false;
  bool Dark = false;
  bool Force = false;
};
TWatchdogOptions ParseWatchdogCommandLine(const QStringList &Args);

class WatchdogWindow : public QWidget {
  Q_OBJECT
 public:
  explicit WatchdogWindow(QWidget *Parent = nullptr);
  ~WatchdogWindow() override;

  // Reads the settings and the command line; SettingsDir empty: the
  // settings folder of the user (or the one "IniPath" names).
  void Create(const QStringList &Args, const QString &SettingsDir = {});
  // With "-force": starts monitoring and, with "Keep running in
  // background", goes to the background; otherwise the window is shown.
  void CheckForce();

  // Shows the window (or brings it to the front); the first time, every
  // entry is checked again: a missing task file or folder, or unusable
  // settings, mark it invalid with a log line.
  void ShowWindow();
  // Serves CvForceWatchdog's requests from now on (once monitoring stands).
  void ServeRequests();

  bool StartMonitoring();
  void StopMonitoring();
  // Quiet: a failure is not told (a save after a pass, at the session's end).
  void SaveSettings(bool Quiet = false);
  // Saves the settings and ends the program.
  void QuitProgram();
  void ShowTaskDetails(int Index);
  void ClearTaskDetails();
  void RenumberEntries();
  int IntervalSeconds() const;
  QString TimeLeftText() const;
  void ShowTrayInfo();
  QPoint TrayInfoCorner() const;
  void UpdateQuitButton();
  // The timer tick, once a second while monitoring.
  void Tick();
  // A pass at the next tick (Now true) or none (false).
  void RequestPass(bool Now) { InstantBackup = Now; }
  // Adds an entry for a task file and one of its folders (what "Add
  // directory" does after its dialogs); false when it cannot be used.
  bool AddEntry(const QString &TaskFile, const QString &Dir);
  // "Start on logon": writes or removes the autostart entry.
  bool SetStartOnLogon(bool On);
  QString AutostartFile() const;

  TWatchdogMonitor Monitor;
  TWatchdogConfig Config;
  TWatchdogOptions Options;
  QString ProgVersName, ProgVersDate;
  QString UserPath, CvPath, AppPath, IniName;
  TMainProgramSettings MainSettings;
  TPrinterSettings PrtSettings;
  int BuInterval = DefaultInterval;
  int TimeCount = 0;
  bool InstantBackup = false;
  bool GoStandby = false;
  TTaskBarStatus TbStatus = tbsOff;
  // The window went to the background without a notification-area icon.
  bool MinimisedForLackOfTray = false;

  QListWidget *lbDirs;
  QLineEdit *edTask, *edBuDest;
  QLabel *laBuMethod, *laCompress, *laCount, *laFiles, *laNoSched, *laMonDirs;
  QSpinBox *udBakCount, *udInterval;
  QCheckBox *cbPeriodic, *cbSysTray, *cbWriteLog;
  QComboBox *cbIntUnit;
  QPlainTextEdit *meLog;
  ClockProgress *cpWait;
  QToolButton *sbViewFiles;
  QPushButton *btnAdd, *btnRemove, *bbEdit, *bbFilter, *bbStart, *bbStop, *bbQuit, *bbMenu,
      *bbShowLog, *bbCopy, *bbClear;
  QMenu *pmSettings, *pmTaskbar;
  QAction *pmiStartup, *pmiStartStop, *pmiInstant;
  QTimer *tmBackup;

 protected:
  void closeEvent(QCloseEvent *Event) override;
  bool event(QEvent *Event) override;

 private:
  void BuildControls();
  void ApplyIntervalSetting(const TIntervalSetting &Setting);
  void SetTrayStatus(TTaskBarStatus Status);
  // The icon of each entry: watched, backing up, or not usable.
  void UpdateEntryIcons();
  QIcon StatusIcon(TTaskBarStatus Status) const;
  void AddLogLine(const QString &Text);
  QStringList ChangedFileList() const;
  void EntryChanged(QListWidgetItem *Item);
  void AddDirectory();
  void RemoveDirectory();
  void EditTask();
  void ShowLogFile();
  void StartClicked();
  void QuitClicked();
  void ToBackground();
  void EndSession();

  bool FRenumbering = false;
  bool FEnding = false;
  std::unique_ptr<TInstanceChannel> FChannel;
  std::unique_ptr<TTerminationSignals> FSignals;
  TListSelectDialog *ChangedFiles = nullptr;
  StartScreen *FSplash = nullptr;
};
using TfrmCvWatchdog = WatchdogWindow;
