// The FTP settings and proxy dialogs without a server: what they show, what
// OK and Cancel leave in the settings.

#include "FtpProxyDlg.h"
#include "FtpSettingsDlg.h"

#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

using namespace DialogDriver;

namespace {

// Holds a server and a user name, the two entries OK insists on, so a test that starts from it can
// press OK without meeting a message box. The rest keeps the defaults of TFtpParams. The password
// has six characters, which the masking test counts.
TFtpParams Complete() {
  TFtpParams p;
  p.Host = QStringLiteral("ftp.example.org");
  p.Username = QStringLiteral("backup");
  p.Password = QStringLiteral("s3cret");
  p.Directory = QStringLiteral("/data");
  return p;
}

// Runs the settings dialog on Params with Act, and returns Execute's result.
bool RunFtpDialog(TFtpParams &Params, bool Backup, std::function<void(TFtpDialog *)> Act) {
  // Act has to be registered before Execute, which returns only when the dialog is closed. So Act
  // must itself end in a click on OK or Cancel, directly or through a timer it starts.
  OnNext<TFtpDialog>(Act);
  TFtpDialog dlg;
  return dlg.Execute(Params, Backup, 0);
}

}  // namespace

// ---------------------------------------------------------------- proxy dialog

TEST(FtpProxyDialog, ModeZeroShowsTheFirstMethodAndOkStoresOne) {
  // Mode is left at its default here, for which no method button exists of its own: the dialog
  // falls back to the first one, and OK then stores that method's mode, fpcmUserSite, even though
  // no button was touched.
  TFtpProxyParams proxy;
  proxy.Server = QStringLiteral("proxy.lan");
  proxy.Port = 2121;
  OnNext<TFtpProxyDialog>([](TFtpProxyDialog *d) {
    EXPECT_TRUE(d->rbMethods.at(0)->isChecked());
    // The box to show the password follows the second argument of EditFtpProxy: hidden for false
    // here, shown for true in the second round.
    EXPECT_FALSE(d->cbShowPwd->isVisible());
    EXPECT_EQ(d->edtPort->text(), QStringLiteral("2121"));
    d->edUser->setText(QStringLiteral("fw"));
    d->edProxyPwd->setText(QStringLiteral("pässwort"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditFtpProxy(proxy, false));
  EXPECT_EQ(proxy.Mode, fpcmUserSite);
  EXPECT_EQ(proxy.Username, QStringLiteral("fw"));
  // Kept whole: the client sends what 8 bits cannot hold in UTF-8.
  EXPECT_EQ(proxy.Password, QStringLiteral("pässwort"));

  // The record goes on from the first round, so it now holds a password. Button index 5 shows
  // fpcmUserHostFireWallID and index 2 stores fpcmOpen; a reordered button list would break both.
  proxy.Mode = fpcmUserHostFireWallID;
  OnNext<TFtpProxyDialog>([](TFtpProxyDialog *d) {
    EXPECT_TRUE(d->rbMethods.at(5)->isChecked());
    EXPECT_TRUE(d->cbShowPwd->isVisible());
    d->cbShowPwd->setChecked(true);
    EXPECT_EQ(d->edProxyPwd->echoMode(), QLineEdit::Normal);
    d->rbMethods.at(2)->setChecked(true);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditFtpProxy(proxy, true));
  EXPECT_EQ(proxy.Mode, fpcmOpen);
}

TEST(FtpProxyDialog, PortMustLieBetweenZeroAnd65535) {
  struct Case {
    const char *text;
    bool accepted;
  };
  // Both ends of the range and the first value beyond each, then no text at all, and "21x", which
  // shows that the whole text has to be a number and not just its beginning.
  for (const Case c : {Case{"65535", true}, Case{"0", true}, Case{"65536", false},
                       Case{"-1", false}, Case{"", false}, Case{"21x", false}}) {
    SCOPED_TRACE(c.text);
    TFtpProxyParams proxy;
    OnNext<TFtpProxyDialog>([c](TFtpProxyDialog *d) {
      d->edtPort->setText(QString::fromLatin1(c.text));
      if (!c.accepted) {
        // The box opens inside the click on OK further down, so its handler must be waiting before
        // that click. It is registered only for refused ports; an accepted one closes the dialog
        // without a box.
        OnNext<TShowMsgDialog>([c, d](TShowMsgDialog *box) {
          EXPECT_EQ(MessageText(box),
                    QStringLiteral("Invalid port number (%1)").arg(QString::fromLatin1(c.text)));
          // Cancel is put off with a zero timer because the box's handler is still running at this
          // point. The click then reaches the dialog once the box is gone.
          CloseBox(box);
          // The dialog stayed open: give up with Cancel.
          QTimer::singleShot(0, d, [d] {
            EXPECT_TRUE(d->isVisible());
            Click(d, "CancelBtn");
          });
        });
      }
      Click(d, "OKBtn");
    });
    // For a refused port the false comes from the Cancel that follows the box. A dialog that
    // closed in spite of the bad port would already fail the visibility check.
    EXPECT_EQ(EditFtpProxy(proxy, false), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(proxy.Port, QString::fromLatin1(c.text).toInt());
    }
  }
}

TEST(FtpProxyDialog, CancelLeavesTheRecord) {
  TFtpProxyParams proxy;
  proxy.Server = QStringLiteral("proxy.lan");
  proxy.Mode = fpcmSite;
  OnNext<TFtpProxyDialog>([](TFtpProxyDialog *d) {
    d->edProxy->setText(QStringLiteral("other"));
    d->edtPort->setText(QStringLiteral("1"));
    d->rbMethods.at(4)->setChecked(true);
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(EditFtpProxy(proxy, false));
  EXPECT_EQ(proxy.Server, QStringLiteral("proxy.lan"));
  // The test never sets the port, so 2121 is the default of TFtpProxyParams; the "1" typed into
  // the field must not have reached the record.
  EXPECT_EQ(proxy.Port, 2121);
  EXPECT_EQ(proxy.Mode, fpcmSite);
}

// ---------------------------------------------------------------- settings dialog

TEST(FtpSettingsDialog, CaseModeIsKeptOnlyForBackups) {
  for (bool backup : {true, false}) {
    TFtpParams p = Complete();
    p.CaseMode = tcUpper;
    EXPECT_TRUE(RunFtpDialog(p, backup, [backup](TFtpDialog *d) {
      EXPECT_EQ(d->btnPhDir->isVisibleTo(d), backup);
      // isHidden asks only whether the box itself was hidden. isVisibleTo(d) would also be false
      // because its page is not the current one, and so could not tell the two cases apart.
      EXPECT_EQ(!d->cbUpper->isHidden(), backup);  // on a page not shown
      Click(d, "OKBtn");
    }));
    // Outside a backup OK does not merely leave the mode alone: the tcUpper that came in is
    // overwritten with tcNone.
    EXPECT_EQ(p.CaseMode, backup ? tcUpper : tcNone);
  }
  // Checking one case box clears the other.
  TFtpParams p = Complete();
  p.CaseMode = tcLower;
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    d->cbUpper->setChecked(true);
    EXPECT_FALSE(d->cbLower->isChecked());
    Click(d, "OKBtn");
  });
  EXPECT_EQ(p.CaseMode, tcUpper);
}

TEST(FtpSettingsDialog, TimesAreShownInHoursAndSeconds) {
  TFtpParams p = Complete();
  p.UseTimeOffset = true;
  // The offset is kept in minutes and shown in whole hours: 330 / 60 gives 5, and OK writes back 5
  // * 60 = 300, so the odd half hour is lost. The timeouts are kept in milliseconds and shown in
  // seconds, 45000 as 45, and come back unchanged because they are whole seconds.
  p.TimeOffset = 330;
  p.ConnTimeout = 45000;
  p.ResponseTimeOut = 120000;
  p.KeepAlive = 7;
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    EXPECT_EQ(d->edOffset->value(), 5);
    EXPECT_TRUE(d->edOffset->isEnabled());
    EXPECT_EQ(d->reConnTimeout->value(), 45);
    EXPECT_EQ(d->reRespTimeout->value(), 120);
    EXPECT_TRUE(d->cbAlive->isChecked());
    Click(d, "OKBtn");
  });
  EXPECT_EQ(p.TimeOffset, 300);
  EXPECT_EQ(p.ConnTimeout, 45000);
  EXPECT_EQ(p.ResponseTimeOut, 120000);
  // The check box carries only on and off, so any 7 that came in leaves as 1.
  EXPECT_EQ(p.KeepAlive, 1);
}

TEST(FtpSettingsDialog, PortFollowsTheSecurityMode) {
  TFtpParams p = Complete();
  p.Port = 2100;
  p.SecureMode = fsmExplicitOptional;
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    EXPECT_EQ(d->edtPort->value(), 2100);
    EXPECT_TRUE(d->btnSecurity->isEnabled());
    // The combo box index is used as the mode value, so its items must stay in the order of the
    // constants. A port of one's own, 2100, survives the change between the two explicit modes.
    d->cbSecure->setCurrentIndex(fsmExplicitRequired);
    EXPECT_EQ(d->edtPort->value(), 2100);
    // Implicit mode puts 990 in place of even a port of one's own, and going on to no security
    // gives 21, not the earlier 2100.
    d->cbSecure->setCurrentIndex(fsmImplicit);
    EXPECT_EQ(d->edtPort->value(), 990);
    d->cbSecure->setCurrentIndex(fsmNone);
    EXPECT_EQ(d->edtPort->value(), 21);
    EXPECT_FALSE(d->btnSecurity->isEnabled());
    // Zero does not stay in the field: it reads 21 again at once.
    d->edtPort->setValue(0);
    EXPECT_EQ(d->edtPort->value(), 21);
    d->cbSecure->setCurrentIndex(fsmImplicit);
    Click(d, "OKBtn");
  });
  EXPECT_EQ(p.Port, 990);
  EXPECT_EQ(p.SecureMode, fsmImplicit);
}

TEST(FtpSettingsDialog, UncheckedProxyKeepsItsSettingsWithKindZero) {
  TFtpParams p = Complete();
  // The fields are filled by position: server, user name, password, port, mode.
  p.Proxy = TFtpProxyParams{QStringLiteral("proxy.lan"), QStringLiteral("fw"),
                            QStringLiteral("fwpass"), 8021, fpcmOpen};
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    EXPECT_TRUE(d->cbProxy->isChecked());
    EXPECT_EQ(d->edProxy->text(), QStringLiteral("proxy.lan:8021"));
    d->pcSettings->setCurrentIndex(1);
    d->cbProxy->click();
    EXPECT_FALSE(d->btProxy->isEnabled());
    Click(d, "OKBtn");
  });
  // Switching the proxy off changes the mode alone. Server, port and login stay in the record, so
  // the second run below can switch it on again without typing them.
  EXPECT_EQ(p.Proxy.Mode, fpcmNone);
  EXPECT_EQ(p.Proxy.Server, QStringLiteral("proxy.lan"));
  EXPECT_EQ(p.Proxy.Port, 8021);
  EXPECT_EQ(p.Proxy.Username, QStringLiteral("fw"));
  EXPECT_EQ(p.Proxy.Password, QStringLiteral("fwpass"));

  // Checking it again opens the proxy dialog; cancelled there, no proxy.
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    EXPECT_FALSE(d->cbProxy->isChecked());
    d->pcSettings->setCurrentIndex(1);
    // The click on the check box opens the proxy dialog and comes back only when that is closed,
    // so the handler must be registered first and the box can be checked right after the click.
    // Cancel takes the check mark away again; OK keeps it, and button index 3 gives fpcmUserPass.
    OnNext<TFtpProxyDialog>([](TFtpProxyDialog *x) { Click(x, "CancelBtn"); });
    d->cbProxy->click();
    EXPECT_FALSE(d->cbProxy->isChecked());
    OnNext<TFtpProxyDialog>([](TFtpProxyDialog *x) {
      x->rbMethods.at(3)->setChecked(true);
      Click(x, "OKBtn");
    });
    d->cbProxy->click();
    EXPECT_TRUE(d->cbProxy->isChecked());
    Click(d, "OKBtn");
  });
  EXPECT_EQ(p.Proxy.Mode, fpcmUserPass);
}

TEST(FtpSettingsDialog, CancelLeavesTheRecordAlsoAfterTheProxyDialog) {
  TFtpParams p = Complete();
  const TFtpParams before = p;
  EXPECT_FALSE(RunFtpDialog(p, true, [](TFtpDialog *d) {
    d->edServer->setEditText(QStringLiteral("elsewhere"));
    d->pcSettings->setCurrentIndex(1);
    OnNext<TFtpProxyDialog>([](TFtpProxyDialog *x) {
      x->edProxy->setText(QStringLiteral("proxy"));
      Click(x, "OKBtn");
    });
    d->cbProxy->click();
    // Shows that the proxy dialog's OK did take effect inside the settings dialog. Only then do
    // the checks at the end prove that the outer Cancel drops proxy settings already accepted.
    EXPECT_TRUE(d->cbProxy->isChecked());
    Click(d, "CancelBtn");
  }));
  EXPECT_EQ(p.Host, before.Host);
  EXPECT_EQ(p.Proxy.Mode, fpcmNone);
  EXPECT_TRUE(p.Proxy.Server.isEmpty());
}

TEST(FtpSettingsDialog, OkNeedsServerAndUserName) {
  // Starts from empty settings, so OK is pressed three times: the first press asks for the server,
  // the second for the user name, and the third passes. Each handler registers the next one before
  // the click that needs it.
  TFtpParams p;
  EXPECT_TRUE(RunFtpDialog(p, true, [](TFtpDialog *d) {
    OnNext<TShowMsgDialog>([d](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Please specify an FTP server!"));
      CloseBox(box);
      QTimer::singleShot(0, d, [d] {
        EXPECT_TRUE(d->isVisible());
        d->edServer->setEditText(QStringLiteral("host"));
        OnNext<TShowMsgDialog>([d](TShowMsgDialog *box2) {
          EXPECT_EQ(MessageText(box2), QStringLiteral("Please specify a user name!"));
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] {
            d->edUsername->setEditText(QStringLiteral("me"));
            Click(d, "OKBtn");
          });
        });
        Click(d, "OKBtn");
      });
    });
    Click(d, "OKBtn");
  }));
  EXPECT_EQ(p.Host, QStringLiteral("host"));
  EXPECT_EQ(p.Username, QStringLiteral("me"));
}

TEST(FtpSettingsDialog, CertificateControlsFollowTheCheck) {
  struct Case {
    qint32 in;
    bool checked, compare;
  };
  // Each mode is paired with the state of the check box and of the comparison with a fingerprint.
  // Only fcvPinned enables the fingerprint field, yet "ab:cd" must come back in all three cases: a
  // disabled field does not empty the record.
  for (const Case c :
       {Case{fcvNone, false, false}, Case{fcvConfirm, true, false}, Case{fcvPinned, true, true}}) {
    TFtpParams p = Complete();
    p.CertVerify = c.in;
    p.Fingerprint = QStringLiteral("ab:cd");
    RunFtpDialog(p, true, [c](TFtpDialog *d) {
      EXPECT_EQ(d->cbCertVerify->isChecked(), c.checked);
      EXPECT_EQ(d->rbConfirm->isEnabled(), c.checked);
      EXPECT_EQ(d->rbCompare->isChecked(), c.compare);
      EXPECT_EQ(d->edFingerprint->isEnabled(), c.compare);
      Click(d, "OKBtn");
    });
    EXPECT_EQ(p.CertVerify, c.in);
    EXPECT_EQ(p.Fingerprint, QStringLiteral("ab:cd"));
  }
}

TEST(FtpSettingsDialog, DirectoryUsesSlashesAndThePasswordIsMasked) {
  TFtpParams p = Complete();
  RunFtpDialog(p, true, [](TFtpDialog *d) {
    // The field holds six bullets as its text, one for each character of "s3cret", not the
    // password itself. OK with the field untouched must therefore store the old password and not
    // the bullets.
    EXPECT_EQ(d->edtFtpPwd->text(), QString(6, QChar(0x25CF)));
    d->edDir->setEditText(QStringLiteral("back\\up\\dir"));
    Click(d, "OKBtn");
  });
  EXPECT_EQ(p.Directory, QStringLiteral("back/up/dir"));
  EXPECT_EQ(p.Password, QStringLiteral("s3cret"));
}

TEST(FtpSettingsDialog, F11ShowsTheHintOfTheFocusedControl) {
  TFtpParams p = Complete();
  QString shown;
  RunFtpDialog(p, true, [&shown](TFtpDialog *d) {
    // The hint is looked up for the control that has the focus, so the focus is set before the key
    // is sent. The box is closed in its handler, which lets Key return and Cancel end the dialog.
    d->cbFtpLog->setFocus();
    OnNext<TShowMsgDialog>([&shown](TShowMsgDialog *Box) {
      shown = MessageText(Box);
      Box->done(0);
    });
    Key(d, Qt::Key_F11);
    Click(d, "CancelBtn");
  });
  EXPECT_EQ(shown, QStringLiteral("This option is only for debugging purposes"));
}
