#pragma once

// The options of CvPlaner's command line, in the order its parser tries
// them: the table the parser reads and the usage and manual page list.
// Every other option goes on to the main program.

#include "ProgramHelp.h"

enum class TPlanerOption { Ini, Delay, Interactive, Dark, None };

inline const TOptionTable<TPlanerOption> &PlanerOptions() {
  static const TOptionTable<TPlanerOption> rows{{
      {QStringLiteral("ini"), QStringLiteral("file"),
       QStringLiteral("The settings file to use instead of CvPlaner.ini.")},
      {QStringLiteral("delay"), QStringLiteral("seconds"),
       QStringLiteral("Seconds to wait before the run (5 when no number).")},
      {QStringLiteral("interactive"), QString(),
       QStringLiteral("Run with questions and messages.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
  }};
  return rows;
}
