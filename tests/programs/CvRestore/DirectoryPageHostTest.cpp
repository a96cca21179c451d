// The directory and schedule pages in the main window (offscreen): the
// restore button runs their restores with the window's run, the summary
// comes through the window, and the pages' settings are written with the
// window's.
#include "DirectoryPage.h"
#include "DirectoryPageHost.h"
#include "RestoreMainWindow.h"
#include "SchedulePage.h"
#include "TestEnv.h"

#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The main window on its own temporary directory, with the dialogs replaced by handlers that log
// to Messages, so a restore runs through without a user. The handlers hold this, so a fixture must
// stay where it was constructed.
struct HostFixture {
  HostFixture() {
    Dir = TestEnv::makeTempDir("win");
    Out = Dir + "/out";
    Paths.SettingsDir = Dir + "/settings/";
    Paths.UserPath = Dir;
    W = std::make_unique<RestoreMainWindow>(QStringList(), Paths);
    W->Ui.Error = [this](const QString &Text) { Messages << "error: " + Text; };
    W->Ui.Confirm = [this](const QString &Text) {
      Messages << "confirm: " + Text;
      return true;
    };
    W->Ui.Summary = [this](const QString &Text, bool Errors, const QStringList &, bool) {
      Messages << (Errors ? "errors: " : "ok: ") + Text;
      return false;
    };
    W->Ui.ShowLog = [](const QString &) {};
    Pages = HostDirectoryPages(*W);
    W->cbTarget->setEditText(Out);
  }
  // Sets the source, the page's radio button and the page itself before the click. Page 1 is the
  // whole directory; another number checks the schedule button.
  void Restore(const QString &Source, int Page) {
    W->edFolder->setEditText(Source);
    (Page == 1 ? W->rbDirs : W->rbSched)->setChecked(true);
    W->SelectSourcePage(Page);
    W->RestoreClicked();
  }

  QString Dir, Out;
  TRestorePaths Paths;
  std::unique_ptr<RestoreMainWindow> W;
  TDirectoryPages Pages;
  QStringList Messages;
};

}  // namespace

TEST(DirectoryPageHost, TheRestoreButtonRunsBothPages) {
  HostFixture f;
  const QString src = f.Dir + "/backup";
  TestEnv::writeFile(src + "/a.txt", "a");
  TestEnv::writeFile(src + "/sub/b.txt", "b");
  f.Restore(src, 1);
  EXPECT_EQ(TestEnv::readFile(f.Out + "/sub/b.txt"), "b");
  EXPECT_EQ(f.Messages, QStringList({"confirm: Destination directory not found - create?",
                                     "ok: 2 of 2 files restored"}));

  f.Messages.clear();
  const QString sched = f.Dir + "/schedule";
  TestEnv::writeFile(sched + "/Bu1/c.txt", "c");
  // c.txt was written a moment ago, so the restore day has to be today for it to count.
  f.Pages.Schedule->dtpRest->setDate(QDate::currentDate());
  f.Restore(sched, 2);
  EXPECT_EQ(TestEnv::readFile(f.Out + "/c.txt"), "c");
  // Stops the test here if the count is wrong, since the lines below index into the list. The
  // first run left files in Out, hence the "not empty" question.
  ASSERT_EQ(f.Messages.size(), 3);
  EXPECT_EQ(f.Messages[0], "confirm: Destination directory not empty - start restore anyway?");
  EXPECT_TRUE(f.Messages[2].startsWith("ok: 1 of 1 files restored ("))
      << f.Messages[2].toStdString();

  // A folder inside a zip archive hides the folder-only options.
  f.W->edFolder->setEditText(f.Dir + "/x.zip/docs");
  // isHidden tells the widget's own state; isVisible would be false for any child of a window that
  // is not shown.
  EXPECT_TRUE(f.Pages.Directory->gbBakFiles->isHidden());
}

TEST(DirectoryPageHost, SettingsAreWrittenWithTheWindow) {
  HostFixture f;
  f.Pages.Directory->SetBakMode(bmExclude);
  f.Pages.Schedule->edDriveId->setText("DrvX");
  f.W->SaveSettings();
  TMemIniFile ini(f.Paths.SettingsDir + "CvRestore.ini");
  EXPECT_EQ(ini.ReadInteger("Config", "BakCopies", -1), int(bmExclude));
  // The empty default makes a key that was not written fail the comparison.
  EXPECT_EQ(ini.ReadString("Config", "DriveID", ""), "DrvX");
}

TEST(DirectoryPageHost, AZipPlaceOnTheSchedulePageSwitchesToWholeDirectory) {
  HostFixture f;
  f.W->rbSched->setChecked(true);
  f.W->SelectSourcePage(2);
  f.W->edFolder->setEditText(f.Dir + "/x.zip/docs");
  // Qt emits editingFinished on Return or loss of focus, not when the text is set by code, so the
  // test emits it.
  emit f.W->edFolder->lineEdit()->editingFinished();
  EXPECT_TRUE(f.W->rbDirs->isChecked());
  EXPECT_EQ(RestoreHelpTopic(true), "cv-restore.html#zip");
  EXPECT_EQ(RestoreHelpTopic(false), "cv-restore.html#cvrest");
}
