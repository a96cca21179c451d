#include "ZipUtilsWrite.h"

#include "AtomicFile.h"
#include "ExtFileTools.h"
#include "ExtFileToolsCopyThread.h"
#include "ExtFileToolsStaging.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StreamIo.h"
#include "SysError.h"
#include "Translation.h"
#include "WinDevUtils.h"
#include "LongPathFileUtils.h"

#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Zip64Threshold = 0xFF000000;  // leaves room for growth below 4 GiB
constexpr qint64 SmallEntry = 20;              // AES entries below use AE-2 (no CRC)
constexpr qint64 SplitStagingLimit = 0x3200000;
constexpr qint64 MinSegmentSize = 65536;
constexpr int MinBlockSize = 65536;
constexpr quint32 DosTime1980 = 0x00210000;  // 1980-01-01 00:00, for times DOS cannot hold

QString MessageOf(const std::exception &E) {
  if (auto *x = dynamic_cast<const Exception *>(&E)) return x->Message();
  return QString::fromUtf8(E.what());
}

// The error number of a failed write: 7 for a full disk, else 5.
int WriteErrorNumber(const std::exception &E, QString &Message) {
  Message = MessageOf(E);
  if (auto *w = dynamic_cast<const EWriteFileStreamError *>(&E))
    return w->ErrorCode() == WinError::DiskFull ? errDiskFull : errWriteFile;
  if (dynamic_cast<const EWriteError *>(&E)) return errDiskFull;
  return errWriteFile;
}

// Every segment keeps its descriptor until the archive is complete: a split
// archive of many segments may need more of them than the usual soft limit.
void RaiseOpenFileLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  });
}

QString HexName(int Number) {
  return QStringLiteral("%1").arg(Number, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// One file of the archive (a segment, or the ".zip" itself), written without
// a name where the file system allows (else under an exclusive temporary
// name, the owner's alone, which a later writer in that folder sweeps away
// when this process dies) and given its name by Commit. Several of them take
// their names together, which one file alone cannot. The descriptor stays
// open until then: an unnamed file has no name to be opened by again.
class TZipPartFile {
 public:
  explicit TZipPartFile(const QString &Final) : FFile(Final) {
    FFile.SetUnnamed(true);
    // It holds files of any mode: the owner's alone.
    FFile.SetPrivate(true);
  }
  ~TZipPartFile() { Abort(); }

  // The name Commit gives the file: 0 or the Windows error.
  uint32_t SetFinal(const QString &Value) { return FFile.Retarget(Value); }

  // Creates the file: 0 or the Windows error.
  uint32_t Create() { return FFile.Create(); }
  // The open file as a stream (the descriptor stays the part's).
  std::unique_ptr<QIODevice> Stream() {
    auto file = std::make_unique<QFile>();
    if (FFile.Fd() < 0 || !file->open(FFile.Fd(), QIODevice::ReadWrite | QIODevice::Unbuffered,
                                      QFileDevice::DontCloseHandle))
      return nullptr;
    file->seek(::lseek(FFile.Fd(), 0, SEEK_END));
    return file;
  }
  // Gives the file its final name; the data goes to the disk first when it
  // replaces a file, so that a crash cannot lose both.
  uint32_t Commit() { return FFile.Commit(FFile.Existed()); }
  void Abort() { FFile.Abort(); }

 private:
  AtomicFile FFile;
};

// What one new file or stream entry is made of, and what became of it.
struct TZipWrite::TNewEntry {
  QString Source;                     // the file to read, or
  std::unique_ptr<QIODevice> Stream;  // the stream to read
  QString Name;                       // as the program names it
  QString ErrorText;
  qint64 Size = 0;
  quint32 DosTime = 0;
  quint16 Attr = 0;
  bool Compress = false;
  bool IsStream = false;
  int *Ratio = nullptr;

  TZipEntryRecord Rec;
  bool Zip64 = false;
  bool Encrypted = false;
  int Segment = 0;
  qint64 Offset = 0;
  // The data prepared ahead (TZipPrepareQueue), taken before the header.
  std::shared_ptr<const TPreparedEntry> Prepared;
};

namespace {

QString ChangedText(const TZipWrite::TNewEntry &E) {
  return SafeFormat(_("\"%s\" changed while it was read"), {E.IsStream ? E.Name : E.Source});
}

}  // namespace

// ================================================================ Creation

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize,
                     const QByteArray &Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, Password, AKeyMode, ABufSize) {
  CreateArchive(ZipName, BasicDirectory, AMaxSize);
}

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory,
                     const QByteArray &Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, Password, AKeyMode, ABufSize) {
  CreateArchive(ZipName, BasicDirectory, 0);
}

void TZipWrite::CreateArchive(const QString &ZipName, const QString &BasicDirectory,
                              qint64 AMaxSize) {
  // Every entry takes a new key: they are derived ahead, on other threads,
  // in batches (AesLib).
  FKeysAhead = 64;
  if (FEncryption) FEncryption->SetKeysAhead(FKeysAhead);
  FBaseDir = BasicDirectory.isEmpty() ? QString() : AddTrailingDelimiter(BasicDirectory);
  fMaxSize = AMaxSize > 0 ? qMax(AMaxSize, MinSegmentSize) : 0;
  const QString path = MakeXlPath(ZipName);
  const QString failure = SafeFormat(_("Error creating \"%s\""), {ZipName});
  struct stat st {};
  if (::stat(EncodeFileName(path).constData(), &st) == 0) {
    // As on Windows, a read-only file is not replaced.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
      throw EZipError(failure, FileError(errCreateFile), SysErrorText(WinError::AccessDenied));
    FOldSegments = GetZipSegmentCount(path);
  }
  auto part = std::make_unique<TZipPartFile>(path);
  if (const uint32_t err = part->Create())
    throw EZipError(failure, FileError(errCreateFile), SysErrorText(err));
  FStream = part->Stream();
  if (!FStream)
    throw EZipError(failure, FileError(errCreateFile), SysErrorText(WinError::InvalidHandle));
  FParts.push_back(std::move(part));
  // Small entries are written on the caller's thread only where no write
  // can wait on a server (TWorkerThread).
  FLocalArchive = OnLocalFileSystem(QFileInfo(path).absolutePath());
  if (fMaxSize > 0) {
    RaiseOpenFileLimit();
    char marker[4];
    PutLe32(marker, ZipSplitMarkerSig);
    QString message;
    if (WriteData(QByteArray(marker, 4), message) != 0)
      throw EZipError(failure, FileError(errCreateFile), message);
  }
}

TZipWrite::~TZipWrite() {
  try {
    FStream.reset();
  } catch (...) {
  }
  FParts.clear();  // parts that never took their names are removed
}

QString TZipWrite::EntryName(const QString &Path) const {
  QString base = FBaseDir;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString name = base.isEmpty() ? Path : MakeRelativePath(base, Path);
  // Entry names are relative, whatever lies outside the base.
  while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
  return name;
}

void TZipWrite::CheckWritable(const QString &ErrorText) {
  if (FCommitted || FGivenUp || !FStream)
    throw EZipError(SafeFormat(ErrorText, {ZName}),
                    FGivenUp ? FileError(errDiskFull) : FileError(errWriteFile),
                    FGivenUp ? FileErrorText(7) : QString());
}

int TZipWrite::WriteData(const QByteArray &Data, QString &Message) {
  try {
    WriteBuffer(FStream.get(), Data.constData(), Data.size());
  } catch (const std::exception &e) {
    return WriteErrorNumber(e, Message);
  }
  return 0;
}

void TZipWrite::GiveUp() {
  if (FPrepare) FPrepare->Clear();
  FStream.reset();
  FGivenUp = true;
}

bool TZipWrite::CutBack(int Segment, qint64 Offset) {
  if (Segment < FCurSeg && Segment >= 0) {
    // The entry began in an earlier segment: the later ones go, and the
    // segment it began in is the last again.
    FStream.reset();
    while (int(FParts.size()) > Segment + 1) FParts.pop_back();
    if (FParts.back()->SetFinal(MakeXlPath(ZName)) == 0) FStream = FParts.back()->Stream();
    FCurSeg = Segment;
    FNumSeg = qMax(1, FCurSeg);
  }
  if (!FStream || !static_cast<QFileDevice *>(FStream.get())->resize(Offset) ||
      !FStream->seek(Offset)) {
    GiveUp();
    return false;
  }
  return true;
}

// ================================================================ Segments

bool TZipWrite::CheckSegment(qint64 ASpace) const {
  return fMaxSize > 0 && FStream && FStream->pos() + ASpace > fMaxSize;
}

int TZipWrite::NewSegment() {
  if (fMaxSize <= 0 || FParts.empty()) return errNewSegment;
  FStream.reset();
  // The finished segment takes its segment name at the commit.
  uint32_t err = FParts.back()->SetFinal(GetZipSegmentName(ZName, FCurSeg));
  auto part = std::make_unique<TZipPartFile>(MakeXlPath(ZName));
  if (err == 0) err = part->Create();
  if (err == 0) FStream = part->Stream();
  if (err != 0 || !FStream) {
    FSegmentError = err ? err : WinError::InvalidHandle;
    GiveUp();
    return errNewSegment;
  }
  FParts.push_back(std::move(part));
  ++FCurSeg;
  FNumSeg = FCurSeg;
  return 0;
}

// ================================================================ Directories

void TZipWrite::AddDir(const QString &DirName) {
  if (!DirectoryExistsXL(DirName)) return;
  const QString rel = EntryName(DirName);
  if (rel.isEmpty()) return;
  const QString errorText = _("Error adding directory to \"%s\"");
  CheckWritable(errorText);
  QString name = rel;
  if (!name.endsWith(QLatin1Char('/'))) name += QLatin1Char('/');
  // An entry's name is text: a folder whose name holds bytes that are none
  // cannot go in, nor anything below it.
  if (HasUndecodedBytes(name))
    throw EZipError(
        SafeFormat(errorText, {ZName}), FileError(errCreateDirectory) | feZip,
        SafeFormat(QStringLiteral("\"%s\": "), {rel}) + SystemErrorMessage(WinError::InvalidName));
  bool utf8 = false;
  TZipEntryRecord rec;
  rec.Name = EncodeZipName(name, utf8);
  rec.VersionNeeded = FEncrypt ? 51 : 20;
  rec.Flags = utf8 ? zfUtf8Name : 0;
  rec.Method = zmStored;
  const int dosTime = DirAge(MakeXlPath(DirName));
  rec.DosTime = dosTime > 0 ? quint32(dosTime) : DosTime1980;
  int attr = FileGetAttrXL(DirName);
  attr = (attr < 0 ? 0 : attr) | faDirectory;
  if (FResetArchive) attr &= ~faArchive;
  rec.ExternalAttr = quint32(attr) & 0xFFFF;
  bool enciphered = false;
  if (FEncNames && FEncrypt) {
    QByteArray buffer;
    if (EncryptName(rec.Name, buffer)) {
      enciphered = true;
      rec.Name = (HexName(FileList.Count() + 1) + QLatin1Char('/')).toLatin1();
      rec.Flags |= zfEncipheredName;
      rec.EncNameExtra = buffer;
      rec.AesVersion = 2;
      rec.AesStrength = quint8(FEncryption->KeyMode());
      rec.AesMethod = zmStored;
    }
  }
  const QByteArray header = ZipLocalHeader(rec);
  QString message;
  int e = 0;
  if (CheckSegment(header.size()) && FStream->pos() > (FCurSeg == 0 ? 4 : 0)) {
    e = NewSegment();
    if (e) message = SysErrorText(FSegmentError);
  }
  const int segment = FCurSeg;
  const qint64 offset = FStream ? FStream->pos() : 0;
  if (e == 0) {
    e = WriteData(header, message);
    if (e != 0 && e != 7) CutBack(segment, offset);
    if (e == 7) GiveUp();
  }
  if (e != 0) {
    FErrorFlag = e == 5 || e == 7;
    throw EZipError(SafeFormat(errorText, {ZName}), FileError(e), message);
  }
  auto pk = std::make_unique<TPkHeader>(rec.Name, rec.EncNameExtra, 0, 0, rec.DosTime, 0,
                                        quint16(rec.ExternalAttr), rec.VersionNeeded, rec.Flags,
                                        zmStored, 2, enciphered ? rec.AesStrength : 0, zmStored,
                                        quint32(segment), offset, 0, 0);
  pk->IsDir = true;
  FileList.Add(rel, std::move(pk));
}

QString TZipWrite::RemLastDir() {
  if (FileList.IsEmpty() || FCommitted || FGivenUp) return QString();
  const int last = FileList.Count() - 1;
  const TPkHeader *pk = FileList.Objects(last);
  // Only a directory entry: an empty file has no data either.
  if (!pk->IsDir || int(pk->Segment) != FCurSeg) return QString();
  const QString name = FileList.Strings(last);
  if (!CutBack(int(pk->Segment), pk->Offset)) return QString();
  FileList.Delete(last);
  return name;
}

// ================================================================ Files

void TZipWrite::AddFile(const QString &SourceName, bool ACompress) {
  int ratio = 0;
  AddFile(SourceName, EntryName(SourceName), ratio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, int &ARatio, bool ACompress) {
  AddFile(SourceName, EntryName(SourceName), ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, bool ACompress) {
  int ratio = 0;
  AddFile(SourceName, FileName, ratio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, int &ARatio,
                        bool ACompress) {
  Win32FindData data;
  if (!GetFindDataXL(SourceName, data)) {
    const bool missing = !FileExistsXL(SourceName);
    FErrorFlag = false;
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {ZName}),
                    missing ? FileError(errFileNotFound) : FileError(errReadFile),
                    missing ? QString() : LastSysErrorText());
  }
  AddFile(SourceName, FileName, data, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const Win32FindData &FileData, bool ACompress) {
  int ratio = 0;
  AddFile(SourceName, EntryName(SourceName), FileData, ratio, ACompress);
}

void TZipWrite::AddFileFrom(const QString &SourceName, const QString &FilePath,
                            const Win32FindData &FileData, int &ARatio, bool ACompress) {
  AddFile(SourceName, EntryName(FilePath), FileData, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName,
                        const Win32FindData &FileData, int &ARatio, bool ACompress) {
  TNewEntry e;
  e.Source = SourceName;
  e.Name = FileName;
  while (e.Name.startsWith(QLatin1Char('/'))) e.Name.remove(0, 1);
  e.ErrorText = _("Error adding file to \"%s\"");
  e.Size = FindDataFileSize(FileData);
  const int dosTime = FileTimeToLocalDosTime(FileData.ftLastWriteTime);
  e.DosTime = dosTime > 0 ? quint32(dosTime) : DosTime1980;
  // The attributes as the directory data gives them (read once: they may
  // take a look into the archive-state store).
  int attr = int(FileData.dwFileAttributes);
  if (FResetArchive) attr &= ~faArchive;
  e.Attr = quint16(attr & ~faDirectory);
  e.Compress = ACompress;
  e.Ratio = &ARatio;
  AddEntry(e);
}

void TZipWrite::AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir,
                         int &Count, QStringList *ErrList) {
  for (const QString &mask : Filter.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    TSearchRec rec;
    int found = FindFirstXL(AddTrailingDelimiter(Directory) + mask.trimmed(), faAnyFile, rec);
    while (found == 0) {
      if (!(rec.Attr & faDirectory) && rec.Name != QLatin1String(".") &&
          rec.Name != QLatin1String("..")) {
        const QString name = SubDir.isEmpty() ? rec.Name : AddTrailingDelimiter(SubDir) + rec.Name;
        try {
          AddFile(AddTrailingDelimiter(Directory) + rec.Name, name, true);
          ++Count;
        } catch (const EZipError &e) {
          if (ErrList) ErrList->append(e.SysErrorMsg);
        }
      }
      found = FindNext(rec);
    }
    FindClose(rec);
  }
}

void TZipWrite::AddStream(std::unique_ptr<QIODevice> ASource, const QString &AName,
                          bool ACompress) {
  TNewEntry e;
  e.Name = AName;
  while (e.Name.startsWith(QLatin1Char('/'))) e.Name.remove(0, 1);
  e.ErrorText = _("Error adding stream to \"%s\"");
  e.IsStream = true;
  e.Size = ASource ? ASource->size() - ASource->pos() : 0;
  e.Stream = std::move(ASource);
  const int dosTime = DateTimeToDosTime(QDateTime::currentDateTime());
  e.DosTime = dosTime > 0 ? quint32(dosTime) : DosTime1980;
  e.Attr = FResetArchive ? 0 : quint16(faArchive);
  e.Compress = ACompress;
  AddEntry(e);
}

void TZipWrite::AnnounceFiles(const QStringList &SourceNames, bool ACompress) {
  if (!ACompress && !FEncrypt) return;
  if (!FPrepare) FPrepare = std::make_unique<TZipPrepareQueue>();
  FPrepare->Announce(SourceNames);
}

std::unique_ptr<TZipWriteThread> TZipWrite::EntryThread(TNewEntry &E, QIODevice *Dest) {
  const int block = BlockSize(E.Size);
  TEncryption *encryption = E.Encrypted ? FEncryption.get() : nullptr;
  if (E.IsStream)
    return std::make_unique<TZipWriteThread>(std::move(E.Stream), encryption, Dest, E.Compress,
                                             block, FPriority, ThreadProgress());
  auto thread = std::make_unique<TZipWriteThread>(E.Source, encryption, Dest, E.Compress, block,
                                                  FPriority, ThreadProgress());
  std::shared_ptr<const TPreparedEntry> prepared = E.Prepared;
  // One block (data in memory, or a file of one block on a local disk)
  // into an archive on a local disk.
  const bool small = FLocalArchive && (prepared || (E.Size <= block && OnLocalFolderOf(E.Source)));
  if (prepared) ++FPreparedEntries;
  thread->SetPrepared(std::move(prepared));
  thread->SetSmallWork(small);
  return thread;
}

void TZipWrite::TakePrepared(TNewEntry &E) {
  if (!FPrepare || !E.Compress || E.IsStream) return;
  E.Prepared = FPrepare->Take(E.Source);
  // The entry as the directory data described it when AddFile was called.
  if (E.Prepared && E.Prepared->Size != E.Size) E.Prepared.reset();
}

int TZipWrite::BlockSize(qint64 Size) const {
  // Blocks no larger than the file: small files then cost no large buffer.
  const qint64 rounded = (Size + 4095) / 4096 * 4096;
  return int(qBound<qint64>(MinBlockSize, rounded, qMax<qint64>(MinBlockSize, FBufferSize)));
}

int TZipWrite::RunWriteThread(TZipWriteThread &Thread, QString &Message) {
  // Only encrypted entries stage data of their own.
  if (FEncrypt && fZipTmpDir != Thread.TempDir()) Thread.SetTempDir(fZipTmpDir);
  Thread.Start();
  const bool timedOut = RunThread(
      &Thread, [&Thread] { Thread.CancelThread(); }, [&Thread](bool p) { Thread.SetPaused(p); },
      [&Thread] { return Thread.PauseHeld(); });
  Message = Thread.SysErrorMsg();
  if (timedOut) return errTimeout;
  if (FCanceled) return feUserBreak;
  return Thread.ErrorCode() & feNumberMask;
}

void TZipWrite::AddEntry(TNewEntry &E) {
  CheckWritable(E.ErrorText);
  if (E.IsStream && !E.Stream)
    throw EZipError(SafeFormat(E.ErrorText, {ZName}), FileError(errUndefinedStream));
  if (FCanceled)
    throw EZipError(SafeFormat(E.ErrorText, {ZName}), FileError(feUserBreak),
                    FileErrorText(feUserBreak));
  TZipEntryRecord &rec = E.Rec;
  // Files above this size get ZIP64 fields: deflate may make data grow.
  E.Zip64 = !E.IsStream && E.Size > Zip64Threshold;
  const bool small = E.Size < SmallEntry;
  E.Encrypted = FEncrypt && !E.IsStream;
  if (HasUndecodedBytes(E.Name))
    throw EZipError(SafeFormat(E.ErrorText, {ZName}), FileError(errCreateFile) | feZip,
                    SystemErrorMessage(WinError::InvalidName));
  bool utf8 = false;
  rec.Name = EncodeZipName(E.Name, utf8);
  rec.Flags = utf8 ? zfUtf8Name : 0;
  if (E.Encrypted) {
    rec.VersionNeeded = 51;
    rec.Flags |= zfEncrypted;
    rec.Method = zmAes;
    E.Compress = true;
    rec.AesVersion = small ? 2 : 1;
    rec.AesStrength = quint8(FEncryption->KeyMode());
    rec.AesMethod = E.Size >= 1 ? zmDeflated : zmStored;
  } else {
    rec.VersionNeeded = E.Zip64 ? 45 : 20;
    E.Compress = E.Compress && E.Size >= 1;
    rec.Method = E.Compress ? zmDeflated : zmStored;
    if (E.Compress) rec.Flags |= zfMaxCompression;
  }
  if (FEncNames && E.Encrypted) {
    QByteArray buffer;
    if (EncryptName(rec.Name, buffer)) {
      rec.Name = HexName(FileList.Count() + 1).toLatin1();
      rec.Flags |= zfEncipheredName;
      rec.EncNameExtra = buffer;
    }
  }
  rec.DosTime = E.DosTime;
  rec.LocalZip64 = E.Zip64;
  rec.ExternalAttr = E.Attr;
  // Data prepared ahead gives the CRC and the sizes now: the local header is
  // complete before the data and goes out with it, in one write.
  TakePrepared(E);
  const bool complete = E.Prepared && fMaxSize == 0 && !E.Zip64;
  if (complete) {
    rec.Crc = rec.AesVersion == 2 ? 0 : E.Prepared->Crc;
    rec.USize = quint64(E.Prepared->Size);
    rec.CSize = quint64(E.Prepared->Data.size());
    if (E.Encrypted)
      rec.CSize += quint64(FEncryption->GetHeaderSize() + FEncryption->GetTrailerSize());
  }
  const TZipEntryRecord written = rec;
  const QByteArray header = ZipLocalHeader(rec);

  QString message;
  int e = 0;
  if (CheckSegment(header.size()) && FStream->pos() > (FCurSeg == 0 ? 4 : 0)) {
    // A local header never crosses a segment boundary.
    e = NewSegment();
    if (e) {
      FErrorFlag = e == 5 || e == 7;
      throw EZipError(SafeFormat(E.ErrorText, {ZName}), FileError(e), SysErrorText(FSegmentError));
    }
  }
  E.Segment = FCurSeg;
  E.Offset = FStream->pos();
  if (!complete) e = WriteData(header, message);
  if (e == 0) {
    if (fMaxSize > 0) {
      e = WriteEntrySplit(E, message);
    } else {
      e = WriteEntryUnsplit(E, message, complete ? header : QByteArray());
      // A complete header that says what the data became needs no patch.
      const bool holds = complete && written.Crc == rec.Crc && written.CSize == rec.CSize &&
                         written.USize == rec.USize;
      if (e == 0 && !holds) e = PatchLocalHeader(E, message);
    }
  }
  if (e != 0) {
    // The archive stays consistent: the entry goes again, unless the disk
    // is full, which gives the archive up.
    if (e == 7)
      GiveUp();
    else
      CutBack(E.Segment, E.Offset);
    FErrorFlag = e == 5 || e == 7;
    throw EZipError(SafeFormat(E.ErrorText, {ZName}), FileError(e), message);
  }
  if (E.Ratio) {
    *E.Ratio = -1;
    if (rec.Method != zmStored && rec.USize > 0) {
      const int ratio = int(qRound64(double(rec.CSize) * 1000.0 / double(rec.USize)));
      if (ratio < 1000) *E.Ratio = ratio;
    }
  }
  const bool enciphered = rec.Flags & zfEncipheredName;
  auto pk = std::make_unique<TPkHeader>(
      rec.Name, rec.EncNameExtra, 0, 0, rec.DosTime, rec.Crc, E.Attr, rec.VersionNeeded, rec.Flags,
      rec.Method, E.Encrypted ? rec.AesVersion : 0, E.Encrypted || enciphered ? rec.AesStrength : 0,
      E.Encrypted ? rec.AesMethod : 0, quint32(E.Segment), E.Offset, qint64(rec.CSize),
      qint64(rec.USize));
  FileList.Add(E.Name, std::move(pk));
}

int TZipWrite::WriteEntryUnsplit(TNewEntry &E, QString &Message, const QByteArray &Header) {
  std::unique_ptr<TZipWriteThread> thread = EntryThread(E, FStream.get());
  thread->SetLead(Header);
  const int e = RunWriteThread(*thread, Message);
  if (e != 0) return e;
  E.Rec.Crc = E.Rec.AesVersion == 2 ? 0 : thread->Crc();
  E.Rec.CSize = quint64(thread->CompressedSize());
  E.Rec.USize = quint64(thread->UncompressedSize());
  if (!E.Zip64 && (E.Rec.CSize > ZipMax32 || E.Rec.USize > ZipMax32)) {
    // The file grew past what its header can hold since it was looked at.
    Message = ChangedText(E);
    return errSizeMismatch;
  }
  return 0;
}

int TZipWrite::PatchLocalHeader(const TNewEntry &E, QString &Message) {
  // CRC (0 in AE-2 entries) and both sizes follow each other; a ZIP64 entry
  // keeps all ones there and has its sizes in its ZIP64 field.
  char b[16];
  try {
    const qint64 end = FStream->pos();
    PutLe32(b, E.Rec.AesVersion == 2 ? 0 : E.Rec.Crc);
    PutLe32(b + 4, E.Zip64 ? ZipMax32 : quint32(E.Rec.CSize));
    PutLe32(b + 8, E.Zip64 ? ZipMax32 : quint32(E.Rec.USize));
    SeekStream(FStream.get(), E.Offset + ZipLocalCrcOffset);
    WriteBuffer(FStream.get(), b, 12);
    if (E.Zip64) {
      PutLe64(b, E.Rec.USize);
      PutLe64(b + 8, E.Rec.CSize);
      SeekStream(FStream.get(), E.Offset + ZipLocalHeaderSize + E.Rec.Name.size() + 4);
      WriteBuffer(FStream.get(), b, 16);
    }
    SeekStream(FStream.get(), end);
  } catch (const std::exception &x) {
    return WriteErrorNumber(x, Message);
  }
  return 0;
}

int TZipWrite::WriteEntrySplit(TNewEntry &E, QString &Message) {
  std::unique_ptr<QIODevice> data;
  int e = 0;
  // The whole entry first, then into the segments. Stored data is staged as
  // well: the bytes copied are the bytes the CRC was computed from, even when
  // the file changes while it is read.
  uint32_t err = 0;
  data = CreateStaging(E.Size > SplitStagingLimit, fZipTmpDir, QStringLiteral("zip.tmp"), err);
  if (!data) {
    Message = SysErrorText(err);
    return errCreateFile;
  }
  std::unique_ptr<TZipWriteThread> thread = EntryThread(E, data.get());
  e = RunWriteThread(*thread, Message);
  if (e != 0) return e;
  E.Rec.Crc = E.Rec.AesVersion == 2 ? 0 : thread->Crc();
  E.Rec.CSize = quint64(thread->CompressedSize());
  E.Rec.USize = quint64(thread->UncompressedSize());
  if (!E.Zip64 && (E.Rec.CSize > ZipMax32 || E.Rec.USize > ZipMax32)) {
    Message = ChangedText(E);
    return errSizeMismatch;
  }
  try {
    SeekStream(data.get(), 0);
  } catch (const std::exception &x) {
    Message = MessageOf(x);
    return errReadFile;
  }
  // The local header is still the end of the current segment.
  if ((e = PatchLocalHeader(E, Message)) != 0) return e;
  const qint64 size = qint64(E.Rec.CSize);
  const qint64 space = fMaxSize - FStream->pos();
  DoProgress(acZipCopy, -size, !FIsTemp);
  // The single copy that fits does not count for the transfer rate.
  if (space >= size)
    return CopyStreamData(data.get(), FStream.get(), size, false, acZipCopy, Message);
  e = CopyStreamData(data.get(), FStream.get(), qMax<qint64>(0, space), !FIsTemp, acZipCopy,
                     Message);
  qint64 rest = size - qMax<qint64>(0, space);
  if (e == 0 && (e = NewSegment()) != 0) Message = SysErrorText(FSegmentError);
  while (e == 0 && !FCanceled && rest > fMaxSize) {
    e = CopyStreamData(data.get(), FStream.get(), fMaxSize, !FIsTemp, acSegmentCopy, Message);
    rest -= fMaxSize;
    if (e == 0 && (e = NewSegment()) != 0) Message = SysErrorText(FSegmentError);
  }
  if (e == 0 && FCanceled) e = feUserBreak;
  if (e == 0) e = CopyStreamData(data.get(), FStream.get(), rest, !FIsTemp, acSegmentCopy, Message);
  return e;
}

// ================================================================ Directory

void TZipWrite::WriteDirectory() {
  const QString endError = _("Error writing end record");
  if (FCommitted || FGivenUp || !FStream)
    throw EZipError(endError, FGivenUp ? FileError(errDiskFull) : FileError(errWriteFile));
  int dirSeg = FCurSeg;
  qint64 dirOffset = FStream->pos();
  int firstInLast = 0;
  quint64 dirSize = 0;
  QByteArray pending;
  QString message;
  auto flush = [&]() {
    const int e = WriteData(pending, message);
    pending.clear();
    return e;
  };
  const int count = FileList.Count();
  for (int i = 0; i < count; ++i) {
    const QByteArray record = ZipCentralEntry(FileList.Objects(i)->Record());
    int e = 0;
    if (fMaxSize > 0 && FStream->pos() + pending.size() + record.size() > fMaxSize &&
        FStream->pos() + pending.size() > 0) {
      // A record never crosses a segment boundary. When the very first one
      // starts a new segment, the directory starts there.
      e = flush();
      if (e == 0 && (e = NewSegment()) != 0) message = SysErrorText(FSegmentError);
      if (e == 0) {
        if (i == 0) {
          dirSeg = FCurSeg;
          dirOffset = 0;
        } else {
          firstInLast = i;
        }
      }
    }
    if (e == 0) {
      pending += record;
      dirSize += quint64(record.size());
      if (pending.size() >= (1 << 20)) e = flush();
    }
    if (e != 0) {
      if (e == 7) GiveUp();
      FErrorFlag = e == 5 || e == 7;
      throw EZipError(SafeFormat(_("Error writing directory entry: \"%s\""), {FileList.Strings(i)}),
                      FileError(e), message);
    }
  }
  int e = flush();
  if (e == 0) {
    const qint64 after = FStream->pos();
    TZipEndInfo info;
    info.ThisDisk = quint32(FCurSeg);
    info.DirDisk = quint32(dirSeg);
    info.EntriesOnDisk = quint64(count - firstInLast);
    info.TotalEntries = quint64(count);
    info.DirSize = dirSize;
    info.DirOffset = quint64(dirOffset);
    info.Zip64 = quint64(after) > ZipMax32 || count > 0xFFFF || dirSize > ZipMax32 ||
                 quint64(dirOffset) > ZipMax32 || FCurSeg >= 0xFFFF;
    info.Zip64EndOffset = quint64(after);
    // The end records close the last segment, even beyond its size.
    e = WriteData(ZipEndRecords(info), message);
  }
  if (e != 0) {
    if (e == 7) GiveUp();
    FErrorFlag = e == 5 || e == 7;
    throw EZipError(endError, FileError(e), message);
  }
  Commit();
}

void TZipWrite::Commit() {
  if (FPrepare) FPrepare->Clear();
  FStream.reset();
  for (auto &part : FParts) {
    if (const uint32_t err = part->Commit()) {
      GiveUp();
      FErrorFlag = true;
      throw EZipError(_("Error writing end record"),
                      err == WinError::DiskFull ? FileError(errDiskFull) : FileError(errWriteFile),
                      SysErrorText(err));
    }
  }
  FParts.clear();
  FCommitted = true;
  // Segments of the archive this one replaced, beyond the new last one.
  for (int i = FCurSeg; i < FOldSegments; ++i) {
    const QString segment = GetZipSegmentName(ZName, i);
    if (FileExistsXL(segment, false)) DeleteFileXL(segment, false);
  }
  ForgetSegmentSizes();
}

// ================================================================ Verification

void TZipWrite::Verify() {
  const int count = FileList.Count();
  if (OnVerifyProgress) OnVerifyProgress(acZipVerify, -count, !FIsTemp);
  // Progress of the single entries is not shown from here on.
  FOnProgress = nullptr;
  for (int i = 0; i < count; ++i) {
    const QString &name = FileList.Strings(i);
    const QString failure = SafeFormat(_("Error verifying \"%s\""), {name});
    if (FCanceled) throw EZipError(failure, feUserBreak, FileErrorText(feUserBreak));
    if (!FCommitted)
      throw EZipError(failure, FileError(errVerification), _("The archive is not complete"));
    if (OnVerifyProgress) OnVerifyProgress(acZipVerify, i, !FIsTemp);
    const TPkHeader *pk = FileList.Objects(i);
    if (pk->CSize < 1) continue;
    std::unique_ptr<TZipSpanStream> span;
    QString message;
    int e = OpenSpan(int(pk->Segment), pk->Offset, span, message);
    if (e == 0) {
      char h[ZipLocalHeaderSize];
      try {
        ReadBuffer(span.get(), h, ZipLocalHeaderSize);
        if (GetLe32(h) != ZipLocalHeaderSig) throw EReadError(FileErrorText(32));
        SeekStream(span.get(), ZipLocalHeaderSize + GetLe16(h + 26) + GetLe16(h + 28));
      } catch (const Exception &x) {
        message = x.Message();
        e = 4;
      }
    }
    if (e != 0) throw EZipError(failure, FileError(e), message);
    TEncryption *encryption = (pk->GpFlag & zfEncrypted) ? FEncryption.get() : nullptr;
    if (encryption) encryption->SetKeyMode(pk->EncMode);
    TZipVerifyThread thread(encryption, pk->CRC, span.get(), pk->CSize, pk->USize,
                            pk->CompMethod == zmDeflated, FBufferSize, FPriority, ThreadProgress());
    thread.Start();
    const bool timedOut = RunThread(
        &thread, [&thread] { thread.CancelThread(); }, [&thread](bool p) { thread.SetPaused(p); });
    int code = thread.ErrorCode();
    if (timedOut) code = FileError(errTimeout) | ZipErrorType;
    if (FCanceled && code == 0) code = feUserBreak;
    if (code != 0) throw EZipError(failure, code, thread.SysErrorMsg());
  }
}

// ================================================================ Control

void TZipWrite::Cancel() {
  FCanceled = true;
  if (ZipThread && !ZipThread->Ended()) {
    // Break first, then release a held worker (see TZipRead::Cancel).
    if (FCancelRunning) FCancelRunning();
    if (FPauseRunning) FPauseRunning(false);
  }
}

void TZipWrite::CloseParts() { FStream.reset(); }

void TZipWrite::DeleteZipFile() {
  CloseParts();
  if (!FCommitted) {
    FParts.clear();  // nothing ever took a name
    FGivenUp = true;
    return;
  }
  for (int i = 0; i <= FCurSeg; ++i) {
    const QString file = SegmentName(i);
    if (!FileExistsXL(file, false)) continue;
    if (const int err = DeleteFileXL(file, false))
      throw EZipError(_("Error deleting file") + QStringLiteral(": ") + file,
                      FileError(errDeleteFile), SysErrorText(quint32(err)));
  }
}

void TZipWrite::RenameZipFile(const QString &NewName) {
  CloseParts();
  const QString target = MakeXlPath(NewName);
  auto nameOf = [&](int i) { return i >= FCurSeg ? target : GetZipSegmentName(NewName, i); };
  for (int i = 0; i <= FCurSeg; ++i) {
    uint32_t err = 0;
    if (!FCommitted) {
      err = FParts[size_t(i)]->SetFinal(nameOf(i));
      if (err == 0) err = FParts[size_t(i)]->Commit();
    } else if (::rename(EncodeFileName(SegmentName(i)).constData(),
                        EncodeFileName(nameOf(i)).constData()) != 0) {
      err = LastWinError();
    }
    if (err != 0)
      throw EZipError(_("Error renaming file") + QStringLiteral(": ") + SegmentName(i),
                      FileError(errRenameFile), SysErrorText(err));
  }
  FParts.clear();
  FCommitted = true;
  ZName = NewName;
  ForgetSegmentSizes();
}
