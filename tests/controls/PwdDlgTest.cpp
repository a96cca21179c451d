/*
 * Drives the password and logon dialogs through their query functions and checks what the caller
 * gets back. A query call does not return until its dialog is closed, so a test first hands OnNext
 * a lambda for the dialog class it expects, and that lambda types, clicks and so ends the dialog.
 * Expectations in the lambda see the open dialog, those after the call see the return code and the
 * caller's variables. Variables often go in with a recognisable value, so that an unwanted write
 * shows.
 */
#include "PwdDlg.h"

#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace DialogDriver;

TEST(PasswordDialog, SkipAnswersYesAndLeavesThePassword) {
  QByteArray pwd = QByteArrayLiteral("stored");
  OnNext<TPasswordDialog>([](TPasswordDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Backup"));
    EXPECT_TRUE(d->btnSkip->isVisible());
    EXPECT_FALSE(d->gbEncrypt->isVisible());
    EXPECT_EQ(d->focusWidget(), d->edtPwd);
    // Differs from the stored bytes, so a Skip that wrote the edit back would fail the comparison
    // after the call.
    Type(d, QStringLiteral("typed"));
    Click(d, "btnSkip");
  });
  EXPECT_EQ(QueryAnsiPassword(QStringLiteral("Backup"), QStringLiteral("Password for the zip file"),
                              true, pwd),
            mrYes);
  EXPECT_EQ(pwd, QByteArrayLiteral("stored"));
  // Cancel and Esc leave it too.
  for (int key : {0, int(Qt::Key_Escape)}) {
    OnNext<TPasswordDialog>([key](TPasswordDialog *d) {
      Type(d, QStringLiteral("typed"));
      if (key)
        Key(d, key);
      else
        Click(d, "CancelBtn");
    });
    EXPECT_EQ(QueryAnsiPassword(QStringLiteral("B"), QStringLiteral("P"), true, pwd), mrCancel);
    EXPECT_EQ(pwd, QByteArrayLiteral("stored"));
  }
  // OK gives the UTF-8 bytes of what was typed.
  OnNext<TPasswordDialog>([](TPasswordDialog *d) {
    // Two of the five letters take two bytes each in UTF-8, so seven bytes have to come back; a
    // Latin-1 conversion would give five.
    Type(d, QStringLiteral("Grüße"));
    Key(d, Qt::Key_Return);
  });
  EXPECT_EQ(QueryAnsiPassword(QStringLiteral("B"), QStringLiteral("P"), true, pwd), mrOk);
  EXPECT_EQ(pwd, QStringLiteral("Grüße").toUtf8());
}

TEST(PasswordDialog, PromptLabelFitsItsLines) {
  // The longest line is the middle one, so a width taken from the first or the last line alone
  // would be too small.
  const QString prompt =
      QStringLiteral("Line one\r\nThe second and by far the longest line of this prompt\r\nthree");
  OnNext<TPasswordDialog>([prompt](TPasswordDialog *d) {
    const QFontMetrics fm(d->lblPrompt->font());
    // Three lines need at least three font heights. If CR and LF each counted as a line break
    // there would be five lines, and the upper bound of four would fail.
    EXPECT_GE(d->lblPrompt->height(), 3 * fm.height());
    EXPECT_LT(d->lblPrompt->height(), 4 * fm.height());
    EXPECT_GE(d->lblPrompt->width(), fm.horizontalAdvance(QStringLiteral(
                                         "The second and by far the longest line of this prompt")));
    EXPECT_FALSE(d->btnSkip->isVisible());
    Click(d, "CancelBtn");
  });
  QString pwd;
  EXPECT_FALSE(InputPasswordAt(QPoint(-1, 0), QStringLiteral("T"), prompt, pwd));
}

TEST(PasswordDialog, EncryptionDepthIsReadAndWritten) {
  // One round of the table: in is the mode handed to the query, shown the radio button that must
  // be checked on opening, pick the one to click, and out the mode expected after OK. The strings
  // must be the object names of the buttons, as findChild looks them up.
  struct Case {
    int in;
    const char *shown;
    const char *pick;  // nullptr: confirm unchanged
    int out;
  };
  // Modes 1 and 3 survive a plain OK. Mode 2 checks rbEncAuto, and since OK writes the value of
  // the checked button, it comes back as 0.
  const Case cases[] = {
      {3, "rbEnc256", nullptr, 3},     {1, "rbEnc128", nullptr, 1},
      {2, "rbEncAuto", nullptr, 0},    {0, "rbEncAuto", "rbEnc128", 1},
      {3, "rbEnc256", "rbEncAuto", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    int mode = c.in;
    QString pwd;
    // Holding c by reference is fine here: the lambda runs inside the query call of the same
    // round.
    OnNext<TPasswordDialog>([&c](TPasswordDialog *d) {
      EXPECT_TRUE(d->gbEncrypt->isVisible());
      EXPECT_TRUE(d->findChild<QRadioButton *>(QLatin1String(c.shown))->isChecked());
      if (c.pick) d->findChild<QRadioButton *>(QLatin1String(c.pick))->click();
      Type(d, QStringLiteral("pw"));
      Click(d, "OKBtn");
    });
    EXPECT_EQ(QueryPasswordEx(QPoint(-1, 0), QStringLiteral("T"), QStringLiteral("P"), false, true,
                              pwd, mode),
              mrOk);
    EXPECT_EQ(mode, c.out);
    EXPECT_EQ(pwd, QStringLiteral("pw"));
  }
  // A cancelled dialog leaves the mode.
  int mode = 3;
  QString pwd;
  OnNext<TPasswordDialog>([](TPasswordDialog *d) {
    // Picks another button first, so that a mode written back despite Esc would turn 3 into 1.
    d->rbEnc128->click();
    Key(d, Qt::Key_Escape);
  });
  EXPECT_EQ(QueryPasswordEx(QPoint(-1, 0), QStringLiteral("T"), QStringLiteral("P"), false, true,
                            pwd, mode),
            mrCancel);
  EXPECT_EQ(mode, 3);
  // The byte form never offers the group and leaves the mode.
  QByteArray bytes;
  // Starts from 1 and not 0, because 0 is what rbEncAuto would write and an unwanted write of it
  // would go unnoticed.
  mode = 1;
  OnNext<TPasswordDialog>([](TPasswordDialog *d) {
    EXPECT_FALSE(d->gbEncrypt->isVisible());
    Type(d, QStringLiteral("x"));
    Click(d, "OKBtn");
  });
  EXPECT_EQ(QueryAnsiPasswordEx(QPoint(-1, 0), QStringLiteral("T"), QStringLiteral("P"), false,
                                true, bytes, mode),
            mrOk);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(bytes, QByteArrayLiteral("x"));
}

TEST(PasswordDialog, PasteReplacesTheEntryAndEditIsClearedAfterwards) {
  QGuiApplication::clipboard()->setText(QStringLiteral("from clipboard"));
  // The test owns this dialog and calls Execute itself, because the edit must still exist after
  // closing to show that it was emptied.
  TPasswordDialog dlg;
  QString pwd;
  OnNext<TPasswordDialog>([](TPasswordDialog *d) {
    // Text is there before the paste, so a paste that only inserted at the cursor would leave
    // "abc" in the edit.
    Type(d, QStringLiteral("abc"));
    Click(d, "bbPaste");
    EXPECT_EQ(d->edtPwd->text(), QStringLiteral("from clipboard"));
    EXPECT_EQ(d->edtPwd->echoMode(), QLineEdit::Password);
    Click(d, "OKBtn");
  });
  int mode = 0;
  EXPECT_EQ(
      dlg.Execute(QPoint(-1, 0), QStringLiteral("T"), QStringLiteral("P"), false, false, pwd, mode),
      mrOk);
  EXPECT_EQ(pwd, QStringLiteral("from clipboard"));
  EXPECT_TRUE(dlg.edtPwd->text().isEmpty());
  // A password the user copied from elsewhere stays his.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from clipboard"));
}

TEST(PasswordHygiene, WipeEmptiesAndLeavesSharedCopiesAlone) {
  QString a = QStringLiteral("secret");
  // The data of a QStringLiteral is static and read-only. detach gives the string a heap buffer of
  // its own, which is the kind that can be overwritten.
  a.detach();
  // A copied QString only shares the buffer and raises its reference count. Overwriting the
  // characters without regard to that would destroy this text as well.
  QString shared = a;
  WipePassword(a);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(shared, QStringLiteral("secret"));  // another owner's copy is not touched
  // This constructor copies the characters to the heap, so no detach is needed.
  QByteArray b("secret");
  WipePassword(b);
  EXPECT_TRUE(b.isEmpty());
}

TEST(LogonDialog, FocusFollowsTheUserName) {
  // Both start empty. The first query fills them, and the second then opens with a known user
  // name, which moves the initial focus from cbName to PwdEdit.
  QString user, pwd;
  OnNext<TLogonDialog>([](TLogonDialog *d) {
    EXPECT_EQ(d->focusWidget(), d->cbName);
    EXPECT_FALSE(d->SkipBtn->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Run as ..."));
    EXPECT_EQ(d->laHint->text(), QStringLiteral("Account for the backup"));
    Type(d, QStringLiteral("alice"));
    d->PwdEdit->setFocus();
    Type(d, QStringLiteral("wonder land"));
    Click(d, "OKBtn");
  });
  EXPECT_EQ(QueryLogon(QStringLiteral("Run as ..."), QStringLiteral("Account for the backup"),
                       false, user, pwd),
            mrOk);
  EXPECT_EQ(user, QStringLiteral("alice"));
  EXPECT_EQ(pwd, QStringLiteral("wonder land"));
  // The global pointer has to be null again, so that the next query does not meet this dialog with
  // its texts still in it.
  EXPECT_EQ(LogonDialog, nullptr);

  OnNext<TLogonDialog>([](TLogonDialog *d) {
    EXPECT_EQ(d->focusWidget(), d->PwdEdit);
    // pwd still holds "wonder land" when the dialog opens, yet the edit starts empty: an earlier
    // password is not offered again.
    EXPECT_TRUE(d->PwdEdit->text().isEmpty());
    EXPECT_EQ(d->cbName->currentText(), QStringLiteral("alice"));
    Type(d, QStringLiteral("other"));
    Click(d, "CancelBtn");
  });
  EXPECT_EQ(QueryLogon(QStringLiteral("T"), QString(), false, user, pwd), mrCancel);
  EXPECT_EQ(pwd, QStringLiteral("wonder land"));
}

TEST(LogonDialog, F11ShowsTheHintOrTheLabel) {
  QString user = QStringLiteral("bob"), pwd;
  OnNext<TLogonDialog>([](TLogonDialog *d) {
    ASSERT_EQ(d->focusWidget(), d->PwdEdit);
    // Set up before F11 is sent, because the key opens the message box and the box has to find its
    // driver waiting.
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Password:"));  // no hint: the label
      CloseBox(box);
      // This code runs inside the event loop of the box. The zero timer puts the next step behind
      // the end of that loop, when the logon dialog can take focus and keys again. With d as
      // context the step is dropped should the dialog be gone.
      QTimer::singleShot(0, d, [d] {
        d->cbName->setFocus();
        OnNext<TShowMsgDialog>([d](TShowMsgDialog *box2) {
          EXPECT_EQ(MessageText(box2), QStringLiteral("User name"));
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] { Click(d, "CancelBtn"); });
        });
        Key(d, Qt::Key_F11);
      });
    });
    Key(d, Qt::Key_F11);
  });
  EXPECT_EQ(QueryLogon(QStringLiteral("T"), QString(), false, user, pwd), mrCancel);
}

TEST(LogonDialog, EscapeSkipsWhileSkipIsShownElseCancels) {
  QString user = QStringLiteral("bob"), pwd;
  OnNext<TLogonDialog>([](TLogonDialog *d) {
    EXPECT_TRUE(d->SkipBtn->isVisible());
    Key(d, Qt::Key_Escape);
  });
  // With Skip on offer Esc counts as mrIgnore. The password dialog differs: there Esc gives
  // mrCancel even while Skip is shown.
  EXPECT_EQ(QueryLogon(QStringLiteral("T"), QStringLiteral("H"), true, user, pwd), mrIgnore);
  OnNext<TLogonDialog>([](TLogonDialog *d) { Key(d, Qt::Key_Escape); });
  EXPECT_EQ(QueryLogon(QStringLiteral("T"), QStringLiteral("H"), false, user, pwd), mrCancel);
  EXPECT_EQ(user, QStringLiteral("bob"));
}

TEST(LogonDialog, NameHistoryIsLoadedAndSaved) {
  const QString ini = TestEnv::makeTempDir() + QStringLiteral("/Corvane.ini");
  TestEnv::writeFile(ini, "[Users]\nHistory0=carol\nHistory1=dave\n");
  // Creates the global dialog up front, so that the history can be loaded before the query.
  // QueryLogon then uses this instance, which is how the file gets written although the query
  // receives neither its path nor the section.
  LogonDialog = new TLogonDialog;
  LogonDialog->LoadFromIni(ini, QStringLiteral("Users"));
  EXPECT_EQ(LogonDialog->cbName->count(), 2);
  QString user = QStringLiteral("erin"), pwd;
  OnNext<TLogonDialog>([](TLogonDialog *d) {
    // Only the password is entered; the name "erin" comes from the variable passed to the query.
    d->PwdEdit->setText(QStringLiteral("pw"));
    Click(d, "OKBtn");
  });
  EXPECT_EQ(QueryLogon(QStringLiteral("T"), QString(), false, user, pwd), mrOk);
  // Reads the file afresh after the query. The new name goes to the front and the others move down
  // by one: carol from History0 to History1, dave from History1 to History2.
  TMemIniFile f(ini);
  EXPECT_EQ(f.ReadString(QStringLiteral("Users"), QStringLiteral("History0"), QString()),
            QStringLiteral("erin"));
  EXPECT_EQ(f.ReadString(QStringLiteral("Users"), QStringLiteral("History1"), QString()),
            QStringLiteral("carol"));
  EXPECT_EQ(f.ReadString(QStringLiteral("Users"), QStringLiteral("History2"), QString()),
            QStringLiteral("dave"));
}
