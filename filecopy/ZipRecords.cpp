#include "ZipRecords.h"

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

quint32 Clamp32(quint64 v) { return v > ZipMax32 ? ZipMax32 : quint32(v); }
quint16 Clamp16(quint64 v) { return v > 0xFFFF ? quint16(0xFFFF) : quint16(v); }

QByteArray AesExtra(const TZipEntryRecord &E) {
  if (E.AesVersion == 0) return {};
  TRecord r(ZipAesExtraSize);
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
  TRecord z(28);
  int count = 0;
  for (const quint64 v : {E.USize, E.CSize, E.LocalOffset}) {
    if (v > ZipMax32) {
      z.U64(v);
      ++count;
    }
  }
  QByteArray extra;
  if (count > 0 || E.CentralZip64Always) {
    TRecord head(4);
    head.U16(ZipExtraZip64).U16(quint16(8 * count));
    extra = head.Data() + z.Data();
  }
  extra += AesExtra(E);
  extra += EncNameExtra(E);
  TRecord r(ZipCentralHeaderSize + E.Name.size() + extra.size());
  r.U32(ZipCentralHeaderSig).U16(E.VersionNeeded).U16(E.VersionNeeded).U16(E.Flags);
  r.U16(E.Method).U32(E.DosTime).U32(E.Crc).U32(Clamp32(E.CSize)).U32(Clamp32(E.USize));
  r.U16(quint16(E.Name.size())).U16(quint16(extra.size())).U16(0).U16(E.DiskStart).U16(0);
  r.U32(E.ExternalAttr).U32(Clamp32(E.LocalOffset)).Bytes(E.Name).Bytes(extra);
  return r.Data();
}

QByteArray ZipEndRecords(const TZipEndInfo &Info) {
  TRecord r(Zip64EndRecordSize + Zip64LocatorSize + ZipEndRecordSize);
  if (Info.Zip64) {
    r.U32(Zip64EndRecordSig).U64(Zip64EndRecordSize - 12).U16(45).U16(45);
    r.U32(Info.ThisDisk).U32(Info.DirDisk).U64(Info.EntriesOnDisk).U64(Info.TotalEntries);
    r.U64(Info.DirSize).U64(Info.DirOffset);
    r.U32(Zip64LocatorSig).U32(Info.ThisDisk).U64(Info.Zip64EndOffset).U32(Info.ThisDisk + 1);
  }
  r.U32(ZipEndRecordSig).U16(Clamp16(Info.ThisDisk)).U16(Clamp16(Info.DirDisk));
  r.U16(Clamp16(Info.EntriesOnDisk)).U16(Clamp16(Info.TotalEntries)).U32(Clamp32(Info.DirSize));
  r.U32(Info.Zip64 ? ZipMax32 : Clamp32(Info.DirOffset)).U16(0);
  return r.Data();
}
