// The starter's mail settings dialog, driven headless: its checks on OK,
// the recipient list, the port that follows the security mode, the
// password mask and the shared histories.
#include "StarterMailDlg.h"

#include "DialogTypes.h"
#include "IniFileUtils.h"
#include "NumberEd.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <functional>

namespace {

class MailDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.ShowError = [this](const QString &Text) { errors << Text; };
    dlg.AskAddress = [this](const QString &Title, QString &Address) {
      asked << Title;
      if (answers.isEmpty()) return false;
      Address = answers.takeFirst();
      return true;
    };
    dlg.Confirm = [](const QString &) { return true; };
  }
  // Runs the dialog; Act works on it once it is shown.
  bool Run(TStarterMailData &Data, const std::function<void()> &Act,
           const QString &Prompt = QStringLiteral("Send mail on errors")) {
    QTimer::singleShot(0, &dlg, [this, Act] {
      Act();
      if (dlg.isVisible()) static_cast<QDialog &>(dlg).reject();
    });
    return dlg.Execute(Prompt, false, Data);
  }
  void Ok() { dlg.done(mrOk); }

  TStarterMailDialog dlg;
  QStringList errors, asked, answers;
};

TEST_F(MailDialog, OkNeedsAServerAndARecipient) {
  TStarterMailData data = TStarterMailDialog::DefaultValues();
  EXPECT_EQ(data.Port, 25);
  EXPECT_EQ(data.SecureMode, stNone);
  EXPECT_FALSE(data.Enabled);
  answers = {QStringLiteral("ops@example.org")};
  bool openAfterFirst = false, openAfterSecond = false;
  EXPECT_TRUE(Run(data, [&] {
    Ok();  // no server
    openAfterFirst = dlg.isVisible();
    dlg.cbServer->setEditText(QStringLiteral("mail.example.org"));
    Ok();  // no recipient: the dialog for a new one opens at once
    openAfterSecond = dlg.isVisible();
    dlg.cbMail->setChecked(true);
    Ok();
  }));
  EXPECT_TRUE(openAfterFirst);
  EXPECT_TRUE(openAfterSecond);
  EXPECT_EQ(errors, (QStringList{QStringLiteral("Please specify an SMTP server!"),
                                 QStringLiteral("Please specify at least one recipient!")}));
  EXPECT_EQ(asked, QStringList{QStringLiteral("New mail recipient")});
  EXPECT_EQ(data.SMTP, QStringLiteral("mail.example.org"));
  EXPECT_EQ(data.Recipients, QStringLiteral("ops@example.org"));
  EXPECT_TRUE(data.Enabled);

  // Cancel leaves the record as it was.
  const TStarterMailData before = data;
  EXPECT_FALSE(Run(data, [&] { dlg.cbServer->setEditText(QStringLiteral("other")); }));
  EXPECT_EQ(data, before);
}

TEST_F(MailDialog, RecipientsPortPasswordAndPrompt) {
  TStarterMailData data;
  data.SMTP = QStringLiteral("mail.example.org");
  data.Recipients = QStringLiteral("a@example.org,b@example.org,c@example.org");
  data.Password = QStringLiteral("old-pass");
  QString shownPassword;
  bool mailBoxVisible = true;
  qint64 ports[4] = {};
  EXPECT_TRUE(Run(
      data,
      [&] {
        mailBoxVisible = dlg.cbMail->isVisible();
        shownPassword = dlg.edSmtpPwd->text();
        // The same address in other letters is not added twice.
        answers = {QStringLiteral("B@EXAMPLE.ORG"), QStringLiteral("d@example.org")};
        dlg.btnAddClick();
        dlg.btnAddClick();
        dlg.lbRecipients->setCurrentRow(0);
        dlg.btnRemoveClick();
        answers = {QStringLiteral("z@example.org")};
        dlg.lbRecipients->setCurrentRow(2);
        dlg.btnEditClick();
        dlg.cbSecure->setCurrentIndex(3);
        dlg.cbSecureSelect(3);
        ports[0] = dlg.edPort->Value();
        dlg.cbSecure->setCurrentIndex(0);
        dlg.cbSecureSelect(0);
        ports[1] = dlg.edPort->Value();
        dlg.edPort->SetValue(2525);
        dlg.cbSecureSelect(0);  // the same entry again: a typed port stays
        ports[2] = dlg.edPort->Value();
        dlg.cbSecureSelect(2);
        ports[3] = dlg.edPort->Value();
        dlg.AskPassword = [](QString &Password) {
          Password = QStringLiteral("new-secret");
          return true;
        };
        dlg.bbPasswordClick();
        Ok();
      },
      QString()));
  EXPECT_FALSE(mailBoxVisible);
  EXPECT_EQ(shownPassword, QString(8, QChar(0x25CF)));
  EXPECT_EQ(data.Recipients, QStringLiteral("b@example.org,c@example.org,z@example.org"));
  EXPECT_EQ(ports[0], 465);
  EXPECT_EQ(ports[1], 25);
  EXPECT_EQ(ports[2], 2525);
  EXPECT_EQ(ports[3], 25);
  EXPECT_EQ(data.SecureMode, stRequired);
  EXPECT_EQ(data.Password, QStringLiteral("new-secret"));
  EXPECT_EQ(dlg.edSmtpPwd->text(), QString(10, QChar(0x25CF)));
}

TEST(MailDialogHistory, SharedWithTheMainProgramNewestFirst) {
  const QString ini = TestEnv::makeTempDir(QStringLiteral("hist")) + QStringLiteral("/Corvane.ini");
  {
    TMemIniFile file(ini);
    file.WriteString(QStringLiteral("SmtpServer"), QStringLiteral("History0"),
                     QStringLiteral("old.example.org"));
    for (int i = 0; i < 60; ++i)
      file.WriteString(QStringLiteral("MailTo"), QStringLiteral("Address%1").arg(i),
                       QStringLiteral("user%1@example.org").arg(i));
    file.UpdateFile();
  }
  {
    TStarterMailDialog dlg;
    dlg.LoadFromIni(ini);
    dlg.LoadFromIni(QStringLiteral("/elsewhere/Corvane.ini"));  // only the first call counts
    EXPECT_EQ(dlg.cbServer->itemText(0), QStringLiteral("old.example.org"));
    EXPECT_EQ(dlg.AddressHistory().size(), 50);
    TStarterMailData data;
    data.SMTP = QStringLiteral("new.example.org");
    data.Recipients = QStringLiteral("ops@example.org");
    data.Sender = QStringLiteral("sender@example.org");
    data.ReplyTo = QStringLiteral("reply@example.org");
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.done(mrOk); });
    ASSERT_TRUE(dlg.Execute(QString(), false, data));
    EXPECT_EQ(dlg.AddressHistory().mid(0, 2), (QStringList{QStringLiteral("reply@example.org"),
                                                           QStringLiteral("sender@example.org")}));
    EXPECT_EQ(dlg.AddressHistory().size(), 50);
  }
  // Written back when the dialog goes.
  TMemIniFile file(ini);
  EXPECT_EQ(file.ReadString(QStringLiteral("SmtpServer"), QStringLiteral("History0"), QString()),
            QStringLiteral("new.example.org"));
  EXPECT_EQ(file.ReadString(QStringLiteral("MailTo"), QStringLiteral("Address0"), QString()),
            QStringLiteral("reply@example.org"));
  EXPECT_FALSE(file.ValueExists(QStringLiteral("MailTo"), QStringLiteral("Address50")));
}

}  // namespace
