/*
 * Keeps task definitions, their run states and a small agent record as files under one root
 * directory. A folder path in backslash form is checked by NormalizeFolderPath and walked down to
 * a real directory by FolderDir, and FindTask then gives the stored spelling of a task in it. The
 * methods that write or delete files do so while a TLock lives; the readers take no lock, since
 * files are replaced atomically. Failures come back as HRESULTs, 0 being success. A state depends
 * on its definition: StatePath yields nothing once the .xml file is gone.
 */
#include "SchedulerStore.h"

#include "AtomicFile.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"
#include "WinTaskTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kXml = QStringLiteral(".xml");
const QString kState = QStringLiteral(".state");
const QString kAgentFile = QStringLiteral(".agent.json");

// Wraps a Win32 error code as an HRESULT: 5 becomes 0x80070005. Zero stays zero, so a successful
// result can be passed through as well.
uint32_t asHresult(uint32_t winError) {
  return winError == 0 ? 0 : 0x80070000u | (winError & 0xFFFF);
}

// A directory that exists already keeps its mode. For a new path only the last directory gets
// 0700; parents made by mkpath keep the mode they were created with.
bool makePrivateDir(const QString &dir) {
  if (QFileInfo(dir).isDir()) return true;
  if (!QDir().mkpath(dir)) return false;
  ::chmod(EncodeFileName(dir).constData(), 0700);
  return true;
}

// Times are stored in UTC, so a change of the local zone does not shift them. An invalid time
// becomes an empty text, which timeFrom turns back into an invalid time.
QString timeText(const QDateTime &t) {
  return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue &v) {
  const QString s = v.toString();
  return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, Qt::ISODateWithMs).toLocalTime();
}

}  // namespace

QString DefaultSchedulerStoreDir() {
  const QString env = qEnvironmentVariable("CORVANE_SCHEDULER_DIR");
  if (!env.isEmpty()) return env;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/corvane/scheduler");
}

// The store's constructor calls this as a default argument. Unless the variable is set, a
// QCoreApplication must exist by then, because applicationDirPath depends on it.
QString DefaultSuiteProgramDir() {
  const QString env = qEnvironmentVariable("CORVANE_SCHEDULER_PROGRAM_DIR");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath();
}

quint64 ProcessStartTicks(qint64 pid) {
  if (pid <= 0) return 0;
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = f.readAll();
  // The name in parentheses may hold blanks; fields count after its end.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return 0;
  // Skipping the parenthesis and the blank after it makes the state letter, field 3 of the line,
  // the first piece, hence 22 - 3 = 19 for the start time.
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // Field 22 of the whole line is the start time; here it is index 19.
  if (fields.size() < 20) return 0;
  if (fields[0] == "Z" || fields[0] == "X") return 0;  // ended, not yet reaped
  return fields[19].toULongLong();
}

bool InstanceAlive(const TRunningInstance &instance) {
  const quint64 ticks = ProcessStartTicks(instance.Pid);
  // The test for 0 matters when a record holds no start time: a process that is gone also yields
  // 0, and the two would otherwise compare as equal.
  return ticks != 0 && ticks == instance.StartTicks;
}

QByteArray StateToJson(const TTaskRunState &state) {
  QJsonObject o;
  o[QStringLiteral("LastRunTime")] = timeText(state.LastRunTime);
  // The result is unsigned, and failure HRESULTs exceed the range of int: 0x80070002 is stored as
  // 2147942402, not as a negative number.
  o[QStringLiteral("LastResult")] = qint64(state.LastResult);
  o[QStringLiteral("MissedRuns")] = state.MissedRuns;
  o[QStringLiteral("LastCheck")] = timeText(state.LastCheck);
  QJsonArray running;
  for (const TRunningInstance &r : state.Running) {
    QJsonObject i;
    i[QStringLiteral("Pid")] = r.Pid;
    // Written as text because a JSON number handled as a double is exact only up to 2^53, and
    // InstanceAlive needs the very same value back.
    i[QStringLiteral("StartTicks")] = QString::number(r.StartTicks);
    i[QStringLiteral("Started")] = timeText(r.Started);
    running.append(i);
  }
  o[QStringLiteral("Running")] = running;
  o[QStringLiteral("Queued")] = state.Queued;
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Text that is no JSON object gives the default state. A missing LastResult likewise keeps the
// default "has not run" code rather than turning into 0, which would read as success.
TTaskRunState StateFromJson(const QByteArray &json) {
  TTaskRunState state;
  const QJsonObject o = QJsonDocument::fromJson(json).object();
  if (o.isEmpty()) return state;
  state.LastRunTime = timeFrom(o.value(QStringLiteral("LastRunTime")));
  state.LastResult = uint32_t(o.value(QStringLiteral("LastResult")).toInteger(state.LastResult));
  state.MissedRuns = o.value(QStringLiteral("MissedRuns")).toInt();
  state.LastCheck = timeFrom(o.value(QStringLiteral("LastCheck")));
  for (const QJsonValue &v : o.value(QStringLiteral("Running")).toArray()) {
    const QJsonObject i = v.toObject();
    TRunningInstance r;
    r.Pid = i.value(QStringLiteral("Pid")).toInteger();
    r.StartTicks = i.value(QStringLiteral("StartTicks")).toString().toULongLong();
    r.Started = timeFrom(i.value(QStringLiteral("Started")));
    // An entry without a usable process id is dropped, since ProcessStartTicks could never find it
    // running.
    if (r.Pid > 0) state.Running << r;
  }
  state.Queued = qMax(0, o.value(QStringLiteral("Queued")).toInt());
  return state;
}

// ---- The store ------------------------------------------------------------------------

TSchedulerStore::TSchedulerStore(QString rootDir, QString programDir)
    : FRoot(QDir::cleanPath(std::move(rootDir))), FProgramDir(std::move(programDir)) {}

// Refusing a leading dot keeps ".lock" and ".agent.json" out of reach and also rules out "..", so
// no folder path can climb above the root.
bool TSchedulerStore::IsValidName(const QString &name) {
  return !name.isEmpty() && name.size() <= 200 && !name.startsWith(QLatin1Char('.')) &&
         name.trimmed() == name && IsValidFileName(name);
}

// Empty parts are skipped, so "A//B/" becomes "\A\B" and an empty path becomes the root "\". On
// false, normal is left as it was.
bool TSchedulerStore::NormalizeFolderPath(const QString &path, QString &normal) {
  QString p = path;
  p.replace(QLatin1Char('/'), QLatin1Char('\\'));
  QStringList parts;
  for (const QString &part : p.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (!IsValidName(part)) return false;
    parts << part;
  }
  normal = QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
  return true;
}

QString TSchedulerStore::JoinPath(const QString &folderPath, const QString &name) {
  QString folder;
  // An invalid folder path is joined unchanged, so the error surfaces when the result is given to
  // a method that checks it.
  if (!NormalizeFolderPath(folderPath, folder)) folder = folderPath;
  return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
}

// For "\A\B\Job" the last backslash is at 4, giving "\A\B" and "Job". For "\Job" it is at 0, where
// left(0) would be empty, so the root is named explicitly. The root itself has no task name and is
// refused.
bool TSchedulerStore::SplitTaskPath(const QString &taskPath, QString &folderPath, QString &name) {
  QString normal;
  if (!NormalizeFolderPath(taskPath, normal) || normal == QLatin1String("\\")) return false;
  const qsizetype last = normal.lastIndexOf(QLatin1Char('\\'));
  name = normal.mid(last + 1);
  folderPath = last == 0 ? QStringLiteral("\\") : normal.left(last);
  return true;
}

uint32_t TSchedulerStore::EnsureRoot() const {
  return makePrivateDir(FRoot) ? 0 : asHresult(LastWinError());
}

// Use dir only when the result is 0: after PathNotFound it holds the part of the path that was
// found so far.
uint32_t TSchedulerStore::FolderDir(const QString &folderPath, QString &dir) const {
  QString normal;
  if (!NormalizeFolderPath(folderPath, normal)) return SchedResult::InvalidName;
  if (const uint32_t err = EnsureRoot()) return err;
  dir = FRoot;
  for (const QString &part : normal.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    QString found;
    const QFileInfo exact(dir + QLatin1Char('/') + part);
    // The exact spelling wins when two directories differ only in case. Otherwise the listing is
    // searched, so "\backups" finds "Backups" and dir carries the spelling on disk. Both branches
    // pass over symbolic links, which keeps the walk inside the root.
    if (exact.isDir() && !exact.isSymLink()) {
      found = part;
    } else {
      for (const QFileInfo &e :
           QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (e.fileName().compare(part, Qt::CaseInsensitive) == 0) {
          found = e.fileName();
          break;
        }
    }
    if (found.isEmpty()) return SchedResult::PathNotFound;
    dir += QLatin1Char('/') + found;
  }
  return 0;
}

uint32_t TSchedulerStore::ListFolder(const QString &folderPath, QStringList &tasks,
                                     QStringList &folders) const {
  tasks.clear();
  folders.clear();
  QString dir;
  if (const uint32_t err = FolderDir(folderPath, dir)) return err;
  const QDir d(dir);
  for (const QFileInfo &e : d.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
    const QString name = e.fileName();
    if (name.endsWith(kXml) && IsValidName(name.chopped(kXml.size())))
      tasks << name.chopped(kXml.size());
  }
  for (const QFileInfo &e : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
    if (IsValidName(e.fileName())) folders << e.fileName();
  // Names equal but for case are ordered by their exact text, so "Job" and "job" come out in the
  // same order whatever order the directory listing had.
  const auto byName = [](const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  };
  std::sort(tasks.begin(), tasks.end(), byName);
  std::sort(folders.begin(), folders.end(), byName);
  return 0;
}

// Expects a directory from FolderDir and returns the name without ".xml". The exact spelling is
// tried first, which saves the listing in the usual case.
QString TSchedulerStore::FindTask(const QString &dir, const QString &name) const {
  const QFileInfo exact(dir + QLatin1Char('/') + name + kXml);
  if (exact.isFile() && !exact.isSymLink()) return name;
  for (const QFileInfo &e : QDir(dir).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
    const QString file = e.fileName();
    if (file.endsWith(kXml) && file.chopped(kXml.size()).compare(name, Qt::CaseInsensitive) == 0)
      return file.chopped(kXml.size());
  }
  return {};
}

uint32_t TSchedulerStore::ReadTask(const QString &folderPath, const QString &name,
                                   QString &xml) const {
  QString dir;
  if (const uint32_t err = FolderDir(folderPath, dir)) return err;
  if (!IsValidName(name)) return SchedResult::InvalidName;
  const QString stored = FindTask(dir, name);
  if (stored.isEmpty()) return SchedResult::FileNotFound;
  QFile f(dir + QLatin1Char('/') + stored + kXml);
  if (!f.open(QIODevice::ReadOnly)) return asHresult(WinErrorFromErrno(errno));
  // At most 16 MiB are read; the rest of a longer file is left out without an error.
  xml = QString::fromUtf8(f.read(16 * 1024 * 1024));
  return 0;
}

// The callers hold the TLock already, so none is taken here. Commit comes last and is not reached
// when an earlier step fails.
uint32_t TSchedulerStore::WriteFile(const QString &path, const QByteArray &data) const {
  TAtomicFile file(path);
  file.SetPrivate(true);
  if (const uint32_t err = file.Create()) return asHresult(err);
  if (const uint32_t err = file.WriteAll(data.constData(), data.size())) return asHresult(err);
  return asHresult(file.Commit());
}

uint32_t TSchedulerStore::WriteTask(const QString &folderPath, const QString &name,
                                    const QString &xml, QString *storedName) {
  if (!IsValidName(name)) return SchedResult::InvalidName;
  QString dir;
  if (const uint32_t err = FolderDir(folderPath, dir)) return err;
  TLock lock(*this);
  // The lookup has to happen under the lock: two writers of "Job" and "job" would otherwise both
  // find nothing and create two files for one task.
  QString stored = FindTask(dir, name);
  if (stored.isEmpty()) stored = name;
  if (storedName) *storedName = stored;
  return WriteFile(dir + QLatin1Char('/') + stored + kXml, xml.toUtf8());
}

uint32_t TSchedulerStore::DeleteTask(const QString &folderPath, const QString &name) {
  if (!IsValidName(name)) return SchedResult::InvalidName;
  QString dir;
  if (const uint32_t err = FolderDir(folderPath, dir)) return err;
  TLock lock(*this);
  const QString stored = FindTask(dir, name);
  if (stored.isEmpty()) return SchedResult::FileNotFound;
  const QString base = dir + QLatin1Char('/') + stored;
  // The definition goes first; if that fails, the state is kept too. The result of the second
  // unlink is ignored because a task that never ran may have no state file.
  if (::unlink(EncodeFileName(base + kXml).constData()) != 0) return asHresult(LastWinError());
  ::unlink(EncodeFileName(base + kState).constData());
  return 0;
}

uint32_t TSchedulerStore::CreateFolder(const QString &folderPath, const QString &name) {
  if (!IsValidName(name)) return SchedResult::InvalidName;
  QString dir;
  if (const uint32_t err = FolderDir(folderPath, dir)) return err;
  TLock lock(*this);
  // Links to directories are included here, unlike in ListFolder, so their names count as taken.
  // The comparison is needed because mkdir on a case-sensitive file system would accept "jobs"
  // beside "Jobs".
  for (const QFileInfo &e : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (e.fileName().compare(name, Qt::CaseInsensitive) == 0) return SchedResult::AlreadyExists;
  if (::mkdir(EncodeFileName(dir + QLatin1Char('/') + name).constData(), 0700) != 0)
    return asHresult(LastWinError());
  return 0;
}

// An empty name is refused, so the root folder can never be the one deleted.
uint32_t TSchedulerStore::DeleteFolder(const QString &folderPath, const QString &name) {
  if (!IsValidName(name)) return SchedResult::InvalidName;
  QString parent, dir;
  if (const uint32_t err = FolderDir(folderPath, parent)) return err;
  if (const uint32_t err = FolderDir(JoinPath(folderPath, name), dir)) return err;
  TLock lock(*this);
  QStringList tasks, folders;
  ListFolder(JoinPath(folderPath, name), tasks, folders);
  if (!tasks.isEmpty() || !folders.isEmpty()) return SchedResult::DirNotEmpty;
  // Leftover state files of deleted tasks go with the folder.
  for (const QFileInfo &e : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
    if (e.fileName().endsWith(kState)) QFile::remove(e.absoluteFilePath());
  // rmdir is the last guard: anything ListFolder does not report, such as a link or a foreign
  // file, makes it fail and stays in place.
  if (::rmdir(EncodeFileName(dir).constData()) != 0) return asHresult(LastWinError());
  return 0;
}

QStringList TSchedulerStore::AllTaskPaths() const {
  QStringList result;
  // A std::function is used because the lambda calls itself. A folder's own tasks come before
  // those of its sub-folders, and a folder that cannot be listed is skipped. ListFolder omits
  // links, so the walk cannot run in circles.
  std::function<void(const QString &)> walk = [&](const QString &folder) {
    QStringList tasks, folders;
    if (ListFolder(folder, tasks, folders) != 0) return;
    for (const QString &t : tasks) result << JoinPath(folder, t);
    for (const QString &f : folders) walk(JoinPath(folder, f));
  };
  walk(QStringLiteral("\\"));
  return result;
}

QString TSchedulerStore::StatePath(const QString &taskPath) const {
  QString folder, name, dir;
  if (!SplitTaskPath(taskPath, folder, name) || FolderDir(folder, dir) != 0) return {};
  // No state without a definition: a task deleted meanwhile stays deleted.
  const QString stored = FindTask(dir, name);
  return stored.isEmpty() ? QString() : dir + QLatin1Char('/') + stored + kState;
}

TTaskRunState TSchedulerStore::ReadState(const QString &taskPath) const {
  const QString path = StatePath(taskPath);
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
  return StateFromJson(f.read(1024 * 1024));
}

// A task without a readable state file starts from the default state. The change function runs
// under the lock and must not call a method of the store that locks, such as SetAgentValue: the
// second flock, on its own descriptor, would wait forever for the first.
uint32_t TSchedulerStore::UpdateState(const QString &taskPath,
                                      const std::function<void(TTaskRunState &)> &change) {
  const QString path = StatePath(taskPath);
  if (path.isEmpty()) return SchedResult::FileNotFound;
  TLock lock(*this);
  TTaskRunState state;
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) state = StateFromJson(f.read(1024 * 1024));
  f.close();
  change(state);
  return WriteFile(path, StateToJson(state));
}

// A missing file, an unknown key and a value that is not text all give an empty string, so callers
// cannot tell these cases apart.
QString TSchedulerStore::AgentValue(const QString &key) const {
  QFile f(FRoot + QLatin1Char('/') + kAgentFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.read(65536)).object().value(key).toString();
}

uint32_t TSchedulerStore::SetAgentValue(const QString &key, const QString &value) {
  if (const uint32_t err = EnsureRoot()) return err;
  TLock lock(*this);
  const QString path = FRoot + QLatin1Char('/') + kAgentFile;
  QJsonObject o;
  QFile f(path);
  // The whole record is read and only one key replaced, so the other keys survive. Doing this
  // under the lock keeps two writers from undoing each other's key.
  if (f.open(QIODevice::ReadOnly)) o = QJsonDocument::fromJson(f.read(65536)).object();
  f.close();
  o[key] = value;
  return WriteFile(path, QJsonDocument(o).toJson());
}

TSchedulerStore::TLock::TLock(const TSchedulerStore &store) {
  // The root must exist first, since O_CREAT makes the lock file but not its directory.
  store.EnsureRoot();
  const QByteArray path = EncodeFileName(store.FRoot + QStringLiteral("/.lock"));
  // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor, which would hold
  // the lock beyond this object's life. O_NOFOLLOW makes the open fail when ".lock" is a symbolic
  // link.
  FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd >= 0)
    while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TSchedulerStore::TLock::~TLock() {
  // Closing the descriptor releases the flock. The lock file itself stays for the next user.
  if (FFd >= 0) ::close(FFd);
}
