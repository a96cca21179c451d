/*
 * Rates passwords, draws the rating as a coloured bar and runs two modal dialogs that ask for a
 * new password. In both, Execute prepares the edits and returns true only when done lets an OK
 * through; otherwise done reports the problem and the dialog stays open. The caller's password
 * changes only after OK, its old content going to WipePassword first, and the edits are cleared
 * after every run. The QByteArray versions work through a QString and convert as UTF-8. The free
 * functions use a new dialog for each call.
 */
#include "NewPwdDlg.h"

#include "BackupConsts.h"
#include "DialogParts.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

// --- Rating ------------------------------------------------------------------

namespace {

enum CharClass { ccUpper, ccLower, ccDigit, ccSymbol };

// Only ASCII letters and digits have classes of their own. Anything else is a symbol, also an
// accented letter such as "é", and a character outside the basic plane counts as two symbols
// because it takes two QChars.
CharClass classOf(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'A' && u <= u'Z') return ccUpper;
  if (u >= u'a' && u <= u'z') return ccLower;
  if (u >= u'0' && u <= u'9') return ccDigit;
  return ccSymbol;
}

// How many runs of three neighbours of Alphabet occur in Text, forwards or
// backwards (each run counted once).
int countSequences(const QString &Text, const QString &Alphabet) {
  int n = 0;
  // The window moves one character at a time, so "abcd" holds two runs, "abc" and "bcd". An
  // alphabet with fewer than three characters has none.
  for (qsizetype k = 0; k + 3 <= Alphabet.size(); ++k) {
    const QString fwd = Alphabet.mid(k, 3);
    QString back = fwd;
    std::reverse(back.begin(), back.end());
    if (Text.contains(fwd) || Text.contains(back)) ++n;
  }
  return n;
}

}  // namespace

// Adds points for length and variety, takes points away for repeats, neighbours of one class and
// alphabet runs, and bends the sum into a percentage from 0 to 99. Spaces are removed first and
// earn nothing.
int PasswordQuality(const QString &Pwd) {
  QString s = Pwd;
  s.remove(QLatin1Char(' '));
  const int len = int(s.size());
  int upper = 0, lower = 0, digits = 0, symbols = 0, middle = 0;
  int consecUpper = 0, consecLower = 0, consecDigits = 0;
  double repInc = 0;
  int repCount = 0;
  for (int i = 0; i < len; ++i) {
    const CharClass c = classOf(s[i]);
    switch (c) {
      case ccUpper: ++upper; break;
      case ccLower: ++lower; break;
      case ccDigit: ++digits; break;
      case ccSymbol: ++symbols; break;
    }
    // Digits and symbols count as "middle" when they are neither the first nor the last character.
    if ((c == ccDigit || c == ccSymbol) && i > 0 && i < len - 1) ++middle;
    // Counts neighbours of the same class, so a block of five digits gives 4. Symbols have no such
    // counter and are not penalised for standing together.
    if (i > 0 && classOf(s[i - 1]) == c) {
      if (c == ccUpper) ++consecUpper;
      if (c == ccLower) ++consecLower;
      if (c == ccDigit) ++consecDigits;
    }
    // Repeated characters weigh more the closer they stand.
    bool repeated = false;
    for (int j = 0; j < len; ++j)
      if (j != i && s[j] == s[i]) {
        repeated = true;
        repInc += std::abs(double(len) / double(j - i));
      }
    if (repeated) {
      ++repCount;
      const int unique = len - repCount;
      // The sum is divided and rounded up again at each repeated character, so the order of the
      // steps is part of the result. For "aab" the first "a" gives 3 / 2, rounded up to 2; the
      // second gives (2 + 3) / 1 = 5. When every character is repeated, unique reaches 0 and the
      // division is left out.
      repInc = unique ? std::ceil(repInc / unique) : std::ceil(repInc);
    }
  }
  // Lower case lets "aBc" count as a run as well.
  const QString low = s.toLower();
  const int seqLetters = countSequences(low, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  const int seqDigits = countSequences(low, QStringLiteral("0123456789"));
  const int seqSymbols = countSequences(low, QStringLiteral("!@#$%^&+-/*=?()[]{}~"));
  // Holds the whole length when there are only letters, else 0, and is subtracted below.
  // "password" starts with 32 points, loses 8 here, 2 for the double "s" and 14 for seven
  // lower-case neighbours, and ends with 8 points or 7%.
  const int lettersOnly = (upper + lower > 0 && digits == 0 && symbols == 0) ? len : 0;
  const int digitsOnly = (digits > 0 && upper + lower == 0 && symbols == 0) ? len : 0;
  const int requirements =
      int(len >= 8) + int(upper >= 1) + int(lower >= 1) + int(digits >= 1) + int(symbols >= 1);

  // Traced for "Abc12345": 32 for the length, 14 for one capital, 12 for two small letters, 20 for
  // five digits, 8 for four middle digits and 8 for four requirements make 94. Five neighbours of
  // one class cost 10 and the runs abc, 123, 234 and 345 cost 12, which leaves 72 points or 51%.
  qint64 score = 4 * len;
  // A class earns this bonus only when mixed with others; a password made of capitals alone gets
  // none.
  if (upper > 0 && upper < len) score += 2 * (len - upper);
  if (lower > 0 && lower < len) score += 2 * (len - lower);
  if (digits > 0 && digits < len) score += 4 * digits;
  score += 6 * symbols;
  if (!digitsOnly) score += 2 * middle;
  // Counts only when at least four of the five requirements are met.
  if (requirements > 3) score += 2 * requirements;
  score -= lettersOnly + digitsOnly + qint64(repInc);
  score -= 2 * (consecUpper + consecLower + consecDigits);
  score -= 3 * (seqLetters + seqDigits + seqSymbols);
  score = std::clamp<qint64>(score, 0, 500);
  // The curve rises fast and then flattens: 100 points give 63%, and the cap of 500 gives 99%. At
  // 0 points the division by 0.993 makes the value slightly negative, which is why the return line
  // guards against results below 0.
  const double q = std::nearbyint(100.0 * (1.0 - std::exp(-double(score) / 100.0) / 0.993));
  return q < 0 ? 0 : int(q);
}

// Paints the full gradient first and then covers the unfilled right part with the background, so
// the colour at the end of the bar depends on the value: short bars stay red, long ones reach
// green.
QImage QualityBarImage(QSize Size, int Value, const QColor &Background, const QFont &Font) {
  QImage img(Size, QImage::Format_RGB32);
  img.fill(Background);
  const int w = Size.width(), h = Size.height();
  // An empty image cannot be painted on, so it is returned before a QPainter is opened.
  if (w <= 0 || h <= 0) return img;
  // At least 1, because mix divides by it and a width of 1 would give 0.
  const int half = std::max(1, w / 2);
  const auto mix = [half](int c1, int c2, int i) {
    return int(std::lround(c1 + double(c2 - c1) * i / half));
  };
  const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 128, 0);
  QPainter p(&img);
  for (int x = 0; x < w; ++x) {
    const bool first = x < half;
    const QColor &a = first ? red : yellow;
    const QColor &b = first ? yellow : green;
    // Each half counts from its own start. At width 100, x = 0 is red, x = 25 is halfway to
    // yellow, x = 50 is yellow and x = 99 is almost green.
    const int i = first ? x : x - half;
    p.setPen(
        QColor(mix(a.red(), b.red(), i), mix(a.green(), b.green(), i), mix(a.blue(), b.blue(), i)));
    p.drawLine(x, 0, x, h - 1);
  }
  // Only the bar length is limited to 0..100; the number printed below is Value as given.
  const int filled = w * std::clamp(Value, 0, 100) / 100;
  if (filled < w) p.fillRect(QRect(filled, 0, w - filled, h), Background);
  p.setPen(Qt::black);
  p.drawRect(0, 0, w - 1, h - 1);
  p.setFont(Font);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QString::number(Value) + QLatin1Char('%'));
  return img;
}

// --- Shared by both dialogs --------------------------------------------------

namespace {

// Positions in the icon lists of both dialogs, so the names passed to TSvgIconList must keep this
// order. TCryptPwdDialog loads just the first two and must not use glShow.
enum Glyph { glOk, glCancel, glShow };

QLineEdit *makePasswordEdit(QWidget *parent, const char *name, const QString &textHint) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  SetupPasswordEdit(e);
  e->setPlaceholderText(textHint);
  e->setMinimumWidth(220);
  return e;
}

// The rule of a new password with repeat field: both entries equal, and
// empty (no password) or at least MinLen characters. Tells the user and
// focuses the edit to correct otherwise.
bool newPasswordAccepted(QLineEdit *pwd, QLineEdit *rep, int minLen, const QString &minLenFmt,
                         const QString &mismatch) {
  const QString a = pwd->text();
  // Length is checked before equality, so a password that is too short is reported first. An empty
  // one passes here but still has to match the repeat field.
  if (!a.isEmpty() && a.size() < minLen) {
    ShowErrorMsg(SafeFormat(minLenFmt, {unsigned(minLen)}));
    pwd->setFocus();
    return false;
  }
  if (a != rep->text()) {
    ShowErrorMsg(mismatch);
    rep->setFocus();
    return false;
  }
  return true;
}

}  // namespace

// --- TNewPwdDialog -----------------------------------------------------------

TNewPwdDialog::TNewPwdDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("NewPwdDialog"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("doc-view")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  paPwd = new QWidget(this);
  paPwd->setObjectName(QStringLiteral("paPwd"));
  auto *pwdLayout = new QVBoxLayout(paPwd);
  pwdLayout->setContentsMargins(10, 8, 10, 2);
  lbPwd = new QLabel(DT_("Enter password:"), paPwd);
  edtPwd = makePasswordEdit(paPwd, "edtPwd", DT_("Password"));
  lbPwd->setBuddy(edtPwd);
  btnShow = new IconSpeedButton(paPwd);
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->SetImages(imlGlyphs);
  btnShow->SetImageIndex(glShow);
  // A group of its own that may be all up makes this button a toggle: it stays down until clicked
  // again.
  btnShow->SetGroupIndex(1);
  btnShow->SetAllowAllUp(true);
  btnShow->setToolTip(DT_("Show password"));
  auto *editRow = new QHBoxLayout;
  editRow->addWidget(edtPwd, 1);
  editRow->addWidget(btnShow);
  pwdLayout->addWidget(lbPwd);
  pwdLayout->addLayout(editRow);
  main->addWidget(paPwd);

  paConfirm = new QWidget(this);
  paConfirm->setObjectName(QStringLiteral("paConfirm"));
  auto *confLayout = new QVBoxLayout(paConfirm);
  confLayout->setContentsMargins(10, 2, 10, 2);
  lbRepPwd = new QLabel(DT_("Repeat password:"), paConfirm);
  edtRepPwd = makePasswordEdit(paConfirm, "edtRepPwd", DT_("Confirm password"));
  lbRepPwd->setBuddy(edtRepPwd);
  confLayout->addWidget(lbRepPwd);
  confLayout->addWidget(edtRepPwd);
  main->addWidget(paConfirm);

  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  auto *bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(10, 8, 10, 8);
  Label1 = new QLabel(DT_("Quality:"), paBottom);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  imgBar = new QLabel(paBottom);
  imgBar->setObjectName(QStringLiteral("imgBar"));
  imgBar->setFixedSize(100, 20);
  CancelBtn = NewDialogButton(paBottom, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  OKBtn = NewDialogButton(paBottom, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addWidget(Label1);
  bottom->addWidget(imgBar);
  bottom->addStretch(1);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OKBtn);
  main->addWidget(paBottom);

  connect(btnShow, &IconSpeedButton::clicked, this, &TNewPwdDialog::btnShowClick);
  // The bar follows every change of the text, including those made by setText in Execute.
  connect(edtPwd, &QLineEdit::textChanged, this, &TNewPwdDialog::edtPwdExit);
  connect(edtPwd, &QLineEdit::editingFinished, this, &TNewPwdDialog::edtPwdExit);
}

// The edits are children of the dialog and are deleted only later, by the QWidget destructor, so
// they can still be cleared here.
TNewPwdDialog::~TNewPwdDialog() {
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
}

// Text below the minimum length shows 0% whatever it contains; spaces count towards this length
// although the rating ignores them.
void TNewPwdDialog::edtPwdExit() {
  const QString text = edtPwd->text();
  FBarValue = text.size() < FMinLen ? 0 : PasswordQuality(text);
  imgBar->setPixmap(QPixmap::fromImage(QualityBarImage(
      imgBar->size(), FBarValue, palette().color(QPalette::Window), imgBar->font())));
}

// Applies the state of the toggle to both edits. Going back to hidden also hands both texts to
// ForgetPasswordInClipboard, and since Execute calls this with the button up, that happens at the
// start of every run too.
void TNewPwdDialog::btnShowClick() {
  const auto mode = btnShow->Down() ? QLineEdit::Normal : QLineEdit::Password;
  edtPwd->setEchoMode(mode);
  edtRepPwd->setEchoMode(mode);
  if (mode == QLineEdit::Password) {
    ForgetPasswordInClipboard(edtPwd->text());
    ForgetPasswordInClipboard(edtRepPwd->text());
  }
}

bool TNewPwdDialog::Execute(QPoint APos, const QString &Title, QString &Pwd, bool Confirm,
                            bool Show, int MinLen) {
  setWindowTitle(Title);
  FConf = Confirm;
  // Has to be set before the edits are filled, because their change signal already rates the text
  // against it.
  FMinLen = MinLen;
  // With Show the old password is put into both edits, so an unchanged OK passes the equality
  // check.
  if (Show) {
    edtPwd->setText(Pwd);
    edtRepPwd->setText(Pwd);
  } else {
    ClearPasswordEdit(edtPwd);
    ClearPasswordEdit(edtRepPwd);
  }
  // Each run starts hidden, even if the button was left down in the last one; the click handler is
  // called directly to bring the edits in line.
  btnShow->SetDown(false);
  btnShowClick();
  btnShow->setVisible(Show);
  edtPwdExit();
  paConfirm->setVisible(Confirm);
  // Without confirmation the repeat field is hidden and takes no focus, and done skips all checks.
  edtRepPwd->setFocusPolicy(Confirm ? Qt::StrongFocus : Qt::NoFocus);
  adjustSize();
  PlaceForm(this, APos);
  edtPwd->setFocus();
  const bool ok = exec() == mrOk;
  if (ok) {
    // The old value is wiped before the assignment, which would otherwise just let go of its
    // buffer.
    WipePassword(Pwd);
    Pwd = edtPwd->text();
  }
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
  return ok;
}

bool TNewPwdDialog::Execute(QPoint APos, const QString &Title, QByteArray &Pwd, bool Confirm,
                            bool Show, int MinLen) {
  // Without Show the old password is not even converted, so no further copy of it arises.
  QString s = Show ? QString::fromUtf8(Pwd) : QString();
  const bool ok = Execute(APos, Title, s, Confirm, Show, MinLen);
  if (ok) {
    WipePassword(Pwd);
    Pwd = s.toUtf8();
  }
  // The temporary copy is wiped after Cancel as well.
  WipePassword(s);
  return ok;
}

bool TNewPwdDialog::Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show,
                            int MinLen) {
  return Execute(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

bool TNewPwdDialog::Execute(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show,
                            int MinLen) {
  return Execute(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

// Returning without the base call keeps exec running, so the user can correct the entry. Cancel is
// never checked, and neither is OK when no confirmation was asked for.
void TNewPwdDialog::done(int r) {
  if (r == mrOk && FConf &&
      !newPasswordAccepted(edtPwd, edtRepPwd, FMinLen,
                           DT_("Minimum length of password is %u characters"),
                           DT_("Passwords do not match!")))
    return;
  TModalForm::done(r);
}

bool TNewPwdDialog::ShowHintKey(QKeyEvent *e) { return ShowPasswordHint(this, e); }

void TNewPwdDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  edtPwdExit();
}

bool GetNewPasswordAt(QPoint APos, const QString &Title, QString &Pwd, bool Confirm, bool Show,
                      int MinLen) {
  TNewPwdDialog dlg;
  return dlg.Execute(APos, Title, Pwd, Confirm, Show, MinLen);
}

bool GetNewPassword(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen) {
  return GetNewPasswordAt(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

bool GetNewAnsiPasswordAt(QPoint APos, const QString &Title, QByteArray &Pwd, bool Confirm,
                          bool Show, int MinLen) {
  TNewPwdDialog dlg;
  return dlg.Execute(APos, Title, Pwd, Confirm, Show, MinLen);
}

bool GetNewAnsiPassword(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show,
                        int MinLen) {
  return GetNewAnsiPasswordAt(QPoint(-1, -1), Title, Pwd, Confirm, Show, MinLen);
}

bool GetSinglePasswordAt(QPoint APos, const QString &Title, QString &Pwd) {
  // With Confirm false the 8 does not reject anything; it only keeps the quality bar at 0% for
  // shorter texts.
  return GetNewPasswordAt(APos, Title, Pwd, false, false, 8);
}

bool GetSingleAnsiPasswordAt(QPoint APos, const QString &Title, QByteArray &Pwd) {
  return GetNewAnsiPasswordAt(APos, Title, Pwd, false, false, 8);
}

// --- TCryptPwdDialog ---------------------------------------------------------

TCryptPwdDialog::TCryptPwdDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("CryptPwdDialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  paPwd = new QWidget(this);
  paPwd->setObjectName(QStringLiteral("paPwd"));
  auto *grid = new QVBoxLayout(paPwd);
  grid->setContentsMargins(10, 8, 10, 2);
  lblPrompt = new QLabel(paPwd);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setTextFormat(Qt::PlainText);
  Label1 = new QLabel(_("Enter password:"), paPwd);
  edtPwd = makePasswordEdit(paPwd, "edtPwd", _("Password"));
  Label1->setBuddy(edtPwd);
  laRepeat = new QLabel(_("Repeat password:"), paPwd);
  edtRepPwd = makePasswordEdit(paPwd, "edtRepPwd", _("Confirm password"));
  laRepeat->setBuddy(edtRepPwd);
  grid->addWidget(lblPrompt);
  grid->addSpacing(5);
  grid->addWidget(Label1);
  grid->addWidget(edtPwd);
  grid->addWidget(laRepeat);
  grid->addWidget(edtRepPwd);
  main->addWidget(paPwd);

  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  auto *bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(10, 8, 10, 8);
  CancelBtn = NewDialogButton(paBottom, "CancelBtn", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  OKBtn = NewDialogButton(paBottom, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addStretch(1);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OKBtn);
  main->addWidget(paBottom);
  SetTextTabStops(this, ScreenReaderActive);
}

TCryptPwdDialog::~TCryptPwdDialog() {
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
}

// The repeat field is always in use here, and there is neither a quality bar nor a way to show the
// text. Pwd is only an output: its old content is not displayed and remains after Cancel.
bool TCryptPwdDialog::Execute(const QString &Title, const QString &Prompt, QString &Pwd,
                              int MinLen) {
  setWindowTitle(Title);
  lblPrompt->setText(QString(Prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
  // Read by done when OK is pressed, so it must be set before exec.
  FMinLen = MinLen;
  adjustSize();
  PlaceForm(this, QPoint(-1, -1));
  edtPwd->setFocus();
  const bool ok = exec() == mrOk;
  if (ok) {
    WipePassword(Pwd);
    Pwd = edtPwd->text();
  }
  ClearPasswordEdit(edtPwd);
  ClearPasswordEdit(edtRepPwd);
  return ok;
}

bool TCryptPwdDialog::Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd,
                              int MinLen) {
  // Starts empty, as the old password plays no part in this dialog.
  QString s;
  const bool ok = Execute(Title, Prompt, s, MinLen);
  if (ok) {
    WipePassword(Pwd);
    Pwd = s.toUtf8();
  }
  WipePassword(s);
  return ok;
}

// Unlike in TNewPwdDialog, every OK is checked. An empty password is still accepted when both
// fields are empty, so callers have to expect true together with an empty Pwd.
void TCryptPwdDialog::done(int r) {
  if (r == mrOk && !newPasswordAccepted(edtPwd, edtRepPwd, FMinLen,
                                        _("Minimum length of password is %u characters"),
                                        _("Passwords do not match!")))
    return;
  TModalForm::done(r);
}

bool GetCryptPassword(const QString &Title, const QString &Prompt, QByteArray &Pwd, int MinLen) {
  TCryptPwdDialog dlg;
  return dlg.Execute(Title, Prompt, Pwd, MinLen);
}
