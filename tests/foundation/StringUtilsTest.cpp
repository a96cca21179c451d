/*
 * Calls free string helpers with literal input and compares the results, from searching, escaping
 * and number parsing to tokens, quoting, option names and sorting. Text positions are counted from
 * 1, and 0 stands for "nothing found". The token cutters shorten the string they are given, so the
 * expectations after such a call depend on the calls before it and cannot be reordered. Where
 * decimal and grouping marks matter, a LocaleSeparators object is built before the calls.
 */
#include "ExtSysUtils.h"
#include "LocaleSeparators.h"
#include "StringUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(StringUtils, SearchIgnoringCase) {
  EXPECT_EQ(TextPos("b", "aBc"), 2);
  // The search folds letters beyond a to z as well: "grün" starts behind "das ", which is position
  // 5.
  EXPECT_EQ(TextPos("GRÜN", "das grün"), 5);
  EXPECT_EQ(TextPos("x", "abc"), 0);
  EXPECT_EQ(TextPos("", "abc"), 0);
  // The search starts at position 2 but the result is still counted from the beginning of the
  // text, so the second "a" is 3 and not 2. A start of 0 finds nothing, although "a" stands at
  // position 1.
  EXPECT_EQ(TextPosFrom("a", "abab", 2), 3);
  EXPECT_EQ(TextPosFrom("a", "abab", 4), 0);
  EXPECT_EQ(TextPosFrom("a", "abab", 0), 0);
  // A character whose full upper case is longer (ß) keeps positions right.
  EXPECT_EQ(TextPos("x", QString::fromUtf8("ßßx")), 3);
  EXPECT_TRUE(ContainsAnyChar("Path*", {u'?', u'*'}));
  // The set is compared without regard to case, unlike the set given to RemoveChars, where "A"
  // survives {a}.
  EXPECT_TRUE(ContainsAnyChar("ABC", {u'b'}));
  EXPECT_FALSE(ContainsAnyChar("ABC", {}));
  EXPECT_FALSE(ContainsAnyChar("", {u'a'}));
}

TEST(StringUtils, CountSubStrSkipsTheFirstPositionAndCountsOverlaps) {
  // The "/" at position 1 is not counted, which leaves the one at position 3.
  EXPECT_EQ(CountSubStr("/", "/a/b"), 1);
  // Matches begin at positions 2, 3 and 4 and share characters. The leading "b" keeps the first of
  // them off the skipped position.
  EXPECT_EQ(CountSubStr("aa", "baaaa"), 3);
  EXPECT_EQ(CountSubStr("a", "a"), 0);
  EXPECT_EQ(CountSubStr("", "abc"), 0);
  EXPECT_EQ(CountSubStr("x", ""), 0);
}

TEST(StringUtils, DigitsAndPositions) {
  EXPECT_TRUE(IsDigitChar(u'0'));
  EXPECT_FALSE(IsDigitChar(QChar(0x0663)));  // Arabic-Indic digit
  EXPECT_EQ(FirstNonDigitPos("123ab", 1), 4);
  // From position 2 on there are digits up to the end, so there is no position to report and the
  // result is 0. A start behind the end gives the same 0.
  EXPECT_EQ(FirstNonDigitPos("a123", 2), 0);
  EXPECT_EQ(FirstNonDigitPos("12", 5), 0);
  // The found character stays at the front of the result. When it is missing the result is empty,
  // not the whole text.
  EXPECT_EQ(CopyFromChar("name:value", u':'), ":value");
  EXPECT_EQ(CopyFromChar("name", u':'), "");
  EXPECT_TRUE(IsEmptyStr(""));
  EXPECT_TRUE(IsNonEmptyStr(" "));
}

TEST(StringUtils, ChangingCharacters) {
  EXPECT_EQ(ChangeCase("Grün", tcUpper), "GRÜN");
  EXPECT_EQ(ChangeCase("GRÜN", tcLower), "grün");
  EXPECT_EQ(ChangeCase("Abc", tcNone), "Abc");
  // The numbers behind the enumerators are fixed too, so reordering the enumeration fails here.
  EXPECT_EQ(int(tcNone), 0);
  EXPECT_EQ(int(tcUpper), 2);
  EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
  // Unlike ChangeCase, this leaves a first letter outside a to z as it is.
  EXPECT_EQ(CapitalizeFirst("ärger"), "ärger");
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(RemoveChars("a-b_c", {u'-', u'_'}), "abc");
  EXPECT_EQ(RemoveChars("aA", {u'a'}), "A");
  EXPECT_EQ(RemoveChar("a b c", u' '), "abc");
  EXPECT_EQ(RemoveBlanks(" 1 2 "), "12");
  // The blank behind \x1f ends the hexadecimal escape; without it the compiler would read the "c"
  // as a further digit. It also shows that a blank is not removed as a control character.
  EXPECT_EQ(RemoveControlChars("a\tb\x1f c"), "ab c");
  EXPECT_EQ(ReplaceChar("a.b.c", u'.', u'/'), "a/b/c");
  EXPECT_EQ(RemoveDots("6.4.0.1"), "6401");
  EXPECT_EQ(TrimLeftChar("00120", u'0'), "120");
  EXPECT_EQ(TrimRightChar("1.500", u'0'), "1.5");
  // CR LF counts as one break, a lone CR or LF as one too, and the break at the end leaves no
  // trailing separator.
  EXPECT_EQ(JoinLines("one\r\ntwo\rthree\n", u'|'), "one|two|three");
  EXPECT_EQ(BlankString(3), "   ");
  EXPECT_EQ(BlankString(-1), "");
  EXPECT_EQ(PadWithBlanks("ab", 4), "ab  ");
  // A text longer than the wanted width comes back whole; padding does not cut.
  EXPECT_EQ(PadWithBlanks("abcd", 2), "abcd");
  EXPECT_EQ(RepeatChar(u'=', 0), "");
  EXPECT_EQ(RepeatChar(u'=', 255).size(), 255);
  const int big = 300;
  // The cast happens before the call: 300 - 256 = 44, so 44 characters are made.
  EXPECT_EQ(RepeatChar(QChar(0x25CF), uint8_t(big)).size(), 44);
}

TEST(StringUtils, EscapeAndUnescape) {
  // An escape is "%" and the four hexadecimal digits of the character's code: ":" is 003A and "*"
  // is 002A.
  EXPECT_EQ(EscapeChars("a:b*c", ":*"), "a%003Ab%002Ac");
  EXPECT_EQ(EscapeChars("a%b", "%"), "a%0025b");
  // Characters are processed in order: a later "%" escapes the earlier escapes.
  EXPECT_EQ(EscapeChars("a:", ":%"), "a%0025003A");
  // "%00zz" lacks four hexadecimal digits and stays as written, while "%0041" behind it is still
  // decoded to "A".
  EXPECT_EQ(UnescapeChars("%00zz%0041"), "%00zzA");
  EXPECT_EQ(UnescapeChars("a%003Ab%002ac"), "a:b*c");
  EXPECT_EQ(UnescapeChars("50%"), "50%");
  EXPECT_EQ(UnescapeChars("%004"), "%004");
  const QString odd = QString::fromUtf8("ä:€|?");
  // The round trip works without "%" in the escaped set because this text holds none itself.
  EXPECT_EQ(UnescapeChars(EscapeChars(odd, QString::fromUtf8(":|?€"))), odd);
}

TEST(StringUtils, GroupDigits) {
  LocaleSeparators dot(".", ",");
  const struct {
    const char *in;
    // When true, the digits before the decimal mark stay together and the fraction alone is
    // grouped: "98765.4321" gives "98765.432 1". Integer digits are grouped from the right,
    // fraction digits from the left.
    bool fractionOnly;
    const char *want;
  } cases[] = {
      {"-1234567.1234567890", false, "-1 234 567.123 456 789 0"},
      {"-1234", true, "-1234"},
      {"1234567", false, "1 234 567"},
      {"1234", false, "1 234"},
      {"123", false, "123"},
      {"12345 kB", false, "12 345 kB"},
      {"  98765.4321 ", true, "98765.432 1"},
      {"0.5", false, "0.5"},
      {"", false, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(GroupDigits(c.in, u' ', c.fractionOnly), c.want) << c.in;
  // A null character as separator means no grouping, but the blanks around the number are still
  // trimmed.
  EXPECT_EQ(GroupDigits(" 1234 ", QChar(0), false), "1234");
  // The first argument is the decimal mark. With "," there, "1234,5678" splits into 1234 and 5678,
  // and the "." passed below is free to serve as grouping character.
  LocaleSeparators comma(",", ".");
  EXPECT_EQ(GroupDigits("1234,5678", u'.', false), "1.234,567.8");
}

TEST(StringUtils, Tokens) {
  QString s = "abc";
  // Without a separator the whole text is the token and the string ends up empty.
  EXPECT_EQ(CutNextToken(s, u';'), "abc");
  EXPECT_EQ(s, "");
  s = ";x";
  // An empty token is also what an exhausted string gives, so a caller has to look at the
  // remaining string to tell the two apart.
  EXPECT_EQ(CutNextToken(s, u';'), "");
  EXPECT_EQ(s, "x");
  s = "";
  EXPECT_EQ(CutNextToken(s, u';'), "");
  s = " a ;b";
  EXPECT_EQ(CutNextToken(s, u';'), " a ");  // no trimming
  EXPECT_EQ(FirstToken("a,b", u','), "a");
  EXPECT_EQ(FirstToken("ab", u','), "ab");
  EXPECT_EQ(FirstTokenTrimmed(" \ta ,b", u','), "a");
  EXPECT_EQ(FirstTokenToInt(" 42 ,x", u',', -1), 42);
  // "$" introduces a hexadecimal number: 1 * 16 + 15 = 31. A token that is no number, like "4x2"
  // below, gives the default.
  EXPECT_EQ(FirstTokenToInt("$1F,x", u',', -1), 31);
  EXPECT_EQ(FirstTokenToInt("4x2,x", u',', -1), -1);
}

TEST(StringUtils, CutNextInt) {
  QString s = "  12,$ff;x 7";
  bool error = false;
  EXPECT_EQ(CutNextInt(s, TCharSet(",;"), 0, error), 12);
  EXPECT_EQ(s, "$ff;x 7");
  // Either character of the set ends a number, so this call stops at ";" where the one before
  // stopped at ",".
  EXPECT_EQ(CutNextInt(s, TCharSet(",;"), 0, error), 255);
  EXPECT_FALSE(error);
  // The separators may change from call to call. With a blank, "x" is cut off, yields the default
  // -5 and sets the flag, and "7" remains.
  EXPECT_EQ(CutNextInt(s, TCharSet{' '}, -5, error), -5);  // "x"
  EXPECT_TRUE(error);
  EXPECT_EQ(s, "7");
  EXPECT_EQ(CutNextInt(s, TCharSet(","), 0, error), 7);
  EXPECT_TRUE(error);  // never cleared
  EXPECT_EQ(s, "");
  EXPECT_EQ(CutNextInt(s, u',', 99), 99);  // empty: the default, nothing else
  s = "-3,4";
  EXPECT_EQ(CutNextInt(s, u',', 0), -3);
  EXPECT_EQ(CutNextInt(s, u',', 0), 4);
  // A character above 255 whose low byte is in the set is no separator.
  s = QString("1") + QChar(0x012C) + "2,3";
  // Needed because CutNextInt sets the flag but does not clear it; the earlier failure would
  // otherwise satisfy the check below.
  error = false;
  // The low byte of 0x012C is 0x2C, the code of the comma. The token therefore reaches to the real
  // comma, is no number and gives the default.
  EXPECT_EQ(CutNextInt(s, TCharSet(","), 0, error), 0);
  EXPECT_TRUE(error);
  EXPECT_EQ(s, "3");
}

// The 64-bit and the 32-bit form: decimal values must fit the signed range,
// hexadecimal ones may fill all bits and read as the two's complement.
TEST(StringUtils, TryStrToInt64AndTryStrToInt) {
  constexpr int No = 12345;  // N stays untouched
  const struct {
    const char *in;
    qint64 want64;  // No: false
    int want32;
  } cases[] = {
      {"0", 0, 0},
      {"  -42", -42, -42},
      {"+7", 7, 7},
      {"$1F", 31, 31},
      {"-$10", -16, -16},
      {"-$1f", -31, -31},
      {"$000000000001F", 31, 31},  // leading zeros do not overflow
      {"$FFFFFFFFFFFFFFFF", -1, No},
      {"$10000000000000000", No, No},
      {"9223372036854775807", INT64_MAX, No},
      {"-9223372036854775808", INT64_MIN, No},
      {"9223372036854775808", No, No},
      {" 2147483647", INT_MAX, INT_MAX},
      {"-2147483648", INT_MIN, INT_MIN},
      {"2147483648", 2147483648LL, No},
      {"-2147483649", -2147483649LL, No},
      {"$7FFFFFFF", INT_MAX, INT_MAX},
      {"$FFFFFFFF", 0xFFFFFFFFLL, -1},
      {"$80000000", 0x80000000LL, INT_MIN},
      {"$100000000", 0x100000000LL, No},
      {"0x1F", No, No},
      {"12 ", No, No},
      {"", No, No},
      {"-", No, No},
      {"$", No, No},
      {"1e3", No, No},
  };
  // No serves as the start value and as the mark for an expected failure, so a row cannot use
  // 12345 as a genuine result. Comparing the variables after a failed call proves that they were
  // not written. "$FFFFFFFF" shows the difference in width: 4294967295 in 64 bits, -1 in 32.
  for (const auto &c : cases) {
    qint64 n64 = No;
    EXPECT_EQ(TryStrToInt64(c.in, n64), c.want64 != No) << c.in;
    EXPECT_EQ(n64, c.want64) << c.in;
    int n32 = No;
    EXPECT_EQ(TryStrToInt(c.in, n32), c.want32 != No) << c.in;
    EXPECT_EQ(n32, c.want32) << c.in;
  }
  EXPECT_EQ(HexDigitValue(u'f'), 15);
  EXPECT_EQ(HexDigitValue(u'A'), 10);
  EXPECT_EQ(HexDigitValue(u'g'), -1);
  EXPECT_EQ(HexDigitValue(QChar(0xFF10)), -1);  // a full-width digit is none
}

TEST(StringUtils, QuotedTokens) {
  QString s = "  \"a \"\"b\"\", c\" ,rest";
  // Blanks before the opening quote and between the closing quote and the separator are dropped, a
  // doubled quote becomes one, and the comma inside the quotes does not split.
  EXPECT_EQ(CutNextQuotedToken(s, u',', u'"'), "a \"b\", c");
  EXPECT_EQ(s, "rest");
  EXPECT_EQ(CutNextQuotedToken(s, u',', u'"'), "rest");
  EXPECT_EQ(s, "");
  s = "\"\",x";
  EXPECT_EQ(CutNextQuotedToken(s, u',', u'"'), "");
  EXPECT_EQ(s, "x");
  s = "\"open, no close";
  // Without a closing quote the text is not treated as quoted: the opening quote stays and the
  // comma inside does not separate, so the whole rest is one token.
  EXPECT_EQ(CutNextQuotedToken(s, u',', u'"'), "\"open, no close");
  EXPECT_EQ(s, "");
  s = "plain ,x";
  // An unquoted token keeps its trailing blank.
  EXPECT_EQ(CutNextQuotedToken(s, u',', u'"'), "plain ");

  // Starts at a value that no expectation below accepts, so the function must have written the
  // count.
  int count = -1;
  EXPECT_EQ(CommaTextToLines("a, \"b,c\",d", count), "a\r\nb,c\r\nd");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(CommaTextToLines(",a", count), "\r\na");
  EXPECT_EQ(count, 1);  // an empty first item is not counted
  EXPECT_EQ(CommaTextToLines("", count), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SeparatedToLines("'x;y';z", u';', u'\'', count), "x;y\r\nz");
  EXPECT_EQ(count, 2);
}

TEST(StringUtils, SortCommaText) {
  // Sorting ignores case, and items that differ in case alone collapse into one; here "Apple"
  // stays, the spelling that came first.
  EXPECT_EQ(SortCommaText("pear,Apple,banana,apple"), "Apple,banana,pear");
  // Items are unquoted for sorting and quoted again where needed: "b c" gets its quotes back
  // because of the blank.
  EXPECT_EQ(SortCommaText("\"b c\",a"), "a,\"b c\"");
  EXPECT_EQ(SortCommaText("x y"), "x,y");  // blanks separate unquoted items
  EXPECT_EQ(SortCommaText("\"say \"\"hi\"\"\",a"), "a,\"say \"\"hi\"\"\"");
  EXPECT_EQ(SortCommaText(""), "");
}

TEST(StringUtils, Quoting) {
  EXPECT_EQ(QuoteIfBlank("/home/u/My Files/x"), "\"/home/u/My Files/x\"");
  EXPECT_EQ(QuoteIfBlank("/home/u/x"), "/home/u/x");
  EXPECT_EQ(QuoteIfBlank(""), "");
  // A quote inside the text forces quoting even with an empty set, and it is doubled so that the
  // result can be read back.
  EXPECT_EQ(QuoteIfContains("a\"b", {}), "\"a\"\"b\"");
  EXPECT_EQ(QuoteIfContains("a;b", {u';', u','}), "\"a;b\"");
  EXPECT_EQ(QuoteIfContains("ab", {u'A'}), "ab");  // case-sensitive
}

TEST(StringUtils, EnvironmentVariables) {
  // Sets up a variable with a value, one that is not set and one that is set but empty. The
  // changes apply to the whole test process and are not undone here.
  qputenv("CV_TEST_DIR", "/data");
  qunsetenv("CV_TEST_UNSET");
  qputenv("CV_TEST_EMPTY", "");
  int start = 1;
  EXPECT_EQ(NextDelimited("x%TEMP%y%A%", u'%', start), "%TEMP%");
  // The start is moved just behind the closing "%" at position 7, so the next search does not take
  // that sign as an opening one. When nothing is found it stays where it was, as the third call
  // shows.
  EXPECT_EQ(start, 8);
  EXPECT_EQ(NextDelimited("x%TEMP%y%A%", u'%', start), "%A%");
  EXPECT_EQ(start, 12);
  EXPECT_EQ(NextDelimited("x%TEMP%y%A%", u'%', start), "");
  EXPECT_EQ(start, 12);
  // Placeholders in the text are found regardless of case, so both spellings are replaced.
  EXPECT_EQ(ExpandEnvVar("%cv_test_dir%/a:%CV_TEST_DIR%", "%CV_TEST_DIR%"), "/data/a:/data");
  EXPECT_EQ(ExpandEnvVar("%CV_TEST_UNSET%", "%CV_TEST_UNSET%"), "%CV_TEST_UNSET%");
  // An empty variable is treated like an unset one: its placeholder stays in the text.
  EXPECT_EQ(ExpandEnvVars("%CV_TEST_DIR%/%CV_TEST_UNSET%/%CV_TEST_EMPTY%"),
            "/data/%CV_TEST_UNSET%/%CV_TEST_EMPTY%");
  // Percent signs pair from the left: a lone "%" takes the next one along.
  EXPECT_EQ(ExpandEnvVars("100% of %CV_TEST_DIR%"), "100% of %CV_TEST_DIR%");
}

TEST(StringUtils, QuantityTexts) {
  LocaleSeparators german(",", ".");
  EXPECT_EQ(FormatCount("No files", "1 file", "%u files", 0), "No files");
  // An empty text for zero falls back to the plural form with the number 0.
  EXPECT_EQ(FormatCount("", "1 file", "%u files", 0), "0 files");
  EXPECT_EQ(FormatCount("", "1 file", "%u files", 1), "1 file");
  EXPECT_EQ(FormatCount("", "1 file", "%u files", 12345, true), "12.345 files");
  EXPECT_EQ(FormatCount("", "1 file", "%u files", 12345, false), "12345 files");
  // Grouping was asked for, but a number of four digits stays ungrouped.
  EXPECT_EQ(FormatCount("", "1 file", "%u files", 9999, true), "9999 files");
  // A plural text without a usable "%u" gives a readable error text in place of the count.
  EXPECT_EQ(FormatCount("", "1 file", "%s files", 5), "Format error: %s files");
  EXPECT_EQ(FormatCountWithArg("", "1 file in %s", "%u files in %s", 1, "/a"), "1 file in /a");
  EXPECT_EQ(FormatCountWithArg("None", "1 file in %s", "%u files in %s", 0, "/a"), "None");
  EXPECT_EQ(FormatCountWithArg("", "1 file in %s", "%u files in %s", 20000, "/a", true),
            "20.000 files in /a");
  EXPECT_EQ(FormatCountWithArg("", "1 file in %s", "%u files in %s", 3, "/a"), "3 files in /a");
  EXPECT_EQ(FormatCountWithUnit("day", "days", 1), "1 day");
  EXPECT_EQ(FormatCountWithUnit("day", "days", 0), "0 days");
  EXPECT_EQ(FormatCountWithUnit("day", "days", 123456, true), "123.456 days");
}

TEST(StringUtils, MatchesOption) {
  EXPECT_TRUE(MatchesOption("", "force"));
  // The typed text must be a beginning of the keyword, regardless of case. A longer text such as
  // "forced" therefore fails, and an empty one matches.
  EXPECT_TRUE(MatchesOption("Forc", "force"));
  EXPECT_TRUE(MatchesOption("FORCE", "force"));
  EXPECT_FALSE(MatchesOption("forced", "force"));
  EXPECT_FALSE(MatchesOption("fx", "force"));
  for (const char *abbrev : {"p", "por", "portable"})
    EXPECT_TRUE(MatchesOption(abbrev, "portable"));
}

TEST(StringUtils, ReadOptionValue) {
  QString a = "ini:";
  // On success the argument is replaced by the value behind the colon; on failure it keeps its
  // text, so a caller can try one keyword after the other on the same string.
  EXPECT_TRUE(ReadOptionValue(a, "ini"));
  EXPECT_EQ(a, "");
  a = "INI:/Home/X.ini";
  EXPECT_TRUE(ReadOptionValue(a, "ini"));
  EXPECT_EQ(a, "/Home/X.ini");
  // Without a colon there is no value to read, even if the name fits.
  a = "ini";
  EXPECT_FALSE(ReadOptionValue(a, "ini"));
  EXPECT_EQ(a, "ini");
  a = "lang:de";
  EXPECT_FALSE(ReadOptionValue(a, "ini"));
  EXPECT_EQ(a, "lang:de");
  a = ":x";  // an empty name matches every keyword
  EXPECT_TRUE(ReadOptionValue(a, "ini"));
  EXPECT_EQ(a, "x");
  a = "e:shut:down";  // the value is everything behind the first colon
  EXPECT_TRUE(ReadOptionValue(a, "end"));
  EXPECT_EQ(a, "shut:down");
  // The value may hold an abbreviation itself: its first four characters, "shut", match
  // "shutdown".
  EXPECT_TRUE(MatchesOption(a.left(4), "shutdown"));
}

TEST(StringUtils, IsCommandLineOption) {
  QString name;
  // A leading "-" makes an option even when nothing follows. A leading "/" may also begin a path,
  // and the "/tmp" row relies on that folder being present on the machine.
  const struct {
    QString arg;
    bool option;
    QString name;
  } cases[] = {
      {"-force", true, "force"},
      {"--portable", true, "portable"},
      {"-ini:/home/u/x.ini", true, "ini:/home/u/x.ini"},
      {"/force", true, "force"},
      {"/ini:/home/u/x.ini", true, "ini:/home/u/x.ini"},
      {"/end:shutdown", true, "end:shutdown"},
      {"/home/u/task.buj", false, ""},
      {"/tmp", false, ""},  // an existing folder
      {"/", false, ""},
      {"task.buj", false, ""},
      {"", false, ""},
      {"-", true, ""},
  };
  for (const auto &c : cases) {
    // Set anew in each round, since the name must be left alone when the argument is no option.
    name = "unchanged";
    EXPECT_EQ(IsCommandLineOption(c.arg, &name), c.option) << c.arg.toStdString();
    EXPECT_EQ(name, c.option ? c.name : QString("unchanged")) << c.arg.toStdString();
  }
  EXPECT_TRUE(IsCommandLineOption("-x"));
}

TEST(StringUtils, SortArray) {
  std::vector<int> v = {5, 3, 9, 1, 5, 7, 2, 8, 0, 6, 4};
  const TSortLess less = [](const void *a, const void *b) {
    return *static_cast<const int *>(a) < *static_cast<const int *>(b);
  };
  SortArray(v.data(), int(v.size()), sizeof(int), less);
  EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}));

  // The elements are larger than the key they are sorted by; the names checked below prove that
  // whole elements move, not just the keys.
  struct Item {
    char name[6];
    double key;
  };
  Item items[] = {{"c", 3.5}, {"a", -1}, {"b", 2}};
  SortArray(items, 3, sizeof(Item), [](const void *a, const void *b) {
    return static_cast<const Item *>(a)->key < static_cast<const Item *>(b)->key;
  });
  EXPECT_STREQ(items[0].name, "a");
  EXPECT_STREQ(items[2].name, "c");

  int one = 42;
  bool called = false;
  // The assignment is also the return value, so a single comparison would be noticed. Arrays of
  // one or no element must not need one.
  const TSortLess spy = [&](const void *, const void *) { return called = true; };
  SortArray(&one, 1, sizeof(int), spy);
  SortArray(&one, 0, sizeof(int), spy);
  EXPECT_FALSE(called);
  EXPECT_EQ(one, 42);

  // A comparison that is no ordering must not run off the array.
  std::vector<int> w(50, 1);
  SortArray(w.data(), int(w.size()), sizeof(int), [](const void *, const void *) { return true; });
  EXPECT_EQ(w, std::vector<int>(50, 1));

  // Larger random data against std::sort.
  std::vector<int> r(2000), sorted;
  unsigned seed = 1;
  // The fixed seed makes the data the same in each run, and unsigned overflow wraps by definition.
  // The first step gives 1103527590, shifted 16838, and modulo 500 the value 338. With 2000
  // numbers below 500, duplicates are certain.
  for (int &x : r) x = int((seed = seed * 1103515245u + 12345u) >> 16) % 500;
  sorted = r;
  std::sort(sorted.begin(), sorted.end());
  SortArray(r.data(), int(r.size()), sizeof(int), less);
  EXPECT_EQ(r, sorted);
}
