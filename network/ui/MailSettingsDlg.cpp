/*
 * Lets the user edit the mail settings of a task, try them out with a test mail and take them over
 * on OK. EditMailSettings creates the dialog, calls Init for the history lists and then Execute,
 * which copies the settings into the controls, runs the dialog modally and copies the controls
 * back only when it ended with mrOk. The edit field shows just a mask of the mail password;
 * MailPwd and CryptPwd carry the real values between Execute, the password queries and the test
 * mail. The address history hl is shared by the sender box, the reply box and the recipient
 * queries, so the handlers that can change it refill both boxes, and the destructor writes it back
 * to the file named in Init. OK and the test mail both have to pass CheckSettings first.
 */
#include "MailSettingsDlg.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "InitProg.h"
#include "InputTextDlg.h"
#include "ListUtils.h"
#include "MailTestDlg.h"
#include "NetworkDialogParts.h"
#include "NewPwdDlg.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "SmtpMailer.h"
#include "StatusWindow.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The values are indexes into the icon names given to imlGlyphs in the constructor, so both lists
// must keep the same order: glTest is 7 and picks the eighth name, "mail".
enum Glyph { glOk, glCancel, glPassword, glPlaceholder, glAdd, glRemove, glEdit, glTest };

// Enforced where the user adds attachments; Execute loads the stored list without cutting it.
constexpr int MaxAttachments = 10;
const char *const AddressSection = "MailTo";
const char *const AddressPrefix = "Address";

// The parent owns the box. Its list stays empty until Init loads it from the settings file.
THistoryCombo *NewHistoryBox(QWidget *Parent, const char *Name) {
  auto *box = new THistoryCombo(Parent);
  box->setObjectName(QLatin1String(Name));
  box->SetMaxItems(15);
  AttachHistoryMenu(box);
  return box;
}

QRadioButton *NewRadio(QWidget *Parent, const char *Name, const QString &Caption) {
  auto *rb = new QRadioButton(Caption, Parent);
  rb->setObjectName(QLatin1String(Name));
  return rb;
}

// Passes 0 as the result where OK and Cancel pass mrOk and mrCancel: these buttons act through
// their click handlers. A button without a caption drops its minimum width so that it can shrink
// to the icon.
IconButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption,
                      TSvgIconList *Glyphs, int Glyph, const QString &Hint) {
  IconButton *b = NewDialogButton(Parent, Name, Caption, Glyphs, Glyph, 0);
  if (Caption.isEmpty()) b->setMinimumWidth(0);
  b->setToolTip(Hint);
  return b;
}

// The three check states stand for when a recipient gets mail; RecipientEntries turns the same
// states into the marks of the stored list.
QString RecipientHint(Qt::CheckState State) {
  switch (State) {
    case Qt::Checked: return _("This recipient will receive a mail in any case");
    case Qt::PartiallyChecked:
      return _("This recipient will receive a mail only if errors occured");
    default: return _("No mails are sent to this recipient");
  }
}

// ItemIsUserTristate lets clicks on the box go through all three states instead of two.
// ItemIsEditable is left out, so a double click opens no editor in the list and is free for
// btnEditRecClick.
QListWidgetItem *NewRecipientItem(const QString &Address, Qt::CheckState State) {
  auto *item = new QListWidgetItem(Address);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemIsUserTristate);
  item->setCheckState(State);
  return item;
}

// Gives the bare texts in list order, for recipients without the marks for their check state.
QStringList ListTexts(const QListWidget *List) {
  QStringList texts;
  for (int i = 0; i < List->count(); ++i) texts << List->item(i)->text();
  return texts;
}

}  // namespace

// Only builds and connects the controls; the values of a task come later, in Execute. Widgets and
// icon list have the dialog as owner, directly or through their layout or group box.
TMailDialog::TMailDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(_("E-Mail configuration"));
  imlGlyphs =
      new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("password"),
                        QStringLiteral("placeholder"), QStringLiteral("add"),
                        QStringLiteral("remove"), QStringLiteral("edit"), QStringLiteral("mail")},
                       16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  lbTask = new QLabel(this);
  lbTask->setObjectName(QStringLiteral("lbTask"));
  QFont bold = lbTask->font();
  bold.setBold(true);
  lbTask->setFont(bold);
  main->addWidget(lbTask);

  auto *columns = new QHBoxLayout;
  main->addLayout(columns, 1);

  // ---- left: recipients, sender, server
  auto *left = new QGridLayout;
  columns->addLayout(left, 1);
  left->addWidget(new QLabel(_("Recipients:")), 0, 0, 1, 2);
  lbRecipients = new QListWidget(this);
  lbRecipients->setObjectName(QStringLiteral("lbRecipients"));
  // Without tracking, mouse moves arrive only while a button is held down, and the hint for each
  // recipient would not follow the pointer.
  lbRecipients->setMouseTracking(true);
  // Mouse events of an item view go to its viewport, not to the list widget itself, so the filter
  // has to sit there.
  lbRecipients->viewport()->installEventFilter(this);
  left->addWidget(lbRecipients, 1, 0, 1, 2);
  auto *recButtons = new QVBoxLayout;
  btnAddRec = NewButton(this, "btnAddRec", QString(), imlGlyphs, glAdd, _("Add recipient"));
  btnRemRec = NewButton(this, "btnRemRec", QString(), imlGlyphs, glRemove, _("Remove recipient"));
  btnEditRec = NewButton(this, "btnEditRec", QString(), imlGlyphs, glEdit, _("Edit recipient"));
  for (QWidget *w : {btnAddRec, btnRemRec, btnEditRec}) recButtons->addWidget(w);
  recButtons->addStretch(1);
  left->addLayout(recButtons, 1, 2);

  edSender = new QComboBox(this);
  edSender->setObjectName(QStringLiteral("edSender"));
  edSender->setEditable(true);
  // Enter in the edit field must not add an item: the drop-down lists of both address boxes are to
  // mirror hl and nothing else.
  edSender->setInsertPolicy(QComboBox::NoInsert);
  edReply = new QComboBox(this);
  edReply->setObjectName(QStringLiteral("edReply"));
  edReply->setEditable(true);
  edReply->setInsertPolicy(QComboBox::NoInsert);
  // Both boxes offer the same list hl, so an edit started from either one has to show up in the
  // other as well; EditAddressHistory does that.
  AttachHistoryMenu(edSender, [this] { EditAddressHistory(edSender); });
  AttachHistoryMenu(edReply, [this] { EditAddressHistory(edReply); });
  left->addWidget(new QLabel(_("Sender:")), 2, 0);
  left->addWidget(new QLabel(_("Reply-to address:")), 2, 1);
  left->addWidget(edSender, 3, 0);
  left->addWidget(edReply, 3, 1, 1, 2);

  edServer = NewHistoryBox(this, "edServer");
  edPort = new QSpinBox(this);
  edPort->setObjectName(QStringLiteral("edPort"));
  edPort->setRange(0, 65535);
  edPort->setValue(25);
  left->addWidget(new QLabel(_("SMTP server:")), 4, 0, 1, 2);
  left->addWidget(edServer, 5, 0, 1, 2);
  left->addWidget(edPort, 5, 2);
  edUsername = NewHistoryBox(this, "edUsername");
  edtSmtpPwd = new QLineEdit(this);
  edtSmtpPwd->setObjectName(QStringLiteral("edtSmtpPwd"));
  // Shows the mask only. A new password comes in through bbPasswordClick, which keeps the real
  // text in MailPwd.
  edtSmtpPwd->setReadOnly(true);
  bbPassword =
      NewButton(this, "bbPassword", QString(), imlGlyphs, glPassword, _("Specify password"));
  left->addWidget(new QLabel(_("User name:")), 6, 0);
  left->addWidget(new QLabel(_("Password:")), 6, 1);
  left->addWidget(edUsername, 7, 0);
  left->addWidget(edtSmtpPwd, 7, 1);
  left->addWidget(bbPassword, 7, 2);
  auto *gbSecure = new QGroupBox(_("Use secure data connection"), this);
  auto *sl = new QHBoxLayout(gbSecure);
  cbSecure = NewSecurityModeBox(gbSecure, "cbSecure");
  sl->addWidget(cbSecure);
  left->addWidget(gbSecure, 8, 0, 1, 3);
  // Sender and user name as wide as the reply-to address and the password
  // beside them: addresses and logins are long.
  left->setColumnStretch(0, 1);
  left->setColumnStretch(1, 1);

  // ---- right: log, attachments, subject, send mode
  auto *right = new QVBoxLayout;
  columns->addLayout(right, 1);
  gbLog = new QGroupBox(_("Attach log file"), this);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  auto *ll = new QHBoxLayout(gbLog);
  rbLogAlways = NewRadio(gbLog, "rbLogAlways", _("Always"));
  rbLogError = NewRadio(gbLog, "rbLogError", _("Only on errors"));
  rbLogNever = NewRadio(gbLog, "rbLogNever", _("Never"));
  for (QWidget *w : {rbLogAlways, rbLogError, rbLogNever}) ll->addWidget(w);
  right->addWidget(gbLog);
  rgZip = new QGroupBox(_("Pack as zip file"), this);
  rgZip->setObjectName(QStringLiteral("rgZip"));
  auto *zl = new QHBoxLayout(rgZip);
  rbZipNo = NewRadio(rgZip, "rbZipNo", _("No"));
  rbZipPlain = NewRadio(rgZip, "rbZipPlain", _("Plain text"));
  rbZipEncrypted = NewRadio(rgZip, "rbZipEncrypted", _("Encrypted"));
  for (QWidget *w : {rbZipNo, rbZipPlain, rbZipEncrypted}) zl->addWidget(w);
  right->addWidget(rgZip);

  right->addWidget(new QLabel(_("Other attachments:")));
  auto *attRow = new QHBoxLayout;
  lbAttach = new QListWidget(this);
  lbAttach->setObjectName(QStringLiteral("lbAttach"));
  lbAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
  attRow->addWidget(lbAttach, 1);
  auto *attButtons = new QVBoxLayout;
  btnAddAtt =
      NewButton(this, "btnAddAtt", QString(), imlGlyphs, glAdd, _("Select files to be attached"));
  btnRemAtt = NewButton(this, "btnRemAtt", QString(), imlGlyphs, glRemove,
                        _("Remove attachments from list"));
  btnEditAtt =
      NewButton(this, "btnEditAtt", QString(), imlGlyphs, glEdit, _("Edit selected attachment"));
  for (QWidget *w : {btnAddAtt, btnRemAtt, btnEditAtt}) attButtons->addWidget(w);
  attButtons->addStretch(1);
  attRow->addLayout(attButtons);
  right->addLayout(attRow, 1);

  right->addWidget(new QLabel(_("Subject:")));
  auto *subjectRow = new QHBoxLayout;
  edSubject = NewHistoryBox(this, "edSubject");
  btnPhSubject =
      NewButton(this, "btnPhSubject", QString(), imlGlyphs, glPlaceholder, _("Insert placeholder"));
  subjectRow->addWidget(edSubject, 1);
  subjectRow->addWidget(btnPhSubject);
  right->addLayout(subjectRow);

  auto *gbSend = new QGroupBox(_("Send mail after action"), this);
  auto *sendLayout = new QVBoxLayout(gbSend);
  rbNever = NewRadio(gbSend, "rbNever", _("Never"));
  rbError = NewRadio(gbSend, "rbError", _("Only on errors"));
  rbAlways = NewRadio(gbSend, "rbAlways", _("As specified in list of recipients"));
  for (QWidget *w : {rbNever, rbError, rbAlways}) sendLayout->addWidget(w);
  right->addWidget(gbSend);

  btnTest =
      NewButton(this, "btnTest", _("Test"), imlGlyphs, glTest, _("Send mail to check settings"));
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(btnTest);
  bottom->addStretch(1);
  OKBtn = NewDialogButton(this, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  main->addLayout(bottom);

  connect(cbSecure, &QComboBox::currentIndexChanged, this, [this] { cbSecureChange(); });
  // The signal toggled also comes when code checks a button, and once each for the button going
  // off and the one going on. LogModeClick can run twice per change because it only reads the
  // final state.
  for (QRadioButton *rb : {rbLogAlways, rbLogError, rbLogNever})
    connect(rb, &QRadioButton::toggled, this, [this] { LogModeClick(); });
  // Here clicked is used, not toggled, so that Execute can preselect this button without a
  // password query. It also comes when the button is already checked, which lets the user enter a
  // new password.
  connect(rbZipEncrypted, &QRadioButton::clicked, this, [this] { ZipClick(); });
  connect(bbPassword, &QPushButton::clicked, this, [this] { bbPasswordClick(); });
  connect(btnAddRec, &QPushButton::clicked, this, [this] { btnAddRecClick(); });
  connect(btnEditRec, &QPushButton::clicked, this, [this] { btnEditRecClick(); });
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, [this] { btnEditRecClick(); });
  connect(btnRemRec, &QPushButton::clicked, this, [this] { btnRemRecClick(); });
  connect(btnAddAtt, &QPushButton::clicked, this, [this] { btnAddAttClick(); });
  connect(btnRemAtt, &QPushButton::clicked, this, [this] { btnRemAttClick(); });
  connect(btnEditAtt, &QPushButton::clicked, this, [this] { btnEditAttClick(); });
  connect(btnPhSubject, &QPushButton::clicked, this, [this] { btnPhSubjectClick(); });
  connect(btnTest, &QPushButton::clicked, this, [this] { SendTestMail(); });
}

// Saves the address history whether the dialog ended with OK or Cancel. Without a file name from
// Init nothing was loaded, and nothing is written.
TMailDialog::~TMailDialog() {
  WipePassword(MailPwd);
  WipePassword(CryptPwd);
  if (FIniName.isEmpty()) return;
  // An exception that left a destructor would end the program, so it has to be caught here.
  try {
    SaveHistoryListDef(FIniName, QLatin1String(AddressSection), QLatin1String(AddressPrefix), true,
                       hl, false);
  } catch (const Exception &e) {
    // A destructor cannot report; the history is only lost for this time.
    qWarning("%s", qPrintable(e.Message()));
  }
}

// Takes effect once, with the first name that is not empty; later calls return at once. It belongs
// before Execute, which fills the address boxes from the hl loaded here.
void TMailDialog::Init(const QString &AIniName) {
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  edServer->LoadFromIni(FIniName, QStringLiteral("SmtpServer"));
  edUsername->LoadFromIni(FIniName, QStringLiteral("MailUser"));
  edSubject->LoadFromIni(FIniName, QStringLiteral("Subjects"));
  try {
    LoadHistoryListDef(FIniName, QLatin1String(AddressSection), QLatin1String(AddressPrefix), hl,
                       false);
  } catch (const Exception &e) {
    qWarning("%s", qPrintable(e.Message()));  // an unreadable file: no history
  }
}

// Clearing an editable box also empties its edit field, and adding items to an empty box puts the
// first one into it. The typed text is therefore saved before and set again after, with signals
// blocked so that nobody sees the states between.
void TMailDialog::FillAddressBoxes() {
  for (QComboBox *box : {edSender, edReply}) {
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(hl);
    box->setEditText(text);
  }
}

// The refill covers both boxes, not just the one whose menu was used.
void TMailDialog::EditAddressHistory(QComboBox *Box) {
  if (EditHistoryEntries(Box, hl)) FillAddressBoxes();
}

// Loads the controls, runs the dialog and, on OK alone, writes AMailDat and AMode; after Cancel
// both are as before. AMailer is not changed here but kept by pointer for SendTestMail, so it must
// live as long as the dialog can be used.
bool TMailDialog::Execute(TSmtpMailer &AMailer, const QString &ATask, TMailData &AMailDat,
                          int &AMode) {
  lbTask->setText(ATask);
  fMailer = &AMailer;
  // The part before the first colon, or the whole text when there is none: "Backup: Documents"
  // gives "Backup". The placeholder dialog for the subject receives it.
  Action = ATask.section(QLatin1Char(':'), 0, 0);
  (AMode == mmAlways ? rbAlways : AMode == mmError ? rbError : rbNever)->setChecked(true);
  edServer->setEditText(AMailDat.SMTP);
  edUsername->setEditText(AMailDat.Username);
  WipePassword(MailPwd);
  MailPwd = AMailDat.Password;
  edtSmtpPwd->setText(PasswordMask(MailPwd));
  edSender->setEditText(AMailDat.Sender);
  edReply->setEditText(AMailDat.ReplyTo);
  FillAddressBoxes();
  {
    // A change of the mode would run cbSecureChange, which replaces the port by a default one;
    // loading settings must not do that.
    const QSignalBlocker block(cbSecure);
    // A stored value outside the range goes to the nearest end, so 7 selects entry 3.
    cbSecure->setCurrentIndex(std::clamp(int(AMailDat.SecureMode), 0, 3));
  }
  fSecureMode = cbSecure->currentIndex();
  edPort->setValue(AMailDat.Port);
  lbRecipients->clear();
  // Reads the format that RecipientEntries writes. "ann,#bob,*cid" gives ann checked (mail in any
  // case), bob partially checked (only on errors) and cid unchecked (no mail). Empty parts, as
  // from a trailing comma, are skipped.
  for (const QString &part : AMailDat.Recipients.split(QLatin1Char(','))) {
    QString entry = part.trimmed();
    if (entry.isEmpty()) continue;
    Qt::CheckState state = Qt::Checked;
    if (entry.startsWith(QLatin1Char('#'))) {
      state = Qt::PartiallyChecked;
      entry.remove(0, 1);
    } else if (entry.startsWith(QLatin1Char('*'))) {
      state = Qt::Unchecked;
      entry.remove(0, 1);
    }
    // Trimmed a second time because blanks may follow the mark: "# bob" becomes "bob".
    lbRecipients->addItem(NewRecipientItem(entry.trimmed(), state));
  }
  (AMailDat.LogMode == mmAlways  ? rbLogAlways
   : AMailDat.LogMode == mmError ? rbLogError
                                 : rbLogNever)
      ->setChecked(true);
  (AMailDat.ZipMode == zmEncrypt ? rbZipEncrypted
   : AMailDat.ZipMode == zmYes   ? rbZipPlain
                                 : rbZipNo)
      ->setChecked(true);
  // Set directly as well, since checking a button that is already checked sends no toggled signal
  // and LogModeClick would not run.
  rgZip->setEnabled(AMailDat.LogMode != mmNone);
  WipePassword(CryptPwd);
  // Preset with the stored key, so that a task which already encrypts keeps it when the user does
  // not touch the zip mode.
  CryptPwd = AMailDat.CryptKey;
  edSubject->setEditText(AMailDat.Subject);
  lbAttach->clear();
  lbAttach->addItems(CommaTextToList(AMailDat.Attachments));
  // Needed for the test mail only; it is not written back on OK.
  FPeerFingerprint = AMailDat.PeerFingerprint;

  PlaceForm(this, QPoint(-1, -1));
  // The result mrOk implies that CheckSettings has succeeded, because done lets OK through only
  // then.
  const bool ok = exec() == mrOk;
  if (ok) {
    AMode = rbError->isChecked() ? mmError : rbAlways->isChecked() ? mmAlways : mmNone;
    AMailDat.SMTP = edServer->currentText().trimmed();
    AMailDat.Port = edPort->value();
    AMailDat.Username = edUsername->currentText().trimmed();
    AMailDat.Password = MailPwd;
    AMailDat.Sender = edSender->currentText().trimmed();
    AMailDat.ReplyTo = edReply->currentText().trimmed();
    // Sender and reply address enter the history only now, on OK; the destructor then saves them.
    AddToHistoryDef(hl, AMailDat.Sender);
    AddToHistoryDef(hl, AMailDat.ReplyTo);
    AMailDat.Recipients = RecipientEntries().join(QLatin1Char(','));
    AMailDat.SecureMode = TSecTransfer(cbSecure->currentIndex());
    AMailDat.LogMode = rbLogError->isChecked()    ? mmError
                       : rbLogAlways->isChecked() ? mmAlways
                                                  : mmNone;
    AMailDat.ZipMode = rbZipEncrypted->isChecked() ? zmEncrypt
                       : rbZipPlain->isChecked()   ? zmYes
                                                   : zmNo;
    // The key goes along with encryption only: choosing "No" or "Plain text" and pressing OK drops
    // a key stored before.
    AMailDat.CryptKey = AMailDat.ZipMode == zmEncrypt ? CryptPwd : QString();
    AMailDat.Subject = edSubject->currentText();
    AMailDat.Attachments = ListToCommaText(ListTexts(lbAttach));
  }
  // Runs after OK and Cancel alike, so the dialog holds no passwords between two calls; Execute
  // loads them anew each time.
  WipePassword(MailPwd);
  WipePassword(CryptPwd);
  edtSmtpPwd->clear();
  return ok;
}

// The reverse of the parsing in Execute: a partially checked item gets "#", an unchecked one "*",
// a checked one no mark.
QStringList TMailDialog::RecipientEntries() const {
  QStringList entries;
  for (int i = 0; i < lbRecipients->count(); ++i) {
    const QListWidgetItem *item = lbRecipients->item(i);
    const QString mark = item->checkState() == Qt::PartiallyChecked ? QStringLiteral("#")
                         : item->checkState() == Qt::Unchecked      ? QStringLiteral("*")
                                                                    : QString();
    entries << mark + item->text();
  }
  return entries;
}

// Ignores an empty address and one that is already listed, compared without regard to case: "Ann"
// is not added beside "ann". The new item becomes the current one, so that edit and remove act on
// it next.
void TMailDialog::AddRecipient(const QString &Address) {
  const QString address = Address.trimmed();
  if (address.isEmpty()) return;
  for (int i = 0; i < lbRecipients->count(); ++i)
    if (lbRecipients->item(i)->text().compare(address, Qt::CaseInsensitive) == 0) return;
  auto *item = NewRecipientItem(address, Qt::Checked);
  lbRecipients->addItem(item);
  lbRecipients->setCurrentItem(item);
}

// Stops at the first problem, reports it and leads the user to the place to correct it. The result
// decides whether done may close the dialog and whether SendTestMail may start.
bool TMailDialog::CheckSettings() {
  if (edServer->currentText().trimmed().isEmpty()) {
    ShowErrorMsg(_("Please specify an SMTP server!"));
    edServer->setFocus();
    return false;
  }
  // No rule for the user name: without one the mail goes out without a
  // login, as servers that trust their network expect.
  if (lbRecipients->count() == 0) {
    ShowErrorMsg(_("Please specify at least one recipient!"));
    // Opens the address query at once, but the result stays false even if a recipient is entered:
    // the user has to press OK or Test again.
    btnAddRecClick();
    return false;
  }
  // One of the two fields must hold an "@". A sender with it is enough, and the reply address may
  // then be empty; a sender like "Office" is taken as a display name and needs an address in the
  // reply field.
  if (edSender->currentText().contains(QLatin1Char('@'))) return true;
  if (!edReply->currentText().contains(QLatin1Char('@'))) {
    ShowErrorMsg(_("Please specify a valid reply address!"));
    edReply->setFocus();
    return false;
  }
  return true;
}

// Returning without the inherited done keeps the dialog open. Other results than mrOk pass
// unchecked, so Cancel works with incomplete settings.
void TMailDialog::done(int r) {
  if (r == mrOk && !CheckSettings()) return;
  TModalForm::done(r);
}

// Replaces the port even if the user typed another one: 465 for implicit encryption, 25 for every
// other mode. A special port has to be entered after choosing the mode.
void TMailDialog::cbSecureChange() {
  fSecureMode = cbSecure->currentIndex();
  edPort->setValue(fSecureMode == stImplicit ? 465 : 25);
}

// The zip choice concerns the attached log, so it is disabled while no log is attached; the
// selected button itself stays.
void TMailDialog::LogModeClick() { rgZip->setEnabled(!rbLogNever->isChecked()); }

// Asks for the key of the encrypted zip file. After a cancelled query CryptPwd keeps its earlier
// value, and the local copy is wiped in either case.
void TMailDialog::ZipClick() {
  if (!isVisible() || !rbZipEncrypted->isChecked()) return;
  QString pwd;
  if (GetNewPasswordAt(TopRightPos(rgZip), _("File encryption"), pwd, true, false,
                       ProgramSettings.OtherSettings.MinPwdLength)) {
    WipePassword(CryptPwd);
    CryptPwd = pwd;
  }
  WipePassword(pwd);
}

// Changes MailPwd and its mask only when the query was confirmed; the settings of the task follow
// on OK in Execute.
void TMailDialog::bbPasswordClick() {
  QString pwd;
  if (GetSinglePasswordAt(TopLeftPos(bbPassword), windowTitle(), pwd)) {
    WipePassword(MailPwd);
    MailPwd = pwd;
    edtSmtpPwd->setText(PasswordMask(MailPwd));
  }
  WipePassword(pwd);
}

void TMailDialog::btnAddRecClick() {
  QString address;
  if (InputTextWithHistory(CursorPos(), _("New mail recipient"), _("Address:"), false, QString(),
                           &hl, false, address))
    AddRecipient(address);
  // Also after Cancel, because the query works on hl itself and may have changed the list.
  FillAddressBoxes();
}

// Sets the text alone, so the check state, and with it the rule when mail is sent, survives the
// edit. Blank input leaves the recipient as it was.
void TMailDialog::btnEditRecClick() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  QString address = item->text();
  if (InputTextWithHistory(CursorPos(), _("Edit mail recipient"), _("Address:"), false, QString(),
                           &hl, false, address) &&
      !address.trimmed().isEmpty())
    item->setText(address.trimmed());
  FillAddressBoxes();
}

void TMailDialog::btnRemRecClick() {
  QListWidgetItem *item = lbRecipients->currentItem();
  if (!item) return;
  if (ConfirmMsg(SafeFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {item->text()})))
    RemoveCurrentItem(lbRecipients);
}

// Not a plain query: at the limit it also shows the message at APos, so callers just return.
bool TMailDialog::AttachmentLimitReached(QPoint APos) {
  if (lbAttach->count() < MaxAttachments) return false;
  ShowErrorMsgAt(APos, SafeFormat(_("The maximum number of attachments is %u!"), {MaxAttachments}));
  return true;
}

void TMailDialog::btnAddAttClick() {
  if (AttachmentLimitReached(CursorPos())) return;
  const QListWidgetItem *current = lbAttach->currentItem();
  // The file dialog starts beside the current attachment, or in the folder of the task when none
  // is current.
  const QString dir = current ? QFileInfo(current->text()).absolutePath() : CurrentTaskDir;
  const QStringList files = QFileDialog::getOpenFileNames(
      this, _("Select files to be attached"), dir, _("All files") + QStringLiteral(" (*)"));
  // The settings keep ten attachments: what goes beyond is left out.
  const int room = MaxAttachments - lbAttach->count();
  lbAttach->addItems(files.mid(0, room));
  if (files.size() > room) AttachmentLimitReached(CursorPos());
}

void TMailDialog::btnRemAttClick() {
  const QList<QListWidgetItem *> selected = lbAttach->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
  if (ConfirmMsgAt(CursorPos(), _("Remove selected attachments?"))) qDeleteAll(selected);
}

void TMailDialog::btnEditAttClick() {
  // With nothing selected value(0) gives a null pointer, and the button then adds a path typed by
  // hand instead of editing one. With several selected, the first is edited.
  QListWidgetItem *item = lbAttach->selectedItems().value(0);
  if (!item) {
    if (AttachmentLimitReached(CursorPos())) return;
    QString path;
    if (InputText(CursorPos(), _("Add attachment"), _("File path:"), false, path) &&
        !path.trimmed().isEmpty())
      lbAttach->addItem(path.trimmed());
    return;
  }
  QString path = item->text();
  if (InputText(CursorPos(), _("Edit attachment"), _("File path:"), false, path) &&
      !path.trimmed().isEmpty())
    item->setText(path.trimmed());
}

void TMailDialog::btnPhSubjectClick() {
  const QString ph = ShowPlaceholderDialog(BottomRightPos(btnPhSubject), ptMail, Action);
  if (ph.isEmpty()) return;
  // Inserting through the edit field puts the placeholder at the cursor, in place of selected
  // text; setting the whole text could only append it.
  QLineEdit *edit = edSubject->lineEdit();
  if (edit)
    edit->insert(ph);
  else
    edSubject->setEditText(edSubject->currentText() + ph);
}

// Sends with what the controls show now, so settings can be tried before OK and the TMailData of
// the caller stays untouched. The mailer belongs to the caller: it gets the values for this one
// mail, and its idle handler is put back afterwards.
void TMailDialog::SendTestMail() {
  if (!fMailer || !CheckSettings()) return;
  TSmtpMailer &mailer = *fMailer;
  StatusWindow()->ShowStatus(QPoint(-1, -1), _("Checking mail settings"), _("Sending mail"), false,
                             10);
  setEnabled(false);
  // Lets the status window paint before the work goes on.
  QApplication::processEvents();

  mailer.ClearBody();
  mailer.Subject = QStringLiteral("Corvane: ") + _("Mail delivery test on ") +
                   QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  mailer.AddToBody(_("This is a test mail from ") + ProgramVersionInfo.InternalName +
                   QStringLiteral(" (") + ProgramVersionInfo.Version + QLatin1Char(')'));
  // Every listed address, whatever its state.
  mailer.Recipients.SetEMailAddresses(ListTexts(lbRecipients).join(QStringLiteral(", ")));
  mailer.Host = edServer->currentText().trimmed();
  mailer.Port = edPort->value();
  mailer.UserId = edUsername->currentText().trimmed();
  mailer.Password = MailPwd;
  mailer.SetSecureTransfer(TSecTransfer(cbSecure->currentIndex()));
  mailer.TrustedFingerprint = FPeerFingerprint;
  mailer.HeloName = QStringLiteral("Corvane");
  const QString logName = GetLogDir() + QStringLiteral("CvSmtp.log");
  mailer.SetLogname(logName);
  mailer.SetWriteLogFile(true);
  const QString sender = edSender->currentText().trimmed();
  const QString reply = edReply->currentText().trimmed();
  // Follows the rule of CheckSettings: without an "@" the sender is the display name and the reply
  // field supplies the address, otherwise the sender is the address under a fixed name.
  if (!sender.contains(QLatin1Char('@')))
    mailer.From = TEmailAddress{sender, reply};
  else
    mailer.From = TEmailAddress{QStringLiteral("Corvane"), sender};
  // The mailer may have been used before; its old attachments and headers must not go out with the
  // test.
  mailer.Attachments().Clear();
  mailer.ClearExtraHeaders();
  mailer.AddExtraHeader(QStringLiteral("User-Agent"), ProgramTitleText(3));
  mailer.AddExtraHeader(QStringLiteral("Sender"), mailer.From.Address);
  if (!reply.isEmpty()) mailer.AddExtraHeader(QStringLiteral("Reply-To"), reply);

  setEnabled(true);
  bool sent = false;
  // The dialog and the status window repaint while the server is asked.
  const std::function<void()> idle = mailer.OnIdle;
  mailer.OnIdle = [] { QApplication::processEvents(); };
  try {
    sent = mailer.Send();
  } catch (...) {
    sent = false;
  }
  mailer.OnIdle = idle;
  if (StatusWindow()->isVisible()) StatusWindow()->close();
  mailer.SetWriteLogFile(false);
  // The shared sender keeps the password no longer than the test needs it.
  WipePassword(mailer.Password);

  // Entries in the error list count as failure even if Send returned true, for example when a
  // single recipient was refused.
  if (!sent || !mailer.ErrorList().isEmpty()) {
    QString text =
        SafeFormat(_("Error during mail delivery (SMTP: %s:%u)"), {mailer.Host, mailer.Port});
    for (const TSendError &e : mailer.ErrorList())
      text += QStringLiteral("\r\n - ") +
              (e.ErrType == seFailedRecipient
                   ? SafeFormat(_("Could not deliver mail to %s!"), {e.ErrMsg})
                   : e.ErrMsg);
    ShowMailStatus(text, logName, mdtError);
  } else {
    QString text =
        SafeFormat(_("Mail notifications were sent to: %s"), {mailer.Recipients.EMailAddresses()});
    // Moves the recipients to a line of their own below the heading.
    text.replace(QStringLiteral(": "), QStringLiteral(":\r\n"));
    ShowMailStatus(text, logName, mdtInformation);
  }
}

// Sets the hint on each move to suit the state of the item under the pointer, and clears it over
// empty space. The event is only watched and goes on to the inherited filter.
bool TMailDialog::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == lbRecipients->viewport() && Event->type() == QEvent::MouseMove) {
    const auto *me = static_cast<QMouseEvent *>(Event);
    const QListWidgetItem *item = lbRecipients->itemAt(me->position().toPoint());
    lbRecipients->setToolTip(item ? RecipientHint(item->checkState()) : QString());
  }
  return TModalForm::eventFilter(Watched, Event);
}

void TMailDialog::keyPressEvent(QKeyEvent *e) {
  if (HandleHelpKeys(this, e, QStringLiteral("cv-options.html#mail"))) return;
  TModalForm::keyPressEvent(e);
}

void TMailDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  // Applied at each showing, so the dialog follows the current setting for hints.
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
}

// For callers that have a mailer, which the test mail then uses. The histories are saved when dlg
// is destroyed on return.
bool EditMailSettings(TSmtpMailer &AMailer, const QString &ATask, TMailData &AMailDat, int &AMode) {
  TMailDialog dlg;
  dlg.Init(SettingsFileName);
  return dlg.Execute(AMailer, ATask, AMailDat, AMode);
}

// For callers without a mailer: a local one serves the test mail. Execute works on an int, so the
// mode passes through a copy, and AMode is assigned only after OK.
bool EditMailSettings(const QString &ATask, TMailData &AMailDat, TMailMode &AMode) {
  TSmtpMailer mailer;
  int mode = AMode;
  if (!EditMailSettings(mailer, ATask, AMailDat, mode)) return false;
  AMode = TMailMode(mode);
  return true;
}
