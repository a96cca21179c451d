/*
 * Compares the error-code helpers, the slash conversion and the printf-like SafeFormat with
 * literal texts. The larger formatting tests walk tables of format, arguments and wanted result,
 * and print the format of a row that fails. Separators are passed in explicitly there, so the rows
 * don't depend on the machine's locale. The last two tests work on shared state instead: the
 * default separators, and the language with its catalog folder.
 */
#include "ExtSysUtils.h"
#include "SysError.h"
#include "TestEnv.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <limits>

namespace {

const TFormatSettings kDot{".", ","};
const TFormatSettings kComma{",", "."};

// Fixes the separators to kDot unless a test names others, so no result hangs on the default
// locale settings.
QString F(const QString &fmt, std::initializer_list<FormatArg> args,
          const TFormatSettings &s = kDot) {
  return SafeFormat(fmt, args, s);
}

// On an error SafeFormat hands back the prefix and the whole unformatted format. The prefix is the
// English one, so this only matches while no translation is active.
QString Broken(const QString &fmt) { return QStringLiteral("Format error: ") + fmt; }

}  // namespace

TEST(ExtSysUtils, ErrorCodesCompareTheirLowWord) {
  EXPECT_TRUE(ErrorCodeOk(0));
  // The low 16 bits are zero, so this counts as success although the top bit is set.
  EXPECT_TRUE(ErrorCodeOk(0x80070000u));  // facility bits only
  EXPECT_FALSE(ErrorCodeOk(2));
  EXPECT_TRUE(ErrorCodeFailed(0x80070002u));
  // A nonzero value is no failure by itself: 0x00030000 has the low word 0.
  EXPECT_FALSE(ErrorCodeFailed(0x00030000u));
  // 0x80070002 and plain 2 share the low word 2, so callers can test either form against the same
  // Windows code.
  EXPECT_TRUE(ErrorCodeIs(0x80070002u, 2));
  EXPECT_TRUE(ErrorCodeIs(2, 2));
  EXPECT_FALSE(ErrorCodeIs(0x80070003u, 2));
}

TEST(ExtSysUtils, SystemErrorMessageAddsTheCodeInHex) {
  EXPECT_EQ(SystemErrorMessage(2), "The system cannot find the file specified (0x00000002)");
  EXPECT_EQ(SystemErrorMessage(0x80070002u),
            "The system cannot find the file specified (0x80070002)");
  // The wording is taken from WindowsErrorText, so only the suffix is fixed here: 112 is 0x70,
  // padded to eight digits.
  EXPECT_EQ(SystemErrorMessage(112), WindowsErrorText(112) + " (0x00000070)");
  // A code without a message of its own falls back to its number alone, with no second copy in
  // parentheses.
  EXPECT_EQ(SystemErrorMessage(0x20001234u), "Error code = 0x20001234");
  EXPECT_EQ(SystemErrorMessage(0xDEADBEEFu), "Error code = 0xDEADBEEF");
  // No text ends in a period or line break before the code.
  for (uint32_t code : {1u, 2u, 3u, 5u, 32u, 80u, 87u, 112u, 145u, 206u, 1117u, 1921u}) {
    const QString text = SystemErrorMessage(code);
    const qsizetype paren = text.lastIndexOf(" (0x");
    // Guards the index below: a missing suffix gives -1 and an empty text gives 0, and both would
    // read before the start of the string.
    ASSERT_GT(paren, 0) << code;
    EXPECT_NE(text[paren - 1], u'.') << text.toStdString();
  }
}

TEST(ExtSysUtils, Slashes) {
  // Each function converts in one direction only and leaves separators that already have the
  // wanted form, so mixed paths come out uniform.
  EXPECT_EQ(BackslashesToSlashes("a\\b\\c"), "a/b/c");
  EXPECT_EQ(BackslashesToSlashes("a/b\\c"), "a/b/c");
  EXPECT_EQ(SlashesToBackslashes("a/b\\c/"), "a\\b\\c\\");
}

TEST(SafeFormat, IntegersAndTexts) {
  // A number before a colon is an argument index, without the colon it is a width: "%1:s" takes
  // argument 1, while "%1x" prints the next argument at least one character wide, so 15 gives "F".
  // An index also sets where counting goes on: in "%0:s-%s-%0:s" the middle "%s" takes argument 1.
  // Hex digits are upper case for both "%x" and "%X".
  const struct {
    const char *fmt;
    QList<FormatArg> args;
    const char *want;
  } cases[] = {
      {"%d files", {42}, "42 files"},
      {"%d", {-7}, "-7"},
      {"%u", {3000000000u}, "3000000000"},
      {"%u", {-1}, "4294967295"},  // a 32-bit int, unsigned
      {"%u", {qint64(-1)}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%X", {0xabcu}, "ABC"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
      {"%.8x", {2}, "00000002"},
      {"(0x%.8x)", {0x80070002u}, "(0x80070002)"},
      {"%.3d", {5}, "005"},
      {"%.3d", {-5}, "-005"},
      {"%.0d", {0}, "0"},
      {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
      {"App%2.2u", {7}, "App07"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%05d]", {42}, "[   42]"},  // a leading 0 is part of the width
      {"[%*d]", {4, 7}, "[   7]"},
      {"[%-*s]", {3, "a"}, "[a  ]"},
      {"[%.*s]", {2, "abcdef"}, "[ab]"},
      {"%s", {QStringLiteral("Grün")}, "Grün"},
      {"%s", {'c'}, "c"},
      {"%s|%s", {u'ä', "ö"}, "ä|ö"},
      {"[%8.3s]", {"abcdef"}, "[     abc]"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%0:s-%s-%0:s", {"x", "y"}, "x-y-x"},  // an index moves the next argument too
      {"%1x %s", {15, "F"}, "F F"},
      {"%2x %s", {16, "ten"}, "10 ten"},
      {"100%% of %d", {5}, "100% of 5"},
      {"%D %S %U", {1, "s", 2u}, "1 s 2"},
      {"no placeholders", {}, "no placeholders"},
      {"spare", {1, 2}, "spare"},  // unused arguments are fine
      {"", {}, ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SafeFormat(QString::fromUtf8(c.fmt), c.args, kDot), QString::fromUtf8(c.want))
        << c.fmt;
  }
  // "%2:d" then "%d" runs out of arguments.
  EXPECT_EQ(F("%2:d %d", {0, 0, 2}), Broken("%2:d %d"));
}

TEST(SafeFormat, FloatingPointUsesTheGivenSeparators) {
  const struct {
    const char *fmt;
    double x;
    // A reference is enough, because the rows name the two constants above, which outlive the
    // table.
    const TFormatSettings &s;
    const char *want;
  } cases[] = {
      {"%f", 1.5, kDot, "1.50"},
      {"%.1f", 1.25, kDot, "1.3"},  // exact tie: away from zero
      {"%.1f", -1.25, kDot, "-1.3"},
      {"%.2f", 1.005, kDot, "1.00"},  // 1.00499999... in binary
      {"%.0f", 2.5, kDot, "3"},
      {"%.0f", 0.4, kDot, "0"},
      {"%.2f", -0.001, kDot, "0.00"},  // no sign on a zero
      {"%.3f", 0.0005, kDot, "0.001"},
      {"%.2f", 999.999, kDot, "1000.00"},
      {"%.2f", 1.5, kComma, "1,50"},
      {"%.0n", 12345.0, kComma, "12.345"},
      {"%n", 1234567.891, kDot, "1,234,567.89"},
      {"%.1n", -1234.0, kDot, "-1,234.0"},
      {"%.0n", 999.0, kDot, "999"},
      {"%10.2f", 3.14159, kDot, "      3.14"},
      {"%-8.1f|", 2.0, kDot, "2.0     |"},
      {"%e", 1234.5, kDot, "1.23450000000000E+003"},
      {"%.3e", -0.00012345, kDot, "-1.23E-004"},
      {"%.3e", 0.0, kDot, "0.00E+000"},
      {"%g", 1234.5, kDot, "1234.5"},
      {"%g", 0.1, kDot, "0.1"},
      {"%g", 100.0, kDot, "100"},
      {"%g", 0.00001, kDot, "0.00001"},
      {"%g", 0.000001, kDot, "1E-006"},
      {"%g", 1e20, kDot, "1E020"},
      {"%.3g", 1234.5, kDot, "1.23E003"},
      {"%g", 0.0, kDot, "0"},
      {"%g", 2.5, kComma, "2,5"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SafeFormat(QString::fromUtf8(c.fmt), {c.x}, c.s), QString::fromUtf8(c.want))
        << c.fmt << " " << c.x;
  // NaN and infinity have no digits to round or group, so they come out as words; infinity keeps
  // its sign.
  EXPECT_EQ(F("%f", {std::nan("")}), "NAN");
  EXPECT_EQ(F("%f", {-HUGE_VAL}), "-INF");
  // An integer is taken as its value by the floating-point types.
  EXPECT_EQ(F("%.1f", {3}), "3.0");
  // The integer is converted first and then grouped like any floating-point value.
  EXPECT_EQ(F("%.0n", {qint64(1234567)}), "1,234,567");
}

// Arguments are not converted between kinds: "1.5" as text is refused by "%f", and 2.0 by "%x"
// although it is a whole number. One bad placeholder spoils the entire result, so "%s and %s" with
// a single argument doesn't keep the first replacement.
TEST(SafeFormat, NeverThrowsAndReturnsTheFormatOnError) {
  const struct {
    const char *fmt;
    QList<FormatArg> args;
  } cases[] = {
      {"%d files", {"text"}},  // text for a number
      {"%d", {1.5}},           // floating point for an integer
      {"%x", {2.0}},
      {"%s", {5}},             // a number for a text
      {"%s and %s", {"one"}},  // missing argument
      {"%d", {}},
      {"50%", {}},        // a lone percent sign at the end
      {"%5", {1}},        // no type
      {"%q", {1}},        // unknown type
      {"%*d", {"w", 1}},  // width from a text
      {"%3:s", {"a"}},    // index beyond the arguments
      {"%f", {"1.5"}},
  };
  for (const auto &c : cases) {
    const QString fmt = QString::fromUtf8(c.fmt);
    EXPECT_EQ(SafeFormat(fmt, c.args, kDot), Broken(fmt)) << c.fmt;
  }
  // Absurd widths are bounded, not allocated.
  EXPECT_LE(F("%999999999999d", {1}).size(), 5000);
  // Only the size is checked, so a clipped number and an error text would both pass. Twelve digits
  // also exceed a 32-bit integer, which covers overflow while the precision is parsed.
  EXPECT_LE(F("%.999999999999d", {1}).size(), 5000);
}

TEST(SafeFormat, ArgumentListsAndLocaleDefaults) {
  QList<FormatArg> args;
  args << 3 << QStringLiteral("dir");
  // Without a third argument the shared locale settings apply. This format has no separators, so
  // the result is the same under any locale.
  EXPECT_EQ(SafeFormat("%d files in %s", args), "3 files in dir");
  // Taken before the change, because the settings are shared with other tests in the process.
  const TFormatSettings saved = LocaleFormatSettings();
  SetLocaleFormatSettings(kComma);
  // 2.25 is an exact tie in binary and rounds away from zero to 2,3; the points in 1.000.000 show
  // that the thousands separator comes from the new settings too.
  EXPECT_EQ(SafeFormat("%.1f|%.0n", {2.25, 1e6}), "2,3|1.000.000");
  SetLocaleFormatSettings(saved);
  EXPECT_EQ(LocaleFormatSettings().DecimalSeparator, saved.DecimalSeparator);
}

// The catalog translates "%d files" with "%s Dateien" on purpose, so the integer 5 meets a
// placeholder for text.
TEST(SafeFormat, BrokenTranslationFallsBackToTheTranslatedFormat) {
  const QString base = TestEnv::makeTempDir("locale");
  const QString dir = base + "/locale/de/LC_MESSAGES";
  QDir().mkpath(dir);
  TestEnv::writeFile(dir + "/default.po",
                     "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                     "msgid \"%d files\"\nmsgstr \"%s Dateien\"\n\n"
                     "msgid \"Format error: \"\nmsgstr \"Formatfehler: \"\n\n"
                     "msgid \"Error code\"\nmsgstr \"Fehlercode\"\n");
  // msgfmt compiles the text catalog into the binary .mo form that gettext reads, so it has to run
  // before the language is chosen.
  const auto r = TestEnv::run("msgfmt", {"-o", dir + "/default.mo", dir + "/default.po"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  SetLocaleBaseDir(base);
  UseLanguage("de");
  // The caller sees the translated format behind a translated prefix; the formatter knows nothing
  // of the English text it came from.
  EXPECT_EQ(SafeFormat(_("%d files"), {5}), "Formatfehler: %s Dateien");
  EXPECT_EQ(SystemErrorMessage(0x20001234u), "Fehlercode = 0x20001234");
  // Leaves the German catalog again: the same lookup now yields "%d files", which fits the
  // integer.
  UseLanguage("en");
  EXPECT_EQ(SafeFormat(_("%d files"), {5}), "5 files");
}
