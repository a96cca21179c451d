#pragma once

// What the task editor needs of the program that hosts it (the main window
// of Corvane): the backup run, the scheduler connection, the printer, the
// version box and the log dialogs. The editor never links the run or the
// main window; the main program passes an implementation in. The defaults
// here serve a program without those parts: nothing can be run, there is no
// scheduler and no printer, and the dialogs of the main window are missing.

#include "BackupConsts.h"

#include <QList>
#include <QPoint>
#include <QString>

class QScreen;
class TBackupForm;
struct TFtpParams;
struct TNewTaskRecord;

// One automatic-backup slot of the main window: the task file it runs and
// the task's name (without extension); a free slot has no TaskPath.
struct TAutoTaskSlot {
  QString TaskPath;
  QString TaskName;
};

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

  // ---- Documents
  // The main window's new-task wizard on Record (destination prefilled): 6
  // finished (Record filled, NewTaskName chosen), 7 "Configure task" or no
  // wizard, anything else cancelled. The default: 7.
  virtual int ShowWizardDialog(TBackupForm &Editor, TNewTaskRecord &Record);
  // The wizard asked for an automatic slot (Record.AutoNr) or a scheduled
  // task for the new task file.
  virtual void SetAutoTask(const TNewTaskRecord &Record);
  virtual void NewScheduledTask(const QString &TaskFile);
  // The numbers (from 1) of the automatic-backup slots that run TaskFile;
  // RepointAutoTasks makes them run NewFile instead.
  virtual QList<int> AutoTaskSlots(const QString &TaskFile) const;
  virtual void RepointAutoTasks(const QList<int> &Slots, const QString &NewFile);
  // A task file the editor wrote under a new name joins the main window's
  // list of backup tasks.
  virtual void AddBackupTask(const QString &FileName);

  // ---- Automatic backups, scheduled tasks, verify and shortcuts
  // The main window's automatic-backup slots, from slot 0. Shortcuts
  // offer the slots in use.
  virtual QList<TAutoTaskSlot> AutoTasks() const;
  // The main window keeps automatic backups ("Time schedule" is enabled).
  virtual bool HasAutoBackups() const;
  // Shows the main window's page of automatic backups with Slot (from 0)
  // selected.
  virtual void ShowAutoBackups(int Slot);
  // Puts TaskFile into the first free slot, asking "Add new schedule for
  // this backup?" first when Ask is set (the question at APos). True when
  // it was added.
  virtual bool AddSchedule(const QString &TaskFile, QPoint APos, bool Ask);
  // The scheduled-task wizard on the existing scheduled tasks, for a
  // backup of TaskName (quoted when needed) in TaskDir: its answer (4: try
  // again). The default: 0.
  virtual int EditScheduledTasks(const QString &TaskDir, const QString &TaskName);
  // The verify window can be opened (the editor's "Verify backup ..." is
  // enabled only then).
  virtual bool CanVerifyBackups() const;
  // Opens the verify window for the backup of the task open in Editor (the
  // places: BackupVerifyPlaces of verify/, from the task's current
  // settings; an FTP destination through its FTP settings).
  virtual void VerifyBackup(TBackupForm &Editor);
  // The program that desktop shortcuts start: this program.
  virtual QString ProgramFile() const;

  // ---- Deleting the backup of a removed directory entry
  // Whether this program can delete backups (the backup engine is there).
  // Without, removing an entry never offers to delete its backup.
  virtual bool CanDeleteEntryBackups() const;
  // Deletes the folder Dir of a local or network backup with everything in
  // it (links removed, never followed); Count receives the files deleted.
  // False with ErrorText when something was left.
  virtual bool DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &ErrorText);
  enum TFtpDeletion { fdDeleted, fdDeleteFailed, fdNoDirectory, fdNoConnection };
  // The same on the task's FTP server: enters ServerDir, then BackupDir
  // below it (Failed names the directory that could not be entered) and
  // deletes it; the editor's task gives the server and account.
  virtual TFtpDeletion DeleteFtpEntryBackup(TBackupForm &Editor, const QString &ServerDir,
                                            const QString &BackupDir, qint32 &Count,
                                            QString &Failed);
};

// The host of a program without a main window: every default above.
TTaskEditorHost &DefaultTaskEditorHost();
