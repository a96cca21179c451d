/*
 * Asks the user whether to fetch an update and shows the progress while a file is downloaded. Each
 * of the two windows lives on the stack of a plain function, which builds it, runs it to its end
 * and returns the result, so callers are blocked meanwhile. Both still let events through, and two
 * file-wide pointers tell other code which window is open. The options for clean-up and hash check
 * go in and out by reference and are changed only when the user agrees.
 */
#include "UpdateDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "ProgressBars.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// Indexes into the list that the constructor of TUpdateDialog fills, so the order must match its
// names: 0 is "ok", and 1 and 2 both show the "cancel" picture.
enum Glyph { glOk, glCancel, glNo };

// Guarded pointers to windows owned by the stack of ShowUpdateDialog and DownloadFile. They are
// null while no window is open, and QPointer also clears itself when its object is destroyed.
QPointer<TUpdateDialog> UpdateDialog;
QPointer<TDownload> DownloadWindow;

}  // namespace

// ---- The update dialog ------------------------------------------------------------------

TUpdateDialog::TUpdateDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("UpdateDialog"));
  setWindowTitle(_("Corvane update"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *l = new QVBoxLayout(this);
  laNotice = new QLabel(this);
  laNotice->setObjectName(QStringLiteral("laNotice"));
  QFont bold = laNotice->font();
  bold.setBold(true);
  laNotice->setFont(bold);
  laQuestion = new QLabel(_("Download update from Internet?"), this);
  laQuestion->setObjectName(QStringLiteral("laQuestion"));
  cbDelete = new QCheckBox(_("Delete previous downloads"), this);
  cbDelete->setObjectName(QStringLiteral("cbDelete"));
  auto *hash = new QGroupBox(_("Verify download"), this);
  hash->setObjectName(QStringLiteral("rgHashAlgo"));
  // The three radio buttons share the group box as parent, which makes them exclude one another;
  // Execute relies on exactly one being checked.
  auto *hl = new QHBoxLayout(hash);
  rbHashNo = new QRadioButton(_("No"), hash);
  rbHashNo->setObjectName(QStringLiteral("rbHashNo"));
  rbHashMd5 = new QRadioButton(_("Using MD5"), hash);
  rbHashMd5->setObjectName(QStringLiteral("rbHashMd5"));
  rbHashSha256 = new QRadioButton(_("Using SHA256"), hash);
  rbHashSha256->setObjectName(QStringLiteral("rbHashSha256"));
  hl->addWidget(rbHashNo);
  hl->addWidget(rbHashMd5);
  hl->addWidget(rbHashSha256);
  l->addWidget(laNotice);
  l->addWidget(laQuestion);
  l->addWidget(cbDelete);
  l->addWidget(hash);
  btnOk = NewDialogButton(this, "btnOk", _("Yes"), imlGlyphs, glOk, mrYes);
  btnOk->SetDefault(true);
  btnCancel = NewDialogButton(this, "btnCancel", _("Later"), imlGlyphs, glCancel, mrCancel);
  btnCancel->SetCancel(true);
  btnNo = NewDialogButton(this, "btnNo", _("No"), imlGlyphs, glNo, mrNo);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnOk);
  row->addWidget(btnCancel);
  row->addWidget(btnNo);
  l->addLayout(row);
  tmAutoClose = new QTimer(this);
  tmAutoClose->setObjectName(QStringLiteral("tmAutoClose"));
  tmAutoClose->setInterval(10000);
  tmAutoClose->setSingleShot(true);
  // After 10 seconds without an answer the dialog ends as if "Later" had been pressed. The timer
  // is only started by Execute, when its caller asks for it.
  connect(tmAutoClose, &QTimer::timeout, this, [this] { done(mrCancel); });
}

int TUpdateDialog::Execute(const QString &AVersion, bool ShowNeg, bool AutoClose,
                           bool &CleanDownload, int &CheckHash) {
  // Runs the dialog modally with the caller's options preset. Any CheckHash other than hcNone and
  // hcMd5 selects SHA256, so one button is always checked.
  laNotice->setText(
      SafeFormat(_("There is an update available to\r\nCorvane Version %s"), {AVersion}));
  btnNo->setVisible(ShowNeg);
  cbDelete->setChecked(CleanDownload);
  (CheckHash == hcNone  ? rbHashNo
   : CheckHash == hcMd5 ? rbHashMd5
                        : rbHashSha256)
      ->setChecked(true);
  PlaceForm(this, QPoint(-1, -1));
  // Started before exec(), because exec() returns only when the dialog is closed; its event loop
  // is what lets the timer fire.
  if (AutoClose) tmAutoClose->start();
  const int result = exec();
  tmAutoClose->stop();
  // Later, No and the timeout leave both references as the caller passed them.
  if (result == mrYes) {
    CleanDownload = cbDelete->isChecked();
    CheckHash = rbHashNo->isChecked() ? hcNone : rbHashMd5->isChecked() ? hcMd5 : hcSha256;
  }
  // Callers have just three results to handle: whatever else closes the dialog, such as a
  // rejection, counts as mrCancel.
  return result == mrYes || result == mrNo ? result : mrCancel;
}

int ShowUpdateDialog(const QString &AVersion, bool ShowNeg, bool AutoClose, bool &CleanDownload,
                     int &CheckHash) {
  TUpdateDialog dialog(MainForm());
  // Set before the modal loop starts, since code run from that loop may ask UpdateDialogsOpen() or
  // BringUpdateDialogToFront().
  UpdateDialog = &dialog;
  const int result = dialog.Execute(AVersion, ShowNeg, AutoClose, CleanDownload, CheckHash);
  UpdateDialog.clear();
  return result;
}

void BringUpdateDialogToFront() {
  if (UpdateDialog && UpdateDialog->isActiveWindow()) UpdateDialog->raise();
}

// True from just before a window is run until its function has its result.
bool UpdateDialogsOpen() { return UpdateDialog || DownloadWindow; }

// ---- The download window ----------------------------------------------------------------

TDownload::TDownload(QWidget *parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("Download"));
  setWindowTitle(DT_("Download file"));
  setWindowModality(Qt::ApplicationModal);
  auto *l = new QFormLayout(this);
  edURL = new QLineEdit(this);
  edURL->setObjectName(QStringLiteral("edURL"));
  edURL->setReadOnly(true);
  edFilename = new QLineEdit(this);
  edFilename->setObjectName(QStringLiteral("edFilename"));
  edFilename->setReadOnly(true);
  pbDownload = new TNewProgressBar(this);
  pbDownload->setObjectName(QStringLiteral("pbDownload"));
  // The bar counts percent, not bytes, so files larger than an int can hold still fit; Execute
  // does the conversion.
  pbDownload->SetMin(0);
  pbDownload->SetMax(100);
  pbDownload->setMinimumHeight(18);
  // F11 on an edit without a hint of its own shows its label.
  edURL->setToolTip(DT_("Download from URL:"));
  edFilename->setToolTip(DT_("Save as:"));
  l->addRow(DT_("Download from URL:"), edURL);
  l->addRow(DT_("Save as:"), edFilename);
  l->addRow(pbDownload);
  setMinimumWidth(480);
}

void TDownload::keyPressEvent(QKeyEvent *e) {
  // F11 goes on to the default handling when ShowFocusedHint returns false.
  if (e->key() == Qt::Key_F11 && ShowFocusedHint(this, e)) return;
  QWidget::keyPressEvent(e);
}

bool TDownload::Execute(const QString &ATitle, const QString &AURL, const QString &AFilename,
                        const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                        int CheckHash, QString &ErrorMsg) {
  setWindowTitle(ATitle);
  edURL->setText(AURL);
  edFilename->setText(AFilename);
  ErrorMsg.clear();
  // Forgets the total of an earlier run, so the bar stays at 0 until the new size is known.
  nMax = 0;
  pbDownload->SetPosition(0);
  PlaceForm(this, QPoint(-1, -1));
  show();
  raise();
  // The download runs here; the window stays alive through the events the
  // progress lets through (no input: the window has nothing to press).
  const TExtHttp::TProgress progress = [this](qint64 Done, qint64 Total) {
    // A Total of 0 or less does not overwrite a size already received, and the test on nMax keeps
    // the division from running with zero. With Done 512 and Total 2048 the bar goes to 25.
    if (Total > 0) nMax = Total;
    if (nMax > 0) pbDownload->SetPosition(int(qRound64(double(Done) / double(nMax) * 100.0)));
    // Excluded input is held back by Qt, not discarded; timers and repaints still run here, so
    // other code of the program can be entered during the download.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // show() only queues the first painting; this lets it happen before the download occupies the
  // thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Blocks until the download has ended. The progress function captures this window, which is safe
  // to use only as long as the window exists.
  const bool ok =
      DownloadUpdateFile(AURL, AFilename, AProxyPar, ASSLParams, CheckHash, progress, ErrorMsg);
  pbDownload->SetPosition(100);
  close();
  return ok;
}

bool DownloadFile(const QString &ATitle, const QString &AURL, const QString &AFilename,
                  const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                  int CheckHash, QString &ErrorMsg) {
  TDownload window(MainForm());
  // Makes UpdateDialogsOpen() answer true for events handled while the download runs.
  DownloadWindow = &window;
  const bool ok =
      window.Execute(ATitle, AURL, AFilename, AProxyPar, ASSLParams, CheckHash, ErrorMsg);
  DownloadWindow.clear();
  return ok;
}
