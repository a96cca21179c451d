#pragma once

// What the end-to-end tests of the main program share: the program built
// beside them, started without a display, as from cron or on a server
// (a test that wants one sets it for its own child).

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QtGlobal>

inline const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

inline const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();

// The next JSON line a program prints (an instance started with
// CORVANE_TEST_INSTANCE=1 prints each request it receives as one); an
// empty object on time-out.
inline QJsonObject NextRequest(QProcess &P, int TimeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!P.canReadLine()) {
    if (timer.elapsed() > TimeoutMs || !P.waitForReadyRead(TimeoutMs - int(timer.elapsed())))
      return {};
  }
  return QJsonDocument::fromJson(P.readLine().trimmed()).object();
}
