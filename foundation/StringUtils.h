#pragma once

// Free functions on UTF-16 text used by every program of the suite: searching
// and counting ignoring case, removing and replacing characters, tokens,
// quoting, environment variables, quantity texts, digit grouping, the
// command-line option grammar and a generic in-place sort.
//
// Positions count from 1; 0 means not found. "Ignoring case" compares the
// upper-case forms of both texts, character by character (simple Unicode
// case mapping, so a text keeps its length and positions stay valid).

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>

// Case mode of ChangeCase; stored by other units as its ordinal.
enum TTextChange { tcNone = 0, tcLower = 1, tcUpper = 2 };

// A set of 8-bit characters: a UTF-16 character belongs to it only when its
// code is below 256 and in the set.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::initializer_list<char> Chars) {
    for (char c : Chars) Include(c);
  }
  // Every character of a Latin-1 text: TCharSet(",;").
  constexpr TCharSet(const char *Chars) {
    while (Chars && *Chars) Include(*Chars++);
  }
  constexpr void Include(char C) {
    const auto u = static_cast<unsigned char>(C);
    FBits[u / 64] |= uint64_t(1) << (u % 64);
  }
  constexpr bool Contains(QChar C) const {
    const char16_t u = C.unicode();
    return u < 256 && (FBits[u / 64] >> (u % 64)) & 1;
  }

 private:
  uint64_t FBits[4] = {0, 0, 0, 0};
};

// --- Search and tests -------------------------------------------------------

int TextPos(const QString &SubStr, const QString &S);
int TextPosFrom(const QString &SubStr, const QString &S, int Offset);
bool ContainsAnyChar(const QString &S, const QList<QChar> &Chars);  // ignoring case
// Occurrences of SubStr in S, case-sensitive; the search starts at position 2
// and each further one a position after the previous hit, so overlapping
// hits count and a hit at position 1 does not.
int CountSubStr(const QString &SubStr, const QString &S);
inline bool IsEmptyStr(const QString &S) { return S.isEmpty(); }
inline bool IsNonEmptyStr(const QString &S) { return !S.isEmpty(); }
inline bool IsDigitChar(QChar C) { return C >= u'0' && C <= u'9'; }
// First position at or after Start that is no digit; 0 when only digits follow.
int FirstNonDigitPos(const QString &S, int Start);
// S from the first C on (C included); empty when C does not occur.
QString CopyFromChar(const QString &S, QChar C);

// --- Changing characters ----------------------------------------------------

QString ChangeCase(const QString &S, TTextChange Mode);
QString CapitalizeFirst(const QString &S);  // "a" to "z" only
QString RemoveChars(const QString &S, const QList<QChar> &Chars);
QString RemoveChar(const QString &S, QChar C);
QString RemoveBlanks(const QString &S);
QString RemoveControlChars(const QString &S);  // codes up to 31
QString ReplaceChar(const QString &S, QChar Old, QChar New);
QString RemoveDots(const QString &S);  // every "." removed
QString TrimLeftChar(const QString &S, QChar C);
QString TrimRightChar(const QString &S, QChar C);
// Carriage returns become Sep, then every other control character goes.
QString JoinLines(const QString &S, QChar Sep);
QString BlankString(int Count);
QString PadWithBlanks(const QString &S, int Width);
// Count is 8-bit: of a larger count only the low 8 bits count.
QString RepeatChar(QChar C, uint8_t Count);
// Inserts Sep between groups of three digits of a number text that may be
// followed by other text ('12345 kB'); FractionOnly groups the decimals only.
// Sep = QChar(0) returns the trimmed text. The decimal separator is the
// locale's (LocaleFormatSettings()).
QString GroupDigits(const QString &S, QChar Sep, bool FractionOnly);
// Each character of Chars, in their order, becomes "%" and four upper-case
// hexadecimal digits of its code; UnescapeChars reverses it.
QString EscapeChars(const QString &S, const QString &Chars);
QString UnescapeChars(const QString &S);

// --- Tokens (the in/out text loses the token and its separator) -------------

QString CutNextToken(QString &S, QChar Sep);
QString FirstToken(const QString &S, QChar Sep);
QString FirstTokenTrimmed(const QString &S, QChar Sep);
qint64 FirstTokenToInt(const QString &S, QChar Sep, qint64 Default);
// Leading blanks and control characters are dropped; the token up to the
// first separator is converted with TryStrToInt64. On a bad number Error is
// set (never cleared) and Default returned; an empty text returns Default.
qint64 CutNextInt(QString &S, const TCharSet &Separators, qint64 Default, bool &Error);
qint64 CutNextInt(QString &S, QChar Sep, qint64 Default, bool &Error);
qint64 CutNextInt(QString &S, QChar Sep, qint64 Default);
// The next token up to Sep outside quotes; a quoted token is unquoted.
QString CutNextQuotedToken(QString &S, QChar Sep, QChar Quote);
// All tokens of S joined with CR LF; Count is their number (an empty first
// token not counted).
QString SeparatedToLines(QString S, QChar Sep, QChar Quote, int &Count);
QString CommaTextToLines(const QString &S);
QString CommaTextToLines(const QString &S, int &Count);
// The comma text of a string list, as settings and task files store lists:
// items joined by ","; an item holding a blank, a control character, a
// comma or a double quote is put in double quotes (inner quotes doubled); a
// list of one empty item is written '""'. Reading splits at commas and at
// blanks outside quotes, and removes the quotes.
QStringList ReadCommaText(const QString &S);
QString MakeCommaText(const QStringList &List);
// The comma list sorted ignoring case, duplicates (ignoring case) dropped.
QString SortCommaText(const QString &S);

// The run time's integer conversion: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits. A decimal value must fit the
// signed range; a hexadecimal one may fill all bits and then reads as the
// two's complement ("$FFFFFFFF" is -1 for TryStrToInt). False, N untouched,
// on anything else or on overflow.
bool TryStrToInt64(const QString &S, qint64 &N);
bool TryStrToInt(const QString &S, int &N);
// 0 to 15 for a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(QChar C);

// --- Quoting and environment variables --------------------------------------

// S in double quotes (inner quotes doubled) when it holds any of Chars, and
// always when Chars is empty; an empty S stays empty.
QString QuoteIfContains(const QString &S, const QList<QChar> &Chars);
QString QuoteIfBlank(const QString &S);
// From Start on, the next part of S enclosed in Delim, delimiters included;
// Start moves behind it. Empty, Start kept, when there is none.
QString NextDelimited(const QString &S, QChar Delim, int &Start);
// Token is "%NAME%": every occurrence (ignoring case) replaced by the value
// of NAME when that is defined and not empty.
QString ExpandEnvVar(const QString &S, const QString &Token);
QString ExpandEnvVars(const QString &S);

// --- Quantity texts (formatted through SafeFormat) --------------------------

// ("No files", "1 file", "%u files"); Grouped groups N >= 10000 with the
// locale's thousands separator.
QString FormatCount(const QString &ZeroText, const QString &SingularText, const QString &PluralFmt,
                    int N, bool Grouped = false);
QString FormatCountWithArg(const QString &ZeroText, const QString &SingularFmt,
                           const QString &PluralFmt, int N, const QString &Arg,
                           bool Grouped = false);
QString FormatCountWithUnit(const QString &Singular, const QString &Plural, int N,
                            bool Grouped = false);

// --- Command-line options ---------------------------------------------------
//
// A command-line parser asks IsCommandLineOption, then tries its keywords in
// a fixed order with MatchesOption (plain switches) or ReadOptionValue
// (name:value switches); the first match wins.

// Whether Arg is an option, and its name without the switch character(s).
// "-" always marks an option ("--name" works as well). "/" marks an option
// only when the text before the first ":" holds no further "/" and names no
// existing file or folder: "/force" and "/ini:/home/u/x.ini" are options,
// "/home/u/task.buj" and "/tmp" are paths.
bool IsCommandLineOption(const QString &Arg, QString *Name = nullptr);
// Arg (lower-cased) equals the start of Keyword (given in lower case): every
// abbreviation matches, a longer text never, an empty Arg always.
bool MatchesOption(const QString &Arg, const QString &Keyword);
// For "name:value" with a matching name: Arg becomes the value (case kept),
// true. Otherwise Arg is unchanged, false.
bool ReadOptionValue(QString &Arg, const QString &Keyword);

// --- Sorting ----------------------------------------------------------------

// Less(A, B): the element at A sorts before the one at B.
using TSortLess = std::function<bool(const void *A, const void *B)>;
// Quicksort of Count elements of ElemSize bytes in place (not stable).
void SortArray(void *Data, int Count, int ElemSize, const TSortLess &Less);
