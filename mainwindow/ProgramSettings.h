#pragma once

// The main program's settings: their built-in values, and where the
// settings file lives.
//
// The settings folder is, in this order of precedence: the folder of a
// settings file given with "ini:" or "portable"; the program's own folder
// when it lies on a USB drive (a portable installation); the folder the
// user chose (the value "IniPath" of "Software\Corvane6" in the registry
// stand-in, $XDG_CONFIG_HOME/corvane/registry.ini); else
// $XDG_CONFIG_HOME/Corvane6/. The settings file is "Corvane.ini" there.

#include "BackupConsts.h"

#include <QString>

struct TStartOptions;

// The name of the main program, which names its settings file.
inline constexpr char MainProgramName[] = "Corvane";

// The extensions that are never compressed (sorted, comma-separated).
extern const char DefaultNoCompress[];

// Every member at its built-in value. DefTaskDir is the main window's
// default task folder (still empty when the defaults are first made); the
// security-copy names go back to their first date format.
void SetDefaultSettings(TCvSettings &CvSettings, const QString &DefTaskDir = QString());

// Where the settings file lives, and where that came from.
struct TSettingsLocation {
  QString AppPfad;      // the per-user settings folder, with trailing "/"
  QString SettingsDir;  // the settings folder in use, with trailing "/"
  QString IniName;      // the settings file
  TIniLoc IniLoc = ilNormal;
};

// The settings folder before the command line is read: the program folder
// when it lies on a USB drive (or no per-user folder is known), else the
// chosen folder ("IniPath", IniLoc ilRegistry), else AppPfad.
TSettingsLocation DefaultSettingsLocation();

// Completes the settings file from "ini:"/"portable" (CmdIniName, which may
// hold placeholders) or, without one, puts it into the settings folder:
//  - "/dir/" gives "/dir/Corvane.ini"; another absolute name gets ".ini"
//    unless it has it; a bare name ("work") is "work.ini" in the settings
//    folder; a relative path gets ".ini" and is taken from the current
//    folder. IniLoc becomes ilCommand.
//  - Without one: SettingsDir + "Corvane.ini", the folder created (and the
//    previous version's file taken over); AppPfad when it cannot be.
//  - Last, a file that does not exist in a folder that cannot be created
//    goes back to SettingsDir + "Corvane.ini".
void CompleteSettingsFile(TSettingsLocation &Location, const QString &CmdIniName);

// The folders given on the command line, as the settings file loader takes
// them: the task folder with placeholders resolved, a trailing "/" and made
// absolute; the log and temporary folders with placeholders resolved. With a
// settings file of the command line outside the settings folder and no
// "logdir:", the logs go beside that settings file.
struct TCommandFolders {
  QString TaskDir;
  QString LogDir;
  QString TempDir;
};
TCommandFolders CommandLineFolders(const TStartOptions &Options, const TSettingsLocation &Location);

// The value "IniPath": the settings folder the user chose; empty when none.
QString ReadIniPath();
// Sets the chosen settings folder (an empty Folder goes back to AppPfad) and
// with it SettingsDir and SettingsFileName. Only the value "IniPath" is
// removed for an empty Folder: the key also holds the stored-password key.
void SetIniPath(const QString &Folder, const QString &AppPfad);
