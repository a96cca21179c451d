// Command lines of scheduled jobs and of starter jobs: built, read back,
// names, user data and program paths.
#include "ScheduledJobs.h"
#include "StarterRunOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Folder the job tests pass in as the default one, with the slash at its end. Entries below it
// appear without it in a task list: "Daily.buj" in the settings stands for "/data/Tasks/Daily.buj"
// on the command line, in both directions.
const QString kFolder = QStringLiteral("/data/Tasks/");

// Leaves every other setting at the default of TJobSettings, so an expected line also pins those
// defaults, such as "-prompt:delay -wait:3". Changing a default in the struct breaks these tests.
TJobSettings Job(TCvAction action, const QString &tasks) {
  TJobSettings job;
  job.Action = action;
  job.Tasks = tasks;
  return job;
}

// Existing is how the wizard reads an existing task: "No splash screen"
// then comes from the arguments alone.
TJobSettings Parsed(const QString &arguments, TCvAction action = paBackup, bool existing = false) {
  TJobSettings job;
  job.Action = action;
  // Cleared before the parse, so that the result depends on the arguments and not on what the
  // struct starts with. The round trip needs this, since it builds jobs with NoSplash both set and
  // unset.
  if (existing) job.NoSplash = false;
  ParseJobArguments(arguments, kFolder, job);
  return job;
}

}  // namespace

TEST(ScheduledJobs, ANewBackupJobWithTheDefaults) {
  const TJobSettings job = Job(paBackup, QStringLiteral("Daily.buj"));
  // The two blanks after the task are intended: one ends the task part, the other is the leading
  // blank of the options, which the next check shows on its own.
  EXPECT_EQ(BuildJobArguments(job, kFolder),
            "/data/Tasks/Daily.buj  -force -startapp:scheduler -hide -prompt:delay -wait:3");
  EXPECT_EQ(BuildJobOptions(job, false), " -force -startapp:scheduler -hide -prompt:delay -wait:3");
}

TEST(ScheduledJobs, EveryOptionInItsPlace) {
  TJobSettings job = Job(paBackup, QStringLiteral("a.buj"));
  job.Parallel = true;
  job.Prompt = jpWaitOnErrors;
  job.CloseAfter = 12;
  job.ErrActions = 5;
  job.Priority = jprLow;
  // The blank in the path puts the whole argument in quotes, option name included: "-ini:..." and
  // not -ini:"...". The parser has to find the option inside the quotes.
  job.IniFile = QStringLiteral("/home/u/My Settings/Corvane.ini");
  job.LogMode = 3;
  job.EndAction = jeShutdown;
  // Expected at the very end and unchanged, after the job's own options.
  job.UserParameters = QStringLiteral("-mode:full -delay:30");
  EXPECT_EQ(BuildJobArguments(job, kFolder),
            "/data/Tasks/a.buj  -force -startapp:scheduler -hide -parallel -prompt:error -wait:12 "
            "-erractions:5 -speed:slow \"-ini:/home/u/My Settings/Corvane.ini\" -logmode:3 "
            "-end:shutdown -mode:full -delay:30");
  // The preview leaves the settings file out.
  EXPECT_FALSE(BuildJobOptions(job, false).contains(QStringLiteral("ini")));
}

// parse(build(job)) == job over the options, the kinds and the task lists.
TEST(ScheduledJobs, WhatIsBuiltReadsBackTheSame) {
  std::vector<TJobSettings> jobs;
  // Lists are written in the form the parser gives back, since Tasks is compared as text: commas
  // between entries, quotes where an entry holds a blank or a comma. The third has a path outside
  // the folder, which stays absolute, and one in a subfolder, which stays relative.
  const QString lists[] = {QStringLiteral("Daily.buj"),
                           QStringLiteral("Daily.buj,\"My Task.buj\",\"a,b.buj\""),
                           QStringLiteral("/elsewhere/x.buj,sub/y.buj")};
  for (const QString &list : lists) jobs.push_back(Job(paBackup, list));
  // The action is handed to Parsed again below, so these kinds need not be recognizable from the
  // line itself.
  for (TCvAction action : {paRestore, paCleanup, paVerify})
    jobs.push_back(Job(action, QStringLiteral("\"One file.xyz\"")));
  jobs.push_back(Job(paSchedule, QStringLiteral("\"Weekly plan\"")));
  // Both loops walk the enums by number. The first and last names used here must stay the ends of
  // their ranges, or values drop out of the test unnoticed.
  for (int prompt = jpWaitForPrompt; prompt <= jpNotVisibleExceptErrors; ++prompt)
    for (int end = jeNone; end <= jeRestart; ++end) {
      TJobSettings job = Job(paBackup, QStringLiteral("a.buj"));
      job.Prompt = TJobPrompt(prompt);
      // For the prompts other than these two the seconds stay at the default 3, so the comparison
      // holds whether or not the line carries them.
      job.CloseAfter = prompt == jpCloseAutomatically || prompt == jpWaitOnErrors ? 42 : 3;
      job.EndAction = TJobEndAction(end);
      // The remaining settings are derived from the loop counters so that they vary together: end
      // = 5 gives ErrActions 15, priority 2, log mode 1, NoSplash off and a settings file with a
      // blank in its path.
      job.ErrActions = end * 3;
      job.Priority = TJobPriority(end % 3);
      job.LogMode = end % 4;
      job.NoSplash = end % 2 == 0;
      job.Parallel = prompt % 2 == 1;
      job.IniFile = end % 2 ? QStringLiteral("/x/My Settings.ini") : QString();
      job.UserParameters = end ? QStringLiteral("-mode:full \"-zipname:a b.zip\"") : QString();
      jobs.push_back(job);
    }
  for (const TJobSettings &job : jobs) {
    const QString args = BuildJobArguments(job, kFolder);
    // Compares whole settings, so a field that gets lost on the way in either direction shows up.
    // The printed arguments tell which job it was.
    EXPECT_EQ(Parsed(args, job.Action, true), job) << args.toStdString();
  }
}

// Options may start with "-" or "/", ignore case and may be shortened. "s" alone means the suspend
// option, so speed needs at least "sp". Options the parser doesn't know are kept as user
// parameters.
TEST(ScheduledJobs, ItemsReadWithAbbreviationsAndBadValues) {
  struct Case {
    const char *args;
    // Changes just the fields the arguments should affect. An empty function says that the line
    // must leave the defaults alone.
    std::function<void(TJobSettings &)> expect;
  };
  // Values follow their own rules. An empty one selects a fixed value: "-end:" logs off,
  // "-logmode:" gives 0. Numbers are read up to the first other character, "17s" being 17, while
  // "abc" gives 5. Log mode 7 is out of range and gives -1. Hibernate belongs to suspend, so
  // "/end:hibernate" changes nothing. A bare "-mode" makes it a schedule job, but "-mode:full" is
  // a user parameter, and "/delay:30" comes back with "-".
  const Case cases[] = {
      {"/p", [](TJobSettings &j) { j.Parallel = true; }},
      {"-q", [](TJobSettings &j) { j.Prompt = jpNotVisible; }},
      {"/s:st", [](TJobSettings &j) { j.EndAction = jeStandby; }},
      {"-s:h", [](TJobSettings &j) { j.EndAction = jeHibernate; }},
      {"-end:", [](TJobSettings &j) { j.EndAction = jeLogoff; }},
      {"-END:Power", [](TJobSettings &j) { j.EndAction = jeShutdown; }},
      {"-e:r", [](TJobSettings &j) { j.EndAction = jeRestart; }},
      {"/end:hibernate", [](TJobSettings &) {}},
      {"/speed:normal", [](TJobSettings &) {}},
      {"-sp:f", [](TJobSettings &j) { j.Priority = jprHigh; }},
      {"-prompt:si", [](TJobSettings &j) { j.Prompt = jpNotVisibleExceptErrors; }},
      {"-prompt:", [](TJobSettings &j) { j.Prompt = jpWaitForPrompt; }},
      {"-prompt:maybe", [](TJobSettings &) {}},
      {"-wait:abc", [](TJobSettings &j) { j.CloseAfter = 5; }},
      {"-w:17s", [](TJobSettings &j) { j.CloseAfter = 17; }},
      {"-erractions:12x", [](TJobSettings &j) { j.ErrActions = 12; }},
      {"-logmode:2", [](TJobSettings &j) { j.LogMode = 2; }},
      {"-logmode:7", [](TJobSettings &j) { j.LogMode = -1; }},
      {"-logmode:", [](TJobSettings &j) { j.LogMode = 0; }},
      {"\"-ini:/home/u/My Settings/C.ini\"",
       [](TJobSettings &j) { j.IniFile = QStringLiteral("/home/u/My Settings/C.ini"); }},
      {"/sched -startapp:anything -sta:x", [](TJobSettings &) {}},
      {"-restore", [](TJobSettings &j) { j.Action = paRestore; }},
      {"-cl", [](TJobSettings &j) { j.Action = paCleanup; }},
      {"-v", [](TJobSettings &j) { j.Action = paVerify; }},
      {"-mode", [](TJobSettings &j) { j.Action = paSchedule; }},
      {"-mode:full /delay:30 -x",
       [](TJobSettings &j) { j.UserParameters = QStringLiteral("-mode:full -delay:30 -x"); }},
      {"\"-zipname:a b.zip\"",
       [](TJobSettings &j) { j.UserParameters = QStringLiteral("\"-zipname:a b.zip\""); }},
  };
  for (const Case &c : cases) {
    TJobSettings want;
    want.Action = paBackup;
    c.expect(want);
    // Parsed runs here without the existing flag, so NoSplash has its default on both sides and
    // the rows need not mention it.
    EXPECT_EQ(Parsed(QLatin1String(c.args)), want) << c.args;
  }
}

TEST(ScheduledJobs, TaskEntriesReadBack) {
  // Below the folder: shown relative; quoted with a blank or a comma; an
  // absolute path is no option even with "/".
  TJobSettings job = Parsed(QStringLiteral(
      "/data/Tasks/Daily.buj \"/data/Tasks/My Task.buj\" \"/other/a,b.buj\" -force"));
  EXPECT_EQ(job.Tasks, "Daily.buj,\"My Task.buj\",\"/other/a,b.buj\"");
  // The comma inside the quotes doesn't split: three entries come back, not four, and without
  // their quotes.
  EXPECT_EQ(TaskListEntries(job.Tasks),
            (QStringList{"Daily.buj", "My Task.buj", "/other/a,b.buj"}));
  // Only options: no task.
  EXPECT_TRUE(Parsed(QStringLiteral("-force -hide")).Tasks.isEmpty());
  // A main-program job edited from a backup caller stays a restore job.
  job = Parsed(QStringLiteral("/data/Tasks/r.rsj -restore -hide"));
  // Parsed was called with paBackup, so the restore action can only come from "-restore" in the
  // arguments.
  EXPECT_EQ(job.Action, paRestore);
  // With true as second argument the restore job names its action in the options, and "-force
  // -startapp:scheduler" of the first test is absent.
  EXPECT_EQ(BuildJobOptions(job, true), " -restore -hide -prompt:delay -wait:3");
  EXPECT_EQ(JobUserData(job.Action, {}), "Restore");
}

TEST(ScheduledJobs, ProvisionalArgumentsNamesAndUserData) {
  // Unlike the built arguments, these show tasks below the folder by their bare names. The comma
  // list turns into arguments parted by blanks, quoted where needed.
  EXPECT_EQ(ProvisionalJobArguments(paBackup, kFolder,
                                    QStringLiteral("/data/Tasks/a.buj,\"/x/My b.buj\""),
                                    QStringLiteral("-parallel")),
            "a.buj \"/x/My b.buj\" -parallel");
  // Without options the blank after the task remains.
  EXPECT_EQ(
      ProvisionalJobArguments(paRestore, kFolder, QStringLiteral("/data/Tasks/Home r.rsj"), {}),
      "\"Home r.rsj\" ");
  // A schedule's name is one entry as a whole. Its comma is part of the name and must not split
  // it.
  EXPECT_EQ(ProvisionalJobArguments(paSchedule, kFolder, QStringLiteral("Weekly, full"), {}),
            "\"Weekly, full\" ");
  // For a starter job the given options are the complete arguments, and the task text "x" doesn't
  // appear.
  EXPECT_EQ(ProvisionalJobArguments(paStarter, kFolder, QStringLiteral("x"),
                                    QStringLiteral("Daily -force")),
            "Daily -force");

  // The first task gives the name, without folder and extension. Further tasks and surrounding
  // quotes are left out.
  EXPECT_EQ(ProposedTaskName(paBackup, QStringLiteral("/data/Tasks/Daily.buj,/x/b.buj")),
            "Backup-Daily");
  EXPECT_EQ(ProposedTaskName(paVerify, QStringLiteral("\"/data/My v.vfj\"")), "Verify-My v");
  EXPECT_EQ(ProposedTaskName(paCvMailBackup, QStringLiteral("default")), "CvMail Backup-default");
  EXPECT_EQ(ProposedTaskName(paSchedule, QStringLiteral("Weekly")), "Schedule-Weekly");

  // Schedules and mail backups carry their name in the user data, the cleanup job just its kind.
  // The mail text has a hyphen where the proposed task name has a blank.
  EXPECT_EQ(JobUserData(paSchedule, QStringLiteral("Weekly")), "Schedule-Weekly");
  EXPECT_EQ(JobUserData(paCvMailBackup, QStringLiteral("p1")), "CvMail-Backup-p1");
  EXPECT_EQ(JobUserData(paCleanup, QStringLiteral("/x.cuj")), "Cleanup");
}

TEST(ScheduledJobs, ProgramPathFollowsAMovedInstallation) {
  // The folder is taken from the second path, the file name from the first, so a job of a
  // different program of the installation keeps its program.
  EXPECT_EQ(RelocatedProgramPath(QStringLiteral("/opt/old/CvPlaner"),
                                 QStringLiteral("/usr/lib/corvane/Corvane")),
            "/usr/lib/corvane/CvPlaner");
  // Quotes around the stored path are not part of the folder and are put back around the result.
  EXPECT_EQ(RelocatedProgramPath(QStringLiteral("\"/opt/old dir/Corvane\""),
                                 QStringLiteral("/opt/new dir/Corvane")),
            "\"/opt/new dir/Corvane\"");
  EXPECT_EQ(
      RelocatedProgramPath(QStringLiteral("/opt/c/CvStarter"), QStringLiteral("/opt/c/Corvane")),
      "/opt/c/CvStarter");
}

TEST(ScheduledJobs, CompletedTaskFiles) {
  // A missing extension is added by kind, a missing folder is the default one. A name that already
  // ends in the right extension, like "v.vfj", doesn't get a second one.
  EXPECT_EQ(CompletedTaskFile(paBackup, kFolder, QStringLiteral("Daily")), "/data/Tasks/Daily.buj");
  EXPECT_EQ(CompletedTaskFile(paRestore, kFolder, QStringLiteral("/x/r")), "/x/r.rsj");
  EXPECT_EQ(CompletedTaskFile(paVerify, kFolder, QStringLiteral("v.vfj")), "/data/Tasks/v.vfj");
}

// A quote in a task path or the settings file would end its argument and
// could add options of its own: refused.
TEST(ScheduledJobs, TextsThatAnArgumentCannotCarryAreRefused) {
  // The quote sits in the second entry, behind a harmless first one, so a check of the first entry
  // alone would miss it.
  TJobSettings job = Job(paBackup, QStringLiteral("ok.buj,\"x\"\" -end:shutdown\".buj"));
  EXPECT_FALSE(UnsafeJobText(job).isEmpty());
  job = Job(paBackup, QStringLiteral("a\"b.buj"));
  // The result is the refused text itself, ready to be shown. An empty result means that nothing
  // was refused.
  EXPECT_EQ(UnsafeJobText(job), "a\"b.buj");
  job = Job(paBackup, QStringLiteral("ok.buj"));
  job.IniFile = QStringLiteral("/x\" -end:shutdown \"y");
  EXPECT_EQ(UnsafeJobText(job), job.IniFile);
  // A line break is refused as well. A blank, as in the last case, is accepted because quoting the
  // argument takes care of it.
  job.IniFile = QStringLiteral("/x\ny");
  EXPECT_FALSE(UnsafeJobText(job).isEmpty());
  job.IniFile = QStringLiteral("/My Settings/c.ini");
  EXPECT_TRUE(UnsafeJobText(job).isEmpty());
}

// ---- Starter jobs -----------------------------------------------------------------

namespace {

// The groups the parser knows. Words on a command line are matched against them, and one has a
// blank so that quoting is covered.
const QStringList kGroups = {QStringLiteral("Daily"), QStringLiteral("Weekly full"),
                             QStringLiteral("Photos")};

// Parses into fresh options, so whatever the line doesn't mention keeps its default. lockShown
// tells the parser whether the lock option is offered at all.
TStarterRunOptions Starter(const QString &cmdLine, bool lockShown = true) {
  TStarterRunOptions o;
  ParseStarterOptions(cmdLine, kGroups, lockShown, o);
  return o;
}

}  // namespace

TEST(StarterRunOptions, TheCommandLineOfTheExample) {
  TStarterRunOptions o;
  o.Groups = QStringList{QStringLiteral("Daily"), QStringLiteral("Weekly full")};
  o.WriteLog = true;
  o.Action = saShutdown;
  o.Terminate = true;
  // "-force" is written although no field asks for it.
  EXPECT_EQ(StarterCommandLine(o), "Daily \"Weekly full\" -force -logmode:1 -end:shutdown -term");
  o.IniPath = QStringLiteral("/home/u/My Settings/Starter.ini");
  // The options alone, without groups and without the leading blank that BuildJobOptions has.
  EXPECT_EQ(BuildStarterOptions(o),
            "-force \"-ini:/home/u/My Settings/Starter.ini\" -logmode:1 -end:shutdown -term");
}

TEST(StarterRunOptions, WhatIsBuiltReadsBackTheSame) {
  for (int action = saNone; action <= saRestart; ++action)
    for (int variant = 0; variant < 4; ++variant) {
      TStarterRunOptions o;
      o.Groups = variant % 2 ? QStringList{kGroups[1]} : QStringList{kGroups[0], kGroups[2]};
      o.Action = TStarterAction(action);
      // "-term" is written just for the actions from saLogoff on. Setting Terminate with another
      // action would lose it on the way and fail the comparison. This relies on the order of the
      // enum.
      o.Terminate = action >= saLogoff && variant < 2;
      o.WriteLog = variant >= 2;
      o.LockScreen = variant == 1;
      o.IniPath = variant == 3 ? QStringLiteral("/a b/s.ini") : QString();
      o.ActErr = variant * 7;
      const QString line = StarterCommandLine(o);
      EXPECT_EQ(Starter(line), o) << line.toStdString();
    }
}

TEST(StarterRunOptions, AbbreviationsUnknownGroupsAndDroppedOptions) {
  TStarterRunOptions o = Starter(QStringLiteral("-force"));
  EXPECT_TRUE(o.Groups.isEmpty());
  // Groups match without regard to case and come back in the spelling of kGroups. An unknown one
  // is dropped.
  o = Starter(QStringLiteral("daily Unknown \"WEEKLY FULL\" -l -t -p"));
  EXPECT_EQ(o.Groups, (QStringList{"Daily", "Weekly full"}));
  EXPECT_TRUE(o.LockScreen);
  EXPECT_TRUE(o.Terminate);
  EXPECT_EQ(o.Action, saPrompt);
  // A lone "-" counts as the prompt action, as "-p" does above.
  EXPECT_EQ(Starter(QStringLiteral("-")).Action, saPrompt);
  EXPECT_EQ(Starter(QStringLiteral("/s:h")).Action, saHibernate);
  EXPECT_EQ(Starter(QStringLiteral("-end:poweroff")).Action, saShutdown);
  // As for jobs, hibernate is a value of suspend, not of end.
  EXPECT_EQ(Starter(QStringLiteral("-end:hibernate")).Action, saNone);
  // The lock box hidden: the option is neither read nor written back.
  o = Starter(QStringLiteral("Daily -lockscreen"), false);
  EXPECT_FALSE(o.LockScreen);
  // Reading drops the option for good: writing the options again removes it from the line.
  EXPECT_EQ(StarterCommandLine(o), "Daily -force");
  EXPECT_FALSE(Starter(QStringLiteral("-logmode:0")).WriteLog);
  EXPECT_TRUE(Starter(QStringLiteral("-logmode:")).WriteLog);
  // "-term" read with another action is not written back.
  o = Starter(QStringLiteral("Photos -term -suspend:standby -erractions:3 -dark"));
  // The unknown "-dark" disappears too. Starter options have no user parameters to keep it in,
  // unlike jobs.
  EXPECT_EQ(StarterCommandLine(o), "Photos -force -suspend:standby -erractions:3");
}
