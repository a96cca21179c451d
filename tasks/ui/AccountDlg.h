#pragma once

// The account dialog: a user name and a password, for the account with
// which a task connects to a network resource (the task editor, the
// restore, verify and clean-up windows). The caller keeps the values; the
// dialog stores nothing and clears its password edits when it closes.

#include "DialogParts.h"

class QLabel;
class QLineEdit;
class QWidget;
class IconButton;

class TAccountDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TAccountDialog(QWidget *parent = nullptr);
  ~TAccountDialog() override;

  // Confirm: the password is asked twice and must be repeated equally and,
  // with MinLen above 0, be at least MinLen characters long. Show: the
  // show-password button is there. On OK (true) Username and Pwd take the
  // entries; otherwise both stay.
  bool Execute(const QString &Title, const QString &Hint, QString &Username, QString &Pwd,
               bool Confirm, bool Show, int MinLen);

  QWidget *pnTop;
  QLabel *laHint;
  QLineEdit *edtName;
  QLineEdit *edtPwd;
  QWidget *pnMiddle;
  QLineEdit *edtRepPwd;
  QWidget *pnBottom;
  IconButton *btnShow;
  IconButton *CancelBtn;
  IconButton *OKBtn;

 protected:
  void done(int Result) override;
  bool ShowHintKey(QKeyEvent *e) override;

 private:
  void ShowPasswords(bool Plain);

  bool FConf = false;
  int FMinLen = 0;
};

bool EditUserAccount(const QString &Title, const QString &Hint, QString &Username, QString &Pwd,
                     bool Confirm, bool Show, int MinLen);
