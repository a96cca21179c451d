#pragma once

#include "DialogTypes.h"

#include <QByteArray>
#include "DialogParts.h"
#include <QPoint>
#include <QString>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class IconButton;
class TSvgIconList;

// Dialogs that ask for credentials that already exist: one password (to
// read an encrypted backup, open a protected task, connect to a server) and
// the user name and password of an account.
//
// Passwords are never shown: the edits mask them and refuse copy, cut and
// drag; the dialogs clear their edits when they close, and a password that
// got into the clipboard or the selection from a dialog's edit is removed
// from there. Passwords handed out as bytes are UTF-8 (ASCII passwords are
// unchanged), never cut short to a code page.

// --- Password hygiene shared by the password dialogs -------------------------

// Overwrites the characters of Pwd (when it is not shared) and empties it.
void WipePassword(QString &Pwd);
void WipePassword(QByteArray &Pwd);
// Empties the clipboard and the selection when either holds Pwd or a part of it.
void ForgetPasswordInClipboard(const QString &Pwd);
// Makes Edit a password edit: masked, and copy, cut and drag refused even
// while the characters are shown.
void SetupPasswordEdit(QLineEdit *Edit);
// Clears Edit without leaving the text in its undo history.
void ClearPasswordEdit(QLineEdit *Edit);
// F11 of the password dialogs: the focused edit's text hint, or else the
// focused control's hint, in a self-closing pop-up. True when Key was F11.
bool ShowPasswordHint(QWidget *Form, QKeyEvent *Key);

// Key modes of AES encryption exchanged as EncMode.
constexpr int EncModeAuto = 0;  // by the password's length
constexpr int EncMode128 = 1;
constexpr int EncMode256 = 3;

// --- One password ------------------------------------------------------------

class TPasswordDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TPasswordDialog(QWidget *parent = nullptr);
  ~TPasswordDialog() override;

  // mrOk, mrCancel or mrYes (Skip). With Enc the group of key lengths is
  // shown and EncMode is read and written. Pwd changes only on mrOk.
  int Execute(QPoint APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
              QString &Pwd, int &EncMode);
  // The same without the group of key lengths (Enc has no effect, EncMode
  // stays); Pwd receives the password's UTF-8 bytes.
  int Execute(QPoint APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
              QByteArray &Pwd, int &EncMode);
  int Execute(QPoint APos, const QString &Title, const QString &Prompt, QByteArray &Pwd);
  // Centred on the main form.
  int Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd);

  QGroupBox *gbEncrypt;
  QRadioButton *rbEnc128;
  QRadioButton *rbEnc256;
  QRadioButton *rbEncAuto;
  QWidget *pnTop;
  QLabel *lblPrompt;
  QWidget *pnInput;
  QLabel *Label1;
  QLineEdit *edtPwd;
  IconButton *bbPaste;
  QWidget *pnBottom;
  IconButton *btnSkip;
  IconButton *CancelBtn;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;

 protected:
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  void bbPasteClick();
  int Run(QPoint APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
          QString &Pwd, int &EncMode);

  int Hgt = 0;
};

int QueryPasswordEx(QPoint APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                    QString &Pwd, int &EncMode);
int QueryAnsiPasswordEx(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                        bool Enc, QByteArray &Pwd, int &EncMode);
int QueryAnsiPasswordAt(QPoint APos, const QString &Title, const QString &Prompt, bool Skip,
                        QByteArray &Pwd);
// Centred on the main form.
int QueryAnsiPassword(const QString &Title, const QString &Prompt, bool Skip, QByteArray &Pwd);
// True on OK; no Skip button.
bool InputPasswordAt(QPoint APos, const QString &Title, const QString &Prompt, QString &Pwd);
bool InputAnsiPasswordAt(QPoint APos, const QString &Title, const QString &Prompt, QByteArray &Pwd);

// --- User name and password of an account ------------------------------------

// Only collects the entries. A caller that runs something as that user goes
// through "sudo -n -u" (an administrator's rule) or pkexec and never puts
// the password on a command line, into the environment or into a file.
class TLogonDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TLogonDialog(QWidget *parent = nullptr);
  // Saves the user-name history when a place was given by LoadFromIni.
  ~TLogonDialog() override;

  // mrOk, mrCancel or mrIgnore (Skip; also Esc while Skip is shown). On
  // mrOk User and Pwd receive the entries and the user name goes to the top
  // of the name history.
  int Execute(const QString &Title, const QString &Hint, bool ShowSkip, QString &User,
              QString &Pwd);
  // Loads the user-name history from that section and remembers the place.
  void LoadFromIni(const QString &IniName, const QString &IniSection);

  QLabel *Label1;
  QComboBox *cbName;
  QLabel *laHint;
  QLabel *PwdLabel;
  QLineEdit *PwdEdit;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  IconButton *SkipBtn;
  TSvgIconList *imlGlyphs;

 protected:
  bool ShowHintKey(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  QString FIniName;
  QString FSection;
};

// The logon dialog of the program while one exists (QueryLogon creates it
// when needed and frees it after the run).
extern TLogonDialog *LogonDialog;

int QueryLogon(const QString &Title, const QString &Hint, bool ShowSkip, QString &User,
               QString &Pwd);
