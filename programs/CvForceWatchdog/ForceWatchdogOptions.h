#pragma once

// The options of CvForceWatchdog's command line, in the order its parser
// tries them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

enum class TForceWatchdogOption { Quiet, Dark, None };

inline const TOptionTable<TForceWatchdogOption> &ForceWatchdogOptions() {
  static const TOptionTable<TForceWatchdogOption> rows{{
      {QStringLiteral("quiet"), QString(), QStringLiteral("Show nothing.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the box in the dark style.")},
  }};
  return rows;
}
