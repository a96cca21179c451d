#pragma once

#include "Exception.h"

#include <cstdint>

// The exception of a failed service call (shadow copies, portable devices):
// its message and the HRESULT of the call.
class EOleSysError : public Exception {
 public:
  EOleSysError(const QString &message, int32_t errorCode)
      : Exception(message), FErrorCode(errorCode) {}
  int32_t ErrorCode() const { return FErrorCode; }

 private:
  int32_t FErrorCode;
};
