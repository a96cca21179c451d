#pragma once

// Which options of a backup task go together. A task file may hold
// combinations the editor never makes (edited by hand, written by an older
// version, made for another destination): the rules here decide what such
// a task means. The editor enables its controls by the same functions and
// NormaliseTask brings a task to a combination it can show; a run works
// with the normalised task, so that it never does what the editor could not
// have asked for (a source deleted and synchronised away in one task, a
// permission copy onto a file system without them).
//
// Some rules depend on more than the task: what the destination's file
// system keeps and whether the sources can be read from a snapshot. Those
// facts come in a TOptionEnvironment; a fact that is not known (the
// destination is not mounted now) leaves its options as they are.

#include "BackupTask.h"

#include <QString>
#include <QStringList>

struct TOptionEnvironment {
  // The destination's file system was looked at (a local destination that
  // exists or whose nearest existing folder could be asked).
  bool DestKnown = false;
  bool DestXattrs = false;        // keeps user extended attributes
  bool DestAcls = false;          // keeps POSIX ACLs
  bool DestCreationTime = false;  // a creation time can be set
  bool DestTrash = false;         // a local file system with a trash
  // Whether snapshots of the sources can be made by this process is known,
  // and the answer.
  bool SnapshotsKnown = false;
  bool Snapshots = false;
};

// Asks the system: the file system of the task's destination (its volume
// label resolved, never prompting; nothing for FTP destinations) and the
// snapshot service for the volume of the first source.
TOptionEnvironment ProbeOptionEnvironment(const TBackupTaskModel &Task);

// ---- What each option needs -------------------------------------------------------

// A local or network folder, not an FTP server.
inline bool LocalDestination(const TBackupTaskModel &Task) { return !Task.BuFtp; }
// Separate files (methods 0 to 3) in a local or network folder.
bool SeparateLocal(const TBackupTaskModel &Task);
// The backup mode shows "Update" and the method keeps one destination per
// source: synchronisation and the security copies of the backup may be
// chosen.
bool SyncGroupAvailable(const TBackupTaskModel &Task);
// "During backup": as above, or the single zip archive without a size
// limit in a local folder.
bool KeepBakAvailable(const TBackupTaskModel &Task);
// "During synchronization": synchronisation is on and "During backup" can
// be chosen (separate files only).
bool KeepSyncAvailable(const TBackupTaskModel &Task);
// "Use Recycle Bin": synchronisation is on, the destination is a local
// file system with a trash and synchronisation keeps no security copies.
bool RecycleAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
// "Delete source files after backup": not while reading from a snapshot.
bool DeleteSourceAvailable(const TBackupTaskModel &Task);
// "Copy creation time", "Copy document summary", "Copy alternate data
// streams", "Copy file permissions": separate files in a local folder
// whose file system keeps them; the document summary not with compression
// or encryption, the streams not with compression.
bool CreationTimeAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
bool CopySummaryAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
bool AltStreamsAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
bool PermissionsAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
// "Use snapshots (btrfs/LVM)": a snapshot of the sources can be made.
bool SnapshotAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env);
// Encryption can be chosen (not together with the document summary).
bool EncryptionAvailable(const TBackupTaskModel &Task);
// "Compress files" can be changed: for zip methods not while encrypting
// (an encrypted archive is always compressed), for separate files not while
// encrypted one-entry zips are chosen.
bool CompressChangeable(const TBackupTaskModel &Task);
// "as zip": separate files that are compressed.
bool CompressAsZipAvailable(const TBackupTaskModel &Task);
// "Encrypt filenames": encrypted zip archives.
bool EncryptNamesAvailable(const TBackupTaskModel &Task);
// "Use junction paths": links are followed, method 0 or 6, a local folder.
bool FollowJunctionsAvailable(const TBackupTaskModel &Task);
// The drive identifier names folders (methods 0 and 6).
bool DriveIdUsed(const TBackupTaskModel &Task);

// ---- What a run does ---------------------------------------------------------------

// Files are compressed: as the task says, and always in encrypted zips.
bool EffectiveCompress(const TBackupTaskModel &Task);
// Separate files are packed as one-entry zip archives.
bool EffectiveCompressAsZip(const TBackupTaskModel &Task);
bool EffectiveEncryptFilenames(const TBackupTaskModel &Task);

// Limits of the values the option pages edit.
inline constexpr qint32 MinBufferKiB = 64;
inline constexpr qint32 MaxFtpBufferKiB = 16384;
inline constexpr qint32 MaxBufferKiB = 524288;
inline constexpr qint32 MaxCopyTimeout = 3600;
inline constexpr qint32 MaxTimeOutCount = 1000;
inline constexpr qint32 MaxTransferRate = 500000;
// The smallest segment of a split zip archive, in bytes (a size up to this
// means no limit).
inline constexpr qint64 MinZipSegment = 65535;
inline qint32 MaxBufferKiBFor(bool Ftp) { return Ftp ? MaxFtpBufferKiB : MaxBufferKiB; }

// ---- Normalising -------------------------------------------------------------------

// Brings Task to a combination of options the editor can show: every option
// a rule above switches off is switched off, encrypted zips are compressed,
// values outside their range take the nearest allowed one (an unknown
// method the first one, an unknown priority the normal one). Where
// the task asks both to delete its sources and to synchronise the
// destination with them, which would remove the only copy of every deleted
// file at the next run, source deletion is switched off. The task-file keys
// of the settings changed, in the order of the rules; empty when the task
// was consistent.
QStringList NormaliseTask(TBackupTaskModel &Task, const TOptionEnvironment &Env = {});

// ---- The run on Linux -----------------------------------------------------------------

// The nice value a copy worker runs at for the task's priority: lowest 15,
// lower 8, normal 0, higher -5, highest -10 (raising one needs the right to,
// CAP_SYS_NICE; without it the worker stays at normal).
int CopyNiceValue(TThreadPriority Priority);
// What the run keeps the system from doing while it runs (a logind
// inhibitor's "what"): never sleep; and, unless the task allows the display
// to be switched off, not go idle either.
QString RunInhibitorWhat(const TBackupTaskModel &Task);
