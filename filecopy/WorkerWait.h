#pragma once

// Running one copy worker of a run to its end on the run's thread: the
// run's pause and cancel requests (and its own stop condition) reach the
// worker while the run waits. The waits block on the worker with a short
// limit; nothing here runs an event loop.

#include <QString>

#include <functional>

class TCopyThread;

// What a waiting run reads of its user's requests (the run's control, with
// the requests posted to it from other threads).
class TWaitRequests {
 public:
  // Delivers the requests posted to the control from other threads when
  // the calling thread owns it (its thread may run no event loop).
  virtual void DeliverPosted() = 0;
  virtual bool PauseRequested() const = 0;

 protected:
  ~TWaitRequests() = default;
};

// Whether the calling thread may do the small work of copy workers itself
// (TInlineSmallWork): any thread but the GUI thread of a program with windows.
bool MayRunSmallWorkInline();

// Starts Thread and waits for it; Tick is called between the waits (about
// every 20 ms). The worker's result code, and its system text in ErrMsg
// when the code is not 0.
int RunCopyWorker(TCopyThread &Thread, TWaitRequests *Control, const std::function<bool()> &Stopped,
                  const std::function<void()> &Tick, QString &ErrMsg);
