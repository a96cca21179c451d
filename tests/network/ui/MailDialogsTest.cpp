// The mail settings dialog without a server: how it shows and stores the
// settings, its checks and limits.

#include "MailSettingsDlg.h"
#include "MailTestDlg.h"

#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "InputTextDlg.h"
#include "NewPwdDlg.h"
#include "ShowMessageDlg.h"
#include "SmtpMailer.h"
#include "TestEnv.h"
#include "TextViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace DialogDriver;

namespace {

// Passes all checks of OK: a server, recipients, and a sender that is an address, so no reply
// address is needed. The second attachment is quoted because of its blank, and the two-character
// password gives a mask of two bullets.
TMailData Settings() {
  TMailData m;
  m.SMTP = QStringLiteral("mail.example.org");
  m.Username = QStringLiteral("sender");
  m.Password = QStringLiteral("pw");
  m.Sender = QStringLiteral("backup@example.org");
  m.Recipients = QStringLiteral("#errors@example.org,*never@example.org,all@example.org");
  m.LogMode = mmError;
  m.ZipMode = zmEncrypt;
  m.CryptKey = QStringLiteral("zip-key");
  m.Attachments = QStringLiteral("/tmp/a.txt,\"/tmp/with blank.txt\"");
  return m;
}

// Data and Mode go in and come out. The handler is registered before Execute, and Init names the
// settings file before the dialog is run, since the address history comes from there. Act must see
// to it that the dialog gets closed.
bool RunDialog(TMailData &Data, int &Mode, std::function<void(TMailDialog *)> Act,
               const QString &IniName = QString()) {
  TSmtpMailer mailer;
  OnNext<TMailDialog>(Act);
  TMailDialog dlg;
  dlg.Init(IniName);
  return dlg.Execute(mailer, QStringLiteral("Backup task: /tasks/x.buj"), Data, Mode);
}

// The next message box must say Text; it is closed, then Then runs on the
// dialog that stays open.
void ExpectBox(QWidget *Dialog, const QString &Text, std::function<void()> Then) {
  // Call this before the click that brings up the box. Then runs from a zero timer, after the
  // box's handler has ended, so it may click in the dialog or expect the next box.
  OnNext<TShowMsgDialog>([Dialog, Text, Then](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), Text);
    CloseBox(box);
    QTimer::singleShot(0, Dialog, Then);
  });
}

}  // namespace

TEST(MailDialog, ShowsAndStoresTheSettings) {
  TMailData m = Settings();
  // The send mode is a number outside the mail data: 2 is shown as "on errors", and the runs below
  // store 1 for always and 0 for never.
  int mode = 2;
  EXPECT_TRUE(RunDialog(m, mode, [](TMailDialog *d) {
    EXPECT_EQ(d->lbTask->text(), QStringLiteral("Backup task: /tasks/x.buj"));
    EXPECT_TRUE(d->rbError->isChecked());
    ASSERT_EQ(d->lbRecipients->count(), 3);
    EXPECT_EQ(d->lbRecipients->item(0)->text(), QStringLiteral("errors@example.org"));
    // The mark before an address becomes a check state: "#" is partially checked, "*" unchecked,
    // no mark checked. Checking the second entry therefore takes its "*" away when the list is
    // written back.
    EXPECT_EQ(d->lbRecipients->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(d->lbRecipients->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d->lbRecipients->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(d->edtSmtpPwd->text(), QString(2, QChar(0x25CF)));
    EXPECT_TRUE(d->rbLogError->isChecked());
    EXPECT_TRUE(d->rgZip->isEnabled());
    EXPECT_TRUE(d->rbZipEncrypted->isChecked());
    EXPECT_EQ(d->lbAttach->count(), 2);
    EXPECT_EQ(d->lbAttach->item(1)->text(), QStringLiteral("/tmp/with blank.txt"));
    d->lbRecipients->item(1)->setCheckState(Qt::Checked);
    d->rbAlways->setChecked(true);
    Click(d, "OKBtn");
  }));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(m.Recipients, QStringLiteral("#errors@example.org,never@example.org,all@example.org"));
  EXPECT_EQ(m.CryptKey, QStringLiteral("zip-key"));
  // The list is split for display, with the quotes taken off, and joined again on OK; the path
  // with the blank must get its quotes back.
  EXPECT_EQ(m.Attachments, Settings().Attachments);
  EXPECT_EQ(m.Password, QStringLiteral("pw"));

  // Without encryption the zip password goes.
  EXPECT_TRUE(RunDialog(m, mode, [](TMailDialog *d) {
    d->rbZipPlain->setChecked(true);
    // Turning the log off only disables the zip group. The choice made there still counts, so
    // ZipMode comes out as zmYes and not as none.
    d->rbLogNever->setChecked(true);
    EXPECT_FALSE(d->rgZip->isEnabled());
    d->rbNever->setChecked(true);
    Click(d, "OKBtn");
  }));
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(m.LogMode, mmNone);
  EXPECT_EQ(m.ZipMode, zmYes);
  EXPECT_TRUE(m.CryptKey.isEmpty());
}

TEST(MailDialog, CancelLeavesRecipientsAndSendMode) {
  TMailData m = Settings();
  // The copy lets the check at the end compare the whole record, so a change to any compared
  // field, such as the security mode, shows up and not just the recipients.
  const TMailData before = m;
  int mode = 2;
  EXPECT_FALSE(RunDialog(m, mode, [](TMailDialog *d) {
    d->lbRecipients->clear();
    d->AddRecipient(QStringLiteral("new@example.org"));
    d->rbNever->setChecked(true);
    d->cbSecure->setCurrentIndex(stImplicit);
    Click(d, "CancelBtn");
  }));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(m, before);
}

TEST(MailDialog, PortFollowsTheSecurityMode) {
  TMailData m = Settings();
  int mode = 0;
  RunDialog(m, mode, [](TMailDialog *d) {
    // Implicit mode sets 465, no security sets 25, and going from there to explicit mode leaves
    // the 25 as it is.
    d->cbSecure->setCurrentIndex(stImplicit);
    EXPECT_EQ(d->edPort->value(), 465);
    d->cbSecure->setCurrentIndex(stNone);
    EXPECT_EQ(d->edPort->value(), 25);
    d->cbSecure->setCurrentIndex(stExplicit);
    EXPECT_EQ(d->edPort->value(), 25);
    Click(d, "OKBtn");
  });
  EXPECT_EQ(m.SecureMode, stExplicit);
  EXPECT_EQ(m.Port, 25);
}

TEST(MailDialog, ChecksBeforeOk) {
  // Server first, then the recipients (whose dialog opens), then an address
  // to reply to when the sender holds none. An empty user name passes: the
  // mail then goes out without a login.
  TMailData m = Settings();
  m.SMTP.clear();
  m.Username.clear();
  m.Recipients.clear();
  // A name without an address, so that the last check, for a reply address, is reached as well. OK
  // is pressed four times in the dialog: the first three each meet one missing entry, the fourth
  // passes.
  m.Sender = QStringLiteral("Backup robot");
  int mode = 1;
  EXPECT_TRUE(RunDialog(m, mode, [](TMailDialog *d) {
    ExpectBox(d, QStringLiteral("Please specify an SMTP server!"), [d] {
      d->edServer->setEditText(QStringLiteral("smtp.lan"));
      OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), QStringLiteral("Please specify at least one recipient!"));
        // Closing the recipients box brings up the input dialog, so its handler has to be
        // registered before CloseBox.
        OnNext<TInputTextDialog>([d](TInputTextDialog *input) {
          EXPECT_EQ(input->windowTitle(), QStringLiteral("New mail recipient"));
          input->TextField->setEditText(QStringLiteral("admin@example.org"));
          ExpectBox(d, QStringLiteral("Please specify a valid reply address!"), [d] {
            d->edReply->setEditText(QStringLiteral("robot@example.org"));
            Click(d, "OKBtn");
          });
          // The next OK is queued before the input dialog is closed and runs after it, when the
          // new address is in the list. The box it meets is the one ExpectBox was told about just
          // above.
          QTimer::singleShot(0, d, [d] { Click(d, "OKBtn"); });
          Click(input, "OKBtn");
        });
        CloseBox(box);
      });
      Click(d, "OKBtn");
    });
    Click(d, "OKBtn");
  }));
  EXPECT_EQ(m.SMTP, QStringLiteral("smtp.lan"));
  EXPECT_TRUE(m.Username.isEmpty());
  EXPECT_EQ(m.Recipients, QStringLiteral("admin@example.org"));
  EXPECT_EQ(m.ReplyTo, QStringLiteral("robot@example.org"));
}

TEST(MailDialog, TenAttachmentsAtMost) {
  TMailData m = Settings();
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << QStringLiteral("/tmp/file%1").arg(i);
  m.Attachments = ten.join(QLatin1Char(','));
  int mode = 0;
  RunDialog(m, mode, [](TMailDialog *d) {
    // With no entry selected, the edit button meets the same limit as the add button, so both
    // clicks must give the message. The list stays at ten.
    d->lbAttach->clearSelection();
    ExpectBox(d, QStringLiteral("The maximum number of attachments is 10!"), [d] {
      ExpectBox(d, QStringLiteral("The maximum number of attachments is 10!"), [d] {
        EXPECT_EQ(d->lbAttach->count(), 10);
        Click(d, "CancelBtn");
      });
      Click(d, "btnAddAtt");
    });
    Click(d, "btnEditAtt");
  });
}

TEST(MailDialog, EncryptedLogAsksForItsPassword) {
  TMailData m = Settings();
  m.ZipMode = zmYes;
  // With no key stored, choosing encryption has to ask for one.
  m.CryptKey.clear();
  int mode = 0;
  EXPECT_TRUE(RunDialog(m, mode, [](TMailDialog *d) {
    OnNext<TNewPwdDialog>([d](TNewPwdDialog *pwd) {
      EXPECT_EQ(pwd->windowTitle(), QStringLiteral("File encryption"));
      pwd->edtPwd->setText(QStringLiteral("geheim-123"));
      pwd->edtRepPwd->setText(QStringLiteral("geheim-123"));
      // Queued before the password dialog's OK, so it runs when that dialog has been accepted and
      // its password handed over to the mail dialog.
      QTimer::singleShot(0, d, [d] {
        EXPECT_EQ(d->CryptPassword(), QStringLiteral("geheim-123"));
        Click(d, "OKBtn");
      });
      Click(pwd, "OKBtn");
    });
    d->rbZipEncrypted->click();
  }));
  EXPECT_EQ(m.ZipMode, zmEncrypt);
  EXPECT_EQ(m.CryptKey, QStringLiteral("geheim-123"));
}

TEST(MailDialog, AddressHistoryIsKeptInTheSettingsFile) {
  const QString ini = TestEnv::makeTempDir() + QStringLiteral("/Corvane.ini");
  TestEnv::writeFile(ini, "[MailTo]\r\nAddress0=old@example.org\r\n");
  TMailData m = Settings();
  m.ReplyTo = QStringLiteral("reply@example.org");
  int mode = 0;
  EXPECT_TRUE(RunDialog(
      m, mode,
      [](TMailDialog *d) {
        // Only the address from the file is offered; the current sender, already in the edit
        // field, is not added to the list before OK.
        EXPECT_EQ(d->edSender->count(), 1);
        EXPECT_EQ(d->edSender->itemText(0), QStringLiteral("old@example.org"));
        Click(d, "OKBtn");
      },
      ini));
  TMemIniFile file(ini);
  // OK puts the reply address first and the sender second, and the older entry moves down from
  // Address0 to Address2. The file is read anew here, so this is what the dialog wrote to disk.
  EXPECT_EQ(file.ReadString("MailTo", "Address0", QString()), QStringLiteral("reply@example.org"));
  EXPECT_EQ(file.ReadString("MailTo", "Address1", QString()), QStringLiteral("backup@example.org"));
  EXPECT_EQ(file.ReadString("MailTo", "Address2", QString()), QStringLiteral("old@example.org"));
}

TEST(MailStatusWindow, ShowsAndDeletesTheProtocolLog) {
  const QString log = TestEnv::makeTempDir(QStringLiteral("smtp")) + "/CvSmtp.log";
  TestEnv::writeFile(log, "220 ready\r\nQUIT\r\n");
  QString viewed;
  OnNext<TMailTestDialog>([&](TMailTestDialog *s) {
    // The report is passed with "\r\n" and shown with "\n".
    EXPECT_EQ(s->stInfo->text(), QStringLiteral("Mail notifications were sent to:\na@example.org"));
    OnNext<TShowTextDialog>([&viewed](TShowTextDialog *v) {
      viewed = v->Memo->toPlainText();
      v->close();
    });
    Click(s, "btnShow");
    // "No" keeps the file, "Yes" deletes it; a missing file asks nothing.
    for (const char *answer : {"&No", "&Yes"}) {
      OnNext<TShowMsgDialog>([&log, answer](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), "Delete log file \"" + log + "\"?");
        Answer(box, QLatin1String(answer));
      });
      Click(s, "btnDelete");
      // The file must still be there after "&No" and be gone after "&Yes". The order matters: the
      // second round needs the file the first one kept.
      EXPECT_EQ(QFile::exists(log), QLatin1String(answer) == QLatin1String("&No"));
    }
    Click(s, "btnDelete");
    // No handler waits for this third click. A question would now be the active modal window in
    // place of the status window.
    EXPECT_EQ(QApplication::activeModalWidget(), s);
    Click(s, "OKBtn");
  });
  ShowMailStatus(QStringLiteral("Mail notifications were sent to:\r\na@example.org"), log,
                 mdtInformation);
  EXPECT_TRUE(viewed.contains(QStringLiteral("220 ready"))) << viewed.toStdString();
  // The window stays for the next report.
  EXPECT_NE(MailStatusWindow(), nullptr);
}
