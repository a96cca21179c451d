#pragma once

// The restore of a whole backup folder with its subfolders into a
// destination, and what it shares with the schedule restore: the hooks to
// the run (the copy of one file, the log, the error list, the status), the
// making of destination folders and the restore of links.
//
// Nothing is written outside the destination: links in the backup are
// restored as links and never entered, and a destination folder is used
// only when every folder from the destination down to it is a real folder,
// not a link. Folder times and attributes are set at the very end, after
// the removal of empty folders, which would change them; only folders this
// run created are removed when empty, never ones that were there before.

#include "DirectoryRestoreScan.h"
#include "ScheduleCandidates.h"
#include "ScheduleScan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Results of restoring one file besides 0 and the copy result codes.
enum : int {
  drCancelled = -2,  // the password dialogue was cancelled: the run ends
  drKept = -3,       // the overwrite rule kept the existing file
  drSkipped = -4,    // the user skipped this file in the password dialogue
};

struct TRestoreHooks : TScanHooks {
  // Restores the backup file Backup (of the kind Info says) as DestDir/Name;
  // 0, a copy result code, or one of the results above.
  std::function<int(const QString &Backup, const TFileCopyInfo &Info, const QString &DestDir,
                    const QString &Name)>
      RestoreFile;
  // May Dest be replaced by a backup of BackupTime (Unix seconds)?
  std::function<bool(const QString &Dest, qint64 BackupTime)> MayOverwrite;
  std::function<bool()> Restoring;  // false: the run was stopped
  std::function<void(const QString &Text)> AddLogLine;
  std::function<void(const QString &Prefix, const QString &Name, int Code)> AddError;
  std::function<void(const QString &Name)> ShowFileName;
  std::function<void(int Done, int Total)> ShowRestoreCount;

  bool IsRestoring() const { return !Restoring || Restoring(); }
  void Log(const QString &Text) const {
    if (AddLogLine) AddLogLine(Text);
  }
};

// The folders below a destination that a run writes into.
class TDestFolders {
 public:
  // Target: the destination folder (it exists). TargetCreated: this run
  // made it, so it may go again when it stays empty.
  TDestFolders(const QString &Target, bool TargetCreated);

  const QString &Target() const { return FTarget; }
  // Makes Target/Rel with the folders missing on the way; false (nothing
  // made beyond the first offending part) when a part is a link or no
  // folder.
  bool Make(const QString &Rel);
  // Target/Rel exists and no part of it is a link.
  bool Exists(const QString &Rel) const;
  // Removes the folders this run made that are empty, deepest first (the
  // destination itself only when the run made it). Returns the removed ones.
  QStringList RemoveEmptyCreated();

 private:
  QString FTarget;
  QStringList FCreated;  // in the order made: parents before children
};

// Restores the link Link as the link Dest, with the same target text; Dest
// is replaced only when it is no folder and the overwrite rule allows it.
// 0, drKept, or a copy result code.
int RestoreLink(const QString &Link, const QString &Dest, const TRestoreHooks &Hooks);

class TRestoreRun;

// The hooks of a run: its overwrite rule, log, error list, Stop (the run
// no longer restoring) and Pause (waiting in steps of 100 ms with the
// caller's events processed). RestoreFile is RestoreWithRun.
TRestoreHooks RunHooks(TRestoreRun &Run);
// The run's copy of one candidate as DestDir/Name. A packed file that the
// run takes as it stands (an archive the backup program did not make, a
// gzip file whose header cannot be read) keeps its extension.
int RestoreWithRun(TRestoreRun &Run, const QString &Backup, const TFileCopyInfo &Info,
                   const QString &DestDir, const QString &Name);

// The answers of a password question with a Skip button.
enum TPasswordAnswer : qint32 { paOk, paCancel, paSkip };

// For the length of a restore mode: the run's password question offers
// Skip (through AskSkip), and Hooks (RunHooks) tell a skipped file
// (drSkipped, no error) from a cancelled run. The run's own question comes
// back at the end of the scope.
class TSkipPasswordScope {
 public:
  TSkipPasswordScope(
      TRestoreRun &Run,
      const std::function<TPasswordAnswer(const QString &Prompt, QByteArray &Password)> &AskSkip);
  ~TSkipPasswordScope();
  TSkipPasswordScope(const TSkipPasswordScope &) = delete;
  TSkipPasswordScope &operator=(const TSkipPasswordScope &) = delete;

  TRestoreHooks Hooks;
  // The run's RestoreZipEntry with the same mapping.
  int RestoreZipEntry(int Index, const QString &DestDir, const QString &Name);

 private:
  TRestoreRun &FRun;
  std::function<bool(const QString &, QByteArray &)> FAskBefore;
  bool FSkipped = false;
};

class TDirectoryRestore {
 public:
  TDirectoryRestore(const TDirectoryScanOptions &Options, const TRestoreHooks &Hooks);

  // Restores the folder Source into Target (which exists).
  void Run(const QString &Source, const QString &Target, bool TargetCreated);

  int Examined = 0;
  int Restored = 0;
  int Errors = 0;
  bool Cancelled = false;  // the password dialogue was cancelled

 private:
  struct TFolderStamp {
    QString Rel;
    QString Dest;
    TFileTimestamps Times;
    uint32_t Attr = 0;
  };
  bool Active() const { return !Cancelled && H.IsRestoring(); }
  void RestoreDirectory(const QString &Rel);
  void RestoreCandidate(const QString &SourceDir, const QString &DestDir, const TCandidate &C);
  void ApplyFolderStamps(const QStringList &Removed);

  const TDirectoryScanOptions &O;
  const TRestoreHooks &H;
  QString FSource;
  TDestFolders *FFolders = nullptr;
  QList<TFolderStamp> FStamps;
};
