/*
 * Asks a question with a variable number of answer buttons and returns which one was pressed.
 * Execute first stores its arguments in members, then takes one of two paths: RecordedAnswer
 * reports the question and gets the answer without showing a window, while FormShowLayout builds
 * the buttons for a real run. The click handlers put the answer into Selection, which Execute
 * reads after exec() and combines with the check box. Both paths must give the same numbers for
 * the same answer. The buttons exist for one run, the other controls for the life of the dialog.
 */
#include "SelectDlg.h"

#include "DialogRecord.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

// Looks the text up under "dialogs-svg", apart from the _() used by the other dialogs.
#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// Design values (pixels at 96 dpi; Qt scales them to the monitor).
constexpr int kDefaultButtonWidth = 105;
// The icon starts at 8 and is 36 wide, so it ends at 44; the caption at 50 clears it.
constexpr int kCaptionLeft = 50, kCaptionRight = 10, kTop = 10, kGap = 5;

// Positions in imlGlyphs: the order must match the names given to that list in the constructor.
enum Glyph { glCancel, glOk };

// Used when the caller gives no title; mtCustom has no standard title and yields an empty string.
QString standardCaption(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return DT_("Warning");
    case mtError: return DT_("Error");
    case mtInformation: return DT_("Information");
    case mtConfirmation: return DT_("Confirm");
    default: return QString();
  }
}

}  // namespace

TSelectDialog::TSelectDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectDialog"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Execute uses int(DlgType) as the index into this list, so the icons must stand in the order of
  // the TMsgDlgType values.
  imlIcons = new TSvgIconList({QStringLiteral("warning"), QStringLiteral("error"),
                               QStringLiteral("info-blue"), QStringLiteral("query-green")},
                              32, this);
  imlGlyphs = new TSvgIconList({QStringLiteral("cancel"), QStringLiteral("ok")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlIcons, imlGlyphs});
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(8, kTop, 36, 36);
  imgIcon->setAlignment(Qt::AlignCenter);
  stCaption = new QLabel(this);
  stCaption->setObjectName(QStringLiteral("stCaption"));
  // Plain text keeps a question that contains something like "<b>" from being read as markup.
  stCaption->setTextFormat(Qt::PlainText);
  stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  cbOption = new QCheckBox(this);
  cbOption->setObjectName(QStringLiteral("cbOption"));
  ActiveScreenReader = ScreenReaderActive;
}

// With three answers, pressing the second gives 1, or 1 + 256 = 257 when the check box is checked;
// cancel gives -1. Without any answers the sole button acknowledges and gives 0 instead, or 256
// with the box checked.
int TSelectDialog::Execute(QPoint APos, const QString &ATitle, const QString &ACaption,
                           TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                           const TButtonArray &AButtons, const QString &AOption, int ButtonWidth,
                           int PreSelection, const QString &DefaultButton) {
  setWindowTitle(ATitle.isEmpty() ? standardCaption(DlgType) : ATitle);
  FCaption = ACaption;
  FOption = AOption;
  FDefault = DefaultButton;
  FButtons = AButtons;
  FBw = ButtonWidth;
  FPreSel = PreSelection;
  FDlgType = DlgType;
  QFont f = font();
  f.setBold(ACaptionFormat.Contains(fsBold));
  f.setItalic(ACaptionFormat.Contains(fsItalic));
  f.setUnderline(ACaptionFormat.Contains(fsUnderline));
  f.setStrikeOut(ACaptionFormat.Contains(fsStrikeOut));
  stCaption->setFont(f);
  // Decided before the layout, which reserves height for the icon depending on whether it is
  // hidden.
  if (DlgType == mtCustom) {
    imgIcon->hide();
  } else {
    imgIcon->setPixmap(imlIcons->Pixmap(int(DlgType), 32, QIcon::Normal, devicePixelRatioF()));
    imgIcon->show();
  }
  // Leaves before any button is made. The title must already be set, because RecordedAnswer passes
  // windowTitle() on.
  if (DialogRecorded()) return RecordedAnswer();
  FormShowLayout();
  PlaceForm(this, APos);
  // Closing the window runs no click handler, so the value set here is what such a run returns.
  Selection = -1;
  exec();
  int result = Selection;
  // The flag is added to real answers alone; added to -1 it would give 255 and hide the
  // cancellation.
  if (result >= 0 && !FOption.isEmpty() && cbOption->isChecked()) result += 256;
  qDeleteAll(Buttons);
  Buttons.clear();
  return result;
}

int TSelectDialog::RecordedAnswer() const {
  // Each answer is named by its caption (without "&", in lower case); with
  // a check box, "+checked" or "+unchecked" after the name sets the box,
  // the bare name leaves it as it is shown at first.
  const int n = int(FButtons.size());
  // The sign is tested first because -1 has all bits set, so bit 8 alone would read "no
  // preselection" as a checked box.
  const bool preChecked = !FOption.isEmpty() && FPreSel >= 0 && (FPreSel & 0x100);
  QList<TDialogButton> buttons;
  for (int i = 0; i < n; ++i) {
    const QString name = QString(FButtons.at(i)).remove(QLatin1Char('&')).toLower();
    // The bare name keeps the initial state of the box: answer 2 stands for 258 when the box
    // starts checked, else for 2.
    buttons << TDialogButton{name, preChecked ? i + 256 : i};
    if (!FOption.isEmpty()) {
      buttons << TDialogButton{name + QStringLiteral("+checked"), i + 256};
      buttons << TDialogButton{name + QStringLiteral("+unchecked"), i};
    }
  }
  const QString cancel = FDefault.isEmpty() ? DT_("Cancel") : FDefault;
  // Matches the value the cancel button's click handler stores in FormShowLayout.
  const int cancelResult = n == 0 ? 0 : -1;
  buttons << TDialogButton{QString(cancel).remove(QLatin1Char('&')).toLower(), cancelResult};
  // Enter presses the focused answer: the preselected one, else cancel.
  const int pre = FPreSel > 0 ? (FPreSel & 0xFF) : FPreSel;
  // With two answers and a check box, 257 gives pre = 1 and a checked box, so Enter means 257. A
  // preselection of 2 is no answer index and falls to the cancel result.
  const int enter = pre >= 0 && pre < n ? (preChecked ? pre + 256 : pre) : cancelResult;
  const char *type = "custom";
  switch (FDlgType) {
    case mtWarning: type = "warning"; break;
    case mtError: type = "error"; break;
    case mtInformation: type = "information"; break;
    case mtConfirmation: type = "confirmation"; break;
    case mtCustom: break;
  }
  return RecordDialog(QLatin1String(type), windowTitle(), FCaption, buttons, enter);
}

// Works downwards with y: question, check box, button rows, then the window size. The caption font
// and the icon's visibility must be set before, as both enter the measurements.
void TSelectDialog::FormShowLayout() {
  qDeleteAll(Buttons);
  Buttons.clear();
  const int bw = FBw > 0 ? FBw : kDefaultButtonWidth;
  const QFontMetrics fm(stCaption->font());
  const int fh = fm.height();
  // The question: as wide as its widest line (a quarter more for bold).
  int textWidth = MaxLineWidth(FCaption, fm);
  if (stCaption->font().bold()) textWidth += textWidth / 4;
  // Three buttons of 105 give at least 70 + 315 = 385. A question 400 wide needs 50 + 400 + 10 =
  // 460 and widens the window.
  int clientWidth = 70 + 3 * bw;
  if (kCaptionLeft + textWidth + kCaptionRight > clientWidth)
    clientWidth = kCaptionLeft + textWidth + kCaptionRight;
  const int lines = TextLineCount(FCaption);
  // Two lines at a font height of 15 give 10 + 36 = 46.
  const int captionHeight = 10 + int(std::lround(lines * 1.2 * fh));
  stCaption->setText(QString(FCaption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  stCaption->setGeometry(kCaptionLeft, kTop, clientWidth - kCaptionLeft - kCaptionRight,
                         captionHeight);
  // The window is not shown yet, so isVisible() would be false even for a wanted icon; isHidden()
  // reports the explicit hide() in Execute.
  int y = kTop + qMax(captionHeight, !imgIcon->isHidden() ? imgIcon->height() : 0) + kGap;
  // The check box under the question.
  cbOption->setVisible(!FOption.isEmpty());
  if (!FOption.isEmpty()) {
    cbOption->setText(FOption);
    cbOption->setChecked(FPreSel >= 0 && (FPreSel & 0x100));
    cbOption->setGeometry(kCaptionLeft, y, clientWidth - kCaptionLeft - kCaptionRight,
                          cbOption->sizeHint().height());
    y += cbOption->height() + kGap;
  }
  // Buttons in rows of three, right-aligned: the answers in order, the
  // cancel button last. Alone, it acknowledges (its caption is "OK" or the
  // like) and shows the tick, not the stop sign.
  const int n = int(FButtons.size());
  const int total = n + 1;
  const int bh = int(std::lround(2.4 * fh));
  // The row distance grows with the button height: a font height of 15 gives buttons of 36 and a
  // pitch of 41, leaving 5 between rows.
  const int pitch = bh * 30 / 26;
  // Rounds up: three buttons need one row, four need two.
  const int rows = (total + 2) / 3;
  for (int i = 0; i < total; ++i) {
    const bool cancel = i == n;
    IconButton *b = NewDialogButton(
        this, "CancelBtn",
        cancel ? (FDefault.isEmpty() ? DT_("Cancel") : FDefault) : FButtons.at(i), imlGlyphs,
        !cancel  ? -1
        : n == 0 ? glOk
                 : glCancel,
        mrOk);
    b->SetWordWrap(true);
    if (!cancel) b->setObjectName(QStringLiteral("AnswerBtn%1").arg(i));
    // Captured by value in the handler below, since the loop variable is gone when the button is
    // clicked.
    const int value = cancel ? (n == 0 ? 0 : -1) : i;
    connect(b, &QPushButton::clicked, this, [this, value] { Selection = value; });
    if (cancel) {
      b->SetModalResult(mrCancel);
      b->SetCancel(true);
    }
    const int row = i / 3;
    const int inRow = row < rows - 1 ? 3 : total - 3 * (rows - 1);
    // With five buttons the last row holds 5 - 3 = 2, so button 3 gets 2 and button 4 gets 1. At a
    // width of 385 and buttons of 105 they start at 165 and 275.
    const int fromRight = inRow - i % 3;  // 1 for the rightmost button of the row
    const int x = clientWidth - kGap - fromRight * bw - (fromRight - 1) * kGap;
    b->setGeometry(x, y + row * pitch, bw, bh);
    b->show();
    Buttons << b;
  }
  const int clientHeight = y + (rows - 1) * pitch + bh + 2 * kGap;
  setFixedSize(clientWidth, clientHeight);

  // Focus and tab order.
  int pre = FPreSel;
  // Drops the check box bit, so 257 focuses answer 1. A value equal to n is the cancel button, the
  // last in Buttons.
  if (pre > 0) pre &= 0xFF;
  if (pre > n) pre = -1;
  IconButton *focused = pre < 0 || pre >= total ? Buttons.last() : Buttons.at(pre);
  for (IconButton *b : Buttons) b->setDefault(false);
  // With a screen reader the question itself takes the focus and comes first in the tab order,
  // followed by the check box and the buttons. Otherwise the preselected button has the focus and
  // the check box comes last.
  if (ActiveScreenReader) {
    stCaption->setFocusPolicy(Qt::StrongFocus);
    QWidget *prev = stCaption;
    if (!FOption.isEmpty()) {
      setTabOrder(stCaption, cbOption);
      prev = cbOption;
    }
    for (IconButton *b : Buttons) {
      setTabOrder(prev, b);
      prev = b;
    }
    stCaption->setFocus();
  } else {
    stCaption->setFocusPolicy(Qt::NoFocus);
    QWidget *prev = nullptr;
    for (IconButton *b : Buttons) {
      if (prev) setTabOrder(prev, b);
      prev = b;
    }
    if (!FOption.isEmpty() && prev) setTabOrder(prev, cbOption);
    focused->setDefault(true);
    focused->setFocus();
  }
}

int SelectOptionAt(QPoint APos, const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                   TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption,
                   int ButtonWidth, int PreSelection, const QString &DefaultButton) {
  TSelectDialog dlg;
  return dlg.Execute(APos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption,
                     ButtonWidth, PreSelection, DefaultButton);
}

int SelectOption(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                 TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption,
                 int ButtonWidth, int PreSelection, const QString &DefaultButton) {
  return SelectOptionAt(QPoint(-1, -1), ATitle, ACaption, DlgType, ACaptionFormat, AButtons,
                        AOption, ButtonWidth, PreSelection, DefaultButton);
}
