#pragma once

// Running lists of restore, verify and clean-up task files: the batch runs
// of the command line ("-restore", "-verify", "-clean" with a comma list of
// task files) and the single runs of the tools page's Start buttons. Which
// file runs, in which order, with which wait time, log mode, end action and
// interaction is decided here; the runs themselves are the functions of
// TToolTaskRuns (one per kind), so that each kind's run can be plugged in on
// its own, and a kind without one says plainly that it is not available.

#include "StartRuns.h"

#include <cstdint>

// The event-log entry of a task file that a quiet or program-started batch
// does not find: restore 0xC000000F, verify 0xC0000014, clean-up
// 0xC0000010 (an error with the file name as its one insertion string).
uint32_t MissingToolTaskEvent(TToolKind Kind);

// The batch: the names of Request.TaskList in turn (CutNextTaskName; "/restore"
// without a name runs one empty name), each completed to a full file name
// with the kind's extension. An existing file runs with the wait time of
// Values (0 in a prompting run without "wait:"); a missing one is written to
// the event log in a quiet or program-started run (when the log is there),
// else reported to Request.Dialogs (or the standard error output), and the
// batch goes on. The batch stops after a run that ends with brError.
// Result: the result of the last run (brOK when none ran); exit code: the
// worst of the runs, and at least 1 ("Task not found") when a file was
// missing, so a batch that skipped a task never reads as a success.
TRunOutcome RunToolTaskFiles(const TToolTaskRuns &Runs, const TToolTasksRequest &Request,
                             const TRunCommandValues &Values);

// One run through its kind's function; a kind that has none says so on the
// standard error output and gives brError with ExitCodeNotBuilt.
TRunOutcome StartToolTask(const TToolTaskRuns &Runs, const TToolTaskCall &Call,
                          const TRunCommandValues &Values);

// The text of a kind whose run is not built yet: "Restore task: this run is
// not available in this version of Corvane."
QString ToolRunNotAvailableText(TToolKind Kind);
