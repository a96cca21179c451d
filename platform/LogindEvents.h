#pragma once

// The announcements of systemd-logind on the system bus that a program with
// work to finish listens for: the machine is about to shut down, it is about
// to go to sleep, and it has woken up again. They stand in for the end-of-
// session query and the power broadcasts a desktop program receives.
//
// logind announces a shutdown before it carries it out and waits for the
// holders of "delay" inhibitors (TakeInhibitor) to release them, at most its
// InhibitDelayMaxSec (5 s unless the administrator raised it).

#include <QObject>

class TLogindEvents : public QObject {
  Q_OBJECT
 public:
  explicit TLogindEvents(QObject *Parent = nullptr);
  ~TLogindEvents() override;

  // Subscribes to the signals; false when the system bus cannot be reached.
  bool Connect();
  bool Connected() const { return FConnected; }

 signals:
  // Start true: the shutdown (or reboot) is about to begin.
  void PrepareForShutdown(bool Start);
  // Start true: the machine goes to sleep; false: it has woken up.
  void PrepareForSleep(bool Start);

 private slots:
  void ShutdownAnnounced(bool Start);
  void SleepAnnounced(bool Start);

 private:
  bool FConnected = false;
};
