/*
 * Connects the agent to the machine: waiting and clock jumps, battery, network, login sessions,
 * and starting programs in process groups of their own. The monitors read a state when built or
 * when asked, and pass on later changes as Qt signals, so they need a running event loop. Where a
 * bus or backend is absent they fall back to a fixed answer instead of failing. A started program
 * is wrapped in an object that signals its whole group and reports its end; destroying that object
 * ends the program.
 */
#include "AgentServices.h"

#include "Sessions.h"
#include "SysError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QNetworkInformation>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// A property read with Properties.Get itself: QDBusInterface would need the
// remote side's introspection data to know the property at all.
QVariant busProperty(QDBusConnection &bus, const QString &service, const QString &path,
                     const QString &interface, const QString &name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // An error reply, a timeout or an empty answer becomes an invalid QVariant, which callers read
  // as false or as an empty list.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
}  // namespace

// ---- Clock ----------------------------------------------------------------------------

TSystemClock::TSystemClock(QObject *parent) : IAgentClock(parent) {
  // A timer far in the future on the wall clock that the kernel cancels
  // whenever the clock is set: the notice of a jump.
  FTimerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  // Without the descriptor Now and After still work; clock jumps just go unreported.
  if (FTimerFd < 0) return;
  ArmJumpTimer();
  FNotifier = new QSocketNotifier(FTimerFd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    uint64_t expirations;
    // Setting the clock makes the read fail with ECANCELED. An ordinary expiry reads successfully
    // and is no jump. The timer is armed again before the signal, so that the next change is
    // noticed too.
    if (::read(FTimerFd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
      ArmJumpTimer();
      emit Jumped();
    }
  });
}

TSystemClock::~TSystemClock() {
  if (FTimerFd >= 0) ::close(FTimerFd);
}

void TSystemClock::ArmJumpTimer() {
  itimerspec spec{};
  // The time is absolute, about ten years ahead (315,360,000 seconds), and is counted anew from
  // the changed clock at each arming.
  spec.it_value.tv_sec = ::time(nullptr) + 10 * 365 * 86400L;
  ::timerfd_settime(FTimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void TSystemClock::After(qint64 ms, QObject *context, std::function<void()> fn) {
  // QTimer takes an int; a longer wait goes in steps.
  constexpr qint64 step = 24LL * 3600 * 1000;
  // A wait of 60 hours runs as 24, 24 and 12 hours. An int of milliseconds ends at about 24.8
  // days, so one day per step fits easily. Context goes along with each step, so destroying it
  // ends the chain at whichever step is pending.
  if (ms > step) {
    QTimer::singleShot(int(step), context,
                       [this, ms, context, fn] { After(ms - step, context, fn); });
    return;
  }
  // A negative wait counts as 0; fn still runs from the event loop, not inside this call.
  QTimer::singleShot(int(qMax<qint64>(0, ms)), Qt::PreciseTimer, context, std::move(fn));
}

// ---- Power ----------------------------------------------------------------------------

TUPowerMonitor::TUPowerMonitor(QObject *parent) : IPowerMonitor(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // PropertiesChanged tells about changes, so the starting value has to be fetched once here.
  FOnBattery = busProperty(bus, kUPower, QStringLiteral("/org/freedesktop/UPower"), kUPower,
                           QStringLiteral("OnBattery"))
                   .toBool();
  bus.connect(kUPower, QStringLiteral("/org/freedesktop/UPower"),
              QStringLiteral("org.freedesktop.DBus.Properties"),
              QStringLiteral("PropertiesChanged"), this,
              SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
}

void TUPowerMonitor::PropertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &) {
  if (interface != kUPower || !changed.contains(QStringLiteral("OnBattery"))) return;
  const bool onBattery = changed.value(QStringLiteral("OnBattery")).toBool();
  // The comparison keeps a repeated value from reaching listeners as a change.
  if (onBattery == FOnBattery) return;
  FOnBattery = onBattery;
  emit OnBatteryChanged(onBattery);
}

// ---- Network --------------------------------------------------------------------------

TQtNetworkMonitor::TQtNetworkMonitor(QObject *parent) : INetworkMonitor(parent) {
  // instance() returns null until a backend is loaded, and Online would then answer true.
  QNetworkInformation::loadDefaultBackend();
}

bool TQtNetworkMonitor::Online() const {
  const QNetworkInformation *info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return true;
  const auto r = info->reachability();
  // Unknown counts as online. Disconnected, Local and Site count as offline, so a network without
  // a way to the internet does not satisfy the condition.
  return r == QNetworkInformation::Reachability::Online ||
         r == QNetworkInformation::Reachability::Unknown;
}

// ---- Session --------------------------------------------------------------------------

TLogindSessionMonitor::TLogindSessionMonitor(QObject *parent) : ISessionMonitor(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  bus.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"), kManager,
              QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
  bus.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"), kManager,
              QStringLiteral("SessionNew"), this, SLOT(SessionNew(QString, QDBusObjectPath)));
}

QString TLogindSessionMonitor::SessionId() const { return OwnSessionId(); }

QString TLogindSessionMonitor::BootId() const {
  QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

QProcessEnvironment TLogindSessionMonitor::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Run as a user service, the agent may lack what the desktop exported to
  // the user's service manager later: take it from there.
  static const QStringList session = {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                      QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                      QStringLiteral("XAUTHORITY"),
                                      QStringLiteral("XDG_SESSION_TYPE")};
  bool missing = false;
  for (const QString &name : session) missing = missing || !env.contains(name);
  // With all five variables present the session bus is not asked, which spares a call that can
  // block for up to 5 seconds.
  if (!missing) return env;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return env;
  const QVariant managerEnv = busProperty(
      bus, QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
      QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("Environment"));
  for (const QString &entry : managerEnv.toStringList()) {
    // The split is at the first "=", because values may hold more of them:
    // "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus" keeps "unix:path=/run/user/1000/bus"
    // whole. An entry without "=" gives -1 and is passed over below.
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    const QString name = entry.left(eq);
    // The agent's own value wins; the service manager's copy just fills gaps.
    if (eq > 0 && session.contains(name) && !env.contains(name))
      env.insert(name, entry.mid(eq + 1));
  }
  return env;
}

void TLogindSessionMonitor::PrepareForSleep(bool start) {
  // logind sends this signal with true before sleep and with false after waking.
  if (!start) emit Resumed();
}

void TLogindSessionMonitor::SessionNew(const QString &id, const QDBusObjectPath &) {
  QList<TLoginSession> sessions;
  // logind announces sessions of other users too, and the signal carries no user id; the id is
  // therefore looked up in the session list and compared with this user's.
  if (!ListLoginSessions(sessions)) return;
  for (const TLoginSession &s : sessions)
    if (s.Id == id && s.Uid == uint(::geteuid())) emit SessionStarted(id);
}

// ---- Programs -------------------------------------------------------------------------

int NiceOfPriority(int priority) {
  // The index is the priority: 0 gives -15, 4 to 6 give 0, 7 gives 5 and 10 gives 19. A priority
  // outside 0 to 10 gives 0.
  static constexpr int nice[] = {-15, -10, -5, -5, 0, 0, 0, 5, 5, 10, 19};
  return priority >= 0 && priority <= 10 ? nice[priority] : 0;
}

namespace {

class TQProcessTask : public ITaskProcess {
 public:
  explicit TQProcessTask(QObject *parent) : ITaskProcess(parent), FProcess(new QProcess(this)) {
    connect(FProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
      // A program ended by Terminate or Kill also shows as CrashExit; FSignalled keeps that from
      // being reported as a crash.
      emit Finished(code, status == QProcess::CrashExit && !FSignalled);
    });
  }
  ~TQProcessTask() override {
    // The agent ends: its programs end with it, not as orphans it cannot see.
    if (FProcess->state() != QProcess::NotRunning) {
      // Disconnected first, so that the end awaited below emits no Finished from an object already
      // being destroyed.
      FProcess->disconnect(this);
      Kill();
      FProcess->waitForFinished(2000);
    }
  }
  qint64 Pid() const override { return FProcess->processId(); }
  void Terminate() override { Signal(SIGTERM); }
  void Kill() override { Signal(SIGKILL); }
  QProcess *Process() { return FProcess; }

 private:
  void Signal(int sig) {
    const qint64 pid = Pid();
    // processId is 0 when nothing runs, and kill with 0 would signal the agent's own process
    // group.
    if (pid <= 0) return;
    FSignalled = true;
    // The whole process group: a program and whatever it started.
    if (::kill(-pid_t(pid), sig) != 0) ::kill(pid_t(pid), sig);
  }
  QProcess *FProcess;
  bool FSignalled = false;
};

}  // namespace

ITaskProcess *TProcessLauncher::Start(const TLaunchSpec &spec, QObject *parent, uint32_t &error) {
  auto *task = new TQProcessTask(parent);
  QProcess *p = task->Process();
  p->setProgram(spec.Program);
  p->setArguments(spec.Arguments);
  p->setWorkingDirectory(spec.WorkingDirectory);
  p->setProcessEnvironment(spec.Environment);
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->setStandardInputFile(QProcess::nullDevice());
  const int nice = spec.Nice;
  // The function runs in the child between fork and exec; nice is captured as a plain int so that
  // it needs nothing from spec there.
  p->setChildProcessModifier([nice] {
    // Only async-signal-safe calls here: a group of its own, so Stop ends
    // everything the program started, and its priority (raising it needs a
    // privilege; without one the program runs at normal priority).
    ::setpgid(0, 0);
    ::setpriority(PRIO_PROCESS, 0, nice);
  });
  p->start();
  if (!p->waitForStarted(10000)) {
    // A start that fails with the program file present, or that exceeds the 10 seconds, is
    // reported as AccessDenied.
    const bool missing = p->error() == QProcess::FailedToStart && !QFile::exists(spec.Program);
    error = missing ? WinError::FileNotFound : WinError::AccessDenied;
    // The task still belongs to parent, so it is deleted here instead of staying there until
    // parent goes; its destructor also kills a program that is still starting.
    delete task;
    return nullptr;
  }
  error = 0;
  return task;
}
