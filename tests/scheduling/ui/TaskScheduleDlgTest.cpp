// The scheduled-task wizard driven as a user would: every kind of job made
// new, a schedule changed to another kind, a definition exported and
// imported again, foreign definitions and other accounts refused, and a
// created restore job run by the scheduler agent. All on a test store: the
// user's own scheduler is never touched.
#include "TaskScheduleDlg.h"

#include "AgentProtocol.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "InputString.h"
#include "ScheduledTaskFiles.h"
#include "SelectScheduledTaskDlg.h"
#include "ShortcutDlg.h"
#include "SchedulingHelpers.h"
#include "ShowMessageDlg.h"
#include "TaskXml.h"
#include "TestEnv.h"
#include "WinApiUtils.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

using namespace DialogDriver;

namespace {

// Drives the whole wizard on a store of its own, from the name prompt through the pages to the
// registered task, and for one job on to a real run by the agent program named here. Each test
// lines up callbacks for the dialogs it expects, starts the wizard with Execute, and then reads
// the task back from the folder. Callbacks are nested in the order the dialogs appear, since each
// must be ready before the click that opens its dialog. Execute takes 1 and up for an existing
// task, 0 to choose from a list, -1 for a new one and -2 for an import.
const QString kAgent = QStringLiteral(CV_BINARY_DIR "/bin/CvScheduler");

// A suite program that notes its arguments, one run a line.
QByteArray NotingScript(const QString &marks) {
  // "$*" joins the arguments with single spaces, so each run adds one line that can be compared as
  // text. The path stands in single quotes for the shell and must not contain one itself.
  return "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(marks) + "/runs'\nexit 0\n";
}

// Holds a store, a scheduler on it and one wizard that a test may run several times. The helpers
// answer the dialogs; the tests look at the folder afterwards to see what was registered.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every kind of program gets a path of its own, though all are copies of the same script.
    // Tasks can then be told apart by the program they run.
    for (const QString &name : {QStringLiteral("CvPlaner"), QStringLiteral("CvStarter"),
                                QStringLiteral("CvMailBackup")}) {
      const QString path = store.programDir + u'/' + name;
      ASSERT_TRUE(QFile::copy(store.program, path));
    }
    scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
    ASSERT_EQ(scheduler->Init(), 0u);
    // The wizard gets a plain pointer; the fixture keeps ownership of the scheduler.
    wizard.InitTaskScheduler(scheduler.get());
    wizard.SetProgramPath(store.program);
    tasks = TestEnv::makeTempDir(QStringLiteral("tasks"));
    // The wizard refuses a task file that does not exist, so one file of each type has to be there
    // before a job can be made from it.
    for (const char *file : {"Daily.buj", "x.rsj", "c.cuj", "v.vfj"})
      TestEnv::writeFile(tasks + u'/' + QLatin1String(file), "[Task]\n");
  }

  TWinTaskFolder *folder() { return scheduler->TaskFolder(); }
  // Finds a registered task by name. A missing name is reported as a failure and the index is
  // raised from -1 to 0, because an expectation does not leave the function and the list must not
  // be asked for entry -1.
  TWinTask &definition(const QString &name) {
    const int index = folder()->IndexOfTask(name);
    EXPECT_GE(index, 0) << name.toStdString();
    return folder()->Tasks(qMax(0, index))->Definition();
  }
  QString arguments(const QString &name) { return definition(name).Actions(0)->Arguments(); }

  // Answers the name prompt of a new task with Name after checking the
  // proposal, then lets Then drive the wizard.
  static void AnswerName(const QString &proposal, const QString &name,
                         std::function<void(TTaskScheduleDialog *)> then) {
    // Captures by value: the callback runs when the prompt opens, long after AnswerName has
    // returned and its parameters are gone.
    OnNext<TInputStringDialog>([=](TInputStringDialog *d) {
      EXPECT_EQ(d->TextField->text(), proposal);
      d->TextField->setText(name);
      // The wizard follows once the prompt is accepted, so its callback has to be in place before
      // that click.
      OnNext<TTaskScheduleDialog>(then);
      d->OKBtn->click();
    });
  }

  // Next on every page up to Done.
  static void Finish(TTaskScheduleDialog *w) {
    // Three rounds cover the longest way: settings, schedule and user page. Starting further on
    // just ends the loop sooner, as does a wizard that has closed.
    for (int page = 0; page < 3 && w->isVisible(); ++page) {
      // Taken before the click, because on the user page the click finishes the wizard instead of
      // turning to another page.
      const bool last = w->pcPages->currentWidget() == w->tsUser;
      Click(w, "btnNext");
      if (!last && w->pcPages->currentWidget() == w->tsUser) {
        EXPECT_EQ(w->btnNext->text(), QStringLiteral("Done"));
      }
      if (last) break;
    }
  }

  // Makes a new task and returns the wizard's result. The indexes of the task and its schedule are
  // dropped; tests that need them call Execute themselves.
  int New(TCvAction action, const QString &task, const QString &options = {}) {
    int taskNr = 0, trgNr = 0;
    return wizard.Execute(-1, action, tasks, task, options, taskNr, trgNr, false);
  }

  // Must stay above the store: members are initialised in the order of declaration, and the script
  // written for the store contains this path.
  QString marks = TestEnv::makeTempDir(QStringLiteral("marks"));
  TestStore store{NotingScript(marks)};
  // Stands between the store and the wizard so that destruction runs wizard, scheduler, store, and
  // nothing outlives what it points to.
  std::unique_ptr<TWinTaskScheduler> scheduler;
  TTaskScheduleDialog wizard;
  QString tasks;
};

}  // namespace

TEST_F(Wizard, ANewBackupJobWithTheDefaults) {
  AnswerName(
      QStringLiteral("Backup-Daily"), QStringLiteral("Backup-Daily"),
      [this](TTaskScheduleDialog *w) {
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsProgram);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Scheduled Task Wizard (Backup)"));
        EXPECT_EQ(w->edTasks->text(), QStringLiteral("Daily.buj"));
        EXPECT_EQ(w->edCmdLine->text(),
                  QStringLiteral("-force -startapp:scheduler -hide -prompt:delay -wait:3"));
        EXPECT_FALSE(w->btnBack->isEnabled());
        // A double quote would end the argument early and let the rest
        // pass as options: refused.
        w->edTasks->clear();
        // Typed key by key, so the edit receives input as from a user and not a text set by the
        // program.
        QTest::keyClicks(w->edTasks, QStringLiteral("a.buj\" -end:shutdown"));
        OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
          EXPECT_TRUE(MessageText(box).contains(QStringLiteral("contains invalid characters")))
              << MessageText(box).toStdString();
          CloseBox(box);
        });
        Click(w, "btnNext");
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsProgram);
        // A file that is not there keeps the page.
        w->edTasks->clear();
        QTest::keyClicks(w->edTasks, QStringLiteral("Missing"));
        OnNext<TShowMsgDialog>([this](TShowMsgDialog *box) {
          // "Missing" was entered without folder or extension; the message shows that both were
          // added before the file was looked for.
          EXPECT_EQ(MessageText(box), QStringLiteral("File not found:\n") + tasks + "/Missing.buj");
          CloseBox(box);
        });
        Click(w, "btnNext");
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsProgram);
        w->edTasks->clear();
        QTest::keyClicks(w->edTasks, QStringLiteral("Daily.buj"));
        Click(w, "btnNext");
        ASSERT_EQ(w->pcPages->currentWidget(), w->tsSchedule);
        EXPECT_EQ(w->laTrigger->text(), QStringLiteral("New schedule"));
        // Weekly starts with Monday already checked, so checking Friday gives two days in the
        // result.
        w->CycleButtons->button(skWeekly)->click();
        w->cbWeekDays[4]->setChecked(true);  // Friday besides Monday
        Finish(w);
      });
  int taskNr = 0, trgNr = 0;
  EXPECT_EQ(wizard.Execute(-1, paBackup, tasks, tasks + "/Daily.buj", {}, taskNr, trgNr, false),
            srRegistered);
  ASSERT_EQ(folder()->TaskCount(), 1);
  // Indexes handed back count from 0, but the number given to Execute, RunTask or GetStatus counts
  // from 1. This first task has index 0 and would be edited as number 1.
  EXPECT_EQ(taskNr, 0);
  EXPECT_EQ(trgNr, 0);
  TWinTask &task = definition(QStringLiteral("Backup-Daily"));
  EXPECT_EQ(task.Actions(0)->ExecPath(), store.program);
  // The two spaces after the task file are part of the stored text and are compared as such; they
  // vanish when the line is split into arguments for a run.
  EXPECT_EQ(task.Actions(0)->Arguments(),
            tasks + "/Daily.buj  -force -startapp:scheduler -hide -prompt:delay -wait:3");
  EXPECT_EQ(task.Actions(0)->WorkingDirectory(), QString());
  EXPECT_EQ(task.UserData(), QStringLiteral("Backup"));
  EXPECT_EQ(task.Description(), QStringLiteral("This task was created by Corvane"));
  EXPECT_EQ(task.LogonType(), ltToken);
  ASSERT_EQ(task.TriggerCount(), 1);
  EXPECT_EQ(task.Triggers(0)->TriggerType(), ttWeekly);
  // One bit for each day, beginning with Sunday as 1: Monday is 2 and Friday is 32. The check
  // boxes begin with Monday, so box 4 is bit 5.
  EXPECT_EQ(task.Triggers(0)->DaysOfWeek(), 2 | 32);
  EXPECT_EQ(task.Triggers(0)->StartTime().time().second(), 0);
}

TEST_F(Wizard, EveryKindOfJob) {
  // The first four kinds build their arguments from the task, a switch for the action and the
  // chosen status window: jpWaitOnErrors, for instance, gives "-prompt:error -wait:3". Options
  // passed in are appended, as the verify row shows. The starter and mail rows have no settings
  // page, and their options become the arguments unchanged. The cleanup row gives a bare file name
  // that is completed with the task folder.
  const struct {
    TCvAction action;
    const char *program;
    QString task, options;
    bool prompt;  // the name is asked for
    QString name, arguments, userData;
    int status;  // status window chosen on the settings page (-1: none shown)
  } rows[] = {
      {paRestore,
       "Corvane",
       tasks + "/x.rsj",
       {},
       true,
       "Restore-x",
       tasks + "/x.rsj  -restore -hide -prompt:quiet",
       "Restore",
       jpNotVisible},
      {paCleanup,
       "Corvane",
       QStringLiteral("c.cuj"),
       {},
       true,
       "Cleanup-c",
       tasks + "/c.cuj  -clean -hide -prompt:error -wait:3",
       "Cleanup",
       jpWaitOnErrors},
      {paVerify, "Corvane", tasks + "/v.vfj", QStringLiteral("-logmode:2 -delay:30"), true,
       "Verify-v", tasks + "/v.vfj  -verify -hide -prompt:delay -wait:3 -logmode:2 -delay:30",
       "Verify", jpCloseAutomatically},
      {paSchedule,
       "CvPlaner",
       QStringLiteral("Weekly"),
       {},
       false,
       "Schedule-Weekly",
       "Weekly  -hide -prompt:wait",
       "Schedule-Weekly",
       jpWaitForPrompt},
      {paStarter, "CvStarter", QStringLiteral("Nightly"), QStringLiteral("Daily -force -logmode:1"),
       false, "Starter-Nightly", "Daily -force -logmode:1", "Starter-Nightly", -1},
      {paCvMailBackup, "CvMailBackup", QStringLiteral("default"), QStringLiteral("default -force"),
       true, "CvMail Backup-default", "default -force", "CvMail-Backup-default", -1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    // The task runs the program set here, so it must change with each row before the wizard is
    // started.
    wizard.SetProgramPath(store.programDir + u'/' + QLatin1String(row.program));
    const auto drive = [&row](TTaskScheduleDialog *w) {
      if (row.status < 0) {
        // No settings page: the schedule comes first and Back is off.
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsSchedule);
      } else {
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsProgram);
        EXPECT_EQ(w->btnEditTasks->isHidden(), row.action == paSchedule);
        w->cbxPrompt->setCurrentIndex(row.status);
      }
      Finish(w);
    };
    // Kinds without the name prompt open the wizard directly and take their name from the action
    // and the task, as in "Starter-Nightly".
    if (row.prompt)
      AnswerName(row.name, row.name, drive);
    else
      OnNext<TTaskScheduleDialog>(drive);
    ASSERT_EQ(New(row.action, row.task, row.options), srRegistered);
    TWinTask &task = definition(row.name);
    EXPECT_EQ(task.Actions(0)->ExecPath(), store.programDir + u'/' + QLatin1String(row.program));
    EXPECT_EQ(task.Actions(0)->Arguments(), row.arguments);
    EXPECT_EQ(task.UserData(), row.userData);
    // Jobs of a named schedule, starter task or profile are found by it.
    EXPECT_EQ(wizard.GetUserTask(row.action, row.task),
              row.userData == ActionWord(row.action) ? 0 : folder()->IndexOfTask(row.name) + 1);
  }
  // One task for each row: none of the names collided and replaced an earlier job.
  EXPECT_EQ(folder()->TaskCount(), 6);
  QStringList names;
  QList<int> indexes;
  wizard.GetActiveTasks(QStringLiteral("Corvane"), names, indexes);
  // Restore, cleanup and verify run Corvane. The other three jobs run programs of their own and
  // are not counted.
  EXPECT_EQ(names.size(), 3);
}

TEST_F(Wizard, ChangingTheScheduleToAnotherKind) {
  AnswerName(QStringLiteral("Backup-Daily"), QStringLiteral("Job"), Finish);
  ASSERT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srRegistered);
  // Finish chose no kind of schedule, so this is the wizard's default and differs from both kinds
  // set below.
  ASSERT_EQ(definition(QStringLiteral("Job")).Triggers(0)->TriggerType(), ttDaily);
  const QString before = arguments(QStringLiteral("Job"));

  OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *w) {
    EXPECT_EQ(w->edTaskName->text(), QStringLiteral("Job"));
    EXPECT_EQ(w->edTasks->text(), QStringLiteral("Daily.buj")) << "shown relative";
    EXPECT_EQ(w->laTrigger->text(), QStringLiteral("1st Schedule"));
    Click(w, "btnNext");
    EXPECT_TRUE(w->CycleButtons->button(skDaily)->isChecked());
    w->CycleButtons->button(skOneTime)->click();
    w->cbRandomDelay->setChecked(true);
    w->cbxRandomUnit->setCurrentIndex(duMinutes);
    w->speRandomDelay->setValue(90);
    Finish(w);
  });
  int taskNr = 0, trgNr = 0;
  // Number 1 is the task at index 0. Task and options are left empty because they are read from
  // the existing definition, and no name prompt comes up.
  EXPECT_EQ(wizard.Execute(1, paBackup, tasks, {}, {}, taskNr, trgNr, false), srRegistered);
  TWinTask &task = definition(QStringLiteral("Job"));
  // The new kind takes the place of the old trigger; a count of 2 would mean that the daily
  // schedule still ran beside it.
  ASSERT_EQ(task.TriggerCount(), 1);
  EXPECT_EQ(task.Triggers(0)->TriggerType(), ttTime);
  // The trigger keeps the delay in seconds: 90 minutes * 60 = 5400.
  EXPECT_EQ(task.Triggers(0)->RandomDelay(), 5400);
  EXPECT_EQ(task.Actions(0)->Arguments(), before) << "the job's command line is kept";

  // And to waking up: the event trigger with the default query.
  OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *w) {
    Click(w, "btnNext");
    EXPECT_TRUE(w->CycleButtons->button(skOneTime)->isChecked());
    // 5400 seconds come back as 90 minutes, because they are no whole number of hours.
    EXPECT_EQ(w->speRandomDelay->value(), 90);
    w->CycleButtons->button(skWakeUp)->click();
    EXPECT_TRUE(w->btnUserEvent->isVisible());
    EXPECT_EQ(w->laEventCaption->text(), QStringLiteral("On waking up the computer:"));
    Finish(w);
  });
  EXPECT_EQ(wizard.Execute(1, paBackup, tasks, {}, {}, taskNr, trgNr, false), srRegistered);
  ASSERT_EQ(definition(QStringLiteral("Job")).TriggerCount(), 1);
  EXPECT_EQ(definition(QStringLiteral("Job")).Triggers(0)->TriggerType(), ttEvent);
  // The query is filled in without the user opening the event editor, so the changed trigger is
  // complete.
  EXPECT_EQ(definition(QStringLiteral("Job")).Triggers(0)->Subscription(), DefaultWakeQuery());
}

TEST_F(Wizard, ExportImportExportGivesTheSameDefinition) {
  AnswerName(QStringLiteral("Backup-Daily"), QStringLiteral("Original"),
             [](TTaskScheduleDialog *w) {
               // Settings away from their defaults, so that the comparison would notice if one
               // were lost on the way out and in.
               w->cbParallel->setChecked(true);
               w->cbxSubAction->setCurrentIndex(jeShutdown);
               Finish(w);
             });
  ASSERT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srRegistered);
  const QString exports = TestEnv::makeTempDir(QStringLiteral("exports"));
  // Exports the named task to the given file by answering the file dialog, and returns whether
  // that worked.
  const auto exportTask = [&](const QString &name, const QString &file) {
    OnNext<QFileDialog>([file](QFileDialog *d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Export Scheduled Task to file"));
      d->selectFile(file);
      // Called by name because accept is protected in QFileDialog.
      QMetaObject::invokeMethod(d, "accept");
    });
    return ExportScheduledTask(nullptr, folder()->Tasks(folder()->IndexOfTask(name)), exports);
  };
  const QString first = exports + "/first.xml", second = exports + "/second.xml";
  ASSERT_TRUE(exportTask(QStringLiteral("Original"), first));
  // The file begins with the three bytes of a UTF-8 byte order mark, followed by the XML
  // declaration.
  EXPECT_TRUE(TestEnv::readFile(first).startsWith("\xEF\xBB\xBF<?xml version=\"1.0\""));

  // The name, then, before the wizard shows, what the task runs.
  OnNext<TInputStringDialog>([this](TInputStringDialog *d) {
    // The proposal for an import is made from the file name, first.xml, and not from the name the
    // task had when it was exported.
    EXPECT_EQ(d->TextField->text(), QStringLiteral("Backup-first"));
    d->TextField->setText(QStringLiteral("Imported"));
    // The question with the full command line comes between the name and the wizard, so its
    // callback is registered before OK and the wizard's callback before "Yes".
    OnNext<TShowMsgDialog>([this](TShowMsgDialog *box) {
      EXPECT_TRUE(MessageText(box).contains(store.program + QStringLiteral(" ") + tasks +
                                            "/Daily.buj  -force"))
          << MessageText(box).toStdString();
      OnNext<TTaskScheduleDialog>(Finish);
      Answer(box, QStringLiteral("&Yes"));
    });
    d->OKBtn->click();
  });
  int taskNr = 0, trgNr = 0;
  // With -2 the fourth argument is the XML file to import and not a task file.
  ASSERT_EQ(wizard.Execute(-2, paBackup, tasks, first, {}, taskNr, trgNr, false), srRegistered);
  ASSERT_GE(folder()->IndexOfTask(QStringLiteral("Imported")), 0);
  ASSERT_TRUE(exportTask(QStringLiteral("Imported"), second));
  QString a, b;
  ASSERT_TRUE(ReadTaskXmlFile(first, a));
  ASSERT_TRUE(ReadTaskXmlFile(second, b));
  // The same definition but for its own name.
  b.replace(QStringLiteral("<URI>\\Imported</URI>"), QStringLiteral("<URI>\\Original</URI>"));
  EXPECT_EQ(a.toStdString(), b.toStdString());
  EXPECT_EQ(arguments(QStringLiteral("Imported")), arguments(QStringLiteral("Original")));
}

TEST_F(Wizard, AForeignImportIsRefused) {
  const QString xml = TestEnv::makeTempDir(QStringLiteral("foreign")) + "/evil.xml";
  // The program lies outside the suite, and that is what the refusal depends on. Nothing is run
  // here: the task is just written to a file and never registered.
  auto task = ProgramTask(QStringLiteral("/bin/sh"), QStringLiteral("-c 'rm -rf ~'"));
  task->NewTrigger(ttDaily);
  ASSERT_TRUE(WriteTaskXmlFile(xml, task->XmlText(), true));
  OnNext<TInputStringDialog>([](TInputStringDialog *d) {
    // No callback waits for the wizard, because the import ends with this message before any page
    // is shown.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_TRUE(MessageText(box).contains(QStringLiteral("cannot be imported")));
      EXPECT_TRUE(MessageText(box).contains(QStringLiteral("/bin/sh")));
      CloseBox(box);
    });
    d->OKBtn->click();
  });
  int taskNr = 0, trgNr = 0;
  EXPECT_EQ(wizard.Execute(-2, paBackup, tasks, xml, {}, taskNr, trgNr, false), srUnchanged);
  EXPECT_EQ(folder()->TaskCount(), 0);
}

TEST_F(Wizard, PasswordsAndOtherAccountsAreRefusedForARetry) {
  // Two separate reasons for refusal: the user's own account but with a password, and another
  // account without one.
  const struct {
    QString user, password;
  } rows[] = {{GetAccountName(), QStringLiteral("s3cret")},
              {QStringLiteral("someone-else"), QString()}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.user.toStdString());
    AnswerName(QStringLiteral("Backup-Daily"), QStringLiteral("Job"),
               [&row](TTaskScheduleDialog *w) {
                 // Two steps lead over the settings and the schedule to the user page; the
                 // wizard's defaults are enough for both.
                 Click(w, "btnNext");
                 Click(w, "btnNext");
                 ASSERT_EQ(w->pcPages->currentWidget(), w->tsUser);
                 w->rbPassword->click();
                 EXPECT_TRUE(w->edPassword->isVisible());
                 w->edUserName->setText(row.user);
                 w->edPassword->setText(row.password);
                 OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
                   EXPECT_TRUE(MessageText(box).startsWith(
                       QStringLiteral("Could not create or modify scheduled task!")));
                   // The message may say what failed but must not repeat the password that was
                   // entered.
                   EXPECT_FALSE(MessageText(box).contains(QStringLiteral("s3cret")));
                   CloseBox(box);
                 });
                 Click(w, "btnNext");
               });
    EXPECT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srRetry);
    // The wizard is a member of the fixture and its widgets outlive Execute, so a password left in
    // the edit would stay in memory until the next use.
    EXPECT_TRUE(wizard.edPassword->text().isEmpty()) << "the password is wiped";
    EXPECT_EQ(folder()->TaskCount(), 0);
  }
  // Nothing with the password reached the store.
  QDirIterator it(store.root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) EXPECT_FALSE(TestEnv::readFile(it.next()).contains("s3cret"));
}

TEST_F(Wizard, TheAgentRunsACreatedRestoreJob) {
  ASSERT_TRUE(QFile::exists(kAgent));
  AnswerName(QStringLiteral("Restore-x"), QStringLiteral("Restore-x"), [](TTaskScheduleDialog *w) {
    w->cbxPrompt->setCurrentIndex(jpNotVisible);
    // A job without a status window has nothing to close, so the waiting time cannot be set.
    EXPECT_FALSE(w->speCloseAfter->isEnabled());
    Finish(w);
  });
  int taskNr = 0, trgNr = 0;
  ASSERT_EQ(wizard.Execute(-1, paRestore, tasks, QStringLiteral("x.rsj"), {}, taskNr, trgNr, false),
            srRegistered);

  QProcess agent;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both variables lead the agent to the test store and the test programs. The short calls below
  // use the same environment and so reach the same agent.
  env.insert(QStringLiteral("CORVANE_SCHEDULER_DIR"), store.root);
  env.insert(QStringLiteral("CORVANE_SCHEDULER_PROGRAM_DIR"), store.programDir);
  agent.setProcessEnvironment(env);
  agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  agent.start(kAgent, {});
  ASSERT_TRUE(agent.waitForStarted());
  // Runs the agent program once more as a command line client and gives its exit code, or -1 if it
  // has not finished after 20 seconds.
  const auto cli = [&](const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kAgent, args);
    return p.waitForFinished(20000) ? p.exitCode() : -1;
  };
  // A started process need not be listening yet. Asking until the status call succeeds keeps the
  // run request below from arriving too early.
  ASSERT_TRUE(WaitFor([&] { return cli({QStringLiteral("--status")}) == 0; }));

  wizard.RunTask(taskNr + 1);
  const QString runs = marks + "/runs";
  // The shell creates the file before printf writes to it, so existence alone would let the test
  // read an empty file.
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(runs) && !TestEnv::readFile(runs).isEmpty(); }));
  // The argument vector the main program gets: the restore task, then the
  // options (the scheduler joins nothing through a shell).
  EXPECT_EQ(TestEnv::readFile(runs), (tasks + "/x.rsj -restore -hide -prompt:quiet\n").toUtf8());
  // The run's state is stored separately from the line the script writes, so it is waited for as
  // well before the status text is read.
  ASSERT_TRUE(WaitFor(
      [&] { return store.store->ReadState(QStringLiteral("\\Restore-x")).LastRunTime.isValid(); }));
  EXPECT_NE(wizard.GetStatus(taskNr + 1).indexOf(QStringLiteral("Last run time: ")), -1);
  // Numbers start at 1; 0 stands for no task and gives an empty text.
  EXPECT_EQ(wizard.GetStatus(0), QString());
  EXPECT_EQ(cli({QStringLiteral("--quit")}), 0);
  // Waits until the agent has ended, so that it is no longer using the store when the fixture is
  // torn down.
  EXPECT_TRUE(agent.waitForFinished(10000));
}

TEST_F(Wizard, AnExistingNameIsOfferedForEditing) {
  AnswerName(QStringLiteral("Backup-Daily"), QStringLiteral("Backup-Daily"), Finish);
  ASSERT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srRegistered);
  // The same proposal again: edit the task that has it.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    // The question takes the place of the name prompt, so no callback for a name is registered on
    // this way.
    EXPECT_EQ(MessageText(box), QStringLiteral("Task \"Backup-Daily\" already exists - edit?"));
    OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *w) {
      EXPECT_EQ(w->edTaskName->text(), QStringLiteral("Backup-Daily"));
      EXPECT_EQ(w->laTrigger->text(), QStringLiteral("1st Schedule"));
      w->cbParallel->setChecked(true);
      Finish(w);
    });
    Answer(box, QStringLiteral("&Yes"));
  });
  ASSERT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srRegistered);
  // Editing under the same name replaces the definition and adds no second task.
  EXPECT_EQ(folder()->TaskCount(), 1);
  EXPECT_TRUE(arguments(QStringLiteral("Backup-Daily")).contains(QStringLiteral(" -parallel")));
  // No: nothing changes.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) { Answer(box, QStringLiteral("&No")); });
  EXPECT_EQ(New(paBackup, QStringLiteral("Daily.buj")), srUnchanged);
}

TEST_F(Wizard, ScheduleKindsItDoesNotEditAndDeletingASchedule) {
  auto task = ProgramTask(store.program, tasks + QStringLiteral("/Daily.buj -force"));
  // Order matters: the boot trigger gets index 0 and the daily one index 1, and the calls below
  // address them by these numbers.
  task->NewTrigger(ttBoot);
  task->NewTrigger(ttDaily)->SetStartTime(QDateTime(QDate(2030, 1, 1), QTime(8, 0)));
  ASSERT_EQ(folder()->RegisterTask(QStringLiteral("Boot"), *task, {}, {}), 0);
  // Kept as text to prove later that the refused edit left the whole definition as it was.
  const QString xml = folder()->Tasks(0)->Xml();
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_TRUE(MessageText(box).startsWith(QStringLiteral("The trigger mode \"")));
    EXPECT_TRUE(MessageText(box).contains(QStringLiteral("is not supported by Corvane")));
    CloseBox(box);
  });
  int taskNr = 0, trgNr = 0;
  // This form also names the schedule. The task is counted from 1 and the schedule from 0, so 1, 0
  // is the boot trigger of the first task.
  EXPECT_EQ(wizard.Execute(1, 0, paBackup, tasks, {}, {}, taskNr, trgNr, false), srUnchanged);
  EXPECT_EQ(folder()->Tasks(0)->Xml(), xml) << "nothing changed";
  // The boot schedule is deleted; the daily one stays.
  EXPECT_EQ(wizard.DeleteTrigger(1, 0), srRegistered);
  ASSERT_EQ(definition(QStringLiteral("Boot")).TriggerCount(), 1);
  EXPECT_EQ(definition(QStringLiteral("Boot")).Triggers(0)->TriggerType(), ttDaily);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Error deleting schedule 5"));
    CloseBox(box);
  });
  // Index 4 does not exist, as just one schedule is left. The message counts from 1 and therefore
  // speaks of schedule 5.
  EXPECT_EQ(wizard.DeleteTrigger(1, 4), srUnchanged);
}

TEST_F(Wizard, AStarterJobChosenFromTheList) {
  // The list looks for tasks that run this program, so it has to be set before the first call for
  // the message to name CvStarter.
  wizard.SetProgramPath(store.programDir + QStringLiteral("/CvStarter"));
  int taskNr = 0, trgNr = 0;
  // The starter has no scheduled task yet.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("No scheduled tasks using CvStarter found!"));
    CloseBox(box);
  });
  // Number 0 asks for a choice from the list. The options carry the names of the backup groups
  // that the run options dialog offers.
  EXPECT_EQ(wizard.Execute(0, paStarter, tasks, {}, QStringLiteral("Daily,Weekly full"), taskNr,
                           trgNr, false),
            srNoStarterTask);

  OnNext<TTaskScheduleDialog>(Finish);
  ASSERT_EQ(New(paStarter, QStringLiteral("Nightly"), QStringLiteral("Daily -force")),
            srRegistered);
  // Chosen from the list, its run options first, then its schedule.
  OnNext<TSelectSchedTaskDialog>([](TSelectSchedTaskDialog *list) {
    // Three dialogs follow one another here: the list, the run options and the wizard. Each
    // callback is registered just before the click that leads to its dialog.
    OnNext<TShortcutDialog>([](TShortcutDialog *options) {
      EXPECT_EQ(options->windowTitle(), QStringLiteral("Edit Scheduled Task"));
      EXPECT_EQ(options->edName->text(), QStringLiteral("Starter-Nightly"));
      // "Daily" is selected because it stands in the task's stored arguments; the second group is
      // then added to it.
      EXPECT_TRUE(options->lbConfigs->item(0)->isSelected());
      options->lbConfigs->item(1)->setSelected(true);
      options->edName->setText(QStringLiteral("Starter-Both"));
      OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *w) {
        // A starter job has no settings page, since its options were edited in the dialog before.
        EXPECT_EQ(w->pcPages->currentWidget(), w->tsSchedule);
        Finish(w);
      });
      options->OKBtn->click();
    });
    Click(list, "btnEdit");
  });
  EXPECT_EQ(wizard.Execute(0, paStarter, tasks, {}, QStringLiteral("Daily,Weekly full"), taskNr,
                           trgNr, false),
            srRegistered);
  EXPECT_EQ(folder()->TaskCount(), 1) << "the renamed job replaces the old one";
  // Both groups come before the options, in the order of the list; the one with a space is put in
  // quotes, and -force is carried over from the old arguments.
  EXPECT_EQ(arguments(QStringLiteral("Starter-Both")),
            QStringLiteral("Daily \"Weekly full\" -force"));
}
