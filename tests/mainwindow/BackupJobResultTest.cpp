// What the automatic backups and the batch runs read of a backup run: a run
// that failed is never taken for one that went through, whatever exit code
// the run itself carried.

#include "BackupRuns.h"

#include <gtest/gtest.h>

TEST(BackupJobResult, AFailedRunNeverReadsAsDone) {
  const struct {
    const char *Name;
    TBuResult Result;
    bool Failed;
    TBuStatus Status;
    qint32 ExitCode;
    TBuStatus ExpectedStatus;
    qint32 ExpectedExitCode;
  } cases[] = {
      {"done", brOK, false, bsOK, 0, bsOK, 0},
      {"done with an end action", brShutdown, false, bsOK, 0, bsOK, 0},
      {"failed without a code", brError, true, bsOK, 0, bsBroken, 4},
      {"failed, end action chosen", brStandby, true, bsOK, 0, bsBroken, 4},
      {"error result alone", brError, false, bsOK, 0, bsBroken, 4},
      {"failed with its own code", brError, true, bsOK, 3, bsBroken, 3},
      {"cancelled", brError, true, bsCancelAll, 5, bsCancelAll, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupRunResult run;
    run.Result = c.Result;
    run.Failed = c.Failed;
    run.Status = c.Status;
    run.ExitCode = TExitCode(c.ExitCode);
    const TBackupJobResult job = BackupJobResultOf(run);
    EXPECT_EQ(job.Status, c.ExpectedStatus);
    EXPECT_EQ(job.ExitCode, c.ExpectedExitCode);
    EXPECT_EQ(job.Result, c.Result);
  }
}
