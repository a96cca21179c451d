#include "ArchiveState.h"

#include "FileStat.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>

namespace {

std::atomic<quint64> gStoreSerial{0};

// The connections the current thread opened, by store; closed when the
// thread ends (Qt Sql connections belong to the thread that opened them).
struct ThreadConnections {
  QHash<QString, QString> names;  // store prefix -> connection name
  ~ThreadConnections() {
    for (const QString &n : std::as_const(names)) QSqlDatabase::removeDatabase(n);
  }
};
thread_local ThreadConnections tConnections;
std::atomic<quint64> gConnectionSerial{0};

QMutex gCurrentMutex;
std::shared_ptr<ArchiveStateStore> gCurrent;
// Whether a store is set: every attribute word of a backup asks, mostly
// with no store at all.
std::atomic<bool> gHaveCurrent{false};

void SplitKey(const QString &path, QString &dir, QString &name) {
  const QString key = ArchiveStateKey(path);
  const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
  dir = slash <= 0 ? QStringLiteral("/") : key.left(slash);
  name = key.mid(slash + 1);
}

}  // namespace

QString ArchiveStateKey(const QString &path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ArchiveStateStore::ArchiveStateStore(QString databaseFile)
    : FDatabaseFile(std::move(databaseFile)),
      FConnectionPrefix(QStringLiteral("cv-archive-state-%1-").arg(++gStoreSerial)) {}

ArchiveStateStore::~ArchiveStateStore() {
  QMutexLocker lock(&FMutex);
  for (const QString &n : std::as_const(FConnections)) QSqlDatabase::removeDatabase(n);
}

QString ArchiveStateStore::LastError() const {
  QMutexLocker lock(&FMutex);
  return FLastError;
}

void ArchiveStateStore::SetError(const QString &text) {
  QMutexLocker lock(&FMutex);
  FLastError = text;
}

bool ArchiveStateStore::Database(QSqlDatabase &db) {
  const auto known = tConnections.names.constFind(FConnectionPrefix);
  if (known != tConnections.names.cend()) {
    db = QSqlDatabase::database(*known, false);
    return true;
  }
  const QString name = FConnectionPrefix + QString::number(++gConnectionSerial);
  bool ok = false;
  {
    QSqlDatabase fresh = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    fresh.setDatabaseName(FDatabaseFile);
    fresh.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    QDir().mkpath(QFileInfo(FDatabaseFile).absolutePath());
    if (fresh.open()) {
      // Switching to WAL and creating the table take a write lock for which
      // SQLite does not always wait: another connection (another thread or
      // another program) setting up at the same moment makes them fail with
      // "database is locked". Setting up is idempotent, so try again a while.
      QSqlQuery q(fresh);
      for (int attempt = 0; attempt < 200 && !ok; ++attempt) {
        if (attempt > 0) QThread::msleep(5 + attempt % 20);
        ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
             q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
             q.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS archive_state (dir TEXT NOT NULL, name TEXT NOT NULL, "
                 "mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL, PRIMARY KEY (dir, name)) "
                 "WITHOUT ROWID"));
        if (!ok && !q.lastError().text().contains(QLatin1String("locked"), Qt::CaseInsensitive) &&
            !q.lastError().text().contains(QLatin1String("busy"), Qt::CaseInsensitive))
          break;
      }
      if (!ok) SetError(q.lastError().text());
    } else {
      SetError(fresh.lastError().text());
    }
    if (!ok) fresh.close();
  }
  if (!ok) {
    QSqlDatabase::removeDatabase(name);
    return false;
  }
  tConnections.names.insert(FConnectionPrefix, name);
  {
    QMutexLocker lock(&FMutex);
    FConnections.append(name);
  }
  db = QSqlDatabase::database(name, false);
  return true;
}

bool ArchiveStateStore::Open() {
  QSqlDatabase db;
  return Database(db);
}

#define CV_STORE_DB(fail) \
  QSqlDatabase db;        \
  if (!Database(db)) return fail

bool ArchiveStateStore::IsArchiveSet(const QString &path, int64_t writeTimeNs, int64_t size) {
  CV_STORE_DB(true);  // unknown: the safe answer is "changed"
  QString dir, name;
  SplitKey(path, dir, name);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT mtime_ns, size FROM archive_state WHERE dir = ? AND name = ?"));
  q.addBindValue(dir);
  q.addBindValue(name);
  if (!q.exec()) {
    SetError(q.lastError().text());
    return true;
  }
  if (!q.next()) return true;
  return q.value(0).toLongLong() != writeTimeNs || q.value(1).toLongLong() != size;
}

bool ArchiveStateStore::Reset(const QString &path, int64_t writeTimeNs, int64_t size) {
  CV_STORE_DB(false);
  QString dir, name;
  SplitKey(path, dir, name);
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO archive_state (dir, name, mtime_ns, size) VALUES (?, ?, ?, ?)"));
  q.addBindValue(dir);
  q.addBindValue(name);
  q.addBindValue(qint64(writeTimeNs));
  q.addBindValue(qint64(size));
  if (q.exec()) return true;
  SetError(q.lastError().text());
  return false;
}

bool ArchiveStateStore::Forget(const QString &path) {
  CV_STORE_DB(false);
  QString dir, name;
  SplitKey(path, dir, name);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM archive_state WHERE dir = ? AND name = ?"));
  q.addBindValue(dir);
  q.addBindValue(name);
  if (q.exec()) return true;
  SetError(q.lastError().text());
  return false;
}

QHash<QString, ArchiveRecord> ArchiveStateStore::FolderRecords(const QString &dir) {
  CV_STORE_DB({});
  QHash<QString, ArchiveRecord> result;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT name, mtime_ns, size FROM archive_state WHERE dir = ?"));
  q.addBindValue(ArchiveStateKey(dir));
  if (!q.exec()) {
    SetError(q.lastError().text());
    return result;
  }
  while (q.next())
    result.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
  return result;
}

bool ArchiveStateStore::ForgetAll() {
  CV_STORE_DB(false);
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("DELETE FROM archive_state"))) return true;
  SetError(q.lastError().text());
  return false;
}

int ArchiveStateStore::Prune() {
  CV_STORE_DB(0);
  QList<QPair<QString, QString>> gone;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT dir, name FROM archive_state"))) {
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
  if (gone.isEmpty()) return 0;
  db.transaction();
  QSqlQuery del(db);
  del.prepare(QStringLiteral("DELETE FROM archive_state WHERE dir = ? AND name = ?"));
  int removed = 0;
  for (const auto &[dir, name] : std::as_const(gone)) {
    del.bindValue(0, dir);
    del.bindValue(1, name);
    if (del.exec()) ++removed;
  }
  db.commit();
  return removed;
}

void SetArchiveStateStore(std::shared_ptr<ArchiveStateStore> store) {
  QMutexLocker lock(&gCurrentMutex);
  gCurrent = std::move(store);
  gHaveCurrent = gCurrent != nullptr;
}

std::shared_ptr<ArchiveStateStore> GetArchiveStateStore() {
  if (!gHaveCurrent.load(std::memory_order_acquire)) return {};
  QMutexLocker lock(&gCurrentMutex);
  return gCurrent;
}
