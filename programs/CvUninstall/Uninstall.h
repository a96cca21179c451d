#pragma once

// CvUninstall: ends a running main program and removes what the suite
// keeps per user: the autostart entries of the main program, the watchdog
// and the scheduler agent, optionally the task folder and the settings
// folder, the private temporary folder and the registry key that names the
// settings folder. The programs themselves belong to the system's package
// manager: the window tells how to remove them, and starts nothing.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

// The places of the traces.
struct TUninstallPaths {
  QString AppPath;     // the per-user settings folder; empty: not known
  QString JobDir;      // the default task folder; empty: not known
  QString StartupDir;  // the autostart folder
  QString TempDir;     // the private temporary folder
};
// The places of the current user.
TUninstallPaths UserUninstallPaths();

// The autostart entries the suite writes.
inline const QStringList AutostartEntryNames{QStringLiteral("Corvane.desktop"),
                                             QStringLiteral("CvWatchdog.desktop"),
                                             QStringLiteral("corvane-scheduler.desktop")};

// Removes the traces (the folders only when asked) and gives the texts of
// what failed, one per failure; the steps go on after a failure.
QStringList RemoveUserTraces(const TUninstallPaths &Paths, bool DelTasks, bool DelSettings);

// What became of the user's files; Kept: not ticked, Removed: gone,
// Left: ticked, but not all of it could be deleted.
enum class TTraceOutcome { Kept, Removed, Left };

// The last box: what became of the tasks and the settings, and how to
// remove the programs.
QString PackageRemovalText(TTraceOutcome Tasks, TTraceOutcome Settings);

class UninstallWindow : public QDialog {
  Q_OBJECT
 public:
  explicit UninstallWindow(QWidget *Parent = nullptr);

  TUninstallPaths Paths;
  QCheckBox *cbDelTasks;
  QCheckBox *cbDelSettings;
  QPushButton *UninstBtn;
  QPushButton *CancelBtn;

  // "Uninstall": true when the traces were removed (the window closes with
  // Accepted); false when the main program could not be ended (nothing is
  // removed and the window stays).
  bool Uninstall();
};
using TMainForm = UninstallWindow;
