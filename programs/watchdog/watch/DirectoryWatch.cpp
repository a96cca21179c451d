#include "DirectoryWatch.h"

#include "Exception.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"
#include "WinDevUtils.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// One message from the watch thread to its owner.
struct TWatchRecord {
  enum TKind { Change, Error, Ready, Polling };
  TKind Kind = Change;
  int Value = 0;  // the action of a change, the code of an error
  QString Text;   // the name of a change, the message of an error
};

// The owner's end of the posts: the thread posts only while the owner
// listens, and the owner stops listening (under the lock) before it lets a
// thread go that did not end in time.
struct TWatchPostBox {
  std::mutex Lock;
  TDirectoryWatch *Target = nullptr;
};

namespace {

struct TWatchParams {
  QString Root;  // no trailing "/" (except the root folder itself)
  bool SubTree = true;
  TWatchOptions Options;
  int BufferBytes = 0;
  int PollMs = 5000;
  bool Poll = false;
  int MaxWatches = 0;
  quint64 Generation = 0;
};

// What the watch knows of one name below the root.
struct TEntry {
  bool Dir = false;
  qint64 MTime = 0;  // nanoseconds
  qint64 Size = 0;
  quint64 Dev = 0;
  quint64 Ino = 0;
};

using TSnapshot = QHash<QString, TEntry>;

bool SameContent(const TEntry &A, const TEntry &B) {
  return A.MTime == B.MTime && A.Size == B.Size && A.Ino == B.Ino && A.Dev == B.Dev;
}

TEntry EntryOf(const struct stat &St) {
  TEntry e;
  e.Dir = S_ISDIR(St.st_mode);
  e.MTime = qint64(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  e.Size = St.st_size;
  e.Dev = St.st_dev;
  e.Ino = St.st_ino;
  return e;
}

bool IsBelow(const QString &Path, const QString &Dir) {
  return Path.size() > Dir.size() && Path.startsWith(Dir) && Path[Dir.size()] == u'/';
}

QString JoinRel(const QString &Dir, const QString &Name) {
  return Dir.isEmpty() ? Name : Dir + u'/' + Name;
}

}  // namespace

class TDirWatchThread : public QThread {
 public:
  TDirWatchThread(const TWatchParams &Params, std::shared_ptr<TWatchPostBox> Box)
      : P(Params), FBox(std::move(Box)) {
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~TDirWatchThread() override {
    if (FInotify >= 0) close(FInotify);
    if (FWake >= 0) close(FWake);
  }

  void RequestStop() {
    FAbort.store(true);
    Wake();
  }
  void SetHold(bool Value) {
    FHold.store(Value);
    Wake();
  }

 protected:
  void run() override;

 private:
  void Wake() {
    const quint64 one = 1;
    if (FWake >= 0) (void)!write(FWake, &one, sizeof one);
  }
  QString Abs(const QString &Rel) const {
    if (Rel.isEmpty()) return P.Root;
    return P.Root == QLatin1String("/") ? P.Root + Rel : P.Root + u'/' + Rel;
  }
  bool Watching() const { return FInotify >= 0 && !FFallback; }

  void Post(TWatchRecord::TKind Kind, int Value, const QString &Text) {
    FOut.append(TWatchRecord{Kind, Value, Text});
  }
  void PostError(int Code, const QString &Text) { Post(TWatchRecord::Error, Code, Text); }
  void Report(TWatchAction Action, const QString &Rel, bool Dir);
  void Flush();

  bool StartInotify();
  bool AddWatch(const QString &Rel);
  void DropWatchesBelow(const QString &Rel, bool Self);
  // Lists folder Rel into Snap (and its sub-folders with the sub-tree),
  // setting up the watches of the folders found. With Report every name
  // that Snap did not hold is reported as added, every file that differs
  // as modified.
  void Scan(const QString &Rel, TSnapshot &Snap, bool Report);
  // Compares the tree with what the watch knew and reports the difference.
  void Rescan();
  void SwitchToPolling();
  void ProcessEvents(const char *Buffer, ssize_t Length);
  void Added(const QString &Rel, bool Dir);
  void FlushMove();
  void ForgetBelow(const QString &Rel);

  TWatchParams P;
  std::shared_ptr<TWatchPostBox> FBox;
  int FInotify = -1;
  int FWake = -1;
  int FRootWd = -1;
  std::atomic<bool> FAbort{false};
  std::atomic<bool> FHold{false};
  bool FFallback = false;  // no further watch granted: poll from the next step on
  bool FPolling = false;
  bool FNeedRescan = false;
  bool FEnd = false;
  std::unordered_map<int, QString> FWdPath;
  QHash<QString, int> FPathWd;
  TSnapshot FSnap;
  QList<TWatchRecord> FOut;
  struct {
    bool Valid = false;
    quint32 Cookie = 0;
    QString Rel;
    bool Dir = false;
  } FMove;
};

void TDirWatchThread::Report(TWatchAction Action, const QString &Rel, bool Dir) {
  bool wanted;
  if (Action == waModified)
    wanted = true;  // the caller checked the options
  else if (Dir)
    wanted = P.Options.Contains(woDirName);
  else
    wanted =
        P.Options.Contains(woFileName) || (Action == waAdded && P.Options.Contains(woCreation));
  if (wanted) Post(TWatchRecord::Change, int(Action), Rel);
}

void TDirWatchThread::Flush() {
  if (FOut.isEmpty()) return;
  QList<TWatchRecord> records;
  records.swap(FOut);
  std::lock_guard<std::mutex> lock(FBox->Lock);
  if (!FBox->Target) return;
  TDirectoryWatch *target = FBox->Target;
  const quint64 generation = P.Generation;
  QMetaObject::invokeMethod(
      target, [target, generation, records] { target->Deliver(generation, records); },
      Qt::QueuedConnection);
}

bool TDirWatchThread::StartInotify() {
  FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FInotify < 0) {
    PostError(WinError::NoSystemResources,
              SafeFormat(_("The system grants no further folder watch; changes below \"%s\" "
                           "are found by rescanning the folder"),
                         {P.Root}));
    return false;
  }
  return true;
}

bool TDirWatchThread::AddWatch(const QString &Rel) {
  if (!Watching()) return false;
  if (P.MaxWatches > 0 && int(FWdPath.size()) >= P.MaxWatches && !FPathWd.contains(Rel)) {
    FFallback = true;
    return false;
  }
  uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                  IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  if (P.Options.Contains(woSize) || P.Options.Contains(woLastWrite)) mask |= IN_MODIFY;
  if (P.Options.Contains(woAttributes) || P.Options.Contains(woSecurity) ||
      P.Options.Contains(woLastWrite))
    mask |= IN_ATTRIB;
  if (P.Options.Contains(woLastAccess)) mask |= IN_ACCESS;
  const int wd = inotify_add_watch(FInotify, EncodeFileName(Abs(Rel)).constData(), mask);
  if (wd < 0) {
    const int err = errno;
    if (err == ENOSPC || err == ENOMEM) {
      FFallback = true;
    } else if (err != ENOENT && err != ENOTDIR) {
      // Gone meanwhile is no error: its removal is reported. Anything else
      // (a folder the user may not read) is.
      PostError(int(WinErrorFromErrno(err)),
                SafeFormat(_("Cannot watch the folder \"%s\": %s"),
                           {Abs(Rel), WindowsErrorText(WinErrorFromErrno(err))}));
    }
    return false;
  }
  // The same folder under a new name (a rename whose halves came apart)
  // keeps its watch descriptor.
  const auto old = FWdPath.find(wd);
  if (old != FWdPath.end()) FPathWd.remove(old->second);
  FWdPath[wd] = Rel;
  FPathWd.insert(Rel, wd);
  return true;
}

void TDirWatchThread::DropWatchesBelow(const QString &Rel, bool Self) {
  for (auto it = FWdPath.begin(); it != FWdPath.end();) {
    if ((Self && it->second == Rel) || IsBelow(it->second, Rel)) {
      if (FInotify >= 0) inotify_rm_watch(FInotify, it->first);
      FPathWd.remove(it->second);
      it = FWdPath.erase(it);
    } else {
      ++it;
    }
  }
}

void TDirWatchThread::Scan(const QString &Rel, TSnapshot &Snap, bool DoReport) {
  if (FAbort.load()) return;
  const int dirFd =
      open(EncodeFileName(Abs(Rel)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;  // gone, or not readable (told when its watch failed)
  DIR *dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  QList<QString> folders;
  while (dirent *d = readdir(dir)) {
    if (FAbort.load()) break;
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString rel = JoinRel(Rel, DecodeFileName(d->d_name));
    const TEntry entry = EntryOf(st);
    if (DoReport) {
      const auto known = Snap.constFind(rel);
      if (known == Snap.constEnd())
        Report(waAdded, rel, entry.Dir);
      else if (!entry.Dir && !SameContent(*known, entry))
        Post(TWatchRecord::Change, waModified, rel);
    }
    Snap.insert(rel, entry);
    if (entry.Dir && P.SubTree) folders.append(rel);
  }
  closedir(dir);
  for (const QString &folder : folders) {
    // The watch stands before the folder is listed: what is made in it
    // meanwhile is either listed or reported.
    if (Watching() && !FPathWd.contains(folder)) AddWatch(folder);
    Scan(folder, Snap, DoReport);
  }
}

void TDirWatchThread::Rescan() {
  TSnapshot now;
  Scan(QString(), now, false);
  if (FAbort.load()) return;
  // Renames: a name gone and a name come with the same file. An inode
  // number alone could be that of a file deleted and another one made
  // since; a rename keeps the time and size as well.
  using TFileKey = std::tuple<quint64, quint64, qint64, qint64>;
  const auto keyOf = [](const TEntry &E) { return TFileKey{E.Dev, E.Ino, E.MTime, E.Size}; };
  QMap<TFileKey, QString> gone;
  QStringList removed, added;
  for (auto it = FSnap.cbegin(); it != FSnap.cend(); ++it)
    if (!now.contains(it.key())) {
      removed << it.key();
      gone.insert(keyOf(*it), it.key());
    }
  for (auto it = now.cbegin(); it != now.cend(); ++it)
    if (!FSnap.contains(it.key())) added << it.key();
  std::sort(removed.begin(), removed.end());
  std::sort(added.begin(), added.end());
  QSet<QString> renamedFrom;
  QStringList fresh;
  for (const QString &rel : added) {
    const TEntry &e = now[rel];
    const auto from = gone.constFind(keyOf(e));
    if (from != gone.constEnd() && FSnap[*from].Dir == e.Dir && !renamedFrom.contains(*from)) {
      renamedFrom.insert(*from);
      Report(waRenamedOld, *from, e.Dir);
      Report(waRenamedNew, rel, e.Dir);
    } else {
      fresh << rel;
    }
  }
  // Deepest first, as a tree is removed.
  for (auto it = removed.crbegin(); it != removed.crend(); ++it)
    if (!renamedFrom.contains(*it)) Report(waRemoved, *it, FSnap[*it].Dir);
  for (const QString &rel : fresh) Report(waAdded, rel, now[rel].Dir);
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    if (it->Dir) continue;
    const auto known = FSnap.constFind(it.key());
    if (known != FSnap.constEnd() && !SameContent(*known, *it))
      Post(TWatchRecord::Change, waModified, it.key());
  }
  FSnap.swap(now);
  // Watches of folders that are gone.
  for (auto it = FWdPath.begin(); it != FWdPath.end();) {
    if (!it->second.isEmpty() && !FSnap.contains(it->second)) {
      if (FInotify >= 0) inotify_rm_watch(FInotify, it->first);
      FPathWd.remove(it->second);
      it = FWdPath.erase(it);
    } else {
      ++it;
    }
  }
}

void TDirWatchThread::SwitchToPolling() {
  PostError(WinError::NoSystemResources,
            SafeFormat(_("The system grants no further folder watch; changes below \"%s\" "
                         "are found by rescanning the folder"),
                       {P.Root}));
  if (FInotify >= 0) close(FInotify);
  FInotify = -1;
  FWdPath.clear();
  FPathWd.clear();
  FFallback = false;
  FPolling = true;
  FMove.Valid = false;
  Post(TWatchRecord::Polling, 1, QString());
  // What changed while the watches were incomplete.
  Rescan();
}

void TDirWatchThread::ForgetBelow(const QString &Rel) {
  FSnap.remove(Rel);
  for (auto it = FSnap.begin(); it != FSnap.end();) {
    if (IsBelow(it.key(), Rel))
      it = FSnap.erase(it);
    else
      ++it;
  }
}

void TDirWatchThread::Added(const QString &Rel, bool Dir) {
  struct stat st {};
  if (fstatat(AT_FDCWD, EncodeFileName(Abs(Rel)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    FSnap.insert(Rel, EntryOf(st));
    Dir = S_ISDIR(st.st_mode);
  }
  Report(waAdded, Rel, Dir);
  if (Dir && P.SubTree) {
    AddWatch(Rel);
    Scan(Rel, FSnap, true);
  }
}

void TDirWatchThread::FlushMove() {
  if (!FMove.Valid) return;
  FMove.Valid = false;
  // Moved out of the tree: gone for the watch.
  if (FMove.Dir) DropWatchesBelow(FMove.Rel, true);
  ForgetBelow(FMove.Rel);
  Report(waRemoved, FMove.Rel, FMove.Dir);
}

void TDirWatchThread::ProcessEvents(const char *Buffer, ssize_t Length) {
  for (ssize_t pos = 0; pos < Length && !FEnd;) {
    const auto *ev = reinterpret_cast<const inotify_event *>(Buffer + pos);
    pos += ssize_t(sizeof(inotify_event) + ev->len);
    if (ev->mask & IN_Q_OVERFLOW) {
      FlushMove();
      PostError(WinError::NotifyEnumDir, WindowsErrorText(WinError::NotifyEnumDir));
      FNeedRescan = true;
      continue;
    }
    const auto where = FWdPath.find(ev->wd);
    if (ev->mask & IN_IGNORED) {
      if (where != FWdPath.end()) {
        FPathWd.remove(where->second);
        FWdPath.erase(where);
      }
      continue;
    }
    if (where == FWdPath.end()) continue;
    const QString dirRel = where->second;
    if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (ev->wd == FRootWd) {
        FlushMove();
        PostError(WinError::PathNotFound,
                  SafeFormat(_("The watched folder \"%s\" was removed or moved"), {P.Root}));
        FEnd = true;
      }
      continue;
    }
    const QString name = ev->len ? DecodeFileName(ev->name) : QString();
    const QString rel = JoinRel(dirRel, name);
    const bool isDir = ev->mask & IN_ISDIR;
    if (FMove.Valid && !((ev->mask & IN_MOVED_TO) && ev->cookie == FMove.Cookie)) FlushMove();

    if (ev->mask & IN_CREATE) {
      Added(rel, isDir);
    } else if (ev->mask & IN_DELETE) {
      ForgetBelow(rel);
      Report(waRemoved, rel, isDir);
    } else if (ev->mask & IN_MOVED_FROM) {
      FMove.Valid = true;
      FMove.Cookie = ev->cookie;
      FMove.Rel = rel;
      FMove.Dir = isDir;
    } else if (ev->mask & IN_MOVED_TO) {
      if (FMove.Valid) {
        FMove.Valid = false;
        const QString from = FMove.Rel;
        // Everything below the folder moves with it: names known, watches.
        TSnapshot moved;
        for (auto it = FSnap.begin(); it != FSnap.end();) {
          if (it.key() == from || IsBelow(it.key(), from)) {
            moved.insert(rel + it.key().mid(from.size()), *it);
            it = FSnap.erase(it);
          } else {
            ++it;
          }
        }
        ForgetBelow(rel);  // a replaced target
        FSnap.insert(moved);
        // What the watch knew of it may be older than the rename (a write
        // whose event came after the name had gone).
        struct stat st {};
        if (fstatat(AT_FDCWD, EncodeFileName(Abs(rel)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
          FSnap.insert(rel, EntryOf(st));
        for (auto &[wd, path] : FWdPath)
          if (path == from || IsBelow(path, from)) {
            FPathWd.remove(path);
            path = rel + path.mid(from.size());
            FPathWd.insert(path, wd);
          }
        Report(waRenamedOld, from, isDir);
        Report(waRenamedNew, rel, isDir);
      } else {
        // Moved in from outside the tree: new to the watch.
        Added(rel, isDir);
      }
    } else if (ev->mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
      struct stat st {};
      const bool there =
          fstatat(AT_FDCWD, EncodeFileName(Abs(rel)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      const TEntry before = FSnap.value(rel);
      if (there) FSnap.insert(rel, EntryOf(st));
      bool report = false;
      if (ev->mask & IN_MODIFY)
        report = !isDir;
      else if (ev->mask & IN_ACCESS)
        report = !isDir;
      else if (P.Options.Contains(woAttributes) || P.Options.Contains(woSecurity))
        report = true;
      else  // the time of last write set
        report = !isDir && there && EntryOf(st).MTime != before.MTime;
      if (report) Post(TWatchRecord::Change, waModified, rel);
    }
  }
}

void TDirWatchThread::run() {
  FPolling = P.Poll;
  if (!FPolling && !StartInotify()) FPolling = true;
  if (!FPolling) {
    if (AddWatch(QString()))
      FRootWd = FPathWd.value(QString(), -1);
    else if (!FFallback) {
      // The folder went between the start's check and here.
      Flush();
      return;
    }
  }
  Scan(QString(), FSnap, false);
  if (FFallback || (FInotify >= 0 && FRootWd < 0)) SwitchToPolling();
  if (FPolling) Post(TWatchRecord::Polling, 1, QString());
  Post(TWatchRecord::Ready, 0, QString());
  Flush();

  const size_t bufferBytes = size_t(std::max(P.BufferBytes, int(sizeof(inotify_event) + 256)));
  std::unique_ptr<char[]> buffer(new char[bufferBytes]);
  while (!FAbort.load() && !FEnd) {
    pollfd fds[2] = {{FWake, POLLIN, 0}, {-1, POLLIN, 0}};
    const bool read = !FPolling && FInotify >= 0 && !FHold.load();
    if (read) fds[1].fd = FInotify;
    int timeout = -1;
    if (FPolling)
      timeout = std::max(1, P.PollMs);
    else if (FMove.Valid)
      // The second half of a rename comes at once (only a busy machine may
      // hold the renaming process between the two halves), or never.
      timeout = 50;
    const int n = poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      PostError(int(LastWinError()), WindowsErrorText(LastWinError()));
      break;
    }
    if (fds[0].revents & POLLIN) {
      quint64 value;
      (void)!::read(FWake, &value, sizeof value);
      continue;
    }
    if (n == 0) {
      if (FPolling)
        Rescan();
      else
        FlushMove();
      Flush();
      continue;
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t got = ::read(FInotify, buffer.get(), bufferBytes);
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        PostError(int(LastWinError()), WindowsErrorText(LastWinError()));
        break;
      }
      ProcessEvents(buffer.get(), got);
      if (FNeedRescan && !FEnd) {
        FNeedRescan = false;
        Rescan();
        Post(TWatchRecord::Ready, 0, QString());
      }
      if (FFallback && !FEnd) {
        SwitchToPolling();
        Post(TWatchRecord::Ready, 0, QString());
      }
      Flush();
    }
  }
  Flush();
}

// ---- TDirectoryWatch --------------------------------------------------------------

TDirectoryWatch::TDirectoryWatch(int AId, QObject *Parent) : QObject(Parent), FId(AId) {}

TDirectoryWatch::~TDirectoryWatch() { Stop(); }

void TDirectoryWatch::SetDirectory(const QString &Value) {
  const QString value = Value.trimmed();
  if (value == FDirectory) return;
  FDirectory = value;
  Restart();
}

void TDirectoryWatch::SetWatchSubTree(bool Value) {
  if (Value == FWatchSubTree) return;
  FWatchSubTree = Value;
  Restart();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value) {
  if (Value == FWatchOptions) return;
  FWatchOptions = Value;
  Restart();
}

void TDirectoryWatch::SetWatchActions(TWatchActions Value) {
  if (Value == FWatchActions) return;
  FWatchActions = Value;
  Restart();
}

void TDirectoryWatch::Restart() {
  if (Running()) {
    Stop();
    Start();
  } else {
    emit Changed(this);
  }
}

void TDirectoryWatch::Start() {
  if (FDirectory.isEmpty()) throw Exception(_("Please specify a directory to watch"));
  if (Running()) return;
  QString root = FDirectory;
  while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
  const int fd = open(EncodeFileName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int code = int(WinErrorFromErrno(errno));
    throw Exception(SafeFormat(_("Error trying to create file handle for \"%s\". Error code: %d"),
                               {FDirectory, code}));
  }
  close(fd);
  TWatchParams params;
  params.Root = root;
  params.SubTree = FWatchSubTree;
  params.Options = FWatchOptions;
  params.BufferBytes = std::max(1, FBufferSize) * int(sizeof(inotify_event) + NAME_MAX + 1);
  params.PollMs = FPollInterval;
  // Changes that other machines make on a network file system never reach
  // inotify.
  params.Poll = FForcePolling || GetDriveClass(root) == dcNetwork;
  params.MaxWatches = FMaxWatches;
  params.Generation = ++FGeneration;
  FBox = std::make_shared<TWatchPostBox>();
  FBox->Target = this;
  FPolling = params.Poll;
  FThread = std::make_unique<TDirWatchThread>(params, FBox);
  FThread->SetHold(FHold);
  FThread->start();
  emit Changed(this);
}

void TDirectoryWatch::Stop() {
  if (!FThread) return;
  FThread->RequestStop();
  // Posts still on their way belong to a watch that is over.
  ++FGeneration;
  if (!FThread->wait(3000)) {
    // Blocked in the file system: it may post nothing more, and deletes
    // itself once it is out.
    {
      std::lock_guard<std::mutex> lock(FBox->Lock);
      FBox->Target = nullptr;
    }
    TDirWatchThread *thread = FThread.release();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished()) thread->deleteLater();
  } else {
    FThread.reset();
  }
  FBox.reset();
  FPolling = false;
  emit Changed(this);
}

void TDirectoryWatch::SetHoldReading(bool Value) {
  FHold = Value;
  if (FThread) FThread->SetHold(Value);
}

void TDirectoryWatch::Deliver(quint64 Generation, const QList<TWatchRecord> &Records) {
  QPointer<TDirectoryWatch> self(this);
  for (const TWatchRecord &r : Records) {
    // A handler may stop, restart or delete the watch.
    if (!self || Generation != FGeneration) return;
    switch (r.Kind) {
      case TWatchRecord::Change:
        if (FWatchActions.Contains(TWatchAction(r.Value)))
          emit Notify(this, FId, TWatchAction(r.Value), r.Text);
        break;
      case TWatchRecord::Error: emit Error(this, r.Value, r.Text); break;
      case TWatchRecord::Ready: emit Ready(this); break;
      case TWatchRecord::Polling: FPolling = true; break;
    }
  }
}
