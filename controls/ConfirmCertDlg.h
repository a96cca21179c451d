#pragma once

#include "DialogParts.h"
#include "PeerCert.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class IconButton;
class TSpotIndicator;
class TSvgIconList;

// Asks whether the user trusts a server's certificate. Beside the MD5
// fingerprint it shows the SHA-256 one, which is what a user can still
// compare with confidence.
class TConfirmCertDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TConfirmCertDialog(QWidget *parent = nullptr);

  // True when the user answered "Yes".
  bool Execute(const TCerticateInfo &ACertInfo);

  QLabel *StaticText1;
  QLineEdit *leServer;
  QGroupBox *gbCert;
  QLabel *Label1;
  QPlainTextEdit *meIssuer;
  QLineEdit *leVersion;
  QLineEdit *leSerial;
  QLineEdit *leValid;
  QLineEdit *leFingerprint;
  IconButton *btnCopyFp;
  QLabel *laSha256;
  QLineEdit *leSha256;
  IconButton *btnCopySha256;
  TSpotIndicator *siValid;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  static void CopyText(QLineEdit *Edit);
};

// The certificate question of the backup run (a TConfirmPeerCert).
bool ConfirmCertificate(const TCerticateInfo &ACertInfo);
