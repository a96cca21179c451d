// What the main program makes of the command lines of scheduled jobs: the
// arguments the wizard builds, split into an argument vector as the
// scheduler agent does, read by the program's own parser.
#include "CommandLine.h"
#include "ScheduledJobs.h"
#include "WinExecute.h"

#include <gtest/gtest.h>

namespace {

// The job goes through text and back: BuildJobArguments writes one string, SplitCommandLine cuts
// it into arguments and ParseCommandLine reads them, so a quoting mistake on either side shows up
// as a wrong option. The folder passed in completes task names without a path: "Daily.buj" comes
// back as "/data/Tasks/Daily.buj".
TStartOptions Started(const TJobSettings &job) {
  return ParseCommandLine(SplitCommandLine(BuildJobArguments(job, QStringLiteral("/data/Tasks"))),
                          QString());
}

}  // namespace

TEST(ScheduledJobCommandLine, ABackupJobWithEveryOption) {
  TJobSettings job;
  // The second name has a full path and a space. It must keep its own quotes inside the list and
  // must not get the task folder in front.
  job.Tasks = QStringLiteral("Daily.buj,\"/other/My Task.buj\"");
  job.Parallel = true;
  job.Prompt = jpWaitOnErrors;
  job.CloseAfter = 12;
  job.ErrActions = 6;
  job.Priority = jprHigh;
  job.IniFile = QStringLiteral("/home/u/My Settings/Corvane.ini");
  job.LogMode = 2;
  job.EndAction = jeRestart;
  job.UserParameters = QStringLiteral("-mode:full");
  const TStartOptions o = Started(job);
  EXPECT_TRUE(o.ForceTask);
  EXPECT_EQ(o.CallerId, 1) << "started by the scheduler";
  EXPECT_EQ(o.CmdTasks, "/data/Tasks/Daily.buj,\"/other/My Task.buj\"");
  EXPECT_TRUE(o.NoSplash);
  EXPECT_TRUE(o.BuParallel);
  EXPECT_EQ(o.InterActiveMode, iaErrorPrompt);
  EXPECT_EQ(o.MsgWaitTime, 12);
  EXPECT_EQ(o.NoActionOnError, 6);
  EXPECT_EQ(o.BuThPr, tpHigher);
  EXPECT_EQ(o.IniName, "/home/u/My Settings/Corvane.ini");
  EXPECT_EQ(o.LogModeOverride, 2);
  EXPECT_EQ(o.LogOffMode, dmRestart);
  EXPECT_EQ(o.BuM, 1) << "the user's own option";
}

TEST(ScheduledJobCommandLine, EachKindAndStatusWindow) {
  const struct {
    TCvAction action;
    // A pointer to member lets one loop check a different flag of TStartOptions for each kind of
    // job.
    bool TStartOptions::*flag;
  } kinds[] = {{paRestore, &TStartOptions::RestTask},
               {paCleanup, &TStartOptions::CleanTask},
               {paVerify, &TStartOptions::VerifyTask}};
  for (const auto &kind : kinds) {
    TJobSettings job;
    job.Action = kind.action;
    job.Tasks = QStringLiteral("x");
    const TStartOptions o = Started(job);
    EXPECT_TRUE(o.*kind.flag) << int(kind.action);
    EXPECT_FALSE(o.ForceTask);
    EXPECT_EQ(o.CmdTasks, "/data/Tasks/x");
  }
  const TInteraction modes[] = {iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError};
  // The prompt's number is the index into modes, so the array must follow the order of TJobPrompt,
  // and the values looped over must lie between 0 and 4.
  for (int prompt = jpWaitForPrompt; prompt <= jpNotVisibleExceptErrors; ++prompt) {
    TJobSettings job;
    job.Tasks = QStringLiteral("a.buj");
    job.Prompt = TJobPrompt(prompt);
    EXPECT_EQ(Started(job).InterActiveMode, modes[prompt]) << prompt;
  }
  TJobSettings job;
  job.Tasks = QStringLiteral("a.buj");
  job.EndAction = jeHibernate;
  job.Priority = jprLow;
  const TStartOptions o = Started(job);
  EXPECT_EQ(o.SuspendMode, smHibernate);
  EXPECT_EQ(o.BuThPr, tpLowest);
}
