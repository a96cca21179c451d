#pragma once

// The scheduler agent: our stand-in for the Task Scheduler service, one per
// user. It watches the store, starts tasks when their time triggers come
// due, at a new login session, a new boot and a wake-up, enforces each
// task's time limit, instance policy, restarts, priority and conditions,
// records what happened in the task's state, and answers Run, Stop and
// Status on its socket (AgentProtocol.h).
//
// Runs missed while the agent did not run or the machine slept are counted
// in the task's missed runs; a task that asks for it (RunIfMissed) runs
// once for all of them. Idle, session-state and custom event triggers are
// kept in the store but never fire; WakeToRun and RunOnlyIfIdle are kept
// but have no effect.

#include "AgentServices.h"
#include "SchedulerStore.h"

#include <QJsonObject>
#include <QObject>
#include <QTimeZone>
#include <map>
#include <memory>

class QFileSystemWatcher;
class QLocalServer;
class QLocalSocket;
class QTimer;
class TWinTask;

struct TAgentServices {
  IAgentClock *Clock = nullptr;
  IPowerMonitor *Power = nullptr;
  INetworkMonitor *Network = nullptr;
  ISessionMonitor *Session = nullptr;
  ITaskLauncher *Launcher = nullptr;
};

class TSchedulerAgent : public QObject {
  Q_OBJECT
 public:
  TSchedulerAgent(std::shared_ptr<TSchedulerStore> store, TAgentServices services,
                  QObject *parent = nullptr);
  ~TSchedulerAgent() override;

  // Loads the store, fires the logon and boot triggers of a new session or
  // boot, handles runs due since the last check, and starts watching.
  void Start();
  // Listens on the socket (a stale one is replaced: call this only while
  // holding the agent lock). False with Error when it cannot.
  bool Listen(const QString &socketPath, QString *error = nullptr);
  // One request of the protocol and its answer.
  QJsonObject Handle(const QJsonObject &request);

  // A run that starts at most this late counts as on time; later ones are
  // missed runs.
  void SetOnTimeGrace(qint64 seconds) { FGrace = seconds; }
  // Between SIGTERM and SIGKILL when a task is stopped.
  void SetKillGrace(qint64 ms) { FKillGrace = ms; }
  // The zone of wall-clock trigger times (the system's by default).
  void SetTimeZone(const QTimeZone &zone) { FZone = zone; }

  // Reads the store again (also done on every change the watcher sees).
  void Reload();
  // Handles the runs due now; arranges the next wake-up.
  void Evaluate();

 signals:
  void TaskStarted(const QString &taskPath, qint64 pid);
  void TaskEnded(const QString &taskPath, quint32 result);
  void QuitRequested();

 private:
  struct TInstance;
  struct TEntry;
  struct TReason {
    bool Manual = false;
    uint32_t TriggerLimit = 0;  // seconds; 0: the task's own only
    QDateTime StopAt;
  };
  TEntry *Find(const QString &taskPath) const;
  // 0, TaskQueued, or the HRESULT of a refusal.
  uint32_t Launch(TEntry &entry, const TReason &reason);
  uint32_t StartProcess(TEntry &entry, TInstance *instance, int actionIndex);
  void Finished(TEntry &entry, TInstance *instance, int exitCode, bool crashed);
  void StopInstance(TEntry &entry, TInstance *instance);
  void StopTask(TEntry &entry);
  void FireEvent(int triggerType, const std::function<bool(const class TWinTaskTrigger &)> &accept);
  void SessionBegan(const QString &sessionId);
  void OnBatteryChanged(bool onBattery);
  void ScheduleWake();
  void WatchFolders();
  void Record(TEntry &entry, const std::function<void(TTaskRunState &)> &change);
  void Log(const QString &text) const;
  QJsonObject StatusOf(const TEntry &entry) const;
  void NewConnection();
  void ReadRequests(QLocalSocket *socket);
  void DropEntry(const QString &key);

  std::shared_ptr<TSchedulerStore> FStore;
  TAgentServices FServices;
  std::map<QString, std::unique_ptr<TEntry>> FTasks;  // by path in lower case
  QFileSystemWatcher *FWatcher = nullptr;
  QTimer *FReloadTimer = nullptr;
  QObject *FWake = nullptr;  // owner of the pending wake-up: deleting it cancels it
  QLocalServer *FServer = nullptr;
  qint64 FGrace = 60;
  qint64 FKillGrace = 10000;
  QTimeZone FZone = QTimeZone::systemTimeZone();
  bool FStarted = false;
};
