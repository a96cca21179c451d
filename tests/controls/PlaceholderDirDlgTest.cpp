/*
 * Tests the dialog for a directory that may contain placeholders, by way of ShowPhDirDialog, which
 * takes the start text and hands back the result in the same string. The call is modal, so the
 * handler that drives the dialog is registered with OnNext beforehand. Where a click opens a
 * second dialog, the handler for that one is registered inside the first, right before the click.
 * One case changes the global tool tip setting and sets it back.
 */
#include "PlaceholderDirDlg.h"

#include "BackupConsts.h"
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "PlaceHoldersUi.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "WinShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace DialogDriver;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST(PlaceholderDirDialog, CaptionOkAndCancel) {
  const QString start = QStringLiteral("%perspath%/backup/%username%");
  // Filled by the first handler and compared in the second, so the two runs have to stay in this
  // order.
  int withHint = 0;
  OnNext<PlaceholderDirDialog>([&](PlaceholderDirDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Select directory to be backed up"));
    EXPECT_EQ(d->edFolder->text(), start);
    EXPECT_TRUE(d->laHint->isVisible());
    EXPECT_EQ(d->laHint->text(), QStringLiteral("Replacement for a & b"));
    withHint = d->height();
    // Changed before cancelling, so that the check after the call proves the caller's string was
    // left alone.
    d->edFolder->setText(QStringLiteral("/elsewhere"));
    Click(d, "CancelBtn");
  });
  QString dir = start;
  EXPECT_FALSE(ShowPhDirDialog(QPoint(-1, 0), QStringLiteral("Replacement for a & b"), dir));
  EXPECT_EQ(dir, start);

  // No explanation: no line for it, and the form is shorter by it.
  OnNext<PlaceholderDirDialog>([&](PlaceholderDirDialog *d) {
    EXPECT_FALSE(d->laHint->isVisible());
    EXPECT_LE(d->height(), withHint - d->laHint->minimumHeight());
    // Starts from the text of the first run, because Cancel kept it.
    d->edFolder->setText(d->edFolder->text() + QStringLiteral("/%date%"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(ShowPhDirDialog(QPoint(-1, 0), QString(), dir));
  EXPECT_EQ(dir, start + QStringLiteral("/%date%"));  // unexpanded
}

TEST(PlaceholderDirDialog, InsertsAPlaceholderAtTheSelection) {
  OnNext<PlaceholderDirDialog>([](PlaceholderDirDialog *d) {
    d->edFolder->setFocus();
    d->edFolder->setSelection(0, 5);  // "/home"
    // Click returns after the inner dialog has closed, so this handler must be in place before it,
    // and the text can be compared directly afterwards.
    OnNext<TPlaceHolderDialog>([](TPlaceHolderDialog *p) {
      EXPECT_EQ(p->ActivePage(), TPlaceHolderDialog::pgPath);
      p->Groups[p->ActivePage()].Items.at(0)->click();  // "%perspath%"
      p->btnOk->click();
    });
    Click(d, "bbPlaceholder");
    // The five selected characters of "/home/data" are replaced and "/data" stays.
    EXPECT_EQ(d->edFolder->text(), QStringLiteral("%perspath%/data"));
    // Cancel in the placeholder dialog changes nothing.
    OnNext<TPlaceHolderDialog>([](TPlaceHolderDialog *p) { p->btnCancel->click(); });
    Click(d, "bbPlaceholder");
    EXPECT_EQ(d->edFolder->text(), QStringLiteral("%perspath%/data"));
    Click(d, "OKBtn");
  });
  QString dir = QStringLiteral("/home/data");
  EXPECT_TRUE(ShowPhDirDialog(QPoint(-1, 0), QString(), dir));
  EXPECT_EQ(dir, QStringLiteral("%perspath%/data"));
}

TEST(PlaceholderDirDialog, SelectDirectoryStartsAtTheNearestFolder) {
  const QString d = TestEnv::makeTempDir();
  // "/real" exists but "/real/not" does not, so the search for a start folder has to climb two
  // levels from "/real/not/there".
  QDir().mkpath(d + QStringLiteral("/real/chosen"));
  const QString docs = GetDocumentsFolder();
  // The documents folder is what %perspath% stands for; it has to exist to be found as the nearest
  // parent.
  QDir().mkpath(docs);
  OnNext<PlaceholderDirDialog>([&](PlaceholderDirDialog *w) {
    // Folders that do not exist: the folder dialog opens at the nearest
    // existing parent; the chosen folder replaces the text.
    w->edFolder->setText(d + QStringLiteral("/real/not/there"));
    OnNext<TShellDirDialog>([&](TShellDirDialog *f) {
      EXPECT_EQ(f->windowTitle(), QStringLiteral("Select directory to be backed up"));
      EXPECT_EQ(f->cbxSelectedDir->currentText(), d + QStringLiteral("/real"));
      // Moves the selection away from the start folder, so the text compared later can only come
      // from the choice made here.
      ASSERT_TRUE(f->ShellTreeView->SetPath(d + QStringLiteral("/real/chosen")));
      Click(f, "btbOK");
    });
    Click(w, "bbDirMode");
    EXPECT_EQ(w->edFolder->text(), d + QStringLiteral("/real/chosen"));
    // Placeholders are expanded to find the start; Cancel keeps the text.
    w->edFolder->setText(QStringLiteral("%perspath%/missing-%date%"));
    OnNext<TShellDirDialog>([&](TShellDirDialog *f) {
      // The last part expands to a folder that is not there, which leaves its parent, the
      // documents folder.
      EXPECT_EQ(f->cbxSelectedDir->currentText(), docs);
      Click(f, "btbCancel");
    });
    Click(w, "bbDirMode");
    EXPECT_EQ(w->edFolder->text(), QStringLiteral("%perspath%/missing-%date%"));
    Click(w, "OKBtn");
  });
  QString dir;
  EXPECT_TRUE(ShowPhDirDialog(QPoint(-1, 0), QStringLiteral("Source"), dir));
  EXPECT_EQ(dir, QStringLiteral("%perspath%/missing-%date%"));
}

TEST(PlaceholderDirDialog, F11ShowsHintsEvenWithToolTipsOff) {
  // Set before the dialog is created, as its handler expects the tips to be gone already.
  ProgramSettings.ViewSettings.ShowToolTips = false;
  OnNext<PlaceholderDirDialog>([](PlaceholderDirDialog *d) {
    EXPECT_TRUE(d->edFolder->toolTip().isEmpty());  // switched off
    // F11 refers to the control with the focus, so the focus is set before both key presses.
    d->edFolder->setFocus();
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Directory to be backed up"));
      CloseBox(box);
    });
    Key(d, Qt::Key_F11);
    // A control without a hint: nothing shows up.
    d->OKBtn->setFocus();
    Key(d, Qt::Key_F11);
    // Gives a box that might still open the time to do so; without the wait the next check could
    // pass too early.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), d);
    Click(d, "CancelBtn");
  });
  QString dir;
  EXPECT_FALSE(ShowPhDirDialog(QPoint(-1, 0), QString(), dir));
  // Restores the global setting for the tests that follow; the dialog opened next must have its
  // tips again.
  ProgramSettings.ViewSettings.ShowToolTips = true;
  OnNext<PlaceholderDirDialog>([](PlaceholderDirDialog *d) {
    EXPECT_EQ(d->bbDirMode->toolTip(), QStringLiteral("Select directory"));
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ShowPhDirDialog(QPoint(-1, 0), QString(), dir));
}
