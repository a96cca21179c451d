#pragma once

// The update dialogs of the main program: "Corvane update" (a newer version
// exists: download it now, later, or not this version), and the download
// window that shows a download's progress.

#include "DialogParts.h"
#include "WebUpdate.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class IconButton;
class TNewProgressBar;
class TSvgIconList;

class TUpdateDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TUpdateDialog(QWidget *parent = nullptr);

  // Shows the finding for AVersion; "No" only with ShowNeg; with AutoClose
  // the dialog answers "Later" by itself after 10 s. On "Yes" CleanDownload
  // and CheckHash take the dialog's choice. mrYes, mrCancel ("Later") or
  // mrNo.
  int Execute(const QString &AVersion, bool ShowNeg, bool AutoClose, bool &CleanDownload,
              int &CheckHash);

  QLabel *laNotice;
  QLabel *laQuestion;
  QCheckBox *cbDelete;
  QRadioButton *rbHashNo, *rbHashMd5, *rbHashSha256;
  IconButton *btnOk;
  IconButton *btnCancel;
  IconButton *btnNo;
  QTimer *tmAutoClose;
  TSvgIconList *imlGlyphs;
};

// Creates, runs and frees the dialog; the result of Execute.
int ShowUpdateDialog(const QString &AVersion, bool ShowNeg, bool AutoClose, bool &CleanDownload,
                     int &CheckHash);
// The dialog comes to the front when it is the active window.
void BringUpdateDialogToFront();
// The update dialog or the download window is open.
bool UpdateDialogsOpen();

// The download window ("Download file"): the address, the file and the
// progress. It has no Cancel button.
class TDownload : public QWidget {
  Q_OBJECT
 public:
  explicit TDownload(QWidget *parent = nullptr);

  // Downloads AURL into AFilename with the hash check CheckHash
  // (DownloadUpdateFile); true on success, else ErrorMsg says why.
  bool Execute(const QString &ATitle, const QString &AURL, const QString &AFilename,
               const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams, int CheckHash,
               QString &ErrorMsg);

  QLineEdit *edURL;
  QLineEdit *edFilename;
  TNewProgressBar *pbDownload;

 protected:
  void keyPressEvent(QKeyEvent *e) override;

 private:
  qint64 nMax = 0;
};

// Creates the download window, runs Execute and frees it.
bool DownloadFile(const QString &ATitle, const QString &AURL, const QString &AFilename,
                  const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                  int CheckHash, QString &ErrorMsg);
