#pragma once

// Running one copy worker of a restore, verify or clean-up run to its end
// on the run's thread: the run's pause and cancel requests (and its own
// stop condition) reach the worker while the run waits.

#include "ExtFileToolsWorkerPool.h"

#include <QString>

#include <functional>

class TCopyThread;
class TRunControl;

// Whether the calling thread may do the small work of copy workers itself
// (TInlineSmallWork): any thread but the GUI thread of a program with windows.
bool MayRunSmallWorkInline();

// Starts Thread and waits for it; Tick is called between the waits (about
// every 20 ms). The worker's result code, and its system text in ErrMsg
// when the code is not 0.
int RunCopyWorker(TCopyThread &Thread, TRunControl *Control, const std::function<bool()> &Stopped,
                  const std::function<void()> &Tick, QString &ErrMsg);
