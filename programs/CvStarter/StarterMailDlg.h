#pragma once

// The starter's mail settings dialog: server, account, sender, reply
// address, recipients, subject, TLS and the dialogue log of the error mail
// (StarterMail.h). Its server, user and address histories are shared with
// the main program's mail dialog, in the main program's settings file.
//
// The small questions it asks (the SMTP password, a recipient's address,
// whether to remove a recipient) go through replaceable functions, so that
// the dialog can be driven without them.

#include "DialogParts.h"
#include "StarterMail.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class IconButton;
class TRangeEdit;
class TSvgIconList;

class TStarterMailDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TStarterMailDialog(QWidget *parent = nullptr);
  // Writes the histories back when LoadFromIni was given a file.
  ~TStarterMailDialog() override;

  // The values of new settings (DefaultStarterMailData).
  static TStarterMailData DefaultValues() { return DefaultStarterMailData(); }

  // Only at the first call with a name: the histories of server names
  // ("SmtpServer"), user names ("MailUser") and addresses ("MailTo") are
  // read from AIniName and kept there.
  void LoadFromIni(const QString &AIniName);

  // Edits AMailDat; true (and the record changed) on OK. Prompt is the
  // caption of the check box that enables the mail (hidden when empty);
  // ShowPwd offers "Show password".
  bool Execute(const QString &Prompt, bool ShowPwd, TStarterMailData &AMailDat);

  // ---- The questions it asks (replaceable)
  // A new SMTP password (OK: true); a non-empty one of fewer than 8
  // characters is refused. Default: GetSinglePasswordAt beside the button.
  std::function<bool(QString &Password)> AskPassword;
  // An address ("New mail recipient" or "Edit mail recipient"), offering
  // the history. Default: InputTextWithHistory at the mouse.
  std::function<bool(const QString &Title, QString &Address)> AskAddress;
  // Yes/No. Default: ConfirmMsgAt beside the list.
  std::function<bool(const QString &Text)> Confirm;
  // An error that keeps the dialog open. Default: ShowErrorMsgAt.
  std::function<void(const QString &Text)> ShowError;

  // ---- Controls
  QComboBox *cbServer;
  TRangeEdit *edPort;
  QComboBox *cbUser;
  QLineEdit *edSmtpPwd;
  IconButton *bbPassword;
  QCheckBox *cbShowPwd;
  QComboBox *cbSender;
  QComboBox *cbReply;
  QListWidget *lbRecipients;
  IconButton *btnAdd;
  IconButton *btnRemove;
  IconButton *btnEdit;
  QLineEdit *edSubject;
  QComboBox *cbSecure;
  QCheckBox *cbMailLog;
  QCheckBox *cbMail;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

  // The address history, newest first (at most 50).
  const QStringList &AddressHistory() const { return hl; }
  // The password being edited.
  const QString &Password() const { return MailPwd; }

  // The actions of the buttons, for the window and for tests.
  void bbPasswordClick();
  void btnAddClick();
  void btnEditClick();
  void btnRemoveClick();
  void cbSecureSelect(int Index);
  // OK is refused without a server or without a recipient.
  void done(int r) override;

 private:
  void ShowPassword();
  void FillAddressLists(const QString &Sender, const QString &Reply);

  QString FIniName;
  QString MailPwd;
  QStringList hl;
  TSecTransfer fSecureMode = stNone;
};
// The name of the dialog in the mail dialog's unit.
using TMailDialog = TStarterMailDialog;
