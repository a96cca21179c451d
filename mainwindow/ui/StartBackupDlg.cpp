/*
 * Asks the question in a column of four buttons and returns the pressed one as a modal result.
 * ShowStartImmDialog creates the dialog for one call; Execute fills in the texts, settles the
 * size, places the window through PlaceFor and runs it modally.
 */
#include "StartBackupDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The values index the icon names passed to imlGlyphs in the constructor, so both must keep the
// same order.
enum Glyph { glBackup, glStandby, glOff, glCancel };
}  // namespace

TStartBackupDialog::TStartBackupDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("StartImmDialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("backup"), QStringLiteral("schedule"),
                                QStringLiteral("shutdown"), QStringLiteral("cancel")},
                               24, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  const auto button = [&](const char *Name, const QString &Caption, int Glyph, int Result) {
    IconButton *b = NewDialogButton(this, Name, Caption, imlGlyphs, Glyph, Result);
    b->SetWordWrap(true);
    b->setMinimumHeight(44);
    main->addWidget(b);
    return b;
  };
  bbBackup = button("bbBackup", _("Perform backup"), glBackup, mrOk);
  bbBackup->SetDefault(true);
  bbStandby = button("bbStandby", QString(), glStandby, mrYes);
  bbHibernate = button("bbHibernate", QString(), glOff, mrNo);
  bbCancel = button("bbCancel", _("Cancel"), glCancel, mrCancel);
  bbCancel->SetCancel(true);
  setMinimumWidth(230);
}

QPoint TStartBackupDialog::PlaceFor(QPoint Pos, QSize Size, const QRect &WorkArea) {
  QPoint p(Pos.x() - Size.width() - 20, Pos.y() - Size.height() - 20);
  // The minimum wins over the offset: for Pos (100, 500), size 230 x 200 and a work area starting
  // at (0, 0), x would be -150 and becomes 10, while y stays 280.
  p.setX(qMax(p.x(), WorkArea.left() + 10));
  p.setY(qMax(p.y(), WorkArea.top() + 10));
  return p;
}

int TStartBackupDialog::Execute(QPoint Pos, const QString &TaskName) {
  setWindowTitle(_("Backup task: ") + TaskName);
  bbStandby->setText(_("Perform backup,\nthen standby"));
  bbHibernate->setText(_("Perform backup,\nthen hibernate"));
  // The captions set above change the height, and PlaceFor works back from the bottom-right
  // corner, so the size must be final before frameGeometry is read.
  adjustSize();
  const QScreen *screen = QGuiApplication::screenAt(Pos);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect();
  move(PlaceFor(Pos, frameGeometry().size(), work));
  return exec();
}

int ShowStartImmDialog(QPoint Pos, const QString &TaskName) {
  TStartBackupDialog dialog(MainForm());
  return dialog.Execute(Pos, TaskName);
}
