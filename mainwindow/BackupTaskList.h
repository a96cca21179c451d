#pragma once

// The rules of the backup page that need no window: the order of the task
// list (sorting by runs between comments, moving selected entries), the
// task information read from a task file, and the command lines of the
// batch starts. The page (mainwindow/ui/BackupPage.h) shows and carries
// them out.

#include "ParallelRuns.h"
#include "SettingsFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Sorts each run of task entries between comment entries (and the list's
// ends) case-insensitively in place; comments keep their positions.
void SortTaskRuns(TTaskListItems &Items);

// Moves the entries at Selected one place (Step -1 up, +1 down). Treated
// from the end they move to: an entry moves unless it stands at the limit,
// which starts at the list's end and moves one inwards whenever an entry
// ends on it, so a selected block at the end stays together. Returns the new
// positions in the order treated (the first one takes the focus); an empty
// list or selection changes nothing.
QList<int> MoveSelectedEntries(TTaskListItems &Items, const QList<int> &Selected, int Step);

// The resolved paths of the selected task entries (comments left out) in
// list order; with OnlyExisting the entries whose files are missing too.
QStringList SelectedTaskFiles(const TTaskListItems &Items, const QList<int> &Selected,
                              bool OnlyExisting);

// The arguments that begin every batch child of the window: "-force",
// "-noaction", "-prompt:delay" when the status window closes by itself
// (else "-prompt:wait"), "-ini:<settings file>", "-hide". Each is one
// argument: the child is started without a shell.
QStringList BatchArguments(const QString &IniName, bool CloseAutomatically);

// How the batch dialog's answer reads: the button index (0 in sequence, 1
// in parallel) plus 256 with "Close automatically" checked; -1 Cancel.
inline bool BatchInParallel(int Answer) { return Answer >= 0 && (Answer & 1) != 0; }
inline bool BatchClosesAutomatically(int Answer) { return Answer >= 0 && (Answer & 0x100) != 0; }

// Starts the batch children of the window. A sequence is one child with
// every task file as a parameter; a parallel batch is a TRunTasks (one
// child per task) that later parallel starts join while it still runs.
class TBackupStarter {
 public:
  // Starts a detached child; false when it could not be started (Error
  // then holds the system's text). The default uses QProcess.
  using TLauncher =
      std::function<bool(const QString &Program, const QStringList &Arguments, QString *Error)>;
  explicit TBackupStarter(QString Program, TLauncher Launcher = {});

  // No child for an empty list; else the prefix and the task files.
  bool StartSequence(const QStringList &Prefix, const QStringList &Files, QString *Error);
  // Joins the running batch, or starts one with Prefix (a later call's
  // prefix is ignored while the batch runs). True when a batch runs.
  bool StartParallel(const QStringList &Prefix, const QStringList &Files);
  // The parallel batch still runs: every start goes through the batch
  // dialog so that further tasks can join it.
  bool ParallelActive() const { return FRunTasks && !FRunTasks->Terminated(); }
  TRunTasks *RunTasks() const { return FRunTasks.get(); }
  // A finished batch is freed (before every start).
  void ReleaseFinished();
  const QString &Program() const { return FProgram; }

 private:
  QString FProgram;
  TLauncher FLauncher;
  TRunTasksPtr FRunTasks;
};

// What the information panel shows of a backup task file.
struct TBackupTaskInfo {
  bool Exists = false;     // the file exists
  bool ReadError = false;  // it exists but could not be read
  QString Note;            // "Note" with "#" as double quotes
  int MethodImage = -1;    // 0 encrypt, 1 compress, 2 both, -1 none
  QString MethodHint;
  bool User = false, Exec = false, Mail = false, Security = false;
  bool Ftp = false;
  QString Destination;  // with the zip name when there is one
  int DestTag = 0;      // 0 local, 1 local with zip name, 2 FTP
  qint32 LogMode = -1;
  QString LogName;
  QString Method;    // "Method: ..."
  QString Sync;      // the backup mode text
  QString LastRun;   // "Last backed up: ..."
  QString LastHint;  // "Last error-free: ..." after a failed run
  bool LastFailed = false;
  QString SourceHint;  // "Directories to be backed up:" and the folders
};
// Reads TaskFile (a resolved path); the destination state is not asked.
TBackupTaskInfo ReadBackupTaskInfo(const QString &TaskFile);

// The colour (RGB) of the destination status line: state 0 local, 1 server,
// 2 not available; Styled for a style other than the desktop's own.
quint32 DestinationStateColour(int State, bool Styled);

// The status line once the free space of a server destination is known.
QString ServerSpaceText(bool Success, qint64 Free, qint64 Total);
