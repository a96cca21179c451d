#pragma once

// The command lines of scheduled jobs: which program a scheduled task of
// the suite starts, with which arguments, under which name and user data,
// and how the arguments of an existing task are read back into the
// settings of the scheduled-task wizard.
//
// A backup, restore, clean-up or verify job starts the main program with
// its task files (absolute paths) and the job options:
//
//   /home/u/Tasks/Daily.buj  -force -startapp:scheduler -hide -prompt:delay -wait:3
//
// The options are written with "-" (the suite's own command lines always
// use it) and read with "-" or "/" by the rule of the main program's
// command line (IsCommandLineOption): an absolute task path is no option.
// Names and values of options may be cut to any leading part; options the
// wizard does not know are kept as the user's own parameters, options it
// knows with a value it does not know are dropped.
//
// Task entries and the settings file are put in double quotes when they
// hold a blank (entries also for a comma); the quotes are never escaped, so
// a text with a double quote could end its own argument and add options of
// its choice ("-end:shutdown"): such texts are refused (UnsafeJobText).

#include <QString>
#include <QStringList>
#include <cstdint>

class TWinTask;

// The kind of a scheduled job; the ordinals are those of the wizard's
// callers.
enum TCvAction : uint8_t {
  paBackup,
  paRestore,
  paCleanup,
  paSchedule,
  paVerify,
  paStarter,
  paCvMailBackup
};

// Task-file extension of the kind with its dot (".buj", ".rsj", ".cuj",
// ".vfj"; ".buj" for mail-profile jobs; empty for schedules and starter
// jobs).
QString ActionExtension(TCvAction action);
// The word of the task's user data ("Backup", "Restore", "Cleanup",
// "Schedule", "Verify", "Starter", "CvMail-Backup").
QString ActionWord(TCvAction action);
// The prefix of a new task's name ("Backup-", ..., "CvMail Backup-").
QString ActionNamePrefix(TCvAction action);
// The program a job of that kind starts: "Corvane", "CvPlaner", "CvStarter"
// or "CvMailBackup".
QString ActionProgram(TCvAction action);
// The job's command line is edited on the wizard's settings page (false for
// starter and mail-profile jobs, whose callers build it).
bool ActionHasSettingsPage(TCvAction action);
// The kind as the wizard shows it ("Backup", ..., "Thunderbird mail backup").
QString ActionText(TCvAction action);

// Choices of the settings page, in the order of their lists.
enum TJobPrompt : uint8_t {
  jpWaitForPrompt,
  jpCloseAutomatically,
  jpNotVisible,
  jpWaitOnErrors,
  jpNotVisibleExceptErrors
};
enum TJobPriority : uint8_t { jprNormal, jprLow, jprHigh };
enum TJobEndAction : uint8_t { jeNone, jeStandby, jeHibernate, jeLogoff, jeShutdown, jeRestart };

// What the settings page holds for one job; the defaults are those of a
// new job.
struct TJobSettings {
  TCvAction Action = paBackup;
  // The task list (the wizard's FTasks): entries separated by ",", each
  // relative to the task folder when it lies below it, in double quotes
  // when it holds a blank or a comma.
  QString Tasks;
  bool NoSplash = true;
  bool Parallel = false;
  TJobPrompt Prompt = jpCloseAutomatically;
  int CloseAfter = 3;  // seconds
  int ErrActions = 0;  // the error-action mask
  TJobPriority Priority = jprNormal;
  QString IniFile;
  int LogMode = 0;  // 0 as in task, 1 short, 2 long, 3 verbose; -1 none chosen
  TJobEndAction EndAction = jeNone;
  QString UserParameters;  // trimmed

  bool operator==(const TJobSettings &) const = default;
};

// The job options (BuildJobOptions): every item begins with a blank; the
// first one is the kind's ("-force -startapp:scheduler", "-restore", ...,
// a lone blank for schedules). WithIni adds "-ini:" (not in the preview).
QString BuildJobOptions(const TJobSettings &job, bool withIni);

// The exec action's arguments of a job with a settings page: the task
// entries made absolute on Folder (each followed by a blank), the options
// with the settings file, then a blank and the user's parameters. For a
// schedule its name takes the place of the entries.
QString BuildJobArguments(const TJobSettings &job, const QString &folder);

// Reads Arguments into Job (ParseJobArguments), whose other fields keep
// what they held (the defaults, as the wizard resets them first): task
// entries become the task list relative to Folder, known options set the
// fields (the kind too: "-restore" makes a restore job), unknown options
// become the user's parameters. Reading never fails.
void ParseJobArguments(const QString &arguments, const QString &folder, TJobSettings &job);

// The arguments a new task gets before its settings page reads them back:
// the entries of Task (a comma list for backups, one file else, a name for
// schedules) relative to Folder, then a blank and Options; for starter and
// mail-profile jobs Options alone (final).
QString ProvisionalJobArguments(TCvAction action, const QString &folder, const QString &task,
                                const QString &options);

// The proposed name of a new task: the kind's prefix and the file name
// (without folder and extension) of the first task file, or Task itself for
// schedules, starter and mail-profile jobs.
QString ProposedTaskName(TCvAction action, const QString &task);

// The task's user data: the kind's word, for schedules, starter and
// mail-profile jobs followed by "-" and Task ("Schedule-Weekly").
QString JobUserData(TCvAction action, const QString &task);

// The program path of a job on saving: ExecPath (quotes removed) when it
// lies in the folder of ProgramPath, else that folder joined with its file
// name, so that a task of another program of the suite follows a moved
// installation. Quoted when it holds a blank.
QString RelocatedProgramPath(const QString &execPath, const QString &programPath);
// The program of the suite a program path names: "Corvane" for
// "/opt/corvane/Corvane" (and for a definition made on Windows,
// "C:\\Program Files\\Corvane\\Corvane.exe"); empty for any other program.
QString SuiteProgramOfPath(const QString &path);
// Why an imported definition is refused: the first action that is no
// program action or starts no program of the suite, described; empty when
// every action starts a program of the suite.
QString RefusedImportAction(const TWinTask &task);
// The program actions of a definition as command lines, one a line.
QString TaskCommandLines(const TWinTask &task);
// A program path as an exec action holds it: quoted when it holds a blank.
QString QuotedProgramPath(const QString &path);
// Text without one pair of enclosing double quotes (a program path or a
// start folder as an exec action holds it).
QString Unquoted(const QString &text);

// The entries of a task list (comma-separated, double quotes honoured),
// without quotes.
QStringList TaskListEntries(const QString &tasks);
// An entry of a task list: in double quotes when it holds a blank or a comma.
QString TaskListEntry(const QString &entry);
// The entries joined to a task list, each made relative to Folder.
QString MakeTaskList(const QStringList &entries, const QString &folder);
// An entry completed to the file it names: Folder and the kind's extension
// added unless the entry is absolute or has an extension.
QString CompletedTaskFile(TCvAction action, const QString &folder, const QString &entry);

// The first text of the job that an argument cannot carry: a task entry or
// the settings file holding a double quote or a control character. Empty
// when there is none.
QString UnsafeJobText(const TJobSettings &job);
// The leading decimal number of an option's value ("12x" 12); Default when
// it begins with none.
int LeadingOptionNumber(const QString &value, int defaultValue);

// Whether Text holds a double quote or a control character.
bool IsUnsafeArgumentText(const QString &text);
