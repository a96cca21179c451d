#pragma once

// The progress of the program's taskbar button, where the desktop offers
// one: the launcher entry of the Unity protocol (a D-Bus signal on the
// session bus that KDE Plasma's task manager and the docks of GNOME show
// on the program's button, found by its desktop file "corvane.desktop").
// Without a session bus nothing happens.

#include "MainFormServices.h"

#include <QDBusMessage>
#include <QString>

class TTaskbarProgress {
 public:
  // AppUri: "application://" + the desktop file name.
  explicit TTaskbarProgress(
      const QString &AppUri = QStringLiteral("application://corvane.desktop"));

  // The state flags of the taskbar (TBPF_NOPROGRESS, TBPF_NORMAL, ...):
  // no progress hides the bar, every other state shows it.
  bool SetState(quint32 State);
  // Position of MaxValue (MaxValue 0 counts as 0 %).
  bool SetValue(quint32 Position, quint32 MaxValue);

  // The signal for a state and a fraction (0 to 1; negative: unchanged).
  QDBusMessage UpdateMessage(bool Visible, double Progress) const;

 private:
  bool Send(const QDBusMessage &Message);

  QString FAppUri;
  bool FVisible = false;
};
