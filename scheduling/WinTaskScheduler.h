#pragma once

// The connection to the scheduled-task store, its folders and registered
// tasks: the object layer the wizard, the list dialogs and the pages use.
// The store (SchedulerStore.h) holds definitions and states; the agent
// (SchedulerAgent.h) runs the tasks and answers Run and Stop.
//
// Use: ConnectTaskScheduler once, keep the object; read TaskCount and Tasks
// of TaskFolder; make a task with NewTask, fill its definition, register it
// with TaskFolder()->RegisterTask. Every listing replaces the task objects,
// so keep indexes or names across a refresh, never the objects.

#include "SchedulerStore.h"
#include "WinTask.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class TWinRegisteredTask {
 public:
  TWinRegisteredTask(std::shared_ptr<TSchedulerStore> store, QString folderPath, QString name,
                     const QString &xml, QString agentSocket);
  const QString &TaskName() const { return FTaskName; }
  int TaskIndex() const { return FIndex; }
  void SetTaskIndex(int index) { FIndex = index; }
  TWinTask &Definition() { return *FTask; }
  const TWinTask &Definition() const { return *FTask; }

  // Read from the store on each access; a task that vanished meanwhile
  // raises EOleSysError.
  bool Enabled() const;
  void SetEnabled(bool value);
  TWinTaskStatus Status() const;
  QString StatusAsString() const { return StatusText(Status()); }
  int LastResult() const;
  QDateTime LastRunTime() const;  // null: never ran
  QDateTime NextRunTime() const;  // null: no next run
  QString LastRunTimeAsString() const { return TaskTimeDisplayText(LastRunTime()); }
  QString NextRunTimeAsString() const { return TaskTimeDisplayText(NextRunTime()); }
  int NumberOfMissedRuns() const;
  QString Path() const;  // "\\Folder\\Name"
  QString Xml() const;

  void Refresh() { FTask->Refresh(); }
  // Through the agent; EOleSysError when it refuses or is not running.
  void Run();
  void Stop();
  int IndexOfApp(const QString &appFilter) { return FTask->IndexOfApp(appFilter); }

 private:
  QString StoredXml() const;
  void AskAgent(const QString &command);
  std::shared_ptr<TSchedulerStore> FStore;
  QString FFolder;
  QString FTaskName;
  int FIndex = -1;
  std::unique_ptr<TWinTask> FTask;
  QString FSocket;
};

class TWinTaskSubFolder {
 public:
  TWinTaskSubFolder(QString parentPath, QString name)
      : FParent(std::move(parentPath)), FName(std::move(name)) {}
  const QString &Name() const { return FName; }
  QString Path() const { return TSchedulerStore::JoinPath(FParent, FName); }

 private:
  QString FParent;
  QString FName;
};

class TWinTaskFolder {
 public:
  TWinTaskFolder(std::shared_ptr<TSchedulerStore> store, QString folderPath, QString agentSocket);

  // 0 or an HRESULT (also kept in ErrorCode).
  uint32_t Refresh();
  int TaskCount() const { return int(FTasks.size()); }
  int NumberOfTasks() const { return TaskCount(); }
  int FolderCount() const { return int(FFolders.size()); }
  TWinRegisteredTask *Tasks(int index) const { return FTasks[size_t(index)].get(); }
  TWinRegisteredTask *GetTask(int index) const { return Tasks(index); }
  TWinTaskSubFolder *Folders(int index) const { return FFolders[size_t(index)].get(); }
  TWinTaskSubFolder *GetFolder(int index) const { return Folders(index); }
  uint32_t ErrorCode() const { return FErrorCode; }
  const QString &ErrorMessage() const { return FErrMsg; }
  QString FolderName() const;  // empty for the root folder
  const QString &FolderPath() const { return FPath; }

  // Ignoring case; -1 when none.
  int IndexOfTask(const QString &taskName) const;
  int IndexOfFolder(const QString &folderName) const;
  // Registers (creates or replaces) the task; the index after the new
  // listing, -1 on failure (ErrorCode and ErrorMessage say why). A password
  // is never stored: the task runs as the user who registers it, and a
  // password given with a password logon is refused (LogonFailure).
  int RegisterTask(const QString &taskName, TWinTask &task, const QString &userName,
                   const QString &password);
  bool DeleteTask(const QString &taskName);
  int CreateFolder(const QString &name);
  bool DeleteFolder(const QString &name);

 private:
  bool Fail(uint32_t code, const QString &detail = {});
  std::shared_ptr<TSchedulerStore> FStore;
  QString FPath;
  QString FSocket;
  std::vector<std::unique_ptr<TWinRegisteredTask>> FTasks;
  std::vector<std::unique_ptr<TWinTaskSubFolder>> FFolders;
  QString FErrMsg;
  uint32_t FErrorCode = 0;
};

class TWinTaskScheduler {
 public:
  // The user's store and agent.
  TWinTaskScheduler();
  TWinTaskScheduler(std::shared_ptr<TSchedulerStore> store, QString agentSocket);

  uint32_t Result() const { return FResult; }
  // Opens the store and lists the current folder.
  uint32_t Init();
  // Opens the folder Path anew and lists it.
  uint32_t Refresh();
  // A new, unregistered definition; the caller owns it.
  std::unique_ptr<TWinTask> NewTask() const;
  // Whether the user's agent runs.
  static bool IsRunning();

  const QString &Path() const { return FFolder; }
  void SetPath(const QString &path);
  TWinTaskFolder *TaskFolder() const { return FTaskFolder.get(); }
  TSchedulerStore &Store() const { return *FStore; }

 private:
  std::shared_ptr<TSchedulerStore> FStore;
  QString FSocket;
  QString FFolder = QStringLiteral("\\");
  std::unique_ptr<TWinTaskFolder> FTaskFolder;
  uint32_t FResult = 0;
};

// Connects to the user's store, starting the agent once when it does not
// run. 0 or an HRESULT (SCHED_E_SERVICE_NOT_RUNNING when the agent cannot
// be started); Scheduler is set only when the object was created.
uint32_t ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &scheduler);

using TaskScheduler = TWinTaskScheduler;
using TaskDefinition = TWinTask;
