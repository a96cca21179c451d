#pragma once

// A backup task for a Thunderbird mail profile of the user (the task
// editor's "New for Thunderbird ..." and the main window's new mail-profile
// backup): the profile, the destination folder and the task file are asked
// for, everything else is fixed (ProfileTask.h).

#include <QHash>
#include <QString>

class TBackupForm;
class TProfileList;

// The profiles of every Thunderbird profile folder of the user
// (ThunderbirdProfileFolders, the classic one first). A name that an
// earlier folder has already is listed with its folder behind it. Folders
// maps each listed name (lower case) to its profile folder. True when a
// profile was found.
bool ReadThunderbirdProfiles(TProfileList &List, QHash<QString, QString> &Folders);

// Asks for the profile, the destination folder (starting from the editor's
// destination) and the task file name (starting from TaskName), and writes
// the task file. True with TaskName the written file; false when there is
// no profile, the user cancelled a step, or the file could not be written
// (each failure shown). The editor's open task is not changed.
bool NewTbTask(TBackupForm &Editor, QString &TaskName);

// Makes the editor's "New for Thunderbird ..." run NewTbTask.
void ConnectProfileTask(TBackupForm &Editor);
