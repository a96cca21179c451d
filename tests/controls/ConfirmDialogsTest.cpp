/*
 * Tests the confirmation dialogs through the functions that open them and return the user's
 * answer. Such a function returns only once its dialog has closed, so each test first hands OnNext
 * a lambda that checks the dialog's widgets, operates them and closes it. Afterwards the test
 * compares the returned value and any variable passed in to be changed. That shows both how a
 * dialog is filled from its input and that a cancelled one leaves the caller's value alone.
 */
#include "ConfirmCertDlg.h"
#include "ConfirmDelDirDlg.h"
#include "ConfirmDeleteDlg.h"
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "ErrorActionDlg.h"
#include "Indicators.h"
#include "IconButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace DialogDriver;

// --- Remove a source directory ----------------------------------------------

TEST(ConfirmDelDir, ResultsOfTheCheckBox) {
  const QString src = QStringLiteral("/home/user/Documents/Projects/2024");
  const QString dst = QStringLiteral("/media/backup/Documents");
  // One way of closing the dialog: a name for the failure message, the user's actions and the
  // result expected from ConfirmRemoveDir.
  struct Case {
    const char *name;
    std::function<void(TConfirmDelDirDialog *)> act;
    int result;
  } cases[] = {
      {"Yes untouched", [](TConfirmDelDirDialog *d) { Click(d, "OKBtn"); }, mrOk},
      {"Yes checked",
       [](TConfirmDelDirDialog *d) {
         d->cbConfirm->click();
         Click(d, "OKBtn");
       },
       mrYes},
      {"checked and unchecked",
       [](TConfirmDelDirDialog *d) {
         // Two clicks leave the box unchecked as at the start, yet the result is mrNo and not
         // mrOk. The dialog tells a box that was never touched from one that was deliberately
         // unchecked.
         d->cbConfirm->click();
         d->cbConfirm->click();
         Click(d, "OKBtn");
       },
       mrNo},
      {"Enter", [](TConfirmDelDirDialog *d) { Key(d, Qt::Key_Return); }, mrOk},
      {"No",
       [](TConfirmDelDirDialog *d) {
         // Cancelling wins over the check box: the result is mrCancel although the box is checked.
         d->cbConfirm->click();
         Click(d, "CancelBtn");
       },
       mrCancel},
      {"Escape", [](TConfirmDelDirDialog *d) { Key(d, Qt::Key_Escape); }, mrCancel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing c by reference works because the dialog is opened and closed within the same pass
    // of the loop.
    OnNext<TConfirmDelDirDialog>([&c, src, dst](TConfirmDelDirDialog *d) {
      // Each call starts unchecked, so a choice from the case before does not carry over.
      EXPECT_FALSE(d->cbConfirm->isChecked());
      // The tool tip holds the full path, since the label may show a shortened one.
      EXPECT_EQ(d->laSDir->toolTip(), src);
      EXPECT_EQ(d->laDDir->toolTip(), dst);
      EXPECT_FALSE(d->laSDir->text().isEmpty());
      c.act(d);
    });
    EXPECT_EQ(ConfirmRemoveDir(QPoint(100, 100), src, dst), c.result);
  }
}

TEST(ConfirmDelDir, LongPathsAreShortenedToTheLabel) {
  // A path of 104 characters, 11 + 40 + 1 + 40 + 12, meant to be wider than the label.
  const QString src = QStringLiteral("/home/user/") + QString(40, u'a') + QStringLiteral("/") +
                      QString(40, u'b') + QStringLiteral("/last folder");
  OnNext<TConfirmDelDirDialog>([src](TConfirmDelDirDialog *d) {
    const QString shown = d->laSDir->text();
    EXPECT_LT(shown.size(), src.size());
    // The last folder must survive the shortening, as it tells the user which directory is meant.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/last folder"))) << shown.toStdString();
    // The limit is the label's width in pixels, measured in its own font, and not a number of
    // characters.
    EXPECT_LE(d->laSDir->fontMetrics().horizontalAdvance(shown), d->laSDir->width());
    // A path that fits is shown unchanged.
    EXPECT_EQ(d->laDDir->text(), QStringLiteral("/b"));
    Click(d, "CancelBtn");
  });
  ConfirmRemoveDir(QPoint(-1, 0), src, QStringLiteral("/b"));
}

// --- Delete at the source ---------------------------------------------------

TEST(ConfirmDelete, OkWritesTheBitsCancelKeepsThem) {
  // Bit 0 belongs to cbDeleteDirs and bit 1 to cbDelRootDir, so 2 opens the dialog with only the
  // second box checked.
  qint32 dirs = 2;
  OnNext<TConfirmDeleteDialog>([](TConfirmDeleteDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Task 1"));
    EXPECT_FALSE(d->cbDeleteDirs->isChecked());
    EXPECT_TRUE(d->cbDelRootDir->isChecked());
    d->cbDeleteDirs->click();
    d->cbDelRootDir->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ConfirmSourceDelete(QStringLiteral("Task 1"), dirs));
  // Both boxes were switched, but Cancel must not write them back.
  EXPECT_EQ(dirs, 2);

  OnNext<TConfirmDeleteDialog>([](TConfirmDeleteDialog *d) {
    d->cbDeleteDirs->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(ConfirmSourceDelete(QStringLiteral("Task 1"), dirs));
  // The dialog opened with 2 again, and checking cbDeleteDirs adds 1.
  EXPECT_EQ(dirs, 3);

  OnNext<TConfirmDeleteDialog>([](TConfirmDeleteDialog *d) {
    // Opened with 3, both boxes are checked, so these clicks clear both bits and Enter confirms a
    // value of 0.
    d->cbDeleteDirs->click();
    d->cbDelRootDir->click();
    Key(d, Qt::Key_Return);
  });
  EXPECT_TRUE(ConfirmSourceDelete(QStringLiteral("Task 1"), dirs));
  EXPECT_EQ(dirs, 0);
}

// --- Server certificate -----------------------------------------------------

namespace {

// Builds a certificate record with every field filled that the tests compare. Its end date is
// counted from now, so it stays valid whenever the tests run.
TCerticateInfo sampleCert() {
  TCerticateInfo c;
  c.Version = 3;
  c.SerialNumber = 4660;
  c.Server = QStringLiteral("ftp.example.org");
  c.Issuer = QStringLiteral("/C=DE/O=Example Ltd/CN=Example CA");
  c.Fingerprint = QStringLiteral("9e:10:7d:9d:37:2b:b6:82:6b:d8:1d:35:42:a4:19:d6");
  c.Sha256Fingerprint = QStringLiteral(
      "e3:b0:c4:42:98:fc:1c:14:9a:fb:f4:c8:99:6f:b9:24:27:ae:41:e4:64:9b:93:4c:a4:95:99:1b:78:52:"
      "b8:55");
  c.ValidUntil = QDateTime::currentDateTime().addDays(30);
  return c;
}

}  // namespace

TEST(ConfirmCert, ShowsTheRecordAndBothFingerprints) {
  const TCerticateInfo cert = sampleCert();
  OnNext<TConfirmCertDialog>([cert](TConfirmCertDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Accept server certificate"));
    EXPECT_EQ(d->leServer->text(), cert.Server);
    EXPECT_EQ(d->leVersion->text(), QStringLiteral("3"));
    EXPECT_EQ(d->leSerial->text(), QStringLiteral("4660"));
    // Each field of the issuer on its own line.
    EXPECT_EQ(d->meIssuer->toPlainText(), QStringLiteral("C=DE\nO=Example Ltd\nCN=Example CA"));
    EXPECT_EQ(d->leFingerprint->text(), cert.Fingerprint);
    EXPECT_TRUE(d->leSha256->isVisible());
    EXPECT_EQ(d->leSha256->text(), cert.Sha256Fingerprint);
    EXPECT_FALSE(d->leValid->text().isEmpty());
    // The indicator stays off because the certificate is valid for another 30 days.
    EXPECT_FALSE(d->siValid->Indicate());
    EXPECT_TRUE(d->leServer->isReadOnly() && d->leSha256->isReadOnly());
    // The copy buttons put the whole fingerprint on the clipboard.
    Click(d, "btnCopySha256");
    EXPECT_EQ(QApplication::clipboard()->text(), cert.Sha256Fingerprint);
    // Copying leaves no selection behind in the field.
    EXPECT_FALSE(d->leSha256->hasSelectedText());
    Click(d, "btnCopyFp");
    EXPECT_EQ(QApplication::clipboard()->text(), cert.Fingerprint);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(ConfirmCertificate(cert));
}

TEST(ConfirmCert, ExpiredLightsTheIndicatorAndOnlyYesAccepts) {
  TCerticateInfo cert = sampleCert();
  // An hour in the past is enough to count as expired, and the tests need no fixed date.
  cert.ValidUntil = QDateTime::currentDateTime().addSecs(-3600);
  cert.Sha256Fingerprint.clear();  // a layer that could not tell it
  OnNext<TConfirmCertDialog>([](TConfirmCertDialog *d) {
    EXPECT_TRUE(d->siValid->Indicate());
    // With no SHA-256 fingerprint in the record, its field is hidden instead of being shown empty.
    EXPECT_FALSE(d->leSha256->isVisible());
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ConfirmCertificate(cert));
  // Closing the window and pressing Escape must both count as a refusal, the same as Cancel.
  OnNext<TConfirmCertDialog>([](TConfirmCertDialog *d) { d->close(); });
  EXPECT_FALSE(ConfirmCertificate(cert));
  OnNext<TConfirmCertDialog>([](TConfirmCertDialog *d) { Key(d, Qt::Key_Escape); });
  EXPECT_FALSE(ConfirmCertificate(cert));
  // The dialog is what the FTP layer's question expects.
  const TConfirmPeerCert ask = ConfirmCertificate;
  // Enter accepts the certificate even though it has expired; the indicator only informs. The call
  // goes through the function pointer type, so a changed signature of ConfirmCertificate would
  // fail to compile.
  OnNext<TConfirmCertDialog>([](TConfirmCertDialog *d) { Key(d, Qt::Key_Return); });
  EXPECT_TRUE(ask(cert));
}

// --- Errors that cancel the follow-up action --------------------------------

TEST(ErrorAction, MaskInAndOut) {
  // The number in each box's name is its value in the mask, so 5 = 1 + 4 checks cbErr1 and cbErr4.
  qint32 mask = 5;
  OnNext<TErrorActionDialog>([](TErrorActionDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Subsequent action"));
    // The action's name passed in as "Shutdown" becomes part of the group title.
    EXPECT_EQ(d->gbSettings->title(), QStringLiteral("No Shutdown on these errors"));
    EXPECT_TRUE(d->cbErr1->isChecked());
    EXPECT_FALSE(d->cbErr2->isChecked());
    EXPECT_TRUE(d->cbErr4->isChecked());
    EXPECT_FALSE(d->cbErr8->isChecked());
    EXPECT_FALSE(d->cbErr16->isChecked());
    d->cbErr16->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(SelectErrorActions(QPoint(50, 50), QStringLiteral("Shutdown"), mask));
  EXPECT_EQ(mask, 5);

  OnNext<TErrorActionDialog>([](TErrorActionDialog *d) {
    // Starting from 5, this removes 1 and adds 16 and 8, which leaves 4 + 8 + 16 = 28.
    d->cbErr1->click();
    d->cbErr16->click();
    d->cbErr8->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectErrorActions(QPoint(50, 50), QStringLiteral("Shutdown"), mask));
  EXPECT_EQ(mask, 4 + 8 + 16);

  OnNext<TErrorActionDialog>([](TErrorActionDialog *d) {
    // The mask of 28 from the step before has exactly these three boxes checked, so the result is
    // 0.
    d->cbErr4->click();
    d->cbErr8->click();
    d->cbErr16->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectErrorActions(QPoint(50, 50), QStringLiteral("Standby"), mask));
  EXPECT_EQ(mask, 0);
}
