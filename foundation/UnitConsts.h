#pragma once

// Message texts that several foundation units share. Each function returns
// the text translated into the current language.

#include <QString>

QString rsFormatError();            // "Format error: "
QString rsUnknownSysError();        // "Unknown system error code"
QString rsErrorCode();              // "Error code"
QString rsWindowsError();           // "Windows error"
QString rsStorageError();           // "Storage error"
QString rsRpcError();               // "Remote procedure call error"
QString rsDispatchError();          // "Dispatch error"
QString rsShFileOpError();          // "Error in SHFileOperation"
QString rsShellExecuteError();      // "ShellExecute error"
QString rsInvalidHex();             // "%s is not a valid hex value"
QString rsInvalidOct();             // "%s is not a valid octal value"
QString rsInvalidBin();             // "%s is not a valid binary value"
QString rsSystemDefault();          // "&System default"
QString rsIllegalRegEx();           // "Illegal regular expression!"
QString rsIllegalMask();            // "Illegal mask!"
QString rsProcessError();           // "Error executing process"
QString rsPipeCreationFailed();     // "Stdout pipe creation failed"
QString rsDuplicateHandleFailed();  // "DuplicateHandle failed"
QString rsCloseHandleFailed();      // "Closing handle failed"
QString rsVersion();                // "Version"
QString rsNotAvailable();           // "not available"
