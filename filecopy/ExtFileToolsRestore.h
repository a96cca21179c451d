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

 protected:
  void Execute() override;
  // A plain copy of one block is compared on the owner's thread where it
  // lets small work run there (TInlineSmallWork).
  bool SmallWork() override;
  // A plain copy compared with its reference through their descriptors,
  // with the results CompareStreams gives: false (nothing reported) when
  // either file does not open as a regular file, which the stream way then
  // looks into and names.
  bool ComparePlainFiles(int &Result);
  int CompareEncrypted(QIODevice *Reference, QIODevice *Backup);
  int CompareGz(QIODevice *Reference, QIODevice *Backup);
  int CompareZip(QIODevice *Reference, QIODevice *Backup);

  bool FZipCompress = false;
};
