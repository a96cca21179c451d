/*
 * Shows the outcome of a mail delivery in a modal window with an icon, a text and two buttons for
 * the protocol log. ShowMailStatus creates one window at its first call and reuses it, so Execute
 * sets icon, text and log name anew for each message. The name in lfn links a call to the buttons:
 * both click handlers read it while exec runs.
 */
#include "MailTestDlg.h"

#include "BackupConsts.h"
#include "DialogParts.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "TextViewer.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The values index the name list given to imlGlyphs in the constructor, so both must keep the same
// order.
enum Glyph { glOk, glView, glDelete };
// The same rule holds for imlIcons: icError is 1 and picks the second name, "error".
enum IconIndex { icWarning, icError, icInfo, icQuestion };

// Falls back to null when the window is destroyed, so a stale pointer is never used.
QPointer<TMailTestDialog> StatusWindowOfMail;

}  // namespace

TMailTestDialog::TMailTestDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MailTestDialog"));
  setWindowTitle(_("Mail delivery status"));
  // CustomizeWindowHint turns off the default title bar buttons and only the title is put back, so
  // the bar offers no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("doc-view"), QStringLiteral("doc-delete")}, 16, this);
  imlIcons = new TSvgIconList({QStringLiteral("warning"), QStringLiteral("error"),
                               QStringLiteral("info-blue"), QStringLiteral("query-green")},
                              32, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs, imlIcons});

  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setFixedSize(32, 32);
  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(imgIcon, 0, Qt::AlignTop);
  top->addSpacing(10);
  top->addWidget(stInfo, 1);
  main->addLayout(top);

  gbLog = new QGroupBox(_("SMTP communication log"), this);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  auto *ll = new QHBoxLayout(gbLog);
  btnShow = NewDialogButton(gbLog, "btnShow", _("Show"), imlGlyphs, glView, 0);
  btnDelete = NewDialogButton(gbLog, "btnDelete", _("Delete"), imlGlyphs, glDelete, 0);
  ll->addWidget(btnShow);
  ll->addWidget(btnDelete);
  ll->addStretch(1);
  main->addWidget(gbLog);
  auto *bottom = new QHBoxLayout;
  OKBtn = NewDialogButton(this, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  main->addLayout(bottom);

  connect(btnShow, &QPushButton::clicked, this, [this] { btnShowClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
}

bool TMailTestDialog::Execute(const QString &AText, const QString &ALogFile,
                              TMsgDialogType DlgType) {
  // -1 stands for no icon: mdtCustom leaves it so, and the label is then hidden instead of keeping
  // the picture of an earlier message.
  int icon = -1;
  switch (DlgType) {
    case mdtWarning: icon = icWarning; break;
    case mdtError: icon = icError; break;
    case mdtInformation: icon = icInfo; break;
    case mdtCustom: break;
    default: icon = icQuestion; break;
  }
  imgIcon->setVisible(icon >= 0);
  if (icon >= 0) imgIcon->setPixmap(imlIcons->Pixmap(icon, 32, QIcon::Normal, devicePixelRatioF()));
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stInfo->setText(text);
  lfn = ALogFile;
  // The window is reused, so it must fit the new text before it is placed.
  adjustSize();
  PlaceForm(this, QPoint(-1, -1));
  exec();
  return true;
}

void TMailTestDialog::btnShowClick() {
  ShowPlainTextFile(windowTitle(), lfn, QPoint(-1, -1), stModal, AllShowDlgButtons,
                    ProgramSettings.PrinterSettings, true);
}

void TMailTestDialog::btnDeleteClick() {
  // Without a log name, or once the file is gone, the click ends here and no question appears.
  if (lfn.isEmpty() || !QFile::exists(lfn)) return;
  if (ConfirmMsgAt(BottomRightPos(btnDelete), SafeFormat(_("Delete log file \"%s\"?"), {lfn})))
    QFile::remove(lfn);
}

void ShowMailStatus(const QString &AText, const QString &ALogFile, TMsgDialogType DlgType) {
  if (!StatusWindowOfMail) {
    StatusWindowOfMail = new TMailTestDialog();
    // The window has no parent that would delete it, so the end of the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, StatusWindowOfMail.data(),
                     &QObject::deleteLater);
  }
  StatusWindowOfMail->Execute(AText, ALogFile, DlgType);
}

TMailTestDialog *MailStatusWindow() { return StatusWindowOfMail.data(); }
