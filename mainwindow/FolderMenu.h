#pragma once

// The file manager's entry for folders: "Backup this folder using Corvane
// ..", offered in the "Open with" menu of a folder. It starts a one-click
// backup of that folder with the default backup task ("-hide -dir:<folder>").
//
// The entry is a desktop entry for the type "inode/directory", kept hidden
// from the application menus: the user's own in
// $XDG_DATA_HOME/applications (~/.local/share/applications), which the
// preferences write and remove, and one made for all users in the
// "applications" folder of $XDG_DATA_DIRS (/usr/local/share, /usr/share),
// which the program never changes; while that one exists the user's own is
// not offered.

#include <QString>

#include <cstdint>

inline constexpr char FolderMenuFileName[] = "corvane-backup-folder.desktop";

// The user's entry file and the machine's entry files, in that order of
// the folders.
QString UserFolderMenuFile();
QStringList MachineFolderMenuFiles();

bool HasMachineFolderMenu();
bool HasUserFolderMenu();

// Writes the user's entry for ProgramFile, or removes it (Remove): 0 or the
// Windows error. Removing an entry that does not exist is no error.
uint32_t UpdateFolderMenu(bool Remove, const QString &ProgramFile);
