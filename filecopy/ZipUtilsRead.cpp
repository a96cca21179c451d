#include "ZipUtilsRead.h"

#include "AesKeyMode.h"
#include "AtomicFile.h"
#include "CodePages.h"
#include "DirectoryHandle.h"
#include "ExtFileToolsCopyThread.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "FileStat.h"
#include "FileAttributes.h"
#include "FileUtils.h"
#include "PathUtils.h"
#include "StreamIo.h"
#include "SysError.h"
#include "Translation.h"
#include "LongPathFileUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

// Reads a stream in large pieces for the many small records of a directory.
class TBufferedReader {
 public:
  explicit TBufferedReader(QIODevice *Stream) : FStream(Stream) {}
  // Exactly Count bytes into Out; false when the stream ends before.
  bool Read(char *Out, qint64 Count) {
    while (Count > 0) {
      if (FAt == FBuffer.size()) {
        FBuffer.resize(1 << 20);
        const qint64 n = FStream->read(FBuffer.data(), FBuffer.size());
        if (n <= 0) {
          FBuffer.clear();
          FAt = 0;
          return false;
        }
        FBuffer.resize(n);
        FAt = 0;
      }
      const qint64 n = qMin<qint64>(Count, FBuffer.size() - FAt);
      if (Out) memcpy(Out, FBuffer.constData() + FAt, size_t(n));
      if (Out) Out += n;
      FAt += n;
      Count -= n;
    }
    return true;
  }
  bool Read(QByteArray &Out, qint64 Count) {
    Out.resize(Count);
    return Read(Out.data(), Count);
  }
  bool Skip(qint64 Count) { return Read(nullptr, Count); }

 private:
  QIODevice *FStream;
  QByteArray FBuffer;
  qint64 FAt = 0;
};

// Signals a failure of the directory read with its error number.
struct TDirFailure {
  int Error;
};

}  // namespace

TZipRead::TZipRead(const QString &ZipName, const QByteArray &Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, Password, AKeyMode, ABufSize) {
  try {
    FStream = std::make_unique<TExtFileStream>(MakeXlPath(ZipName), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError &e) {
    throw EZipError(SafeFormat(_("Error opening \"%s\""), {ZipName}), FileError(errOpenFile),
                    e.Message());
  }
  FNumSeg = 0;
  FCurSeg = 0;
}

TZipRead::~TZipRead() = default;

void TZipRead::ReadError(int ErrorNumber, const QString &Message) {
  FErrorFlag = ErrorNumber == errWriteFile || ErrorNumber == errDiskFull;
  throw EZipError(SafeFormat(_("Error reading from \"%s\""), {ZName}), FileError(ErrorNumber),
                  Message);
}

// ---- Directory ----------------------------------------------------------------

bool TZipRead::ReadEndRecords(const QByteArray &Tail, qsizetype At, qint64 TailStart,
                              TZipEndInfo &Info, std::unique_ptr<TZipSpanStream> &Span,
                              int &Error) {
  const qint64 endPos = TailStart + At;
  quint16 commentLength = 0;
  ZipParseEndRecord(Tail.constData() + At, Info, commentLength);
  qint64 dirEnd = endPos;
  Error = errZipSignature;
  if (ZipEndRecordNeedsZip64(Tail.constData() + At)) {
    // The ZIP64 locator right before the end record names the ZIP64 end record.
    if (endPos < Zip64LocatorSize + Zip64EndRecordSize) return false;
    char locator[Zip64LocatorSize];
    char record[Zip64EndRecordSize];
    quint32 disk = 0, disks = 0;
    quint64 offset = 0;
    try {
      SeekStream(FStream.get(), endPos - Zip64LocatorSize);
      ReadBuffer(FStream.get(), locator, Zip64LocatorSize);
      if (!ZipParseZip64Locator(locator, disk, offset, disks)) return false;
      if (offset > quint64(endPos - Zip64LocatorSize - Zip64EndRecordSize)) return false;
      SeekStream(FStream.get(), qint64(offset));
      ReadBuffer(FStream.get(), record, Zip64EndRecordSize);
    } catch (const std::exception &) {
      Error = errReadFile;
      return false;
    }
    if (!ZipParseZip64EndRecord(record, Info)) return false;
    dirEnd = qint64(offset);
  }
  Error = errZipFormat;
  if (Info.ThisDisk > 0xFFFF || Info.DirDisk > Info.ThisDisk) return false;
  FNumSeg = FCurSeg = int(Info.ThisDisk);
  QString message;
  if (const int e = OpenSpan(int(Info.DirDisk), qint64(Info.DirOffset), Span, message)) {
    Error = e;
    return false;
  }
  // The directory ends where the end records begin, in whichever segment
  // it starts; every record takes at least 46 bytes.
  const qint64 dirBytes = Span->size() - (FStream->size() - dirEnd);
  return Span->StartsInside() && dirBytes >= 0 && quint64(dirBytes) == Info.DirSize &&
         Info.TotalEntries <= Info.DirSize / ZipCentralHeaderSize;
}

void TZipRead::ReadDirectory(const TDirStat &Callback) {
  FileList.Clear();
  ForgetSegmentSizes();
  TZipEndInfo info;
  bool nameError = false;
  try {
    const qint64 size = FStream->size();
    if (size < ZipEndRecordSize) throw TDirFailure{errZipSignature};
    // The end record closes the archive unless a comment follows it.
    const qint64 tailSize = qMin<qint64>(size, ZipEndRecordSize + ZipMaxCommentSize);
    QByteArray tail(tailSize, Qt::Uninitialized);
    try {
      SeekStream(FStream.get(), size - tailSize);
      ReadBuffer(FStream.get(), tail.data(), tailSize);
    } catch (const std::exception &) {
      throw TDirFailure{errReadFile};
    }
    // The first end record (from the end) whose directory fits the archive;
    // an archive comment may hold what looks like one.
    std::unique_ptr<TZipSpanStream> span;
    int firstError = 0;
    for (qsizetype at = ZipFindEndRecord(tail); at >= 0; at = ZipFindEndRecord(tail, at)) {
      int error = 0;
      if (ReadEndRecords(tail, at, size - tailSize, info, span, error)) {
        firstError = 0;
        break;
      }
      span.reset();
      if (firstError == 0) firstError = error;
    }
    if (!span) throw TDirFailure{firstError ? firstError : errZipSignature};
    bod = qint64(info.DirOffset);

    TBufferedReader reader(span.get());
    char fixed[ZipCentralHeaderSize];
    QByteArray name, extra;
    for (quint64 i = 0; i < info.TotalEntries; ++i) {
      if ((i & 63) == 0) Idle();
      if (!reader.Read(fixed, ZipCentralHeaderSize)) throw TDirFailure{errReadFile};
      TZipEntryRecord e;
      quint16 nameLength = 0, extraLength = 0, commentLength = 0;
      if (!ZipParseCentralHeader(fixed, e, nameLength, extraLength, commentLength))
        throw TDirFailure{errZipSignature};
      if (e.Method != zmStored && e.Method != zmDeflated && e.Method != zmAes)
        throw TDirFailure{errUnsupportedFormat};
      // Comments are skipped: entries of other tools may carry one.
      if (!reader.Read(name, nameLength) || !reader.Read(extra, extraLength) ||
          !reader.Skip(commentLength))
        throw TDirFailure{errReadFile};
      TZipCentralExtras extras;
      ZipParseCentralExtra(extra, name, e, extras);
      // Sizes and offsets beyond 2^63 - 1 cannot be real and would read as
      // negative.
      constexpr quint64 maxValue = quint64(std::numeric_limits<qint64>::max());
      if (e.CSize > maxValue || e.USize > maxValue || e.LocalOffset > maxValue)
        throw TDirFailure{errZipFormat};
      QByteArray stored = name;
      const bool utf8 = e.Flags & zfUtf8Name;
      if ((e.Flags & zfEncipheredName) && !extras.EncName.isEmpty() && FEncryption) {
        QByteArray plain;
        FEncryption->SetKeyMode(e.AesStrength);
        if (DecryptName(extras.EncName, plain))
          stored = plain;
        else
          nameError = true;
      }
      // UTF-8 when flagged, or named by a Unicode path field; names from
      // systems other than DOS and Windows are their own, in UTF-8 today.
      QString text;
      if (!utf8 && !extras.UnicodeName.isEmpty() && stored == name)
        text = QString::fromUtf8(extras.UnicodeName);
      else
        text =
            DecodeZipName(stored, utf8 || (!ZipHostUsesOemNames(e.MadeBy) && IsValidUtf8(stored)));
      bool unsafe = false;
      text = NormalizeZipName(text, unsafe);
      const int index = int(i);
      if (Callback) Callback(index, text);
      auto pk = std::make_unique<TPkHeader>(
          stored, QByteArray(), 0,
          quint16(qMin(0xFFFF, ZipCentralHeaderSize + nameLength + extraLength + commentLength)),
          e.DosTime, e.Crc, quint16(e.ExternalAttr), e.VersionNeeded, e.Flags, e.Method,
          e.AesVersion, e.AesStrength, e.AesMethod, e.DiskStart, qint64(e.LocalOffset),
          qint64(e.CSize), qint64(e.USize));
      pk->IsDir = pk->CSize == 0 && pk->USize == 0 &&
                  (text.endsWith(QLatin1Char('/')) || (pk->Attr & faDirectory));
      pk->UnsafeName = unsafe;
      pk->DisplayName = text;
      pk->StoredName = name;
      FileList.Add(text, std::move(pk));
    }
    MarkOverlaps();
  } catch (const TDirFailure &f) {
    ReadError(f.Error);
  }
  if (nameError) ReadError(errDecryption);
}

void TZipRead::MarkOverlaps() {
  // Each entry takes at least its local header (30 bytes and the name) and
  // its data, from its offset on; sorted by where they begin, an entry that
  // begins before an earlier one ends shares bytes with it.
  struct TRange {
    qint64 Start, End;
    TPkHeader *Pk;
  };
  std::vector<TRange> ranges;
  ranges.reserve(size_t(FileList.Count()));
  std::vector<qint64> starts;
  for (int i = 0; i < FileList.Count(); ++i) {
    TPkHeader *pk = FileList.Objects(i);
    const size_t segment = pk->Segment;
    if (starts.size() <= segment) {
      const size_t from = starts.size();
      starts.resize(segment + 1);
      for (size_t s = from; s <= segment; ++s) starts[s] = SegmentStart(int(s));
    }
    const qint64 start = starts[segment] + pk->Offset;
    ranges.push_back({start, start + 30 + pk->StoredName.size() + pk->CSize, pk});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const TRange &a, const TRange &b) { return a.Start < b.Start; });
  const TRange *reach = nullptr;  // the range that reaches furthest so far
  for (const TRange &r : ranges) {
    if (reach && r.Start < reach->End) r.Pk->Overlaps = reach->Pk->Overlaps = true;
    if (!reach || r.End > reach->End) reach = &r;
  }
}

QString TZipRead::Filename(int Index) const {
  return Index >= 0 && Index < FileList.Count() ? FileList.Strings(Index) : QString();
}

bool TZipRead::IsEncrypted(int Index) const {
  return Index >= 0 && Index < FileList.Count() && (FileList.Objects(Index)->GpFlag & zfEncrypted);
}

// ---- Entries -------------------------------------------------------------------

int TZipRead::OpenEntryData(const TPkHeader &Pk, std::unique_ptr<TZipSpanStream> &Span,
                            TZipEntryInfo &Info, QString &Message) {
  if (Pk.Overlaps) {
    Message = SafeFormat(_("The data of \"%s\" overlaps that of another entry"), {Pk.DisplayName});
    return errZipFormat;
  }
  if (const int e = OpenSpan(int(Pk.Segment), Pk.Offset, Span, Message, true)) return e;
  TZipFileInfo local;
  if (!ReadZipLocalHeader(Span.get(), local)) {
    const QString why = Span->LastErrorMessage().isEmpty()
                            ? FileErrorText(FileError(errZipSignature))
                            : Span->LastErrorMessage();
    Message = SafeFormat(_("The local header of \"%s\" cannot be read: %s"), {Pk.DisplayName, why});
    return errReadFile;
  }
  // The local header must describe the entry the directory names: another
  // name, method or size would extract other data than the one listed.
  const bool descriptor = (Pk.GpFlag | local.Flag) & zfDataDescriptor;
  if (local.RawName != Pk.StoredName || local.Method != Pk.CompMethod ||
      (!descriptor && (local.CSize != Pk.CSize || local.USize != Pk.USize))) {
    Message = SafeFormat(_("The local header of \"%s\" does not match its directory entry"),
                         {Pk.DisplayName});
    return errZipFormat;
  }
  static_cast<TZipFileInfo &>(Info) = local;
  Info.Filename = Pk.DisplayName;
  // Sizes and CRC written after the data are known from the directory only.
  if (descriptor) {
    Info.Crc = Pk.CRC;
    Info.CSize = Pk.CSize;
    Info.USize = Pk.USize;
  }
  Info.AesVersion = Pk.EncVers;
  Info.AesMethod = Pk.EncMeth;
  if (Info.KeyMode == akNone) Info.KeyMode = Pk.EncMode;
  // Every byte of the data must be there before anything is written.
  if (Span->pos() + Info.CSize > Span->size()) {
    if (!Span->MissingFile().isEmpty()) {
      Message = SafeFormat(_("The data of \"%s\" continues in the missing segment \"%s\""),
                           {Pk.DisplayName, Span->MissingFile()});
      return errNextSegment;
    }
    Message =
        SafeFormat(_("The data of \"%s\" runs past the end of the archive"), {Pk.DisplayName});
    return errZipFormat;
  }
  return 0;
}

int TZipRead::RunReadThread(TZipReadThread &Thread, QString &Message) {
  // Held before its first block (and never done on this thread).
  if (FSuspended) Thread.SetPaused(true);
  Thread.Start();
  const bool timedOut = RunThread(
      &Thread, [&Thread] { Thread.CancelThread(); }, [&Thread](bool p) { Thread.SetPaused(p); },
      [&Thread] { return Thread.PauseHeld(); });
  Message = Thread.SysErrorMsg();
  if (timedOut) return errTimeout;
  return Thread.ErrorCode() & feNumberMask;
}

void TZipRead::CheckPassword(const TPkHeader &Pk) {
  if ((Pk.GpFlag & zfEncrypted) && !FEncryption) ReadError(errDecryption);
}

void TZipRead::ExtractToFile(int Index, const QString &DestFilename, bool ResetArchiveBit) {
  if (Index < 0 || Index >= FileList.Count()) ReadError(errReadFile);
  ExtractToFile(FileList.Objects(Index), DestFilename, ResetArchiveBit);
}

void TZipRead::ExtractToFile(const TPkHeader *pkHeader, const QString &DestFilename,
                             bool ResetArchiveBit) {
  ExtractInto(pkHeader, nullptr, QString(), DestFilename, ResetArchiveBit);
}

void TZipRead::ExtractInto(const TPkHeader *pkHeader, const DirectoryHandle *Dir,
                           const QString &Name, const QString &DestFilename, bool ResetArchiveBit) {
  if (!pkHeader) ReadError(errReadFile);
  CheckPassword(*pkHeader);
  const QString dest = MakeXlPath(DestFilename);
  // A read-only file there must become writable before it can be replaced
  // (in a held folder the new file simply takes its place).
  if (!Dir && FileExistsXL(dest, false) && FileGetAttrXL(dest, false) != faArchive) {
    if (const int err = FileSetAttrXL(dest, faArchive, false))
      ReadError(6, SysErrorText(quint32(err)));
  }
  std::unique_ptr<TWriteFileStream> out;
  try {
    if (Dir)
      out = std::make_unique<TWriteFileStream>(*Dir, Name, true);
    else
      out = std::make_unique<TWriteFileStream>(dest, true);
  } catch (const std::exception &e) {
    const auto *x = dynamic_cast<const Exception *>(&e);
    ReadError(1, x ? x->Message() : QString::fromUtf8(e.what()));
  }
  std::unique_ptr<TZipSpanStream> span;
  TZipEntryInfo info;
  QString message;
  int e = OpenEntryData(*pkHeader, span, info, message);
  if (e == 0) {
    TZipReadThread thread(span.get(), out.get(), FEncryption.get(), info, FBufferSize, FPriority,
                          ThreadProgress());
    // An entry of one block, both ways, from and to local folders goes
    // faster on the caller's thread than handed to a worker (where the
    // caller lets small work run). Its declared size bounds what it may
    // inflate to.
    if (FLocalArchive < 0) FLocalArchive = OnLocalFileSystem(ZName) ? 1 : 0;
    thread.SetSmallWork(info.CSize <= FBufferSize && info.USize <= FBufferSize &&
                        FLocalArchive == 1 && OnLocalFolderOf(dest));
    e = RunReadThread(thread, message);
  }
  // An entry without a valid DOS time (other tools write 0) keeps the time
  // of its extraction.
  const bool validTime = DosTimeToUnixTime(int(pkHeader->TimeStamp)) != 0;
  int attr = pkHeader->Attr & ~faDirectory;
  if (ResetArchiveBit) attr &= ~faArchive;
  int timeError = 0, attrError = 0;
  if (e == 0 && Dir) {
    // In a held folder the file gets its mode, time and attributes through
    // its descriptor, before it has its name.
    const std::shared_ptr<AtomicFile> file = out->PendingFile();
    if (const quint32 err = file->ApplyFinalMode()) {
      e = errWriteFile;
      message = SysErrorText(err);
    } else {
      timeError = validTime ? SetDosFileTimeFd(file->Fd(), int(pkHeader->TimeStamp)) : 0;
      attrError = int(WriteFileAttributesFd(dest, file->Fd(), quint32(attr)));
    }
  }
  if (e == 0) {
    // The file takes its name only now: complete and checked.
    if (const quint32 err = out->Commit()) {
      e = err == WinError::DiskFull ? errDiskFull : errWriteFile;
      message = SysErrorText(err);
    }
  }
  out.reset();  // an uncommitted file is removed; the one before stays
  if (e != 0) ReadError(e, message);
  if (!Dir) {
    timeError = validTime ? SetDosFileTimeXL(dest, int(pkHeader->TimeStamp), false) : 0;
    if (timeError == 0) attrError = FileSetAttrXL(dest, attr, false);
  }
  if (timeError)
    throw EZipError(SafeFormat(_("Error setting timestamps of \"%s\""), {DestFilename}),
                    FileWarning(errTimestamp), SysErrorText(quint32(timeError)));
  if (attrError)
    throw EZipError(SafeFormat(_("Error setting attributes of \"%s\""), {DestFilename}),
                    FileWarning(errAttributes), SysErrorText(quint32(attrError)));
}

QString TZipRead::ExtractToDir(int Index, const QString &TargetDir, bool ResetArchiveBit) {
  if (Index < 0 || Index >= FileList.Count()) ReadError(errReadFile);
  return ExtractToTarget(Index, TargetDir, FileList.Strings(Index), ResetArchiveBit);
}

QString TZipRead::ExtractToTarget(int Index, const QString &TargetDir, const QString &Name,
                                  bool ResetArchiveBit) {
  if (Index < 0 || Index >= FileList.Count()) ReadError(errReadFile);
  const TPkHeader *pk = FileList.Objects(Index);
  const QString &name = Name;
  // No file name may hold a NUL.
  if (name.contains(QChar(0)))
    ReadError(33, SafeFormat(_("The entry name \"%s\" holds a character no file name may hold"),
                             {QString(name).replace(QChar(0), QStringLiteral("\\0"))}));
  const QString outside =
      SafeFormat(_("The entry \"%s\" would be written outside the target folder"), {name});
  QString path, relative;
  if (pk->UnsafeName || !ZipEntryTargetPath(TargetDir, name, path, &relative))
    ReadError(33, outside);
  // The target itself is the caller's; the folder that takes the entry is
  // reached from it without following any link.
  const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
  const QString folder = pk->IsDir ? relative : relative.left(qMax<qsizetype>(slash, 0));
  // The folder of the entry before, held open since it was reached.
  if (!FLastDir || !FLastDir->IsOpen() || FLastTarget != TargetDir || FLastFolder != folder) {
    FLastDir.reset();
    if (!DirectoryExistsXL(TargetDir, true) && !ForceDirectoriesXL(TargetDir))
      ReadError(23, LastSysErrorText());
    auto dir = std::make_unique<DirectoryHandle>();
    if (const quint32 err = DirectoryHandle::OpenBeneath(TargetDir, folder, true, *dir)) {
      if (err == WinError::CantResolveFilename) ReadError(33, outside);
      ReadError(23, SysErrorText(err));
    }
    FLastDir = std::move(dir);
    FLastTarget = TargetDir;
    FLastFolder = folder;
  }
  if (!pk->IsDir) ExtractInto(pk, FLastDir.get(), relative.mid(slash + 1), path, ResetArchiveBit);
  return path;
}

QString TZipRead::ExtractToFileIn(int Index, const QString &TargetDir, const QString &Name,
                                  bool ResetArchiveBit) {
  if (Index < 0 || Index >= FileList.Count()) ReadError(errReadFile);
  const QString path = AddTrailingDelimiter(TargetDir) + Name;
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") ||
      Name.contains(QLatin1Char('/')) || Name.contains(QChar(0)))
    ReadError(33, SafeFormat(_("The entry \"%s\" would be written outside the target folder"),
                             {FileList.Strings(Index)}));
  DirectoryHandle dir;
  if (const quint32 err = DirectoryHandle::OpenBeneath(TargetDir, QString(), false, dir))
    ReadError(23, SysErrorText(err));
  ExtractInto(FileList.Objects(Index), &dir, Name, path, ResetArchiveBit);
  return path;
}

bool TZipRead::ExtractToStream(int Index, QIODevice *sDest) {
  if (Index < 0 || Index >= FileList.Count() || !sDest) return false;
  const TPkHeader &pk = *FileList.Objects(Index);
  std::unique_ptr<TZipSpanStream> span;
  TZipEntryInfo info;
  QString message;
  int e = OpenEntryData(pk, span, info, message);
  if (e == 0) {
    TZipReadThread thread(span.get(), sDest, FEncryption.get(), info, FBufferSize, FPriority,
                          ThreadProgress());
    e = RunReadThread(thread, message);
  }
  if (e != 0)
    throw EZipError(SafeFormat(_("Error extracting from \"%s\""), {ZName}), FileError(e), message);
  if (!sDest->isSequential()) sDest->seek(0);
  return true;
}

bool TZipRead::ExtractToStream(const QString &Filename, QIODevice *sDest) {
  return ExtractToStream(FileList.IndexOf(Filename), sDest);
}

void TZipRead::CompareToFile(int Index, const QString &RefFilename) {
  if (Index < 0 || Index >= FileList.Count()) return;
  CompareToFile(FileList.Objects(Index), RefFilename);
}

void TZipRead::CompareToFile(const TPkHeader *pkHeader, const QString &RefFilename) {
  if (!pkHeader) return;
  CheckPassword(*pkHeader);
  const QString ref = MakeXlPath(RefFilename);
  int r = 0;
  QString message;
  std::unique_ptr<QIODevice> refStream;
  // Opened first: a reference that does not open is then told apart as
  // missing (no file there) or unreadable.
  try {
    refStream = std::make_unique<TExtFileStream>(ref, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError &e) {
    r = FileExistsXL(ref) ? 2 : 14;
    if (r == 2) message = e.Message();
  }
  if (r == 0) {
    std::unique_ptr<TZipSpanStream> span;
    TZipEntryInfo info;
    r = OpenEntryData(*pkHeader, span, info, message);
    if (r == 0) {
      TZipCompareThread thread(span.get(), std::move(refStream), FEncryption.get(), info,
                               FBufferSize, FPriority, ThreadProgress());
      // As for an extraction: an entry of one block, both ways, from a
      // local archive and against a local reference goes faster on the
      // caller's thread (where the caller lets small work run).
      if (FLocalArchive < 0) FLocalArchive = OnLocalFileSystem(ZName) ? 1 : 0;
      thread.SetSmallWork(info.CSize <= FBufferSize && info.USize <= FBufferSize &&
                          FLocalArchive == 1 && OnLocalFolderOf(ref));
      r = RunReadThread(thread, message);
    }
  }
  if (r != 0) {
    FErrorFlag = r == 12;
    throw EZipError(SafeFormat(_("Error comparing file from \"%s\" to \"%s\""),
                               {ZName, QFileInfo(RefFilename).fileName()}),
                    FileError(r), message);
  }
}

void TZipRead::Cancel() {
  FSuspended = false;
  if (ZipThread && !ZipThread->Ended()) {
    // The break is set before the pause is released, so that a held worker
    // sees it at once instead of running on to the end of its entry.
    if (FCancelRunning) FCancelRunning();
    if (FPauseRunning) FPauseRunning(false);
  }
}
