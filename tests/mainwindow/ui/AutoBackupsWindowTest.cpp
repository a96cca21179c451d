// The automatic backups with the main window, composed as the program
// composes them when it has a display (ProgramMain): the notification
// menu of the slots is built before an automatic start, a task handed to
// the backups' editor request opens in the editor, a folder backup without
// a default task asks for one (which becomes the default) or, declined,
// ends with exit code 1; and the editor's share of the settings file comes
// back in the next session.

#include "AutoBackups.h"
#include "BackupForm.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "DestinationPanel.h"
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "MainWindow.h"
#include "ProgramAutoBackups.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramMain.h"
#include "ProgressWindow.h"
#include "ProgressWindowDriver.h"
#include "ShowMessageDlg.h"
#include "StartDispatcher.h"
#include "StartRuns.h"
#include "TestEnv.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace DialogDriver;

namespace {

// The program's parts around its window, on a settings file of the fixture.
struct ProgramFixture {
  explicit ProgramFixture(const QString &Dir, const QByteArray &MoreSettings = {}) : dir(Dir) {
    tasks = dir + "/tasks/";
    QDir().mkpath(tasks);
    ini = dir + "/Corvane.ini";
    if (!QFileInfo::exists(ini))
      TestEnv::writeFile(ini, "[Config]\nJobDir=" + tasks.toUtf8() + "\n" + MoreSettings);
  }
  // Folder: the "directory:" of the command line (a folder backup).
  void Compose(const QString &Folder = {}) {
    frame = WindowTestFrame(dir, ini);
    frame.RunValues.ReplSourceDir = Folder;
    windows.reset(CorvaneProgramWindows());
    windows->MakeWindow(frame);
    // As InitProgram: the settings are read once the window is there.
    ConnectAutoTaskSlots(frame);
    frame.Settings.LoadFromIni(ini);
    autoBackups = std::make_unique<TAutoBackups>(frame.AutoTasks);
    TStartUi &ui = windows->Ui();
    SetUpAutoBackups(*autoBackups, frame, ui.Dialogs(), windows->SelectTimeSlot(),
                     windows->MakeProgress(), ui.LogUi());
    runs = ProgramStartRuns(*autoBackups, windows->MakeProgress(), windows->RestoreUi());
    end = std::make_unique<TProgramEnd>(frame, ui, runs);
    dispatcher = std::make_unique<TStartDispatcher>(frame, ui, *end, runs);
    ConnectAutoBackups(*autoBackups, frame, *dispatcher, *end);
    windows->Attach(*end, *dispatcher, runs, *autoBackups, frame);
    window = dynamic_cast<MainWindow *>(&ui);
    ASSERT_NE(window, nullptr);
  }
  ~ProgramFixture() {
    if (windows) {
      windows->ProgramEnding();
      windows->DestroyWindow();
    }
    dispatcher.reset();
    end.reset();
    autoBackups.reset();
    ProgramSettings.OtherSettings.DefaultTask.clear();
  }
  TRunOutcome Run(TRunJobsMode Mode, const QString &List, TInteraction Interaction) {
    TBackupJobsRequest request;
    request.Mode = Mode;
    request.TaskList = List;
    request.Interaction = Interaction;
    return runs.RunBackupJobs(request, frame.RunValues);
  }

  QString dir, tasks, ini;
  TProgramFrame frame;
  std::unique_ptr<TProgramWindows> windows;
  std::unique_ptr<TAutoBackups> autoBackups;
  TStartRuns runs;
  std::unique_ptr<TProgramEnd> end;
  std::unique_ptr<TStartDispatcher> dispatcher;
  MainWindow *window = nullptr;
};

QStringList MenuTexts(QMenu *Menu) {
  QStringList texts;
  for (QAction *a : Menu->actions()) texts << a->text();
  return texts;
}

// A task file in the fixture's task folder that backs Source up into Dest.
QString WriteTask(const ProgramFixture &F, const QString &Name, const QString &Source,
                  const QString &Dest) {
  TBackupTaskModel task;
  task.Destination = Dest;
  task.DestMode = 2;
  TExtensionList entry;
  entry.VPath = entry.SPath = Source;
  entry.Selected = true;
  task.DirList.push_back(entry);
  const QString file = F.tasks + Name + ".buj";
  QString error;
  EXPECT_TRUE(WriteTaskFile(task, file, nullptr, &error)) << error.toStdString();
  return file;
}

}  // namespace

// An automatic start ("-auto") shows no window, which would build the
// notification menu when it went to the background: the slots' menu is
// built before the slots are looked at.
TEST(AutoBackupsWindow, AnAutomaticStartBuildsTheNotificationMenu) {
  ProgramFixture f(TestEnv::makeTempDir("automenu"));
  TestEnv::writeFile(f.tasks + "Evening.buj", "[Global]\n");
  TestEnv::writeFile(f.ini, ("[Config]\nJobDir=" + f.tasks + "\nTaskCount=16\n[AutoTask2]\nName=" +
                             f.tasks + "Evening.buj\nMode=7\n")
                                .toUtf8());
  f.Compose();
  EXPECT_TRUE(f.window->itStartBackup->actions().isEmpty());
  f.Run(rjDueSlots, {}, iaNone);
  EXPECT_EQ(MenuTexts(f.window->itStartBackup), (QStringList{"All \"By request\"", "3 - Evening"}));
  EXPECT_TRUE(f.window->itStartBackup->isEnabled());
}

// A task file handed over while the automatic backups ran is opened in the
// editor once they are done (the request the start makes then).
TEST(AutoBackupsWindow, AHandedOverTaskOpensInTheEditor) {
  ProgramFixture f(TestEnv::makeTempDir("autoedit"));
  const QString data = TestEnv::makeTempDir("autoedit-data");
  const QString file = WriteTask(f, "Handed over", data, data + "-backup");
  f.Compose();
  QString shown;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    shown = e->Task().ActTaskName;
    Click(e, "bbBack");
  });
  f.Run(rjEditTask, QuoteTaskName(file), iaPrompt);
  EXPECT_EQ(QFileInfo(shown).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
}

// A folder backup ("-directory:", the file manager's entry) without a
// default task asks whether to choose one; the chosen task backs the
// folder up and becomes the default in the settings file. Declined: nothing
// is backed up and the run ends with exit code 1.
TEST(AutoBackupsWindow, AFolderBackupWithoutADefaultTaskAsksForOne) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "chosen" : "declined");
    ProgramFixture f(TestEnv::makeTempDir("autofolder"));
    const QString folder = TestEnv::makeTempDir("autofolder-src");
    TestEnv::writeFile(folder + "/picked.txt", "from the folder");
    const QString dest = f.dir + "/backup";
    QDir().mkpath(dest);
    const QString other = TestEnv::makeTempDir("autofolder-other");
    const QString task = WriteTask(f, "One click", other, dest);
    f.Compose(folder);
    QString question;
    OnNext<QMessageBox>([&](QMessageBox *Box) {
      question = Box->text();
      if (!yes) {
        Box->button(QMessageBox::No)->click();
        return;
      }
      OnNext<QFileDialog>([&](QFileDialog *Open) {
        auto *name = Open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(task);
        static_cast<QDialog *>(Open)->accept();
      });
      Box->button(QMessageBox::Yes)->click();
    });
    if (yes)
      WhenStatusWaits(*f.window->StatusWindow(), [&] {
        ProgressWindow *progress = f.window->StatusWindow();
        const QPoint at = progress->Button->mapTo(progress, progress->Button->rect().center());
        QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {}, at);
      });
    const TRunOutcome r = f.Run(rjTaskList, {}, iaPrompt);
    EXPECT_TRUE(
        question.startsWith("Until now, no default task for one-click backup was "
                            "specified!"))
        << question.toStdString();
    const QString saved = ReadIniString(f.ini, "Config", "DefaultTask", {});
    if (yes) {
      EXPECT_EQ(r.ExitCode, 0);
      EXPECT_EQ(QFileInfo(saved).absoluteFilePath(), QFileInfo(task).absoluteFilePath());
      QDirIterator copies(dest, {"picked.txt"}, QDir::Files, QDirIterator::Subdirectories);
      ASSERT_TRUE(copies.hasNext());
      EXPECT_EQ(TestEnv::readFile(copies.next()), "from the folder");
    } else {
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
      EXPECT_TRUE(QDir(dest).isEmpty());
    }
  }
}

// The editor's size, its destination history and its recent tasks are
// saved when it closes and read again by the next session's editor.
TEST(AutoBackupsWindow, TheEditorsLayoutAndHistoriesComeBack) {
  const QString dir = TestEnv::makeTempDir("editorini");
  const QString data = TestEnv::makeTempDir("editorini-data");
  QString file;
  QSize size;
  const QString remembered = data + "-remembered";
  {
    ProgramFixture f(dir);
    file = WriteTask(f, "Kept", data, data + "-backup");
    f.Compose();
    OnNext<TBackupForm>([&](TBackupForm *e) {
      e->resize(e->width() + 40, e->height() + 30);
      size = e->size();
      e->Dest->BuZiel->AddItem(remembered);
      Click(e, "bbBack");
    });
    f.window->EditBackupTask(file);
  }
  {
    const TMemIniFile written(dir + "/Corvane.ini");
    EXPECT_TRUE(written.SectionExists("RecentBuTasks"));
    EXPECT_TRUE(written.SectionExists("BDestination"));
    EXPECT_EQ(written.ReadInteger("MainWindow", "Height", -1), size.height());
  }

  ProgramFixture g(dir);
  g.Compose();
  QStringList recent, destinations;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    recent = e->RecentTasks();
    destinations = e->Dest->BuZiel->HistoryList()->Items();
    Click(e, "bbBack");
  });
  g.window->EditBackupTask(QString());
  ASSERT_FALSE(recent.isEmpty());
  EXPECT_EQ(QFileInfo(recent.first()).fileName(), QFileInfo(file).fileName());
  EXPECT_TRUE(destinations.contains(remembered)) << destinations.join('|').toStdString();
}
