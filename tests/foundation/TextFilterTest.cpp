/*
 * Exercises TTextFilter, which decides whether a text passes a list of masks or a regular
 * expression. A filter is given its kind, mode and text, and MatchesFilter then applies them;
 * include and exclude turn the same match into opposite answers. Two tables drive the matching
 * tests, one for masks and one for expressions. The single tests cover the rewriting of file
 * masks, the default state, copying, and the fallback after an illegal text, where SetFilter
 * throws but leaves a usable filter behind.
 */
#include "TextFilter.h"

#include <gtest/gtest.h>

namespace {

// One row of the mask table. The last field is the final answer with the mode applied, not whether
// the mask matched.
struct FilterCase {
  bool fileFilter;
  TFilterMode mode;
  const char *filter;
  const char *text;
  bool passes;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the row of a
// failed case, so it must stay in the namespace of FilterCase.
void PrintTo(const FilterCase &c, std::ostream *os) {
  *os << (c.fileFilter ? "file " : "plain ") << int(c.mode) << " '" << c.filter << "' on '"
      << c.text << "'";
}

class TextFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TextFilterCases, Passes) {
  const FilterCase &c = GetParam();
  TTextFilter f(c.fileFilter, true);
  f.SetMode(c.mode);
  // The table holds UTF-8 literals; decoding them explicitly keeps letters such as "Ä" whole.
  f.SetFilter(QString::fromUtf8(c.filter));
  EXPECT_EQ(f.MatchesFilter(QString::fromUtf8(c.text)), c.passes);
}

// For "Notes.pdf" neither element of "*.doc|*.txt" matches, so the include row expects false and
// the exclude row true.
const FilterCase kCases[] = {
    // "*" passes every text, and with fmExclude none.
    {false, fmInclude, "*", "anything.txt", true},
    {false, fmInclude, "*", "", true},
    {false, fmExclude, "*", "anything.txt", false},
    // An off filter passes everything, whatever its text.
    {false, fmOff, "*.doc", "x.txt", true},
    // One matching element suffices; a to z regardless of case.
    {false, fmInclude, "*.doc|*.TXT", "Notes.txt", true},
    {false, fmInclude, "*.doc|*.txt", "Notes.pdf", false},
    {false, fmExclude, "*.doc|*.txt", "Notes.pdf", true},
    // "*" backtracks over earlier dots; "?" is exactly one character.
    {false, fmInclude, "*.tmp", "a.b.tmp", true},
    {false, fmInclude, "*.tmp", "a.tmp.bak", false},
    {false, fmInclude, "a?c", "abc", true},
    {false, fmInclude, "a?c", "ac", false},
    {false, fmInclude, "a?c", "abbc", false},
    // Only a to z fold: other letters must match as written.
    {false, fmInclude, "Ä*", "Äpfel", true},
    {false, fmInclude, "Ä*", "äpfel", false},
    // Sets, ranges and negated sets; characters above 255 are in no set.
    {false, fmInclude, "[a-c]*", "Bob", true},
    {false, fmInclude, "[a-c]*", "dave", false},
    {false, fmInclude, "[!a-c]*", "dave", true},
    {false, fmInclude, "[!a-c]*", "Carl", false},
    {false, fmInclude, "file[0-9].log", "file7.log", true},
    {false, fmInclude, "file[0-9].log", "fileX.log", false},
    {false, fmInclude, "x[-_]y", "x-y", true},
    {false, fmInclude, "x[!a]y", "x\u0416y", true},
    {false, fmInclude, "x[\u0416a]y", "x\u0416y", false},
    // "!" negates an element: *.tmp|!*.* passes .tmp names and names without a dot.
    {false, fmInclude, "*.tmp|!*.*", "x.tmp", true},
    {false, fmInclude, "*.tmp|!*.*", "README", true},
    {false, fmInclude, "*.tmp|!*.*", "x.txt", false},
    // "+" asks that all elements match.
    {false, fmInclude, "+a*|*z", "abcz", true},
    {false, fmInclude, "+a*|*z", "ABZ", true},
    {false, fmInclude, "+a*|*z", "abc", false},
    {false, fmInclude, "+a*|*z", "bz", false},
    {false, fmInclude, "+a*|!*.bak", "a.txt", true},
    {false, fmInclude, "+a*|!*.bak", "a.bak", false},
    // A list that begins with the separator passes every text.
    {false, fmInclude, "|*.txt", "x.doc", true},
    {false, fmExclude, "|*.txt", "x.doc", false},
    // A file filter: "readme" means readme.*, "*." means no extension.
    {true, fmInclude, "readme", "README.txt", true},
    {true, fmInclude, "readme", "readme2.txt", false},
    {true, fmInclude, "*.", "Makefile", true},
    {true, fmInclude, "*.", "main.cpp", false},
    {true, fmInclude, "*.|*.sh", "build.sh", true},
    {true, fmExclude, "*.", "Makefile", false},
    {true, fmInclude, "!*.", "Makefile", false},
    {true, fmInclude, "!*.", "main.cpp", true},
    // The same "*." in a plain filter is taken literally.
    {false, fmInclude, "*.", "Makefile", false},
};

// Makes a separate test of each row, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Masks, TextFilterCases, ::testing::ValuesIn(kCases));

struct RegexCase {
  const char *expression;
  const char *text;
  bool passes;
};

class TextFilterRegex : public ::testing::TestWithParam<RegexCase> {};

TEST_P(TextFilterRegex, Passes) {
  const RegexCase &c = GetParam();
  TTextFilter f(true, true);
  // Comes before SetFilter, so that the text is taken as an expression and not as a list of masks.
  f.SetRegular(true);
  f.SetMode(fmInclude);
  f.SetFilter(QString::fromUtf8(c.expression));
  EXPECT_EQ(f.MatchesFilter(QString::fromUtf8(c.text)), c.passes);
}

// An expression may match anywhere in the text unless it is anchored, and case is ignored for "ä"
// too, which masks do not do.
const RegexCase kRegexCases[] = {
    {"abc", "xxABCyy", true},
    {"abc", "xxabyy", false},
    {"^a.*\\.txt$", "Alpha.TXT", true},
    {"^a.*\\.txt$", "beta.txt", false},
    {"\\d{4}-\\d{2}", "log 2024-05.txt", true},
    {"", "", false},  // an empty expression becomes "." and needs one character
    {"", "x", true},
    {"ä", "XÄX", true},
};

INSTANTIATE_TEST_SUITE_P(Expressions, TextFilterRegex, ::testing::ValuesIn(kRegexCases));

}  // namespace

TEST(TextFilter, FileFilterRewritesMasksWithoutExtension) {
  TTextFilter f(true, true);
  f.SetFilter("*");
  EXPECT_EQ(f.Filter(), "*.*");
  // "readme" has no dot and gets ".*" appended, "*.txt" stays, and the separator at the end is
  // dropped.
  f.SetFilter("readme|*.txt|");
  EXPECT_EQ(f.Filter(), "readme.*|*.txt");
  f.SetFilter("!readme|*.");
  EXPECT_EQ(f.Filter(), "!readme.*|*.");
  // An empty element in the middle is kept and rewritten like the others, to ".*".
  f.SetFilter("a||b");
  EXPECT_EQ(f.Filter(), "a.*|.*|b.*");
  TTextFilter plain(false, true);
  plain.SetFilter("readme|");
  // A plain filter stores the text as given, including the separator at the end.
  EXPECT_EQ(plain.Filter(), "readme|");
}

TEST(TextFilter, StartsResetAndEmptyTextsMatchAll) {
  TTextFilter f(false, true);
  EXPECT_EQ(f.Mode(), fmOff);
  EXPECT_FALSE(f.Regular());
  EXPECT_EQ(f.Filter(), "*");
  EXPECT_EQ(f.Separator(), QChar('|'));
  EXPECT_EQ(f.MatchAll(), "*");
  f.SetFilter("");
  EXPECT_EQ(f.Filter(), "*");
  f.SetRegular(true);
  // The text that matches everything depends on the kind of filter: "*" for masks, "." for
  // expressions. An empty filter text is replaced by it.
  EXPECT_EQ(f.MatchAll(), ".");
  f.SetFilter("");
  EXPECT_EQ(f.Filter(), ".");
}

TEST(TextFilter, InvalidMaskRaisesAndLeavesMatchAll) {
  TTextFilter f(false, true);
  f.SetMode(fmExclude);
  f.SetFilter("*.bak");
  try {
    // One bad element spoils the whole list, even though "*.tmp" before it is fine.
    f.SetFilter("*.tmp|[abc");
    FAIL() << "no EFilterError";
  } catch (const EFilterError &e) {
    EXPECT_EQ(e.Message(), "Illegal mask!");
  }
  // The fallback is the match-all mask, not the "*.bak" set before. As the mode is still
  // fmExclude, no text passes now.
  EXPECT_EQ(f.Filter(), "*");
  // The filter stays usable, and the caller can still tell it is broken.
  EXPECT_FALSE(f.MatchesFilter("x.doc"));
  EXPECT_FALSE(f.IsValid());
  EXPECT_EQ(f.ErrorText(), "Illegal mask!");
  // A copy is as broken as the original.
  TTextFilter copy(false, true);
  copy.Assign(f);
  EXPECT_EQ(copy.ErrorText(), "Illegal mask!");
  // The next legal text clears the error; Reset below does so as well.
  f.SetFilter("*.tmp");
  EXPECT_TRUE(f.IsValid());
  EXPECT_THROW(f.SetFilter("[abc"), EFilterError);
  f.Reset();
  EXPECT_TRUE(f.IsValid());
}

TEST(TextFilter, InvalidMaskInFileFilterAndNegatedElement) {
  TTextFilter f(true, true);
  EXPECT_THROW(f.SetFilter("ok.txt|![x"), EFilterError);
  EXPECT_EQ(f.Filter(), "*");
  bool valid = true;
  // The static form does not throw but reports an illegal mask through the pointer. An opening
  // bracket without its end is illegal even against the same text, while a lone "]" is an ordinary
  // character.
  EXPECT_FALSE(TTextFilter::MatchesMask("[", "[", &valid));
  EXPECT_FALSE(valid);
  EXPECT_TRUE(TTextFilter::MatchesMask("a]", "a]", &valid));
  // The flag was false after the call before, so a successful call must write it too.
  EXPECT_TRUE(valid);
}

TEST(TextFilter, InvalidRegularExpressionRaisesAndLeavesDot) {
  TTextFilter f(false, true);
  f.SetRegular(true);
  f.SetMode(fmInclude);
  for (const char *bad : {"[abc", "(ab", "a{2,1}", "*x"}) {
    // Starts each round from a legal expression, so that the "." found afterwards must come from
    // the failed call.
    f.SetFilter("abc");
    try {
      f.SetFilter(bad);
      // Unlike FAIL, this does not leave the function, so the remaining expressions are still
      // tried.
      ADD_FAILURE() << "no EFilterError for " << bad;
    } catch (const EFilterError &e) {
      EXPECT_EQ(e.Message(), "Illegal regular expression!");
    }
    EXPECT_EQ(f.Filter(), ".") << bad;
    EXPECT_EQ(f.ErrorText(), "Illegal regular expression!");
    EXPECT_TRUE(f.MatchesFilter("anything"));
  }
}

TEST(TextFilter, AssignCopiesSettingsButKeepsFileFlag) {
  TTextFilter regex(false, true);
  regex.SetRegular(true);
  regex.SetMode(fmExclude);
  regex.SetFilter("^tmp");
  TTextFilter copy(true, true);
  copy.Assign(regex);
  EXPECT_TRUE(copy.Regular());
  EXPECT_EQ(copy.Mode(), fmExclude);
  EXPECT_EQ(copy.Filter(), "^tmp");
  EXPECT_TRUE(copy.IsFileFilter());
  // Excluded because "^tmp" matches its beginning regardless of case; in "file.tmp" the letters
  // are not at the beginning, so that one passes.
  EXPECT_FALSE(copy.MatchesFilter("TMPfile"));
  EXPECT_TRUE(copy.MatchesFilter("file.tmp"));

  TTextFilter masks(false, true);
  masks.SetSeparator(';');
  masks.SetMode(fmInclude);
  masks.SetFilter("readme;*.txt");
  copy.Assign(masks);
  EXPECT_FALSE(copy.Regular());
  EXPECT_EQ(copy.Separator(), QChar(';'));
  EXPECT_EQ(copy.Filter(), "readme;*.txt");  // not rewritten: assigned, not set
  EXPECT_TRUE(copy.MatchesFilter("a.TXT"));
  // A rewritten "readme.*" would have matched here; the copied "readme" stands for that exact
  // name.
  EXPECT_FALSE(copy.MatchesFilter("readme.md"));
}

TEST(TextFilter, CaseSensitiveExpressionWhenAsked) {
  // The second constructor argument makes expressions ignore case; false makes "abc" and "ABC"
  // differ.
  TTextFilter f(false, false);
  f.SetRegular(true);
  f.SetMode(fmInclude);
  f.SetFilter("abc");
  EXPECT_FALSE(f.MatchesFilter("ABC"));
  EXPECT_TRUE(f.MatchesFilter("abc"));
}
