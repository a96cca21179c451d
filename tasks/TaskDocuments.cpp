/*
 * Makes, fills, saves, exports and imports backup tasks without asking anything. A new task starts
 * in MakeEmptyTask; ApplyNewTaskRecord then writes the wizard's choices over those defaults and
 * leaves the rest alone, so it needs a freshly emptied task, while NewTaskDirs splits out the
 * source paths for its caller to add. Saving, exporting and importing share the task file reader
 * and writer but differ in what becomes of ActTaskName and EditStatus.
 */
#include "TaskDocuments.h"

#include "BackupTaskFile.h"
#include "StringUtils.h"

void MakeEmptyTask(TBackupTaskModel &Task, const QDate &Today, const TCvSettings &Settings) {
  Task.SetTaskDefaults(Settings);
  Task.ClearDirList();
  Task.ActTaskName.clear();
  Task.NewPeriod = DefaultTimePeriod(Today);
  Task.EditStatus = esNew;
}

void ApplyNewTaskRecord(TBackupTaskModel &Task, const TNewTaskRecord &Record,
                        const TCvSettings &Settings) {
  Task.BuFtp = Record.FtpTarget;
  if (Record.FtpTarget) {
    Task.FtpPar = Record.FtpSettings;
    Task.TaskBufferSize = Settings.CopySettings.FTPBufferSize > 0
                              ? Settings.CopySettings.FTPBufferSize
                              : Task.TaskBufferSize;
  } else {
    Task.Destination = Record.TargetDir;
    if (Settings.CopySettings.BufferSize > 0)
      Task.TaskBufferSize = Settings.CopySettings.BufferSize;
  }
  Task.DestMode = Record.TargetMode;
  Task.ZipName = Record.ZipName;
  // Either packing option turns Compress on, because CompressAsZip has no effect without it.
  Task.Compress = Record.Options.Contains(boGzComp) || Record.Options.Contains(boZipComp);
  Task.CompressAsZip = Record.Options.Contains(boZipComp);
  Task.Verify = Record.Options.Contains(boVerify);
  // Encryption with the key length chosen by the password.
  Task.Encrypt = Record.Options.Contains(boEncrypt) ? 1 : 0;
  // An empty password leaves both fields at their defaults. One given without boEncrypt is stored
  // here but erased by NormaliseTask.
  if (!Record.EncPwd.isEmpty()) {
    Task.FixPassword = true;
    Task.CryptPwd = Record.EncPwd;
  }
  // Only the level bits are replaced; the other bits of TaskProtMode survive.
  Task.TaskProtMode = (Task.TaskProtMode & ~lmLevelMask) | (Record.LongLog ? lmLong : lmShort);
  if (Record.Sync) {
    Task.SyncMode = 1;
    Task.UseRecycler = Record.Recycle;
  }
}

QStringList NewTaskDirs(const TNewTaskRecord &Record) {
  QStringList dirs;
  QString list = Record.DirList;
  while (!list.isEmpty()) {
    // The call shortens list, which ends the loop. Blank tokens are dropped: "/a, ,/b" gives /a
    // and /b.
    const QString dir = CutNextQuotedToken(list, QLatin1Char(','), QLatin1Char('"')).trimmed();
    if (!dir.isEmpty()) dirs << dir;
  }
  return dirs;
}

bool SaveTaskTo(TBackupTaskModel &Task, const QString &FileName, QString *ErrorText) {
  // Set before the write so that the file itself carries the 1.
  Task.BackupCount = 1;
  if (!WriteTaskFile(Task, FileName, nullptr, ErrorText)) return false;
  Task.ActTaskName = FileName;
  Task.EditStatus = esSaved;
  return true;
}

bool ExportTaskEntries(TBackupTaskModel &Task, const QString &FileName, const QList<int> &Rows,
                       QString *ErrorText) {
  // The writer makes the written file the open one; the export does not.
  const QString name = Task.ActTaskName;
  const TEditStatus status = Task.EditStatus;
  const bool written = WriteTaskFile(Task, FileName, &Rows, ErrorText);
  Task.ActTaskName = name;
  Task.EditStatus = status;
  return written;
}

bool ImportTaskEntries(TBackupTaskModel &Task, const QString &FileName, QString *ErrorText) {
  // Marks where the appended entries begin: with 3 entries before and 2 read, the loop below
  // visits indexes 3 and 4.
  const size_t first = Task.DirList.size();
  const bool read = ReadTaskFile(Task, FileName, false, iaNone, ErrorText);
  for (size_t i = first; i < Task.DirList.size(); ++i)
    for (const QString &pattern : Task.DirList[i].DirMask)
      if (!Task.MaskExprs.contains(pattern)) Task.MaskExprs << pattern;
  // A read that fails after appending entries has still changed the task.
  if (Task.DirList.size() > first || read) Task.EditStatus = esChanged;
  return read;
}

void ApplyFixedPasswordChoice(TBackupTaskModel &Task, TFixedPasswordChoice Choice,
                              const QString &NewPassword) {
  switch (Choice) {
    case TFixedPasswordChoice::Edit: Task.CryptPwd = NewPassword; break;
    case TFixedPasswordChoice::Clear:
      Task.CryptPwd.clear();
      Task.FixPassword = false;
      break;
    default: break;
  }
}
