// The task editor opened from the main window offscreen: New goes through
// the wizard to the editor, Edit (double-click and Ctrl+E on the backup
// page's list) opens the listed task, a shortcut made from the page is a
// valid desktop entry, and the editor's questions reach the window's slotNumbers.

#include "BackupForm.h"
#include "BackupPage.h"
#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "TestEnv.h"
#include "WinShell.h"
#include "WindowTestFrame.h"
#include "Wizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

using namespace DialogDriver;

namespace {

struct HostFixture {
  HostFixture() {
    dir = TestEnv::makeTempDir("editorhost");
    tasks = dir + "/tasks/";
    TestEnv::writeFile(tasks + "alpha.buj", "[Global]\nDestination=/tmp/alpha-dest\n");
    TestEnv::writeFile(tasks + "beta.buj", "[Global]\nDestination=/tmp/beta-dest\n");
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(ini, ("[Config]\nJobDir=" + tasks +
                             "\n[MyBackup]\nCount=2\nTask0=alpha.buj\nTask1=beta.buj\n")
                                .toUtf8());
    frame = WindowTestFrame(dir, ini);
    window = std::make_unique<MainWindow>(frame);
    end = std::make_unique<TProgramEnd>(frame, *window, TStartRuns());
    window->Attach(end.get(), nullptr, TStartRuns());
    window->InitWindow();
    host = new MainEditorHost(*window);
    host->ConnectParts();
    page = qobject_cast<BackupPage *>(window->Page(piBackup));
    window->ShowMainWindow(0, QString());
  }
  ~HostFixture() {
    window.reset();
    end.reset();
  }
  QListWidgetItem *Select(const QString &Text) {
    const QList<QListWidgetItem *> hits = page->lbMyBackups->findItems(Text, Qt::MatchExactly);
    if (hits.isEmpty()) return nullptr;
    page->lbMyBackups->clearSelection();
    page->lbMyBackups->setCurrentItem(hits.first());
    hits.first()->setSelected(true);
    return hits.first();
  }
  QString dir, tasks, ini;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  MainEditorHost *host = nullptr;
  BackupPage *page = nullptr;
};

TEST(MainEditorHost, NewOpensTheWizardThenTheEditor) {
  HostFixture f;
  ProgramSettings.OtherSettings.UseWizard = true;
  bool wizardShown = false, editorShown = false;
  TEditStatus status = esSaved;
  QString taskName = "unset";
  OnNext<TWizardDialog>([&](TWizardDialog *w) {
    wizardShown = true;
    // The wizard's own time schedule is not offered from the window.
    EXPECT_FALSE(w->btnSchedule->isEnabled());
    OnNext<TBackupForm>([&](TBackupForm *e) {
      editorShown = true;
      status = e->Task().EditStatus;
      taskName = e->Task().ActTaskName;
      Click(e, "bbBack");
    });
    Click(w, "btnConfigure");
  });
  f.page->NewClick();
  ProgramSettings.OtherSettings.UseWizard = false;
  EXPECT_TRUE(wizardShown);
  EXPECT_TRUE(editorShown);
  EXPECT_EQ(status, esNew);
  EXPECT_TRUE(taskName.isEmpty()) << taskName.toStdString();
  // Nothing was saved: the list is as before.
  EXPECT_EQ(f.page->lbMyBackups->count(), 2);
}

TEST(MainEditorHost, EditOpensTheListedTask) {
  HostFixture f;
  QString opened, destination;
  const auto close = [&](TBackupForm *e) {
    opened = e->Task().ActTaskName;
    destination = e->Task().Destination;
    Click(e, "bbBack");
  };
  // Ctrl+E at the list (typed while the window has the focus).
  ASSERT_TRUE(f.Select("alpha.buj"));
  OnNext<TBackupForm>(close);
  QTest::keyClick(f.page->lbMyBackups, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(opened, f.tasks + "alpha.buj");
  EXPECT_EQ(destination, "/tmp/alpha-dest");

  // A double-click on another task.
  QListWidgetItem *item = f.Select("beta.buj");
  ASSERT_TRUE(item);
  opened.clear();
  OnNext<TBackupForm>(close);
  QWidget *view = f.page->lbMyBackups->viewport();
  const QPoint at = f.page->lbMyBackups->visualItemRect(item).center();
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  QTest::mouseDClick(view, Qt::LeftButton, {}, at);
  // The page answers the double-click once the click is over.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, f.tasks + "beta.buj");
  EXPECT_EQ(destination, "/tmp/beta-dest");
}

TEST(MainEditorHost, ShortcutFromThePageIsAValidDesktopEntry) {
  if (!TestEnv::haveProgram(QStringLiteral("desktop-file-validate")))
    GTEST_SKIP() << "desktop-file-validate missing";
  HostFixture f;
  const QString desktop = GetDesktopFolder();
  ASSERT_TRUE(QDir().mkpath(desktop));
  ASSERT_TRUE(f.Select("alpha.buj"));
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) { Click(d, "OKBtn"); });
  f.page->ShortcutClick();
  const QString file = desktop + "/Cv-Bu-alpha.desktop";
  ASSERT_TRUE(QFile::exists(file));
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
  EXPECT_EQ(target, f.host->ProgramFile());
  EXPECT_TRUE(arguments.startsWith(f.tasks + "alpha.buj -force")) << arguments.toStdString();
  const TestEnv::RunResult v = TestEnv::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.constData();
  QFile::remove(file);
}

TEST(MainEditorHost, SlotsOfTheWindowAnswerTheEditor) {
  HostFixture f;
  const QString alpha = f.tasks + "alpha.buj";
  EXPECT_TRUE(f.host->AddSchedule(alpha, QPoint(), false));
  const QList<int> slotNumbers = f.host->AutoTaskSlots(alpha);
  ASSERT_EQ(slotNumbers.size(), 1);
  EXPECT_EQ(f.host->AutoTasks().at(slotNumbers.first() - 1).TaskName, "alpha");
  EXPECT_EQ(f.frame.Settings.AutoTaskNames.value(slotNumbers.first() - 1), alpha);

  const QString renamed = f.tasks + "gamma.buj";
  f.host->RepointAutoTasks(slotNumbers, renamed);
  EXPECT_TRUE(f.host->AutoTaskSlots(alpha).isEmpty());
  EXPECT_EQ(f.host->AutoTaskSlots(renamed), slotNumbers);
  EXPECT_EQ(f.host->AutoTasks().at(slotNumbers.first() - 1).TaskName, "gamma");

  // Deleting the backup of an entry goes through the engine.
  const QString backup = f.dir + "/dest/entry";
  TestEnv::writeFile(backup + "/one.txt", "1");
  TestEnv::writeFile(backup + "/sub/two.txt", "2");
  qint32 count = -1;
  QString error;
  ASSERT_TRUE(f.host->CanDeleteEntryBackups());
  EXPECT_TRUE(f.host->DeleteEntryBackup(backup, count, error)) << error.toStdString();
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(QFileInfo::exists(backup));
}

}  // namespace
