#pragma once

#include <QString>
#include <cstdint>

// Error numbers stay Windows error numbers throughout the suite: they are part
// of copy result codes, logs and texts. This maps errno to them.

namespace WinError {
enum : uint32_t {
  Success = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  InvalidData = 13,
  InvalidDrive = 15,
  NotSameDevice = 17,
  WriteProtect = 19,
  NotReady = 21,
  Crc = 23,
  SharingViolation = 32,
  LockViolation = 33,
  HandleEof = 38,
  NotSupported = 50,
  BadNetPath = 53,
  UnexpectedNetError = 59,
  NetNameDeleted = 64,
  BadNetName = 67,
  FileExists = 80,
  InvalidParameter = 87,
  BrokenPipe = 109,
  DiskFull = 112,
  SemTimeout = 121,
  InvalidName = 123,
  DirNotEmpty = 145,
  BadPathname = 161,
  AlreadyExists = 183,
  BadExeFormat = 193,
  FilenameExcedRange = 206,
  FileTooLarge = 223,
  Directory = 267,
  IoDevice = 1117,
  NoUnicodeTranslation = 1113,
  NotifyEnumDir = 1022,
  NotFound = 1168,
  Cancelled = 1223,
  PrivilegeNotHeld = 1314,
  NoSuchUser = 1317,
  LogonFailure = 1326,
  NoSystemResources = 1450,
  Timeout = 1460,
  CantResolveFilename = 1921,
  NotAReparsePoint = 4390,
  WsaConnReset = 10054,
  WsaTimedOut = 10060,
  WsaConnRefused = 10061,
  WsaNetUnreach = 10051,
  WsaHostUnreach = 10065,
};
}

// The Windows error number matching an errno value; 0 for 0. Values without
// a close match give ERROR_GEN_FAILURE (31).
uint32_t WinErrorFromErrno(int err);

// WinErrorFromErrno(errno), for use right after a failed call.
uint32_t LastWinError();

// The message text of a Windows error number, or of a code that wraps one
// in facility 7 (an HRESULT 0x8007xxxx, a copy thread's system error
// 0x0007xxxx); empty when the suite has no text for it.
QString WindowsErrorText(uint32_t code);
