#pragma once

// The backup task of a Thunderbird mail profile: a complete, ready-to-run
// task file with fixed settings, written without the editor's pages. The
// choice of the profile, the destination and the file name belongs to the
// program that asks the user (the task editor's "New for Thunderbird").

#include <QString>

struct TProfileTaskSpec {
  QString Destination;     // the backup's destination folder
  QString ProfilePath;     // the profile's own folder
  QString ProfilesFolder;  // the folder of "profiles.ini"
  QString DriveId;         // the task's drive identification (the editor's)
};

// The profile's sub-folders that are not worth a backup, as directory
// patterns of the task.
inline constexpr char ProfileDirPatterns[] =
    "*cache*,log*,crash*,calendar-data,backup,datareporting";

// Writes the task file FileName (replacing one that exists). False with
// ErrorText ("Error saving task ..." and the reason) when it could not be
// written.
bool WriteProfileTask(const QString &FileName, const TProfileTaskSpec &Spec, QString *ErrorText);
