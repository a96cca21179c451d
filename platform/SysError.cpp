/*
 * Turns errno values into Windows error numbers, and those numbers into translated messages. The
 * errno of a failed call goes through LastWinError to WinErrorFromErrno, and the number it gives
 * can travel until WindowsErrorText is asked for its text. The first step is many-to-one, so the
 * errno cannot be recovered from the number. Nothing is stored here; the wording depends on the
 * language active when the text is requested.
 */
#include "SysError.h"

#include "Translation.h"

#include <cerrno>

// Errno values with the same consequence share a number: ENOSPC and EDQUOT both give 112, which
// WindowsErrorText words as "There is not enough space on the disk".
uint32_t WinErrorFromErrno(int err) {
  switch (err) {
    case 0: return WinError::Success;
    case ENOENT: return WinError::FileNotFound;
    // Linux reports ENOENT for a missing parent folder as well as for a missing file, so 3 appears
    // only when a component used as a folder is something else.
    case ENOTDIR: return WinError::PathNotFound;
    case EMFILE:
    case ENFILE: return WinError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return WinError::AccessDenied;
    case EBADF: return WinError::InvalidHandle;
    case ENOMEM: return WinError::NotEnoughMemory;
    case ENODEV: return WinError::InvalidDrive;
    case EXDEV: return WinError::NotSameDevice;
    case EROFS: return WinError::WriteProtect;
    case ENOMEDIUM:
    case ENXIO: return WinError::NotReady;
    case EBUSY:
    case ETXTBSY: return WinError::SharingViolation;
    case EDEADLK: return WinError::LockViolation;
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    // Where both names have one value, as on Linux, this label would be a duplicate case and not
    // compile, hence the condition.
    case ENOTSUP:
#endif
    case ENOSYS: return WinError::NotSupported;
    case EHOSTDOWN: return WinError::BadNetPath;
    case ENETDOWN:
    case ENETRESET:
    case ECONNABORTED: return WinError::UnexpectedNetError;
    case ESTALE: return WinError::NetNameDeleted;
    // This is 80, not AlreadyExists (183), so a test for an existing file on a mapped errno must
    // compare with FileExists.
    case EEXIST: return WinError::FileExists;
    case EINVAL:
    case E2BIG:
    case ERANGE: return WinError::InvalidParameter;
    case EPIPE: return WinError::BrokenPipe;
    case ENOSPC:
    case EDQUOT: return WinError::DiskFull;
    case EILSEQ: return WinError::NoUnicodeTranslation;
    case ENOTEMPTY: return WinError::DirNotEmpty;
    case ENOEXEC: return WinError::BadExeFormat;
    case ENAMETOOLONG: return WinError::FilenameExcedRange;
    case EFBIG:
    case EOVERFLOW: return WinError::FileTooLarge;
    case EIO: return WinError::IoDevice;
    case ECANCELED: return WinError::Cancelled;
    case ELOOP: return WinError::CantResolveFilename;
    case ENODATA: return WinError::NotFound;
    // EWOULDBLOCK has the same value on Linux, so a non-blocking operation that would have to wait
    // also ends up as 1450.
    case EAGAIN: return WinError::NoSystemResources;
    // From here on the Winsock numbers are used: a timeout gives 10060, not Timeout (1460) or
    // SemTimeout (121).
    case ETIMEDOUT: return WinError::WsaTimedOut;
    case ECONNRESET: return WinError::WsaConnReset;
    case ECONNREFUSED: return WinError::WsaConnRefused;
    case ENETUNREACH: return WinError::WsaNetUnreach;
    case EHOSTUNREACH: return WinError::WsaHostUnreach;
    // Not 0, so an errno without an entry cannot pass for success.
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

// errno belongs to the calling thread, and a successful call need not clear it. Another call made
// after the failure can replace the value, and without a failure an old error may be reported.
uint32_t LastWinError() { return WinErrorFromErrno(errno); }

QString WindowsErrorText(uint32_t code) {
  // An HRESULT of facility 7 carries a plain Windows error number; so does
  // the system error of a copy thread (facility 7 without the failure bit).
  if ((code & 0x7FFF0000u) == 0x00070000u) code &= 0xFFFFu;
  // For example, 0x80070005 and 0x00070005 both arrive here as 5. 0x8004131F masks to 0x00040000,
  // so it keeps all its bits and is matched whole, as is a plain number such as 112.
  switch (code) {
    // The English literal is also the catalog key, so a changed wording shows in English until the
    // catalogs carry the new text.
    case 0: return _("The operation completed successfully");
    case 1: return _("Incorrect function");
    case 2: return _("The system cannot find the file specified");
    case 3: return _("The system cannot find the path specified");
    case 4: return _("Too many files are open");
    case 5: return _("Access is denied");
    case 6: return _("The handle is invalid");
    case 8: return _("Not enough memory is available");
    case 13: return _("The data is invalid");
    case 15: return _("The system cannot find the drive specified");
    case 17: return _("The file cannot be moved to a different disk drive");
    case 19: return _("The medium is write protected");
    case 21: return _("The device is not ready");
    case 23: return _("Data error (cyclic redundancy check)");
    case 30: return _("The system cannot read from the specified device");
    case 31: return _("A device attached to the system is not functioning");
    case 32: return _("The file is being used by another process");
    case 33: return _("Another process has locked a portion of the file");
    case 38: return _("Reached the end of the file");
    case 50: return _("The request is not supported");
    case 53: return _("The network path was not found");
    case 59: return _("An unexpected network error occurred");
    case 64: return _("The specified network name is no longer available");
    case 67: return _("The network name cannot be found");
    case 80: return _("The file exists");
    case 85: return _("The local device name is already in use");
    case 1201: return _("The device is not currently connected but it is a remembered connection");
    case 1202:
      return _("The local device name has a remembered connection to another network resource");
    case 1219:
      return _(
          "Multiple connections to a server or shared resource by the same user are not allowed");
    case 1222: return _("The network is not present or not started");
    case 2250: return _("This network connection does not exist");
    case 87: return _("The parameter is incorrect");
    case 109: return _("The pipe has been ended");
    case 112: return _("There is not enough space on the disk");
    case 121: return _("The semaphore timeout period has expired");
    case 123: return _("The file name, directory name, or volume label syntax is incorrect");
    case 145: return _("The directory is not empty");
    case 161: return _("The specified path is invalid");
    case 170: return _("The requested resource is in use");
    case 183: return _("Cannot create a file when that file already exists");
    case 193: return _("The file is not a valid program");
    case 206: return _("The file name or extension is too long");
    case 223: return _("The file size exceeds the limit allowed");
    case 267: return _("The directory name is invalid");
    case 1022:
      return _(
          "A notify change request is being completed and the information is not being returned "
          "in the caller's buffer. The caller now needs to enumerate the files to find the "
          "changes");
    case 1113: return _("No mapping for the Unicode character exists in the target code page");
    case 1117: return _("The request could not be performed because of an I/O device error");
    case 1167: return _("The device is not connected");
    case 1168: return _("Element not found");
    case 1223: return _("The operation was canceled by the user");
    case 1314: return _("A required privilege is not held by the client");
    case 1317: return _("The specified account does not exist");
    case 1326: return _("The user name or password is incorrect");
    case 1450: return _("Insufficient system resources exist to complete the requested service");
    case 1460: return _("This operation returned because the timeout period expired");
    case 1921: return _("The name of the file cannot be resolved by the system");
    case 4390: return _("The file or directory is not a reparse point");
    case 10051: return _("A socket operation was attempted to an unreachable network");
    case 10054: return _("An existing connection was forcibly closed by the remote host");
    case 10060: return _("The connection attempt timed out");
    case 10061:
      return _("No connection could be made because the target machine actively refused it");
    case 10065: return _("A socket operation was attempted to an unreachable host");
    case 1067: return _("The process terminated unexpectedly");
    case 0x80004002u: return _("No such interface supported");
    // The scheduler's own results and errors.
    case 0x00041300u: return _("Task is ready to run at its next scheduled time");
    // Codes of facility 4 with the top bit clear report a state rather than a failure: 0x00041301
    // says that the task runs, while 0x8004131F below refuses a second start.
    case 0x00041301u: return _("Task is currently running");
    case 0x00041303u: return _("Task has not yet run");
    case 0x00041306u: return _("The last run of the task was terminated by the user");
    case 0x00041325u: return _("The task is queued to run");
    case 0x8004130Bu: return _("There is no running instance of the task");
    case 0x80041314u: return _("The account option is not supported");
    case 0x80041315u: return _("The Task Scheduler service is not running");
    case 0x80041319u: return _("The task XML is missing a required element or attribute");
    case 0x8004131Au: return _("The task XML is malformed");
    case 0x8004131Fu: return _("An instance of this task is already running");
    case 0x80041326u: return _("The task is disabled");
    case 0x80041328u: return _("The task does not allow to be started on demand");
    // Each WinError constant and the fallback 31 has a case above, so results of WinErrorFromErrno
    // do not end here. For other codes a caller can test for the empty string and show the bare
    // number.
    default: return {};
  }
}
