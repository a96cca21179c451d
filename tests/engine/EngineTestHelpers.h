#pragma once

#include <QString>

// The program-wide state that a job's log and mail read, set for a test
// that works in Dir: default program settings with the log folder
// Dir + "/logs" and the temporary-log prefix "CvMail", the program
// "Corvane" version 6.4.0.0, its log Dir + "/logs/Corvane.log", no exit
// code and no unseen errors yet, and a fresh private runtime folder.
void UseJobTestSettings(const QString &Dir);

#include <QStringList>

// Every file and folder below Dir ("sub/" for a folder, a link as its own
// name), sorted.
QStringList TreeOf(const QString &Dir);
// Makes the files (their names as contents) and the folders ("sub/") of
// Names below Dir.
void MakeTree(const QString &Dir, const QStringList &Names);
