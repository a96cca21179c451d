/*
 * Checks single-byte ANSI and OEM text against QString in both directions, and the UTF-8 test that
 * decides how bytes are decoded.
 */
#include "CodePages.h"

#include <gtest/gtest.h>

TEST(CodePages, Windows1252RoundTripsEveryDefinedByte) {
  // Bytes that Windows-1252 leaves unassigned, such as 0x81, must also become one character and
  // return unchanged.
  for (int b = 0; b < 256; ++b) {
    const QByteArray one(1, char(b));
    const QString s = AnsiToString(one);
    ASSERT_EQ(s.size(), 1);
    bool lossless = false;
    EXPECT_EQ(StringToAnsi(s, &lossless), one) << b;
    EXPECT_TRUE(lossless) << b;
  }
  EXPECT_EQ(AnsiToString("\x80\x9f\xe4"), QString::fromUtf8("€Ÿä"));
}

TEST(CodePages, Cp437TableAndUnmappable) {
  EXPECT_EQ(OemToString("\x81\x84\x94\xe1\xff"), QString::fromUtf8("üäöß\u00a0"));
  for (int b = 0; b < 256; ++b) {
    const QByteArray one(1, char(b));
    EXPECT_EQ(StringToOem(OemToString(one)), one) << b;
  }
  // Starts as true, so the later false can only come from the call, which puts "?" for the euro
  // sign.
  bool lossless = true;
  EXPECT_EQ(StringToOem(QString::fromUtf8("a€b"), &lossless), QByteArray("a?b"));
  EXPECT_FALSE(lossless);
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("ж"), &lossless), QByteArray("?"));
  EXPECT_FALSE(lossless);
}

TEST(CodePages, Utf8OrAnsi) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xc3\xa4"));
  EXPECT_FALSE(IsValidUtf8("\xe4"));
  EXPECT_EQ(DecodeUtf8OrAnsi("\xc3\xa4"), QString::fromUtf8("ä"));
  // A lone 0xE4 lacks its continuation bytes, so it is read as ANSI.
  EXPECT_EQ(DecodeUtf8OrAnsi("\xe4"), QString::fromUtf8("ä"));
}

TEST(CodePages, Utf8ValidatorRejectsMalformedForms) {
  // In order: overlong, surrogate, above U+10FFFF, cut short, stray continuation.
  for (const char *bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x98\x80"));
}
