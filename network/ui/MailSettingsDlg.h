#pragma once

// The dialog "E-Mail configuration" (TMailDialog): the mail settings of one
// task (TMailData and the task's send mode) with a test mail through the
// program's mail sender.

#include "DialogParts.h"
#include "MailSettings.h"

#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QSpinBox;
class IconButton;
class THistoryCombo;
class TSmtpMailer;
class TSvgIconList;

class TMailDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TMailDialog(QWidget *parent = nullptr);
  // The address history goes back into the settings file.
  ~TMailDialog() override;

  // Only once, and only with a name: the settings file of the history boxes
  // and of the address history (section "MailTo").
  void Init(const QString &AIniName);
  // ATask: the kind and name of the task ("Restore task: <file>"); the part
  // before its first ":" names the action for placeholders. AMode: the send
  // mode (0 never, 1 as the recipient list says, 2 only after errors). True
  // on OK with AMailDat and AMode updated; false with both unchanged.
  bool Execute(TSmtpMailer &AMailer, const QString &ATask, TMailData &AMailDat, int &AMode);

  // The check before OK and the test mail: false after it showed the first
  // rule that fails.
  bool CheckSettings();
  // Sends the test mail with the dialog's values and shows the outcome in
  // the status window.
  void SendTestMail();
  // The recipient entries in their stored form ("#" only after errors, "*"
  // never), in order.
  QStringList RecipientEntries() const;
  void AddRecipient(const QString &Address);
  const QStringList &AddressHistory() const { return hl; }
  const QString &CryptPassword() const { return CryptPwd; }

  QLabel *lbTask;
  QListWidget *lbRecipients;
  IconButton *btnAddRec;
  IconButton *btnRemRec;
  IconButton *btnEditRec;
  QComboBox *edSender;
  QComboBox *edReply;
  THistoryCombo *edServer;
  THistoryCombo *edUsername;
  QSpinBox *edPort;
  QLineEdit *edtSmtpPwd;
  IconButton *bbPassword;
  QComboBox *cbSecure;
  QGroupBox *gbLog;
  QRadioButton *rbLogAlways;
  QRadioButton *rbLogError;
  QRadioButton *rbLogNever;
  QGroupBox *rgZip;
  QRadioButton *rbZipNo;
  QRadioButton *rbZipPlain;
  QRadioButton *rbZipEncrypted;
  QListWidget *lbAttach;
  IconButton *btnAddAtt;
  IconButton *btnRemAtt;
  IconButton *btnEditAtt;
  THistoryCombo *edSubject;
  IconButton *btnPhSubject;
  QRadioButton *rbNever;
  QRadioButton *rbError;
  QRadioButton *rbAlways;
  IconButton *btnTest;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 public slots:
  // OK only while the check of the settings passes.
  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void cbSecureChange();
  void LogModeClick();
  void ZipClick();
  void bbPasswordClick();
  void btnAddRecClick();
  void btnEditRecClick();
  void btnRemRecClick();
  void btnAddAttClick();
  void btnRemAttClick();
  void btnEditAttClick();
  void btnPhSubjectClick();
  void EditAddressHistory(QComboBox *Box);
  void FillAddressBoxes();
  bool AttachmentLimitReached(QPoint APos);

  QString FIniName;
  QString Action;
  QString CryptPwd;
  QString MailPwd;
  QString FPeerFingerprint;
  QStringList hl;
  int fSecureMode = 0;
  TSmtpMailer *fMailer = nullptr;
};
using TBuMailDialog = TMailDialog;

bool EditMailSettings(TSmtpMailer &AMailer, const QString &ATask, TMailData &AMailDat, int &AMode);
// The same with a mail sender of its own for the test mail, for a task's
// mail report (the task editor, restore, verify and clean-up tasks).
bool EditMailSettings(const QString &ATask, TMailData &AMailDat, TMailMode &AMode);
