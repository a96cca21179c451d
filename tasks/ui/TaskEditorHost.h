#pragma once

// What the task editor needs of the program that hosts it (the main window
// of Corvane): the backup run, the scheduler connection, the printer, the
// version box and the log dialogs. The editor never links the run or the
// main window; the main program passes an implementation in. The defaults
// here serve a program without those parts: nothing can be run, there is no
// scheduler and no printer, and the dialogs of the main window are missing.

#include "BackupConsts.h"

#include <QPoint>
#include <QString>

class QScreen;
class TBackupForm;

class TTaskEditorHost {
 public:
  virtual ~TTaskEditorHost();

  // Whether StartDirectBackup can run a task at all (the Start button and
  // the menu items that run the task are enabled only then).
  virtual bool CanStartBackup() const;
  // Runs the task open in Editor, unsaved changes included, after the
  // questions a run from the editor asks (the run from the editor of the
  // main program), and brings the editor's task up to date with the result
  // (status, counts, last run). Simulate: a run that copies nothing. APos:
  // the screen place for its dialogs. The result of the run; brError when it
  // did not run.
  virtual TBuResult StartDirectBackup(TBackupForm &Editor, QPoint APos, bool Simulate);

  // The main window connected to the task scheduler at start.
  virtual bool TaskSchedulerConnected() const;
  // A printer is set up (the main window's printer menu item is enabled).
  virtual bool PrinterAvailable() const;
  // The main window's version box on the monitor of the active window.
  virtual void ShowVersionInfo(QScreen *Monitor);

  // The main window's choice of a log file ("Load log"). The default is an
  // open dialog in the log folder. True when one was chosen.
  virtual bool SelectLogFile(QString &FileName);
  // The log-settings dialog of the main window at APos for a task's log
  // mode and log name; true when accepted. Without one: false.
  virtual bool ShowLogDialog(QPoint APos, qint32 &LogMode, QString &LogName);
  virtual bool HasLogDialog() const;

  // The editor became the active window: a run's final status that waits
  // for the user closes.
  virtual void CloseRunStatus();

  // The task file is run by an automatic slot with an alternating cycle.
  virtual bool CheckSchedule(const QString &TaskPath) const;
};

// The host of a program without a main window: every default above.
TTaskEditorHost &DefaultTaskEditorHost();
