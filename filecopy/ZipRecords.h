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
//   0 signature 0x02014B50 | 4 version made by | 6 version needed | 8 flags |
//   10 method | 12 time | 16 CRC | 20 compressed size | 24 uncompressed size |
//   28 name length | 30 extra length | 32 comment length | 34 disk number
//   start | 36 internal attributes | 38 external attributes | 42 local header
//   offset | 46 name | extra fields
// extra fields, in this order: ZIP64 (id 1), AES (id 0x9901: vendor version,
//   "AE", strength, real method), enciphered name (id 0x9909)
// ZIP64 end record (56 bytes), ZIP64 locator (20 bytes), end record (22 bytes)

#include <QByteArray>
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
  quint16 DiskStart = 0;     // segment of the local header
  quint64 LocalOffset = 0;   // within that segment
  // The central ZIP64 field is written even without data (one-entry zips
  // that had the local field do so).
  bool CentralZip64Always = false;
};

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

// Little-endian stores, for patching records in place.
void PutLe16(char *p, quint16 v);
void PutLe32(char *p, quint32 v);
void PutLe64(char *p, quint64 v);
