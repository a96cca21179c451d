// The job itself and the waits for its workers: pause, cancel, time-out,
// progress, speed measurement and the speed limit.

#include "BackupJob.h"

#include "AesLib.h"
#include "CvUtils.h"
#include "FileErrors.h"
#include "FolderFlusher.h"
#include "Lookahead.h"
#include "WalkAhead.h"
#include "ExtFtpCopyUtils.h"
#include "FtpUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "ZipUtilsWrite.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace {

// How long a cancelled worker gets to end before the job leaves it behind.
constexpr int AbandonGraceMs = 200;
// Slice of the loops that wait for a worker or a pause.
constexpr int WaitSliceMs = 20;

}  // namespace

TBackupJobSettings TBackupJobSettings::FromProgram() {
  TBackupJobSettings s;
  s.MaxWaitTime = std::max(0, ProgramSettings.OtherSettings.MaxWaitTime);
  s.SizeProgress = ProgramSettings.ViewSettings.SizeProgress;
  if (!ProgramSettings.SecCopySettings.SyncSuffix.isEmpty())
    s.SyncSuffix = ProgramSettings.SecCopySettings.SyncSuffix;
  const QString own = GetProgramTempDir();
  s.TempDir = ProgramSettings.Directories.UseTempDir
                  ? ForceDirOrDefault(ProgramSettings.Directories.TempDir, own)
                  : own;
  return s;
}

TBackupJob::TBackupJob(TBackupTaskModel &ATask, TTaskLog &ALog, TProgressSink *AProgress,
                       UserInteraction *AUi, TRunControl *AControl)
    : Task(ATask),
      Log(ALog),
      Progress(AProgress),
      Ui(AUi),
      Settings(TBackupJobSettings::FromProgram()),
      Now([] { return QDateTime::currentDateTime(); }),
      FControl(AControl) {
  if (!FControl) {
    FOwnControl = std::make_unique<TRunControl>();
    FControl = FOwnControl.get();
  }
  FClock.start();
  StartTime = Now();
  TimeOutCount = Task.TimeOutMax;
}

TBackupJob::~TBackupJob() {
  // Copies ahead that no thread has begun never run; the running ones stop
  // at their next block, and the crew waits for them.
  FAhead.Clear();
  if (FCopyThread) {
    FCopyThread->CancelThread();
    FAbandoned.push_back(std::move(FCopyThread));
  }
  EndAbandonedWorkers(AbandonGraceMs);
  SyncReplacedFolders(nullptr);
  // A worker still stuck in the kernel cannot be joined without blocking
  // the program for as long as the kernel holds it: it is left to end on
  // its own (it removes its temporary file when it does).
  for (auto &worker : FAbandoned) (void)worker.release();
  if (FTP) FTP->Disconnect();
}

qint32 TBackupJob::SelectedKeyMode() const {
  return AesStrength(Task.EncryptRule(), QString::fromUtf8(ActPwd).size());
}

QString TBackupJob::ReadPathOf(const QString &Path) const {
  if (SnapshotPath) return SnapshotPath(Path);
  return ReplSourceDrv.isEmpty() ? Path : ReplaceSourceDrive(Path, ReplSourceDrv);
}

QDate TBackupJob::Today() const { return StartTime.isValid() ? StartTime.date() : Now().date(); }

unsigned long TBackupJob::RetryPause() const {
  return unsigned(std::max(0, Settings.MaxWaitTime)) * 1000 / 5;
}

void TBackupJob::ShowElapsed() {
  if (Progress) Progress->SetElapsedTime(std::max<qint64>(0, StartTime.msecsTo(Now())));
}

QString TBackupJob::Rel(const QString &Base, const QString &Path) {
  return Base.isEmpty() ? Path : MakeRelativePath(AddTrailingDelimiter(Base), Path);
}

// ---- Requests of the user ----------------------------------------------------------------

void TBackupJob::HandleRequests() {
  FControl->DeliverPosted();
  const bool pause = FControl->PauseRequested();
  const qint32 cancel = FControl->CancelRequest();
  if (cancel > FCancelSeen) {
    FCancelSeen = cancel;
    WMUserCancel(cancel == 2);
  } else if (pause != FUserPaused && !FStopped) {
    WMUserPause(pause);
  }
}

void TBackupJob::WaitWhilePaused() {
  HandleRequests();
  while (FUserPaused && !FStopped) {
    const quint64 seen = FControl->Generation();
    HandleRequests();
    if (!FUserPaused || FStopped) break;
    FControl->WaitForRequest(seen, 100);
  }
}

void TBackupJob::WMUserPause(bool Pause) {
  if (Pause == FUserPaused) return;
  FUserPaused = Pause;
  if (FCopyThread && !FCopyThread->Done()) FCopyThread->SetPaused(Pause);
  FAhead.SetPaused(Pause);
  if (ZipArchive) {
    if (Pause)
      ZipArchive->Suspend();
    else
      ZipArchive->Resume();
  }
  if (Pause) {
    FSavedSuspTime = Tick();
  } else {
    // The pause is taken off the measured copy time and off the limit.
    FSuspTime = Tick() - FSavedSuspTime;
    FRatePaused += FSuspTime;
    FLastProgress = Tick();
  }
}

void TBackupJob::WMUserCancel(bool All) {
  FUserPaused = false;
  if (FCopyThread) {
    // A paused worker must run to see the break: CancelThread lets it go
    // once the break is set, so that it cannot copy a block first.
    if (!FCopyThread->Done()) FCopyThread->CancelThread();
  }
  // What no thread has begun never runs; the rest stops at its next block.
  FAhead.Cancel();
  if (ZipArchive) ZipArchive->Cancel();
  BuStatus = All ? bsCancelAll : bsCanceled;
  FStopped = true;
}

// ---- Waiting for a worker ------------------------------------------------------------------

void TBackupJob::SetCopyThread(std::unique_ptr<TCopyThread> Thread) {
  FCopyThread = std::move(Thread);
  if (!FCopyThread) return;
  FCopyThread->SetOnProgress([this](TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
    CopyProgress(AAction, ACount, ASpeedLimit);
  });
  FLastTick = Tick();
  FLastCount = 0;
  FCopySpeed = 0;
  FRateStart = FLastTick;
  FRateBytes = 0;
  FRatePaused = 0;
  // A pause asked for before the worker existed holds it at once.
  if (FUserPaused) FCopyThread->SetPaused(true);
}

bool TBackupJob::CopyTimedOut() {
  HandleRequests();
  if (FUserPaused) {
    FLastProgress = Tick();
    return false;
  }
  return Task.CopyTimeout > 0 && Tick() - FLastProgress > qint64(Task.CopyTimeout) * 1000;
}

void TBackupJob::EndAbandonedWorkers(int WaitMs) {
  for (auto it = FAbandoned.begin(); it != FAbandoned.end();) {
    if ((*it)->WaitFor(WaitMs))
      it = FAbandoned.erase(it);
    else
      ++it;
  }
}

bool TBackupJob::WaitLoop(TCopyThread *Worker) {
  EndAbandonedWorkers(0);
  // Small work done on this thread as it started has ended, and its
  // progress reached the handler as it went: the loop's look at the
  // requests is all that is left of the wait.
  if (Worker->RanInline() && Worker->Done()) {
    HandleRequests();
    return false;
  }
  FWaiting = true;
  FLastProgress = Tick();
  qint64 speedShown = Tick();
  const auto waiting = qScopeGuard([this] { FWaiting = false; });
  for (;;) {
    HandleRequests();
    // (Work taken back before any thread ran it has ended without being
    // done.)
    if (Worker->Done() || Worker->Ended()) break;
    if (Worker->Paused()) FLastProgress = Tick();
    if (CopyTimedOut()) return true;
    Worker->WaitFor(Task.FullSpeed ? 5 : WaitSliceMs);
    // The watchdog's other duty: the speed text, from the last measurement.
    if (Tick() - speedShown >= 50) {
      speedShown = Tick();
      if (FCopySpeed > 0 && Progress) Progress->SetSpeed(FormatSize(FCopySpeed) + "/s");
    }
  }
  // Delivers the last progress reports.
  Worker->WaitFor(1000);
  return false;
}

int TBackupJob::WaitForCopyThread(QString &ErrMsg, int &Ratio, bool *RenamedOver) {
  ErrMsg.clear();
  Ratio = -1;
  if (RenamedOver) *RenamedOver = false;
  if (!FCopyThread) return 0;
  TCopyThread *worker = FCopyThread.get();
  int result = 0;
  if (WaitLoop(worker)) {
    // Cancel is cooperative: a worker that does not end (stuck in the
    // kernel) is left behind and ends on its own; its temporary file goes
    // with it. The destination keeps what it had.
    worker->CancelThread();
    if (worker->WaitFor(AbandonGraceMs))
      FCopyThread.reset();
    else
      FAbandoned.push_back(std::move(FCopyThread));
    result = FileError(errTimeout);
  } else {
    Ratio = worker->Ratio();
    // Work that never ran did nothing: as if cancelled at once.
    result = worker->Done() ? worker->ErrorCode() : (feUserBreak | feCopy);
    if (result != 0) ErrMsg = worker->SysErrorMsg();
    if (RenamedOver) *RenamedOver = worker->Done() && worker->RenamedOver();
    FCopyThread.reset();
  }
  if (Progress) Progress->SetStepProgress(100);
  return result;
}

int TBackupJob::WaitForFtpThread(int &ErrCode, QString &ErrMsg, qint64 &Size) {
  ErrCode = 0;
  ErrMsg.clear();
  Size = 0;
  if (!FCopyThread) return 0;
  TCopyThread *worker = FCopyThread.get();
  FCopyThread->Start();
  if (WaitLoop(worker)) {
    // The thread holds the client: it is told to stop and awaited, as the
    // client's own read time-out ends any transfer. One that still does not
    // end leaves the connection to it, and the run stops.
    worker->CancelThread();
    const int grace = std::max(Task.FtpPar.ResponseTimeOut, Task.FtpPar.ConnTimeout) + 5000;
    if (worker->WaitFor(grace)) {
      FCopyThread.reset();
    } else {
      FAbandoned.push_back(std::move(FCopyThread));
      (void)FTP.release();
      FStopped = true;
      BuStatus = bsBroken;
    }
    ErrCode = FileError(errFtpTimeout);
  } else {
    ErrCode = worker->ErrorCode();
    FLastFtpRatio = worker->Ratio();
    if (auto *write = qobject_cast<TWriteFtpThread *>(worker))
      Size = write->DestSize();
    else if (auto *compare = qobject_cast<TCompareFtpThread *>(worker))
      Size = compare->DestSize();
    FCopyThread.reset();
    if (FTP) ErrMsg = FTP->IndyError();
  }
  if (Progress) Progress->SetStepProgress(100);
  return ErrCode;
}

// ---- Progress, speed and the speed limit ---------------------------------------------------

void TBackupJob::Throttle(qint64 StartTick) {
  Q_UNUSED(StartTick);
  if (Task.MaxRate <= 0) return;
  // The task's limit in kilobytes per second is bytes per millisecond.
  const qint64 needed = FRateBytes / Task.MaxRate;
  bool held = false;
  for (;;) {
    const qint64 elapsed = Tick() - FRateStart - FRatePaused;
    if (elapsed >= needed || FStopped) break;
    // A worker runs ahead of its reports: hold it at its next block while
    // the time catches up with the bytes.
    if (FWaiting && FCopyThread && !FCopyThread->Done() && !FCopyThread->Paused()) {
      FCopyThread->SetPaused(true);
      held = true;
    }
    const quint64 seen = FControl->Generation();
    HandleRequests();
    if (FStopped) break;
    FControl->WaitForRequest(seen, int(std::clamp<qint64>(needed - elapsed, 1, WaitSliceMs)));
  }
  if (held && FCopyThread && !FUserPaused) FCopyThread->SetPaused(false);
}

void TBackupJob::CopyProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
  // The clock is read once where nothing waits between (a copy reports a
  // few times per file).
  qint64 now = 0;
  if (ACount < 0) {
    // A new step and its size.
    if (Progress) Progress->UpdateView();
    FSize = -ACount;
    if (Progress) {
      Progress->SetStepAmount(FSize);
      if (AAction == acSegmentCopy && Settings.SizeProgress && TotalSize > 0)
        Progress->UpdateTotalProgress(qint32(double(FSize) / double(TotalSize) * 100.0));
      Progress->SetAction(AAction);
      Progress->SetStepProgress(0);
    }
    FLastCount = 0;
    now = Tick();
    FLastTick = now;
    FRateStart = now;
    FRateBytes = 0;
    FRatePaused = 0;
  } else if (FSize <= 0) {
    if (Progress) Progress->SetStepProgress(0);
    now = Tick();
  } else {
    if (Progress) {
      Progress->SetStepProgress(qint32(qRound64(double(ACount) / double(FSize) * 100.0)));
      if (Settings.SizeProgress && TotalSize > 0)
        Progress->SetTempTotalProgress(qint32(double(ACount) / double(TotalSize) * 100.0));
    }
    ShowElapsed();
    const qint64 delta = std::max<qint64>(0, ACount - FLastCount);
    if (ASpeedLimit && Task.MaxRate > 0) {
      FRateBytes += delta;
      Throttle(FLastTick);
    }
    // Measured after the limit has held the copy back, so that the shown
    // speed is the speed the copy really had.
    now = Tick();
    const qint64 elapsed = now - FLastTick;
    if (ASpeedLimit && elapsed > 0) {
      FCopyVol += delta;
      FCopyTime += std::max<qint64>(0, elapsed - FSuspTime);
      FSuspTime = 0;
      // Only over a positive copy time: a pause can make the sample empty.
      if (FCopyTime > 0) FCopySpeed = qRound64(double(FCopyVol) / double(FCopyTime)) * 1000;
      FLastTick = now;
      FLastCount = ACount;
    }
    if (!FWaiting && FCopySpeed > 0 && Progress) Progress->SetSpeed(FormatSize(FCopySpeed) + "/s");
  }
  // Every report restarts the time-out.
  FLastProgress = now;
}
