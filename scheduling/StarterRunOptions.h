#pragma once

// The command line of a starter job: the backup groups CvStarter runs and
// its run options, as its shortcuts and scheduled tasks pass them:
//
//   Daily "Weekly full" -force -logmode:1 -end:shutdown -term
//
// Options are written with "-" and read with "-" or "/" (IsCommandLineOption);
// names and values may be cut to any leading part. Groups the starter does
// not know and options other than the run options are dropped when the
// command line is built again.

#include <QString>
#include <QStringList>
#include <cstdint>

// "Action after backups", in the order of the dialog's items.
enum TStarterAction : uint8_t {
  saNone,
  saPrompt,
  saStandby,
  saHibernate,
  saLogoff,
  saShutdown,
  saRestart
};

struct TStarterRunOptions {
  QStringList Groups;  // the selected groups, in the order of the group list
  TStarterAction Action = saNone;
  bool Terminate = false;   // end running programs first (from Standby on)
  bool WriteLog = false;    // "-logmode:1"
  bool LockScreen = false;  // "-lockscreen"
  QString IniPath;          // "-ini:"
  int ActErr = 0;           // the error-action mask

  bool operator==(const TStarterRunOptions &) const = default;
};

// Reads CmdLine into Options (ParseStarterOptions), whose other fields keep
// what they held: a group that GroupList holds (ignoring case) is selected,
// in GroupList's spelling and order; "-lockscreen" counts only when
// LockShown.
void ParseStarterOptions(const QString &cmdLine, const QStringList &groupList, bool lockShown,
                         TStarterRunOptions &options);

// The options part (BuildStarterOptions): "-force", then "-ini:", "-logmode:1",
// "-lockscreen", the action ("-prompt", "-suspend:...", "-end:..." with
// "-term" for Logoff, Shutdown and Restart) and "-erractions:".
QString BuildStarterOptions(const TStarterRunOptions &options);

// The whole command line: every selected group (quoted when it holds a
// blank) followed by a blank, then the options.
QString StarterCommandLine(const TStarterRunOptions &options);
