// The backup kind and folder of "/mode:" and of alternating cycles, and the
// time-stamp file a run leaves in its destination.

#include "BackupJob.h"

#include "BackupCycle.h"
#include "CvUtils.h"
#include "FileErrors.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "SysError.h"
#include "TimeStampFile.h"
#include "Translation.h"

#include <QDir>

void TBackupJob::ApplySpecialMode(qint32 SpecMode) {
  if (SpecMode < 1) return;
  Task.UseArch = SpecMode == 2 || SpecMode == 3;
  Task.ArchBit = SpecMode == 1 || SpecMode == 3;
  // Cleared only where the task file would allow it: with one folder for
  // all entries, clearing for one entry would delete what the entries
  // before it wrote.
  if (SpecMode >= 2 && ClearDestPossible(Task.DestMethod(), Task.DirList.size()))
    Task.ClearDest = true;
}

bool TBackupJob::ApplyCycle(const TSchedule &Schedule, qint32 BackupKind, QString &Text) {
  Text.clear();
  if (Schedule.StepMode < csDaily) return true;
  const auto kind = TBackupKind(BackupKind);
  if (Schedule.SchedMode != smNormal) {
    if (kind == bkFull) {
      if (Task.UseArch) Task.ClearDest = false;
      Task.UseArch = false;
      Task.ArchBit = true;
    } else {
      Task.ClearDest = ClearDestPossible(Task.DestMethod(), Task.DirList.size());
      Task.UseArch = true;
      Task.ArchBit = Schedule.SchedMode == smIncr || Schedule.SchedMode == smIncr2;
    }
  }
  Text = CycleText(Schedule);
  if (Task.BuFtp) return ApplyFtpCycleFolder(CycleFolderName(Schedule, kind));
  BaseDir = AddTrailingDelimiter(BaseDir) + CycleFolderName(Schedule, kind);
  return CreateDestDirectory(BaseDir, false);
}

void TBackupJob::FinishTimeStamp(bool Alternating, const QString &DestText, bool LastDestIsBase,
                                 bool Changed) {
  if (Task.BuFtp) {
    if (Task.ClearDest || Task.WriteTsFile) WriteFtpTimeStamp(StartTime);
    return;
  }
  if (BaseDir.isEmpty()) return;
  const QStringList entries = QDir(BaseDir).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
  const bool onlyStamp =
      entries.isEmpty() || entries == QStringList{QLatin1String(TimeStampFileName)};
  if (!Alternating && onlyStamp) {
    // A run that wrote nothing leaves no new time stamp and no empty dated folder.
    DeleteFileIfExistsXL(AddTrailingDelimiter(BaseDir) + QLatin1String(TimeStampFileName), true);
    if (HasDateTimePlaceholder(DestText)) RemoveDirectoryXL(BaseDir);
    return;
  }
  const bool stampFile = Alternating || Task.ClearDest || Task.WriteTsFile;
  if (stampFile) WriteTimeStampFile(BaseDir, StartTime);
  // The folder's time tells when a run last changed the backup in it: a run
  // that changed nothing leaves it (and the whole destination) untouched.
  if ((Changed || stampFile) && (!LastDestIsBase || Task.DestMethod() == TDestMethod::OneFolder)) {
    if (const int err = SetDirLastWriteTime(
            BaseDir, FileTimeToLocalFileTime(DateTimeToFileTime(StartTime)), true))
      Log.WriteErrorToLog(
          6, QStringLiteral("B"),
          FileErrorText(FileWarning(errTimestamp), BaseDir, TimeStampText(StartTime)), err);
  }
}
