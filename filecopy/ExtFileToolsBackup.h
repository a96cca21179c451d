#pragma once

// The threads that write backup copies of single files: TGZipThread writes a
// ".gz" or ".gze" file and provides the writing steps of zip entries and
// one-entry zip files; TWinCopyThread is the per-file backup action that
// chooses between a shell copy, a one-entry zip, a gzip file, an ".enc" file
// and a plain copy, each optionally verified. The destination name with its
// extension is the caller's choice; the thread writes exactly that file.

#include "ExtFileToolsCopyThread.h"

// Staging of compressed data before it is encrypted: memory up to this many
// source bytes, a private file above.
inline constexpr qint64 EncryptStagingLimit = 52428800;

class TGZipThread : public TCopyThread {
  Q_OBJECT
 public:
  // AEncryption (not owned) makes ".gze" files; nullptr plain ".gz".
  TGZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
              int ABufSize = 0, QThread::Priority APriority = QThread::InheritPriority);
  // A stream source (TCopyThread); the name in the header is ASource.FileName.
  TGZipThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
              QThread::Priority APriority = QThread::InheritPriority);
  ~TGZipThread() override { StopAndWait(); }

  TZCompressionLevel CompressionLevel() const { return FCompLevel; }
  void SetCompressionLevel(TZCompressionLevel v) { FCompLevel = v; }
  // CRC-32 of the data read (computed where the form or a verification
  // needs it; a plain copy without verification leaves it 0).
  quint32 Crc() const { return FCrc; }
  // The name stored in the gzip header (the source's name by default).
  QString Filename() const;
  void SetFilename(const QString &v) { FName = v; }

 protected:
  void Execute() override;

  // The gzip header with both size fields 0; KeyMode < 0: not encrypted.
  int WriteGzHeader(QIODevice *Dest, const QString &Name, quint32 UnixTime, int KeyMode);
  // The 8-byte trailer, then both size fields of the header.
  int WriteGzTrailer(QIODevice *Dest, quint32 Crc);
  // The data of one zip entry or one-entry zip from Source to the
  // destination: deflated or stored, AES-encrypted with an encryption
  // object; sets CTotal.
  int WriteEntryData(QIODevice *Source, bool Compress);
  // Deflates the Size bytes of Source, then encrypts them to sDest: the
  // deflated data waits in memory when the source is deflated whole, else
  // in a staging area (memory up to EncryptStagingLimit, else a private
  // "encrypt.tmp").
  int DeflateAndEncrypt(QIODevice *Source, qint64 Size);
  int ZipSingleFile(bool Compress);
  int GZipFile();
  // The gzip form of sSource (opened, its data read) written to sDest.
  int WriteGzData();
  int VerifyGzFile();
  int VerifySingleZip();

  // SetFilename's name, or a stream source's; none: the source's name
  // (taken when a header needs it: a plain copy has none).
  std::optional<QString> FName;
};

class TWinCopyThread : public TGZipThread {
  Q_OBJECT
 public:
  TWinCopyThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                 TCopyOptions AOptions, int ABufSize = 0,
                 QThread::Priority APriority = QThread::InheritPriority);
  // A stream source (TCopyThread). Of AOptions it takes coCompress,
  // coZipCompress, coOverwrite, coTimeStamp, coCreationTime, coCheckTime,
  // coNoCache and coVerify; a device file has no attributes, streams,
  // summary or permissions to copy, and no archive bit to reset.
  TWinCopyThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                 TCopyOptions AOptions, QThread::Priority APriority = QThread::InheritPriority);
  ~TWinCopyThread() override { StopAndWait(); }

 protected:
  void Execute() override;
  bool SmallWork() override;

  bool FZipCompress = false;
};
