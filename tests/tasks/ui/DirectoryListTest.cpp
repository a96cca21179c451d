// The directory list of the editor: entries added, ordered, sorted,
// replaced, disabled and removed (with their backup when asked), rows shown
// on a click, and counting beside the window with Cancel.

#include "BackupForm.h"

#include "BackgroundWork.h"
#include "BackupDescriptions.h"
#include "BackupTaskFile.h"
#include "ConfirmDelDirDlg.h"
#include "CvUtils.h"
#include "DirectoriesPage.h"
#include "EntryBackup.h"
#include "IconButtons.h"
#include "PlaceholderDirDlg.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "SubDirsPage.h"
#include "TaskEditorHost.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"

#include "DialogDriverHelpers.h"
#include "EditorTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>

#include <utility>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

using DialogDriver::Click;

QStringList Names(const TBackupForm &Form) {
  QStringList out;
  for (const TExtensionList &e : Form.Task().DirList) out << QDir(e.SPath).dirName();
  return out;
}

// A program whose engine deletes backups: here a plain recursive delete
// that counts the files.
class DeletingHost : public TTaskEditorHost {
 public:
  bool CanDeleteEntryBackups() const override { return true; }
  bool DeleteEntryBackup(const QString &Dir, qint32 &Count, QString &) override {
    Deleted << Dir;
    Count = 0;
    QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++Count;
    }
    return QDir(Dir).removeRecursively();
  }
  TFtpDeletion DeleteFtpEntryBackup(TBackupForm &, const QString &ServerDir,
                                    const QString &BackupDir, qint32 &Count,
                                    QString &Failed) override {
    Deleted << ServerDir + QLatin1Char('|') + BackupDir;
    Count = 0;
    Failed = BackupDir;
    return FtpAnswer;
  }
  QStringList Deleted;
  TFtpDeletion FtpAnswer = fdNoDirectory;
};

// The next folder dialog of a replacement gets Dir.
void ReplaceWith(const QString &Dir, QString *Caption = nullptr) {
  DialogDriver::OnNext<PlaceholderDirDialog>([=](PlaceholderDirDialog *d) {
    if (Caption) *Caption = d->laHint->text();
    d->edFolder->setText(Dir);
    Click(d, "OKBtn");
  });
}

// Counts how often a widget is shown.
class ShowCounter : public QObject {
 public:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Show) ++Count;
    return false;
  }
  int Count = 0;
};

}  // namespace

TEST(DirectoryList, EntriesAreOrderedSortedAndRemoved) {
  EditorFixture f;
  TestEnv::writeFile(f.Dir + "/src/Alpha/x.txt", "x");
  TestEnv::writeFile(f.Dir + "/src/Beta/y.txt", "y");
  TBackupForm form;
  f.Open(form);
  TDirectoriesPage &dirs = *form.Dirs;
  dirs.SelectRow(0);
  ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Alpha", false), 1);
  EXPECT_EQ(Names(form), QStringList({"Documents", "Alpha", "Music"}));
  EXPECT_EQ(dirs.SelectedRow(), 1);
  EXPECT_EQ(form.Task().DirList[1].ICount, 1);

  // Up and down move the selected entry with its row.
  dirs.UpBtn->Click();
  EXPECT_EQ(Names(form), QStringList({"Alpha", "Documents", "Music"}));
  EXPECT_EQ(dirs.SelectedRow(), 0);
  EXPECT_TRUE(dirs.SelectedDirBox->item(0)->text().startsWith(f.Dir + "/src/Alpha"));
  // The first row up: nothing moves.
  dirs.UpBtn->Click();
  EXPECT_EQ(Names(form), QStringList({"Alpha", "Documents", "Music"}));
  dirs.SelectRow(1);
  dirs.DownBtn->Click();
  EXPECT_EQ(Names(form), QStringList({"Alpha", "Music", "Documents"}));
  EXPECT_EQ(dirs.SelectedRow(), 2);
  dirs.DownBtn->Click();
  EXPECT_EQ(dirs.SelectedRow(), 2);

  // Sorting sorts the entries and keeps the selected one; new entries find
  // their place; switching it off keeps the order.
  dirs.SortBtn->Click();
  EXPECT_TRUE(dirs.SortDirs());
  EXPECT_EQ(Names(form), QStringList({"Alpha", "Documents", "Music"}));
  EXPECT_EQ(dirs.SelectedRow(), 1);
  ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Beta", false), 1);
  EXPECT_EQ(Names(form), QStringList({"Alpha", "Beta", "Documents", "Music"}));
  dirs.UpBtn->Click();
  EXPECT_FALSE(dirs.SortDirs());
  EXPECT_EQ(Names(form), QStringList({"Beta", "Alpha", "Documents", "Music"}));
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  ASSERT_TRUE(form.SaveTask());
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
  ASSERT_EQ(back.DirList.size(), 4u);
  EXPECT_EQ(back.DirList[0].SPath, f.Dir + "/src/Beta");

  // Without an engine removing asks the plain question; "No" keeps it.
  dirs.SelectRow(3);
  QString question;
  AnswerNext(QStringLiteral("&No"), &question);
  dirs.RemBtn->Click();
  EXPECT_EQ(question, QStringLiteral("Remove selected directory from task?"));
  EXPECT_EQ(form.Task().DirList.size(), 4u);
  AnswerNext(QStringLiteral("&Yes"));
  dirs.RemBtn->Click();
  EXPECT_EQ(Names(form), QStringList({"Beta", "Alpha", "Documents"}));
  // The row before it takes its place.
  EXPECT_EQ(dirs.SelectedRow(), 2);
  EXPECT_EQ(dirs.ShownRow(), 2);

  // A folder inside an entry asks first.
  AnswerNext(QStringLiteral("&No"), &question);
  EXPECT_EQ(dirs.AddDirectory(f.Dir + "/src/Documents/sub", false), -1);
  EXPECT_EQ(question, "Overlapping directories:\n" + f.Dir +
                          "/src/Documents/sub\noverlaps existing entry 3:\n" + f.Dir +
                          "/src/Documents\n=> Add directory anyway?");
  EXPECT_EQ(form.Task().DirList.size(), 3u);
}

TEST(DirectoryList, MissingFoldersAreReplacedDisabledOrRemoved) {
  EditorFixture f;
  TestEnv::writeFile(f.Dir + "/new/Music/d.mp3", "dddd");
  TBackupForm form;
  f.Open(form);
  TDirectoriesPage &dirs = *form.Dirs;
  ASSERT_TRUE(QDir().rename(f.Dir + "/src/Music", f.Dir + "/src/Music.gone"));
  dirs.UpdateDirAvailability();
  ASSERT_FALSE(form.Task().DirList[1].IsAvailable);
  EXPECT_TRUE(dirs.pmiReplace->isEnabled());
  EXPECT_TRUE(dirs.pmiReplDir->isEnabled());
  EXPECT_TRUE(dirs.pmiRemove->isEnabled());

  // Clicking the missing row goes back to the row shown before.
  dirs.SelectedDirBox->setCurrentRow(0);
  QApplication::processEvents();
  dirs.SelectedDirBox->setCurrentRow(1);
  QApplication::processEvents();
  EXPECT_EQ(dirs.SelectedRow(), 0);

  // A replacement that does not exist puts the old path back.
  QString caption, error;
  DialogDriver::OnNext<PlaceholderDirDialog>([&](PlaceholderDirDialog *d) {
    caption = d->laHint->text();
    d->edFolder->setText(f.Dir + "/nowhere");
    CloseNext(&error);
    Click(d, "OKBtn");
  });
  dirs.pmiReplDir->trigger();
  EXPECT_EQ(caption, "Replacement for " + f.Dir + "/src/Music");
  EXPECT_EQ(error, "Directory \"" + f.Dir + "/nowhere\" not found!");
  EXPECT_EQ(form.Task().DirList[1].SPath, f.Dir + "/src/Music");
  EXPECT_FALSE(form.Task().DirList[1].IsAvailable);

  // One that exists takes the entry's place, counted and checked.
  form.Task().DirList[1].Selected = false;
  ReplaceWith(f.Dir + "/new/Music");
  dirs.pmiReplDir->trigger();
  const TExtensionList &music = form.Task().DirList[1];
  EXPECT_EQ(music.SPath, f.Dir + "/new/Music");
  EXPECT_TRUE(music.IsAvailable);
  EXPECT_TRUE(music.Selected);
  EXPECT_EQ(music.ICount, 1);
  EXPECT_EQ(music.IBytes, 4);
  EXPECT_FALSE(dirs.pmiReplDir->isEnabled());

  // Disable and remove what is missing.
  TestEnv::writeFile(f.Dir + "/src/Third/t.txt", "t");
  dirs.SelectRow(1);
  ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Third", false), 2);
  QDir(f.Dir + "/src/Third").removeRecursively();
  dirs.UpdateDirAvailability();
  dirs.pmiDisable->trigger();
  EXPECT_FALSE(form.Task().DirList[2].Selected);
  EXPECT_EQ(dirs.SelectedDirBox->item(2)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(form.Task().DirList[0].Selected);
  dirs.pmiRemove->trigger();
  EXPECT_EQ(Names(form), QStringList({"Documents", "Music"}));
  EXPECT_FALSE(dirs.pmiRemove->isEnabled());
}

TEST(DirectoryList, RemovingAnEntryCanDeleteItsBackup) {
  EditorFixture f;
  DeletingHost host;
  TBackupForm form(&host);
  f.Open(form);
  TDirectoriesPage &dirs = *form.Dirs;
  TBackupTaskModel &task = form.Task();
  const QString dest = f.Dir + "/dest";
  const QString backup = EntryBackupDir(task, task.DirList[1], dest);
  TestEnv::writeFile(backup + "/c.mp3", "ccc");
  TestEnv::writeFile(backup + "/deep/x.mp3", "x");
  TestEnv::writeFile(dest + "/other/keep.txt", "k");

  // "No" keeps the entry.
  dirs.SelectRow(1);
  DialogDriver::OnNext<TConfirmDelDirDialog>(
      [](TConfirmDelDirDialog *d) { Click(d, "CancelBtn"); });
  dirs.RemBtn->Click();
  EXPECT_EQ(task.DirList.size(), 2u);

  // "Yes" with the box: the backup goes, and the entry.
  QString shownSource, shownBackup, info;
  DialogDriver::OnNext<TConfirmDelDirDialog>([&](TConfirmDelDirDialog *d) {
    shownSource = d->laSDir->toolTip();
    shownBackup = d->laDDir->toolTip();
    d->cbConfirm->click();
    CloseNext(&info);
    Click(d, "OKBtn");
  });
  dirs.RemBtn->Click();
  EXPECT_EQ(shownSource, f.Dir + "/src/Music");
  EXPECT_EQ(shownBackup, backup);
  EXPECT_EQ(host.Deleted, QStringList({backup}));
  EXPECT_EQ(info, "Directory was deleted: \"" + backup + "\"\n2 files deleted");
  EXPECT_FALSE(QFileInfo::exists(backup));
  EXPECT_TRUE(QFileInfo::exists(dest + "/other/keep.txt"));
  EXPECT_EQ(Names(form), QStringList({"Documents"}));

  // "Yes" without the box removes the entry only.
  dirs.SelectRow(0);
  form.Task().DestMode = 2;  // every entry into the destination itself
  TestEnv::writeFile(f.Dir + "/src/Music/c.mp3", "ccc");
  ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Music", false), 1);
  DialogDriver::OnNext<TConfirmDelDirDialog>([](TConfirmDelDirDialog *d) { Click(d, "OKBtn"); });
  dirs.RemBtn->Click();
  EXPECT_EQ(Names(form), QStringList({"Documents"}));
  EXPECT_EQ(host.Deleted.size(), 1);

  // One folder for all entries: its "backup" is the whole destination,
  // which is never deleted; the entry goes all the same.
  dirs.SelectRow(0);
  QString error;
  DialogDriver::OnNext<TConfirmDelDirDialog>([&](TConfirmDelDirDialog *d) {
    shownBackup = d->laDDir->toolTip();
    d->cbConfirm->click();
    CloseNext(&error);
    Click(d, "OKBtn");
  });
  dirs.RemBtn->Click();
  EXPECT_EQ(shownBackup, dest + "/");
  EXPECT_EQ(error, "The directory \"" + dest + "\" is or holds the destination \"" + dest +
                       "\" of the task: it is not deleted as a whole");
  EXPECT_EQ(host.Deleted.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(dest + "/other/keep.txt"));
  EXPECT_TRUE(task.DirList.empty());

  // On an FTP server the backup lies below the task's server directory.
  task.DestMode = 1;
  task.FtpPar.Host = QStringLiteral("ftp.example.org");
  task.FtpPar.Username = QStringLiteral("backup");
  task.FtpPar.Directory = QStringLiteral("/backups");
  const QString ftpBackup = QStringLiteral("/backups") + f.Dir + "/src/Music";
  for (const auto &[answer, message] :
       {std::pair{TTaskEditorHost::fdNoDirectory,
                  "Could not change to directory: \"" + ftpBackup + "\""},
        std::pair{TTaskEditorHost::fdNoConnection,
                  QStringLiteral("Connection to FTP server failed")},
        std::pair{TTaskEditorHost::fdDeleted,
                  "Directory was deleted: \"" + ftpBackup + "\"\nNo files deleted"}}) {
    host.FtpAnswer = answer;
    ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Music", false), 0);
    task.BuFtp = true;
    dirs.SelectRow(0);
    QString shown;
    DialogDriver::OnNext<TConfirmDelDirDialog>([&](TConfirmDelDirDialog *d) {
      d->cbConfirm->click();
      CloseNext(&shown);
      Click(d, "OKBtn");
    });
    dirs.RemBtn->Click();
    EXPECT_EQ(shown, message);
    EXPECT_EQ(host.Deleted.last(), "/backups|" + ftpBackup);
    EXPECT_TRUE(task.DirList.empty());
  }
  task.BuFtp = false;

  // Zip archives hold nothing of one entry alone: only the plain question.
  ASSERT_EQ(dirs.AddDirectory(f.Dir + "/src/Music", false), 0);
  task.DestMode = 4;
  AnswerNext(QStringLiteral("&Yes"));
  dirs.RemBtn->Click();
  EXPECT_TRUE(task.DirList.empty());
  EXPECT_EQ(task.EditStatus, esChanged);
}

TEST(DirectoryList, AClickShowsTheEntryOnceTheClickIsOver) {
  EditorFixture f;
  TBackupForm form;
  f.Open(form);
  TDirectoriesPage &dirs = *form.Dirs;
  dirs.SelectedDirBox->setCurrentRow(0);
  QApplication::processEvents();
  dirs.SelectedDirBox->setCurrentRow(1);
  // The handler has returned; the entry is shown when events run.
  EXPECT_EQ(dirs.ShownRow(), 0);
  QTRY_COMPARE(dirs.ShownRow(), 1);
  ASSERT_NE(dirs.tsSubDirs->DirTreeView->topLevelItem(0), nullptr);
  EXPECT_EQ(dirs.tsSubDirs->DirTreeView->topLevelItem(0)->text(0), f.Dir + "/src/Music");
  EXPECT_EQ(form.LastIndex, 1);
  EXPECT_EQ(dirs.tsSubDirs->lblDirTotal->text(), DirCountText(1, 3));
}

TEST(DirectoryList, LongWorkRunsBesideTheWindowAndCanBeCancelled) {
  TBackupForm form;
  form.SetInteractive(true);
  form.show();
  TStatusWindow *status = StatusWindow();
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(20);
  bool ownerDisabled = false, sawStop = false;
  QString shownStatus;
  // Once the window shows, it carries the worker's lines; Cancel ends the
  // work.
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (!status->isVisible() || shownStatus.isEmpty()) {
      if (status->isVisible()) shownStatus = status->StatusLabel->text();
      return;
    }
    ownerDisabled = !form.isEnabled();
    press.stop();
    status->btnCancel->click();
  });
  press.start(20);
  QElapsedTimer clock;
  clock.start();
  RunWithStatus(&form, true, QStringLiteral("Corvane - Test"), QString(), true,
                [&](TProgressSink &Progress) {
                  Progress.WriteStatus(1, QStringLiteral("/some/folder"));
                  while (!Progress.Stopped() && clock.elapsed() < 10000) QThread::msleep(5);
                  sawStop = Progress.Stopped();
                });
  EXPECT_TRUE(sawStop);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_GT(ticks, 5);  // the window's events ran meanwhile
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(shownStatus.contains(QStringLiteral("/some/folder")));
  EXPECT_FALSE(status->isVisible());
  EXPECT_TRUE(form.isEnabled());

  // Short work shows no window at all.
  ShowCounter shows;
  status->installEventFilter(&shows);
  RunWithStatus(&form, true, QStringLiteral("Corvane - Test"), QString(), true,
                [](TProgressSink &) {});
  status->removeEventFilter(&shows);
  EXPECT_EQ(shows.Count, 0);
  EXPECT_FALSE(status->isVisible());
}

// The control that had the focus in the owner's window has it again after
// the work, also while another window is the active one (a loaded machine,
// the user in another program): disabling the owner took it.
TEST(DirectoryList, TheFocusComesBackWhileAnotherWindowIsActive) {
  QWidget owner;
  auto *edit = new QLineEdit(&owner);
  new QLineEdit(&owner);
  owner.show();
  edit->setFocus();
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_EQ(owner.focusWidget(), edit);
  RunWithStatus(&owner, false, QStringLiteral("Corvane - Test"), QString(), false,
                [](TProgressSink &) {});
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(owner.focusWidget(), edit);
}

TEST(DirectoryList, ThePlacesOfTheDesktopLeadTheFolderTree) {
  EditorFixture f;
  QDir().mkpath(QDir::homePath() + "/Documents");
  QDir().mkpath(QDir::homePath() + "/Music");
  TBackupForm form;
  f.Open(form);
  TToolsPanel &tools = *form.Tools;
  QStringList places;
  for (int i = 0; i < tools.cbPlaces->count(); ++i) places << tools.cbPlaces->itemText(i);
  EXPECT_EQ(places.first(), QStringLiteral("Home"));
  EXPECT_TRUE(places.contains(QStringLiteral("Documents")));
  EXPECT_TRUE(places.contains(QStringLiteral("Music")));
  EXPECT_EQ(places.last(), QStringLiteral("File system"));
  // A place chosen: the tree stands on it and it can be added at once.
  const int music = tools.cbPlaces->findText(QStringLiteral("Music"));
  tools.cbPlaces->setCurrentIndex(music);
  emit tools.cbPlaces->activated(music);
  EXPECT_EQ(tools.edFolder->text(), QDir::homePath() + "/Music");
  const size_t before = form.Task().DirList.size();
  tools.AddBtnClick();
  ASSERT_EQ(form.Task().DirList.size(), before + 1);
  EXPECT_EQ(form.Task().DirList[size_t(form.Dirs->SelectedRow())].SPath,
            QDir::homePath() + "/Music");
}
