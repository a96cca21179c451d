/*
 * Turns numbers into the texts shown to the user and reads such texts back. Engineering and prefix
 * forms are written in three steps: an index picks the power of 1000, the number is scaled by it,
 * and the mantissa is written with a given number of significant digits; reading a prefix goes
 * back through the same index. The readers of sizes and prefixes strip the unit and leave the
 * digits to the one float parser, which takes its decimal separator from the argument or the
 * locale. Integer texts are built by padding on the left and inserting separators counted from the
 * right.
 */
#include "NumberUtils.h"

#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "UnitConsts.h"

#include <QLocale>

#include <cmath>

namespace {

TFormatSettings SettingsFor(QChar DecSep) {
  TFormatSettings s = LocaleFormatSettings();
  if (DecSep.unicode() != 0) s.DecimalSeparator = QString(DecSep);
  return s;
}

// Largest double below 2^63: sizes beyond it do not fit a 64-bit integer.
constexpr double Int64Limit = 9223372036854774784.0;

// The text between a leading sign or blanks and the digits, split off.
QString SplitPrefix(const QString &S, const QString &Chars, QString &Rest) {
  qsizetype i = 0;
  while (i < S.size() && Chars.contains(S[i])) ++i;
  // Rest must not be the same string as S, since it is overwritten before the left part is taken
  // from S.
  Rest = S.mid(i);
  return S.left(i);
}

// A separator goes in wherever the number of characters still to come is a multiple of GroupLen:
// '1234567' with 3 is split at i = 1 (6 left) and i = 4 (3 left). The test i > 0 keeps one from
// leading the text.
QString InsertEvery(const QString &S, int GroupLen, const QString &Sep) {
  if (GroupLen <= 0 || Sep.isEmpty()) return S;
  QString out;
  const qsizetype n = S.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % GroupLen == 0) out += Sep;
    out += S[i];
  }
  return out;
}

QString RoundedIntegerText(double X) {
  // Rounding -0.4 gives negative zero, which would be written '-0'; the comparison below replaces
  // it with plain zero.
  const double v = std::nearbyint(X);
  return QString::number(v == 0 ? 0.0 : v, 'f', 0);
}

// Engineering index 1 to 10: the exponent is 3 * E - 18; 6 means unscaled.
int EngIndex(double X) {
  const double ax = std::fabs(X);
  if (ax < 1e-15 || ax > 1e15) return 6;
  // Each threshold passed raises the index by one: 1500 passes six, so the index is 7 and the
  // exponent 3. The limits lie just under the powers of 1000, so 999.5 becomes 0.9995E3 and not a
  // mantissa that rounds up to 1000.
  static const double thresholds[] = {9.99e-14, 9.99e-11, 9.99e-8, 9.99e-5, 0.0999,
                                      999,      999000,   9.99e8,  9.99e11};
  int e = 1;
  for (double t : thresholds)
    if (ax >= t) ++e;
  return e;
}

double EngMantissa(double X, int E) {
  const int exp = 3 * E - 18;
  // Powers of ten with these positive exponents are exact in a double, while 10^-6 is not; so a
  // negative exponent multiplies by the inverse power and adds only one rounding.
  return exp >= 0 ? X / std::pow(10.0, exp) : X * std::pow(10.0, -exp);
}

// The mantissa with P significant digits. The decimal separator stands in
// front of the last P - I digits (I = integer digits), so a value that rounds
// up into the next decade (99.996 -> '100.0', 0.996 -> '1.0') or has a
// leading zero decimal (0.0999 -> '0.0999') is written with its true value.
QString MantissaText(double M, int P, const QString &DecSep) {
  const double am = std::fabs(M);
  if (am >= 1000) {  // only unscaled values beyond 1E15 get here
    QString t = QString::number(std::nearbyint(am), 'f', 0);
    return M < 0 ? u'-' + t : t;
  }
  const int I = am < 0.99999 ? 0 : am < 9.9999 ? 1 : am < 99.999 ? 2 : 3;
  // N holds the wanted digits as a whole number: 1.5 with P = 3 has I = 1 and gives 150, later
  // '1.50'. With fewer digits than the integer part has, the last one becomes zero: 123 with P = 2
  // gives 120.
  double N = P < I ? std::nearbyint(am / 10) * 10 : std::nearbyint(am * std::pow(10.0, P - I));
  if (N == 0) return u'0' + DecSep + QString(P, u'0');
  int decimals = qMax(P - I, 0);
  if (decimals > 0 && N >= std::pow(10.0, P)) {  // rounded up to one digit more
    N /= 10;
    --decimals;
  }
  // Padding to decimals + 1 keeps a digit in front of the separator: 0.5 with P = 2 gives N = 50,
  // padded to '050' and written '0.50'.
  QString digits = PadLeftChar(QString::number(N, 'f', 0), u'0', decimals + 1);
  if (decimals > 0) digits.insert(digits.size() - decimals, DecSep);
  return M < 0 ? u'-' + digits : digits;
}

const char16_t Prefixes[] = u"fpnµm kMGT";  // index E - 1

}  // namespace

// --- Sizes ------------------------------------------------------------------

QString SizeToStr(qint64 Size, bool Decimal, bool TrimZeros, QChar DecSep) {
  const double base = Decimal ? 1000 : 1024;
  // Negative sizes also end here and are written in plain bytes.
  if (Size < base) return QString::number(Size) + QStringLiteral(" B");
  const char *units[] = {Decimal ? "kB" : "KiB", Decimal ? "MB" : "MiB", Decimal ? "GB" : "GiB"};
  double v = double(Size) / base;
  int unit = 0;
  // The loop stops at the third unit, so larger sizes just get more digits: 1.5E12 bytes in
  // decimal units read '1500.00 GB'.
  while (unit < 2 && v >= base) {
    v /= base;
    ++unit;
  }
  // Below the largest unit this shows about three digits: 1.50, 15.0, 150.
  int decimals = unit < 2 ? (v < 10 ? 2 : v < 100 ? 1 : 0) : 2;
  if (TrimZeros && decimals > 0 && std::fabs(v - std::nearbyint(v)) < (decimals == 1 ? 0.1 : 0.01))
    decimals = 0;
  return SafeFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f "), {v},
                    SettingsFor(DecSep)) +
         QLatin1StringView(units[unit]);
}

// The suffix is taken off from the end: '300 KiB' loses 'B', then 'i', which sets the base to
// 1024; 'K' stands for the first power, so the result is 300 * 1024 = 307200. An 'i' without a 'B'
// after it is refused.
bool TryStrToSize(const QString &S, qint64 &Size, QChar DecSep) {
  Size = 0;
  QString s = S.trimmed();
  if (s.isEmpty()) s = QStringLiteral("0");
  double base = 1000;
  if (s.endsWith(u'B') || s.endsWith(u'b')) {
    s.chop(1);
    if (s.endsWith(u'I') || s.endsWith(u'i')) {
      s.chop(1);
      base = 1024;
    }
  }
  s = s.trimmed();
  // Only a suffix was given, such as 'B'; unlike an empty text, that is no size.
  if (s.isEmpty()) return false;
  char16_t f = s.back().unicode();
  if (f >= u'a' && f <= u'z') f = char16_t(f - u'a' + u'A');
  if (f < u'0') return false;
  double multiplier = 1;
  QString number = s;
  if (f > u'9') {
    const int power = f == u'K' ? 1 : f == u'M' ? 2 : f == u'G' ? 3 : f == u'T' ? 4 : 0;
    if (power == 0) return false;
    multiplier = std::pow(base, power);
    const qsizetype blank = s.indexOf(u' ');
    number = blank >= 0 ? s.left(blank) : s.left(s.size() - 1);
  }
  double x;
  if (!TryStrToFloat(number, x, DecSep)) return false;
  const double v = std::nearbyint(x * multiplier);
  // Written as a negated comparison so that NaN would fail too; a product that overflowed to
  // infinity fails as well. The check must come before the cast, which is undefined for values out
  // of range.
  if (!(std::fabs(v) <= Int64Limit)) return false;
  Size = qint64(v);
  return true;
}

// Checks the form itself and copies it to a text with '.' as separator, so that the C locale can
// convert it whatever the user's separator is.
bool TryStrToFloat(const QString &S, double &X, QChar DecSep) {
  X = 0;
  const QString s = S.trimmed();
  const QString sep = SettingsFor(DecSep).DecimalSeparator;
  QString ascii;
  qsizetype i = 0;
  const qsizetype n = s.size();
  if (i < n && (s[i] == u'-' || s[i] == u'+')) ascii += s[i++];
  int digits = 0;
  while (i < n && IsDigitChar(s[i])) ascii += s[i++], ++digits;
  if (!sep.isEmpty() && QStringView(s).mid(i).startsWith(sep)) {
    ascii += u'.';
    i += sep.size();
    while (i < n && IsDigitChar(s[i])) ascii += s[i++], ++digits;
  }
  // Digits on both sides of the separator count together, so '.5' and '5.' pass while a separator
  // alone does not.
  if (digits == 0) return false;
  if (i < n && (s[i] == u'E' || s[i] == u'e')) {
    ascii += u'E';
    ++i;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) ascii += s[i++];
    int expDigits = 0;
    while (i < n && IsDigitChar(s[i])) ascii += s[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  // Whatever is left over, such as a second separator or a unit, makes the text invalid.
  if (i != n) return false;
  bool ok = false;
  const double v = QLocale::c().toDouble(ascii, &ok);
  if (!ok || !std::isfinite(v)) return false;
  X = v;
  return true;
}

// --- Integers ---------------------------------------------------------------

QString IntToStrWidth(qint64 N, int Width) {
  QString text = QString::number(N);
  if (Width == 0) return text;
  if (Width < 0) {
    QString digits;
    // The sign is split off first; grouped along with six digits, it would be followed at once by
    // a separator.
    const QString sign = SplitPrefix(text, QStringLiteral("-"), digits);
    text = sign + InsertEvery(digits, 3, LocaleFormatSettings().ThousandSeparator);
  }
  return PadLeftChar(text, u' ', std::abs(Width));
}

QString IntToStrZero(qint64 N, int Digits) {
  return SafeFormat(QStringLiteral("%.*d"), {Digits, N});
}

// The zeros are added before grouping, so they are grouped too: 0x1A2B with 8 digits in groups of
// 4 gives '0000 1A2B'.
QString IntToHexGrouped(uint32_t N, int Digits, int GroupLen) {
  return GroupFromRight(PadLeftChar(QString::number(N, 16).toUpper(), u'0', Digits), GroupLen,
                        u' ');
}

// Digits counts the width before grouping, so the separators make the text longer: -1234567 with
// width 10 gives two blanks and '-1 234 567', 12 characters.
QString IntToDecGrouped(qint64 N, int Digits, int GroupLen, bool ZeroFill) {
  const QString text = ZeroFill ? IntToStrZero(N, Digits) : IntToStrWidth(N, Digits);
  QString digits;
  const QString prefix = SplitPrefix(text, QStringLiteral(" -"), digits);
  return prefix + GroupFromRight(digits, GroupLen, u' ');
}

QString IntToOctGrouped(uint32_t N, int Digits, int GroupLen) {
  return GroupFromRight(PadLeftChar(QString::number(N, 8), u'0', Digits), GroupLen, u' ');
}

QString IntToBinGrouped(uint32_t N, int Digits, int GroupLen) {
  return GroupFromRight(PadLeftChar(QString::number(N, 2), u'0', Digits), GroupLen, u' ');
}

bool TryHexStrToInt64(const QString &S, qint64 &N) {
  N = 0;
  if (S.isEmpty()) return false;
  QString s = S;
  const bool negative = s.startsWith(u'-');
  if (negative) s.remove(0, 1);
  if (!s.startsWith(u'$')) s.prepend(u'$');
  s.remove(u' ');
  qint64 v;
  if (!TryStrToInt64(s, v)) return false;
  // Negated as unsigned, where it wraps: negating the lowest 64-bit value as signed would
  // overflow.
  N = negative ? qint64(quint64(0) - quint64(v)) : v;
  return true;
}

namespace {
bool TryRadixStrToInt64(const QString &S, QChar Prefix, unsigned Radix, qint64 &N) {
  N = 0;
  if (S.isEmpty()) return false;
  QString s = S;
  const bool negative = s.startsWith(u'-');
  if (negative) s.remove(0, 1);
  if (s.startsWith(Prefix)) s.remove(0, 1);
  s.remove(u' ');
  quint64 v = 0;
  for (QChar c : s) {
    const unsigned d = c.unicode() - u'0';
    // A digit of the wrong radix, such as '8' in an octal text, ends the reading with N still 0.
    if (c < u'0' || d >= Radix) return false;
    v = v * Radix + d;  // no overflow check: high digits shift out
  }
  N = negative ? qint64(quint64(0) - v) : qint64(v);
  return true;
}

// Shared by the raising forms: the refused text goes into the message Fmt.
qint64 OrRaise(bool (*Try)(const QString &, qint64 &), const QString &S, const QString &Fmt) {
  qint64 n;
  if (!Try(S, n)) throw EConvertError(SafeFormat(Fmt, {S}));
  return n;
}
}  // namespace

bool TryOctStrToInt64(const QString &S, qint64 &N) { return TryRadixStrToInt64(S, u'%', 8, N); }
bool TryBinStrToInt64(const QString &S, qint64 &N) { return TryRadixStrToInt64(S, u'!', 2, N); }

qint64 HexStrToInt64(const QString &S) { return OrRaise(TryHexStrToInt64, S, rsInvalidHex()); }

qint64 OctStrToInt64(const QString &S) { return OrRaise(TryOctStrToInt64, S, rsInvalidOct()); }

qint64 BinStrToInt64(const QString &S) { return OrRaise(TryBinStrToInt64, S, rsInvalidBin()); }

QString PadLeftChar(const QString &S, QChar C, int Width) {
  return S.size() >= Width ? S : QString(Width - S.size(), C) + S;
}

QString GroupFromRight(const QString &S, int GroupLen, QChar C) {
  return InsertEvery(S, GroupLen, QString(C));
}

// --- Floating point ---------------------------------------------------------

QString FloatToEngStr(double X, int Digits, QChar DecSep) {
  if (Digits == 1) return RoundedIntegerText(X);
  const QString sep = SettingsFor(DecSep).DecimalSeparator;
  const int e = EngIndex(X);
  QString text = MantissaText(EngMantissa(X, e), Digits == 0 ? 4 : qBound(2, Digits, 8), sep);
  // Zeros are cut only behind a separator; otherwise 2E15, which is written unscaled as a whole
  // number, would shrink to '2'.
  if (Digits == 0 && text.contains(sep)) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(sep)) text.chop(sep.size());
  }
  if (e != 6) text += u'E' + QString::number(3 * e - 18);
  return text;
}

QString FloatToPrefixStr(double X, int Digits, const QString &Separator, QChar DecSep) {
  if (Digits == 1) return RoundedIntegerText(X);
  const int e = EngIndex(X);
  QString text =
      MantissaText(EngMantissa(X, e), qBound(2, Digits, 8), SettingsFor(DecSep).DecimalSeparator);
  if (e != 6) text += Separator + QChar(Prefixes[e - 1]);
  return text;
}

bool TryPrefixStrToFloat(const QString &S, double &X, QChar DecSep) {
  X = 0;
  QString s = S.trimmed();
  if (s.isEmpty()) return true;
  int e = 6;
  if (!IsDigitChar(s.back())) {
    // The position in the list gives the index back: 'k' is at 6, so e = 7 and the exponent is 3.
    // Case matters, as 'm' and 'M' differ; 'K' is refused.
    const qsizetype k = QStringView(Prefixes).indexOf(s.back());
    if (k < 0) return false;
    e = int(k) + 1;
    s.chop(1);
    s = TrimRightChar(s, u' ');
  }
  double v;
  if (!TryStrToFloat(s, v, DecSep)) return false;
  const int exp = 3 * e - 18;
  X = exp >= 0 ? v * std::pow(10.0, exp) : v / std::pow(10.0, -exp);
  return true;
}
