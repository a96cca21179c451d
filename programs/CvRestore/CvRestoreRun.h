#pragma once

// A restore run of CvRestore and the copy of one backup file or one zip
// entry into the destination. Everything runs on the caller's (GUI) thread:
// a copy runs on a worker while the caller's events are processed, so that
// Stop and Pause arrive as re-entrant calls during the wait.
//
// The kinds of backup files, by extension and header:
//  - ".gz"/".gze" with a readable gzip header: unpacked, restored under the
//    name stored in the header (when that name is a safe relative name);
//  - a one-entry ".zip" of the backup program: unpacked under the entry's name;
//  - ".enc": decrypted, restored without the extension;
//  - anything else: copied as it is.
// A restored file takes its final name only when it is complete and checked;
// it is written below the destination folder without following links, and a
// name from a header or an archive never leads outside it.
//
// The run keeps a log (written whole at the end of the run to LogName) and
// a list of errors (two lines per error). The end steps happen exactly once
// per run, whether the run ends normally, by Stop, or by an exception.

#include "RestoreTask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCopyThread;
class TEncryption;
class TZipRead;

// What the user chose for a run (the check boxes and radio buttons).
struct TRestoreRunOptions {
  bool GzUnpack = false;      // "gz/gze": unpack gzip files
  bool ZipUnpack = false;     // "zip files": unpack one-entry zip files
  bool Decrypt = false;       // "enc files": decrypt ".enc" files
  qint32 Overwrite = owNone;  // TOverwriteRule: "Never" at start
  qint32 DeltaTime = 2;       // tolerance of "Only older" in seconds
  bool DstIgnore = false;     // a difference of exactly one hour counts as equal
  bool Protected = true;      // "Overwrite write-protected files"
  bool ResetArchive = false;  // "Reset archive bit"
  bool CreationTime = false;  // "Restore creation time"
};

// Results of restoring one file besides 0 (restored) and the copy result
// codes (greater than 0).
enum : int {
  rrRestored = 0,
  rrNothing = -1,    // nothing was done
  rrCancelled = -2,  // the password dialog was cancelled
  rrKept = -3,       // the overwrite rule kept the existing file
};

// The kinds of backup files.
// bfDamaged: a packed form whose header cannot be read, never restored as
// a plain copy.
enum TBackupFileForm : qint32 { bfGzip, bfZip, bfEnc, bfPlain, bfDamaged };

struct TBackupFileInfo {
  TBackupFileForm Kind = bfPlain;
  // The restored name: a relative path ("a.txt", rarely "sub/a.txt").
  QString Name;
  bool Encrypted = false;
  // The header named the file in a way that could lead outside the
  // destination (absolute, a drive, "..", an empty component): the backup
  // file's own name (without its extension) was taken instead.
  bool UnsafeName = false;
  // bfDamaged: the result code that says so.
  int HeaderError = 0;
};

// The kind and restored name of the backup file Backup. ForceUnpack takes a
// ".gz"/".gze" file as gzip even when GzUnpack is off.
TBackupFileInfo ClassifyBackupFile(const QString &Backup, const TRestoreRunOptions &Options,
                                   bool ForceUnpack);

// A name read from a header or an archive as a relative path below a
// destination: "\" is read as "/"; false for an empty name, an absolute
// one, a drive ("C:"), and for "." / ".." or empty components.
bool SafeRelativeName(const QString &Name, QString &Relative);

// The overwrite rule: may Dest be written for a backup of BackupTime (Unix
// seconds)? "Always": yes; "Never": only when Dest does not exist; "Only
// older": when Dest does not exist or the backup is more than DeltaTime
// seconds newer (with DstIgnore, exactly one hour newer within the
// tolerance counts as equal). A newer destination is never replaced.
bool OverwriteAllowed(const TRestoreRunOptions &Options, const QString &Dest, qint64 BackupTime);

class TRestoreRun {
 public:
  TRestoreRun();
  ~TRestoreRun();
  TRestoreRun(const TRestoreRun &) = delete;
  TRestoreRun &operator=(const TRestoreRun &) = delete;

  TRestoreRunOptions Options;
  // The run log file; empty: the log is not written.
  QString LogName;
  // The first line of the log (the program's name, bitness and version).
  QString ProgramLine;
  // Buffer of the copy workers.
  int BufferSize = 524288;

  // The password of the run; empty until one is entered.
  QByteArray CryptPwd;
  QStringList LogList;
  QStringList ErrorList;
  // The zip reader of the archive being restored from; owned by the mode
  // that opened it (Stop cancels it).
  std::unique_ptr<TZipRead> RZip;

  // Asks for a password with Prompt; false when cancelled.
  std::function<bool(const QString &Prompt, QByteArray &Password)> AskPassword;
  // Progress of the running copy in per cent.
  std::function<void(int Percent)> OnProgress;
  // Called while a copy runs (about every 20 ms): the caller processes its
  // events here. Empty: QCoreApplication::processEvents.
  std::function<void()> ProcessEvents;
  // Called once at the end of each run, after the log was written.
  std::function<void()> OnEnd;
  // Lets the caller's events run (ProcessEvents) while a step waits.
  void Pump();

  // Starts a run into Target (a folder): clears the log, writes its head.
  void Begin(const QString &Target);
  // The end steps: the "End" line, the log file, OnEnd. Runs once per run;
  // later calls do nothing.
  void Finish();
  // Stops the active run: the running copy ends with "Terminated by user"
  // (its partial file removed) and the end steps run.
  void Stop();
  // Holds the running copy or zip entry extraction at its next block (a
  // run's loop also waits before the next file); Stop ends it all the same.
  void SetPaused(bool Paused);

  bool Restoring() const { return FRestoring; }
  bool Paused() const { return FPaused; }
  bool Ended() const { return FEnded; }
  // The destination folder of the run, with a trailing "/".
  const QString &Target() const { return FTarget; }

  // Appends two blanks and Text to the log.
  void AddLogLine(const QString &Text);
  // Two error lines: Prefix + Name, then "   " + the error text of Code.
  void AddError(const QString &Prefix, const QString &Name, int Code);

  // Restores Backup into DestDir; DestFile gets the restored file's full
  // name at once. SkipRule: no overwrite rule (the file is always written).
  // AsName, when given, is the restored file's relative path below DestDir
  // in place of the name the backup file gives (a name that could lead
  // outside DestDir is refused with errCreateFile).
  int RestoreFile(const QString &Backup, const QString &DestDir, QString &DestFile,
                  bool ForceUnpack, bool SkipRule, const QString &AsName = QString());
  // Restores entry Index of RZip as the relative path Name below DestDir
  // (folders made); DestFile gets the full name. EntryName names the entry
  // in the password prompt.
  int RestoreZipEntry(int Index, const QString &DestDir, const QString &Name, QString &DestFile,
                      bool SkipRule);
  // The text of the last copy error (the system's message).
  const QString &LastErrorMessage() const { return FErrMsg; }

 private:
  int RunCopy(TCopyThread &Thread);
  bool AskFor(const QString &Prompt, QByteArray &Password);
  TEncryption *Decryption();

  QString FTarget;
  bool FRestoring = false;
  bool FPaused = false;
  bool FEnded = true;
  bool FStopRequested = false;
  qint64 FSize = 0;
  TCopyThread *FCopyThread = nullptr;
  std::unique_ptr<TEncryption> FDecryption;
  QByteArray FDecryptionPwd;
  QString FErrMsg;
};

// Runs the end steps of Run when it leaves its scope, also by an exception.
class TRunEndGuard {
 public:
  explicit TRunEndGuard(TRestoreRun &Run) : FRun(Run) {}
  ~TRunEndGuard() { FRun.Finish(); }

 private:
  TRestoreRun &FRun;
};
