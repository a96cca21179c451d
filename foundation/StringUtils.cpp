/*
 * Text helpers for searching, trimming, splitting, quoting, number parsing, counted phrases and
 * command-line options, plus a sort for raw arrays. Functions that take or return a position count
 * from 1 and use 0 for "not found", while the code inside works with Qt's indexes from 0, hence
 * the many steps of one. The functions that cut tokens shorten the caller's string, so calling
 * them in turn walks through a list. Searches that ignore case run on copies mapped without a
 * change of length, so that an index found there also fits the original text.
 */
#include "StringUtils.h"

#include "ExtSysUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Codes 0 to 32 count, so tab and line ends do too, but a no-break space does not.
inline bool IsBlankOrControl(QChar c) { return c.unicode() <= 32; }

// Case mapping character by character: the text keeps its length, so
// positions found in it are positions in the original.
template <char32_t (*Map)(char32_t) noexcept>
QString MapSameLength(const QString &S) {
  QString r = S;
  // The call to data() detaches r from S, so writing through p leaves the caller's text alone.
  char16_t *p = reinterpret_cast<char16_t *>(r.data());
  const qsizetype n = r.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A surrogate pair is mapped as one character. A lone half goes to the other branch like any
    // single unit.
    if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
      const char32_t u = Map(QChar::surrogateToUcs4(p[i], p[i + 1]));
      // A result that would need one unit instead of two is dropped and the original pair kept, as
      // the length must not change.
      if (QChar::requiresSurrogates(u)) {
        p[i] = QChar::highSurrogate(u);
        p[i + 1] = QChar::lowSurrogate(u);
      }
      ++i;
    } else {
      const char32_t u = Map(char32_t(p[i]));
      // The reverse case: a result that would need two units does not fit here, so the character
      // stays as it was.
      if (!QChar::requiresSurrogates(u)) p[i] = char16_t(u);
    }
  }
  return r;
}

QString UpperSameLength(const QString &S) { return MapSameLength<QChar::toUpper>(S); }
QString LowerSameLength(const QString &S) { return MapSameLength<QChar::toLower>(S); }

QString TrimBlanksAndControls(const QString &S) {
  qsizetype b = 0, e = S.size();
  while (b < e && IsBlankOrControl(S[b])) ++b;
  while (e > b && IsBlankOrControl(S[e - 1])) --e;
  // For a text of blanks only, b has reached e and the result is empty.
  return S.mid(b, e - b);
}

void TrimLeftBlanksAndControls(QString &S) {
  qsizetype b = 0;
  while (b < S.size() && IsBlankOrControl(S[b])) ++b;
  S.remove(0, b);
}

QString TrimRightBlanksAndControls(const QString &S) {
  qsizetype e = S.size();
  while (e > 0 && IsBlankOrControl(S[e - 1])) --e;
  return S.left(e);
}

// Removes the enclosing quotes and makes doubled inner quotes single. A text
// that does not begin and end with Quote and has no proper closing quote is
// returned as it stands.
QString DequotedStr(const QString &S, QChar Quote) {
  // With a double quote as Quote, "a""b" in quotes becomes a"b. Text behind a proper closing quote
  // is dropped, so "ab"cd gives ab.
  if (S.isEmpty() || S[0] != Quote) return S;
  QString r;
  qsizetype i = 1;
  while (i < S.size()) {
    if (S[i] == Quote) {
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        r += Quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r += S[i++];
  }
  // The end is reached either just behind a closing quote or with none found, and the last
  // character tells which. So "abc without its closing quote comes back unchanged, and so does
  // ""x, whose quoted part is empty.
  const bool atEnd = i >= S.size();
  if ((r.isEmpty() || atEnd) && S.back() != Quote) return S;
  return r;
}

QString QuotedStr(const QString &S, QChar Quote) {
  QString r = S;
  // Inner quotes are doubled before the outer ones are added; the other order would double those
  // as well. DequotedStr undoes both.
  r.replace(Quote, QString(2, Quote));
  return Quote + r + Quote;
}

}  // namespace

// --- Search and tests -------------------------------------------------------

int TextPosFrom(const QString &SubStr, const QString &S, int Offset) {
  if (SubStr.isEmpty() || Offset < 1 || Offset > S.size()) return 0;
  // The result counts from the start of S, not from Offset: "LO" in "Hello" is found at index 3
  // and returned as 4.
  const qsizetype p = UpperSameLength(S).indexOf(UpperSameLength(SubStr), Offset - 1);
  return p < 0 ? 0 : int(p + 1);
}

int TextPos(const QString &SubStr, const QString &S) { return TextPosFrom(SubStr, S, 1); }

bool ContainsAnyChar(const QString &S, const QList<QChar> &Chars) {
  if (Chars.isEmpty() || S.isEmpty()) return false;
  const QString upper = UpperSameLength(S);
  // Each character is mapped in the same way as S, so the test ignores case.
  for (QChar c : Chars)
    if (upper.contains(UpperSameLength(QString(c)))) return true;
  return false;
}

int CountSubStr(const QString &SubStr, const QString &S) {
  if (SubStr.isEmpty()) return 0;
  int count = 0;
  qsizetype from = 1;  // position 2
  for (;;) {
    const qsizetype p = S.indexOf(SubStr, from);
    if (p < 0) return count;
    ++count;
    // Moving on by one character, not by the length of SubStr, counts overlapping matches: "aa"
    // occurs twice in "xaaa".
    from = p + 1;
  }
}

int FirstNonDigitPos(const QString &S, int Start) {
  // A Start below 1 is taken as 1. The result 0 means digits up to the end, or a Start behind it,
  // and GroupDigits relies on that.
  for (qsizetype i = qMax(Start, 1) - 1; i < S.size(); ++i)
    if (!IsDigitChar(S[i])) return int(i + 1);
  return 0;
}

QString CopyFromChar(const QString &S, QChar C) {
  const qsizetype p = S.indexOf(C);
  // The result begins with C itself.
  return p < 0 ? QString() : S.mid(p);
}

// --- Changing characters ----------------------------------------------------

QString ChangeCase(const QString &S, TTextChange Mode) {
  switch (Mode) {
    case tcLower: return LowerSameLength(S);
    case tcUpper: return UpperSameLength(S);
    default: return S;
  }
}

QString CapitalizeFirst(const QString &S) {
  // Only the letters a to z are changed; a first letter such as "é" stays small.
  if (S.isEmpty() || S[0] < u'a' || S[0] > u'z') return S;
  QString r = S;
  r[0] = QChar(S[0].unicode() - u'a' + u'A');
  return r;
}

QString RemoveChars(const QString &S, const QList<QChar> &Chars) {
  QString r = S;
  for (QChar c : Chars) r.remove(c);
  return r;
}

QString RemoveChar(const QString &S, QChar C) { return QString(S).remove(C); }
QString RemoveBlanks(const QString &S) { return RemoveChar(S, u' '); }

QString RemoveControlChars(const QString &S) {
  QString r;
  r.reserve(S.size());
  for (QChar c : S)
    if (c.unicode() > 31) r += c;
  return r;
}

QString ReplaceChar(const QString &S, QChar Old, QChar New) { return QString(S).replace(Old, New); }

QString RemoveDots(const QString &S) { return QString(S).remove(u'.'); }

QString TrimLeftChar(const QString &S, QChar C) {
  qsizetype b = 0;
  while (b < S.size() && S[b] == C) ++b;
  return S.mid(b);
}

QString TrimRightChar(const QString &S, QChar C) {
  qsizetype e = S.size();
  while (e > 0 && S[e - 1] == C) --e;
  return S.left(e);
}

QString JoinLines(const QString &S, QChar Sep) {
  // The carriage return becomes Sep and the line feed is then removed as a control character, so
  // "a", CR, LF, "b" with ";" gives "a;b". A lone line feed vanishes without a separator, and a
  // Sep below code 32 would be removed too.
  return RemoveControlChars(ReplaceChar(S, u'\r', Sep));
}

QString BlankString(int Count) { return Count > 0 ? QString(Count, u' ') : QString(); }

QString PadWithBlanks(const QString &S, int Width) {
  // A text already as wide as Width is returned whole, never cut.
  return S.size() >= Width ? S : S + BlankString(int(Width - S.size()));
}

QString RepeatChar(QChar C, uint8_t Count) { return QString(Count, C); }

// Puts Sep between groups of three digits, counted leftwards from the decimal separator and
// rightwards behind it. With "," as Sep and "." as decimal separator, "1234567.12345" becomes
// "1,234,567.123,45". FractionOnly leaves the whole part as it is.
QString GroupDigits(const QString &S, QChar Sep, bool FractionOnly) {
  QString s = TrimBlanksAndControls(S);
  if (s.isEmpty() || Sep.unicode() == 0) return s;
  const bool negative = s.startsWith(u'-');
  // The sign is taken off so that the digits start at index 0, and each return below puts it back.
  if (negative) s.remove(0, 1);
  const QString decSep = LocaleFormatSettings().DecimalSeparator;
  qsizetype d = decSep.isEmpty() ? -1 : s.indexOf(decSep);  // 0-based
  const bool hasSep = d >= 0;
  if (!hasSep && FractionOnly) return negative ? u'-' + s : s;
  // e: end of the digit run behind the separator, or of the first digit run.
  int e1 = FirstNonDigitPos(s, hasSep ? int(d + decSep.size()) + 1 : 1);
  // A result of 0 means the digits run to the end of the text; otherwise what follows them, such
  // as a unit, is kept unchanged.
  qsizetype e = e1 == 0 ? s.size() : e1 - 1;  // 0-based, exclusive
  // Without a decimal separator the whole part ends with the first digit run: in "12345 KB" d
  // becomes 5, and the result is "12,345 KB".
  if (!hasSep) d = e;
  // Decimals: a separator after every third digit that another digit follows.
  if (hasSep) {
    QString frac;
    const qsizetype fb = d + decSep.size();
    int run = 0;
    for (qsizetype i = fb; i < e; ++i) {
      frac += s[i];
      if (++run % 3 == 0 && i + 1 < e) frac += Sep;
    }
    // This changes s only behind the decimal separator, so d still marks the end of the whole part
    // below.
    s = s.left(fb) + frac + s.mid(e);
  }
  if (!FractionOnly) {
    QString head = s.left(d);
    int run = 0;
    // Running from right to left keeps the indexes still to be visited valid after an insertion.
    // Stopping at 1 means no separator lands in front of the first digit.
    for (qsizetype i = head.size() - 1; i > 0; --i) {
      if (!IsDigitChar(head[i])) break;
      if (++run % 3 == 0 && IsDigitChar(head[i - 1])) head.insert(i, Sep);
    }
    s = head + s.mid(d);
  }
  return negative ? u'-' + s : s;
}

QString EscapeChars(const QString &S, const QString &Chars) {
  QString r = S;
  // Each character becomes "%" and four hex digits, so ":" turns into "%003A". If "%" is among
  // Chars it must stand first, or the signs added for earlier characters would be escaped again.
  for (QChar c : Chars)
    r.replace(c, u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
  return r;
}

QString UnescapeChars(const QString &S) {
  QString r;
  r.reserve(S.size());
  qsizetype i = 0;
  while (i < S.size()) {
    // An escape needs four characters behind the "%". Anything less, or a digit that is not hex,
    // is copied as plain text.
    if (S[i] == u'%' && i + 4 < S.size()) {
      int code = 0;
      for (qsizetype k = 1; k <= 4 && code >= 0; ++k) {
        const int d = HexDigitValue(S[i + k]);
        code = d < 0 ? -1 : code * 16 + d;
      }
      if (code >= 0) {
        r += QChar(char16_t(code));
        // The decoded character is not looked at again, so "%0025003A" gives "%003A" and not ":".
        i += 5;
        continue;
      }
    }
    r += S[i++];
  }
  return r;
}

// --- Tokens -----------------------------------------------------------------

QString CutNextToken(QString &S, QChar Sep) {
  const qsizetype p = S.indexOf(Sep);
  QString token;
  if (p < 0) {
    token = S;
    S.clear();
  } else {
    token = S.left(p);
    // The separator goes with the token: "a;b;c" returns "a" and leaves "b;c". Both "a" and "a;"
    // leave S empty, so a loop that stops there does not see a last empty token.
    S.remove(0, p + 1);
  }
  return token;
}

QString FirstToken(const QString &S, QChar Sep) {
  const qsizetype p = S.indexOf(Sep);
  return p < 0 ? S : S.left(p);
}

QString FirstTokenTrimmed(const QString &S, QChar Sep) {
  return TrimBlanksAndControls(FirstToken(S, Sep));
}

qint64 FirstTokenToInt(const QString &S, QChar Sep, qint64 Default) {
  qint64 n;
  // The token is trimmed because TryStrToInt64 skips blanks in front but refuses them behind the
  // number.
  return TryStrToInt64(FirstTokenTrimmed(S, Sep), n) ? n : Default;
}

qint64 CutNextInt(QString &S, const TCharSet &Separators, qint64 Default, bool &Error) {
  TrimLeftBlanksAndControls(S);
  // An empty text gives Default without an error, whereas an empty token before a separator sets
  // Error.
  if (S.isEmpty()) return Default;
  qsizetype p = 0;
  while (p < S.size() && !Separators.Contains(S[p])) ++p;
  qint64 n;
  const bool ok = TryStrToInt64(S.left(p), n);
  // Without a separator p equals the length, and qMin keeps the count within S. The token is
  // removed even when it is no number, so the caller moves on.
  S.remove(0, qMin(p + 1, S.size()));
  if (ok) return n;
  Error = true;
  return Default;
}

qint64 CutNextInt(QString &S, QChar Sep, qint64 Default, bool &Error) {
  TrimLeftBlanksAndControls(S);
  if (S.isEmpty()) return Default;
  QString token = CutNextToken(S, Sep);
  qint64 n;
  if (TryStrToInt64(token, n)) return n;
  // Error is only ever set, not cleared, so a caller can read several numbers and check once, but
  // must start with false.
  Error = true;
  return Default;
}

qint64 CutNextInt(QString &S, QChar Sep, qint64 Default) {
  bool error = false;
  return CutNextInt(S, Sep, Default, error);
}

QString CutNextQuotedToken(QString &S, QChar Sep, QChar Quote) {
  TrimLeftBlanksAndControls(S);
  if (S.isEmpty()) return QString();
  if (S[0] != Quote) return CutNextToken(S, Sep);
  bool inside = true;
  qsizetype i = 1;
  for (; i < S.size(); ++i) {
    if (S[i] == Quote)
      inside = !inside;
    else if (S[i] == Sep && !inside)
      break;
  }
  QString token = S.left(i);
  S.remove(0, qMin(i + 1, S.size()));
  // An empty pair of quotes, or a single quote left at the end, gives an empty token.
  if (token.size() <= 2) return QString();
  // Blanks between the closing quote and Sep are cut first, because DequotedStr looks at the last
  // character.
  return DequotedStr(TrimRightBlanksAndControls(token), Quote);
}

QString SeparatedToLines(QString S, QChar Sep, QChar Quote, int &Count) {
  // S is a copy made for this call, so cutting tokens from it does not touch the caller's text.
  QString result = CutNextQuotedToken(S, Sep, Quote);
  Count = result.isEmpty() ? 0 : 1;
  while (!S.isEmpty()) {
    result += QStringLiteral("\r\n") + CutNextQuotedToken(S, Sep, Quote);
    ++Count;
  }
  return result;
}

QString CommaTextToLines(const QString &S, int &Count) {
  return SeparatedToLines(S, u',', u'"', Count);
}

QString CommaTextToLines(const QString &S) {
  int count;
  return CommaTextToLines(S, count);
}

QStringList ReadCommaText(const QString &S) {
  // Items end at a comma or a blank unless quoted.
  QStringList items;
  qsizetype i = 0;
  const qsizetype n = S.size();
  while (i < n && IsBlankOrControl(S[i])) ++i;
  while (i < n) {
    QString item;
    if (S[i] == u'"') {
      ++i;
      // A doubled quote adds one quote to the item, a single one ends it. If none closes the item,
      // it takes the rest of the text.
      while (i < n) {
        if (S[i] == u'"') {
          if (i + 1 < n && S[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += S[i++];
      }
    } else {
      const qsizetype b = i;
      while (i < n && !IsBlankOrControl(S[i]) && S[i] != u',') ++i;
      item = S.mid(b, i - b);
    }
    items << item;
    while (i < n && IsBlankOrControl(S[i])) ++i;
    if (i < n && S[i] == u',') {
      // A comma at the very end stands for one more empty item, so "a," gives "a" and "", which
      // the loop would miss as it stops at n.
      if (i + 1 == n) items << QString();
      // Steps over the comma and any blanks behind it. A second comma is left standing, so "a,,b"
      // has an empty item in the middle.
      do ++i;
      while (i < n && IsBlankOrControl(S[i]));
    }
  }
  return items;
}

QString MakeCommaText(const QStringList &List) {
  // Without the quotes this list would give an empty text, which ReadCommaText reads as a list
  // without items.
  if (List.size() == 1 && List[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList out;
  out.reserve(List.size());
  for (const QString &item : List) {
    bool quote = false;
    for (QChar c : item)
      if (IsBlankOrControl(c) || c == u'"' || c == u',') quote = true;
    out << (quote ? QuotedStr(item, u'"') : item);
  }
  return out.join(u',');
}

QString SortCommaText(const QString &S) {
  QStringList items;
  // Items that differ only in case are kept once, in the spelling met first, so "b,A,a" gives
  // "A,b". Each item is compared with all kept ones, which gets slow for long lists.
  for (const QString &item : ReadCommaText(S)) {
    bool have = false;
    for (const QString &h : items)
      if (h.compare(item, Qt::CaseInsensitive) == 0) have = true;
    if (!have) items << item;
  }
  std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return MakeCommaText(items);
}

int HexDigitValue(QChar C) {
  const char16_t u = C.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

namespace {

// The integer conversion for 32 or 64 bits.
bool TryStrToIntBits(const QString &S, int Bits, qint64 &N) {
  // Reads blanks, an optional sign, an optional "$" for hex and then digits up to the end. N is
  // written only on success.
  qsizetype i = 0;
  const qsizetype n = S.size();
  while (i < n && S[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (S[i] == u'-' || S[i] == u'+')) negative = S[i++] == u'-';
  const bool hex = i < n && S[i] == u'$';
  if (hex) ++i;
  // A text that ends after the sign or the "$" is no number.
  if (i >= n) return false;
  const quint64 unsignedMax = Bits == 64 ? ~quint64(0) : quint64(0xFFFFFFFFu);
  const quint64 signedMax = unsignedMax >> 1;
  const unsigned base = hex ? 16 : 10;
  quint64 v = 0;
  for (; i < n; ++i) {
    const int d = HexDigitValue(S[i]);
    // Tests for overflow before multiplying. With 32 bits and v at 429496729, the digit 5 passes,
    // since (4294967295 - 5) / 10 is 429496729, but the digit 6 lowers the limit to 429496728 and
    // fails. HexDigitValue accepts letters, so the base check is what refuses them in decimal
    // text.
    if (d < 0 || unsigned(d) >= base || v > (unsignedMax - unsigned(d)) / base) return false;
    v = v * base + unsigned(d);
  }
  // Decimal numbers must fit the signed range, which has one more value below zero: with 32 bits,
  // 2147483648 passes only with a minus. Hex may use all bits, so "$FFFFFFFF" gives -1 there.
  if (!hex && v > signedMax + (negative ? 1 : 0)) return false;
  qint64 value;
  if (hex && v > signedMax)  // all bits used: the two's complement value
    value = Bits == 64 ? qint64(v) : qint64(qint32(quint32(v)));
  else
    value = qint64(v);
  // Negated as unsigned because the smallest 64-bit value has no positive counterpart, and
  // negating it as signed would overflow.
  N = negative ? qint64(quint64(0) - quint64(value)) : value;
  return true;
}

}  // namespace

bool TryStrToInt64(const QString &S, qint64 &N) { return TryStrToIntBits(S, 64, N); }

bool TryStrToInt(const QString &S, int &N) {
  qint64 v;
  if (!TryStrToIntBits(S, 32, v)) return false;
  N = int(v);
  return true;
}

// --- Quoting and environment variables --------------------------------------

QString QuoteIfContains(const QString &S, const QList<QChar> &Chars) {
  if (S.isEmpty()) return S;
  // An empty Chars means quoting always, except for the empty text returned above.
  bool quote = Chars.isEmpty();
  for (QChar c : Chars)
    if (S.contains(c)) quote = true;
  return quote ? QuotedStr(S, u'"') : S;
}

QString QuoteIfBlank(const QString &S) { return QuoteIfContains(S, {u' '}); }

QString NextDelimited(const QString &S, QChar Delim, int &Start) {
  if (Start < 1) return QString();
  const qsizetype open = S.indexOf(Delim, Start - 1);
  if (open < 0) return QString();
  const qsizetype close = S.indexOf(Delim, open + 1);
  if (close < 0) return QString();
  // Start moves to the 1-based position behind the closing delimiter: in "%A%x" close is 2 and
  // Start becomes 4, the "x". It stays unchanged when no pair is found.
  Start = int(close + 2);
  return S.mid(open, close - open + 1);
}

QString ExpandEnvVar(const QString &S, const QString &Token) {
  QString name = Token;
  if (name.startsWith(u'%')) name.remove(0, 1);
  if (name.endsWith(u'%')) name.chop(1);
  // Nothing is left of the token "%%", so the text stays as it is.
  if (name.isEmpty()) return S;
  const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
  // An unset variable and one with an empty value are treated alike: the token stays in the text.
  if (value.isEmpty()) return S;
  QString r;
  const QString upperS = UpperSameLength(S), upperT = UpperSameLength(Token);
  qsizetype from = 0;
  for (;;) {
    const qsizetype p = upperS.indexOf(upperT, from);
    if (p < 0) break;
    r += QStringView(S).mid(from, p - from);
    r += value;
    // The search goes on in the original text behind the token, so an inserted value is not
    // searched, even if it contains the token itself.
    from = p + Token.size();
  }
  r += QStringView(S).mid(from);
  return r;
}

QString ExpandEnvVars(const QString &S) {
  QString result = S;
  int start = 1;
  for (;;) {
    // Tokens are looked for in S while the replacing is done in result, so inserted values of
    // another length do not shift start.
    const QString token = NextDelimited(S, u'%', start);
    if (token.isEmpty()) return result;
    result = ExpandEnvVar(result, token);
  }
}

// --- Quantity texts ---------------------------------------------------------

QString FormatCount(const QString &ZeroText, const QString &SingularText, const QString &PluralFmt,
                    int N, bool Grouped) {
  if (N == 1) return SingularText;
  // With an empty ZeroText, 0 falls through to the plural form.
  if (N == 0 && !ZeroText.isEmpty()) return ZeroText;
  // Numbers below 10000 stay ungrouped. The changed placeholder takes a floating-point number,
  // hence the conversion of N.
  if (Grouped && N >= 10000)
    return SafeFormat(QString(PluralFmt).replace(QStringLiteral("%u"), QStringLiteral("%.0n")),
                      {double(N)});
  return SafeFormat(PluralFmt, {N});
}

QString FormatCountWithArg(const QString &ZeroText, const QString &SingularFmt,
                           const QString &PluralFmt, int N, const QString &Arg, bool Grouped) {
  // The singular format gets only Arg, while the plural one gets the number first and Arg second.
  if (N == 1) return SafeFormat(SingularFmt, {Arg});
  if (N == 0 && !ZeroText.isEmpty()) return ZeroText;
  if (Grouped && N >= 10000)
    return SafeFormat(QString(PluralFmt).replace(QStringLiteral("%u"), QStringLiteral("%.0n")),
                      {double(N), Arg});
  return SafeFormat(PluralFmt, {N, Arg});
}

QString FormatCountWithUnit(const QString &Singular, const QString &Plural, int N, bool Grouped) {
  if (N == 1) return QStringLiteral("1 ") + Singular;
  if (Grouped && N >= 10000) return SafeFormat(QStringLiteral("%.0n"), {double(N)}) + u' ' + Plural;
  return QString::number(N) + u' ' + Plural;
}

// --- Command-line options ---------------------------------------------------

bool IsCommandLineOption(const QString &Arg, QString *Name) {
  QString name;
  if (Arg.startsWith(u'-')) {
    name = Arg.mid(Arg.startsWith(QStringLiteral("--")) ? 2 : 1);
  } else if (Arg.startsWith(u'/')) {
    const QString head = Arg.left(Arg.indexOf(u':'));  // all of Arg without ":"
    // A path also begins with a slash here, so a second slash before any colon, as in "/usr/bin",
    // or an existing file, as with "/tmp", rules out an option. In "/log:/var/x" only "/log" is
    // tested.
    if (head.indexOf(u'/', 1) >= 0) return false;
    if (QFileInfo::exists(head)) return false;
    name = Arg.mid(1);
  } else {
    return false;
  }
  // Name still holds any value, as in "log:/var/x", and is not written when the result is false.
  if (Name) *Name = name;
  return true;
}

bool MatchesOption(const QString &Arg, const QString &Keyword) {
  if (Arg.size() > Keyword.size()) return false;
  // Any beginning of Keyword matches, so "ver" stands for "verify", and an empty Arg matches too.
  // Only Arg is lowered, so Keyword must be given in lower case.
  return QStringView(Keyword).left(Arg.size()) == LowerSameLength(Arg);
}

bool ReadOptionValue(QString &Arg, const QString &Keyword) {
  const qsizetype colon = Arg.indexOf(u':');
  if (colon < 0 || !MatchesOption(Arg.left(colon), Keyword)) return false;
  // Only the first colon separates, so "log:a:b" leaves "a:b". When the result is false Arg is
  // unchanged and can be tried with the next keyword.
  Arg.remove(0, colon + 1);
  return true;
}

// --- Sorting ----------------------------------------------------------------

namespace {

void QuickSort(char *base, int L, int R, int size, const TSortLess &Less, char *pivot, char *swap) {
  // The index is widened before multiplying, so the offset of a large array does not overflow int.
  const auto at = [&](int k) { return base + qsizetype(k) * size; };
  // The pivot is a copy because the swaps below may move the element it came from.
  std::memcpy(pivot, at(L + (R - L) / 2), size_t(size));
  int i = L, j = R;
  do {
    // The bounds only matter to a comparison that is no ordering.
    while (i < R && Less(at(i), pivot)) ++i;
    while (j > L && Less(pivot, at(j))) --j;
    // Equal indexes also move on, without a swap, which makes the loop end. For 3, 1, 2 the pivot
    // is 1: the first swap gives 1, 3, 2 with i at 1 and j at 0, and only 3, 2 is left to sort.
    if (i <= j) {
      if (i != j) {
        std::memcpy(swap, at(i), size_t(size));
        std::memcpy(at(i), at(j), size_t(size));
        std::memcpy(at(j), swap, size_t(size));
      }
      ++i;
      --j;
    }
  } while (i <= j);
  // The partition is finished, so both calls may overwrite the shared pivot and swap buffers.
  if (L < j) QuickSort(base, L, j, size, Less, pivot, swap);
  if (i < R) QuickSort(base, i, R, size, Less, pivot, swap);
}

}  // namespace

void SortArray(void *Data, int Count, int ElemSize, const TSortLess &Less) {
  if (!Data || Count <= 1 || ElemSize <= 0 || !Less) return;
  // Elements are moved as plain bytes, so their type must allow that, and equal ones may change
  // their order. The two buffers are allocated once for the whole recursion.
  std::vector<char> pivot(static_cast<size_t>(ElemSize)), swap(static_cast<size_t>(ElemSize));
  QuickSort(static_cast<char *>(Data), 0, Count - 1, ElemSize, Less, pivot.data(), swap.data());
}
