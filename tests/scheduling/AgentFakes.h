#pragma once

// Stand-ins for the clock, the power supply, the network and the login
// session, driven by the tests of the scheduler agent.

#include "AgentServices.h"

#include <QPointer>
#include <vector>

class FakeClock : public IAgentClock {
 public:
  QDateTime Now() const override { return FNow; }
  void After(qint64 ms, QObject *context, std::function<void()> fn) override;
  void Set(const QDateTime &now) { FNow = now; }
  // Lets Ms milliseconds pass: every callback runs at its own time.
  void Advance(qint64 ms);
  // Sets the clock as a suspend or a clock change does: callbacks that fell
  // due meanwhile run late, all at the new time.
  void Jump(const QDateTime &to);

 private:
  struct Pending {
    qint64 Due;
    quint64 Order;
    QPointer<QObject> Context;
    std::function<void()> Fn;
  };
  bool RunNextDue(qint64 until, bool setTime);
  QDateTime FNow;
  std::vector<Pending> FPending;
  quint64 FOrder = 0;
};

class FakePower : public IPowerMonitor {
 public:
  bool OnBattery() const override { return FOnBattery; }
  void Set(bool onBattery) {
    FOnBattery = onBattery;
    emit OnBatteryChanged(onBattery);
  }

 private:
  bool FOnBattery = false;
};

class FakeNetwork : public INetworkMonitor {
 public:
  bool Online() const override { return FOnline; }
  bool FOnline = true;
};

class FakeSession : public ISessionMonitor {
 public:
  QString SessionId() const override { return FSession; }
  QString BootId() const override { return FBoot; }
  QProcessEnvironment Environment() const override { return FEnvironment; }
  void Resume() { emit Resumed(); }
  void NewSession(const QString &id) { emit SessionStarted(id); }
  QString FSession = QStringLiteral("c1");
  QString FBoot = QStringLiteral("boot-1");
  QProcessEnvironment FEnvironment;
};
