#pragma once

// Printing a text file without a window (the log printed after a run):
// the text goes to the print spooler's "lp" command (CUPS), the desktop's
// own way to print, which works without a display as well.

#include <QString>

struct TPrinterSettings;

// Hands FileName (UTF-8, a byte-order mark left out) to "lp" as a job
// titled Title, on Settings.PrtName (empty: the default printer), in
// landscape when Settings say so. Empty when the spooler took the job;
// else why not (no "lp", no printer, the spooler's refusal).
QString SpoolTextFile(const QString &FileName, const QString &Title,
                      const TPrinterSettings &Settings);
