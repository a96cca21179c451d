#include "NativeNames.h"

#include "CodePages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

// Every byte string comes back as it was, text or not: names read from the
// system go back to it unchanged.
TEST(NativeNames, EveryByteStringRoundTrips) {
  for (const QByteArray &bytes :
       {QByteArray("plain.txt"), QByteArray("caf\xe9.txt"), QByteArray("\xff"),
        QByteArray("bad\xc3(.txt"), QByteArray("\xc0\xaf"), QByteArray("\xed\xa0\x80"),
        QByteArray("\xf4\x90\x80\x80"), QByteArray("\xe2\x82"), QByteArray("\x80\x80\xbf"),
        QByteArray("gr\xc3\xbc\xc3\x9f"
                   "e \xf0\x9f\x98\x80")})
    EXPECT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
  QRandomGenerator random(76);
  for (int i = 0; i < 2000; ++i) {
    QByteArray bytes(int(random.bounded(1, 12)), '\0');
    for (char &c : bytes) c = char(random.bounded(1, 256));
    ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
  }
}

// Text is read as text: a valid UTF-8 name is the same string Qt makes of
// it, and two different byte strings never become the same name.
TEST(NativeNames, TextStaysTextAndNamesStayApart) {
  const QByteArray text(
      "gr\xc3\xbc\xc3\x9f"
      "e \xf0\x9f\x98\x80.txt");
  EXPECT_EQ(DecodeFileName(text), QString::fromUtf8(text));
  EXPECT_FALSE(HasUndecodedBytes(DecodeFileName(text)));
  EXPECT_EQ(EncodeFileName(QString::fromUtf8(text)), text);
  // Latin-1 "é" and the UTF-8 "é" are two files.
  EXPECT_NE(DecodeFileName("caf\xe9"), DecodeFileName("caf\xc3\xa9"));
  EXPECT_TRUE(HasUndecodedBytes(DecodeFileName("caf\xe9")));
  EXPECT_TRUE(IsValidUtf8(EncodeFileName(DecodeFileName("caf\xc3\xa9"))));
}

TEST(NativeNames, ReadableFormShowsTheBytes) {
  EXPECT_EQ(ReadableFileName(DecodeFileName("caf\xe9.txt")), QStringLiteral("caf\\xE9.txt"));
  EXPECT_EQ(ReadableFileName(DecodeFileName("\xff")), QStringLiteral("\\xFF"));
  EXPECT_EQ(ReadableFileName(DecodeFileName("ok \xc3\xa9")), QString::fromUtf8("ok \xc3\xa9"));
}

// A path taken as clean is its own cleaned absolute form (callers key
// records and name files by it without cleaning it again); the forms
// cleaning would change are never taken as clean.
TEST(NativeNames, APathTakenAsCleanIsItsOwnCleanForm) {
  struct Case {
    const char *Path;
    bool Clean;
  };
  const Case cases[] = {
      {"/a/b.txt", true}, {"/", false},       {"/a/", false},        {"/a//b", false},
      {"/a/./b", false},  {"/a/../b", false}, {"/a/..", false},      {"/a/.", false},
      {"a/b", false},     {"", false},        {"/a/.hidden", false}, {"/a b/c\xc3\xa9", true},
      {"/a.b/c.", true},
  };
  for (const Case &c : cases) {
    const QString path = QString::fromUtf8(c.Path);
    EXPECT_EQ(IsCleanAbsolute(path), c.Clean) << c.Path;
    if (IsCleanAbsolute(path)) {
      EXPECT_EQ(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), path);
    }
  }
}
