/*
 * Loads an INI file into memory as a list of sections holding lines, answers typed reads and
 * writes on that list, and writes the whole file back. Loading goes from raw bytes through an
 * encoding test to text and then to lines; saving runs the other way and ends by replacing the
 * file on disk. The typed accessors are layers over ReadString and WriteString, so a missing key
 * and a text that does not convert both end in the caller's default. The section list and the
 * case-folded index beside it must change together. Changes stay in memory until UpdateFile; only
 * the UTF-16LE subclass also writes from its destructor.
 */
#include "IniFileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "CodePages.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "NumberUtils.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"

Q_LOGGING_CATEGORY(lcIniFile, "corvane.inifile")

namespace {

const QString kUnicodeSection = QStringLiteral("Unicode");
const QString kEncodingKey = QStringLiteral("Encoding");
const QString kEscapePrefix = QStringLiteral("{cv-esc}");

// Trims blanks and control characters (every code up to U+0020) on both sides.
QStringView TrimIni(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

// --- the escape of texts that would break their line ------------------------

bool BreaksLine(QChar c) { return c == u'\r' || c == u'\n' || c == QChar(0); }

// Returns the text as it must stand in the file, the counterpart of UnescapeText. The key a=b
// becomes {cv-esc}a%3Db, while as a value a=b stays as it is, because a line is split at its first
// equals sign only.
QString EscapeText(const QString &text, bool isKey) {
  // A key must not turn its line into a section header or a comment.
  const QStringView trimmed = TrimIni(text);
  // A text that already starts with the prefix has to be escaped too, or reading would strip a
  // prefix that belongs to the text.
  bool needed = text.startsWith(kEscapePrefix) ||
                (isKey && (trimmed.startsWith(u'[') || trimmed.startsWith(u';')));
  for (QChar c : text) {
    if (BreaksLine(c) || (isKey && c == u'=')) {
      needed = true;
      break;
    }
  }
  // Most texts leave here untouched, so an ordinary value such as 50% is stored without any change
  // to its percent sign.
  if (!needed) return text;
  QString out = kEscapePrefix;
  out.reserve(text.size() + 16);
  for (QChar c : text) {
    // Once the prefix is there, the percent sign must be encoded as well; otherwise a literal %41
    // in the text would be read back as the letter A.
    if (c == u'%' || BreaksLine(c) || (isKey && c == u'='))
      out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  return out;
}

// Decodes only texts that carry the prefix. One prefix is removed, so a text that was escaped
// because it began with the prefix gets its own one back.
QString UnescapeText(QStringView text) {
  if (!text.startsWith(kEscapePrefix)) return text.toString();
  text = text.mid(kEscapePrefix.size());
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: for a final %0D of three characters, i + 2 is the last
    // valid index. A percent sign without two hexadecimal digits after it is kept literally.
    if (text[i] == u'%' && i + 2 < text.size()) {
      const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += QChar(char16_t(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// --- numbers ----------------------------------------------------------------

// "0x1F" (more than two characters) is read as "$1F"; then the run time's
// integer conversion (decimal, or "$" hexadecimal).
QString IntegerText(const QString &text) {
  // The size test leaves a bare 0x alone, since there would be no digits to put after the dollar
  // sign.
  if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    return QLatin1Char('$') + text.mid(2);
  return text;
}

// --- encodings --------------------------------------------------------------

QString DecodeUtf16(const QByteArray &bytes, qsizetype from, bool bigEndian) {
  // The division drops an odd byte at the end: five bytes give two characters.
  const qsizetype n = (bytes.size() - from) / 2;
  QString out(n, Qt::Uninitialized);
  const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + from;
  QChar *d = out.data();
  for (qsizetype i = 0; i < n; ++i, p += 2)
    d[i] = QChar(char16_t(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0])));
  return out;
}

QByteArray EncodeUtf16(const QString &text, bool bigEndian) {
  QByteArray out;
  // Two bytes for the mark and two for each UTF-16 unit. The letter A in little-endian order gives
  // FF FE 41 00, in big-endian order FE FF 00 41.
  out.resize(2 + text.size() * 2);
  auto *p = reinterpret_cast<uchar *>(out.data());
  *p++ = bigEndian ? 0xFE : 0xFF;
  *p++ = bigEndian ? 0xFF : 0xFE;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    *p++ = uchar(bigEndian ? u >> 8 : u & 0xFF);
    *p++ = uchar(bigEndian ? u & 0xFF : u >> 8);
  }
  return out;
}

bool HasNonAscii(const QByteArray &bytes) {
  for (char c : bytes)
    if (uchar(c) >= 0x80) return true;
  return false;
}

// Reports the encoding found through the second parameter, and the file is later saved in that
// encoding. The marks are tested first because they settle the question without looking at the
// content.
QString DecodeFileText(const QByteArray &bytes, TIniEncoding &encoding) {
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    encoding = TIniEncoding::Utf8;
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  }
  if (bytes.startsWith("\xFF\xFE")) {
    encoding = TIniEncoding::Utf16LE;
    return DecodeUtf16(bytes, 2, false);
  }
  if (bytes.startsWith("\xFE\xFF")) {
    encoding = TIniEncoding::Utf16BE;
    return DecodeUtf16(bytes, 2, true);
  }
  // Pure ASCII is valid UTF-8 too, but it counts as Ansi here; Utf8NoBom needs at least one byte
  // from 0x80 up as evidence. An ASCII file therefore stays in the 8-bit code page until a
  // character is added that it cannot hold.
  encoding =
      HasNonAscii(bytes) && IsValidUtf8(bytes) ? TIniEncoding::Utf8NoBom : TIniEncoding::Ansi;
  return DecodeUtf8OrAnsi(bytes);
}

// --- files ------------------------------------------------------------------

[[noreturn]] void ThrowCreateError(const QString &fileName, uint32_t code) {
  throw EFCreateError(
      SafeFormat(_("Cannot create file \"%s\". %s"), {fileName, SystemErrorMessage(code)}), code);
}

[[noreturn]] void ThrowWriteError(const QString &fileName, uint32_t code) {
  throw EWriteError(
      SafeFormat(_("Error writing to \"%s\". %s"), {fileName, SystemErrorMessage(code)}), code);
}

// Replaces FileName by Data atomically (temporary file in the same folder,
// fsync, rename). A symbolic link is kept and its target replaced.
void ReplaceFile(const QString &fileName, const QByteArray &data, bool privateFile) {
  // A file the user may not write is not replaced, whoever may write its folder.
  if (!fileName.isEmpty() && ::access(EncodeFileName(fileName).constData(), W_OK) != 0 &&
      errno != ENOENT)
    ThrowCreateError(fileName, WinErrorFromErrno(errno));
  // A missing file passes the test above through ENOENT, so a new file can be created.
  AtomicFile file(fileName);
  file.SetPrivate(privateFile);
  // Each step returns 0 or a Windows error code. Failing to create the file raises EFCreateError,
  // while failures of writing and of the final commit raise EWriteError.
  if (const uint32_t err = file.Create()) ThrowCreateError(fileName, err);
  if (const uint32_t err = file.WriteAll(data.constData(), data.size()))
    ThrowWriteError(fileName, err);
  if (const uint32_t err = file.Commit(true)) ThrowWriteError(fileName, err);
}

// The content of an existing regular file; false when there is none.
bool ReadWholeFile(const QString &fileName, QByteArray &data) {
  if (fileName.isEmpty()) return false;
  const QByteArray path = EncodeFileName(fileName);
  struct stat st {};
  // A failing stat or a directory counts as no file, and the caller starts empty. Failures after
  // this point raise EFOpenError instead.
  if (::stat(path.constData(), &st) || S_ISDIR(st.st_mode)) return false;
  const auto openError = [&](int err) {
    const uint32_t code = WinErrorFromErrno(err);
    return EFOpenError(
        SafeFormat(_("Cannot open file \"%s\". %s"), {fileName, SystemErrorMessage(code)}), code);
  };
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw openError(errno);
  data.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal that interrupts the read is no error; the read is simply repeated.
      if (errno == EINTR) continue;
      // The error number is saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      throw openError(err);
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  return true;
}

// Date and time texts: our own fixed forms, else the locale's short forms.
QString DateTimeText(const QDateTime &value) {
  return value.toString(value.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A two-digit year of the locale's short form is taken in the hundred years
// from 1950 on, as the regional settings that wrote it meant it ("24" is
// 2024, not 1924).
QDate CenturyWindow(const QDate &date, const QString &format) {
  // The year 49 is parsed as 1949 and becomes 2049, while 50 stays 1950. A format with a
  // four-digit year is left alone, since 1924 then means 1924.
  if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 1950)
    return date.addYears(100);
  return date;
}

QDate LocaleShortDate(const QString &text) {
  const QLocale locale;
  return CenturyWindow(locale.toDate(text, QLocale::ShortFormat),
                       locale.dateFormat(QLocale::ShortFormat));
}

// Tries the fixed forms first, so that a file written here reads the same under any locale. If
// nothing fits, the result is an invalid QDateTime, which the caller must test for.
QDateTime ParseDateTime(const QString &text) {
  for (const QString &format :
       {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
    const QDateTime dt = QDateTime::fromString(text, format);
    if (dt.isValid()) return dt;
  }
  const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  // The start of the day is used rather than 00:00, which does not exist in time zones whose
  // clocks go forward at midnight.
  if (date.isValid()) return date.startOfDay();
  const QLocale locale;
  QDateTime dt = locale.toDateTime(text, QLocale::ShortFormat);
  if (!dt.isValid()) dt = locale.toDateTime(text, QLocale::LongFormat);
  if (dt.isValid())
    dt.setDate(CenturyWindow(dt.date(), locale.dateTimeFormat(QLocale::ShortFormat)));
  return dt;
}

}  // namespace

// === TMemIniFile ============================================================

TMemIniFile::TMemIniFile(const QString &FileName) : FFileName(FileName) {
  QByteArray bytes;
  // Without a file the object keeps its initial state: no sections, Ansi encoding and not
  // modified.
  if (ReadWholeFile(FileName, bytes)) LoadFromBytes(bytes);
}

TMemIniFile::TMemIniFile(const QString &FileName, TIniEncoding Encoding) : FFileName(FileName) {
  QByteArray bytes;
  if (!ReadWholeFile(FileName, bytes)) return;
  // Set only once a file has been read, so for a missing file the requested encoding is not taken
  // over and Ansi remains.
  FEncoding = Encoding;
  qsizetype from = 0;
  // None of the three marks begins with another, so at most one matches, and its length of two or
  // three bytes is skipped whichever encoding was asked for.
  for (const char *mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (bytes.startsWith(mark)) from = qsizetype(qstrlen(mark));
  const QByteArray body = bytes.mid(from);
  switch (Encoding) {
    case TIniEncoding::Utf8:
    case TIniEncoding::Utf8NoBom: LoadFromText(QString::fromUtf8(body)); break;
    case TIniEncoding::Utf16LE: LoadFromText(DecodeUtf16(body, 0, false)); break;
    case TIniEncoding::Utf16BE: LoadFromText(DecodeUtf16(body, 0, true)); break;
    case TIniEncoding::Ansi: LoadFromText(AnsiToString(body)); break;
  }
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadFromBytes(const QByteArray &Bytes) {
  LoadFromText(DecodeFileText(Bytes, FEncoding));
}

void TMemIniFile::LoadFromText(QString text) {
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);

  // Points into FSections, which may move its elements when a section is added. That is harmless
  // here because the pointer is set anew by every AddSection in this loop.
  Section *current = nullptr;
  const QStringView all(text);
  qsizetype pos = 0;
  while (pos < all.size()) {
    qsizetype end = pos;
    while (end < all.size() && all[end] != u'\r' && all[end] != u'\n') ++end;
    const QStringView line = TrimIni(all.mid(pos, end - pos));
    pos = end;
    // The two tests together take CR LF as one line end and also accept either character alone.
    if (pos < all.size() && all[pos] == u'\r') ++pos;
    if (pos < all.size() && all[pos] == u'\n') ++pos;

    if (line.isEmpty() || line.startsWith(u';')) continue;
    // A line that opens with a bracket but does not close with one is no header and is handled
    // below as a key or a bare text.
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // Trimming comes before unescaping, here and for keys and values below. In the other order a
      // decoded CR or LF at the edge of a text would be trimmed away.
      current = &AddSection(UnescapeText(TrimIni(line.mid(1, line.size() - 2))));
      continue;
    }
    if (!current) continue;
    // An equals sign inside a key name was written as %3D, so the first one in the line is the
    // separator: a=b=c gives the key a and the value b=c.
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0)
      current->Lines.push_back(
          {UnescapeText(TrimIni(line.left(eq))), UnescapeText(TrimIni(line.mid(eq + 1))), true});
    else
      current->Lines.push_back({line.toString(), QString(), false});
  }
  // Loading fills the list without counting as a change.
  FModified = false;
}

// Not const, because a text that does not fit the code page switches the object's encoding.
QByteArray TMemIniFile::SaveToBytes() {
  QString text;
  const QLatin1String crlf("\r\n");
  for (const Section &s : FSections) {
    text += QLatin1Char('[') + EscapeText(s.Name, false) + QLatin1Char(']') + crlf;
    for (const Line &l : s.Lines) {
      // A bare line is written back raw. It was taken from a single line of the file and never
      // unescaped, so it holds no line break and needs no escape.
      if (l.HasValue)
        text += EscapeText(l.Name, true) + QLatin1Char('=') + EscapeText(l.Value, false) + crlf;
      else
        text += l.Name + crlf;
    }
    text += crlf;
  }
  switch (FEncoding) {
    case TIniEncoding::Utf16LE: return EncodeUtf16(text, false);
    case TIniEncoding::Utf16BE: return EncodeUtf16(text, true);
    case TIniEncoding::Utf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TIniEncoding::Utf8NoBom: return text.toUtf8();
    case TIniEncoding::Ansi: break;
  }
  // One character outside Windows-1252, such as a Greek omega, turns the whole file into UTF-8
  // without mark. FEncoding is changed with it, so that Encoding() tells the truth and later saves
  // go straight to UTF-8.
  bool lossless = true;
  QByteArray ansi = StringToAnsi(text, &lossless);
  if (lossless) return ansi;
  FEncoding = TIniEncoding::Utf8NoBom;
  return text.toUtf8();
}

void TMemIniFile::UpdateFile() {
  // If this raises, FModified stays true and the changes still count as unsaved.
  ReplaceFile(FFileName, SaveToBytes(), FPrivateFile);
  FModified = false;
}

const TMemIniFile::Section *TMemIniFile::FindSection(const QString &Name) const {
  const auto it = FIndex.constFind(Name.toCaseFolded());
  return it == FIndex.cend() ? nullptr : &FSections[*it];
}

// The pointer is valid only until a section is added or erased, since either may move the elements
// of FSections.
TMemIniFile::Section *TMemIniFile::FindSection(const QString &Name) {
  const auto it = FIndex.constFind(Name.toCaseFolded());
  return it == FIndex.cend() ? nullptr : &FSections[*it];
}

// Appends even when the name is already there. A second section of the same name is kept and
// written back, but the index goes on pointing to the first, so lookups by name see only that one.
// The reference returned is good until the next change of FSections.
TMemIniFile::Section &TMemIniFile::AddSection(const QString &Name) {
  FSections.push_back({Name, {}});
  const QString key = Name.toCaseFolded();
  if (!FIndex.contains(key)) FIndex.insert(key, FSections.size() - 1);
  return FSections.back();
}

// Needed after an erase, which shifts the positions of all later sections. Going upwards and
// skipping names already present keeps the rule that the first section of a name wins.
void TMemIniFile::RebuildIndex() {
  FIndex.clear();
  for (size_t i = 0; i < FSections.size(); ++i) {
    const QString key = FSections[i].Name.toCaseFolded();
    if (!FIndex.contains(key)) FIndex.insert(key, i);
  }
}

namespace {
// Finds the first line with this key, ignoring case and passing over bare lines. It is a template
// so that const and non-const callers each get a matching iterator; the end iterator means not
// found.
template <class Lines>
auto FindLine(Lines &lines, const QString &ident) {
  return std::find_if(lines.begin(), lines.end(), [&](const auto &l) {
    return l.HasValue && l.Name.compare(ident, Qt::CaseInsensitive) == 0;
  });
}
}  // namespace

QString TMemIniFile::ReadString(const QString &Section, const QString &Ident,
                                const QString &Default) const {
  if (const auto *s = FindSection(Section)) {
    const auto it = FindLine(s->Lines, Ident);
    // A key that is present with an empty value returns the empty text, not the default.
    if (it != s->Lines.end()) return it->Value;
  }
  return Default;
}

void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
  auto *s = FindSection(Section);
  if (!s) s = &AddSection(Section);
  const auto it = FindLine(s->Lines, Ident);
  // The whole line is replaced, so the key keeps its place but takes on the caller's spelling. A
  // new key goes to the end of the section.
  if (it != s->Lines.end())
    *it = {Ident, Value, true};
  else
    s->Lines.push_back({Ident, Value, true});
  // Set even when the new value equals the old one.
  FModified = true;
}

int TMemIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const {
  int v;
  // A missing key arrives here as an empty text, which does not convert, so it takes the same way
  // to Default as a malformed number.
  return TryStrToInt(IntegerText(ReadString(Section, Ident, QString())), v) ? v : Default;
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

qint64 TMemIniFile::ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const {
  qint64 v;
  return TryStrToInt64(IntegerText(ReadString(Section, Ident, QString())), v) ? v : Default;
}

void TMemIniFile::WriteInt64(const QString &Section, const QString &Ident, qint64 Value) {
  WriteString(Section, Ident, QString::number(Value));
}

bool TMemIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const {
  // The default travels through as 1 or 0. Words such as yes are no integers and give the default,
  // while -1 is true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString &Section, const QString &Ident, double Default) const {
  const QString text = ReadString(Section, Ident, QString());
  double v;
  // The point is tried first because WriteFloat writes it under every locale; the second attempt
  // covers files written with a regional separator.
  return TryStrToFloat(text, v, u'.') || TryStrToFloat(text, v) ? v : Default;
}

void TMemIniFile::WriteFloat(const QString &Section, const QString &Ident, double Value) {
  WriteString(Section, Ident, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

QDate TMemIniFile::ReadDate(const QString &Section, const QString &Ident,
                            const QDate &Default) const {
  const QString text = ReadString(Section, Ident, QString());
  QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) d = LocaleShortDate(text);
  return d.isValid() ? d : Default;
}

void TMemIniFile::WriteDate(const QString &Section, const QString &Ident, const QDate &Value) {
  // An invalid date gives an empty text, which ReadDate later answers with its default.
  WriteString(Section, Ident, Value.toString(QStringLiteral("yyyy-MM-dd")));
}

QTime TMemIniFile::ReadTime(const QString &Section, const QString &Ident,
                            const QTime &Default) const {
  const QString text = ReadString(Section, Ident, QString());
  QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
  if (!t.isValid()) t = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
  if (!t.isValid()) t = QTime::fromString(text, QStringLiteral("HH:mm"));
  if (!t.isValid()) t = QLocale().toTime(text, QLocale::ShortFormat);
  if (!t.isValid()) t = QLocale().toTime(text, QLocale::LongFormat);
  return t.isValid() ? t : Default;
}

void TMemIniFile::WriteTime(const QString &Section, const QString &Ident, const QTime &Value) {
  // Milliseconds appear only when they are not zero: 08:05:03 stays as it is, a quarter of a
  // second later gives 08:05:03.250.
  WriteString(
      Section, Ident,
      Value.toString(Value.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")));
}

QDateTime TMemIniFile::ReadDateTime(const QString &Section, const QString &Ident,
                                    const QDateTime &Default) const {
  const QDateTime dt = ParseDateTime(ReadString(Section, Ident, QString()));
  return dt.isValid() ? dt : Default;
}

void TMemIniFile::WriteDateTime(const QString &Section, const QString &Ident,
                                const QDateTime &Value) {
  // The text carries no time zone and is read back as local time, so the value is converted first:
  // 12:00 UTC is stored as 14:00 where the clock is two hours ahead.
  WriteString(Section, Ident, DateTimeText(Value.toLocalTime()));
}

QStringList TMemIniFile::ReadSection(const QString &Section) const {
  QStringList keys;
  if (const auto *s = FindSection(Section))
    for (const Line &l : s->Lines)
      if (l.HasValue) keys += l.Name;
  return keys;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList names;
  // Lists the sections themselves, not the index, so repeated names appear repeatedly and sections
  // without keys are included, although SectionExists denies the latter.
  for (const Section &s : FSections) names += s.Name;
  return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString &Section) const {
  QStringList lines;
  if (const auto *s = FindSection(Section))
    for (const Line &l : s->Lines)
      lines += l.HasValue ? l.Name + QLatin1Char('=') + l.Value : l.Name;
  return lines;
}

bool TMemIniFile::SectionExists(const QString &Section) const {
  const auto *s = FindSection(Section);
  return s &&
         std::any_of(s->Lines.begin(), s->Lines.end(), [](const Line &l) { return l.HasValue; });
}

bool TMemIniFile::ValueExists(const QString &Section, const QString &Ident) const {
  const auto *s = FindSection(Section);
  return s && FindLine(s->Lines, Ident) != s->Lines.end();
}

void TMemIniFile::DeleteKey(const QString &Section, const QString &Ident) {
  if (auto *s = FindSection(Section)) {
    const auto it = FindLine(s->Lines, Ident);
    if (it != s->Lines.end()) {
      // Only the first line with this key goes. If the section holds the key twice, the second
      // becomes the one that reads find.
      s->Lines.erase(it);
      FModified = true;
    }
  }
}

void TMemIniFile::EraseSection(const QString &Section) {
  const auto it = FIndex.constFind(Section.toCaseFolded());
  if (it == FIndex.cend()) return;
  // The position is taken from the index before RebuildIndex clears it, which would make the
  // iterator invalid. Only the first section of the name is removed; a later one of the same name
  // becomes reachable after the rebuild.
  FSections.erase(FSections.begin() + qsizetype(*it));
  RebuildIndex();
  FModified = true;
}

// The section stays in its place, so the index needs no rebuild.
void TMemIniFile::ClearSectionLines(const QString &Section) {
  if (auto *s = FindSection(Section)) {
    s->Lines.clear();
    FModified = true;
  }
}

// Drops the content but keeps the file name, the encoding and the private mode.
void TMemIniFile::Clear() {
  FSections.clear();
  FIndex.clear();
  FModified = true;
}

// === TUnicodeIniFile ========================================================

TUnicodeIniFile::TUnicodeIniFile(const QString &FileName, bool ForWrite, bool ClearEntries)
    : TMemIniFile(FileName), FReadOnly(!ForWrite) {
  // A read-only object leaves before any change and keeps the encoding that was found in the file.
  if (FReadOnly) return;
  // Must come before the Encoding key is written below, or that key would be dropped with the
  // rest.
  if (ClearEntries) Clear();
  // Replaces the encoding found while loading, so a file read in another one is converted when it
  // is written.
  SetEncoding(TIniEncoding::Utf16LE);
  if (!ValueExists(kUnicodeSection, kEncodingKey))
    WriteString(kUnicodeSection, kEncodingKey, QStringLiteral("UTF-16LE"));
  SetModified(true);  // written once at the latest when freed, even unchanged
}

TUnicodeIniFile::~TUnicodeIniFile() {
  if (FReadOnly || !Modified()) return;
  // An exception leaving a destructor would end the program, so each one is caught and logged.
  // Since a failed UpdateFile leaves the object modified, this is also a second attempt after such
  // a failure.
  try {
    UpdateFile();
  } catch (const std::exception &e) {
    qCWarning(lcIniFile, "%s", e.what());
  } catch (...) {
    qCWarning(lcIniFile, "Error writing to \"%s\"", qUtf8Printable(FileName()));
  }
}

void TUnicodeIniFile::UpdateFile() {
  if (FReadOnly) return;
  try {
    TMemIniFile::UpdateFile();
  } catch (const EStreamError &e) {
    // Callers have to catch a single type: a failure to create the file is turned into EWriteError
    // as well, with its error code carried over.
    throw EWriteError(SafeFormat(_("Error writing to \"%s\""), {FileName()}), e.ErrorCode());
  }
}

void TUnicodeIniFile::WriteProgramInfo(const QString &Ident, const QString &Value) {
  WriteString(kUnicodeSection, Ident, Value);
}

void TUnicodeIniFile::EraseSectionValues(const QString &Section) { ClearSectionLines(Section); }

// === one-shot functions =====================================================

QString ReadIniString(const QString &FileName, const QString &Section, const QString &Ident,
                      const QString &Default) {
  // The temporary object lives just for this call. A missing file gives Default, but one that
  // cannot be opened raises EFOpenError.
  return TMemIniFile(FileName).ReadString(Section, Ident, Default);
}

int ReadIniInteger(const QString &FileName, const QString &Section, const QString &Ident,
                   int Default) {
  return TMemIniFile(FileName).ReadInteger(Section, Ident, Default);
}

bool ReadIniBool(const QString &FileName, const QString &Section, const QString &Ident,
                 bool Default) {
  return TMemIniFile(FileName).ReadBool(Section, Ident, Default);
}

void WriteIniString(const QString &FileName, const QString &Section, const QString &Ident,
                    const QString &Value) {
  // The whole file is read first so that its other entries survive the rewrite.
  TMemIniFile ini(FileName);
  ini.WriteString(Section, Ident, Value);
  // Required, because the destructor of TMemIniFile does not write.
  ini.UpdateFile();
}

void WriteIniInteger(const QString &FileName, const QString &Section, const QString &Ident,
                     int Value) {
  TMemIniFile ini(FileName);
  ini.WriteInteger(Section, Ident, Value);
  ini.UpdateFile();
}

void WriteIniBool(const QString &FileName, const QString &Section, const QString &Ident,
                  bool Value) {
  TMemIniFile ini(FileName);
  ini.WriteBool(Section, Ident, Value);
  ini.UpdateFile();
}

void DeleteIniKey(const QString &FileName, const QString &Section, const QString &Ident) {
  TMemIniFile ini(FileName);
  ini.DeleteKey(Section, Ident);
  // Runs whether or not the key was found, so the file is rewritten in both cases.
  ini.UpdateFile();
}

namespace {

// With the prefix Dir, the names Dir000, Dir001 and Dir005 give 6 for a Stated of 10, so gaps are
// possible and the caller may still meet missing entries. For a Stated of 4, Dir005 is out of
// range and the result is 2. A Stated of zero or less gives 0.
int NumberedCount(const QStringList &Names, const QString &Prefix, int Stated) {
  int present = 0;
  for (const QString &name : Names) {
    if (!name.startsWith(Prefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int index = name.mid(Prefix.size()).toInt(&ok);
    // As present starts at 0, the first comparison also rejects negative numbers. The second keeps
    // the result within Stated and means that index + 1 cannot overflow.
    if (ok && index >= present && index < Stated) present = index + 1;
  }
  return present;
}

}  // namespace

int NumberedSectionCount(const TMemIniFile &Ini, const QString &Prefix, int Stated) {
  return NumberedCount(Ini.ReadSections(), Prefix, Stated);
}

int NumberedKeyCount(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                     int Stated) {
  // A missing section has no keys and gives 0.
  return NumberedCount(Ini.ReadSection(Section), Prefix, Stated);
}
