#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

class QSqlDatabase;
class QSqlQuery;

// Stands in for the Windows archive bit. Nothing on Linux marks a file when it
// changes, so "set" means "changed since it was last reset": the store keeps,
// per path, what the file looked like at the reset (last-write time to the
// nanosecond, size, inode number and change time). A file without a record,
// or that differs from it in any of these, reads as set. The change time is
// what makes that sound: programs set last-write times back (cp -p, tar,
// rsync -t) and keep sizes, but no program can set the change time, and a
// file renamed in or replaced has another inode. Nothing is ever written to
// the files themselves.
//
// The store is an SQLite database (through Qt Sql) in a file the program
// chooses, normally in its settings folder. It may be used from any thread;
// each thread gets its own connection.
struct FileStat;

struct ArchiveRecord {
  int64_t WriteTimeNs = 0;
  int64_t Size = 0;
  uint64_t Inode = 0;
  int64_t ChangeTimeNs = 0;

  bool operator==(const ArchiveRecord &) const = default;
};
// The name it was known by.
using TArchiveRecord = ArchiveRecord;

// What the store keeps of a file whose status is St.
ArchiveRecord ArchiveRecordOf(const FileStat &st);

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

  // Query: true when the archive bit of Path reads as set for a file that
  // looks as Now (ArchiveRecordOf its status).
  bool IsArchiveSet(const QString &path, const ArchiveRecord &now);
  // Reset: records the file as unchanged from now on.
  bool Reset(const QString &path, const ArchiveRecord &now);
  // Set: forgets the record, so the file reads as changed.
  bool Forget(const QString &path);
  // All records of the entries directly inside Dir, by name (one query per
  // folder for scans).
  QHash<QString, ArchiveRecord> FolderRecords(const QString &dir);
  // Forgets every record (all files read as changed again).
  bool ForgetAll();
  // Removes the records of files that no longer exist; the number removed.
  // The attribute notes of trees that are gone go as well.
  int Prune();
  // Removes the records in the folders below Root that are gone (deleted,
  // renamed or moved away; not those that cannot be looked at), once a
  // walk over Root is complete: it forgot what went from the folders it
  // saw, not from those it could not see any more. The number removed.
  int PruneTree(const QString &root);
  // Removes the records of the entries Names of Dir (a folder's walk found
  // them gone: renamed, moved or deleted).
  bool ForgetEntries(const QString &dir, const QStringList &names);
  // Removes the records of Root and of everything below it: the whole tree
  // reads as changed again. The number removed, -1 when that failed.
  int ForgetTree(const QString &root);

  // Whether no record lies at or below the folder Dir; when none does, the
  // store remembers it, and until it records a file there itself the
  // lookups below Dir (FolderRecords, IsArchiveSet) answer without a query:
  // a walk over a tree that no run has reset a bit of asks nothing per
  // folder. Records another program writes there meanwhile are not seen:
  // those files read as set (changed), the safe answer.
  bool NoteTreeWithoutRecords(const QString &dir);

  // The notes of the tree Root of what carries no attribute xattr
  // (TAttributeNotes), as WriteAttributeNotes left them; empty: none.
  QByteArray AttributeNotes(const QString &root);
  // Keeps Notes as those of the tree Root (empty: forgets them).
  bool WriteAttributeNotes(const QString &root, const QByteArray &notes);

  // Whether another program holds the database locked, so that this one
  // gave up on it: every file reads as set, and nothing can be reset.
  bool Locked() const { return FLocked.load(std::memory_order_relaxed); }

 private:
 public:
  struct Statements;

 private:
  // This thread's connection, opened on first use, and its statements;
  // false when it cannot be.
  bool Database(QSqlDatabase &db, Statements **statements = nullptr);
  // The statement Sql of Db kept in Slot, prepared the first time; nullptr
  // (with the error kept) when it cannot be.
  QSqlQuery *Prepared(QSqlDatabase &db, std::unique_ptr<QSqlQuery> &slot, const char *sql);
  // Deletes the records (folder key, name) in one transaction; the number removed.
  int DeleteEntries(QSqlDatabase &db, Statements &statements,
                    const QList<QPair<QString, QString>> &entries);
  void PruneAttributeNotes(QSqlDatabase &db);
  // Keeps the error of a statement; a lock held elsewhere past the wait
  // makes the store give up for the rest of the run (Locked).
  void SetError(const QString &text);
  // Whether the folder key Dir lies in a tree noted without records; and
  // forgetting the notes of the trees that hold Dir (a record goes there).
  bool InTreeWithoutRecords(const QString &dir) const;
  void DropTreesHolding(const QString &dir);

  QString FDatabaseFile;
  QString FConnectionPrefix;
  mutable QMutex FMutex;
  QString FLastError;
  QStringList FConnections;  // every thread's connection, closed with the store
  QList<std::shared_ptr<Statements>> FStatements;  // and their statements, closed first
  std::atomic<bool> FLocked{false};
  mutable QMutex FTreesMutex;
  QStringList FTreesWithoutRecords;  // folder keys
  std::atomic<bool> FHaveTrees{false};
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

// How a program's start found its store (InstallArchiveStateStore).
enum class ArchiveStoreState {
  Ready,    // opened as it was
  Rebuilt,  // it was damaged: set aside, and a new one made (every file reads as set)
  Locked,   // another program holds it: every file reads as set, nothing can be reset
  Failed,   // it cannot be opened or made at all: nothing was installed
};

struct ArchiveStoreOpening {
  ArchiveStoreState State = ArchiveStoreState::Failed;
  QString Error;      // what the database said, unless Ready
  QString AsideFile;  // Rebuilt: where the damaged one now is
};

// Opens the store in DatabaseFile and makes it the one of this program
// (SetArchiveStateStore). A database that is not one, or is damaged, is
// renamed to DatabaseFile + ".damaged" and a new one made; one that another
// program holds locked is installed all the same, reading every file as set.
ArchiveStoreOpening InstallArchiveStateStore(const QString &databaseFile);
