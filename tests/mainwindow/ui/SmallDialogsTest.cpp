// The small dialogs of the main program: the date selection, the external
// programs, the question before automatic backups, the start screen and
// the list of utility programs.

#include "AppListDlg.h"
#include "DialogDriverHelpers.h"
#include "ExternalViewerDlg.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "NumberEd.h"
#include "SelectDateDlg.h"
#include "ShowMessageDlg.h"
#include "StartBackupDlg.h"
#include "StartScreen.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using namespace DialogDriver;

namespace {

// Checks the small dialogs and the lists behind them, partly on objects built directly and partly
// through the functions that show them modally. For the modal ones a handler is queued with OnNext
// first; it inspects the dialog, changes it and clicks a button. The values come back through
// reference arguments, so the tests compare them after OK and again after Cancel, which must leave
// them alone. Lists and menus are flattened into string lists, so that one comparison covers both
// content and order.
QStringList ItemTexts(const QListWidget *List) {
  QStringList r;
  for (int i = 0; i < List->count(); ++i) r << List->item(i)->text();
  return r;
}

QStringList MenuTexts(const QMenu &Menu) {
  QStringList r;
  // Separators become "-", so a missing, doubled or misplaced one shows up in the comparison.
  for (QAction *a : Menu.actions()) r << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return r;
}

// An executable file in Dir.
QString Program(const QString &Dir, const QString &Name) {
  const QString path = Dir + "/" + Name;
  TestEnv::writeFile(path, "#!/bin/sh\n");
  // The execute bit is added to the permissions the new file already has, since a file that was
  // merely written is not executable.
  QFile(path).setPermissions(QFile::permissions(path) | QFileDevice::ExeOwner);
  return path;
}

}  // namespace

// ---- Date selection ---------------------------------------------------------------------

TEST(SelectDateDialog, RelativeWeeksShowTheirDate) {
  TDateSelection sel;
  // Mode holds both the kind of date and the unit: 0 is a fixed date, 1 counts days and 2 counts
  // weeks. Mode 2 with a count of 3 therefore shows the date 3 * 7 = 21 days back.
  sel.Mode = 2;
  sel.Count = 3;
  sel.Auto = 2;
  // Qt turns an invalid time beside a valid date into midnight, so this is the start of the day.
  sel.Date = QDateTime(QDate(2020, 5, 17), QTime());
  OnNext<TSelectDateDialog>([](TSelectDateDialog *d) {
    EXPECT_EQ(d->pcMode->currentIndex(), 1);
    EXPECT_TRUE(d->rbRelative->isChecked());
    EXPECT_EQ(d->cbTimeUnit->currentText(), "week(s)");
    EXPECT_EQ(d->reCount->toolTip(), "Number of week(s)");
    EXPECT_EQ(d->laDate->text(),
              "< " + QLocale().toString(QDate::currentDate().addDays(-21), QLocale::ShortFormat));
    // Another unit changes the hint and the date at once.
    d->cbTimeUnit->setCurrentIndex(0);
    EXPECT_EQ(d->reCount->toolTip(), "Number of day(s)");
    EXPECT_EQ(d->laDate->text(),
              "< " + QLocale().toString(QDate::currentDate().addDays(-3), QLocale::ShortFormat));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ShowSelectDateDialog(QPoint(-1, -1), "Delete Log files older than", sel));
  // Unit index 0 comes back as mode 1, one higher than the index, because 0 already stands for the
  // fixed date.
  EXPECT_EQ(sel.Mode, 1);
  EXPECT_EQ(sel.Count, 3);
  EXPECT_EQ(sel.Auto, 2);
  // The picker's date comes back as it was (a whole day).
  EXPECT_EQ(sel.Date, QDateTime(QDate(2020, 5, 17), QTime()));
}

TEST(SelectDateDialog, FixedDateCountsHeldToRangeAndCancel) {
  TDateSelection sel;
  sel.Mode = 0;
  sel.Count = 0;
  sel.Date = QDateTime(QDate(2021, 1, 2), QTime(15, 30));
  OnNext<TSelectDateDialog>([](TSelectDateDialog *d) {
    EXPECT_EQ(d->pcMode->currentIndex(), 0);
    EXPECT_TRUE(d->rbFixed->isChecked());
    d->DateTimePicker->setDate(QDate(2022, 6, 7));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ShowSelectDateDialog(QPoint(-1, -1), "Date", sel));
  EXPECT_EQ(sel.Mode, 0);
  EXPECT_EQ(sel.Count, 1);  // a stored 0 shows and comes back as 1
  // The 15:30 of the stored date is gone: the picker returns whole days.
  EXPECT_EQ(sel.Date, QDateTime(QDate(2022, 6, 7), QTime()));

  sel.Mode = 4;
  // A count above the range is cut to its upper end just as the 0 was raised to 1, so 5000 comes
  // back as 999 while the mode stays 4.
  sel.Count = 5000;
  OnNext<TSelectDateDialog>([](TSelectDateDialog *d) { Click(d, "OKBtn"); });
  ASSERT_TRUE(ShowSelectDateDialog(QPoint(-1, -1), "Date", sel));
  EXPECT_EQ(sel.Count, 999);
  EXPECT_EQ(sel.Mode, 4);

  const TDateSelection before = sel;
  OnNext<TSelectDateDialog>([](TSelectDateDialog *d) {
    d->rbFixed->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ShowSelectDateDialog(QPoint(-1, -1), "Date", sel));
  EXPECT_EQ(sel.Mode, before.Mode);
  EXPECT_EQ(sel.Count, before.Count);
  EXPECT_EQ(sel.Date, before.Date);
}

// ---- External programs --------------------------------------------------------------------

TEST(ExternalViewerDialog, WinMergeGetsItsOptionsOthersNone) {
  TExternalViewerDialog d;
  d.edOptions->setText("--old");
  // Choosing a program replaces the options, even text typed by hand such as "--old". The next
  // call clears them again, so that WinMerge's switches are not handed to another program.
  d.SetCompareProgram("/opt/WINMERGE/WinMergeU");
  EXPECT_EQ(d.edOptions->text(), "/e /x /s /u /wl /wr");
  d.SetCompareProgram("/usr/bin/meld");
  EXPECT_EQ(d.edCompare->text(), "/usr/bin/meld");
  EXPECT_EQ(d.edOptions->text(), "");
}

TEST(ExternalViewerDialog, OkTakesTheTextsCancelKeepsThem) {
  QString viewer = "/usr/bin/less", compare, options;
  OnNext<TExternalViewerDialog>([](TExternalViewerDialog *d) {
    EXPECT_EQ(d->edViewer->text(), "/usr/bin/less");
    // An emptied field must come back as an empty text and not as the old path; that is how a
    // viewer is removed.
    d->edViewer->clear();
    d->edCompare->setText("/usr/bin/kdiff3");
    d->edOptions->setText("--auto");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ShowExternalViewerDialog(viewer, compare, options));
  EXPECT_EQ(viewer, "");
  EXPECT_EQ(compare, "/usr/bin/kdiff3");
  EXPECT_EQ(options, "--auto");
  OnNext<TExternalViewerDialog>([](TExternalViewerDialog *d) {
    d->edCompare->setText("changed");
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ShowExternalViewerDialog(viewer, compare, options));
  EXPECT_EQ(compare, "/usr/bin/kdiff3");
}

// ---- Backup then standby ------------------------------------------------------------------

TEST(StartBackupDialog, PlacedAboveLeftOfTheMouseAndInsideTheWorkArea) {
  const QRect work(0, 0, 1280, 800);
  // The window's lower right corner lies 20 pixels left of and above the mouse: 1200 - 250 - 20 =
  // 930 and 780 - 200 - 20 = 560. For the mouse at (5, 5) the same sum gives -265 and -215, and
  // both are raised to 10.
  EXPECT_EQ(TStartBackupDialog::PlaceFor(QPoint(1200, 780), QSize(250, 200), work),
            QPoint(930, 560));
  // Near the top-left corner it stays 10 pixels inside.
  EXPECT_EQ(TStartBackupDialog::PlaceFor(QPoint(5, 5), QSize(250, 200), work), QPoint(10, 10));
}

TEST(StartBackupDialog, AnswersAndTheWindowButton) {
  // Each button ends the dialog with its own result code, and the caller tells the four choices
  // apart by that code alone.
  const struct {
    const char *button;
    int result;
  } cases[] = {
      {"bbBackup", mrOk}, {"bbStandby", mrYes}, {"bbHibernate", mrNo}, {"bbCancel", mrCancel}};
  for (const auto &c : cases) {
    OnNext<TStartBackupDialog>([&c](TStartBackupDialog *d) {
      EXPECT_EQ(d->windowTitle(), "Backup task: Documents");
      EXPECT_EQ(d->bbStandby->text(), "Perform backup,\nthen standby");
      Click(d, c.button);
    });
    EXPECT_EQ(ShowStartImmDialog(QPoint(400, 400), "Documents"), c.result) << c.button;
  }
  // Closing the window without choosing a button counts as Cancel, so no backup or standby follows
  // from it.
  OnNext<TStartBackupDialog>([](TStartBackupDialog *d) { d->close(); });
  EXPECT_EQ(ShowStartImmDialog(QPoint(400, 400), "Documents"), mrCancel);
}

// ---- Start screen ---------------------------------------------------------------------------

TEST(StartScreen, ShowsTheLogoFirstAndTheTextsAMomentLater) {
  TStartScreen screen;
  screen.ShowMsg("Corvane (Version 6.4)", "(c) The Corvane authors", "Starting Corvane");
  EXPECT_TRUE(screen.isVisible());
  // This must be checked right after ShowMsg, before events are processed; the wait below runs the
  // event loop, and the texts appear during it.
  EXPECT_FALSE(screen.paHint->isVisible());
  EXPECT_FALSE(screen.imgLogo->pixmap().isNull());
  QTRY_VERIFY_WITH_TIMEOUT(screen.paHint->isVisible(), 2000);
  EXPECT_EQ(screen.paHint->text(), "Starting Corvane");
  EXPECT_EQ(screen.paVers->text(), "Corvane (Version 6.4)");
}

// ---- Utility programs -----------------------------------------------------------------------

TEST(AppList, LoadsPresentProgramsWithoutGapsAndBindsTheMenu) {
  const QString dir = TestEnv::makeTempDir("apps");
  const QString editor = Program(dir, "editor"), shell = Program(dir, "shell");
  const QString ini = dir + "/Corvane.ini";
  // Count=4 covers the keys App00 to App03. App01 is absent, the program of App03 does not exist
  // and App04 lies beyond the count, which leaves Editor and Shell.
  TestEnv::writeFile(ini,
                     ("[Utilities]\nCount=4\nApp00=Editor|" + editor + "\nApp02=Shell|" + shell +
                      "\nApp03=Missing|" + dir + "/none\nApp04=Beyond the count|" + editor + "\n")
                         .toUtf8());
  TAppList list;
  ASSERT_TRUE(list.LoadFromIni(ini, "Utilities"));
  ASSERT_EQ(list.Count(), 2);  // the key of index 1 is missing, index 3's program too
  EXPECT_EQ(list.Captions(0), "Editor");
  // Shell was stored as App02 but moves up to index 1, so an index in the list need not match the
  // number in the file.
  EXPECT_EQ(list.Apps(1), shell);

  {
    TMemIniFile out(dir + "/saved.ini");
    list.SaveToIni(out, "Utilities");
    EXPECT_EQ(out.ReadInteger("Utilities", "Count", 0), 2);
    // Saving numbers the entries anew from 00, so the gap of the loaded file is not written back.
    EXPECT_EQ(out.ReadString("Utilities", "App01", ""), "Shell|" + shell);
  }

  // A value without "|" names no program.
  TestEnv::writeFile(ini, "[Utilities]\nCount=1\nApp00=Editor\n");
  // Loading replaces the list: the two entries from before are gone even though the file yields
  // none.
  list.LoadFromIni(ini, "Utilities");
  EXPECT_EQ(list.Count(), 0);

  QMenu menu;
  menu.addAction("Utilities");
  list.SetMenu(&menu);
  EXPECT_EQ(MenuTexts(menu), (QStringList{"Utilities", "-"}));  // the separator stays
  list.AddApp("Editor", editor);
  list.AddApp("Shell", shell);
  list.UpdateMenu();
  // The second call proves that the entries are rebuilt and not appended again.
  list.UpdateMenu();
  EXPECT_EQ(MenuTexts(menu), (QStringList{"Utilities", "-", "Editor", "Shell"}));
  QString started;
  list.OnAppMenuClick = [&](QAction *, const QString &App) { started = App; };
  // Position 3 is Shell: "Utilities" is 0, the separator 1 and Editor 2. Its object name carries
  // the index in the list, 1, and not the position in the menu.
  menu.actions().at(3)->trigger();
  EXPECT_EQ(menu.actions().at(3)->objectName(), "miApp01");
  EXPECT_EQ(started, shell);
}

TEST(AppListDialog, EditsACopyThatOkTakesOver) {
  const QString dir = TestEnv::makeTempDir("apps");
  TAppList list;
  list.AddApp("One", Program(dir, "one"));
  list.AddApp("Two", Program(dir, "two"));
  list.AddApp("Three", Program(dir, "three"));
  const QString four = Program(dir, "four");

  // Cancel after several changes leaves the list as it was.
  OnNext<TAppListDialog>([&](TAppListDialog *d) {
    // The two callbacks stand in for the file chooser and the question for a description;
    // returning true without touching the text accepts the proposed one.
    d->AskProgram = [&](const QString &, const QString &) { return four; };
    d->AskDescription = [](QWidget *, const QString &, QString &) { return true; };
    Click(d, "btnAdd");
    Click(d, "UpBtn");
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(EditAppList(QPoint(-1, -1), "Edit list of utility programs", dir, list));
  EXPECT_EQ(list.Count(), 3);

  OnNext<TAppListDialog>([&](TAppListDialog *d) {
    d->AskProgram = [&](const QString &, const QString &) { return four; };
    d->AskDescription = [](QWidget *, const QString &File, QString &Desc) {
      EXPECT_EQ(Desc, QFileInfo(File).completeBaseName());  // proposed
      // The text is passed in and out: it arrives as the file's base name, "four", and what is
      // left in it becomes the caption.
      Desc = "Four";
      return true;
    };
    Click(d, "btnAdd");
    EXPECT_EQ(ItemTexts(d->lbxStringList), (QStringList{"One", "Two", "Three", "Four"}));
    EXPECT_EQ(d->lbxStringList->currentRow(), 3);
    EXPECT_EQ(d->edAppPath->text(), four);
    // The new entry is still selected, so it is the one that moves, changing places with Three.
    Click(d, "UpBtn");
    EXPECT_EQ(ItemTexts(d->lbxStringList), (QStringList{"One", "Two", "Four", "Three"}));
    // Removing the last entry selects the new last one.
    d->lbxStringList->setCurrentRow(3);
    // The question opens inside the click on the delete button, so its answer is queued first.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *b) {
      EXPECT_EQ(MessageText(b), "Remove application: \"Three\"?");
      Answer(b, "&Yes");
    });
    Click(d, "btnDelete");
    EXPECT_EQ(ItemTexts(d->lbxStringList), (QStringList{"One", "Two", "Four"}));
    EXPECT_EQ(d->lbxStringList->currentRow(), 2);
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(EditAppList(QPoint(-1, -1), "Edit list of utility programs", dir, list));
  EXPECT_EQ(list.Count(), 3);
  // One entry was added and one removed, so the count is 3 as before; only the caption and path
  // show that the copy was taken over.
  EXPECT_EQ(list.Captions(2), "Four");
  EXPECT_EQ(list.Apps(2), four);
}
