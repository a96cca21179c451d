/*
 * Drives the number edits and the up/down control through real key clicks, mouse clicks and focus
 * changes, then compares the displayed text with the numeric value and the emitted signals. Two
 * helpers carry the interactive cases: one builds an active window with a second field to move the
 * focus to, the other answers the modal error box. That box blocks its caller, so its closer has
 * to be armed before the focus moves. The float case changes the shared format settings and puts
 * them back before its last checks.
 */
#include "NumberEd.h"
#include "ShowMessageDlg.h"

#include "ExtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// A window with the edit under test and a second field to move to.
template <class Edit>
struct Form {
  // Must stay ahead of the two pointers: their initializers take its address, and as their parent
  // it deletes them.
  QWidget w;
  Edit *edit = new Edit(&w);
  QLineEdit *other = new QLineEdit(&w);
  Form() {
    edit->setObjectName("edit");
    edit->setGeometry(10, 10, 100, 24);
    other->setGeometry(10, 50, 100, 24);
    w.resize(200, 100);
    w.show();
    // Qt gives the keyboard focus to a widget of the active window, so without this the focus
    // checks would depend on the window manager.
    QApplication::setActiveWindow(&w);
    edit->setFocus();
  }
  void type(const QString &text) {
    // With everything selected the first key replaces the old text instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

// Closes the next message box that shows up and stores "title|text" in Text.
void closeNextBox(QString *Text) {
  // A timer is used because the box runs its own event loop, inside which the test's code cannot
  // continue. It keeps polling until a box appears, so the string behind Text has to live that
  // long.
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, Text] {
    auto *box = qobject_cast<TShowMsgDialog *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    // The timer is still running this slot and owns the captures used below, so it may not be
    // deleted directly.
    poll->deleteLater();
    *Text = box->windowTitle() + "|" + box->FCaption;
    box->done(mrCancel);
  });
  poll->start();
}

}  // namespace

TEST(RangeEdit, ClampsValuesSetInCode) {
  TRangeEdit e;
  e.SetMinValue(1);
  e.SetMaxValue(255);
  // 300 lies above 1 .. 255 and becomes 255; -4 further down becomes 1.
  e.SetValue(300);
  EXPECT_EQ(e.text(), QStringLiteral("255"));
  e.SetValue(-4);
  EXPECT_EQ(e.text(), QStringLiteral("1"));
  // Min = Max: no range.
  e.SetMaxValue(1);
  // With both limits at 1 a clamp would give 1; the full number shows that equal limits switch the
  // range off.
  e.SetValue(123456);
  EXPECT_EQ(e.text(), QStringLiteral("123456"));
}

TEST(RangeEdit, LeavingOutOfRangeShowsTheRangeAndKeepsTheFocus) {
  Form<TRangeEdit> f;
  f.edit->SetMinValue(1);
  f.edit->SetMaxValue(255);
  QSignalSpy beeps(f.edit, &TCustomNumEdit::ErrorBeep);
  QSignalSpy shown(f.edit, &TRangeEdit::RangeErrorShown);
  f.type("300");
  QString box;
  closeNextBox(&box);
  f.other->setFocus();
  // The QTRY macros run the event loop while waiting, so the check holds whether the report comes
  // during the focus change or after it.
  QTRY_COMPARE(shown.count(), 1);
  EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Range check error (1 .. 255)"));
  QTRY_VERIFY(!box.isEmpty());
  EXPECT_EQ(box, QStringLiteral("Error|Range check error (1 .. 255)"));
  EXPECT_TRUE(f.edit->RangeError());
  EXPECT_GE(beeps.count(), 1);
  QTRY_VERIFY(f.edit->hasFocus());
  // The refused text stays in the edit for the user to correct; it is not clamped to 255 here.
  EXPECT_EQ(f.edit->text(), QStringLiteral("300"));

  // Without RangeCheck the value is clamped quietly.
  f.edit->SetRangeCheck(false);
  f.other->setFocus();
  EXPECT_EQ(f.edit->text(), QStringLiteral("255"));
  EXPECT_EQ(shown.count(), 1);
}

TEST(RangeEdit, RangeMessageInTheEditsNumberSystem) {
  // The limits are written without leading zeros, behind the prefix of their system: $ for
  // hexadecimal, % for octal, ! for binary.
  EXPECT_EQ(EUserRangeError(1, 255, nmHex).Message(),
            QStringLiteral("Range check error ($1 .. $FF)"));
  EXPECT_EQ(EUserRangeError(0, 8, nmOctal).Message(),
            QStringLiteral("Range check error (%0 .. %10)"));
  // A negative limit appears as its 32-bit two's complement, so -1 gives 32 ones.
  EXPECT_EQ(EUserRangeError(-1, 2, nmBin).Message(),
            QStringLiteral("Range check error (!11111111111111111111111111111111 .. !10)"));
}

TEST(NumberEdit, ShowsValuesInEveryNumberSystem) {
  TNumberEdit e;
  struct Case {
    TNumMode mode;
    // The width sets the number of digits: 16 bits make four hexadecimal digits, 32 bits make
    // eleven octal or ten decimal ones. Plain nmDecimal is not padded.
    int bits;
    // With bytes set, the value is split into bytes joined by "_", each with its own prefix: 4660
    // is 0x1234 and becomes "$12_$34".
    bool prefix, bytes;
    int group;
    qint64 value;
    const char *text;
  };
  const Case cases[] = {
      {nmHex, 16, true, false, 0, 255, "$00FF"},
      {nmHex, 16, true, true, 0, 255, "$00_$FF"},
      {nmHex, 16, true, true, 0, 4660, "$12_$34"},
      {nmHex, 8, false, false, 0, 10, "0A"},
      {nmHex, 32, true, false, 4, 0x12345678, "$1234 5678"},
      {nmOctal, 32, true, false, 0, 8, "%00000000010"},
      {nmBin, 8, true, false, 0, 5, "!00000101"},
      {nmZeroDec, 32, true, false, 0, 42, "0000000042"},
      {nmDecimal, 32, true, false, 0, -42, "-42"},
  };
  for (const Case &c : cases) {
    // One edit serves all rows, so each row sets every property; a setting left out would carry
    // over from the row before.
    e.SetNumMode(c.mode);
    e.SetBits(c.bits);
    e.SetPrefix(c.prefix);
    e.SetBytes(c.bytes);
    e.SetGroupDigits(c.group);
    e.SetValue(c.value);
    EXPECT_EQ(e.text(), QString::fromLatin1(c.text)) << c.text;
    // And it reads back.
    EXPECT_EQ(e.Value(), c.value) << c.text;
    EXPECT_FALSE(e.CheckError()) << c.text;
  }
}

TEST(NumberEdit, ReadingTexts) {
  TNumberEdit e;
  QSignalSpy beeps(&e, &TCustomNumEdit::ErrorBeep);
  // A lone minus sign is the start of a number, so it counts as 0 and does not beep.
  e.setText("-");
  EXPECT_EQ(e.Value(), 0);
  e.setText(" 1 234 ");
  EXPECT_EQ(e.Value(), 1234);
  e.setText("$ff");  // a prefix picks the number system
  EXPECT_EQ(e.Value(), 255);
  e.setText("1_2");  // parts are bytes
  // 1 * 256 + 2 = 258.
  EXPECT_EQ(e.Value(), 258);
  e.setText("9_1_1_1_1_1_1_1_2");  // more than eight parts: the first ones drop out
  // Of the nine parts the leading 9 is dropped, leaving seven bytes 01 and a last byte 02.
  EXPECT_EQ(e.Value(), 0x0101010101010102);
  EXPECT_EQ(beeps.count(), 0);
  e.setText("99999999999");  // beyond 32 bits
  EXPECT_EQ(e.Value(), 0);
  EXPECT_TRUE(e.CheckError());
  // Reading the value and checking it gave one beep together, not one apiece.
  EXPECT_EQ(beeps.count(), 1);
}

TEST(NumberEdit, TypedPrefixSwitchesTheInputMode) {
  Form<TNumberEdit> f;
  QSignalSpy beeps(f.edit, &TCustomNumEdit::ErrorBeep);
  f.edit->clear();
  QTest::keyClicks(f.edit, "$F");
  EXPECT_EQ(f.edit->text(), QStringLiteral("$F"));
  // The input mode follows the text: "$" makes F a valid digit, and once the text is cleared F is
  // refused again.
  EXPECT_EQ(f.edit->InputMode(), nmHex);
  EXPECT_EQ(beeps.count(), 0);
  f.edit->clear();
  QTest::keyClicks(f.edit, "F");  // decimal again: refused
  EXPECT_EQ(f.edit->text(), QString());
  EXPECT_EQ(beeps.count(), 1);

  f.edit->SetPrefix(false);
  f.edit->clear();
  QTest::keyClicks(f.edit, "$12");
  EXPECT_EQ(f.edit->text(), QStringLiteral("12"));
  // With prefixes off the "$" itself is refused, which adds the second beep, while 1 and 2 pass as
  // decimal digits.
  EXPECT_EQ(beeps.count(), 2);
  // Key release stores the value; leaving shows it in normal form.
  EXPECT_EQ(f.edit->StoredValue(), 12);
  // Set from code, so no key release takes part; losing the focus alone strips the blank and the
  // zeros.
  f.edit->setText(" 0012");
  f.other->setFocus();
  EXPECT_EQ(f.edit->text(), QStringLiteral("12"));
}

TEST(NumUpDown, StepsTheEditWithinItsRange) {
  QWidget w;
  auto *e = new TRangeEdit(&w);
  e->setGeometry(10, 10, 80, 24);
  e->SetMaxValue(1000);
  e->SetMinValue(64);
  e->SetValue(64);
  auto *ud = new TNumUpDown(&w);
  ud->setObjectName("ud1");
  ud->SetIncrement(64);
  ud->SetAssociate(e);
  // The edit spans x 10 to 90, so the control sits at 90 with the edit's top and height. On the
  // left it starts at 10 - 16 = -6.
  EXPECT_EQ(ud->geometry(), QRect(90, 10, 16, 24));
  ud->SetAlignButton(udLeft);
  EXPECT_EQ(ud->geometry(), QRect(-6, 10, 16, 24));
  ud->SetAlignButton(udRight);
  w.show();
  QSignalSpy ups(ud, &TNumUpDown::OnUpClick);
  // The control is 24 high: y = 3 hits the upper half, y = 20 the lower one.
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 3));
  EXPECT_EQ(e->text(), QStringLiteral("128"));
  EXPECT_EQ(ups.count(), 1);
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 20));
  EXPECT_EQ(e->text(), QStringLiteral("64"));
  // 64 - 64 would be 0, below the minimum, so the value stays.
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 20));
  EXPECT_EQ(e->text(), QStringLiteral("64"));
  // Keys + and - while it has the focus.
  ud->setFocus();
  QTest::keyClick(ud, Qt::Key_Plus);
  EXPECT_EQ(e->text(), QStringLiteral("128"));
  QTest::keyClick(ud, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(e->text(), QStringLiteral("64"));

  // Pressed above, released below: nothing, both halves released.
  QTest::mousePress(ud, Qt::LeftButton, {}, QPoint(8, 3));
  EXPECT_EQ(ud->Pressed(), TNumUpDown::hUp);
  QTest::mouseRelease(ud, Qt::LeftButton, {}, QPoint(8, 20));
  EXPECT_EQ(ud->Pressed(), TNumUpDown::hNone);
  EXPECT_EQ(e->text(), QStringLiteral("64"));

  // One edit, one up/down control.
  auto *ud2 = new TNumUpDown(&w);
  ud2->setObjectName("ud2");
  try {
    ud2->SetAssociate(e);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &x) {
    EXPECT_EQ(
        x.Message(),
        QStringLiteral("edit is already associated with ud1").replace("edit", e->objectName()));
  }
  // Something else than a number edit of the same parent: no associate.
  ud2->SetAssociate(new QLabel(&w));
  EXPECT_EQ(ud2->Associate(), nullptr);
  // A number edit alone is not enough: this one has another parent, so it is not accepted either.
  QWidget elsewhere;
  ud2->SetAssociate(new TRangeEdit(&elsewhere));
  EXPECT_EQ(ud2->Associate(), nullptr);
}

TEST(FloatEdit, FormatsTypesAndChecks) {
  TFormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  SetLocaleFormatSettings(fs);
  Form<TFloatEdit> f;
  f.edit->SetValue(1.5);
  EXPECT_EQ(f.edit->text(), QStringLiteral("1,50"));
  QSignalSpy beeps(f.edit, &TCustomNumEdit::ErrorBeep);
  f.edit->clear();
  QTest::keyClicks(f.edit, "2,5E1x");
  EXPECT_EQ(f.edit->text(), QStringLiteral("2,5E1"));
  EXPECT_EQ(beeps.count(), 1);
  EXPECT_DOUBLE_EQ(f.edit->StoredValue(), 25.0);
  // A step is scaled by the multiplier: 25 + 3 * 0.5 = 26.5.
  f.edit->SetStepMultiplier(0.5);
  f.edit->IncrementValue(3);
  EXPECT_EQ(f.edit->text(), QStringLiteral("26,50"));
  f.edit->SetThSeparator(QLatin1Char('.'));
  f.edit->SetValue(12345.5);
  EXPECT_EQ(f.edit->text(), QStringLiteral("12.345,50"));
  EXPECT_DOUBLE_EQ(f.edit->Value(), 12345.5);

  // An incomplete number while typing is fine; leaving with it is not.
  QSignalSpy shown(f.edit, &TFloatEdit::ConvertErrorShown);
  f.edit->clear();
  // "1E" passes while typing because exponent digits may follow; the conversion is judged when the
  // focus leaves.
  QTest::keyClicks(f.edit, "1E");
  QString box;
  closeNextBox(&box);
  f.other->setFocus();
  QTRY_COMPARE(shown.count(), 1);
  EXPECT_EQ(shown.at(0).at(0).toString(),
            QStringLiteral("'1E' is not a valid floating point value"));
  QTRY_VERIFY(!box.isEmpty());
  QTRY_VERIFY(f.edit->hasFocus());
  // Back to the default separators, which the point in the next two results depends on.
  SetLocaleFormatSettings(TFormatSettings());
  // 2.25 is exact in binary, so 2.3 shows that a half is rounded up here and not to the even
  // digit.
  EXPECT_EQ(NumFloatToStr(2.25, ffFixed, 10, 1), QStringLiteral("2.3"));
  EXPECT_EQ(NumFloatToStr(1500, ffNormalized, 3, 2), QStringLiteral("1.50E3"));
}
