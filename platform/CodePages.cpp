/*
 * Converts between bytes and Unicode text for Windows-1252 and CP437, and tells UTF-8 from other
 * bytes. One decoder and one encoder template serve both code pages and differ only in the
 * byte-to-character function given as template argument. The encoder's lookup table is built from
 * that same function, so the two directions cannot drift apart. Both pages share ASCII below 0x80.
 * DecodeUtf8OrAnsi validates first and falls back to Windows-1252, which here gives a character
 * for each byte value.
 */
#include "CodePages.h"

#include <QHash>

namespace {

// Windows-1252, bytes 0x80..0x9F; 0 marks the five bytes the code page leaves
// undefined (they map to the C1 control of the same value, as Windows does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// CP437, bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

char16_t cp1252ToUnicode(uchar b) {
  if (b >= 0x80 && b < 0xA0) {
    const char16_t c = kCp1252High[b - 0x80];
    // An undefined byte such as 0x81 becomes U+0081, so it still gets an entry in the reverse
    // table and survives a round trip.
    return c ? c : char16_t(b);
  }
  // Bytes from 0xA0 up have the same values in Unicode, so 0xE9 gives U+00E9 without a table.
  return char16_t(b);
}

char16_t cp437ToUnicode(uchar b) { return b < 0x80 ? char16_t(b) : kCp437High[b - 0x80]; }

template <char16_t (*ToUnicode)(uchar)>
const QHash<char16_t, uchar> &reverseTable() {
  // Built once per code page on first use; C++ makes the initialization of a local static
  // thread-safe.
  static const QHash<char16_t, uchar> table = [] {
    QHash<char16_t, uchar> t;
    for (int b = 0x80; b < 0x100; ++b) t.insert(ToUnicode(uchar(b)), uchar(b));
    return t;
  }();
  return table;
}

template <char16_t (*ToUnicode)(uchar)>
QString decode(const QByteArray &bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar *d = out.data();
  for (char c : bytes) *d++ = QChar(ToUnicode(uchar(c)));
  return out;
}

template <char16_t (*ToUnicode)(uchar)>
QByteArray encode(const QString &text, bool *lossless) {
  QByteArray out;
  out.reserve(text.size());
  bool ok = true;
  const auto &rev = reverseTable<ToUnicode>();
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80) {
      out.append(char(u));
      continue;
    }
    // The loop works on UTF-16 units: a character beyond U+FFFF is two surrogates, neither of them
    // in the table, and becomes two question marks.
    auto it = rev.constFind(u);
    if (it != rev.constEnd()) {
      out.append(char(*it));
    } else {
      out.append('?');
      ok = false;
    }
  }
  if (lossless) *lossless = ok;
  return out;
}

}  // namespace

QString AnsiToString(const QByteArray &bytes) { return decode<cp1252ToUnicode>(bytes); }
QByteArray StringToAnsi(const QString &text, bool *lossless) {
  return encode<cp1252ToUnicode>(text, lossless);
}
QString OemToString(const QByteArray &bytes) { return decode<cp437ToUnicode>(bytes); }
QByteArray StringToOem(const QString &text, bool *lossless) {
  return encode<cp437ToUnicode>(text, lossless);
}

bool IsValidUtf8(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const uchar c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0)
      len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      len = 4, cp = c & 0x07;
    else
      return false;
    // A sequence cut off by the end of the input is invalid; this check also keeps the reads below
    // inside the buffer.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // For C3 A9, 0x03 shifted left by 6 is 0xC0, and adding 0x29 gives U+00E9.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

QString DecodeUtf8OrAnsi(const QByteArray &bytes) {
  // A lone byte E9 announces three bytes, fails the check and is read as U+00E9 from Windows-1252.
  return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : AnsiToString(bytes);
}
