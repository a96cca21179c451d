/*
 * Checks the conversions between numbers and texts in both directions: sizes with units, floats,
 * padded and grouped integers, radix texts, and engineering and prefix notation. Most tests walk a
 * table of inputs with the expected texts or values. The decimal separator comes either from an
 * argument or from the locale, which LocaleSeparators fixes for a scope so that the machine's
 * settings do not matter. Parsers return a bool and set their output to 0 on failure, so the tests
 * fill it with another value first.
 */
#include "ExtSysUtils.h"
#include "LocaleSeparators.h"
#include "NumberUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Factors of the binary units. The decimal units kB, MB and GB in the tables are powers of 1000.
constexpr qint64 KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
}  // namespace

TEST(NumberUtils, SizeToStr) {
  LocaleSeparators dot(".", ",");
  // Decimals shrink as the value grows: 1.00, 15.5, 151. Trimming drops them only near a whole
  // number, so 1.50 keeps its zero. GiB is the largest unit, so 5 TiB shows as 5120.00 GiB, with
  // both decimals.
  const struct {
    qint64 size;
    bool decimal, trim;
    const char *want;
  } cases[] = {
      {0, false, false, "0 B"},
      {1023, false, false, "1023 B"},
      {999, true, false, "999 B"},
      {1024, false, false, "1.00 KiB"},
      {1024, false, true, "1 KiB"},
      {1536, false, true, "1.50 KiB"},
      {1000, true, false, "1.00 kB"},
      {15 * KiB + 512, false, false, "15.5 KiB"},
      {150 * KiB + 512, false, false, "151 KiB"},  // 150.5: no decimals from 100 on
      {10 * KiB + 50, false, true, "10 KiB"},      // 10.05 lies within 0.1 of 10
      {1152, false, false, "1.13 KiB"},            // 1.125: ties away from zero
      {1500000, true, false, "1.50 MB"},
      {MiB * 3 / 2, false, false, "1.50 MiB"},
      {1500000000, true, false, "1.50 GB"},
      {1500000000, true, true, "1.50 GB"},
      {2000000000, true, true, "2 GB"},
      {5 * TiB, false, false, "5120.00 GiB"},
      {1023 * MiB, false, false, "1023 MiB"},
      {1023 * MiB + 700 * KiB, false, false, "1024 MiB"},  // rounds, stays in MiB
  };
  for (const auto &c : cases) EXPECT_EQ(SizeToStr(c.size, c.decimal, c.trim), c.want) << c.size;
  // An explicit separator wins over the locale, which still has the dot here.
  EXPECT_EQ(SizeToStr(1536, false, false, u','), "1,50 KiB");
  // Nested in the scope of dot: comma is destroyed first and brings the dot back, then dot
  // restores the locale found at the start.
  LocaleSeparators comma(",", ".");
  EXPECT_EQ(SizeToStr(1536, false), "1,50 KiB");
}

TEST(NumberUtils, TryStrToSize) {
  LocaleSeparators dot(".", ",");
  // A unit without i counts in thousands, with i in 1024s: 1.5 kB is 1500, 1.5 KiB is 1536. Upper
  // and lower case are both taken, and the B may be missing. 10000000 T would be 10 to the 19th,
  // more than the 9.2 times 10 to the 18th that a qint64 holds.
  const struct {
    const char *in;
    bool ok;
    qint64 want;
  } cases[] = {
      {"1.5 kB", true, 1500},
      {"1.5 KiB", true, 1536},
      {"1.5 GB", true, 1500000000},
      {"300 KiB", true, 300 * KiB},
      {"42", true, 42},
      {" 42 B ", true, 42},
      {"2T", true, 2000000000000},
      {"1 TiB", true, TiB},
      {"10m", true, 10000000},
      {"1 234 K", true, 1000},  // only the text before the first blank
      {"2.5", true, 2},         // ties to even
      {"3.5", true, 4},
      {"", true, 0},
      {"  ", true, 0},
      {"1.5 X", false, 0},
      {"B", false, 0},
      {"iB", false, 0},
      {"KB", false, 0},
      {"5.", false, 0},     // ends below "0"
      {"1,5 K", false, 0},  // not the decimal separator
      {"abc", false, 0},
      {"10000000 T", false, 0},  // beyond 64 bits
      {"8 EB", false, 0},
  };
  for (const auto &c : cases) {
    // Starts at a value no case expects, so a call that leaves size untouched fails.
    qint64 size = -1;
    EXPECT_EQ(TryStrToSize(c.in, size), c.ok) << c.in;
    EXPECT_EQ(size, c.want) << c.in;
  }
  qint64 size = 0;
  EXPECT_TRUE(TryStrToSize("1,5 MiB", size, u','));
  EXPECT_EQ(size, MiB * 3 / 2);
  LocaleSeparators comma(",", ".");
  // Without a separator argument the locale decides, now the comma.
  EXPECT_TRUE(TryStrToSize("2,5 kB", size));
  EXPECT_EQ(size, 2500);
}

TEST(NumberUtils, TryStrToFloat) {
  double x = 7;
  EXPECT_TRUE(TryStrToFloat(" -1.25 ", x, u'.'));
  EXPECT_EQ(x, -1.25);
  EXPECT_TRUE(TryStrToFloat("3E6", x, u'.'));
  EXPECT_EQ(x, 3e6);
  EXPECT_TRUE(TryStrToFloat(".5", x, u'.'));
  EXPECT_EQ(x, 0.5);
  EXPECT_TRUE(TryStrToFloat("2,5", x, u','));
  EXPECT_EQ(x, 2.5);
  // The accepted form is narrow: one decimal separator, the one passed in, no grouping, no hex, no
  // names such as inf, and no value beyond the range of a double.
  for (const char *bad : {"", "-", "1.2.3", "1,5", "1e", "1 000", "inf", "nan", "1e999", "0x10"}) {
    x = 7;
    EXPECT_FALSE(TryStrToFloat(bad, x, u'.')) << bad;
    EXPECT_EQ(x, 0) << bad;
  }
}

TEST(NumberUtils, IntegerTexts) {
  LocaleSeparators dot(".", ",");
  EXPECT_EQ(IntToStrWidth(42, 0), "42");
  EXPECT_EQ(IntToStrWidth(42, 2), "42");
  EXPECT_EQ(IntToStrWidth(7, 3), "  7");
  // A negative width also groups the thousands: 1,234,567 has 9 characters and gets one blank to
  // reach 10. A text longer than the width is not cut.
  EXPECT_EQ(IntToStrWidth(1234567, -10), " 1,234,567");
  EXPECT_EQ(IntToStrWidth(-123456, -1), "-123,456");
  EXPECT_EQ(IntToStrZero(7, 3), "007");
  // The sign does not count towards the digits, so -7 gets three of them behind the minus.
  EXPECT_EQ(IntToStrZero(-7, 3), "-007");
  EXPECT_EQ(IntToStrZero(1234, 2), "1234");
  EXPECT_EQ(IntToHexGrouped(0xABCDEF, 8, 4), "00AB CDEF");
  EXPECT_EQ(IntToHexGrouped(0xFFFFFFFFu, 0, 0), "FFFFFFFF");
  EXPECT_EQ(IntToHexGrouped(0x1F, 1, 2), "1F");
  // 511 is 777 in octal. It is filled up to six digits before grouping, so the added zeros form a
  // group of their own.
  EXPECT_EQ(IntToOctGrouped(511, 6, 3), "000 777");
  EXPECT_EQ(IntToBinGrouped(10, 8, 4), "0000 1010");
  EXPECT_EQ(IntToDecGrouped(1234567, 0, 3, false), "1 234 567");
  // The last argument chooses the filling: zeros, which are grouped like digits, or blanks.
  EXPECT_EQ(IntToDecGrouped(42, 6, 3, true), "000 042");
  EXPECT_EQ(IntToDecGrouped(-123456, 0, 3, false), "-123 456");  // no blank behind the sign
  EXPECT_EQ(IntToDecGrouped(5, 4, 3, false), "   5");
  EXPECT_EQ(PadLeftChar("7", u'0', 3), "007");
  EXPECT_EQ(PadLeftChar("1234", u'0', 3), "1234");
  EXPECT_EQ(GroupFromRight("1234567", 3, u' '), "1 234 567");
  EXPECT_EQ(GroupFromRight("123", 3, u' '), "123");
  // A group size of 0 means no grouping.
  EXPECT_EQ(GroupFromRight("1234", 0, u' '), "1234");
  // Only the low 16 bits survive, so the 5 in the upper half is lost; a one-byte variable is
  // widened.
  const uint32_t flags = 0x00051234;
  EXPECT_EQ(UntypedToWord(flags), 0x1234);
  const uint8_t one = 0xAB;
  EXPECT_EQ(UntypedToWord(one), 0xAB);
}

TEST(NumberUtils, RadixConversions) {
  // Each radix has its own optional prefix: $ for hex, % for octal, ! for binary. A minus stands
  // before the prefix, and blanks between digits are skipped. Sixteen F digits fill all 64 bits
  // and are read as the signed value -1.
  const struct {
    bool (*fn)(const QString &, qint64 &);
    const char *in;
    bool ok;
    qint64 want;
  } cases[] = {
      {TryHexStrToInt64, "-ff", true, -255},
      {TryHexStrToInt64, "$1A 2B", true, 6699},
      {TryHexStrToInt64, "1a2b", true, 6699},
      {TryHexStrToInt64, "FFFFFFFFFFFFFFFF", true, -1},
      {TryHexStrToInt64, "0x1F", false, 0},
      {TryHexStrToInt64, "", false, 0},
      {TryHexStrToInt64, "-", false, 0},
      {TryHexStrToInt64, "12G", false, 0},
      {TryOctStrToInt64, "%777", true, 511},
      {TryOctStrToInt64, "-17", true, -15},
      {TryOctStrToInt64, "%7 7", true, 63},
      {TryOctStrToInt64, "%", true, 0},  // nothing behind the prefix
      {TryOctStrToInt64, "8", false, 0},
      {TryOctStrToInt64, "", false, 0},
      {TryBinStrToInt64, "!1010", true, 10},
      {TryBinStrToInt64, "-!11", true, -3},
      {TryBinStrToInt64, "102", false, 0},
  };
  for (const auto &c : cases) {
    qint64 n = 99;
    EXPECT_EQ(c.fn(c.in, n), c.ok) << c.in;
    EXPECT_EQ(n, c.want) << c.in;
  }
  // 65 binary digits: the highest shifts out.
  qint64 n = 0;
  EXPECT_TRUE(TryBinStrToInt64("11" + QString(63, u'0'), n));
  // What remains is bit 63 alone, the lowest qint64, and the call still reports success.
  EXPECT_EQ(n, qint64(quint64(1) << 63));
}

TEST(NumberUtils, RaisingFormsCarryTheMessage) {
  EXPECT_EQ(HexStrToInt64("ff"), 255);
  EXPECT_EQ(OctStrToInt64("%10"), 8);
  EXPECT_EQ(BinStrToInt64("!11"), 3);
  const struct {
    qint64 (*fn)(const QString &);
    const char *in, *message;
  } cases[] = {
      {HexStrToInt64, "xyz", "xyz is not a valid hex value"},
      {OctStrToInt64, "9", "9 is not a valid octal value"},
      {BinStrToInt64, "2", "2 is not a valid binary value"},
  };
  for (const auto &c : cases) {
    try {
      c.fn(c.in);
      // Reached only if nothing was thrown; without it such a case would pass unnoticed.
      ADD_FAILURE() << "no exception for " << c.in;
    } catch (const EConvertError &e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(NumberUtils, EngineeringTexts) {
  // The digits are significant digits and the exponent is a multiple of 3: 12e-6 with 4 gives
  // 12.00E-6. Digits before the decimal separator are kept as places even when rounded away, so
  // 123.4 with 2 gives 120.
  const struct {
    double x;
    int digits;
    const char *want;
  } eng[] = {
      {1500, 3, "1.50E3"},
      {12e-6, 4, "12.00E-6"},
      {3.14159265, 4, "3.142"},
      {0.1, 3, "0.100"},
      {999, 3, "0.999E3"},
      {-4700, 3, "-4.70E3"},
      {123.4, 2, "120"},
      {2.5e-15, 3, "2.50E-15"},
      {4.7e12, 2, "4.7E12"},
      {0, 3, "0.000"},
      {1500, 0, "1.5E3"},  // 4 digits, trailing zeros removed
      {2000, 0, "2E3"},
      {2.5, 1, "2"},  // ties to even
      {3.5, 1, "4"},
      {99.996, 4, "100.0"},  // rounds up into the next decade
      {0.0999, 3, "0.100"},
      {0.0999, 4, "0.0999"},  // a leading zero decimal
      {0.996, 2, "1.0"},
      {1e20, 4, "100000000000000000000"},
  };
  for (const auto &c : eng)
    EXPECT_EQ(FloatToEngStr(c.x, c.digits, u'.'), c.want) << c.x << " " << c.digits;
  EXPECT_EQ(FloatToEngStr(1500, 3, u','), "1,50E3");

  // The third argument stands between number and prefix, and is left out when there is no prefix,
  // as in 3.14. The step to the next smaller prefix lies at a tenth: 1e-4 is 0.100 m, while 9.9e-5
  // is 99.0 µ. A value that rounds to zero loses its minus.
  const struct {
    double x;
    int digits;
    const char *want;
  } prefix[] = {
      {4700, 3, "4.70 k"},  {3.14159, 3, "3.14"}, {1e-4, 3, "0.100 m"}, {9.9e-5, 3, "99.0 µ"},
      {2.2e-9, 2, "2.2 n"}, {47e-12, 2, "47 p"},  {1e-15, 2, "1.0 f"},  {5e6, 2, "5.0 M"},
      {3.3e9, 2, "3.3 G"},  {1e12, 3, "1.00 T"},  {1234.5, 1, "1234"},  {-0.4, 1, "0"},
  };
  for (const auto &c : prefix)
    EXPECT_EQ(FloatToPrefixStr(c.x, c.digits, " ", u'.'), QString::fromUtf8(c.want))
        << c.x << " " << c.digits;
  EXPECT_EQ(FloatToPrefixStr(4700, 3, "", u'.'), "4.70k");
}

TEST(NumberUtils, TryPrefixStrToFloat) {
  // Case matters: M is a million, m a thousandth. A prefix needs a number before it, so k alone
  // fails.
  const struct {
    const char *in;
    bool ok;
    double want;
  } cases[] = {
      {"4.7 k", true, 4700},  {"100µ", true, 1e-4}, {"3 x", false, 0},   {"", true, 0},
      {"2.2n", true, 2.2e-9}, {"1 M", true, 1e6},   {"1 m", true, 1e-3}, {"12", true, 12},
      {"-5 G", true, -5e9},   {"k", false, 0},      {"1..2", false, 0},  {"7 T", true, 7e12},
  };
  for (const auto &c : cases) {
    double x = 99;
    EXPECT_EQ(TryPrefixStrToFloat(QString::fromUtf8(c.in), x, u'.'), c.ok) << c.in;
    // Scaling by a power of ten can round the last bits, so the comparison allows a few units
    // there.
    EXPECT_DOUBLE_EQ(x, c.want) << c.in;
  }
  // Round trip through the prefix form.
  for (double v : {4.7e3, 1.5e-6, 22e-12, 3.3e9}) {
    double back = 0;
    ASSERT_TRUE(TryPrefixStrToFloat(FloatToPrefixStr(v, 4, " ", u'.'), back, u'.'));
    // The tolerance is relative because the values range from 22e-12 to 3.3e9.
    EXPECT_NEAR(back, v, v * 1e-3);
  }
}
