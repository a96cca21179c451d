#pragma once

// Connecting the FTP client of a job that reads from or works on a server
// (restore, verify, clean-up): the client made for the task's settings,
// missing server and proxy passwords asked for where the job may ask, the
// connection made with the task's number of attempts and its certificate
// rule, and the client moved into the task's directory (missing levels
// made). A connection that asked for TLS never goes on without it (see
// TExtFtp).

#include "FtpSettings.h"

#include <QString>

#include <memory>

class TExtFtp;
class UserInteraction;

struct TFtpConnectOptions {
  TCertInfos Certs;  // the certificate set (DefaultCertInfos when empty)
  QString TempDir;   // the client's staging folder
  QString LogName;   // the protocol log (written when the settings ask for it)
  // Whether the job may ask (passwords, an unknown certificate), and whom.
  bool MayAsk = false;
  UserInteraction *Ui = nullptr;
  // Move into the settings' directory after connecting; with
  // CreateDirectory its missing levels are made (a job that only reads
  // fails on a missing directory instead).
  bool EnterDirectory = true;
  bool CreateDirectory = true;
};

// The connected client, or null with the reason in ErrorText; Cancelled
// tells that the user cancelled a password prompt.
std::unique_ptr<TExtFtp> ConnectFtp(const TFtpParams &Params, const TFtpConnectOptions &Options,
                                    QString &ErrorText, bool *Cancelled = nullptr);
