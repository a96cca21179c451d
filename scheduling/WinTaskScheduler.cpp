/*
 * Gives the program its view of the task store: a connection opens one folder at a time, the
 * folder lists its tasks and subfolders, and each listed task answers for its state. Definitions
 * and run states are read from and written to the shared store directly, while running and
 * stopping a task is asked of the agent process over its socket. Folder operations report failure
 * through a return value plus a kept error code and text, whereas registered tasks raise an
 * exception. Every change made through a folder ends in a refresh that rebuilds its lists, so task
 * pointers and indexes obtained earlier must not be used after it.
 */
#include "WinTaskScheduler.h"

#include "AgentLauncher.h"
#include "AgentProtocol.h"
#include "ExtSysUtils.h"
#include "TaskPolicy.h"
#include "Translation.h"
#include "TriggerOccurrences.h"
#include "Users.h"

#include <QJsonObject>

namespace {

// Never returns null. After a failed parse a fresh document is used, whatever the failed one was
// left holding.
std::unique_ptr<TTaskXmlDocument> parsed(const QString &xml) {
  auto doc = std::make_unique<TTaskXmlDocument>();
  // A damaged file is listed with an empty definition, so that it can
  // still be seen and deleted.
  if (!doc->Parse(xml)) doc = std::make_unique<TTaskXmlDocument>();
  return doc;
}

// Store calls return 0 for success; any other code becomes an exception here.
void check(uint32_t code) {
  if (code != 0) RaiseSchedError(code);
}

}  // namespace

// ---- Registered tasks -----------------------------------------------------------------

TWinRegisteredTask::TWinRegisteredTask(std::shared_ptr<TSchedulerStore> store, QString folderPath,
                                       QString name, const QString &xml, QString agentSocket)
    : FStore(std::move(store)),
      FFolder(std::move(folderPath)),
      FTaskName(std::move(name)),
      FTask(std::make_unique<TWinTask>(parsed(xml))),
      FSocket(std::move(agentSocket)) {}

QString TWinRegisteredTask::Path() const { return TSchedulerStore::JoinPath(FFolder, FTaskName); }

// Reads the store on each call, so changes made elsewhere since the folder was listed are seen,
// and a task that can no longer be read raises an error.
QString TWinRegisteredTask::StoredXml() const {
  QString xml;
  check(FStore->ReadTask(FFolder, FTaskName, xml));
  return xml;
}

QString TWinRegisteredTask::Xml() const { return StoredXml(); }

bool TWinRegisteredTask::Enabled() const {
  TWinTask stored(parsed(StoredXml()));
  return stored.Settings().Enabled();
}

// Edits a fresh copy of the stored text rather than FTask, so unsaved changes in FTask do not slip
// into the store. FTask follows after the write has succeeded; when the write raises, it keeps its
// old value.
void TWinRegisteredTask::SetEnabled(bool value) {
  TWinTask stored(parsed(StoredXml()));
  stored.Settings().SetEnabled(value);
  check(FStore->WriteTask(FFolder, FTaskName, stored.XmlText()));
  FTask->Settings().SetEnabled(value);
}

// A live instance wins over the switch: a task disabled while it runs still shows as running. A
// queued run counts only for an enabled task. Recorded instances are tested for life because a
// record alone does not prove that the process still exists.
TWinTaskStatus TWinRegisteredTask::Status() const {
  const bool enabled = Enabled();
  const TTaskRunState state = FStore->ReadState(Path());
  for (const TRunningInstance &r : state.Running)
    if (InstanceAlive(r)) return tsRunning;
  if (!enabled) return tsDisabled;
  return state.Queued > 0 ? tsQueued : tsReady;
}

int TWinRegisteredTask::LastResult() const {
  StoredXml();  // a task that is gone has no result
  return int(FStore->ReadState(Path()).LastResult);
}

QDateTime TWinRegisteredTask::LastRunTime() const {
  StoredXml();
  return FStore->ReadState(Path()).LastRunTime;
}

int TWinRegisteredTask::NumberOfMissedRuns() const {
  StoredXml();
  return FStore->ReadState(Path()).MissedRuns;
}

// A null date-time means no next run, as for a disabled task. One parsed copy serves both the
// switch and the schedule, so the two cannot come from different versions of the text.
QDateTime TWinRegisteredTask::NextRunTime() const {
  TWinTask stored(parsed(StoredXml()));
  if (!stored.Settings().Enabled()) return {};
  const QDateTime next = NextRunTimeOf(stored, FStore->Now(), TaskSeed(Path()));
  return next.isValid() ? next.toLocalTime() : next;
}

void TWinRegisteredTask::AskAgent(const QString &command) {
  QJsonObject request;
  request[QStringLiteral("cmd")] = command;
  request[QStringLiteral("task")] = Path();
  const QJsonObject answer = AgentRequest(request, FSocket);
  // A missing "ok" reads as false, so an empty answer counts as a refusal and raises as well.
  if (!answer.value(QStringLiteral("ok")).toBool())
    RaiseSchedError(uint32_t(answer.value(QStringLiteral("code")).toInteger()),
                    answer.value(QStringLiteral("message")).toString());
}

void TWinRegisteredTask::Run() { AskAgent(QStringLiteral("run")); }
void TWinRegisteredTask::Stop() { AskAgent(QStringLiteral("stop")); }

// ---- Folders --------------------------------------------------------------------------

TWinTaskFolder::TWinTaskFolder(std::shared_ptr<TSchedulerStore> store, QString folderPath,
                               QString agentSocket)
    : FStore(std::move(store)), FPath(std::move(folderPath)), FSocket(std::move(agentSocket)) {
  // FolderName compares the path with "\" and cuts at the last backslash, so it relies on the
  // normalized form.
  TSchedulerStore::NormalizeFolderPath(FPath, FPath);
}

// The root has no name of its own and gives an empty text; "\A\B" gives "B".
QString TWinTaskFolder::FolderName() const {
  return FPath == QLatin1String("\\") ? QString()
                                      : FPath.mid(FPath.lastIndexOf(QLatin1Char('\\')) + 1);
}

// Returns false so that a caller can record the error and leave in one statement; those that
// return an index append ", -1" with the comma operator.
bool TWinTaskFolder::Fail(uint32_t code, const QString &detail) {
  FErrorCode = code;
  FErrMsg = SystemErrorMessage(code);
  if (!detail.isEmpty()) FErrMsg += QStringLiteral(" - ") + detail;
  return false;
}

// The old lists are dropped first, so a folder that cannot be listed ends up empty with the error
// kept.
uint32_t TWinTaskFolder::Refresh() {
  FTasks.clear();
  FFolders.clear();
  QStringList tasks, folders;
  if (const uint32_t err = FStore->ListFolder(FPath, tasks, folders)) {
    Fail(err);
    return err;
  }
  for (const QString &name : tasks) {
    QString xml;
    if (FStore->ReadTask(FPath, name, xml) != 0) continue;  // deleted meanwhile
    auto task = std::make_unique<TWinRegisteredTask>(FStore, FPath, name, xml, FSocket);
    if (task->Definition().Settings().Hidden()) continue;
    // The index is the position in FTasks, counted after hidden tasks are skipped: of three tasks
    // with the second hidden, the others get 0 and 1.
    task->SetTaskIndex(int(FTasks.size()));
    FTasks.push_back(std::move(task));
  }
  for (const QString &name : folders)
    FFolders.push_back(std::make_unique<TWinTaskSubFolder>(FPath, name));
  FErrorCode = 0;
  FErrMsg.clear();
  return 0;
}

int TWinTaskFolder::IndexOfTask(const QString &taskName) const {
  for (size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i]->TaskName().compare(taskName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString &folderName) const {
  for (size_t i = 0; i < FFolders.size(); ++i)
    if (FFolders[i]->Name().compare(folderName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// All checks come before the write, so a refused task leaves the store untouched.
int TWinTaskFolder::RegisterTask(const QString &taskName, TWinTask &task, const QString &userName,
                                 const QString &password) {
  FErrorCode = 0;
  FErrMsg.clear();
  if (!TSchedulerStore::IsValidName(taskName)) return Fail(SchedResult::InvalidName), -1;
  // A token logon passes no account at all.
  const bool token = task.LogonType() == ltToken;
  const QString user = token ? QString() : userName;
  // A password is never kept: the task runs as the user who registers it.
  // One given for keeping is refused rather than dropped without a word.
  if (!token && !password.isEmpty())
    return Fail(SchedResult::LogonFailure,
                _("Passwords are never stored: leave the password empty, the task runs under "
                  "your own account")),
           -1;
  QString detail;
  if (const uint32_t err = CheckTaskAccount(task, user, IsRootProcess(), &detail))
    return Fail(err, detail), -1;
  if (const uint32_t err = CheckTaskActions(task, FStore->ProgramDir(), &detail))
    return Fail(err, detail), -1;
  // The stored copy names its place and its account; the caller's object
  // stays as it is.
  TWinTask stored(task.Definition().Clone());
  stored.Definition()
      .Root()
      ->EnsureChild(QStringLiteral("RegistrationInfo"))
      ->SetChildText(QStringLiteral("URI"), TSchedulerStore::JoinPath(FPath, taskName));
  // With no user given, the account already in the definition stays.
  if (!user.isEmpty()) stored.SetUserId(user);
  QString storedName;
  if (const uint32_t err = FStore->WriteTask(FPath, taskName, stored.XmlText(), &storedName))
    return Fail(err), -1;
  // The schedule counts from now: runs of the past are not missed ones.
  const QDateTime now = FStore->Now();
  // The state is filed under the name the store reports back, not the one passed in, so that it
  // belongs to the task as stored.
  FStore->UpdateState(TSchedulerStore::JoinPath(FPath, storedName),
                      [&](TTaskRunState &state) { state.LastCheck = now; });
  if (const uint32_t err = Refresh()) return Fail(err), -1;
  return IndexOfTask(taskName);
}

bool TWinTaskFolder::DeleteTask(const QString &taskName) {
  FErrorCode = 0;
  FErrMsg.clear();
  if (const uint32_t err = FStore->DeleteTask(FPath, taskName)) return Fail(err);
  return Refresh() == 0;
}

int TWinTaskFolder::CreateFolder(const QString &name) {
  FErrorCode = 0;
  FErrMsg.clear();
  if (const uint32_t err = FStore->CreateFolder(FPath, name)) return Fail(err), -1;
  return Refresh() == 0 ? IndexOfFolder(name) : -1;
}

bool TWinTaskFolder::DeleteFolder(const QString &name) {
  FErrorCode = 0;
  FErrMsg.clear();
  if (const uint32_t err = FStore->DeleteFolder(FPath, name)) return Fail(err);
  return Refresh() == 0;
}

// ---- The connection -------------------------------------------------------------------

TWinTaskScheduler::TWinTaskScheduler()
    : TWinTaskScheduler(std::make_shared<TSchedulerStore>(), DefaultAgentSocketPath()) {}

TWinTaskScheduler::TWinTaskScheduler(std::shared_ptr<TSchedulerStore> store, QString agentSocket)
    : FStore(std::move(store)), FSocket(std::move(agentSocket)) {}

// The top bit marks a failure code, as in an HRESULT; a connection already marked as failed
// returns it without touching the store.
uint32_t TWinTaskScheduler::Init() {
  if (FResult & 0x80000000u) return FResult;
  QString dir;
  // Opening the root folder makes the store when it is new.
  if (const uint32_t err = FStore->FolderDir(QStringLiteral("\\"), dir)) return err;
  return Refresh();
}

// The old folder object goes first, so after an error FTaskFolder is null rather than showing a
// previous folder.
uint32_t TWinTaskScheduler::Refresh() {
  FTaskFolder.reset();
  QString dir;
  if (const uint32_t err = FStore->FolderDir(FFolder, dir)) return err;
  FTaskFolder = std::make_unique<TWinTaskFolder>(FStore, FFolder, FSocket);
  return FTaskFolder->Refresh();
}

void TWinTaskScheduler::SetPath(const QString &path) {
  FFolder = path;
  Refresh();
}

// The new definition lives in memory until RegisterTask writes it.
std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const {
  auto task = std::make_unique<TWinTask>();
  task->Settings().SetCompatibility(TaskCompatibilityForOs());
  return task;
}

bool TWinTaskScheduler::IsRunning() { return AgentIsRunning(); }

// When the agent cannot be started, the caller's pointer keeps its old value. Once it runs, the
// pointer is replaced even if Init fails, so the returned code must be checked too.
uint32_t ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &scheduler) {
  // Tasks must run after the next login as well: the agent starts with it.
  EnsureAgentAutostart(DefaultAgentProgram());
  if (!TWinTaskScheduler::IsRunning() && !StartAgent()) return SchedResult::ServiceNotRunning;
  auto created = std::make_unique<TWinTaskScheduler>();
  const uint32_t result = created->Init();
  scheduler = std::move(created);
  return result;
}
