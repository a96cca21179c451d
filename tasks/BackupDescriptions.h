#pragma once

// The texts that describe a directory entry: the one-line description of its
// filters (shown in the directory list and written into the task log behind
// "Filter: ") and the count texts of its files. The form is part of the log
// format.

#include "BackupTask.h"

#include <QString>

// " [" time slot, name filter, attributes and size "]", with the
// subdirectory marker in front (" [F]" files entry, " [P]" portable, " [+n]"
// "Tagged only" / " [-n]" "All except tagged" with n tags) and the type
// marker behind (" [E]" types excluded, " [I]" only listed types). An entry
// without any selection is " [all]". Short (the list's row) cuts a name
// filter of 28 or more characters to 25 + ".."; without Short a files
// entry's filter is cut to 75 characters + "..".
QString GetFilterDescription(const TExtensionList &Entry, bool Short);

// The row text of an entry without fitting it to a width: its path (in the
// volume-label form unless the task says NoVolCheck, placeholders expanded)
// followed by its description, or " (not available)"; with WithCounts a
// second line with the count text after three blanks.
QString GetDirEntryText(const TBackupTaskModel &Task, const TExtensionList &Entry, bool Short,
                        bool WithCounts);

// "No files", "1 file totaling <size>", "<n> files totaling <size>" (digit
// groups above 9999).
QString DirCountText(qint32 Count, qint64 Bytes);
