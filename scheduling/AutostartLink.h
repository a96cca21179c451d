#pragma once

// The entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart) that
// starts the main program with "-auto" at every login: the start of the
// automatic backups at logon and the watch for the log-off slots. It exists
// while a slot is active or the program is to keep running in the
// background; without an active slot it carries "-stay" as well, so the
// program stays in the notification area.

#include <QString>

class TAutoTaskList;

struct TAutostartLink {
  QString StartupFolder;     // the autostart folder; empty: nothing is done
  QString ProgramFile;       // the program the entry starts
  QString WorkDir;           // the user's home folder
  QString Description;       // the program title with its version
  bool AnyActive = false;    // some slot is active
  bool KeepRunning = false;  // "Keep running in background"
  // The entry starts the program with administrator rights (through
  // pkexec): the user is an administrator and an active slot's task reads
  // its sources from a snapshot.
  bool RunAsAdmin = false;
};

enum class TAutostartChange { Unchanged, Written, Removed, Failed };

// The entry's file: the program's file name without extension, ".desktop".
QString AutostartLinkFile(const TAutostartLink &Link);

// Removes the entry when no slot is active and the program is not to keep
// running; otherwise writes it when it is missing or unreadable, or when
// its program, its administrator flag or its "-auto"/"-stay" options are
// not what they must be. Other options added to it by hand are kept as
// long as nothing else has to change.
TAutostartChange UpdateAutostartLink(const TAutostartLink &Link);

// Some active slot's task file exists and reads its sources from a snapshot
// ([Global] "UseVss").
bool ActiveTaskUsesVss(const TAutoTaskList &Slots);
