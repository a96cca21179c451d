#pragma once

// The protocol log of the network clients ("CvFtp.log", "CvSmtp.log"): the
// dialogue with a server appended to a file as 8-bit text while the log is
// active. Each activation writes an empty line and a line of 46 "=". Every
// further line is "Stat ", "Sent " or "Recv ", a time stamp, ": " and the
// text; error lines are status lines whose text begins with "*** ".
//
// Credentials never reach the file: a sent line holding "USER", "PASS" or
// "ACCT" (a command, or a proxy's login in any form) is written as that
// word and "xxxxxx", and an HTTP proxy's authorisation header as
// "Proxy-Authorization: xxxxxx".
//
// One log belongs to one client and is used by one thread at a time.

#include <QFile>
#include <QString>

class TProtocolLog {
 public:
  TProtocolLog() = default;
  TProtocolLog(const TProtocolLog &) = delete;
  TProtocolLog &operator=(const TProtocolLog &) = delete;

  const QString &FileName() const { return FFileName; }
  // False (and unchanged) while the log is active.
  bool SetFileName(const QString &FileName);
  bool Active() const { return FActive; }
  // Opens the file for appending (writing the activation lines) or closes
  // it. A file that cannot be opened leaves the log inactive.
  void SetActive(bool Value);

  void Status(const QString &Text);
  void Error(const QString &Text) { Status(QStringLiteral("*** ") + Text); }
  // Lines sent and received, as text without their line ends (several
  // lines are written one by one).
  void Sent(const QString &Text);
  void Received(const QString &Text);

  // The form in which a sent line is logged.
  static QString MaskCredentials(const QString &Line);

 private:
  void WriteLine(const char *Kind, const QString &Text);
  QString FFileName;
  QFile FFile;
  bool FActive = false;
};
