#pragma once

// The options of CvScheduler's command line, each the whole first argument
// ("--status", "--run task"): the table the program reads its command line
// with and the usage and manual page list.

#include "ProgramHelp.h"

enum class TSchedulerOption { Status, Run, Stop, Quit, InstallAutostart, InstallService, None };

inline const TOptionTable<TSchedulerOption> &SchedulerOptions() {
  static const TOptionTable<TSchedulerOption> rows{{
      {QStringLiteral("status"), QString(),
       QStringLiteral("List the agent's tasks: status, last run and result, next run.")},
      {QStringLiteral("run"), QStringLiteral("task"), QStringLiteral("Start a task now.")},
      {QStringLiteral("stop"), QStringLiteral("task"), QStringLiteral("End a running task.")},
      {QStringLiteral("quit"), QString(), QStringLiteral("End the agent.")},
      {QStringLiteral("install-autostart"), QString(),
       QStringLiteral("Start the agent at every login (~/.config/autostart).")},
      {QStringLiteral("install-service"), QString(),
       QStringLiteral("Start the agent as a systemd user service instead.")},
  }};
  return rows;
}

// The row of the first argument: "--" and a row's whole name, nothing
// shorter and no other case.
inline TSchedulerOption SchedulerOptionOf(const QString &Arg) {
  const TOptionTable<TSchedulerOption> &rows = SchedulerOptions();
  for (size_t i = 0; i < rows.size(); ++i)
    if (Arg == QStringLiteral("--") + rows[i].Name) return TSchedulerOption(i);
  return TSchedulerOption::None;
}
