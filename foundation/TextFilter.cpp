/*
 * Decides whether a name passes a filter that is either a list of wildcard masks or one regular
 * expression. SetFilter reads its text as the kind that SetRegular chose before, checks it and
 * stores it. MatchesFilter cuts the stored list into elements and hands each to MatchesMask, which
 * parses the mask into tokens and matches them anew on each call, so nothing parsed is kept. An
 * exclude filter turns the final result around.
 */
#include "TextFilter.h"

#include "StringUtils.h"
#include "Translation.h"

#include <bitset>
#include <vector>

namespace {

// The masks treat only the letters a to z regardless of case.
char16_t foldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Only a dot behind the last slash counts: "dir.d/readme" has no extension, ".profile" has one.
bool hasExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && dot > name.lastIndexOf(QLatin1Char('/'));
}

struct MaskToken {
  enum Kind { Literal, AnyRun, AnyOne, Set };
  explicit MaskToken(Kind k) : kind(k) {}
  Kind kind;
  char16_t ch = 0;       // Literal, folded
  std::bitset<256> set;  // Set: members, both cases of a to z
  bool negate = false;   // Set: "[!...]"

  bool matches(char16_t c) const {
    switch (kind) {
      case Literal: return foldAscii(c) == ch;
      case AnyOne: return true;
      // A character from 256 up is never a member, so "[a-z]" refuses it and "[!a-z]" accepts it.
      case Set: return (c < 256 && set.test(c)) != negate;
      case AnyRun: break;
    }
    return false;
  }
};

// Adds both ends and what lies between; a reversed range such as "z-a" adds nothing.
void addToSet(std::bitset<256> &set, char16_t from, char16_t to) {
  for (unsigned c = from; c <= to && c < 256; ++c) {
    set.set(c);
    if (c >= 'a' && c <= 'z') set.set(c - 32);
    if (c >= 'A' && c <= 'Z') set.set(c + 32);
  }
}

// Splits a mask into tokens; false for a "[" without its "]".
bool parseMask(const QString &mask, std::vector<MaskToken> &tokens) {
  const qsizetype n = mask.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t c = mask.at(i).unicode();
    if (c == u'*') {
      // Adjacent stars become one token, as "**" matches the same texts as "*".
      if (tokens.empty() || tokens.back().kind != MaskToken::AnyRun)
        tokens.emplace_back(MaskToken::AnyRun);
      ++i;
    } else if (c == u'?') {
      tokens.emplace_back(MaskToken::AnyOne);
      ++i;
    } else if (c == u'[') {
      MaskToken t(MaskToken::Set);
      ++i;
      if (i < n && mask.at(i) == QLatin1Char('!')) {
        t.negate = true;
        ++i;
      }
      // The first "]" ends the set, even right after the opening: "[]" matches no character, "[!]"
      // any single one.
      for (;;) {
        if (i >= n) return false;
        const char16_t m = mask.at(i).unicode();
        if (m == u']') {
          ++i;
          break;
        }
        // A "-" makes a range only between two members; "[a-]" holds "a" and "-".
        if (i + 2 < n && mask.at(i + 1) == QLatin1Char('-') && mask.at(i + 2) != QLatin1Char(']')) {
          addToSet(t.set, m, mask.at(i + 2).unicode());
          i += 3;
        } else {
          addToSet(t.set, m, m);
          ++i;
        }
      }
      tokens.push_back(t);
    } else {
      MaskToken t(MaskToken::Literal);
      t.ch = foldAscii(c);
      tokens.push_back(t);
      ++i;
    }
  }
  return true;
}

// Wildcard match with backtracking to the last "*".
bool matchTokens(const std::vector<MaskToken> &tokens, const QString &text) {
  const size_t nt = tokens.size();
  const qsizetype n = text.size();
  size_t t = 0;
  qsizetype s = 0;
  size_t starToken = SIZE_MAX;
  qsizetype starText = 0;
  // On a mismatch the last star takes one more character and the tokens after it start again. With
  // "*ab" on "aab" the star first takes nothing, "b" fails at index 1, then the star takes one "a"
  // and the rest fits.
  while (s < n) {
    if (t < nt && tokens[t].kind == MaskToken::AnyRun) {
      starToken = t++;
      starText = s;
    } else if (t < nt && tokens[t].matches(text.at(s).unicode())) {
      ++t;
      ++s;
    } else if (starToken != SIZE_MAX) {
      t = starToken + 1;
      s = ++starText;
    } else {
      return false;
    }
  }
  while (t < nt && tokens[t].kind == MaskToken::AnyRun) ++t;
  // Tokens other than stars left at the end of the text mean no match: "a?" does not match "a".
  return t == nt;
}

}  // namespace

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase) : FIsFileFilter(AIsFileFilter) {
  Reset();
  FSep = QLatin1Char('|');
  if (AIgnoreCase) FRegEx.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
}

// The separator and the expression's pattern stay as they are.
void TTextFilter::Reset() {
  FRegExp = false;
  FMode = fmOff;
  FMask = QStringLiteral("*");
  FError.clear();
}

void TTextFilter::Assign(const TTextFilter &AFilter) {
  FRegExp = AFilter.FRegExp;
  FMode = AFilter.FMode;
  FMask = AFilter.FMask;
  FSep = AFilter.FSep;
  // Only the pattern is taken over; the case option stays as this object's constructor set it.
  FRegEx.setPattern(AFilter.FRegEx.pattern());
  FError = AFilter.FError;
}

QString TTextFilter::Filter() const { return FRegExp ? FRegEx.pattern() : FMask; }

QString TTextFilter::MatchAll() const {
  return FRegExp ? QStringLiteral(".") : QStringLiteral("*");
}

void TTextFilter::SetFilter(const QString &Value) {
  FError.clear();
  if (FRegExp) {
    if (Value.isEmpty()) {
      FRegEx.setPattern(QStringLiteral("."));
      return;
    }
    FRegEx.setPattern(Value);
    if (!FRegEx.isValid()) {
      FRegEx.setPattern(QStringLiteral("."));
      FError = _("Illegal regular expression!");
      throw EFilterError(FError);
    }
    FRegEx.optimize();
    return;
  }
  if (Value.isEmpty()) {
    FMask = QStringLiteral("*");
    return;
  }
  QString list = Value;
  if (FIsFileFilter) {
    // A mask without extension means any extension: "readme" is "readme.*".
    QStringList elements;
    while (!list.isEmpty()) {
      QString element = CutNextToken(list, FSep);
      // A dot anywhere in the element is enough, so "*.txt" and "*." stay unchanged.
      if (!element.contains(QLatin1Char('.'))) element += QStringLiteral(".*");
      elements << element;
    }
    list = elements.join(FSep);
  }
  FMask = list;
  QString rest = list;
  while (!rest.isEmpty()) {
    bool valid = true;
    // The text "xyz" is arbitrary, since only the validity counts. A leading "+" or "!" may stay
    // on, because only an unclosed "[" makes a mask invalid.
    MatchesMask(QStringLiteral("xyz"), CutNextToken(rest, FSep), &valid);
    if (!valid) {
      // The list is already stored at this point, so it has to be replaced before the exception
      // leaves.
      FMask = QStringLiteral("*");
      FError = _("Illegal mask!");
      throw EFilterError(FError);
    }
  }
}

bool TTextFilter::MatchesMask(const QString &AText, const QString &AMask, bool *Valid) {
  std::vector<MaskToken> tokens;
  const bool ok = parseMask(AMask, tokens);
  if (Valid) *Valid = ok;
  return ok && matchTokens(tokens, AText);
}

bool TTextFilter::MatchesFilter(const QString &AText) const {
  if (FMode == fmOff) return true;
  bool result = true;
  if (FRegExp) {
    result = FRegEx.match(AText).hasMatch();
  } else if (!FMask.isEmpty()) {
    QString list = FMask;
    const bool all = list.startsWith(QLatin1Char('+'));
    if (all) list.remove(0, 1);
    do {
      QString element = CutNextToken(list, FSep);
      if (element.isEmpty()) continue;  // goes on to the loop's test
      const bool negate = element.startsWith(QLatin1Char('!'));
      if (negate) element.remove(0, 1);
      bool valid = true;
      bool matched;
      // In a file filter "*." stands for names without extension.
      if (FIsFileFilter && element.endsWith(QLatin1Char('.')) && !hasExtension(AText))
        matched = MatchesMask(AText + QLatin1Char('.'), element, &valid);
      else
        matched = MatchesMask(AText, element, &valid);
      // An invalid mask counts as false even behind a "!".
      const bool value = valid && (matched != negate);
      // Without "+" the first true element decides, with "+" the first false one. So "+*.txt|!a*"
      // refuses "abc.txt": the first element is true, the second false.
      result = all ? (result && value) : value;
    } while (result == all && !list.isEmpty());
  }
  return FMode == fmExclude ? !result : result;
}
