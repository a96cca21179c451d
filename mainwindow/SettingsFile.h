#pragma once

// The settings file "Corvane.ini": the preferences (ProgramSettings), the
// main window's state, its sixteen automatic-backup slots and its four task
// lists. Other windows keep sections of their own in the same file; this
// class writes only its own sections and leaves every other one as it is.
// The owners of sections that must be read and written together with the
// main window's (the task editor, the slots, the utility programs) take part
// through TSettingsFileHooks.
//
// Layout, in the order of a new file: "[Unicode]" (Encoding, Program,
// Version), "[Config]" (preferences and window state; cleared and written in
// full on every save), "[AutoTask0]".."[AutoTask15]", "[Backup]" (LastFile),
// "[MyBackup]", "[MyRestore]", "[MyVerify]", "[MyCleanup]" ("Count",
// "Task0".., comment lines with "&" in front; the last three also hold
// "LastFile"), then the sections of the editor and "[Utilities]".
//
// Numbers are read in decimal, after "$" or after "0x" in hexadecimal;
// "Protocol" and "ProtocolDelete" are written as "$" and at least four
// hexadecimal digits. Sections of older versions ("[BackupList]",
// "[RestoreList]", "[VerifyList]", "[CleanupList]", "[AutoTask16]" and
// above) are taken over on loading and removed by the next save.
//
// The file is replaced atomically (written under a temporary name and
// renamed) and with mode 0600: it may hold secrets of other owners. "DarkMode"
// lives in "[Config]" of the language configuration file (ConfigFileName).

#include "BackupConsts.h"

#include <QStringList>

#include <functional>

class TMemIniFile;
class TUnicodeIniFile;

// The wait of automatic backups after the start and after waking up
// ("Startup", seconds), as the preferences allow it; a value read from the
// file is held to it.
inline constexpr qint32 MinStartupDelay = 5;
inline constexpr qint32 MaxStartupDelay = 3600;

// One entry of a task list: a task file (as the user added it, absolute or
// relative to the task folder) or a comment line.
struct TTaskListItem {
  QString Text;
  bool Comment = false;
  friend bool operator==(const TTaskListItem &, const TTaskListItem &) = default;
};
using TTaskListItems = QList<TTaskListItem>;

// The parts of other owners. Each may be left empty; its sections then stay
// in the file as they are.
struct TSettingsFileHooks {
  // Reads slot Index from Section; TaskPath is its "Name" after the lookup
  // of a moved task file. Returns the slot's start kind.
  std::function<TAutoStart(const TMemIniFile &Ini, int Index, const QString &Section,
                           const QString &TaskPath)>
      LoadAutoTask;
  std::function<void(TUnicodeIniFile &Ini, int Index, const QString &Section)> SaveAutoTask;
  // The task editor's sections, and its list of recent tasks (what an older
  // version's "[BackupList]" turned into).
  std::function<void(const TMemIniFile &Ini)> LoadEditor;
  std::function<QStringList()> EditorRecentTasks;
  std::function<void(TUnicodeIniFile &Ini)> SaveEditor;
  // The utility programs ("[Utilities]").
  std::function<void(const TMemIniFile &Ini)> LoadUtilities;
  std::function<void(TUnicodeIniFile &Ini)> SaveUtilities;
};

class TSettingsFile {
 public:
  static constexpr int AutoTaskCount = 16;
  static constexpr int ToolHistoryLength = 25;

  // ---- Set by the caller before loading ----
  QString DefTaskDir;  // the default task folder, "<Documents>/Corvane/"
  // Folders of the command line (empty: none); CmdLogDir becomes absolute.
  QString CmdTaskDir, CmdLogDir, CmdTempDir;
  TIniLoc IniLoc = ilNormal;
  bool ResetForm = false;  // "reset"
  // The window's designed size and current place, the defaults of the
  // geometry keys.
  qint32 DefWidth = 0, DefHeight = 0, MinWidth = 0, MinHeight = 0;
  qint32 CurrentLeft = 0, CurrentTop = 0, CurrentDpi = 96;
  // The icon style in use and whether the command line chose it.
  qint32 IconStyle = 0;
  bool IconStyleFromCommandLine = false;
  QString ProgramVersion;  // "[Unicode]" "Version"
  TSettingsFileHooks Hooks;

  // ---- The main window's state ----
  TFormPos FormPos;
  qint32 LastError = 0;
  QString LastExpDir;  // folder of the last export
  bool SysTray = false;
  qint32 OldIcon = 0;               // notification icon: 0 white, 1 yellow, 2 old style
  QStringList AutoTaskNames;        // the task file of each slot, 16 entries
  QList<TAutoStart> AutoTaskKinds;  // the start kind of each slot (asNone: inactive)
  bool AutoActive = false, WaitActive = false, LogOffActive = false;
  TTaskListItems MyBackup, MyRestore, MyVerify, MyCleanup;
  QString CurrentTask, CurrentRest, CurrentVerify, CurrentClean;
  // The recent restore, verify and clean-up tasks: the task entries of the
  // lists (at most ToolHistoryLength).
  QStringList RestList, VerifyList, CleanList;

  // Reads the settings file (or, while it does not exist, the file beside
  // the program) into ProgramSettings, the folder globals and the state
  // above. True when the file read exists; false leaves the load defaults.
  // Never writes a file.
  bool LoadFromIni(const QString &AIniName);

  // Writes the file and "DarkMode". False with the text of the write error
  // ("Error writing to ...") when the file could not be written; the
  // settings in memory stay as they are.
  bool SaveToIni(QString *Error = nullptr);

  // The sections the last load marked for removal.
  const QStringList &SectionsToRemove() const { return FRemove; }

  // One task list section: LoadTaskList keeps task entries whose file exists
  // (placeholders replaced, completed against the task folder with Ext).
  static TTaskListItems LoadTaskList(const TMemIniFile &Ini, const QString &Section,
                                     const QString &Ext);
  static void SaveTaskList(TUnicodeIniFile &Ini, const QString &Section,
                           const TTaskListItems &Items);

 private:
  void ReadConfig(const TMemIniFile &Ini);
  void ReadFolders(const TMemIniFile &Ini);
  void ReadAutoTasks(const TMemIniFile &Ini);
  void ReadTaskLists(const TMemIniFile &Ini);
  void WriteConfig(TUnicodeIniFile &Ini) const;

  QStringList FRemove;
};

// The default task for one-click backup chosen outside the preferences:
// ProgramSettings takes it and "[Config]" "DefaultTask" of the settings file
// IniName is written at once (the file's other keys stay). False with the
// text of the write error.
bool SaveDefaultTask(const QString &IniName, const QString &Task, QString *Error = nullptr);

// "ProtocolDelete": Count in bits 0-11, Mode (1-4) in bits 12-15, bit 16 for
// Auto 2 (automatically at start; else 1, on demand).
qint32 PackLogDelete(const TDateSelection &Selection);
TDateSelection UnpackLogDelete(qint32 Value);

// The update check's proxy in "[Proxy]" of the language configuration file.
// The password is kept in its stored (enciphered) form there and the file is
// written with mode 0600 while it holds one. Missing keys keep the values of
// Proxy.
void LoadProxySettings(const QString &ConfigName, TProxyParams &Proxy);
// Raises the stream errors of TMemIniFile::UpdateFile.
void SaveProxySettings(const QString &ConfigName, const TProxyParams &Proxy);
