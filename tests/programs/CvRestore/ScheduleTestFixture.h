#pragma once

// Small fixtures of the schedule and directory-restore tests: files with a
// given local write time, in a process that runs in Europe/Berlin (a zone
// with daylight-saving time), set before any test looks at a time.

#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <ctime>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace ScheduleFixture {

inline const bool Berlin = [] {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  return true;
}();

inline QDateTime Local(int Y, int M, int D, int H = 12, int Min = 0, int S = 0, int Ms = 0) {
  return QDateTime(QDate(Y, M, D), QTime(H, Min, S, Ms));
}

// A file with some content, last written at Time.
inline void Put(const QString &Path, const QDateTime &Time, const QByteArray &Data = "data") {
  TestEnv::writeFile(Path, Data);
  ASSERT_EQ(SetFileLastWriteTime(Path, DateTimeToFileTime(Time), false), 0) << Path.toStdString();
}

}  // namespace ScheduleFixture
