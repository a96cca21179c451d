/*
 * Records what a directory watch reports and runs the Qt event loop until the records meet a
 * test's condition. Attach connects the signals to the recorder's lists, and from then on those
 * lists fill only as events are handled, which WaitUntil does between two checks of its predicate.
 * Has and Lines read the lists without handling anything.
 */
#include "WatchTestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

// The connections name no context object and last as long as Watch does, so the recorder must stay
// in place while Watch can still emit.
void WatchRecorder::Attach(TDirectoryWatch &Watch) {
  QObject::connect(&Watch, &TDirectoryWatch::Notify,
                   [this](TDirectoryWatch *, int Id, TWatchAction Action, const QString &Name) {
                     Events.append({Id, Action, Name});
                   });
  QObject::connect(&Watch, &TDirectoryWatch::Error,
                   [this](TDirectoryWatch *, int Code, const QString &Message) {
                     Errors.append({Code, Message});
                   });
  QObject::connect(&Watch, &TDirectoryWatch::Ready, [this](TDirectoryWatch *) { ++ReadyCount; });
}

bool WatchRecorder::WaitUntil(const std::function<bool()> &Pred) {
  const QDeadlineTimer guard(20000);
  while (!Pred()) {
    // Checked after Pred, so a condition that already holds returns true without an event being
    // handled.
    if (guard.hasExpired()) return false;
    // Wakes for the next posted event; the short timer only bounds a wait
    // for a condition that no event will change (a polling watch's scan).
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool WatchRecorder::Has(TWatchAction Action, const QString &Name) const {
  for (const Event &e : Events)
    if (e.Action == Action && e.Name == Name) return true;
  return false;
}

QString ActionName(TWatchAction Action) {
  switch (Action) {
    case waAdded: return "added";
    case waRemoved: return "removed";
    case waModified: return "modified";
    case waRenamedOld: return "renamed-old";
    case waRenamedNew: return "renamed-new";
  }
  return "?";
}

QStringList WatchRecorder::Lines() const {
  QStringList out;
  for (const Event &e : Events) out << ActionName(e.Action) + " " + e.Name;
  return out;
}

int QueuedEventLimit() {
  QFile f("/proc/sys/fs/inotify/max_queued_events");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // Text that is no number gives 0, an unreadable file -1.
  return f.readAll().trimmed().toInt();
}
