#pragma once

// The transfer threads that move one file between the local disk and an FTP
// server: copy threads of the copy engine (ExtFileToolsCopyThread.h), with
// the same life cycle, progress, pause, cancel and result codes, so that a
// backup, restore or verify treats FTP and local copies alike.
//
// - TWriteFtpThread uploads a local file into the client's current
//   directory: plain, as ".gz"/".gze" (coCompress), as a one-entry zip
//   (coZipCompress), or as ".enc" (an encryption object without coCompress);
//   with coVerify it reads the upload back and compares it.
// - TReadFtpThread downloads a server file and restores its content into a
//   local file (unzip, gunzip, decrypt). The local file is written under a
//   temporary name beside it and takes its name only once complete: a
//   failed or cancelled download leaves the previous file as it was.
// - TCompareFtpThread downloads a server file, unpacks it the same way and
//   compares it with a local file (0 equal, 0x115 sizes differ, 0x11E
//   contents differ).
//
// Use: the client is connected and in the server directory, its TempDir
// set; create the thread, set OnProgress, Start(), wait for Done() (WaitFor), read ErrorCode(),
// DestSize() or ModTime(), then IndyError() of the client for the log, and
// destroy the thread before the client is used again on the calling thread.
// The calling thread does not use the client while the thread runs; only
// CancelThread may be called, which stops the transfer at its next block.
//
// Staging of whole files (archives, gzip and encrypted data, downloads
// before they are unpacked, read-backs): memory up to 50 MiB (1 MiB for
// packed downloads, comparisons of packed files and read-backs), above
// that a private, unique file in the client's TempDir that is gone once the
// step ends (ExtFileToolsStaging.h).
//
// Results: the copy-result scheme (FileErrors.h) with the operation of the
// thread; from the client 0x118 to 0x11D (FtpUtils.h); 0x10E the local
// file is missing; 0x101 no destination name or the local file cannot be
// made; 0x102 the source cannot be opened; 0x104 the source changed its
// size; 0x10A/0x10B encryption/decryption of a ".gz" form failed; 10 and 11
// the same of an ".enc" form; 26 the connection before a packed upload
// could not be made again; 128 cancelled.

#include "ExtFileToolsBackup.h"
#include "ExtFileToolsRestore.h"

class TExtFtp;

// Staging limits of the transfer threads.
inline constexpr qint64 FtpMemoryLimit = 52428800;
inline constexpr qint64 FtpPackedMemoryLimit = 1048576;

class TWriteFtpThread : public TGZipThread {
  Q_OBJECT
 public:
  // ADestName: the server name (local form) in the client's current
  // directory ADestDir. Of AOptions only coCompress, coZipCompress and
  // coVerify count.
  TWriteFtpThread(TExtFtp *AFtp, const QString &ASourceName, const QString &ADestDir,
                  const QString &ADestName, TEncryption *AEncryption, TCopyOptions AOptions,
                  int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TWriteFtpThread() override;

  // Bytes uploaded (for a zip upload the size of the source file).
  qint64 DestSize() const { return FFileSize; }
  void CancelThread() override;

 protected:
  void Execute() override;
  // A server file is never small work: its reads wait on the server.
  bool SmallWork() override { return false; }

 private:
  int Upload();
  int UploadStaged(const QString &Prefix);
  int VerifyUpload(QIODevice *Data);
  TExtFtp *FFtp;
  bool FZipCompress;
  bool FVerify;
  QString FDestDir;
  qint64 FFileSize = 0;
};

class TReadFtpThread : public TGUnZipThread {
  Q_OBJECT
 public:
  // ASourceName: the server name (local form) in the client's current
  // directory; ADestName: the local file; AFileSize: the size of the server
  // file as the caller knows it (progress and staging).
  TReadFtpThread(TExtFtp *AFtp, const QString &ASourceName, const QString &ADestName,
                 qint64 AFileSize, TEncryption *AEncryption, bool ACompress, bool AZipCompress,
                 int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TReadFtpThread() override;

  // The modification time (Unix seconds) of the gzip header, zip entry or
  // ".enc" header of the download; 0 when none was read.
  quint32 ModTime() const { return FModTime; }
  // The download gets a time (ModTime, else Listed, Unix seconds: the
  // server listing's) and, with SetResetArchiveBit, its archive bit
  // cleared, through its descriptor before it takes its name: after that
  // the name could lead elsewhere (a folder swapped for a link). A step
  // that fails makes the result a warning. Set before Start.
  void SetTimes(qint64 Listed) {
    FTimesGiven = true;
    FListedTime = Listed;
  }
  void CancelThread() override;

 protected:
  void Execute() override;

 private:
  int Download();
  TExtFtp *FFtp;
  quint32 FModTime = 0;
  bool FTimesGiven = false;
  qint64 FListedTime = 0;
  bool FZipCompress;
  qint64 FFileSize;
};

class TCompareFtpThread : public TCompareThread {
  Q_OBJECT
 public:
  // As TReadFtpThread; ADestName names the local file to compare with.
  TCompareFtpThread(TExtFtp *AFtp, const QString &ASourceName, const QString &ADestName,
                    qint64 AFileSize, TEncryption *AEncryption, bool ACompress, bool AZipCompress,
                    int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  ~TCompareFtpThread() override;

  qint64 DestSize() const { return FFileSize; }
  void CancelThread() override;

 protected:
  void Execute() override;

 private:
  int Compare();
  TExtFtp *FFtp;
  qint64 FFileSize;
};
