#pragma once

#include <QString>

// The program-wide state that a job's log and mail read, set for a test
// that works in Dir: default program settings with the log folder
// Dir + "/logs" and the temporary-log prefix "CvMail", the program
// "Corvane" version 6.4.0.0, its log Dir + "/logs/Corvane.log", no exit
// code and no unseen errors yet, and a fresh private runtime folder.
void UseJobTestSettings(const QString &Dir);
