#pragma once

// The backup task as a document: what making, importing, exporting and
// saving a task do to it where nobody is asked anything. The editor
// (tasks/ui) asks the questions and calls these.

#include "BackupTask.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// What the new-task wizard of the main window fills in.
enum TNewTaskOption : qint32 { boGzComp, boZipComp, boEncrypt, boVerify };
using TNewTaskOptions = TEnumSet<TNewTaskOption>;
// How the new task is to be started: by hand, by an automatic slot of the
// main window, or as a scheduled task.
enum TNewTaskStart : qint32 { bmManual, bmAuto, bmWinTask };

struct TNewTaskRecord {
  QString NewTaskName;  // the task file chosen when the wizard finished
  QString TargetDir;
  bool FtpTarget = false;
  TFtpParams FtpSettings;
  QString DirList;  // comma list of source paths, each possibly in double quotes
  qint32 TargetMode = 0;
  QString ZipName;
  QString EncPwd;  // fixed encryption password; empty for none
  TNewTaskOptions Options;
  bool LongLog = false;
  bool Sync = false;
  bool Recycle = false;
  TNewTaskStart Mode = bmManual;
  qint32 AutoNr = -1;  // the automatic slot (bmAuto)
  qint32 AutoMode = 0;
  QTime AutoTime;
  qint32 AutoDays = 0;
  bool Resume = false;
};

// A new, empty task: the defaults of a new task, no entries, no file; new
// entries start from the default time slot of Today.
void MakeEmptyTask(TBackupTaskModel &Task, const QDate &Today,
                   const TCvSettings &Settings = ProgramSettings);
// The settings the wizard chose, applied to an empty task: destination,
// buffer size, method, zip name, compression, verification, encryption
// with a fixed password, log level and synchronisation. The directory
// entries (NewTaskDirs) are added by the editor with its checks.
void ApplyNewTaskRecord(TBackupTaskModel &Task, const TNewTaskRecord &Record,
                        const TCvSettings &Settings = ProgramSettings);
// The source paths of the record's DirList, unquoted, in their order.
QStringList NewTaskDirs(const TNewTaskRecord &Record);

// Writes the task as a new file: its version count starts at 1 again. On
// success the file is the open task (ActTaskName) and the task is saved;
// on failure nothing of the task changes but the count.
bool SaveTaskTo(TBackupTaskModel &Task, const QString &FileName, QString *ErrorText = nullptr);
// Writes the entries of Rows (in that order) with all settings of the task
// as a new task file. The open task keeps its file name and edit status.
bool ExportTaskEntries(TBackupTaskModel &Task, const QString &FileName, const QList<int> &Rows,
                       QString *ErrorText = nullptr);
// Appends the entries of another task file; the other settings stay. The
// directory patterns the new entries apply join the task's list, so that
// they go on being applied. The task is changed.
bool ImportTaskEntries(TBackupTaskModel &Task, const QString &FileName,
                       QString *ErrorText = nullptr);

// What becomes of a fixed encryption password when the task is saved
// under another name or exported.
enum class TFixedPasswordChoice { Retain, Edit, Clear };
// Edit: NewPassword becomes the password; Clear: the password goes and the
// task no longer uses a fixed one.
void ApplyFixedPasswordChoice(TBackupTaskModel &Task, TFixedPasswordChoice Choice,
                              const QString &NewPassword = QString());
