#pragma once

// Numbers and their texts in the forms the suite shows and accepts: byte
// counts ('1.5 MB', '1.46 MiB') and back, integers with widths and zero fill,
// hexadecimal, octal and binary texts with digit groups, and floating-point
// numbers in engineering form or with SI prefix letters.
//
// Rounding to an integer is to the nearest, ties to even. The locale is the
// user's (LocaleFormatSettings()); a DecSep argument of QChar(0) means the
// locale's decimal separator. The Try functions leave their output 0 when
// they return false.

#include "Exception.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

// The conversion error of the raising forms (HexStrToInt64 and friends).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// --- Sizes ------------------------------------------------------------------

// '999 B', '1.00 KiB', '1.5 MB' (Decimal: factor 1000, "kB", "MB", "GB";
// else 1024, "KiB", "MiB", "GiB"); TrimZeros drops the decimals of a value
// within rounding distance of a whole number.
QString SizeToStr(qint64 Size, bool Decimal, bool TrimZeros = false, QChar DecSep = QChar());
// Reads '1.5 GB', '300 KiB', '42', '2T', '10m' (K, M, G, T; "i" for binary
// factors; a trailing "B" optional); an empty text is 0. False for anything
// else, and for sizes beyond the 64-bit range.
bool TryStrToSize(const QString &S, qint64 &Size, QChar DecSep = QChar());

// A decimal number: optional sign, digits with the decimal separator, an
// optional exponent ("1.5", "-2", "3E6"); blanks around it are allowed,
// thousands separators are not.
bool TryStrToFloat(const QString &S, double &X, QChar DecSep = QChar());

// --- Integers ---------------------------------------------------------------

// Width 0: plain; otherwise right-aligned with blanks to abs(Width); a
// negative Width groups the digits with the locale's thousands separator.
QString IntToStrWidth(qint64 N, int Width);
// At least Digits digits, zero-filled ("%.<Digits>d").
QString IntToStrZero(qint64 N, int Digits);
// Upper-case hexadecimal of N (unsigned), at least Digits digits, a blank
// every GroupLen digits from the right (none for GroupLen <= 0).
QString IntToHexGrouped(uint32_t N, int Digits, int GroupLen);
// IntToStrZero or IntToStrWidth, then its digits grouped with blanks (a sign
// and leading blanks stay in front, ungrouped).
QString IntToDecGrouped(qint64 N, int Digits, int GroupLen, bool ZeroFill);
QString IntToOctGrouped(uint32_t N, int Digits, int GroupLen);
QString IntToBinGrouped(uint32_t N, int Digits, int GroupLen);
// "-ff", "$1A 2B" (blanks ignored, "$" optional); "0x" is no prefix here.
bool TryHexStrToInt64(const QString &S, qint64 &N);
// "%777", "-17"; digits 0 to 7. No overflow check: high digits shift out.
bool TryOctStrToInt64(const QString &S, qint64 &N);
// "!1010"; digits 0 and 1. No overflow check.
bool TryBinStrToInt64(const QString &S, qint64 &N);
// The raising forms: EConvertError "%s is not a valid hex/octal/binary value".
qint64 HexStrToInt64(const QString &S);
qint64 OctStrToInt64(const QString &S);
qint64 BinStrToInt64(const QString &S);
// C put in front of S until it has Width characters.
QString PadLeftChar(const QString &S, QChar C, int Width);
// C inserted every GroupLen characters counted from the right.
QString GroupFromRight(const QString &S, int GroupLen, QChar C);
// The first two bytes of a value as an unsigned 16-bit number.
template <typename T>
uint16_t UntypedToWord(const T &Value) {
  uint16_t w = 0;
  std::memcpy(&w, &Value, std::min(sizeof(T), sizeof(w)));
  return w;
}

// --- Floating point ---------------------------------------------------------

// Engineering form: the mantissa with Digits significant digits (2 to 8),
// then "E" and an exponent that is a multiple of 3 ('1.50E3', '12.00E-6',
// '3.142'). Digits 1: rounded to an integer; Digits 0: 4 digits without
// trailing zeros.
QString FloatToEngStr(double X, int Digits, QChar DecSep = QChar());
// The mantissa, Separator and the SI prefix letter ('4.70 k', '3.14');
// Digits 1: rounded to an integer.
QString FloatToPrefixStr(double X, int Digits, const QString &Separator, QChar DecSep = QChar());
// Reads a number that may end in a prefix letter f p n µ m k M G T ('4.7 k',
// '100µ'); an empty text is 0.
bool TryPrefixStrToFloat(const QString &S, double &X, QChar DecSep = QChar());
