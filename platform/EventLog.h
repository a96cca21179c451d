#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The Windows event log as syslog(3): one entry per call, with the event
// source as the syslog identity. Windows keeps the message texts of event
// identifiers in a message file registered with the source; syslog has no
// such table, so an entry carries the identifier, the category and the
// insertion strings, which is what an event viewer shows without the file.

// Windows event types.
enum : uint16_t {
  EVENTLOG_SUCCESS = 0x0000,
  EVENTLOG_ERROR_TYPE = 0x0001,
  EVENTLOG_WARNING_TYPE = 0x0002,
  EVENTLOG_INFORMATION_TYPE = 0x0004,
  EVENTLOG_AUDIT_SUCCESS = 0x0008,
  EVENTLOG_AUDIT_FAILURE = 0x0010,
};

// The syslog priority (LOG_ERR, LOG_WARNING, ...) of a Windows event type.
int SyslogPriorityOfEventType(uint16_t eventType);

// The text of one entry: "event 0xC000000E, category 1: <strings>", the
// insertion strings separated by " | " with line breaks and other control
// characters turned into blanks (one entry stays one line).
QString EventLogMessage(uint16_t category, uint32_t eventId, const QStringList &strings);

// True when a syslog daemon (or the journal) listens on /dev/log.
bool SystemLogAvailable();

// The line that records an entry in place of the system log: the source
// (blanks and control characters as "_"), the syslog priority and
// EventLogMessage, separated by blanks.
QString EventLogRecord(const QString &source, uint16_t eventType, uint16_t category,
                       uint32_t eventId, const QStringList &strings);
// True when CORVANE_EVENT_LOG names a file (ActionRecord.h): entries are
// appended there as EventLogRecord lines instead of going to the system log.
bool EventLogRecorded();

// Writes one entry under the identity Source (facility user, with the pid),
// or records it (EventLogRecorded). 0 on success; ERROR_FILE_NOT_FOUND (2)
// when no system log listens; the error of the record file.
uint32_t WriteSystemLog(const QString &source, uint16_t eventType, uint16_t category,
                        uint32_t eventId, const QStringList &strings);
