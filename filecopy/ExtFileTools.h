#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// The single-file backup formats and what the engine reads of zip files.
//
// ".gz" / ".gze": one gzip member (RFC 1952) whose header always carries an
// extra field (all numbers little-endian):
//
//   1F 8B 08 | flags | mtime (4) | 00 | OS byte | XLEN (2) |
//   "01 00" | 16 (2) | data size (8) | source size (8) |
//   ["KD" | 2 (2) | key mode (2)]     encrypted only; XLEN 26, else 20
//   [name 00]                         flag 0x08; OS byte 0 = Windows-1252, 11 = UTF-8
//   data part | CRC-32 (4; 0 when encrypted) | source size mod 2^32 (4)
//
//   flags: 0x04 always, 0x08 with a name, 0x20 encrypted. The data part is
//   raw deflate (".gz"), or for ".gze" the AES stream form of AesLib over the
//   raw deflate; "data size" is the length of the whole data part. The
//   writer patches both sizes after the data, so the header starts the file.
//
// ".enc": "KDE" | 0x43 + 8 x key mode | mtime (4) | attributes (2) | AES
//   stream of the source bytes. A 4-byte form (flag bit 0 clear: no time, no
//   attributes) is read, never written; a file without the signature is read
//   as a bare AES stream with the caller's key mode.
//
// Header readers take a seekable QIODevice positioned at the start of the
// file and return bare result numbers: 0 read, 4 read error, 8 not this
// format. They never seek backwards past where they started and are bounded
// by the stream's size, whatever the header claims.

// What a backup file's header says.
struct TGzFileInfo {
  QString Filename;
  quint32 UnixTime = 0;
  quint16 Attr = 0xFFFF;  // $FFFF when unknown
  qint64 Count = 0;
  qint64 CSize = 0;  // stored (compressed and/or encrypted) data
  qint64 USize = 0;  // source file; -1 when the header cannot tell
  bool Encrypted = false;
  int EncMode = -1;  // AES key mode 1-3; -1 plain gzip, 0 zip entry without AES field
};

// One zip local header as read.
struct TZipFileInfo {
  QString Filename;
  QByteArray RawName;  // the name bytes as stored
  quint16 Flag = 0;
  quint16 Method = 0;
  quint32 TimeStamp = 0;  // DOS date (high word) and time (low word)
  quint32 Crc = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  int KeyMode = 0;         // AES strength of the AES extra field, 0 when none
  quint16 AesVersion = 0;  // 1 (AE-1: the CRC is checked) or 2 (AE-2: no CRC)
  quint16 AesMethod = 0;   // real method of AES data: 0 stored, 8 deflated
};

// The 10 bytes that start an ".enc" file.
struct TEncFileHeader {
  char Signature[4] = {0, 0, 0, 0};
  quint32 UnixTime = 0;
  quint16 Attr = 0xFFFF;
};

// ------------------------------------------------ entry-name code pages

// True when every character is below U+0100 and each from U+0080 up has a
// code page 437 equivalent (such names are stored in the OEM code page).
bool IsOemName(const QString &Name);
// Bytes from 0x80 up through the fixed Windows-1252 <-> CP437 tables.
QByteArray AnsiToOemName(const QByteArray &Name);
QByteArray OemToAnsiName(const QByteArray &Name);
// True when every character is below U+0100.
bool IsAnsiName(const QString &Name);

// ------------------------------------------------------ system errors

// "System error: " + the system's text for Code + " (0x%.8x)".
QString SysErrorText(quint32 Code);
QString LastSysErrorText();

// ------------------------------------------------------- .gz and .gze

// SizeInHeader, when given, tells whether USize is the exact size from the
// extra field (else it is the trailer's size modulo 2^32).
int ReadGzStreamHeader(QIODevice *Stream, QString &Name, quint32 &UnixTime, int &KeyMode,
                       qint64 &CSize, qint64 &USize, bool *SizeInHeader = nullptr);
// The most bytes the data of a ".gz" may inflate to: USize when the header
// states it exactly (SizeInHeader), else the largest size the trailer's
// size modulo 2^32 allows for CSize bytes of deflate data (which never
// grow more than 1032-fold).
qint64 GzInflateLimit(qint64 CSize, qint64 USize, bool SizeInHeader);
// Count 1, Attr $FFFF, the header's fields; false when the header is not read.
bool GetGzStreamInfo(QIODevice *Stream, TGzFileInfo &Info);
// GetGzStreamInfo of a file, with the file's attributes; raises
// EExtFileStreamError when the file cannot be opened.
bool GetGzFileInfo(const QString &FileName, TGzFileInfo &Info);
// The same without the attributes (Attr stays $FFFF): for a scan that has
// them from its listing or needs none.
bool GetGzFileHeaderInfo(const QString &FileName, TGzFileInfo &Info);

// Writes the header with both size fields 0; KeyMode < 0: not encrypted.
// 0, 0x107 (disk full or short write) or 0x105 (other write error, message
// in SysErrMsg).
int WriteGzHeader(QIODevice *Dest, const QString &Name, quint32 UnixTime, int KeyMode,
                  QString *SysErrMsg = nullptr);
// Writes the trailer at the current position, then patches the sizes into
// the header that starts at HeaderPos; Dest is left after the patched
// fields. Codes as WriteGzHeader.
int WriteGzTrailer(QIODevice *Dest, quint32 Crc, qint64 CTotal, qint64 UTotal, qint64 HeaderPos = 0,
                   QString *SysErrMsg = nullptr);

// CRC-32 (zlib's) continued over Len bytes.
quint32 UpdateCrc32(quint32 Crc, const void *Buffer, qint64 Len);

// ---------------------------------------------------------------- .enc

// Reads the header: KeyMode from the flag byte; without signature KeyMode 0
// and the stream goes back to where it started (headerless data); the
// stream is left at the AES stream. False only when reading fails.
bool ReadEncStreamHeader(QIODevice *Stream, int &KeyMode, TEncFileHeader &Header);
// True for a file with the ".enc" signature: UnixTime and Attr from the
// header, USize from the file size (-1 when the key mode is not stated);
// false without signature or when too short. Raises EExtFileStreamError
// when the file cannot be opened.
bool GetEncFileInfo(const QString &FileName, TGzFileInfo &Info);
// Writes the 10-byte header: 0, 0x107 (disk full) or 0x10A (message in SysErrMsg).
int WriteEncStreamHeader(QIODevice *Dest, int KeyMode, quint32 UnixTime, quint16 Attr,
                         QString *SysErrMsg = nullptr);

// ----------------------------------------------------------------- zip

// A local header at the stream position; the stream is left after it.
bool ReadZipLocalHeader(QIODevice *Stream, TZipFileInfo &Info);
// The archive's number of entries; -1 without end record (an archive
// comment is not supported). On success the stream is left at position 0.
qint64 ReadZipEndRecord(QIODevice *Stream);
// 0 a one-entry zip of the copy threads, 1 another zip, 2 missing or unreadable.
int GetZipFileInfo(const QString &FileName, TGzFileInfo &Info);
bool ZipCopyExists(const QString &Name);
// True when the first entry's names are enciphered; KeyMode its AES mode
// (0 without AES field, -1 when no local header could be read).
bool GetZipNameEncryption(const QString &FileName, int &KeyMode);

// Split archives: segments "x.z01", "x.z02", ..., the last one is "x.zip".
int GetZipSegmentCount(const QString &FileName);
// The same for the file Name in the open folder Dir (a link is not followed).
int GetZipSegmentCountAt(int Dir, const QString &Name);
QString GetZipSegmentName(const QString &FileName, int Index);
qint64 GetSplitZipSize(const QString &FileName);
// The first Windows error, 0 when all went well or the archive is missing.
quint32 DeleteSplitZip(const QString &FileName, int Count);
// The archive Temp (names in the open folder Dir, as Final's) takes the
// place of the archive Final. Every new part reaches the disk before it
// takes an old one's name; where both archives have segments, the old one
// keeps the aside names of Final (SplitZipAsideName, hard links or, where
// the file system has none, renames) until the new one stands whole. 0 or
// the Windows error: the old archive is whole under its names, or else the
// new one, and an old one aside goes at the next replacement of Final.
quint32 ReplaceSplitZipAt(int Dir, const QString &Temp, const QString &Final);
// Finishes a replacement of Final that was stopped: the old archive aside
// goes where the new one stands, else it is put back under its names. 0 or
// the Windows error.
quint32 RecoverSplitZipAt(int Dir, const QString &Final);
// The name of the old archive Final while it is replaced (its segments
// "<Final>.z01", ...): no ".zip" name, which a restore would take for an
// archive of the backup.
QString SplitZipAsideName(const QString &Final);
// 2 when Source is missing, else the Windows error of the first failed copy.
quint32 CopySplitZip(const QString &SourceName, const QString &DestName);
// 2 when Source is missing; Wait > 0 retries failed renames (26 attempts in all).
quint32 RenameSplitZip(const QString &SourceName, const QString &DestName, int Wait);

// ------------------------------------------------------ extension tests

bool IsGzFile(const QString &Name);
bool IsGzeFile(const QString &Name);
bool IsEncFile(const QString &Name);
bool IsZipFile(const QString &Name);
