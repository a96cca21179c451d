#pragma once

// The rules of the main window that need no window: its key commands, the
// texts and menus of the notification icon, the dates of the log clean-up,
// the help topics of its pages and the options handed to the stand-alone
// restore program. The window (MainWindow.h) carries them out.

#include "BackupConsts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

// What a key or a menu item of the main window asks for. Commands that act
// on a list go to the page shown (or, from the menu, to the page they name);
// a page that has no such list ignores them.
enum class TMainCommand {
  None,
  ShowSlot,           // page "Backup schedules" with slot Arg (1 to 16)
  MoveDown,           // Alt+Down: the current entry of the list moves down
  MoveUp,             // Alt+Up
  StartBackup,        // Alt+B (backup page)
  StartCleanup,       // Alt+C (tab "Delete files")
  ViewLog,            // Alt+L (backup page)
  StartRestore,       // Alt+R (tab "Restore files")
  StartVerify,        // Alt+V (tab "Verify files")
  RefreshScheduler,   // F5 (while the scheduled-task list is visible)
  OpenMenu,           // F10
  ShowHint,           // F11
  HelpOverview,       // F2
  HelpContext,        // F1
  Enter,              // Enter: the focused control's own command
  Close,              // Esc
  ShowBackupPage,     // Ctrl+B
  ShowToolsPage,      // Ctrl+R, Ctrl+V, Ctrl+C: tab Arg (0 restore, 1 verify, 2 clean-up)
  EditTask,           // Ctrl+E
  ShowSchedulerPage,  // Ctrl+P
  AskKeepRunning,     // Ctrl+X
  // Commands of the menus only (no key):
  NewTask,          // "Create new backup task"
  NewMailTask,      // "Create new Thunderbird backup"
  EditLogSettings,  // "Edit log settings ..."
  NewRestoreTask,   // notification menu "Restore" / "Open dialog ..."
  NewVerifyTask,
  NewCleanupTask,
  ShowAutoBackups,  // page "Backup schedules" shown with slot Arg - 1 (0: the last one)
};

struct TMainKey {
  TMainCommand Command = TMainCommand::None;
  int Arg = 0;
  friend bool operator==(const TMainKey &, const TMainKey &) = default;
};

// The command of a key. Key is Qt's key code; Digit is the digit key that
// was pressed (0 to 9, -1 for none), given apart because with Shift held
// Qt reports the symbol on the key ("!" for 1) and that depends on the
// keyboard layout. Keypad keys carry Qt::KeypadModifier. The Alt keys come
// first, then those without Ctrl, then Ctrl with Shift, then Ctrl alone.
TMainKey MainKeyCommand(int Key, Qt::KeyboardModifiers Modifiers, int Digit);

// The digit of a key event: Qt's key code for the digit keys, else the
// position on the keyboard's top row (X11 key codes 10 to 19) when Shift
// turned the digit into a symbol; -1 otherwise.
int KeyDigit(int Key, quint32 NativeScanCode);

// The text appended to the notification icon's tip while a job runs:
// " - Action" + "\r\n" + Name + " - " + Progress + "%", each part only when
// given.
QString ProgressInfoText(const QString &Action, const QString &Name, int Progress);

// An entry of the submenu "Start backups": its caption, object name and tag.
struct TTaskMenuEntry {
  QString Caption;
  QString Name;
  int Tag = 0;
  friend bool operator==(const TTaskMenuEntry &, const TTaskMenuEntry &) = default;
};
// "All \"By request\"" first, then one entry per named slot: "<n in
// lower-case hexadecimal> - <name>", "itmAuto<n>", tag n. Empty when no
// slot exists at all.
QList<TTaskMenuEntry> TaskMenuEntries(const QStringList &SlotNames);

// The point in time a date selection stands for: Count days (24 h each),
// weeks, calendar months (the day kept, or the month's last day) or years
// back from Now by its mode (dsDays to dsYears); any other mode its Date.
QDateTime SelectionLimitDate(const TDateSelection &Selection, const QDateTime &Now);
// The date the date dialog shows for a relative choice: as above, with any
// unit other than dsDays to dsMonths counted in years.
QDateTime RelativeDate(int Unit, int Count, const QDateTime &Now);
// The "*.log" files of Dir (not of its subfolders) older than the
// selection's limit date are deleted; the number deleted.
int DeleteOldLogFiles(const QString &Dir, const TDateSelection &Selection,
                      const QDateTime &Now = QDateTime::currentDateTime());
// The copy of the clean-up setting that the command "Delete old log files"
// offers: its Date preset from the mode (1: a week back, 2: four weeks, 4: a
// year, otherwise six months).
TDateSelection OfferedLogSelection(const TDateSelection &Setting, const QDateTime &Now);

// The help page of a page's help tag (0 backups, 1 automatic backups, 2
// scheduled tasks, 3 restore, 4 verify, 5 clean-up).
QString HelpTopicOfTag(int Tag);

// The arguments of "Restore files": the folder of the backup, cut before
// the first part that holds a placeholder, as "-path:<folder>"; none for an
// FTP task or a hidden main window.
QStringList RestoreFilesArguments(const QString &Destination, bool FtpBackup, bool WindowVisible);
// The arguments of "Restore from zip archive" from the task file's "Global"
// section: "-zip", the zip name (zip layouts only; none when it holds a
// placeholder) and "-path:<folder>". Each is one argument of its own, so a
// name with blanks needs no quotes.
QStringList RestoreZipArguments(const QString &TaskFile);

// The code page of the FTP log by the encoding of the last FTP connection:
// 8-bit 850, UTF-8 65001, ASCII 20127.
int FtpLogCodePage(int FtpEncoding);

// The notification icon of the choice stored as "OldIcon": 0 "BIC" (white
// arrow), 1 "BICC" (yellow), 2 "BICB" (old style).
QString NotifyIconName(int OldIcon);
