#include "AccountDlg.h"

#include "IconButtons.h"
#include "ImageLoader.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
enum Glyph { glOk, glCancel, glShow };
}

TAccountDialog::TAccountDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("AccountDialog"));
  auto *glyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("doc-view")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {glyphs});

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->setSizeConstraint(QLayout::SetFixedSize);

  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  auto *top = new QFormLayout(pnTop);
  top->setContentsMargins(10, 8, 10, 2);
  laHint = new QLabel(pnTop);
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setTextFormat(Qt::PlainText);
  laHint->setWordWrap(true);
  top->addRow(laHint);
  edtName = new QLineEdit(pnTop);
  edtName->setObjectName(QStringLiteral("edtName"));
  edtName->setPlaceholderText(DT_("User name"));
  edtName->setMinimumWidth(260);
  top->addRow(DT_("Name:"), edtName);
  edtPwd = new QLineEdit(pnTop);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  SetupPasswordEdit(edtPwd);
  edtPwd->setPlaceholderText(DT_("Password"));
  top->addRow(DT_("Password:"), edtPwd);
  main->addWidget(pnTop);

  pnMiddle = new QWidget(this);
  pnMiddle->setObjectName(QStringLiteral("pnMiddle"));
  auto *middle = new QFormLayout(pnMiddle);
  middle->setContentsMargins(10, 2, 10, 2);
  edtRepPwd = new QLineEdit(pnMiddle);
  edtRepPwd->setObjectName(QStringLiteral("edtRepPwd"));
  SetupPasswordEdit(edtRepPwd);
  edtRepPwd->setPlaceholderText(DT_("Confirm password"));
  middle->addRow(DT_("Repeat password:"), edtRepPwd);
  main->addWidget(pnMiddle);

  pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  auto *bottom = new QHBoxLayout(pnBottom);
  bottom->setContentsMargins(10, 8, 10, 8);
  btnShow = new IconButton(pnBottom);
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->SetImages(glyphs);
  btnShow->SetImageIndex(glShow);
  btnShow->setToolTip(DT_("Show password"));
  btnShow->setCheckable(true);
  connect(btnShow, &QPushButton::toggled, this, &TAccountDialog::ShowPasswords);
  bottom->addWidget(btnShow);
  bottom->addStretch(1);
  CancelBtn = NewDialogButton(pnBottom, "CancelBtn", DT_("Cancel"), glyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  OKBtn = NewDialogButton(pnBottom, "OKBtn", DT_("OK"), glyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OKBtn);
  main->addWidget(pnBottom);
}

TAccountDialog::~TAccountDialog() {
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
}

void TAccountDialog::ShowPasswords(bool Plain) {
  const auto mode = Plain ? QLineEdit::Normal : QLineEdit::Password;
  edtPwd->setEchoMode(mode);
  edtRepPwd->setEchoMode(mode);
}

bool TAccountDialog::Execute(const QString &Title, const QString &Hint, QString &Username,
                             QString &Pwd, bool Confirm, bool Show, int MinLen) {
  setWindowTitle(Title);
  laHint->setText(Hint);
  edtName->setText(Username);
  edtPwd->setText(Pwd);
  edtRepPwd->setText(Pwd);
  FConf = Confirm;
  FMinLen = MinLen;
  btnShow->setVisible(Show);
  btnShow->setChecked(false);
  // The repeated password only when it is asked for.
  pnMiddle->setVisible(Confirm);
  edtName->setFocus();
  const bool ok = exec() == mrOk;
  if (ok) {
    Username = edtName->text();
    Pwd = edtPwd->text();
  }
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
  return ok;
}

void TAccountDialog::done(int Result) {
  if (Result == mrOk && FConf) {
    const QString pwd = edtPwd->text();
    if (FMinLen > 0 && pwd.size() < FMinLen) {
      // Unlike a new password, an empty one is too short as well.
      ShowErrorMsg(
          SafeFormat(DT_("Minimum length of password is %u characters"), {unsigned(FMinLen)}));
      edtPwd->setFocus();
      return;
    }
    if (pwd != edtRepPwd->text()) {
      ShowErrorMsg(DT_("Passwords do not match!"));
      edtRepPwd->setFocus();
      return;
    }
  }
  TModalForm::done(Result);
}

bool TAccountDialog::ShowHintKey(QKeyEvent *e) {
  if (!e || e->key() != Qt::Key_F11) return false;
  QWidget *w = focusWidget();
  if (!w) return true;
  QString hint = w->toolTip();
  if (auto *edit = qobject_cast<QLineEdit *>(w); edit && hint.isEmpty()) {
    // A labelled edit without hint: the caption of its label.
    if (auto *form = qobject_cast<QFormLayout *>(w->parentWidget()->layout()))
      if (auto *label = qobject_cast<QLabel *>(form->labelForField(w))) hint = label->text();
    if (hint.isEmpty()) hint = edit->placeholderText();
  }
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}

bool EditUserAccount(const QString &Title, const QString &Hint, QString &Username, QString &Pwd,
                     bool Confirm, bool Show, int MinLen) {
  TAccountDialog dialog(MainForm());
  return dialog.Execute(Title, Hint, Username, Pwd, Confirm, Show, MinLen);
}
