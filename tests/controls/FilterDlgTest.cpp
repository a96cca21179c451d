/*
 * Drives the modal filter dialog with scripted clicks and keys and checks what reaches the
 * caller's filter. A handler is queued with OnNext before edit() is called, since edit() returns
 * only after the handler has accepted or cancelled the dialog. state() then turns the filter into
 * a plain value for comparison. Boxes opened from inside the dialog need their own handler, queued
 * inside the outer one before the click that opens them.
 */
#include "DialogDriverHelpers.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "SelectFromListDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "TextFilter.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

using namespace DialogDriver;

namespace {

struct FilterState {
  TFilterMode mode;
  bool regular;
  QString text;
  bool operator==(const FilterState &o) const {
    return mode == o.mode && regular == o.regular && text == o.text;
  }
};

FilterState state(const TTextFilter &f) { return {f.Mode(), f.Regular(), f.Filter()}; }

TTextFilter makeFilter(TFilterMode mode, bool regular, const QString &text) {
  TTextFilter f;
  f.SetRegular(regular);
  f.SetMode(mode);
  f.SetFilter(text);
  return f;
}

// The filter is passed by reference and works both ways: it fills the dialog and takes the result
// on OK. Returns false for Cancel. The switches show or hide the expression box and the list
// editor button.
bool edit(TTextFilter &f, bool showRegular = true, bool showList = true) {
  return EditFilterAt(QPoint(-1, 0), QStringLiteral("Filter for filenames"),
                      QStringLiteral("Backup files"), showRegular, showList, f);
}

}  // namespace

TEST(FilterDialog, ShowsTheFilterAndTheCallersTexts) {
  TTextFilter f = makeFilter(fmExclude, false, QStringLiteral("+*.tmp|~*"));
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Filter for filenames"));
    EXPECT_EQ(d->gbFilter->title(), QStringLiteral("Backup files"));
    EXPECT_TRUE(d->ExcMaskBtn->isChecked());
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("+*.tmp|~*"));
    // The leading "+" marks AND, which is index 1; without it the index is 0, for OR.
    EXPECT_EQ(d->EvalIndex(), 1);
    EXPECT_TRUE(d->rgEval->isVisible());
    EXPECT_FALSE(d->RegExpCB->isChecked());
    EXPECT_TRUE(d->cbFilter->isEnabled());
    EXPECT_EQ(d->focusWidget(), d->cbFilter);
    // "All" disables the text, which becomes "*", and the expression box.
    d->NoMaskBtn->click();
    EXPECT_FALSE(d->cbFilter->isEnabled());
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("*"));
    EXPECT_FALSE(d->RegExpCB->isEnabled());
    EXPECT_FALSE(d->lbMask->isEnabled());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(edit(f));
  // "All" stores the mode only; the text stays.
  EXPECT_EQ(state(f), (FilterState{fmOff, false, QStringLiteral("+*.tmp|~*")}));

  // Without the two extras.
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    EXPECT_FALSE(d->RegExpCB->isVisible());
    EXPECT_FALSE(d->btnEditMask->isVisible());
    EXPECT_TRUE(d->NoMaskBtn->isChecked());
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(edit(f, false, false));
}

// Clearing the text is not an error: OK replaces the empty text with "*", so the stored include
// filter still holds a usable mask.
TEST(FilterDialog, EmptyTextWithAllMatchingStoresTheMatchAllMask) {
  TTextFilter f;
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    d->IncMaskBtn->click();
    d->cbFilter->setEditText(QString());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(edit(f));
  EXPECT_EQ(state(f), (FilterState{fmInclude, false, QStringLiteral("*")}));
}

TEST(FilterDialog, AndOrAndTheListEditor) {
  TTextFilter f = makeFilter(fmInclude, false, QStringLiteral("*.txt|*.doc"));
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    EXPECT_EQ(d->EvalIndex(), 0);
    // Going to AND puts "+" before the whole text, once and not per mask; going back to OR removes
    // it.
    Click(d, "rgEval1");
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("+*.txt|*.doc"));
    Click(d, "rgEval0");
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("*.txt|*.doc"));
    // AND is chosen again here so that the text returned by the list editor must regain its "+".
    Click(d, "rgEval1");
    // The list editor gets the masks without "+", one per entry, and its
    // entries come back joined, with "+" for AND.
    OnNext<TSelectFromListDialog>([](TSelectFromListDialog *s) {
      QStringList entries;
      for (int i = 0; i < s->lbxStringList->count(); ++i)
        entries << s->lbxStringList->item(i)->text();
      EXPECT_EQ(entries, (QStringList{"*.txt", "*.doc"}));
      EXPECT_EQ(s->lbDesc->text(), QStringLiteral("Filter for filenames:"));
      // takeItem hands the item to the caller, who must delete it. The entries *.txt, *.doc become
      // *.doc, *.odt, so the joined AND text is "+*.doc|*.odt".
      delete s->lbxStringList->takeItem(0);
      s->lbxStringList->addItem(QStringLiteral("*.odt"));
      Click(s, "OKBtn");
    });
    Click(d, "btnEditMask");
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("+*.doc|*.odt"));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(edit(f));
  EXPECT_EQ(state(f), (FilterState{fmInclude, false, QStringLiteral("+*.doc|*.odt")}));
}

TEST(FilterDialog, RegularExpressionBoxSwapsStarAndDot) {
  TTextFilter f = makeFilter(fmInclude, false, QStringLiteral("*"));
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    d->RegExpCB->click();
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("."));
    // The list editor and the AND/OR choice work on masks separated by "|", so both are withdrawn
    // while the text is a regular expression.
    EXPECT_FALSE(d->btnEditMask->isEnabled());
    EXPECT_FALSE(d->rgEval->isVisible());
    d->RegExpCB->click();
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("*"));
    EXPECT_TRUE(d->rgEval->isVisible());
    d->cbFilter->setEditText(QStringLiteral("*.txt"));
    d->RegExpCB->click();
    EXPECT_EQ(d->cbFilter->currentText(), QStringLiteral("*.txt"));  // other texts stay
    d->cbFilter->setEditText(QStringLiteral("^a.*\\.txt$"));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(edit(f));
  EXPECT_EQ(state(f), (FilterState{fmInclude, true, QStringLiteral("^a.*\\.txt$")}));
  // Matching ignores case, so "TXT" fits "txt"; "b.txt" fails on the "^a" anchor.
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("abc.TXT")));
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("b.txt")));
}

TEST(FilterDialog, InvalidTextKeepsTheDialogOpenAndCancelKeepsTheFilter) {
  struct Case {
    bool regular;
    const char *text;
    const char *hint1, *hint2;
  } cases[] = {{true, "a(b", "\\D", "A+[bc]."}, {false, "*.txt|[ab", "*", "[ab]*"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The starting filter differs from the case in mode, switch and text, so a single setting
    // written too early would show up. Its text suits its own kind: a mask when the case is
    // regular, an expression otherwise.
    TTextFilter f = makeFilter(fmExclude, !c.regular, c.regular ? "*.bak" : "^x");
    const FilterState before = state(f);
    OnNext<TFilterDialog>([c](TFilterDialog *d) {
      d->IncMaskBtn->click();
      // A click toggles the box, so it is made only when the box is not yet in the wanted state.
      if (d->RegExpCB->isChecked() != c.regular) d->RegExpCB->click();
      d->cbFilter->setEditText(QString::fromUtf8(c.text));
      OnNext<TShowMsgDialog>([c](TShowMsgDialog *box) {
        const QString text = MessageText(box);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Invalid filter mask!"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Should resemble %1 or %2")
                                      .arg(QLatin1String(c.hint1), QLatin1String(c.hint2))))
            << text.toStdString();
        CloseBox(box);
      });
      Click(d, "OKBtn");
      EXPECT_TRUE(d->isVisible());  // refused
      Click(d, "CancelBtn");
    });
    EXPECT_FALSE(edit(f));
    // Mode and regular-expression switch are not half-written.
    EXPECT_EQ(state(f), before);
    EXPECT_TRUE(f.IsValid());
  }
}

TEST(FilterDialog, HistoryIsSavedAndAPlusEntrySelectsAnd) {
  const QString ini = TestEnv::makeTempDir() + QStringLiteral("/settings.ini");
  InitFilterDialog(ini, QStringLiteral("FileFilter"));
  TTextFilter f = makeFilter(fmInclude, false, QStringLiteral("+*.a|*.b"));
  // Pressing OK without a change is enough to put the text into the history and write the file.
  OnNext<TFilterDialog>([](TFilterDialog *d) { Click(d, "OKBtn"); });
  ASSERT_TRUE(edit(f));
  EXPECT_TRUE(TestEnv::readFile(ini).contains("+*.a|*.b"));

  TTextFilter g = makeFilter(fmInclude, false, QStringLiteral("*.c"));
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    EXPECT_EQ(d->EvalIndex(), 0);
    const int i = d->cbFilter->findText(QStringLiteral("+*.a|*.b"));
    // Index 0 holds the current text "*.c"; the saved entry must come below it.
    ASSERT_GT(i, 0);
    EXPECT_EQ(d->cbFilter->currentIndex(), 0);
    d->cbFilter->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it by hand.
    emit d->cbFilter->activated(i);  // picked from the list
    EXPECT_EQ(d->EvalIndex(), 1);
    const int j = d->cbFilter->findText(QStringLiteral("*.c"));
    d->cbFilter->setCurrentIndex(j);
    emit d->cbFilter->activated(j);
    EXPECT_EQ(d->EvalIndex(), 0);
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(edit(g));
  EXPECT_EQ(state(g), (FilterState{fmInclude, false, QStringLiteral("*.c")}));
  // The history file stays set between calls, so it is cleared here to keep later tests from using
  // the temporary one.
  InitFilterDialog(QString(), QString());
}

TEST(FilterDialog, EnterDoesNotPassADisabledOk) {
  TTextFilter f = makeFilter(fmInclude, false, QStringLiteral("*.txt"));
  const FilterState before = state(f);
  OnNext<TFilterDialog>([](TFilterDialog *d) {
    d->OKBtn->setEnabled(false);
    d->cbFilter->setEditText(QStringLiteral("*.doc"));
    ASSERT_EQ(d->focusWidget(), d->cbFilter);
    Key(d, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // The same key now closes the dialog, which shows that only the disabled button held it back.
    d->OKBtn->setEnabled(true);
    Key(d, Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
  });
  ASSERT_TRUE(edit(f));
  EXPECT_EQ(state(f), (FilterState{fmInclude, false, QStringLiteral("*.doc")}));
  EXPECT_FALSE(state(f) == before);
}
