#pragma once

// A whole-directory restore and its preview when the source is a place
// inside a zip archive ("/b/x.zip/docs"): the entries whose names begin with
// the inner path (a plain prefix test, ignoring case) and whose file names
// pass the filter, each below the destination with its full entry path.

#include "DirectoryRestore.h"
#include "DirectoryRestoreScan.h"

#include <QString>

class TRestoreRun;

// Restores into Run.Target(); the archive's reader is the run's RZip while
// it works. Raises EZipError when the archive cannot be opened or read.
void RestoreDirectoryFromZip(TRestoreRun &Run, TSkipPasswordScope &Scope, const QString &Archive,
                             const QString &Inner, const TDirectoryScanOptions &Options,
                             TDirectoryRestore &Counts);

// The preview lines of the same choice: a group line per folder entry
// ("*./" + its name, with the number of file lines that follow it), a file
// line per chosen entry. Raises EZipError like the restore.
void PreviewZipContents(const QString &Archive, const QString &Inner,
                        const TDirectoryScanOptions &Options, TDirectoryPreview &Preview);
