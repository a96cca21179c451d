/*
 * Passes two logind signals from the system bus on as Qt signals: Connect ties each to a private
 * slot, and the slot emits the public signal with the same flag. Nothing arrives before Connect is
 * called, as the constructor subscribes to nothing.
 */
#include "LogindEvents.h"

#include <QDBusConnection>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

TLogindEvents::TLogindEvents(QObject *Parent) : QObject(Parent) {}

TLogindEvents::~TLogindEvents() {
  if (!FConnected) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  bus.disconnect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForShutdown"), this,
                 SLOT(ShutdownAnnounced(bool)));
  bus.disconnect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(SleepAnnounced(bool)));
}

bool TLogindEvents::Connect() {
  if (FConnected) return true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  // SLOT names are looked up as text at run time, so a renamed slot still compiles but no longer
  // connects. The destructor repeats the same strings.
  FConnected =
      bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(ShutdownAnnounced(bool))) &&
      bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(SleepAnnounced(bool)));
  return FConnected;
}

void TLogindEvents::ShutdownAnnounced(bool Start) { emit PrepareForShutdown(Start); }

void TLogindEvents::SleepAnnounced(bool Start) { emit PrepareForSleep(Start); }
