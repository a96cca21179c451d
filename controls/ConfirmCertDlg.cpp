/*
 * Shows a server certificate in a modal window and reports whether the user accepted it. The
 * constructor builds the widgets once; Execute then fills them from a TCerticateInfo, hides the
 * SHA-256 row when there is no such fingerprint, and turns the modal result into a bool.
 * ConfirmCertificate wraps both steps for callers that need just the answer.
 */
#include "ConfirmCertDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "Indicators.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The values are positions in the name list given to imlGlyphs in the constructor, so both must
// keep the same order.
enum Glyph { glOk, glCancel, glCopy };

// Read-only instead of disabled: the text can still be selected and copied, which CopyText relies
// on.
QLineEdit *readOnlyEdit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  return e;
}

// A labelled edit: its label above it, in the given grid cell.
QLineEdit *labelledEdit(QGridLayout *grid, int row, int col, const QString &caption,
                        const char *name, QWidget *parent, QLabel **label = nullptr) {
  // Label and edit take two grid rows, so the next pair in the same column starts at row + 2, and
  // a button beside the edit belongs in row + 1.
  auto *l = new QLabel(caption, parent);
  auto *e = readOnlyEdit(parent, name);
  l->setBuddy(e);
  grid->addWidget(l, row, col);
  grid->addWidget(e, row + 1, col);
  // Handed out just for a caller that has to reach the label later, as Execute does to hide
  // laSha256 together with its edit.
  if (label) *label = l;
  return e;
}

}  // namespace

TConfirmCertDialog::TConfirmCertDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ConfirmCertDialog"));
  setWindowTitle(_("Accept server certificate"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("copy")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  auto *main = new QVBoxLayout(this);
  StaticText1 = new QLabel(_("Please confirm that you trust this certificate"), this);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  QFont bold = StaticText1->font();
  bold.setBold(true);
  StaticText1->setFont(bold);
  main->addWidget(StaticText1);
  auto *serverGrid = new QGridLayout;
  leServer = labelledEdit(serverGrid, 0, 0, _("Server"), "leServer", this);
  main->addLayout(serverGrid);

  gbCert = new QGroupBox(_("Certitificate"), this);
  gbCert->setObjectName(QStringLiteral("gbCert"));
  auto *cert = new QVBoxLayout(gbCert);
  Label1 = new QLabel(_("Issuer"), gbCert);
  Label1->setObjectName(QStringLiteral("Label1"));
  meIssuer = new QPlainTextEdit(gbCert);
  meIssuer->setObjectName(QStringLiteral("meIssuer"));
  meIssuer->setReadOnly(true);
  // Without wrapping, one line of the box stays one part of the issuer, as Execute splits it.
  meIssuer->setLineWrapMode(QPlainTextEdit::NoWrap);
  meIssuer->setFixedHeight(meIssuer->fontMetrics().lineSpacing() * 5 + 10);
  Label1->setBuddy(meIssuer);
  cert->addWidget(Label1);
  cert->addWidget(meIssuer);

  auto *facts = new QGridLayout;
  leVersion = labelledEdit(facts, 0, 0, _("Version"), "leVersion", gbCert);
  leSerial = labelledEdit(facts, 0, 1, _("Serial number"), "leSerial", gbCert);
  leValid = labelledEdit(facts, 0, 2, _("Valid until"), "leValid", gbCert);
  siValid = new TSpotIndicator(gbCert);
  siValid->setObjectName(QStringLiteral("siValid"));
  // The indicator is "off" while the certificate is valid and "on" once it has expired; see
  // SetIndicate in Execute.
  siValid->SetBorder(1);
  siValid->SetColorOff(0x00A400);  // green: still valid
  siValid->setFixedSize(18, 18);
  // Row 1 is the row of the edits; their labels are in row 0.
  facts->addWidget(siValid, 1, 3);
  facts->setColumnStretch(2, 1);
  cert->addLayout(facts);

  auto *prints = new QGridLayout;
  leFingerprint = labelledEdit(prints, 0, 0, _("MD5 fingerprint"), "leFingerprint", gbCert);
  btnCopyFp = NewDialogButton(gbCert, "btnCopyFp", QString(), imlGlyphs, glCopy, 0);
  btnCopyFp->setMinimumWidth(0);
  btnCopyFp->setToolTip(_("Copy fingerprint to clipboard"));
  prints->addWidget(btnCopyFp, 1, 1);
  leSha256 = labelledEdit(prints, 2, 0, _("SHA-256 fingerprint"), "leSha256", gbCert, &laSha256);
  btnCopySha256 = NewDialogButton(gbCert, "btnCopySha256", QString(), imlGlyphs, glCopy, 0);
  btnCopySha256->setMinimumWidth(0);
  btnCopySha256->setToolTip(_("Copy fingerprint to clipboard"));
  prints->addWidget(btnCopySha256, 3, 1);
  // 32 bytes as two hex digits with 31 separators make 32 * 2 + 31 = 95 characters. In a
  // fixed-pitch font a row of zeros measures that width for whatever digits follow, and the
  // shorter MD5 text (16 * 2 + 15 = 47) fits as well.
  for (QLineEdit *e : {leFingerprint, leSha256}) {
    e->setFont(fixed);
    // Room for the 95 characters of a SHA-256 fingerprint.
    e->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(96, u'0')) + 12);
  }
  cert->addLayout(prints);
  main->addWidget(gbCert);

  // The captions are Yes and No, but Execute tests for mrOk, so the accepting button has to keep
  // that modal result.
  AddOkCancelButtons(this, main, _("Yes"), _("No"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);

  connect(btnCopyFp, &QPushButton::clicked, this, [this] { CopyText(leFingerprint); });
  connect(btnCopySha256, &QPushButton::clicked, this, [this] { CopyText(leSha256); });
}

// Sets every field that depends on the certificate, so nothing of an earlier call stays visible
// when the same dialog is run again.
bool TConfirmCertDialog::Execute(const TCerticateInfo &ACertInfo) {
  leServer->setText(ACertInfo.Server);
  leVersion->setText(QString::number(ACertInfo.Version));
  leSerial->setText(QString::number(ACertInfo.SerialNumber));
  // The issuer is expected as parts that each begin with a slash: "/C=DE/O=Example" loses its
  // first character and then becomes the two lines "C=DE" and "O=Example". An empty issuer stays
  // empty.
  QString issuer = ACertInfo.Issuer.mid(1);
  issuer.replace(QLatin1Char('/'), QLatin1Char('\n'));
  meIssuer->setPlainText(issuer);
  leValid->setText(QLocale().toString(ACertInfo.ValidUntil, QLocale::ShortFormat));
  leFingerprint->setText(ACertInfo.Fingerprint);
  leSha256->setText(ACertInfo.Sha256Fingerprint);
  // Label, edit and copy button go together; hiding fewer of them would leave a caption or a
  // button without its field.
  const bool sha = !ACertInfo.Sha256Fingerprint.isEmpty();
  for (QWidget *w : {static_cast<QWidget *>(laSha256), static_cast<QWidget *>(leSha256),
                     static_cast<QWidget *>(btnCopySha256)})
    w->setVisible(sha);
  // QDateTime compares points in time, so the result holds even if ValidUntil is given in another
  // time zone than the local one.
  siValid->SetIndicate(QDateTime::currentDateTime() > ACertInfo.ValidUntil);
  PlaceForm(this, QPoint(-1, -1));
  OKBtn->setFocus();
  // Esc, No and closing the window all count as a refusal, because they do not yield mrOk.
  return exec() == mrOk;
}

// QLineEdit copies its selection, not its text, so the whole text is selected first. Clearing the
// selection afterwards also drops one the user had made. With an empty edit nothing is selected
// and the clipboard keeps its content.
void TConfirmCertDialog::CopyText(QLineEdit *Edit) {
  Edit->selectAll();
  Edit->copy();
  Edit->deselect();
}

// Builds a new dialog without a parent for every question and destroys it on return. As it creates
// widgets, it has to run on the application's GUI thread.
bool ConfirmCertificate(const TCerticateInfo &ACertInfo) {
  TConfirmCertDialog dlg;
  return dlg.Execute(ACertInfo);
}
