#pragma once

#include <QEvent>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

// Icons in the notification area (the system tray) and the position of the
// desktop's panel. A window (Wnd) owns its icons, each known by an
// identifier. Where the desktop has no notification area, adding answers
// false and the program goes on without the icon.

// Posted to Wnd when the user activates an icon that was added with a
// callback message above 0; its type is TrayCallbackEventType(message).
class TTrayCallbackEvent : public QEvent {
 public:
  TTrayCallbackEvent(int CallbackMessage, int Id, QSystemTrayIcon::ActivationReason Reason);
  int Id;
  QSystemTrayIcon::ActivationReason Reason;
};
QEvent::Type TrayCallbackEventType(int CallbackMessage);

// Adds the icon, with a balloon when BalloonTitle is not empty (tip cut to
// 127, title to 63 and text to 255 characters). True when the desktop shows
// it. The balloon's sound is the desktop's choice (Sound is accepted).
bool AddTrayIconEx(QObject *Wnd, int Id, int CallbackMessage, const QIcon &Icon,
                   const QIcon &BalloonIcon, const QString &BalloonTitle,
                   const QString &BalloonText, const QString &Tip, bool Sound);
bool AddTrayIcon(QObject *Wnd, int Id, int CallbackMessage, const QIcon &Icon,
                 const QString &BalloonTitle, const QString &BalloonText, const QString &Tip,
                 bool Sound);
// A balloon at an existing icon (nothing for an empty title).
bool ShowTrayBalloon(QObject *Wnd, int Id, const QString &Title, const QString &Text, bool Sound);
// A new tip (when not empty) and icon (when not null).
bool ModifyTrayIcon(QObject *Wnd, int Id, const QIcon &Icon, const QString &Tip, bool Sound);
bool SetTrayIconImage(QObject *Wnd, int Id, const QIcon &Icon, bool Sound);
bool DeleteTrayIcon(QObject *Wnd, int Id);
// The icon object (for its menu), or null.
QSystemTrayIcon *TrayIcon(QObject *Wnd, int Id);

// The panel's edge and rectangle, taken from the part of the primary
// screen that the work area leaves out; Edge -1 when there is none.
struct TTaskbarPos {
  int Edge = -1;  // ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3
  QRect Rect;
};
TTaskbarPos GetTaskbarPos();
TTaskbarPos TaskbarPosOf(const QRect &Screen, const QRect &WorkArea);
