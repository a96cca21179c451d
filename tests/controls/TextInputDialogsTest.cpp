/*
 * Runs the small text input dialogs as a user would and checks what they hand back. Each test
 * registers a callback with OnNext before the call that opens the dialog; the callback runs while
 * the dialog is up, inspects its widgets, sends keys and clicks, and has to close it, as the
 * opening call returns only then. After that the test checks the return value and the variables
 * passed in: accepting writes them, cancelling leaves them alone. The last test needs no dialog
 * and covers the delimited text functions behind the comma text editor.
 */
#include "CharTableDlg.h"
#include "DialogDriverHelpers.h"
#include "InputTextDlg.h"
#include "InputString.h"
#include "IconButtons.h"
#include "MemoDlg.h"
#include "TestEnv.h"
#include "TextEntryDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

using namespace DialogDriver;

// The dialogs run their own modal loops; this file drives them from inside.

TEST(InputString, TitleWidthEnterAndEscape) {
  QString text = QStringLiteral("start");
  // Lives outside the callback so that the width measured in the open dialog can still be checked
  // after EditString has returned.
  int width = 0;
  OnNext<TInputStringDialog>([&width](TInputStringDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit text"));  // empty title keeps it
    EXPECT_EQ(d->Descriptor->text(), QStringLiteral("Name:"));
    EXPECT_EQ(d->focusWidget(), d->TextField);
    width = d->width();
    // With everything selected, typing replaces "start" instead of adding to it.
    d->TextField->selectAll();
    Type(d, QStringLiteral("new name"));
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(EditString(QPoint(-1, 0), QString(), QStringLiteral("Name:"), text));
  EXPECT_EQ(text, QStringLiteral("new name"));
  EXPECT_EQ(width, 350);

  // A long text widens the dialog beyond its designed width.
  QString longText = QStringLiteral("a rather long entry ").repeated(8);
  OnNext<TInputStringDialog>([&width, longText](TInputStringDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Add item"));
    width = d->width();
    // The text must fit in full, with at least 20 pixels to spare for what surrounds it.
    EXPECT_GE(width, QFontMetrics(d->TextField->font()).horizontalAdvance(longText) + 20);
    Type(d, QStringLiteral("x"));
    Key(d, Qt::Key_Escape);
  });
  // EditString gets longText itself to write to, so the comparison needs a copy. The "x" typed
  // before Escape must not show up in it.
  const QString before = longText;
  EXPECT_FALSE(EditString(QPoint(-1, 0), QStringLiteral("Add item"), QString(), longText));
  EXPECT_GT(width, 350);
  EXPECT_EQ(longText, before);
}

TEST(InputText, HistoryGetsTheAcceptedTextAtTheTop) {
  QStringList hist = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
  QString text;
  OnNext<TInputTextDialog>([](TInputTextDialog *d) {
    EXPECT_EQ(d->TextField->count(), 3);
    EXPECT_FALSE(d->CharTabBtn->isVisible());
    // The history fills the drop-down list only. The field starts with the caller's text, here
    // empty, and not with the newest history entry.
    EXPECT_TRUE(d->TextField->currentText().isEmpty());
    Type(d, QStringLiteral("four"));
    Key(d, Qt::Key_Return);
  });
  // The fourth argument decides whether the character table button is shown, the seventh whether
  // the history is sorted. Text and history are both updated on OK.
  EXPECT_TRUE(InputTextWithHistory(QPoint(-1, 0), QStringLiteral("Comment"),
                                   QStringLiteral("Text:"), false, QString(), &hist, false, text));
  EXPECT_EQ(text, QStringLiteral("four"));
  EXPECT_EQ(hist, (QStringList{QStringLiteral("four"), QStringLiteral("one"), QStringLiteral("two"),
                               QStringLiteral("three")}));
  // A text already in the history moves to the top, without a duplicate.
  text = QStringLiteral("TWO");
  OnNext<TInputTextDialog>([](TInputTextDialog *d) {
    EXPECT_EQ(d->TextField->currentText(), QStringLiteral("TWO"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(InputTextWithHistory(QPoint(-1, 0), QStringLiteral("Comment"), QString(), false,
                                   QString(), &hist, false, text));
  // The match ignores case: "two" is dropped, the new spelling "TWO" goes to the top, and the
  // others keep their order.
  EXPECT_EQ(hist, (QStringList{QStringLiteral("TWO"), QStringLiteral("four"), QStringLiteral("one"),
                               QStringLiteral("three")}));
  // Cancel leaves text and history.
  const QStringList kept = hist;
  OnNext<TInputTextDialog>([](TInputTextDialog *d) {
    Type(d, QStringLiteral("zzz"));
    Key(d, Qt::Key_Escape);
  });
  // Sorting is on in this call, yet the history stays in its old order after Cancel. The sorted
  // order must therefore not reach the caller's list before the dialog is accepted.
  EXPECT_FALSE(InputTextWithHistory(QPoint(-1, 0), QString(), QString(), false, QString(), &hist,
                                    true, text));
  EXPECT_EQ(text, QStringLiteral("TWO"));
  EXPECT_EQ(hist, kept);
  // Sorted: the list is shown in order, the accepted text still goes first.
  QStringList unsorted = {QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")};
  text = QStringLiteral("new");
  OnNext<TInputTextDialog>([](TInputTextDialog *d) {
    // Sorting ignores case: a, b, C. By character code the capital C would come first.
    EXPECT_EQ(d->TextField->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(d->TextField->itemText(2), QStringLiteral("C"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(InputTextWithHistory(QPoint(-1, 0), QString(), QString(), false, QString(), &unsorted,
                                   true, text));
  // The caller's list takes over the sorted order as well, with the new text in front of it.
  EXPECT_EQ(unsorted, (QStringList{QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b"),
                                   QStringLiteral("C")}));
}

TEST(InputText, HistoryKeptInAnIniSection) {
  const QString ini = TestEnv::makeTempDir() + QStringLiteral("/Corvane.ini");
  TestEnv::writeFile(ini, "[Comments]\nHistory0=first\nHistory1=second\n");
  {
    // Here the test owns the dialog, so the history can be loaded before Execute. The inner block
    // ends its life before the file is read back, because the destructor does the saving.
    TInputTextDialog dlg;
    dlg.LoadFromIni(ini, QStringLiteral("Comments"));
    EXPECT_EQ(dlg.TextField->count(), 2);
    QString text;
    OnNext<TInputTextDialog>([](TInputTextDialog *d) {
      Type(d, QStringLiteral("third"));
      Click(d, "OKBtn");
    });
    EXPECT_TRUE(dlg.Execute(QPoint(-1, 0), QString(), QString(), false, QString(), text));
  }
  // Saved when the dialog goes.
  const QByteArray saved = TestEnv::readFile(ini);
  // The accepted text takes number 0 and the two old entries move from 0 and 1 to 1 and 2.
  EXPECT_TRUE(saved.contains("History0=third")) << saved.constData();
  EXPECT_TRUE(saved.contains("History1=first"));
  EXPECT_TRUE(saved.contains("History2=second"));
}

TEST(CharTable, CellsCodesAndHexValue) {
  OnNext<TCharTableDialog>([](TCharTableDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Character table"));
    // Row 0 and column 0 hold the hexadecimal digits, so a character's cell is shifted by one each
    // way: cell (row, col) stands for (row - 1) * 16 + (col - 1). Cell (5, 2) gives 4 * 16 + 1 =
    // 65, the letter A.
    EXPECT_EQ(d->CharGrid->item(0, 2)->text(), QStringLiteral("01"));  // column digit
    EXPECT_EQ(d->CharGrid->item(5, 0)->text(), QStringLiteral("04"));  // row digit
    EXPECT_EQ(d->CharGrid->item(5, 2)->text(), QStringLiteral("A"));
    EXPECT_EQ(d->CharGrid->item(5, 2)->font().family(), QStringLiteral("Monospace"));
    d->leValue->setFocus();
    // The grid follows the typed value: 0x41 has the digits 4 and 1, which leads to row 5, column
    // 2.
    Type(d, QStringLiteral("41"));
    EXPECT_EQ(d->CharGrid->currentRow(), 5);
    EXPECT_EQ(d->CharGrid->currentColumn(), 2);
    Type(d, QStringLiteral("F"));  // "41F" is above FF: nothing changes
    EXPECT_EQ(d->SelectedCode(), 0x41);
    Click(d, "OKBtn");
  });
  EXPECT_EQ(SelectCharacter(QPoint(-1, 0), QStringLiteral("Monospace")), 65);

  OnNext<TCharTableDialog>([](TCharTableDialog *d) {
    d->leValue->setText(QStringLiteral("1FF"));
    // No valid code has been entered in this dialog before, so a value above FF leaves nothing
    // selected, and that is reported as -1.
    EXPECT_EQ(d->SelectedCode(), -1);
    d->leValue->setText(QStringLiteral("e9"));
    EXPECT_EQ(d->SelectedCode(), 0xE9);
    Click(d, "CancelBtn");
  });
  // Cancel returns 0 although E9 was selected.
  EXPECT_EQ(SelectCharacter(QPoint(-1, 0), QString()), 0);

  // A double click on a character cell chooses it; on a header it does not.
  OnNext<TCharTableDialog>([](TCharTableDialog *d) {
    QTableWidget *g = d->CharGrid;
    const auto doubleClick = [g](int row, int col) {
      // visualItemRect is in viewport coordinates, so the events have to go to the viewport and
      // not to the table itself.
      const QPoint p = g->visualItemRect(g->item(row, col)).center();
      QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, p);
    };
    // The header cell has to come first, as the second double click closes the dialog. No button
    // is clicked here; choosing the cell is what ends the call.
    doubleClick(0, 3);
    EXPECT_TRUE(d->isVisible());
    doubleClick(3, 4);
  });
  // Row 3, column 4: 2 * 16 + 3 = 0x23.
  EXPECT_EQ(SelectCharacter(QPoint(-1, 0), QString()), 0x23);
}

TEST(InputText, CharacterTableAppendsTheChosenCharacter) {
  QString text = QStringLiteral("Grad ");
  OnNext<TInputTextDialog>([](TInputTextDialog *d) {
    EXPECT_TRUE(d->CharTabBtn->isVisible());
    // Has to be registered before the click on CharTabBtn. That click opens the table in a nested
    // modal loop and returns only once the table is closed, so the lines after it already see the
    // appended character.
    OnNext<TCharTableDialog>([](TCharTableDialog *t) {
      t->SelectCode(0xB0);
      Click(t, "OKBtn");
    });
    Click(d, "CharTabBtn");
    EXPECT_EQ(d->TextField->currentText(), QStringLiteral("Grad °"));
    // "Grad " has 5 characters and the degree sign is the sixth, so the cursor stands behind it,
    // ready for more typing.
    EXPECT_EQ(d->TextField->lineEdit()->cursorPosition(), 6);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(InputText(QPoint(-1, 0), QString(), QString(), true, text));
  EXPECT_EQ(text, QStringLiteral("Grad °"));
}

TEST(TextEntryDialog, OneFieldTwoFieldsAndSwitch) {
  QString text = QStringLiteral("C:?");
  OnNext<TextEntryDialog>([](TextEntryDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Drive identifier"));
    // isVisible is true only while the window itself is shown, so these checks mean something only
    // inside the running dialog.
    EXPECT_FALSE(d->TextField2->isVisible());
    EXPECT_FALSE(d->Switch->isVisible());
    EXPECT_EQ(d->TextField1->selectedText(), QStringLiteral("C:?"));  // whole text selected
    Type(d, QStringLiteral("Backup"));
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(EnterText(QPoint(-1, 0), QStringLiteral("Drive identifier"),
                         QStringLiteral("Use ? as placeholder for drive letter"), text));
  EXPECT_EQ(text, QStringLiteral("C:?"));
  OnNext<TextEntryDialog>([](TextEntryDialog *d) {
    Type(d, QStringLiteral("Backup"));
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(EnterText(QPoint(-1, 0), QStringLiteral("Drive identifier"), QString(), text));
  // Since the old text is selected at the start, the result is "Backup" and not "C:?Backup".
  EXPECT_EQ(text, QStringLiteral("Backup"));

  // The full form of Execute takes two texts and a switch, and all three are passed for reading
  // and writing back. The callback leaves the first field alone, so host must come back unchanged
  // while the port and the switch change.
  TextEntryDialog dlg;
  QString a = QStringLiteral("host"), b = QStringLiteral("21");
  TSwitchMode sw = tsOff;
  OnNext<TextEntryDialog>([](TextEntryDialog *d) {
    EXPECT_TRUE(d->TextField2->isVisible());
    EXPECT_EQ(d->TextField2->text(), QStringLiteral("21"));
    EXPECT_EQ(d->Descriptor2->text(), QStringLiteral("Port:"));
    EXPECT_TRUE(d->Switch->isVisible());
    EXPECT_FALSE(d->Switch->isChecked());
    EXPECT_EQ(d->Switch->text(), QStringLiteral("Passive"));
    d->TextField2->setText(QStringLiteral("990"));
    d->Switch->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(dlg.Execute(QPoint(-1, 0), QStringLiteral("Server"), QStringLiteral("Host:"),
                          QStringLiteral("Port:"), QStringLiteral("Passive"), a, b, sw));
  EXPECT_EQ(a, QStringLiteral("host"));
  EXPECT_EQ(b, QStringLiteral("990"));
  EXPECT_EQ(sw, tsOn);
}

TEST(MemoDialog, CommaTextOneItemPerLine) {
  QString text = QStringLiteral("first,\"second item\",third");
  OnNext<TMemoDialog>([](TMemoDialog *d) {
    // The comma text is split into its items, one per line, and the quotes are removed for
    // editing.
    EXPECT_EQ(d->Memo->document()->blockCount(), 3);
    EXPECT_EQ(d->Memo->document()->findBlockByNumber(1).text(), QStringLiteral("second item"));
    // textCursor() returns a copy, so the moved cursor must be set again. At the end of the text,
    // Return starts a fourth line after "third".
    QTextCursor c = d->Memo->textCursor();
    c.movePosition(QTextCursor::End);
    d->Memo->setTextCursor(c);
    Key(d, Qt::Key_Return);  // a new line, not OK
    EXPECT_TRUE(d->isVisible());
    Type(d, QStringLiteral("with blank"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditCommaText(QPoint(-1, 0), QStringLiteral("Description"),
                            QStringLiteral("Description for backup task:"), text));
  // Quotes come back only where an item needs them, here because of the blank.
  EXPECT_EQ(text, QStringLiteral("first,\"second item\",third,\"with blank\""));
  // Cancel leaves the text.
  OnNext<TMemoDialog>([](TMemoDialog *d) {
    d->Memo->clear();
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditCommaText(QPoint(-1, 0), QString(), QString(), text));
  EXPECT_EQ(text, QStringLiteral("first,\"second item\",third,\"with blank\""));
}

TEST(MemoDialog, PlainTextGetsALineBreakAfterEveryLine) {
  QString text = QStringLiteral("line 1\r\nline 2\r\n");
  OnNext<TMemoDialog>([](TMemoDialog *d) {
    EXPECT_EQ(d->Memo->toPlainText(), QStringLiteral("line 1\nline 2"));
    d->Memo->appendPlainText(QStringLiteral("line 3"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditMemoText(QPoint(-1, 0), QString(), QString(), text));
  // Line breaks come back as a plain \n, even for lines that arrived with \r\n, and the last line
  // gets one too.
  EXPECT_EQ(text, QStringLiteral("line 1\nline 2\nline 3\n"));
  // A wide line widens the dialog, up to half the work area.
  QString wide = QStringLiteral("x").repeated(2000);
  OnNext<TMemoDialog>([](TMemoDialog *d) {
    // Depends on the screen the dialog is on, so the limit is computed here and not fixed. The
    // lower bound of 350 shows that the dialog did grow.
    const int half = d->screen()->availableGeometry().width() / 2;
    EXPECT_LE(d->width(), half);
    EXPECT_GT(d->width(), 350);
    Click(d, "CancelBtn");
  });
  EditMemoText(QPoint(-1, 0), QString(), QString(), wide);
}

TEST(DelimitedText, RoundTrips) {
  // The hard cases are the empty list, blanks, quotes and separators inside an item, and an empty
  // item in the middle, which must not get lost on the way back.
  const QStringList cases[] = {
      {},
      {QStringLiteral("a")},
      {QStringLiteral("a b"), QStringLiteral("c")},
      {QStringLiteral("x\"y"), QStringLiteral("1,2")},
      {QStringLiteral("a"), QString(), QStringLiteral("b")},
  };
  for (const QStringList &list : cases) {
    const QString text = ListToCommaText(list);
    EXPECT_EQ(CommaTextToList(text), list) << text.toStdString();
  }
  // A round trip alone would accept any consistent format, so the exact text is pinned too: a
  // quote inside an item is doubled, and an item with the separator is quoted.
  EXPECT_EQ(ListToCommaText({QStringLiteral("x\"y"), QStringLiteral("1,2")}),
            QStringLiteral("\"x\"\"y\",\"1,2\""));
  // With other separator and quote characters the same rules apply to those: "a;b" contains the
  // separator and gets apostrophes, "c" stays bare.
  EXPECT_EQ(ListToDelimitedText({QStringLiteral("a;b"), QStringLiteral("c")}, u';', u'\''),
            QStringLiteral("'a;b';c"));
  EXPECT_EQ(DelimitedTextToList(QStringLiteral("'a;b';c"), u';', u'\''),
            (QStringList{QStringLiteral("a;b"), QStringLiteral("c")}));
}
