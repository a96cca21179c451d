/*
 * Builds the headers of a ZIP archive as byte arrays and parses them back, with their ZIP64, AES,
 * encrypted-name and Unicode-path extra fields. The writers return bytes for the caller to store
 * and the parsers read from a raw pointer without a length, so the caller must have the whole
 * fixed record in memory. A central entry is read in two steps: the fixed header first, then the
 * extra fields, which replace the values the header could not hold. The end of an archive follows
 * the same pattern: find and parse the classic record, then let the ZIP64 record overwrite its
 * numbers.
 */
#include "ZipRecords.h"

#include "CodePages.h"

#include <zlib.h>

void PutLe16(char *p, quint16 v) {
  p[0] = char(v);
  p[1] = char(v >> 8);
}

void PutLe32(char *p, quint32 v) {
  PutLe16(p, quint16(v));
  PutLe16(p + 2, quint16(v >> 16));
}

void PutLe64(char *p, quint64 v) {
  PutLe32(p, quint32(v));
  PutLe32(p + 4, quint32(v >> 32));
}

quint16 GetLe16(const char *p) {
  // Unsigned bytes matter: a signed char from 0x80 on would be extended with ones and spoil the
  // high byte.
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint16(u[0] | u[1] << 8);
}

// The halves are widened before the shift, because a 16-bit value promoted to int could overflow
// when shifted by 16.
quint32 GetLe32(const char *p) { return quint32(GetLe16(p)) | quint32(GetLe16(p + 2)) << 16; }

quint64 GetLe64(const char *p) { return quint64(GetLe32(p)) | quint64(GetLe32(p + 4)) << 32; }

namespace {

// Appends little-endian numbers to a record.
class TRecord {
 public:
  explicit TRecord(qsizetype Reserve) { FData.reserve(Reserve); }
  TRecord &U16(quint16 v) {
    char b[2];
    PutLe16(b, v);
    FData.append(b, 2);
    return *this;
  }
  TRecord &U32(quint32 v) {
    char b[4];
    PutLe32(b, v);
    FData.append(b, 4);
    return *this;
  }
  TRecord &U64(quint64 v) {
    char b[8];
    PutLe64(b, v);
    FData.append(b, 8);
    return *this;
  }
  TRecord &Bytes(const QByteArray &b) {
    FData.append(b);
    return *this;
  }
  const QByteArray &Data() const { return FData; }

 private:
  QByteArray FData;
};

// A value beyond 32 bits becomes all ones, the mark that sends a reader to the ZIP64 data.
quint32 Clamp32(quint64 v) { return v > ZipMax32 ? ZipMax32 : quint32(v); }
quint16 Clamp16(quint64 v) { return v > 0xFFFF ? quint16(0xFFFF) : quint16(v); }

QByteArray AesExtra(const TZipEntryRecord &E) {
  if (E.AesVersion == 0) return {};
  TRecord r(ZipAesExtraSize);
  // The 7 counts the data after id and size: version 2, the letters AE 2, strength 1, method 2.
  // The real compression method goes here; the headers store E.Method just as the caller set it.
  r.U16(ZipExtraAes).U16(7).U16(E.AesVersion).Bytes("AE");
  r.Bytes(QByteArray(1, char(E.AesStrength))).U16(E.AesMethod);
  return r.Data();
}

QByteArray EncNameExtra(const TZipEntryRecord &E) {
  if (E.EncNameExtra.isEmpty()) return {};
  TRecord r(4 + E.EncNameExtra.size());
  r.U16(ZipExtraEncName).U16(quint16(E.EncNameExtra.size())).Bytes(E.EncNameExtra);
  return r.Data();
}

}  // namespace

QByteArray ZipLocalHeader(const TZipEntryRecord &E) {
  QByteArray extra;
  if (E.LocalZip64) {
    TRecord z(ZipLocalZip64ExtraSize);
    // Uncompressed size first, the reverse of the fixed header below. Both sizes are present (16
    // bytes), and both fixed fields are then all ones, even for small values.
    z.U16(ZipExtraZip64).U16(16).U64(E.USize).U64(E.CSize);
    extra += z.Data();
  }
  extra += AesExtra(E);
  extra += EncNameExtra(E);
  TRecord r(ZipLocalHeaderSize + E.Name.size() + extra.size());
  r.U32(ZipLocalHeaderSig).U16(E.VersionNeeded).U16(E.Flags).U16(E.Method).U32(E.DosTime);
  r.U32(E.Crc);
  if (E.LocalZip64)
    r.U32(ZipMax32).U32(ZipMax32);
  else
    r.U32(Clamp32(E.CSize)).U32(Clamp32(E.USize));
  r.U16(quint16(E.Name.size())).U16(quint16(extra.size())).Bytes(E.Name).Bytes(extra);
  return r.Data();
}

QByteArray ZipCentralEntry(const TZipEntryRecord &E) {
  // Room for three 8-byte values and the 4-byte segment number. Only values that do not fit are
  // added, in this fixed order: with USize 5 GiB, CSize 1000 and LocalOffset 6 GiB the field holds
  // 16 bytes, USize then LocalOffset.
  TRecord z(28);
  for (const quint64 v : {E.USize, E.CSize, E.LocalOffset}) {
    if (v > ZipMax32) z.U64(v);
  }
  const bool bigDisk = E.DiskStart >= ZipMax16;
  if (bigDisk) z.U32(E.DiskStart);
  QByteArray extra;
  if (!z.Data().isEmpty() || E.CentralZip64Always) {
    TRecord head(4);
    head.U16(ZipExtraZip64).U16(quint16(z.Data().size()));
    extra = head.Data() + z.Data();
  }
  extra += AesExtra(E);
  extra += EncNameExtra(E);
  TRecord r(ZipCentralHeaderSize + E.Name.size() + extra.size());
  // Made by: the version needed, on a FAT host (attributes are Windows
  // attributes); UTF-8 names on an NTFS host, which Info-ZIP's unzip reads as
  // they are instead of translating them from code page 437.
  const quint16 madeBy = E.VersionNeeded | ((E.Flags & zfUtf8Name) ? 11 << 8 : 0);
  r.U32(ZipCentralHeaderSig).U16(madeBy).U16(E.VersionNeeded).U16(E.Flags);
  r.U16(E.Method).U32(E.DosTime).U32(E.Crc).U32(Clamp32(E.CSize)).U32(Clamp32(E.USize));
  r.U16(quint16(E.Name.size())).U16(quint16(extra.size())).U16(0);
  r.U16(bigDisk ? ZipMax16 : quint16(E.DiskStart)).U16(0);
  r.U32(E.ExternalAttr).U32(Clamp32(E.LocalOffset)).Bytes(E.Name).Bytes(extra);
  return r.Data();
}

QByteArray ZipEndRecords(const TZipEndInfo &Info) {
  TRecord r(Zip64EndRecordSize + Zip64LocatorSize + ZipEndRecordSize);
  if (Info.Zip64) {
    // The record's size field leaves out the signature and itself, 4 + 8 bytes.
    r.U32(Zip64EndRecordSig).U64(Zip64EndRecordSize - 12).U16(45).U16(45);
    r.U32(Info.ThisDisk).U32(Info.DirDisk).U64(Info.EntriesOnDisk).U64(Info.TotalEntries);
    r.U64(Info.DirSize).U64(Info.DirOffset);
    // The locator names ThisDisk as the segment of the ZIP64 end record, and segments count from
    // 0, hence the total of ThisDisk + 1. Zip64EndOffset must be where the first byte returned
    // here will stand.
    r.U32(Zip64LocatorSig).U32(Info.ThisDisk).U64(Info.Zip64EndOffset).U32(Info.ThisDisk + 1);
  }
  // With ZIP64 records the classic record's segment numbers only point to
  // them: readers take the real numbers from the ZIP64 end record.
  if (Info.Zip64)
    r.U32(ZipEndRecordSig).U16(ZipMax16).U16(ZipMax16);
  else
    r.U32(ZipEndRecordSig).U16(Clamp16(Info.ThisDisk)).U16(Clamp16(Info.DirDisk));
  r.U16(Clamp16(Info.EntriesOnDisk)).U16(Clamp16(Info.TotalEntries)).U32(Clamp32(Info.DirSize));
  // With ZIP64 the offset is all ones even when it would fit, so ZipEndRecordNeedsZip64 is true
  // for what is written here. The last number is the length of the archive comment, which is
  // empty.
  r.U32(Info.Zip64 ? ZipMax32 : Clamp32(Info.DirOffset)).U16(0);
  return r.Data();
}

// ---- Names ---------------------------------------------------------------------

QByteArray EncodeZipName(const QString &Name, bool &Utf8) {
  Utf8 = false;
  // One character from 0x80 on turns the whole name to UTF-8; otherwise Latin-1 gives plain ASCII
  // bytes. The caller must carry Utf8 into the entry's flags, or a reader decodes the name
  // wrongly.
  for (const QChar c : Name) {
    if (c.unicode() >= 0x80) Utf8 = true;
  }
  return Utf8 ? Name.toUtf8() : Name.toLatin1();
}

QString DecodeZipName(const QByteArray &Bytes, bool Utf8) {
  if (Utf8) return QString::fromUtf8(Bytes);
  // Code page 437 as a whole, so that no two names become one.
  QString s = OemToString(Bytes);
  for (QChar &c : s) {
    if (c.unicode() == 0x14)
      c = QChar(0xB6);
    else if (c.unicode() == 0x15)
      c = QChar(0xA7);
  }
  return s;
}

// ---- Reading -------------------------------------------------------------------

bool ZipParseCentralHeader(const char *P, TZipEntryRecord &E, quint16 &NameLen, quint16 &ExtraLen,
                           quint16 &CommentLen) {
  // On a wrong signature E and the lengths stay untouched.
  if (GetLe32(P) != ZipCentralHeaderSig) return false;
  E.MadeBy = GetLe16(P + 4);
  E.VersionNeeded = GetLe16(P + 6);
  E.Flags = GetLe16(P + 8);
  E.Method = GetLe16(P + 10);
  E.DosTime = GetLe32(P + 12);
  E.Crc = GetLe32(P + 16);
  E.CSize = GetLe32(P + 20);
  E.USize = GetLe32(P + 24);
  // Name, extra fields and comment follow the fixed header in this order; the three lengths also
  // lead to the next entry.
  NameLen = GetLe16(P + 28);
  ExtraLen = GetLe16(P + 30);
  CommentLen = GetLe16(P + 32);
  E.DiskStart = GetLe16(P + 34);
  E.ExternalAttr = GetLe32(P + 38);
  E.LocalOffset = GetLe32(P + 42);
  // Cleared so that a record reused for the next entry does not keep the extra data of the one
  // before.
  E.AesVersion = 0;
  E.AesStrength = 0;
  E.AesMethod = 0;
  E.EncNameExtra.clear();
  return true;
}

void ZipParseCentralExtra(const QByteArray &Extra, const QByteArray &StoredName, TZipEntryRecord &E,
                          TZipCentralExtras &Out) {
  // The ZIP64 field holds a value for each fixed field that is all ones.
  const bool needUSize = E.USize == ZipMax32, needCSize = E.CSize == ZipMax32;
  const bool needOffset = E.LocalOffset == ZipMax32, needDisk = E.DiskStart == ZipMax16;
  bool zip64Seen = false;
  const char *x = Extra.constData();
  qsizetype at = 0;
  while (Extra.size() - at >= 4) {
    const quint16 id = GetLe16(x + at), size = GetLe16(x + at + 2);
    at += 4;
    // A field that claims more than is left ends the walk; what was read before it stays.
    if (size > Extra.size() - at) break;
    const char *d = x + at;
    if (id == ZipExtraZip64 && !zip64Seen) {
      zip64Seen = true;
      int used = 0;
      // Values are packed without gaps, so each one's place depends on those before it. If only
      // CSize and LocalOffset are all ones, CSize is at d and LocalOffset at d + 8. A field too
      // short leaves the value as it was.
      auto take64 = [&](bool need, quint64 &value) {
        if (!need || size - used < 8) return;
        value = GetLe64(d + used);
        used += 8;
      };
      take64(needUSize, E.USize);
      take64(needCSize, E.CSize);
      take64(needOffset, E.LocalOffset);
      if (needDisk && size - used >= 4) E.DiskStart = GetLe32(d + used);
    } else if (id == ZipExtraAes && size >= 7) {
      E.AesVersion = GetLe16(d);
      E.AesStrength = quint8(d[4]);
      E.AesMethod = GetLe16(d + 5);
    } else if (id == ZipExtraEncName && size > 0) {
      Out.EncName = QByteArray(d, size);
    } else if (id == ZipExtraUnicodePath && size > 5 && d[0] == 1) {
      // Version 1, the CRC-32 of the stored name, the name in UTF-8. A CRC
      // that does not match means the name was changed by a tool that did
      // not know the field: the stored name is the valid one.
      const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(StoredName.constData()),
                                        uInt(StoredName.size())));
      if (crc == GetLe32(d + 1)) Out.UnicodeName = QByteArray(d + 5, size - 5);
    }
    at += size;
  }
}

bool ZipHostUsesOemNames(quint16 MadeBy) {
  // The high byte is the host system, the low byte a version; 0 and 11 are the hosts
  // ZipCentralEntry writes.
  const int host = MadeBy >> 8;
  return host == 0 || host == 6 || host == 11 || host == 14;
}

qsizetype ZipFindEndRecord(const QByteArray &Tail, qsizetype Before) {
  const char *t = Tail.constData();
  const qsizetype last = Tail.size() - ZipEndRecordSize;
  // Searches backwards. A negative Before starts at the last possible place; passing an earlier
  // result goes on to the next candidate below it. A Tail shorter than the record gives -1.
  for (qsizetype at = Before < 0 || Before > last ? last : Before - 1; at >= 0; --at) {
    if (t[at] != 'P' || GetLe32(t + at) != ZipEndRecordSig) continue;
    // The comment must end exactly where Tail ends, which rules out most chance signatures, so
    // Tail must reach the end of the archive. With a 22-byte record at 70 and a comment of 8, Tail
    // must have 100 bytes.
    if (at + ZipEndRecordSize + GetLe16(t + at + 20) == Tail.size()) return at;
  }
  return -1;
}

bool ZipParseEndRecord(const char *P, TZipEndInfo &Info, quint16 &CommentLen) {
  if (GetLe32(P) != ZipEndRecordSig) return false;
  Info.ThisDisk = GetLe16(P + 4);
  Info.DirDisk = GetLe16(P + 6);
  Info.EntriesOnDisk = GetLe16(P + 8);
  Info.TotalEntries = GetLe16(P + 10);
  Info.DirSize = GetLe32(P + 12);
  Info.DirOffset = GetLe32(P + 16);
  CommentLen = GetLe16(P + 20);
  Info.Zip64 = false;
  return true;
}

// Tests the raw classic record. True is only a hint: an archive of exactly 65535 entries gives it
// too, so the locator's signature has to decide.
bool ZipEndRecordNeedsZip64(const char *P) {
  return GetLe16(P + 4) == ZipMax16 || GetLe16(P + 6) == ZipMax16 || GetLe16(P + 8) == ZipMax16 ||
         GetLe16(P + 10) == ZipMax16 || GetLe32(P + 12) == ZipMax32 || GetLe32(P + 16) == ZipMax32;
}

bool ZipParseZip64Locator(const char *P, quint32 &Disk, quint64 &Offset, quint32 &TotalDisks) {
  if (GetLe32(P) != Zip64LocatorSig) return false;
  Disk = GetLe32(P + 4);
  Offset = GetLe64(P + 8);
  TotalDisks = GetLe32(P + 16);
  return true;
}

bool ZipParseZip64EndRecord(const char *P, TZipEndInfo &Info) {
  if (GetLe32(P) != Zip64EndRecordSig) return false;
  // Overwrites the numbers of the classic record, so it must run after ZipParseEndRecord, which
  // would also reset Zip64.
  Info.ThisDisk = GetLe32(P + 16);
  Info.DirDisk = GetLe32(P + 20);
  Info.EntriesOnDisk = GetLe64(P + 24);
  Info.TotalEntries = GetLe64(P + 32);
  Info.DirSize = GetLe64(P + 40);
  Info.DirOffset = GetLe64(P + 48);
  Info.Zip64 = true;
  return true;
}
