#include "EventLog.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <syslog.h>

TEST(EventLog, EventTypesMapToSyslogPriorities) {
  const struct {
    uint16_t type;
    int priority;
  } cases[] = {
      {EVENTLOG_ERROR_TYPE, LOG_ERR},        {EVENTLOG_WARNING_TYPE, LOG_WARNING},
      {EVENTLOG_INFORMATION_TYPE, LOG_INFO}, {EVENTLOG_SUCCESS, LOG_INFO},
      {EVENTLOG_AUDIT_SUCCESS, LOG_NOTICE},  {EVENTLOG_AUDIT_FAILURE, LOG_WARNING},
  };
  for (const auto &c : cases) EXPECT_EQ(SyslogPriorityOfEventType(c.type), c.priority) << c.type;
}

TEST(EventLog, MessageCarriesIdentifierCategoryAndStrings) {
  EXPECT_EQ(EventLogMessage(1, 0x4000000B, {}), QStringLiteral("event 0x4000000B, category 1"));
  EXPECT_EQ(EventLogMessage(2, 0xC000000E, {QStringLiteral("/home/u/task.cvb")}),
            QStringLiteral("event 0xC000000E, category 2: /home/u/task.cvb"));
  // Several strings, line breaks and tabs: still one line.
  EXPECT_EQ(EventLogMessage(1, 0x11,
                            {QStringLiteral("File\r\n\"a\"\tnot found"), QStringLiteral("%s%n")}),
            QStringLiteral("event 0x00000011, category 1: File  \"a\" not found | %s%n"));
}

TEST(EventLog, WritingDependsOnAListeningSystemLog) {
  const QFileInfo socket(QStringLiteral("/dev/log"));
  const bool listening = socket.exists() && !socket.isFile() && !socket.isDir();
  EXPECT_EQ(SystemLogAvailable(), listening);
  // Percent signs in the strings are data, never a format.
  const uint32_t rc = WriteSystemLog(QStringLiteral("CorvaneTest"), EVENTLOG_INFORMATION_TYPE, 1,
                                     0x4000000A, {QStringLiteral("%s%n%x")});
  EXPECT_EQ(rc, listening ? 0u : 2u);
}
