/*
 * Converts between Unix times and Windows ticks, and sets file times given in ticks. The setters
 * turn both optional times into timespecs first, so an invalid one is refused before the file is
 * touched.
 */
#include "FileTimes.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

FILETIME TimespecToFileTime(const timespec &ts) {
  // Seconds from 1601 fit easily into 64 bits; anything before 1601 is clamped.
  const int64_t secsSince1601 =
      int64_t(ts.tv_sec) + int64_t(FileTimeUnixEpoch / FileTimeTicksPerSecond);
  if (secsSince1601 < 0) return {};
  // The nanoseconds are split in two: 123456789 gives 1234567 ticks and 89 for SubTickNs, which
  // FileTimeToTimespec joins again.
  const uint64_t ticks =
      uint64_t(secsSince1601) * FileTimeTicksPerSecond + uint64_t(ts.tv_nsec) / 100;
  // 2^63 - 1 is the last tick count FileTimeToTimespec accepts.
  if (ticks >= (1ULL << 63)) return FILETIME::FromTicks((1ULL << 63) - 1);
  return FILETIME::FromTicks(ticks, uint8_t(ts.tv_nsec % 100));
}

bool FileTimeToTimespec(const FILETIME &ft, timespec &ts) {
  const uint64_t ticks = ft.Ticks();
  if (ticks >= (1ULL << 63) || ft.SubTickNs > 99) return false;
  const int64_t rel = int64_t(ticks) - int64_t(FileTimeUnixEpoch);
  int64_t secs = rel / int64_t(FileTimeTicksPerSecond);
  int64_t rest = rel % int64_t(FileTimeTicksPerSecond);
  // Division truncates toward zero, but tv_nsec must not be negative: one tick before 1970 gives
  // secs 0 and rest -1, which become secs -1 and rest 9999999, so tv_nsec is 999999900.
  if (rest < 0) {
    rest += FileTimeTicksPerSecond;
    --secs;
  }
  ts.tv_sec = time_t(secs);
  ts.tv_nsec = long(rest * 100 + ft.SubTickNs);
  return true;
}

namespace {

// The utimensat times of two optional FILETIMEs; false for an invalid one.
bool ToTimes(const FILETIME *lastAccess, const FILETIME *lastWrite, timespec times[2]) {
  // UTIME_OMIT stays in place for a null pointer and makes the kernel leave that time alone.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  return (!lastAccess || FileTimeToTimespec(*lastAccess, times[0])) &&
         (!lastWrite || FileTimeToTimespec(*lastWrite, times[1]));
}

}  // namespace

uint32_t SetFileTimesAt(const QString &path, const FILETIME *lastAccess, const FILETIME *lastWrite,
                        bool followLink) {
  timespec times[2];
  if (!ToTimes(lastAccess, lastWrite, times)) return WinError::InvalidParameter;
  if (path.isEmpty()) return WinError::PathNotFound;
  const QByteArray p = EncodeFileName(path);
  if (utimensat(AT_FDCWD, p.constData(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return LastWinError();
  return 0;
}

uint32_t SetFileTimesFd(int fd, const FILETIME *lastAccess, const FILETIME *lastWrite) {
  timespec times[2];
  if (!ToTimes(lastAccess, lastWrite, times)) return WinError::InvalidParameter;
  if (futimens(fd, times) != 0) return LastWinError();
  return 0;
}

FILETIME CurrentFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return TimespecToFileTime(ts);
}
