#pragma once

// The entries that show a task log in the text viewer (which jumps between
// the log's sections and error lines) and that delete it: after a job, from
// the task editor and the main window, and from restore, verify and
// clean-up, which pass their own job's log.

#include "BackupConsts.h"

#include <QString>

#include <functional>

class QWidget;

struct TLogViewContext {
  QString LastLogFile;     // the log of the task or job
  QString DefaultLogFile;  // the program's own log
  // No editor is open for the user (a job run from the main window or a
  // batch): the viewer is modal. Otherwise it stays open beside the editor.
  bool Modal = true;
  // The level of the log the job had open; 0 when it wrote none.
  qint32 ActMode = 0;
  TPrinterSettings Printer;
  // The main window's choice of another log file; none: no choice offered.
  std::function<bool(QString &FileName)> SelectLogFile;
};

// "Log files|*.log|all|*.*".
QString LogFileFilter();
// The open dialog "Load log" in the log folder; true when a file was chosen.
bool SelectLogFileDialog(QWidget *Parent, QString &FileName);

// Shows LogName (empty: the default log); false when it does not exist.
bool ShowProt(const TLogViewContext &Context, const QString &LogName, bool AllowEdit);
// Shows the task's log, or offers another one when it is missing. With
// CheckMode (after restore, verify and clean-up jobs) a job that wrote no
// log is told "No log available!".
void ProtView(const TLogViewContext &Context, bool CheckMode, bool AllowEdit);

// The log "Delete ..." removes: the task's log when it exists, else the
// default log; empty when neither exists. Only ".log" files are ever
// deleted.
QString LogFileToDelete(const QString &LastLogFile, const QString &DefaultLogFile);
// Deletes it; the task's log becomes the default log when that still
// exists, else empty. (A failed delete is not reported.)
QString DeleteLogFile(const QString &FileName, const QString &DefaultLogFile);
