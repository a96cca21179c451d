#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QSqlDatabase;

// Stands in for the Windows archive bit. Nothing on Linux marks a file when it
// changes, so "set" means "changed since it was last reset": the store keeps,
// per path, the last-write time (to the nanosecond) and size recorded at the
// reset. A file without a record, or whose time or size differ from it, reads
// as set. Nothing is ever written to the files themselves.
//
// The store is an SQLite database (through Qt Sql) in a file the program
// chooses, normally in its settings folder. It may be used from any thread;
// each thread gets its own connection.
struct ArchiveRecord {
  int64_t WriteTimeNs = 0;
  int64_t Size = 0;
};
// The name it was known by.
using TArchiveRecord = ArchiveRecord;

class ArchiveStateStore {
 public:
  explicit ArchiveStateStore(QString databaseFile);
  ~ArchiveStateStore();
  ArchiveStateStore(const ArchiveStateStore &) = delete;
  ArchiveStateStore &operator=(const ArchiveStateStore &) = delete;

  const QString &DatabaseFile() const { return FDatabaseFile; }
  // Opens (and creates) the database for the calling thread; false with
  // LastError() when that fails. The other calls open on demand.
  bool Open();
  QString LastError() const;

  // Query: true when the archive bit of Path reads as set for a file with
  // the given last-write time and size.
  bool IsArchiveSet(const QString &path, int64_t writeTimeNs, int64_t size);
  // Reset: records the file as unchanged from now on.
  bool Reset(const QString &path, int64_t writeTimeNs, int64_t size);
  // Set: forgets the record, so the file reads as changed.
  bool Forget(const QString &path);
  // All records of the entries directly inside Dir, by name (one query per
  // folder for scans).
  QHash<QString, ArchiveRecord> FolderRecords(const QString &dir);
  // Forgets every record (all files read as changed again).
  bool ForgetAll();
  // Removes the records of files that no longer exist; the number removed.
  int Prune();

 private:
  // This thread's connection, opened on first use; false when it cannot be.
  bool Database(QSqlDatabase &db);
  void SetError(const QString &text);

  QString FDatabaseFile;
  QString FConnectionPrefix;
  mutable QMutex FMutex;
  QString FLastError;
  QStringList FConnections;  // every thread's connection, closed with the store
};
// The name it was known by.
using TArchiveStateStore = ArchiveStateStore;

// The store that attribute reads and writes consult for the archive bit.
// The program sets it once its settings folder is known; without a store the
// archive bit always reads as set and resetting it changes nothing.
void SetArchiveStateStore(std::shared_ptr<ArchiveStateStore> store);
std::shared_ptr<ArchiveStateStore> GetArchiveStateStore();

// The key of a path in the store: absolute and clean (links not resolved).
QString ArchiveStateKey(const QString &path);
