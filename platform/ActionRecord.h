#pragma once

// Records instead of effects, for tests and dry runs.
//
// A few actions of the suite reach beyond the program: powering the machine
// down or ending the session, writing the system's event log, showing a
// message box that waits for a person. When the environment variable of
// such an action names a file, the action is not carried out: one line
// describing it is appended to that file instead. A record can only take an
// effect away, never add one. The variables:
//   CORVANE_POWER_LOG   power and session actions (Power.h): the terminal
//                       command that would do the same
//   CORVANE_EVENT_LOG   event-log entries (EventLog.h): source, type and text
//   CORVANE_DIALOG_LOG  message boxes (controls): one JSON object per box,
//                       answered without being shown (DialogRecord.h)

#include <QByteArray>
#include <QString>
#include <cstdint>

// The file named by the environment variable Variable; empty when unset.
QString ActionRecordFile(const char *Variable);

// Appends Line and a line break to File in one write (records of several
// processes never interleave). 0, or the Windows error of the failed step
// (errno set to match).
uint32_t AppendActionRecord(const QString &File, const QByteArray &Line);
