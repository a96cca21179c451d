#pragma once

// The backup task file ("*.buj"): a UTF-16LE INI file written through
// TUnicodeIniFile with the sections, in this order, "[Unicode]" (encoding,
// program, version), "[Global]", "[Ftp]", "[Proxy]", "[Mail]", "[User]",
// "[DirFilter]" and one "[DirNNN]" per directory entry (Dir000, Dir001, ...,
// Dir999, Dir1000). The main program, restore, verify, clean-up and the
// companion programs read it.
//
// Values: Booleans "1"/"0" (any non-zero number reads as true); integers in
// decimal; a value that does not read gives the key's default. Dates and
// times are written in ISO 8601 ("2024-05-01", "06:00:00",
// "2024-05-01 18:30:00") and read as ISO first, then in the user's regional
// short form, so that files of older versions still read. Passwords are kept
// in the stored-password form (PasswordProtection.h); an unchanged password
// is written back in the very bytes it was read in. The description and the
// external-program commands (unless enciphered) exchange '"' and '#' when
// written and read, so every text reads back as it was written and files of
// older versions, which held only '#', read as they always did.
//
// The files are replaced atomically; a file that holds a password is written
// with mode 0600. Failures are returned (with a message), never reported as
// saved.

#include "BackupTask.h"

#include <QList>
#include <QString>

#include <functional>

// Finds the current folder of an entry's source (volume labels, network
// connections): 0 with Dir set when found; 1223 when the user cancelled a
// question for a missing medium, 1246 when they chose "Skip" (both stop the
// reading); any other value when it is not available.
using TSourceResolver = std::function<quint32(
    const TBackupTaskModel &Task, const TExtensionList &Entry, bool Prompt, QString &Dir)>;

// The resolver without questions: a source written with a volume label is
// found on the volume that carries the label; any other source is where it
// says. 0 when the folder exists, else 15 (drive not available) or the
// error of the missing folder.
quint32 DefaultSourceResolver(const TBackupTaskModel &Task, const TExtensionList &Entry,
                              bool Prompt, QString &Dir);

struct TTaskFileReadOptions {
  // How sources are found; DefaultSourceResolver when empty.
  TSourceResolver ResolveSource;
};

// Reads a task file into Task. WholeTask: every setting is reset to a new
// task's (SetTaskDefaults) and read, then the entries are appended; else
// only the entries are appended (import). InterAct decides whether a
// missing medium may be asked for. False when the file is missing (Task
// untouched), cannot be opened (ErrorText holds the message) or the user
// stopped at a missing medium (the entries read so far stay).
bool ReadTaskFile(TBackupTaskModel &Task, const QString &FileName, bool WholeTask,
                  TInteraction InterAct, QString *ErrorText = nullptr,
                  const TTaskFileReadOptions &Options = {});

// Writes Task as a new file: every entry in row order, or, with Order, the
// entries of the listed rows in that order (export). A saved task holds no
// last run (LastBackup, LastResult) until the next status write-back. Sets
// LoadedTaskName and, on success, ActTaskName. False with the message
// "Error saving task "<file>"!" when the file cannot be written.
bool WriteTaskFile(TBackupTaskModel &Task, const QString &FileName,
                   const QList<int> *Order = nullptr, QString *ErrorText = nullptr);

// After a run: raises BackupCount, writes LastResult and, unless Result is
// brError, LastBackup (StartTime) and the counts of every entry; touches no
// other key. A read-only task file stays read-only. Failures go to Log as
// "  *** " lines (never raised); false when the file was not updated.
bool WriteTaskStatus(TBackupTaskModel &Task, const QString &FileName, TBuResult Result,
                     const QDateTime &StartTime,
                     const std::function<void(const QString &Line)> &Log = {});

// The version text the suite writes into "[Unicode]" "Version" of its files.
QString ProgramFileVersion();
// The message of a task file that could not be written: "Error saving task
// ..." with the file name, and the reason on its own line.
QString TaskSaveErrorText(const QString &FileName, const QString &Reason);

// The section name of entry Index: "Dir" and at least three digits.
QString DirSectionName(int Index);

// The log file of the task: the program's default log when TaskLogName is
// empty, else TaskLogName with its placeholders expanded (the destination,
// the task file's name for "%taskname%", the time of now), in the log folder
// when relative, ending in ".log".
QString TaskLastLogFile(const TBackupTaskModel &Task, const QString &TaskFile);
