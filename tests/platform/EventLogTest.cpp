/*
 * Checks how an event's type becomes a syslog priority, how its number, category and strings
 * become one line of text, and where that line goes. CORVANE_EVENT_LOG selects the destination: a
 * record file when it holds a path, the system log when it is unset. The variable belongs to the
 * whole process, so the tests that change it save the old value and put it back.
 */
#include "EventLog.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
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

// The identifier is padded to eight hex digits, so 0x11 gives 0x00000011. Strings follow a colon,
// joined by " | ", and each control character becomes its own blank: "\r\n" leaves two.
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
  // The test main records entries; this one test goes to the system log.
  const QByteArray saved = qgetenv("CORVANE_EVENT_LOG");
  qunsetenv("CORVANE_EVENT_LOG");
  const QFileInfo socket(QStringLiteral("/dev/log"));
  // QFileInfo follows links, so a link to a socket counts as well, while a dangling one does not
  // exist.
  const bool listening = socket.exists() && !socket.isFile() && !socket.isDir();
  EXPECT_EQ(SystemLogAvailable(), listening);
  EXPECT_FALSE(EventLogRecorded());
  // Percent signs in the strings are data, never a format.
  const uint32_t rc = WriteSystemLog(QStringLiteral("CorvaneTest"), EVENTLOG_INFORMATION_TYPE, 1,
                                     0x4000000A, {QStringLiteral("%s%n%x")});
  qputenv("CORVANE_EVENT_LOG", saved);
  EXPECT_EQ(rc, listening ? 0u : 2u);
}

TEST(EventLog, ARecordFileTakesTheEntriesInstead) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("eventlog"));
  const QByteArray saved = qgetenv("CORVANE_EVENT_LOG");
  const QString record = dir + QStringLiteral("/event.log");
  qputenv("CORVANE_EVENT_LOG", QFile::encodeName(record));
  EXPECT_TRUE(EventLogRecorded());
  EXPECT_EQ(WriteSystemLog(QStringLiteral("Cv Planer"), EVENTLOG_WARNING_TYPE, 2, 0x80000011,
                           {QStringLiteral("a\nb")}),
            0u);
  EXPECT_EQ(WriteSystemLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1, 0xC000000D, {}), 0u);
  // A record file that cannot be written fails the write.
  qputenv("CORVANE_EVENT_LOG", QFile::encodeName(dir));
  // The path is now the folder itself, which cannot be opened for writing even by root.
  EXPECT_NE(WriteSystemLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1, 1, {}), 0u);
  qputenv("CORVANE_EVENT_LOG", saved);
  // Each line holds the source with its blank turned into an underscore, the syslog priority
  // (warning 4, error 3) and the message. The second entry is appended to the first, and the
  // failed write adds nothing.
  EXPECT_EQ(TestEnv::readFile(record), QByteArray("Cv_Planer 4 event 0x80000011, category 2: a b\n"
                                                  "Corvane 3 event 0xC000000D, category 1\n"));
}
