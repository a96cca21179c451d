#pragma once

// Reports the changes below one folder as they happen: files and folders
// added, removed, modified, and renamed (the old name, then the new one).
//
// The watch runs on a thread of its own on inotify, one watch per folder
// (folders only, links never followed); the changes reach the owner as the
// Notify signal on the thread that created the watcher, with names relative
// to the watched folder ("sub/a.txt"). Each watcher carries an identifier
// chosen by its owner, passed with every notification, so that one handler
// can serve many watchers.
//
// What inotify leaves to its user is done here:
//  - a new folder (made, or moved in from outside) gets its watch and is
//    listed at once: what was created in it before its watch stood is
//    reported as added, so nothing is missed;
//  - a rename is reported as a pair when inotify pairs it (by its cookie);
//    a name moved out of the tree is reported as removed, one moved in as
//    added;
//  - a queue overflow (the kernel dropped changes) is reported as error
//    1022 and followed by a rescan that compares the tree with what the
//    watcher knew and reports every difference;
//  - when the system grants no further watch (fs.inotify.max_user_watches)
//    or no inotify instance, or the folder lies on a network file system,
//    whose changes made by other machines inotify never sees, the watch
//    falls back to rescanning the tree every PollInterval milliseconds,
//    comparing modification times and sizes (renames found by inode).
// Errors are never dropped: each reaches the Error signal.

#include "BackupConsts.h"

#include <QObject>
#include <QString>

#include <memory>

// What the watch looks at, one bit each in TWatchOptions.
enum TWatchOption {
  woFileName,    // files made, deleted, renamed
  woDirName,     // folders made, deleted, renamed
  woAttributes,  // permissions, owner and extended attributes
  woSize,        // contents written
  woLastWrite,   // contents written, modification time set
  woLastAccess,  // contents read
  woCreation,    // files made
  woSecurity     // permissions, owner and ACLs
};
using TWatchOptions = TEnumSet<TWatchOption>;

// The kind of a change, one bit each in TWatchActions.
enum TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };
using TWatchActions = TEnumSet<TWatchAction>;

inline constexpr TWatchOptions AllWatchOptions = TWatchOptions::FromBits(0xFF);
inline constexpr TWatchActions AllWatchActions = TWatchActions::FromBits(0x1F);

class TDirWatchThread;
struct TWatchRecord;
struct TWatchPostBox;

class TDirectoryWatch : public QObject {
  Q_OBJECT
 public:
  // Not running; all options and actions, the whole sub-tree.
  explicit TDirectoryWatch(int AId, QObject *Parent = nullptr);
  ~TDirectoryWatch() override;

  int Id() const { return FId; }
  const QString &Directory() const { return FDirectory; }
  // Trimmed; a different folder restarts a running watch. Paths compare
  // case-sensitively, as the file system does.
  void SetDirectory(const QString &Value);
  bool WatchSubTree() const { return FWatchSubTree; }
  void SetWatchSubTree(bool Value);
  TWatchOptions WatchOptions() const { return FWatchOptions; }
  void SetWatchOptions(TWatchOptions Value);
  TWatchActions WatchActions() const { return FWatchActions; }
  // Changes of a kind that is not in Value never reach Notify.
  void SetWatchActions(TWatchActions Value);
  // The read buffer holds this many records of the longest name (32); a
  // new size applies at the next start.
  int BufferSize() const { return FBufferSize; }
  void SetBufferSize(int Value) { FBufferSize = Value; }

  // The interval of the rescans of a polling watch (default 5000 ms); a new
  // value applies at the next start.
  int PollInterval() const { return FPollInterval; }
  void SetPollInterval(int Ms) { FPollInterval = Ms; }
  // Polls even where inotify would serve (applies at the next start).
  bool ForcePolling() const { return FForcePolling; }
  void SetForcePolling(bool Value) { FForcePolling = Value; }
  // The most inotify watches this watcher takes (0: as many as the system
  // grants); past it the watch polls. Applies at the next start.
  int MaxWatches() const { return FMaxWatches; }
  void SetMaxWatches(int Value) { FMaxWatches = Value; }

  // Starts watching. Raises Exception "Please specify a directory to watch"
  // without a directory, and "Error trying to create file handle for
  // "<dir>". Error code: <n>" when the folder cannot be opened (nothing
  // runs then). Does nothing while running.
  void Start();
  // Ends the watch and waits for its thread (which answers at once; a
  // thread blocked in the file system, such as a hung network share, is
  // left to end by itself after 3 s). Notifications not yet delivered are
  // dropped.
  void Stop();
  // True from Start to Stop, also when the watch thread ended by itself
  // after an error.
  bool Running() const { return FThread != nullptr; }
  // True while a running watch polls instead of using inotify.
  bool Polling() const { return FPolling; }

  // For tests: while set, the watch thread leaves the kernel's queue
  // unread, so that it fills and overflows as under a burst of changes.
  void SetHoldReading(bool Value);

 signals:
  // A change: ChgNotId is Id(), FileName relative to Directory().
  void Notify(TDirectoryWatch *Sender, int ChgNotId, TWatchAction Action, const QString &FileName);
  // A watch error: 1022 after a queue overflow (a rescan follows), 1450 when
  // the watch falls back to polling, another Windows error number when the
  // watch thread ends (the watched folder removed, a failed read).
  void Error(TDirectoryWatch *Sender, int ErrorCode, const QString &ErrorMessage);
  // The watch stands: emitted once the first listing of the tree is done
  // after a start, and after each rescan that followed an overflow or a
  // switch to polling.
  void Ready(TDirectoryWatch *Sender);
  // After every change of settings and every start and stop.
  void Changed(TDirectoryWatch *Sender);

 private:
  friend class TDirWatchThread;
  void Restart();
  void Deliver(quint64 Generation, const QList<TWatchRecord> &Records);

  int FId;
  QString FDirectory;
  bool FWatchSubTree = true;
  TWatchOptions FWatchOptions = AllWatchOptions;
  TWatchActions FWatchActions = AllWatchActions;
  int FBufferSize = 32;
  int FPollInterval = 5000;
  bool FForcePolling = false;
  int FMaxWatches = 0;
  bool FPolling = false;
  bool FHold = false;
  quint64 FGeneration = 0;
  std::shared_ptr<TWatchPostBox> FBox;
  std::unique_ptr<TDirWatchThread> FThread;
};
