#pragma once

// The verify run: a verify task from the check of its backup location and
// reference folder through the scans to its log, mail report, final status
// and exit code. VerifyLocal serves local and network backups of every
// layout, VerifyFtp backups on an FTP server (the caller connects the client
// and frees it); StartVerify (VerifyStart.h) frames both.
//
// The backup is scanned with the scans of the restore library (the same
// name mapping, age rule, name filter and security-copy exclusion, and the
// same refusal of names that lead outside the reference folder); then every
// file found is compared with its reference file by one compare worker at a
// time, on the run's thread, with the run's pause and cancel requests passed
// on. Per file: identical, different (an error), reference not found, or
// skipped (no password). A reference that is missing under its unpacked
// name but present under the stored name is compared with the stored file
// as it is.
//
// Exit codes (the program's): 0 every file identical (or none selected); 3
// the backup location, its archive or the chosen reference folder missing,
// or no reference folder could be derived from the backup's per-drive
// folders; 4 differences, missing references, skipped files, unreadable
// folders or archives; 5 cancelled.

#include "BackupConsts.h"
#include "RestoreRun.h"
#include "VerifyTask.h"

#include <QString>

class TExtFtp;

// The collaborators of a run are those of a restore run; the restore
// window's TRestoreUi is not used.
using TVerifyRunContext = TRestoreRunContext;

struct TVerifyRunResult {
  // brError after a failure before the scans or a cancel; otherwise the end
  // action chosen in the final status (brOK without one).
  TBuResult Result = brError;
  TExitCode ExitCode = ecOK;
  // 1 the backup location is missing, 2 the reference folder (VerifyLocal).
  qint32 Missing = 0;
  QString Status;        // "OK", "3 errors during verification", ...
  qint32 Count = 0;      // files selected, whatever their result
  qint32 NotFound = 0;   // no reference file, or the password skipped
  qint32 Errors = 0;     // differences and failures, unreadable folders and archives
  qint32 Identical = 0;  // files that equal their reference
  qint32 Stored = 0;     // files the backup holds, before the filter and the age rule
  // No reference folder could be derived ("Source directory" without a
  // per-drive folder of the backup).
  bool NoReference = false;
  bool Started = false;  // the run wrote its own log head and mail
  bool ShowLog = false;  // the user asked for the log in the final status
};

TVerifyRunResult VerifyLocal(TVerifyTask &Task, const TVerifyRunContext &Context);
// Ftp is connected and stands in the backup's directory; the run
// disconnects it when it is done.
TVerifyRunResult VerifyFtp(TVerifyTask &Task, TExtFtp &Ftp, const TVerifyRunContext &Context);

// The second status line: "" for no failures, else "1 file not found",
// "%u files not found", " - " and "1 error", "%u errors".
QString NotVerifiedText(qint32 NotFound, qint32 Errors);
