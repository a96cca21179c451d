#pragma once

// The backup and the restore of one Thunderbird mail profile: the tool
// copies no file itself, it writes a task file for the main program and
// runs the main program on it. These are the headless steps; the window
// and the unattended start decide the values and show the errors.

#include "MailSettings.h"

#include <QString>
#include <QStringList>

struct TRunOptions;
class TProfileList;

struct TMailBackupState {
  QString MailProfile;  // the profile's name in "profiles.ini"
  QString MailDir;      // the profile's folder
  QString JobDir;       // the task folder, with trailing "/"
  QString DestDir;      // the backup folder as entered (placeholders kept)
  QString BuDir;        // the backup folder of the command line (empty: none)
  qint32 BackupCount = 1;
  QString TaskNote;
  QString DriveId;
  TMailMode MailMode = mmNone;
  TMailData MailData;
  qint32 CryptMode = 0;
  QString CryptPwd;
  qint32 SyncMode = 0;
  qint32 LogMode = -1;  // of the command line; -1: not given
  QString LogDir;       // of the command line, with trailing "/"
  QString ExcludedFiles, ExcludedTypes, ExcludedDirs;
  qint32 StatusPrompt = 1, WaitDelay = 5;  // of the command line
  // The window's settings.
  bool Calendar = true;
  bool NoCompression = false;
  bool Encrypt = false;
  bool FixPassword = false;
  qint32 LogItem = 0;  // 0 short, 1 long
  bool SyncRecycle = false;
  qint32 StatusItem = 1;
  qint32 WaitTime = 5;
  bool StatusOnTop = false;

  TMailBackupState();
};

// "<JobDir>cvmail-<profile>.buj", characters not allowed in file names
// replaced by "_"; Extension "rsj" gives the restore task.
QString MailTaskFileName(const QString &JobDir, const QString &Profile,
                         const QString &Extension = QStringLiteral("buj"));

// Reads the settings of an existing task file into State; false, and
// nothing changed, when the file does not exist.
bool ReadBackupTask(const QString &FileName, TMailBackupState &State);
// Writes the task (keeping the keys the main program writes back). False
// with ErrorText when the file could not be written.
bool WriteBackupTask(const QString &FileName, TMailBackupState &State, bool FromCommandLine,
                     QString *ErrorText);
// Records [MailProfile] "Path" = MailDir in BackupFolder's "bu-profiles.ini".
// Raises the stream errors of TUnicodeIniFile.
void WriteProfilesIni(const QString &BackupFolder, const TMailBackupState &State);
// [Profile] "Path" of "bu-profiles.ini"; empty when missing or unreadable.
QString ReadProfilePath(const QString &IniFile, const QString &Profile);

// The status options of the main program's command line.
QStringList StatusOptions(const TMailBackupState &State, bool FromCommandLine);

// Runs the main program (Command: program and arguments) and waits. The
// result: 0, the main program's exit code, 7 (not started) or 8 (the wait
// failed); ErrorText the message for the user (empty for 0).
int RunMainProgram(const QStringList &Command, QString *ErrorText, const TRunOptions &Options);

// How far StartBackup came: the main program was started; the backup
// folder was refused before anything was written (a volume not attached, a
// placeholder without a value, a relative folder); another failure.
enum class TStartBackupResult { Started, Refused, Failed };

// The whole backup run onto TaskFile with the main program MainProgram.
// The errors for the user are appended to Errors (the run goes on after
// a failed "bu-profiles.ini").
TStartBackupResult StartBackup(const QString &MainProgram, const QString &TaskFile,
                               TMailBackupState &State, bool FromCommandLine, QStringList *Errors,
                               const TRunOptions &Options);

// What a folder of a backup holds, by the form of Thunderbird's "prefs.js":
// 3 zip files, 1 gzip or encrypted gzip files, 0 plain files, -1 no
// Thunderbird data.
int DetectBackupFormat(const QString &Folder);

// Whether a Thunderbird holds the profile in ProfileFolder: a lock on its
// ".parentlock" held by a process, or its "lock" link naming a live
// process. A ".parentlock" that was left behind does not count.
bool IsThunderbirdRunning(const QString &ProfileFolder);

struct TMailRestore {
  QString Source;       // the profile's copy in the backup
  QString Destination;  // the folder restored into
  int Format = 3;       // DetectBackupFormat of Source
  bool Clear = false;   // clear Destination first
  qint32 LogItem = 0;
  QString LogDir;
  QString DriveId;
};

// Writes the restore task file FileName. Refuses (false with ErrorText) a
// source without Thunderbird data.
bool WriteRestoreTask(const QString &FileName, const TMailRestore &Restore, QString *ErrorText);

// The restore run after its questions: writes the task, refuses while
// Thunderbird holds the destination, runs the main program's restore.
// True when the main program was started.
bool RunRestore(const QString &MainProgram, const QString &TaskFile, const TMailRestore &Restore,
                QStringList *Errors, const TRunOptions &Options);

// The main program's command of the restore of TaskFile.
QStringList RestoreCommand(const QString &MainProgram, const QString &TaskFile);

// Whether a Thunderbird runs with any profile of the list or with Folder.
bool IsThunderbirdRunningWith(const TProfileList &Profiles, const QString &Folder);

// Points Profile's entry in Thunderbird's "profiles.ini" (and an install
// default that opened it) at NewDir. Thunderbird rewrites these files
// itself, so they are only changed while no Thunderbird runs. The profile's
// path as shown; empty with ErrorText when refused or not written.
QString AdjustThunderbirdProfile(TProfileList &Profiles, const QString &TbApp,
                                 const QString &NewDir, const QString &Profile, QString *ErrorText);
