#include "NativeNames.h"

#include <cstring>

namespace {

constexpr char16_t EscapeBase = 0xDC00;  // + the byte (0x80..0xFF)

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The length of the well-formed UTF-8 sequence at P (before End) and its
// code point, or 0 when the byte at P starts none.
int SequenceAt(const unsigned char *p, const unsigned char *end, char32_t &code) {
  const unsigned char b = p[0];
  int len;
  char32_t min;
  if (b < 0x80) {
    code = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, min = 0x80, code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, min = 0x800, code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, min = 0x10000, code = b & 0x07;
  } else {
    return 0;
  }
  if (end - p < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and code points beyond Unicode are
  // no text: their bytes are kept one by one.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

QString DecodeFileName(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const auto *end = p + bytes.size();
  QString out;
  out.reserve(bytes.size());
  while (p < end) {
    char32_t code;
    const int len = SequenceAt(p, end, code);
    if (len == 0) {
      out.append(QChar(char16_t(EscapeBase + *p)));
      ++p;
      continue;
    }
    if (code >= 0x10000) {
      out.append(QChar(QChar::highSurrogate(code)));
      out.append(QChar(QChar::lowSurrogate(code)));
    } else {
      out.append(QChar(char16_t(code)));
    }
    p += len;
  }
  return out;
}

QString DecodeFileName(const char *bytes) {
  return DecodeFileName(QByteArray::fromRawData(bytes, bytes ? qsizetype(strlen(bytes)) : 0));
}

QByteArray EncodeFileName(QStringView name) {
  // Every path of every look at a file passes here: written through a
  // pointer into room for the longest form (three bytes per UTF-16 unit),
  // not appended byte by byte.
  // Most paths are ASCII, which is its own encoding: Qt's vectorised look
  // and narrowing take a tenth of the loop below.
  if (QtPrivate::isAscii(name)) return name.toLatin1();
  const qsizetype n = name.size();
  QByteArray out(n * 3, Qt::Uninitialized);
  char *o = out.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = name[i].unicode();
    if (c < 0x80) {
      *o++ = char(c);
      continue;
    }
    char32_t code = c;
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode())) {
      code = QChar::surrogateToUcs4(c, name[++i].unicode());
    } else if (IsEscape(c)) {
      *o++ = char(c - EscapeBase);
      continue;
    } else if (QChar::isSurrogate(c)) {
      code = 0xFFFD;  // no name read from the system holds one
    }
    if (code < 0x800) {
      *o++ = char(0xC0 | (code >> 6));
      *o++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *o++ = char(0xE0 | (code >> 12));
      *o++ = char(0x80 | ((code >> 6) & 0x3F));
      *o++ = char(0x80 | (code & 0x3F));
    } else {
      // Two UTF-16 units: four bytes in the room of six.
      *o++ = char(0xF0 | (code >> 18));
      *o++ = char(0x80 | ((code >> 12) & 0x3F));
      *o++ = char(0x80 | ((code >> 6) & 0x3F));
      *o++ = char(0x80 | (code & 0x3F));
    }
  }
  out.truncate(o - out.constData());
  return out;
}

bool HasUndecodedBytes(QStringView name) {
  for (QChar c : name)
    if (IsEscape(c.unicode())) return true;
  return false;
}

bool IsCleanAbsolute(const QString &path) {
  if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))) return false;
  const QChar *c = path.constData();
  for (qsizetype i = 1; i < path.size(); ++i)
    if (c[i - 1] == QLatin1Char('/') && (c[i] == QLatin1Char('/') || c[i] == QLatin1Char('.')))
      return false;
  return true;
}

QString ReadableFileName(const QString &name) {
  if (!HasUndecodedBytes(name)) return name;
  QString out;
  out.reserve(name.size() + 8);
  for (QChar c : name) {
    if (IsEscape(c.unicode()))
      out += QStringLiteral("\\x") +
             QString::number(c.unicode() - EscapeBase, 16).toUpper().rightJustified(2, u'0');
    else
      out += c;
  }
  return out;
}
