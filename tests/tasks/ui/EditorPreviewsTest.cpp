// The editor's previews of what a task selects and would back up, and the
// pop-up menu of the destination panel.

#include "EditorTestHelpers.h"

#include "BackupDescriptions.h"
#include "DestinationPanel.h"
#include "DialogDriverHelpers.h"
#include "DirectoriesPage.h"
#include "FilesPage.h"
#include "IconButtons.h"
#include "OtherOptionsPage.h"
#include "PreviewDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

using namespace DialogDriver;

namespace {

struct Shown {
  QString Title, Base, Hint;
  bool DirChoice = false;
  int DirButton = -1;
};

// What the next preview shows; it is closed.
void ReadPreview(Shown *S) {
  OnNext<TShowFilePreview>([S](TShowFilePreview *d) {
    S->Title = d->windowTitle();
    S->Base = d->lblBase->toolTip();
    S->Hint = d->lblHint1->text();
    S->DirChoice = d->rgDirs->isVisible();
    S->DirButton = d->rgDirsButtons->checkedId();
    Click(d, "OKBtn");
  });
}

}  // namespace

TEST(EditorPreviews, EntryViewsShowWhatTheEntrySelects) {
  EditorFixture f;
  TBackupForm form;
  f.Open(form);
  form.Dirs->SelectRow(0);
  const QString docs = f.Dir + QStringLiteral("/src/Documents");

  Shown s;
  ReadPreview(&s);
  form.Dirs->tsFiles->PreviewBtn->click();
  EXPECT_EQ(s.Title, QStringLiteral("Preview of backup selection"));
  EXPECT_EQ(s.Base, docs);
  EXPECT_EQ(s.Hint, DirCountText(2, 3));
  EXPECT_TRUE(s.DirChoice);
  EXPECT_EQ(s.DirButton, 1);  // "Only selected"

  // "*.txt" left out by the name filter: the excluded view lists both.
  TExtensionList &entry = form.Task().DirList[0];
  entry.FFilter.SetMode(fmExclude);
  entry.FFilter.SetFilter(QStringLiteral("b.txt"));
  ReadPreview(&s);
  form.pmiExludePreview->trigger();
  EXPECT_EQ(s.Title, QStringLiteral("Preview of excluded files"));
  EXPECT_EQ(s.Hint, DirCountText(1, 2));
  ReadPreview(&s);
  form.itmPreview2->trigger();
  EXPECT_EQ(s.Hint, DirCountText(1, 1));

  // Zip archives without "Use": what the backup copies is what the entry
  // selects, shown from the directories that hold files.
  form.Task().DestMode = 4;
  form.Task().UseArch = false;
  emit form.Dirs->pmFolder->aboutToShow();
  EXPECT_TRUE(form.pmiBackupPreview->isVisible());
  ReadPreview(&s);
  // The window's keys need it active again after the dialogs.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  Key(form, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(s.Title, QStringLiteral("Preview of files to be backed up"));
  EXPECT_EQ(s.Hint, DirCountText(1, 1));
  EXPECT_EQ(s.DirButton, 2);  // "Only not empty"
  ReadPreview(&s);
  form.pmiNoBackupPreview->trigger();
  EXPECT_EQ(s.Title, QStringLiteral("Preview of files not to be backed up"));
  EXPECT_EQ(s.Hint, DirCountText(1, 2));

  // Separate files that do not go by the archive bit: no backup views.
  form.Task().DestMode = 0;
  emit form.Dirs->pmFolder->aboutToShow();
  EXPECT_FALSE(form.pmiBackupPreview->isVisible());
  EXPECT_FALSE(form.pmiNoBackupPreview->isVisible());
}

TEST(EditorPreviews, TaskViewListsTheCheckedEntriesOnly) {
  EditorFixture f;
  TBackupForm form;
  f.Open(form);
  Shown s;
  ReadPreview(&s);
  form.pmiBackupInfoClick();
  EXPECT_EQ(s.Base, QStringLiteral("All selected directories"));
  EXPECT_EQ(s.Hint, DirCountText(3, 6));
  EXPECT_FALSE(s.DirChoice);

  form.Task().DirList[1].Selected = false;
  ReadPreview(&s);
  form.pmiBackupInfoClick();
  EXPECT_EQ(s.Hint, DirCountText(2, 3));
}

TEST(EditorPreviews, DestinationMenuOpensTheOptionPages) {
  EditorFixture f;
  TBackupForm form;
  f.Open(form);
  form.pmiLogfileItem->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpOptions);
  EXPECT_EQ(form.Options->lbOptions->currentRow(), int(opLogSettings));
  form.ShowMainPage(mpDirectories);
  form.pmiTaskDesc->trigger();
  EXPECT_EQ(form.CurrentMainPage(), mpOptions);
  EXPECT_EQ(form.Options->lbOptions->currentRow(), int(opDescription));
}
