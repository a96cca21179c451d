#pragma once

#include <QString>
#include <cstdint>
#include <ctime>

// A Windows file time: 100-nanosecond ticks since 1601-01-01 00:00 UTC (or,
// where a function says so, local time). Linux file systems keep times to the
// nanosecond; SubTickNs holds the nanoseconds below one tick so that a time
// read from one file and set on another arrives unchanged. Formats that store
// a FILETIME store Ticks() only.
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  uint8_t SubTickNs = 0;  // 0-99

  constexpr uint64_t Ticks() const { return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
  static constexpr FILETIME FromTicks(uint64_t ticks, uint8_t subTickNs = 0) {
    return FILETIME{uint32_t(ticks), uint32_t(ticks >> 32), subTickNs};
  }
  bool operator==(const FILETIME &) const = default;
};

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t FileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr uint64_t FileTimeTicksPerSecond = 10000000ULL;

// A FILETIME of a Unix time with nanoseconds. Times before 1601 give zero.
FILETIME TimespecToFileTime(const timespec &ts);

// The Unix time of a FILETIME; false (and ts unchanged) when the value is not
// a valid file time (bit 63 set).
bool FileTimeToTimespec(const FILETIME &ft, timespec &ts);

// Sets the last-access and last-write times of Path. A null pointer leaves
// that time as it is. With FollowLink false a symbolic link gets the times
// itself. Linux keeps no settable creation time, so there is none to set.
// Returns 0 or the Windows error.
uint32_t SetFileTimesAt(const QString &path, const FILETIME *lastAccess, const FILETIME *lastWrite,
                        bool followLink);
// The same for an open file.
uint32_t SetFileTimesFd(int fd, const FILETIME *lastAccess, const FILETIME *lastWrite);

// The current time as a UTC FILETIME.
FILETIME CurrentFileTime();
