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
