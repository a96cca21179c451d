#pragma once

// The archive-state store of the user (platform/ArchiveState.h), opened the
// same way by every program of the suite that reads or resets the archive
// bits of sources: the main program's runs, its editor, the watchdog, the
// device backup, the restore. They share one database, so that what one of
// them resets the others read.

#include "ExitCodes.h"

#include <QString>

// The exit code of a program that cannot open the store: it ends before any
// work rather than run without, which would read every file as unchanged
// or write to the sources.
inline constexpr int ArchiveStoreExitCode = ecInvalidTask;

// The database in the user's settings folder.
QString UserArchiveStateFile();

// Opens the user's store and makes it this program's. False when it cannot
// be opened at all (Message says why: the program ends with
// ArchiveStoreExitCode). True otherwise; Message is then empty, or says that
// a damaged store was rebuilt or that another program holds it locked
// (every file reads as changed), which a run should report.
bool OpenUserArchiveStateStore(QString &Message);

// The same at the start of the program Program: what Message says goes to
// standard error, headed by the program's name.
bool OpenUserArchiveStateStore(const QString &Program);

// What the last OpenUserArchiveStateStore said that a run should report
// (empty when the store opened as it was).
QString UserArchiveStateNotice();
