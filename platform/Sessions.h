#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <sys/types.h>

// Login sessions as systemd-logind keeps them: the stand-in for Windows
// logon sessions. A session's identifier is logind's session id ("2",
// "c1", ...); a process belongs to the session whose scope holds it in the
// control-group tree, which is how logind itself decides it.

struct LoginSession {
  QString Id;
  uint Uid = 0;
  QString UserName;
  QString Seat;
  QString Type;     // "x11", "wayland", "tty", "mir", "unspecified"
  QString Class;    // "user", "greeter", "lock-screen", "background"
  QString Service;  // PAM service: "gdm-password", "sshd", "cron", ...
  QString State;    // "online", "active", "closing"
  QString RemoteHost;
  bool Remote = false;
  bool Active = false;
  QDateTime LogonTime;  // local time
};
// The name it was known by.
using TLoginSession = LoginSession;

// Asks logind over the system bus for all sessions. False when logind
// cannot be reached or answers with an error.
bool ListLoginSessions(QList<LoginSession> &sessions);

// The session id found in the text of a /proc/<pid>/cgroup file (the
// "session-<id>.scope" component); empty when the process is in none.
QString SessionIdFromCgroup(const QByteArray &cgroupText);

// The session of a process (from /proc/<pid>/cgroup); empty when none or
// when the process is gone.
QString SessionIdOfProcess(pid_t pid);

// The session of this process: $XDG_SESSION_ID, else the control group.
QString OwnSessionId();

// The ids of all running processes (from /proc); false when /proc cannot
// be listed.
bool ListProcessIds(QList<pid_t> &pids);
