#pragma once

// The folders that no deletion of a whole tree may take: clearing a
// destination before a full backup and deleting the backup of a directory
// entry empty or remove a folder the task names, and a task can name any
// folder. Whatever the task says, these stay.

#include <QString>
#include <QStringList>

// Whether Dir is the root of a mounted file system ("/" included): the
// folder lies on another mount than its parent, or (with AskMountTable)
// the mount table lists it as a mount point.
bool IsMountRootDir(const QString &Dir, bool AskMountTable = true);

// Why the folder Dir must not be emptied or deleted, or an empty text when
// it may: Dir is no absolute path, the root of a mounted file system or of
// a network share, the home folder or a folder above it, or a folder that
// is or holds one of Sources. Links in the paths are resolved first.
QString DeletionRefusal(const QString &Dir, const QStringList &Sources);
