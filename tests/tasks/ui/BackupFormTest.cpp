/*
 * Drives the backup editor as a user would, with keys, clicks, menu actions, drops and mount
 * changes, and then checks the task model, the widgets and the files written. Most tests build a
 * Fixture, whose folder holds the task file and the sources, and let its Open show the form with
 * that task. A message box holds up the call that opens it, so its answer is arranged with
 * AnswerNext or DialogDriver::OnNext before that call. Starting a backup goes through a host
 * object, for which a recording one is used here.
 */
#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "MountTable.h"
#include "MountWatcher.h"
#include "OtherOptionsPage.h"
#include "ShowMessageDlg.h"
#include "SubDirsPage.h"
#include "TaskEditorHost.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "TypesPage.h"

#include "DialogDriverHelpers.h"
#include "EditorTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QUrl>

namespace {

using Fixture = EditorFixture;

// Lets the editor start runs without copying a file: a start is noted, given a fixed time and
// reported as brOK.
class RecordingHost : public TTaskEditorHost {
 public:
  bool CanStartBackup() const override { return true; }
  TBuResult StartDirectBackup(TBackupForm &Editor, QPoint, bool Simulate) override {
    Runs << Simulate;
    // Written straight into the editor's model. The form has to refresh its own display after the
    // call, which the test of the host checks in LastBuTime.
    Editor.Task().LastBackup = QStringLiteral("2024-05-01 18:30:00");
    Editor.Task().LastResult = brOK;
    return brOK;
  }
  bool HasLogDialog() const override { return true; }
  bool ShowLogDialog(QPoint, qint32 &LogMode, QString &) override {
    LogMode = 2;
    return true;
  }
  // One entry for each start, in order: false for a real run, true for a simulated one.
  QList<bool> Runs;
};

}  // namespace

TEST(BackupForm, OpensATaskAndReachesEveryPageByKeyAndMenu) {
  Fixture f;
  TBackupForm form;
  f.Open(form);
  // A reference to the form's own model, so the checks further down see what the widgets have
  // written without fetching it again.
  TBackupTaskModel &task = form.Task();
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("Backup task: Documents"));
  EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - Configure backup task")));
  ASSERT_EQ(form.Dirs->SelectedDirBox->count(), 2);
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().startsWith(f.Dir + "/src/Documents"));
  EXPECT_EQ(form.Dirs->SelectedDirBox->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(task.EditStatus, esSaved);
  EXPECT_FALSE(form.sbSaveTask->isEnabled());
  EXPECT_EQ(form.Dest->BuZiel->currentText(), f.Dir + "/dest");
  EXPECT_EQ(form.Dest->paTaskLog->text(), QStringLiteral("Log: Short"));

  // The pages by key.
  Key(form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(form.CurrentMainPage(), mpSettings);
  Key(form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(form.CurrentMainPage(), mpOptions);
  // Pressed on the options page, Ctrl+F has to switch two levels at once: the main page and the
  // files tab within it.
  Key(form, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(form.CurrentMainPage(), mpDirectories);
  EXPECT_EQ(form.Dirs->pcSelections->currentIndex(), spFiles);
  Key(form, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(form.Dirs->pcSelections->currentIndex(), spTypes);
  EXPECT_EQ(form.Tools->currentIndex(), tlFileTypes);
  Key(form, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(form.Dirs->pcSelections->currentIndex(), spSubDirs);
  EXPECT_EQ(form.focusWidget(), form.Dirs->tsSubDirs->rbExcludeDirs);
  Key(form, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(form.focusWidget(), form.Dirs->SelectedDirBox);

  // And by the navigation menu and the main menu.
  form.pmHelper->findChild<QAction *>(QStringLiteral("phiTaskSetSel"))->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpSettings);
  form.pmHelper->findChild<QAction *>(QStringLiteral("phiSecure"))->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpOptions);
  form.pmHelper->findChild<QAction *>(QStringLiteral("phiFileSel"))->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpDirectories);
  EXPECT_EQ(form.Dirs->pcSelections->currentIndex(), spFiles);
  // The directories page is already open here. Leaving it first makes the switch done by
  // UpdateItem visible.
  form.ShowMainPage(mpOptions);
  form.UpdateItem->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpDirectories);
  // F12 and F10 open the two menus (the window active again: the status
  // window of a slow rescan may have taken the focus).
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  Key(form, Qt::Key_F12);
  EXPECT_TRUE(form.pmHelper->isVisible());
  form.pmHelper->close();
  Key(form, Qt::Key_F10);
  EXPECT_TRUE(form.pmMain->isVisible());
  form.pmMain->close();

  // A value on each page reaches the task.
  form.Dest->BuZiel->setEditText(f.Dir + "/elsewhere");
  EXPECT_EQ(task.Destination, f.Dir + "/elsewhere");
  EXPECT_EQ(task.EditStatus, esChanged);
  EXPECT_TRUE(form.sbSaveTask->isEnabled());

  // Rows of the list and entries of DirList share their index: unticking row 1 has to clear
  // Selected in entry 1.
  form.Dirs->SelectedDirBox->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(task.DirList[1].Selected);
  // The subfolder and type pages edit the entry that is shown, so row 0 is selected and loaded
  // before their buttons are clicked. Both clicks then end up in DirList[0].
  form.Dirs->SelectRow(0);
  form.Dirs->ShowDirEntry(0, false, false, false, true);
  form.Dirs->tsSubDirs->rbIncludeDirs->click();
  EXPECT_TRUE(task.DirList[0].IncludeDirs);
  form.ShowSelectionPage(spTypes);
  form.Dirs->tsTypes->IncludeRB->click();
  EXPECT_EQ(task.DirList[0].InclMode, buInclude);

  form.ShowMainPage(mpSettings);
  form.Settings->rbOrigin->click();
  EXPECT_EQ(task.DestMode, 1);
  // Zip fixes the backup mode: the box goes to index 1 and is locked. Going back to rbSingle is
  // expected to give method 1, the value rbOrigin had set before.
  form.Settings->rbZip->click();
  EXPECT_EQ(task.DestMode, 4);
  EXPECT_EQ(form.Settings->BuModeCB->currentIndex(), 1);
  EXPECT_FALSE(form.Settings->BuModeCB->isEnabled());
  form.Settings->rbSingle->click();
  EXPECT_EQ(task.DestMode, 1);
  // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the signal is
  // emitted by hand. Index 2 sets ClearDest and UseArch together, leaves ArchBit off and locks
  // UseArchivCB, as the mode now decides these values.
  emit form.Settings->BuModeCB->activated(2);
  EXPECT_TRUE(task.ClearDest);
  EXPECT_TRUE(task.UseArch);
  EXPECT_FALSE(task.ArchBit);
  EXPECT_FALSE(form.Settings->UseArchivCB->isEnabled());
  // A destination emptied first is not synchronised.
  EXPECT_FALSE(form.Options->cbSync->isEnabled());
  emit form.Settings->BuModeCB->activated(0);
  EXPECT_FALSE(task.ClearDest);
  EXPECT_TRUE(form.Options->cbSync->isEnabled());

  form.ShowMainPage(mpOptions);
  // Synchronisation deletes files at the destination: it is asked for.
  QString question;
  AnswerNext(QStringLiteral("&Yes"), &question);
  // For a real choice the box already shows the new index when activated arrives, so both steps
  // are repeated in this order.
  form.Options->cbSync->setCurrentIndex(1);
  emit form.Options->cbSync->activated(1);
  EXPECT_TRUE(question.startsWith(QStringLiteral("Enabling synchronization will delete files")));
  EXPECT_EQ(task.SyncMode, 1);
  EXPECT_TRUE(form.laTaskName->text().endsWith(QStringLiteral(" (S)")));
  form.Options->rbSyncBefore->click();
  EXPECT_TRUE(task.SyncBefore);
  // "No" keeps it off.
  form.Options->SetSyncMode(0);
  AnswerNext(QStringLiteral("&No"));
  emit form.Options->cbSync->activated(3);
  EXPECT_EQ(task.SyncMode, 0);
  EXPECT_EQ(form.Options->cbSync->currentIndex(), 0);

  // The changes are the task's: saving writes them.
  form.Task().DestMode = 0;
  ASSERT_TRUE(form.SaveTask());
  // A second model is filled from the file, so the values compared are those on disk and not the
  // ones the form still holds.
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
  EXPECT_EQ(back.Destination, f.Dir + "/elsewhere");
  EXPECT_FALSE(back.DirList[1].Selected);
  EXPECT_TRUE(back.DirList[0].IncludeDirs);
  EXPECT_EQ(back.DirList[0].InclMode, buInclude);
  EXPECT_TRUE(back.SyncBefore);
  EXPECT_EQ(task.EditStatus, esSaved);
}

TEST(BackupForm, ATaskWhoseFileIsGoneOpensAsANewTask) {
  Fixture f;
  TBackupForm form;
  // The fixture's Open is not used, as this task has no file to load. The name has to be in the
  // model before show, because showing the window is what takes it up.
  form.Task().ActTaskName = f.Dir + "/Gone.buj";
  form.SetInteractive(true);
  form.show();
  EXPECT_EQ(form.ACaptType, ctNewTask);
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("New task: Gone"));
  EXPECT_EQ(HintOf(form.paTop), "New task: " + f.Dir + "/Gone.buj");
  EXPECT_EQ(form.Dirs->SelectedDirBox->count(), 0);
  form.hide();
  // The same form shown once more with an empty name: the caption is worked out anew at each of
  // the two shows and falls back to the text without a name.
  form.Task().ActTaskName.clear();
  form.show();
  EXPECT_EQ(form.laTaskName->text(), QStringLiteral("New backup task"));
}

TEST(BackupForm, LayoutAndHistoriesSurviveARestart) {
  Fixture f;
  const QString settings = f.Dir + "/Corvane.ini";
  QSize size;
  qint32 cwidth = 0;
  {
    // The first form has a block of its own, so it is destroyed before the second one reads the
    // settings, as in a real restart.
    TBackupForm form;
    const TMemIniFile empty(settings);
    form.LoadFromIni(empty);
    f.Open(form);
    form.resize(form.DefWidth + 120, form.DefHeight + 60);
    form.spMain->setSizes({form.spMain->width() - 330, 330});
    // Layout changes wait in the event queue. Without handling them here, the size and proportion
    // kept for the comparison could still be the old ones.
    QApplication::processEvents();
    size = form.size();
    cwidth = form.CurrentCWidth();
    // The newest entry moves to the front: Music is added first and Documents second, so History0
    // has to be Documents.buj and the list comes back as Documents, Music.
    form.TaskList->AddString(QStringLiteral("Music.buj"));
    form.TaskList->AddString(QStringLiteral("Documents.buj"));
    form.Dest->BuZiel->AddItem(f.Dir + "/old-dest");
    form.Dest->BuZiel->AddItem(f.Dir + "/dest");
    form.Tools->edFolder->setText(f.Dir + "/src");
    form.FilterLists.append({QStringLiteral("Pictures"), TExtensionList()});
    form.FilterLists.last().List.InclMode = buInclude;
    form.FilterLists.last().List.Include.SetCommaText(QStringLiteral("JPG,PNG"));
    // Histories, layout and preset lists belong to the settings and not to the task, so the editor
    // closes without a question although they have changed.
    form.reject();
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(form.SaveToIni(settings));
  }
  EXPECT_EQ(ReadIniString(settings, "Backup", "LastDest", ""), f.Dir + "/dest");
  EXPECT_EQ(ReadIniString(settings, "RecentBuTasks", "History0", ""),
            QStringLiteral("Documents.buj"));
  EXPECT_EQ(ReadIniString(settings, "Filter0", "Include", ""), QStringLiteral("JPG,PNG"));
  // U+2030 is the per mille sign: this value is written as a proportion and not as a number of
  // pixels.
  EXPECT_TRUE(ReadIniString(settings, "MainWindow", "AutoWidth", "").endsWith(QChar(0x2030)));

  TBackupForm again;
  const TMemIniFile ini(settings);
  // Settings are loaded before the window is shown. The values can thus be compared as read,
  // before the layout of a visible window has a say in them.
  again.LoadFromIni(ini);
  // What was kept comes back from the file.
  EXPECT_FALSE(again.UForm.UseDefault);
  EXPECT_EQ(again.UForm.FormPos.w, size.width());
  EXPECT_EQ(again.UForm.FormPos.h, size.height());
  EXPECT_EQ(again.UForm.CWidth, cwidth);
  EXPECT_EQ(again.TaskList->Items(), QStringList({"Documents.buj", "Music.buj"}));
  EXPECT_EQ(again.pmFiles->actions().size(), 2);
  EXPECT_EQ(again.Dest->BuZiel->count(), 2);
  EXPECT_EQ(again.Tools->edFolder->text(), f.Dir + "/src");
  ASSERT_EQ(again.FilterLists.size(), 1);
  EXPECT_EQ(again.FilterLists.at(0).List.Include.Types(), QStringList({"JPG", "PNG"}));
  // Shown, the window takes the kept size and proportion.
  f.Open(again);
  EXPECT_EQ(again.size(), size);
  // The splitter moves in whole pixels, so a proportion worked out from its position can differ a
  // little from the kept one; 3 either way is accepted.
  EXPECT_NEAR(again.CurrentCWidth(), cwidth, 3);

  // "Set default window size" brings back the design size and proportions.
  again.DefaultsizeItem->trigger();
  EXPECT_EQ(again.size(), QSize(again.DefWidth, again.DefHeight));
  EXPECT_NEAR(again.CurrentCWidth(), again.Pcw, 3);
}

// The blocks share one fixture and so one task file, each with a form of its own. The last block
// puts a folder in place of that file, so a block that needs the file has to stand before it.
TEST(BackupForm, ClosingAsksBeforeChangesAreLost) {
  Fixture f;
  {
    // Nothing changed: no question.
    TBackupForm form;
    f.Open(form);
    form.reject();
    EXPECT_FALSE(form.isVisible());
  }
  {
    // "Cancel" stays; "No" closes and counts the file as saved.
    TBackupForm form;
    f.Open(form);
    form.Dest->BuZiel->setEditText(f.Dir + "/changed");
    QString question;
    AnswerNext(QStringLiteral("Cancel"), &question);
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(question, QStringLiteral("Save changed task to \"Documents.buj\"?"));
    AnswerNext(QStringLiteral("&No"));
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Task().EditStatus, esSaved);
    // The status says saved although nothing was written, so only the file itself can show that
    // the old destination is still there.
    TBackupTaskModel back;
    ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
    EXPECT_EQ(back.Destination, f.Dir + "/dest");
  }
  {
    // "Yes" saves before closing.
    TBackupForm form;
    f.Open(form);
    form.Dest->BuZiel->setEditText(f.Dir + "/changed");
    AnswerNext(QStringLiteral("&Yes"));
    form.reject();
    EXPECT_FALSE(form.isVisible());
    TBackupTaskModel back;
    ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
    EXPECT_EQ(back.Destination, f.Dir + "/changed");
  }
  {
    // A save that fails keeps the editor open with its changes.
    TBackupForm form;
    f.Open(form);
    form.Dest->BuZiel->setEditText(f.Dir + "/again");
    // A folder under the name of the file makes the write fail for every user, even for one whom
    // missing write permissions would not stop.
    QFile::remove(f.TaskFile);
    QDir().mkpath(f.TaskFile);  // a folder where the file should go
    // Two boxes follow each other: the question, answered here, and the error message, read and
    // closed by the handler below. Both have to be arranged before reject, which opens them.
    AnswerNext(QStringLiteral("&Yes"));
    QString error;
    DialogDriver::OnNext<TShowMsgDialog>([&error](TShowMsgDialog *Box) {
      error = DialogDriver::MessageText(Box);
      DialogDriver::CloseBox(Box);
    });
    form.reject();
    // Gives the event loop time to carry out a close that might still be pending, so that a window
    // closing late would be noticed too.
    QTest::qWait(50);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error saving task"))) << error.toStdString();
    EXPECT_EQ(form.Task().EditStatus, esChanged);
    // Marked as saved by hand, so that the last reject finds no changes to ask about and the form
    // can close.
    form.Task().EditStatus = esSaved;
    form.reject();
  }
}

TEST(BackupForm, StartsRunsThroughItsHost) {
  Fixture f;
  {
    TBackupForm form;
    f.Open(form);
    // Without a program that runs tasks nothing can be started.
    EXPECT_FALSE(form.Dest->StartBtn->isEnabled());
    EXPECT_FALSE(form.itmStartBackup->isEnabled());
  }
  // Declared before the form that points to it: locals are destroyed in reverse order, so the host
  // outlives the form.
  RecordingHost host;
  TBackupForm form(&host);
  f.Open(form);
  ASSERT_TRUE(form.Dest->StartBtn->isEnabled());
  form.Dest->StartBtn->click();
  form.SimulateItem->trigger();
  EXPECT_EQ(host.Runs, QList<bool>({false, true}));
  EXPECT_EQ(form.Dest->LastBuTime->text(), QStringLiteral("2024-05-01 18:30:00"));
}

TEST(BackupForm, DroppedFoldersAndFilesBecomeEntries) {
  Fixture f;
  TBackupForm form;
  f.Open(form);
  TestEnv::writeFile(f.Dir + "/drop/Pictures/p.jpg", "p");
  TestEnv::writeFile(f.Dir + "/drop/notes/a.txt", "a");
  // Brackets have a meaning in wildcard patterns: read as a pattern, "b [1].txt" would match "b
  // 1.txt" and not the file itself. The filter checks below use both names to show that a dropped
  // name is taken literally.
  TestEnv::writeFile(f.Dir + "/drop/notes/b [1].txt", "b");
  TestEnv::writeFile(f.Dir + "/drop/other/c.txt", "c");
  QMimeData data;
  // The two files from notes are not neighbours in this list, so gathering them into one entry has
  // to work across the whole drop.
  data.setUrls({QUrl::fromLocalFile(f.Dir + "/drop/Pictures"),
                QUrl::fromLocalFile(f.Dir + "/drop/notes/a.txt"),
                QUrl::fromLocalFile(f.Dir + "/drop/other/c.txt"),
                QUrl::fromLocalFile(f.Dir + "/drop/notes/b [1].txt")});
  // A drop reaches the widget that accepted the drag.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  const auto &list = form.Task().DirList;
  // Two entries come from the fixture and three are new: one for the folder Pictures and one each
  // for the folders notes and other, whose files were dropped.
  ASSERT_EQ(list.size(), 5u);
  QStringList normal, files;
  for (const TExtensionList &e : list) (e.SubDirMode == sdmFiles ? files : normal) << e.SPath;
  EXPECT_TRUE(normal.contains(f.Dir + "/drop/Pictures"));
  // One files entry per folder, selecting exactly the dropped names.
  ASSERT_EQ(files.size(), 2);
  for (const TExtensionList &e : list) {
    if (e.SubDirMode != sdmFiles) continue;
    EXPECT_EQ(e.FFilter.Mode(), fmInclude);
    if (e.SPath == f.Dir + "/drop/notes") {
      EXPECT_TRUE(e.FFilter.MatchesFilter(QStringLiteral("b [1].txt")));
      EXPECT_TRUE(e.FFilter.MatchesFilter(QStringLiteral("a.txt")));
      EXPECT_FALSE(e.FFilter.MatchesFilter(QStringLiteral("b 1.txt")));
    } else {
      EXPECT_EQ(e.SPath, f.Dir + "/drop/other");
      EXPECT_TRUE(e.FFilter.MatchesFilter(QStringLiteral("c.txt")));
    }
  }
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  EXPECT_EQ(form.Dirs->SelectedDirBox->count(), 5);
}

TEST(BackupForm, AMountOrUnmountChecksTheEntriesAgain) {
  Fixture f;
  const QString mountinfo = f.Dir + "/mountinfo";
  // Writes a table in the format of the mountinfo file of Linux, with the music folder as a second
  // mount when Stick is set. Fields are separated by spaces, so the path has to be escaped: a
  // space in it would shift all fields after it.
  const auto table = [&](bool Stick) {
    QByteArray text = "1 1 8:1 / / rw shared:1 - ext4 /dev/vda rw\n";
    if (Stick)
      text += "2 1 8:17 / " + EscapeMountField(f.Dir + "/src/Music") + " rw - vfat /dev/sdb1 rw\n";
    TestEnv::writeFile(mountinfo, text);
  };
  table(true);
  TBackupForm form;
  // Set before the form is opened, so that the watcher works from the test's table and not from
  // the real mounts of the machine.
  form.DriveWatcher->SetMountInfoFile(mountinfo);
  f.Open(form);
  ASSERT_TRUE(form.Task().DirList[1].IsAvailable);
  // The stick is pulled: its folder goes with it.
  QDir(f.Dir + "/src/Music").removeRecursively();
  table(false);
  // Called by hand instead of waiting for a notice from the system. The folder and the table must
  // both be in their new state by then, as the entries are checked again during this call.
  form.DriveWatcher->Check();
  EXPECT_FALSE(form.Task().DirList[1].IsAvailable);
  EXPECT_TRUE(
      form.Dirs->SelectedDirBox->item(1)->text().endsWith(QStringLiteral(" (not available)")));
  // And plugged in again.
  TestEnv::writeFile(f.Dir + "/src/Music/c.mp3", "ccc");
  table(true);
  form.DriveWatcher->Check();
  EXPECT_TRUE(form.Task().DirList[1].IsAvailable);
}

// The FTP settings a newly chosen FTP destination asks for are asked once,
// even when a drive comes while the question is open (the editor looks at
// its destination again on every mount).
TEST(BackupForm, ADriveThatComesWhileTheFtpSettingsAreAskedOpensNoSecondDialog) {
  Fixture f;
  const QString mountinfo = f.Dir + "/mountinfo";
  TestEnv::writeFile(mountinfo, "1 1 8:1 / / rw shared:1 - ext4 /dev/vda rw\n");
  TBackupForm form;
  form.DriveWatcher->SetMountInfoFile(mountinfo);
  f.Open(form);
  // Finds the open dialogs by class name through Qt's meta-object data, which needs no declaration
  // of TFtpDialog here.
  const auto ftpDialogs = [] {
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->inherits("TFtpDialog") && w->isVisible()) shown << w;
    return shown;
  };
  // The highest number of dialogs seen at the same time. It has to end at 1: 0 would mean that
  // nothing was asked, 2 that a second dialog opened over the first.
  int most = 0;
  bool mounted = false, settled = false;
  // The click on rbFtp returns only when the dialog is closed. Until then the test can act just
  // from a timer, which the event loop of the dialog keeps serving.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const QList<QWidget *> shown = ftpDialogs();
    most = qMax(most, int(shown.size()));
    if (shown.isEmpty()) return;
    if (!mounted) {
      // A stick is plugged in while the settings are asked.
      mounted = true;
      // Run as an event of its own and not inside this handler: if Check opened a dialog, it would
      // not return until that dialog closed, and the poll has to go on to count and cancel it. In
      // that case settled stays false, which is why the number of dialogs is tested as well.
      QTimer::singleShot(0, &form, [&] {
        TestEnv::writeFile(mountinfo,
                           "1 1 8:1 / / rw shared:1 - ext4 /dev/vda rw\n"
                           "2 1 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n");
        form.DriveWatcher->Check();
        settled = true;
      });
      // Nothing is cancelled in this round, so the question is still open when the mount arrives.
      return;
    }
    // The mount was handled (or a second dialog is open over the first):
    // the user cancels what is open.
    if (settled || shown.size() > 1)
      for (QWidget *w : shown) static_cast<QDialog *>(w)->reject();
  });
  poll.start();
  form.Dest->rbFtp->click();
  poll.stop();
  EXPECT_TRUE(mounted);
  EXPECT_EQ(most, 1);
  // The question answered with Cancel leaves the folder destination.
  EXPECT_FALSE(form.Task().BuFtp);
  EXPECT_TRUE(form.Dest->rbWin->isChecked());
}

TEST(BackupForm, F11ShowsTheStateOfTheSelectedEntry) {
  Fixture f;
  TBackupForm form;
  f.Open(form);
  form.Dirs->SelectedDirBox->setFocus();
  form.Dirs->SelectRow(0);
  QString text;
  // The text is copied before done closes the box; the key press below returns only after that.
  DialogDriver::OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = DialogDriver::MessageText(Box);
    Box->done(0);
  });
  Key(form, Qt::Key_F11);
  EXPECT_EQ(text, QStringLiteral("Backup of directory enabled"));
  // Without a selected row nothing is shown.
  form.Dirs->SelectRow(-1);
  Key(form, Qt::Key_F11);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(BackupForm, ChecksShowTheirMessages) {
  Fixture f;
  TBackupForm form;
  f.Open(form);
  TBackupTaskModel &task = form.Task();
  // A destination inside a source.
  task.DestMode = 1;
  task.Destination = f.Dir + "/src/Documents/backup";
  QString text;
  DialogDriver::OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = DialogDriver::MessageText(Box);
    DialogDriver::CloseBox(Box);
  });
  EXPECT_FALSE(form.CheckDestination(QStringLiteral("Do you really want to save this task?")));
  EXPECT_EQ(text,
            QStringLiteral("Overlapping of source and destination directories is not allowed!"));
  // No destination: the question offers a folder; "Cancel" stops.
  task.Destination.clear();
  AnswerNext(QStringLiteral("Cancel"), &text);
  EXPECT_FALSE(form.CheckSourceAndDest());
  EXPECT_EQ(text, QStringLiteral("Please select a destination directory for your backup!"));
  // Options that delete files are confirmed one by one; "No" ends.
  task.Destination = f.Dir + "/dest";
  task.DeleteFile = true;
  task.ClearDest = task.UseArch = true;
  AnswerNext(QStringLiteral("&No"), &text);
  // The caller's question ends the message, so saving and executing can each ask in their own
  // words. The overlap error above is shown without it, as there is nothing to decide.
  EXPECT_FALSE(form.CheckDestination(QStringLiteral("Do you really want to execute this task?")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("You selected the option \"Delete source files")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("Do you really want to execute this task?")));
  // "Yes" to both.
  QString second;
  // DeleteFile is asked about first and ClearDest second. The handler for the second box is set up
  // inside the first one, before that box is answered, because the answer lets the check go on and
  // open the next box.
  DialogDriver::OnNext<TShowMsgDialog>([&second](TShowMsgDialog *Box) {
    DialogDriver::OnNext<TShowMsgDialog>([&second](TShowMsgDialog *Next) {
      second = DialogDriver::MessageText(Next);
      DialogDriver::Answer(Next, QStringLiteral("&Yes"));
    });
    DialogDriver::Answer(Box, QStringLiteral("&Yes"));
  });
  EXPECT_TRUE(form.CheckDestination(QStringLiteral("Do you really want to execute this task?")));
  EXPECT_TRUE(second.startsWith(QStringLiteral("You selected one of the backup modes")));
}

TEST(BackupForm, AMethodTheSourcesDoNotSuitFallsBack) {
  Fixture f;
  TestEnv::writeFile(f.Dir + "/src/more/Documents/x.txt", "x");
  TBackupForm form;
  f.Open(form);
  form.Dirs->AddDirectory(f.Dir + "/src/more/Documents", false);
  // The fixture's two entries and the one just added. Without the third there would be no clash of
  // names to test.
  ASSERT_EQ(form.Task().DirList.size(), 3u);
  // Two sources end in "Documents": no folder per root directory.
  QString text;
  DialogDriver::OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = DialogDriver::MessageText(Box);
    DialogDriver::CloseBox(Box);
  });
  form.ShowMainPage(mpSettings);
  form.Settings->rbRoot->click();
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("The selected method \"Separated by root directory\"")));
  // Task and page have to fall back together: 0 in the model and rbDrives on the page. Otherwise
  // the page would show a method that the task does not have.
  EXPECT_EQ(form.Task().DestMode, 0);
  EXPECT_TRUE(form.Settings->rbDrives->isChecked());
}

TEST(BackupForm, AnotherPixelDensityScalesTheSizes) {
  TBackupForm form;
  // Copied first, because the call changes these members.
  const int minWidth = form.MinWidth, defHeight = form.DefHeight;
  form.FormAfterMonitorDpiChanged(96, 144);
  EXPECT_EQ(form.MinWidth, minWidth * 3 / 2);
  // From 96 to 144 the factor is 1.5, and the added 1 rounds a half up: a height of 601 gives 1804
  // / 2 = 902, where 1803 / 2 would give 901. The width above is compared without it, which makes
  // no difference for an even number.
  EXPECT_EQ(form.DefHeight, (defHeight * 3 + 1) / 2);
  EXPECT_EQ(form.minimumWidth(), form.MinWidth);
}

TEST(BackupForm, ExecuteRunsTheEditorForTheUser) {
  Fixture f;
  TBackupForm form;
  form.Task().ActTaskName = f.TaskFile;
  // A request for the first page to show, which is used up: after Execute the index is expected to
  // be 0 again.
  form.ShowPageIndex = mpOptions;
  bool interactive = false;
  int page = -1;
  QString help;
  // Execute returns only after the editor is closed, so everything to be seen in the open window
  // is scheduled beforehand and runs in its event loop.
  QTimer::singleShot(100, [&] {
    interactive = form.Interactive();
    page = form.CurrentMainPage();
    // F1 asks for the help page of the shown page; no help is installed
    // here, which the box says.
    DialogDriver::OnNext<TShowMsgDialog>([&help, &form](TShowMsgDialog *Box) {
      help = DialogDriver::MessageText(Box);
      DialogDriver::CloseBox(Box);
      // A modal box blocks the window below it, so the click on bbBack waits until the box is
      // gone. This click closes the editor and lets Execute return.
      QTimer::singleShot(50, form.bbBack, &QPushButton::click);
    });
    QApplication::setActiveWindow(&form);
    Key(form, Qt::Key_F1);
  });
  form.Execute();
  EXPECT_TRUE(interactive);
  EXPECT_FALSE(form.Interactive());
  EXPECT_EQ(page, mpOptions);
  EXPECT_EQ(form.ShowPageIndex, 0);
  EXPECT_EQ(help, QStringLiteral("Help is not available on this system!"));
}
