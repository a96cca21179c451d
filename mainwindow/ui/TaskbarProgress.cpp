/*
 * Sends the program's progress to the desktop as D-Bus signals. SetState and SetValue turn their
 * arguments into a visibility and a fraction, UpdateMessage packs these into the signal, and Send
 * emits it, returning false without a session bus.
 */
#include "TaskbarProgress.h"

#include <QDBusConnection>
#include <QVariantMap>

TTaskbarProgress::TTaskbarProgress(const QString &AppUri) : FAppUri(AppUri) {}

QDBusMessage TTaskbarProgress::UpdateMessage(bool Visible, double Progress) const {
  QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/com/corvane/launcherentry"),
                                              QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                              QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), Visible);
  // A negative value omits the key, so the signal carries no new fraction; larger values are
  // capped at 1.
  if (Progress >= 0) properties.insert(QStringLiteral("progress"), qBound(0.0, Progress, 1.0));
  m << FAppUri << properties;
  return m;
}

bool TTaskbarProgress::Send(const QDBusMessage &Message) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.send(Message);
}

bool TTaskbarProgress::SetState(quint32 State) {
  FVisible = State != TBPF_NOPROGRESS;
  return Send(UpdateMessage(FVisible, FVisible ? -1.0 : 0.0));
}

bool TTaskbarProgress::SetValue(quint32 Position, quint32 MaxValue) {
  // Position 50 of 200 gives 0.25; a maximum of zero must not reach the division.
  const double progress = MaxValue == 0 ? 0.0 : double(Position) / double(MaxValue);
  FVisible = true;
  return Send(UpdateMessage(true, progress));
}
