#pragma once

// The options of CvWatchdog's command line, in the order its parser tries
// them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

enum class TWatchdogOption { Hide, Dark, Force, None };

inline const TOptionTable<TWatchdogOption> &WatchdogOptions() {
  static const TOptionTable<TWatchdogOption> rows{{
      {QStringLiteral("hide"), QString(), QStringLiteral("Start in the notification area.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
      {QStringLiteral("force"), QString(),
       QStringLiteral("Start watching and backing up at once.")},
  }};
  return rows;
}
