/*
 * Serves the list of backup tasks: it sorts and moves rows, turns selected rows into task files,
 * starts the program on them and reads a task file into the texts and flags to be shown. Comment
 * rows divide the list into sections and never yield a file. Batches run either in sequence, as
 * one program start with all files, or in parallel through a TRunTasks object that TBackupStarter
 * keeps until it has terminated.
 */
#include "BackupTaskList.h"

#include "BackupModes.h"
#include "BackupRun.h"
#include "CvUtils.h"
#include "FtpSettings.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

// Sorts each stretch between comment rows on its own, and the comments keep their places: b, a,
// comment, d, c becomes a, b, comment, c, d.
void SortTaskRuns(TTaskListItems &Items) {
  const auto less = [](const TTaskListItem &A, const TTaskListItem &B) {
    return A.Text.compare(B.Text, Qt::CaseInsensitive) < 0;
  };
  auto begin = Items.begin();
  while (begin != Items.end()) {
    auto end = std::find_if(begin, Items.end(), [](const TTaskListItem &I) { return I.Comment; });
    // Stable, so texts that differ only in case keep their order.
    std::stable_sort(begin, end, less);
    begin = end == Items.end() ? end : end + 1;
  }
}

// Moves the selected rows by one place; only the sign of Step counts. Returns the new rows in the
// order they were handled, which is descending when moving down. Invalid and repeated rows are
// dropped.
QList<int> MoveSelectedEntries(TTaskListItems &Items, const QList<int> &Selected, int Step) {
  QList<int> rows;
  for (int row : Selected)
    if (row >= 0 && row < Items.size() && !rows.contains(row)) rows.append(row);
  if (Items.isEmpty() || rows.isEmpty() || Step == 0) return {};
  const bool down = Step > 0;
  std::sort(rows.begin(), rows.end());
  // The row nearest the edge goes first, so a selected neighbour has already made room and
  // selected rows never change places with each other.
  if (down) std::reverse(rows.begin(), rows.end());
  int limit = down ? int(Items.size()) - 1 : 0;
  QList<int> moved;
  for (int row : rows) {
    int to = row;
    if (down ? row < limit : row > limit) {
      to = down ? row + 1 : row - 1;
      Items.swapItemsAt(row, to);
    }
    // A row at the limit blocks that place for the next one. Moving rows 1 and 3 of four down: 3
    // stays and the limit drops to 2, then 1 goes to 2, so the result is 3, 2.
    if (to == limit) limit += down ? -1 : 1;
    moved.append(to);
  }
  return moved;
}

QStringList SelectedTaskFiles(const TTaskListItems &Items, const QList<int> &Selected,
                              bool OnlyExisting) {
  QList<int> rows = Selected;
  // Files come out in list order, whatever the order of selection. Duplicates are found by their
  // expanded names, so two spellings of one file yield it once.
  std::sort(rows.begin(), rows.end());
  QStringList files;
  for (int row : rows) {
    if (row < 0 || row >= Items.size() || Items.at(row).Comment) continue;
    const QString file = ExpandTaskFileName(Items.at(row).Text, QStringLiteral("buj"));
    if (file.isEmpty() || (OnlyExisting && !QFileInfo::exists(file)) || files.contains(file))
      continue;
    files.append(file);
  }
  return files;
}

QStringList BatchArguments(const QString &IniName, bool CloseAutomatically) {
  return {QStringLiteral("-force"), QStringLiteral("-noaction"),
          CloseAutomatically ? QStringLiteral("-prompt:delay") : QStringLiteral("-prompt:wait"),
          QStringLiteral("-ini:") + IniName, QStringLiteral("-hide")};
}

// ---- Starting batches -------------------------------------------------------------------

TBackupStarter::TBackupStarter(QString Program, TLauncher Launcher)
    : FProgram(std::move(Program)), FLauncher(std::move(Launcher)) {
  // The default launcher starts the program detached, so it goes on running after the local
  // QProcess is gone. Error is optional and written only on failure.
  if (!FLauncher)
    FLauncher = [](const QString &Program, const QStringList &Arguments, QString *Error) {
      QProcess process;
      process.setProgram(Program);
      process.setArguments(Arguments);
      if (process.startDetached()) return true;
      if (Error) *Error = process.errorString();
      return false;
    };
}

void TBackupStarter::ReleaseFinished() {
  if (FRunTasks && FRunTasks->Terminated()) FRunTasks.reset();
}

// Starts the program once with all files after the prefix. With no files it returns false and
// leaves Error untouched.
bool TBackupStarter::StartSequence(const QStringList &Prefix, const QStringList &Files,
                                   QString *Error) {
  if (Files.isEmpty()) return false;
  return FLauncher(FProgram, Prefix + Files, Error);
}

bool TBackupStarter::StartParallel(const QStringList &Prefix, const QStringList &Files) {
  ReleaseFinished();
  // Prefix takes effect only when a new runner is made. Files added while an earlier one is still
  // at work join it and run with its prefix.
  if (!FRunTasks) {
    if (Files.isEmpty()) return false;
    FRunTasks = std::make_unique<TRunTasks>(FProgram, Prefix);
  }
  // Paused around the loop so that the whole group is queued before the runner goes on.
  FRunTasks->SetPaused(true);
  for (const QString &file : Files) FRunTasks->AddTask(file);
  FRunTasks->SetPaused(false);
  return !FRunTasks->Terminated();
}

// ---- Task information -------------------------------------------------------------------

TBackupTaskInfo ReadBackupTaskInfo(const QString &TaskFile) {
  TBackupTaskInfo info;
  info.Exists = !TaskFile.isEmpty() && QFileInfo(TaskFile).isFile();
  if (!info.Exists) return info;
  std::unique_ptr<TMemIniFile> ini;
  try {
    ini = std::make_unique<TMemIniFile>(TaskFile);
  } catch (...) {
    // Exists stays true here, so a caller can tell an unreadable task from a missing one. The
    // remaining fields keep their defaults.
    info.ReadError = true;
    return info;
  }
  const QString g = QStringLiteral("Global");
  const auto str = [&](const char *Key, const QString &Default = {}) {
    return ini->ReadString(g, QLatin1String(Key), Default);
  };
  const auto num = [&](const char *Key, int Default = 0) {
    return ini->ReadInteger(g, QLatin1String(Key), Default);
  };
  const auto flag = [&](const char *Key) { return ini->ReadBool(g, QLatin1String(Key), false); };
  info.Note = str("Note").replace(QLatin1Char('#'), QLatin1Char('"'));
  const int encrypt = num("Encrypt");
  // MethodImage is also the index into MethodHints: 0 encrypted, 1 compressed, 2 both. With
  // neither it keeps its initial value, and the hint is set only if the index is not negative.
  if (flag("Compress"))
    info.MethodImage = encrypt > 0 ? 2 : 1;
  else if (encrypt != 0)
    info.MethodImage = 0;
  static const char *const MethodHints[] = {"Encrypt files", "Compress files",
                                            "Encrypt and compress files"};
  if (info.MethodImage >= 0) info.MethodHint = _(MethodHints[info.MethodImage]);
  info.User = !ini->ReadString(QStringLiteral("User"), QStringLiteral("Username"), {}).isEmpty();
  info.Exec = ExtActive(num("PreWait"), num("PostWait"));
  info.Mail = num("SendMail") > 0;
  info.Security = flag("SyncFiles") || flag("BakFiles");
  const int destMode = num("DestMode");
  QString zip;
  if (IsZip(TDestMethod(destMode))) {
    zip = str("ZipName", DefaultZipName());
    // "Docs" becomes "Docs.zip" while "Docs.ZIP" stays. After this zip cannot be empty, so an
    // empty zip below means that the method is not a zip one.
    if (!zip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) zip += QStringLiteral(".zip");
  }
  info.Ftp = flag("FtpBackup");
  if (info.Ftp) {
    info.Destination = GetFtpUrlFromFile(TaskFile);
    if (!zip.isEmpty()) info.Destination += QLatin1Char('/') + zip;
    info.DestTag = 2;
  } else {
    info.Destination = str("Destination");
    if (!zip.isEmpty()) {
      // Adds a slash only where none is there: "/mnt/b" and "/mnt/b/" both give "/mnt/b/Docs.zip".
      // DestTag ends up as 0 for a folder, 1 for a zip file and 2 for a server.
      if (!info.Destination.endsWith(QLatin1Char('/'))) info.Destination += QLatin1Char('/');
      info.Destination += zip;
    }
    info.DestTag = zip.isEmpty() ? 0 : 1;
  }
  info.LogMode = num("LogFile", 1);
  info.LogName = str("LogName");
  info.SourceHint =
      _("Directories to be backed up") + QStringLiteral(":\r\n") + SourceDirsText(*ini);
  info.Method =
      _("Method: ") + DestModeText(destMode, ini->ReadInt64(g, QStringLiteral("ZipSize"), 0));
  info.Sync = BackupModeText(*ini);
  const int lastResult = num("LastResult");
  const QString lastBackup = str("LastBackup");
  const QString label = _("Last backed up:") + QLatin1Char(' ');
  // Only the low byte holds the result to compare, so further bits above it do not hide a failure:
  // 0x100 + brError still counts as failed.
  info.LastFailed = (lastResult & 0xFF) == brError;
  if (info.LastFailed) {
    info.LastRun = label + _("Failed");
    if (!lastBackup.isEmpty()) info.LastHint = _("Last error-free: ") + lastBackup;
  } else {
    info.LastRun = label + (lastBackup.isEmpty() ? _("Not yet run") : lastBackup);
  }
  return info;
}

quint32 DestinationStateColour(int State, bool Styled) {
  static const quint32 Plain[] = {0x007000, 0x0000FF, 0xC00000};
  static const quint32 OtherStyle[] = {0x90EE90, 0xADD8E6, 0xFFA07A};
  // A state outside 0 to 2 is shown like state 0, which keeps the index within both tables: state
  // 7 with Styled gives 0x90EE90.
  if (State < 0 || State > 2) State = 0;
  return Styled ? OtherStyle[State] : Plain[State];
}

// Free and Total are used only if Success is true; otherwise the brackets hold "not connected".
QString ServerSpaceText(bool Success, qint64 Free, qint64 Total) {
  return _("Backup destination on server") + QStringLiteral(" (") +
         (Success ? FormatSize(Free) + _(" free of ") + FormatSize(Total) : _("not connected")) +
         QLatin1Char(')');
}
