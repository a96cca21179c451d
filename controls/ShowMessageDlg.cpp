/*
 * Shows message boxes and returns how the user answered. The helpers at the end go through
 * ShowMessageDialog, which creates a box for each call and runs its Execute. Execute picks
 * buttons, title and icon from the message type, splits the caption from the text, then either
 * hands the box to the dialog recorder or lays it out and runs it modally. RunTimer, FCaption and
 * FDlgType are set before that, since the layout, show and key handlers read them. An
 * application-wide event filter closes timed boxes on a key press.
 */
#include "ShowMessageDlg.h"

#include "DialogRecord.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QScopeGuard>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

#include <memory>

namespace {

// Design values (pixels at 96 dpi; Qt scales them to the monitor).
constexpr int kInfoLeft = 50, kInfoTop = 15, kInfoRightGap = 7;
constexpr int kButtonHeight = 36, kButtonBottomGap = 41 - 36, kButtonRightGap = 4, kButtonGap = 3;
constexpr int kCloseWidth = 112, kCenterWidth = 87, kLeftWidth = 87;

// Positions in imlGlyphs and, for the next enum, in imlIcons: the order of each must match the
// icon names listed in the constructor.
enum Glyph { glClose, glCancel, glOk, glError, glArrowRevGreen };
enum Icon { icWarning, icError, icInfo, icQuery };

// The unit's one box form.
TShowMsgDialog *ShowMsgDialog = nullptr;

QString standardTitle(int group) {
  switch (group) {
    case 0: return _("Warning");
    case 1: return _("Error");
    case 2: return _("Information");
    case 3: return _("Confirm");
    default: return QString();
  }
}

}  // namespace

TShowMsgDialog::TShowMsgDialog(QWidget *parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("ShowMsgDialog"));
  imlGlyphs =
      new TSvgIconList({QStringLiteral("close"), QStringLiteral("cancel"), QStringLiteral("ok"),
                        QStringLiteral("error"), QStringLiteral("arrow-rev-green")},
                       24, this);
  imlIcons = new TSvgIconList({QStringLiteral("warning"), QStringLiteral("error"),
                               QStringLiteral("info-blue"), QStringLiteral("query-green")},
                              32, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs, imlIcons});

  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(5, 10, 36, 36);
  imgIcon->setAlignment(Qt::AlignCenter);

  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  // A label takes no focus by default; Execute and showEvent focus the text, so that no button
  // starts out focused.
  stInfo->setFocusPolicy(Qt::StrongFocus);
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stInfo->setTextFormat(Qt::PlainText);
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

  const auto makeButton = [this](const char *name, int width) {
    auto *b = new IconButton(this);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetLayout(blGlyphLeft);
    b->SetWordWrap(true);
    b->resize(width, kButtonHeight);
    return b;
  };
  btLeft = makeButton("btLeft", kLeftWidth);
  btCenter = makeButton("btCenter", kCenterWidth);
  btClose = makeButton("btClose", kCloseWidth);
  btClose->SetCancel(true);
  btClose->SetModalResult(mrCancel);
  setTabOrder(stInfo, btLeft);
  setTabOrder(btLeft, btCenter);
  setTabOrder(btCenter, btClose);

  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setInterval(5000);
  connect(Timer, &QTimer::timeout, this, [this] { done(mrCancel); });

  // Key preview: the box sees every key before its controls.
  qApp->installEventFilter(this);
}

TShowMsgDialog::~TShowMsgDialog() { qApp->removeEventFilter(this); }

int TShowMsgDialog::Execute(QPoint APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
                            uint8_t DefaultButton, TDefaultMonitor AMonitor) {
  if (AHint.isEmpty()) return mrNone;
  SetDefaultMonitor(this, AMonitor);
  // A common starting state, so that each case below names only the buttons it uses; the left one
  // stays hidden except for mdtConfirmYesNo.
  btLeft->hide();
  btCenter->hide();
  btClose->show();
  btClose->SetCancel(true);
  btClose->SetDefault(false);
  btLeft->SetDefault(false);
  btCenter->SetDefault(false);
  btClose->SetModalResult(mrCancel);
  stInfo->setFocus();

  // The buttons shown, by name, for a box that is recorded instead.
  QList<TDialogButton> shown;
  // Fills and shows one button. It becomes the default when DefaultButton equals defaultOn, so a
  // value that matches none of the buttons leaves a question without a default.
  const auto setup = [DefaultButton, &shown](IconButton *b, const QString &caption, int glyph,
                                             uint8_t defaultOn, int result, const char *name) {
    b->setText(caption);
    b->SetImageIndex(glyph);
    b->SetModalResult(result);
    b->SetDefault(DefaultButton == defaultOn);
    b->show();
    shown.append({QLatin1String(name), result});
  };
  int group = 4;
  int icon = -1;
  switch (DlgType) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
      setup(btClose, DT_("&Close"), glClose, DefaultButton, mrCancel, "close");
      btClose->SetDefault(true);  // informative boxes always close on Enter
      group = DlgType == mdtInformation ? 2 : (DlgType == mdtWarning ? 0 : 1);
      icon = DlgType == mdtInformation ? icInfo : (DlgType == mdtWarning ? icWarning : icError);
      break;
    case mdtConfirm:
      setup(btCenter, DT_("&Yes"), glOk, mbYes, mrYes, "yes");
      setup(btClose, DT_("&No"), glError, mbNo, mrNo, "no");
      group = 3;
      icon = icQuery;
      break;
    case mdtConfirmError:
      // Yes gives mrOk here, not mrYes as in the other types; ConfirmErrorMsgAt tests for exactly
      // that.
      setup(btCenter, DT_("&Yes"), glOk, mbYes, mrOk, "yes");
      setup(btClose, DT_("Cancel"), glCancel, mbCancel, mrCancel, "cancel");
      group = 1;
      icon = icError;
      break;
    case mdtConfirmRetry:
      setup(btCenter, DT_("&Retry"), glArrowRevGreen, mbRetry, mrRetry, "retry");
      setup(btClose, DT_("Cancel"), glCancel, mbCancel, mrCancel, "cancel");
      group = 1;
      icon = icError;
      break;
    case mdtConfirmCancel:
      setup(btCenter, DT_("&Yes"), glOk, mbYes, mrYes, "yes");
      setup(btClose, DT_("Cancel"), glCancel, mbCancel, mrCancel, "cancel");
      group = 3;
      icon = icQuery;
      break;
    case mdtConfirmYesNo:
      setup(btLeft, DT_("&Yes"), glOk, mbYes, mrYes, "yes");
      setup(btCenter, DT_("&No"), glError, mbNo, mrNo, "no");
      setup(btClose, DT_("Cancel"), glCancel, mbCancel, mrCancel, "cancel");
      group = 3;
      icon = icQuery;
      break;
    case mdtCustom:
    default: btClose->hide(); break;
  }
  if (DlgType == mdtCustom || icon < 0) {
    imgIcon->hide();
  } else {
    imgIcon->setPixmap(
        imlIcons->Pixmap(icon, imlIcons->Size(), QIcon::Normal, devicePixelRatioF()));
    imgIcon->show();
  }

  // Only the first bar splits: "Copy|a|b" gives the caption "Copy" and the text "a|b". Without a
  // bar, or with one in front, the caption is empty and the standard title is used.
  const int bar = int(AHint.indexOf(QLatin1Char('|')));
  const QString caption = bar >= 0 ? AHint.left(bar) : QString();
  const QString text = bar >= 0 ? AHint.mid(bar + 1) : AHint;
  RunTimer = DlgType == mdtCustom || Delay > 0;
  setWindowTitle(caption.isEmpty() ? standardTitle(DlgType == mdtCustom ? 4 : group) : caption);
  // Delay counts in seconds. With Delay 0, possible here only for mdtCustom, the time follows the
  // length of the text: 50 characters give 50 * 120 + 2000 = 8000 ms.
  if (RunTimer) Timer->setInterval(Delay != 0 ? Delay * 1000 : int(text.length()) * 120 + 2000);
  FCaption = text;
  FDlgType = DlgType;

  if (DialogRecorded()) {
    // What Enter gives: the default button; without one, closing the box.
    int enter = mrCancel;
    // isHidden, not isVisible: the dialog itself is not shown on this path, so isVisible would be
    // false for each button.
    for (IconButton *b : {btLeft, btCenter, btClose})
      if (!b->isHidden() && b->Default()) enter = b->ModalResult();
    const char *type = "custom";
    switch (DlgType) {
      case mdtInformation: type = "information"; break;
      case mdtWarning: type = "warning"; break;
      case mdtError:
      case mdtConfirmError:
      case mdtConfirmRetry: type = "error"; break;
      case mdtConfirm:
      case mdtConfirmCancel:
      case mdtConfirmYesNo: type = "confirmation"; break;
      case mdtCustom: break;
    }
    return RecordDialog(QLatin1String(type), windowTitle(), text, shown, enter);
  }

  FormShowLayout();
  PlaceForm(this, APos, false);
  const int result = exec();
  // A box closed by hand leaves the timer running; stopped here, it cannot call done again later.
  Timer->stop();
  return result;
}

// Sizes the box around its text. For mdtConfirm with a text smaller than the icon and the buttons,
// the width is 2 * 15 + 50 + (87 + 112) = 279 and the height 36 + 2 * 15 + 36 = 102; for
// mdtConfirmYesNo the third button makes the width 366. The centre button counts even while
// hidden, which gives the one-button boxes the same minimum width.
void TShowMsgDialog::FormShowLayout() {
  // Text lines as this system writes them.
  QString shown = FCaption;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stInfo->setText(shown);

  int buttonWidth = btCenter->width() + btClose->width();
  if (FDlgType == mdtConfirmYesNo) buttonWidth += btLeft->width();
  const int minTextHeight = FDlgType == mdtCustom ? kInfoTop : imgIcon->height();
  const QPoint extent = TextExtentForFont(FCaption, stInfo->font());
  int textWidth = extent.x(), textHeight = extent.y();
  // A line wider than the screen wraps instead of running off it.
  const QScreen *scr = FormMonitor(this);
  const int maxText =
      (scr ? scr->availableGeometry().width() : 1024) - 2 * kInfoTop - kInfoLeft - 40;
  stInfo->setWordWrap(textWidth > maxText);
  if (textWidth > maxText) {
    textWidth = maxText;
    textHeight = stInfo->fontMetrics()
                     .boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, shown)
                     .height();
  }
  const int clientWidth = 2 * kInfoTop + kInfoLeft + std::max(textWidth, buttonWidth);
  const int infoHeight = std::max(textHeight, minTextHeight);
  const int clientHeight = infoHeight + 2 * kInfoTop + kButtonHeight;
  stInfo->setGeometry(kInfoLeft, kInfoTop, clientWidth - kInfoLeft - kInfoRightGap, infoHeight);
  setFixedSize(clientWidth, clientHeight);

  // Buttons anchored bottom right, right to left.
  int right = clientWidth - kButtonRightGap;
  const int top = clientHeight - kButtonHeight - kButtonBottomGap;
  // In the 279 by 102 box, right starts at 275 and top is 102 - 36 - 5 = 61: the close button goes
  // to x = 163 and the centre one to x = 73. A hidden button is moved as well, unseen.
  for (IconButton *b : {btClose, btCenter, btLeft}) {
    b->move(right - b->width(), top);
    right -= b->width() + kButtonGap;
  }
}

void TShowMsgDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Started on show, not in Execute, so that the time counts from when the box appears.
  if (RunTimer) Timer->start();
  KeepFormOnScreen(this);
  stInfo->setFocus();
}

// The window's close box arrives here through QDialog, so even a Yes/No question can end in
// mrCancel; ConfirmMsg takes that as a no.
void TShowMsgDialog::reject() { done(mrCancel); }

// True means the key is used up and reaches no control. F11 closes a box without a timer too.
bool TShowMsgDialog::keyPreview(QKeyEvent *k) {
  if (RunTimer || k->key() == Qt::Key_F11) {
    done(mrCancel);
    return true;
  }
  return false;
}

bool TShowMsgDialog::eventFilter(QObject *o, QEvent *e) {
  // The filter hangs on the whole application, so events are narrowed to the widgets of this
  // window while it is visible; keys for other windows, a nested box included, go on to them.
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && isVisible() &&
      o->isWidgetType() && static_cast<QWidget *>(o)->window() == this) {
    auto *k = static_cast<QKeyEvent *>(e);
    // A timed box closes on any key, modifiers included. Its shortcut pass
    // is claimed, so that no shortcut (Esc, Alt+C) acts before the key.
    if (e->type() == QEvent::ShortcutOverride) {
      // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which then
      // reaches keyPreview through this same filter.
      if (RunTimer || k->key() == Qt::Key_F11) e->accept();
      return false;
    }
    return keyPreview(k);
  }
  return QDialog::eventFilter(o, e);
}

// --- Global functions

int ShowMessageDialog(QPoint APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
                      uint8_t DefaultButton, TDefaultMonitor AMonitor) {
  if (ShowMsgDialog) {
    // A request while a box is showing (from a timer or a queued call
    // inside its modal loop) gets a box of its own; the showing one stays.
    TShowMsgDialog nested;
    return nested.Execute(APos, AHint, Delay, DlgType, DefaultButton, AMonitor);
  }
  const auto dialog = std::make_unique<TShowMsgDialog>();
  ShowMsgDialog = dialog.get();
  // Declared after dialog and therefore destroyed first: the global is cleared before the box is
  // deleted, on every way out.
  const auto forget = qScopeGuard([] { ShowMsgDialog = nullptr; });
  return dialog->Execute(APos, AHint, Delay, DlgType, DefaultButton, AMonitor);
}

namespace {
const QPoint kMainFormCentre(-1, -1);
}

int ShowTypedMsg(const QString &AHint, TMsgDialogType DlgType) {
  return ShowMessageDialog(kMainFormCentre, AHint, 0, DlgType, mbYes, dmActiveForm);
}
int ShowErrorMsg(const QString &AHint, int Delay) {
  return ShowMessageDialog(kMainFormCentre, AHint, Delay, mdtError, mbYes, dmActiveForm);
}
int ShowErrorMsgAt(QPoint APos, const QString &AHint, TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtError, mbCancel, AMonitor);
}
int ShowInfoMsg(const QString &AHint, int Delay) {
  return ShowMessageDialog(kMainFormCentre, AHint, Delay, mdtInformation, mbYes, dmActiveForm);
}
int ShowInfoMsgAt(QPoint APos, const QString &AHint, TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtInformation, mbCancel, AMonitor);
}
bool ConfirmMsg(const QString &AHint) {
  return ShowMessageDialog(kMainFormCentre, AHint, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}
bool ConfirmMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton,
                  TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtConfirm, DefaultButton, AMonitor) == mrYes;
}
// The opposite sense of the other Confirm functions: Yes gives false. So does an empty text, which
// returns mrNone without showing a box.
bool ConfirmCancelMsg(const QString &AHint) {
  return ShowMessageDialog(kMainFormCentre, AHint, 0, mdtConfirmCancel, mbYes, dmActiveForm) ==
         mrCancel;
}
bool ConfirmErrorMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton,
                       TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtConfirmError, DefaultButton, AMonitor) == mrOk;
}
bool ConfirmRetryMsg(const QString &AHint) {
  // mbYes names no button of this box: no default button.
  return ShowMessageDialog(kMainFormCentre, AHint, 0, mdtConfirmRetry, mbYes, dmActiveForm) ==
         mrRetry;
}
// Only mbRetry or mbCancel makes a button the default; mbYes, which the header supplies when the
// argument is left out, matches neither.
bool ConfirmRetryMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton,
                       TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtConfirmRetry, DefaultButton, AMonitor) == mrRetry;
}
// Returns the raw result, since No and Cancel are separate answers here; the close box counts as
// Cancel and an empty text gives mrNone.
int ConfirmYesNoMsgAt(QPoint APos, const QString &AHint, uint8_t DefaultButton,
                      TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, AHint, 0, mdtConfirmYesNo, DefaultButton, AMonitor);
}

bool ShowFocusedHint(QWidget *Form, QKeyEvent *Key) {
  if (!Key || Key->key() != Qt::Key_F11) return false;
  QWidget *focused = Form ? Form->focusWidget() : nullptr;
  // The tool tip is split at its first bar like other messages. A control without a tip shows
  // nothing, yet F11 still counts as handled. In the pop-up, F11 or another key closes it again.
  if (focused && !focused->toolTip().isEmpty()) ShowTypedMsg(focused->toolTip(), mdtCustom);
  return true;
}
