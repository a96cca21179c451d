#pragma once

// The desktop shell as the suite uses it: special folders, shortcuts,
// shell file operations (copy, move, delete, to the trash), the type of a
// program file and the folders of a library. Nothing here raises; results
// are Windows error numbers or HRESULTs as each function says.
//
// On Linux the folders are the XDG folders (platform/KnownFolders), a
// shortcut is a freedesktop ".desktop" launcher (platform/DesktopEntry), the
// recycle bin is the freedesktop Trash (platform/Trash). The notification
// area icon and the taskbar position belong to the widgets.

#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <functional>

class UserInteraction;

// A window handle as the shell functions take it (the owner of dialogs).
using TWindowHandle = uintptr_t;

// ---- Special folders --------------------------------------------------------

enum : int {
  CSIDL_DESKTOP = 0x00,
  CSIDL_PERSONAL = 0x05,
  CSIDL_FAVORITES = 0x06,
  CSIDL_STARTUP = 0x07,
  CSIDL_MYMUSIC = 0x0D,
  CSIDL_MYVIDEO = 0x0E,
  CSIDL_DESKTOPDIRECTORY = 0x10,
  CSIDL_TEMPLATES = 0x15,
  CSIDL_APPDATA = 0x1A,
  CSIDL_LOCAL_APPDATA = 0x1C,
  CSIDL_COMMON_APPDATA = 0x23,
  CSIDL_PROGRAM_FILES = 0x26,
  CSIDL_MYPICTURES = 0x27,
  CSIDL_PROFILE = 0x28,
  CSIDL_PROGRAM_FILESX86 = 0x2A,
  CSIDL_PROGRAM_FILES_COMMON = 0x2B,
  CSIDL_PROGRAM_FILES_COMMONX86 = 0x2C,
  CSIDL_COMMON_DOCUMENTS = 0x2E,
  CSIDL_FLAG_CREATE = 0x8000,
};

extern const QUuid FOLDERID_Desktop;
extern const QUuid FOLDERID_Documents;
extern const QUuid FOLDERID_Pictures;
extern const QUuid FOLDERID_Music;
extern const QUuid FOLDERID_Videos;
extern const QUuid FOLDERID_Downloads;
extern const QUuid FOLDERID_Templates;
extern const QUuid FOLDERID_Public;
extern const QUuid FOLDERID_Profile;
extern const QUuid FOLDERID_RoamingAppData;
extern const QUuid FOLDERID_LocalAppData;
extern const QUuid FOLDERID_Startup;
extern const QUuid FOLDERID_Favorites;
extern const QUuid FOLDERID_ProgramData;
extern const QUuid FOLDERID_ProgramFiles;
extern const QUuid FOLDERID_ProgramFilesX86;
extern const QUuid FOLDERID_ProgramFilesCommon;
extern const QUuid FOLDERID_ProgramFilesCommonX86;

// The folder's path without trailing separator; empty when the folder is
// unknown (or, like Favorites, does not exist on Linux). CSIDL_FLAG_CREATE
// and the other flag bits are ignored.
QString GetSpecialFolder(int csidl);
QString GetKnownFolder(const QUuid &folderId);
QString GetDocumentsFolder();
QString GetAppDataFolder();  // $XDG_CONFIG_HOME
QString GetPicturesFolder();
QString GetVideosFolder();
QString GetMusicFolder();
QString GetDesktopFolder();
QString GetStartupFolder();  // $XDG_CONFIG_HOME/autostart
QString GetFavoritesFolder();
QString GetProgramDataFolder();

// Kinds 0 to 5: Program Files, common files, their "(x86)" forms and the
// native forms; the kinds 2 to 5 first take the environment variables
// "ProgramFiles(x86)", "CommonProgramFiles(x86)", "ProgramW6432" and
// "CommonProgramW6432" when set. Any other kind counts as 0.
QString GetProgramFilesFolder(int kind);

// ---- Shortcuts ----------------------------------------------------------------
//
// A shortcut is a desktop entry. LinkName may be given with the Windows
// extension ".lnk", which becomes ".desktop" (ShellLinkFileName tells the
// file actually used). Arguments is a command-line fragment in the suite's
// form (blank-separated, double quotes around items with blanks, inner
// quotes doubled); each item becomes one argument of the launcher's command.
// RunAsAdmin starts the target through pkexec and is kept in the key
// "X-Corvane-RunAsAdmin". An icon file that is a picture (.png, .svg,
// .svgz, .xpm) is used by its path; any other names a themed icon after its
// base name, with "-<IconIndex>" for an index above 0. Shortcuts get the
// execute bits that desktops ask of trusted launchers.

QString ShellLinkFileName(const QString &linkName);
// The items of a command-line fragment in the suite's form (quotes removed).
QStringList SplitCommandItems(QString arguments);

// S_OK (0) or a failure HRESULT (negative): HRESULT_FROM_WIN32 of the
// Windows error, E_INVALIDARG for an empty target.
int32_t CreateShellLinkEx(const QString &linkName, const QString &target, const QString &iconFile,
                          const QString &arguments, const QString &workDir,
                          const QString &description, int iconIndex, bool runAsAdmin);
int32_t CreateShellLink(const QString &linkName, const QString &target, const QString &arguments,
                        const QString &workDir, const QString &description, bool runAsAdmin);
// All outputs start empty and false. 2 (ERROR_FILE_NOT_FOUND) when the file
// does not exist; S_OK; or a failure HRESULT for a file that is no launcher.
int32_t ReadShellLinkEx(const QString &linkName, QString &target, QString &arguments,
                        QString &workDir, QString &description, bool &runAsAdmin);
// True only when ReadShellLinkEx gives S_OK (a missing file is a failure).
bool ReadShellLink(const QString &linkName, QString &target, QString &arguments, QString &workDir,
                   QString &description);
// File managers watch the desktop folder themselves: nothing to announce.
void RefreshDesktop();

// ---- File operations ----------------------------------------------------------

enum : uint32_t { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };
enum : uint32_t {
  FOF_MULTIDESTFILES = 0x1,
  FOF_SILENT = 0x4,
  FOF_NOCONFIRMATION = 0x10,
  FOF_ALLOWUNDO = 0x40,
  FOF_FILESONLY = 0x80,
  FOF_SIMPLEPROGRESS = 0x100,
  FOF_NOCONFIRMMKDIR = 0x200,
  FOF_NOERRORUI = 0x400,
  FOF_NO_CONNECTED_ELEMENTS = 0x2000,
  FOFX_EARLYFAILURE = 0x100000,
};

// Before an operation without FOF_NOCONFIRMATION deletes or replaces
// something, ui is asked (UserInteraction::Confirm); answering false cancels
// it (ERROR_CANCELLED). Without ui (batch runs, no display) nothing is asked
// and the operation goes ahead.

// The item operation: Operation 3 deletes Source (to the trash with
// FOF_ALLOWUNDO), 2 copies and any other value moves it to DestName (its
// folder part is the target folder, its name part the new name). Copies
// and moves never follow links, replace files only as a whole (through a
// temporary file), keep modes and modification times, refuse to copy a
// file onto itself or a folder into itself, and do not merge a folder into
// an existing one. S_OK or a failure HRESULT.
int32_t ShellItemOperation(TWindowHandle wnd, const QString &source, const QString &destName,
                           uint32_t operation, uint32_t flags, UserInteraction *ui = nullptr);
int32_t ShellItemCopyFile(TWindowHandle wnd, const QString &source, const QString &dest,
                          bool silent, UserInteraction *ui = nullptr);
int32_t ShellItemDeleteFile(TWindowHandle wnd, const QString &fileName, bool toRecycleBin,
                            bool silent, UserInteraction *ui = nullptr);
int32_t ShellItemDeleteDir(TWindowHandle wnd, const QString &dirName, bool toRecycleBin,
                           bool silent, UserInteraction *ui = nullptr);

// The older form: Func is FO_MOVE, FO_COPY, FO_DELETE or FO_RENAME. With
// FOF_MULTIDESTFILES Dest names the new item; otherwise an existing folder
// Dest receives it under its own name. Title is the progress title of the
// shell's window (no window here). 0 or a Windows error number.
int32_t ShellFileOperation(TWindowHandle wnd, const QString &source, const QString &dest,
                           const QString &title, uint32_t func, uint32_t flags,
                           UserInteraction *ui = nullptr);
int32_t ShellCopyFile(TWindowHandle wnd, const QString &source, const QString &dest,
                      const QString &title, bool silent, UserInteraction *ui = nullptr);
int32_t ShellDeleteFile(TWindowHandle wnd, const QString &fileName, const QString &title,
                        bool toRecycleBin, bool silent, UserInteraction *ui = nullptr);
int32_t ShellDeleteDir(TWindowHandle wnd, const QString &dirName, const QString &title,
                       bool toRecycleBin, bool silent, UserInteraction *ui = nullptr);

// Moves one file or folder to Dest (its folder part the target folder,
// created when missing; its name part the new name). Within a file system
// the item is renamed; onto another one it is copied, the copy compared
// with the original and written to the disk, and only then the original
// removed (a copy that fails or differs is taken away and the original
// stays). Silent asks nothing. The item form gives S_OK or a failure
// HRESULT; the older form (Title for a progress window, none here) 0 or a
// Windows error number.
int32_t ShellMoveFiles(TWindowHandle wnd, const QString &source, const QString &dest, bool silent,
                       UserInteraction *ui = nullptr);
int32_t ShellMoveFiles(TWindowHandle wnd, const QString &source, const QString &dest,
                       const QString &title, bool silent, UserInteraction *ui = nullptr);

// ---- Program files and libraries -----------------------------------------------

// 0 no program, 1 shortcut (desktop entry), 2 MS-DOS program, 3 16-bit
// Windows program, 4 graphical program (a Windows GUI program, or an ELF
// program that links a graphical toolkit), 5 console program (a Windows
// console program, any other ELF program, or a "#!" script).
int32_t GetExeType(const QString &fileName);
bool IsConsoleProgram(const QString &fileName);

// The standard libraries "Documents", "Music", "Pictures" and "Videos"
// (compared ignoring case, also by the name of the user's folder) hold the
// user's folder of that kind, which is added to List. False for other names
// and when the folder is unknown.
bool GetLibraryFolders(const QString &libraryName, QStringList &list);
