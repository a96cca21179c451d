#pragma once

// The options of CvRestore's command line, in the order its parser tries
// them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

enum class TRestoreOption { Dir, Sched, Zip, Path, Dark, None };

inline const TOptionTable<TRestoreOption> &RestoreOptions() {
  static const TOptionTable<TRestoreOption> rows{{
      {QStringLiteral("dir"), QString(),
       QStringLiteral("Open the page that restores a whole folder.")},
      {QStringLiteral("sched"), QString(),
       QStringLiteral("Open the page that restores a state of an alternating schedule.")},
      {QStringLiteral("zip"), QString(), QStringLiteral("Open the zip page.")},
      {QStringLiteral("path"), QStringLiteral("folder"),
       QStringLiteral("The folder that relative file names belong to; with -zip the folder of "
                      "the archives.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
  }};
  return rows;
}
