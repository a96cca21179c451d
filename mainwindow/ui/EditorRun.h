#pragma once

// The run of the task open in the task editor, as the main window starts it:
// the archive name settled with its questions, then the engine's run of the
// editor's task (unsaved changes included) with the window's progress
// window and dialogs.

#include "BackupConsts.h"

#include <QPoint>
#include <QString>

class MainWindow;
struct TBackupTaskModel;

// The archive name of a zip method, with its questions at APos: the name
// asked when the task has none, the archive's replacement confirmed (or, on
// FTP, writing it); empty for the other methods. False when the user
// refused.
bool SettleZipName(const TBackupTaskModel &Task, QPoint APos, QString &ZipName);

struct TEditorRun {
  TBuResult Result = brError;
  bool Failed = true;
  qint32 ExitCode = 0;
  // The log the user asked to see with "Log" in the final status; empty:
  // none.
  QString ShowLogFile;
};

// The simulation of Task (what a run would copy and delete, nothing
// written): ShowLogFile names the log that holds it.
TEditorRun SimulateEditorTask(MainWindow &Window, const TBackupTaskModel &Task);

// Task run at once (again while it answers brRepeat) into its log, the
// status written back into its file; Task takes the run's state back.
TEditorRun RunEditorTask(MainWindow &Window, TBackupTaskModel &Task, const QString &ZipName);
