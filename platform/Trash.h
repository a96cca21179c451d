#pragma once

#include <QString>
#include <cstdint>

// The freedesktop Trash: files of the home volume go to
// $XDG_DATA_HOME/Trash ("files" holds the item, "info" a ".trashinfo"
// record with its original path and the time); files of other volumes to
// that volume's trash (".Trash/<uid>" when prepared, else ".Trash-<uid>").
// Links are moved as links; a name already in the trash gets a number
// (".2", ".3", ...) before its extension.

// Moves a file or folder (with its contents) to the trash. 0, or a Windows
// error number: ERROR_FILE_NOT_FOUND/ERROR_PATH_NOT_FOUND when it does not
// exist, ERROR_ACCESS_DENIED when no trash can be used, the error of the
// move otherwise (nothing is left behind in the trash then). PathInTrash,
// when given, receives where the item now lies.
uint32_t MoveToTrash(const QString &path, QString *pathInTrash = nullptr);

// The user's home trash folder ($XDG_DATA_HOME/Trash).
QString HomeTrashDir();
