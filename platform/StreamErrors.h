#pragma once

#include "Exception.h"

#include <cstdint>

// The stream exceptions of the whole suite: files, INI files, compression
// and zip streams raise these. ErrorCode is the Windows error number of the
// failure when one is known (112 = disk full), else 0.
class EStreamError : public Exception {
 public:
  explicit EStreamError(QString message, uint32_t errorCode = 0)
      : Exception(std::move(message)), FErrorCode(errorCode) {}
  uint32_t ErrorCode() const noexcept { return FErrorCode; }

 private:
  uint32_t FErrorCode;
};

// A read that must deliver all its bytes delivered fewer.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A write failed or stored fewer bytes than asked.
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file cannot be opened: "Cannot open file "%s". %s".
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file or its temporary copy cannot be created: "Cannot create file "%s". %s".
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
