/*
 * Runs the placeholder dialog as a user would and compares the placeholder text it returns. A
 * driver function is queued before the modal call and clicks radio buttons by their index on the
 * active page; some choices switch to another page at once, after which the same index means
 * another button. Further cases cover the cycle length edit, the folder names offered on Linux and
 * the dialog's height. The last case needs no dialog: it sends events to a combo box's line edit
 * to check where a placeholder is inserted.
 */
#include "PlaceHoldersUi.h"

#include "IconButtons.h"
#include "NumberEd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGroupBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <ostream>

#include <functional>

// Lets the test library print a QString as readable text when a comparison fails. It is found
// through the argument's type, so it has to stay outside the unnamed namespace; inline allows the
// same definition in several test files of one program.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Page = TPlaceHolderDialog::TPage;

// Runs the dialog for pt; Act drives it once it is shown (and should end
// it); a dialog still open after that is cancelled.
QString RunDialog(TPhType pt, const std::function<void(TPlaceHolderDialog &)> &Act,
                  const QString &Action = QString()) {
  TPlaceHolderDialog dlg;
  // Execute blocks until the dialog closes, so the driver is queued first and runs from the
  // dialog's own event loop. Act is copied into the closure, while the dialog is captured by
  // reference and lives until Execute has returned.
  QTimer::singleShot(0, &dlg, [&dlg, Act] {
    EXPECT_TRUE(dlg.isVisible());
    Act(dlg);
    // Also ends the dialog when Act returned early, for example through a failed ASSERT; otherwise
    // Execute would never come back.
    if (dlg.isVisible()) dlg.btnCancel->click();
  });
  return dlg.Execute(QPoint(-1, 0), pt, Action);
}

void Choose(TPlaceHolderDialog &Dlg, int Item) {
  // The page is looked up on each call, so two calls in a row may address different pages. A real
  // click is used so that the dialog reacts as it does to the user.
  Dlg.Groups[Dlg.ActivePage()].Items.at(Item)->click();
}

void Ok(TPlaceHolderDialog &Dlg) { Dlg.btnOk->click(); }

}  // namespace

TEST(PlaceHoldersUi, EachGroupOpensWithItsFirstChoice) {
  // The number of items includes hidden ones, since it is the size of the page's list.
  const struct {
    TPhType pt;
    Page page;
    int items;
    const char *result;
  } cases[] = {
      {ptTime, TPlaceHolderDialog::pgDate, 13, "%date%"},
      {ptPath, TPlaceHolderDialog::pgPath, 10, "%perspath%"},
      {ptMail, TPlaceHolderDialog::pgMail, 7, "%taskname%"},
      // The external programs start at "Filename of task".
      {ptPreEx, TPlaceHolderDialog::pgPreEx, 9, "%taskname%"},
      {ptPostEx, TPlaceHolderDialog::pgPostEx, 11, "%taskname%"},
      {ptBuLog, TPlaceHolderDialog::pgBuLog, 10, "%date%"},
      {ptOtherLog, TPlaceHolderDialog::pgOtherLog, 7, "%date%"},
      {ptPortable, TPlaceHolderDialog::pgPortable, 13, "%device%"},
  };
  for (const auto &c : cases) {
    const QString r = RunDialog(c.pt, [&c](TPlaceHolderDialog &d) {
      EXPECT_EQ(d.ActivePage(), c.page);
      EXPECT_EQ(d.Groups[c.page].Items.size(), c.items);
      // None of the start choices has a cycle length, so the edit for it has to be hidden.
      EXPECT_FALSE(d.reCycle->isVisible());
      Ok(d);
    });
    EXPECT_EQ(r, QString::fromLatin1(c.result)) << c.pt;
  }
  // Cancel gives nothing.
  EXPECT_EQ(RunDialog(ptTime, [](TPlaceHolderDialog &d) { d.btnCancel->click(); }), QString());
}

TEST(PlaceHoldersUi, ChoicesOfEveryPage) {
  // The index is the place in the page's list, counted from 0 with hidden items included. Moving
  // an item would therefore change what these rows select.
  const struct {
    TPhType pt;
    int item;
    const char *result;
  } cases[] = {
      {ptTime, 1, "%yaw%"},
      {ptTime, 11, "%year%"},
      {ptPath, 6, "%progpath%"},
      {ptPath, 8, "%computername%"},
      {ptMail, 6, "%status%"},
      {ptPreEx, 8, "%password%"},
      {ptPostEx, 9, "%logfile%"},
      {ptPostEx, 10, "%status%"},
      {ptBuLog, 8, "%drive%"},
      {ptBuLog, 9, "%volume%"},
      {ptOtherLog, 6, "%computername%"},
      {ptPortable, 12, "%year%"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RunDialog(c.pt,
                        [&c](TPlaceHolderDialog &d) {
                          Choose(d, c.item);
                          Ok(d);
                        }),
              QString::fromLatin1(c.result))
        << c.pt << " " << c.item;
}

TEST(PlaceHoldersUi, MailGroupNamesItsAction) {
  // The action text ends up in the group title. The driver does not close the dialog, so RunDialog
  // cancels it and the result is ignored.
  RunDialog(
      ptMail,
      [](TPlaceHolderDialog &d) {
        EXPECT_EQ(d.Groups[TPlaceHolderDialog::pgMail].Box->title(),
                  QStringLiteral("Placeholder for mail subject"));
      },
      QStringLiteral("mail subject"));
}

TEST(PlaceHoldersUi, OtherPagesAndCycleLengths) {
  // "Other" leads from the dates to the times and back.
  EXPECT_EQ(RunDialog(ptTime,
                      [](TPlaceHolderDialog &d) {
                        // Item 12 is the link on both pages: it leads from the dates to the times
                        // here and back again below. Both pages open with their first item.
                        Choose(d, 12);
                        EXPECT_EQ(d.ActivePage(), TPlaceHolderDialog::pgTime);
                        EXPECT_EQ(d.Groups[TPlaceHolderDialog::pgTime].ItemIndex(), 0);
                        EXPECT_FALSE(d.reCycle->isVisible());
                        Choose(d, 12);
                        EXPECT_EQ(d.ActivePage(), TPlaceHolderDialog::pgDate);
                        EXPECT_EQ(d.Groups[TPlaceHolderDialog::pgDate].ItemIndex(), 0);
                        Choose(d, 12);
                        // By now the times are active, so index 2 means the minute and not a date
                        // item.
                        Choose(d, 2);
                        Ok(d);
                      }),
            QStringLiteral("%minute%"));
  // The alternating items take their cycle length from the edit beside them.
  const struct {
    int item;
    // The upper limit depends on the item, the lower one is 2 for all. Typed values outside are
    // pulled to the nearer limit: 60 becomes 53 in "%w#53%", and 1 becomes 2 in "%d#2%".
    qint64 max;
    qint64 typed;
    const char *result;
  } cycles[] = {
      {3, 366, 7, "%d#7%"},   {4, 53, 60, "%w#53%"},  {5, 12, 3, "%m#3%"},
      {6, 99, 100, "%y#99%"}, {7, 999, 25, "%v#25%"}, {3, 366, 1, "%d#2%"},
  };
  for (const auto &c : cycles)
    EXPECT_EQ(
        RunDialog(ptTime,
                  [&c](TPlaceHolderDialog &d) {
                    Choose(d, 12);
                    Choose(d, c.item);
                    EXPECT_TRUE(d.reCycle->isVisible());
                    EXPECT_TRUE(d.udCycle->isVisible());
                    // Every row uses a new dialog, so the edit starts at its minimum and not at
                    // the length typed in the row before.
                    EXPECT_EQ(d.reCycle->Value(), 2);
                    EXPECT_EQ(d.reCycle->MinValue(), 2);
                    EXPECT_EQ(d.reCycle->MaxValue(), c.max);
                    // Beside the chosen item.
                    const QRadioButton *rb = d.Groups[TPlaceHolderDialog::pgTime].Items[c.item];
                    // The position is checked loosely: right of the button's left edge, and with
                    // vertical centres less than one button height apart, so fonts and styles may
                    // vary.
                    EXPECT_GT(d.reCycle->x(), rb->x());
                    EXPECT_LT(
                        qAbs(d.reCycle->geometry().center().y() - rb->geometry().center().y()),
                        rb->height());
                    d.reCycle->SetValue(c.typed);
                    Ok(d);
                  }),
        QString::fromLatin1(c.result))
        << c.item;
  // Leaving the alternating items hides the edit again.
  RunDialog(ptTime, [](TPlaceHolderDialog &d) {
    Choose(d, 12);
    Choose(d, 3);
    // Item 8 has no cycle length, unlike item 3 chosen just before, which had made the edit
    // visible.
    Choose(d, 8);
    EXPECT_FALSE(d.reCycle->isVisible());
  });
  // "Other environment variables" leads to the system folders.
  EXPECT_EQ(RunDialog(ptPath,
                      [](TPlaceHolderDialog &d) {
                        Choose(d, 9);
                        EXPECT_EQ(d.ActivePage(), TPlaceHolderDialog::pgSystem);
                        // Applies to the system page that item 9 has just opened.
                        Choose(d, 8);
                        Ok(d);
                      }),
            QStringLiteral("%programdata%"));
  // "Date and time" of the external programs leads to the dates.
  EXPECT_EQ(RunDialog(ptPostEx,
                      [](TPlaceHolderDialog &d) {
                        // Item 0 is a link on this page, which is why the page opens with another
                        // item selected.
                        Choose(d, 0);
                        EXPECT_EQ(d.ActivePage(), TPlaceHolderDialog::pgDate);
                        Choose(d, 6);
                        Ok(d);
                      }),
            QStringLiteral("%week%"));
}

// The folder placeholders offered are named after the folders a Linux user
// has, each with the folder it gives; those Linux has no folder for are not
// offered (tasks that hold them keep working: the items keep their places).
TEST(PlaceHoldersUi, FolderItemsNameTheFoldersOfLinux) {
  const QString home = QDir::homePath();
  const QStringList windowsWords = {
      QStringLiteral("x86"),       QStringLiteral("Program data"), QStringLiteral("Program files"),
      QStringLiteral("Favorites"), QStringLiteral("profile"),      QStringLiteral("My Documents")};
  const QString chosen = RunDialog(ptPath, [&](TPlaceHolderDialog &d) {
    Choose(d, 9);
    // A failed ASSERT leaves just this function; RunDialog then cancels the dialog.
    ASSERT_EQ(d.ActivePage(), TPlaceHolderDialog::pgSystem);
    QStringList shown;
    // Both pages are searched although one of them is not on display. Hence isHidden below: it
    // reports buttons hidden on purpose, whereas isVisible would be false for the whole
    // undisplayed page.
    for (const auto page : {TPlaceHolderDialog::pgPath, TPlaceHolderDialog::pgSystem})
      for (QRadioButton *rb : d.Groups[page].Items)
        if (!rb->isHidden()) shown << rb->text();
    for (const QString &text : shown)
      for (const QString &word : windowsWords)
        EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
    const auto &system = d.Groups[TPlaceHolderDialog::pgSystem].Items;
    // Hidden items stay in the list, so the indices after them do not shift.
    EXPECT_TRUE(system[2]->isHidden());
    EXPECT_TRUE(system[6]->isHidden());
    EXPECT_TRUE(system[7]->isHidden());
    EXPECT_TRUE(d.Groups[TPlaceHolderDialog::pgPath].Items[4]->isHidden());
    EXPECT_EQ(system[4]->text(), QStringLiteral("Programs folder (/opt)"));
    EXPECT_EQ(system[8]->text(), QStringLiteral("System application data (/var/lib)"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The next check cuts the home path off by its length, which makes sense just for a path below
    // it. With "/home/u" and "/home/u/.local/share" the label ends in "(~/.local/share)".
    ASSERT_TRUE(data.startsWith(home + QLatin1Char('/')));
    EXPECT_EQ(system[1]->text(),
              QStringLiteral("Application data folder (~%1)").arg(data.mid(home.size())));
    EXPECT_EQ(d.Groups[TPlaceHolderDialog::pgPath].Items[2]->text(),
              QStringLiteral("Home folder (~)"));
    // The system page is still active, so this is the item whose label was compared above.
    Choose(d, 1);
    Ok(d);
  });
  // The names stand for the placeholders they always stood for.
  EXPECT_EQ(chosen, QStringLiteral("%localappdata%"));
}

TEST(PlaceHoldersUi, TheDialogFitsThePageShown) {
  RunDialog(ptOtherLog, [](TPlaceHolderDialog &d) {
    const int small = d.height();
    Choose(d, 0);
    // The date page has 13 items against 7 on the page shown first, so the dialog has to grow.
    d.ShowPage(TPlaceHolderDialog::pgDate, 0);
    EXPECT_GT(d.height(), small);
  });
}

TEST(PlaceHoldersUi, APlaceholderGoesWhereTheCaretWasLeft) {
  QComboBox box;
  box.setEditable(true);
  // Owned by the combo box. It follows the line edit's events, and the test never calls it except
  // to insert.
  auto *caret = new TPlaceholderCaret(&box);
  QLineEdit *edit = box.lineEdit();
  // Events are sent straight to the widget, so no window has to be shown or active. The key event
  // does not stand for real typing; it is the moment at which the caret position is noted.
  const auto send = [](QObject *To, QEvent::Type Type) {
    if (Type == QEvent::KeyRelease) {
      QKeyEvent key(Type, Qt::Key_Left, Qt::NoModifier);
      QApplication::sendEvent(To, &key);
    } else {
      QFocusEvent focus(Type);
      QApplication::sendEvent(To, &focus);
    }
  };
  // Never entered: at the end.
  box.setEditText("/backup/");
  caret->Insert("%date%");
  EXPECT_EQ(box.currentText(), "/backup/%date%");
  // Left with the caret after "/backup": there, even after the box had
  // the caret put elsewhere meanwhile.
  send(edit, QEvent::FocusIn);
  // Position 7 is behind the seven characters of "/backup".
  edit->setCursorPosition(7);
  send(edit, QEvent::KeyRelease);
  send(edit, QEvent::FocusOut);
  // Moved after the focus was lost, so the noted position 7 must win over this 0.
  edit->setCursorPosition(0);
  caret->Insert("-%device%");
  EXPECT_EQ(box.currentText(), "/backup-%device%/%date%");
  // Entering again forgets it.
  send(edit, QEvent::FocusIn);
  // No key was released since the focus came back, so there is no noted position and the text goes
  // to the end.
  caret->Insert("!");
  EXPECT_EQ(box.currentText(), "/backup-%device%/%date%!");
}
