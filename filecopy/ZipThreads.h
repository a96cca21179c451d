#pragma once

// The worker threads that move the data of zip entries: they write an
// entry's data into an archive (TZipWriteThread), check a written entry
// (TZipVerifyThread), extract one (TZipReadThread) and compare one with a
// file (TZipCompareThread). They are the zip members of the copy-thread
// family: pause, cancel, progress and the result code (operation Zip,
// 0x4000) are those of the frame. Only the zip classes create them; the
// streams handed in stay the caller's unless said otherwise.
//
// Life cycle: create, Start(), wait until the thread has finished (the zip
// classes process events meanwhile), read ErrorCode(), SysErrorMsg(), Crc()
// and the byte totals, delete.

#include "ExtFileTools.h"
#include "ExtFileToolsRestore.h"
#include "FileStat.h"
#include "ZLibExWhole.h"

#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>

// What a thread needs to know of an entry to extract, compare or check it:
// the local header's fields, with the values that the central directory
// knows better (the CRC and sizes of entries written with a data
// descriptor, and the AES vendor version and real compression method).
using TZipEntryInfo = TZipFileInfo;

// ---- Entries prepared ahead ------------------------------------------------------------

// The data of a small file entry, read and deflated ahead of its turn on the
// threads that deflate large entries (TZipWrite::AnnounceFiles): the bytes
// that the entry's worker would deflate itself, made the same way (whole,
// at the same level).
struct TPreparedEntry {
  QString Source;
  qint64 Size = 0;    // as looked at when it was ordered
  TDeflateRoom Room;  // the budget's room for a large file
  // What counts against the bytes prepared ahead: large files have a room.
  qint64 AheadBytes() const { return Room.Held() ? 0 : Size; }
  // The buffers, made by the thread that orders the preparation: memory of
  // one thread is reused there, memory spread over the deflate threads would
  // stay with each of them.
  QByteArray In;  // Size + 1 bytes, dropped once deflated
  // Whoever sets it prepares the entry: a deflate thread, or the writer
  // that wants the entry before a thread has come to it.
  std::atomic<bool> Claimed = false;
  // Set by the preparation, read once it is done:
  bool Done = false;
  bool Ok = false;  // read completely, unchanged while it was read
  FileStat Stat;    // the source as it was read
  QByteArray Data;  // deflated (raw deflate), its room reserved
  quint32 Crc = 0;
};

// The entries announced to a zip writer and their preparation: a bounded
// number of them (and of their bytes) are read and deflated ahead on the
// deflate threads, in the order announced, each thread going on to the
// next entry that none has begun (a handing-over wakes a thread, which
// costs about what a small entry's preparation does).
class TZipPrepareQueue {
 public:
  // Files below 2 MiB are prepared, larger ones when the budget of whole
  // buffers has room for them (else they are deflated when their turn
  // comes, in chunks on the same threads where need be).
  TZipPrepareQueue();
  ~TZipPrepareQueue();
  TZipPrepareQueue(const TZipPrepareQueue &) = delete;
  TZipPrepareQueue &operator=(const TZipPrepareQueue &) = delete;

  // Files the writer will add next, in this order.
  void Announce(const QStringList &Sources);
  // The prepared data of Source, when it was announced and prepared and the
  // file is still as it was read; nullptr otherwise (the entry is then made
  // as without preparation). Entries announced before it are dropped (the
  // caller skipped them); waits while its preparation runs.
  std::shared_ptr<const TPreparedEntry> Take(const QString &Source);
  // Drops everything announced.
  void Clear();

 private:
  struct TSync;
  // The work of one preparing thread.
  static void Run(const std::shared_ptr<TSync> &Sync);
  void Fill();
  // Drops the first Count entries ordered.
  void Drop(size_t Count);
  std::deque<QString> FAnnounced;                        // not yet ordered
  std::deque<std::shared_ptr<TPreparedEntry>> FOrdered;  // in preparation or ready
  qint64 FOrderedBytes = 0;
  std::shared_ptr<TSync> FSync;
};

// Common base of the writing threads.
class TZipThread : public TGZipThread {
  Q_OBJECT
 public:
  TZipThread(const QString &ASourceName, TEncryption *AEncryption, int ABufSize,
             QThread::Priority APriority, const TFileProgressEvent &AOnProgress);
  ~TZipThread() override { StopAndWait(); }

  qint64 UncompressedSize() const { return UTotal; }
  qint64 CompressedSize() const { return CTotal; }
};

// Writes one entry's data into the archive stream ZStream at its position:
// deflated (ACompress) or stored, AES-encrypted with an encryption object
// (compressed data staged in memory for sources up to 50 MiB, else in a
// private "encrypt.tmp"; the data of a source deflated on several threads
// is encrypted chunk by chunk as it is written). Without ZStream it only
// reads the source for its CRC.
// Afterwards Crc(), UncompressedSize() and CompressedSize() describe it.
class TZipWriteThread : public TZipThread {
  Q_OBJECT
 public:
  TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, QIODevice *ZStream,
                  bool ACompress, int ABufSize, QThread::Priority APriority,
                  const TFileProgressEvent &AOnProgress);
  // As above with a source stream from its position on, which the thread
  // takes over.
  TZipWriteThread(std::unique_ptr<QIODevice> ASource, TEncryption *AEncryption, QIODevice *ZStream,
                  bool ACompress, int ABufSize, QThread::Priority APriority,
                  const TFileProgressEvent &AOnProgress);
  ~TZipWriteThread() override { StopAndWait(); }

  // The entry's data prepared ahead (TZipPrepareQueue): the source is not
  // read again. Set before Start.
  void SetPrepared(std::shared_ptr<const TPreparedEntry> Entry) { FPrepared = std::move(Entry); }
  // Bytes that go to the destination just before the prepared data, in the
  // same write (the entry's complete local header): one write for a whole
  // small entry. They do not count in CompressedSize().
  void SetLead(QByteArray Lead) { FLead = std::move(Lead); }
  // The work is small (TWorkerThread::SmallWork): the writer knows.
  void SetSmallWork(bool Value) { FSmall = Value; }

 protected:
  void Execute() override;
  bool SmallWork() override { return FSmall && !Paused(); }
  // WriteEntryData, with large sources deflated whole when the budget of
  // whole buffers has room for them (ZLibExWhole.h), else on several
  // threads.
  int WriteData(QIODevice *Source);
  // The prepared data to the destination, as WriteEntryData writes it.
  int WritePrepared();
  // Deflates Size bytes of Source into Dest in chunks of 1 MiB on the
  // threads of a pool, each chunk deflated on its own by libdeflate
  // (DeflatePiece; zlib primed with the 32 KiB before it where that fails)
  // and ended on a byte boundary, so that the chunks form one deflate
  // stream; with an encryption object each chunk is encrypted on its way
  // out (the caller writes its header and trailer). CRC and totals as
  // CompressStream.
  int ParallelDeflate(QIODevice *Source, QIODevice *Dest, qint64 Size, bool SpeedLimit);
  // The result of a failed write of the entry's data: as the encryption of
  // a stream reports it where the data is encrypted.
  int EntryWriteError(const std::exception &E);

 private:
  QIODevice *FZStream;
  std::shared_ptr<const TPreparedEntry> FPrepared;
  QByteArray FLead;
  bool FSmall = false;
};

// Checks a written entry whose data begins at the position of ZStream:
// with an encryption object the password verifier and the authentication
// code, else the CRC of the inflated (ACompress) or stored data. 0x10C when
// the entry does not check out.
class TZipVerifyThread : public TZipThread {
  Q_OBJECT
 public:
  TZipVerifyThread(TEncryption *AEncryption, quint32 ACrc, QIODevice *ZStream, qint64 ALength,
                   qint64 USize, bool ACompress, int ABufSize, QThread::Priority APriority,
                   const TFileProgressEvent &AOnProgress);
  ~TZipVerifyThread() override { StopAndWait(); }

 protected:
  void Execute() override;

 private:
  QIODevice *FZStream;
  quint32 FExpectedCrc;
  qint64 FLength;
  qint64 FSize;
};

// Extracts one entry whose data begins at the position of ZStream. Stored
// and deflated data are written with their CRC checked (0x104 when it
// differs); AES data is decrypted completely first (the authentication code
// checked before anything is trusted; staged in memory up to 1 MiB, else in
// a private "encrypt.tmp"), then stored or inflated as its real method says,
// and the CRC of AE-1 entries is checked. A wrong password gives 0x10B,
// encrypted data without an encryption object too; methods other than
// stored and deflated give 0x122.
class TZipReadThread : public TUnZipThread {
  Q_OBJECT
 public:
  // Into the file AFileName, which takes its name only once the entry is
  // complete (an existing file is replaced then).
  TZipReadThread(QIODevice *ZStream, const QString &AFileName, TEncryption *AEncryption,
                 const TZipEntryInfo &AZipInfo, int ABufSize, QThread::Priority APriority,
                 const TFileProgressEvent &AOnProgress);
  // Into the stream ADest (the caller's).
  TZipReadThread(QIODevice *ZStream, QIODevice *ADest, TEncryption *AEncryption,
                 const TZipEntryInfo &AZipInfo, int ABufSize, QThread::Priority APriority,
                 const TFileProgressEvent &AOnProgress);
  // ZStream stands at a local header, which the thread reads itself; an
  // unencrypted entry without data descriptor only.
  TZipReadThread(QIODevice *ZStream, QIODevice *ADest, int ABufSize, QThread::Priority APriority,
                 const TFileProgressEvent &AOnProgress);
  ~TZipReadThread() override { StopAndWait(); }

  quint32 Crc() const { return FCrc; }
  // The work is small (TWorkerThread::SmallWork): the reader knows.
  void SetSmallWork(bool Value) { FSmall = Value; }

 protected:
  bool SmallWork() override { return FSmall && !Paused(); }
  void Execute() override;
  // Steps 2 to 4 of an extraction into Dest.
  int ExtractEntry(QIODevice *Dest);
  // Reads the local header when asked to: 0 or 0x104.
  int PrepareEntry();

  QIODevice *FZStream;
  QIODevice *FDestStream = nullptr;  // the caller's destination
  TZipEntryInfo FZipInfo;
  bool RdLocalHeader = false;
  bool FSmall = false;
};

// Compares one entry (data at the position of ZStream) with the reference
// stream ARef, which the thread takes over: the entry is extracted into a
// staging area (memory up to 1 MiB of compressed data, else a private
// "gzip.tmp") and compared as the frame compares streams (0x115 sizes
// differ, 0x11E contents differ).
class TZipCompareThread : public TZipReadThread {
  Q_OBJECT
 public:
  TZipCompareThread(QIODevice *ZStream, std::unique_ptr<QIODevice> ARef, TEncryption *AEncryption,
                    const TZipEntryInfo &AZipInfo, int ABufSize, QThread::Priority APriority,
                    const TFileProgressEvent &AOnProgress);
  ~TZipCompareThread() override { StopAndWait(); }

 protected:
  void Execute() override;

 private:
  std::unique_ptr<QIODevice> FRef;
};
