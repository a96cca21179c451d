/*
 * Turns folder changes into backup runs. StartMonitoring checks and reads the enabled entries and
 * starts a directory watch for those that qualify; OnDirNotify lets the entry update its change
 * list and keeps the shared total in step. StartBackups hands waiting lists to backup threads,
 * whose queued finished signals lead to OnBackupThreadFinished, which frees the thread and closes
 * the log after the last one. Entries are addressed by position + 1, so the list must not shift
 * while watches run.
 */
#include "WatchdogMonitor.h"

#include "CvUtils.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "WinDevUtils.h"

#include <QEventLoop>

TWatchdogMonitor::TWatchdogMonitor(QObject *Parent) : QObject(Parent) {
  Settings.Defaults.DriveId = DefaultDriveId();
}

TWatchdogMonitor::~TWatchdogMonitor() {
  // No pass and no event loop here: the program stops monitoring before it
  // ends. The watches end, and the backup threads are waited for.
  for (auto &task : FTasks) {
    task->DirWatch.reset();
    task->BuThread.reset();
  }
}

TMonTask *TWatchdogMonitor::AddTask(const QString &TaskFile, const QString &Dir) {
  FTasks.push_back(std::make_unique<TMonTask>(TaskFile, Dir));
  return FTasks.back().get();
}

void TWatchdogMonitor::RemoveTask(int Index) {
  // A watch gets its Id from the position when monitoring starts, so an erase in between would
  // credit its changes to the wrong entry: removing the second of three turns Id 3 into Id 2.
  if (Index < 0 || Index >= TaskCount() || FMonitoring) return;
  FTasks[size_t(Index)]->BuThread.reset();
  FTasks.erase(FTasks.begin() + Index);
  RecountFiles();
}

bool TWatchdogMonitor::SetTaskEnabled(int Index, bool Enabled) {
  if (FMonitoring) return false;  // undone at once: the watches stand as they are
  TMonTask *task = Task(Index);
  if (Enabled) {
    task->MonStatus = mtEnabled;
  } else {
    task->MonStatus = mtDisabled;
    task->FileList.Clear();
    task->ErrCount = 0;
    RecountFiles();
  }
  return true;
}

QString TWatchdogMonitor::TaskListText(int Index) const {
  return IntToStrZero(Index + 1, 2) + QStringLiteral(": ") + Task(Index)->Dir;
}

QString TWatchdogMonitor::TimeText() const {
  // The date and the time with its seconds.
  return FormatDateTimeText(DateDisplayFormat + u' ' + TimeSecDisplayFormat, Now(),
                            ProgramFormatSettings);
}

void TWatchdogMonitor::SetFileCount(int Count) {
  if (Count == FFileCount) return;
  FFileCount = Count;
  emit FileCountChanged(Count);
}

void TWatchdogMonitor::RecountFiles() {
  int count = 0;
  for (const auto &task : FTasks) count += task->FileList.Count();
  SetFileCount(count);
}

bool TWatchdogMonitor::StartMonitoring() {
  if (FMonitoring) return true;
  bool any = false;
  for (int i = 0; i < TaskCount(); ++i) {
    TMonTask *task = Task(i);
    if (task->MonStatus != mtEnabled) continue;
    if (CheckTaskFile(task->BuTask) != ctUsable) {
      task->MonStatus = mtInvalid;
      AddLogLine(SafeFormat(_("The backup task \"%s\" has invalid settings!"), {task->BuTask}));
    } else {
      ReadTaskSettings(*task, Settings.Defaults, [this](const QString &L) { AddLogLine(L); });
    }
    any = any || task->MonStatus == mtEnabled;
  }
  if (!any) return false;
  // Set before the first watch starts, so slots that run on the signals below can no longer remove
  // or switch entries while the loop goes through them.
  FMonitoring = true;
  for (int i = 0; i < TaskCount(); ++i) {
    TMonTask *task = Task(i);
    if (task->MonStatus != mtEnabled) continue;
    const int id = i + 1;
    auto watch = std::make_unique<TDirectoryWatch>(id);
    watch->SetDirectory(task->Dir);
    watch->SetWatchOptions(task->Watches);
    watch->SetWatchSubTree(true);
    if (ConfigureWatch) ConfigureWatch(*watch);
    connect(watch.get(), &TDirectoryWatch::Notify, this,
            [this](TDirectoryWatch *, int ChgNotId, TWatchAction Action, const QString &Name) {
              OnDirNotify(ChgNotId, Action, Name);
            });
    connect(watch.get(), &TDirectoryWatch::Error, this,
            [this](TDirectoryWatch *Sender, int Code, const QString &Message) {
              OnWatchError(Sender->Id(), Code, Message);
            });
    task->WatchError.clear();
    try {
      watch->Start();
      // Stored only after Start succeeded. An entry whose watch failed keeps a null DirWatch, so
      // RunStatus gives rsOff, yet StartBackups still handles names already in its list.
      task->DirWatch = std::move(watch);
    } catch (const Exception &e) {
      OnWatchError(id, 0, e.Message());
    }
    emit RunStatusChanged(id);
  }
  // AddPendingNames fills a list without touching the total; this brings FFileCount into line.
  RecountFiles();
  return true;
}

void TWatchdogMonitor::StopMonitoring() {
  if (!FMonitoring) return;
  // The watches are stopped but kept until the last pass is over, because without a DirWatch
  // RunStatus would give rsOff for a running backup.
  for (int i = 0; i < TaskCount(); ++i)
    if (Task(i)->DirWatch) Task(i)->DirWatch->Stop();
  // What is still pending gets its last pass.
  if (FFileCount > 0)
    StartBackups(true);
  else
    WaitForBackups();
  for (int i = 0; i < TaskCount(); ++i) {
    TMonTask *task = Task(i);
    if (!task->DirWatch) continue;
    task->DirWatch.reset();
    emit RunStatusChanged(i + 1);
  }
  // Cleared last: the waits above serve events, and until here RemoveTask and SetTaskEnabled
  // refuse to touch the entries.
  FMonitoring = false;
}

void TWatchdogMonitor::OnWatchError(int Id, int Code, const QString &Message) {
  (void)Code;
  if (Id < 1 || Id > TaskCount()) return;
  TMonTask *task = Task(Id - 1);
  task->WatchError = Message;
  AddLogLine(QStringLiteral(" *** ") + TimeText() + QStringLiteral(" - ") + IntToStrZero(Id, 2) +
             QStringLiteral(": ") + Message);
  emit RunStatusChanged(Id);
}

void TWatchdogMonitor::OnDirNotify(int ChgNotId, TWatchAction Action, const QString &FileName) {
  if (ChgNotId < 1 || ChgNotId > TaskCount()) return;
  const int delta = Task(ChgNotId - 1)->CollectChange(Action, FileName);
  if (delta != 0) SetFileCount(FFileCount + delta);
}

QString TWatchdogMonitor::DailyLogName(const QDateTime &Time) const {
  return JoinPath(Settings.LogDir, QStringLiteral("CvWatchdog ") +
                                       Time.date().toString(QStringLiteral("yyyy-MM-dd")) +
                                       QStringLiteral(".log"));
}

void TWatchdogMonitor::OpenLog() {
  // Without a log folder there is no file log (never the current folder).
  if (FLog.isOpen() || Settings.LogDir.isEmpty()) return;
  // The name is fixed when the log opens; a pass that runs past midnight goes on in the file of
  // the day it began.
  const QString name = DailyLogName(Now());
  FLog.setFileName(name);
  // A new file first gets the UTF-8 byte order mark, through a QFile of its own that closes with
  // this block. NewOnly makes the open fail if the file has appeared since the test.
  if (!FLog.exists()) {
    QFile create(name);
    if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        create.write("\xEF\xBB\xBF", 3) != 3)
      return;  // no file log for this pass; the view still gets every line
  }
  if (!FLog.open(QIODevice::WriteOnly | QIODevice::Append)) FLog.setFileName(QString());
}

void TWatchdogMonitor::CloseLog() {
  if (FLog.isOpen()) FLog.close();
}

void TWatchdogMonitor::AddLogLine(const QString &Text) {
  if (FLog.isOpen()) {
    FLog.write((Text + u'\n').toUtf8());
    FLog.flush();
  }
  emit LogLine(Text);
}

bool TWatchdogMonitor::BackupsRunning() const {
  for (const auto &task : FTasks)
    if (task->BuThread) return true;
  return false;
}

void TWatchdogMonitor::WaitForBackups() {
  // Without a running thread no BackupsFinished would come and the loop would not end.
  if (!BackupsRunning()) return;
  // The finished signals are queued to this thread, so a plain block would wait forever. None can
  // be handled between the test above and exec, so the quit is not missed.
  QEventLoop loop;
  connect(this, &TWatchdogMonitor::BackupsFinished, &loop, &QEventLoop::quit);
  loop.exec();
}

void TWatchdogMonitor::OnBackupThreadFinished(TBackupThread *Thread) {
  for (int i = 0; i < TaskCount(); ++i) {
    TMonTask *task = Task(i);
    // Thread is only compared, never dereferenced: RemoveTask may have freed it before this queued
    // call arrives.
    if (task->BuThread.get() != Thread) continue;
    task->BuThread.reset();
    emit RunStatusChanged(i + 1);
  }
  // Messages queued by a thread come before its finished signal, so its lines have reached the log
  // by now.
  if (!BackupsRunning()) {
    CloseLog();
    emit BackupsFinished();
  }
}

void TWatchdogMonitor::StartBackups(bool Wait) {
  bool any = false;
  for (const auto &task : FTasks) any = any || !task->FileList.IsEmpty();
  if (any) {
    if (Settings.WriteLog) OpenLog();
    AddLogLine(TimeText() + QStringLiteral("  ==> ") +
               SafeFormat(_("%s need to be backed up"), {FileCountText(FFileCount)}));
    for (int i = 0; i < TaskCount(); ++i) {
      TMonTask *task = Task(i);
      const int id = i + 1;
      if (task->MonStatus != mtEnabled || task->FileList.IsEmpty()) continue;
      // Two threads must never copy the same entry's files at once.
      if (task->BuThread) continue;
      QString dest = task->DestDir;
      QString label;
      const bool resolved = ExpandVolumePath(dest, label, false) != 2;
      if (label.isEmpty()) label = GetPathVolumeLabel(task->DestDir);
      if (resolved && GetDriveClass(dest) != dcNotAvailable) {
        auto thread = std::make_unique<TBackupThread>(
            id, task->BuTask, dest, task->Dir, task->DrvId, task->NoCompCommaText, task->FileList,
            task->Compress, task->RetainBak);
        if (Clock) thread->Clock = [clock = Clock] { return clock().time(); };
        TBackupThread *t = thread.get();
        connect(t, &TBackupThread::StringMsg, this, &TWatchdogMonitor::AddLogLine,
                Qt::QueuedConnection);
        connect(
            t, &QThread::finished, this, [this, t] { OnBackupThreadFinished(t); },
            Qt::QueuedConnection);
        task->BuThread = std::move(thread);
        // Must come before Clear, which would make the count 0: with 7 names in all and 3 in this
        // list, 4 remain.
        SetFileCount(FFileCount - task->FileList.Count());
        task->FileList.Clear();
        task->ErrCount = 0;
        t->start();
        emit RunStatusChanged(id);
      } else {
        const QString drive =
            !label.isEmpty() ? label : (DriveOfPath(dest).isEmpty() ? dest : DriveOfPath(dest));
        AddLogLine(QStringLiteral(" *** ") + TimeText() + QStringLiteral(" - ") +
                   IntToStrZero(id, 2) + QStringLiteral(": ") +
                   SafeFormat(_("Drive \"%s\" not ready!"), {drive}));
        // The change list is kept, so the next pass tries the same names again; a pass that finds
        // the destination sets the count back to 0.
        ++task->ErrCount;
      }
    }
  }
  if (Wait) WaitForBackups();
  // Needed when no thread was started, for instance with every drive missing; otherwise
  // OnBackupThreadFinished closes the log.
  if (!BackupsRunning()) CloseLog();
  emit SettingsDue();
}

QString TWatchdogMonitor::DestinationMissingText(int Limit) const {
  // Finds the enabled entry with the highest ErrCount, the first one on a tie. With counts 1, 3, 3
  // and Limit 2 it is the second entry, and 3 > 2 gives the warning; with Limit 3 the text is
  // empty.
  int worst = -1;
  for (int i = 0; i < TaskCount(); ++i)
    if (Task(i)->MonStatus == mtEnabled && (worst < 0 || Task(i)->ErrCount > Task(worst)->ErrCount))
      worst = i;
  if (worst < 0 || Task(worst)->ErrCount <= Limit) return {};
  const TMonTask *task = Task(worst);
  QStringList lines;
  lines << SafeFormat(_("Backup destination \"%s\" not available!"), {task->DestDir})
        << SafeFormat(_("Monitored directory \"%s\""), {TaskListText(worst)});
  if (Limit > 0)
    lines << SafeFormat(_("This was the case with the last %u backups."), {task->ErrCount});
  lines << _("Please check that the backup medium is connected correctly!");
  return lines.join(u'\n');
}
