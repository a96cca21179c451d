#pragma once

#include <QString>

// Result codes of the copy engine: one 32-bit integer per operation, 0 for
// success. Bits 0-7 hold the error number (1-40, or 128 for a stop by the
// user), bits 8-11 the severity, bits 12-15 the operation; the rest is 0.
// The codes travel unchanged from the workers to their callers, which turn
// them into log lines with the functions below.

enum : int {
  feNumberMask = 0xFF,
  feSeverityMask = 0xF00,
  feOperationMask = 0xF000,

  // severities
  feError = 0x100,
  feWarning = 0x200,
  feError2 = 0x300,  // error on the second file of a pair

  // operations
  feCopy = 0x1000,
  feGzip = 0x2000,
  feGunzip = 0x3000,
  feZip = 0x4000,
  feEncrypt = 0x5000,
  feDecrypt = 0x6000,
  feUnzip = 0x7000,

  feUserBreak = 128,  // "Terminated by user", without severity
};

// The error numbers (bits 0-7), in the order of their texts.
enum : int {
  errCreateFile = 1,
  errOpenFile,
  errCloseFile,
  errReadFile,
  errWriteFile,
  errAttributes,
  errDiskFull,
  errFileHeader,
  errCorruptFile,
  errEncryption,  // 10
  errDecryption,
  errVerification,
  errPathTooLong,
  errFileNotFound,
  errTimestamp,
  errSummary,
  errTimeout,
  errUndefinedStream,
  errPermissions,
  errFileExists,  // 20
  errSizeMismatch,
  errVerifyOpen,
  errCreateDirectory,
  errFtpRead,
  errFtpWrite,
  errFtpConnect,
  errFtpClosed,
  errFtpDataConnection,
  errFtpTimeout,
  errDifferentContent,  // 30
  errNewSegment,
  errZipSignature,
  errExtract,
  errUnsupportedFormat,
  errRenameTemporary,
  errNextSegment,
  errAltStreams,
  errDeleteFile,
  errRenameFile,
  errZipFormat,  // 40
};

// A result code of an error number: an error, a warning, an error on the
// second file of a pair. The operation bits are added by the worker.
constexpr int FileError(int Number) { return feError | Number; }
constexpr int FileWarning(int Number) { return feWarning | Number; }
constexpr int SecondFileError(int Number) { return feError2 | Number; }

// The text of a result code, with the file name and the system's message
// when given: "<severity prefix><error text>: "<Name>" (<SysMsg>) (-> <operation>)".
QString FileErrorText(int Code, const QString &Name = QString(), const QString &SysMsg = QString());

// FileErrorText naming the file the error concerns: the destination for
// the destination-side numbers (create, write, attributes, path too long,
// time stamp, exists, directory, FTP write, rename), else the source.
QString CopyErrorText(const QString &SourceName, const QString &DestName, int Code);

// True when the first "0x" in Msg is followed by eight hexadecimal digits
// whose value is 80 (the file exists): the system messages of the engine end
// in " (0x" + eight digits + ")".
bool IsFileExistsError(const QString &Msg);
