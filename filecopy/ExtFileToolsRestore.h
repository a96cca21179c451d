#pragma once

// The threads that undo what the backup threads wrote, and the thread that
// compares a backup copy with the file it was made from:
// - TDecryptThread restores an ".enc" file (or copies a plain one);
// - TGUnZipThread restores a ".gz" or ".gze" file;
// - TUnZipThread restores a one-entry zip file;
// - TCompareThread tells whether a backup copy in any of these forms still
//   equals its reference file (0x115 sizes differ, 0x11E contents differ,
//   0x104/0x304 the reference/the backup unreadable).
// A restored file takes its final name only when it is complete and, for
// encrypted forms, its authentication code has been checked: a wrong
// password or damaged data leaves nothing under the final name.
//
// The caller creates the encryption object with the password and keeps it;
// the threads set its key mode from each file's header, so one object may
// serve many threads one after another.

#include "ExtFileTools.h"
#include "ExtFileToolsBackup.h"

#include <memory>
#include <vector>

// Staging of decrypted data when restoring ".gze" files and encrypted
// one-entry zips (by the size of the backup data), and of decoded data when
// comparing (by the size of the reference file): memory up to the limit, a
// private file above.
inline constexpr qint64 DecryptStagingLimit = 1048576;
inline constexpr qint64 CompareStagingLimit = 52428800;

class TDecryptThread : public TCopyThread {
  Q_OBJECT
 public:
  TDecryptThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                 int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TDecryptThread() override { StopAndWait(); }

 protected:
  // A small file is restored on the owner's thread when it allows it
  // (TInlineSmallWork): a plain copy up to a kernel chunk, a decryption up
  // to one block. (Unpacking stays on a worker: a small packed file may
  // unpack to any size, and a cancel must reach it.)
  bool SmallWork() override;
  void Execute() override;
  int DecryptFile();
};

class TGUnZipThread : public TCopyThread {
  Q_OBJECT
 public:
  TGUnZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TGUnZipThread() override { StopAndWait(); }

  quint32 Crc() const { return FCrc; }

 protected:
  void Execute() override;

  // SizeInHeader: as ReadGzStreamHeader tells it (ExtFileTools.h).
  int ReadGzHeader(QIODevice *Stream, QString &Name, quint32 &UnixTime, qint32 &KeyMode,
                   qint64 &CSize, qint64 &USize, bool *SizeInHeader = nullptr);
  int ReadGzSizes(QIODevice *Stream, qint32 &KeyMode, qint64 &CSize, qint64 &USize,
                  bool *SizeInHeader = nullptr);
  // Checks the trailer after inflating: CRC and size (0x109 when they do
  // not match, 0x104 when it cannot be read).
  int CheckGzTrailer(QIODevice *Stream, qint64 USize);
  // Extracts the entry of a one-entry zip at the stream position into Dest;
  // UnixTime receives the entry's time.
  int UnzipEntryEx(QIODevice *Stream, QIODevice *Dest, quint32 &UnixTime);
  int UnzipEntry(QIODevice *Stream, QIODevice *Dest) {
    quint32 time = 0;
    return UnzipEntryEx(Stream, Dest, time);
  }
  // Extracts the data of a zip entry at the stream position into Dest (or
  // only checks it when Dest is nil): stored or deflated, AES entries by
  // their real method once their authentication code checked out; the CRC
  // (not of AE-2 entries) and the size must match the entry's, and data
  // that would inflate beyond its size fails before more is written. The
  // messages name the entry (E.Filename).
  int ExtractZipData(QIODevice *Stream, QIODevice *Dest, const TZipFileInfo &E);
  int GUnZipFile();
  // Restores the gzip data of Source (of Size bytes, positioned behind its
  // header, which gave KeyMode, CSize, USize and SizeInHeader) into sDest.
  int GUnZipData(QIODevice *Source, qint64 Size, qint32 KeyMode, qint64 CSize, qint64 USize,
                 bool SizeInHeader);
  int UnZipFile();
  // Opens the backup file as the source: 0x10E, 0x101, 0x102 or 0.
  int OpenBackup();
};

class TUnZipThread : public TGUnZipThread {
  Q_OBJECT
 public:
  TUnZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
               int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TUnZipThread() override { StopAndWait(); }

 protected:
  void Execute() override;
};

class TCompareThread : public TGUnZipThread {
  Q_OBJECT
 public:
  // AVerifyName is the backup copy, ARefName the file it was made from;
  // neither is written.
  TCompareThread(const QString &AVerifyName, const QString &ARefName, TEncryption *AEncryption,
                 bool ACompress, bool AZipCompress, int ABufSize = 0,
                 QThread::Priority APriority = QThread::InheritPriority);
  ~TCompareThread() override { StopAndWait(); }

  // The block is taken only when the work starts (and given up when it
  // ends): for work queued well ahead of its turn. Set before Start.
  void SetBlockOnStart();

 protected:
  void Execute() override;
  // A plain copy of one block is compared on the owner's thread where it
  // lets small work run there (TInlineSmallWork).
  bool SmallWork() override;
  // Opens the files of plain compares for reading (see the .cpp).
  class TFolderHold;
  // A plain copy (Backup) compared with its reference (Ref) through their
  // descriptors, with the results CompareStreams gives: false (nothing
  // reported) when either file does not open as a regular file, which the
  // stream way then looks into and names. Progress: the steps are reported.
  bool ComparePlainFiles(TFolderHold &Refs, TFolderHold &Backups, const QString &Ref,
                         const QString &Backup, bool Progress, int &Result);
  int CompareEncrypted(QIODevice *Reference, QIODevice *Backup);
  int CompareGz(QIODevice *Reference, QIODevice *Backup);
  int CompareZip(QIODevice *Reference, QIODevice *Backup);
  // The block of SetBlockOnStart, when the work starts.
  void TakeBlock();
  // The blocks of plain compares are given up (work done ahead may wait a
  // while to be taken).
  void ReleaseBlocks();

  bool FZipCompress = false;
  bool FBlockOnStart = false;
  // The backup's block of a plain compare, beside FBuffer.
  std::unique_ptr<char[]> FOther;
  size_t FOtherSize = 0;
};

// Plain copies of small files (one block at most, as listed) compared one
// after another by one worker: a run hands many of them at once to a thread
// of its crew, as a thread of its own for each would cost more than
// comparing a small file. Each file gets the result a compare of its own
// would give it; a file that does not open as a regular file on either side
// is left to a compare of its own, which names the failure.
class TCompareBatchThread : public TCompareThread {
  Q_OBJECT
 public:
  struct TFiles {
    QString Backup, Ref;
  };
  // ABufSize: the block, at least the largest file's listed size.
  TCompareBatchThread(std::vector<TFiles> AFiles, int ABufSize);
  ~TCompareBatchThread() override { StopAndWait(); }

  const std::vector<TFiles> &Files() const { return FFiles; }
  // Once done: the result code of file I (0 identical) and its message;
  // 128 for a file that a cancel left, -1 for one left to a compare of its
  // own.
  int Result(size_t I, QString &Msg) const;

 protected:
  void Execute() override;
  bool SmallWork() override { return false; }

 private:
  std::vector<TFiles> FFiles;
  struct TOutcome {
    int Code = feUserBreak;
    QString Msg;
  };
  std::vector<TOutcome> FOutcomes;
};
