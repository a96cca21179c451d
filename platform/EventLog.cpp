/*
 * Turns an event with Windows types into one line of text and sends it to syslog, or appends it to
 * a record file when CORVANE_EVENT_LOG names one. WriteSystemLog makes that choice anew on each
 * call, and the record file comes first, so recording works without a system log. Both routes
 * share EventLogMessage and the priority mapping.
 */
#include "EventLog.h"

#include "ActionRecord.h"
#include "SysError.h"

#include <mutex>
#include <sys/stat.h>
#include <syslog.h>

int SyslogPriorityOfEventType(uint16_t eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS: return LOG_NOTICE;
    // The value is compared whole, not bit by bit, so success, information and a combination such
    // as 0x0003 all end here.
    default: return LOG_INFO;
  }
}

QString EventLogMessage(uint16_t category, uint32_t eventId, const QStringList &strings) {
  QString text =
      QStringLiteral("event 0x%1, category %2")
          .arg(QString::number(eventId, 16).toUpper().rightJustified(8, QLatin1Char('0')))
          .arg(category);
  // Appended after the arg calls, so that a "%1" inside an insertion string stays text and is not
  // taken for a placeholder.
  if (!strings.isEmpty()) {
    QString joined = strings.join(QStringLiteral(" | "));
    for (QChar &c : joined)
      if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    text += QStringLiteral(": ") + joined;
  }
  return text;
}

bool SystemLogAvailable() {
  struct stat st {};
  return stat(_PATH_LOG, &st) == 0 && S_ISSOCK(st.st_mode);
}

QString EventLogRecord(const QString &source, uint16_t eventType, uint16_t category,
                       uint32_t eventId, const QStringList &strings) {
  QString ident = source;
  for (QChar &c : ident)
    if (c.category() == QChar::Other_Control || c == QLatin1Char(' ')) c = QLatin1Char('_');
  return ident + QLatin1Char(' ') + QString::number(SyslogPriorityOfEventType(eventType)) +
         QLatin1Char(' ') + EventLogMessage(category, eventId, strings);
}

bool EventLogRecorded() { return !ActionRecordFile("CORVANE_EVENT_LOG").isEmpty(); }

uint32_t WriteSystemLog(const QString &source, uint16_t eventType, uint16_t category,
                        uint32_t eventId, const QStringList &strings) {
  const QString record = ActionRecordFile("CORVANE_EVENT_LOG");
  if (!record.isEmpty())
    return AppendActionRecord(
        record, EventLogRecord(source, eventType, category, eventId, strings).toUtf8());
  // syslog returns no result, so a missing log has to be noticed before the call.
  if (!SystemLogAvailable()) return WinError::FileNotFound;
  const QByteArray ident = source.toUtf8();
  const QByteArray message = EventLogMessage(category, eventId, strings).toUtf8();
  // openlog keeps the identity pointer until closelog; the pair is one
  // critical section so that threads do not mix identities.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  openlog(ident.constData(), LOG_PID, LOG_USER);
  // The message goes through "%s" because its strings may hold percent signs, which syslog would
  // otherwise read as format directives.
  syslog(SyslogPriorityOfEventType(eventType), "%s", message.constData());
  closelog();
  return WinError::Success;
}
