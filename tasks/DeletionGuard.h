#pragma once

// The one check that every step deleting inside a folder tree goes through
// first: synchronising a destination, clearing it before a full backup,
// deleting the empty folders of a destination, cleaning up a backup
// folder, synchronising a restore target and deleting the backup of an
// entry that leaves its task. A typo in a destination, a
// destination that became the home folder or a restore to the original
// place must never cost the user files the task was not made for, so a
// step refuses the whole folder before it deletes anything in it.
//
// Refused are, each with its own message:
//  - an empty or relative path;
//  - the root of the file system and the root of any mounted file system
//    (a whole disk, a share);
//  - the home folder and every folder that holds it;
//  - the program's settings folder, a folder that holds it and a folder
//    inside it;
//  - a folder that holds one of the task's sources, is one, or lies inside
//    one (a deletion there would take the data being backed up);
//  - with Keep (the destination a deletion of one entry's backup must not
//    take as a whole): Keep and every folder that holds it.
// Paths compare component by component on the cleaned paths with the
// symbolic links of their existing parts resolved; a share path keeps its
// two leading slashes.

#include <QString>
#include <QStringList>

class TBackupTaskModel;

// Why nothing may be deleted in or below Dir; empty when it may.
QString DeletionRefusal(const QString &Dir, const QStringList &Sources = {},
                        const QString &Keep = {});

// The same for a directory on an FTP server (ServerDir as the server names
// it): never the server's root, which is the whole of the user's space.
QString FtpDeletionRefusal(const QString &ServerDir);

// The source folders of Task's directory entries, for DeletionRefusal.
QStringList TaskSources(const TBackupTaskModel &Task);
