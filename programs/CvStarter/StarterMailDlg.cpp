/*
 * Runs the form that edits one TStarterMailData. The constructor builds the controls, sets the
 * default question functions and makes the connections. Execute copies the record into the
 * controls, runs the form and copies the controls back after OK, while done() decides whether OK
 * may close it. Two values live outside the controls: the password in MailPwd, because its field
 * shows a mask, and the TLS mode in fSecureMode. The address history hl feeds the sender and reply
 * boxes as well as the recipient question. LoadFromIni has to run before Execute if the histories
 * are to be offered, and the destructor writes them back to the same file.
 */
#include "StarterMailDlg.h"

#include "BackupConsts.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "InputTextDlg.h"
#include "ListUtils.h"
#include "ListUtilsUi.h"
#include "NewPwdDlg.h"
#include "NumberEd.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The values index the icon names given to imlGlyphs in the constructor, so both lists need the
// same order: glAdd is 3 and "add" is the fourth name.
enum Glyph { glOk, glCancel, glPassword, glAdd, glRemove, glEdit };

// The masked form of a password: one "●" per character.
QString Mask(const QString &Password) { return QString(Password.size(), QChar(0x25CF)); }

// NoInsert keeps Enter from adding half-finished text to the list. New entries come in through
// code, as when Execute calls AddToHistoryCombo after OK.
QComboBox *NewHistoryBox(QWidget *Parent, const char *Name) {
  auto *box = new QComboBox(Parent);
  box->setObjectName(QLatin1String(Name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(15);
  return box;
}

}  // namespace

TStarterMailDialog::TStarterMailDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(_("Mail settings"));
  imlGlyphs =
      new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("password"),
                        QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("edit")},
                       16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto *server = new QGroupBox(_("Mail server"), this);
  auto *form = new QFormLayout(server);
  cbServer = NewHistoryBox(server, "cbServer");
  auto *portRow = new QHBoxLayout;
  portRow->addWidget(cbServer, 1);
  edPort = new TRangeEdit(server);
  edPort->setObjectName(QStringLiteral("edPort"));
  edPort->SetMinValue(1);
  edPort->SetMaxValue(32767);
  edPort->SetValue(25);
  edPort->setFixedWidth(70);
  auto *portLabel = new QLabel(_("Port:"), server);
  portLabel->setBuddy(edPort);
  portRow->addWidget(portLabel);
  portRow->addWidget(edPort);
  form->addRow(_("SMTP server:"), portRow);
  cbUser = NewHistoryBox(server, "cbUser");
  form->addRow(_("User name:"), cbUser);
  auto *pwdRow = new QHBoxLayout;
  edSmtpPwd = new QLineEdit(server);
  edSmtpPwd->setObjectName(QStringLiteral("edSmtpPwd"));
  // The field shows the mask or a copy of MailPwd, so text typed here would not reach the
  // password. A new one comes in through bbPasswordClick.
  edSmtpPwd->setReadOnly(true);
  pwdRow->addWidget(edSmtpPwd, 1);
  bbPassword = NewDialogButton(server, "bbPassword", QString(), imlGlyphs, glPassword, 0);
  bbPassword->setToolTip(_("Enter password"));
  pwdRow->addWidget(bbPassword);
  cbShowPwd = new QCheckBox(_("Show password"), server);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  pwdRow->addWidget(cbShowPwd);
  form->addRow(_("Password:"), pwdRow);
  cbSecure = new QComboBox(server);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  // The index of an item is cast to TSecTransfer and back (Execute, cbSecureSelect), so the items
  // have to stand in the order of the enumerators' values.
  cbSecure->addItems(
      {_("None"), _("If available (explicit)"), _("Require (explicit)"), _("Always (implicit)")});
  form->addRow(_("Use secure data connection"), cbSecure);
  main->addWidget(server);

  auto *message = new QGroupBox(_("Message"), this);
  auto *mform = new QFormLayout(message);
  cbSender = NewHistoryBox(message, "cbSender");
  mform->addRow(_("Sender:"), cbSender);
  cbReply = NewHistoryBox(message, "cbReply");
  mform->addRow(_("Reply-To:"), cbReply);
  auto *listRow = new QHBoxLayout;
  lbRecipients = new QListWidget(message);
  lbRecipients->setObjectName(QStringLiteral("lbRecipients"));
  listRow->addWidget(lbRecipients, 1);
  auto *listButtons = new QVBoxLayout;
  btnAdd = NewDialogButton(message, "btnAdd", QString(), imlGlyphs, glAdd, 0);
  btnAdd->setToolTip(_("Add recipient"));
  btnRemove = NewDialogButton(message, "btnRemove", QString(), imlGlyphs, glRemove, 0);
  btnRemove->setToolTip(_("Remove recipient"));
  btnEdit = NewDialogButton(message, "btnEdit", QString(), imlGlyphs, glEdit, 0);
  btnEdit->setToolTip(_("Edit recipient"));
  for (IconButton *b : {btnAdd, btnRemove, btnEdit}) listButtons->addWidget(b);
  listButtons->addStretch(1);
  listRow->addLayout(listButtons);
  mform->addRow(_("Recipients:"), listRow);
  edSubject = new QLineEdit(message);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  mform->addRow(_("Subject:"), edSubject);
  main->addWidget(message);

  cbMailLog = new QCheckBox(_("Write communication log to file"), this);
  cbMailLog->setObjectName(QStringLiteral("cbMailLog"));
  main->addWidget(cbMailLog);
  cbMail = new QCheckBox(this);
  cbMail->setObjectName(QStringLiteral("cbMail"));
  main->addWidget(cbMail);
  auto *bottom = new QHBoxLayout;
  AddOkCancelButtons(this, bottom, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);
  main->addLayout(bottom);
  SetTextTabStops(this, ScreenReaderActive);

  // The defaults work out their screen position at the moment of the call, so the questions follow
  // the form when it has been moved. A caller that replaces one does so after construction.
  AskPassword = [this](QString &Password) {
    return GetSinglePasswordAt(TopRightPos(bbPassword), windowTitle(), Password);
  };
  // The question gets a pointer to hl itself, not a copy, and so works on the same history that
  // the sender and reply boxes are filled from.
  AskAddress = [this](const QString &Title, QString &Address) {
    return InputTextWithHistory(CursorPos(), Title, _("Address:"), false, QString(), &hl, false,
                                Address);
  };
  Confirm = [this](const QString &Text) { return ConfirmMsgAt(TopRightPos(lbRecipients), Text); };
  ShowError = [this](const QString &Text) { ShowErrorMsgAt(TopLeftPos(this), Text); };

  connect(bbPassword, &QPushButton::clicked, this, &TStarterMailDialog::bbPasswordClick);
  connect(cbShowPwd, &QCheckBox::toggled, this, &TStarterMailDialog::ShowPassword);
  connect(btnAdd, &QPushButton::clicked, this, &TStarterMailDialog::btnAddClick);
  connect(btnEdit, &QPushButton::clicked, this, &TStarterMailDialog::btnEditClick);
  connect(btnRemove, &QPushButton::clicked, this, &TStarterMailDialog::btnRemoveClick);
  // A double click edits the current item, just as the button does.
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TStarterMailDialog::btnEditClick);
  // The signal activated comes from a choice by the user, not from setCurrentIndex. Execute can
  // therefore preselect the mode without cbSecureSelect replacing the stored port.
  connect(cbSecure, &QComboBox::activated, this, &TStarterMailDialog::cbSecureSelect);
}

// Without a file name from LoadFromIni there is nowhere to write to. Sender and reply addresses
// have no history of their own: they are part of hl and are saved under "MailTo". The exceptions
// are caught here because one that leaves a destructor ends the program.
TStarterMailDialog::~TStarterMailDialog() {
  if (FIniName.isEmpty()) return;
  try {
    SaveHistoryCombo(FIniName, QStringLiteral("SmtpServer"), true, cbServer, DefaultHistoryLength,
                     false);
    SaveHistoryCombo(FIniName, QStringLiteral("MailUser"), true, cbUser, DefaultHistoryLength,
                     false);
    SaveHistoryListDef(FIniName, QStringLiteral("MailTo"), QStringLiteral("Address"), true, hl,
                       false);
  } catch (...) {
    // The histories are a convenience; a settings file that cannot be
    // written is reported by the main program's own save.
  }
}

// The first non-empty name wins, and later calls return at once, so histories already extended in
// memory are not replaced. FIniName is set before the reading, which means that the destructor
// uses this file even when the reading raised an exception.
void TStarterMailDialog::LoadFromIni(const QString &AIniName) {
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  try {
    LoadHistoryCombo(FIniName, QStringLiteral("SmtpServer"), cbServer, -1, false);
    LoadHistoryCombo(FIniName, QStringLiteral("MailUser"), cbUser, -1, false);
    LoadHistoryListDef(FIniName, QStringLiteral("MailTo"), QStringLiteral("Address"), hl, false);
  } catch (...) {
    // An unreadable settings file: the histories start empty.
  }
}

// Both boxes offer the same addresses. The edit texts have to be set last: clear() empties them,
// and filling an empty box selects its first entry, which would otherwise appear as the sender.
void TStarterMailDialog::FillAddressLists(const QString &Sender, const QString &Reply) {
  for (QComboBox *box : {cbSender, cbReply}) {
    box->clear();
    box->addItems(hl);
  }
  cbSender->setEditText(Sender);
  cbReply->setEditText(Reply);
}

// The clear text needs a box that is both on screen and ticked. isVisible() is false while the
// form itself is hidden, so the call in Execute before exec() gives the mask, and with ShowPwd
// false the mask stays for the whole dialog.
void TStarterMailDialog::ShowPassword() {
  edSmtpPwd->setText(cbShowPwd->isVisible() && cbShowPwd->isChecked() ? MailPwd : Mask(MailPwd));
}

// The dialog object is reused, so each control is set from AMailDat first and nothing of an
// earlier, cancelled edit remains. AMailDat and the histories of server, user, sender and reply
// address are changed here after exec() has returned mrOk.
bool TStarterMailDialog::Execute(const QString &Prompt, bool ShowPwd, TStarterMailData &AMailDat) {
  cbShowPwd->setVisible(ShowPwd);
  // A tick left from the last call would otherwise show the next password in clear.
  cbShowPwd->setChecked(false);
  cbMail->setText(Prompt);
  cbMail->setVisible(!Prompt.isEmpty());
  cbServer->setEditText(AMailDat.SMTP);
  cbUser->setEditText(AMailDat.Username);
  MailPwd = AMailDat.Password;
  ShowPassword();
  FillAddressLists(AMailDat.Sender, AMailDat.ReplyTo);
  // Blank entries are left out and the others trimmed, because done() takes the mere number of
  // rows as proof that there is a recipient.
  lbRecipients->clear();
  for (const QString &address : CommaTextToList(AMailDat.Recipients))
    if (!address.trimmed().isEmpty()) lbRecipients->addItem(address.trimmed());
  if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(0);
  // fSecureMode goes along with the box, as cbSecureSelect compares a new choice with it. A stored
  // port such as 587 is set independently of the mode and survives.
  fSecureMode = AMailDat.SecureMode;
  cbSecure->setCurrentIndex(int(fSecureMode));
  edPort->SetValue(AMailDat.Port);
  edSubject->setText(AMailDat.Subject);
  cbMailLog->setChecked(AMailDat.WriteLog);
  cbMail->setChecked(AMailDat.Enabled);
  adjustSize();
  PlaceForm(this, QPoint(-1, -1));
  if (exec() != mrOk) return false;

  AMailDat.SMTP = cbServer->currentText().trimmed();
  AMailDat.Port = qint32(edPort->Value());
  AMailDat.Username = cbUser->currentText().trimmed();
  AMailDat.Password = MailPwd;
  AMailDat.Sender = cbSender->currentText().trimmed();
  AMailDat.ReplyTo = cbReply->currentText().trimmed();
  // These two reach the boxes' lists at the next Execute, when FillAddressLists copies hl again.
  AddToHistoryDef(hl, AMailDat.Sender);
  AddToHistoryDef(hl, AMailDat.ReplyTo);
  QStringList recipients;
  for (int i = 0; i < lbRecipients->count(); ++i) recipients << lbRecipients->item(i)->text();
  AMailDat.Recipients = recipients.join(QLatin1Char(','));
  AMailDat.SecureMode = fSecureMode;
  AMailDat.Subject = edSubject->text();
  AMailDat.WriteLog = cbMailLog->isChecked();
  AMailDat.Enabled = cbMail->isChecked();
  // The server and user name go into their histories.
  AddToHistoryCombo(cbServer, AMailDat.SMTP);
  AddToHistoryCombo(cbUser, AMailDat.Username);
  return true;
}

// Leaving without calling TModalForm::done keeps the form open with its contents. Results other
// than mrOk are passed on unchecked, so Cancel works with empty fields too.
void TStarterMailDialog::done(int r) {
  if (r == mrOk) {
    if (cbServer->currentText().trimmed().isEmpty()) {
      ShowError(_("Please specify an SMTP server!"));
      cbServer->setFocus();
      return;
    }
    if (lbRecipients->count() == 0) {
      ShowError(_("Please specify at least one recipient!"));
      // Opens the question for a recipient straight away. Even when an address is entered the form
      // stays open, and OK has to be pressed again.
      btnAddClick();
      return;
    }
  }
  TModalForm::done(r);
}

// The question works on a copy, so cancelling it leaves MailPwd as it was.
void TStarterMailDialog::bbPasswordClick() {
  QString password = MailPwd;
  if (!AskPassword(password)) return;
  MailPwd = password;
  ShowPassword();
}

void TStarterMailDialog::btnAddClick() {
  QString address;
  if (!AskAddress(_("New mail recipient"), address)) return;
  address = address.trimmed();
  if (address.isEmpty()) return;
  for (int i = 0; i < lbRecipients->count(); ++i)
    if (lbRecipients->item(i)->text().compare(address, Qt::CaseInsensitive) == 0) {
      lbRecipients->setCurrentRow(i);
      return;
    }
  lbRecipients->addItem(address);
  lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

// An address that is emptied counts as cancelled and the item keeps its text. Rows are taken out
// by btnRemoveClick.
void TStarterMailDialog::btnEditClick() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  QString address = item->text();
  if (!AskAddress(_("Edit mail recipient"), address) || address.trimmed().isEmpty()) return;
  item->setText(address.trimmed());
}

void TStarterMailDialog::btnRemoveClick() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  if (!Confirm(SafeFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {item->text()}))) return;
  RemoveCurrentItem(lbRecipients);
}

// Choosing the current mode again changes nothing, so a port typed by hand is kept. A different
// mode replaces the port: 465 for stImplicit, 25 for the others, so 587 becomes 25 on a change
// from "None" to "Require (explicit)".
void TStarterMailDialog::cbSecureSelect(int Index) {
  if (Index < 0 || Index == int(fSecureMode)) return;
  fSecureMode = TSecTransfer(Index);
  edPort->SetValue(fSecureMode == stImplicit ? 465 : 25);
}
