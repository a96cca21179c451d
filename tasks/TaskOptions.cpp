/*
 * Decides which options of a task can stand together and corrects those that cannot.
 * ProbeOptionEnvironment collects facts about the destination's file system and the snapshot
 * service, and the availability functions judge a task against them without changing it.
 * NormaliseTask calls these same functions and switches off what they refuse, in an order that
 * matters because later rules read fields settled by earlier ones. The Effective functions join an
 * option with its conditions, and the closing functions translate task settings into a nice value
 * and a logind inhibitor.
 */
#include "TaskOptions.h"

#include "CvUtils.h"
#include "FileSystemCapabilities.h"
#include "PlaceHolders.h"
#include "SnapshotProvider.h"
#include "TaskChecks.h"
#include "VssAPI.h"
#include "VssUtilsWriters.h"

#include <QtGlobal>

TOptionEnvironment ProbeOptionEnvironment(const TBackupTaskModel &Task) {
  TOptionEnvironment env;
  if (!Task.BuFtp && !Task.Destination.isEmpty()) {
    // Placeholders of dates and names stand for folders below the part
    // before them, which lies on the same file system.
    const QString dest = ResolveVolumePath(CutAtPlaceholder(Task.Destination), false);
    const TFileSystem fs = GetFileSystem(dest);
    const FileSystemCapabilities caps = ProbeFileSystemCapabilities(dest);
    // Needs both the file system type and its capabilities. While this stays false the destination
    // rules let their options through, so a drive that is not mounted does not strip the task.
    env.DestKnown = caps.Known && fs != fsNotAvail;
    env.DestXattrs = caps.UserXattrs;
    env.DestAcls = caps.PosixAcls;
    env.DestCreationTime = caps.CreationTime;
    env.DestTrash = fs != fsNotAvail && fs != fsRemote;
  }
  // Without the API the answer is a known no, which switches UseVss off. With it, but with no
  // entry or an unavailable first one, the answer stays unknown and UseVss is kept.
  if (!VssApiAvailable()) {
    env.SnapshotsKnown = true;
  } else if (!Task.DirList.empty() && Task.DirList.front().IsAvailable) {
    env.SnapshotsKnown = true;
    QString volume;
    MountEntry mount;
    const auto service = SnapshotService::Current();
    // The order of the chain matters: VssVolumeOfPath fills volume, FindVolume uses it to fill
    // mount, and ProviderFor needs that mount. Only the first entry's volume is looked up, so
    // SourcesOnOneDrive has to hold first.
    env.Snapshots = SourcesOnOneDrive(Task) && service &&
                    VssVolumeOfPath(Task.DirList.front().SPath, volume) &&
                    service->FindVolume(volume, mount) && service->ProviderFor(mount);
  }
  return env;
}

bool SeparateLocal(const TBackupTaskModel &Task) {
  return SeparateFiles(Task.DestMethod()) && !Task.BuFtp;
}

bool SyncGroupAvailable(const TBackupTaskModel &Task) {
  // Emptying the destination rules out synchronisation, so NormaliseTask settles ClearDest before
  // it asks here.
  if (Task.ClearDest) return false;
  return KnownMode(Task.DestMethod()) && SyncLayout(Task.DestMethod(), Task.DirList.size());
}

bool KeepBakAvailable(const TBackupTaskModel &Task) {
  return SyncGroupAvailable(Task) || (Task.DestMethod() == TDestMethod::OneZip &&
                                      Task.MaxZipSize == 0 && LocalDestination(Task));
}

bool KeepSyncAvailable(const TBackupTaskModel &Task) {
  // SeparateFiles shuts out the single zip archive, which KeepBakAvailable alone would accept.
  return Synchronises(Task.SyncRule()) && SeparateFiles(Task.DestMethod()) &&
         KeepBakAvailable(Task);
}

bool RecycleAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  return Synchronises(Task.SyncRule()) && LocalDestination(Task) && !Task.SyncFiles &&
         (!Env.DestKnown || Env.DestTrash);
}

bool DeleteSourceAvailable(const TBackupTaskModel &Task) { return !Task.UseVss; }

// An unknown destination passes this test and the three like it below; a known one must report the
// feature. With DestKnown true and DestCreationTime false the option is refused, with DestKnown
// false it stays.
bool CreationTimeAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  return SeparateLocal(Task) && (!Env.DestKnown || Env.DestCreationTime);
}

bool CopySummaryAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  return SeparateLocal(Task) && (!Env.DestKnown || Env.DestXattrs) && !Task.EncryptionOn() &&
         !Task.Compress;
}

bool AltStreamsAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  return SeparateLocal(Task) && (!Env.DestKnown || Env.DestXattrs) && !Task.Compress;
}

bool PermissionsAvailable(const TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  return SeparateLocal(Task) && (!Env.DestKnown || Env.DestAcls);
}

bool SnapshotAvailable(const TBackupTaskModel &, const TOptionEnvironment &Env) {
  return !Env.SnapshotsKnown || Env.Snapshots;
}

// CopySummaryAvailable refuses encryption in turn, so each option blocks the other. Where a task
// holds both, NormaliseTask keeps encryption and drops the summary.
bool EncryptionAvailable(const TBackupTaskModel &Task) { return !Task.CopySummary; }

bool CompressChangeable(const TBackupTaskModel &Task) {
  if (Task.ZipMethod()) return !Task.EncryptionOn();
  return !(Task.CompressAsZip && Task.EncryptionOn());
}

bool CompressAsZipAvailable(const TBackupTaskModel &Task) {
  return SeparateFiles(Task.DestMethod()) && Task.Compress;
}

bool EncryptNamesAvailable(const TBackupTaskModel &Task) {
  return Task.EncryptionOn() && Task.ZipMethod();
}

bool FollowJunctionsAvailable(const TBackupTaskModel &Task) {
  return Task.UseJunctions && !Task.IgnoreJunctions && DriveIdUsed(Task) && LocalDestination(Task);
}

bool DriveIdUsed(const TBackupTaskModel &Task) { return FoldersPerDrive(Task.DestMethod()); }

// Also right for a task that has not been normalised: an encrypted zip counts as compressed even
// while Compress is false.
bool EffectiveCompress(const TBackupTaskModel &Task) {
  return Task.Compress || (Task.ZipMethod() && Task.EncryptionOn());
}

bool EffectiveCompressAsZip(const TBackupTaskModel &Task) {
  return CompressAsZipAvailable(Task) && Task.CompressAsZip;
}

bool EffectiveEncryptFilenames(const TBackupTaskModel &Task) {
  return EncryptNamesAvailable(Task) && Task.EncryptFilenames;
}

namespace {

// Sets Value to Wanted and notes Key when that changes it.
template <typename T, typename U>
void Set(QStringList &Changed, const char *Key, T &Value, const U &Wanted) {
  // The cast lets an enum value be compared with and written to an integer field. Equal values
  // return early, so only real changes are reported, and a key changed twice is listed once.
  if (Value == T(Wanted)) return;
  Value = T(Wanted);
  const QString key = QLatin1String(Key);
  if (!Changed.contains(key)) Changed << key;
}

template <typename T>
void Clamp(QStringList &Changed, const char *Key, T &Value, T Low, T High) {
  Set(Changed, Key, Value, qBound(Low, Value, High));
}

}  // namespace

// A step moved up could judge a field before it is corrected: RecycleAvailable reads SyncFiles,
// SyncGroupAvailable reads ClearDest, and many rules ask for the method, which therefore comes
// first.
QStringList NormaliseTask(TBackupTaskModel &Task, const TOptionEnvironment &Env) {
  QStringList changed;
  TBackupTaskModel &t = Task;

  // The method and the backup mode.
  if (!KnownMode(t.DestMethod())) Set(changed, "DestMode", t.DestMode, TDestMethod::PerDrive);
  if (!ClearDestPossible(t.DestMethod(), t.DirList.size()))
    Set(changed, "ClearDest", t.ClearDest, false);
  // A destination emptied first is a full, differential or incremental
  // backup: one of the archive-bit options says which.
  if (!t.ZipMethod() && t.ClearDest && !t.UseArch && !t.ArchBit)
    Set(changed, "ClearDest", t.ClearDest, false);
  // Without UseArch, ArchBit survives only together with ClearDest or in a zip method.
  if (!t.ClearDest && !t.UseArch) {
    if (!t.ZipMethod()) Set(changed, "ArchBit", t.ArchBit, false);
    Set(changed, "OnlyArch", t.OnlyArch, false);
  }
  if (!t.UseArch) Set(changed, "OnlyArch", t.OnlyArch, false);

  // Synchronisation, source deletion and security copies.
  if (!KnownMode(t.SyncRule()) || !SyncGroupAvailable(t))
    Set(changed, "SyncMode", t.SyncMode, TSyncMode::Off);
  if (!DeleteSourceAvailable(t)) Set(changed, "DeleteFile", t.DeleteFile, false);
  // Reads SyncMode after its correction above: if synchronisation was just refused, DeleteFile may
  // stay; if it remains, deletion gives way.
  if (t.DeleteFile && Synchronises(t.SyncRule())) Set(changed, "DeleteFile", t.DeleteFile, false);
  if (!t.DeleteFile) Set(changed, "DeleteDirs", t.DelSourceDelDir, 0);
  if (!KeepBakAvailable(t)) Set(changed, "BakFiles", t.BakFiles, false);
  if (!KeepSyncAvailable(t)) Set(changed, "SyncFiles", t.SyncFiles, false);
  if (!RecycleAvailable(t, Env)) Set(changed, "UseRecycler", t.UseRecycler, false);

  // Encryption and the fixed password.
  // An unknown key length reads as the automatic one.
  if (!KnownMode(t.EncryptRule()))
    Set(changed, "Encrypt", t.Encrypt,
        t.EncryptRule() > TEncryptMode::Off ? TEncryptMode::Automatic : TEncryptMode::Off);
  if (t.CopySummary && t.EncryptionOn()) Set(changed, "CopySummary", t.CopySummary, false);
  // Flag and password stand or fall together: without encryption both go, a flag without a
  // password is dropped, and a password without the flag is erased.
  if (!t.EncryptionOn()) {
    Set(changed, "FixPassword", t.FixPassword, false);
    Set(changed, "Password", t.CryptPwd, QString());
  }
  if (t.FixPassword && t.CryptPwd.isEmpty()) Set(changed, "FixPassword", t.FixPassword, false);
  if (!t.FixPassword) Set(changed, "Password", t.CryptPwd, QString());
  if (!EncryptNamesAvailable(t)) Set(changed, "EncryptFilenames", t.EncryptFilenames, false);

  // Compression.
  if (t.ZipMethod() && t.EncryptionOn()) Set(changed, "Compress", t.Compress, true);
  // Compress is final from here on; this rule, the summary and stream rules and the size
  // comparison below rely on that.
  if (!CompressAsZipAvailable(t)) Set(changed, "CompressAsZip", t.CompressAsZip, false);

  // What the destination's file system keeps.
  if (!CreationTimeAvailable(t, Env)) Set(changed, "CreationTime", t.CreationTime, false);
  if (!CopySummaryAvailable(t, Env)) Set(changed, "CopySummary", t.CopySummary, false);
  if (!AltStreamsAvailable(t, Env)) Set(changed, "CopyAltStreams", t.CopyAltStreams, false);
  if (!PermissionsAvailable(t, Env)) Set(changed, "CopyPermissions", t.CopyPermissions, false);
  if (!SnapshotAvailable(t, Env)) Set(changed, "UseVss", t.UseVss, false);

  // Comparison: packed files on a server cannot be compared by size.
  Clamp(changed, "CompareMode", t.CompareMode, qint32(TCompareMode::Newer),
        qint32(TCompareMode::SizeOnly));
  // Follows the clamp so that ComparesSize sees a mode within range.
  if (t.BuFtp && t.Compress && t.EncryptionOn() && ComparesSize(t.CompareRule()))
    Set(changed, "CompareMode", t.CompareMode, TCompareMode::Newer);
  Clamp(changed, "IgnoreDst", t.DstIgnore, 0, 2);
  if (t.DeltaTime < 0) Set(changed, "Timespan", t.DeltaTime, 0);

  // Links.
  if (t.IgnoreJunctions) Set(changed, "AllowJunctions", t.UseJunctions, false);
  if (!FollowJunctionsAvailable(t)) Set(changed, "FollowJunctions", t.FollowJunctions, false);

  // Values of the option pages.
  if (t.MaxZipSize < 0 || (t.MaxZipSize > 0 && t.MaxZipSize <= MinZipSegment))
    Set(changed, "ZipSize", t.MaxZipSize, 0);
  // The limits are in KiB, the field in bytes: 65536 up to 16777216 for FTP or 536870912
  // otherwise, which still fits a qint32. A 32 MiB buffer on an FTP task drops to 16 MiB.
  const qint32 maxBuffer = MaxBufferKiBFor(t.BuFtp) * 1024;
  Clamp(changed, "BufferSize", t.TaskBufferSize, MinBufferKiB * 1024, maxBuffer);
  Clamp(changed, "Timeout", t.CopyTimeout, 0, MaxCopyTimeout);
  // The lower limit is 1 here, while the timeout and the speed may be 0.
  Clamp(changed, "TimeoutMax", t.TimeOutMax, 1, MaxTimeOutCount);
  Clamp(changed, "Speed", t.MaxRate, 0, MaxTransferRate);
  if (t.TaskPriority < tpLowest || t.TaskPriority > tpHighest)
    Set(changed, "Priority", t.TaskPriority, tpNormal);
  return changed;
}

// A lower nice value means more processor time, so the signs run against the priority. tpIdle
// shares 15 with tpLowest, tpTimeCritical shares -10 with tpHighest, and any value not listed runs
// at 0.
int CopyNiceValue(TThreadPriority Priority) {
  switch (Priority) {
    case tpIdle:
    case tpLowest: return 15;
    case tpLower: return 8;
    case tpHigher: return -5;
    case tpHighest:
    case tpTimeCritical: return -10;
    default: return 0;
  }
}

QString RunInhibitorWhat(const TBackupTaskModel &Task) {
  // logind takes a colon-separated list. With DisplayOff the idle part is left out, so the session
  // can go idle while sleep stays blocked.
  return Task.DisplayOff ? QStringLiteral("sleep") : QStringLiteral("idle:sleep");
}
