/*
 * Connects requests for runs to the code that carries them out. ProgramStartRuns fills a table of
 * run functions, and the Call functions pick from such a table, holding a lock against shutdown
 * and sleep while a run function works. They hand its outcome back unchanged; a table without a
 * backup run gives an error outcome instead. ProgramBackupJob builds the function for a single
 * backup task file, joining each call with values and windows given in advance.
 */
#include "StartRuns.h"

#include "AutoBackups.h"
#include "BackupRuns.h"
#include "Power.h"
#include "ToolRuns.h"
#include "ToolTaskBatch.h"
#include "Translation.h"

#include <cstdio>

// The runs of this build: backups (task files and automatic slots, each
// through the engine's run), restore, verify and clean-up task files; lists
// of tool task files always run (RunToolTaskFiles), each file through its
// kind's run.
TStartRuns ProgramStartRuns(TAutoBackups &AutoBackups, TMakeProgressFunc MakeProgress,
                            TRestoreUi *RestoreUi) {
  // AutoBackups is captured by reference and RestoreUi as a plain pointer, so both must outlive
  // the returned table and its copies.
  TStartRuns runs;
  runs.RunBackupJobs = [&AutoBackups](const TBackupJobsRequest &Request,
                                      const TRunCommandValues &) {
    return AutoBackups.RunBackupJobs(Request);
  };
  runs.ToolTasks.Restore = runs.ToolTasks.Verify = runs.ToolTasks.Cleanup =
      [MakeProgress, RestoreUi](const TToolTaskCall &Call, const TRunCommandValues &Values) {
        TToolRunPresenter presenter;
        presenter.MakeProgress = MakeProgress;
        // With a window, a run that may ask shows its list before it deletes.
        presenter.RestoreUi = RestoreUi;
        return RunToolTaskFile(Call, Values, presenter);
      };
  return runs;
}

TBackupJobFunc ProgramBackupJob(const TRunCommandValues &Values, UserInteraction *Dialogs,
                                TSelectTimeSlotFunc SelectTimeSlot, TMakeProgressFunc MakeProgress,
                                TTaskLogUi *LogUi) {
  // The captures are copies, but Dialogs and LogUi are copied as pointers, so their objects must
  // live as long as the function.
  return [Values, Dialogs, SelectTimeSlot, MakeProgress, LogUi](const TBackupJobCall &Call) {
    TBackupRunPresenter presenter;
    presenter.Dialogs = Dialogs;
    presenter.LogUi = LogUi;
    presenter.SelectTimeSlot = SelectTimeSlot;
    presenter.MakeProgress = MakeProgress;
    return BackupJobResultOf(RunBackupTaskFile(BackupRunContextOf(Call, Values), presenter));
  };
}

TRunOutcome RunNotBuilt(const QString &Text) {
  std::fprintf(stderr, "Corvane: %s\n", qPrintable(Text));
  return TRunOutcome{brError, ExitCodeNotBuilt, 0, {}};
}

QString ToolKindText(TToolKind Kind) {
  switch (Kind) {
    case TToolKind::Restore: return _("Restore task");
    case TToolKind::Verify: return _("Verify task");
    case TToolKind::Cleanup: break;
  }
  return _("Cleanup task");
}

QString ToolKindExtension(TToolKind Kind) {
  switch (Kind) {
    case TToolKind::Restore: return QStringLiteral("rsj");
    case TToolKind::Verify: return QStringLiteral("vfj");
    case TToolKind::Cleanup: break;
  }
  return QStringLiteral("cuj");
}

namespace {

// A block lock on shutdown and sleep for as long as the object lives.
class TRunInhibitor {
 public:
  explicit TRunInhibitor(const QString &Reason) {
    BlockShutdown(Key(), QStringLiteral("Corvane"), Reason);
  }
  ~TRunInhibitor() { UnblockShutdown(Key()); }
  TRunInhibitor(const TRunInhibitor &) = delete;
  TRunInhibitor &operator=(const TRunInhibitor &) = delete;

 private:
  // The object's address is the key, so overlapping runs each hold a lock of their own and one
  // ending does not release another's. A copy would release a key it had not blocked, hence the
  // deleted copy operations.
  uintptr_t Key() const { return reinterpret_cast<uintptr_t>(this); }
};

}  // namespace

TRunOutcome CallBackupJobs(const TStartRuns &Runs, const TBackupJobsRequest &Request,
                           const TRunCommandValues &Values) {
  if (!Runs.RunBackupJobs)
    return RunNotBuilt(_("the backup run is not built yet; no backup was made."));
  // A named object, so that the lock lasts until the run returns; a temporary would release it at
  // once.
  const TRunInhibitor inhibitor(_("A backup is running"));
  return Runs.RunBackupJobs(Request, Values);
}

TRunOutcome CallToolTasks(const TStartRuns &Runs, const TToolTasksRequest &Request,
                          const TRunCommandValues &Values) {
  const TRunInhibitor inhibitor(ToolKindText(Request.Kind) + QStringLiteral(": ") +
                                _("is running"));
  // A function for the whole list takes precedence over the ones for single files.
  if (Runs.RunToolTasks) return Runs.RunToolTasks(Request, Values);
  return RunToolTaskFiles(Runs.ToolTasks, Request, Values);
}

TRunOutcome CallToolTask(const TStartRuns &Runs, const TToolTaskCall &Call,
                         const TRunCommandValues &Values) {
  if (!Runs.ToolTasks.Of(Call.Kind)) return StartToolTask(Runs.ToolTasks, Call, Values);
  const TRunInhibitor inhibitor(ToolKindText(Call.Kind) + QStringLiteral(": ") + _("is running"));
  return StartToolTask(Runs.ToolTasks, Call, Values);
}
