/*
 * Drives the modal selection dialogs as a user would and checks both what they show and what they
 * hand back. Each scenario first queues a handler with OnNext for the dialog type it expects, then
 * makes the blocking call that opens the dialog; the handler inspects the widgets and ends the
 * dialog by a click or key, and only then does the call return its result. The order matters: a
 * handler queued after the call would come too late. Nested dialogs follow the same pattern inside
 * the outer handler. Lists, texts and filters are passed in and carried from one call to the next,
 * so later steps build on earlier results.
 */
#include "DialogDriverHelpers.h"
#include "InputString.h"
#include "IconButtons.h"
#include "SelectDlg.h"
#include "SelectFilesDlg.h"
#include "SelectFromListDlg.h"
#include "SelectListItems.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "TextFilter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace DialogDriver;

namespace {

// Two answers, so their indexes are 0 and 1, and the cancel button that the dialog appends sits at
// index 2 of Buttons.
const TButtonArray kTwo = {QStringLiteral("Start"), QStringLiteral("Edit")};

// Reads the captions in the order of Buttons, so a comparison also proves that the cancel button
// comes last.
QStringList captions(const TSelectDialog *d) {
  QStringList r;
  for (const IconButton *b : d->Buttons) r << b->text();
  return r;
}

// Lists the entries by row, so comparisons check the shown order as well as the content.
QStringList entries(const QListWidget *l) {
  QStringList r;
  for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
  return r;
}

}  // namespace

// --- Question with buttons ---------------------------------------------------

TEST(SelectDialog, AnswersCancelAndTheCheckBox) {
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_EQ(captions(d), (QStringList{"Start", "Edit", "Cancel"}));
    // With no preselection given, the focus starts on the cancel button, so an unconsidered Enter
    // would not start anything.
    EXPECT_EQ(d->focusWidget(), d->Buttons.last());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Confirm"));
    EXPECT_TRUE(d->imgIcon->isVisible());
    EXPECT_TRUE(d->cbOption->isVisible());
    EXPECT_FALSE(d->cbOption->isChecked());
    Click(d, "CancelBtn");
  });
  // The result is the index of the answer, or -1 for cancel. The caption passed here is empty, and
  // the window title "Confirm" expected above is then derived from mtConfirmation.
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Start the task?"), mtConfirmation, {}, kTwo,
                         QStringLiteral("Do not ask again")),
            -1);
  // A checked box adds 256 to the index of the answer: button 0 with the box checked gives 0 + 256
  // = 256, while button 1 without it gives plain 1.
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    d->cbOption->click();
    Click(d, "AnswerBtn0");
  });
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Start the task?"), mtConfirmation, {}, kTwo,
                         QStringLiteral("Do not ask again")),
            256);
  OnNext<TSelectDialog>([](TSelectDialog *d) { Click(d, "AnswerBtn1"); });
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Q"), mtWarning, {}, kTwo), 1);
  // Esc and closing the window answer -1, also with the box checked.
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    // Were the 256 added on cancelling too, the result would be 255 instead of -1, and callers
    // testing for -1 would miss the cancellation.
    d->cbOption->click();
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Q"), mtWarning, {}, kTwo, QStringLiteral("o")),
            -1);
  OnNext<TSelectDialog>([](TSelectDialog *d) { d->close(); });
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Q"), mtWarning, {}, kTwo), -1);
  // Enter presses the focused button.
  OnNext<TSelectDialog>([](TSelectDialog *d) { Key(d, Qt::Key_Return); });
  // The last argument preselects answer 1, so Enter gives 1. Without it the cancel button would
  // have the focus and Enter would give -1.
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Q"), mtWarning, {}, kTwo, QString(), 0, 1), 1);
}

TEST(SelectDialog, WithoutAnswersTheOneButtonAnswersZero) {
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_EQ(captions(d), (QStringList{"Close"}));
    EXPECT_FALSE(d->cbOption->isVisible());
    EXPECT_FALSE(d->imgIcon->isVisible());  // custom type: no icon
    EXPECT_TRUE(d->windowTitle().isEmpty());
    Click(d, "CancelBtn");
  });
  // With an empty answer array the only button is the cancel button, here captioned by the last
  // argument. It then counts as a plain acknowledgement and gives 0, not the -1 it gives beside
  // real answers.
  EXPECT_EQ(SelectOptionAt(QPoint(-1, 0), QString(), QStringLiteral("Done."), mtCustom, {}, {},
                           QString(), 0, -1, QStringLiteral("Close")),
            0);
}

TEST(SelectDialog, PreselectionChecksTheBoxAndFocuses) {
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_TRUE(d->cbOption->isChecked());
    EXPECT_EQ(d->focusWidget(), d->Buttons.at(1));
    Key(d, Qt::Key_Return);
  });
  // The preselection uses the same encoding as the result: 257 = 256 + 1 checks the box and
  // focuses button 1. Pressing Enter at once therefore returns the very value passed in, which
  // lets a caller feed back a stored answer.
  EXPECT_EQ(SelectOption(QStringLiteral("T"), QStringLiteral("Q"), mtInformation, {}, kTwo,
                         QStringLiteral("Remember"), 0, 257),
            257);
  // More than the number of answers: the cancel button.
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_FALSE(d->cbOption->isChecked());
    EXPECT_EQ(d->focusWidget(), d->Buttons.last());
    Key(d, Qt::Key_Return);
  });
  // 5 is below 256, so the box stays clear, and it exceeds the two answers, so the focus falls
  // back to the cancel button and Enter gives -1.
  EXPECT_EQ(SelectOption(QStringLiteral("T"), QStringLiteral("Q"), mtInformation, {}, kTwo,
                         QStringLiteral("Remember"), 0, 5),
            -1);
  // The number of answers addresses the cancel button too.
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_EQ(d->focusWidget(), d->Buttons.last());
    Click(d, "CancelBtn");
  });
  SelectOption(QStringLiteral("T"), QStringLiteral("Q"), mtInformation, {}, kTwo, QString(), 0, 2);
}

TEST(SelectDialog, WithAScreenReaderTheQuestionComesFirst) {
  // This is a global switch that the dialog consults, so it has to be set before the call and
  // restored at the end, or the tests that run afterwards would see the other focus order.
  ScreenReaderActive = true;
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    // The question label itself takes the focus here, so it is read out before the controls. The
    // check box follows it in the tab order, ahead of the answers.
    EXPECT_EQ(d->focusWidget(), d->stCaption);
    EXPECT_EQ(d->stCaption->nextInFocusChain(), d->cbOption);
    Click(d, "AnswerBtn0");
  });
  EXPECT_EQ(SelectOption(QString(), QStringLiteral("Q"), mtWarning, {}, kTwo, QStringLiteral("o")),
            0);
  ScreenReaderActive = false;
}

TEST(SelectDialog, ButtonsInRowsOfThreeRightAligned) {
  const TButtonArray four = {"A", "B", "C", "D"};
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    // A failed ASSERT leaves only this handler, not the test. It guards the indexing below: four
    // answers plus the cancel button make b[0] to b[4], with three in the first row and two in the
    // second.
    ASSERT_EQ(d->Buttons.size(), 5);
    const auto &b = d->Buttons;
    EXPECT_EQ(b[0]->y(), b[2]->y());
    EXPECT_GT(b[3]->y(), b[0]->y());
    EXPECT_EQ(b[3]->y(), b[4]->y());
    EXPECT_EQ(b[4]->text(), QStringLiteral("Cancel"));
    // Both rows end at the right; the second row holds the last two.
    EXPECT_EQ(b[4]->geometry().right(), b[2]->geometry().right());
    // Right alignment puts the two buttons of the second row under the second and third of the
    // first row, so b[3] lines up with b[1] and b[4] with b[2].
    EXPECT_EQ(b[3]->geometry().right(), b[1]->geometry().right());
    // 120 is the button width passed in the call below; the other calls pass 0 or leave it out.
    EXPECT_EQ(b[0]->width(), 120);
    // 70 + 3 x 120 unless the question is wider.
    EXPECT_EQ(d->width(), 430);
    const QFontMetrics fm(d->stCaption->font());
    // The question has three lines separated by CR LF, so the label must be at least three font
    // heights tall for none of them to be cut off.
    EXPECT_GE(d->stCaption->height(), 3 * fm.height());
    Click(d, "AnswerBtn3");
  });
  EXPECT_EQ(SelectOption(QStringLiteral("T"), QStringLiteral("one\r\ntwo\r\nthree"), mtWarning,
                         {fsBold}, four, QString(), 120),
            3);
  // A long question widens the dialog.
  const QString longQ =
      QStringLiteral("This question is much longer than three buttons ").repeated(3);
  OnNext<TSelectDialog>([longQ](TSelectDialog *d) {
    // The text width is measured with the label's own font, since a fixed number of pixels would
    // depend on the platform's fonts. The bound is a minimum, because the dialog may be wider.
    EXPECT_GE(d->width(), 50 + QFontMetrics(d->stCaption->font()).horizontalAdvance(longQ) + 10);
    Click(d, "CancelBtn");
  });
  SelectOption(QStringLiteral("T"), longQ, mtWarning, {}, kTwo);
}

// --- List to select from and edit ---------------------------------------------

TEST(SelectFromList, MultiSelectionJoinsTheSelectedEntries) {
  QStringList list = {"alpha", "beta", "gamma"};
  QString text;
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_FALSE(d->gbxEdit->isVisible());
    EXPECT_FALSE(d->gbxMove->isVisible());
    EXPECT_FALSE(d->btnPrompt->isVisible());
    // Rows 0 and 2 are selected with a gap between them, so the joined result shows that "beta" is
    // skipped and that the order of the list is kept.
    d->lbxStringList->item(0)->setSelected(true);
    d->lbxStringList->item(2)->setSelected(true);
    Click(d, "OKBtn");
  });
  // On OK the selected entries come back in text, joined by "|". The list itself is only read
  // here, since soEdit is not among the options.
  EXPECT_TRUE(SelectFromList(QPoint(-1, 0), QStringLiteral("Masks"), QStringLiteral("Masks:"),
                             QString(), {soMulti}, 0, tcNone, QString(), list, text));
  EXPECT_EQ(text, QStringLiteral("alpha|gamma"));
  EXPECT_EQ(list, (QStringList{"alpha", "beta", "gamma"}));
}

TEST(SelectFromList, SingleSelectionPromptCancelAndDoubleClick) {
  QStringList list = {"alpha", "beta", "gamma"};
  // The text works both ways: on entry it names the entry to preselect, and on OK it receives the
  // chosen one.
  QString text = QStringLiteral("BETA");
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_EQ(d->lbxStringList->currentRow(), 1);  // preselected ignoring case
    EXPECT_FALSE(d->lbHint->isVisible());
    d->lbxStringList->setCurrentRow(2);
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(SelectFromList(QPoint(-1, 0), QString(), QString(), QString(), {}, 0, tcNone,
                             QString(), list, text));
  EXPECT_EQ(text, QStringLiteral("gamma"));
  // Prompt answers mrYes; Cancel leaves the text.
  TSelectFromListDialog dlg;
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_TRUE(d->btnPrompt->isVisible());
    EXPECT_EQ(d->lbHint->text(), QStringLiteral("Choose or ask later"));
    Click(d, "btnPrompt");
  });
  // This overload gives the modal result rather than a bool, so that the caller can tell the
  // prompt button (mrYes) from OK and Cancel. The argument true is what makes the button visible.
  EXPECT_EQ(dlg.Select(QPoint(-1, 0), QString(), QString(), QStringLiteral("Choose or ask later"),
                       true, list, text),
            mrYes);
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    // The current row is moved away from "gamma" before Esc, so the unchanged text afterwards
    // proves that the choice was discarded and not merely equal.
    d->lbxStringList->setCurrentRow(0);
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectFromList(QPoint(-1, 0), QString(), QString(), QString(), {}, 0, tcNone,
                              QString(), list, text));
  EXPECT_EQ(text, QStringLiteral("gamma"));
  // A double click without editing closes with OK.
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    QListWidget *l = d->lbxStringList;
    // Both visualItemRect and the events use viewport coordinates. Item views receive the mouse on
    // their viewport, so the events must be sent there and not to the list widget.
    const QPoint p = l->visualItemRect(l->item(0)).center();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, p);
  });
  EXPECT_TRUE(SelectFromList(QPoint(-1, 0), QString(), QString(), QString(), {}, 0, tcNone,
                             QString(), list, text));
  EXPECT_EQ(text, QStringLiteral("alpha"));
}

TEST(SelectFromList, AddChangeAndValidate) {
  QStringList list = {"*.zip", "*.7z"};
  QString text;
  TSelectFromListDialog dlg;
  // The validator returns true for an entry it accepts. Entries with a blank are refused, such as
  // "bad entry" below.
  const TCheckEntry noBlanks = [](const QString &s) { return !s.contains(QLatin1Char(' ')); };
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_TRUE(d->gbxEdit->isVisible());
    EXPECT_FALSE(d->btnDefault->isVisible());
    EXPECT_FALSE(d->btnDelAll->isVisible());
    // Add: the text goes through the validator.
    OnNext<TInputStringDialog>([](TInputStringDialog *in) {
      EXPECT_EQ(in->windowTitle(), QStringLiteral("Add item"));
      EXPECT_EQ(in->Descriptor->text(), QStringLiteral("File types:"));
      Type(in, QStringLiteral("*.rar"));
      Key(in, Qt::Key_Return);
    });
    // The click opens the input dialog modally and returns once that is closed, which is why its
    // handler is queued first and the list can be checked right after.
    Click(d, "btnInsert");
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"*.zip", "*.7z", "*.rar"}));
    EXPECT_EQ(d->lbxStringList->currentRow(), 2);
    OnNext<TInputStringDialog>([d](TInputStringDialog *in) {
      Type(in, QStringLiteral("bad entry"));
      // Three dialogs deep: Return in the input dialog runs the validator, whose refusal opens the
      // message box before the key press returns. The box handler therefore has to be queued
      // before the key is sent.
      OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), QStringLiteral("Invalid entry: \"bad entry\""));
        CloseBox(box);
      });
      Key(in, Qt::Key_Return);
    });
    Click(d, "btnInsert");
    // Still the three entries from before: the refused text was not added.
    EXPECT_EQ(d->lbxStringList->count(), 3);
    // Change the current entry.
    d->lbxStringList->setCurrentRow(0);
    OnNext<TInputStringDialog>([](TInputStringDialog *in) {
      EXPECT_EQ(in->windowTitle(), QStringLiteral("Edit item"));
      EXPECT_EQ(in->TextField->text(), QStringLiteral("*.zip"));
      in->TextField->setText(QStringLiteral("*.ZIP"));
      Key(in, Qt::Key_Return);
    });
    Click(d, "btnEdit");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(dlg.Select(QPoint(-1, 0), QString(), QStringLiteral("File types:"), QString(),
                         {soEdit}, 0, tcLower, QString(), list, text, true, noBlanks));
  // Select passes no conversion: the entries keep the case typed.
  EXPECT_EQ(list, (QStringList{"*.ZIP", "*.7z", "*.rar"}));
  // Row 0 was current when OK was pressed, so the text is that entry in its edited form.
  EXPECT_EQ(text, QStringLiteral("*.ZIP"));
  // Execute itself converts when asked.
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) { Click(d, "OKBtn"); });
  // The list carried over from the first call still holds "*.ZIP". With tcLower in effect it comes
  // back as "*.zip", although nothing was edited this time.
  EXPECT_EQ(dlg.Execute(QPoint(-1, 0), QString(), QString(), QString(), {soEdit}, 0, tcLower,
                        QString(), list, text, true, nullptr),
            mrOk);
  EXPECT_EQ(list, (QStringList{"*.zip", "*.7z", "*.rar"}));
}

TEST(SelectFromList, RemovingWithAndWithoutQuestions) {
  QStringList list = {"a", "b", "c"};
  // Preselects the last entry, so the removal below also covers the case where no entry follows to
  // become current.
  QString text = QStringLiteral("c");
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    // "No" keeps the entry.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Remove item: \"c\"?"));
      Answer(box, QStringLiteral("&No"));
    });
    Click(d, "btnDelete");
    EXPECT_EQ(d->lbxStringList->count(), 3);
    // "Yes" removes the last entry; the new last one becomes current.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) { Answer(box, QStringLiteral("&Yes")); });
    Click(d, "btnDelete");
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"a", "b"}));
    EXPECT_EQ(d->lbxStringList->currentRow(), 1);
    // Reset to the defaults.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Reset to default values?"));
      Answer(box, QStringLiteral("&Yes"));
    });
    Click(d, "btnDefault");
    // The defaults come from the quoted, comma-separated string in the call below. The quotes keep
    // "y z" together as one entry, and the defaults replace "a" and "b" instead of being added to
    // them.
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"x", "y z"}));
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Clear whole list?"));
      Answer(box, QStringLiteral("&Yes"));
    });
    Click(d, "btnDelAll");
    EXPECT_EQ(d->lbxStringList->count(), 0);
    // Removing from an empty list does nothing (no question either).
    Click(d, "btnDelete");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectFromList(QPoint(-1, 0), QString(), QString(), QString(), {soEdit, soDelAll}, 0,
                             tcNone, QStringLiteral("x,\"y z\""), list, text));
  // OK is accepted with an empty list. The text is then emptied too, so the "c" passed in does not
  // survive as a choice that no longer exists.
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(text.isEmpty());

  // Several selected entries at once, without questions; moving.
  list = {"a", "b", "c", "d"};
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_TRUE(d->gbxMove->isVisible());
    QListWidget *l = d->lbxStringList;
    l->item(1)->setSelected(true);
    l->item(3)->setSelected(true);
    // Rows 1 and 3 go in a single click, leaving "a" and "c". soNoConfirm suppresses the question,
    // so no message box handler is queued.
    Click(d, "btnDelete");
    EXPECT_EQ(entries(l), (QStringList{"a", "c"}));
    l->setCurrentRow(0);
    Click(d, "DownBtn");
    EXPECT_EQ(entries(l), (QStringList{"c", "a"}));
    // The current row follows the moved entry: "a" goes from row 0 to row 1. That lets repeated
    // clicks carry on moving the same entry.
    EXPECT_EQ(l->currentRow(), 1);
    Click(d, "DownBtn");  // at the end: nothing
    EXPECT_EQ(entries(l), (QStringList{"c", "a"}));
    Click(d, "UpBtn");
    EXPECT_EQ(entries(l), (QStringList{"a", "c"}));
    // With soMulti the result is built from the selection, so whatever the moving left selected is
    // cleared first. Only "c" at row 1 is then returned.
    l->clearSelection();
    l->item(1)->setSelected(true);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectFromList(QPoint(-1, 0), QString(), QString(), QString(),
                             {soEdit, soOrder, soMulti, soNoConfirm}, 0, tcNone, QString(), list,
                             text));
  EXPECT_EQ(list, (QStringList{"a", "c"}));
  EXPECT_EQ(text, QStringLiteral("c"));
}

TEST(SelectFromList, DelimitedListIsShownSorted) {
  TSelectFromListDialog dlg;
  QString listText = QStringLiteral("pear;'apple pie';Fig");
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    // The sorting ignores case; by character code "Fig" would come before "apple pie". The quotes
    // around the entry with a blank are removed for display.
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"apple pie", "Fig", "pear"}));
    EXPECT_TRUE(d->CancelBtn->isVisible());
    Click(d, "OKBtn");
  });
  // The delimiter and the quote character are passed last and serve for both splitting and
  // joining. The text comes back in sorted order, with quotes only around the entry that contains
  // a blank.
  EXPECT_TRUE(dlg.Select(QPoint(-1, 0), QString(), QString(), QString(), 0, tcNone, QString(),
                         listText, u';', u'\''));
  EXPECT_EQ(listText, QStringLiteral("'apple pie';Fig;pear"));
  // Show: no cancel button.
  QStringList list = {"one"};
  OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
    EXPECT_FALSE(d->CancelBtn->isVisible());
    Key(d, Qt::Key_Return);
  });
  // Show only presents the list, so there is no result to compare; Return closes the dialog.
  dlg.Show(QPoint(-1, 0), QString(), QString(), QString(), 0, list);
}

// --- Check list -----------------------------------------------------------------

TEST(SelectListItems, CheckStateInBitZeroOtherBitsKept) {
  // Bit 0 of the number is the check state: 6 is binary 110, unchecked, and 7 is binary 111,
  // checked. The higher bits belong to the caller and must come back unchanged.
  TCheckStringList list = {{"zeta", 6}, {"Alpha", 7}, {"mid", 0}};
  OnNext<TSelectListItemsDialog>([](TSelectListItemsDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Replace selected directories"));
    EXPECT_FALSE(d->paTop->isVisible());
    EXPECT_EQ(d->laName->text(), QStringLiteral("Directories:"));
    QListWidget *l = d->clItems;
    // Guards the item pointers below, because item() gives null for a row that does not exist.
    ASSERT_EQ(l->count(), 3);
    EXPECT_EQ(l->item(0)->text(), QStringLiteral("Alpha"));  // sorted
    EXPECT_EQ(l->item(2)->text(), QStringLiteral("zeta"));
    EXPECT_EQ(l->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(l->item(2)->checkState(), Qt::Unchecked);
    l->item(0)->setCheckState(Qt::Unchecked);
    l->item(2)->setCheckState(Qt::Checked);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(CheckListItems(QPoint(-1, 0), QStringLiteral("Replace selected directories"),
                             QString(), QStringLiteral("Directories:"), list));
  // Results go back to the entries in the caller's order, not in the sorted order on display: row
  // 2 in the dialog is "zeta", which stays at index 0 of the list.
  EXPECT_EQ(list.at(0).second, 7);  // zeta: 6 checked
  EXPECT_EQ(list.at(1).second, 6);  // Alpha: 7 unchecked
  EXPECT_EQ(list.at(2).second, 0);
  // Select all, then Cancel: nothing changes.
  OnNext<TSelectListItemsDialog>([](TSelectListItemsDialog *d) {
    // The top panel appears when a description is passed, as "desc" is here; in the first call
    // that argument was empty and the panel stayed hidden.
    EXPECT_TRUE(d->paTop->isVisible());
    Click(d, "btSelAll");
    for (int i = 0; i < d->clItems->count(); ++i)
      EXPECT_EQ(d->clItems->item(i)->checkState(), Qt::Checked);
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(CheckListItems(QPoint(-1, 0), QString(), QStringLiteral("desc"), QString(), list));
  EXPECT_EQ(list.at(2).second, 0);
  OnNext<TSelectListItemsDialog>([](TSelectListItemsDialog *d) {
    Click(d, "btSelNone");
    Click(d, "OKBtn");
  });
  // Unchecking clears bit 0 alone: "zeta" goes from 7 to 6, while "Alpha" is already 6 and stays
  // so. Clearing the whole number would lose the other bits.
  EXPECT_TRUE(CheckListItems(QPoint(-1, 0), QString(), QString(), QString(), list));
  EXPECT_EQ(list.at(0).second, 6);
  EXPECT_EQ(list.at(1).second, 6);
}

// --- Single files ------------------------------------------------------------------

TEST(SelectFiles, PickFilesOnceAndInvert) {
  const QString dir = TestEnv::makeTempDir();
  // The names are chosen for their edge cases: a leading dot, mixed case for the sorting, and
  // "Photo [1].jpg" beside "Photo 1.jpg", which a wildcard reading of the brackets would confuse.
  for (const char *name : {"b.txt", "a.doc", "Photo [1].jpg", "Photo 1.jpg", ".hidden"})
    TestEnv::writeFile(dir + QLatin1Char('/') + QLatin1String(name), "x");
  TTextFilter filter;
  OnNext<TSelectFilesDialog>([dir](TSelectFilesDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Files to be backed up"));
    EXPECT_EQ(d->lePath->text(), dir);
    EXPECT_TRUE(d->lePath->isReadOnly());
    EXPECT_EQ(entries(d->FileListBox),
              (QStringList{".hidden", "a.doc", "b.txt", "Photo 1.jpg", "Photo [1].jpg"}));
    EXPECT_EQ(d->lbFiles->count(), 0);  // a filter that matches all holds no files
    // Rows refer to the sorted list above: 1 is "a.doc" and 4 is "Photo [1].jpg".
    d->FileListBox->item(1)->setSelected(true);
    d->FileListBox->item(4)->setSelected(true);
    Click(d, "btnAdd");
    Click(d, "btnAdd");  // the same files again: added once
    EXPECT_EQ(entries(d->lbFiles), (QStringList{"a.doc", "Photo [1].jpg"}));
    d->cbInvert->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectFilesAt(QPoint(10, 10), dir, filter));
  // The inverted choice is stored as an exclude filter, so in the checks below the chosen names do
  // not match and all other names do.
  EXPECT_EQ(filter.Mode(), fmExclude);
  // The chosen names match exactly: the brackets are no wildcard set.
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("Photo [1].jpg")));
  // Read as a set, "[1]" would stand for the single character 1. The mask would then exclude
  // "Photo 1.jpg" and let the chosen file through, the reverse of what is checked here.
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("Photo 1.jpg")));
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("a.doc")));
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("b.txt")));

  // Reopened: the names as chosen; removing all and OK empties the filter.
  OnNext<TSelectFilesDialog>([](TSelectFilesDialog *d) {
    // The filter holds escaped masks, yet the dialog shows the plain names again, so the
    // conversion has to work in both directions.
    EXPECT_EQ(entries(d->lbFiles), (QStringList{"a.doc", "Photo [1].jpg"}));
    EXPECT_TRUE(d->cbInvert->isChecked());
    d->lbFiles->selectAll();
    Click(d, "btnRemove");
    d->cbInvert->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectFiles(dir, filter));
  EXPECT_EQ(filter.Mode(), fmInclude);
  // With no names left, the filter falls back to the one that matches everything, rather than to
  // an include filter that matches nothing.
  EXPECT_EQ(filter.Filter(), filter.MatchAll());
  // Cancel leaves the filter.
  OnNext<TSelectFilesDialog>([](TSelectFilesDialog *d) {
    d->cbInvert->click();
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectFiles(dir, filter));
  EXPECT_EQ(filter.Mode(), fmInclude);
}

TEST(SelectFiles, NamesAsExactMasks) {
  // Apart from the first, each name contains characters with a special meaning in masks: brackets
  // (one of them unclosed), "*" and "?", and a leading "!" or "+".
  const char *const names[] = {"plain.txt",      "a[1.txt",   "x*y?.txt",
                               "!important.txt", "+plus.txt", "[x].txt"};
  for (const char *n : names) {
    const QString name = QString::fromUtf8(n);
    const QString mask = FileNameToMask(name);
    // The round trip must give the exact name back, since the dialog relies on it when it is
    // reopened.
    EXPECT_EQ(MaskToFileName(mask), name) << n;
    TTextFilter f;
    f.SetMode(fmInclude);
    // A second mask is joined on with "|", so the escaping also has to hold inside a list of
    // masks. SetFilter throwing would end the whole test here, and the name appended to the
    // message tells which one caused it.
    ASSERT_NO_THROW(f.SetFilter(mask + QStringLiteral("|other.txt"))) << n;
    EXPECT_TRUE(f.MatchesFilter(name)) << n;
    // Rules out an escaped "*", "?" or "!" that still acts as an operator and so matches names
    // that were not chosen.
    EXPECT_FALSE(f.MatchesFilter(QStringLiteral("zzz.txt"))) << n;
  }
}
