#pragma once

// What the tools page shows of a restore, verify or clean-up task file: its
// name, where it reads from and writes to, the layout line and a summary of
// its settings in a few lines, read from the task's own section ("Restore",
// "Verify", "Cleanup"). Missing keys show their defaults.

#include "StartRuns.h"

#include <QDate>
#include <QString>

struct TToolTaskSummary {
  bool Exists = false;
  QString FileName;  // full path
  QString TaskName;  // the file name without folder and extension
  // Restore and verify: the backup read ("FtpBackup": the FTP address) and
  // the destination or the folder compared to ("Origin": "Orginal source").
  // Clean-up: From is the directory to clean, To stays empty.
  QString From, To;
  // The layout line of restore and verify tasks ("Restore separated files
  // from:", ...); empty for clean-up tasks.
  QString Layout;
  // The summary lines, joined by "\r\n".
  QString Info;
  // The log file of the task (its "LogName").
  QString LogFile;
};

// The section of a kind's task file: "Restore", "Verify", "Cleanup".
QString ToolTaskSection(TToolKind Kind);

// The summary of FileName (a full name). A missing file gives Exists false,
// empty texts and the layout line of separated files. Dates are shown
// relative to Today: a missing or unreadable "Date" stands for Today less
// twelve months.
TToolTaskSummary ReadToolTaskSummary(TToolKind Kind, const QString &FileName,
                                     const QDate &Today = QDate::currentDate());

// The layout line of a restore or verify task: Mode 1 zip archives per
// directory, 2 single zip archive, anything else separated files; a source
// that is no ".zip" name always reads as separated files.
QString ToolLayoutText(TToolKind Kind, int Mode, const QString &Source);
