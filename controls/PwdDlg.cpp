/*
 * Asks for a password, or for a user name with its password, in modal dialogs and clears the
 * entered characters from edits, strings and the clipboard afterwards. The free functions at the
 * end build a dialog, run it once and destroy it. Each Execute overload of the password dialog
 * ends in Run, which fills the controls, blocks in exec and hands the entry out on mrOk only. Both
 * dialogs prepare their edit with SetupPasswordEdit and empty it before a run, after it and in the
 * destructor. The logon dialog shares the global LogonDialog with QueryLogon and may keep a name
 * history in an ini section.
 */
#include "PwdDlg.h"

#include "BackupConsts.h"
#include "DialogParts.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "ListUtilsUi.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <string.h>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

// --- Password hygiene --------------------------------------------------------

void WipePassword(QString &Pwd) {
  // A QString holds 16-bit units, so 8 characters mean 16 bytes to overwrite. The isDetached test
  // has to come before data(): on a shared string data() makes a private copy, and the zeros would
  // land there while the other holders keep the password. Unlike a plain memset before a release,
  // explicit_bzero is not optimised away.
  if (!Pwd.isEmpty() && Pwd.isDetached()) explicit_bzero(Pwd.data(), size_t(Pwd.size()) * 2);
  Pwd = QString();
}

void WipePassword(QByteArray &Pwd) {
  // One element is one byte here, so size() needs no factor.
  if (!Pwd.isEmpty() && Pwd.isDetached()) explicit_bzero(Pwd.data(), size_t(Pwd.size()));
  Pwd = QByteArray();
}

// Removes fragments too: with the password "secret", a copied "cre" is cleared. The comparison
// respects case, so "CRE" would stay.
void ForgetPasswordInClipboard(const QString &Pwd) {
  if (Pwd.isEmpty()) return;
  QClipboard *cb = QGuiApplication::clipboard();
  if (!cb) return;
  // Only what this program put there: a password the user copied from
  // elsewhere is his to keep.
  if (cb->ownsClipboard()) {
    const QString t = cb->text(QClipboard::Clipboard);
    // Every string contains the empty one, so without the isEmpty test a clipboard holding no
    // text, such as an image, would be cleared as well.
    if (!t.isEmpty() && Pwd.contains(t)) cb->clear(QClipboard::Clipboard);
  }
  // The selection (marked text on X11) is a separate buffer with its own owner, so it is checked
  // independently of the clipboard.
  if (cb->supportsSelection() && cb->ownsSelection()) {
    const QString t = cb->text(QClipboard::Selection);
    if (!t.isEmpty() && Pwd.contains(t)) cb->clear(QClipboard::Selection);
  }
}

namespace {

// Refuses copy and cut of a password edit, also while it shows its text.
class TPasswordEditGuard : public QObject {
 public:
  // The edit is the parent, so the filter is destroyed with it and FEdit stays valid as long as
  // the filter lives.
  explicit TPasswordEditGuard(QLineEdit *Edit) : QObject(Edit), FEdit(Edit) {}

  bool eventFilter(QObject *o, QEvent *e) override {
    // Qt sends ShortcutOverride before the key press. Accepting it keeps a window shortcut on the
    // same keys from firing; the KeyPress that follows instead is then eaten here too.
    if (o == FEdit && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
      auto *k = static_cast<QKeyEvent *>(e);
      if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut)) {
        e->accept();
        return true;  // eaten: nothing reaches the clipboard
      }
    }
    return false;
  }

 private:
  QLineEdit *FEdit;
};

}  // namespace

// Call this once per edit: each further call would add another filter and another menu handler, so
// a right click would open two menus.
void SetupPasswordEdit(QLineEdit *Edit) {
  Edit->setEchoMode(QLineEdit::Password);
  Edit->setDragEnabled(false);
  Edit->installEventFilter(new TPasswordEditGuard(Edit));
  Edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Edit, &QWidget::customContextMenuRequested, Edit, [Edit](const QPoint &p) {
    QMenu *m = Edit->createStandardContextMenu();
    for (QAction *a : m->actions()) {
      // The object names of Qt's standard actions do not change with the language, unlike their
      // captions.
      const QString n = a->objectName();
      if (n == QLatin1String("edit-copy") || n == QLatin1String("edit-cut")) a->setVisible(false);
    }
    // The menu belongs to the caller and popup returns at once, so the menu has to delete itself
    // when it closes.
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(Edit->mapToGlobal(p));
  });
}

void ClearPasswordEdit(QLineEdit *Edit) {
  // The text must be read before it is emptied, or there would be nothing left to compare with the
  // clipboard.
  ForgetPasswordInClipboard(Edit->text());
  // setText (unlike clear) also empties the undo history.
  Edit->setText(QString());
}

// F11 counts as handled even when nothing has the focus or no hint is found, so the key goes no
// further. Key and Form may be null.
bool ShowPasswordHint(QWidget *Form, QKeyEvent *Key) {
  if (!Key || Key->key() != Qt::Key_F11) return false;
  QWidget *w = Form ? Form->focusWidget() : nullptr;
  if (!w) return true;
  QString hint;
  if (auto *ed = qobject_cast<QLineEdit *>(w)) hint = ed->placeholderText();
  if (hint.isEmpty()) hint = w->toolTip();
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}

namespace {

// The values are positions in the name list of makeGlyphs: glSkip is 2 and so picks "b-right".
// Change both together.
enum Glyph { glOk, glCancel, glSkip, glPaste };

TSvgIconList *makeGlyphs(QObject *owner) {
  auto *l = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"),
                              QStringLiteral("b-right"), QStringLiteral("placeholder")},
                             16, owner);
  LoadSvgIcons(QStringLiteral("dialogs"), {l});
  return l;
}

}  // namespace

// --- TPasswordDialog ---------------------------------------------------------

TPasswordDialog::TPasswordDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("PasswordDialog"));
  setWindowTitle(DT_("Dialog"));
  // The buttons below take this list as an argument, so it has to exist before the first of them
  // is made.
  imlGlyphs = makeGlyphs(this);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  auto *top = new QVBoxLayout(pnTop);
  top->setContentsMargins(10, 2, 10, 2);
  lblPrompt = new QLabel(pnTop);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  // Plain text keeps a "<" in a file name from being read as markup.
  lblPrompt->setTextFormat(Qt::PlainText);
  // A label takes no focus by default. With this policy it can be reached by Tab, ahead of the
  // edit.
  lblPrompt->setFocusPolicy(Qt::StrongFocus);
  lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  top->addWidget(lblPrompt);
  main->addWidget(pnTop);

  pnInput = new QWidget(this);
  pnInput->setObjectName(QStringLiteral("pnInput"));
  auto *input = new QHBoxLayout(pnInput);
  input->setContentsMargins(10, 5, 10, 5);
  Label1 = new QLabel(DT_("Password:"), pnInput);
  Label1->setObjectName(QStringLiteral("Label1"));
  edtPwd = new QLineEdit(pnInput);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  SetupPasswordEdit(edtPwd);
  edtPwd->setToolTip(DT_("Password"));
  edtPwd->setPlaceholderText(DT_("Password"));
  edtPwd->setMinimumWidth(200);
  Label1->setBuddy(edtPwd);
  bbPaste = new IconButton(pnInput);
  bbPaste->setObjectName(QStringLiteral("bbPaste"));
  bbPaste->SetImages(imlGlyphs);
  bbPaste->SetImageIndex(glPaste);
  bbPaste->setToolTip(DT_("Paste from clipboard"));
  bbPaste->setFocusPolicy(Qt::TabFocus);
  connect(bbPaste, &QPushButton::clicked, this, &TPasswordDialog::bbPasteClick);
  input->addWidget(Label1);
  input->addWidget(edtPwd, 1);
  input->addWidget(bbPaste);
  main->addWidget(pnInput);

  gbEncrypt = new QGroupBox(DT_("AES encryption depth:"), this);
  gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
  auto *enc = new QHBoxLayout(gbEncrypt);
  rbEnc128 = new QRadioButton(DT_("128 bit"), gbEncrypt);
  rbEnc128->setObjectName(QStringLiteral("rbEnc128"));
  rbEnc256 = new QRadioButton(DT_("256 bit"), gbEncrypt);
  rbEnc256->setObjectName(QStringLiteral("rbEnc256"));
  rbEncAuto = new QRadioButton(DT_("Automatic"), gbEncrypt);
  rbEncAuto->setObjectName(QStringLiteral("rbEncAuto"));
  enc->addWidget(rbEnc128);
  enc->addWidget(rbEnc256);
  enc->addWidget(rbEncAuto);
  auto *encWrap = new QHBoxLayout;
  encWrap->setContentsMargins(10, 0, 10, 0);
  encWrap->addWidget(gbEncrypt);
  main->addLayout(encWrap);

  pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  auto *bottom = new QHBoxLayout(pnBottom);
  bottom->setContentsMargins(10, 8, 10, 8);
  btnSkip = NewDialogButton(pnBottom, "btnSkip", DT_("Skip"), imlGlyphs, glSkip, mrYes);
  CancelBtn = NewDialogButton(pnBottom, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  OKBtn = NewDialogButton(pnBottom, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addStretch(1);
  bottom->addWidget(btnSkip);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OKBtn);
  main->addWidget(pnBottom);

  Hgt = gbEncrypt->sizeHint().height();
  setTabOrder(lblPrompt, edtPwd);
  setTabOrder(edtPwd, bbPaste);
}

// The edit is a child widget and is destroyed only after this body, so it can still be cleared
// here.
TPasswordDialog::~TPasswordDialog() { ClearPasswordEdit(edtPwd); }

// Common path of all overloads. Pwd and EncMode are written only after mrOk, and EncMode only if
// Enc is set, so a cancelled or skipped run leaves the caller's values as they were.
int TPasswordDialog::Run(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                         bool Enc, QString &Pwd, int &EncMode) {
  setWindowTitle(Title);
  // The prompt is as wide as its widest line and as high as its lines.
  const int m = 2;
  const QFontMetrics fm(lblPrompt->font());
  const int lines = TextLineCount(Prompt);
  lblPrompt->setText(QString(Prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  lblPrompt->setMinimumWidth(MaxLineWidth(Prompt, fm));
  // Each line gets the font height plus m, with m more above and below: 3 lines of a 15 pixel font
  // give 3 * (15 + 2) + 4 = 55.
  lblPrompt->setFixedHeight(lines * (fm.height() + m) + 2 * m);
  pnTop->setVisible(!Prompt.isEmpty());
  ClearPasswordEdit(edtPwd);
  btnSkip->setVisible(Skip);
  gbEncrypt->setVisible(Enc);
  // Any value other than EncMode128 and EncMode256 selects Automatic. The buttons are set even
  // while their group is hidden.
  if (EncMode == EncMode128)
    rbEnc128->setChecked(true);
  else if (EncMode == EncMode256)
    rbEnc256->setChecked(true);
  else
    rbEncAuto->setChecked(true);
  // The size is computed after the optional parts are shown or hidden and before placing, so that
  // the form is placed with its final size.
  adjustSize();
  PlaceForm(this, APos);
  edtPwd->setFocus();
  const int r = exec();
  if (r == mrOk) {
    // The caller's old password is overwritten before the assignment drops it.
    WipePassword(Pwd);
    Pwd = edtPwd->text();
    if (Enc)
      EncMode = rbEnc128->isChecked()   ? EncMode128
                : rbEnc256->isChecked() ? EncMode256
                                        : EncModeAuto;
  }
  ClearPasswordEdit(edtPwd);
  return r;
}

int TPasswordDialog::Execute(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                             bool Enc, QString &Pwd, int &EncMode) {
  return Run(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

// Runs with a temporary QString and converts it on mrOk; the temporary is wiped whatever the
// result. One character may become several bytes: "é" yields two, so the length of Pwd can exceed
// the number of characters typed.
int TPasswordDialog::Execute(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                             bool, QByteArray &Pwd, int &EncMode) {
  QString s;
  const int r = Run(APos, Title, Prompt, Skip, false, s, EncMode);
  if (r == mrOk) {
    WipePassword(Pwd);
    Pwd = s.toUtf8();
  }
  WipePassword(s);
  return r;
}

int TPasswordDialog::Execute(QPoint APos, const QString &Title, const QString &Prompt,
                             QByteArray &Pwd) {
  // Only fills the parameter; with the key group hidden Run does not write it back.
  int mode = EncModeAuto;
  return Execute(APos, Title, Prompt, false, false, Pwd, mode);
}

int TPasswordDialog::Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd) {
  return Execute(QPoint(-1, -1), Title, Prompt, Pwd);
}

// paste inserts at the caret, so the edit is emptied first to make the pasted text replace the old
// entry instead of joining it.
void TPasswordDialog::bbPasteClick() {
  ClearPasswordEdit(edtPwd);
  edtPwd->paste();
  edtPwd->setFocus();
}

bool TPasswordDialog::ShowHintKey(QKeyEvent *e) { return ShowPasswordHint(this, e); }

// The dialog lives on the stack for one run, and its destructor clears the edit once more on
// return.
int QueryPasswordEx(QPoint APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                    QString &Pwd, int &EncMode) {
  TPasswordDialog dlg;
  return dlg.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

// Enc is passed on, but the byte overload of Execute ignores it, so the key group stays hidden and
// EncMode keeps its value.
int QueryAnsiPasswordEx(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                        bool Enc, QByteArray &Pwd, int &EncMode) {
  TPasswordDialog dlg;
  return dlg.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

int QueryAnsiPasswordAt(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                        QByteArray &Pwd) {
  int mode = EncModeAuto;
  return QueryAnsiPasswordEx(APos, Title, Prompt, Skip, false, Pwd, mode);
}

int QueryAnsiPassword(const QString &Title, const QString &Prompt, bool Skip, QByteArray &Pwd) {
  return QueryAnsiPasswordAt(QPoint(-1, -1), Title, Prompt, Skip, Pwd);
}

// False means that Pwd was not touched. An accepted empty entry returns true, so callers must
// check for an empty password themselves.
bool InputPasswordAt(QPoint APos, const QString &Title, const QString &Prompt, QString &Pwd) {
  int mode = EncModeAuto;
  return QueryPasswordEx(APos, Title, Prompt, false, false, Pwd, mode) == mrOk;
}

bool InputAnsiPasswordAt(QPoint APos, const QString &Title, const QString &Prompt,
                         QByteArray &Pwd) {
  return QueryAnsiPasswordAt(APos, Title, Prompt, false, Pwd) == mrOk;
}

// --- TLogonDialog ------------------------------------------------------------

TLogonDialog *LogonDialog = nullptr;

TLogonDialog::TLogonDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("LogonDialog"));
  setWindowTitle(DT_("Connect to"));
  imlGlyphs = makeGlyphs(this);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  Label1 = new QLabel(DT_("User name:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  cbName = new QComboBox(this);
  cbName->setObjectName(QStringLiteral("cbName"));
  cbName->setToolTip(DT_("User name"));
  cbName->setMaxVisibleItems(10);
  cbName->setMinimumWidth(250);
  SetComboBoxStyle(cbName, TComboBoxStyle::csSimple);
  Label1->setBuddy(cbName);
  laHint = new QLabel(this);
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setTextFormat(Qt::PlainText);
  laHint->setWordWrap(true);
  PwdLabel = new QLabel(DT_("Password:"), this);
  PwdLabel->setObjectName(QStringLiteral("PwdLabel"));
  PwdEdit = new QLineEdit(this);
  PwdEdit->setObjectName(QStringLiteral("PwdEdit"));
  SetupPasswordEdit(PwdEdit);
  PwdLabel->setBuddy(PwdEdit);
  main->addWidget(Label1);
  main->addWidget(cbName);
  main->addWidget(laHint);
  main->addWidget(PwdLabel);
  main->addWidget(PwdEdit);

  auto *bottom = new QHBoxLayout;
  OKBtn = NewDialogButton(this, "OKBtn", DT_("Logon"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  SkipBtn = NewDialogButton(this, "SkipBtn", DT_("&Skip"), imlGlyphs, glSkip, mrIgnore);
  // Skip, not Cancel, is marked as the cancel button here, so the key for cancelling gives
  // mrIgnore while Skip is shown.
  SkipBtn->SetCancel(true);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(SkipBtn);
  main->addSpacing(5);
  main->addLayout(bottom);

  SetTextTabStops(this, ScreenReaderActive);
}

// The history is saved on every way out, also after a cancelled run, provided both names are set.
// Exceptions are caught because one leaving a destructor would end the program.
TLogonDialog::~TLogonDialog() {
  ClearPasswordEdit(PwdEdit);
  if (!FIniName.isEmpty() && !FSection.isEmpty()) {
    try {
      SaveHistoryCombo(FIniName, FSection, true, cbName, -1, false);
    } catch (...) {
      // A history that cannot be written is not worth an error at closing.
    }
  }
  // Only the registered dialog resets the global; a second instance leaves it alone.
  if (LogonDialog == this) LogonDialog = nullptr;
}

void TLogonDialog::LoadFromIni(const QString &IniName, const QString &IniSection) {
  // Stored before the check, so a call with an empty name also switches off the saving in the
  // destructor.
  FIniName = IniName;
  FSection = IniSection;
  if (IniName.isEmpty() || IniSection.isEmpty()) return;
  try {
    LoadHistoryCombo(IniName, IniSection, cbName, -1, false);
  } catch (...) {
    // An unreadable history leaves the list empty.
  }
}

// User is offered as the initial name. Only mrOk changes User, Pwd and the history.
int TLogonDialog::Execute(const QString &Title, const QString &Hint, bool ShowSkip, QString &User,
                          QString &Pwd) {
  setWindowTitle(Title);
  laHint->setText(Hint);
  laHint->setVisible(!Hint.isEmpty());
  cbName->setEditText(User);
  ClearPasswordEdit(PwdEdit);
  SkipBtn->setVisible(ShowSkip);
  adjustSize();
  PlaceForm(this, QPoint(-1, -1));
  const int r = exec();
  if (r == mrOk) {
    User = cbName->currentText();
    WipePassword(Pwd);
    Pwd = PwdEdit->text();
    AddToHistoryCombo(cbName, User);
  }
  ClearPasswordEdit(PwdEdit);
  return r;
}

bool TLogonDialog::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  QWidget *w = focusWidget();
  QString hint = w ? w->toolTip() : QString();
  // The password edit is given no tool tip in the constructor, so the caption of its label stands
  // in.
  if (hint.isEmpty() && w == PwdEdit) hint = PwdLabel->text();
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}

void TLogonDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  raise();
  activateWindow();
  // With a name already filled in, the user can type the password at once.
  if (cbName->currentText().isEmpty())
    cbName->setFocus();
  else
    PwdEdit->setFocus();
}

int QueryLogon(const QString &Title, const QString &Hint, bool ShowSkip, QString &User,
               QString &Pwd) {
  if (!LogonDialog) LogonDialog = new TLogonDialog;
  // Takes ownership of a dialog that already exists, so one prepared with LoadFromIni serves a
  // single call and must have been created with new. The next call starts with a fresh dialog that
  // has no history.
  const std::unique_ptr<TLogonDialog> dialog(LogonDialog);  // its destructor clears LogonDialog
  return dialog->Execute(Title, Hint, ShowSkip, User, Pwd);
}
