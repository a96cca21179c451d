/*
 * Reads zip archives that lie completely in memory. Open finds the end record, walks the central
 * directory and keeps one small entry per name; FileData later uses such an entry to locate,
 * unpack and check the content. Both work on the caller's byte array through FData, so that array
 * must stay alive and unchanged while the reader is in use. Unusable input shows as false from
 * Open and as an empty array from FileData.
 */
#include "ImageLoader.h"

// The reader of the icon archives, on the zip records and the inflate
// stream of the copy engine.

#include "ExtFileTools.h"
#include "ZLibEx.h"
#include "ZipRecords.h"

#include <QBuffer>

// --- TZipImageArchive

bool TZipImageArchive::Open(const QByteArray &Data) {
  FData = &Data;
  FEntries.clear();
  const qint64 size = Data.size();
  if (size < ZipEndRecordSize) return false;
  // The end record closes the archive unless a comment follows it; an
  // archive comment may itself hold what looks like one.
  const qint64 tailStart = size - qMin<qint64>(size, ZipEndRecordSize + ZipMaxCommentSize);
  // fromRawData makes a view, not a copy. Positions found in it count from tailStart, which is why
  // tailStart is added again for endPos.
  const QByteArray tail = QByteArray::fromRawData(Data.constData() + tailStart, size - tailStart);
  for (qsizetype at = ZipFindEndRecord(tail); at >= 0; at = ZipFindEndRecord(tail, at)) {
    const char *end = tail.constData() + at;
    TZipEndInfo info;
    quint16 commentLength = 0;
    // Icon archives are small: one segment, no ZIP64 records.
    if (!ZipParseEndRecord(end, info, commentLength) || ZipEndRecordNeedsZip64(end) ||
        info.ThisDisk != 0 || info.DirDisk != 0)
      continue;
    // The directory ends where the end record begins.
    const quint64 endPos = quint64(tailStart + at);
    // The first test keeps the subtraction from wrapping round. With the end record at 1000 and
    // DirOffset 900, only a DirSize of exactly 100 is accepted; otherwise the next candidate is
    // tried.
    if (info.DirOffset > endPos || info.DirSize != endPos - info.DirOffset) continue;
    // Entries gather in a local table, so a candidate that fails halfway leaves FEntries empty.
    QHash<QString, TEntry> entries;
    const char *p = Data.constData() + info.DirOffset;
    const char *const dirEnd = p + info.DirSize;
    bool ok = true;
    for (quint64 i = 0; i < info.TotalEntries && ok; ++i) {
      TZipEntryRecord e;
      quint16 nameLength = 0, extraLength = 0, commentLen = 0;
      ok = dirEnd - p >= ZipCentralHeaderSize &&
           ZipParseCentralHeader(p, e, nameLength, extraLength, commentLen) &&
           dirEnd - p - ZipCentralHeaderSize >= qint64(nameLength) + extraLength + commentLen;
      if (!ok) break;
      const QByteArray name(p + ZipCentralHeaderSize, nameLength);
      const QByteArray extra(p + ZipCentralHeaderSize + nameLength, extraLength);
      p += ZipCentralHeaderSize + nameLength + extraLength + commentLen;
      TZipCentralExtras extras;
      ZipParseCentralExtra(extra, name, e, extras);
      TEntry entry;
      entry.Method = e.Method;
      entry.Flags = e.Flags;
      entry.Crc = e.Crc;
      entry.CSize = e.CSize;
      entry.USize = e.USize;
      entry.LocalOffset = e.LocalOffset;
      const QString text = !extras.UnicodeName.isEmpty()
                               ? QString::fromUtf8(extras.UnicodeName)
                               : DecodeZipName(name, e.Flags & zfUtf8Name);
      if (!entries.contains(text)) entries.insert(text, entry);  // the first of a name counts
    }
    if (!ok) continue;
    FEntries = std::move(entries);
    return true;
  }
  return false;
}

QByteArray TZipImageArchive::FileData(const QString &Name) const {
  const auto it = FEntries.constFind(Name);
  if (it == FEntries.constEnd() || !FData) return QByteArray();
  const TEntry &e = it.value();
  if ((e.Flags & zfEncrypted) || e.USize > quint64(MaxEntrySize) ||
      (e.Method != zmStored && e.Method != zmDeflated))
    return QByteArray();
  const quint64 size = quint64(FData->size());
  const char *d = FData->constData();
  // The room is compared by subtraction, since adding to a very large 64-bit LocalOffset could
  // wrap round and pass the test.
  if (e.LocalOffset > size || size - e.LocalOffset < quint64(ZipLocalHeaderSize) ||
      GetLe32(d + e.LocalOffset) != ZipLocalHeaderSig)
    return QByteArray();
  // The local header has its own name and extra lengths, which may differ from those in the
  // directory. With LocalOffset 100, a 30-byte header, an 8-byte name and no extra field, the
  // content starts at 138.
  const quint64 start = e.LocalOffset + ZipLocalHeaderSize + GetLe16(d + e.LocalOffset + 26) +
                        GetLe16(d + e.LocalOffset + 28);
  if (start > size || size - start < e.CSize) return QByteArray();
  QByteArray out;
  if (e.Method == zmStored) {
    if (e.CSize != e.USize) return QByteArray();
    out = QByteArray(d + start, qsizetype(e.CSize));
  } else {
    QBuffer source;
    source.setData(QByteArray::fromRawData(d + start, qsizetype(e.CSize)));
    source.open(QIODevice::ReadOnly);
    out.resize(qsizetype(e.USize));
    try {
      // A negative window size selects raw deflate data without zlib header and trailer, the form
      // zip entries use.
      TZDecompressionStream inflate(&source, qint64(e.CSize), -15);
      if (inflate.Read(out.data(), qint64(e.USize)) != qint64(e.USize)) return QByteArray();
    } catch (const Exception &) {
      return QByteArray();  // damaged data
    }
  }
  if (UpdateCrc32(0, out.constData(), out.size()) != e.Crc) return QByteArray();
  return out;
}
