/*
 * Checks how numeric error codes become messages, and how a message is examined for one particular
 * system error. A code is put together from hex digits: the highest names the operation, the next
 * the severity, and the low two the error itself. FileErrorText joins these parts with file name
 * and system text, and CopyErrorText picks which of two names to show.
 */
#include "FileErrors.h"

#include "SysError.h"

#include <gtest/gtest.h>

TEST(FileErrors, TextsOfCodes) {
  // 0x1105 reads as operation 0x1000 (Copy), severity 0x100 (Error) and number 5. Severity 0 gives
  // no prefix, and an operation without a name gives no suffix. The system text appears only
  // together with a file name, and an unknown number is shown as the whole code in eight hex
  // digits.
  const struct {
    int code;
    const char *name, *sysMsg, *text;
  } cases[] = {
      {0x1105, "a.txt", "Disk gone",
       "Error - Could not write to file: \"a.txt\" (Disk gone) (-> Copy)"},
      {0x20F, "", "", "Warning - Timestamp could not be set"},
      {0x20F, "", "ignored without a name", "Warning - Timestamp could not be set"},
      {0x6080, "", "", "Terminated by user (-> Decrypt)"},
      {128, "x", "", "Terminated by user: \"x\""},
      {0x1129, "", "", "Error - Unknown error code ($00001129) (-> Copy)"},
      {0x127, "", "", "Error - Error renaming file"},
      {0x328, "", "", "Error(2) - Invalid zip format"},
      {0x7302, "b", "", "Error(2) - Could not open file: \"b\" (-> Unzip)"},
      {0x104, "c", "why", "Error - Could not read from file: \"c\" (why)"},
      {0x4008, "", "", "Illegal file header (-> Zip)"},
      {0x2107, "", "", "Error - Low disk space (-> gzip)"},
      {0x3109, "", "", "Error - Corrupt file (-> gunzip)"},
      {0x510A, "", "", "Error - Encryption failed (-> Encrypt)"},
      {0xF11E, "", "", "Error - Different content"},  // no operation 0xF000
  };
  for (const auto &c : cases)
    EXPECT_EQ(FileErrorText(c.code, QString::fromUtf8(c.name), QString::fromUtf8(c.sysMsg)),
              QString::fromUtf8(c.text))
        << std::hex << c.code;
}

TEST(FileErrors, CodeZeroGivesTheSystemTextWithoutPrefix) {
  const QString ok = WindowsErrorText(0);
  EXPECT_EQ(FileErrorText(0, QStringLiteral("f")), ok + QStringLiteral(": \"f\""));
  EXPECT_EQ(FileErrorText(0x100), ok);  // the severity prefix is dropped too
}

TEST(FileErrors, APercentSignInANameIsOnlyData) {
  EXPECT_EQ(FileErrorText(0x101, QStringLiteral("100%d.txt")),
            QStringLiteral("Error - Could not create file: \"100%d.txt\""));
}

TEST(FileErrors, CopyErrorTextNamesTheFileTheErrorConcerns) {
  const QString src = QStringLiteral("src"), dst = QStringLiteral("dst");
  // The numbers are decimal, so 35 makes the code 0x2123. Failures on the writing side, such as 5,
  // name the target; those on the reading side, such as 4, and a stop by the user (128) name the
  // source.
  for (int number : {1, 5, 6, 13, 15, 20, 23, 25, 35})
    EXPECT_TRUE(CopyErrorText(src, dst, 0x2100 | number).contains(QStringLiteral("\"dst\"")))
        << number;
  for (int number : {2, 4, 7, 9, 14, 30, 128})
    EXPECT_TRUE(CopyErrorText(src, dst, 0x2100 | number).contains(QStringLiteral("\"src\"")))
        << number;
}

TEST(FileErrors, FileExistsIsReadFromTheFirstHexNumber) {
  // 0x50 is the Windows code for a file that exists already. Exactly eight hex digits must follow
  // "0x", and only the first such number counts.
  EXPECT_TRUE(IsFileExistsError(QStringLiteral("The file exists (0x00000050)")));
  EXPECT_FALSE(IsFileExistsError(QStringLiteral("Access is denied (0x00000005)")));
  EXPECT_FALSE(IsFileExistsError(QStringLiteral("no number here")));
  EXPECT_FALSE(IsFileExistsError(QStringLiteral("first 0x00000005, then (0x00000050)")));
  EXPECT_FALSE(IsFileExistsError(QStringLiteral("short 0x50")));
  // A sign fills one of the eight places here; a general number parser would accept it, so the
  // digits must be checked one by one.
  EXPECT_FALSE(IsFileExistsError(QStringLiteral("signs 0x+0000050")));
}
