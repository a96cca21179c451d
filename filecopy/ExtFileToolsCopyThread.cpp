#include "ExtFileToolsCopyThread.h"

#include "Acl.h"
#include "AesKeyMode.h"
#include "ArchiveState.h"
#include "AtomicFile.h"
#include "DirectoryHandle.h"
#include "ExtFileTools.h"
#include "ExtendedAttributes.h"
#include "ExtSysUtils.h"
#include "FilePropUtils.h"
#include "FileOpen.h"
#include "FileStat.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinShell.h"
#include "LongPathFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <chrono>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int DefaultBufSize = 262144;

QString MessageOf(const std::exception &E) {
  if (auto *e = dynamic_cast<const Exception *>(&E)) return e->Message();
  return QString::fromUtf8(E.what());
}

// The Windows error of the last failed read of Stream, when it tells one;
// for a stream source the HRESULT of its failed read.
quint32 StreamError(QIODevice *Stream) {
  if (auto *f = dynamic_cast<TExtFileStream *>(Stream)) return f->LastError();
  if (auto *s = dynamic_cast<TIStreamDevice *>(Stream))
    return FAILED(s->LastResult()) ? quint32(s->LastResult()) : 0;
  return 0;
}

// A reader of a stream source, positioned at its start; closed when the
// stream is missing or refuses (its reads then fail).
std::unique_ptr<QIODevice> OpenStreamSource(const std::shared_ptr<IStream> &Stream) {
  auto reader = std::make_unique<TIStreamDevice>(Stream);
  if (Stream) reader->open(QIODevice::ReadOnly);
  return reader;
}

// The system's temporary folder as GetTempDir gives it. Finding it resolves
// links in its path, which costs more than copying a small file: it is
// looked up again only when TMPDIR has changed.
QString SystemTempDir() {
  static std::mutex lock;
  static QByteArray env;
  static QString dir;
  const QByteArray now = qgetenv("TMPDIR");
  std::lock_guard<std::mutex> guard(lock);
  if (dir.isEmpty() || now != env) {
    dir = GetTempDir();
    env = now;
  }
  return dir;
}

}  // namespace

// ================================================================ TCopyStreamThread

TCopyStreamThread::TCopyStreamThread(QIODevice *ASource, QIODevice *ADest, qint64 ALength,
                                     bool ASpeedLimit, int ABufSize, QThread::Priority APriority)
    : TWorkerThread(APriority),
      sSource(ASource),
      sDest(ADest),
      FLength(ALength),
      FSpeedLimit(ASpeedLimit),
      FBuffer(size_t(ABufSize > 0 ? ABufSize : DefaultBufSize)) {}

TCopyStreamThread::TCopyStreamThread(const TFileData &ASource, QIODevice *ADest, qint64 ALength,
                                     bool ASpeedLimit, int ABufSize, QThread::Priority APriority)
    : TCopyStreamThread(nullptr, ADest, ALength, ASpeedLimit, ABufSize, APriority) {
  FIStreamSource = true;
  iSource = ASource.StreamData.FileStream;
  FStreamReader = OpenStreamSource(iSource);
  sSource = FStreamReader.get();
}

void TCopyStreamThread::DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
  if (OnProgress) OnProgress(AAction, ACount, ASpeedLimit);
  emit Progress(AAction, ACount, ASpeedLimit);
}

TCopyStreamThread::~TCopyStreamThread() {
  SetPaused(false);
  WaitFor();
}

int TCopyStreamThread::CopyBlocks() {
  while (FLength > 0) {
    FPause.Wait();
    const qint64 n = std::min<qint64>(qint64(FBuffer.size()), FLength);
    qint64 got = 0;
    try {
      got = ReadFull(sSource, FBuffer.data(), n);
    } catch (const std::exception &e) {
      const quint32 err = FIStreamSource ? StreamError(sSource) : 0;
      FSysErrMsg = err ? SysErrorText(err) : MessageOf(e);
      return errReadFile;
    }
    if (got < n) {
      FSysErrMsg = SysErrorText(StreamError(sSource));
      return errReadFile;
    }
    FTotal += got;
    PostProgress(acCopy, FTotal, FSpeedLimit);
    try {
      WriteBuffer(sDest, FBuffer.data(), got);
    } catch (const EWriteFileStreamError &e) {
      FSysErrMsg = e.Message();
      return e.ErrorCode() == WinError::DiskFull ? errDiskFull : errWriteFile;
    } catch (const std::exception &e) {
      FSysErrMsg = MessageOf(e);
      return errWriteFile;
    }
    FLength -= got;
  }
  return 0;
}

void TCopyStreamThread::run() {
  int result = errWriteFile;
  try {
    result = CopyBlocks();
  } catch (const std::exception &e) {
    FSysErrMsg = MessageOf(e);
  } catch (...) {
  }
  FBuffer.reset();
  // The device may end a transfer that still runs: nothing more is read.
  if (FIStreamSource && iSource) iSource->Commit(0);
  FPause.Wait();
  if (result != 0) FError = result | feCopy;
  FDone.store(true, std::memory_order_release);
}

// ================================================================ TCopyThread

namespace {

// Where the name of Path in its folder starts: after the last "/", known
// from the size of Leaf where the path ends in "/" + Leaf (Leaf not empty).
qsizetype LeafStart(const QString &Path, const QString &Leaf) {
  return Leaf.isEmpty() ? Path.lastIndexOf(u'/') + 1 : Path.size() - Leaf.size();
}

// The name of Path in its folder (Leaf where the path ends in "/" + Leaf).
QString LeafOf(const QString &Path, const QString &Leaf) {
  return Leaf.isEmpty() ? Path.mid(Path.lastIndexOf(u'/') + 1) : Leaf;
}

// Name when Path ends in "/" + Name (a name with no "/"); empty else.
QString LeafIfEnds(const QString &Path, const QString &Name) {
  const qsizetype at = Path.size() - Name.size();
  if (at < 1 || Path[at - 1] != u'/' ||
      std::memcmp(Path.constData() + at, Name.constData(), size_t(Name.size()) * sizeof(QChar)) !=
          0)
    return QString();
  return Name;
}

}  // namespace

TCopyThread::TCopyThread(const QString &ASourceName, const QString &ADestName, int ABufSize,
                         QThread::Priority APriority)
    : TWorkerThread(APriority),
      FSourceName(ASourceName),
      FDestName(ADestName),
      SourceNameXL(MakeXlPath(ASourceName)),
      DestNameXL(MakeXlPath(ADestName)),
      FBuffer(size_t(ABufSize > 0 ? ABufSize : DefaultBufSize)),
      FBufSize(quint32(FBuffer.size())) {}

TCopyThread::TCopyThread(const TFileData &ASource, const QString &ADestName,
                         QThread::Priority APriority)
    : TWorkerThread(APriority),
      FSourceName(ASource.FullPath),
      FDestName(ADestName),
      SourceNameXL(ASource.FullPath),
      DestNameXL(MakeXlPath(ADestName)),
      SourceFileData(ASource),
      FIStreamSource(true),
      iSource(ASource.StreamData.FileStream),
      FBuffer(size_t(ASource.StreamData.BufferSize > 0 ? ASource.StreamData.BufferSize
                                                       : DefaultBufSize)),
      FBufSize(quint32(FBuffer.size())) {}

TCopyThread::~TCopyThread() {
  // The worker detaches the encryption object itself when it ends: the
  // object may already serve the next thread.
  StopAndWait();
  CloseSource();
}

void TCopyThread::CloseSource() {
  if (FSourceFd >= 0) ::close(FSourceFd);
  FSourceFd = -1;
}

void TCopyThread::StopAndWait() {
  if (!Started() || Ended()) return;
  CancelThread();
  WaitFor();
}

QString TCopyThread::ResolveTempDir(const QString &Value) {
  if (!Value.isEmpty() && QFileInfo(Value).isDir())
    return Value.endsWith(QLatin1Char('/')) ? Value : Value + QLatin1Char('/');
  return SystemTempDir();
}

QString TCopyThread::TempDir() const { return fTmpDir.isEmpty() ? SystemTempDir() : fTmpDir; }

void TCopyThread::SetTempDir(const QString &Value) {
  // The system's folder, asked for while it is the one in force: a folder
  // that is not there would fall back to it, one that is there is it.
  if (Value == TempDir() && Value == SystemTempDir()) return;
  fTmpDir = ResolveTempDir(Value);
}

void TCopyThread::SetOnProgress(TFileProgressEvent Value) { FOnProgress = std::move(Value); }

void TCopyThread::SetNewFileFolder(DirectoryHandle &&Folder) {
  SetNewFileFolder(std::make_shared<const DirectoryHandle>(std::move(Folder)));
}

void TCopyThread::SetNewFileFolder(std::shared_ptr<const DirectoryHandle> Folder, bool NoDefaultAcl,
                                   bool FolderNew, std::optional<bool> Local) {
  const qsizetype slash = LeafStart(DestNameXL, FDestLeaf) - 1;
  if (!Folder || !Folder->IsOpen() || slash <= 0 ||
      QStringView(DestNameXL).left(slash) != Folder->Path())
    return;
  FNewFileFolder = std::move(Folder);
  FNewFileFolderNoDefaultAcl = NoDefaultAcl;
  FNewFileFolderNew = FolderNew;
  FNewFileFolderLocal = Local;
}

void TCopyThread::SetLeafName(const QString &Name) {
  FSourceLeaf.clear();
  FDestLeaf.clear();
  if (Name.isEmpty() || Name.contains(u'/')) return;
  if (!FIStreamSource) FSourceLeaf = LeafIfEnds(SourceNameXL, Name);
  FDestLeaf = LeafIfEnds(DestNameXL, Name);
}

void TCopyThread::SetSourceFolder(std::shared_ptr<const DirectoryHandle> Folder) {
  const qsizetype slash = LeafStart(SourceNameXL, FSourceLeaf) - 1;
  if (!Folder || !Folder->IsOpen() || slash <= 0 ||
      QStringView(SourceNameXL).left(slash) != Folder->Path())
    return;
  FSourceFolder = std::move(Folder);
}

void TCopyThread::CancelThread() {
  FUserBreak.store(true);
  SetPaused(false);
}

void TCopyThread::DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
  if (FOnProgress) FOnProgress(AAction, ACount, ASpeedLimit);
  emit Progress(AAction, ACount, ASpeedLimit);
}

void TCopyThread::DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
  FAction = AAction;
  FCount = ACount;
  FEnableSpLimit = ASpeedLimit;
  PostProgress(AAction, ACount, ASpeedLimit);
}

void TCopyThread::run() {
  if (FCrypting) {
    FCrypting->OnProgress = [this](TFileAction a, qint64 c, bool s) { DoProgress(a, c, s); };
    FCrypting->SetEvent(RanInline() ? nullptr : FPause.Event());
  }
  try {
    Execute();
  } catch (const std::exception &e) {
    FSysErrMsg = MessageOf(e);
  } catch (...) {
  }
  // Whatever went wrong, the owner waits for Done.
  if (!Done()) {
    try {
      FinishThread(FileError(errWriteFile));
    } catch (...) {
      FError = FileError(errWriteFile) | FErrFlag;
      FDone.store(true, std::memory_order_release);
    }
  }
  if (FCrypting) {
    FCrypting->OnProgress = nullptr;
    FCrypting->SetEvent(nullptr);
  }
}

void TCopyThread::Execute() {
  int result;
  if (FShellCopy.Contains(scmCopy))
    result = ShellCopyFile();
  else
    result = DoCopyFile();
  if (result == 0 && FVerify) result = VerifyCopy();
  FinishThread(result);
}

void TCopyThread::FinishThread(int Code) {
  WaitIfPaused();
  ReleaseStreams();
  if (FPendingDest) {
    // The destination takes its final name only when everything succeeded.
    if (Code == 0) {
      // A file of our own that replaces nothing gets what the copy keeps of
      // the source through its descriptor before it takes its name; the
      // result counts once the name is there, as if the steps came after.
      FileStat created;
      // So does a destination in a held folder, which takes over the mode of
      // the file it replaces first and gets its attributes through the
      // descriptor too: after the commit its name could lead elsewhere.
      const bool early =
          FPostCopy.Pending && !FPostCopy.Summary && (FDestHeld || !FPendingDest->Existed());
      int earlyCode = 0;
      // Whether Created holds the status of the file as the steps left it.
      bool createdKnown = false;
      if (early && FDestHeld && SetSysError(FPendingDest->ApplyFinalMode()))
        earlyCode = FileWarning(errPermissions);
      if (early && earlyCode == 0) earlyCode = ApplyPostCopyToNewFile(created, createdKnown);
      if (early && createdKnown && FDestHeld && FCopyAttr) {
        const quint32 attr = DestAttr();
        // The status of the file as the steps before left it (its mode, and
        // with an archive-state store its time, read after the times were
        // set): no second look at it.
        const quint32 err =
            WriteCreatedFileAttributesFd(DestNameXL, FPendingDest->Fd(), created, attr);
        if (err && earlyCode == 0 && SetSysError(err)) earlyCode = FileWarning(errAttributes);
      }
      // The link or rename and the final mode move the change time with
      // which the archive record of a copy written through its descriptor
      // was taken: a copy whose bit is cleared (by the run, or as its
      // source's) is recorded again once it has its name, through a
      // descriptor kept for that (the commit closes the file's own).
      const bool recordAgain = early && FDestHeld && earlyCode == 0 && FCopyAttr &&
                               !(DestAttr() & faArchive) && GetArchiveStateStore();
      const int recordFd = recordAgain ? ::fcntl(FPendingDest->Fd(), F_DUPFD_CLOEXEC, 0) : -1;
      const auto closeRecordFd = qScopeGuard([recordFd] {
        if (recordFd >= 0) ::close(recordFd);
      });
      // Data the file system could not place yet fails here on a full disk.
      if (const uint32_t err = FPendingDest->Commit(FPendingSync)) {
        SetSysError(err);
        Code = err == WinError::DiskFull ? FileError(errDiskFull) : FileError(errRenameTemporary);
      } else {
        FDestCreated = true;  // a new file under the final name
        if (recordAgain &&
            SetSysError(recordFd < 0 ? LastWinError()
                                     : WriteFileAttributesFd(DestNameXL, recordFd, DestAttr())))
          earlyCode = FileWarning(errAttributes);
        if (early) {
          FPostCopy.Pending = false;
          Code = earlyCode;
          if (!FDestHeld && createdKnown) {
            // The message of the first failure stays.
            const quint32 kept = FSysError;
            const int attrCode = ApplyNewFileAttributes(created);
            if (Code == 0)
              Code = attrCode;
            else
              FSysError = kept;
          }
        }
      }
    }
    FPendingDest.reset();  // removes the temporary file when not committed
    if (Code != 0) FPostCopy.Pending = false;
  }
  CloseSource();
  if (Code == 0 && FPostCopy.Pending) Code = ApplyPostCopy();
  RenameOverOldFile(Code);
  FRatio = FCompress && UTotal > 0 ? int(qRound64(double(CTotal) * 1000.0 / double(UTotal))) : 1000;
  if (FSysError != 0) FSysErrMsg = SysErrorText(FSysError);
  if (Code != 0) FError = Code | FErrFlag;
  FDone.store(true, std::memory_order_release);
}

void TCopyThread::RenameOverOldFile(int Code) {
  // Only a complete copy (one that merely warned counts: the caller keeps
  // it too), and none the caller has stopped meanwhile.
  const bool complete =
      Code == 0 || ((Code & feSeverityMask) == feWarning && (Code & feNumberMask) != errDiskFull);
  if (FRenameOver.isEmpty() || !FDestCreated || !complete || GetUserBreak()) return;
  const auto nameOf = [this](const QString &Path) {
    return EncodeFileName(FRenameFolder ? Path.mid(Path.lastIndexOf(u'/') + 1) : Path);
  };
  const int dirFd = FRenameFolder ? FRenameFolder->Fd() : AT_FDCWD;
  FRenamedOver = ::renameat(dirFd, nameOf(DestNameXL).constData(), dirFd,
                            nameOf(FRenameOver).constData()) == 0;
}

bool TCopyThread::SetSysError(quint32 Code) {
  if (Code == 0) return false;
  FSysError = (Code & 0x07FF0000) == 0 ? (0x70000 | Code) : Code;
  return true;
}

int TCopyThread::ExceptionError(const std::exception &E, int Code) {
  FSysErrMsg = MessageOf(E);
  return Code;
}

int TCopyThread::WriteError(const std::exception &E) {
  FSysErrMsg = MessageOf(E);
  if (auto *w = dynamic_cast<const EWriteFileStreamError *>(&E))
    return w->ErrorCode() == WinError::DiskFull ? FileError(errDiskFull) : FileError(errWriteFile);
  // A device that took fewer bytes than it was given is full.
  if (dynamic_cast<const EWriteError *>(&E)) return FileError(errDiskFull);
  return FileError(errWriteFile);
}

// ---- Opening and closing ---------------------------------------------------------

bool TCopyThread::ReadSourceData(bool AttrLater) {
  // One look at the entry itself: what a directory search of its name would
  // give, without the search's look at the folder and its local-time stamp.
  SourceFileData.Reset();
  SourceFileData.FileName = LeafOf(SourceNameXL, FSourceLeaf);
  FSourceStatValid = false;
  FileStat &st = FSourceStat;
  const bool listed = std::exchange(FSourceListed, false);
  const bool taken = std::exchange(FSourceStatTaken, false) || listed;
  if (SourceNameXL.isEmpty() || SourceFileData.FileName.isEmpty() ||
      (!taken && StatPath(SourceNameXL, false, st) != 0) || st.IsSpecial())
    return false;
  // A link's own stat is not that of the data read.
  FSourceStatValid = !st.IsLink();
  // A plain file has neither of the attributes this function looks at; the
  // word the caller listed needs no look at all, unless the streams are
  // listed anyway.
  FSourceAttrPending = AttrLater && st.IsRegular() && (!listed || FCopyAltStreams);
  FSourceAttrListed = listed;
  SourceFileData.FileAttr = listed               ? FListedAttr
                            : FSourceAttrPending ? 0
                                                 : AttributesFromStat(SourceNameXL, st, false);
  SourceFileData.FileSize = st.IsRegular() ? qint64(st.Size) : 0;
  SourceFileData.TimeStamps.Valid = true;
  SourceFileData.TimeStamps.CreationTime = st.CreationTime;
  SourceFileData.TimeStamps.LastAccessTime = st.LastAccessTime;
  SourceFileData.TimeStamps.LastWriteTime = st.LastWriteTime;
  if (SourceFileData.FileAttr & faReparsePoint) {
    // Reading a link reads its target: size, times and attributes must be
    // those of the data copied, or the copy would come out empty.
    Win32FileAttributeData target;
    if (GetFileAttrData(SourceNameXL, target, true) != 0) return false;
    SourceFileData.FileSize = AttrDataFileSize(target);
    SourceFileData.FileAttr = target.dwFileAttributes;
    SourceFileData.TimeStamps.Valid = true;
    SourceFileData.TimeStamps.CreationTime = target.ftCreationTime;
    SourceFileData.TimeStamps.LastAccessTime = target.ftLastAccessTime;
    SourceFileData.TimeStamps.LastWriteTime = target.ftLastWriteTime;
  }
  return !(SourceFileData.FileAttr & faDirectory);
}

bool OnLocalFolderOf(const QString &Path) {
  // The last two folders asked about: a compare asks for the folders of
  // both its files in turn.
  thread_local QString last[2];
  thread_local bool local[2] = {false, false};
  thread_local int older = 0;
  const qsizetype slash = Path.lastIndexOf(u'/');
  const QStringView folder =
      slash < 0 ? QStringView(u".") : QStringView(Path).left(qMax<qsizetype>(1, slash));
  for (int i = 0; i < 2; ++i)
    if (!last[i].isNull() && folder == last[i]) return local[i];
  const int slot = older;
  older = 1 - older;
  last[slot] = folder.toString();
  local[slot] = OnLocalFileSystem(last[slot]);
  return local[slot];
}

namespace {

// Whether the file Path on the device Device lies on a local file system;
// the answer for the last device is kept per thread.
bool LocalDevice(quint64 Device, const QString &Path) {
  thread_local quint64 last = ~quint64(0);
  thread_local bool local = false;
  if (Device != last) {
    local = OnLocalFileSystem(Path);
    last = Device;
  }
  return local;
}

}  // namespace

void TCopyThread::SetListedSource(const FileStat &Status, quint32 Attr) {
  if (!Status.IsRegular()) return;
  FSourceStat = Status;
  FSourceListed = true;
  FListedAttr = Attr;
  FListedSourceSize = qint64(Status.Size);
}

bool TCopyThread::SmallSourceFile(qint64 Block) {
  // A device's stream is no local file: its waits are the device's. Work
  // held by a pause before it starts waits on a worker, where the owner can
  // lift the pause.
  if (FIStreamSource || FShellCopy.Contains(scmCopy) || SourceNameXL.isEmpty() || Paused())
    return false;
  FSourceStatTaken = false;
  // A source listed with its status is judged by its device, as a looked-up one.
  if (FListedSourceSize >= 0)
    return FListedSourceSize <= Block &&
           (FSourceListed ? LocalDevice(FSourceStat.Device, SourceNameXL)
                          : OnLocalFolderOf(SourceNameXL)) &&
           DestOnLocalFolder();
  if (StatPath(SourceNameXL, false, FSourceStat) != 0) return true;
  FSourceStatTaken = true;
  // Only where no call can wait without end on a server: the run's
  // time-out could not leave such a copy behind on the owner's thread.
  return FSourceStat.IsRegular() && qint64(FSourceStat.Size) <= Block &&
         LocalDevice(FSourceStat.Device, SourceNameXL) && DestOnLocalFolder();
}

bool TCopyThread::DestOnLocalFolder() const {
  return FNewFileFolderLocal ? *FNewFileFolderLocal : OnLocalFolderOf(DestNameXL);
}

void TCopyThread::ReadSourceAttributes(int Fd) {
  if (!FSourceAttrPending) return;
  FSourceAttrPending = false;
  // When the streams are copied, their listing tells whether the attribute
  // xattr is there at all: most files have none, and need no look for it.
  bool mayHaveXattr = true;
  if (FCopyAltStreams) {
    // (A file system without xattrs lists none.)
    bool accessAcl = true;
    const uint32_t err = ListUserXattrsFd(Fd, FSourceXattrNames, &accessAcl);
    FSourceXattrsListed = err == 0 || err == WinError::NotSupported;
    FSourceHasNoAcl = err == 0 && !accessAcl;
    mayHaveXattr = !FSourceXattrsListed || FSourceXattrNames.contains(AttribXattrName);
  }
  // The listed word's archive bit is of this same status: the store is not
  // asked again; nor where the caller knows the bit.
  SourceFileData.FileAttr = AttributesFromStatFd(
      SourceNameXL, FSourceStat, mayHaveXattr ? Fd : -1,
      FSourceAttrListed ? std::optional<bool>(FListedAttr & faArchive) : FKnownSourceArchive);
}

TFileTimestamps TCopyThread::RestoredTimestamps(quint32 UnixTime) const {
  TFileTimestamps ts = SourceFileData.TimeStamps;
  if (UnixTime != 0 && FileTimeToUnixTime(ts.LastWriteTime) != qint64(UnixTime))
    ts.LastWriteTime = UnixTimeToFileTime(UnixTime);
  return ts;
}

int TCopyThread::OpenStreams() {
  if (FIStreamSource) {
    // A device file is neither looked up nor opened: its size is the one
    // the device reported, and a file that has gone shows as a read error.
    sSource = OpenStreamSource(iSource);
    const int result = CreateDestStream();
    if (result != 0) ReleaseStreams();
    return result;
  }
  if (!ReadSourceData()) return FileError(errFileNotFound);
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  try {
    sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errOpenFile));
  }
  const int result = CreateDestStream();
  if (result != 0) ReleaseStreams();
  return result;
}

int TCopyThread::PrepareDestReplace() {
  FileStat st;
  if (FOverwrite && StatPath(DestNameXL, false, st) == 0 && !st.IsLink()) {
    // Makes a read-only copy writable, as Windows must before replacing it.
    // A link in its place is replaced itself: what it points to stays as it is.
    if (SetSysError(quint32(FileSetAttrXL(DestNameXL, faArchive, false))))
      return FileError(errAttributes);
  }
  return 0;
}

TDestFolderCache::TDestFolderCache() = default;
TDestFolderCache::~TDestFolderCache() = default;

uint32_t TDestFolderCache::Open(const QString &Target, const QString &Relative,
                                DirectoryHandle &Dir, bool *NoDefaultAcl, QStringList *Made) {
  const std::lock_guard<std::mutex> lock(FLock);
  size_t kept = 0;
  const uint32_t err = FChain.Open(Target, Relative.split(QLatin1Char('/'), Qt::SkipEmptyParts),
                                   true, Made, nullptr, &kept);
  // What is known of the folders still held stays; the others are asked anew.
  FNoDefaultAcl.resize(kept);
  FNoDefaultAcl.resize(FChain.Depth(), -1);
  if (err) return err;
  if (NoDefaultAcl) {
    signed char &known = FNoDefaultAcl.back();
    if (known < 0) known = HasNoDefaultAcl(FChain.Last()->Fd()) ? 1 : 0;
    *NoDefaultAcl = known == 1;
  }
  return FChain.Last()->Duplicate(Dir);
}

bool SplitDestBelowTarget(const QString &Target, const QString &Dest, TDestBelowTarget &Out) {
  Out.Target = MakeXlPath(Target);
  while (Out.Target.size() > 1 && Out.Target.endsWith(QLatin1Char('/'))) Out.Target.chop(1);
  if (Out.Target.isEmpty()) return false;
  const QString prefix =
      Out.Target.endsWith(QLatin1Char('/')) ? Out.Target : Out.Target + QLatin1Char('/');
  const QString dest = MakeXlPath(Dest);
  if (!dest.startsWith(prefix) || dest.size() == prefix.size()) return false;
  const QString relative = dest.mid(prefix.size());
  const QStringList parts = relative.split(QLatin1Char('/'));
  if (std::any_of(parts.begin(), parts.end(), [](const QString &p) {
        return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
      }))
    return false;
  const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
  Out.Folder = slash < 0 ? QString() : relative.left(slash);
  Out.Name = relative.mid(slash + 1);
  return true;
}

int TCopyThread::OpenDestFolder(DirectoryHandle &Dir, QString &Name) {
  // The part of the destination below the target, as plain folder names.
  const auto outside = [this] {
    FSysErrMsg = SafeFormat(_("\"%s\" would be written outside the target folder \"%s\""),
                            {FDestName, FTargetDir});
    return FileError(errExtract);
  };
  TDestBelowTarget split;
  if (!SplitDestBelowTarget(FTargetDir, DestNameXL, split)) return outside();
  Name = split.Name;
  if (FGivenDestFolder.IsOpen()) {
    Dir = std::move(FGivenDestFolder);
    FDestFolderNoDefaultAcl = FGivenNoDefaultAcl;
    FDestInNewFolder = FGivenFolderNew;
    FDestHeld = true;
    return 0;
  }
  const QString &target = split.Target;
  const QString &folder = split.Folder;
  FDestFolderNoDefaultAcl = false;
  if (const quint32 err = FDestFolders
                              ? FDestFolders->Open(target, folder, Dir, &FDestFolderNoDefaultAcl)
                              : DirectoryHandle::OpenBeneath(target, folder, true, Dir)) {
    if (err == WinError::CantResolveFilename) return outside();
    SetSysError(err);
    return FileError(errCreateDirectory);
  }
  FDestHeld = true;
  return 0;
}

int TCopyThread::PrepareDest(DirectoryHandle &Dir, QString &Name) {
  return FTargetDir.isEmpty() ? PrepareDestReplace() : OpenDestFolder(Dir, Name);
}

int TCopyThread::CreateDestStream() {
  DirectoryHandle dir;
  QString name;
  if (const int r = PrepareDest(dir, name)) return r;
  try {
    auto dest = FDestHeld
                    ? std::make_unique<TWriteFileStream>(std::move(dir), name, HeldOverwrite(),
                                                         HeldDestWriteMode())
                    : std::make_unique<TWriteFileStream>(DestNameXL, FOverwrite, DestWriteMode());
    FPendingDest = dest->PendingFile();
    FPendingSync = dest->SyncOnCommit();
    sDest = std::move(dest);
    KeepSourceMode();
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errCreateFile));
  }
  return 0;
}

void TCopyThread::ReleaseStreams() {
  // Nothing more is read of a stream source: the device may end a transfer
  // that still runs (a file longer than it said).
  if (FIStreamSource && sSource && iSource) iSource->Commit(0);
  try {
    sSource.reset();
  } catch (...) {
  }
  try {
    sDest.reset();
  } catch (...) {
  }
}

void TCopyThread::KeepSourceMode() {
  if (!FKeepSourceMode || FCopyAcl || !FPendingDest || FIStreamSource) return;
  FileStat st = FSourceStat;
  if (!FSourceStatValid && StatPath(SourceNameXL, true, st) != 0) return;
  // Never wider than the source; its owner (who runs the backup) keeps
  // reading and replacing it (a read-only source makes it read-only through
  // its attributes).
  FPendingDest->SetFinalMode((st.Mode & 0777) | S_IRUSR | S_IWUSR);
}

QString TCopyThread::WrittenName() const {
  return FPendingDest ? FPendingDest->ReadablePath() : DestNameXL;
}

// ---- After the copy ----------------------------------------------------------------

int TCopyThread::FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl,
                            const TFileTimestamps &TimeStamps, quint16 Attr) {
  int result = 0;
  if (FVerify) {
    if (auto *dest = dynamic_cast<TWriteFileStream *>(sDest.get())) {
      const quint32 err = dest->FlushFileBuffers(FWriteMode & wmWriteThrough);
      if (SetSysError(err))
        result = err == WinError::DiskFull ? FileError(errDiskFull) : FileError(errWriteFile);
    }
  }
  ReleaseStreams();
  if (result != 0) return result;
  FPostCopy = TPostCopy{true, ACopySummary, ACopyAltStreams, ACopyAcl, TimeStamps, Attr};
  // A destination that still waits for its name gets these steps once it
  // has it (FinishThread).
  if (FPendingDest) return 0;
  return ApplyPostCopy();
}

int TCopyThread::FinishCopyFromSource(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl) {
  // A device file has no summary, streams or permissions to copy.
  if (FIStreamSource) ACopySummary = ACopyAltStreams = ACopyAcl = false;
  return FinishCopy(ACopySummary, ACopyAltStreams, ACopyAcl, SourceFileData.TimeStamps,
                    quint16(SourceFileData.FileAttr));
}

int TCopyThread::ApplyPostCopy() {
  const TPostCopy p = FPostCopy;
  FPostCopy.Pending = false;
  if (p.AltStreams && SetSysError(CopyUserXattrs(SourceNameXL, DestNameXL, {}, FDestCreated)))
    return FileWarning(errAltStreams);
  if (p.Summary) {
    if (const int r = CopySummary()) return r;
  }
  if (p.Acl &&
      SetSysError(FSourceStatValid ? ::CopyPermissions(SourceNameXL, FSourceStat, DestNameXL)
                                   : quint32(CopyFilePermissionsXL(SourceNameXL, DestNameXL))))
    return FileWarning(errPermissions);
  if (FCopyTimeStamp && SetSysError(quint32(SetFileTimestampsXL(DestNameXL, p.TimeStamps,
                                                                FCheckTime, FCopyCrTm, true))))
    return FileWarning(errTimestamp);
  if (FCopyAttr) {
    const int current = FileGetAttrXL(DestNameXL, true);
    quint32 attr = p.Attr;
    if (FResetArchive) attr &= ~quint32(faArchive);
    if (current == -1 || (quint32(current) & 0xFFFF) != (attr & 0xFFFF)) {
      if (SetSysError(quint32(FileSetAttrXL(DestNameXL, int(attr), true))))
        return FileWarning(errAttributes);
    }
  }
  return 0;
}

int TCopyThread::ApplyPostCopyToNewFile(FileStat &Created, bool &CreatedKnown) {
  // The steps of ApplyPostCopy (without the summary); the status of the
  // file is read from its descriptor, once. A step that fails leaves the
  // others to do (a copy without its times would be taken again by every
  // run): the result is the first failure.
  const TPostCopy &p = FPostCopy;
  const int fd = FPendingDest->Fd();
  int first = 0;
  const auto failed = [&](quint32 Err, int Warning) {
    if (Err == 0) return false;
    if (first == 0) {
      SetSysError(Err);
      first = FileWarning(Warning);
    }
    return true;
  };
  if (p.AltStreams)
    failed(CopyUserXattrsToNewFile(SourceNameXL, FSourceFd, fd,
                                   FSourceXattrsListed ? &FSourceXattrNames : nullptr),
           errAltStreams);
  const auto setTimes = [&] {
    return FCopyTimeStamp &&
           failed(quint32(SetFileTimestampsFd(fd, p.TimeStamps, FCheckTime, FCopyCrTm)),
                  errTimestamp);
  };
  if (!p.Acl && !FCopyAttr) {
    setTimes();
    return first;
  }
  // Without the status nothing more can be judged.
  if (const quint32 err = StatFd(fd, Created)) {
    if (first == 0) SetSysError(err);
    return first ? first : p.Acl ? FileWarning(errPermissions) : FileWarning(errAttributes);
  }
  CreatedKnown = true;
  if (p.Acl) {
    FileStat source = FSourceStat;
    const quint32 err = FSourceStatValid ? 0 : StatPath(SourceNameXL, true, source);
    if (!failed(err, errPermissions))
      failed(CopyPermissionsToFile(
                 SourceNameXL, FSourceFd, source, fd, DestNameXL, Created,
                 (FSourceHasNoAcl && FSourceFd >= 0 ? aclSourceHasNone : aclUnknown) |
                     (FDestFolderNoDefaultAcl ? aclDestHasNone : aclUnknown)),
             errPermissions);
  }
  // Only the archive-state store compares the last-write time, in the
  // record taken when the copy's archive bit is cleared: it must be the one
  // the file system keeps. (A copy whose bit stays set needs no record.)
  if (!setTimes() && FCopyTimeStamp && FCopyAttr && !(DestAttr() & faArchive) &&
      GetArchiveStateStore())
    if (const quint32 err = StatFd(fd, Created)) {
      CreatedKnown = false;
      if (first == 0) SetSysError(err);
      return first ? first : FileWarning(errAttributes);
    }
  return first;
}

quint32 TCopyThread::DestAttr() const {
  quint32 attr = FPostCopy.Attr;
  if (FResetArchive) attr &= ~quint32(faArchive);
  return attr;
}

int TCopyThread::ApplyNewFileAttributes(const FileStat &Created) {
  if (!FCopyAttr) return 0;
  const quint32 attr = DestAttr();
  const quint32 current = NewFileAttributes(DestNameXL, Created);
  if ((current & 0xFFFF) != (attr & 0xFFFF) &&
      SetSysError(WriteNewFileAttributes(DestNameXL, Created, attr)))
    return FileWarning(errAttributes);
  return 0;
}

int TCopyThread::CopySummary() {
  if (SetSysError(quint32(CopyFileSummary(FSourceName, DestNameXL))))
    return FileWarning(errSummary);
  return 0;
}

// ---- Block loops --------------------------------------------------------------------

int TCopyThread::ReadBlock(QIODevice *Source, char *Buffer, qint64 Count, qint64 &Got) {
  Got = 0;
  try {
    Got = ReadFull(Source, Buffer, Count);
  } catch (const std::exception &e) {
    const int result = ExceptionError(e, FileError(errReadFile));
    // A failed read of a device stream is told by its result.
    if (dynamic_cast<TIStreamDevice *>(Source)) SetSysError(StreamError(Source));
    return result;
  }
  return 0;
}

int TCopyThread::SourceCountError() {
  if (FIStreamSource && FSysError == 0)
    SetSysError(UTotal < SourceSize() ? WinError::HandleEof : WinError::InvalidData);
  return FileError(errReadFile);
}

int TCopyThread::CopyStream(QIODevice *Source, QIODevice *Dest, qint64 Length, bool SpeedLimit) {
  char *buffer = FBuffer.data();
  do {
    WaitIfPaused();
    const qint64 n = std::min<qint64>(FBufSize, Length);
    qint64 got = 0;
    if (const int r = ReadBlock(Source, buffer, n, got)) return r;
    if (got < n) {
      SetSysError(StreamError(Source));
      // A device file that ends before its reported size.
      if (Source == sSource.get()) return SourceCountError();
      return FileError(errReadFile);
    }
    UTotal += got;
    DoProgress(Dest ? acCopy : acPrepare, UTotal, SpeedLimit);
    FCrc = UpdateCrc32(FCrc, buffer, got);
    if (Dest) {
      try {
        WriteBuffer(Dest, buffer, got);
      } catch (const std::exception &e) {
        return WriteError(e);
      }
    }
    if (GetUserBreak()) return feUserBreak;
    Length -= got;
  } while (Length > 0);
  CTotal = UTotal;
  return 0;
}

int TCopyThread::CompareStreams(QIODevice *Stream1, QIODevice *Stream2, bool SpeedLimit) {
  const qint64 size = Stream1->size();
  DoProgress(acVerify, -size, SpeedLimit);
  if (size != Stream2->size()) return FileError(errSizeMismatch);
  try {
    SeekStream(Stream1, 0);
    SeekStream(Stream2, 0);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  TBlockBuffer other(FBufSize);
  qint64 remaining = size;
  qint64 done = 0;
  while (remaining > 0) {
    WaitIfPaused();
    const qint64 n = std::min<qint64>(FBufSize, remaining);
    try {
      if (ReadFull(Stream1, FBuffer.data(), n) != n) {
        SetSysError(StreamError(Stream1));
        return FileError(errReadFile);
      }
    } catch (const std::exception &e) {
      return ExceptionError(e, FileError(errReadFile));
    }
    done += n;
    DoProgress(acVerify, done, SpeedLimit);
    try {
      if (ReadFull(Stream2, other.data(), n) != n) {
        SetSysError(StreamError(Stream2));
        return SecondFileError(errReadFile);
      }
    } catch (const std::exception &e) {
      return ExceptionError(e, SecondFileError(errReadFile));
    }
    if (GetUserBreak()) return feUserBreak;
    if (memcmp(FBuffer.data(), other.data(), size_t(n)) != 0) return FileError(errDifferentContent);
    remaining -= n;
  }
  return 0;
}

TDeflateRoom TCopyThread::TakeDeflateRoom(qint64 Size) {
  return FDeflateRoom.Held() ? std::move(FDeflateRoom) : TDeflateRoom::Take(Size);
}

int TCopyThread::DeflateWholeSource(QIODevice *Source, qint64 Size, bool SpeedLimit,
                                    QByteArray &Out) {
  // One byte more than the size tells a source that grew.
  QByteArray whole(Size + 1, Qt::Uninitialized);
  qint64 total = 0, got = 0, n = 0;
  do {
    WaitIfPaused();
    n = qMin<qint64>(FBufSize, whole.size() - total);
    if (const int r = ReadBlock(Source, whole.data() + total, n, got)) return r;
    UTotal += got;
    DoProgress(acCompress, UTotal, SpeedLimit);
    FCrc = UpdateCrc32(FCrc, whole.constData() + total, got);
    total += got;
    if (GetUserBreak()) return feUserBreak;
  } while (got == n && total < whole.size());
  if (total > Size) return SourceCountError();
  if (!DeflateWhole(whole.constData(), total, FCompLevel, Out)) {
    FSysErrMsg = ZLibErrorText(Z_MEM_ERROR);
    return FileError(errWriteFile);
  }
  // A cancel during the deflate ends the work here.
  return GetUserBreak() ? feUserBreak : 0;
}

int TCopyThread::CompressStream(QIODevice *Source, QIODevice *Dest, bool SpeedLimit) {
  const qint64 start = Dest->isSequential() ? 0 : Dest->pos();
  const qint64 size = Source->isSequential() ? -1 : Source->size() - Source->pos();
  const qint64 before = UTotal;
  const TDeflateRoom room = TakeDeflateRoom(size);
  if (room.Held()) {
    QByteArray out;
    if (const int r = DeflateWholeSource(Source, size, SpeedLimit, out)) return r;
    try {
      WriteBuffer(Dest, out.constData(), out.size());
    } catch (const std::exception &e) {
      return WriteError(e);
    }
  } else {
    try {
      TZCompressionStream zip(Dest, FCompLevel, -15);
      qint64 got = 0;
      do {
        WaitIfPaused();
        if (const int r = ReadBlock(Source, FBuffer.data(), FBufSize, got)) return r;
        UTotal += got;
        DoProgress(acCompress, UTotal, SpeedLimit);
        FCrc = UpdateCrc32(FCrc, FBuffer.data(), got);
        try {
          zip.Write(FBuffer.data(), got);
        } catch (const std::exception &e) {
          return WriteError(e);
        }
        if (GetUserBreak()) return feUserBreak;
      } while (got == qint64(FBufSize));
      // Writes what deflate still holds; a failure here is a failed copy.
      zip.Finish();
    } catch (const std::exception &e) {
      return WriteError(e);
    }
  }
  // Data went in and nothing came out: the destination took nothing.
  if (UTotal > before && !Dest->isSequential() && Dest->pos() <= start)
    return FileError(errDiskFull);
  return 0;
}

int TCopyThread::DecompressStream(QIODevice *Source, QIODevice *Dest, qint64 Length,
                                  bool SpeedLimit, qint64 Limit) {
  qint64 done = 0;
  try {
    // A length of 0 would mean "all of the source" to the stream.
    TZDecompressionStream unzip(Source, Length > 0 ? Length : 1, -15);
    qint64 got = 0;
    do {
      WaitIfPaused();
      try {
        got = Length > 0 ? unzip.Read(FBuffer.data(), FBufSize) : 0;
      } catch (const std::exception &e) {
        return ExceptionError(e, FileError(errReadFile));
      }
      if (Limit >= 0 && got > Limit - done) {
        FSysErrMsg = SafeFormat(_("The data inflates to more than the %s bytes it declares"),
                                {QString::number(Limit)});
        return FileError(errCorruptFile);
      }
      FCrc = UpdateCrc32(FCrc, FBuffer.data(), got);
      done += got;
      DoProgress(acUnCompress, done, SpeedLimit);
      if (Dest) {
        try {
          WriteBuffer(Dest, FBuffer.data(), got);
        } catch (const std::exception &e) {
          return WriteError(e);
        }
      }
      UTotal += got;
      if (GetUserBreak()) return feUserBreak;
    } while (got == qint64(FBufSize));
    // Compressed data that stops before its end is damaged.
    if (Length > 0 && !unzip.StreamEnded()) {
      FSysErrMsg = ZLibErrorText(Z_DATA_ERROR);
      return FileError(errReadFile);
    }
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  return 0;
}

int TCopyThread::GUnzipStream(QIODevice *Source, QIODevice *Dest, bool SpeedLimit, qint64 Limit) {
  return DecompressStream(Source, Dest, Source->size() - Source->pos() - 8, SpeedLimit, Limit);
}

// ---- Verification -------------------------------------------------------------------

int TCopyThread::OpenForVerify(const QString &FileName) {
  const quint32 pause = FMaxWait * 1000 / 25;
  QString message;
  for (int attempt = 0; attempt < 26; ++attempt) {
    try {
      sDest = std::make_unique<TExtFileStream>(FileName, fmOpenRead | fmShareDenyNone);
      return 0;
    } catch (const std::exception &e) {
      message = MessageOf(e);
    }
    if (attempt < 25) QThread::msleep(pause);
  }
  FSysErrMsg = message + QStringLiteral(" (") + QString::number(25 * pause) + QStringLiteral("ms)");
  return FileError(errVerifyOpen);
}

int TCopyThread::VerifyCopy() {
  if (const int r = OpenForVerify(WrittenName())) return r;
  int result = 0;
  DoProgress(acVerify, -UTotal, false);
  quint32 crc = 0;
  qint64 done = 0;
  qint64 got = 0;
  do {
    WaitIfPaused();
    try {
      got = ReadFull(sDest.get(), FBuffer.data(), FBufSize);
    } catch (const std::exception &e) {
      result = ExceptionError(e, FileError(errVerification));
      break;
    }
    crc = UpdateCrc32(crc, FBuffer.data(), got);
    done += got;
    DoProgress(acVerify, done, false);
    if (GetUserBreak()) {
      result = feUserBreak;
      break;
    }
  } while (got == qint64(FBufSize));
  if (result == 0 && crc != FCrc) result = FileError(errVerification);
  sDest.reset();
  return result;
}

// ---- Whole-file copies ----------------------------------------------------------------

int TCopyThread::ShellCopyFile() {
  // The file manager cannot read a device stream: it is copied as any file.
  if (FIStreamSource) return DoCopyFile();
  if (!ReadSourceData()) return FileError(errFileNotFound);
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  const bool quiet = FShellCopy.Contains(scmQuiet) || SourceSize() < 1048576;
  DoProgress(acCopy, -1, true);
  if (SetSysError(quint32(ShellItemCopyFile(0, FSourceName, FDestName, quiet))))
    return FileError(errWriteFile);
  if (FVerify) {
    UTotal = 0;
    FCrc = 0;
    try {
      sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception &e) {
      return ExceptionError(e, FileError(errVerification));
    }
    const qint64 size = sSource->size();
    DoProgress(acVerify, -size, true);
    int result = 0;
    try {
      result = CopyStream(sSource.get(), nullptr, size, true);
    } catch (const std::exception &e) {
      result = ExceptionError(e, FileError(errVerification));
    }
    sSource.reset();
    if (result == FileError(errReadFile)) result = FileError(errVerification);
    if (result != 0) return result;
  }
  if (FCopyTimeStamp && FCopyCrTm &&
      SetSysError(quint32(
          SetFileTimestampsXL(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, true))))
    return FileWarning(errTimestamp);
  return 0;
}

int TCopyThread::DoCopyFile() {
  // Without a verification nobody needs the CRC: the kernel copies, between
  // bare descriptors.
  if (!FVerify && !FIStreamSource) return CopyFileDirect();
  if (const int r = OpenStreams()) return r;
  const qint64 size = SourceSize();
  DoProgress(acCopy, -size, true);
  const int result = CopyStream(sSource.get(), sDest.get(), size, true);
  if (result == 0) return FinishCopyFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
  ReleaseStreams();
  return result;
}

int TCopyThread::CopyFileDirect() {
  // The steps of OpenStreams, with the same checks and results, on bare
  // descriptors: no stream objects to set up for a file of a few bytes.
  if (!ReadSourceData(true)) return FileError(errFileNotFound);
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  uint32_t err = 0;
  // In the folder the caller holds: no walk of the folder's path. Only
  // read while it is open: it needs no mark that holds others back.
  const int in = FSourceFolder ? OpenFileToReadAt(FSourceFolder->Fd(), SourceFileData.FileName, err)
                               : OpenFileShared(SourceNameXL, fmOpenRead | fmShareDenyNone, 0, err);
  if (in < 0) {
    return ExceptionError(
        EExtFileStreamError::CreateResFmt(
            _("Cannot open file \"%s\". %s"),
            {QFileInfo(SourceNameXL).absoluteFilePath(), SystemErrorMessage(err)}, err),
        FileError(errOpenFile));
  }
  // Held until the copy has its name: its xattrs and ACL are read through it.
  FSourceFd = in;
  ReadSourceAttributes(in);
  DirectoryHandle dir;
  QString name;
  if (const int r = PrepareDest(dir, name)) return r;
  // A new copy in the folder the caller holds: no walk of the folder's
  // path, neither to make it nor to name it.
  const bool inFolder = !FDestHeld && FNewFileFolder && FDestMissing && !FOverwrite;
  if (inFolder) {
    name = LeafOf(DestNameXL, FDestLeaf);
    FDestFolderNoDefaultAcl = FNewFileFolderNoDefaultAcl;
  }
  std::shared_ptr<AtomicFile> dest;
  try {
    // Read and written through its descriptor only: it needs no name before
    // it is complete.
    dest = FDestHeld ? TWriteFileStream::CreateFileIn(std::move(dir), name, HeldOverwrite(),
                                                      HeldDestWriteMode(), FPendingSync)
           : inFolder
               ? TWriteFileStream::CreateFileIn(
                     std::move(FNewFileFolder), name, false,
                     DestWriteMode() | (FNewFileFolderNew ? quint32(wmNewFolder) : 0), FPendingSync)
               : TWriteFileStream::CreateFile(DestNameXL, FOverwrite, DestWriteMode(), FPendingSync,
                                              true);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errCreateFile));
  }
  FPendingDest = dest;
  KeepSourceMode();
  const qint64 size = SourceSize();
  DoProgress(acCopy, -size, true);
  const int result = CopyDescriptors(in, dest->Fd(), size);
  if (result != 0) return result;
  return FinishCopyFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TCopyThread::CopyDescriptors(int In, int Out, qint64 Length) {
  loff_t inPos = 0;
  loff_t outPos = 0;
  bool kernel = true;
  while (Length > 0) {
    WaitIfPaused();
    ssize_t n = 0;
    if (kernel) {
      n = ::copy_file_range(In, &inPos, Out, &outPos, size_t(std::min(Length, KernelCopyChunk)), 0);
      if (n < 0) {
        const int e = errno;
        if (e == EINTR) continue;
        if (e == ENOSPC || e == EDQUOT) {
          SetSysError(WinError::DiskFull);
          return FileError(errDiskFull);
        }
        // File systems that cannot copy in the kernel, and errors whose side
        // only a plain read and write can tell: go on block by block.
        kernel = false;
        continue;
      }
      if (n == 0) return FileError(errReadFile);  // the source is shorter than it was
    } else {
      n = ::pread(In, FBuffer.data(), size_t(std::min<qint64>(FBufSize, Length)), inPos);
      if (n < 0) {
        if (errno == EINTR) continue;
        SetSysError(LastWinError());
        return FileError(errReadFile);
      }
      if (n == 0) return FileError(errReadFile);
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(Out, FBuffer.data() + done, size_t(n - done), outPos + done);
        if (w < 0 && errno == EINTR) continue;
        // As a write through a stream reports it (112 when the disk is full).
        if (w < 0) return WriteError(EWriteFileStreamError(LastWinError()));
        if (w == 0) return WriteError(EWriteFileStreamError(WinError::DiskFull));
        done += w;
      }
      inPos += n;
      outPos += n;
    }
    UTotal += n;
    Length -= n;
    DoProgress(acCopy, UTotal, true);
    if (GetUserBreak()) return feUserBreak;
  }
  CTotal = UTotal;
  return 0;
}

// ---- The ".enc" form ---------------------------------------------------------------------

int TCopyThread::CryptResult(TOpResult Result, int Failure) {
  if (Result == orOk) return 0;
  if (Result == orUserBreak) return feUserBreak;
  if (FCrypting) {
    if (!FCrypting->LastErrorMessage().isEmpty()) FSysErrMsg = FCrypting->LastErrorMessage();
    if (FCrypting->LastError() == WinError::DiskFull) return FileError(errDiskFull);
  }
  return Failure;
}

int TCopyThread::EncryptFile() {
  if (const int r = OpenStreams()) return r;
  if (const int result = WriteEncData()) {
    ReleaseStreams();
    return result;
  }
  return FinishCopyFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TCopyThread::WriteEncData() {
  int result = 0;
  const qint64 size = SourceSize();
  DoProgress(acEncrypt, -size, true);
  quint16 attr = quint16(SourceFileData.FileAttr);
  if (FResetArchive) attr &= ~quint16(faArchive);
  const quint32 unixTime = quint32(FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime));
  result = WriteEncStreamHeader(sDest.get(), FCrypting->KeyMode(), unixTime, attr, &FSysErrMsg);
  if (result == 0 && !FCrypting->WriteHeader(sDest.get()))
    result = CryptResult(orError, FileError(errEncryption));
  qint64 got = 0;
  while (result == 0) {
    WaitIfPaused();
    if ((result = ReadBlock(sSource.get(), FBuffer.data(), FBufSize, got)) != 0) break;
    UTotal += got;
    DoProgress(acEncrypt, UTotal, true);
    FCrypting->EncryptBlock(FBuffer.data(), quint32(got));
    try {
      WriteBuffer(sDest.get(), FBuffer.data(), got);
    } catch (const std::exception &e) {
      result = WriteError(e) == FileError(errDiskFull) ? FileError(errDiskFull)
                                                       : FileError(errEncryption);
      break;
    }
    if (GetUserBreak()) {
      result = feUserBreak;
      break;
    }
    if (got < qint64(FBufSize)) break;
  }
  if (result == 0 && !FCrypting->WriteTrailer(sDest.get()))
    result = CryptResult(orError, FileError(errEncryption));
  if (result == 0 && size != UTotal) result = SourceCountError();
  CTotal = result == 0 ? sDest->size() : 0;
  return result;
}

int TCopyThread::ReadEncHeader(QIODevice *Stream, quint32 &UnixTime, quint16 &Attr) {
  int keyMode = akNone;
  TEncFileHeader header;
  if (!ReadEncStreamHeader(Stream, keyMode, header)) return errReadFile;
  UnixTime = header.UnixTime;
  Attr = header.Attr;
  // A file without the signature keeps the key mode the caller set.
  if (keyMode != akNone && FCrypting) FCrypting->SetKeyMode(keyMode);
  return 0;
}

int TCopyThread::CheckEncHeader(QIODevice *Stream) {
  quint32 time = 0;
  quint16 attr = 0;
  return ReadEncHeader(Stream, time, attr);
}

int TCopyThread::VerifyEncryptedFile() {
  if (const int r = OpenForVerify(WrittenName())) return r;
  DoProgress(acVerify, -UTotal, false);
  int result = CheckEncHeader(sDest.get());
  if (result == 0) {
    const TOpResult r = FCrypting->DecryptStreamEx(
        sDest.get(), nullptr, sDest->size() - sDest->pos(), true, UserBreakEvent());
    result = CryptResult(r, FileError(errVerification));
  }
  sDest.reset();
  return result;
}
