#pragma once

// The requests between the programs of the suite, over the instance
// channels of InstanceChannel.h (private to the user, the peer's uid
// checked):
//  - to the main program (MainInstanceName): TInstanceRequest::End, sent by
//    Cvterminate and CvUninstall;
//  - to the watchdog (WatchdogInstanceName): TWatchdogRequest::Pass, sent by
//    CvForceWatchdog; parameter 1 asks for a backup pass at the next tick,
//    0 withdraws a pending request.
// Each program that receives requests serves its channel from its start to
// its end (TInstanceChannel::TryCreate with its name and a handler); a
// second copy of such a program finds the channel taken.

#include "InstanceChannel.h"

#include <QString>

inline const QString WatchdogInstanceName = QStringLiteral("CvWatchdog");
enum class TWatchdogRequest : quint8 {
  Pass = 1,
};

// Asks the running main program to end (it ends as when its window is
// closed). False with Error when none runs (told at once: nobody holds its
// instance lock) or it refused.
bool RequestMainProgramEnd(QString *Error = nullptr);
// Asks the running watchdog for a backup pass (Now true) or withdraws a
// pending request (Now false). False with Error when none runs.
bool RequestWatchdogPass(bool Now, QString *Error = nullptr);
