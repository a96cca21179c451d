/*
 * Restores copies that are plain, encrypted, gzip or zip, and compares such copies with their
 * reference files. Each Execute ends in FinishThread with a result code, where 0 means success and
 * details go through FSysErrMsg. A restore opens its source, reads the header the format has,
 * writes the data to sDest and calls FinishCopy only when the data came through without an error.
 * Encrypted gzip and zip data passes through a staging device first, so that inflating starts only
 * after decryption succeeded. The compare classes reuse the same decoding with a staging device as
 * the target and then compare that with the reference. FCrc and UTotal are shared state: the
 * checks of length and CRC rely on what the last decoding left there.
 */
#include "ExtFileToolsRestore.h"

#include "AesKeyMode.h"
#include "FileStat.h"

#include "ExtFileTools.h"
#include "ExtFileToolsStaging.h"
#include "ExtSysUtils.h"
#include "FileOpen.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"
#include "ZipRecords.h"

#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Pads with zeros to eight digits, so that two CRCs line up in a message: 0x1A2B becomes 00001A2B.
QString Hex8(quint32 Value) {
  return QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper();
}

// Staging for the compare thread, or for decrypted data.
std::unique_ptr<QIODevice> MakeStaging(bool InFile, const QString &TempDir, const char *Prefix,
                                       uint32_t &Error) {
  return CreateStaging(InFile, TempDir, QString::fromLatin1(Prefix), Error);
}

}  // namespace

// ================================================================ TDecryptThread

TDecryptThread::TDecryptThread(const QString &ASourceName, const QString &ADestName,
                               TEncryption *AEncryption, int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority) {
  FCrypting = AEncryption;
  // Without encryption the thread is a plain copy and keeps the error type the base constructor
  // set.
  if (AEncryption) SetErrorType(feDecrypt);
}

// The limit for small work follows the path Execute will take: one buffer when decrypting,
// KernelCopyChunk for a plain copy.
bool TDecryptThread::SmallWork() {
  return SmallSourceFile(FCrypting ? qint64(FBufSize) : KernelCopyChunk);
}

void TDecryptThread::Execute() { FinishThread(FCrypting ? DecryptFile() : DoCopyFile()); }

// Reads the header, decrypts what follows it into the destination, and finishes the copy with the
// time and attributes the header gave. A failure after the streams were opened releases them and
// skips FinishCopy.
int TDecryptThread::DecryptFile() {
  if (const int r = OpenStreams()) return r;
  int result = 0;
  const qint64 size = SourceSize();
  DoProgress(acDecrypt, -size, true);
  // The start value 0xFFFF marks attributes as not given. If it is still there after the header
  // was read, the attributes of the source file are used instead.
  quint32 unixTime = 0;
  quint16 attr = 0xFFFF;
  result = ReadEncHeader(sSource.get(), unixTime, attr);
  if (result == 0) {
    // The header has moved the position, so the length is only what follows it: a file of 1000
    // bytes with the position at 24 leaves 976 to decrypt.
    const TOpResult r = FCrypting->DecryptStreamEx(sSource.get(), sDest.get(),
                                                   size - sSource->pos(), true, UserBreakEvent());
    result = CryptResult(r, FileError(errDecryption));
  }
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  if (attr == 0xFFFF) attr = quint16(SourceFileData.FileAttr);
  return FinishCopy(false, FCopyAltStreams, FCopyAcl, RestoredTimestamps(unixTime), attr);
}

// ================================================================ TGUnZipThread

TGUnZipThread::TGUnZipThread(const QString &ASourceName, const QString &ADestName,
                             TEncryption *AEncryption, int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, APriority) {
  FCrypting = AEncryption;
  SetErrorType(feGunzip);
}

void TGUnZipThread::Execute() { FinishThread(GUnZipFile()); }

int TGUnZipThread::ReadGzHeader(QIODevice *Stream, QString &Name, quint32 &UnixTime,
                                qint32 &KeyMode, qint64 &CSize, qint64 &USize, bool *SizeInHeader) {
  const int result =
      ReadGzStreamHeader(Stream, Name, UnixTime, KeyMode, CSize, USize, SizeInHeader);
  // Only a bad header gets its message here; other codes go to the caller unchanged.
  if (result == errFileHeader)
    FSysErrMsg = SafeFormat(_("\"%s\" has no valid gzip header"), {FSourceName});
  return result;
}

// For callers that need sizes and key mode only: the stored name and time are read and dropped.
// The stream moves past the header just as with ReadGzHeader.
int TGUnZipThread::ReadGzSizes(QIODevice *Stream, qint32 &KeyMode, qint64 &CSize, qint64 &USize,
                               bool *SizeInHeader) {
  QString name;
  quint32 time = 0;
  return ReadGzHeader(Stream, name, time, KeyMode, CSize, USize, SizeInHeader);
}

// Expects the stream right behind the compressed data, and FCrc and UTotal as the inflating left
// them. The eight bytes are the CRC-32 and then the length, both with the lowest byte first.
int TGUnZipThread::CheckGzTrailer(QIODevice *Stream, qint64 USize) {
  unsigned char trailer[8];
  try {
    ReadBuffer(Stream, trailer, sizeof trailer);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  // The bytes 78 56 34 12 give 0x12345678. Each byte is widened to unsigned before the shift,
  // because a byte of 0x80 or more shifted by 24 would not fit a signed int.
  const quint32 crc = quint32(trailer[0]) | quint32(trailer[1]) << 8 | quint32(trailer[2]) << 16 |
                      quint32(trailer[3]) << 24;
  const quint32 size = quint32(trailer[4]) | quint32(trailer[5]) << 8 | quint32(trailer[6]) << 16 |
                       quint32(trailer[7]) << 24;
  if (crc != FCrc) {
    FSysErrMsg = SafeFormat(_("The data of \"%s\" has the CRC-32 %s, its trailer says %s"),
                            {FSourceName, Hex8(FCrc), Hex8(crc)});
    return FileError(errCorruptFile);
  }
  // The trailer holds the length modulo 2^32 only: 5368709120 bytes appear there as 1073741824.
  // The header's size is therefore cut down for the first test, while the second compares it in
  // full with the bytes counted.
  if (size != quint32(USize) || USize != UTotal) {
    FSysErrMsg = SafeFormat(
        _("The data of \"%s\" is %s bytes long, its header and trailer say %s and %s"),
        {FSourceName, QString::number(UTotal), QString::number(USize), QString::number(size)});
    return FileError(errCorruptFile);
  }
  return 0;
}

// Common start of the gzip and zip restores. An empty destination name is refused before the
// source is opened.
int TGUnZipThread::OpenBackup() {
  if (!ReadSourceData()) return FileError(errFileNotFound);
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  try {
    sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errOpenFile));
  }
  return 0;
}

// Each step runs only while result is 0. The header is read before CreateDestStream, so a file
// with an invalid header is turned down before a destination is created.
int TGUnZipThread::GUnZipFile() {
  int result = OpenBackup();
  QString name;
  quint32 unixTime = 0;
  qint32 keyMode = akPlain;
  qint64 cSize = 0, uSize = 0;
  bool sizeInHeader = false;
  if (result == 0)
    result = ReadGzHeader(sSource.get(), name, unixTime, keyMode, cSize, uSize, &sizeInHeader);
  if (result == 0) result = CreateDestStream();
  if (result == 0)
    result = GUnZipData(sSource.get(), SourceSize(), keyMode, cSize, uSize, sizeInHeader);
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  return FinishCopy(false, FCopyAltStreams, FCopyAcl, RestoredTimestamps(unixTime),
                    quint16(SourceFileData.FileAttr));
}

// Source must stand right behind the gzip header. Plain data is inflated straight into sDest and
// checked against the trailer; enciphered data goes through staging. The caller releases the
// streams on failure.
int TGUnZipThread::GUnZipData(QIODevice *Source, qint64 Size, qint32 KeyMode, qint64 CSize,
                              qint64 USize, bool SizeInHeader) {
  if (GzEnciphered(KeyMode) && !FCrypting) return FileError(errDecryption);
  int result = 0;
  if (!GzEnciphered(KeyMode)) {
    DoProgress(acUnCompress, -USize, true);
    const qint64 start = Source->pos();
    result = GUnzipStream(Source, sDest.get(), true, GzInflateLimit(CSize, USize, SizeInHeader));
    // Taken before the trailer is read, so its eight bytes do not count as compressed data.
    CTotal = Source->pos() - start;
    if (result == 0) result = CheckGzTrailer(Source, USize);
    return result;
  }
  DoProgress(acDecrypt, -Size, true);
  // The mode comes from the header of this file and has to be set before the decryption starts.
  FCrypting->SetKeyMode(KeyMode);
  // Leaves out the header already read and the eight bytes of the trailer: with a size of 1000 and
  // the position at 40, 952 bytes are decrypted.
  const qint64 length = Size - Source->pos() - 8;
  uint32_t err = 0;
  // The data is trusted only once its authentication code was checked:
  // it is decrypted completely before anything is inflated.
  std::unique_ptr<QIODevice> staging =
      MakeStaging(Size > DecryptStagingLimit, TempDir(), "encrypt.tmp", err);
  if (!staging) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  result =
      CryptResult(FCrypting->DecryptStreamEx(Source, staging.get(), length, true, UserBreakEvent()),
                  FileError(errDecryption));
  if (result == 0) {
    DoProgress(acUnCompress, -length, true);
    try {
      // Decrypting left the position behind the data written, so inflating has to start again from
      // the beginning.
      SeekStream(staging.get(), 0);
      result = DecompressStream(staging.get(), sDest.get(), staging->size(), false,
                                GzInflateLimit(staging->size(), USize, SizeInHeader));
    } catch (const std::exception &e) {
      result = ExceptionError(e, FileError(errReadFile));
    }
  }
  return result;
}

// UnixTime is set only when the local header was valid; on errFileHeader the caller's value stays
// as it was.
int TGUnZipThread::UnzipEntryEx(QIODevice *Stream, QIODevice *Dest, quint32 &UnixTime) {
  TZipFileInfo info;
  if (!ReadZipLocalHeader(Stream, info)) {
    FSysErrMsg = SafeFormat(_("\"%s\" has no valid zip local header"), {FSourceName});
    return errFileHeader;
  }
  UnixTime = quint32(DosTimeToUnixTime(int(info.TimeStamp)));
  return ExtractZipData(Stream, Dest, info);
}

// Extracts one entry whose local header has been read, with Stream at the start of its data. What
// cannot be handled (method, missing password, stored sizes that differ) is refused before
// anything reaches Dest; length and CRC can be judged only after writing, so the caller must
// discard Dest on an error.
int TGUnZipThread::ExtractZipData(QIODevice *Stream, QIODevice *Dest, const TZipFileInfo &e) {
  // CopyStream and DecompressStream are judged by these two sums, so an earlier entry's values
  // must not remain.
  FCrc = 0;
  UTotal = 0;
  const auto fail = [&](int Code, const QString &Message) {
    FSysErrMsg = Message;
    return Code;
  };
  const auto unsupported = [&](quint16 Method) {
    return fail(FileError(errUnsupportedFormat),
                SafeFormat(_("\"%s\" is stored with the method %s, which cannot be read"),
                           {e.Filename, QString::number(Method)}));
  };
  // Stored data is as long as the entry: anything else is refused before
  // a byte is written.
  const auto storedSizes = [&](qint64 Stored) {
    return fail(FileError(errReadFile),
                SafeFormat(_("\"%s\" holds %s bytes of stored data for a size of %s"),
                           {e.Filename, QString::number(Stored), QString::number(e.USize)}));
  };
  // The data written against the entry's size and CRC; a failure of the
  // data itself names the entry.
  const auto checked = [&](int Result, bool CheckCrc) {
    // The new message is built from the old FSysErrMsg before fail overwrites it. Other codes,
    // such as a break by the user, pass through without the entry's name.
    if (Result == FileError(errCorruptFile) || Result == FileError(errReadFile))
      return fail(Result, SafeFormat(_("\"%s\": %s"), {e.Filename, FSysErrMsg}));
    if (Result != 0) return Result;
    // The length is tested before the CRC, so data that is cut short is reported with its sizes
    // rather than with two CRCs.
    if (UTotal != e.USize)
      return fail(FileError(errReadFile),
                  SafeFormat(_("The data of \"%s\" is %s bytes long, its header says %s"),
                             {e.Filename, QString::number(UTotal), QString::number(e.USize)}));
    if (CheckCrc && FCrc != e.Crc)
      return fail(FileError(errReadFile),
                  SafeFormat(_("The data of \"%s\" has the CRC-32 %s, its header says %s"),
                             {e.Filename, Hex8(FCrc), Hex8(e.Crc)}));
    return 0;
  };
  if (!(e.Flag & zfEncrypted)) {
    if (e.Method != zmStored && e.Method != zmDeflated) return unsupported(e.Method);
    // An entry stored without compression must have equal sizes: 120 bytes of data for a size of
    // 100 end here.
    if (e.Method == zmStored && e.CSize != e.USize) return storedSizes(e.CSize);
    DoProgress(acUnCompress, -e.USize, true);
    const int result = e.Method == zmDeflated
                           ? DecompressStream(Stream, Dest, e.CSize, true, e.USize)
                           : CopyStream(Stream, Dest, e.CSize, true);
    return checked(result, true);
  }
  // Only the AES form of encryption is known; the traditional one is not.
  if (e.Method != zmAes) return unsupported(e.Method);
  if (!FCrypting)
    return fail(FileError(errDecryption),
                SafeFormat(_("\"%s\" is encrypted and no password was given"), {e.Filename}));
  // In an AES entry Method only says that it is encrypted; how the data inside is packed stands in
  // AesMethod and needs its own test.
  if (e.AesMethod != zmStored && e.AesMethod != zmDeflated) return unsupported(e.AesMethod);
  FCrypting->SetKeyMode(e.KeyMode);
  DoProgress(acDecrypt, -e.CSize, true);
  uint32_t err = 0;
  std::unique_ptr<QIODevice> staging =
      CreateStaging(e.CSize > DecryptStagingLimit, TempDir(), QStringLiteral("encrypt.tmp"), err);
  if (!staging) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  // Nothing is inflated or written before the authentication code checked out.
  int result = CryptResult(
      FCrypting->DecryptStreamEx(Stream, staging.get(), e.CSize, true, UserBreakEvent()),
      FileError(errDecryption));
  if (result != 0) return result;
  // The size is measured on the decrypted data, as this is what a stored entry must match and what
  // the inflating reads.
  const qint64 staged = staging->size();
  if (e.AesMethod == zmStored && staged != e.USize) return storedSizes(staged);
  DoProgress(acUnCompress, -staged, true);
  try {
    SeekStream(staging.get(), 0);
  } catch (const std::exception &x) {
    return ExceptionError(x, FileError(errReadFile));
  }
  // The sums start again for the second pass, so that they cover only what is written to Dest
  // below.
  FCrc = 0;
  UTotal = 0;
  result = e.AesMethod == zmDeflated ? DecompressStream(staging.get(), Dest, staged, false, e.USize)
                                     : CopyStream(staging.get(), Dest, staged, false);
  // AE-1 entries carry the CRC of the data as well; AE-2 entries carry none.
  return checked(result, e.AesVersion == 1);
}

// UnzipEntry reads header and data in one go, so here the destination exists before the header is
// known to be valid; a failure releases both streams.
int TGUnZipThread::UnZipFile() {
  int result = OpenBackup();
  if (result == 0) result = CreateDestStream();
  if (result == 0) result = UnzipEntry(sSource.get(), sDest.get());
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  // The zip file carries the time stamps and attributes of the source.
  return FinishCopyFromSource(false, FCopyAltStreams, FCopyAcl);
}

// ================================================================ TUnZipThread

TUnZipThread::TUnZipThread(const QString &ASourceName, const QString &ADestName,
                           TEncryption *AEncryption, int ABufSize, QThread::Priority APriority)
    : TGUnZipThread(ASourceName, ADestName, AEncryption, ABufSize, APriority) {}

void TUnZipThread::Execute() { FinishThread(UnZipFile()); }

// ================================================================ TCompareThread

TCompareThread::TCompareThread(const QString &AVerifyName, const QString &ARefName,
                               TEncryption *AEncryption, bool ACompress, bool AZipCompress,
                               int ABufSize, QThread::Priority APriority)
    : TGUnZipThread(AVerifyName, ARefName, AEncryption, ABufSize, APriority),
      FZipCompress(AZipCompress) {
  // The copy to verify was passed to the base as its source and the reference as its destination.
  // SourceNameXL is therefore the backup and DestNameXL the reference throughout this class, and
  // the reference is only read.
  FCompress = ACompress;
  if (AZipCompress)
    SetErrorType(feZip);
  else if (ACompress)
    SetErrorType(feGunzip);
  else if (AEncryption)
    SetErrorType(feDecrypt);
  else
    SetErrorType(0);
}

// Only a plain compare can count as small, since the other kinds have to decrypt or unpack into
// staging.
bool TCompareThread::SmallWork() {
  return !FCompress && !FZipCompress && !FCrypting && SmallSourceFile(qint64(FBufSize));
}

// The files of plain compares are opened through the folder they lie in,
// which a hold keeps open for the next file of the same folder (a run lists
// a folder's files one after another): a folder's path is walked once, not
// once per file. Comparing only reads and denies nobody anything, and a
// copy the suite writes takes its name only once it is complete: the files
// are opened without the share marks of the suite's streams. The open never
// blocks (a FIFO opens at once, and is then no regular file).
class TCompareThread::TFolderHold {
 public:
  // Hold false: every file is opened through its own path.
  explicit TFolderHold(bool Hold) : FHold(Hold) {}
  ~TFolderHold() { Release(); }
  // A second holder of the same descriptor would close it twice, perhaps after the number was
  // given to another file.
  TFolderHold(const TFolderHold &) = delete;
  TFolderHold &operator=(const TFolderHold &) = delete;

  // A descriptor that reads Path when it is a regular file (Info its
  // status), else -1.
  int OpenRegular(const QString &Path, struct stat &Info) {
    const int fd = Open(Path);
    if (fd < 0) return -1;
    // The status is taken from the open descriptor, not the path, so it describes the very file
    // that is read even if the name is replaced meanwhile.
    if (fstat(fd, &Info) == 0 && S_ISREG(Info.st_mode)) return fd;
    ::close(fd);
    return -1;
  }

 private:
  int Open(const QString &Path) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    // A name without a slash has no folder to hold and is opened relative to the current
    // directory.
    if (!FHold || slash < 0) return ::open(EncodeFileName(Path).constData(), flags);
    // At least one character is kept, so that files in the root work: "/a" gives the folder "/"
    // and the name "a", "/d/a" gives "/d" and "a".
    const QStringView folder = QStringView(Path).left(qMax<qsizetype>(slash, 1));
    if (FFd < 0 || folder != FFolder) {
      Release();
      // O_PATH gives a descriptor that serves only as the starting point for openat. FFolder is
      // set after the open succeeded, so a folder that failed is tried again for the next file.
      FFd = ::open(EncodeFileName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (FFd < 0) return -1;
      FFolder = folder.toString();
    }
    return ::openat(FFd, EncodeFileName(QStringView(Path).mid(slash + 1)).constData(), flags);
  }
  void Release() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FFolder.clear();
  }

  bool FHold;
  int FFd = -1;
  QString FFolder;
};

// Returns false when either file cannot be opened as a regular file; Result is then untouched and
// the caller decides what to do. True means that Result holds the outcome, 0 for equal contents.
// Failures of the reference use FileError, those of the backup SecondFileError. FBuffer must hold
// FBufSize bytes, which TakeBlock sees to.
bool TCompareThread::ComparePlainFiles(TFolderHold &Refs, TFolderHold &Backups, const QString &Ref,
                                       const QString &Backup, bool Progress, int &Result) {
  struct stat refInfo {
  }, backupInfo{};
  const int ref = Refs.OpenRegular(Ref, refInfo);
  if (ref < 0) return false;
  const auto closeRef = qScopeGuard([ref] { ::close(ref); });
  const int backup = Backups.OpenRegular(Backup, backupInfo);
  if (backup < 0) return false;
  const auto closeBackup = qScopeGuard([backup] { ::close(backup); });
  // From here on as CompareStreams does it with the two streams.
  const qint64 size = refInfo.st_size;
  // A negative amount announces the total, the calls in the loop report the bytes done: for 100000
  // bytes and a buffer of 65536 these are -100000, 65536 and 100000.
  if (Progress) DoProgress(acVerify, -size, true);
  // Different sizes settle the result without reading a byte, and equal sizes let one count drive
  // both reads below.
  if (size != qint64(backupInfo.st_size)) {
    Result = FileError(errSizeMismatch);
    return true;
  }
  // Reads Count bytes (fewer only at the end) as a file stream does: the
  // message of a failure is the one its read gives.
  const auto readFull = [this](int Fd, char *Buffer, qint64 Count) -> qint64 {
    qint64 done = 0;
    while (done < Count) {
      const ssize_t n = ::read(Fd, Buffer + done, size_t(Count - done));
      if (n < 0) {
        // A signal that interrupts the read is no failure; the loop carries on from the bytes
        // already read.
        if (errno == EINTR) continue;
        FSysErrMsg =
            _("Stream read error") + QStringLiteral(": ") + WindowsErrorText(LastWinError());
        return -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  };
  // The second buffer is no larger than the file needs: 10 bytes for a file of 10, one for an
  // empty file. It only grows from pair to pair, so a batch does not allocate for each file.
  const size_t other = size_t(std::min<qint64>(FBufSize, qMax<qint64>(size, 1)));
  if (FOtherSize < other) {
    FOther.reset(new char[other]);
    FOtherSize = other;
  }
  qint64 remaining = size;
  qint64 done = 0;
  while (remaining > 0) {
    WaitIfPaused();
    const qint64 n = std::min<qint64>(FBufSize, remaining);
    // The size was taken at the start, so fewer bytes than asked for means the file became shorter
    // and counts as a read error.
    if (readFull(ref, FBuffer.data(), n) != n) {
      Result = FileError(errReadFile);
      return true;
    }
    done += n;
    if (Progress) DoProgress(acVerify, done, true);
    if (readFull(backup, FOther.get(), n) != n) {
      Result = SecondFileError(errReadFile);
      return true;
    }
    // Tested before the blocks are compared, so a break by the user takes precedence over a
    // difference in the same block.
    if (GetUserBreak()) {
      Result = feUserBreak;
      return true;
    }
    if (memcmp(FBuffer.data(), FOther.get(), size_t(n)) != 0) {
      Result = FileError(errDifferentContent);
      return true;
    }
    remaining -= n;
  }
  Result = 0;
  return true;
}

// Gives the read buffer back until the thread runs, so that a thread which is waiting to start
// holds no block. TakeBlock allocates it again at the start of Execute.
void TCompareThread::SetBlockOnStart() {
  FBlockOnStart = true;
  FBuffer.reset();
}

void TCompareThread::TakeBlock() {
  if (FBlockOnStart && FBuffer.size() < FBufSize) FBuffer = TBlockBuffer(FBufSize);
}

// Called before FinishThread. FOtherSize has to go back to 0 together with the buffer, or the next
// compare would take the freed buffer for large enough.
void TCompareThread::ReleaseBlocks() {
  FBuffer.reset();
  FOther.reset();
  FOtherSize = 0;
}

// Tries the direct compare of plain files first. When that cannot open both files, the stream path
// below takes over and finds the error to report. The other kinds of copy go straight to the
// streams.
void TCompareThread::Execute() {
  TakeBlock();
  int result = 0;
  if (!FZipCompress && !FCompress && !FCrypting) {
    // There is only one pair, so holding its folders open would gain nothing.
    TFolderHold refs(false), backups(false);
    if (ComparePlainFiles(refs, backups, DestNameXL, SourceNameXL, true, result)) {
      ReleaseBlocks();
      FinishThread(result);
      return;
    }
  }
  // Only the contents are compared: one look at each name, no attributes.
  FileStat refStat;
  if (StatPath(DestNameXL, false, refStat) != 0 || refStat.IsDir())
    result = FileError(errFileNotFound);
  else if (!ReadSourceData(true))
    result = SecondFileError(errFileNotFound);
  std::unique_ptr<QIODevice> reference, backup;
  if (result == 0) {
    try {
      reference = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception &e) {
      result = ExceptionError(e, FileError(errOpenFile));
    }
  }
  if (result == 0) {
    try {
      backup = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception &e) {
      result = ExceptionError(e, SecondFileError(errOpenFile));
    }
  }
  if (result == 0) {
    // The zip flag is tested first, in the same order as in the constructor, so it wins when
    // several are set.
    if (FZipCompress)
      result = CompareZip(reference.get(), backup.get());
    else if (FCompress)
      result = CompareGz(reference.get(), backup.get());
    else if (FCrypting)
      result = CompareEncrypted(reference.get(), backup.get());
    else
      result = CompareStreams(reference.get(), backup.get(), true);
  }
  // The members of the base take over both streams, which ReleaseStreams then deals with. After a
  // failed open one or both are null.
  sSource = std::move(reference);
  sDest = std::move(backup);
  ReleaseStreams();
  FinishThread(result);
}

// ================================================================ TCompareBatchThread

TCompareBatchThread::TCompareBatchThread(std::vector<TFiles> AFiles, int ABufSize)
    : TCompareThread(AFiles.empty() ? QString() : AFiles.front().Backup,
                     AFiles.empty() ? QString() : AFiles.front().Ref, nullptr, false, false,
                     ABufSize),
      FFiles(std::move(AFiles)),
      FOutcomes(FFiles.size()) {}

int TCompareBatchThread::Result(size_t I, QString &Msg) const {
  Msg = FOutcomes[I].Msg;
  return FOutcomes[I].Code;
}

// Compares the pairs one after another, with one folder hold for each side so that neighbours in a
// folder share its descriptor. A failed pair does not stop the run.
void TCompareBatchThread::Execute() {
  TakeBlock();
  TFolderHold refs(true), backups(true);
  for (size_t i = 0; i < FFiles.size(); ++i) {
    WaitIfPaused();
    // The pairs not reached keep the outcome they were created with.
    if (GetUserBreak()) break;
    int code = 0;
    // Cleared for each pair, so that a message left by the one before is not stored with this one.
    FSysErrMsg.clear();
    if (!ComparePlainFiles(refs, backups, MakeXlPath(FFiles[i].Ref), MakeXlPath(FFiles[i].Backup),
                           false, code))
      code = -1;
    FOutcomes[i].Code = code;
    if (code > 0) FOutcomes[i].Msg = FSysErrMsg;
  }
  // The thread itself ends with 0 whatever the pairs gave, so the last pair's message must not
  // stay with it; callers have to ask Result for each pair.
  FSysErrMsg.clear();
  ReleaseBlocks();
  FinishThread(0);
}

int TCompareThread::CompareZip(QIODevice *Reference, QIODevice *Backup) {
  // The content of the copy may be larger than the reference (a source that
  // shrank since): memory is used only when both are small.
  qint64 content = 0;
  TZipFileInfo info;
  const qint64 start = Backup->pos();
  // This look at the header serves only to choose the staging. An invalid header leaves content at
  // 0, and UnzipEntry below reports it.
  if (ReadZipLocalHeader(Backup, info)) content = qMax(info.CSize, info.USize);
  // UnzipEntry reads the local header itself, so the position must be back at its start.
  if (!Backup->seek(start)) return SecondFileError(errReadFile);
  uint32_t err = 0;
  std::unique_ptr<QIODevice> staging = MakeStaging(
      qMax(Reference->size(), content) > CompareStagingLimit, TempDir(), "unzip.tmp", err);
  if (!staging) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  int result = UnzipEntry(Backup, staging.get());
  if (result == 0) {
    DoProgress(acVerify, -staging->size(), true);
    result = CompareStreams(Reference, staging.get(), false);
  }
  return result;
}

int TCompareThread::CompareGz(QIODevice *Reference, QIODevice *Backup) {
  qint32 keyMode = akPlain;
  qint64 cSize = 0, uSize = 0;
  bool sizeInHeader = false;
  int result = ReadGzSizes(Backup, keyMode, cSize, uSize, &sizeInHeader);
  if (result != 0) return result;
  if (GzEnciphered(keyMode) && !FCrypting) return FileError(errDecryption);
  uint32_t err = 0;
  // One choice serves both staging devices. The size of the backup counts too, because an
  // enciphered copy is first decrypted into staging of its own.
  const bool inFile = std::max({Reference->size(), uSize, Backup->size()}) > CompareStagingLimit;
  std::unique_ptr<QIODevice> staging = MakeStaging(inFile, TempDir(), "gzip.tmp", err);
  if (!staging) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  if (GzEnciphered(keyMode)) {
    const qint64 size = Backup->size();
    DoProgress(acDecrypt, -size, true);
    FCrypting->SetKeyMode(keyMode);
    std::unique_ptr<QIODevice> decrypted = MakeStaging(inFile, TempDir(), "encrypt.tmp", err);
    if (!decrypted) {
      SetSysError(err);
      return FileError(errCreateFile);
    }
    // As in GUnZipData, the header already read and the eight trailer bytes are not part of the
    // enciphered data.
    result =
        CryptResult(FCrypting->DecryptStreamEx(Backup, decrypted.get(), size - Backup->pos() - 8,
                                               true, UserBreakEvent()),
                    FileError(errDecryption));
    if (result == 0) {
      DoProgress(acUnCompress, -decrypted->size(), true);
      try {
        SeekStream(decrypted.get(), 0);
        result = DecompressStream(decrypted.get(), staging.get(), decrypted->size(), false,
                                  GzInflateLimit(decrypted->size(), uSize, sizeInHeader));
      } catch (const std::exception &e) {
        result = ExceptionError(e, FileError(errReadFile));
      }
    }
  } else {
    DoProgress(acUnCompress, -cSize, true);
    result = GUnzipStream(Backup, staging.get(), true, GzInflateLimit(cSize, uSize, sizeInHeader));
    // A copy that would not restore is not equal to its source.
    if (result == 0) result = CheckGzTrailer(Backup, uSize);
  }
  if (result == 0) {
    DoProgress(acVerify, -staging->size(), true);
    result = CompareStreams(Reference, staging.get(), false);
  }
  return result;
}

// Decrypts the whole copy into staging and compares only if that succeeded. It needs FCrypting,
// which Execute tests before calling.
int TCompareThread::CompareEncrypted(QIODevice *Reference, QIODevice *Backup) {
  uint32_t err = 0;
  std::unique_ptr<QIODevice> staging = MakeStaging(
      qMax(Reference->size(), Backup->size()) > CompareStagingLimit, TempDir(), "encrypt.tmp", err);
  if (!staging) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  DoProgress(acDecrypt, -Backup->size(), true);
  // Reading the header moves the position, and the length passed to the decryption is what remains
  // after it. The header has to be checked first for that reason as well.
  int result = CheckEncHeader(Backup);
  if (result == 0) {
    result = CryptResult(
        FCrypting->DecryptStreamEx(Backup, staging.get(), Backup->size() - Backup->pos(), true,
                                   UserBreakEvent()),
        FileError(errDecryption));
  }
  if (result == 0) {
    DoProgress(acVerify, -staging->size(), true);
    result = CompareStreams(Reference, staging.get(), false);
  }
  return result;
}
