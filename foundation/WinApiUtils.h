#pragma once

// The running system and the user, as the rest of the suite asks for them:
// folders, names, the "SID text", version and platform tests, administrator
// and elevation tests, login sessions, version resources, the event log,
// privileges and power management. Every function answers with a plain
// value or a Windows error number and raises nothing.
//
// On Linux the answers come from the platform layer: the account is the
// process's effective uid, sessions are systemd-logind sessions, the event
// log is syslog, privileges are capabilities, power goes through systemctl
// and loginctl (or into $CORVANE_POWER_LOG), and a program's version
// resource is the ELF section "cv_version" that the foundation's build puts
// into every program linking it (foundation/version).

#include "FileTimes.h"
#include "Power.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <sys/types.h>

// ---- Folders and names ----------------------------------------------------

// The system's own folder ("/usr") and the folder of its programs ("/usr/bin").
QString GetWindowsDir();
QString GetSystemDir();
// The temporary folder ($TMPDIR or /tmp) with a trailing separator.
QString GetTempDir();
// Logon name of the current user.
QString GetCurrentUserName();

// Name formats of GetUserNameEx (Windows EXTENDED_NAME_FORMAT values).
enum : int { NameSamCompatible = 2, NameDisplay = 3, NameUserPrincipal = 8 };
// The account name in the given format: NameSamCompatible gives the logon
// name (Linux accounts have no domain part), NameDisplay the full name of
// the user database. False for other formats and for an empty answer.
bool GetUserNameEx(int format, QString &name);
// GetUserNameEx(NameSamCompatible), else GetCurrentUserName.
QString GetAccountName();
// The computer's short host name.
QString GetLocalComputerName();
// The user's home folder; the system folder when it cannot be found.
QString GetUserProfileDir();
// $ALLUSERSPROFILE when set, else the folder for data shared by all users.
QString GetAllUsersProfileDir();
// $PUBLIC when set, else the user's public share folder (XDG); empty when
// neither is known.
QString GetPublicDir();
// The "SID text" of the user: the effective uid in decimal (unsigned).
QString GetUserSidString();

// ---- Version and platform tests -------------------------------------------

// Linux offers what the newest Windows the suite knows offers.
bool IsNT4OrLater();
bool IsWin2000OrLater();
bool IsVistaOrLater();
// The kernel runs a 64-bit architecture.
bool IsWindows64();
// IsWindows64 and this program is built for 64 bits.
bool IsNative64BitProcess();
// A native Linux program never runs under Wine.
bool IsWine();

// ---- Users, privileges, sessions ------------------------------------------

// Built-in group numbers that IsUserInGroup understands: 544 Administrators
// (root, or a member of sudo, wheel or admin), 545 Users (every account),
// 546 Guests (nobody), 551 Backup Operators (root, or a member of backup).
// Other numbers give false.
bool IsUserInGroup(int32_t rid);
bool IsAdministrator();
// The process runs with root rights.
bool IsElevated();
// Enables or disables a privilege ("SeBackupPrivilege", ...): true when the
// privilege is in effect after enabling, or was dropped after disabling.
bool SetPrivilege(const QString &name, bool enable);

enum _SECURITY_LOGON_TYPE : int {
  seltError = 0,
  seltFiller1,
  Interactive,
  Network,
  Batch,
  Service,
  Proxy,
  Unlock,
  NetworkCleartext,
  NewCredentials,
  RemoteInteractive,
  CachedInteractive,
  CachedRemoteInteractive,
};

// A login session's identifier (logind's session id); it stands where
// Windows has the 64-bit logon-session LUID.
using TLuid = QString;
using TLuidArray = QList<TLuid>;

struct TSessionData {
  TLuid UserLuid;
  QString UserName;
  QString Domain;  // the computer name: Linux accounts are local
  _SECURITY_LOGON_TYPE LogonType = seltError;
  QDateTime LogonTime;  // local time
};
using TSessionList = QList<TSessionData>;

struct LoginSession;  // platform/Sessions.h

// The Windows logon type of a logind session: remote sessions with a
// terminal are RemoteInteractive, other remote ones Network; graphical and
// terminal sessions Interactive; sessions without a terminal (cron and the
// like, class "background") Batch; greeter and lock screens Service.
_SECURITY_LOGON_TYPE LogonTypeOfSession(const LoginSession &session);

// The interactive session of this process: a user session of logon type
// Interactive or RemoteInteractive that is this process's session and is
// active. False when there is none or logind cannot be asked.
bool GetInteractiveSession(TSessionData &session);
// LogonTime of GetInteractiveSession, else now.
QDateTime GetSessionLogonTime();
// The logon type of the first session of UserName (ignoring case) whose
// type is not 0; 0 when none.
int32_t GetLogonTypeOfUser(const QString &userName);
// The user's first session is a batch logon: the program runs from a
// scheduler, without an interactive logon.
bool IsBatchLogon(const QString &userName);
// The Interactive and RemoteInteractive sessions that own a running
// process other than this one; true when there is at least one.
bool GetLogonSessions(TSessionList &sessions);
// Their number; -1 when the sessions or the processes cannot be listed.
int32_t CountLogonSessions();
// The people logged on besides this session: Interactive and
// RemoteInteractive user sessions other than OwnSessionId that are not
// closing (logind keeps a session exactly as long as it has processes, or
// marks it closing). -1 when logind cannot be asked. An idle shutdown waits
// for this to be 0.
int32_t CountOtherLogonSessions();
int32_t CountOtherLogonSessionsIn(const QList<LoginSession> &sessions, const QString &ownSessionId);

bool SameLuid(const TLuid &a, const TLuid &b);
bool LuidInArray(const TLuid &luid, const TLuidArray &luids);
// The sessions of all processes except ExcludePid (each once). 0, or the
// Windows error when the process list cannot be read.
int32_t GetProcessLogonIds(uint32_t excludePid, TLuidArray &luids);

// The cores of the session functions, on data given to them.
bool FindInteractiveSession(const QList<LoginSession> &sessions, const QString &ownSessionId,
                            TSessionData &session);
int32_t LogonTypeOfUserIn(const QList<LoginSession> &sessions, const QString &userName);
void CollectLogonSessions(const QList<LoginSession> &sessions, const TLuidArray &processLuids,
                          TSessionList &result);

// ---- Processes -------------------------------------------------------------
//
// The process list is /proc. Of a process of another user (or one that
// runs with raised rights) only the name can be read, not the path of its
// program file.

// The full path of the program file that process ProcessId runs (a program
// replaced since it started: the path it had); empty when the process does
// not exist or its program cannot be read.
QString GetProcessImagePath(uint32_t processId);
// The name of the program file of process ProcessId: the last component of
// its image path, else of its first argument, else the kernel's name for it
// (at most 15 characters); empty when the process does not exist.
QString GetProcessExeName(uint32_t processId);
// Whether a process runs whose program file name (ByFullPath false) or full
// image path (ByFullPath true) equals Name, ignoring case. An empty name or
// path never matches, so processes whose image path cannot be read are not
// found by path.
bool IsProcessRunning(const QString &name, bool byFullPath);

// ---- Version resources ----------------------------------------------------

struct TFileVersionInfo {
  QString Company;
  QString Description;
  QString Version;
  QString InternalName;
  QString Copyright;
  QString Comments;
  QString ProductName;
  QString ProductVersion;
};

// Reads the version resource of a program file: the ELF section
// "cv_version" (and "cv_version_program", whose entries win), each a list
// of NUL-terminated key and value texts in UTF-8 with the keys of a Windows
// version resource ("CompanyName", "FileVersion", ...). Values lose
// trailing blanks. False, with Info cleared, when the file has none.
bool ReadVersionInfo(const QString &fileName, TFileVersionInfo &info);
// The Version of the file's resource without its last dotted number, or
// Default when the file has no version resource.
QString GetFileVersion(const QString &fileName, const QString &defaultVersion);

// A program that wants a name and description of its own in its version
// resource writes this once, at file scope, in one of its own sources:
//   CV_PROGRAM_VERSION_RESOURCE("CvStarter", "Starts groups of backup tasks");
#define CV_PROGRAM_VERSION_RESOURCE(internalName, description)           \
  __attribute__((section("cv_version_program"), used,                    \
                 retain)) static const char cvProgramVersionResource[] = \
      "InternalName\0" internalName "\0OriginalFileName\0" internalName  \
      "\0FileDescription\0" description

// ---- Event log ------------------------------------------------------------

// One entry in the system log (syslog) under Source with the Windows event
// type (EVENTLOG_ERROR_TYPE, ...), category, identifier and insertion
// strings. 0 on success, else a Windows error number.
int32_t WriteEventLog(const QString &source, uint16_t eventType, uint16_t category,
                      uint32_t eventId, const QStringList &strings);
// Whether entries for Source can be written: a system log listens, or
// entries are recorded (CORVANE_EVENT_LOG, ActionRecord.h).
bool EventSourceExists(const QString &source);

// ---- Power and shutdown ---------------------------------------------------

// Standby, or hibernation with Hibernate; Force ignores inhibitor locks.
// (Wake events cannot be disabled per request on Linux; the argument is
// accepted and ignored.) False on failure, with errno set.
bool SuspendSystem(bool hibernate, bool force, bool disableWakeEvent);
bool GetPowerCapabilities(PowerCapabilities &caps);
// A shutdown-block reason for a window: a logind lock that blocks shutdown
// and sleep with Reason as its text, held until cleared. False when logind
// cannot be reached.
bool SetShutdownBlockReason(uintptr_t window, const QString &reason);
bool ClearShutdownBlockReason(uintptr_t window);

// ---- Windows on the desktop -----------------------------------------------
//
// Window handles are X11 window ids (QWindow::winId under X11 and Xwayland).
// The windows of other programs can be seen only on an X11 display: under a
// Wayland display or without any, ListAppWindows fails (errno ENOTSUP,
// ERROR_NOT_SUPPORTED) and the others answer false or 0.

struct TAppWindow {
  QString Caption;
  uintptr_t Window = 0;
  qint64 Pid = 0;   // the process that made it; 0 when the window does not say
  QString Machine;  // the machine it runs on; empty when the window does not say
};
using TAppWindowList = QList<TAppWindow>;

// The window is shown (or minimized), has no owner window, and is no tool
// window (a window kept out of the task bar).
bool IsAppWindow(uintptr_t window);
// Appends the caption (up to 1024 characters) and handle of every
// application window with a caption to List, topmost first, in one batch;
// false when the windows cannot be listed.
bool ListAppWindows(TAppWindowList &list);
// The first, or the second, entry of ListAppWindows when it holds at least
// two entries; else 0.
uintptr_t GetTopAppWindow();
uintptr_t GetNextAppWindow();

// ---- Alternate data streams -------------------------------------------------
//
// A file's alternate streams are its user xattrs (except the suite's own
// "user.cv.*"). As on Windows, a file's search first gives its unnamed data
// stream "::$DATA" with the file's size; then each stream as ":<name>:$DATA"
// with the size of its value. A folder has no unnamed stream.

struct TWin32FindStream {
  uintptr_t FindHandle = 0;  // non-zero while a search is open
  int64_t Size = 0;
  QString Name;
  // The next stream: 0, ERROR_HANDLE_EOF (38) after the last one, or
  // ERROR_INVALID_HANDLE (6) without an open search.
  int32_t FindNext();

  struct TSearch;
  std::shared_ptr<TSearch> Search;
};

// 0 with the first stream in Data; ERROR_HANDLE_EOF when the item has no
// stream at all; the Windows error of the file otherwise (FindHandle then
// INVALID, all ones).
int32_t FindFirstStream(const QString &path, TWin32FindStream &data);

// ---- Other ----------------------------------------------------------------

// Error modes of LoadLibraryQuiet. Linux shows no message box for a library
// it cannot load; the mode is accepted for the callers' sake.
enum : uint32_t { SEM_FAILCRITICALERRORS = 0x0001, SEM_NOOPENFILEERRORBOX = 0x8000 };
// Loads a shared library (dlopen by name or path, symbols bound at once)
// with the floating-point exceptions invalid operation, division by zero,
// overflow and underflow masked during the load, and restores the
// floating-point state afterwards. Null when loading fails; dlclose frees it.
void *LoadLibraryQuiet(const QString &name, uint32_t errorMode);

// A file time as a date-time with the same fields (no change of time zone,
// Qt::UTC); 1899-12-30 00:00 when it cannot be converted (ticks above the
// largest signed 64-bit value, which Windows refuses as well).
QDateTime FileTimeToDateTimeOrZero(const FILETIME &fileTime);
