/*
 * Runs scheduled tasks as a per-user agent: it loads the definitions from the store, works out
 * when their triggers are due and starts, watches and stops their programs. Time-based starts come
 * from Evaluate, which ends by arming the next wake-up; boot, login and wake-up starts come from
 * FireEvent, and manual ones arrive as JSON lines on a local socket. These paths meet in Launch,
 * and Finished then decides whether another action, a restart or a waiting start follows. FTasks
 * holds the live entries under lower-case paths, while the store keeps the run state that outlasts
 * the agent. Call Start once to load the tasks and connect the monitors; until then Reload fires
 * nothing.
 */
#include "SchedulerAgent.h"

#include "AgentProtocol.h"
#include "ExtSysUtils.h"
#include "TaskPolicy.h"
#include "TriggerOccurrences.h"
#include "WinExecute.h"
#include "WinTask.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>

#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A runs that could not start because a condition was not met.
constexpr uint32_t kConditionsNotMet = 0x8004130A;  // SCHED_E_TASK_NOT_READY

// The wizard's wake-up tasks listen for the kernel's power events of a
// resume: those event triggers fire when the machine wakes.
bool IsWakeSubscription(const QString &query) {
  // The dot must match line breaks as well, because a query may spread the provider and the event
  // number over several lines. The word boundary keeps "EventID=1070" from passing as 107.
  static const QRegularExpression kernelPower(
      QStringLiteral("Microsoft-Windows-Kernel-Power.*EventID\\s*=\\s*(107|507)\\b"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression troubleshooter(
      QStringLiteral("Microsoft-Windows-Power-Troubleshooter.*EventID\\s*=\\s*1\\b"),
      QRegularExpression::DotMatchesEverythingOption);
  return kernelPower.match(query).hasMatch() || troubleshooter.match(query).hasMatch();
}

// Strips blanks first and then one pair of quotes at most; the size test leaves a text that is a
// single quote character as it is.
QString unquoted(const QString &text) {
  const QString t = text.trimmed();
  return t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))
             ? t.mid(1, t.size() - 2)
             : t;
}

QJsonObject okAnswer() {
  QJsonObject o;
  o[QStringLiteral("ok")] = true;
  return o;
}

// The code travels as a 64-bit number because JSON values take no unsigned 32-bit type: 0x80070002
// is sent as 2147942402 instead of a negative number.
QJsonObject failAnswer(uint32_t code, const QString &detail = {}) {
  QJsonObject o;
  o[QStringLiteral("ok")] = false;
  o[QStringLiteral("code")] = qint64(code);
  QString text = SystemErrorMessage(code);
  if (!detail.isEmpty()) text += QStringLiteral(" - ") + detail;
  o[QStringLiteral("message")] = text;
  return o;
}

QString timeText(const QDateTime &t) { return t.isValid() ? t.toString(Qt::ISODate) : QString(); }

// Puts a Win32 error into the HRESULT form that task results use: 2 becomes 0x80070002, and 0
// stays 0 so that success is still success.
uint32_t hresultOf(uint32_t winError) { return winError ? 0x80070000u | (winError & 0xFFFF) : 0; }

}  // namespace

// One run of a task, from Launch until Finished frees it. A task with several actions keeps the
// same instance throughout, while Process, Action and Record are replaced for each program. The
// struct is deleted by hand; what hangs on Context goes with Context.
struct TSchedulerAgent::TInstance {
  QObject *Context = nullptr;  // owns the process and the instance's timers
  ITaskProcess *Process = nullptr;
  TRunningInstance Record;
  int Action = -1;
  bool Stopped = false;  // ended by the agent: Stop, time limit, battery
};

// A loaded task with its runs and waiting starts. Timer callbacks capture a reference to the
// entry, so it lives behind a pointer in FTasks and must not be freed before Context, which takes
// the pending callbacks with it. Plans and Limits run parallel to the triggers of Def and must be
// rebuilt together.
struct TSchedulerAgent::TEntry {
  QString Path;
  QString Xml;
  std::unique_ptr<TWinTask> Def;
  QList<TTriggerPlan> Plans;
  QList<uint32_t> Limits;  // the triggers' own time limits, seconds
  QDateTime LastCheck;
  QList<TInstance *> Instances;
  int Queued = 0;
  std::optional<TReason> AfterStop;  // a start waiting for the old instances to end
  uint32_t Restarts = 0;
  QObject *Context = nullptr;  // owns the pending callbacks of the task
  bool Gone = false;           // deleted from the store; instances may still run
  bool Enabled() const { return Def->Settings().Enabled(); }
};

TSchedulerAgent::TSchedulerAgent(std::shared_ptr<TSchedulerStore> store, TAgentServices services,
                                 QObject *parent)
    : QObject(parent), FStore(std::move(store)), FServices(services) {
  FReloadTimer = new QTimer(this);
  FReloadTimer->setSingleShot(true);
  // Each folder change starts the 200 ms again, so a burst of file writes leads to one Reload
  // after it has settled.
  FReloadTimer->setInterval(200);
  connect(FReloadTimer, &QTimer::timeout, this, &TSchedulerAgent::Reload);
}

TSchedulerAgent::~TSchedulerAgent() {
  // Programs still running end with the agent; their states say so.
  for (auto &[key, entry] : FTasks)
    for (TInstance *instance : entry->Instances) {
      const qint64 pid = instance->Record.Pid;
      FStore->UpdateState(entry->Path, [pid](TTaskRunState &s) {
        s.Running.removeIf([pid](const TRunningInstance &r) { return r.Pid == pid; });
        s.LastResult = SchedResult::TaskTerminated;
      });
      // Context owns the process object and the timers, so they go first; their callbacks still
      // point to the instance freed next.
      delete instance->Context;
      delete instance;
    }
}

void TSchedulerAgent::Log(const QString &text) const {
  qInfo().noquote() << QDateTime::currentDateTime().toString(Qt::ISODate) << text;
}

// Looks a task up without regard to case, by the same lower-case key that Reload uses. An entry
// that is Gone counts as absent even while its programs still run.
TSchedulerAgent::TEntry *TSchedulerAgent::Find(const QString &taskPath) const {
  QString folder, name;
  if (!TSchedulerStore::SplitTaskPath(taskPath, folder, name)) return nullptr;
  const auto it = FTasks.find(TSchedulerStore::JoinPath(folder, name).toLower());
  return it == FTasks.end() || it->second->Gone ? nullptr : it->second.get();
}

void TSchedulerAgent::Record(TEntry &entry, const std::function<void(TTaskRunState &)> &change) {
  FStore->UpdateState(entry.Path, change);
}

// ---- Loading ------------------------------------------------------------------------

void TSchedulerAgent::Reload() {
  // Brings FTasks in line with the store. An unchanged definition keeps its entry untouched, a
  // changed one gets a new Def in the same entry, so running instances and pending starts survive,
  // and a path no longer listed is dropped or marked Gone.
  QSet<QString> seen;
  for (const QString &path : FStore->AllTaskPaths()) {
    QString folder, name, xml;
    if (!TSchedulerStore::SplitTaskPath(path, folder, name) ||
        FStore->ReadTask(folder, name, xml) != 0)
      continue;
    const QString key = path.toLower();
    seen << key;
    auto &slot = FTasks[key];
    const bool isNew = !slot;
    // A Gone entry is taken up again even with the same XML, since the task was deleted and
    // registered anew while its programs were running.
    if (!isNew && !slot->Gone && slot->Xml == xml) continue;
    auto doc = std::make_unique<TTaskXmlDocument>();
    if (!doc->Parse(xml)) {
      Log(QStringLiteral("%1: the definition cannot be read").arg(path));
      // The lookup above has already put an empty slot into the map; left there, the loops over
      // FTasks would follow a null pointer. A known task whose new text cannot be parsed keeps its
      // former definition.
      if (isNew) FTasks.erase(key);
      continue;
    }
    if (isNew) {
      slot = std::make_unique<TEntry>();
      slot->Context = new QObject(this);
      // Programs recorded by an agent that is gone cannot be waited for.
      FStore->UpdateState(path, [](TTaskRunState &s) {
        const qsizetype before = s.Running.size();
        s.Running.removeIf([](const TRunningInstance &r) { return !InstanceAlive(r); });
        if (s.Running.size() < before && s.LastResult == SchedResult::TaskRunning)
          s.LastResult = SchedResult::TaskTerminated;
        // The queue lives in memory only, so starts queued under an earlier agent are not made up
        // for.
        s.Queued = 0;
      });
    }
    TEntry &entry = *slot;
    entry.Path = path;
    entry.Xml = xml;
    entry.Gone = false;
    entry.Def = std::make_unique<TWinTask>(std::move(doc));
    entry.Plans.clear();
    entry.Limits.clear();
    for (int i = 0; i < entry.Def->TriggerCount(); ++i) {
      entry.Plans << TriggerPlanOf(*entry.Def->Triggers(i));
      entry.Limits << entry.Def->Triggers(i)->ExecutionTimeLimit();
    }
    // A new or re-registered task counts from its registration.
    entry.LastCheck = FStore->ReadState(path).LastCheck;
  }
  for (auto it = FTasks.begin(); it != FTasks.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    it->second->Gone = true;
    // With no program running the entry can go at once, and deleting Context cancels delayed
    // starts and restarts that refer to it. Otherwise it stays until Finished has seen the last
    // instance end.
    if (it->second->Instances.isEmpty()) {
      delete it->second->Context;
      it = FTasks.erase(it);
    } else {
      ++it;
    }
  }
  WatchFolders();
  if (FStarted) Evaluate();
}

// Called from the event loop after the last instance of a deleted task has ended. The conditions
// are tested again because a Reload in between may have erased the entry or brought the task back.
void TSchedulerAgent::DropEntry(const QString &key) {
  const auto it = FTasks.find(key);
  if (it == FTasks.end() || !it->second->Gone || !it->second->Instances.isEmpty()) return;
  it->second->Context->deleteLater();
  FTasks.erase(it);
}

// The watcher does not look into subfolders, so each folder of the store is added by itself. This
// runs after every Reload to pick up new folders and let go of removed ones; symbolic links are
// left out, which keeps the walk from going round in circles.
void TSchedulerAgent::WatchFolders() {
  if (!FWatcher) {
    FWatcher = new QFileSystemWatcher(this);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, FReloadTimer,
            qOverload<>(&QTimer::start));
  }
  QStringList dirs;
  std::function<void(const QString &)> walk = [&](const QString &dir) {
    dirs << dir;
    for (const QFileInfo &e :
         QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
      walk(e.absoluteFilePath());
  };
  QString root;
  if (FStore->FolderDir(QStringLiteral("\\"), root) != 0) return;
  walk(root);
  const QStringList watched = FWatcher->directories();
  for (const QString &d : watched)
    if (!dirs.contains(d)) FWatcher->removePath(d);
  for (const QString &d : dirs)
    if (!watched.contains(d)) FWatcher->addPath(d);
}

// ---- Starting and the clock ----------------------------------------------------------

void TSchedulerAgent::Start() {
  Reload();
  // Set only after the first load, so that Reload does not evaluate before the signals are
  // connected and the boot and login events have been handled.
  FStarted = true;
  connect(FServices.Clock, &IAgentClock::Jumped, this, &TSchedulerAgent::Evaluate);
  connect(FServices.Session, &ISessionMonitor::Resumed, this, [this] {
    Log(QStringLiteral("woke up"));
    Evaluate();
    FireEvent(ttEvent,
              [](const TWinTaskTrigger &t) { return IsWakeSubscription(t.Subscription()); });
  });
  connect(FServices.Session, &ISessionMonitor::SessionStarted, this,
          &TSchedulerAgent::SessionBegan);
  connect(FServices.Power, &IPowerMonitor::OnBatteryChanged, this,
          &TSchedulerAgent::OnBatteryChanged);

  const QString boot = FServices.Session->BootId();
  // The boot id is compared with the stored one so that restarting the agent within the same boot
  // does not fire the boot triggers again. An empty id tells nothing and fires nothing.
  if (!boot.isEmpty() && boot != FStore->AgentValue(QStringLiteral("BootId"))) {
    FStore->SetAgentValue(QStringLiteral("BootId"), boot);
    FireEvent(ttBoot, [](const TWinTaskTrigger &) { return true; });
  }
  const QString session = FServices.Session->SessionId();
  if (!session.isEmpty() && session != FStore->AgentValue(QStringLiteral("Session")))
    SessionBegan(session);
  Evaluate();
}

void TSchedulerAgent::SessionBegan(const QString &sessionId) {
  Log(QStringLiteral("login session %1").arg(sessionId));
  // Stored before the triggers fire, so an agent started again in this session finds its id and
  // does not repeat the login starts.
  FStore->SetAgentValue(QStringLiteral("Session"), sessionId);
  FireEvent(ttLogon, [](const TWinTaskTrigger &t) {
    return t.LogonUserId().isEmpty() || IsCurrentAccount(t.LogonUserId());
  });
}

// Starts the enabled tasks that have an enabled trigger of this type which accept agrees to. The
// first matching trigger decides the delay and the time limit.
void TSchedulerAgent::FireEvent(int triggerType,
                                const std::function<bool(const TWinTaskTrigger &)> &accept) {
  const QDateTime now = FServices.Clock->Now();
  for (auto &[key, e] : FTasks) {
    TEntry &entry = *e;
    if (entry.Gone || !entry.Enabled()) continue;
    for (int i = 0; i < entry.Def->TriggerCount(); ++i) {
      const TWinTaskTrigger &t = *entry.Def->Triggers(i);
      if (t.TriggerType() != triggerType || !t.Enabled() || !accept(t)) continue;
      const QDateTime start = t.StartTime(), end = t.EndTime();
      // The start time belongs to the trigger's period and the end time does not: a trigger ending
      // at 10:00 no longer fires at exactly 10:00.
      if ((start.isValid() && start > now) || (end.isValid() && end <= now)) continue;
      TReason reason;
      reason.TriggerLimit = t.ExecutionTimeLimit();
      if (const qint64 delay = t.Delay()) {
        // The delay is in seconds and the clock takes milliseconds. Bound to the entry's Context,
        // the start is cancelled when the entry is removed; Launch checks battery, network and
        // running instances when the delay is over, not now.
        FServices.Clock->After(delay * 1000, entry.Context,
                               [this, &entry, reason] { Launch(entry, reason); });
      } else {
        Launch(entry, reason);
      }
      break;  // one start per task and event
    }
  }
}

// Collects what fell due since each task's LastCheck and launches a task at most once per pass,
// however many occurrences have piled up. Without any due occurrence LastCheck stays where it is,
// so the window grows until something falls into it.
void TSchedulerAgent::Evaluate() {
  const QDateTime now = FServices.Clock->Now();
  for (auto &[key, e] : FTasks) {
    TEntry &entry = *e;
    if (entry.Gone) continue;
    // A task never checked before starts counting now; nothing earlier is treated as missed.
    if (!entry.LastCheck.isValid()) {
      entry.LastCheck = now;
      Record(entry, [now](TTaskRunState &s) { s.LastCheck = now; });
      continue;
    }
    // After the clock was set back, the task waits until the time passes LastCheck again, so the
    // same occurrences do not run twice.
    if (now <= entry.LastCheck) continue;
    struct TDue {
      TTriggerOccurrence Occurrence;
      uint32_t Limit;
    };
    QList<TDue> due;
    const quint64 seed = TaskSeed(entry.Path);
    for (qsizetype i = 0; i < entry.Plans.size(); ++i)
      for (const TTriggerOccurrence &o :
           TriggerOccurrences(entry.Plans[i], entry.LastCheck, now, FZone, seed, 1000))
        due.append({o, entry.Limits[i]});
    if (due.isEmpty()) continue;
    // The triggers' lists are joined one after the other; the loop below and due.last() rely on
    // the order by time.
    std::sort(due.begin(), due.end(),
              [](const TDue &a, const TDue &b) { return a.Occurrence.Time < b.Occurrence.Time; });
    // Moved forward before Launch, so a further pass does not find the same occurrences again.
    entry.LastCheck = now;
    if (!entry.Enabled()) {
      // Runs of a disabled task are neither run nor missed.
      Record(entry, [now](TTaskRunState &s) { s.LastCheck = now; });
      continue;
    }
    int missed = 0;
    std::optional<TDue> onTime;
    for (const TDue &d : due) {
      // Later entries overwrite onTime, so the newest punctual one wins. Due at 08:00, 09:00 and
      // 10:00 with the machine waking at 10:00:01, and FGrace between a second and an hour,
      // MissedRuns grows by 2 and the 10:00 run starts.
      if (d.Occurrence.Time.secsTo(now) > FGrace)
        ++missed;
      else
        onTime = d;
    }
    Record(entry, [now, missed](TTaskRunState &s) {
      s.LastCheck = now;
      s.MissedRuns += missed;
    });
    TReason reason;
    if (onTime) {
      reason.TriggerLimit = onTime->Limit;
      reason.StopAt = onTime->Occurrence.StopAt;
      Launch(entry, reason);
    } else if (entry.Def->Settings().RunIfMissed()) {
      Log(QStringLiteral("%1: %2 missed run(s), running it now").arg(entry.Path).arg(missed));
      // One run makes up for all the missed ones, with the limit of the latest. StopAt stays
      // unset, as the repetition it belongs to may already be over.
      reason.TriggerLimit = due.last().Limit;
      Launch(entry, reason);
    } else {
      Log(QStringLiteral("%1: %2 missed run(s)").arg(entry.Path).arg(missed));
    }
  }
  ScheduleWake();
}

void TSchedulerAgent::ScheduleWake() {
  // The pending wake-up hangs on this object, so replacing it leaves one wake-up outstanding
  // however often Evaluate is called.
  delete FWake;
  FWake = new QObject(this);
  const QDateTime now = FServices.Clock->Now();
  // At least once a minute: new tasks, missed wake-ups and clock changes
  // that no signal reported are found then.
  qint64 wait = 60000;
  for (auto &[key, e] : FTasks) {
    if (e->Gone || !e->Enabled()) continue;
    const quint64 seed = TaskSeed(e->Path);
    for (const TTriggerPlan &p : e->Plans) {
      const auto next = TriggerOccurrences(p, now, now.addSecs(120), FZone, seed, 1);
      // An occurrence 12 s ahead gives a wait of 12000 ms; one 90 s ahead leaves 60000, and the
      // pass after that minute finds it.
      if (!next.isEmpty()) wait = qMin(wait, now.msecsTo(next[0].Time));
    }
  }
  FServices.Clock->After(qMax<qint64>(0, wait), FWake, [this] { Evaluate(); });
}

// ---- Running --------------------------------------------------------------------------

uint32_t TSchedulerAgent::Launch(TEntry &entry, const TReason &reason) {
  // Checks the conditions, applies the rule for tasks already running and starts the first program
  // action. A return of 0 means started, or accepted to start once the old instances have ended;
  // TaskQueued means it waits in the queue.
  if (entry.Gone) return SchedResult::FileNotFound;
  const TWinTaskSettings &settings = entry.Def->Settings();
  // A manual start skips the battery and network conditions; restarts and queued starts pass a
  // plain TReason and are checked.
  if (!reason.Manual) {
    if (settings.DisallowOnBatteries() && FServices.Power->OnBattery()) {
      Log(QStringLiteral("%1: not started, the computer runs on battery").arg(entry.Path));
      return kConditionsNotMet;
    }
    if (settings.RunOnlyIfNetwork() && !FServices.Network->Online()) {
      Log(QStringLiteral("%1: not started, no network").arg(entry.Path));
      return kConditionsNotMet;
    }
  }
  if (!entry.Instances.isEmpty()) {
    switch (settings.MultipleInstances()) {
      case miParallel: break;
      case miQueue:
        ++entry.Queued;
        Record(entry, [&entry](TTaskRunState &s) { s.Queued = entry.Queued; });
        return SchedResult::TaskQueued;
      case miIgnoreNew:
        Log(QStringLiteral("%1: still running, the new start is ignored").arg(entry.Path));
        return SchedResult::AlreadyRunning;
      case miStopExisting:
        // Only the latest such start is kept. Finished launches it when the last old instance is
        // gone, since stopping a program takes time.
        entry.AfterStop = reason;
        for (TInstance *instance : entry.Instances) StopInstance(entry, instance);
        return 0;
    }
  }
  const QDateTime now = FServices.Clock->Now();
  QString detail;
  // The actions are checked at every start and not just on loading; an error here keeps
  // StartProcess from being called.
  uint32_t error = CheckTaskActions(*entry.Def, FStore->ProgramDir(), &detail);
  auto *instance = new TInstance;
  instance->Context = new QObject(entry.Context);
  if (!error) error = StartProcess(entry, instance, entry.Def->IndexOfNextExecAction(0));
  if (error) {
    Log(QStringLiteral("%1: not started: %2 %3")
            .arg(entry.Path, SystemErrorMessage(error), detail));
    delete instance->Context;
    delete instance;
    // A failed start is recorded as a run with its error, but it never reaches Finished, so it
    // brings no automatic restart.
    Record(entry, [now, error](TTaskRunState &s) {
      s.LastRunTime = now;
      s.LastResult = error;
    });
    emit TaskEnded(entry.Path, error);
    return error;
  }
  entry.Instances << instance;
  const TRunningInstance record = instance->Record;
  Record(entry, [now, record](TTaskRunState &s) {
    s.LastRunTime = now;
    s.LastResult = SchedResult::TaskRunning;
    s.Running << record;
  });
  uint32_t limit = settings.ExecutionTimeLimitSeconds();
  // The shorter limit wins and 0 means none: 3600 for the task and 1800 for the trigger give 1800,
  // and so do 0 and 1800.
  if (reason.TriggerLimit && (limit == 0 || reason.TriggerLimit < limit))
    limit = reason.TriggerLimit;
  // The timer belongs to the instance and is set once, so the limit covers all actions of the run
  // together, not each program.
  if (limit)
    FServices.Clock->After(qint64(limit) * 1000, instance->Context, [this, &entry, instance] {
      Log(QStringLiteral("%1: time limit reached, stopping it").arg(entry.Path));
      StopInstance(entry, instance);
    });
  if (reason.StopAt.isValid())
    FServices.Clock->After(now.msecsTo(reason.StopAt), instance->Context, [this, &entry, instance] {
      Log(QStringLiteral("%1: end of the repetition, stopping it").arg(entry.Path));
      StopInstance(entry, instance);
    });
  Log(QStringLiteral("%1: started (pid %2)").arg(entry.Path).arg(record.Pid));
  emit TaskStarted(entry.Path, record.Pid);
  return 0;
}

// Starts one action and writes its process into the instance, for the first action from Launch and
// for later ones from Finished. On an error the instance keeps its former values, and the caller
// has to clean it up.
uint32_t TSchedulerAgent::StartProcess(TEntry &entry, TInstance *instance, int actionIndex) {
  if (actionIndex < 0) return SchedResult::MissingNode;
  const TWinTaskAction &action = *entry.Def->Actions(actionIndex);
  TLaunchSpec spec;
  spec.Program = action.ExecPath();
  spec.Arguments = SplitCommandLine(action.Arguments());
  spec.WorkingDirectory = unquoted(action.WorkingDirectory());
  if (spec.WorkingDirectory.isEmpty()) spec.WorkingDirectory = QDir::homePath();
  spec.Environment = FServices.Session->Environment();
  spec.Nice = NiceOfPriority(entry.Def->Settings().PriorityNumber());
  uint32_t error = 0;
  ITaskProcess *process = FServices.Launcher->Start(spec, instance->Context, error);
  if (!process) return hresultOf(error ? error : 31);
  instance->Process = process;
  instance->Action = actionIndex;
  instance->Record.Pid = process->Pid();
  // Kept beside the pid because the system can give the same pid to another program later.
  instance->Record.StartTicks = ProcessStartTicks(process->Pid());
  instance->Record.Started = FServices.Clock->Now();
  connect(process, &ITaskProcess::Finished, instance->Context,
          [this, &entry, instance](int exitCode, bool crashed) {
            Finished(entry, instance, exitCode, crashed);
          });
  return 0;
}

// Handles the end of one program: goes on to the next action, or else closes the instance, records
// the result and starts what is waiting.
void TSchedulerAgent::Finished(TEntry &entry, TInstance *instance, int exitCode, bool crashed) {
  // Stopped comes first, because a program ended by a signal from the agent would otherwise be
  // reported as crashed.
  uint32_t result = instance->Stopped ? SchedResult::TaskTerminated
                    : crashed         ? SchedResult::ProcessAborted
                                      : uint32_t(exitCode);
  // Saved now, as StartProcess overwrites Record with the next program's pid and the old one must
  // still be removed from the state.
  const qint64 oldPid = instance->Record.Pid;
  if (!instance->Stopped) {
    // The actions of a task run one after the other.
    const int next = entry.Def->IndexOfNextExecAction(instance->Action + 1);
    if (next >= 0) {
      instance->Process->deleteLater();
      // The next action runs whatever the exit code of this one was. If it cannot start, its error
      // becomes the result of the whole run.
      result = StartProcess(entry, instance, next);
      if (result == 0) {
        const TRunningInstance record = instance->Record;
        Record(entry, [oldPid, record](TTaskRunState &s) {
          s.Running.removeIf([oldPid](const TRunningInstance &r) { return r.Pid == oldPid; });
          s.Running << record;
        });
        return;
      }
    }
  }
  entry.Instances.removeOne(instance);
  Record(entry, [oldPid, result](TTaskRunState &s) {
    s.Running.removeIf([oldPid](const TRunningInstance &r) { return r.Pid == oldPid; });
    s.LastResult = result;
  });
  Log(QStringLiteral("%1: ended with %2").arg(entry.Path).arg(result));
  const bool stopped = instance->Stopped;
  // Deleted later because this code runs inside a signal of the process, which Context owns.
  instance->Context->deleteLater();
  delete instance;
  emit TaskEnded(entry.Path, result);

  const TWinTaskSettings &settings = entry.Def->Settings();
  // Runs that the agent stopped are not restarted. The count returns to zero after a run that ends
  // with 0.
  if (result != 0 && !stopped && entry.Restarts < settings.RestartCount() && !entry.Gone) {
    ++entry.Restarts;
    // At least a minute lies between tries: a setting of 10 s waits 60 s, one of 300 s waits 300
    // s.
    const qint64 interval = qMax<qint64>(60, settings.RestartIntervalSeconds());
    Log(QStringLiteral("%1: restart %2 in %3 s").arg(entry.Path).arg(entry.Restarts).arg(interval));
    FServices.Clock->After(interval * 1000, entry.Context,
                           [this, &entry] { Launch(entry, TReason()); });
  } else if (result == 0) {
    entry.Restarts = 0;
  }
  // With parallel instances, waiting starts are held until the last one has ended. A start kept by
  // the stop-existing rule goes before the queue, which gives up one start at a time.
  if (entry.Instances.isEmpty()) {
    if (entry.AfterStop) {
      const TReason reason = *entry.AfterStop;
      entry.AfterStop.reset();
      Launch(entry, reason);
    } else if (entry.Queued > 0) {
      --entry.Queued;
      Record(entry, [&entry](TTaskRunState &s) { s.Queued = entry.Queued; });
      Launch(entry, TReason());
    }
  }
  if (entry.Gone && entry.Instances.isEmpty()) {
    const QString key = entry.Path.toLower();
    // Left to the event loop, since this function and its callers still use the entry.
    QTimer::singleShot(0, this, [this, key] { DropEntry(key); });
  }
}

void TSchedulerAgent::StopInstance(TEntry &entry, TInstance *instance) {
  if (instance->Stopped || !instance->Process) return;
  // Set before Terminate so that Finished sees it even if the program ends at once. It also makes
  // a second stop request do nothing.
  instance->Stopped = true;
  ITaskProcess *process = instance->Process;
  process->Terminate();
  // The kill timer hangs on the instance, so it lapses when the program ends in time. Without the
  // permission, a program that ignores the request stays listed as running.
  if (entry.Def->Settings().AllowHardTerminate())
    FServices.Clock->After(FKillGrace, instance->Context, [process] { process->Kill(); });
}

// Clears the waiting starts before stopping the instances; otherwise Finished would start the task
// again right after the stop.
void TSchedulerAgent::StopTask(TEntry &entry) {
  entry.AfterStop.reset();
  if (entry.Queued) {
    entry.Queued = 0;
    Record(entry, [](TTaskRunState &s) { s.Queued = 0; });
  }
  for (TInstance *instance : entry.Instances) StopInstance(entry, instance);
}

void TSchedulerAgent::OnBatteryChanged(bool onBattery) {
  // Returning to mains power does not start the stopped tasks again.
  if (!onBattery) return;
  for (auto &[key, entry] : FTasks)
    if (!entry->Instances.isEmpty() && entry->Def->Settings().StopOnBatteries()) {
      Log(QStringLiteral("%1: the computer switched to battery, stopping it").arg(entry->Path));
      StopTask(*entry);
    }
}

// ---- Requests -----------------------------------------------------------------------

QJsonObject TSchedulerAgent::StatusOf(const TEntry &entry) const {
  const TTaskRunState state = FStore->ReadState(entry.Path);
  QJsonObject o;
  o[QStringLiteral("path")] = entry.Path;
  QJsonArray pids;
  for (const TInstance *i : entry.Instances) pids.append(i->Record.Pid);
  // Running goes before disabled, so a task disabled during a run still shows as running until the
  // program ends.
  const TWinTaskStatus status = !entry.Instances.isEmpty() ? tsRunning
                                : !entry.Enabled()         ? tsDisabled
                                : entry.Queued             ? tsQueued
                                                           : tsReady;
  o[QStringLiteral("status")] = StatusText(status);
  o[QStringLiteral("pids")] = pids;
  o[QStringLiteral("queued")] = entry.Queued;
  o[QStringLiteral("lastRun")] = timeText(state.LastRunTime);
  o[QStringLiteral("lastResult")] = qint64(state.LastResult);
  o[QStringLiteral("missedRuns")] = state.MissedRuns;
  if (entry.Enabled())
    o[QStringLiteral("nextRun")] =
        timeText(NextRunTimeOf(*entry.Def, FServices.Clock->Now(), TaskSeed(entry.Path), FZone));
  return o;
}

QJsonObject TSchedulerAgent::Handle(const QJsonObject &request) {
  const QString cmd = request.value(QStringLiteral("cmd")).toString();
  if (cmd == QLatin1String("status")) {
    QJsonObject o = okAnswer();
    o[QStringLiteral("pid")] = qint64(::getpid());
    o[QStringLiteral("store")] = FStore->RootDir();
    o[QStringLiteral("session")] = FServices.Session->SessionId();
    o[QStringLiteral("onBattery")] = FServices.Power->OnBattery();
    o[QStringLiteral("online")] = FServices.Network->Online();
    QJsonArray tasks;
    for (const auto &[key, entry] : FTasks)
      if (!entry->Gone) tasks.append(StatusOf(*entry));
    o[QStringLiteral("tasks")] = tasks;
    return o;
  }
  if (cmd == QLatin1String("reload")) {
    Reload();
    return okAnswer();
  }
  if (cmd == QLatin1String("quit")) {
    // Deferred so that the answer is written to the socket before the agent is asked to quit.
    QTimer::singleShot(0, this, &TSchedulerAgent::QuitRequested);
    return okAnswer();
  }
  if (cmd != QLatin1String("run") && cmd != QLatin1String("stop"))
    return failAnswer(SchedResult::InvalidParameter, QStringLiteral("unknown command"));
  TEntry *entry = Find(request.value(QStringLiteral("task")).toString());
  if (!entry) {
    // Registered a moment ago: the watcher may not have told yet.
    Reload();
    entry = Find(request.value(QStringLiteral("task")).toString());
  }
  if (!entry) return failAnswer(SchedResult::FileNotFound);
  // Stop is handled before the checks below, so it also works on a task that has been disabled or
  // may not be started by hand.
  if (cmd == QLatin1String("stop")) {
    StopTask(*entry);
    return okAnswer();
  }
  if (!entry->Enabled()) return failAnswer(SchedResult::TaskDisabled);
  if (!entry->Def->Settings().AllowDemandStart()) return failAnswer(SchedResult::StartOnDemand);
  TReason reason;
  reason.Manual = true;
  const uint32_t result = Launch(*entry, reason);
  // A queued start counts as success for the caller; a start ignored because the task is still
  // running is answered as a failure.
  return result == 0 || result == SchedResult::TaskQueued ? okAnswer() : failAnswer(result);
}

bool TSchedulerAgent::Listen(const QString &socketPath, QString *error) {
  if (!FServer) {
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSchedulerAgent::NewConnection);
  }
  // A socket file left by an agent that did not end cleanly would make listen fail.
  QLocalServer::removeServer(socketPath);
  if (FServer->listen(socketPath)) return true;
  if (error) *error = FServer->errorString();
  return false;
}

void TSchedulerAgent::NewConnection() {
  while (QLocalSocket *socket = FServer->nextPendingConnection()) {
    // Only this user's programs may ask.
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the user id of the peer, not the client. If it cannot be read, the
    // connection is refused like that of another user.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

// Takes one JSON object per line and answers each with one line, in the order received. An
// incomplete line stays in the buffer until the rest arrives.
void TSchedulerAgent::ReadRequests(QLocalSocket *socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(AgentMaxLine);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    const QJsonObject answer =
        doc.isObject() ? Handle(doc.object())
                       : failAnswer(SchedResult::InvalidParameter, QStringLiteral("not a request"));
    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
  }
  // What remains here has no line end yet; beyond the limit the connection is cut, so a client
  // cannot make the buffer grow without end.
  if (socket->bytesAvailable() > AgentMaxLine) socket->abort();
}
