#pragma once

// The dialog "FTP connection settings" (TFtpDialog) that edits the FTP
// settings of a backup, restore, verify or clean-up task or of the new-task
// wizard, and ConnectFtp, which makes a connected client from such settings
// for the runs of restore, verify and clean-up.

#include "DialogParts.h"
#include "FtpSettings.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class IconButton;
class TExtFtp;
class THistoryCombo;
class TSvgIconList;

class TFtpDialog : public TModalForm {
  Q_OBJECT
 public:
  enum TPage : int { pgGeneral = 0, pgAdvanced = 1, pgCertificate = 2 };

  explicit TFtpDialog(QWidget *parent = nullptr);
  // The history boxes write their lists into the settings file.
  ~TFtpDialog() override;

  // Chooses the file of the history lists, once per dialog: AIniName when
  // given (the lists are read from it, or from the settings file in the
  // program folder while AIniName does not exist yet).
  void Init(const QString &AIniName);
  // Shows AFtpPar on page APage and edits it modally; on OK the dialog's
  // values go back into AFtpPar (Caption and KeepAliveCmd stay) and the
  // result is true; on Cancel AFtpPar is unchanged. Backup: a backup task
  // or the wizard (placeholders and the case of names can be set).
  bool Execute(TFtpParams &AFtpPar, bool Backup, int APage);

  // The settings as the controls show them now (for the directory browser
  // and for OK).
  void StoreTo(TFtpParams &AFtpPar) const;

  QStackedWidget *pcSettings;
  // page 0
  THistoryCombo *edServer;
  QSpinBox *edtPort;
  THistoryCombo *edUsername;
  QLineEdit *edtFtpPwd;
  IconButton *bbPassword;
  THistoryCombo *edDir;
  IconButton *btnPhDir;
  IconButton *btnDir;
  QComboBox *cbSecure;
  IconButton *btnSecurity;
  QTabWidget *pcOptions;
  QCheckBox *cbPassive;
  QCheckBox *cbUseIPv6;
  QCheckBox *cbUtf8;
  QCheckBox *cbUseHost;
  QCheckBox *cbOpts;
  QCheckBox *cbExtensions;
  QCheckBox *cbOffset;
  QSpinBox *edOffset;
  QLabel *laOffset;
  IconButton *btnAdvanced;
  // page 1
  QCheckBox *cbQuotes;
  QLineEdit *edInvalid;
  QLabel *laCase;
  QCheckBox *cbLower;
  QCheckBox *cbUpper;
  QSpinBox *reConnTimeout;
  QSpinBox *reConnect;
  QSpinBox *reRespTimeout;
  QCheckBox *cbAlive;
  QCheckBox *cbProxy;
  QLineEdit *edProxy;
  IconButton *btProxy;
  IconButton *btnGeneral1;
  // page 2
  QCheckBox *cbCertVerify;
  QRadioButton *rbConfirm;
  QRadioButton *rbCompare;
  QLineEdit *edFingerprint;
  IconButton *btnGetFp;
  IconButton *btnGeneral2;
  // below the pages
  QCheckBox *cbFtpLog;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

  const TFtpProxyParams &ProxyParams() const { return FProxyPar; }

 public slots:
  // OK only with a server name and a user name.
  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  void cbSecureChange();
  void UpdateCertControls();
  void cbOffsetClick();
  void ProxyBoxClick();
  void btProxyClick();
  void ShowProxy();
  void bbPasswordClick();
  void btnPhDirClick();
  void btnDirClick();
  void btnGetFpClick();

  QString FIniName;
  QString FtpPwd;
  int fSecureMode = 0;
  TFtpProxyParams FProxyPar;
  bool FBackup = true;
};

bool EditFtpSettings(TFtpParams &AFtpPar, bool Backup, int APage);

// A client connected with the settings (passwords that are missing are
// asked for and not kept; the settings are not changed) and positioned in
// their directory, created when missing. False, with FTP empty, when host or
// user name is missing, a password query was cancelled, the certificate was
// refused or the connection or the directory failed; the protocol log
// (when the settings write one) tells why.
bool ConnectFtp(QWidget *Owner, const TFtpParams &Params, std::unique_ptr<TExtFtp> &FTP);
