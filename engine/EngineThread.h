#pragma once

// The backup engine works on a thread of its own: RunOnEngineThread runs a
// piece of work there and waits for it. On the thread of the application
// object the wait keeps the event loop running (timers, the notification
// icon and requests of other programs go on; a window stays responsive);
// elsewhere it simply blocks. An exception never leaves the engine's thread:
// the work must catch what it can throw (DoBackupJob does).

#include <functional>

void RunOnEngineThread(const std::function<void()> &Work);
