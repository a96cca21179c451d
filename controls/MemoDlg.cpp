/*
 * Runs a modal editor for a text of several lines. Execute turns the caller's string into lines,
 * either by splitting comma text or at line breaks, shows them, widens the dialog to suit and,
 * after OK, builds the string again in the same form. The two free functions each create a dialog
 * for a single run and differ only in that form.
 */
#include "MemoDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

TMemoDialog::TMemoDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("MemoDialog"));
  // No border icons: the dialog closes with its buttons (or Esc).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The order matters: AddOkCancelButtons below gets 0 and 1 as the positions of the two icons.
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  paTop = new QWidget(this);
  auto *top = new QVBoxLayout(paTop);
  top->setContentsMargins(0, 0, 0, 0);
  Descriptor = new QLabel(paTop);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setTextFormat(Qt::PlainText);
  top->addWidget(Descriptor);
  main->addWidget(paTop);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  // A permanent scroll bar keeps the viewport width independent of the number of lines.
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab leaves the editor instead of inserting a tab character, so the buttons can be reached by
  // keyboard.
  Memo->setTabChangesFocus(true);
  Descriptor->setBuddy(Memo);
  main->addWidget(Memo, 1);
  paBottom = new QWidget(this);
  auto *buttons = new QVBoxLayout(paBottom);
  buttons->setContentsMargins(0, 0, 0, 0);
  AddOkCancelButtons(paBottom, buttons, DT_("OK"), DT_("Cancel"), imlGlyphs, 0, 1, OKBtn,
                     CancelBtn);
  main->addWidget(paBottom);
  resize(350, 250);
}

bool TMemoDialog::Execute(QPoint APos, const QString &Title, const QString &Desc, QString &AText,
                          bool UseCommaText) {
  setWindowTitle(Title);
  Descriptor->setText(Desc);
  const QStringList lines = UseCommaText
                                ? CommaTextToList(AText)
                                : QString(AText)
                                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                      .split(QLatin1Char('\n'));
  // Plain "a\nb\n" splits into "a", "b" and an empty string; the last is dropped for display, and
  // after OK every line gets its break back. A text without a final break therefore returns with
  // one.
  QStringList shown = lines;
  // Plain text ends with a line break after its last line: no extra line.
  if (!UseCommaText && !shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
  Memo->setPlainText(shown.join(QLatin1Char('\n')));
  Memo->setToolTip(Desc);
  QTextCursor cur = Memo->textCursor();
  // characterCount includes the closing paragraph mark, so one less is the last valid cursor
  // position. Plain text is never shorter than what is shown, which puts the cursor at the end.
  cur.setPosition(qMin(int(AText.size()), Memo->document()->characterCount() - 1));
  Memo->setTextCursor(cur);
  // As wide as the widest line (and a tenth), up to half the work area.
  const int needed = MaxStringsWidth(shown, Memo->font()) * 11 / 10;
  // The part of the dialog's width that is not text area. With needed 600, chrome 50 and a work
  // area of 1000 pixels, the dialog becomes min(650, 500) = 500 wide and longer lines wrap.
  const int chrome = width() - Memo->viewport()->width();
  if (Memo->viewport()->width() < needed) {
    QScreen *scr = QGuiApplication::screenAt(pos());
    if (!scr) scr = screen();
    const int limit = scr ? scr->availableGeometry().width() / 2 : needed + chrome;
    resize(qMin(needed + chrome, limit), height());
  }
  PlaceForm(this, APos);
  Memo->setFocus();
  // Any other result leaves AText untouched.
  if (exec() != mrOk) return false;
  QStringList out;
  for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next()) out << b.text();
  // An empty document still has one block; without this, clearing the editor would return a single
  // line break in plain mode instead of an empty text.
  if (out.size() == 1 && out.first().isEmpty()) out.clear();
  if (UseCommaText) {
    AText = ListToCommaText(out);
  } else {
    AText.clear();
    for (const QString &l : out) AText += l + QLatin1Char('\n');
  }
  return true;
}

bool EditCommaText(QPoint APos, const QString &Title, const QString &Desc, QString &AText) {
  TMemoDialog dlg;
  return dlg.Execute(APos, Title, Desc, AText, true);
}

bool EditMemoText(QPoint APos, const QString &Title, const QString &Desc, QString &AText) {
  TMemoDialog dlg;
  return dlg.Execute(APos, Title, Desc, AText, false);
}
