#pragma once

#include <QByteArray>
#include <QProcess>

// An X server of its own for tests that make windows or ask for them:
// Xvfb on a free display number, ended with the object. Display() is
// empty when Xvfb is missing or could not be started (tests then skip).
namespace TestEnv {

class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;

  // ":N", the value for DISPLAY.
  const QByteArray &Display() const { return FDisplay; }

 private:
  QProcess FProcess;
  QByteArray FDisplay;
};

}  // namespace TestEnv
