#pragma once

#include <QString>

// The user's and the system's well-known folders, from the XDG base and
// user directories (QStandardPaths). Windows' roaming application data is
// $XDG_CONFIG_HOME, local application data $XDG_DATA_HOME, the start-up
// folder $XDG_CONFIG_HOME/autostart. Linux has no Favorites folder.

enum class TKnownFolder {
  Desktop,
  Documents,
  Pictures,
  Music,
  Videos,
  Downloads,
  Templates,
  Public,
  Profile,
  RoamingAppData,
  LocalAppData,
  Startup,
  Favorites,
  ProgramData,         // data shared by all users: /var/lib
  ProgramFiles,        // add-on programs: /opt
  ProgramFilesCommon,  // what programs share: /usr/lib
};

// The folder's path without a trailing separator; empty when there is none.
QString KnownFolderPath(TKnownFolder folder);
