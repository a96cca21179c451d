#pragma once

// What the watchdog tests share: a recorder of a watcher's signals that
// waits on events (never on a fixed time), and the kernel's queue limit.

#include "DirectoryWatch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class WatchRecorder {
 public:
  struct Event {
    int Id;
    TWatchAction Action;
    QString Name;
  };
  void Attach(TDirectoryWatch &Watch);
  // Processes events until Pred holds, at most 20 s (a guard against a
  // hang, not a timing: the waits end as soon as the events are there).
  static bool WaitUntil(const std::function<bool()> &Pred);
  bool WaitFor(TWatchAction Action, const QString &Name) {
    return WaitUntil([&] { return Has(Action, Name); });
  }
  // Until the watcher has said Count times in all that it stands.
  bool WaitReady(int Count) {
    return WaitUntil([&] { return ReadyCount >= Count; });
  }
  bool WaitError() {
    return WaitUntil([&] { return !Errors.isEmpty(); });
  }
  bool Has(TWatchAction Action, const QString &Name) const;
  // "added a.txt", "renamed-old b", ... in the order seen.
  QStringList Lines() const;

  QList<Event> Events;
  QList<QPair<int, QString>> Errors;
  int ReadyCount = 0;
};

QString ActionName(TWatchAction Action);
// fs.inotify.max_queued_events.
int QueuedEventLimit();
