#pragma once

// What only this product needs and every program of it shares: where
// settings, task, log and temporary files live; the marker of a running
// backup; log names with their placeholders; destination folders and drive
// names; paths written with a volume label; the state and free space of a
// backup destination; the help pages; and the product's short texts
// (sizes, times, counts, options, captions, task descriptions).
//
// The unit is split by role: CvUtils.cpp (folders, marker, log names, task
// lists), CvUtilsDrives.cpp (destination folders, drive names, volume-label
// paths, destination state), CvUtilsTexts.cpp (the texts). The functions
// that work on widgets are in controls/CvUtilsUi.h.
//
// Drives on Linux: the "drive" of a path is the mounted file system that
// holds it (its mount point), or "//server/share" for a share. Where a name
// is built from a drive letter, the volume's label stands for it, else the
// last component of the mount point, else "root".
//
// A volume-label path is written ":" label ":" "/" and the path below the
// volume's mount point; it stands for that path on whichever mounted volume
// carries the label.

#include "BackupConsts.h"
#include "BackupModes.h"
#include "TextFilter.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class TMemIniFile;
class UserInteraction;

// ---- Questions to the user --------------------------------------------------
//
// The few functions here that may ask the user (a missing medium, a network
// password, an error about a path field) do it through the UserInteraction
// passed in (UserInteraction.h). Without one nothing is asked: the medium
// counts as not inserted, the password as not given, and the error goes to
// the program's warning output.

// ---- Windows and waiting ----------------------------------------------------

// The place a saved form position gets on a work area (the calculation of
// ApplyFormPos): X and Y come in as the stored corner and leave as the
// corner to use; w and h shrink to fit the work area.
void FitFormPos(TFormPos &Pos, const QRect &WorkArea, int &X, int &Y);

// Waits Milliseconds in a nested event loop woken by a timer, so that every
// timer, signal and request is served meanwhile (a plain sleep off the thread
// of the application object).
void WaitWithEvents(qint32 Milliseconds);

// ---- Help -----------------------------------------------------------------------

// The folder of the HTML help pages: ProgramDir + the translated "cve-help"
// (a translation may name pages of its own language), else ProgramDir +
// "cve-help"; where the program folder has neither (an installed suite),
// the same names in the suite's data folder (share/corvane/help for
// "cve-help"). ProgramDir + "cve-help" when none of them exists.
QString GetHelpFileName();
// The address of a help page ("page.html#anchor"), or of the start page
// "index.html" for an empty Topic, as a file URL.
QString HelpTopicUrl(const QString &Topic);

// ---- Marker of a running backup -----------------------------------------------
//
// "Corvane.lock" in the settings folder. Content: the owner text (the running
// task) as UTF-16LE, nothing else; its modification time is the time of the
// run's start. While a run holds it, the file is open and its first 10 bytes
// carry an fcntl lock of the open file description. A marker whose lock is
// held by a running process is never read as interrupted nor removed; one
// left behind by a crashed run (no lock) is consumed by the next
// ReadLockFile. Dir is a folder, with or without trailing "/".

bool CreateLockFile(const QString &Dir, const QString &Owner);
// Unlocks, closes and deletes the marker this process created. After a
// failed CreateLockFile it deletes a marker left by an interrupted run, never
// one that a running backup holds. While this process holds a marker,
// CreateLockFile fails for any folder.
void ReleaseLockFile();
// A marker of an interrupted run: its owner text and time, true; the marker
// is deleted. False (marker left alone) while a process holds it, and when
// there is none or it cannot be read.
bool ReadLockFile(const QString &Dir, QString &Owner, QDateTime &Time);
bool LockFileExists(const QString &Dir);
// True while some process (this one included) holds the marker in Dir: a
// backup is running.
bool LockFileHeld(const QString &Dir);

// ---- Interaction modes --------------------------------------------------------

bool IsQuietMode(TInteraction Mode);        // iaQuiet, iaQuietError
bool IsErrorPromptMode(TInteraction Mode);  // iaPrompt, iaErrorPrompt, iaQuietError

// The file names of the suite's programs (all in one folder).
const QStringList &SuiteProgramNames();

// ---- Settings, task, log and temporary folders -------------------------------

// "Corvane6/" below the user's application-data folder (not created), and
// the Documents and program-files folders, all with trailing "/".
void GetDefaultFolders(QString &SettingsFolder, QString &Documents, QString &ProgramFiles);
// The same without the program-files folder.
void GetDefaultFolders(QString &SettingsFolder, QString &Documents);
// The value "IniPath" of the key "Software\Corvane6" of the current user
// (Registry.h); Default when missing or empty.
QString GetRegistryIniPath(const QString &Default);
// When FileName does not exist but BaseDir + "Corvane5/" + its name does,
// copies that with its time stamp; errors are ignored.
void TakeOverPreviousSettings(const QString &BaseDir, const QString &FileName);
// Dir (Default when Dir is empty) after creating it with its parents;
// Default when it cannot be created.
QString ForceDirOrDefault(const QString &Dir, const QString &Default);
// The program's private temporary folder, with trailing "/": "Cv/" in
// $XDG_RUNTIME_DIR, else "Cv-<uid>/" in the temporary folder; mode 0700,
// owned by the user and no symbolic link. The temporary folder itself when
// such a folder cannot be had.
QString GetProgramTempDir();
// ProgramSettings.Directories.LogDir, else SettingsDir, else the user's
// application-data folder; with trailing "/".
QString GetLogDir();
// ProgramSettings.LogSettings.LogMode and 0x47 when LogMode has Bit (8
// verify, 16 restore, 32 clean-up), else 0.
qint32 GetToolLogMode(qint32 Bit);

// ---- Task files and lists --------------------------------------------------------

// Empty for an empty Name; else the folder placeholders replaced, made
// absolute against CurrentTaskDir and given the extension Ext unless it has it.
QString ExpandTaskFileName(const QString &Name, const QString &Ext);
// A list of task names with a number attached to each.
using TTaskList = QList<QPair<QString, qint32>>;
// Name relative to CurrentTaskDir: inserted with Data at Position (0 for a
// negative one) when absent; when present, a negative Position moves it to
// the top with Data.
void InsertTaskIntoList(TTaskList &List, const QString &Name, qint32 Position, qint32 Data);

// Comma lists of task names (the command line's task list, the lists handed
// to runs). Joining and cutting are inverse: a name that holds a comma, a
// double quote, a blank or a control character is put in double quotes with
// inner quotes doubled, so that CutNextTaskName gives it back unchanged.
// Empty names are left out.
QString QuoteTaskName(const QString &Name);
QString JoinTaskNames(const QStringList &Names);
// The next name of List, unquoted; List loses it and its comma. A quoted
// name may hold commas; an unquoted one runs to the next comma.
QString CutNextTaskName(QString &List);
// Every non-empty name of List.
QStringList SplitTaskNames(QString List);

// ---- Log names ------------------------------------------------------------------

// Each of LogPlaceholders replaced: "%date%", "%time%", "%yaw%" (the week
// year), "%yam%", "%year%" of Time; user and computer; "%dest%" Dest,
// "%drive%" its drive, "%volume%" its label (empty when unknown).
QString ReplaceLogPlaceholders(const QString &Text, const QString &Dest, const QDateTime &Time);
// The log file of a run: "%taskname%" becomes the task file's name without
// extension (an empty TaskFile then gives ""); a name beginning with
// "%dest%" needs an available Dest, else the program's own log
// (LogFileName) is used; the other placeholders as ReplaceLogPlaceholders
// at the current time; with UseLogDir a relative result is put in GetLogDir.
QString ExpandLogName(const QString &LogName, const QString &TaskFile, const QString &Dest,
                      bool UseLogDir);
// Dest empty, UseLogDir set.
QString ExpandLogName(const QString &LogName, const QString &TaskFile);
// UseLogDir set.
QString ExpandLogName(const QString &LogName, const QString &TaskFile, const QString &Dest);
// Dest empty.
QString ExpandLogName(const QString &LogName, const QString &TaskFile, bool UseLogDir);
// The log of a backup task file ([Global] "LogName"), else LogFileName.
QString GetBackupLogPath(const QString &TaskFile);
// The log of a restore, verify or clean-up task file ("LogName" of Section).
QString GetToolLogPath(const QString &Section, const QString &TaskFile);
// "%volume%" replaced by Volume, "%evar(NAME)%" by the environment variable
// NAME when it is set and not empty, then the date, time, user, computer and
// alternating placeholders (ProgramFormatSettings, Counter).
QString ExpandTaskPlaceholders(const QString &Text, const QString &Volume, qint32 Counter);
// Each "%NAME%" whose environment variable is set and not empty replaced;
// other percent-enclosed parts stay.
QString ResolveEnvVars(const QString &Text);

// ---- Destination folders and drives ------------------------------------------------

// The drive of a path: "//server/share" for a share path, the mount point
// that holds an absolute path, "" for a relative one.
QString DriveOfPath(const QString &Path);
// The backup folder of Source for the backup method Method: the full path
// and zip per folder Dest + Source below its drive; one folder Dest; by
// root folder Dest + the last folder of Source; others Dest +
// MakeDriveDirName + Source below its drive.
QString MakeDestDir(TDestMethod Method, const QString &DriveId, const QString &Dest,
                    const QString &Source);
// The folder name of a source drive, with trailing "/": "server/share" for
// "//server/share"; a text that is no absolute path itself; for a mount
// point DriveId with "?" replaced by the drive's name (the name appended
// when DriveId has no "?").
QString MakeDriveDirName(const QString &DriveId, const QString &Drive);
// The name of a drive as folder names use it: the volume label (made a
// valid file name), else the mount point's last component, else "root".
QString DriveName(const QString &MountPoint);
// The drive name in DirName at the place of "?" in DriveId ("Drv?" and
// "Drvdata" give "data"); empty when DriveId has no "?".
QString DriveLetterFromDir(const QString &DirName, const QString &DriveId);
// "Lw?" for a German user interface, else "Drv?".
QString DefaultDriveId();
// The drive root with trailing "/": the mount point of an absolute path,
// "//server/share/" of a share path; empty otherwise.
QString GetRootDir(const QString &Path);
// The drive of Path is removable (USB counts) or has nothing mounted.
bool IsRemovableDrive(const QString &Path);
// With Check: Name is one of the files the program writes itself
// ("$TimeStamp.cvu", "VssBackupDoc.xml", any case).
bool IsProgramFile(bool Check, const QString &Name);
// The extension is "cvlink" (descriptions of links written by a backup).
bool IsLinkFile(const QString &Name);
// The AES key mode of a password: 0 none, 3 (AES-256) above 15 characters,
// else 1 (AES-128).
qint32 GetKeyMode(const QString &Password);
// Rule "<folder>=<replacement>": a Path at or below the folder gets the
// replacement in its place; otherwise, and for an empty replacement, Path.
QString ReplaceSourceDrive(const QString &Path, const QString &Rule);

// ---- Volume-label paths ------------------------------------------------------------

// 2 for an empty Path; 0 for a Path that is no volume-label path; 1 when the
// labelled volume is mounted (Path becomes its mount point + the rest, Label
// the label); 2 when it is not (Prompt asks to insert it, as often as the
// user says Retry, through Ui).
qint32 ExpandVolumePath(QString &Path, QString &Label, bool Prompt, UserInteraction *Ui = nullptr);
QString GetPathVolumeLabel(const QString &Path);
QString ResolveVolumePath(const QString &Path, bool Prompt, UserInteraction *Ui = nullptr);
// Why Path cannot be a folder that a run writes into, empty when it can: a
// folder that still holds a placeholder after its expansion, or that is
// relative, would be made below whatever the current folder happens to be.
// A volume-label path counts as absolute (its volume is looked up when the
// folder is used).
QString UnusableFolderText(const QString &Path);
// The same for a folder that is used at once: a volume-label path is
// resolved in place (without asking), and one whose volume is not attached
// is refused too, as its label would become a folder below the current one.
QString ResolveUsableFolder(QString &Path);
// False for an empty Path and for a volume-label path whose volume is not
// mounted.
bool IsVolumePathAvailable(const QString &Path);
// The other form of a path: the resolved form of a volume-label path, the
// volume-label form of a path on a local volume with a label; "" and an
// error ("No volume name available for ...", through Ui) otherwise; a
// missing labelled volume is asked for.
QString ToggleVolumePath(const QString &Path, UserInteraction *Ui = nullptr);
// ":" + Label + ":" + the path below its mount point, for a non-empty Label
// and a path on a local volume; otherwise Path.
QString MakeVolumePath(const QString &Path, const QString &Label);

// ---- Destination state ---------------------------------------------------------------

TFileSystem GetFileSystem(const QString &Path);
QString FileSystemName(TFileSystem Fs);
// File systems whose files carry permissions a copy can take over or give
// back (POSIX modes and ACLs count on Linux; network shares too).
bool FileSystemKeepsPermissions(TFileSystem Fs);
// A status line for a backup destination; Kind 0 local, 1 network, 2 not
// available.
QString GetDestinationInfo(const QString &Path, quint8 &Kind);
QString GetDestinationInfo(const QString &Path);
// Whether the destination is usable, connecting a network share (with a
// password asked for User through Ui when none is given and not Quiet). A
// volume-label Path is resolved (asked for unless Quiet), and a share path
// becomes the folder of its connection (FileSystemPathOf).
bool CheckPathAccess(const QString &Title, const QString &User, const QString &Password,
                     QString &Path, bool Quiet, UserInteraction *Ui = nullptr);
bool CheckPathAccess(const QString &Title, QString &Path, bool Quiet,
                     UserInteraction *Ui = nullptr);

// Reads the free and total space of a network destination without blocking
// its owner: starts at once, waits 200 ms, asks, ends; then OnTerminate runs
// on the thread of the application object. The owner deletes it there.
class TNetGetVolThread : public QThread {
 public:
  using TNotifyEvent = std::function<void(TNetGetVolThread *Sender)>;
  TNetGetVolThread(const QString &ANetPath, TNotifyEvent AOnTerminate);
  ~TNetGetVolThread() override;

  bool Success() const { return fSuccess; }
  qint64 FreeSpace() const { return nFree; }
  qint64 TotalSpace() const { return nTotal; }

 protected:
  void run() override;

 private:
  qint64 nFree = 0;
  qint64 nTotal = 0;
  QString fPath;
  bool fSuccess = false;
};

// ---- Sizes, times and counts --------------------------------------------------------

// SizeToStr in decimal units when ProgramSettings.LogSettings.DecimalSizes,
// else binary ones.
QString FormatSize(qint64 Bytes, bool TrimZeros = false);
// A date-time in a Delphi-style format: "yyyy" "yy" year, "mm" "m" month
// ("mmm" "mmmm" its names; minutes right after an hour), "dd" "d" day ("ddd"
// "dddd" day names), "hh" "h" hour, "nn" "n" minute, "ss" "s" second, "zzz"
// milliseconds, "am/pm" a 12-hour clock; Qt's "MM" is a month as well, text
// in quotes is copied. Names follow Locale.
QString FormatDateTimeText(const QString &Format, const QDateTime &Time,
                           const QLocale &Locale = QLocale());
// "yyyy-mm-dd hh:nn:ss", or "Invalid timestamp" before 1899-12-31 and from
// 2500-01-01 on (and for an invalid time).
QString TimeStampText(const QDateTime &Time);
// DateDisplayFormat + " " + TimeDisplayFormat; empty before 2000-01-01.
QString DisplayDateTime(const QDateTime &Time);
// " ; yyyy-mm-dd" of a valid time after 1899-12-30, else empty.
QString DateComment(const QDateTime &Time);
// The short day names of the bits 0 (Monday) to 6 (Sunday), joined by ",".
QString WeekdaysText(qint32 Mask);
QString CopiedFilesText(qint32 Copied, qint32 Total, qint64 Size, qint64 TotalSize);
QString FileCountText(qint32 Count, bool Parenthesised = false);
// "no ", "1st ", "2nd ", "3rd ", "4th " ... (with a trailing blank).
QString OrdinalText(qint32 N);
// -1, 0 or 1 for two date-time texts; an unreadable text counts as the
// earliest time.
qint32 CompareDateTimeText(const QString &A, const QString &B);
QString LogIndent(qint32 Level);

// ---- Command-line options (for command lines the programs build for one
// another; options start with "-")

QString CmdOption(const QString &Name);
QString CmdOptionStr(const QString &Name, const QString &Value);
QString CmdOptionInt(const QString &Name, qint32 Value);

// ---- Lists, tasks and filters -----------------------------------------------------

// The item of a comma list that holds the character at the 0-based Pos.
QString CommaItemAt(const QString &List, qint32 Pos);
QString TaskKindText(const QString &Tasks);
QString DefaultZipName();
QString FilterText(const TTextFilter &Filter);
QString ExtListText(const QString &Ext);

// ---- Run and error texts ----------------------------------------------------------

// A format for source, size and destination: "Copying of "%s" (%s) to "%s"".
QString CopyActionText(bool Restore, bool Compressed, bool Encrypted);
QString DirErrorText(qint32 ErrorCode);
QString ExitCodeText(qint32 Code);
// The more serious of two exit codes of the main program: success 0, then
// errors during the backup (4), a task that could not run (1 not found, 2
// destination, 3 source, 6 invalid configuration), an aborted backup (5),
// anything else (an unexpected error). Of two codes of one rank the larger.
qint32 WorseExitCode(qint32 A, qint32 B);

// ---- Titles and captions ------------------------------------------------------------

QString MakeCaption(const QString &Text, const QString &FileName);
QString UserNameText();
QString BitnessText();
QString ProgramTitleText(qint32 Parts);
QString CopyrightText();
QString CopyrightAddressText();

// ---- Task descriptions -----------------------------------------------------------------

QString DestModeText(qint32 Mode, qint64 MaxSize);
QString SourceDirsText(const TMemIniFile &TaskFile);
QString BackupModeText(const TMemIniFile &TaskFile);
QString LogModeText(qint32 Flags);
