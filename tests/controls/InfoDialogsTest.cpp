/*
 * Runs the information box, the string list window and the time comparison dialog, and checks what
 * they show, where they appear and what they give back. The modal ones are driven by a handler
 * queued with OnNext, which must close the dialog, or the call that opened it would not return.
 * The list window opened by OpenListWindow is different: it does not block, is one shared object
 * reached through ListWindow(), and lives on between tests. Its tests therefore depend on the
 * order in which they run.
 */
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "InfoDlg.h"
#include "IconButtons.h"
#include "ListSelectDlg.h"
#include "NumberEd.h"
#include "ShowStringList.h"
#include "TimeCompareDlg.h"
#include "WinUtils.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

using namespace DialogDriver;

// --- Info dialog --------------------------------------------------------------

TEST(ShowInfoBox, CentresOnTheMainWindowAndClosesWithCancel) {
  QMainWindow main;
  main.setGeometry(100, 120, 700, 500);
  main.show();
  SetMainForm(&main);
  OnNext<TShowInfoDialog>([&main](TShowInfoDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Scheduled backups"));
    EXPECT_EQ(d->laInfo->text(), QStringLiteral("Next backup: today 18:00"));
    // The box takes its place from the window given to SetMainForm; the two centres may differ by
    // up to 4 pixels.
    EXPECT_LE((d->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 4);
    EXPECT_FALSE(d->btOpen->isVisible());
    EXPECT_FALSE(d->btShowList->isVisible());
    EXPECT_FALSE(d->btStart->isVisible());
    EXPECT_FALSE(d->laStatus->isVisible());
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(
      ShowInfoBox(QStringLiteral("Scheduled backups"), QStringLiteral("Next backup: today 18:00"),
                  QString(), QPoint(-1, -1), false, false, false, nullptr),
      mrCancel);
  OnNext<TShowInfoDialog>([](TShowInfoDialog *d) { Key(d, Qt::Key_Return); });
  EXPECT_EQ(ShowInfoBox(QStringLiteral("t"), QStringLiteral("x"), QString(), QPoint(-1, -1), false,
                        false, false, nullptr),
            mrCancel);
  // The main window lives on this function's stack, so it is unregistered before it is destroyed;
  // otherwise a later box could use a dangling pointer.
  SetMainForm(nullptr);
}

TEST(ShowInfoBox, EachLineAddsOneLineHeightAndShortTextsKeepTheWidth) {
  int heights[2] = {0, 0}, widths[2] = {0, 0}, defaultWidth = 0, lineHeight = 0;
  // "\r\n" counts as a single break, so the second text has three lines, two more than the first.
  const QString texts[2] = {QStringLiteral("one line"), QStringLiteral("one\r\ntwo\r\nthree")};
  for (int i = 0; i < 2; ++i) {
    OnNext<TShowInfoDialog>([&, i](TShowInfoDialog *d) {
      heights[i] = d->height();
      widths[i] = d->width();
      defaultWidth = d->DefaultWidth;
      // A line takes 1.2 times the font height in whole numbers: a height of 16 gives 192 / 10 =
      // 19, so two more lines add 38 pixels.
      lineHeight = d->laInfo->fontMetrics().height() * 12 / 10;
      Click(d, "btClose");
    });
    ShowInfoBox(QStringLiteral("t"), texts[i], QString(), QPoint(10, 10), false, false, false,
                nullptr);
  }
  EXPECT_EQ(heights[1] - heights[0], 2 * lineHeight);
  EXPECT_EQ(widths[0], defaultWidth);
  EXPECT_EQ(widths[1], defaultWidth);
  // A long line widens the dialog.
  OnNext<TShowInfoDialog>([defaultWidth](TShowInfoDialog *d) {
    EXPECT_GT(d->width(), defaultWidth);
    EXPECT_GE(d->laInfo->width(), d->laInfo->fontMetrics().horizontalAdvance(d->laInfo->text()));
    Click(d, "btClose");
  });
  ShowInfoBox(QStringLiteral("t"), QString(120, u'w'), QString(), QPoint(10, 10), false, false,
              false, nullptr);
}

TEST(ShowInfoBox, ButtonsListAndStatus) {
  int calls = 0;
  TGetStrings files = [&calls](QStringList &l) {
    ++calls;
    // The names come in reverse order, so a list that sorted them would fail the check on item 0.
    l << QStringLiteral("/data/b.txt") << QStringLiteral("/data/a.txt");
  };
  OnNext<TShowInfoDialog>([](TShowInfoDialog *d) {
    EXPECT_TRUE(d->btOpen->isVisible());
    EXPECT_EQ(d->btOpen->text(), QStringLiteral("Desktop"));
    EXPECT_TRUE(d->pnStatus->isVisible());
    d->ShowStatus(QStringLiteral("Next run: 18:00"), QStringLiteral("12 files"));
    EXPECT_TRUE(d->laStatus->isVisible());
    EXPECT_EQ(d->laFiles->text(), QStringLiteral("12 files"));
    Click(d, "btShowList");
    // The list keeps the order the caller gave.
    EXPECT_TRUE(d->FileListDlg->isVisible());
    EXPECT_EQ(d->FileListDlg->Count(), 2);
    EXPECT_EQ(d->FileListDlg->GetItem(0), QStringLiteral("/data/b.txt"));
    d->FileListDlg->close();
    Click(d, "btOpen");
  });
  EXPECT_EQ(ShowInfoBox(QStringLiteral("Watchdog"), QStringLiteral("Watching 3 folders"),
                        QStringLiteral("Desktop"), QPoint(-1, -1), false, true, true, files),
            mrYes);
  EXPECT_EQ(calls, 1);
  OnNext<TShowInfoDialog>([](TShowInfoDialog *d) { Click(d, "btStart"); });
  EXPECT_EQ(ShowInfoBox(QStringLiteral("Watchdog"), QStringLiteral("x"), QString(), QPoint(-1, -1),
                        false, false, false, files),
            11);
}

TEST(ShowInfoBox, BottomRightCornerAtThePoint) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint corner = area.center() + QPoint(100, 100);
  OnNext<TShowInfoDialog>([corner](TShowInfoDialog *d) {
    const QRect g = d->frameGeometry();
    // QRect::bottomRight() is the last pixel inside, so (1, 1) is added to get the outer corner:
    // left 0 and width 100 give 99, then 100.
    EXPECT_LE((g.bottomRight() + QPoint(1, 1) - corner).manhattanLength(), 2);
    Click(d, "btClose");
  });
  ShowInfoBox(QStringLiteral("t"), QStringLiteral("x"), QString(), corner, true, false, false,
              nullptr);
}

// --- String list --------------------------------------------------------------

TEST(ListWindow, CollectsLinesAtACornerAndKeepsThemWhenClosed) {
  AddListWindowItem(QStringLiteral("lost"));  // no window yet: nothing
  // Holds only while no earlier test in the same process has opened the window, because closing
  // hides it but does not destroy it.
  EXPECT_EQ(ListWindow(), nullptr);
  OpenListWindow(spTopRight, QStringLiteral("Task 1"), QStringLiteral("Summary of errors:"));
  TShowStringListDialog *w = ListWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  // Passes as soon as one of the three conditions is false; it fails only for a visible modal
  // window that currently blocks the application.
  EXPECT_FALSE(w->isModal() && w->isVisible() && QApplication::activeModalWidget() == w);
  EXPECT_FALSE(w->paBottom->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Task 1"));
  EXPECT_EQ(w->laDesc->text(), QStringLiteral("Summary of errors:"));
  const QRect area = w->screen()->availableGeometry();
  EXPECT_EQ(w->frameGeometry().top(), area.top() + 5);
  // The window keeps 5 pixels away from the edges of the free screen area. right() is one less
  // than the outer edge, hence the + 1 on both sides.
  EXPECT_EQ(w->frameGeometry().right() + 1, area.right() + 1 - 5);
  AddListWindowItem(QStringLiteral("(1) File not found"));
  AddListWindowItem(QStringLiteral("(2) Access denied"));
  EXPECT_EQ(w->lbStrings->count(), 2);
  CloseListWindow();
  EXPECT_FALSE(w->isVisible());
  // A closed window still collects lines, so late messages are kept until the next opening empties
  // the list.
  AddListWindowItem(QStringLiteral("(3) late"));
  EXPECT_EQ(w->lbStrings->count(), 3);
  // Opening again starts an empty list, at another corner.
  OpenListWindow(spBottomLeft, QStringLiteral("Task 2"), QStringLiteral("Summary of errors:"));
  EXPECT_EQ(ListWindow(), w);
  EXPECT_EQ(w->lbStrings->count(), 0);
  EXPECT_EQ(w->frameGeometry().left(), area.left() + 5);
  EXPECT_EQ(w->frameGeometry().bottom() + 1, area.bottom() + 1 - 5);
  CloseListWindow();
}

TEST(ListWindow, ModalListWithStatus) {
  OnNext<TShowStringListDialog>([](TShowStringListDialog *d) {
    EXPECT_TRUE(d->paBottom->isVisible());
    EXPECT_EQ(d->laStatus->text(), QStringLiteral("2 problems"));
    EXPECT_EQ(d->lbStrings->count(), 2);
    EXPECT_EQ(d->lbStrings->item(1)->text(), QStringLiteral("b"));
    Click(d, "CancelBtn");
  });
  ShowListWindow(QPoint(-1, 0), QStringLiteral("Export"), QStringLiteral("Problems:"),
                 QStringLiteral("2 problems"), {QStringLiteral("a"), QStringLiteral("b")});
  // The modal call uses the same shared window, which stays in place, hidden, after the call
  // returns.
  ASSERT_NE(ListWindow(), nullptr);
  EXPECT_FALSE(ListWindow()->isVisible());
}

// --- Time comparison ------------------------------------------------------------

TEST(TimeCompare, ModesToleranceAndSummerTime) {
  // The mode numbers seen in these tests are 0 for newer, 1 for exact, 2 for time and size and 3
  // for size only.
  qint32 mode = 1, diff = 2;
  bool dst = false;
  OnNext<TTimeCompareDialog>([](TTimeCompareDialog *d) {
    EXPECT_TRUE(d->pnTop->isVisible());
    EXPECT_TRUE(d->rbExact->isChecked());
    EXPECT_TRUE(d->rbSizeOnly->isVisible());
    EXPECT_EQ(d->reTimeDiff->text(), QStringLiteral("2"));
    d->rbTimeSize->click();
    d->cbDstIgnore->click();
    d->reTimeDiff->selectAll();
    d->reTimeDiff->setFocus();
    Type(d, QStringLiteral("60"));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(EditCompareSettings(QPoint(-1, 0), false, true, false, mode, diff, dst));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(diff, 60);
  EXPECT_TRUE(dst);

  // The variables still hold 2, 60 and true from the first run. The handler changes the mode and
  // the summer time box, so Cancel must drop both.
  OnNext<TTimeCompareDialog>([](TTimeCompareDialog *d) {
    d->rbNewer->click();
    d->cbDstIgnore->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(EditCompareSettings(QPoint(-1, 0), false, true, false, mode, diff, dst));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(diff, 60);
  EXPECT_TRUE(dst);
}

// The third flag hides the two size modes, yet a caller who comes in with mode 3 gets it back
// unchanged instead of being moved to a visible choice.
TEST(TimeCompare, HiddenSizeModeStaysChosen) {
  qint32 mode = 3, diff = 2;
  bool dst = false;
  OnNext<TTimeCompareDialog>([](TTimeCompareDialog *d) {
    EXPECT_FALSE(d->rbSizeOnly->isVisible());
    EXPECT_FALSE(d->rbTimeSize->isVisible());
    EXPECT_TRUE(d->rbSizeOnly->isChecked());
    Key(d, Qt::Key_Return);
  });
  ASSERT_TRUE(EditCompareSettings(QPoint(-1, 0), false, true, true, mode, diff, dst));
  EXPECT_EQ(mode, 3);
  // Unknown modes check "newer".
  mode = 9;
  OnNext<TTimeCompareDialog>([](TTimeCompareDialog *d) {
    EXPECT_TRUE(d->rbNewer->isChecked());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(EditCompareSettings(QPoint(-1, 0), false, true, false, mode, diff, dst));
  EXPECT_EQ(mode, 0);
}

TEST(TimeCompare, ToleranceOnlyIsLimitedByTheEdit) {
  int fullHeight = 0;
  qint32 mode = 1, diff = 2;
  bool dst = true;
  OnNext<TTimeCompareDialog>([&fullHeight](TTimeCompareDialog *d) {
    // The full dialog is measured first to show that the reduced one is lower, with its upper
    // panel hidden.
    fullHeight = d->height();
    Click(d, "CancelBtn");
  });
  EditCompareSettings(QPoint(-1, 0), false, true, false, mode, diff, dst);

  diff = 99999;  // outside: shown limited
  OnNext<TTimeCompareDialog>([fullHeight](TTimeCompareDialog *d) {
    EXPECT_FALSE(d->pnTop->isVisible());
    EXPECT_LT(d->height(), fullHeight);
    EXPECT_EQ(d->reTimeDiff->text(), QStringLiteral("7200"));
    d->reTimeDiff->selectAll();
    d->reTimeDiff->setFocus();
    Type(d, QStringLiteral("0"));
    Key(d, Qt::Key_Return);  // the edit keeps the focus: the value is read on OK
  });
  ASSERT_TRUE(EditTimeTolerance(QPoint(-1, 0), diff, dst));
  // The edit accepts 1 to 7200: 99999 was shown as 7200, and the typed 0 comes back as 1.
  EXPECT_EQ(diff, 1);
  EXPECT_TRUE(dst);
}
