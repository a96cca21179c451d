#pragma once

// What the scheduler agent needs of the machine, as small interfaces so
// that tests can drive them: the clock, the power supply, the network, the
// login session, and the starting of programs. The real implementations
// follow each interface: the system clock (with notice when it is set),
// UPower and logind on the system bus, Qt's network information, and
// QProcess.

#include <QDBusObjectPath>
#include <QDateTime>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class IAgentClock : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QDateTime Now() const = 0;
  // Calls Fn once Ms milliseconds have passed on this clock, unless Context
  // has been destroyed by then.
  virtual void After(qint64 ms, QObject *context, std::function<void()> fn) = 0;
 signals:
  // The wall clock was set (not merely advanced).
  void Jumped();
};

class IPowerMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool OnBattery() const = 0;
 signals:
  void OnBatteryChanged(bool onBattery);
};

class INetworkMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool Online() const = 0;
};

class ISessionMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The login session the agent belongs to; empty when none is known.
  virtual QString SessionId() const = 0;
  // Changes with every boot of the machine.
  virtual QString BootId() const = 0;
  // The environment of started programs: the session's display and bus.
  virtual QProcessEnvironment Environment() const = 0;
 signals:
  // The machine woke up from sleep.
  void Resumed();
  // A new login session of this user began while the agent runs.
  void SessionStarted(const QString &sessionId);
};

// One started program.
class ITaskProcess : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual qint64 Pid() const = 0;
  // SIGTERM, then SIGKILL, to the program and the programs it started.
  virtual void Terminate() = 0;
  virtual void Kill() = 0;
 signals:
  // Crashed: ended by a signal that was not ours to send.
  void Finished(int exitCode, bool crashed);
};

struct TLaunchSpec {
  QString Program;
  QStringList Arguments;
  QString WorkingDirectory;
  QProcessEnvironment Environment;
  int Nice = 0;
};

class ITaskLauncher {
 public:
  virtual ~ITaskLauncher() = default;
  // The running program (owned by Parent), or nullptr with Error, a Windows
  // error number.
  virtual ITaskProcess *Start(const TLaunchSpec &spec, QObject *parent, uint32_t &error) = 0;
};

// ---- The real ones --------------------------------------------------------------------

class TSystemClock : public IAgentClock {
  Q_OBJECT
 public:
  explicit TSystemClock(QObject *parent = nullptr);
  ~TSystemClock() override;
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
  void After(qint64 ms, QObject *context, std::function<void()> fn) override;

 private:
  void ArmJumpTimer();
  int FTimerFd = -1;
  class QSocketNotifier *FNotifier = nullptr;
};

// UPower's OnBattery; without UPower the machine counts as on AC power.
class TUPowerMonitor : public IPowerMonitor {
  Q_OBJECT
 public:
  explicit TUPowerMonitor(QObject *parent = nullptr);
  bool OnBattery() const override { return FOnBattery; }
 private slots:
  void PropertiesChanged(const QString &interface, const QVariantMap &changed,
                         const QStringList &invalidated);

 private:
  bool FOnBattery = false;
};

// Qt's network information; where it has no backend, the network counts as
// reachable (a condition that can never be known must not block tasks).
class TQtNetworkMonitor : public INetworkMonitor {
  Q_OBJECT
 public:
  explicit TQtNetworkMonitor(QObject *parent = nullptr);
  bool Online() const override;
};

// logind on the system bus: the session of this process, sleep and new
// sessions; the boot id of the kernel.
class TLogindSessionMonitor : public ISessionMonitor {
  Q_OBJECT
 public:
  explicit TLogindSessionMonitor(QObject *parent = nullptr);
  QString SessionId() const override;
  QString BootId() const override;
  QProcessEnvironment Environment() const override;
 private slots:
  void PrepareForSleep(bool start);
  void SessionNew(const QString &id, const QDBusObjectPath &path);
};

class TProcessLauncher : public ITaskLauncher {
 public:
  ITaskProcess *Start(const TLaunchSpec &spec, QObject *parent, uint32_t &error) override;
};

// The nice value of a task priority (0 highest to 10 lowest; 7, the default
// of new tasks, is "below normal").
int NiceOfPriority(int priority);
