/*
 * Picks a display number, starts Xvfb on it and waits for its socket, then stores the number in
 * FDisplay. The destructor asks the child to end and gives it five seconds.
 */
#include "XvfbServer.h"

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace TestEnv {

XvfbServer::XvfbServer() {
  if (!haveProgram(QStringLiteral("Xvfb"))) return;
  FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // A number of its own for each test program; a number taken meanwhile
  // makes Xvfb end, and the next one is tried.
  for (int n = 150 + int(getpid() % 400), tries = 0; tries < 50; ++n, ++tries) {
    // For process id 1234 the first number is 150 + 34 = 184, and 50 numbers at most are looked
    // at.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
    if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(socket)) continue;
    FProcess.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    QElapsedTimer t;
    t.start();
    // start() does not wait for the server to be ready; its socket file appears once clients can
    // connect.
    while (FProcess.state() != QProcess::NotRunning && t.elapsed() < 10000 &&
           !QFile::exists(socket))
      QThread::msleep(20);
    if (FProcess.state() == QProcess::NotRunning) continue;
    FDisplay = QStringLiteral(":%1").arg(n).toLatin1();
    return;
  }
}

XvfbServer::~XvfbServer() {
  if (FProcess.state() == QProcess::NotRunning) return;
  FProcess.terminate();
  FProcess.waitForFinished(5000);
}

}  // namespace TestEnv
