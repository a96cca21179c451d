/*
 * Tests the password dialogs and the quality rating behind their bar. The rating and the bar image
 * are checked as plain functions against figures worked out beforehand. The dialogs are run by
 * handlers registered with OnNext before the blocking call; they fill the edits, press buttons and
 * answer message boxes. Where a refused password leaves the dialog open, the handler goes on
 * through a zero timer, so that its next step runs after the message box has closed. What counts
 * in the end is the caller's password variable: changed on OK, untouched on cancel.
 */
#include "NewPwdDlg.h"

#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace DialogDriver;

TEST(PasswordQuality, RatesTheExamples) {
  struct Case {
    const char *pwd;  // UTF-8
    // Percentage the rating must return, 0 to 99.
    int quality;
  };
  // Reference values worked out by hand from the rating rules (score in
  // brackets): the figure is 100 x (1 - e^(-score/100) / 0.993), rounded.
  const Case cases[] = {
      {"", 0},
      {"aaaaaaaa", 0},  // letters only, runs and repeats eat the length
      {"12345678", 0},  // digits only, six digit sequences
      {"98765", 0},     // backwards sequences count as well
      {"aaaaaaab", 0},
      {"abc", 1},    // (2) 12 - 3 letters only - 4 runs - 3 sequence
      {"a b c", 1},  // blanks do not count
      {"xyz", 1},    // the last run of the alphabet
      {"zyx", 1},
      {"ab", 3},             // (4)
      {"!@#", 25},           // (29) 12 + 18 symbols + 2 middle - 3 sequence
      {"aA1!", 38},          // (48)
      {"Password1", 41},     // (54)
      {"P@ssw0rd!", 56},     // (82)
      {"Tr0ub4dor&3", 63},   // (101)
      {"abcABC123!@#", 67},  // (113)
      {"Xy9$kL2#pQ7&", 74},  // (134)
      {"correct horse battery staple", 22},
      {"ÄÖÜäöü", 49},  // letters beyond A-Z count as symbols
  };
  // For "ab" with score 4: e^(-0.04) is 0.9608, divided by 0.993 gives 0.9676, and 100 x (1 -
  // 0.9676) is 3.2, so 3. A score of 0 would come out slightly negative (-0.7), which is why the
  // poorest passwords are expected at exactly 0.
  for (const Case &c : cases)
    EXPECT_EQ(PasswordQuality(QString::fromUtf8(c.pwd)), c.quality) << c.pwd;
  // Long and varied: the figure approaches 99 and never exceeds it.
  EXPECT_EQ(PasswordQuality(QStringLiteral("Kq7$mZ2!vR9#pL4&wX8*tN3?yB6(hF1)")), 97);  // (344)
  EXPECT_EQ(PasswordQuality(QStringLiteral("Kq7$mZ2!vR9#pL4&wX8*tN3?yB6(hF1)Gd5%Ws0^Jc")), 99);
  // With the score held at 500, e^(-5) / 0.993 is 0.0068, which gives 99.3 and rounds to 99
  // however long the text gets.
  EXPECT_EQ(
      PasswordQuality(QStringLiteral("Kq7$mZ2!vR9#pL4&wX8*tN3?yB6(hF1)Gd5%Ws0^Jc").repeated(5)),
      99);  // the score stops at 500
}

TEST(PasswordQuality, BarIsAGradientUpToTheValue) {
  const QColor back(200, 200, 200);
  // The gradient spans the whole width and the value only cuts it off: yellow sits at column 50 of
  // 100 although the bar ends at 60. A weak password therefore stays red instead of showing a
  // squeezed full gradient.
  const QImage img = QualityBarImage(QSize(100, 40), 60, back, QFont());
  // Red at the left, yellow in the middle, background right of 60 %.
  EXPECT_EQ(img.pixelColor(1, 2), QColor(255, 5, 0));  // column 1 of 50: 255 x 1/50 = 5.1
  EXPECT_EQ(img.pixelColor(50, 2), QColor(255, 255, 0));
  // A tenth of the way from yellow: red falls from 255 to 230, green only from 255 to 242, so the
  // right end is a darker green than full 255.
  EXPECT_EQ(img.pixelColor(55, 2), QColor(230, 242, 0));  // 5/50 of the way to green
  EXPECT_EQ(img.pixelColor(70, 2), back);
  // The black frame.
  EXPECT_EQ(img.pixelColor(0, 10), QColor(Qt::black));
  // Column 99 is far beyond the 60 % mark, so the frame is drawn around the whole image and not
  // around the filled part.
  EXPECT_EQ(img.pixelColor(99, 10), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(30, 0), QColor(Qt::black));
  // 0 % leaves only the background inside the frame.
  const QImage none = QualityBarImage(QSize(100, 40), 0, back, QFont());
  EXPECT_EQ(none.pixelColor(1, 2), back);
}

TEST(NewPwdDialog, ConfirmRulesAndMessages) {
  QString pwd = QStringLiteral("old");
  // A short password, then two different ones, then matching ones.
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    EXPECT_TRUE(d->paConfirm->isVisible());
    EXPECT_FALSE(d->btnShow->isVisible());
    EXPECT_TRUE(d->edtPwd->text().isEmpty());  // without Show nothing is filled in
    EXPECT_EQ(d->focusWidget(), d->edtPwd);
    // Both edits agree, so only the length (5 of 8) can be the reason for the refusal.
    d->edtPwd->setText(QStringLiteral("short"));
    d->edtRepPwd->setText(QStringLiteral("short"));
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Minimum length of password is 8 characters"));
      CloseBox(box);
      // Runs once control is back in the event loop, when the box has closed and the dialog has
      // set the focus. With d as context, the timer is dropped if the dialog is destroyed first.
      QTimer::singleShot(0, d, [d] {
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), d->edtPwd);
        d->edtPwd->setText(QStringLiteral("long enough 1"));
        d->edtRepPwd->setText(QStringLiteral("long enough 2"));
        // Registered before the OK click below, which opens this second box.
        OnNext<TShowMsgDialog>([d](TShowMsgDialog *box2) {
          EXPECT_EQ(MessageText(box2), QStringLiteral("Passwords do not match!"));
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] {
            EXPECT_TRUE(d->isVisible());
            // After a mismatch the focus goes to the repeat field, after a length error to the
            // first one: each time to the edit that needs correcting.
            EXPECT_EQ(d->focusWidget(), d->edtRepPwd);
            d->edtRepPwd->setText(QStringLiteral("long enough 1"));
            Key(d, Qt::Key_Return);
          });
        });
        Click(d, "OKBtn");
      });
    });
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(GetNewPassword(QStringLiteral("Encryption"), pwd, true, false, 8));
  EXPECT_EQ(pwd, QStringLiteral("long enough 1"));

  // Both empty: no password, accepted.
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) { Click(d, "OKBtn"); });
  // An empty password passes despite the minimum of 8, so the length rule applies only once
  // something has been typed. The variable is then cleared, not left at its old value.
  EXPECT_TRUE(GetNewPassword(QStringLiteral("Encryption"), pwd, true, false, 8));
  EXPECT_TRUE(pwd.isEmpty());
}

TEST(NewPwdDialog, CancelAndEscapeLeaveThePassword) {
  QString pwd = QStringLiteral("keep");
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    Type(d, QStringLiteral("typed"));
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(GetNewPasswordAt(QPoint(-1, 0), QStringLiteral("T"), pwd, true, false, 2));
  // Neither the button nor Escape may let the typed text through, so the variable keeps its
  // starting value both times.
  EXPECT_EQ(pwd, QStringLiteral("keep"));
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    Type(d, QStringLiteral("typed"));
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(GetNewPasswordAt(QPoint(-1, 0), QStringLiteral("T"), pwd, true, false, 2));
  EXPECT_EQ(pwd, QStringLiteral("keep"));
}

TEST(NewPwdDialog, SinglePasswordHasNoRepeatFieldAndNoLengthCheck) {
  QString pwd;
  // Starts at -1, so that the 0 expected below proves that the handler has run and read the bar.
  int bar = -1;
  OnNext<TNewPwdDialog>([&bar](TNewPwdDialog *d) {
    EXPECT_FALSE(d->paConfirm->isVisible());
    EXPECT_FALSE(d->btnShow->isVisible());
    Type(d, QStringLiteral("P@s"));
    bar = d->BarValue();
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(GetSinglePasswordAt(QPoint(-1, 0), QStringLiteral("Password"), pwd));
  // Three characters are accepted: the length of 8 affects the bar here, but not whether OK
  // succeeds.
  EXPECT_EQ(pwd, QStringLiteral("P@s"));
  EXPECT_EQ(bar, 0);  // shorter than 8: the bar shows 0 %
}

TEST(NewPwdDialog, BarIsZeroBelowTheMinimumLength) {
  QString pwd;
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    Type(d, QStringLiteral("Xy9$kL2#pQ7"));  // 11 characters, minimum 12
    EXPECT_EQ(d->BarValue(), 0);
    // Typing continues in the same edit, so this twelfth character reaches the minimum and the bar
    // jumps from 0 to the full rating.
    Type(d, QStringLiteral("&"));
    EXPECT_EQ(d->BarValue(), PasswordQuality(QStringLiteral("Xy9$kL2#pQ7&")));
    EXPECT_EQ(d->BarValue(), 74);
    Click(d, "CancelBtn");
  });
  GetNewPassword(QStringLiteral("T"), pwd, false, false, 12);
}

TEST(NewPwdDialog, ShowButtonRevealsBothEditsButCopyIsRefused) {
  QClipboard *cb = QGuiApplication::clipboard();
  // A known text, so that a copy that got through would show as a change.
  cb->setText(QStringLiteral("before"));
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the "c" of "cret" would become part of \xa9.
  QByteArray pwd = QByteArrayLiteral(
      "s\xc3\xa9"
      "cret");  // UTF-8 "sécret"
  OnNext<TNewPwdDialog>([cb](TNewPwdDialog *d) {
    EXPECT_TRUE(d->btnShow->isVisible());
    // With Show the current password is in both edits, still masked.
    EXPECT_EQ(d->edtPwd->text(), QStringLiteral("sécret"));
    EXPECT_EQ(d->edtRepPwd->text(), QStringLiteral("sécret"));
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Password);
    QTest::mouseClick(d->btnShow, Qt::LeftButton);
    // One click switches both edits. From here on the echo mode no longer hides the text, and
    // QLineEdit by itself would allow copying, so the refusal tested next has to come from the
    // dialog.
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(d->edtRepPwd->echoMode(), QLineEdit::Normal);
    d->edtPwd->selectAll();
    QTest::keyClick(d->edtPwd, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(d->edtPwd, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), QStringLiteral("before"));
    EXPECT_EQ(d->edtPwd->text(), QStringLiteral("sécret"));  // cut refused too
    QTest::mouseClick(d->btnShow, Qt::LeftButton);
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->edtRepPwd->echoMode(), QLineEdit::Password);
    // Characters outside ASCII, among them the euro sign, which Latin-1 lacks; a detour through
    // such a code page would lose them.
    d->edtPwd->setText(QStringLiteral("nöü€"));
    d->edtRepPwd->setText(QStringLiteral("nöü€"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(GetNewAnsiPassword(QStringLiteral("T"), pwd, true, true, 2));
  // Passwords as bytes are UTF-8, nothing lost to a code page.
  EXPECT_EQ(pwd, QStringLiteral("nöü€").toUtf8());
}

TEST(NewPwdDialog, EditsAreEmptyAfterTheRun) {
  // Created here rather than through one of the functions, so that its edits can still be looked
  // at after the run.
  TNewPwdDialog dlg;
  QString pwd;
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    Type(d, QStringLiteral("secret12"));
    d->edtRepPwd->setText(QStringLiteral("secret12"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(dlg.Execute(QStringLiteral("T"), pwd, true, false, 8));
  EXPECT_EQ(pwd, QStringLiteral("secret12"));
  EXPECT_TRUE(dlg.edtPwd->text().isEmpty());
  EXPECT_TRUE(dlg.edtRepPwd->text().isEmpty());
  // Emptying the edits is not enough: if the undo history survived, Ctrl+Z could bring the
  // password back.
  EXPECT_FALSE(dlg.edtPwd->isUndoAvailable());
}

TEST(CryptPwdDialog, RepeatFieldAndMinimumLength) {
  QByteArray pwd;
  OnNext<TCryptPwdDialog>([](TCryptPwdDialog *d) {
    // The caller passes "\r\n" in the prompt; the label shows a plain "\n".
    EXPECT_EQ(d->lblPrompt->text(), QStringLiteral("Task 1\nuses file encryption!"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("File encryption"));
    d->edtPwd->setText(QStringLiteral("abc"));
    d->edtRepPwd->setText(QStringLiteral("abc"));
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Minimum length of password is 6 characters"));
      CloseBox(box);
      QTimer::singleShot(0, d, [d] {
        // Only the first edit is changed. It now has the required six characters, but the repeat
        // field still holds "abc", so the next OK reports the mismatch.
        d->edtPwd->setText(QStringLiteral("abcdef"));
        OnNext<TShowMsgDialog>([d](TShowMsgDialog *box2) {
          EXPECT_EQ(MessageText(box2), QStringLiteral("Passwords do not match!"));
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] {
            d->edtRepPwd->setText(QStringLiteral("abcdef"));
            Click(d, "OKBtn");
          });
        });
        Click(d, "OKBtn");
      });
    });
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(GetCryptPassword(QStringLiteral("File encryption"),
                               QStringLiteral("Task 1\r\nuses file encryption!"), pwd, 6));
  EXPECT_EQ(pwd, QByteArrayLiteral("abcdef"));
  OnNext<TCryptPwdDialog>([](TCryptPwdDialog *d) { Key(d, Qt::Key_Escape); });
  EXPECT_FALSE(GetCryptPassword(QStringLiteral("T"), QStringLiteral("P"), pwd, 6));
  // The second run was left with Escape, so the password of the first run is still there.
  EXPECT_EQ(pwd, QByteArrayLiteral("abcdef"));
}

TEST(NewPwdDialog, F11ShowsTheTextHintOfTheFocusedEdit) {
  QString pwd;
  OnNext<TNewPwdDialog>([](TNewPwdDialog *d) {
    // Moves the focus off the first edit, so that the hint shown proves that F11 goes by the
    // focused edit.
    d->edtRepPwd->setFocus();
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Confirm password"));
      CloseBox(box);
      // Cancel is put off until the box has closed and the F11 key press has been dealt with; the
      // dialog must be open again to take the click.
      QTimer::singleShot(0, d, [d] { Click(d, "CancelBtn"); });
    });
    Key(d, Qt::Key_F11);
  });
  GetNewPassword(QStringLiteral("T"), pwd, true, false, 8);
}
