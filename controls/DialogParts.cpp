/*
 * Building blocks for modal dialogs: a base form, closing buttons, list box edits and the
 * conversion between string lists and delimited text. The closing buttons carry modal results and
 * TModalForm ends a rejected dialog with mrCancel, so callers can test the outcome against the mr
 * constants alone.
 */
#include "DialogParts.h"

#include "DialogTypes.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "WinUtils.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QListWidget>

TModalForm::TModalForm(QWidget *parent) : QDialog(parent) {}

void TModalForm::keyPressEvent(QKeyEvent *e) {
  // A key handled as a hint request must not reach QDialog, which acts on Esc and Enter.
  if (ShowHintKey(e)) return;
  QDialog::keyPressEvent(e);
}

bool TModalForm::ShowHintKey(QKeyEvent *e) { return ShowFocusedHint(this, e); }

void TModalForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  KeepFormOnScreen(this);
}

// QDialog's own version would end with Rejected instead.
void TModalForm::reject() { done(mrCancel); }

IconButton *NewDialogButton(QWidget *Parent, const char *Name, const QString &Caption,
                            TSvgIconList *Glyphs, int Glyph, int ModalResult) {
  auto *b = new IconButton(Caption, Parent);
  b->setObjectName(QLatin1String(Name));
  b->SetImages(Glyphs);
  b->SetImageIndex(Glyph);
  b->SetLayout(blGlyphLeft);
  b->SetModalResult(ModalResult);
  b->setMinimumWidth(90);
  return b;
}

void AddOkCancelButtons(QWidget *Parent, QBoxLayout *Layout, const QString &OkCaption,
                        const QString &CancelCaption, TSvgIconList *Glyphs, int OkGlyph,
                        int CancelGlyph, IconButton *&OKBtn, IconButton *&CancelBtn) {
  OKBtn = NewDialogButton(Parent, "OKBtn", OkCaption, Glyphs, OkGlyph, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(Parent, "CancelBtn", CancelCaption, Glyphs, CancelGlyph, mrCancel);
  CancelBtn->SetCancel(true);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  Layout->addLayout(row);
}

QStringList DelimitedTextToList(const QString &Text, QChar Delim, QChar Quote) {
  // Splitting an empty string would give one empty item, not an empty list.
  if (Text.trimmed().isEmpty()) return {};
  int count = 0;
  return SeparatedToLines(Text, Delim, Quote, count).split(QStringLiteral("\r\n"));
}

QString ListToDelimitedText(const QStringList &List, QChar Delim, QChar Quote) {
  QStringList out;
  out.reserve(List.size());
  for (const QString &item : List) {
    bool quote = false;
    for (QChar c : item)
      if (c.unicode() <= u' ' || c == Delim || c == Quote) {
        quote = true;
        break;
      }
    if (!quote) {
      out << item;
      continue;
    }
    QString q = item;
    // Inner quotes are doubled before the outer ones are added, which must stay single: say "hi"
    // becomes "say ""hi""".
    q.replace(Quote, QString(2, Quote));
    out << Quote + q + Quote;
  }
  return out.join(Delim);
}

void MoveCurrentItem(QListWidget *List, int Delta) {
  const int row = List->currentRow();
  const int to = row + Delta;
  if (row < 0 || to < 0 || to >= List->count()) return;
  // The list gives up ownership here and regains it on insertion. Moving B in A, B, C by 1 leaves
  // A, C, so index 2 puts B last.
  QListWidgetItem *item = List->takeItem(row);
  List->insertItem(to, item);
  List->clearSelection();
  List->setCurrentRow(to);
}

void RemoveCurrentItem(QListWidget *List) {
  const int row = List->currentRow();
  if (row < 0) return;
  delete List->takeItem(row);
  List->clearSelection();
  // Removing row 2 of three leaves two entries and selects row 1; removing row 0 selects row 0
  // again.
  if (List->count() > 0) List->setCurrentRow(qMin(row, List->count() - 1));
}
