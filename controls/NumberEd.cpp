/*
 * Implements numeric line edits for integers, ranged integers and floating-point numbers, plus the
 * button pair that steps them. Keys are filtered on press, and a key release copies what the text
 * reads as into FValue without rewriting the text. Leaving the field reads the text again and
 * SetValue writes it back in the chosen format. An integer out of range or a float that cannot be
 * read keeps the typed text instead, and the focus returns to the field. The up and down buttons
 * step from FValue rather than from the text, so they rely on those reads having happened.
 */
#include "NumberEd.h"

#include "ExtSysUtils.h"
#include "NumberUtils.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

#include <cmath>

namespace {

// These three tables are indexed by TNumMode and must keep the order of that enum. The null
// entries stand for the decimal modes, for which FormatNumber returns before it would add a
// prefix.
const QChar kPrefixChar[] = {QChar(), QLatin1Char('$'), QLatin1Char('%'), QLatin1Char('!'),
                             QChar()};
const int kBase[] = {10, 16, 8, 2, 10};
// The digits that the largest byte, 255, takes in each mode: 255, FF, 377, 11111111 and 255.
const int kDigitsPerByte[] = {3, 2, 3, 8, 3};

TNumMode modeOfPrefix(QChar c) {
  if (c == QLatin1Char('$')) return nmHex;
  if (c == QLatin1Char('%')) return nmOctal;
  if (c == QLatin1Char('!')) return nmBin;
  return nmDecimal;
}

// The prefix character belongs to its own set, as it is typed like any other key. Blanks and signs
// are accepted in the decimal modes only.
bool inInputSet(TNumMode mode, QChar c) {
  const char16_t u = c.unicode();
  switch (mode) {
    case nmHex:
      return u == '$' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    case nmOctal: return u == '%' || (u >= '0' && u <= '7');
    case nmBin: return u == '!' || u == '0' || u == '1';
    default: return u == ' ' || u == '+' || u == '-' || (u >= '0' && u <= '9');
  }
}

QChar decimalSeparator() {
  const QString s = LocaleFormatSettings().DecimalSeparator;
  return s.isEmpty() ? QLatin1Char('.') : s.at(0);
}

// Outside decimal the limit is written as its unsigned 32-bit pattern, so -1 becomes $FFFFFFFF and
// not a minus sign before a digit.
QString limitText(int32_t v, TNumMode mode) {
  switch (mode) {
    case nmHex: return QLatin1Char('$') + QString::number(uint32_t(v), 16).toUpper();
    case nmOctal: return QLatin1Char('%') + QString::number(uint32_t(v), 8);
    case nmBin: return QLatin1Char('!') + QString::number(uint32_t(v), 2);
    default: return QString::number(v);
  }
}

// Shows a message about a field after the focus change is over, and puts
// the focus back: no exception ever leaves an event handler.
void reportAndRefocus(QWidget *field, const QString &message, std::function<void()> notify) {
  // The field can be deleted while notify or the message runs, so the guarded pointer is tested
  // again before the focus is set a second time.
  QPointer<QWidget> f(field);
  // With the field as context object the call is dropped if the field is destroyed before the
  // event loop gets to it.
  QTimer::singleShot(0, field, [f, message, notify] {
    if (!f) return;
    f->setFocus(Qt::OtherFocusReason);
    if (notify) notify();
    ShowErrorMsg(message);
    if (f) f->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace

// With limits 0 and 100 the text in brackets is "0 .. 100" in decimal and "$0 .. $64" in
// hexadecimal.
EUserRangeError::EUserRangeError(int32_t Min, int32_t Max, TNumMode NumMode)
    : Exception(_("Range check error") + QStringLiteral(" (") + limitText(Min, NumMode) +
                QStringLiteral(" .. ") + limitText(Max, NumMode) + QLatin1Char(')')) {}

// --- TCustomNumEdit

TCustomNumEdit::TCustomNumEdit(QWidget *parent) : QLineEdit(parent) {}

bool TCustomNumEdit::KeyAllowed(QChar) { return true; }
void TCustomNumEdit::IncrementValue(int) {}

void TCustomNumEdit::Beep() {
  QApplication::beep();
  emit ErrorBeep();
}

// Filters typed characters only. Keys with Ctrl or Alt pass unchecked so that shortcuts work, and
// so do control characters such as Backspace. Text pasted with Ctrl+V therefore never meets
// KeyAllowed, and Value() has to cope with anything. A refused key is accepted as an event, which
// keeps it from travelling on to the parent widget.
void TCustomNumEdit::keyPressEvent(QKeyEvent *e) {
  const QString t = e->text();
  if (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    for (QChar c : t)
      if (c.unicode() > 32 && !KeyAllowed(c)) {
        e->accept();
        return;
      }
  }
  QLineEdit::keyPressEvent(e);
}

// --- TNumberEdit

TNumberEdit::TNumberEdit(QWidget *parent) : TCustomNumEdit(parent) { setText(QStringLiteral("0")); }

// Like the setters below, this redraws from FValue through the virtual SetValue, so in a
// TRangeEdit the value is clamped again as well. Zero bits stands for 32.
void TNumberEdit::SetBits(int Bits) {
  if (Bits == 0) Bits = 32;
  if (Bits == FBits) return;
  FBits = Bits;
  showValue();
}
void TNumberEdit::SetDigits(int Digits) {
  if (Digits == FDigits) return;
  FDigits = Digits;
  showValue();
}
void TNumberEdit::SetPrefix(bool Prefix) {
  if (Prefix == FPrefix) return;
  FPrefix = Prefix;
  showValue();
}
void TNumberEdit::SetBytes(bool Bytes) {
  if (Bytes == FBytes) return;
  FBytes = Bytes;
  showValue();
}
void TNumberEdit::SetGroupDigits(int GroupDigits) {
  if (GroupDigits == FGroupDigits) return;
  FGroupDigits = GroupDigits;
  showValue();
}
void TNumberEdit::SetNumMode(TNumMode Mode) {
  // Set even when the mode stays the same, because KeyAllowed may have switched FInputMode to
  // follow a typed prefix.
  FInputMode = Mode;
  if (Mode == FNumMode) return;
  FNumMode = Mode;
  showValue();
}

// With FPrefix the first character of the text decides which digits are legal: "a" is accepted
// after "$1" but refused after "12". If the text is empty or wholly selected, the key is about to
// become the first character and decides for itself, so "$" can start a hexadecimal number there.
bool TNumberEdit::KeyAllowed(QChar Key) {
  if (FPrefix) {
    const QString t = text().trimmed();
    const QChar c = !t.isEmpty() && selectedText() != text() ? t.at(0) : Key;
    FInputMode = modeOfPrefix(c);
  }
  if ((Key.unicode() < 256 && inInputSet(FInputMode, Key)) || Key.unicode() <= 32) return true;
  Beep();
  return false;
}

qint64 TNumberEdit::Value() {
  QString t = text().trimmed();
  // A sign alone, or a prefix alone (the start of a number being typed),
  // reads as empty.
  if (t.length() == 1 && QStringLiteral("+-$%!").contains(t.at(0))) t.clear();
  if (t.isEmpty()) return 0;
  const TNumMode mode = FPrefix ? modeOfPrefix(t.at(0)) : FInputMode;
  FError = false;
  // Parts beyond eight bytes push the first ones out (the sum wraps as an
  // unsigned number instead of overflowing).
  quint64 result = 0;
  // Each part is one base-256 step, the first part being the highest: decimal "1_2" gives 1 * 256
  // + 2 = 258. Text without "_" is a single part and is taken whole. An unreadable part counts as
  // 0 but keeps its place, so "1_x_2" gives 65538.
  for (const QString &part : t.split(QLatin1Char('_'))) {
    qint64 v = 0;
    bool ok = false;
    switch (mode) {
      case nmHex: ok = TryHexStrToInt64(part, v); break;
      case nmOctal: ok = TryOctStrToInt64(part, v); break;
      case nmBin: ok = TryBinStrToInt64(part, v); break;
      default: {
        QString d = part;
        d.remove(QLatin1Char(' '));
        v = d.toInt(&ok);  // a 32-bit signed decimal
        break;
      }
    }
    if (!ok) {
      Beep();
      FError = true;
      v = 0;
    }
    result = result * 256 + quint64(v);
  }
  return qint64(result);
}

// The decimal modes return early and never get a prefix. The others format the low 32 bits as
// unsigned, so -1 in hexadecimal has the digits FFFFFFFF.
QString TNumberEdit::FormatNumber(qint64 N, int D) const {
  QString s;
  switch (FNumMode) {
    case nmHex: s = IntToHexGrouped(uint32_t(N), D, FGroupDigits); break;
    case nmOctal: s = IntToOctGrouped(uint32_t(N), D, FGroupDigits); break;
    case nmBin: s = IntToBinGrouped(uint32_t(N), D, FGroupDigits); break;
    case nmZeroDec: return IntToDecGrouped(N, D, FGroupDigits, true);
    default: return IntToDecGrouped(N, D, FGroupDigits, false);
  }
  return FPrefix ? kPrefixChar[FNumMode] + s : s;
}

void TNumberEdit::SetValue(qint64 V) {
  const bool changed = V != FValue;
  FValue = V;
  int digits = FDigits;
  // Zero FDigits means as many digits as FBits needs. For 32 bits in octal that is 10.67 + 0.5 =
  // 11.17, hence 11; for nmZeroDec it is 9.63 + 0.5 = 10.13, hence 10.
  if (digits == 0 && FNumMode != nmDecimal) {
    // ln(2^Bits) / ln(base) + 0.5, halves to the even integer.
    const double d = FBits * std::log(2.0) / std::log(double(kBase[FNumMode])) + 0.5;
    digits = int(std::nearbyint(d));
  }
  QString s;
  if (!FBytes) {
    s = FormatNumber(V, digits);
  } else {
    qint64 rest = V;
    // Rounds up to whole bytes: 32 bits give 4 parts, 12 bits give 2. The loop takes the lowest
    // byte first and puts each later one in front, so 258 in 16 bits is written as byte 1, then
    // byte 2, the order Value() reads.
    const int parts = (FBits - 1) / 8 + 1;
    for (int i = 0; i < parts; ++i) {
      const QString part = FormatNumber(rest & 0xFF, kDigitsPerByte[FNumMode]);
      rest /= 256;
      s = i == 0 ? part : part + QLatin1Char('_') + s;
    }
  }
  setText(s);
  deselect();
  setCursorPosition(int(s.length()));
  // Must follow setText, which resets the modified flag of a QLineEdit.
  if (changed) setModified(true);
}

// Goes through the virtual SetValue, so in a TRangeEdit a step past a limit stops at that limit.
void TNumberEdit::IncrementValue(int Delta) { SetValue(FValue + Delta); }

void TNumberEdit::keyReleaseEvent(QKeyEvent *e) {
  // Stores the number without calling SetValue, which would reformat the text and move the cursor
  // while the user is typing.
  FValue = Value();
  TCustomNumEdit::keyReleaseEvent(e);
}

bool TCustomNumEdit::IsExit(const QFocusEvent *e) {
  // Another window taking over (a message box, a menu) is no leaving of
  // the field: the field still has the focus of its own window.
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

void TNumberEdit::focusOutEvent(QFocusEvent *e) {
  if (IsExit(e)) SetValue(Value());
  TCustomNumEdit::focusOutEvent(e);
}

// --- TRangeEdit

TRangeEdit::TRangeEdit(QWidget *parent) : TNumberEdit(parent) {}

void TRangeEdit::SetMinValue(qint64 V) {
  FMinValue = V;
  SetValue(FValue);
}

void TRangeEdit::SetMaxValue(qint64 V) {
  FMaxValue = V;
  SetValue(FValue);
}

// The limits are sorted first because std::clamp is undefined when the lower bound exceeds the
// upper one, which happens while the limits are being changed one by one.
void TRangeEdit::SetValue(qint64 V) {
  if (FMinValue != FMaxValue)
    V = std::clamp(V, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
  TNumberEdit::SetValue(V);
}

void TRangeEdit::focusOutEvent(QFocusEvent *e) {
  if (!IsExit(e)) {
    TCustomNumEdit::focusOutEvent(e);
    return;
  }
  // Assigned directly, since SetValue would clamp the number and hide that it was out of range.
  // With limits 0..100 a typed 150 is reported and stays in the field when FRangeCheck is on; when
  // it is off, the SetValue below turns it into 100.
  FValue = Value();
  if (FRangeCheck)
    FRangeError = FMinValue != FMaxValue && (FValue < FMinValue || FValue > FMaxValue);
  if (FRangeCheck && FRangeError) {
    // The field keeps the focus and shows the range.
    Beep();
    const QString message =
        EUserRangeError(int32_t(FMinValue), int32_t(FMaxValue), FNumMode).Message();
    // Skips TNumberEdit::focusOutEvent on purpose, as that would call SetValue and replace the
    // rejected text with a clamped number.
    TCustomNumEdit::focusOutEvent(e);
    reportAndRefocus(this, message, [this, message] { emit RangeErrorShown(message); });
    return;
  }
  SetValue(FValue);
  TNumberEdit::focusOutEvent(e);
}

// --- TFloatEdit

TFloatEdit::TFloatEdit(QWidget *parent) : TCustomNumEdit(parent) { SetValue(0); }

void TFloatEdit::SetDigits(int Digits) {
  if (Digits == FDigits) return;
  FDigits = Digits;
  SetValue(FValue);
}
void TFloatEdit::SetDecimal(int Decimal) {
  if (Decimal == FDecimal) return;
  FDecimal = Decimal;
  SetValue(FValue);
}
void TFloatEdit::SetFloatFormat(TNumFloatFormat Format) {
  if (Format == FFloatFormat) return;
  FFloatFormat = Format;
  SetValue(FValue);
}
void TFloatEdit::SetThSeparator(QChar Sep) {
  if (Sep == FThSeparator) return;
  FThSeparator = Sep;
  SetValue(FValue);
}

// Judges single characters, not their position; whether the whole text is a number is left to
// Value().
bool TFloatEdit::KeyAllowed(QChar Key) {
  const char16_t u = Key.unicode();
  if ((u >= '0' && u <= '9') || u == '+' || u == '-' || u == 'E' || u == 'e' ||
      Key == decimalSeparator() || u <= 32)
    return true;
  Beep();
  return false;
}

// Empty text, or a lone sign or blank, yields the last stored value, unlike TNumberEdit, which
// yields 0. Deleting "12" key by key stores 1 on the way, so leaving the empty field brings back
// 1. Callers must be ready for EConvertError; the two event handlers below catch it.
double TFloatEdit::Value() {
  const QString t = text();
  if (t.isEmpty() || (t.length() == 1 && QStringLiteral(" +-").contains(t.at(0)))) return FValue;
  double x = 0;
  bool ok;
  if (FFloatFormat == ffPrefix) {
    ok = TryPrefixStrToFloat(t, x, decimalSeparator());
  } else {
    QString s = t;
    // The group separator is stripped only if it differs from the decimal separator; otherwise
    // "1.5" would be read as 15.
    s.remove(QLatin1Char(' '));
    // The group separator this edit writes is read back as well.
    if (!FThSeparator.isNull() && FThSeparator != decimalSeparator()) s.remove(FThSeparator);
    ok = TryStrToFloat(s, x, decimalSeparator());
  }
  if (!ok) throw EConvertError(SafeFormat(_("'%s' is not a valid floating point value"), {t}));
  return x;
}

// Precision serves the first four formats and Digits, the number of decimals, the last three. With
// ffFixed and Digits 2, 1.5 is written with two decimals.
QString NumFloatToStr(double X, TNumFloatFormat Format, int Precision, int Digits) {
  const QChar dec = decimalSeparator();
  switch (Format) {
    case ffNormalized: return FloatToEngStr(X, Precision, dec);
    case ffPrefix: return FloatToPrefixStr(X, Precision, QStringLiteral(" "), dec);
    case ffGeneral: return SafeFormat(QStringLiteral("%.*g"), {Precision, X});
    case ffExponent: return SafeFormat(QStringLiteral("%.*e"), {Precision, X});
    case ffNumber: return SafeFormat(QStringLiteral("%.*n"), {Digits, X});
    case ffCurrency: return SafeFormat(QStringLiteral("%.*m"), {Digits, X});
    case ffFixed:
    default: return SafeFormat(QStringLiteral("%.*f"), {Digits, X});
  }
}

void TFloatEdit::SetValue(double V) {
  const bool changed = V != FValue || std::isnan(V) || std::isnan(FValue);
  FValue = V;
  // The names shift here: FDigits is passed as Precision and FDecimal as Digits.
  QString s = NumFloatToStr(V, FFloatFormat, FDigits, FDecimal);
  if (!FThSeparator.isNull() && FFloatFormat != ffNormalized && FFloatFormat != ffPrefix)
    s = ::GroupDigits(s, FThSeparator, false);
  setText(s);
  if (changed) setModified(true);
}

// An FStepMultiplier of 0.5 turns a Delta of 1 into a step of 0.5.
void TFloatEdit::IncrementValue(int Delta) { SetValue(FValue + FStepMultiplier * Delta); }

void TFloatEdit::keyReleaseEvent(QKeyEvent *e) {
  // A number being typed ("1e") is not complete yet: it is checked on leaving.
  try {
    // When Value() throws, FValue keeps the last readable number, and the up and down buttons step
    // from that.
    FValue = Value();
  } catch (const EConvertError &) {
  }
  TCustomNumEdit::keyReleaseEvent(e);
}

void TFloatEdit::focusOutEvent(QFocusEvent *e) {
  if (!IsExit(e)) {
    TCustomNumEdit::focusOutEvent(e);
    return;
  }
  try {
    // A throw leaves both FValue and the typed text untouched, so the user can correct the entry
    // once the focus is back.
    FValue = Value();
    SetValue(FValue);
  } catch (const EConvertError &err) {
    Beep();
    const QString message = err.Message();
    reportAndRefocus(this, message, [this, message] { emit ConvertErrorShown(message); });
  }
  TCustomNumEdit::focusOutEvent(e);
}

// --- TNumUpDown

TNumUpDown::TNumUpDown(QWidget *parent) : QWidget(parent) {
  resize(16, 21);
  // The click that focuses this control takes the focus from the edit, whose text is thus read and
  // checked before the release steps it.
  setFocusPolicy(Qt::ClickFocus);
}

void TNumUpDown::SetAlignButton(TUDAlignButton A) {
  if (A == FAlignButton) return;
  FAlignButton = A;
  placeBeside();
}

// The check for a second control throws before anything changes, so the earlier association
// survives. Edit must share this control's parent because placeBeside uses its geometry in the
// parent's coordinates. Passing null just ends the association.
void TNumUpDown::SetAssociate(QWidget *Edit) {
  if (Edit && parentWidget()) {
    for (TNumUpDown *other : parentWidget()->findChildren<TNumUpDown *>(Qt::FindDirectChildrenOnly))
      if (other != this && other->Associate() == Edit)
        throw Exception(SafeFormat(_("%s is already associated with %s"),
                                   {Edit->objectName(), other->objectName()}));
  }
  if (FAssociate) FAssociate->removeEventFilter(this);
  FAssociate = nullptr;
  auto *num = qobject_cast<TCustomNumEdit *>(Edit);
  if (num && num->parentWidget() == parentWidget()) {
    FAssociate = num;
    num->installEventFilter(this);
    placeBeside();
  }
  update();
}

void TNumUpDown::placeBeside() {
  if (!FAssociate) return;
  const QRect g = FAssociate->geometry();
  // For an edit at x 100 and 60 wide, the buttons go to x 160 on the right or x 84 on the left, as
  // high as the edit.
  setGeometry(FAlignButton == udRight ? g.x() + g.width() : g.x() - 16, g.y(), 16, g.height());
}

bool TNumUpDown::eventFilter(QObject *o, QEvent *e) {
  if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && o == FAssociate) placeBeside();
  return QWidget::eventFilter(o, e);
}

// The edit is stepped before the signal, so a handler finds the new value. Without an associate
// the signal is still emitted.
void TNumUpDown::upAction() {
  if (auto *edit = qobject_cast<TCustomNumEdit *>(FAssociate)) edit->IncrementValue(FIncrement);
  emit OnUpClick(this);
}

void TNumUpDown::downAction() {
  if (auto *edit = qobject_cast<TCustomNumEdit *>(FAssociate)) edit->IncrementValue(-FIncrement);
  emit OnDownClick(this);
}

// QRect built from two points includes both, so the halves share the middle row: at height 21 they
// cover rows 0 to 10 and 10 to 20. The mouse handlers count row 10 as the lower half.
QRect TNumUpDown::halfRect(THalf h) const {
  const int mid = height() / 2;
  return h == hUp ? QRect(QPoint(0, 0), QPoint(width() - 1, mid))
                  : QRect(QPoint(0, mid), QPoint(width() - 1, height() - 1));
}

void TNumUpDown::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  // Only marks the half as pressed; the step comes with the release, so dragging off the button
  // cancels it.
  FPressed = e->position().y() < height() / 2 ? hUp : hDown;
  update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  const THalf pending = FPressed;
  // Cleared before any action runs, so the button is raised again whatever the handlers of the
  // signals do.
  FPressed = hNone;
  update();
  if (pending == hNone || !rect().contains(e->position().toPoint())) return;
  const THalf over = e->position().y() < height() / 2 ? hUp : hDown;
  if (over != pending) return;  // released over the other half: nothing
  if (over == hUp)
    upAction();
  else
    downAction();
}

void TNumUpDown::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Plus)
    upAction();
  else if (e->key() == Qt::Key_Minus)
    downAction();
  else
    QWidget::keyPressEvent(e);
}

void TNumUpDown::changeEvent(QEvent *e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TNumUpDown::paintEvent(QPaintEvent *) {
  QPainter p(this);
  for (THalf h : {hUp, hDown}) {
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = halfRect(h);
    opt.state |= FPressed == h ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    opt.rect = opt.rect.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(h == hUp ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &opt, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Dark : QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen paints one pixel beyond the rectangle's width and height,
    // hence the reduction by one.
    p.drawRect(halfRect(h).adjusted(0, 0, -1, -1));
  }
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
  }
}
