/*
 * Checks the conversion between timespec and FILETIME, the setting and reading of file times, and
 * two questions about entries: whether two paths name the same file, and whether a path is on a
 * local file system. The FILETIME used here holds 100-ns ticks since 1601 plus the nanoseconds
 * left over in SubTickNs, which is what lets times survive a round trip exactly. Times are set
 * with SetFileTimesAt and read back with StatPath, so the two have to agree on that remainder.
 */
#include "FileStat.h"
#include "FileTimes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <unistd.h>

namespace {

timespec Ts(time_t s, long ns) {
  timespec t{};
  t.tv_sec = s;
  t.tv_nsec = ns;
  return t;
}

}  // namespace

TEST(FileTimes, TimespecAndFileTimeConvertBothWaysToTheNanosecond) {
  // The nanoseconds of a timespec count forward even before 1970, so -1 s with 999999999 ns is one
  // nanosecond before the epoch. The value -11644473600 is the start of 1601, the earliest time
  // that has a tick count.
  const timespec cases[] = {Ts(0, 0),
                            Ts(0, 1),
                            Ts(981173106, 123456789),
                            Ts(-1, 999999999),
                            Ts(-11644473600, 0),
                            Ts(4102444800, 99),
                            Ts(1700000000, 500)};
  for (const timespec &t : cases) {
    const FILETIME ft = TimespecToFileTime(t);
    timespec back{};
    ASSERT_TRUE(FileTimeToTimespec(ft, back)) << t.tv_sec;
    EXPECT_EQ(back.tv_sec, t.tv_sec);
    EXPECT_EQ(back.tv_nsec, t.tv_nsec);
  }
  // 1970 in 100-ns ticks from 1601; 123456789 ns = 1234567 ticks + 89 ns.
  EXPECT_EQ(TimespecToFileTime(Ts(0, 0)).Ticks(), FileTimeUnixEpoch);
  const FILETIME f = TimespecToFileTime(Ts(0, 123456789));
  EXPECT_EQ(f.Ticks(), FileTimeUnixEpoch + 1234567);
  EXPECT_EQ(f.SubTickNs, 89);
}

TEST(FileTimes, OutOfRangeValues) {
  // Before 1601 there is no file time.
  EXPECT_EQ(TimespecToFileTime(Ts(-11644473601, 0)).Ticks(), 0u);
  timespec t{};
  // A tick count with the top bit set does not fit a signed 64-bit number and is refused. Zero is
  // valid and means 1601 itself, so an earlier time that was turned into 0 does not convert back
  // to what it was.
  EXPECT_FALSE(FileTimeToTimespec(FILETIME::FromTicks(1ULL << 63), t));
  EXPECT_TRUE(FileTimeToTimespec(FILETIME::FromTicks(0), t));
  EXPECT_EQ(t.tv_sec, -11644473600);
}

TEST(FileTimes, SetTimesRoundTripToTheNanosecond) {
  const QString dir = TestEnv::makeTempDir();
  const QString file = dir + QStringLiteral("/a.txt");
  TestEnv::writeFile(file, "x");
  // Neither time is a whole number of ticks: 89 ns and 21 ns are left over, so a loss of SubTickNs
  // on the way would show.
  const FILETIME write = TimespecToFileTime(Ts(981173106, 123456789));
  const FILETIME access = TimespecToFileTime(Ts(1000000000, 987654321));
  ASSERT_EQ(SetFileTimesAt(file, &access, &write, true), 0u);
  FileStat st;
  ASSERT_EQ(StatPath(file, true, st), 0u);
  EXPECT_EQ(st.LastWriteTime, write);
  EXPECT_EQ(st.LastAccessTime, access);
  EXPECT_EQ(st.WriteTime.tv_nsec, 123456789);

  // Only the write time: the access time stays.
  const FILETIME write2 = TimespecToFileTime(Ts(1100000000, 1));
  ASSERT_EQ(SetFileTimesAt(file, nullptr, &write2, true), 0u);
  ASSERT_EQ(StatPath(file, true, st), 0u);
  EXPECT_EQ(st.LastWriteTime, write2);
  EXPECT_EQ(st.LastAccessTime, access);

  EXPECT_EQ(SetFileTimesAt(dir + QStringLiteral("/missing"), nullptr, &write, true), 2u);
  const FILETIME bad = FILETIME::FromTicks(1ULL << 63);
  // The file exists, so 87 (invalid parameter) can only come from the time, which has no timespec.
  EXPECT_EQ(SetFileTimesAt(file, nullptr, &bad, true), 87u);
}

TEST(FileTimes, LinkTimesWithAndWithoutFollowing) {
  const QString dir = TestEnv::makeTempDir();
  const QString file = dir + QStringLiteral("/target");
  const QString link = dir + QStringLiteral("/link");
  TestEnv::writeFile(file, "x");
  ASSERT_EQ(symlink("target", QFile::encodeName(link).constData()), 0);
  FileStat before;
  ASSERT_EQ(StatPath(file, true, before), 0u);

  const FILETIME t = TimespecToFileTime(Ts(900000000, 42));
  // Without following, the link's own time changes. The target is read again below and compared
  // with its earlier state to show that it was left alone.
  ASSERT_EQ(SetFileTimesAt(link, nullptr, &t, false), 0u);
  FileStat st;
  ASSERT_EQ(StatPath(link, false, st), 0u);
  EXPECT_TRUE(st.IsLink());
  EXPECT_EQ(st.LastWriteTime, t);
  ASSERT_EQ(StatPath(file, true, st), 0u);
  EXPECT_EQ(st.LastWriteTime, before.LastWriteTime);

  // The same path with following on now reaches the target.
  ASSERT_EQ(SetFileTimesAt(link, nullptr, &t, true), 0u);
  ASSERT_EQ(StatPath(file, true, st), 0u);
  EXPECT_EQ(st.LastWriteTime, t);
}

TEST(FileTimes, CreationTimeIsTheBirthTimeWhereKept) {
  const QString dir = TestEnv::makeTempDir();
  const QString file = dir + QStringLiteral("/a");
  // Taken before the file is made, as a lower bound for its birth time.
  const FILETIME before = CurrentFileTime();
  TestEnv::writeFile(file, "x");
  const FILETIME old = TimespecToFileTime(Ts(800000000, 0));
  ASSERT_EQ(SetFileTimesAt(file, &old, &old, true), 0u);
  FileStat st;
  ASSERT_EQ(StatPath(file, true, st), 0u);
  // The bound below allows 20000000 ticks, or 2 seconds, because the kernel stamps files from a
  // coarser clock that can lag behind the one read above.
  if (st.HasBirthTime) {
    // Setting the other times leaves the birth time alone.
    EXPECT_GE(st.CreationTime.Ticks() + 20000000, before.Ticks());
    EXPECT_NE(st.CreationTime, old);
  } else {
    // Without a birth time, the last write time stands in for the creation time.
    EXPECT_EQ(st.CreationTime, st.LastWriteTime);
  }
}

TEST(FileStat, SameFileByDeviceAndInode) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + QStringLiteral("/a.txt"), "1");
  // Linux names are case-sensitive, so this is a second file, and a comparison of names that
  // ignores case would wrongly match the two.
  TestEnv::writeFile(dir + QStringLiteral("/A.txt"), "2");
  // A hard link is a second name for the same inode, so the two paths must count as one file
  // although the names differ.
  ASSERT_EQ(link(QFile::encodeName(dir + QStringLiteral("/a.txt")).constData(),
                 QFile::encodeName(dir + QStringLiteral("/hard")).constData()),
            0);
  EXPECT_FALSE(SameFileEntry(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/A.txt")));
  EXPECT_TRUE(SameFileEntry(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/hard")));
  EXPECT_TRUE(SameFileEntry(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/./a.txt")));
  // A path that cannot be looked up is the same as nothing, so the answer is false and not an
  // error.
  EXPECT_FALSE(SameFileEntry(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/none")));
}

// Disks and memory are local; the kernel's own views and missing paths are
// not (a copy there must not block its caller).
TEST(FileStat, LocalFileSystems) {
  EXPECT_TRUE(OnLocalFileSystem(TestEnv::makeTempDir()));
  EXPECT_TRUE(OnLocalFileSystem(QStringLiteral("/dev/shm")));
  // This path exists, so the answer comes from the kind of file system and not from a failed
  // lookup.
  EXPECT_FALSE(OnLocalFileSystem(QStringLiteral("/proc/self")));
  EXPECT_FALSE(OnLocalFileSystem(TestEnv::makeTempDir() + QStringLiteral("/missing")));
  EXPECT_FALSE(OnLocalFileSystem(QString()));
}
