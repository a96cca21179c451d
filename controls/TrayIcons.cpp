/*
 * Keeps tray icons as QSystemTrayIcon children of a window object and finds them again by an
 * object name made from their number. The add, modify, balloon and delete functions all go through
 * findIcon, so no table of icons is held here and the icons go when their owner is destroyed.
 * Activation of an icon is turned into a posted event for the owner. The last two functions work
 * out where the desktop's panel lies by comparing the screen with its work area.
 */
#include "TrayIcons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

QString iconName(int Id) { return QStringLiteral("cvTrayIcon%1").arg(Id); }

// Direct children only, so the same number used under a child object is not mistaken for this
// icon.
QSystemTrayIcon *findIcon(QObject *Wnd, int Id) {
  return Wnd ? Wnd->findChild<QSystemTrayIcon *>(iconName(Id), Qt::FindDirectChildrenOnly)
             : nullptr;
}

}  // namespace

TTrayCallbackEvent::TTrayCallbackEvent(int CallbackMessage, int Id,
                                       QSystemTrayIcon::ActivationReason Reason)
    : QEvent(TrayCallbackEventType(CallbackMessage)), Id(Id), Reason(Reason) {}

QEvent::Type TrayCallbackEventType(int CallbackMessage) {
  // Maps message 5 to QEvent::User + 5; larger sums stop at QEvent::MaxUser, the last type open to
  // programs.
  return QEvent::Type(std::min(int(QEvent::User) + CallbackMessage, int(QEvent::MaxUser)));
}

QSystemTrayIcon *TrayIcon(QObject *Wnd, int Id) { return findIcon(Wnd, Id); }

bool AddTrayIconEx(QObject *Wnd, int Id, int CallbackMessage, const QIcon &Icon,
                   const QIcon &BalloonIcon, const QString &BalloonTitle,
                   const QString &BalloonText, const QString &Tip, bool /*Sound*/) {
  if (!Wnd) return false;
  // Replaces an icon of the same number, which keeps the name unique for findIcon.
  delete findIcon(Wnd, Id);
  auto *tray = new QSystemTrayIcon(Wnd);
  tray->setObjectName(iconName(Id));
  if (!Icon.isNull()) tray->setIcon(Icon);
  if (!Tip.isEmpty()) tray->setToolTip(Tip.left(127));
  if (CallbackMessage > 0) {
    QPointer<QObject> target(Wnd);
    // The icon is also the context object, so the connection ends with it. The event is posted,
    // not sent, so the owner may delete the icon while handling it; Qt frees the event.
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [target, CallbackMessage, Id](QSystemTrayIcon::ActivationReason r) {
                       if (target)
                         QCoreApplication::postEvent(
                             target, new TTrayCallbackEvent(CallbackMessage, Id, r));
                     });
  }
  // The icon object stays with Wnd even when false is returned, so TrayIcon still finds it.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray->show();
  if (!BalloonTitle.isEmpty()) {
    const QIcon balloon = !BalloonIcon.isNull() ? BalloonIcon : Icon;
    if (balloon.isNull())
      tray->showMessage(BalloonTitle.left(63), BalloonText.left(255), QSystemTrayIcon::Information);
    else
      tray->showMessage(BalloonTitle.left(63), BalloonText.left(255), balloon);
  }
  return true;
}

bool AddTrayIcon(QObject *Wnd, int Id, int CallbackMessage, const QIcon &Icon,
                 const QString &BalloonTitle, const QString &BalloonText, const QString &Tip,
                 bool Sound) {
  return AddTrayIconEx(Wnd, Id, CallbackMessage, Icon, QIcon(), BalloonTitle, BalloonText, Tip,
                       Sound);
}

bool ShowTrayBalloon(QObject *Wnd, int Id, const QString &Title, const QString &Text, bool) {
  QSystemTrayIcon *tray = findIcon(Wnd, Id);
  if (!tray || !tray->isVisible()) return false;
  if (!Title.isEmpty()) tray->showMessage(Title.left(63), Text.left(255), tray->icon());
  return true;
}

bool ModifyTrayIcon(QObject *Wnd, int Id, const QIcon &Icon, const QString &Tip, bool) {
  QSystemTrayIcon *tray = findIcon(Wnd, Id);
  if (!tray) return false;
  if (!Tip.isEmpty()) tray->setToolTip(Tip.left(127));
  if (!Icon.isNull()) tray->setIcon(Icon);
  return tray->isVisible();
}

bool SetTrayIconImage(QObject *Wnd, int Id, const QIcon &Icon, bool Sound) {
  return ModifyTrayIcon(Wnd, Id, Icon, QString(), Sound);
}

bool DeleteTrayIcon(QObject *Wnd, int Id) {
  QSystemTrayIcon *tray = findIcon(Wnd, Id);
  if (!tray) return false;
  // Read before hiding, since the result tells whether the icon was showing.
  const bool shown = tray->isVisible();
  tray->hide();
  delete tray;
  return shown;
}

// The first side that differs wins, in the order top, bottom, left, right. QRect's right and
// bottom are inclusive, hence the steps of 1: a screen of rows 0 to 1079 with a work area from row
// 32 gives Edge 1 and rows 0 to 31.
TTaskbarPos TaskbarPosOf(const QRect &Screen, const QRect &WorkArea) {
  TTaskbarPos r;
  if (WorkArea.top() > Screen.top()) {
    r.Edge = 1;
    r.Rect = QRect(QPoint(Screen.left(), Screen.top()), QPoint(Screen.right(), WorkArea.top() - 1));
  } else if (WorkArea.bottom() < Screen.bottom()) {
    r.Edge = 3;
    r.Rect = QRect(QPoint(Screen.left(), WorkArea.bottom() + 1),
                   QPoint(Screen.right(), Screen.bottom()));
  } else if (WorkArea.left() > Screen.left()) {
    r.Edge = 0;
    r.Rect =
        QRect(QPoint(Screen.left(), Screen.top()), QPoint(WorkArea.left() - 1, Screen.bottom()));
  } else if (WorkArea.right() < Screen.right()) {
    r.Edge = 2;
    r.Rect =
        QRect(QPoint(WorkArea.right() + 1, Screen.top()), QPoint(Screen.right(), Screen.bottom()));
  }
  return r;
}

TTaskbarPos GetTaskbarPos() {
  const QScreen *s = QGuiApplication::primaryScreen();
  return s ? TaskbarPosOf(s->geometry(), s->availableGeometry()) : TTaskbarPos();
}
