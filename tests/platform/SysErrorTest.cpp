/*
 * Checks the translation of errno values to Windows error numbers and the texts for those numbers.
 * Several errno values may share one number, as EACCES and EPERM share 5.
 */
#include "SysError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SysError, ErrnoMapsToWindowsNumbers) {
  const struct {
    int err;
    uint32_t win;
  } cases[] = {
      {0, 0},           {ENOENT, 2},   {ENOTDIR, 3},        {EACCES, 5},   {EPERM, 5},
      {EEXIST, 80},     {ENOSPC, 112}, {EDQUOT, 112},       {EROFS, 19},   {EBUSY, 32},
      {ETXTBSY, 32},    {EIO, 1117},   {ENAMETOOLONG, 206}, {ELOOP, 1921}, {EXDEV, 17},
      {ENOTEMPTY, 145}, {EINVAL, 87},
  };
  for (const auto &c : cases) EXPECT_EQ(WinErrorFromErrno(c.err), c.win) << c.err;
  // LastWinError reads errno, so nothing may run between the two lines that could change it.
  errno = ENOSPC;
  EXPECT_EQ(LastWinError(), 112u);
}

TEST(SysError, TextsForNumbersAndWrappedHresults) {
  EXPECT_FALSE(WindowsErrorText(2).isEmpty());
  // The low 16 bits hold the error number: 0x80070002 carries 2.
  EXPECT_EQ(WindowsErrorText(0x80070002u), WindowsErrorText(2));
  EXPECT_EQ(WindowsErrorText(0x00070026u), WindowsErrorText(38));  // a copy thread's system error
  EXPECT_EQ(WindowsErrorText(0x00080026u), "");
  EXPECT_TRUE(WindowsErrorText(0x20001234u).isEmpty());
  // Every errno the table maps has a text.
  for (int e = 1; e < 134; ++e) EXPECT_FALSE(WindowsErrorText(WinErrorFromErrno(e)).isEmpty()) << e;
}
