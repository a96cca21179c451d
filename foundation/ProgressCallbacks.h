#pragma once

#include <QtGlobal>
#include <functional>

// Progress and callback types that every copy worker and its callers share.

// The action named by a progress report (the ordinals are kept).
enum TFileAction {
  acNone,
  acCopy,
  acCompress,
  acUnCompress,
  acEncrypt,
  acDecrypt,
  acVerify,
  acZipVerify,
  acAddVerify,
  acFtpWrite,
  acFtpRead,
  acScan,
  acZipCopy,
  acSegmentCopy,
  acPrepare
};

// A negative ACount announces the total of the step that begins (its
// absolute value; -1 = unknown); a positive one is the number of bytes done
// so far in that step. ASpeedLimit tells whether these bytes count for the
// caller's transfer-rate limit.
using TFileProgressEvent =
    std::function<void(TFileAction AAction, qint64 ACount, bool ASpeedLimit)>;

// A question without arguments; for the stream operations: "stop now?".
using TStatusEvent = std::function<bool()>;

// Questions without arguments asked by the zip classes: "has the step taken
// too long?" and "may the next segment go on, or stop?" (true: stop).
using TTimeOutEvent = std::function<bool()>;
using TConfirmEvent = std::function<bool()>;

// A routine called with a number and a text (the entry index and name while
// a zip directory is read).
class QString;
using TGetNumStrProc = std::function<void(int Value, const QString &S)>;
