/*
 * Builds display texts from error codes, numbers and strings. The SafeFormat overloads lead to
 * TryFormat, where a Formatter walks the format once, takes arguments in turn and converts each
 * placeholder. Fixed, scientific and general numbers are first expanded to their exact decimal
 * digits and then rounded as text, so the rounding does not depend on binary arithmetic. The
 * separators come from the caller or from one shared record, which a mutex guards and which is
 * filled from the system locale on first use.
 */
#include "ExtSysUtils.h"

#include "SysError.h"
#include "UnitConsts.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

// ---------------------------------------------------------------------------
// Error texts

QString SystemErrorMessage(uint32_t Code) {
  QString text = WindowsErrorText(Code);
  // Message-table texts may end with a period or a line break.
  qsizetype n = text.size();
  while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'.' || text[n - 1] == u'\r' ||
                   text[n - 1] == u'\n' || text[n - 1] == u'\t'))
    --n;
  text.truncate(n);
  // Code is formatted as an unsigned 32-bit argument with eight digits at least: 5 appears as
  // "(0x00000005)".
  if (!text.isEmpty()) return text + SafeFormat(QStringLiteral(" (0x%.8x)"), {Code});
  return rsErrorCode() + SafeFormat(QStringLiteral(" = 0x%.8x"), {Code});
}

// ---------------------------------------------------------------------------
// Format settings

namespace {
// Guards settings and settingsRead together; callers get a copy, so no reference to the shared
// record leaves the lock.
std::mutex settingsLock;
bool settingsRead = false;
TFormatSettings settings;
}  // namespace

TFormatSettings LocaleFormatSettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  // Settings given earlier through SetLocaleFormatSettings also set the flag, so the system locale
  // does not overwrite them here.
  if (!settingsRead) {
    const QLocale locale = QLocale::system();
    settings.DecimalSeparator = locale.decimalPoint();
    // An empty separator is how grouping is switched off: GroupThousands then returns the digits
    // as they are.
    settings.ThousandSeparator = locale.numberOptions().testFlag(QLocale::OmitGroupSeparator)
                                     ? QString()
                                     : locale.groupSeparator();
    // Without a separator, 1.5 would be printed as "15".
    if (settings.DecimalSeparator.isEmpty()) settings.DecimalSeparator = QStringLiteral(".");
    settingsRead = true;
  }
  return settings;
}

void SetLocaleFormatSettings(const TFormatSettings &Settings) {
  std::lock_guard<std::mutex> guard(settingsLock);
  settings = Settings;
  settingsRead = true;
}

// ---------------------------------------------------------------------------
// Arguments

bool FormatArg::isInteger() const {
  return FKind == Kind::Int32 || FKind == Kind::Int64 || FKind == Kind::UInt32 ||
         FKind == Kind::UInt64;
}

// 64-bit integers beyond 2^53 may lose their last digits here, as a double has 53 bits of
// precision.
double FormatArg::toDouble() const {
  switch (FKind) {
    case Kind::Float: return FFloat;
    case Kind::Int32:
    case Kind::Int64: return double(FInt);
    case Kind::UInt32:
    case Kind::UInt64: return double(FUInt);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Hard limit of widths and precisions, so that a broken translation cannot
// ask for gigabytes of blanks.
constexpr int MaxWidth = 4096;

// The exact decimal expansion of a finite double: value = 0.Digits * 10^Exp,
// Digits without leading or trailing zeros (empty for zero).
struct Decimal {
  // 12.5 is held as "125" with Exp 2, and 0.0625 as "625" with Exp -1.
  std::string Digits;
  int Exp = 0;
  bool Negative = false;
};

Decimal ExactDecimal(double x) {
  Decimal d;
  d.Negative = std::signbit(x);
  x = std::fabs(x);
  if (x == 0) return d;
  // 767 significant digits hold every double exactly; glibc prints them
  // exactly. Printing them is slow, and most values (sizes in KiB, times)
  // need few: x = m * 2^-f with m odd has f decimal places, so its digits
  // are at most those of its integer part plus f. Up to 40 of them, a
  // shorter print is exact as well.
  int exp2 = 0;
  // Scaling the mantissa by 2^53 makes it an integer, and its trailing zero bits show how far the
  // fraction can be shortened. For 0.75, bits is 3 * 2^51, so scale is 0 - 53 + 51 = -2 and two
  // decimal places are enough.
  const double mant = std::frexp(x, &exp2);
  const auto bits = static_cast<unsigned long long>(std::ldexp(mant, 53));
  const int scale = exp2 - 53 + (bits ? __builtin_ctzll(bits) : 0);
  const int places = scale < 0 ? -scale : 0;
  const int intDigits = x >= 1 ? int(std::floor(std::log10(x))) + 2 : 0;  // one to spare
  // The longer print needs 771 digits, a decimal point, a three-digit exponent with "e" and sign,
  // and the final zero, which fits in 800 bytes.
  char buf[800];
  std::snprintf(buf, sizeof buf, intDigits + places <= 40 ? "%.39e" : "%.770e", x);
  std::string s(buf);
  const size_t e = s.find('e');
  const int exp10 = std::atoi(s.c_str() + e + 1);
  std::string digits;
  // Taking the digits alone also drops the decimal point, whichever character the C locale prints
  // for it.
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  d.Digits = digits;
  // The print has one digit before the point, Decimal has none: 12.5 prints as 1.25e+01 and gets
  // Exp 2.
  d.Exp = exp10 + 1;
  return d;
}

// Rounds to Keep significant digits, half away from zero.
void RoundDecimal(Decimal &d, int Keep) {
  if (Keep >= int(d.Digits.size())) return;
  // The first digit lies at least two places beyond the last one kept, so the value is less than
  // half a unit and becomes zero. Keep 0 must go on, because it can still round up: 0.0078125 to
  // two decimals has Exp -2, and its first digit 7 turns it into 0.01.
  if (Keep < 0) {
    d.Digits.clear();
    return;
  }
  const bool up = d.Digits[size_t(Keep)] >= '5';
  d.Digits.resize(size_t(Keep));
  if (up) {
    int i = Keep - 1;
    while (i >= 0 && d.Digits[size_t(i)] == '9') d.Digits[size_t(i--)] = '0';
    // The carry ran through every kept digit. 9.96875 to one decimal keeps "99", which becomes
    // "00", then "100" with Exp raised from 1 to 2; the trailing zeros are dropped below, leaving
    // "1" for 10.
    if (i < 0) {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exp;
    } else {
      ++d.Digits[size_t(i)];
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

QString GroupThousands(const QString &Digits, const QString &Sep) {
  if (Sep.isEmpty() || Digits.size() <= 3) return Digits;
  QString out;
  const qsizetype n = Digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A separator goes where the number of digits still to come is a multiple of three: 1234567
    // gets one before index 1 and one before index 4.
    if (i > 0 && (n - i) % 3 == 0) out += Sep;
    out += Digits[i];
  }
  return out;
}

QString FixedText(double x, int Decimals, bool Grouped, const TFormatSettings &Settings) {
  Decimal d = ExactDecimal(x);
  // The digits to keep are those before the point plus Decimals. The exact binary value decides:
  // 1.005 is stored slightly below that number, so two decimals give 1.00.
  RoundDecimal(d, d.Exp + Decimals);
  QString intPart;
  // Digits has no trailing zeros, so they are restored here: 1200 is "12" with Exp 4.
  for (int i = 0; i < d.Exp; ++i)
    intPart += QChar::fromLatin1(size_t(i) < d.Digits.size() ? d.Digits[size_t(i)] : '0');
  if (intPart.isEmpty()) intPart = QStringLiteral("0");
  if (Grouped) intPart = GroupThousands(intPart, Settings.ThousandSeparator);
  QString text = intPart;
  if (Decimals > 0) {
    text += Settings.DecimalSeparator;
    for (int i = 0; i < Decimals; ++i) {
      // A negative k is a zero between the point and the first digit: for 0.0625, k starts at -1
      // and gives "0" before the "625".
      const int k = d.Exp + i;
      text += QChar::fromLatin1(k >= 0 && size_t(k) < d.Digits.size() ? d.Digits[size_t(k)] : '0');
    }
  }
  // A value rounded to nothing loses its sign: -0.001 with two decimals is "0.00".
  if (d.Negative && !d.Digits.empty()) text.prepend(u'-');
  return text;
}

QString ExponentText(int Exp, bool AlwaysSign) {
  QString digits = QString::number(std::abs(Exp));
  while (digits.size() < 3) digits.prepend(u'0');
  if (Exp < 0) return QStringLiteral("E-") + digits;
  return (AlwaysSign ? QStringLiteral("E+") : QStringLiteral("E")) + digits;
}

QString ScientificText(double x, int Precision, const TFormatSettings &Settings) {
  Precision = qBound(1, Precision, 18);
  Decimal d = ExactDecimal(x);
  RoundDecimal(d, Precision);
  QString text;
  for (int i = 0; i < Precision; ++i) {
    if (i == 1) text += Settings.DecimalSeparator;
    text += QChar::fromLatin1(size_t(i) < d.Digits.size() ? d.Digits[size_t(i)] : '0');
  }
  // Exp counts from a point before the first digit, the printed exponent from one after it, hence
  // the 1 less. Zero has no first digit and gets exponent 0.
  text += ExponentText(d.Digits.empty() ? 0 : d.Exp - 1, true);
  if (d.Negative && !d.Digits.empty()) text.prepend(u'-');
  return text;
}

QString GeneralText(double x, int Precision, const TFormatSettings &Settings) {
  Precision = qBound(1, Precision, 18);
  Decimal d = ExactDecimal(x);
  RoundDecimal(d, Precision);
  if (d.Digits.empty()) return QStringLiteral("0");
  QString text;
  const int n = int(d.Digits.size());
  // Tested after rounding, which can raise Exp. With the default 15 digits, 0.00001 has Exp -4 and
  // stays fixed, while 0.000001 has Exp -5 and becomes "1E-006".
  if (d.Exp <= Precision && d.Exp >= -4) {
    // Fixed form, no trailing zeros.
    if (d.Exp <= 0) {
      text = QStringLiteral("0") + Settings.DecimalSeparator + QString(-d.Exp, u'0');
      text += QString::fromLatin1(d.Digits.c_str());
    } else {
      // Whole numbers may have fewer digits than places: 1500 is "15" with Exp 4 and is filled up
      // with zeros. The separator appears only when digits remain after the point.
      for (int i = 0; i < qMax(n, d.Exp); ++i) {
        if (i == d.Exp) text += Settings.DecimalSeparator;
        text += QChar::fromLatin1(i < n ? d.Digits[size_t(i)] : '0');
      }
    }
  } else {
    text = QChar::fromLatin1(d.Digits[0]);
    if (n > 1) text += Settings.DecimalSeparator + QString::fromLatin1(d.Digits.c_str() + 1);
    text += ExponentText(d.Exp - 1, false);
  }
  if (d.Negative) text.prepend(u'-');
  return text;
}

QString NonFiniteText(double x) {
  if (std::isnan(x)) return QStringLiteral("NAN");
  return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Keeps references to the format and settings and a pointer to the arguments, so it must not
// outlive them. P and Arg move forward through Run, so one object serves one run.
class Formatter {
 public:
  Formatter(const QString &Fmt, const FormatArg *Args, qsizetype Count,
            const TFormatSettings &Settings)
      : F(Fmt), A(Args), N(Count), S(Settings) {}

  bool Run(QString &Result) {
    QString out;
    out.reserve(F.size() + 16);
    qsizetype i = 0;
    while (i < F.size()) {
      const qsizetype pct = F.indexOf(u'%', i);
      if (pct < 0) {
        out += QStringView(F).mid(i);
        break;
      }
      out += QStringView(F).mid(i, pct - i);
      P = pct + 1;
      if (P >= F.size()) return false;
      if (F[P] == u'%') {
        out += u'%';
        i = P + 1;
        continue;
      }
      QString item;
      if (!Placeholder(item)) return false;
      out += item;
      i = P;
    }
    // Assigned only once the whole format has been converted, so a failure half-way leaves the
    // caller's Result as it was.
    Result = out;
    return true;
  }

 private:
  const QString &F;
  const FormatArg *A;
  qsizetype N;
  const TFormatSettings &S;
  qsizetype P = 0;    // position in F
  qsizetype Arg = 0;  // next argument

  // The lower bound matters because an index given as "*" can be negative.
  const FormatArg *NextArg() { return Arg >= 0 && Arg < N ? &A[Arg++] : nullptr; }

  // Digits or "*"; Have is false when neither stands at P.
  bool Number(int &Value, bool &Have) {
    Have = false;
    Value = 0;
    if (P < F.size() && F[P] == u'*') {
      const FormatArg *a = NextArg();
      if (!a || !a->isInteger()) return false;
      // An unsigned value above the signed range would read as negative through toInt64, so it is
      // capped while still unsigned.
      const qint64 v = a->kind() == FormatArg::Kind::UInt64
                           ? qint64(qMin<quint64>(a->toUInt64(), MaxWidth))
                           : a->toInt64();
      Value = int(qBound<qint64>(-qint64(MaxWidth), v, qint64(MaxWidth)));
      Have = true;
      ++P;
      return true;
    }
    while (P < F.size() && F[P] >= u'0' && F[P] <= u'9') {
      // Capping after every digit keeps Value from overflowing, however many digits the format
      // holds.
      Value = qMin(Value * 10 + (F[P].unicode() - u'0'), MaxWidth);
      Have = true;
      ++P;
    }
    return true;
  }

  // The first number may be an index or a width, and only a following ":" tells which. In "%1:8d"
  // the 1 becomes the argument index and 8 is read as the width; in "%8d" the 8 already is the
  // width and no second number is read.
  bool Placeholder(QString &Item) {
    int value;
    bool have;
    bool left = false;
    if (!Number(value, have)) return false;
    if (P < F.size() && F[P] == u':') {
      Arg = have ? value : 0;
      ++P;
      have = false;
    }
    if (!have) {
      if (P < F.size() && F[P] == u'-') {
        left = true;
        ++P;
      }
      if (!Number(value, have)) return false;
    }
    int width = have ? value : 0;
    // Only a "*" argument can be negative here: -8 means width 8, aligned left.
    if (width < 0) {
      left = true;
      width = -width;
    }
    int precision = -1;
    if (P < F.size() && F[P] == u'.') {
      ++P;
      if (!Number(value, have)) return false;
      // A "." without digits counts as precision 0; a negative "*" argument counts as no
      // precision, and the type's default applies.
      precision = value < 0 ? -1 : value;
    }
    if (P >= F.size()) return false;
    const char16_t type = QChar::toUpper(F[P].unicode());
    ++P;
    // Taken after any "*" arguments, so "%*.*f" expects width, precision and value in that order.
    const FormatArg *a = NextArg();
    if (!a) return false;
    if (!Convert(type, *a, precision, Item)) return false;
    if (Item.size() < width) {
      const QString pad(width - Item.size(), u' ');
      Item = left ? Item + pad : pad + Item;
    }
    return true;
  }

  static QString ZeroFill(QString digits, int precision) {
    if (precision > digits.size()) digits.prepend(QString(precision - digits.size(), u'0'));
    return digits;
  }

  bool Convert(char16_t Type, const FormatArg &a, int Precision, QString &Item) {
    using K = FormatArg::Kind;
    switch (Type) {
      case u'D': {
        if (!a.isInteger()) return false;
        const bool neg = (a.kind() == K::Int32 || a.kind() == K::Int64) && a.toInt64() < 0;
        // Negating in unsigned arithmetic also works for the lowest 64-bit integer, whose
        // magnitude does not fit in qint64.
        const quint64 mag = neg ? quint64(0) - quint64(a.toInt64()) : a.toUInt64();
        Item = ZeroFill(QString::number(mag), Precision);
        if (neg) Item.prepend(u'-');
        return true;
      }
      case u'U':
      case u'X': {
        if (!a.isInteger()) return false;
        quint64 v = a.toUInt64();
        // A negative int is stored widened to 64 bits; the mask cuts it back, so -1 gives FFFFFFFF
        // and not sixteen F digits.
        if (a.kind() == K::Int32 || a.kind() == K::UInt32) v &= 0xFFFFFFFFu;
        Item = ZeroFill(QString::number(v, Type == u'U' ? 10 : 16).toUpper(), Precision);
        return true;
      }
      case u'S': {
        if (a.kind() != K::Text) return false;
        Item = Precision >= 0 ? a.text().left(Precision) : a.text();
        return true;
      }
      case u'P': {
        if (a.kind() != K::Pointer && !a.isInteger()) return false;
        Item = QString::number(a.toUInt64(), 16).toUpper().rightJustified(16, u'0');
        return true;
      }
      case u'F':
      case u'N':
      case u'E':
      case u'G':
      case u'M': {
        if (a.kind() != K::Float && !a.isInteger()) return false;
        const double x = a.toDouble();
        // Must come before the conversions: ExactDecimal looks for the exponent in the printed
        // number, and infinities and NaN have none.
        if (!std::isfinite(x)) {
          Item = NonFiniteText(x);
          return true;
        }
        switch (Type) {
          case u'F': Item = FixedText(x, Precision < 0 ? 2 : Precision, false, S); break;
          case u'N': Item = FixedText(x, Precision < 0 ? 2 : Precision, true, S); break;
          case u'E': Item = ScientificText(x, Precision < 0 ? 15 : Precision, S); break;
          case u'G': Item = GeneralText(x, Precision < 0 ? 15 : Precision, S); break;
          default:
            // The currency form takes its separators from the system locale and ignores S.
            Item = QLocale::system().toCurrencyString(x, QLocale::system().currencySymbol(),
                                                      Precision < 0 ? 2 : Precision);
        }
        return true;
      }
      default: return false;
    }
  }
};

}  // namespace

bool TryFormat(const QString &Fmt, const FormatArg *Args, qsizetype Count,
               const TFormatSettings &Settings, QString &Result) {
  try {
    return Formatter(Fmt, Args, Count, Settings).Run(Result);
  } catch (...) {
    return false;  // out of memory and the like: the fallback text still works
  }
}

QString SafeFormat(const QString &Fmt, const QList<FormatArg> &Args,
                   const TFormatSettings &Settings) {
  QString result;
  if (TryFormat(Fmt, Args.constData(), Args.size(), Settings, result)) return result;
  return rsFormatError() + Fmt;
}

QString SafeFormat(const QString &Fmt, std::initializer_list<FormatArg> Args,
                   const TFormatSettings &Settings) {
  QString result;
  if (TryFormat(Fmt, Args.begin(), qsizetype(Args.size()), Settings, result)) return result;
  return rsFormatError() + Fmt;
}

QString SafeFormat(const QString &Fmt, const QList<FormatArg> &Args) {
  return SafeFormat(Fmt, Args, LocaleFormatSettings());
}

QString SafeFormat(const QString &Fmt, std::initializer_list<FormatArg> Args) {
  return SafeFormat(Fmt, Args, LocaleFormatSettings());
}

// ---------------------------------------------------------------------------

QString SlashesToBackslashes(QString S) { return S.replace(u'/', u'\\'); }
QString BackslashesToSlashes(QString S) { return S.replace(u'\\', u'/'); }
