// "Simulate backup": the files a run of the task would copy, replace and
// delete, found with the run's own rules (the selection of the previews,
// which is the run's: ListPreviewFiles; the comparison with the copy at the
// destination: CompareLocalFile; the decisions of synchronisation:
// ListSyncDeletions) and written into the task log in the run's form. It
// only reads: no folder is made, no file copied, renamed or deleted, no
// archive bit reset, no program before or after the backup started, no
// status written back.

#include "BackupRun.h"

#include "BackupFilters.h"
#include "BackupWalk.h"
#include "CvUtils.h"
#include "FileCompare.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TaskChecks.h"
#include "TaskLog.h"
#include "TaskPreview.h"
#include "Translation.h"
#include "WinDevUtils.h"

#include <QDir>

namespace {

const QString Indent4 = QStringLiteral("    ");

QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}
const QString Indent6 = QStringLiteral("      ");

struct TSimulationCounts {
  qint32 Copies = 0, Replacements = 0, Deletions = 0, Errors = 0;
  qint64 Bytes = 0;
};

class TSimulation {
 public:
  TSimulation(const TBackupTaskModel &Task, TTaskLog &Log) : Task(Task), Log(Log) {}

  // The copies and replacements of one entry: source folder Src backed up
  // into Dest.
  void ListCopies(const TExtensionList &Entry, const QString &Src, const QString &Dest) {
    qint32 count = 0;
    qint64 bytes = 0;
    TPreviewLines lines;
    ListPreviewFiles(Task, Src, QString(), QString(), false, false, true,
                     BackupViewUsesArchiveBit(Task), count, bytes, lines, Entry);
    QString dir;
    for (const auto &line : lines) {
      const QString &text = line.first;
      if (text.startsWith(u'*') || text.startsWith(u'#')) {
        dir = AddTrailingDelimiter(text.mid(1));
        continue;
      }
      ExamineFile(Src, Dest, dir, text.mid(1).section(u'|', 0, 0));
    }
  }

  void ListDeletions(const TExtensionList &Entry, const QString &Src, const QString &Dest) {
    ListSyncDeletions(Task, Entry, Src, Dest, [this](const QString &Path, bool Folder) {
      ++Counts.Deletions;
      Log.WriteToLog(1, Indent6 + SafeFormat(Folder ? _("Folder would be deleted: \"%s\"")
                                                    : _("Would be deleted: \"%s\""),
                                             {Path}));
    });
  }

  qint32 DstIgnore = 0;
  TSimulationCounts Counts;

 private:
  void ExamineFile(const QString &Src, const QString &Dest, const QString &Dir,
                   const QString &Name) {
    const QString sName = Dir + Name;
    const QString rel = QDir(Src).relativeFilePath(sName);
    TDirItem item;
    item.Name = Name;
    if (StatPath(sName, true, item.Stat) != 0) return;
    TFileInfo info;
    FillFileInfo(Dir, item, fnAttributes, nullptr, info);
    QString dName = ChangeCase(Name, Task.FnMode);
    if (Task.ReplMode == cpSimple) dName = MakeValidFileName(dName, Task.ReplChar);
    const bool compress = Task.Compress && !TypeNotCompressed(Task.NoCompTypes, FileTypeOf(Name));
    const bool zipOne = Task.Compress && Task.CompressAsZip;
    const bool encrypt = Task.EncryptionOn();
    const QString relDir = QDir(Src).relativeFilePath(Dir);
    const QString destDir = relDir == QLatin1String(".") ? Dest : JoinPath(Dest, relDir);
    const QString eName =
        AddTrailingDelimiter(destDir) + dName + PackingExtension(zipOne, compress, encrypt);
    TFileInfo dst;
    const bool exists = ReadFileInfoXL(eName, dst);

    const TCompareRules rules = LocalCompareRules(Task, DstIgnore, compress, zipOne, encrypt);
    const TCompareResult cmp = CompareLocalFile(
        rules, FileTimeToUnixTime(info.FileTime), info.Size, info.Attr, info.Attr & faArchive,
        exists, exists ? FileTimeToUnixTime(dst.FileTime) : 0, dst.Attr, [&] { return dst.Size; },
        [] { return false; });
    if (cmp.Selected && ExceedsFatLimit(info.Size, compress, GetFileSystem(Dest))) {
      ++Counts.Errors;
      Log.WriteErrorToLog(
          QStringLiteral("B"),
          SafeFormat(_("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""), {rel}) +
              QStringLiteral(" (") + FormatSize(info.Size) + ')');
      return;
    }
    if (!cmp.Selected) {
      Log.WriteToLog(3, Indent6 +
                            SafeFormat(_("File at destination is up to date: \"%s\""), {rel}) +
                            QStringLiteral(" (") + FormatSize(info.Size) + ')');
      return;
    }
    if (exists)
      ++Counts.Replacements;
    else
      ++Counts.Copies;
    Counts.Bytes += info.Size;
    Log.WriteToLog(1, Indent6 + SafeFormat(exists ? _("Would be replaced: \"%s\" (%s) -> \"%s\"")
                                                  : _("Would be copied: \"%s\" (%s) -> \"%s\""),
                                           {rel, FormatSize(info.Size), eName}));
  }

  const TBackupTaskModel &Task;
  TTaskLog &Log;
};

}  // namespace

qint32 SimulateBackup(const TBackupTaskModel &Task, TTaskLog &Log,
                      const TBackupRunContext &Context) {
  const QDateTime start = Context.Now ? Context.Now() : QDateTime::currentDateTime();
  Log.InitLog(_("Simulated backup"));
  Log.BeginLog(start,
               Context.TaskPath.isEmpty()
                   ? _("New backup task")
                   : _("Backup task") + QStringLiteral(": ") +
                         MakeRelativePath(AddTrailingDelimiter(CurrentTaskDir), Context.TaskPath));
  Log.WriteToLog(1, QStringLiteral("  ==> ") +
                        _("Simulation: nothing is copied, replaced, deleted or changed"));
  const QString stars = QStringLiteral("  *** ");
  if (Task.BuFtp || Task.DestMode >= 4) {
    Log.WriteToLog(1, stars + _("A simulation shows backups of separate files into a folder "
                                "only, not to zip archives or FTP servers"));
    return 6;
  }
  const QString base =
      ExpandTaskPlaceholders(ReplaceModePlaceholder(Task.Destination, BackupModeIndex(Task)),
                             GetFirstSourceVolume(Task), Task.BackupCount);
  const QString unusable = UnusableFolderText(base);
  if (base.isEmpty() || !unusable.isEmpty()) {
    Log.WriteToLog(1, stars + _("Invalid task configuration") + QStringLiteral(": ") + unusable);
    return 6;
  }
  Log.WriteToLog(1, QStringLiteral("  ") + _("Destination: ") + base);

  TSimulation simulation(Task, Log);
  qint32 exitCode = 0;
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    const TExtensionList &entry = Task.DirList[i];
    if (!entry.Selected) {
      Log.WriteToLog(2, QStringLiteral("  ") + OrdinalText(qint32(i) + 1) + _("Directory: ") +
                            SafeFormat(_("Not selected: \"%s\""), {entry.SPath}));
      continue;
    }
    const QString src = AddTrailingDelimiter(entry.SPath);
    Log.WriteToLog(1, QStringLiteral("  ") + OrdinalText(qint32(i) + 1) + _("Directory: "));
    Log.WriteToLog(1, QStringLiteral("  ") + _("Source: ") + src);
    const bool volumeMissing =
        !entry.VName.isEmpty() && !Task.NoVolCheck && FindDriveByLabel(entry.VName, 0).isEmpty();
    int error = 0;
    if (volumeMissing || !CheckDirAccessXL(src, error)) {
      if (volumeMissing) error = 15;
      exitCode = 3;
      ++simulation.Counts.Errors;
      Log.WriteErrorToLog(QStringLiteral("B"), SafeFormat(DirErrorText(error), {entry.SPath}),
                          error);
      continue;
    }
    const QString drive = DriveOfPath(src);
    const QString folderDrive =
        !entry.VName.isEmpty() && (Task.DestMode == 0 || Task.DestMode == 6) ? entry.VName : drive;
    const QString dest = WithoutTrailing(EntryDestinationDir(
        Task, base, folderDrive, MakeRelativePath(AddTrailingDelimiter(drive), src)));
    Log.WriteToLog(1, Indent4 + _("Dest.: ") + dest);
    if (Task.DstIgnore >= 2) {
      const TFileSystem s = GetFileSystem(src), t = GetFileSystem(base);
      simulation.DstIgnore = s == t                                                         ? 2
                             : (s == fsExtFat || s == fsFat || t == fsExtFat || t == fsFat) ? 3
                                                                                            : 2;
    } else {
      simulation.DstIgnore = Task.DstIgnore;
    }
    if (Task.SyncBefore) simulation.ListDeletions(entry, src, dest);
    simulation.ListCopies(entry, src, dest);
    if (!Task.SyncBefore) simulation.ListDeletions(entry, src, dest);
  }
  Log.WriteErrorSummary();
  const TSimulationCounts &c = simulation.Counts;
  Log.WriteToLog(1, QStringLiteral("  ==> ") +
                        SafeFormat(_("Simulation: %s files would be copied, %s replaced (%s), "
                                     "%s deleted"),
                                   {QString::number(c.Copies), QString::number(c.Replacements),
                                    FormatSize(c.Bytes), QString::number(c.Deletions)}));
  Log.WriteToLog(
      1, QStringLiteral("  ") + _("Status: ") +
             (c.Errors ? _("Simulation completed with errors") : _("Simulation completed")));
  return exitCode;
}
