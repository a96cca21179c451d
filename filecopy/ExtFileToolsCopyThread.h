#pragma once

// The frame of every copy worker: the stream-copy thread and the base class
// TCopyThread with its life cycle, pause, cancel, result code, block loops
// (copy, compare, compress, decompress), opening of source and destination,
// the steps after writing (flush, streams, permissions, time stamps,
// attributes), the shell copy and the re-reading for verification.
//
// Life cycle (all calls on the owner's thread, which must run an event loop):
//   1. create the thread (it does not run yet) with source, destination,
//      block size and priority; set TempDir, VerifyDelay, OnProgress and the
//      other properties; Start();
//   2. poll Done() while processing events, waiting with WaitFor(ms) between
//      (or connect to Finished); set Paused from the progress window;
//      CancelThread() to stop;
//   3. after Done(): ErrorCode() (0 = success), SysErrorMsg(), Ratio().
// The destructor of a thread that still runs cancels it and joins it; a
// worker is never terminated.
//
// The work runs on a pooled operating-system thread
// (ExtFileToolsWorkerPool.h); destinations are written through
// ExtFileToolsWriteStream.h.
//
// Progress reports are delivered to OnProgress and the Progress signal on
// the owner's thread, in order, never blocking the worker (by the event
// loop, or by WaitFor(ms) as it returns, before Done is seen): byte counts that
// the owner has not picked up yet are merged into the latest one, step
// announcements (negative counts) are always delivered.
//
// A destination takes its final name only when the work (verification
// included) has succeeded; the steps after the copy (streams, permissions,
// time stamps, attributes) then apply to the file under its final name.

#include "AesLib.h"
#include "BackupConsts.h"
#include "DirectoryHandle.h"
#include "ProgressCallbacks.h"
#include "ExtFileToolsWorkerPool.h"
#include "ExtFileToolsWriteStream.h"
#include "ExtFileUtils.h"
#include "FileAttributes.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "FolderChain.h"
#include "ZLibEx.h"
#include "ZLibExWhole.h"

#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>
#include <mutex>

class AtomicFile;

// The folder below a target folder that the last destination went to, and
// the folders on its way down from the target, held open for the next one
// (TCopyThread::SetDestFolderCache): the files of a folder follow one
// another, and the next folder is mostly a neighbour, reached from the
// folder the two share instead of again from the target by a call per
// folder of its path. Its owner keeps it for one run: the folders stay open
// while it lives. Any thread.
class TDestFolderCache {
 public:
  TDestFolderCache();
  ~TDestFolderCache();
  // Dir: the folder Relative below Target, walked as
  // DirectoryHandle::OpenBeneath walks it (with Create), from the deepest
  // folder held on its way.
  // NoDefaultAcl, when given, tells whether Dir has no default ACL (asked
  // once per folder held): a file made in it inherits no access ACL.
  // Made, when given, gets the paths (Target + "/" + the parts) of the
  // folders this call made, the upper ones first.
  uint32_t Open(const QString &Target, const QString &Relative, DirectoryHandle &Dir,
                bool *NoDefaultAcl = nullptr, QStringList *Made = nullptr);

 private:
  std::mutex FLock;
  TFolderChain FChain;                     // the target, then one folder per part
  std::vector<signed char> FNoDefaultAcl;  // per folder of FChain: -1 not asked yet
};

// A destination below a target folder, split as the copies that are given
// the target (TCopyThread::SetTargetDir) split it: Target without a
// trailing "/", the folders between ("a/b", empty for the target itself)
// and the name. False when Dest does not lie below Target in plain names
// (none empty, "." or "..").
struct TDestBelowTarget {
  QString Target;
  QString Folder;
  QString Name;
};
bool SplitDestBelowTarget(const QString &Target, const QString &Dest, TDestBelowTarget &Out);

// Whether the folder of Path lies on a local file system (OnLocalFileSystem);
// the answers for the last two folders are kept per thread, as a backup goes
// folder by folder.
bool OnLocalFolderOf(const QString &Path);

// ---- Options ------------------------------------------------------------------

enum TShellCopyMode { scmCopy, scmQuiet };
using TShellCopyModes = TEnumSet<TShellCopyMode>;

// The copy options of a backup copy (bit n of the stored word = member n).
enum TCopyOption {
  coCompress,
  coZipCompress,
  coVerify,
  coOverwrite,
  coStorage,
  coAltStreams,
  coPermissions,
  coAttributes,
  coTimeStamp,
  coCreationTime,
  coCheckTime,
  coNoCache,
  coResetArchive
};

// A set of TCopyOption, stored in two bytes.
using TCopyOptions = TEnumSet<TCopyOption, quint16>;

// ---- Stream-copy thread ----------------------------------------------------------

// Copies ALength bytes from ASource's position to ADest on its own thread
// (the streams are not owned). Result: 0, or 4 (read), 5 (write) or 7
// (short write or disk full) with 0x1000 added.
class TCopyStreamThread : public TWorkerThread {
  Q_OBJECT
 public:
  TCopyStreamThread(QIODevice *ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit,
                    int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  // Reads the stream of ASource (a file on a portable device); the thread
  // holds its reference to the stream until it is destroyed and commits it
  // when the copy ends, which tells the device that the reader is done.
  TCopyStreamThread(const TFileData &ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit,
                    int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TCopyStreamThread() override;

  bool Done() const { return FDone.load(std::memory_order_acquire); }
  int ErrorCode() const { return FError; }
  QString SysErrorMsg() const { return FSysErrMsg; }
  bool Paused() const { return FPause.Paused(); }
  void SetPaused(bool Value) { FPause.SetPaused(Value, Done()); }
  TFileProgressEvent OnProgress;

 signals:
  void Progress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);

 protected:
  void run() override;
  void DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) override;

 private:
  int CopyBlocks();
  bool FIStreamSource = false;
  std::shared_ptr<IStream> iSource;
  std::unique_ptr<QIODevice> FStreamReader;  // reads iSource
  QIODevice *sSource;
  QIODevice *sDest;
  qint64 FLength;
  qint64 FTotal = 0;
  bool FSpeedLimit;
  TBlockBuffer FBuffer;
  TPauseGate FPause;
  std::atomic<bool> FDone{false};
  int FError = 0;
  QString FSysErrMsg;
};

// ---- Copy thread ------------------------------------------------------------------

class TCopyThread : public TWorkerThread {
  Q_OBJECT
 public:
  // ABufSize <= 0 gives 256 KiB.
  TCopyThread(const QString &ASourceName, const QString &ADestName, int ABufSize = 0,
              QThread::Priority APriority = QThread::InheritPriority);
  // A stream source: the bytes come from ASource's stream (a file on a
  // portable device), ASource.FileSize of them, in blocks of its BufferSize
  // (256 KiB when 0); size, time stamps and attributes are ASource's. The
  // source is neither looked up nor checked: a device file that is missing
  // or shorter than its size shows as a read error (0x104). Summary, streams
  // and permissions are never copied from it. The thread holds its reference
  // to the stream until it is destroyed and commits the stream once the
  // copy is done with it (the device then ends a transfer still running).
  TCopyThread(const TFileData &ASource, const QString &ADestName,
              QThread::Priority APriority = QThread::InheritPriority);
  ~TCopyThread() override;

  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool v) { FCheckTime = v; }
  bool CopyAttr() const { return FCopyAttr; }
  void SetCopyAttr(bool v) { FCopyAttr = v; }
  bool CopyCreationTime() const { return FCopyCrTm; }
  void SetCopyCreationTime(bool v) { FCopyCrTm = v; }
  bool CopyPermissions() const { return FCopyAcl; }
  void SetCopyPermissions(bool v) { FCopyAcl = v; }
  bool CopyStorage() const { return FCopyStorage; }
  void SetCopyStorage(bool v) { FCopyStorage = v; }
  bool CopyAltStreams() const { return FCopyAltStreams; }
  void SetCopyAltStreams(bool v) { FCopyAltStreams = v; }
  bool CopyTimeStamp() const { return FCopyTimeStamp; }
  void SetCopyTimeStamp(bool v) { FCopyTimeStamp = v; }
  quint32 VerifyDelay() const { return FMaxWait; }
  void SetVerifyDelay(quint32 v) { FMaxWait = v; }
  TShellCopyModes ShellCopy() const { return FShellCopy; }
  void SetShellCopy(TShellCopyModes v) { FShellCopy = v; }
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool v) { FOverwrite = v; }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool v) { FResetArchive = v; }
  bool Verify() const { return FVerify; }
  void SetVerify(bool v) { FVerify = v; }
  // Write-through destinations: flushed to the disk before they take their
  // name, and re-read from the disk when verified.
  void SetNoWriteCache(bool v) {
    FWriteMode = v ? (wmWriteThrough | wmSequentialScan) : wmSequentialScan;
  }
  // The caller has just found nothing under the destination's name (and
  // the work does not overwrite): the work makes it without a look of its
  // own, and fails with 80 rather than replace a file that takes the name
  // meanwhile (wmNewFile). Set before Start.
  void SetDestMissing(bool v) { FDestMissing = v; }
  // With SetDestMissing: Folder is the destination's folder, which the
  // caller holds open (the handle is the work's now). A plain copy is then
  // made and named relative to it, not again through the folder's path; a
  // folder of another path is not taken. Set before Start.
  void SetNewFileFolder(DirectoryHandle &&Folder);
  // The same with a folder the caller shares among the copies it makes
  // there (no descriptor of their own). NoDefaultAcl: the caller has found
  // that the folder has no default ACL, so a file made there inherits no
  // access ACL to look for. FolderNew: the caller's run made the folder, so
  // no temporary file of a writer killed earlier is looked for there.
  // Local, when given: whether the folder lies on a local file system, as
  // the caller has asked once for all its copies (small work is judged by
  // it, without a look of the work's own).
  void SetNewFileFolder(std::shared_ptr<const DirectoryHandle> Folder, bool NoDefaultAcl = false,
                        bool FolderNew = false, std::optional<bool> Local = std::nullopt);
  // The file written is renamed over an existing file by the caller once
  // the work is done: it is flushed to the disk before it takes its name.
  void SetReplacesFile(bool v) { FReplacesFile = v; }
  // With SetReplacesFile: the work itself renames the file it wrote over
  // Final (a path) once it is complete, flushed and given all the copy
  // keeps, in one step (the old file stays until then), where the caller
  // would do so afterwards: the renames of copies that run side by side
  // overlap, and none waits on the caller's thread. Folder: the folder of
  // both as the caller holds it (the one SetDestFolder gave), the names
  // then taken relative to it; null: by path. The caller flushes Final's
  // folder afterwards. A work that fails, stops or cannot rename leaves
  // the file under its own name, as without this. Set before Start.
  void SetRenameOver(std::shared_ptr<const DirectoryHandle> Folder, const QString &Final) {
    FRenameFolder = std::move(Folder);
    FRenameOver = Final;
  }
  // Whether the work renamed its file over that path.
  bool RenamedOver() const { return FRenamedOver; }
  // The staging folder: SetTempDir's, else the system's (looked up when the
  // work first needs it: most copies stage nothing).
  QString TempDir() const;
  // The folder SetTempDir takes for Value (one look at it): a run that
  // starts many copies with the same folder looks once and hands the answer
  // to SetResolvedTempDir.
  static QString ResolveTempDir(const QString &Value);
  void SetResolvedTempDir(const QString &Folder) { fTmpDir = Folder; }
  // The caller has just listed the source as a plain file of Size bytes (a
  // scan of the backup): whether the work is small is judged by that size,
  // without a look of its own at the source. Set before Start.
  void SetListedSourceSize(qint64 Size) { FListedSourceSize = Size; }
  // The caller has just looked the source up as a plain file (its folder's
  // listing): its status and attribute word serve the work in place of a
  // look of its own (the size also judges small work). Set before Start.
  void SetListedSource(const FileStat &Status, quint32 Attr);
  // Folder is the source's folder, held open by the caller (and shared with
  // other copies): a plain copy opens its source relative to it, not again
  // through the folder's path; a folder of another path is not taken. Set
  // before Start.
  void SetSourceFolder(std::shared_ptr<const DirectoryHandle> Folder);
  // Name is the source's name in its folder, as the caller has it, and the
  // destination's too where the copy keeps it: the work takes the names
  // from there rather than cutting them out of the paths again (a path that
  // does not end in "/" + Name is cut as before). Set before Start, and
  // before SetSourceFolder and SetNewFileFolder.
  void SetLeafName(const QString &Name);
  // The source's archive bit as the caller knows it without a look at the
  // source (set: the store holds no record in the source's folder): the
  // worker does not ask the store for it. Set before Start.
  void SetKnownSourceArchive(bool Set) { FKnownSourceArchive = Set; }
  // The size of the worker's blocks: a plain file of at most one block is
  // small work (TInlineSmallWork).
  quint32 BlockSize() const { return FBufSize; }
  // Value with a trailing "/" when it names an existing folder, else the
  // system's temporary folder.
  void SetTempDir(const QString &Value);
  // The destination lies below Value, a folder tree that others may change
  // meanwhile (a restore into it): the folders between are walked one at a
  // time without following any link (missing ones made), and the
  // destination is made, given its permissions, time and attributes and
  // named relative to its own folder held open, so that a folder swapped
  // for a link sends nothing elsewhere. A destination outside Value, or one
  // reached only through a link, is refused (0x121). Set before Start;
  // empty (the default): the destination's path is taken as it is.
  const QString &TargetDir() const { return FTargetDir; }
  void SetTargetDir(const QString &Value) { FTargetDir = Value; }
  // With a target folder: the folder of the destination comes from Cache
  // (shared by the copies of one run). Set before Start.
  void SetDestFolderCache(std::shared_ptr<TDestFolderCache> Cache) {
    FDestFolders = std::move(Cache);
  }
  // With a target folder: Dir is the destination's folder, opened below the
  // target by the caller (as the folder cache opens it, NoDefaultAcl as it
  // tells it), which the worker takes in place of one of its own; the
  // destination's name must still lie below the target. FolderNew: the
  // caller's run made Dir and puts no other file under the destination's
  // name: the copy is made without a look at the name or for temporary
  // files of killed writers, and never replaces a file that takes the name
  // meanwhile (80, as SetDestMissing). Set before Start.
  void SetDestFolder(DirectoryHandle Dir, bool NoDefaultAcl, bool FolderNew = false) {
    FGivenDestFolder = std::move(Dir);
    FGivenNoDefaultAcl = NoDefaultAcl;
    FGivenFolderNew = FolderNew;
  }

  TFileProgressEvent OnProgress() const { return FOnProgress; }
  // The handler runs on the owner's thread; the encryption object in use
  // reports through it as well.
  void SetOnProgress(TFileProgressEvent Value);

  bool Paused() const { return FPause.Paused(); }
  // True holds the worker at its next block; ignored once it is done.
  void SetPaused(bool Value) { FPause.SetPaused(Value, Done()); }
  // Paused, and the worker waits at its next block.
  bool PauseHeld() const { return FPause.Held(); }
  // Asks the worker to stop after its current block (result 128 plus the
  // operation bits); a paused worker is resumed so that it can stop.
  virtual void CancelThread();

  bool Done() const { return FDone.load(std::memory_order_acquire); }
  int ErrorType() const { return FErrFlag; }
  int ErrorCode() const { return FError; }
  QString SysErrorMsg() const { return FSysErrMsg; }
  // Per mille of stored size to source size (1000 when not compressing).
  int Ratio() const { return FRatio; }
  const QString &SourceName() const { return FSourceName; }
  const QString &DestName() const { return FDestName; }
  // True when the source is a stream (a file on a portable device).
  bool IStreamSource() const { return FIStreamSource; }

 signals:
  void Progress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);

 protected:
  void run() override;
  // The work of the thread; ends with FinishThread.
  virtual void Execute();
  // Ends the work: waits while paused, gives a written destination its
  // final name (or removes it after a failure), applies the steps after the
  // copy, fixes the result code and makes Done true.
  void FinishThread(int Code);
  virtual void DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
  bool GetUserBreak() const { return FUserBreak.load(std::memory_order_relaxed); }
  TStatusEvent UserBreakEvent() {
    return [this] { return GetUserBreak(); };
  }
  void SetErrorType(int Value) { FErrFlag = Value; }
  // Cancels a running worker and waits for it: the first thing the
  // destructor of every subclass with members of its own does.
  void StopAndWait();
  // Waits while the thread is paused. Small work on the owner's thread
  // never waits: only the owner could lift a pause that its own handler set
  // meanwhile (a rate limit, a relayed pause); the pause holds the next work.
  void WaitIfPaused() {
    if (!RanInline()) FPause.Wait();
  }

  // Stores a non-zero system error (a bare Windows error gets facility 7);
  // true when Code was not 0.
  bool SetSysError(quint32 Code);
  // SetRenameOver's rename, for a work that ended with Code.
  void RenameOverOldFile(int Code);
  // The message of E into SysErrorMsg; the result is Code.
  int ExceptionError(const std::exception &E, int Code);
  // 0x107 for a disk-full write error, 0x105 for any other; message kept.
  int WriteError(const std::exception &E);

  // Directory data of the source into SourceFileData: false when missing
  // or a folder. A link is described by its target, whose contents are read.
  // AttrLater: a caller that is about to open the source reads the attribute
  // word of a plain file through the descriptor (ReadSourceAttributes).
  bool ReadSourceData(bool AttrLater = false);
  // For SmallWork of a subclass that reads a local source file: true when
  // the source is a plain file of at most Block bytes (one block of the
  // work's loop) and source and destination lie on local file systems, or
  // when the source is missing (the work then fails at once); never for a
  // stream source or work that is paused. The look serves ReadSourceData
  // right after.
  bool SmallSourceFile(qint64 Block);
  // Whether the destination's folder lies on a local file system.
  bool DestOnLocalFolder() const;
  // Chunk of one in-kernel copy call (the block of a plain copy without
  // verification): large enough to cost nothing, small enough that pause
  // and cancel answer within a few milliseconds.
  static constexpr qint64 KernelCopyChunk = 8 << 20;
  void ReadSourceAttributes(int Fd);
  qint64 SourceSize() const { return SourceFileData.FileSize; }
  // The time stamps of a file restored from the source: those of the
  // source, with the last-write time of a format header (Unix seconds, 0 =
  // none). The source's own time is kept when it lies in that second, as it
  // is more precise.
  TFileTimestamps RestoredTimestamps(quint32 UnixTime) const;
  // Opens source and destination: 0x10E, 0x101, 0x102, 0x106 or 0 (nothing
  // stays open after a failure).
  int OpenStreams();
  // Steps 3 and 4 of OpenStreams: makes an existing destination writable
  // when it may be overwritten (0x106) and creates the destination stream
  // (0x101).
  int CreateDestStream();
  // Makes an existing destination writable when it may be overwritten
  // (0x106 when that fails).
  int PrepareDestReplace();
  void ReleaseStreams();
  // A path that reads the destination being written (through its
  // descriptor while it has no name of its own yet).
  QString WrittenName() const;

  int FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl,
                 const TFileTimestamps &TimeStamps, quint16 Attr);
  int FinishCopyFromSource(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl);
  int CopySummary();

  // Reads up to Count bytes of Source (fewer only at its end) into Buffer:
  // 0, or 0x104 with the message of the failure (for a stream source the
  // system text of its result).
  int ReadBlock(QIODevice *Source, char *Buffer, qint64 Count, qint64 &Got);
  // The read error of a stream source that gave another number of bytes
  // than its size (a device file shorter or longer than it said): 0x104.
  int SourceCountError();

  int CopyStream(QIODevice *Source, QIODevice *Dest, qint64 Length, bool SpeedLimit);
  int CompareStreams(QIODevice *Stream1, QIODevice *Stream2, bool SpeedLimit);
  // Deflates Source from its position to its end into Dest (raw deflate):
  // whole (ZLibExWhole.h) when its size is known and fits the room (the
  // room taken ahead in FDeflateRoom, else the shared budget's), else
  // through zlib's stream.
  int CompressStream(QIODevice *Source, QIODevice *Dest, bool SpeedLimit);
  // The room for deflating Size bytes whole: the one taken ahead, else one
  // from the shared budget (empty when it has none).
  TDeflateRoom TakeDeflateRoom(qint64 Size);
  // Reads the Size bytes of Source whole (with progress, pause and cancel
  // as CompressStream) and deflates them into Out; the caller holds the
  // room. A source that holds more than Size bytes fails (SourceCountError).
  int DeflateWholeSource(QIODevice *Source, qint64 Size, bool SpeedLimit, QByteArray &Out);
  // Inflates Length bytes of Source into Dest. Limit, when not -1, is the
  // most the data may inflate to: data that would pass it fails with 0x109
  // before the block that passes it is written.
  int DecompressStream(QIODevice *Source, QIODevice *Dest, qint64 Length, bool SpeedLimit,
                       qint64 Limit = -1);
  int GUnzipStream(QIODevice *Source, QIODevice *Dest, bool SpeedLimit, qint64 Limit = -1);

  int OpenForVerify(const QString &FileName);
  int VerifyCopy();
  int ShellCopyFile();
  int DoCopyFile();

  // The ".enc" form: writer, verifier and header reader.
  int EncryptFile();
  // The ".enc" form of sSource (opened, its data read) written to sDest.
  int WriteEncData();
  int VerifyEncryptedFile();
  // Reads an ".enc" header (a file without one is read from position 0) and
  // sets the encryption object's key mode from it; 4 when unreadable.
  int ReadEncHeader(QIODevice *Stream, quint32 &UnixTime, quint16 &Attr);
  int CheckEncHeader(QIODevice *Stream);
  // The result of an encryption or decryption: 0, 128, or Failure (0x107
  // when a write failed for want of disk space).
  int CryptResult(TOpResult Result, int Failure);

  // Everything a subclass may touch while it runs.
  TFileProgressEvent FOnProgress;
  bool FCheckTime = true;
  TShellCopyModes FShellCopy;
  bool FCompress = false;
  quint32 FSysError = 0;
  bool FEnableSpLimit = false;
  int FErrFlag = feCopy;
  QString FSysErrMsg;
  QString FSourceName, FDestName;
  QString SourceNameXL, DestNameXL;
  QString fTmpDir;  // empty: the system's (TempDir)
  TFileData SourceFileData;
  // A stream source (see the constructor): its stream, read through sSource.
  bool FIStreamSource = false;
  std::shared_ptr<IStream> iSource;
  TBlockBuffer FBuffer;
  std::unique_ptr<QIODevice> sSource, sDest;
  quint32 FMaxWait = 5;
  quint32 FWriteMode = wmSequentialScan;
  bool FDestMissing = false;
  bool FReplacesFile = false;
  std::shared_ptr<const DirectoryHandle> FRenameFolder;
  QString FRenameOver;
  bool FRenamedOver = false;
  // The copy gets the source's permission bits whatever the umask or the
  // file it replaces (backup copies; with its permissions copied the copy
  // gets them there).
  bool FKeepSourceMode = false;
  void KeepSourceMode();
  // FWriteMode with what SetReplacesFile tells, for a file in a held folder.
  quint32 HeldWriteMode() const {
    return FWriteMode | (FReplacesFile ? quint32(wmReplacement) : 0);
  }
  // The same with what SetDestMissing tells.
  quint32 DestWriteMode() const {
    return HeldWriteMode() | (FDestMissing ? quint32(wmNewFile) : 0);
  }
  // For the destination in its held folder: what SetDestFolder tells of a
  // folder the caller made.
  bool HeldOverwrite() const { return FOverwrite && !FDestInNewFolder; }
  quint32 HeldDestWriteMode() const {
    return HeldWriteMode() | (FDestInNewFolder ? quint32(wmNewFile | wmNewFolder) : 0);
  }
  quint32 FBufSize;
  bool FCopyTimeStamp = true;
  bool FCopyAttr = true;
  bool FResetArchive = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false;
  bool FCopyAltStreams = false;
  bool FCopyAcl = false;
  bool FOverwrite = false;
  bool FVerify = false;
  TZCompressionLevel FCompLevel = zcDefault;
  TDeflateRoom FDeflateRoom;  // for the next CompressStream, when taken ahead
  quint32 FCrc = 0;
  qint64 UTotal = 0;
  qint64 CTotal = 0;
  int FRatio = -1;
  TEncryption *FCrypting = nullptr;  // not owned
  TFileAction FAction = acNone;
  qint64 FCount = 0;

 private:
  // The plain copy without verification: source and destination as bare
  // descriptors, copied by CopyDescriptors.
  int CopyFileDirect();
  // Length bytes from the start of In to the start of Out, in the kernel
  // where the file systems allow it, else block by block; 0x104 (read or
  // short source), 0x105 (write), 0x107 (disk full) or 128.
  int CopyDescriptors(int In, int Out, qint64 Length);
  void DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) override;
  int ApplyPostCopy();
  // For a new file that still waits for its name (FPendingDest): the steps
  // of ApplyPostCopy up to the attributes, through its descriptor; Created
  // is its status after them (read only when the later steps need it, and
  // CreatedKnown then set).
  int ApplyPostCopyToNewFile(FileStat &Created, bool &CreatedKnown);
  void CloseSource();
  // The attribute step of ApplyPostCopy for that file once it has its name.
  int ApplyNewFileAttributes(const FileStat &Created);
  // The attribute word the copy gets (the source's, its archive bit cleared
  // when the copies' bits are reset).
  quint32 DestAttr() const;
  // The folder of the destination below FTargetDir, held open, and the
  // destination's name in it: 0, 0x121 (outside the target, or reached only
  // through a link) or 0x117 (a folder could not be made).
  int OpenDestFolder(DirectoryHandle &Dir, QString &Name);
  // Before the destination is made: OpenDestFolder when there is a target
  // folder, else PrepareDestReplace.
  int PrepareDest(DirectoryHandle &Dir, QString &Name);

  struct TPostCopy {
    bool Pending = false;
    bool Summary = false;
    bool AltStreams = false;
    bool Acl = false;
    TFileTimestamps TimeStamps;
    quint16 Attr = 0;
  };
  TPostCopy FPostCopy;
  std::shared_ptr<AtomicFile> FPendingDest;
  bool FPendingSync = false;
  QString FTargetDir;
  std::shared_ptr<TDestFolderCache> FDestFolders;
  // The destination is made in a held folder below FTargetDir.
  bool FDestHeld = false;
  // SetDestFolder's folder, until the destination takes it.
  DirectoryHandle FGivenDestFolder;
  bool FGivenNoDefaultAcl = false;
  bool FGivenFolderNew = false;
  // The held folder of the destination is a new one (SetDestFolder).
  bool FDestInNewFolder = false;
  // The file under the final name is the one this thread has just created:
  // nothing of a previous file (xattrs) is left on it.
  bool FDestCreated = false;
  // The source as ReadSourceData found it, when that is no link.
  FileStat FSourceStat;
  bool FSourceStatValid = false;
  // FSourceStat was read by SmallSourceFile for ReadSourceData.
  bool FSourceStatTaken = false;
  qint64 FListedSourceSize = -1;
  bool FSourceAttrPending = false;
  // The pending word is that of a listed source: its archive bit is the
  // one the caller read from the records of its folder.
  bool FSourceAttrListed = false;
  // SetListedSource: the status (in FSourceStat) and the attribute word.
  bool FSourceListed = false;
  quint32 FListedAttr = 0;
  std::optional<bool> FKnownSourceArchive;
  // The user xattr names of the source of CopyFileDirect, listed as it was
  // opened, when its streams are copied.
  QList<QByteArray> FSourceXattrNames;
  bool FSourceXattrsListed = false;
  // That listing held no access ACL: the source has none to read.
  bool FSourceHasNoAcl = false;
  // The held folder of the destination has no default ACL: a file made in
  // it has no access ACL.
  bool FDestFolderNoDefaultAcl = false;
  // The source of CopyFileDirect, open until the copy has its name; -1 else.
  int FSourceFd = -1;
  // SetNewFileFolder's folder, and whether it has no default ACL.
  std::shared_ptr<const DirectoryHandle> FNewFileFolder;
  bool FNewFileFolderNoDefaultAcl = false;
  bool FNewFileFolderNew = false;
  std::optional<bool> FNewFileFolderLocal;
  // SetSourceFolder's folder.
  std::shared_ptr<const DirectoryHandle> FSourceFolder;
  // SetLeafName's name, for the source's path and for the destination's
  // where it ends in it (empty else).
  QString FSourceLeaf, FDestLeaf;
  TPauseGate FPause;
  std::atomic<bool> FUserBreak{false};
  std::atomic<bool> FDone{false};
  int FError = 0;
};
