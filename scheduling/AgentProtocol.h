#pragma once

// How programs talk to the scheduler agent: a local socket of the user's,
// one JSON object per line each way. Requests carry "cmd" ("status", "run",
// "stop", "reload", "quit") and, for "run" and "stop", "task" (the task's
// path, "\\Folder\\Name"). Every answer carries "ok"; a failed request
// also "code" (an HRESULT) and "message".

#include <QJsonObject>
#include <QString>
#include <cstdint>

// The private folder of the agent's socket and lock: $XDG_RUNTIME_DIR/corvane
// (or a per-user folder in /tmp), made 0700; empty when it cannot be made
// safely (someone else owns it, or it is a link).
QString AgentRuntimeDir();
QString DefaultAgentSocketPath();  // <runtime dir>/scheduler.sock
QString DefaultAgentLockPath();    // <runtime dir>/scheduler.lock

// The agent program beside the running program.
QString DefaultAgentProgram();

// Longest line either side accepts.
inline constexpr qint64 AgentMaxLine = 1024 * 1024;

// Sends one request and waits for its answer. On a failure to reach the
// agent the answer is {"ok": false, "code": SCHED_E_SERVICE_NOT_RUNNING}.
QJsonObject AgentRequest(const QJsonObject &request,
                         const QString &socketPath = DefaultAgentSocketPath(),
                         int timeoutMs = 5000);

// Whether an agent answers on the socket.
bool AgentIsRunning(const QString &socketPath = DefaultAgentSocketPath());

// Starts the agent program detached and waits up to TimeoutMs for it to
// answer. True when it answers.
bool StartAgent(const QString &program = DefaultAgentProgram(),
                const QString &socketPath = DefaultAgentSocketPath(), int timeoutMs = 3000);

// The single-instance lock of the agent: held while the object lives.
class TAgentLock {
 public:
  explicit TAgentLock(const QString &path = DefaultAgentLockPath());
  ~TAgentLock();
  TAgentLock(const TAgentLock &) = delete;
  TAgentLock &operator=(const TAgentLock &) = delete;
  // True when this process holds the lock; otherwise HolderPid tells who
  // does (0 when unknown).
  bool Held() const { return FHeld; }
  qint64 HolderPid() const { return FHolder; }

 private:
  int FFd = -1;
  bool FHeld = false;
  qint64 FHolder = 0;
};
