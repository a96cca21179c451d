#pragma once

// The records of a zip archive as the suite writes them: local header,
// central directory entry, their extra fields (ZIP64, WinZip AES), the ZIP64
// end record with its locator, and the end record. All numbers are
// little-endian. The one-entry zip of the backup threads and the archive
// writer both build their records here, so that every archive the suite
// writes has the same layout:
//
// local header (30 bytes + name + extra):
//   0 signature 0x04034B50 | 4 version needed | 6 flags | 8 method |
//   10 DOS time and date | 14 CRC-32 | 18 compressed size | 22 uncompressed
//   size | 26 name length | 28 extra length | 30 name | extra fields
// central directory entry (46 bytes + name + extra; no comment):
//   0 signature 0x02014B50 | 4 version made by (the version needed; host
//   byte 0, FAT, or 11, NTFS, for UTF-8 names) | 6 version needed | 8 flags |
//   10 method | 12 time | 16 CRC | 20 compressed size | 24 uncompressed size |
//   28 name length | 30 extra length | 32 comment length | 34 disk number
//   start | 36 internal attributes | 38 external attributes | 42 local header
//   offset | 46 name | extra fields
// extra fields, in this order: ZIP64 (id 1), AES (id 0x9901: vendor version,
//   "AE", strength, real method), enciphered name (id 0x9909)
// ZIP64 end record (56 bytes), ZIP64 locator (20 bytes), end record (22 bytes)
//
// Names use "/" as separator and directory entries end with "/", as the
// format requires. The readers below parse what other tools write as well:
// entry comments and the archive comment are skipped, ZIP64 values are taken
// only for the fields that hold all ones, and the Info-ZIP Unicode path
// field (id 0x7075) is found for names stored without the UTF-8 flag.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

enum : quint32 {
  ZipLocalHeaderSig = 0x04034B50,
  ZipCentralHeaderSig = 0x02014B50,
  ZipEndRecordSig = 0x06054B50,
  Zip64EndRecordSig = 0x06064B50,
  Zip64LocatorSig = 0x07064B50,
  ZipSplitMarkerSig = 0x08074B50,
};

enum : quint16 {
  ZipExtraZip64 = 0x0001,
  ZipExtraAes = 0x9901,
  ZipExtraEncName = 0x9909,
  ZipExtraUnicodePath = 0x7075,
};

// General purpose flags.
enum : quint16 {
  zfEncrypted = 0x0001,       // AES data (method 99)
  zfMaxCompression = 0x0002,  // on unencrypted deflated entries
  zfDataDescriptor = 0x0008,  // sizes and CRC after the data (read only)
  zfSingleEntry = 0x0080,     // a one-entry zip of the backup threads
  zfEncipheredName = 0x0100,
  zfUtf8Name = 0x0800,
};

enum : quint16 { zmStored = 0, zmDeflated = 8, zmAes = 99 };

inline constexpr int ZipLocalHeaderSize = 30;
inline constexpr int ZipCentralHeaderSize = 46;
inline constexpr int ZipEndRecordSize = 22;
inline constexpr int Zip64EndRecordSize = 56;
inline constexpr int Zip64LocatorSize = 20;
inline constexpr int ZipAesExtraSize = 11;
inline constexpr int ZipLocalZip64ExtraSize = 20;
inline constexpr quint32 ZipMax32 = 0xFFFFFFFF;
inline constexpr quint16 ZipMax16 = 0xFFFF;
inline constexpr int ZipMaxCommentSize = 0xFFFF;

// Offsets inside a local header, for patching it after the data is written.
inline constexpr int ZipLocalCrcOffset = 14;
inline constexpr int ZipLocalCSizeOffset = 18;
// The 16 data bytes of the local ZIP64 field (uncompressed, then compressed
// size) begin at ZipLocalHeaderSize + name length + 4.

// One entry, as both of its headers need it.
struct TZipEntryRecord {
  quint16 VersionNeeded = 20;
  quint16 Flags = 0;
  quint16 Method = zmStored;
  quint32 DosTime = 0;
  quint32 Crc = 0;
  quint64 CSize = 0;
  quint64 USize = 0;
  QByteArray Name;
  QByteArray EncNameExtra;   // data of the 0x9909 field; empty: none
  bool LocalZip64 = false;   // the local header carries the ZIP64 field
  quint16 AesVersion = 0;    // 1 (AE-1) or 2 (AE-2); 0: no AES field
  quint8 AesStrength = 0;    // key mode 1-3
  quint16 AesMethod = 0;     // real method of the AES data
  quint32 ExternalAttr = 0;  // Windows attributes
  quint32 DiskStart = 0;     // segment of the local header
  quint64 LocalOffset = 0;   // within that segment
  // The central ZIP64 field is written even without data (one-entry zips
  // that had the local field do so).
  bool CentralZip64Always = false;
  // Read only: "version made by", whose high byte names the system that
  // wrote the entry (0 FAT, 3 Unix, 11 NTFS, ...).
  quint16 MadeBy = 0;
};

// True when the system that wrote an entry stores names in code page 437
// unless it says UTF-8 (FAT, HPFS, NTFS, VFAT); the other systems store
// their own names, in UTF-8 today.
bool ZipHostUsesOemNames(quint16 MadeBy);

// The local header with name and extra fields. With LocalZip64 both sizes
// are 0xFFFFFFFF and the ZIP64 field holds them.
QByteArray ZipLocalHeader(const TZipEntryRecord &E);
// The central directory entry: each of uncompressed size, compressed size
// and local header offset that does not fit 32 bits is 0xFFFFFFFF and goes
// into the ZIP64 field, in this order.
QByteArray ZipCentralEntry(const TZipEntryRecord &E);

struct TZipEndInfo {
  quint64 EntriesOnDisk = 0;
  quint64 TotalEntries = 0;
  quint64 DirSize = 0;
  quint64 DirOffset = 0;  // within the segment that holds the directory start
  quint32 ThisDisk = 0;   // the last segment
  quint32 DirDisk = 0;    // segment where the directory starts
  // Write the ZIP64 end record and locator; Zip64EndOffset is where the
  // ZIP64 end record begins within the last segment.
  bool Zip64 = false;
  quint64 Zip64EndOffset = 0;
};

// The ZIP64 end record and locator (when Zip64) and the end record. In the
// end record a value that does not fit its field is written as all ones;
// with Zip64 the directory offset always is.
QByteArray ZipEndRecords(const TZipEndInfo &Info);

// ---- Names ---------------------------------------------------------------------

// The stored form of an entry name: ASCII as it is (Utf8 false), any other
// name in UTF-8 (Utf8 true: flag bit 11). Code page 437 is not written: the
// standard tools on Linux, unzip and 7-Zip, extract such names with wrong
// characters, while every current tool reads UTF-8 names right.
QByteArray EncodeZipName(const QString &Name, bool &Utf8);
// A stored name as text: UTF-8 when flagged, else code page 437 (names that
// DOS and Windows tools wrote; 0x14 and 0x15 are the pilcrow and the section
// sign there).
QString DecodeZipName(const QByteArray &Bytes, bool Utf8);

// ---- Reading -------------------------------------------------------------------

// The 46 fixed bytes of a central directory entry at P into E (signature
// checked; false when it is another record). The lengths of the name, the
// extra fields and the comment that follow are returned.
bool ZipParseCentralHeader(const char *P, TZipEntryRecord &E, quint16 &NameLen, quint16 &ExtraLen,
                           quint16 &CommentLen);

// What the extra fields of a central entry hold besides its fixed part.
struct TZipCentralExtras {
  QByteArray EncName;      // data of the enciphered-name field; empty: none
  QByteArray UnicodeName;  // UTF-8 name of a Unicode path field whose CRC
                           // matches the stored name; empty: none
};

// Walks the extra fields of a central entry. The ZIP64 field gives, in this
// order and only for the fields of E that hold all ones (and only while its
// data lasts), the uncompressed size, the compressed size, the local header
// offset and the disk number; the AES field gives vendor version, strength
// and real method. A field that claims more bytes than remain ends the walk.
void ZipParseCentralExtra(const QByteArray &Extra, const QByteArray &StoredName, TZipEntryRecord &E,
                          TZipCentralExtras &Out);

// The offset of the end record in Tail (the last bytes of an archive): the
// last signature (before offset Before, when given) whose comment length
// reaches exactly to the end of Tail. -1 when there is none. A comment may
// itself hold such bytes: callers try the next one when the records found
// do not fit the archive.
qsizetype ZipFindEndRecord(const QByteArray &Tail, qsizetype Before = -1);

// The end record at P (22 bytes) into Info; CommentLen receives its comment
// length. False for another signature.
bool ZipParseEndRecord(const char *P, TZipEndInfo &Info, quint16 &CommentLen);
// True when a field of the end record holds all ones: the ZIP64 records
// carry the values.
bool ZipEndRecordNeedsZip64(const char *P);
// The ZIP64 locator at P (20 bytes): the disk and offset of the ZIP64 end
// record and the number of disks. False for another signature.
bool ZipParseZip64Locator(const char *P, quint32 &Disk, quint64 &Offset, quint32 &TotalDisks);
// The ZIP64 end record at P (56 bytes) into Info. False for another signature.
bool ZipParseZip64EndRecord(const char *P, TZipEndInfo &Info);

// Little-endian loads and stores, for reading records and patching them in place.
quint16 GetLe16(const char *p);
quint32 GetLe32(const char *p);
quint64 GetLe64(const char *p);
void PutLe16(char *p, quint16 v);
void PutLe32(char *p, quint32 v);
void PutLe64(char *p, quint64 v);
