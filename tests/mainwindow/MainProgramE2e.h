#pragma once

// What the end-to-end tests of the main program share: the program built
// beside them, started without a display, as from cron or on a server
// (a test that wants one sets it for its own child).

#include <QString>
#include <QtGlobal>

inline const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

inline const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();
