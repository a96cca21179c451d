#pragma once

#include "Exception.h"

#include <QLineEdit>
#include <QPointer>

// Numeric input controls: TNumberEdit (a 64-bit integer in decimal,
// hexadecimal, octal or binary), TRangeEdit (a TNumberEdit kept between
// MinValue and MaxValue that refuses to be left with a value outside),
// TFloatEdit (a floating-point value in a chosen format) and TNumUpDown (a
// pair of up/down buttons beside such an edit).

enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };
enum TNumFloatFormat {
  ffGeneral,
  ffExponent,
  ffFixed,
  ffNumber,
  ffCurrency,
  ffNormalized,
  ffPrefix
};
enum TUDAlignButton { udLeft, udRight };

// "Range check error (Min .. Max)", the limits written in the edit's number system.
class EUserRangeError : public Exception {
 public:
  EUserRangeError(int32_t Min, int32_t Max, TNumMode NumMode);
};

class TCustomNumEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TCustomNumEdit(QWidget *parent = nullptr);

  Qt::Alignment Alignment() const { return alignment(); }
  void SetAlignment(Qt::Alignment A) { setAlignment(A); }

  // Whether a typed character may go into the text (a refused one beeps).
  virtual bool KeyAllowed(QChar Key);
  // Steps the value (up/down buttons).
  virtual void IncrementValue(int Delta);

 signals:
  // The error sound of a refused key or an unreadable text.
  void ErrorBeep();

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void Beep();
  // The focus went to another control (not to another window).
  static bool IsExit(const QFocusEvent *e);
};

class TNumberEdit : public TCustomNumEdit {
  Q_OBJECT
 public:
  explicit TNumberEdit(QWidget *parent = nullptr);

  int Bits() const { return FBits; }
  void SetBits(int Bits);
  int Digits() const { return FDigits; }
  void SetDigits(int Digits);
  bool Prefix() const { return FPrefix; }
  void SetPrefix(bool Prefix);
  bool Bytes() const { return FBytes; }
  void SetBytes(bool Bytes);
  int GroupDigits() const { return FGroupDigits; }
  void SetGroupDigits(int GroupDigits);
  TNumMode NumMode() const { return FNumMode; }
  void SetNumMode(TNumMode Mode);
  TNumMode InputMode() const { return FInputMode; }

  // Reads the current text (an unreadable part beeps and counts as 0).
  qint64 Value();
  void SetValueProp(qint64 V) { SetValue(V); }
  virtual void SetValue(qint64 V);
  qint64 StoredValue() const { return FValue; }
  // The last reading met a part that could not be converted.
  bool CheckError() const { return FError; }

  bool KeyAllowed(QChar Key) override;
  void IncrementValue(int Delta) override;

  // N in this edit's number system with D digits.
  QString FormatNumber(qint64 N, int D) const;

 protected:
  void keyReleaseEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void showValue() { SetValue(FValue); }

  qint64 FValue = 0;
  int FBits = 32;
  int FDigits = 0;
  bool FPrefix = true;
  bool FBytes = false;
  int FGroupDigits = 0;
  TNumMode FNumMode = nmDecimal;
  TNumMode FInputMode = nmDecimal;
  bool FError = false;
};

class TRangeEdit : public TNumberEdit {
  Q_OBJECT
 public:
  explicit TRangeEdit(QWidget *parent = nullptr);

  qint64 MinValue() const { return FMinValue; }
  void SetMinValue(qint64 V);
  qint64 MaxValue() const { return FMaxValue; }
  void SetMaxValue(qint64 V);
  bool RangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool V) { FRangeCheck = V; }
  bool RangeError() const { return FRangeError; }

  // Clamped to [MinValue, MaxValue] unless both are equal.
  void SetValue(qint64 V) override;

 signals:
  // Leaving with a value out of range: the field kept the focus and the
  // message was shown.
  void RangeErrorShown(const QString &Message);

 protected:
  void focusOutEvent(QFocusEvent *e) override;

 private:
  qint64 FMinValue = 0;
  qint64 FMaxValue = 100;
  bool FRangeCheck = true;
  bool FRangeError = false;
};

class TFloatEdit : public TCustomNumEdit {
  Q_OBJECT
 public:
  explicit TFloatEdit(QWidget *parent = nullptr);

  int Digits() const { return FDigits; }
  void SetDigits(int Digits);
  int Decimal() const { return FDecimal; }
  void SetDecimal(int Decimal);
  TNumFloatFormat FloatFormat() const { return FFloatFormat; }
  void SetFloatFormat(TNumFloatFormat Format);
  QChar ThSeparator() const { return FThSeparator; }
  void SetThSeparator(QChar Sep);
  double StepMultiplier() const { return FStepMultiplier; }
  void SetStepMultiplier(double M) { FStepMultiplier = M; }

  // Reads the text; raises EConvertError "'%s' is not a valid floating
  // point value" for a text that is no number.
  virtual double Value();
  virtual void SetValue(double V);
  double StoredValue() const { return FValue; }

  bool KeyAllowed(QChar Key) override;
  void IncrementValue(int Delta) override;

 signals:
  void ConvertErrorShown(const QString &Message);

 protected:
  void keyReleaseEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

 private:
  double FValue = 0;
  int FDigits = 10;
  int FDecimal = 2;
  TNumFloatFormat FFloatFormat = ffFixed;
  QChar FThSeparator;
  double FStepMultiplier = 1.0;
};

// X as TFloatEdit shows it, without group separators.
QString NumFloatToStr(double X, TNumFloatFormat Format, int Precision, int Digits);

class TNumUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TNumUpDown(QWidget *parent = nullptr);

  TUDAlignButton AlignButton() const { return FAlignButton; }
  void SetAlignButton(TUDAlignButton A);
  QWidget *Associate() const { return FAssociate; }
  // Raises "%s is already associated with %s" when another up/down control
  // of the same parent serves Edit; anything but a number edit of the same
  // parent leaves no associate.
  void SetAssociate(QWidget *Edit);
  int Increment() const { return FIncrement; }
  void SetIncrement(int I) { FIncrement = I; }

  enum THalf { hNone, hUp, hDown };
  THalf Pressed() const { return FPressed; }

 signals:
  void OnUpClick(TNumUpDown *Sender);
  void OnDownClick(TNumUpDown *Sender);

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void changeEvent(QEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void placeBeside();
  void upAction();
  void downAction();
  QRect halfRect(THalf h) const;

  TUDAlignButton FAlignButton = udRight;
  QPointer<QWidget> FAssociate;  // always a TCustomNumEdit
  int FIncrement = 1;
  THalf FPressed = hNone;
};
