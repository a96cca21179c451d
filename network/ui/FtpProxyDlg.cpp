/*
 * Edits the settings of an FTP proxy in a modal dialog. Execute fills the controls from the
 * caller's parameters, runs the dialog and writes the values back only after OK. In between, done
 * refuses OK as long as the port text is not valid, so Execute can take the port over without a
 * further check. The number of the radio button is one less than the stored mode, because the mode
 * "none" has no button.
 */
#include "FtpProxyDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

enum Glyph { glOk, glCancel };

// The methods in the order of the group; item i stands for the kind i + 1.
const char *const MethodTexts[] = {
    "Send command USER user@hostname",
    "Send command SITE (with logon)",
    "Send command OPEN",
    "USER user@firewalluser@hostname",
    "Transparent",
    "USER hostuserID@hostname firewallUsername",
};
constexpr int MethodCount = int(std::size(MethodTexts));

QLineEdit *NewEdit(QWidget *Parent, const char *Name, const QString &Hint) {
  auto *e = new QLineEdit(Parent);
  e->setObjectName(QLatin1String(Name));
  e->setPlaceholderText(Hint);
  return e;
}

// A port text: an integer from 0 to 65535.
bool ReadPort(const QString &Text, int &Port) {
  bool ok = false;
  const int value = Text.trimmed().toInt(&ok);
  // Port keeps its value on failure. " 21 " gives 21 and "0" is accepted, while "70000", "-1",
  // "abc" and an empty text are refused.
  if (!ok || value < 0 || value > 65535) return false;
  Port = value;
  return true;
}

}  // namespace

TFtpProxyDialog::TFtpProxyDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FtpProxyDialog"));
  setWindowTitle(DT_("FTP proxy server options"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  rgMethod = new QGroupBox(DT_("Connection method"), this);
  rgMethod->setObjectName(QStringLiteral("rgMethod"));
  auto *methods = new QVBoxLayout(rgMethod);
  // The position in rbMethods is the method number that SelectedMethod returns, so the buttons
  // must be added in the order of MethodTexts.
  for (int i = 0; i < MethodCount; ++i) {
    auto *rb = new QRadioButton(cvTranslateIn("dialogs-svg", MethodTexts[i]), rgMethod);
    rb->setObjectName(QStringLiteral("rbMethod%1").arg(i));
    methods->addWidget(rb);
    rbMethods << rb;
  }
  main->addWidget(rgMethod);

  auto *form = new QFormLayout;
  edProxy = NewEdit(this, "edProxy", DT_("Server name"));
  edtPort = NewEdit(this, "edtPort", DT_("Port"));
  edUser = NewEdit(this, "edUser", DT_("User name"));
  edProxyPwd = NewEdit(this, "edProxyPwd", DT_("Password"));
  SetupPasswordEdit(edProxyPwd);
  form->addRow(DT_("Server name:"), edProxy);
  form->addRow(DT_("Port:"), edtPort);
  form->addRow(DT_("User name:"), edUser);
  form->addRow(DT_("Password:"), edProxyPwd);
  main->addLayout(form);
  cbShowPwd = new QCheckBox(DT_("Show password"), this);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  main->addWidget(cbShowPwd);
  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);

  connect(cbShowPwd, &QCheckBox::toggled, this, [this](bool On) {
    edProxyPwd->setEchoMode(On ? QLineEdit::Normal : QLineEdit::Password);
  });
}

TFtpProxyDialog::~TFtpProxyDialog() { ClearPasswordEdit(edProxyPwd); }

// Radio buttons of one parent exclude each other, so the first checked one is the only one.
// Without a checked button the first method counts.
int TFtpProxyDialog::SelectedMethod() const {
  for (int i = 0; i < rbMethods.size(); ++i)
    if (rbMethods.at(i)->isChecked()) return i;
  return 0;
}

bool TFtpProxyDialog::Execute(TFtpProxyParams &AProxyPar, bool ShowPwd) {
  cbShowPwd->setVisible(ShowPwd);
  // Unticked before the password is put in, so that it starts hidden even if it was shown the last
  // time.
  cbShowPwd->setChecked(false);
  edProxy->setText(AProxyPar.Server);
  edtPort->setText(QString::number(AProxyPar.Port));
  edUser->setText(AProxyPar.Username);
  edProxyPwd->setText(AProxyPar.Password);
  // The radios list the kinds after "none", in their stored order.
  const int item = AProxyPar.Mode >= fpcmUserSite && AProxyPar.Mode <= MethodCount
                       ? AProxyPar.Mode - fpcmUserSite
                       : 0;
  // A stored mode 3 selects item 2, and OK writes 2 + 1 = 3 back. A mode outside the list, such as
  // "none", selects item 0, so OK turns it into mode 1.
  rbMethods.at(item)->setChecked(true);
  PlaceForm(this, QPoint(-1, -1));
  edProxy->setFocus();
  const bool ok = exec() == mrOk;
  if (ok) {
    AProxyPar.Server = edProxy->text().trimmed();
    // The result needs no check, as done has already accepted this text.
    ReadPort(edtPort->text(), AProxyPar.Port);
    AProxyPar.Username = edUser->text().trimmed();
    // Kept as typed: the client sends a password that the 8-bit code page
    // cannot hold in UTF-8 instead of cutting it down.
    AProxyPar.Password = edProxyPwd->text();
    AProxyPar.Mode = quint8(SelectedMethod() + 1);
  }
  // Done after Cancel too, so that the password does not remain in the control.
  ClearPasswordEdit(edProxyPwd);
  return ok;
}

void TFtpProxyDialog::done(int r) {
  int port = 0;
  // Cancel is not checked and closes the dialog whatever the port field holds.
  if (r == mrOk && !ReadPort(edtPort->text(), port)) {
    ShowErrorMsg(SafeFormat(DT_("Invalid port number (%s)"), {edtPort->text()}));
    edtPort->setFocus();
    return;
  }
  TModalForm::done(r);
}

bool TFtpProxyDialog::ShowHintKey(QKeyEvent *e) {
  // For an edit its text hint, else the control's hint.
  return ShowPasswordHint(this, e);
}

bool EditFtpProxy(TFtpProxyParams &AProxyPar, bool ShowPwd) {
  TFtpProxyDialog dlg;
  return dlg.Execute(AProxyPar, ShowPwd);
}
