#pragma once

// The store of scheduled tasks: our own stand-in for the Windows Task
// Scheduler's task library. Folders are directories; a task is
// "<Name>.xml" (its definition in the Task Scheduler XML form) beside
// "<Name>.state" (what happened to it: last run and result, missed runs,
// the last check of its schedule, running processes). Files are written
// atomically under the store's lock with mode 0600, folders 0700.
// STORE.md describes the layout.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// $CORVANE_SCHEDULER_DIR when set, else $XDG_DATA_HOME/corvane/scheduler.
QString DefaultSchedulerStoreDir();
// The folder of the suite's programs that tasks may start:
// $CORVANE_SCHEDULER_PROGRAM_DIR when set (tests), else the folder of the
// running program.
QString DefaultSuiteProgramDir();
// The file names of the suite's programs: SuiteProgramNames (CvUtils.h).

// One process of a task that runs now.
struct TRunningInstance {
  qint64 Pid = 0;
  quint64 StartTicks = 0;  // the process's start time (/proc/<pid>/stat), against reused ids
  QDateTime Started;
};

struct TTaskRunState {
  QDateTime LastRunTime;             // null: never ran
  uint32_t LastResult = 0x00041303;  // SCHED_S_TASK_HAS_NOT_RUN
  int MissedRuns = 0;
  QDateTime LastCheck;  // runs due up to this time have been handled
  QList<TRunningInstance> Running;
  int Queued = 0;
};

// The start time of a process in clock ticks since boot; 0 when it is gone.
quint64 ProcessStartTicks(qint64 pid);
// Whether the instance's process still runs (same id, same start time).
bool InstanceAlive(const TRunningInstance &instance);

class TSchedulerStore {
 public:
  explicit TSchedulerStore(QString rootDir = DefaultSchedulerStoreDir(),
                           QString programDir = DefaultSuiteProgramDir());

  const QString &RootDir() const { return FRoot; }
  const QString &ProgramDir() const { return FProgramDir; }
  void SetProgramDir(const QString &dir) { FProgramDir = dir; }
  // The time the store's users go by (next runs, checks of new tasks); the
  // system clock unless a test sets another.
  QDateTime Now() const { return FClock ? FClock() : QDateTime::currentDateTime(); }
  void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

  // Names of tasks and folders: valid file names that do not begin with a
  // dot (the store's own files do), at most 200 characters.
  static bool IsValidName(const QString &name);
  // "\\A\\B" from a folder path and a name; folder paths use "\\" (a "/"
  // is taken as well), the root folder is "\\".
  static QString JoinPath(const QString &folderPath, const QString &name);
  // The folder path in its normal form ("\\", "\\A\\B"); false for a path
  // with an invalid component.
  static bool NormalizeFolderPath(const QString &path, QString &normal);

  // The directory of a folder path; 0, PathNotFound or InvalidName (the
  // HRESULTs of SchedResult). Components match ignoring case. The root
  // folder is made when it does not exist.
  uint32_t FolderDir(const QString &folderPath, QString &dir) const;
  // The names of the tasks and sub-folders of a folder, sorted ignoring case.
  uint32_t ListFolder(const QString &folderPath, QStringList &tasks, QStringList &folders) const;
  // The stored name of a task whose name equals Name ignoring case; empty
  // when there is none.
  QString FindTask(const QString &dir, const QString &name) const;
  uint32_t ReadTask(const QString &folderPath, const QString &name, QString &xml) const;
  // Writes a definition (replacing a task of the same name ignoring case,
  // which keeps its stored name). StoredName gets the name used.
  uint32_t WriteTask(const QString &folderPath, const QString &name, const QString &xml,
                     QString *storedName = nullptr);
  uint32_t DeleteTask(const QString &folderPath, const QString &name);
  uint32_t CreateFolder(const QString &folderPath, const QString &name);
  // Only an empty folder can be deleted (DirNotEmpty otherwise).
  uint32_t DeleteFolder(const QString &folderPath, const QString &name);
  // Every task path of the store, depth first.
  QStringList AllTaskPaths() const;

  // The state of a task; a default state when there is none or it cannot be
  // read.
  TTaskRunState ReadState(const QString &taskPath) const;
  // Reads, changes and writes the state under the lock.
  uint32_t UpdateState(const QString &taskPath, const std::function<void(TTaskRunState &)> &change);

  // The agent's own small record (last session, last boot): key -> text.
  QString AgentValue(const QString &key) const;
  uint32_t SetAgentValue(const QString &key, const QString &value);

  // Splits "\\A\\B\\Name" into folder path and name.
  static bool SplitTaskPath(const QString &taskPath, QString &folderPath, QString &name);

  // An exclusive lock of the whole store while it lives (blocking).
  class TLock {
   public:
    explicit TLock(const TSchedulerStore &store);
    ~TLock();
    TLock(const TLock &) = delete;
    TLock &operator=(const TLock &) = delete;

   private:
    int FFd = -1;
  };

 private:
  uint32_t EnsureRoot() const;
  QString StatePath(const QString &taskPath) const;
  uint32_t WriteFile(const QString &path, const QByteArray &data) const;
  QString FRoot;
  QString FProgramDir;
  std::function<QDateTime()> FClock;
};

// The state as stored (JSON) and back.
QByteArray StateToJson(const TTaskRunState &state);
TTaskRunState StateFromJson(const QByteArray &json);
