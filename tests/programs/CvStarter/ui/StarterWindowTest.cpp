// The starter's main window driven headless: the groups edited and written
// to the settings file, the launcher's checks of the program it starts, a
// desktop shortcut started as desktops start it, and a scheduled task made
// in a test scheduler store.
#include "StarterWindow.h"

#include "AppLauncher.h"
#include "AgentProtocol.h"
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "LauncherHelpers.h"
#include "SchedulingHelpers.h"
#include "ShortcutDlg.h"
#include "ShowMessageDlg.h"
#include "CompanionUtils.h"
#include "CvUtils.h"
#include "InitProg.h"
#include "StarterFrame.h"
#include "TaskScheduleDlg.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QDesktopServices>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

using namespace DialogDriver;

namespace {

class StarterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestEnv::makeTempDir(QStringLiteral("starter"));
    frame.IniName = dir + QStringLiteral("/CvStarter.ini");
    frame.JobDir = dir;
    for (const char *name : {"a.buj", "b.buj", "c.buj"}) {
      const QString file = dir + u'/' + QLatin1String(name);
      TestEnv::writeFile(file, "[Global]\n");
      tasks << file;
    }
    TTaskProperties first(QStringLiteral("Daily"));
    first.AddTask(tasks[0], true);
    frame.Settings.Groups.push_back(first);
    frame.TaskIndex = 0;
    window = std::make_unique<TStarterWindow>(frame);
    window->ShowError = [this](const QString &Text) { errors << Text; };
    window->Confirm = [this](const QString &Text) {
      questions << Text;
      return true;
    };
    window->show();
  }
  // The group list as the settings file holds it.
  TGroupList Saved() {
    TStarterSettings read;
    ReadStarterSettings(frame.IniName, read, true);
    return read.Groups;
  }

  QString dir;
  QStringList tasks, errors, questions;
  TStarterFrame frame;
  std::unique_ptr<TStarterWindow> window;
};

TEST_F(StarterWindow, GroupsRoundTripThroughTheSettingsFile) {
  TStarterWindow &w = *window;
  EXPECT_EQ(w.lbTasks->count(), 1);
  // Changes to the shown group survive adding another one.
  w.AddTasks({tasks[1], tasks[2]});
  w.lbTasks->item(1)->setCheckState(Qt::Unchecked);
  w.lbTasks->setCurrentRow(2);
  w.MoveTask(-1);  // c before b
  EXPECT_EQ(w.lbTasks->currentRow(), 1);
  w.edAccount->setText(QStringLiteral("backup"));
  w.StatusButtons->button(swPromptOnErrors)->click();
  EXPECT_FALSE(w.paStat->isHidden());
  w.reWait->setValue(12);
  w.edLogDir->setText(dir);
  EXPECT_TRUE(w.bbShowCvLog->isEnabled());
  w.cbParallel->click();
  EXPECT_TRUE(w.cbDelay->isEnabled());
  w.cbDelay->click();
  EXPECT_EQ(w.reDelay->value(), 20);
  w.cbSplash->setChecked(true);

  w.AskText = [](const QString &, const QString &, QString &Text) {
    Text = QStringLiteral("Weekly full");
    return true;
  };
  w.bbNewGroupClick();
  EXPECT_EQ(frame.TaskIndex, 1);
  EXPECT_EQ(w.lbTasks->count(), 0);
  EXPECT_TRUE(w.paStat->isVisible());  // "Close automatically"
  EXPECT_FALSE(w.bbShowCvLog->isEnabled());
  w.AddTasks({tasks[0]});
  w.StatusButtons->button(swNone)->click();
  EXPECT_TRUE(w.paStat->isHidden());
  // Another spelling of an existing name offers that group.
  w.AskText = [](const QString &, const QString &, QString &Text) {
    Text = QStringLiteral("DAILY");
    return true;
  };
  w.bbNewGroupClick();
  EXPECT_EQ(questions, QStringList{QStringLiteral("Group \"Daily\" already exists - Edit?")});
  EXPECT_EQ(frame.TaskIndex, 0);
  EXPECT_EQ(w.cbTasks->count(), 2);
  // Names that no shortcut could pass as one argument are refused.
  for (const QString &bad : {QStringLiteral("Tab\tbed"), QStringLiteral("Say \"hi\"")}) {
    w.AskText = [bad](const QString &, const QString &, QString &Text) {
      Text = bad;
      return true;
    };
    w.bbNewGroupClick();
  }
  EXPECT_EQ(errors.size(), 2);
  EXPECT_EQ(frame.Settings.Groups.size(), 2u);
  w.SaveAll();

  const TGroupList saved = Saved();
  ASSERT_EQ(saved.size(), 2u);
  const TTaskProperties &daily = saved[0];
  EXPECT_EQ(daily.Desc, QStringLiteral("Daily"));
  EXPECT_EQ(daily.User, QStringLiteral("backup"));
  EXPECT_EQ(daily.Status, swPromptOnErrors);
  EXPECT_EQ(daily.Delay, 12);
  EXPECT_EQ(daily.AltLogDir, dir);
  EXPECT_TRUE(daily.ParProc);
  EXPECT_EQ(daily.StartDelay, 20);
  EXPECT_TRUE(daily.NoSplash);
  EXPECT_EQ(daily.Tasks,
            (QList<TGroupTask>{{tasks[0], true}, {tasks[2], true}, {tasks[1], false}}));
  EXPECT_EQ(saved[1].Desc, QStringLiteral("Weekly full"));
  EXPECT_EQ(saved[1].Status, swNone);
  EXPECT_EQ(saved[1].Tasks, (QList<TGroupTask>{{tasks[0], true}}));

  // Unchecking the delay keeps its seconds in the edit, but a group saved
  // so runs its tasks without a delay.
  w.cbDelay->click();
  EXPECT_EQ(w.reDelay->value(), 20);
  EXPECT_FALSE(w.reDelay->isEnabled());
  w.SaveAll();
  EXPECT_EQ(Saved()[0].StartDelay, 0);
  w.cbDelay->click();
  EXPECT_TRUE(w.reDelay->isEnabled());
  w.SaveAll();
  EXPECT_EQ(Saved()[0].StartDelay, 20);
  // Deleting every group leaves one new group.
  w.EditGroupList = [](QStringList &Names, QList<int> &Origins) {
    Names.clear();
    Origins.clear();
    return true;
  };
  w.bbEditGroupsClick();
  ASSERT_EQ(frame.Settings.Groups.size(), 1u);
  EXPECT_EQ(frame.Settings.Groups[0].Desc, QStringLiteral("New group"));
  // Reordering and renaming keep each group's settings with it.
  frame.Settings.Groups = saved;
  frame.TaskIndex = 0;
  w.ShowGroup(0);
  w.EditGroupList = [](QStringList &Names, QList<int> &Origins) {
    Names = {QStringLiteral("Weekly"), QStringLiteral("Daily")};
    Origins = {1, 0};
    return true;
  };
  w.bbEditGroupsClick();
  EXPECT_EQ(frame.Settings.Groups[0].Desc, QStringLiteral("Weekly"));
  EXPECT_EQ(frame.Settings.Groups[0].Status, swNone);
  EXPECT_EQ(frame.Settings.Groups[1].User, QStringLiteral("backup"));
  EXPECT_EQ(w.edAccount->text(), QStringLiteral("backup")) << "the shown group stays shown";
}

TEST_F(StarterWindow, TaskEditAndLogNames) {
  frame.CvPath = QStringLiteral("/opt/corvane/Corvane");
  frame.Settings.Groups[0].AltLogDir = QStringLiteral("/var/log/my logs");
  EXPECT_EQ(
      window->EditTaskCommand(tasks[0]),
      (QStringList{frame.CvPath, QStringLiteral("-startapp:cvstarter"),
                   QStringLiteral("-logdir:/var/log/my logs"), tasks[0], QStringLiteral("-edit")}));
  // An empty "LogName" is the main program's own log, in the group's folder.
  window->edLogDir->setText(dir);
  EXPECT_EQ(window->TaskLogName(tasks[0]), dir + QStringLiteral("/Corvane.log"));
  EXPECT_EQ(window->TaskLogName(dir + QStringLiteral("/missing.buj")), QString());
  TestEnv::writeFile(tasks[1], "[Global]\nLogName=%TaskName%-run.log\n");
  EXPECT_EQ(window->TaskLogName(tasks[1]), dir + QStringLiteral("/b-run.log"));
  TestEnv::writeFile(tasks[2], "[Global]\nLogName=/var/log/%taskname%.log\n");
  EXPECT_EQ(window->TaskLogName(tasks[2]), QStringLiteral("/var/log/c.log"));
  window->lbTasks->clear();
  window->bbEditClick();
  EXPECT_EQ(errors, QStringList{QStringLiteral("No backup tasks specified!")});
}

TEST(AppLauncher, OnlyAnExistingAbsoluteProgramIsStarted) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("apps"));
  const QString program = dir + QStringLiteral("/my tool");
  TestEnv::writeFile(program, "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString plain = dir + QStringLiteral("/notes.txt");
  TestEnv::writeFile(plain, "x");
  const struct {
    QString line;
    bool ok;
    QStringList argv;
  } rows[] = {
      {QString(), false, {}},
      {QStringLiteral("sh -c true"), false, {}},
      {QStringLiteral("./my tool"), false, {}},
      {dir + QStringLiteral("/missing"), false, {}},
      {u'"' + plain + u'"', false, {}},
      {QStringLiteral("/bin/sh -c \"echo $HOME; rm x\""),
       true,
       {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo $HOME; rm x")}},
      {u'"' + program + QStringLiteral("\" --dir \"/a b\""),
       true,
       {program, QStringLiteral("--dir"), QStringLiteral("/a b")}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.line.toStdString());
    QStringList argv;
    QString error;
    EXPECT_EQ(SplitLauncherCommand(row.line, argv, error), row.ok);
    if (row.ok)
      EXPECT_EQ(argv, row.argv);
    else
      EXPECT_FALSE(error.isEmpty());
  }

  TAppDialog dlg;
  QStringList shown;
  dlg.ShowError = [&](const QString &Text) { shown << Text; };
  dlg.show();
  dlg.Mode = amFileMgr;
  dlg.done(mrOk);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(shown, QStringList{QStringLiteral("Please specify a file manager!")});
  dlg.cbApp->setEditText(QStringLiteral("my tool"));
  dlg.Mode = amApp;
  dlg.done(mrOk);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Please specify an application!")));
  dlg.cbApp->setEditText(u'"' + program + QStringLiteral("\" -x"));
  dlg.done(mrOk);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.Arguments(), (QStringList{program, QStringLiteral("-x")}));
  EXPECT_EQ(dlg.cbApp->itemText(0), u'"' + program + QStringLiteral("\" -x"));
}

TEST_F(StarterWindow, DesktopShortcutStartsTheGroupsUnattended) {
  // A name with blanks, a quote, "%" and what a shell would expand.
  const QString group = QStringLiteral("Tom's 100% $HOME `id` \\x");
  frame.Settings.Groups.push_back(TTaskProperties(group));
  window->DesktopDir = dir + QStringLiteral("/Desktop");
  window->StarterPath = dir + QStringLiteral("/bin/CvStarter");
  QDir().mkpath(dir + QStringLiteral("/bin"));
  LauncherHelpers::WriteArgumentRecorder(window->StarterPath);

  OnNext<TShortcutDialog>([&](TShortcutDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Create Desktop shortcut"));
    EXPECT_TRUE(d->cbWritelog->isChecked()) << "preset: write the log";
    d->lbConfigs->item(1)->setSelected(true);
    d->edName->setText(QStringLiteral("Night run 100%"));
    d->OKBtn->click();
  });
  window->bbDesktopClick();
  const QString file = dir + QStringLiteral("/Desktop/Night run 100%.desktop");
  ASSERT_TRUE(QFile::exists(file)) << errors.join(u'\n').toStdString();
  const TestEnv::RunResult v = TestEnv::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  EXPECT_EQ(LauncherHelpers::LaunchAndReadArguments(file, window->StarterPath),
            (QStringList{group, QStringLiteral("-force"), QStringLiteral("-logmode:1")}));

  // An existing shortcut is replaced only after Yes.
  window->Confirm = [this](const QString &Text) {
    questions << Text;
    return false;
  };
  OnNext<TShortcutDialog>([](TShortcutDialog *d) {
    d->lbConfigs->item(0)->setSelected(true);
    d->edName->setText(QStringLiteral("Night run 100%"));
    d->OKBtn->click();
  });
  window->bbDesktopClick();
  EXPECT_EQ(questions,
            QStringList{QStringLiteral("Replace existing desktop shortcut \"Night run 100%\"?")});
  EXPECT_EQ(LauncherHelpers::LaunchAndReadArguments(file, window->StarterPath).first(), group);
}

TEST_F(StarterWindow, ScheduledTaskInTheStore) {
  TestStore store;
  const QString starter = store.programDir + QStringLiteral("/CvStarter");
  ASSERT_TRUE(QFile::copy(store.program, starter));
  TWinTaskScheduler scheduler(store.store, DefaultAgentSocketPath());
  ASSERT_EQ(scheduler.Init(), 0u);
  window->Wizard()->InitTaskScheduler(&scheduler);
  window->Wizard()->SetProgramPath(starter);
  frame.Settings.Groups.push_back(TTaskProperties(QStringLiteral("Weekly full")));

  OnNext<TShortcutDialog>([](TShortcutDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Create scheduled task"));
    EXPECT_TRUE(d->cbLockScreen->isHidden());
    d->lbConfigs->item(0)->setSelected(true);
    d->lbConfigs->item(1)->setSelected(true);
    d->edName->setText(QStringLiteral("Nightly"));
    d->ActionButtons->button(saShutdown)->click();
    d->cbTerm->setChecked(true);
    OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *w) {
      for (int page = 0; page < 3 && w->isVisible(); ++page) {
        const bool last = w->pcPages->currentWidget() == w->tsUser;
        Click(w, "btnNext");
        if (last) break;
      }
    });
    d->OKBtn->click();
  });
  window->bbNewWinTaskClick();
  TWinTaskFolder *folder = scheduler.TaskFolder();
  ASSERT_EQ(folder->TaskCount(), 1) << errors.join(u'\n').toStdString();
  const TWinTask &task = folder->Tasks(0)->Definition();
  EXPECT_EQ(task.Actions(0)->ExecPath(), starter);
  EXPECT_EQ(task.Actions(0)->Arguments(),
            QStringLiteral("Daily \"Weekly full\" -force -logmode:1 -end:shutdown -term"));
}

}  // namespace

// "Info" shows the program information, "Help" and F1 the window's help
// page through the help of the suite; without the pages the user is told.
TEST_F(StarterWindow, InfoAndHelpButtons) {
  TStarterWindow &w = *window;
  EXPECT_EQ(w.bbInfo->toolTip(), "Info about the program");
  EXPECT_EQ(w.bbHelp->toolTip(), "Program help");
  const QString info = BoxTextOf([&] { w.bbInfo->click(); });
  EXPECT_TRUE(info.contains("(Version ")) << info.toStdString();
  EXPECT_TRUE(info.contains(
      ProgramInfoText(frame.CvPath, frame.ProgVersDate, 3).split(QStringLiteral("\r\n")).first()))
      << info.toStdString();

  // The program folder of this test, with the help pages in it.
  const QString savedDir = ProgramDir;
  ProgramDir = TestEnv::makeTempDir(QStringLiteral("program")) + u'/';
  UrlCatcher urls;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "Open");
  const QString missing = BoxTextOf([&] { w.bbHelp->click(); });
  EXPECT_EQ(missing, "Help is not available on this system!");
  EXPECT_TRUE(urls.Opened.isEmpty());

  const QString page = QUrl(HelpTopicUrl(QStringLiteral("cv-starter.html"))).toLocalFile();
  TestEnv::writeFile(page, "<html><title>Starter</title></html>\n");
  w.bbHelp->click();
  w.activateWindow();
  w.setFocus();
  QTest::keyClick(&w, Qt::Key_F1);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ProgramDir = savedDir;
  EXPECT_EQ(urls.Opened, QStringList(2, QUrl::fromLocalFile(page).toString()));
}
