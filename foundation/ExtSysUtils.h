#pragma once

// System error texts, error-code tests, formatting that never fails, and the
// "/" <-> "\" conversions of zip entry names and FTP paths.

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------
// Error codes. A code is a Windows error number or an HRESULT-like value
// whose low 16 bits are the number, so both forms test alike.

// The text of a Windows error number or HRESULT followed by " (0x%.8x)";
// "Error code = 0x%.8x" when the suite has no text for it. Never fails.
QString SystemErrorMessage(uint32_t Code);

inline bool ErrorCodeOk(uint32_t Code) { return (Code & 0xFFFFu) == 0; }
inline bool ErrorCodeFailed(uint32_t Code) { return (Code & 0xFFFFu) != 0; }
inline bool ErrorCodeIs(uint32_t Code, uint32_t Number) { return (Code & 0xFFFFu) == Number; }

// ---------------------------------------------------------------------------
// Number format settings: the separators that "%n", "%f" and the number texts
// use. They follow the user's locale (QLocale::system()).

struct TFormatSettings {
  QString DecimalSeparator = QStringLiteral(".");
  QString ThousandSeparator = QStringLiteral(",");
};

// The separators of the user's locale, read once; SetLocaleFormatSettings
// replaces them (tests, or a program that switches its language). Both are
// safe to call from any thread.
TFormatSettings LocaleFormatSettings();
void SetLocaleFormatSettings(const TFormatSettings &Settings);

// ---------------------------------------------------------------------------
// SafeFormat: the Delphi format language, without exceptions.
//
//   SafeFormat("%d files in %s", {n, dir})
//   SafeFormat(_("%s (0x%.8x)"), {text, code})
//
// Placeholders: "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision are digits or "*" (taken from the next argument,
// which must be an integer). Types (upper or lower case):
//   d  signed decimal; precision = minimum digits (zero-filled)
//   u  unsigned decimal (a negative int is taken as 32-bit, a 64-bit one as 64-bit)
//   x  upper-case hexadecimal, unsigned as for u; precision = minimum digits
//   s  text; precision = maximum characters
//   f  fixed point, precision = decimals (default 2)
//   n  as f with thousands separators (default 2 decimals)
//   e  scientific "d.ddddE+ddd", precision = significant digits (default 15)
//   g  shortest of fixed and scientific, precision = significant digits (default 15)
//   m  currency of the user's locale (default 2 decimals)
//   p  pointer, 16 hexadecimal digits
//   %% a percent sign
// An index sets the argument of this and the following placeholders; width
// pads with blanks on the left ("-": on the right). Decimals round half away
// from zero. Integer arguments are accepted by the floating-point types.
// A broken format, a missing argument, or an argument of the wrong kind gives
// "Format error: " followed by the format, and nothing is thrown.

class FormatArg {
 public:
  enum class Kind { Int32, Int64, UInt32, UInt64, Float, Text, Pointer };

  FormatArg(int v) : FKind(Kind::Int32), FInt(v) {}
  FormatArg(unsigned v) : FKind(Kind::UInt32), FUInt(v) {}
  FormatArg(long v) : FKind(Kind::Int64), FInt(v) {}
  FormatArg(unsigned long v) : FKind(Kind::UInt64), FUInt(v) {}
  FormatArg(long long v) : FKind(Kind::Int64), FInt(v) {}
  FormatArg(unsigned long long v) : FKind(Kind::UInt64), FUInt(v) {}
  FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(long double v) : FKind(Kind::Float), FFloat(double(v)) {}
  FormatArg(const QString &v) : FKind(Kind::Text), FText(v) {}
  FormatArg(QStringView v) : FKind(Kind::Text), FText(v.toString()) {}
  FormatArg(QLatin1StringView v) : FKind(Kind::Text), FText(v) {}
  FormatArg(const char *v) : FKind(Kind::Text), FText(QString::fromUtf8(v)) {}  // UTF-8
  FormatArg(QChar v) : FKind(Kind::Text), FText(v) {}
  FormatArg(char v) : FKind(Kind::Text), FText(QChar::fromLatin1(v)) {}
  FormatArg(char16_t v) : FKind(Kind::Text), FText(QChar(v)) {}
  FormatArg(const void *v) : FKind(Kind::Pointer), FUInt(reinterpret_cast<quintptr>(v)) {}
  FormatArg(bool) = delete;  // a Boolean has no format; say what it means

  Kind kind() const { return FKind; }
  bool isInteger() const;
  qint64 toInt64() const { return FInt; }
  quint64 toUInt64() const { return FUInt; }
  double toDouble() const;
  const QString &text() const { return FText; }

 private:
  Kind FKind;
  union {
    qint64 FInt = 0;  // set for text arguments too, so copies read no stale bytes
    quint64 FUInt;
    double FFloat;
  };
  QString FText;
};

QString SafeFormat(const QString &Fmt, std::initializer_list<FormatArg> Args);
QString SafeFormat(const QString &Fmt, const QList<FormatArg> &Args);
QString SafeFormat(const QString &Fmt, std::initializer_list<FormatArg> Args,
                   const TFormatSettings &Settings);
QString SafeFormat(const QString &Fmt, const QList<FormatArg> &Args,
                   const TFormatSettings &Settings);

// The formatting itself: false (Result untouched) where SafeFormat falls back.
bool TryFormat(const QString &Fmt, const FormatArg *Args, qsizetype Count,
               const TFormatSettings &Settings, QString &Result);

// ---------------------------------------------------------------------------
// Zip entry names and FTP paths use "/", Windows-style names "\".

QString SlashesToBackslashes(QString S);
QString BackslashesToSlashes(QString S);
