/*
 * Packs one source file into a gzip member or a one-entry zip, enciphering it on request, and can
 * read the result back to check it. Execute of the derived class picks the format; the base class
 * handles gzip alone and never verifies. Both formats write a header first, stream the data, then
 * seek back to patch sizes, so the destination must be seekable and start with that header. FCrc,
 * UTotal and CTotal carry the results from the data step to trailer, directory and check.
 * Encrypted data is deflated completely before it is enciphered.
 */
#include "ExtFileToolsBackup.h"

#include "AesKeyMode.h"
#include "ExtFileTools.h"
#include "ExtFileToolsStaging.h"
#include "NativeNames.h"
#include "SysError.h"
#include "ZipRecords.h"

#include <QBuffer>
#include <QFileInfo>

namespace {

// The choice falls on the source size before packing, when the stored size is still unknown. The
// limit lies 16 MiB below 4 GiB, which leaves the 32-bit size fields room for data that grows a
// little when packed.
constexpr qint64 LargeEntry = 0xFF000000;  // one-entry zips above get ZIP64 fields
constexpr qint64 SmallEntry = 20;          // AES entries below use AE-2 (no CRC)

}  // namespace

// ================================================================ TGZipThread

TGZipThread::TGZipThread(const QString &ASourceName, const QString &ADestName,
                         TEncryption *AEncryption, int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority) {
  FCompress = true;
  FCrypting = AEncryption;
  SetErrorType(feGzip);
}

TGZipThread::TGZipThread(const TFileData &ASource, const QString &ADestName,
                         TEncryption *AEncryption, QThread::Priority APriority)
    : TCopyThread(ASource, ADestName, APriority), FName(ASource.FileName) {
  FCompress = true;
  FCrypting = AEncryption;
  SetErrorType(0x2000);
}

// Uses the name from the file data when there is one, else the part after the last slash:
// "/a/b.txt" gives "b.txt". Without a slash, lastIndexOf returns -1 and the whole string is kept.
QString TGZipThread::Filename() const {
  return FName ? *FName : FSourceName.mid(FSourceName.lastIndexOf(QLatin1Char('/')) + 1);
}

void TGZipThread::Execute() { FinishThread(GZipFile()); }

int TGZipThread::WriteGzHeader(QIODevice *Dest, const QString &Name, quint32 UnixTime,
                               int KeyMode) {
  // The leading :: is needed: plain lookup would stop at this member, which takes no message
  // argument.
  return ::WriteGzHeader(Dest, Name, UnixTime, KeyMode, &FSysErrMsg);
}

// CTotal and UTotal must be final before this call. Header position 0 means that the gzip member
// has to be the first thing in the destination.
int TGZipThread::WriteGzTrailer(QIODevice *Dest, quint32 Crc) {
  return ::WriteGzTrailer(Dest, Crc, CTotal, UTotal, 0, &FSysErrMsg);
}

// Streams are released here only when writing the data fails; after success FinishCopyFromSource
// completes the copy. A failed OpenStreams returns at once.
int TGZipThread::GZipFile() {
  if (const int r = OpenStreams()) return r;
  if (const int result = WriteGzData()) {
    ReleaseStreams();
    return result;
  }
  return FinishCopyFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TGZipThread::WriteGzData() {
  int result = 0;
  const bool encrypted = FCrypting != nullptr;
  const int keyMode = encrypted ? FCrypting->KeyMode() : akPlain;
  const qint64 size = SourceSize();
  const quint32 unixTime = quint32(FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime));
  result = WriteGzHeader(sDest.get(), Filename(), unixTime, keyMode);
  // Taken after the header, so that CTotal covers the data part alone. A plain header for "a.txt"
  // has 12 fixed bytes, 20 of extra field and 6 of name, so data starts at 38 and a position of
  // 138 after it gives CTotal 100.
  const qint64 dataStart = sDest->pos();
  if (result == 0) {
    DoProgress(acCompress, -size, true);
    if (encrypted) {
      result = DeflateAndEncrypt(sSource.get(), size);
    } else {
      result = CompressStream(sSource.get(), sDest.get(), true);
      // A source that grew or shrank while it was read is an error. DeflateAndEncrypt makes the
      // same test itself, so the encrypted branch needs none here.
      if (result == 0 && size != UTotal) result = SourceCountError();
    }
  }
  if (result == 0) {
    CTotal = sDest->pos() - dataStart;
    result = WriteGzTrailer(sDest.get(), encrypted ? 0 : FCrc);
  }
  return result;
}

// Rereads the written file. Plain gzip is inflated to nowhere and compared with the copy's CRC and
// length; enciphered data has no CRC in its trailer, so there the result of the decryption
// decides. The reading uses the same FCrc and UTotal fields as the copy, hence they are saved,
// zeroed and put back on success and failure alike.
int TGZipThread::VerifyGzFile() {
  if (const int r = OpenForVerify(WrittenName())) return r;
  // The counters of the copy stay for the ratio; the check counts afresh.
  const quint32 crc = FCrc;
  const qint64 written = UTotal;
  QString name;
  quint32 unixTime = 0;
  qint32 keyMode = akPlain;
  qint64 cSize = 0, uSize = 0;
  int result = ReadGzStreamHeader(sDest.get(), name, unixTime, keyMode, cSize, uSize);
  FCrc = 0;
  UTotal = 0;
  if (result == 0 && !GzEnciphered(keyMode)) {
    DoProgress(acVerify, -uSize, true);
    result = GUnzipStream(sDest.get(), nullptr, true);
    if (result == 0 && (FCrc != crc || UTotal != written || uSize != written))
      result = FileError(errVerification);
    // The trailer is what a restore and gzip check: it must say the same.
    if (result == 0) {
      char trailer[8];
      try {
        // Inflating must leave the stream right behind the deflate data, where the trailer begins.
        // Its size field is modulo 2^32: a source of 5368709120 bytes (5 GiB) must show
        // 1073741824.
        if (ReadFull(sDest.get(), trailer, 8) != 8 || GetLe32(trailer) != crc ||
            GetLe32(trailer + 4) != quint32(written))
          result = FileError(errVerification);
      } catch (const std::exception &e) {
        result = ExceptionError(e, FileError(errVerification));
      }
    }
  } else if (result == 0) {
    DoProgress(acVerify, -cSize, true);
    if (FCrypting) {
      // The key mode comes from the header just read, so a wrongly written mode shows up as a
      // failed check.
      FCrypting->SetKeyMode(keyMode);
      result = CryptResult(
          FCrypting->DecryptStreamEx(sDest.get(), nullptr, cSize, true, UserBreakEvent()),
          FileError(errVerification));
    } else {
      result = FileError(errVerification);
    }
  }
  FCrc = crc;
  UTotal = written;
  sDest.reset();
  return result;
}

// Writes the data of one entry from the source's current position and sets CTotal to the bytes it
// took in the destination, including what encryption adds. An empty source is never deflated, even
// with Compress set; ZipSingleFile names the method in the header by the same rule, and the two
// must stay in step.
int TGZipThread::WriteEntryData(QIODevice *Source, bool Compress) {
  const qint64 start = sDest->pos();
  const qint64 size = Source->size() - Source->pos();
  int result = 0;
  if (FCrypting) {
    if (size > 0 && Compress) {
      DoProgress(acCompress, -size, true);
      result = DeflateAndEncrypt(Source, size);
    } else {
      // Nothing is deflated on this path, so the source count is set by hand for the size fields.
      UTotal = size;
      DoProgress(acEncrypt, -size, true);
      result = CryptResult(FCrypting->EncryptStreamEx(Source, sDest.get(), true, UserBreakEvent()),
                           FileError(errEncryption));
    }
  } else {
    if (size > 0 && Compress) {
      DoProgress(acCompress, -size, true);
      result = CompressStream(Source, sDest.get(), true);
    } else {
      DoProgress(acCopy, -size, true);
      result = CopyStream(Source, sDest.get(), size, true);
    }
    if (result == 0 && size != UTotal) result = SourceCountError();
  }
  CTotal = sDest->pos() - start;
  return result;
}

// Works in two passes: the source is deflated into memory or a staging device, then that is
// enciphered into sDest. Nothing reaches sDest until the first pass has succeeded and the source
// length has been confirmed.
int TGZipThread::DeflateAndEncrypt(QIODevice *Source, qint64 Size) {
  const TDeflateRoom room = TakeDeflateRoom(Size);
  std::unique_ptr<QIODevice> staging;
  int result = 0;
  if (room.Held()) {
    QByteArray deflated;
    result = DeflateWholeSource(Source, Size, false, deflated);
    auto buffer = std::make_unique<QBuffer>();
    // setData must come before open, since an open QBuffer ignores it. The buffer shares the
    // bytes, so they outlive the local array.
    buffer->setData(deflated);
    buffer->open(QIODevice::ReadOnly);
    staging = std::move(buffer);
  } else {
    uint32_t err = 0;
    staging =
        CreateStaging(Size > EncryptStagingLimit, TempDir(), QStringLiteral("encrypt.tmp"), err);
    if (!staging) {
      SetSysError(err);
      return FileError(errCreateFile);
    }
    result = CompressStream(Source, staging.get(), false);
  }
  if (result == 0 && Size != UTotal) result = SourceCountError();
  if (result != 0) return result;
  DoProgress(acEncrypt, -staging->size(), true);
  try {
    // Compression leaves a staging device at its end; without the rewind the cipher would find
    // nothing to read.
    SeekStream(staging.get(), 0);
    return CryptResult(
        FCrypting->EncryptStreamEx(staging.get(), sDest.get(), true, UserBreakEvent()),
        FileError(errEncryption));
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errEncryption));
  }
}

// Writes local header, data, central directory and end records in that order. Method, version and
// ZIP64 layout are fixed from the source size before the data; CRC and sizes are patched in
// afterwards. The patches use absolute offsets, so the archive must start at position 0.
int TGZipThread::ZipSingleFile(bool Compress) {
  const qint64 size = SourceSize();
  const bool large = size > LargeEntry;
  const bool small = size < SmallEntry;
  const bool encrypted = FCrypting != nullptr;
  if (encrypted) Compress = true;
  FCompress = Compress;  // for the ratio

  TZipEntryRecord e;
  // Stored as every zip entry name of the suite (ZipRecords.h).
  bool utf8 = false;
  // A device file has no path: its entry is named by the file data.
  e.Name = EncodeZipName(FIStreamSource ? Filename() : QFileInfo(FSourceName).fileName(), utf8);
  if (utf8) e.Flags |= zfUtf8Name;
  e.Flags |= zfSingleEntry;
  // The entry's method only says AES; the real one goes into AesMethod. By size, 19 source bytes
  // give AES version 2 and 20 give version 1.
  if (encrypted) {
    e.VersionNeeded = 51;
    e.Flags |= zfEncrypted;
    e.Method = zmAes;
    e.AesVersion = small ? 2 : 1;
    e.AesStrength = quint8(FCrypting->KeyMode());
    e.AesMethod = size > 0 ? zmDeflated : zmStored;
  } else {
    e.VersionNeeded = large ? 45 : 20;
    if (size > 0 && Compress) {
      e.Method = zmDeflated;
      e.Flags |= zfMaxCompression;
    }
  }
  const int dosTime = FileTimeToLocalDosTime(SourceFileData.TimeStamps.LastWriteTime);
  e.DosTime = dosTime > 0 ? quint32(dosTime) : 0;
  // Room for the 64-bit sizes has to be reserved in the local header now, as it cannot be inserted
  // once data follows.
  e.LocalZip64 = large;
  e.CentralZip64Always = large;
  quint32 attr = SourceFileData.FileAttr & 0xFFFF;
  if (FResetArchive) attr &= ~quint32(faArchive);
  e.ExternalAttr = attr;

  try {
    const QByteArray local = ZipLocalHeader(e);
    WriteBuffer(sDest.get(), local.constData(), local.size());
    if (const int r = WriteEntryData(sSource.get(), Compress)) return r;
    const qint64 end = sDest->pos();
    // Version 2 entries must carry no CRC, so the field is zeroed; all others keep the CRC of the
    // source.
    e.Crc = encrypted && small ? 0 : FCrc;
    e.CSize = quint64(CTotal);
    e.USize = quint64(UTotal);
    // The sizes and the CRC are known now: patch the local header.
    char crc[4];
    PutLe32(crc, e.Crc);
    SeekStream(sDest.get(), ZipLocalCrcOffset);
    WriteBuffer(sDest.get(), crc, 4);
    if (large) {
      char sizes[16];
      // The ZIP64 field holds the source size first and the stored size second, the reverse of the
      // 32-bit fields below.
      PutLe64(sizes, e.USize);
      PutLe64(sizes + 8, e.CSize);
      // The 4 skips the tag and length of the ZIP64 field, which must therefore be the first extra
      // field. With the 30-byte fixed header and the name "a.txt" the sizes go to offset 39.
      SeekStream(sDest.get(), ZipLocalHeaderSize + e.Name.size() + 4);
      WriteBuffer(sDest.get(), sizes, 16);
    } else {
      char sizes[8];
      PutLe32(sizes, quint32(e.CSize));
      PutLe32(sizes + 4, quint32(e.USize));
      SeekStream(sDest.get(), ZipLocalCSizeOffset);
      WriteBuffer(sDest.get(), sizes, 8);
    }
    // Back behind the data, else the directory would overwrite the entry.
    SeekStream(sDest.get(), end);
    const QByteArray central = ZipCentralEntry(e);
    WriteBuffer(sDest.get(), central.constData(), central.size());
    const qint64 after = sDest->pos();
    TZipEndInfo info;
    info.EntriesOnDisk = info.TotalEntries = 1;
    info.DirSize = quint64(central.size());
    info.DirOffset = quint64(end);
    // Decided by the real position after the directory, not by the source size: 5 GiB that deflate
    // to 1 GiB get ZIP64 entry fields but ordinary end records.
    info.Zip64 = after > qint64(ZipMax32);
    info.Zip64EndOffset = quint64(after);
    const QByteArray records = ZipEndRecords(info);
    WriteBuffer(sDest.get(), records.constData(), records.size());
  } catch (const std::exception &x) {
    // A full disk keeps its own error code; other exceptions are reported as write errors with
    // their text.
    return WriteError(x) == FileError(errDiskFull) ? FileError(errDiskFull)
                                                   : ExceptionError(x, errWriteFile);
  }
  return 0;
}

// Checks against the local header as it stands in the file, so wrongly patched sizes or CRC also
// fail. Encrypted entries rest on the decryption result alone. The copy's counters are restored at
// the end, as in VerifyGzFile.
int TGZipThread::VerifySingleZip() {
  if (const int r = OpenForVerify(WrittenName())) return r;
  TZipFileInfo info;
  int result = 0;
  const quint32 crc = FCrc;
  const qint64 written = UTotal;
  if (!ReadZipLocalHeader(sDest.get(), info)) result = errFileHeader;
  FCrc = 0;
  UTotal = 0;
  if (result == 0 && FCrypting) {
    DoProgress(acVerify, -info.CSize, true);
    FCrypting->SetKeyMode(info.KeyMode);
    result = CryptResult(
        FCrypting->DecryptStreamEx(sDest.get(), nullptr, info.CSize, true, UserBreakEvent()),
        FileError(errVerification));
  } else if (result == 0) {
    DoProgress(acVerify, -info.USize, true);
    if (info.Method == zmDeflated)
      result = DecompressStream(sDest.get(), nullptr, info.CSize, true);
    else
      result = CopyStream(sDest.get(), nullptr, info.CSize, true);
    if (result == 0 && FCrc != info.Crc) result = FileError(errVerification);
  }
  FCrc = crc;
  UTotal = written;
  sDest.reset();
  return result;
}

// ================================================================ TWinCopyThread

TWinCopyThread::TWinCopyThread(const QString &ASourceName, const QString &ADestName,
                               TEncryption *AEncryption, TCopyOptions AOptions, int ABufSize,
                               QThread::Priority APriority)
    : TGZipThread(ASourceName, ADestName, AEncryption, ABufSize, APriority) {
  FCompress = AOptions.Contains(coCompress);
  FZipCompress = AOptions.Contains(coZipCompress);
  FOverwrite = AOptions.Contains(coOverwrite);
  FCopyStorage = AOptions.Contains(coStorage);
  FCopyAltStreams = AOptions.Contains(coAltStreams);
  FCopyAttr = AOptions.Contains(coAttributes);
  FResetArchive = AOptions.Contains(coResetArchive);
  FCopyTimeStamp = AOptions.Contains(coTimeStamp);
  FCopyCrTm = AOptions.Contains(coCreationTime);
  FCopyAcl = AOptions.Contains(coPermissions);
  FVerify = AOptions.Contains(coVerify);
  FCheckTime = AOptions.Contains(coCheckTime);
  FKeepSourceMode = true;
  SetNoWriteCache(AOptions.Contains(coNoCache));
  // Tested in the same order as the branches of Execute: zip before gzip before bare encryption.
  // An encrypted gzip thus counts as gzip.
  if (FZipCompress)
    SetErrorType(feZip);
  else if (FCompress)
    SetErrorType(feGzip);
  else if (AEncryption)
    SetErrorType(feEncrypt);
  else
    SetErrorType(feCopy);
}

// For a source given by file data. Options for storage, alternate streams, archive reset and
// permissions are not read here, and attribute copying is switched off.
TWinCopyThread::TWinCopyThread(const TFileData &ASource, const QString &ADestName,
                               TEncryption *AEncryption, TCopyOptions AOptions,
                               QThread::Priority APriority)
    : TGZipThread(ASource, ADestName, AEncryption, APriority) {
  FCompress = AOptions.Contains(coCompress);
  FZipCompress = AOptions.Contains(coZipCompress);
  FOverwrite = AOptions.Contains(coOverwrite);
  FCopyTimeStamp = AOptions.Contains(coTimeStamp);
  FCopyCrTm = AOptions.Contains(coCreationTime);
  FCheckTime = AOptions.Contains(coCheckTime);
  FVerify = AOptions.Contains(coVerify);
  FCopyAttr = false;
  SetNoWriteCache(AOptions.Contains(coNoCache));
  if (FZipCompress)
    SetErrorType(0x4000);
  else if (FCompress)
    SetErrorType(0x2000);
  else if (AEncryption)
    SetErrorType(0x5000);
  else
    SetErrorType(0x1000);
}

// The size limit depends on the path: a plain copy without check is measured by the kernel chunk,
// anything else by the thread's buffer.
bool TWinCopyThread::SmallWork() {
  // A plain copy goes through the kernel in large chunks.
  const bool plain = !FZipCompress && !FCompress && !FCrypting && !FVerify;
  return SmallSourceFile(plain ? KernelCopyChunk : qint64(FBufSize));
}

// Runs exactly one way of copying, with shell copy taking precedence over the format options, and
// verifies only after success. Every path ends in the single FinishThread call.
void TWinCopyThread::Execute() {
  // Has to precede the opening of the streams; verification turns this on even without coNoCache.
  if (FVerify) SetNoWriteCache(true);
  int result = 0;
  if (FShellCopy.Contains(scmCopy)) {
    result = ShellCopyFile();
    if (result == 0 && FVerify) result = VerifyCopy();
  } else if (FZipCompress) {
    if (!FIStreamSource && HasUndecodedBytes(QFileInfo(FSourceName).fileName())) {
      // A zip entry's name is text: a name with bytes that are none cannot
      // be stored, and nothing is written.
      FSysErrMsg = SystemErrorMessage(WinError::InvalidName);
      result = FileError(errCreateFile);
    } else {
      result = OpenStreams();
      if (result == 0) result = ZipSingleFile(FCompress);
      if (result == 0) {
        // A zip keeps no document summary.
        result = FinishCopyFromSource(false, FCopyAltStreams, FCopyAcl);
      } else {
        ReleaseStreams();
      }
      // The check reopens the file by name, so it comes after the copy has been finished.
      if (result == 0 && FVerify) result = VerifySingleZip();
    }
  } else if (FCompress) {
    result = GZipFile();
    if (result == 0 && FVerify) result = VerifyGzFile();
  } else if (FCrypting) {
    result = EncryptFile();
    if (result == 0 && FVerify) result = VerifyEncryptedFile();
  } else {
    result = DoCopyFile();
    if (result == 0 && FVerify) result = VerifyCopy();
  }
  FinishThread(result);
}
