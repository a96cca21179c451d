#include "ArchiveState.h"

#include "FileStat.h"
#include "NativeNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<quint64> gStoreSerial{0};

// How long a statement waits for a lock another connection holds: writes
// of other threads and programs take far less.
constexpr int BusyWaitMs = 2000;

bool IsLockError(const QString &text) {
  return text.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

bool IsDamageError(const QString &text) {
  return text.contains(QLatin1String("not a database"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("corrupt"), Qt::CaseInsensitive);
}

int64_t Nanoseconds(const timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Qt Sql's list of connections ends with the process, in an exit handler.
// A thread that ends meanwhile (one the program no longer waits for) would
// remove its connection from a list being freed: the process crashed at
// exit now and then. A handler registered after the list exists runs
// before it is freed; from then on nothing is removed.
std::mutex gSqlEndMutex;
bool gSqlEnded = false;
void MarkSqlEnded() {
  const std::lock_guard<std::mutex> lock(gSqlEndMutex);
  gSqlEnded = true;
}
void RemoveConnections(const QStringList &names) {
  const std::lock_guard<std::mutex> lock(gSqlEndMutex);
  if (gSqlEnded) return;
  for (const QString &n : names) QSqlDatabase::removeDatabase(n);
}

}  // namespace

// The statements of one thread's connection, each prepared once: parsing
// the SQL again for every file cost more than the lookup itself. They go
// before their connection does, with the thread or with the store,
// whichever ends first.
struct ArchiveStateStore::Statements {
  std::mutex Mutex;
  bool Closed = false;
  std::unique_ptr<QSqlQuery> Lookup, Record, Remove, Folder, Tree, Notes;

  void Close() {
    const std::lock_guard<std::mutex> lock(Mutex);
    if (Closed) return;
    Closed = true;
    // At the exit of the process Qt Sql is gone: nothing is left to free.
    const std::lock_guard<std::mutex> ended(gSqlEndMutex);
    for (auto *q : {&Lookup, &Record, &Remove, &Folder, &Tree, &Notes})
      if (gSqlEnded)
        (void)q->release();
      else
        q->reset();
  }
};

namespace {

// The connections the current thread opened, by store; closed when the
// thread ends (Qt Sql connections belong to the thread that opened them).
struct ThreadConnection {
  QString name;
  std::shared_ptr<ArchiveStateStore::Statements> statements;
};
struct ThreadConnections {
  QHash<QString, ThreadConnection> byStore;  // store prefix -> its connection
  ~ThreadConnections() {
    QStringList names;
    for (const ThreadConnection &c : std::as_const(byStore)) {
      c.statements->Close();
      names.append(c.name);
    }
    RemoveConnections(names);
  }
};
thread_local ThreadConnections tConnections;
std::atomic<quint64> gConnectionSerial{0};

QMutex gCurrentMutex;
std::shared_ptr<ArchiveStateStore> gCurrent;
// Whether a store is set: every attribute word of a backup asks, mostly
// with no store at all.
std::atomic<bool> gHaveCurrent{false};

// The record in the four columns of Q from First on.
ArchiveRecord RecordOf(const QSqlQuery &q, int first) {
  return {q.value(first).toLongLong(), q.value(first + 1).toLongLong(),
          quint64(q.value(first + 2).toLongLong()), q.value(first + 3).toLongLong()};
}

// The program's store closes with its application object, while Qt Sql is
// still there to close it: at the exit of the process it no longer is.
std::atomic<bool> gReleaseAtEnd{false};
void ReleaseCurrentStore() {
  gReleaseAtEnd = false;
  SetArchiveStateStore(nullptr);
}

void SplitKey(const QString &path, QString &dir, QString &name) {
  const QString key = ArchiveStateKey(path);
  const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
  dir = slash <= 0 ? QStringLiteral("/") : key.left(slash);
  name = key.mid(slash + 1);
}

}  // namespace

ArchiveRecord ArchiveRecordOf(const FileStat &st) {
  return {st.WriteTimeNs(), int64_t(st.Size), st.Inode, Nanoseconds(st.ChangeTime)};
}

QString ArchiveStateKey(const QString &path) {
  // The paths a run asks about are mostly absolute and clean already: they
  // are their own key (QFileInfo would cost more than the lookup).
  if (IsCleanAbsolute(path)) return path;
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ArchiveStateStore::ArchiveStateStore(QString databaseFile)
    : FDatabaseFile(std::move(databaseFile)),
      FConnectionPrefix(QStringLiteral("cv-archive-state-%1-").arg(++gStoreSerial)) {}

ArchiveStateStore::~ArchiveStateStore() {
  // The connections of the other threads ended with them; this thread's
  // entry must not outlive the connection it names. No thread is inside a
  // call of the store now (each holds it while it calls): the statements of
  // every thread go before their connections.
  tConnections.byStore.remove(FConnectionPrefix);
  QMutexLocker lock(&FMutex);
  for (const auto &s : std::as_const(FStatements)) s->Close();
  RemoveConnections(FConnections);
}

QString ArchiveStateStore::LastError() const {
  QMutexLocker lock(&FMutex);
  return FLastError;
}

void ArchiveStateStore::SetError(const QString &text) {
  // Waiting again at every file for a lock another program keeps would make
  // a run of many files last for hours.
  if (IsLockError(text)) FLocked = true;
  QMutexLocker lock(&FMutex);
  FLastError = text;
}

bool ArchiveStateStore::Database(QSqlDatabase &db, Statements **statements) {
  if (Locked()) return false;
  const auto known = tConnections.byStore.constFind(FConnectionPrefix);
  if (known != tConnections.byStore.cend()) {
    db = QSqlDatabase::database(known->name, false);
    if (statements) *statements = known->statements.get();
    return true;
  }
  const QString name = FConnectionPrefix + QString::number(++gConnectionSerial);
  bool ok = false;
  {
    QSqlDatabase fresh = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    static std::once_flag endHandler;
    std::call_once(endHandler, [] { std::atexit(MarkSqlEnded); });
    fresh.setDatabaseName(FDatabaseFile);
    fresh.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyWaitMs));
    QDir().mkpath(QFileInfo(FDatabaseFile).absolutePath());
    if (fresh.open()) {
      // Switching to WAL and creating the table take a write lock for which
      // SQLite does not always wait: another connection (another thread or
      // another program) setting up at the same moment makes them fail with
      // "database is locked". Setting up is idempotent, so try again a while;
      // a lock that outlasts the wait is another program's: given up.
      QSqlQuery q(fresh);
      QElapsedTimer waited;
      waited.start();
      for (int attempt = 0; !ok; ++attempt) {
        if (attempt > 0) QThread::msleep(5 + attempt % 20);
        // The records of an older layout (without inode and change time)
        // cannot tell every change: they go, and every file reads as set.
        ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
             q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
             q.exec(QStringLiteral("DROP TABLE IF EXISTS archive_state")) &&
             q.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS file_state (dir TEXT NOT NULL, name TEXT NOT NULL, "
                 "mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL, inode INTEGER NOT NULL, "
                 "ctime_ns INTEGER NOT NULL, PRIMARY KEY (dir, name)) WITHOUT ROWID")) &&
             q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS attribute_notes (root TEXT NOT "
                                   "NULL PRIMARY KEY, notes BLOB NOT NULL) WITHOUT ROWID"));
        if (!ok && (!IsLockError(q.lastError().text()) || waited.elapsed() > BusyWaitMs)) break;
      }
      if (!ok) SetError(q.lastError().text());
    } else {
      SetError(fresh.lastError().text());
    }
    if (!ok) fresh.close();
  }
  if (!ok) {
    RemoveConnections({name});
    return false;
  }
  auto own = std::make_shared<Statements>();
  tConnections.byStore.insert(FConnectionPrefix, {name, own});
  {
    QMutexLocker lock(&FMutex);
    FConnections.append(name);
    FStatements.append(own);
  }
  db = QSqlDatabase::database(name, false);
  if (statements) *statements = own.get();
  return true;
}

QSqlQuery *ArchiveStateStore::Prepared(QSqlDatabase &db, std::unique_ptr<QSqlQuery> &slot,
                                       const char *sql) {
  if (!slot) {
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(QString::fromLatin1(sql))) {
      SetError(q->lastError().text());
      return nullptr;
    }
    slot = std::move(q);
  }
  return slot.get();
}

bool ArchiveStateStore::Open() {
  QSqlDatabase db;
  return Database(db);
}

// This thread's connection (db) and its statements.
#define CV_STORE_DB(fail)                      \
  QSqlDatabase db;                             \
  Statements *statements = nullptr;            \
  if (!Database(db, &statements)) return fail; \
  (void)statements

// A statement of this thread's connection, prepared on first use.
#define CV_STORE_STATEMENT(q, slot, sql, fail)        \
  CV_STORE_DB(fail);                                  \
  QSqlQuery *q = Prepared(db, statements->slot, sql); \
  if (!q) return fail

namespace {

constexpr char LookupSql[] =
    "SELECT mtime_ns, size, inode, ctime_ns FROM file_state WHERE dir = ? AND name = ?";
constexpr char RecordSql[] =
    "INSERT OR REPLACE INTO file_state (dir, name, mtime_ns, size, inode, ctime_ns) "
    "VALUES (?, ?, ?, ?, ?, ?)";
constexpr char RemoveSql[] = "DELETE FROM file_state WHERE dir = ? AND name = ?";
constexpr char FolderSql[] =
    "SELECT name, mtime_ns, size, inode, ctime_ns FROM file_state WHERE dir = ?";
constexpr char NotesSql[] = "SELECT notes FROM attribute_notes WHERE root = ?";
// Any record of a folder key from ?1 up to (not with) ?2: one range of the
// primary key.
constexpr char TreeSql[] = "SELECT 1 FROM file_state WHERE dir >= ? AND dir < ? LIMIT 1";

// Runs the prepared Q; false when it fails. The caller reads its rows and
// lets it go (Done) before anything else runs on the connection.
bool Run(QSqlQuery &q, std::initializer_list<QVariant> values) {
  int i = 0;
  for (const QVariant &v : values) q.bindValue(i++, v);
  return q.exec();
}

// A statement that is left with rows unread keeps its read transaction
// open, and the connection would go on reading that old state.
struct Done {
  QSqlQuery &q;
  ~Done() { q.finish(); }
};

}  // namespace

bool ArchiveStateStore::IsArchiveSet(const QString &path, const ArchiveRecord &now) {
  QString dir, name;
  SplitKey(path, dir, name);
  if (InTreeWithoutRecords(dir)) return true;
  // Unknown: the safe answer is "changed".
  CV_STORE_STATEMENT(q, Lookup, LookupSql, true);
  const Done done{*q};
  if (!Run(*q, {dir, name})) {
    SetError(q->lastError().text());
    return true;
  }
  if (!q->next()) return true;
  return RecordOf(*q, 0) != now;
}

bool ArchiveStateStore::Reset(const QString &path, const ArchiveRecord &now) {
  CV_STORE_STATEMENT(q, Record, RecordSql, false);
  QString dir, name;
  SplitKey(path, dir, name);
  // Before the record is there: a lookup meanwhile asks the database.
  DropTreesHolding(dir);
  const Done done{*q};
  // SQLite keeps signed 64-bit integers; the bits of the inode number are kept as they are.
  if (Run(*q, {dir, name, qint64(now.WriteTimeNs), qint64(now.Size), qint64(now.Inode),
               qint64(now.ChangeTimeNs)}))
    return true;
  SetError(q->lastError().text());
  return false;
}

bool ArchiveStateStore::Forget(const QString &path) {
  CV_STORE_STATEMENT(q, Remove, RemoveSql, false);
  QString dir, name;
  SplitKey(path, dir, name);
  const Done done{*q};
  if (Run(*q, {dir, name})) return true;
  SetError(q->lastError().text());
  return false;
}

QHash<QString, ArchiveRecord> ArchiveStateStore::FolderRecords(const QString &dir) {
  const QString key = ArchiveStateKey(dir);
  if (InTreeWithoutRecords(key)) return {};
  CV_STORE_STATEMENT(q, Folder, FolderSql, {});
  QHash<QString, ArchiveRecord> result;
  const Done done{*q};
  if (!Run(*q, {key})) {
    SetError(q->lastError().text());
    return result;
  }
  while (q->next()) result.insert(q->value(0).toString(), RecordOf(*q, 1));
  return result;
}

bool ArchiveStateStore::ForgetAll() {
  CV_STORE_DB(false);
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("DELETE FROM file_state"))) return true;
  SetError(q.lastError().text());
  return false;
}

int ArchiveStateStore::Prune() {
  CV_STORE_DB(0);
  QList<QPair<QString, QString>> gone;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT dir, name FROM file_state"))) {
      SetError(q.lastError().text());
      return 0;
    }
    while (q.next()) {
      const QString dir = q.value(0).toString(), name = q.value(1).toString();
      FileStat st;
      const QString path = dir == QLatin1String("/") ? dir + name : dir + QLatin1Char('/') + name;
      if (StatPath(path, false, st) != 0) gone.append({dir, name});
    }
  }
  PruneAttributeNotes(db);
  if (gone.isEmpty()) return 0;
  return DeleteEntries(db, *statements, gone);
}

int ArchiveStateStore::PruneTree(const QString &root) {
  const QString key = ArchiveStateKey(root);
  if (InTreeWithoutRecords(key)) return 0;
  CV_STORE_DB(0);
  // The folder keys below Root: those from Root + "/" up to (not with)
  // Root + "0", the character after "/".
  const QString below = key == QLatin1String("/") ? key : key + QLatin1Char('/');
  QStringList gone;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT dir FROM file_state WHERE dir >= ? AND dir < ?"));
    const Done done{q};
    if (!Run(q, {below, below.left(below.size() - 1) + QLatin1Char('0')})) {
      SetError(q.lastError().text());
      return 0;
    }
    while (q.next()) {
      const QString dir = q.value(0).toString();
      FileStat st;
      const uint32_t error = StatPath(dir, false, st);
      if ((error == 0 && !st.IsDir()) || error == 2 || error == 3) gone << dir;
    }
  }
  if (gone.isEmpty()) return 0;
  QSqlQuery del(db);
  del.prepare(QStringLiteral("DELETE FROM file_state WHERE dir = ?"));
  db.transaction();
  int removed = 0;
  for (const QString &dir : std::as_const(gone)) {
    const Done done{del};
    if (Run(del, {dir}))
      removed += del.numRowsAffected();
    else
      SetError(del.lastError().text());
  }
  if (!db.commit()) {
    SetError(db.lastError().text());
    db.rollback();
    return 0;
  }
  return removed;
}

void ArchiveStateStore::PruneAttributeNotes(QSqlDatabase &db) {
  QStringList gone;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT root FROM attribute_notes"))) return;
    while (q.next()) {
      FileStat st;
      const QString root = q.value(0).toString();
      if (StatPath(root, true, st) != 0 || !st.IsDir()) gone << root;
    }
  }
  for (const QString &root : std::as_const(gone)) WriteAttributeNotes(root, {});
}

int ArchiveStateStore::DeleteEntries(QSqlDatabase &db, Statements &statements,
                                     const QList<QPair<QString, QString>> &entries) {
  QSqlQuery *del = Prepared(db, statements.Remove, RemoveSql);
  if (!del) return 0;
  db.transaction();
  int removed = 0;
  for (const auto &[dir, name] : entries) {
    const Done done{*del};
    if (Run(*del, {dir, name}))
      ++removed;
    else
      SetError(del->lastError().text());
  }
  if (!db.commit()) {
    SetError(db.lastError().text());
    db.rollback();
    return 0;
  }
  return removed;
}

bool ArchiveStateStore::ForgetEntries(const QString &dir, const QStringList &names) {
  if (names.isEmpty()) return true;
  CV_STORE_DB(false);
  const QString key = ArchiveStateKey(dir);
  QList<QPair<QString, QString>> entries;
  entries.reserve(names.size());
  for (const QString &n : names) entries.append({key, n});
  return DeleteEntries(db, *statements, entries) == int(entries.size());
}

int ArchiveStateStore::ForgetTree(const QString &root) {
  const QString key = ArchiveStateKey(root);
  if (!Forget(key)) return -1;
  if (InTreeWithoutRecords(key)) return 0;
  CV_STORE_DB(-1);
  // Root's own folder key, and those from Root + "/" up to (not with)
  // Root + "0", the character after "/".
  const QString below = key == QLatin1String("/") ? key : key + QLatin1Char('/');
  QSqlQuery del(db);
  del.prepare(QStringLiteral("DELETE FROM file_state WHERE dir = ? OR (dir >= ? AND dir < ?)"));
  const Done done{del};
  if (!Run(del, {key, below, below.left(below.size() - 1) + QLatin1Char('0')})) {
    SetError(del.lastError().text());
    return -1;
  }
  return del.numRowsAffected();
}

bool ArchiveStateStore::NoteTreeWithoutRecords(const QString &dir) {
  const QString key = ArchiveStateKey(dir);
  if (InTreeWithoutRecords(key)) return true;
  CV_STORE_STATEMENT(q, Tree, TreeSql, false);
  // The keys from Dir up to Dir followed by '0', the character after '/':
  // Dir's own, those below it, and a few of other folders whose names go on
  // with a character before '/' ("Dir-old"): a record of those only keeps
  // the note from being made.
  const QString below = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
  const QString end = below.left(below.size() - 1) + QLatin1Char('0');
  bool any = true;
  {
    const Done done{*q};
    if (!Run(*q, {key, end})) {
      SetError(q->lastError().text());
      return false;
    }
    any = q->next();
  }
  if (any) return false;
  QMutexLocker lock(&FTreesMutex);
  if (!FTreesWithoutRecords.contains(key)) FTreesWithoutRecords.append(key);
  FHaveTrees = true;
  return true;
}

QByteArray ArchiveStateStore::AttributeNotes(const QString &root) {
  CV_STORE_STATEMENT(q, Notes, NotesSql, {});
  const Done done{*q};
  if (!Run(*q, {ArchiveStateKey(root)})) {
    SetError(q->lastError().text());
    return {};
  }
  return q->next() ? q->value(0).toByteArray() : QByteArray();
}

bool ArchiveStateStore::WriteAttributeNotes(const QString &root, const QByteArray &notes) {
  CV_STORE_DB(false);
  QSqlQuery q(db);
  const bool ok =
      notes.isEmpty()
          ? q.prepare(QStringLiteral("DELETE FROM attribute_notes WHERE root = ?"))
          : q.prepare(QStringLiteral("INSERT OR REPLACE INTO attribute_notes (root, notes) "
                                     "VALUES (?, ?)"));
  if (ok) {
    q.bindValue(0, ArchiveStateKey(root));
    if (!notes.isEmpty()) q.bindValue(1, notes);
  }
  if (ok && q.exec()) return true;
  SetError(q.lastError().text());
  return false;
}

namespace {

// Whether the folder key Dir is Tree or lies below it.
bool InTree(const QString &dir, const QString &tree) {
  if (!dir.startsWith(tree)) return false;
  return dir.size() == tree.size() || tree.endsWith(QLatin1Char('/')) ||
         dir.at(tree.size()) == QLatin1Char('/');
}

}  // namespace

bool ArchiveStateStore::InTreeWithoutRecords(const QString &dir) const {
  if (!FHaveTrees.load(std::memory_order_acquire)) return false;
  QMutexLocker lock(&FTreesMutex);
  for (const QString &tree : FTreesWithoutRecords)
    if (InTree(dir, tree)) return true;
  return false;
}

void ArchiveStateStore::DropTreesHolding(const QString &dir) {
  if (!FHaveTrees.load(std::memory_order_acquire)) return;
  QMutexLocker lock(&FTreesMutex);
  FTreesWithoutRecords.removeIf([&](const QString &tree) { return InTree(dir, tree); });
  FHaveTrees = !FTreesWithoutRecords.isEmpty();
}

void SetArchiveStateStore(std::shared_ptr<ArchiveStateStore> store) {
  if (store && QCoreApplication::instance() && !gReleaseAtEnd.exchange(true))
    qAddPostRoutine(ReleaseCurrentStore);
  std::shared_ptr<ArchiveStateStore> previous;
  QMutexLocker lock(&gCurrentMutex);
  previous = std::exchange(gCurrent, std::move(store));
  gHaveCurrent = gCurrent != nullptr;
  lock.unlock();
}

std::shared_ptr<ArchiveStateStore> GetArchiveStateStore() {
  if (!gHaveCurrent.load(std::memory_order_acquire)) return {};
  QMutexLocker lock(&gCurrentMutex);
  return gCurrent;
}

ArchiveStoreOpening InstallArchiveStateStore(const QString &databaseFile) {
  ArchiveStoreOpening result;
  auto store = std::make_shared<ArchiveStateStore>(databaseFile);
  bool ok = store->Open();
  QString why = store->LastError();
  if (!ok && IsDamageError(why)) {
    // The records are lost either way; kept aside for whoever wants to look,
    // and every file reads as changed: the next runs copy too much, never
    // too little.
    store.reset();
    const QString aside = databaseFile + QStringLiteral(".damaged");
    bool moved = true;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
      if (!QFileInfo::exists(databaseFile + suffix)) continue;
      QFile::remove(aside + suffix);
      moved = QFile::rename(databaseFile + suffix, aside + suffix) && moved;
    }
    store = std::make_shared<ArchiveStateStore>(databaseFile);
    ok = moved && store->Open();
    if (!store->LastError().isEmpty()) why = store->LastError();
    if (ok) {
      result.State = ArchiveStoreState::Rebuilt;
      result.Error = why;
      result.AsideFile = aside;
    }
  }
  if (!ok && store && store->Locked()) {
    result.State = ArchiveStoreState::Locked;
    result.Error = why;
    SetArchiveStateStore(std::move(store));
    return result;
  }
  if (!ok) {
    result.State = ArchiveStoreState::Failed;
    result.Error = why;
    return result;
  }
  if (result.State != ArchiveStoreState::Rebuilt) result.State = ArchiveStoreState::Ready;
  SetArchiveStateStore(std::move(store));
  return result;
}
