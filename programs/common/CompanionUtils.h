#pragma once

// The helpers that only the companion programs use: finding the main
// program, taking over a settings file from the per-user settings folder,
// and the text of a companion's information box.

#include "BackupConsts.h"

#include <QString>
#include <QStringList>

// The file name of the main program's executable.
inline const QString MainProgramFileName = QStringLiteral("Corvane");

// The main program's executable: "Corvane" in the folder of the running
// companion (ProgramDir), else in the folder an installed suite keeps its
// programs in (InstallProgramDir). The current folder is never searched, so
// a file planted there is never run. The full path of an existing
// executable file (links followed); empty when there is none: each caller
// says so in its own words.
QString LocateMainProgram();
// The same over the given folders, in order.
QString LocateMainProgramIn(const QStringList &Folders);
// The program folder of an installed suite (the build's install prefix).
QString InstallProgramDir();

// Takes over a companion's own settings file FileName from the per-user
// settings folder ("Corvane6/" below the application-data folder): true
// without copying when FileName is the per-user file itself (the same path,
// or the same file); otherwise true exactly when FileName does not exist
// and the per-user file does, which is then copied to FileName with its
// time stamp (a failed copy is ignored). A caller that gets false takes
// over the previous version's settings (TakeOverPreviousSettings).
bool TakeOverSettingsFile(const QString &FileName);

// The text of a companion's information box: the program's name, bitness,
// version and file date (VersionDate, as InitVersionTitle gives it), its
// copyright and address; then, when MainExe (the main program, CvPath) has
// a version record, "Part of program package:" and the main program's name,
// bitness and version cut to Parts numbers (no version for Parts 0).
QString ProgramInfoText(const QString &MainExe, const QString &VersionDate, int Parts);

// The value of "-end:" (shutdown, lockdown, logoff, restart, poweroff, any
// prefix, tried in this order): the session's end, and for "lockdown" also
// LockScreen. An empty or unknown value changes nothing.
void ReadEndOption(const QString &Value, TDownMode &Mode, bool &LockScreen);
// The value of "-suspend:" (standby, hibernate, any prefix).
void ReadSuspendOption(const QString &Value, TSuspendMode &Mode);
