/*
 * Describes the command line's options as table rows that are tied to the enumerators by position
 * alone. The rows name no enumerator, so the two lists must keep the same order.
 */
#pragma once

// The options of CvMailBackup's command line, in the order its parser
// tries them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

// None stands last because it has no row. A new option goes before it, with its row at the same
// place in the table.
enum class TMailToolOption {
  Force,
  Ini,
  TaskDir,
  BackupDir,
  LogMode,
  LogDir,
  Dark,
  Exclude,
  End,
  Suspend,
  Wait,
  Prompt,
  None
};

// The table is built at the first call and shared by later ones.
inline const TOptionTable<TMailToolOption> &MailToolOptions() {
  // The order also settles short forms: "-log" fits "logmode" and "logdir" and gives the first,
  // "-e" gives "exclude" before "end". An empty second text marks an option without a value.
  static const TOptionTable<TMailToolOption> rows{{
      {QStringLiteral("force"), QString(),
       QStringLiteral("Back up the profile without a window, then end.")},
      {QStringLiteral("ini"), QStringLiteral("file"),
       QStringLiteral("The main program's settings file for the run.")},
      {QStringLiteral("taskdir"), QStringLiteral("folder"),
       QStringLiteral("The task folder for the run.")},
      {QStringLiteral("backupdir"), QStringLiteral("name"),
       QStringLiteral("A sub-folder of the destination.")},
      {QStringLiteral("logmode"), QStringLiteral("number"),
       QStringLiteral("The log mode of the run.")},
      {QStringLiteral("logdir"), QStringLiteral("folder"),
       QStringLiteral("The log folder of the run.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
      {QStringLiteral("exclude"), QStringLiteral("masks"),
       QStringLiteral("File masks left out, separated by commas.")},
      {QStringLiteral("end"), QStringLiteral("action"),
       QStringLiteral("After the run: shutdown, lockdown, logoff, restart or poweroff.")},
      {QStringLiteral("suspend"), QStringLiteral("mode"),
       QStringLiteral("After the run: standby or hibernate.")},
      {QStringLiteral("wait"), QStringLiteral("seconds"),
       QStringLiteral("How long timed messages wait (5 when no number).")},
      {QStringLiteral("prompt"), QStringLiteral("mode"),
       QStringLiteral("How far the run may ask: wait, quiet, error or silent.")},
  }};
  return rows;
}
