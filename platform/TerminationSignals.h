#pragma once

// SIGTERM and SIGHUP as an event of the program's event loop. They are how
// a session that ends tells the programs it started (systemd stops the
// session's and the desktop's units with SIGTERM; a closed terminal sends
// SIGHUP): the stand-in for the end-of-session message a program without a
// window never gets. While an object of this class lives, the signals no
// longer end the process at once; the owner decides what follows.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Catches the signals (one object per process at a time); Active tells
  // whether they could be caught.
  explicit TTerminationSignals(QObject *Parent = nullptr);
  // The default handling of both signals comes back.
  ~TTerminationSignals() override;

  bool Active() const { return FNotifier != nullptr; }

 signals:
  // Signal is SIGTERM or SIGHUP.
  void Terminated(int Signal);

 private:
  void ReadSignal();

  QSocketNotifier *FNotifier = nullptr;
};
