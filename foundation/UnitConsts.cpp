/*
 * Looks up the translation of shared message texts. These are functions and not constants so that
 * the lookup happens at each call, not once at program start, before a language may be set.
 */
#include "UnitConsts.h"

#include "Translation.h"

QString rsFormatError() { return _("Format error: "); }
QString rsUnknownSysError() { return _("Unknown system error code"); }
QString rsErrorCode() { return _("Error code"); }
QString rsWindowsError() { return _("Windows error"); }
QString rsStorageError() { return _("Storage error"); }
QString rsRpcError() { return _("Remote procedure call error"); }
QString rsDispatchError() { return _("Dispatch error"); }
QString rsShFileOpError() { return _("Error in SHFileOperation"); }
QString rsShellExecuteError() { return _("ShellExecute error"); }
// The "%s" is filled in by the caller, so a translation has to keep it.
QString rsInvalidHex() { return _("%s is not a valid hex value"); }
QString rsInvalidOct() { return _("%s is not a valid octal value"); }
QString rsInvalidBin() { return _("%s is not a valid binary value"); }
QString rsSystemDefault() { return _("&System default"); }
// TextFilter.cpp spells out this text and the next one itself, so new wording here does not change
// its errors.
QString rsIllegalRegEx() { return _("Illegal regular expression!"); }
QString rsIllegalMask() { return _("Illegal mask!"); }
QString rsProcessError() { return _("Error executing process"); }
QString rsPipeCreationFailed() { return _("Stdout pipe creation failed"); }
QString rsDuplicateHandleFailed() { return _("DuplicateHandle failed"); }
QString rsCloseHandleFailed() { return _("Closing handle failed"); }
QString rsVersion() { return _("Version"); }
QString rsNotAvailable() { return _("not available"); }
