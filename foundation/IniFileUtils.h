#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <vector>

#include "Exception.h"
#include "StreamErrors.h"

// INI files as every settings and task file of the suite uses them: the
// whole file is held in memory as sections of "name=value" lines, read once
// and written back as a whole.
//
// On-disk format (reading accepts any INI file):
//  - Encoding by byte-order mark: EF BB BF UTF-8, FF FE UTF-16LE, FE FF
//    UTF-16BE. Without a mark the text is UTF-8 when it is valid UTF-8, else
//    Windows-1252. A character with code 0 ends the text.
//  - Lines end at CR LF, CR or LF and are trimmed of blanks and control
//    characters; empty lines and lines beginning with ";" are dropped.
//    "[name]" starts a section; lines before the first section are dropped;
//    "name = value" is split at the first "=" and both sides trimmed.
//  - Writing: "[name]", its lines, one empty line, each ending with CR LF, in
//    the file's encoding with its byte-order mark.
//
// Line breaks inside values. A value, key or section name holding CR, LF or
// a character 0 would end its line and could add keys or sections of its own
// to the written file. Such a text is written as "{cv-esc}" followed by the
// text with "%" as "%25", CR as "%0D", LF as "%0A", the character 0 as "%00"
// (and, in key names, "=" as "%3D"); reading turns it back. Every text that
// itself begins with "{cv-esc}" is written in that form too, so any text
// reads back unchanged; a value that ordinarily holds "%" or "\" is not
// touched. A key name that would start a section or a comment line ("[" or
// ";" in front) is written in the same form.
//
// Replacing the file. The file is written under a temporary name in its own
// folder, flushed to disk and renamed over the old one, so a failure never
// leaves a truncated file. The old file's mode and owner are kept (a new file
// gets 0666 less the umask); SetPrivateFile(true) writes it with mode 0600
// (files that hold passwords). A file without the owner's write permission
// counts as read-only and is not replaced.

// Errors: EFOpenError ("Cannot open file "%s". %s"), EFCreateError ("Cannot
// create file "%s". %s") and EWriteError ("Error writing to "%s""), from
// platform/StreamErrors.h, with the Windows error number of the failure.

// Ansi is Windows-1252; Utf8NoBom is a file without mark that held UTF-8.
// Writing Ansi text that Windows-1252 cannot hold writes UTF-8 without mark
// instead (read back as UTF-8), so no character is ever lost.
enum class TIniEncoding { Ansi, Utf8, Utf16LE, Utf16BE, Utf8NoBom };

// The in-memory INI file. Section and key names compare ignoring case; a
// section "exists" only while it holds at least one key. The destructor never
// writes: call UpdateFile.
class TMemIniFile {
 public:
  // Reads FileName when it exists (an empty name or a missing file start
  // empty). An existing file that cannot be read raises EFOpenError.
  explicit TMemIniFile(const QString &FileName);
  // Reads FileName in Encoding whatever its byte-order mark (skipped) or its
  // content suggest; bytes that are no valid UTF-8 become U+FFFD. For files
  // whose writer put UTF-8 texts into a file of the 8-bit code page.
  TMemIniFile(const QString &FileName, TIniEncoding Encoding);
  virtual ~TMemIniFile();
  TMemIniFile(const TMemIniFile &) = delete;
  TMemIniFile &operator=(const TMemIniFile &) = delete;

  const QString &FileName() const { return FFileName; }
  TIniEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TIniEncoding Encoding) { FEncoding = Encoding; }
  // Mode 0600 for the written file (settings and task files with passwords).
  bool PrivateFile() const { return FPrivateFile; }
  void SetPrivateFile(bool Private) { FPrivateFile = Private; }
  // True when the content changed since it was read or last written.
  bool Modified() const { return FModified; }

  QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
  void WriteString(const QString &Section, const QString &Ident, const QString &Value);
  // Decimal, "$" hexadecimal or (longer than two characters) "0x"
  // hexadecimal; any other text gives Default.
  int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
  void WriteInteger(const QString &Section, const QString &Ident, int Value);
  qint64 ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const;
  void WriteInt64(const QString &Section, const QString &Ident, qint64 Value);
  // True for any integer but 0; written as "1" and "0".
  bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
  void WriteBool(const QString &Section, const QString &Ident, bool Value);
  // Written with "." and the shortest text that reads back exactly; read
  // with "." or the locale's decimal separator.
  double ReadFloat(const QString &Section, const QString &Ident, double Default) const;
  void WriteFloat(const QString &Section, const QString &Ident, double Value);
  // Written as "yyyy-MM-dd", "HH:mm:ss" and "yyyy-MM-dd HH:mm:ss" (local
  // time, ".zzz" added when there are milliseconds); read in these forms,
  // "HH:mm", or the locale's short (then long) formats, a two-digit year of
  // the locale taken from 1950 on; anything else gives Default.
  QDate ReadDate(const QString &Section, const QString &Ident, const QDate &Default) const;
  void WriteDate(const QString &Section, const QString &Ident, const QDate &Value);
  QTime ReadTime(const QString &Section, const QString &Ident, const QTime &Default) const;
  void WriteTime(const QString &Section, const QString &Ident, const QTime &Value);
  QDateTime ReadDateTime(const QString &Section, const QString &Ident,
                         const QDateTime &Default) const;
  void WriteDateTime(const QString &Section, const QString &Ident, const QDateTime &Value);

  // The key names of a section in file order.
  QStringList ReadSection(const QString &Section) const;
  // The names of all sections in file order.
  QStringList ReadSections() const;
  // The lines of a section ("name=value", or a bare text found in the file).
  QStringList ReadSectionValues(const QString &Section) const;
  bool SectionExists(const QString &Section) const;
  bool ValueExists(const QString &Section, const QString &Ident) const;
  void DeleteKey(const QString &Section, const QString &Ident);
  void EraseSection(const QString &Section);
  void Clear();

  // Writes the whole file in its encoding, replacing the old one. Raises
  // EFCreateError or EWriteError when it cannot.
  virtual void UpdateFile();

 protected:
  void SetModified(bool Modified) { FModified = Modified; }
  // Removes every line of a section and keeps the section itself.
  void ClearSectionLines(const QString &Section);

 private:
  struct Line {
    QString Name;  // the whole text of a bare line
    QString Value;
    bool HasValue = false;
  };
  struct Section {
    QString Name;
    std::vector<Line> Lines;
  };

  void LoadFromBytes(const QByteArray &Bytes);
  void LoadFromText(QString Text);
  QByteArray SaveToBytes();
  const Section *FindSection(const QString &Name) const;
  Section *FindSection(const QString &Name);
  Section &AddSection(const QString &Name);
  void RebuildIndex();

  QString FFileName;
  TIniEncoding FEncoding = TIniEncoding::Ansi;
  bool FPrivateFile = false;
  bool FModified = false;
  std::vector<Section> FSections;
  QHash<QString, size_t> FIndex;  // case-folded name -> first section of that name
};

// The INI file class of settings and task files: written in UTF-16LE with
// the mark FF FE and the section "[Unicode]" holding "Encoding=UTF-16LE".
//
// A file opened for writing is written by UpdateFile, which raises
// EWriteError ("Error writing to "%s"") on failure. Every caller that must
// tell the user about a failed write (settings, task files, schedules) calls
// UpdateFile when its changes are complete and catches EWriteError. The
// destructor writes changes that no UpdateFile wrote yet; it cannot raise,
// so a failure there is only logged as a warning.
class TUnicodeIniFile : public TMemIniFile {
 public:
  // Reads the file; the object never writes it, whatever changes in memory.
  static TUnicodeIniFile CreateForRead(const QString &FileName) {
    return TUnicodeIniFile(FileName, false, false);
  }
  // Reads the file (when it exists; ClearEntries drops its content) and
  // makes sure "[Unicode]" holds "Encoding" (an existing value is kept).
  static TUnicodeIniFile CreateForWrite(const QString &FileName, bool ClearEntries) {
    return TUnicodeIniFile(FileName, true, ClearEntries);
  }

  TUnicodeIniFile(const QString &FileName, bool ForWrite, bool ClearEntries);
  ~TUnicodeIniFile() override;

  bool ReadOnly() const { return FReadOnly; }
  // Writes the file when opened for writing; does nothing otherwise.
  void UpdateFile() override;
  // Writes Ident = Value into the section "Unicode" ("Program", "Version").
  void WriteProgramInfo(const QString &Ident, const QString &Value);
  // Deletes every key of the section and keeps the section (written as its
  // header and an empty line). A missing section stays missing.
  void EraseSectionValues(const QString &Section);

 private:
  bool FReadOnly;
};

// An enumeration read as its stored ordinal: Value as an E when it lies in
// 0..Last, else Fallback (a file from another version, or edited by hand).
template <typename E>
E EnumInRange(int Value, E Last, E Fallback) {
  return Value >= 0 && Value <= static_cast<int>(Last) ? static_cast<E>(Value) : Fallback;
}

// The bound of a loop over numbered sections (Prefix + N, "Dir000") or keys
// of Section ("SubDir000") whose count Stated the file itself gives: one past
// the highest N the file holds, never more than Stated. A damaged or crafted
// file's count cannot make a reader look up millions of missing entries.
int NumberedSectionCount(const TMemIniFile &Ini, const QString &Prefix, int Stated);
int NumberedKeyCount(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                     int Stated);

// One-shot access to a single value. Each opens the file as a TMemIniFile,
// does one thing and releases it; the writing ones write the file back in
// the encoding it was read in (a new file in Windows-1252) and raise the
// stream errors of UpdateFile.
QString ReadIniString(const QString &FileName, const QString &Section, const QString &Ident,
                      const QString &Default);
int ReadIniInteger(const QString &FileName, const QString &Section, const QString &Ident,
                   int Default);
bool ReadIniBool(const QString &FileName, const QString &Section, const QString &Ident,
                 bool Default);
void WriteIniString(const QString &FileName, const QString &Section, const QString &Ident,
                    const QString &Value);
void WriteIniInteger(const QString &FileName, const QString &Section, const QString &Ident,
                     int Value);
void WriteIniBool(const QString &FileName, const QString &Section, const QString &Ident,
                  bool Value);
void DeleteIniKey(const QString &FileName, const QString &Section, const QString &Ident);
