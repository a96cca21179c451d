#pragma once

#include "DialogTypes.h"

#include <QByteArray>
#include <QColor>
#include "DialogParts.h"
#include <QImage>
#include <QPoint>
#include <QString>

class QFont;
class QLabel;
class QLineEdit;
class QWidget;
class IconButton;
class IconSpeedButton;
class TSvgIconList;

// Dialogs that take a new password (entered, optionally repeated, with a
// quality bar) and the rating behind the bar. Passwords handed out as bytes
// are UTF-8; the edits never give their text to the clipboard (see PwdDlg.h).

// The quality of a password from 0 to 99 (blanks do not count): length,
// mixed classes of characters and digits or symbols inside raise it;
// repeated characters, runs of one class and sequences such as "abc",
// "321" or "!@#" lower it.
int PasswordQuality(const QString &Pwd);

// The quality bar: a gradient from red over yellow to green up to Value %
// of the width, Background right of it, a black frame and "Value%" centred.
QImage QualityBarImage(QSize Size, int Value, const QColor &Background, const QFont &Font);

class TNewPwdDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TNewPwdDialog(QWidget *parent = nullptr);
  ~TNewPwdDialog() override;

  // True on OK (Pwd := the entered text); Pwd unchanged otherwise. Confirm
  // adds the repeat field, and OK then needs both entries equal and either
  // empty or at least MinLen characters long; without Confirm MinLen only
  // drives the quality bar. Show offers the button that shows the characters
  // and starts with Pwd in both edits.
  bool Execute(QPoint APos, const QString &Title, QString &Pwd, bool Confirm, bool Show,
               int MinLen);
  bool Execute(QPoint APos, const QString &Title, QByteArray &Pwd, bool Confirm, bool Show,
               int MinLen);
  bool Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
  bool Execute(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen);

  // The value the quality bar shows now.
  int BarValue() const { return FBarValue; }

  QWidget *paPwd;
  QLabel *lbPwd;
  QLineEdit *edtPwd;
  IconSpeedButton *btnShow;
  QWidget *paConfirm;
  QLabel *lbRepPwd;
  QLineEdit *edtRepPwd;
  QWidget *paBottom;
  QLabel *imgBar;
  QLabel *Label1;
  IconButton *CancelBtn;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;

 public slots:
  void done(int r) override;

 protected:
  bool ShowHintKey(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  void btnShowClick();
  void edtPwdExit();

  bool FConf = false;
  int FMinLen = 0;
  int FBarValue = 0;
};

class TCryptPwdDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TCryptPwdDialog(QWidget *parent = nullptr);
  ~TCryptPwdDialog() override;

  // Both entries must be equal and either empty or at least MinLen long.
  bool Execute(const QString &Title, const QString &Prompt, QString &Pwd, int MinLen);
  bool Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd, int MinLen);

  QWidget *paPwd;
  QLabel *Label1;
  QLabel *laRepeat;
  QLineEdit *edtPwd;
  QLineEdit *edtRepPwd;
  QLabel *lblPrompt;
  QWidget *paBottom;
  IconButton *CancelBtn;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;

 public slots:
  void done(int r) override;

 private:
  int FMinLen = 0;
};

bool GetNewPasswordAt(QPoint APos, const QString &Title, QString &Pwd, bool Confirm, bool Show,
                      int MinLen);
bool GetNewPassword(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
bool GetNewAnsiPasswordAt(QPoint APos, const QString &Title, QByteArray &Pwd, bool Confirm,
                          bool Show, int MinLen);
bool GetNewAnsiPassword(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen);
// No repeat field, no show button, the bar rated from 8 characters on.
bool GetSinglePasswordAt(QPoint APos, const QString &Title, QString &Pwd);
bool GetSingleAnsiPasswordAt(QPoint APos, const QString &Title, QByteArray &Pwd);
bool GetCryptPassword(const QString &Title, const QString &Prompt, QByteArray &Pwd, int MinLen);
