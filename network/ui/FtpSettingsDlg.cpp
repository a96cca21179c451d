/*
 * Edits the settings of an FTP connection on three stacked pages and, in ConnectFtp, opens a
 * connection from such settings. Init loads the history lists; Execute then copies the parameters
 * into the controls, runs the dialog and lets StoreTo read them back after OK. The password and
 * the proxy parameters live in FtpPwd and FProxyPar, while the controls show just a mask and a
 * server text. btnDirClick uses the same StoreTo to try unsaved settings in the directory dialog.
 * ConnectFtp needs no dialog instance: it works on its own copy of the parameters, asks for
 * missing passwords and hands out a client only after it has connected.
 */
#include "FtpSettingsDlg.h"

#include "BackupConsts.h"
#include "ConfirmCertDlg.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FtpDirDlg.h"
#include "FtpProxyDlg.h"
#include "FtpUtils.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "NetworkDialogParts.h"
#include "NewPwdDlg.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Indexes into the icon names given to imlGlyphs, in the same order: glDirSel is 4 and takes the
// fifth name, "dir-sel". A new glyph has to go into both lists at the same place.
enum Glyph {
  glOk,
  glCancel,
  glPassword,
  glPlaceholder,
  glDirSel,
  glGear,
  glCertificate,
  glBack,
  glPaste
};

// The sections of the ini file that hold the three history lists. With a changed name the entries
// saved so far would no longer be found.
const char *const ServerSection = "FtpServer";
const char *const UserSection = "Usernames";
const char *const DirSection = "FtpDirs";

THistoryCombo *NewHistoryBox(QWidget *Parent, const char *Name) {
  auto *box = new THistoryCombo(Parent);
  box->setObjectName(QLatin1String(Name));
  box->SetMaxItems(15);
  AttachHistoryMenu(box);
  return box;
}

QSpinBox *NewNumberBox(QWidget *Parent, const char *Name, int Min, int Max) {
  auto *box = new QSpinBox(Parent);
  box->setObjectName(QLatin1String(Name));
  box->setRange(Min, Max);
  return box;
}

QCheckBox *NewCheck(QWidget *Parent, const char *Name, const QString &Caption) {
  auto *box = new QCheckBox(Caption, Parent);
  box->setObjectName(QLatin1String(Name));
  return box;
}

IconButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption,
                      TSvgIconList *Glyphs, int Glyph, const QString &Hint = QString()) {
  IconButton *b = NewDialogButton(Parent, Name, Caption, Glyphs, Glyph, 0);
  // A button with only an icon has no caption to make room for, so it may shrink.
  if (Caption.isEmpty()) b->setMinimumWidth(0);
  if (!Hint.isEmpty()) b->setToolTip(Hint);
  return b;
}

// Seconds shown for a time-out of milliseconds.
int Seconds(int Ms) { return std::clamp(Ms / 1000, 1, 600); }

QString FtpLogName(bool Write) {
  // An empty name means no log; the directory dialog switches its log file off for it.
  return Write ? GetLogDir() + QStringLiteral("CvFtp.log") : QString();
}

}  // namespace

TFtpDialog::TFtpDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FtpDialog"));
  setWindowTitle(_("FTP connection settings"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("password"),
       QStringLiteral("placeholder"), QStringLiteral("dir-sel"), QStringLiteral("gear-blue"),
       QStringLiteral("link"), QStringLiteral("goto-prev-sect"), QStringLiteral("copy")},
      16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  // The pages are addressed by plain indexes: 0 general, 1 advanced, 2 certificate. The page
  // buttons, done and the APage of Execute rely on the pages being added in this order.
  pcSettings = new QStackedWidget(this);
  pcSettings->setObjectName(QStringLiteral("pcSettings"));
  main->addWidget(pcSettings, 1);

  // ---- page 0: general
  auto *general = new QWidget;
  general->setObjectName(QStringLiteral("General"));
  auto *gl = new QGridLayout(general);
  edServer = NewHistoryBox(general, "edServer");
  edtPort = NewNumberBox(general, "edtPort", 0, 65535);
  edtPort->setValue(21);
  gl->addWidget(new QLabel(_("Server name:")), 0, 0);
  gl->addWidget(edServer, 1, 0, 1, 3);
  gl->addWidget(new QLabel(_("Port:")), 0, 3);
  gl->addWidget(edtPort, 1, 3);
  edUsername = NewHistoryBox(general, "edUsername");
  edtFtpPwd = new QLineEdit(general);
  edtFtpPwd->setObjectName(QStringLiteral("edtFtpPwd"));
  // Shows only a mask of FtpPwd. Text typed here would never reach the password, so it is changed
  // through bbPassword.
  edtFtpPwd->setReadOnly(true);
  bbPassword =
      NewButton(general, "bbPassword", QString(), imlGlyphs, glPassword, _("Specify password"));
  gl->addWidget(new QLabel(_("User name: ")), 2, 0);
  gl->addWidget(edUsername, 3, 0);
  gl->addWidget(new QLabel(_("Password:")), 2, 1);
  gl->addWidget(edtFtpPwd, 3, 1, 1, 2);
  gl->addWidget(bbPassword, 3, 3, Qt::AlignLeft);
  edDir = NewHistoryBox(general, "edDir");
  btnPhDir =
      NewButton(general, "btnPhDir", QString(), imlGlyphs, glPlaceholder, _("Insert placeholder"));
  btnDir =
      NewButton(general, "btnDir", QString(), imlGlyphs, glDirSel, _("Select remote directory"));
  gl->addWidget(new QLabel(_("Remote directory:")), 4, 0);
  auto *dirRow = new QHBoxLayout;
  dirRow->addWidget(edDir, 1);
  dirRow->addSpacing(7);
  dirRow->addWidget(btnPhDir);
  dirRow->addWidget(btnDir);
  gl->addLayout(dirRow, 5, 0, 1, 4);

  auto *gbSecure = new QGroupBox(_("Use secure data connection"), general);
  gbSecure->setObjectName(QStringLiteral("gbSecure"));
  auto *sl = new QHBoxLayout(gbSecure);
  // The index in this box is used as the security mode itself by cbSecureChange, StoreTo and
  // Execute, so its entries must follow the numbers of the modes.
  cbSecure = NewSecurityModeBox(gbSecure, "cbSecure");
  btnSecurity = NewButton(gbSecure, "btnSecurity", QString(), imlGlyphs, glCertificate,
                          _("Server certificate verification"));
  sl->addWidget(cbSecure, 1);
  sl->addWidget(btnSecurity);
  gl->addWidget(gbSecure, 6, 0, 1, 4);

  pcOptions = new QTabWidget(general);
  pcOptions->setObjectName(QStringLiteral("pcOptions"));
  auto *tabOptions = new QWidget;
  auto *ol = new QVBoxLayout(tabOptions);
  cbPassive = NewCheck(tabOptions, "cbPassive", _("Use passive mode"));
  cbUseIPv6 = NewCheck(tabOptions, "cbUseIPv6", _("Use IPv6"));
  cbUtf8 = NewCheck(tabOptions, "cbUtf8", _("Force UTF-8 encoding"));
  for (QWidget *w : {cbPassive, cbUseIPv6, cbUtf8}) ol->addWidget(w);
  ol->addStretch(1);
  pcOptions->addTab(tabOptions, _("Options"));
  auto *tabMore = new QWidget;
  auto *ml = new QVBoxLayout(tabMore);
  cbUseHost = NewCheck(tabMore, "cbUseHost", _("Use HOST command"));
  cbOpts = NewCheck(tabMore, "cbOpts", _("Send OPTS command for UTF-8"));
  cbExtensions = NewCheck(tabMore, "cbExtensions", _("Force EPRT/EPSV for IPv6"));
  for (QWidget *w : {cbUseHost, cbOpts, cbExtensions}) ml->addWidget(w);
  ml->addStretch(1);
  pcOptions->addTab(tabMore, _("More options"));
  auto *tabZone = new QWidget;
  auto *zl = new QHBoxLayout(tabZone);
  cbOffset = NewCheck(tabZone, "cbOffset", _("Add offset to timestamps"));
  // Whole hours, while the parameters hold minutes: 2 is stored as 120.
  edOffset = NewNumberBox(tabZone, "edOffset", -12, 12);
  laOffset = new QLabel(_("hour(s)"), tabZone);
  zl->addWidget(cbOffset);
  zl->addWidget(edOffset);
  zl->addWidget(laOffset);
  zl->addStretch(1);
  pcOptions->addTab(tabZone, _("Time zone"));
  gl->addWidget(pcOptions, 7, 0, 1, 4);
  btnAdvanced = NewButton(general, "btnAdvanced", _("Advanced settings"), imlGlyphs, glGear);
  gl->addWidget(btnAdvanced, 8, 0, 1, 4, Qt::AlignLeft);
  gl->setColumnStretch(0, 1);
  gl->setColumnStretch(1, 1);
  pcSettings->addWidget(general);

  // ---- page 1: advanced
  auto *advanced = new QWidget;
  advanced->setObjectName(QStringLiteral("Advanced"));
  auto *al = new QVBoxLayout(advanced);
  auto *gbNames = new QGroupBox(_("Filenames"), advanced);
  auto *nl = new QGridLayout(gbNames);
  cbQuotes = NewCheck(gbNames, "cbQuotes", _("Allow filenames to be enclosed in quotes"));
  edInvalid = new QLineEdit(gbNames);
  edInvalid->setObjectName(QStringLiteral("edInvalid"));
  laCase = new QLabel(_("Change to"), gbNames);
  cbLower = NewCheck(gbNames, "cbLower", _("lower case"));
  cbUpper = NewCheck(gbNames, "cbUpper", _("UPPER CASE"));
  nl->addWidget(cbQuotes, 0, 0, 1, 3);
  nl->addWidget(new QLabel(_("Use encoding for these characters:")), 1, 0, 1, 3);
  nl->addWidget(edInvalid, 2, 0, 1, 3);
  nl->addWidget(laCase, 3, 0);
  nl->addWidget(cbLower, 3, 1);
  nl->addWidget(cbUpper, 3, 2);
  al->addWidget(gbNames);
  auto *tl = new QGridLayout;
  reConnTimeout = NewNumberBox(advanced, "reConnTimeout", 1, 600);
  reConnect = NewNumberBox(advanced, "reConnect", 1, 10);
  reRespTimeout = NewNumberBox(advanced, "reRespTimeout", 1, 600);
  tl->addWidget(new QLabel(_("Maximum waiting time to establish the connection:")), 0, 0);
  tl->addWidget(reConnTimeout, 0, 1);
  tl->addWidget(new QLabel(_("Maximum number of attempts to connect to server:")), 1, 0);
  tl->addWidget(reConnect, 1, 1);
  tl->addWidget(new QLabel(_("Maximum waiting time for server response:")), 2, 0);
  tl->addWidget(reRespTimeout, 2, 1);
  al->addLayout(tl);
  cbAlive = NewCheck(advanced, "cbAlive", _("Send keep-alive command during data transfer"));
  al->addWidget(cbAlive);
  auto *pl = new QHBoxLayout;
  cbProxy = NewCheck(advanced, "cbProxy", _("Use Proxy-Server"));
  edProxy = new QLineEdit(advanced);
  edProxy->setObjectName(QStringLiteral("edProxy"));
  edProxy->setReadOnly(true);
  btProxy = NewButton(advanced, "btProxy", _("Proxy settings"), imlGlyphs, glGear);
  pl->addWidget(cbProxy);
  pl->addWidget(edProxy, 1);
  pl->addWidget(btProxy);
  al->addLayout(pl);
  al->addStretch(1);
  btnGeneral1 = NewButton(advanced, "btnGeneral1", _("General settings"), imlGlyphs, glBack);
  al->addWidget(btnGeneral1, 0, Qt::AlignLeft);
  pcSettings->addWidget(advanced);

  // ---- page 2: certificate
  auto *certificate = new QWidget;
  certificate->setObjectName(QStringLiteral("tsCertificate"));
  auto *cl = new QVBoxLayout(certificate);
  auto *gbIntegrity = new QGroupBox(_("Server integrity"), certificate);
  auto *il = new QGridLayout(gbIntegrity);
  cbCertVerify = NewCheck(gbIntegrity, "cbCertVerify", _("Verify server certificate"));
  rbConfirm = new QRadioButton(_("Interactively by user"), gbIntegrity);
  rbConfirm->setObjectName(QStringLiteral("rbConfirm"));
  rbCompare = new QRadioButton(_("Automatic comparison of fingerprints"), gbIntegrity);
  rbCompare->setObjectName(QStringLiteral("rbCompare"));
  // The pin is the SHA-256 fingerprint: MD5 no longer tells a certificate
  // from a forged one.
  auto *laFingerprint = new QLabel(_("SHA-256 fingerprint"), gbIntegrity);
  edFingerprint = new QLineEdit(gbIntegrity);
  edFingerprint->setObjectName(QStringLiteral("edFingerprint"));
  laFingerprint->setBuddy(edFingerprint);
  btnGetFp = NewButton(gbIntegrity, "btnGetFp", QString(), imlGlyphs, glPaste,
                       _("Paste fingerprint from clipboard"));
  il->addWidget(cbCertVerify, 0, 0, 1, 2);
  il->addWidget(rbConfirm, 1, 0, 1, 2);
  il->addWidget(rbCompare, 2, 0, 1, 2);
  il->addWidget(laFingerprint, 3, 0, 1, 2);
  il->addWidget(edFingerprint, 4, 0);
  il->addWidget(btnGetFp, 4, 1);
  cl->addWidget(gbIntegrity);
  cl->addStretch(1);
  btnGeneral2 = NewButton(certificate, "btnGeneral2", _("General settings"), imlGlyphs, glBack);
  cl->addWidget(btnGeneral2, 0, Qt::AlignLeft);
  pcSettings->addWidget(certificate);

  // Placed below the stack and not on one of its pages, so it stays visible on all three.
  cbFtpLog = NewCheck(this, "cbFtpLog", _("Write communication log to file"));
  cbFtpLog->setToolTip(_("This option is only for debugging purposes"));
  main->addWidget(cbFtpLog);
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);

  // ---- handlers
  connect(edtPort, &QSpinBox::valueChanged, this, [this](int Value) {
    if (Value == 0) edtPort->setValue(21);
  });
  connect(cbSecure, &QComboBox::currentIndexChanged, this, [this] { cbSecureChange(); });
  connect(cbCertVerify, &QCheckBox::toggled, this, [this] { UpdateCertControls(); });
  connect(rbCompare, &QRadioButton::toggled, this, [this] { UpdateCertControls(); });
  // setChecked does not emit clicked, so loading the settings in Execute does not run
  // cbOffsetClick, which would put in the local offset.
  connect(cbOffset, &QCheckBox::clicked, this, [this] { cbOffsetClick(); });
  // The two case boxes exclude each other but, unlike radio buttons, may both be off. Unticking
  // the other box calls its handler with false, which does nothing, so the two do not call each
  // other in a circle.
  connect(cbLower, &QCheckBox::toggled, this, [this](bool On) {
    if (On) cbUpper->setChecked(false);
  });
  connect(cbUpper, &QCheckBox::toggled, this, [this](bool On) {
    if (On) cbLower->setChecked(false);
  });
  // With clicked, ShowProxy can set the box by setChecked without opening the proxy dialog.
  connect(cbProxy, &QCheckBox::clicked, this, [this] { ProxyBoxClick(); });
  connect(btProxy, &QPushButton::clicked, this, [this] { btProxyClick(); });
  connect(bbPassword, &QPushButton::clicked, this, [this] { bbPasswordClick(); });
  connect(btnPhDir, &QPushButton::clicked, this, [this] { btnPhDirClick(); });
  connect(btnDir, &QPushButton::clicked, this, [this] { btnDirClick(); });
  connect(btnGetFp, &QPushButton::clicked, this, [this] { btnGetFpClick(); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { pcSettings->setCurrentIndex(1); });
  connect(btnSecurity, &QPushButton::clicked, this, [this] { pcSettings->setCurrentIndex(2); });
  for (IconButton *b : {btnGeneral1, btnGeneral2})
    connect(b, &QPushButton::clicked, this, [this] { pcSettings->setCurrentIndex(0); });
}

TFtpDialog::~TFtpDialog() { WipePassword(FtpPwd); }

// Has to run before Execute, which fills an empty server or user name from the loaded lists. Does
// nothing when a file name is already set or when both names are empty.
void TFtpDialog::Init(const QString &AIniName) {
  if (!FIniName.isEmpty() || (AIniName.isEmpty() && ProgramIniName.isEmpty())) return;
  FIniName = AIniName;
  QString source;
  // The given file wins if it exists, else ProgramIniName supplies the first entries. If neither
  // exists, source stays empty.
  if (!AIniName.isEmpty() && QFileInfo::exists(AIniName))
    source = AIniName;
  else if (!ProgramIniName.isEmpty() && QFileInfo::exists(ProgramIniName))
    source = ProgramIniName;
  const std::pair<THistoryCombo *, const char *> boxes[] = {
      {edServer, ServerSection}, {edUsername, UserSection}, {edDir, DirSection}};
  for (const auto &[box, section] : boxes) {
    box->LoadFromIni(source, QLatin1String(section));
    // Written back into the settings file, also when they came from the
    // program folder's file.
    box->SetIniFileName(FIniName);
  }
}

// Choosing a mode also resets the port, even one typed by hand: to 21 without encryption and to
// 990, the usual port of implicit TLS. Other modes leave the port alone. Without encryption there
// is no server certificate to verify, so btnSecurity is then disabled.
void TFtpDialog::cbSecureChange() {
  fSecureMode = cbSecure->currentIndex();
  if (fSecureMode == fsmNone)
    edtPort->setValue(21);
  else if (fSecureMode == fsmImplicit)
    edtPort->setValue(990);
  btnSecurity->setEnabled(fSecureMode > fsmNone);
}

// The radio buttons depend on the verification, and the fingerprint with its paste button also on
// the comparison. Disabling does not clear anything: a fingerprint survives switching the check
// off and on, and StoreTo stores it in either state.
void TFtpDialog::UpdateCertControls() {
  const bool verify = cbCertVerify->isChecked();
  rbConfirm->setEnabled(verify);
  rbCompare->setEnabled(verify);
  const bool compare = verify && rbCompare->isChecked();
  edFingerprint->setEnabled(compare);
  btnGetFp->setEnabled(compare);
}

void TFtpDialog::cbOffsetClick() {
  const bool on = cbOffset->isChecked();
  edOffset->setEnabled(on);
  laOffset->setEnabled(on);
  // A click puts in the offset of this computer, 120 minutes giving 2, and replaces a value
  // entered before.
  edOffset->setValue(LocalUtcOffsetMinutes() / 60);
}

// Derives the controls from FProxyPar alone, with a text such as "proxy:2121" for server and port.
// The mode decides whether a proxy is in use, so a server name kept under fpcmNone is not shown.
void TFtpDialog::ShowProxy() {
  const bool on = FProxyPar.Mode != fpcmNone;
  cbProxy->setChecked(on);
  edProxy->setText(on && !FProxyPar.Server.isEmpty()
                       ? FProxyPar.Server + QLatin1Char(':') + QString::number(FProxyPar.Port)
                       : QString());
  edProxy->setEnabled(on);
  btProxy->setEnabled(on);
}

void TFtpDialog::ProxyBoxClick() {
  // Ticking the box opens the proxy dialog at once, and ShowProxy then sets the box by the
  // resulting mode. After Cancel the tick disappears if the mode is still fpcmNone, but stays if
  // FProxyPar kept a mode from before.
  if (isVisible() && cbProxy->isChecked()) {
    EditFtpProxy(FProxyPar, false);
    ShowProxy();
    return;
  }
  // Unchecked: the proxy is kept, but not used.
  edProxy->setEnabled(cbProxy->isChecked());
  btProxy->setEnabled(cbProxy->isChecked());
  if (!cbProxy->isChecked()) edProxy->clear();
}

void TFtpDialog::btProxyClick() {
  EditFtpProxy(FProxyPar, false);
  ShowProxy();
}

// The query starts empty and does not offer the old password. Cancel keeps the old one; after OK
// it is wiped before the new one takes its place. The local copy is wiped in both cases.
void TFtpDialog::bbPasswordClick() {
  QString pwd;
  if (GetSinglePasswordAt(TopLeftPos(bbPassword), windowTitle(), pwd)) {
    WipePassword(FtpPwd);
    FtpPwd = pwd;
    edtFtpPwd->setText(PasswordMask(FtpPwd));
  }
  WipePassword(pwd);
}

void TFtpDialog::btnPhDirClick() {
  const QString ph = ShowPlaceholderDialog(BottomRightPos(btnPhDir), ptTime, QString());
  // The placeholder is added at the end of the text, wherever the cursor stands.
  if (!ph.isEmpty()) edDir->setEditText(edDir->currentText() + ph);
}

void TFtpDialog::btnDirClick() {
  // A missing password is no obstacle here, because the directory dialog asks for it.
  if (edServer->currentText().trimmed().isEmpty() ||
      edUsername->currentText().trimmed().isEmpty()) {
    ShowErrorMsg(_("Please specify FTP server and username"));
    return;
  }
  // The settings as they stand in the controls go into a copy, so the caller's parameters stay
  // untouched if this dialog is cancelled later.
  TFtpParams params;
  StoreTo(params);
  QString dir;
  // Filled as soon as the connection stands and independent of ok: cancelling the choice of a
  // directory leaves edDir alone but still brings the accepted fingerprint.
  QString accepted;
  const bool ok = SelectFtpDirectory(params, DefaultCertInfos(), FtpLogName(cbFtpLog->isChecked()),
                                     dir, &accepted);
  WipePassword(params.Password);
  // A certificate the user accepted is pinned, so that runs without anybody
  // to ask know it.
  if (!accepted.isEmpty()) edFingerprint->setText(accepted);
  if (ok) edDir->setEditText(dir);
}

void TFtpDialog::btnGetFpClick() {
  edFingerprint->clear();
  edFingerprint->setText(QApplication::clipboard()->text().trimmed());
}

// The counterpart to the filling in Execute, with the units turned back: hours to minutes and
// seconds to milliseconds. A new setting needs a line in both. The caller has to wipe the password
// that it receives here.
void TFtpDialog::StoreTo(TFtpParams &AFtpPar) const {
  AFtpPar.Host = edServer->currentText().trimmed();
  AFtpPar.Port = edtPort->value();
  AFtpPar.Username = edUsername->currentText().trimmed();
  AFtpPar.Password = FtpPwd;
  AFtpPar.Directory = edDir->currentText().trimmed();
  // Server paths are joined with "/", so "a\b" is stored as "a/b".
  AFtpPar.Directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
  AFtpPar.SecureMode = cbSecure->currentIndex();
  AFtpPar.Passive = cbPassive->isChecked();
  AFtpPar.UseIPv6 = cbUseIPv6->isChecked();
  AFtpPar.ForceUtf8 = cbUtf8->isChecked();
  AFtpPar.UseHost = cbUseHost->isChecked();
  AFtpPar.UseOpts = cbOpts->isChecked();
  AFtpPar.UseExts = cbExtensions->isChecked();
  AFtpPar.UseTimeOffset = cbOffset->isChecked();
  AFtpPar.TimeOffset = edOffset->value() * 60;
  AFtpPar.WriteLog = cbFtpLog->isChecked();
  AFtpPar.Quotes = cbQuotes->isChecked();
  AFtpPar.InvalidChars = edInvalid->text();
  AFtpPar.ConnTimeout = reConnTimeout->value() * 1000;
  AFtpPar.ResponseTimeOut = reRespTimeout->value() * 1000;
  AFtpPar.ConnAttempts = reConnect->value();
  AFtpPar.KeepAlive = cbAlive->isChecked() ? 1 : 0;
  // Outside backup use Execute hides the case boxes, so their state must not count and tcNone is
  // stored.
  if (FBackup)
    AFtpPar.CaseMode = cbUpper->isChecked() ? tcUpper : cbLower->isChecked() ? tcLower : tcNone;
  else
    AFtpPar.CaseMode = tcNone;
  AFtpPar.Proxy = FProxyPar;
  // Only the stored copy is set to "none", with server, port and account kept. FProxyPar still has
  // its mode, so ticking the box again before the dialog closes brings the same method back.
  if (!cbProxy->isChecked()) AFtpPar.Proxy.Mode = fpcmNone;
  // Two controls give three states: unticked is fcvNone, ticked with rbCompare is fcvPinned, and
  // ticked with rbConfirm is fcvConfirm. Execute splits the value again by the same rule.
  if (!cbCertVerify->isChecked())
    AFtpPar.CertVerify = fcvNone;
  else
    AFtpPar.CertVerify = rbCompare->isChecked() ? fcvPinned : fcvConfirm;
  AFtpPar.Fingerprint = edFingerprint->text().trimmed();
}

// AFtpPar is read before the dialog runs and written only after OK, so it is unchanged when the
// result is false. Backup shows the placeholder button and the case boxes.
bool TFtpDialog::Execute(TFtpParams &AFtpPar, bool Backup, int APage) {
  FBackup = Backup;
  pcSettings->setCurrentIndex(std::clamp(APage, 0, 2));
  pcOptions->setCurrentIndex(0);
  btnGeneral1->setEnabled(APage == pgGeneral);
  btnPhDir->setVisible(Backup);
  laCase->setVisible(Backup);
  cbLower->setVisible(Backup);
  cbUpper->setVisible(Backup);

  // An empty server or user name is replaced by the first entry of its history, if there is one.
  // The directory is not filled in this way, because done accepts an empty one.
  const auto fill = [](THistoryCombo *Box, const QString &Text) {
    Box->setEditText(
        Text.isEmpty() && Box->HistoryList()->Count() > 0 ? Box->HistoryList()->Strings(0) : Text);
  };
  fill(edServer, AFtpPar.Host);
  fill(edUsername, AFtpPar.Username);
  edDir->setEditText(AFtpPar.Directory);
  WipePassword(FtpPwd);
  FtpPwd = AFtpPar.Password;
  edtFtpPwd->setText(PasswordMask(FtpPwd));
  {
    // Keeps cbSecureChange from putting in a default port while the settings are loaded. Its other
    // effects, fSecureMode and the state of btnSecurity, are therefore repeated after this block.
    const QSignalBlocker block(cbSecure);
    cbSecure->setCurrentIndex(std::clamp(AFtpPar.SecureMode, 0, 3));
  }
  fSecureMode = cbSecure->currentIndex();
  btnSecurity->setEnabled(fSecureMode > fsmNone);
  edtPort->setValue(AFtpPar.Port);
  cbPassive->setChecked(AFtpPar.Passive);
  cbUseIPv6->setChecked(AFtpPar.UseIPv6);
  cbUtf8->setChecked(AFtpPar.ForceUtf8);
  cbUseHost->setChecked(AFtpPar.UseHost);
  cbOpts->setChecked(AFtpPar.UseOpts);
  cbExtensions->setChecked(AFtpPar.UseExts);
  cbOffset->setChecked(AFtpPar.UseTimeOffset);
  edOffset->setValue(AFtpPar.TimeOffset / 60);
  edOffset->setEnabled(AFtpPar.UseTimeOffset);
  laOffset->setEnabled(AFtpPar.UseTimeOffset);
  cbFtpLog->setChecked(AFtpPar.WriteLog);
  cbQuotes->setChecked(AFtpPar.Quotes);
  edInvalid->setText(AFtpPar.InvalidChars);
  cbLower->setChecked(AFtpPar.CaseMode == tcLower);
  cbUpper->setChecked(AFtpPar.CaseMode == tcUpper);
  reConnTimeout->setValue(Seconds(AFtpPar.ConnTimeout));
  reRespTimeout->setValue(Seconds(AFtpPar.ResponseTimeOut));
  reConnect->setValue(AFtpPar.ConnAttempts);
  cbAlive->setChecked(AFtpPar.KeepAlive > 0);
  FProxyPar = AFtpPar.Proxy;
  ShowProxy();
  cbCertVerify->setChecked(AFtpPar.CertVerify != fcvNone);
  rbCompare->setChecked(AFtpPar.CertVerify == fcvPinned);
  // Both buttons are set because Qt does not uncheck the checked button of an exclusive group by
  // setChecked(false); checking the other one does it. With fcvNone this one is preselected for
  // the moment the verification is switched on.
  rbConfirm->setChecked(AFtpPar.CertVerify != fcvPinned);
  edFingerprint->setText(AFtpPar.Fingerprint);
  // The toggled signals come only when a state really changes, so the enabling is brought into
  // line here in any case.
  UpdateCertControls();

  PlaceForm(this, QPoint(-1, -1));
  edServer->setFocus();
  const bool ok = exec() == mrOk;
  if (ok) {
    // The dialog has no controls for these two, so the caller's values are carried across StoreTo.
    const QString caption = AFtpPar.Caption;
    const qint32 keepAliveCmd = AFtpPar.KeepAliveCmd;
    StoreTo(AFtpPar);
    AFtpPar.Caption = caption;
    AFtpPar.KeepAliveCmd = keepAliveCmd;
  }
  // After OK the password is in AFtpPar, and after Cancel the caller still has its own, so the
  // dialog needs no copy any more.
  WipePassword(FtpPwd);
  edtFtpPwd->clear();
  return ok;
}

// Only OK is checked, the server first, and the first missing name keeps the dialog open. An empty
// password passes, because ConnectFtp asks for it when connecting.
void TFtpDialog::done(int r) {
  if (r == mrOk) {
    if (edServer->currentText().trimmed().isEmpty()) {
      ShowErrorMsg(_("Please specify an FTP server!"));
      // OK can be pressed on any page, but both names are on the general one; without the change
      // the focus would go to a hidden control.
      pcSettings->setCurrentIndex(0);
      edServer->setFocus();
      return;
    }
    if (edUsername->currentText().trimmed().isEmpty()) {
      ShowErrorMsg(_("Please specify a user name!"));
      pcSettings->setCurrentIndex(0);
      edUsername->setFocus();
      return;
    }
  }
  TModalForm::done(r);
}

void TFtpDialog::keyPressEvent(QKeyEvent *e) {
  // A key handled as a help key ends here and does not reach the base class.
  if (HandleHelpKeys(this, e, QStringLiteral("cv-task.html#ftp"))) return;
  TModalForm::keyPressEvent(e);
}

void TFtpDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  // Done at each showing, so the current tooltip setting of the program applies.
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
}

bool EditFtpSettings(TFtpParams &AFtpPar, bool Backup, int APage) {
  TFtpDialog dlg;
  dlg.Init(SettingsFileName);
  return dlg.Execute(AFtpPar, Backup, APage);
}

// ================================================================ ConnectFtp

namespace {

// Asks for a password that the settings lack; false when the user did not
// answer with OK.
bool AskPassword(const char *Format, const QString &Host, int Port, const QString &User,
                 QString &Password) {
  int mode = EncModeAuto;
  // Format arrives untranslated, marked by N_ at the call, and is translated before host, port and
  // user replace its %s, %u and %s.
  const QString prompt = SafeFormat(cvTranslate(Format), {Host, Port, User});
  return QueryPasswordEx(QPoint(-1, -1), _("FTP connection"), prompt, false, false, Password,
                         mode) == mrOk;
}

}  // namespace

// On true, FTP holds a connected client for which the remote directory was set. On false it is
// empty, because it is reset first and filled only at the very end. A typed password is not
// written back to Params.
bool ConnectFtp(QWidget *Owner, const TFtpParams &Params, std::unique_ptr<TExtFtp> &FTP) {
  Q_UNUSED(Owner);
  FTP.reset();
  TFtpParams params = Params;
  // Runs on each return below, also after a cancelled query or a failed connection, and wipes both
  // passwords of the local copy, typed ones included.
  const auto wipe = qScopeGuard([&params] {
    WipePassword(params.Password);
    WipePassword(params.Proxy.Password);
  });
  if (params.Host.isEmpty() || params.Username.isEmpty()) return false;
  auto ftp = std::make_unique<TExtFtp>(DefaultCertInfos());
  ftp->SetTempDir(CurrentTempDir.isEmpty() ? GetProgramTempDir() : CurrentTempDir);
  ftp->SetLogname(GetLogDir() + QStringLiteral("CvFtp.log"));
  ftp->SetParams(params);
  if (params.Password.isEmpty() &&
      !AskPassword(N_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                   params.Host, params.Port, params.Username, params.Password))
    return false;
  // The proxy password is asked for only when a proxy is in use. SetProxy comes after the query,
  // so that it receives the completed parameters.
  if (params.Proxy.Mode != fpcmNone) {
    if (params.Proxy.Password.isEmpty() &&
        !AskPassword(
            N_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
            params.Proxy.Server, params.Proxy.Port, params.Proxy.Username, params.Proxy.Password))
      return false;
    ftp->SetProxy(params.Proxy);
  }
  // SetParams ran before the query, so a password typed since then has to be handed over
  // separately.
  ftp->SetPassword(params.Password);
  ftp->OnConfirmCert = [](const TCerticateInfo &Info) { return ConfirmCertificate(Info); };
  // At least one attempt is made, even when the settings hold 0.
  if (!ftp->DoConnect(std::max(1, params.ConnAttempts), true)) return false;
  // A connection without its remote directory counts as a failure and is closed before the client
  // is destroyed.
  if (!ftp->SetRemoteDir(params.Directory)) {
    ftp->Disconnect();
    return false;
  }
  FTP = std::move(ftp);
  return true;
}
