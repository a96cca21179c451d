// The update check's texts: version comparison, the lines of the server's
// files and the address of a hash file.

#include "WebUpdate.h"

#include <gtest/gtest.h>

TEST(WebUpdate, VersionsCompareByParts) {
  struct Case {
    const char *A, *B;
    int Level;
    bool Older;
  };
  const Case cases[] = {
      {"6.3.5.0", "6.3.10.0", 4, true},
      {"6.3.5.0", "6.3.5", 4, false},
      {"6.3.5.0", "6.4", 4, true},
      {"6.3", "6.3.0.0", 4, false},
      {"6.3.0.0", "6.3", 4, false},
      {"6.4", "6.3.99.99", 4, false},
      // Parts of 100 and more are numbers of their own, not a carry.
      {"6.3.99", "6.3.100", 4, true},
      {"6.3.100", "6.4", 4, true},
      // Parts beyond 32 bits.
      {"6.3.4294967296", "6.3.4294967297", 4, true},
      {"6.3.4294967297", "6.3.4294967296", 4, false},
      // Only Level parts count.
      {"6.3.1", "6.3.2", 2, false},
      // Blanks around parts and parts that are no numbers (0).
      {" 6 . 3", "6.3.1", 4, true},
      {"6.x.9", "6.0.9", 4, false},
      {"", "0.0.0.1", 4, true},
      {"1", "", 4, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsOlderVersion(c.A, c.B, c.Level), c.Older) << c.A << " < " << c.B;
}

TEST(WebUpdate, LinesEndWithCrLfOrEither) {
  struct Case {
    QByteArray Text;
    QStringList Lines;
  };
  const Case cases[] = {
      {"6.4.1.0\r\nnotes\r\n", {"6.4.1.0", "notes"}},
      {"6.4.1.0\nnotes\n", {"6.4.1.0", "notes"}},
      {"6.4.1.0\rnotes", {"6.4.1.0", "notes"}},
      {"\r\n6.4", {"", "6.4"}},
      {"\n\n", {"", ""}},
      {"6.\t4\x01.1", {"6.4.1"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(UpdateFileLines(c.Text), c.Lines) << c.Text.constData();
}

TEST(WebUpdate, HashFileAddress) {
  EXPECT_EQ(ReplaceUrlExtension("https://h/d/cv-setup-1.tar.gz", "sha256"),
            "https://h/d/cv-setup-1.tar.sha256");
  EXPECT_EQ(ReplaceUrlExtension("https://h/d/setup", "md5"), "https://h/d/setup.md5");
  EXPECT_EQ(ReplaceUrlExtension("https://h.example/d/setup", "md5"),
            "https://h.example/d/setup.md5");
}
