#pragma once

// The options of CvDevices' command line, in the order its parser tries
// them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

enum class TDeviceOption { Dark, Close, Force, None };

inline const TOptionTable<TDeviceOption> &DeviceOptions() {
  static const TOptionTable<TDeviceOption> rows{{
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
      {QStringLiteral("close"), QString(), QStringLiteral("End the program after the run.")},
      {QStringLiteral("force"), QString(), QStringLiteral("Run the task at once.")},
  }};
  return rows;
}
