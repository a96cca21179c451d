#pragma once

// Where the running program lies, what it is called, the user's folders, and
// the program's title and version texts. Every program links it first among
// the suite's own units.

#include "WinApiUtils.h"

#include <QString>

// The folder of the running executable, with a trailing "/".
extern QString ProgramDir;
// The executable's file name without folder and extension.
extern QString ProgramName;
// The sub-folder of the application-data folder that holds the configuration
// (set by InitConfigAndLanguage).
extern QString AppDataSubDirName;
// Full name of the language configuration file (set by InitConfigAndLanguage).
extern QString ConfigFileName;
// The program's version record, filled by InitVersionTitle; Comments holds
// the version text.
extern TFileVersionInfo ProgramVersionInfo;

// The user's application-data folder ($XDG_CONFIG_HOME); empty when unknown.
QString UserAppDataDir();
// The application-data folder with a trailing "/" and SubDir; ProgramDir when
// the folder is unknown or, with Create, cannot be created.
QString AppDataSubDir(const QString &SubDir, bool Create);
QString UserDocumentsDir();
QString ProgramFilesRootDir();

// The translated word "Version", a blank, and Version cut to its first Parts
// numbers: ("6.4.2.0", 3) gives "Version 6.4.2".
QString VersionToText(const QString &Version, int Parts);
// VersionToText of the program's version: ProgramVersionInfo.Version, else
// the version of the running executable without its last number, else
// Default.
QString ProgramVersionText(int Parts, const QString &Default);
// Fills ProgramVersionInfo from the executable's version resource (or the
// defaults when it has none) and gives the title "Name (Version x.y.z)" and
// the date of the executable file.
void InitVersionTitle(const QString &DefaultName, const QString &DefaultVersion,
                      const QString &DefaultCopyright, int Parts, QString &Title,
                      QString &VersionDate);
