/*
 * Keeps the names, value placeholders and help texts of the command line options in one fixed
 * table, with an enumeration that names its rows by position.
 */
#pragma once

// The options of CvStarter's command line, in the order its parser tries
// them: the table the parser reads and the usage and manual page list.

#include "ProgramHelp.h"

// The rows carry no enumerator, so a new option needs the same place in both lists. None comes
// last and has no row.
enum class TStarterOption {
  Force,
  Term,
  LogMode,
  Prompt,
  LockScreen,
  Dark,
  End,
  Suspend,
  Ini,
  None
};

// Built at the first call and then shared by its callers. The second text of a row is the
// placeholder for the option's value: "file" for "ini", and empty for "force", which takes none.
inline const TOptionTable<TStarterOption> &StarterOptions() {
  static const TOptionTable<TStarterOption> rows{{
      {QStringLiteral("force"), QString(),
       QStringLiteral("Run the named groups unattended, then end.")},
      {QStringLiteral("term"), QString(),
       QStringLiteral("Ask the other programs' windows to close before the groups run.")},
      {QStringLiteral("logmode"), QStringLiteral("n"),
       QStringLiteral("Write the run log CvStarter.log (0: do not; no number: do).")},
      {QStringLiteral("prompt"), QString(), QStringLiteral("Ask before the end action.")},
      {QStringLiteral("lockscreen"), QString(),
       QStringLiteral("Lock the screen before the groups run.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Show the window in the dark style.")},
      {QStringLiteral("end"), QStringLiteral("action"),
       QStringLiteral("After the run: shutdown, lockdown, logoff, restart or poweroff.")},
      {QStringLiteral("suspend"), QStringLiteral("mode"),
       QStringLiteral("After the run: standby or hibernate.")},
      {QStringLiteral("ini"), QStringLiteral("file"),
       QStringLiteral("The settings file to use instead of CvStarter.ini.")},
  }};
  return rows;
}
