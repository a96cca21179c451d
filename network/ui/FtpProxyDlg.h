#pragma once

// The dialog "FTP proxy server options": server, port, account and the way
// the client logs in through an FTP proxy (TFtpProxyParams, FtpSettings.h).

#include "DialogParts.h"
#include "FtpSettings.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class IconButton;
class TSvgIconList;

class TFtpProxyDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TFtpProxyDialog(QWidget *parent = nullptr);
  ~TFtpProxyDialog() override;

  // True on OK, AProxyPar then updated; otherwise AProxyPar is unchanged.
  // ShowPwd offers the box that shows the password.
  bool Execute(TFtpProxyParams &AProxyPar, bool ShowPwd);

  // The method picked: 0 .. 5 for the proxy kinds 1 .. 6.
  int SelectedMethod() const;

  QGroupBox *rgMethod;
  QList<QRadioButton *> rbMethods;
  QCheckBox *cbShowPwd;
  QLineEdit *edProxy;
  QLineEdit *edUser;
  QLineEdit *edProxyPwd;
  QLineEdit *edtPort;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 public slots:
  // OK only with a port number from 0 to 65535.
  void done(int r) override;

 protected:
  bool ShowHintKey(QKeyEvent *e) override;
};

bool EditFtpProxy(TFtpProxyParams &AProxyPar, bool ShowPwd);
