/*
 * Offers one shared list window in two ways. ShowListWindow fills it and runs it modally;
 * OpenListWindow shows it empty and returns at once, after which AddListWindowItem appends lines
 * and CloseListWindow hides it. Both openers create the window on first need and keep it for
 * later, so each run starts by replacing the texts and clearing the list the previous one left.
 */
#include "ShowStringList.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// A QPointer turns null by itself when the window is deleted, so the functions below can tell, and
// MakeListWindow can build a new one.
QPointer<TShowStringListDialog> &TheListWindow() {
  static QPointer<TShowStringListDialog> window;
  return window;
}

TShowStringListDialog *MakeListWindow() {
  QPointer<TShowStringListDialog> &w = TheListWindow();
  if (!w) {
    w = new TShowStringListDialog;
    // The window has no parent to delete it, and a widget must not outlive the application object.
    if (qApp) QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
  }
  return w;
}

}  // namespace

TShowStringListDialog::TShowStringListDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShowStringListDialog"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  imlGlyphs = new TSvgIconList({QStringLiteral("close")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  paTop = new QWidget(this);
  paTop->setObjectName(QStringLiteral("paTop"));
  auto *top = new QVBoxLayout(paTop);
  top->setContentsMargins(0, 0, 0, 0);
  laDesc = new QLabel(paTop);
  laDesc->setObjectName(QStringLiteral("laDesc"));
  laDesc->setTextFormat(Qt::PlainText);
  top->addWidget(laDesc);
  main->addWidget(paTop);
  lbStrings = new QListWidget(this);
  lbStrings->setObjectName(QStringLiteral("lbStrings"));
  laDesc->setBuddy(lbStrings);
  main->addWidget(lbStrings, 1);
  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  auto *bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  laStatus = new QLabel(paBottom);
  laStatus->setObjectName(QStringLiteral("laStatus"));
  laStatus->setTextFormat(Qt::PlainText);
  CancelBtn = NewDialogButton(paBottom, "CancelBtn", DT_("Close"), imlGlyphs, 0, mrCancel);
  // Enter and Esc both close the list; the window flags ask for no close button in the title bar.
  CancelBtn->SetDefault(true);
  CancelBtn->SetCancel(true);
  bottom->addWidget(laStatus, 1);
  bottom->addWidget(CancelBtn);
  main->addWidget(paBottom);
  bh = paBottom->sizeHint().height();
  resize(420, 300);
}

void TShowStringListDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                    const QString &Status, const QStringList &StrList) {
  PlaceForm(this, APos);
  setWindowTitle(Title);
  laDesc->setText(Desc);
  laStatus->setText(Status);
  lbStrings->clear();
  lbStrings->addItems(StrList);
  // ShowList hides this panel, with the Close button in it, and the window is shared.
  paBottom->show();
  CancelBtn->setFocus();
  exec();
}

void TShowStringListDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                    const QStringList &StrList) {
  Execute(APos, Title, Desc, QString(), StrList);
}

void TShowStringListDialog::ShowList(TStatusListPos APos, const QString &Title,
                                     const QString &Desc) {
  setWindowTitle(Title);
  laDesc->setText(Desc);
  lbStrings->clear();
  // There is no Close button in this mode; CloseLIst takes the window away.
  paBottom->hide();
  if (APos == spCenter) PlaceForm(this, QPoint(-1, 0));
  show();
  if (APos == spCenter) return;
  // At a corner of the work area, measured with the window frame, which is
  // known once the window is shown.
  QScreen *screen = FormMonitor(this);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = frameGeometry().size();
  const int margin = 5;
  // For a work area of 1920 by 1040 at the origin and a frame of 436 by 339, right is 1479 and
  // bottom 696. Adding the area's origin keeps the corner on the right monitor when there are
  // several.
  const int right = area.x() + area.width() - size.width() - margin;
  const int bottom = area.y() + area.height() - size.height() - margin;
  switch (APos) {
    case spTopLeft: move(area.x() + margin, area.y() + margin); break;
    case spTopRight: move(right, area.y() + margin); break;
    case spBottomLeft: move(area.x() + margin, bottom); break;
    default: move(right, bottom); break;
  }
}

void TShowStringListDialog::AddListItem(const QString &s) {
  lbStrings->addItem(s);
  lbStrings->scrollToBottom();
}

// Only hides: the window and its lines remain until the next opening clears them.
void TShowStringListDialog::CloseLIst() { hide(); }

// Null until a list has been opened, and again once the window is deleted.
TShowStringListDialog *ListWindow() { return TheListWindow(); }

void ShowListWindow(QPoint APos, const QString &Title, const QString &Desc, const QString &Status,
                    const QStringList &StrList) {
  MakeListWindow()->Execute(APos, Title, Desc, Status, StrList);
}

void OpenListWindow(TStatusListPos APos, const QString &Title, const QString &Desc) {
  MakeListWindow()->ShowList(APos, Title, Desc);
}

// Without a window the line is dropped; a hidden window still takes it, until the next opening
// clears the list.
void AddListWindowItem(const QString &s) {
  if (TShowStringListDialog *w = TheListWindow()) w->AddListItem(s);
}

void CloseListWindow() {
  if (TShowStringListDialog *w = TheListWindow()) w->CloseLIst();
}
