#pragma once

// What the zip reader (ZipUtilsRead.h) and the zip writer (ZipUtilsWrite.h)
// share: the exception of every zip operation, the directory entry record
// TPkHeader, the directory list, the view of a split archive as one stream,
// entry-name coding and the base class TZip with the archive's encryption,
// progress, time-out and the wait for a worker thread.
//
// Entry names, as the program uses them, are relative paths with "/" as
// separator; directory entries end with "/". How they are stored and read:
// EncodeZipName and DecodeZipName (ZipRecords.h).
// Names read from an archive are never trusted as paths: ZipEntryTargetPath
// joins one to a target folder only when the result stays inside it.

#include "AesKeyMode.h"
#include "AesLib.h"
#include "ProgressCallbacks.h"
#include "Exception.h"
#include "FileErrors.h"
#include "ZipRecords.h"

#include <QHash>
#include <QSet>
#include <QIODevice>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class TWorkerThread;

// Result codes of the zip classes carry the operation "Zip".
inline constexpr int ZipErrorType = feZip;

// The block size handed to the worker threads when none is given.
inline constexpr int ZipDefaultBufferSize = 0x80000;

// The exception of all zip operations. ZipError is a result code of the copy
// engine (FileErrors.h) with the operation Zip; its low byte 11 means a wrong
// password. SysErrorMsg is the system or stream message of the cause.
class EZipError : public Exception {
 public:
  EZipError(const QString &ErrString, int ErrCode, const QString &ASysErrMsg = QString());
  int ZipError = 0;
  int SysError = 0;
  QString SysErrorMsg;
};

// One directory entry.
class TPkHeader {
 public:
  TPkHeader() = default;
  // Name bytes, enciphered-name field, error code, directory length, DOS
  // time, CRC, attributes, version, flags, method, AES vendor version, AES
  // strength, real method, segment, offset, compressed and uncompressed size.
  TPkHeader(const QByteArray &Fn, const QByteArray &Eb, quint32 Ec, quint16 Al, quint32 Ts,
            quint32 Chk, quint16 AA, quint16 AV, quint16 AF, quint16 AM, quint16 EV, quint16 ED,
            quint16 EM, quint32 SM, qint64 Ofs, qint64 CSz, qint64 USz);
  // Another entry's values (not the enciphered-name field) with a new offset.
  void Assign(const TPkHeader &APkHeader, qint64 Ofs);

  QByteArray FName;    // the name bytes as stored (the deciphered ones when read)
  QByteArray EBuffer;  // data of the enciphered-name field (writer only)
  quint32 ErrCode = 0;
  quint32 TimeStamp = 0;  // DOS date (high word) and time
  quint32 CRC = 0;
  quint16 PkVersion = 20;
  quint16 GpFlag = 0;
  quint16 Attr = 0;
  quint16 CompMethod = zmStored;
  quint16 Tag = 0;
  quint16 DirLength = 0;     // reader: size of the directory entry
  quint32 Segment = 0;       // segment that holds the local header
  quint16 EncMode = akNone;  // AES strength; akNone when not encrypted
  quint16 EncVers = 0;       // AES vendor version
  quint16 EncMeth = 0;       // real method of an AES entry
  qint64 Offset = 0;         // of the local header within its segment
  qint64 CSize = 0;          // AES entries: with salt, verifier and code
  qint64 USize = 0;
  // A directory: no data, and a name that ends with "/" or the directory
  // attribute. An empty file is no directory.
  bool IsDir = false;
  bool IsAE2 = false;
  bool Zip64 = false;  // the offset or a size exceeds 32 bits
  // The name holds a ".." component: it is never extracted.
  bool UnsafeName = false;
  // Reader: the name as the program uses it, and the name bytes of the
  // directory record as they stand (the local header must hold the same).
  QString DisplayName;
  QByteArray StoredName;
  // Reader: the entry's local header and data share bytes with another
  // entry's: it is never extracted.
  bool Overlaps = false;

  // The values both headers of the entry are built from.
  TZipEntryRecord Record() const;

 private:
  void Update();
};

// The entries of an archive in directory order: the name as the program
// uses it, with its TPkHeader (owned).
class TZipDirectory {
 public:
  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  const QString &Strings(int Index) const { return FItems[size_t(Index)].Name; }
  TPkHeader *Objects(int Index) const { return FItems[size_t(Index)].Header.get(); }
  // The first entry of that name (case-sensitive); -1 when there is none.
  int IndexOf(const QString &Name) const;
  void Add(const QString &Name, std::unique_ptr<TPkHeader> Header);
  void Delete(int Index);
  void Clear();

 private:
  struct TItem {
    QString Name;
    std::unique_ptr<TPkHeader> Header;
  };
  std::vector<TItem> FItems;
  mutable QHash<QString, int> FIndex;
  mutable bool FIndexed = false;
};

// ---- Entry names ----------------------------------------------------------------

// A name as read from an archive, in the program's form: "\" (written by
// old Windows tools) becomes "/", a leading drive ("C:") and leading "/" are
// removed. Unsafe is set when a component is "..".
QString NormalizeZipName(const QString &Name, bool &Unsafe);
// The path of entry Name below TargetDir, or false when the name is empty,
// absolute, holds a ".." component, or when an existing part of the path
// below TargetDir is a symbolic link (nothing is ever written through one).
// Relative, when given, receives the part below TargetDir ("a/b/c").
// KnownFolders, when given, holds the paths of the folders found to be
// folders (no links) by earlier calls, which are not looked at again (a
// scan of many entries of the same folders); the call adds those it finds.
bool ZipEntryTargetPath(const QString &TargetDir, const QString &Name, QString &Path,
                        QString *Relative = nullptr, QSet<QString> *KnownFolders = nullptr);

// ---- Split archives as one stream ------------------------------------------------

// Reads files one after the other as one stream that begins at an offset of
// the first: the segments of a split archive from the one that holds an
// entry (or the directory) on. A file is opened when reading reaches it,
// unless its open device is given (not owned; the archive file itself).
class TZipSpanStream : public QIODevice {
 public:
  struct TSegmentFile {
    QString Path;
    qint64 Size = 0;
    QIODevice *Device = nullptr;
  };
  TZipSpanStream(std::vector<TSegmentFile> Files, qint64 Offset);
  ~TZipSpanStream() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return FTotal; }
  bool seek(qint64 Pos) override;
  // The offset lies inside the first file.
  bool StartsInside() const { return FStartsInside; }
  // The segment file that was missing where the stream ends early (it ends
  // before that file); empty when every file was there.
  const QString &MissingFile() const { return FMissingFile; }
  void SetMissingFile(const QString &Path) { FMissingFile = Path; }
  // The message of the last failed open or read.
  const QString &LastErrorMessage() const { return FErrorMsg; }

 protected:
  qint64 readData(char *Data, qint64 MaxLen) override;
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QIODevice *FileDevice(size_t Index);

  std::vector<TSegmentFile> FFiles;
  std::vector<qint64> FStarts;  // logical position of each file's first byte
  qint64 FTotal = 0;
  bool FStartsInside = true;
  std::unique_ptr<QIODevice> FOpened;
  size_t FOpenedIndex = size_t(-1);
  QString FErrorMsg;
  QString FMissingFile;
};

// ---- TZip ---------------------------------------------------------------------------

// The callback of ReadDirectory: entry index and name.
using TDirStat = TGetNumStrProc;

class TZip {
 public:
  virtual ~TZip();
  TZip(const TZip &) = delete;
  TZip &operator=(const TZip &) = delete;

  // Replaces the archive's encryption: none for an empty password. The
  // password is taken as bytes (the user's text in UTF-8).
  void InitEncryption(const QByteArray &Password, int AKeyMode);
  bool Encrypted() const { return FEncrypt; }
  TEncryption *Encryption() const { return FEncryption.get(); }

  const QString &ZipName() const { return ZName; }
  int BufferSize() const { return FBufferSize; }
  // A temporary archive (the staging archive of an upload): its bytes do
  // not count for the transfer-rate limit.
  bool IsTemp() const { return FIsTemp; }
  void SetIsTemp(bool Value) { FIsTemp = Value; }
  // The last failure was a write error or a full disk.
  bool ErrorFlag() const { return FErrorFlag; }
  QThread::Priority ThreadPriority() const { return FPriority; }
  void SetThreadPriority(QThread::Priority Value) { FPriority = Value; }
  const QString &TempDir() const { return fZipTmpDir; }
  // Value with a trailing "/" when it is an existing folder, else the
  // system's temporary folder.
  void SetTempDir(const QString &Value);
  int NumberOfSegments() const { return FNumSeg; }
  TZipDirectory &Directory() { return FileList; }
  const TZipDirectory &Directory() const { return FileList; }
  bool IsEmpty() const { return FileList.IsEmpty(); }
  qint64 FilePosition() const;
  void SetFilePosition(qint64 Value);

  const TFileProgressEvent &OnProgress() const { return FOnProgress; }
  void SetOnProgress(TFileProgressEvent Value) { FOnProgress = std::move(Value); }
  // Asked every 10 ms while a worker thread runs; true ends the step as a
  // time-out: the thread is cancelled and the step fails with error 17.
  TTimeOutEvent OnTimeout;
  // Called on the caller's thread while a step runs: every 10 ms while a
  // worker thread does it, after a step's announcement, and every 64
  // entries of a directory read. The zip code runs no event loop of its
  // own: a caller on a thread that shows windows lets them repaint here
  // (and its Cancel button call Cancel); a run's thread has nothing to do.
  std::function<void()> OnIdle;

  // Pause and resume the running step (from a progress window). A step of
  // the reader that begins while suspended begins held.
  void Suspend();
  void Resume();
  bool Suspended() const { return FSuspended; }
  // Suspended, and the running step waits at its next block: it writes
  // nothing more until resumed.
  bool SuspendHeld() const;

  // Copies SLength bytes from this archive's stream to AZip's.
  void CopyToZip(TZip *AZip, qint64 SLength);

 protected:
  TZip(const QString &ZipName, const QByteArray &Password, int AKeyMode, int ABufSize);

  void DoProgress(TFileAction Action, qint64 Count, bool SpeedLimit);
  // The progress handler handed to worker threads.
  TFileProgressEvent ThreadProgress(TFileAction Replace = acNone, TFileAction With = acNone);
  // Hands the caller's thread to OnIdle for a moment.
  void Idle() {
    if (OnIdle) OnIdle();
  }

  // The enciphered-name field of Name / the name in it; false when the
  // encryption fails (a wrong password) or there is nothing to do.
  bool EncryptName(const QByteArray &Name, QByteArray &Buffer);
  bool DecryptName(const QByteArray &Buffer, QByteArray &Name);

  // Starts Thread and waits for it to end, in waits of 10 ms, asking
  // OnTimeout (and calling OnIdle) between them. A time-out cancels the thread and waits for it;
  // the result is then true.
  bool RunThread(TWorkerThread *Thread, std::function<void()> CancelThread,
                 std::function<void(bool)> PauseThread, std::function<bool()> PauseHeld = {});
  // The archive from Offset of segment Segment to the end of the last
  // segment (FCurSeg, read through FStream when it is open), as one stream:
  // 0, or 36 when a segment file is missing (message in ErrorMsg). With
  // Partial, a missing segment after the first only ends the stream before
  // it (MissingFile names it): what lies wholly before it can be read.
  int OpenSpan(int Segment, qint64 Offset, std::unique_ptr<TZipSpanStream> &Span, QString &ErrorMsg,
               bool Partial = false);
  // Where segment Segment begins in the archive as one run of bytes; a
  // missing segment counts as longer than any real one.
  qint64 SegmentStart(int Segment);
  // Forgets the sizes of segment files noted by OpenSpan.
  void ForgetSegmentSizes() { FSegmentSizes.clear(); }
  // The name of segment Index: the archive itself for the last one.
  QString SegmentName(int Index) const;

  // Copies ALength bytes from ASource to ADest in a stream-copy thread;
  // progress Action. The error number (0, 4, 5, 7, 17) and its message.
  int CopyStreamData(QIODevice *ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit,
                     TFileAction Action, QString &SysErrMsg);

  int FBufferSize;
  // Keys of the archive's encryption derived ahead (TCrypt::SetKeysAhead);
  // 0: each when it is needed.
  int FKeysAhead = 0;
  bool FIsTemp = false;
  bool FEncrypt = false;
  bool FEncNames = false;
  bool FErrorFlag = false;
  std::unique_ptr<TEncryption> FEncryption;
  TFileProgressEvent FOnProgress;
  std::unique_ptr<QIODevice> FStream;                      // the archive file (its last segment)
  QThread::Priority FPriority = QThread::InheritPriority;  // that of the worker pool
  QString fZipTmpDir;
  QString ZName;
  int FNumSeg = 1;
  int FCurSeg = 0;
  TZipDirectory FileList;
  // The worker thread of the current step, and how to pause and cancel it.
  TWorkerThread *ZipThread = nullptr;
  std::function<void()> FCancelRunning;
  std::function<void(bool)> FPauseRunning;
  std::function<bool()> FPauseHeld;
  bool FSuspended = false;

 private:
  std::vector<qint64> FSegmentSizes;  // -1: not known yet
};
