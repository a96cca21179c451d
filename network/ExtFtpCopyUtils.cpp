/*
 * Moves one file between disk and FTP server in a worker thread, in three variants that share the
 * same course. Execute runs the variant's own Upload, Download or Compare, lets a user break
 * override its result, resets the client's abort state and ends with FinishThread. Content that
 * must be packed or unpacked first passes through a staging device, in memory or in a file
 * depending on size. The thread and its owner share the client: its OnWork hook points into the
 * thread object, so each destructor stops the thread before it clears the hook.
 */
#include "ExtFtpCopyUtils.h"

#include "ExtFileToolsStaging.h"
#include "FileUtils.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "StreamIo.h"

#include <QFile>

namespace {

// The client reports the bytes of its transfers through the thread, and
// holds them while the thread is paused.
template <typename Thread, typename Report>
void HookClient(TExtFtp *Ftp, Thread *Self, Report Progress) {
  // The hook keeps a bare pointer to the thread, hence the reset of OnWork in each destructor.
  // Before a step the code passes the whole size negated to DoProgress; the counts from here
  // follow with their own sign.
  Ftp->OnWork = [Self, Progress](TFtpWorkMode Mode, qint64 Count) { Progress(Self, Mode, Count); };
  if (!Ftp->TempDir().isEmpty()) Self->SetTempDir(Ftp->TempDir());
}

// Stops the thread and its transfer at once and waits for its end (the
// transfer's own time-outs bound the wait). The owner is a run's thread:
// the waits with a limit hand it the thread's progress meanwhile, unless
// the thread is being destroyed.
void CancelFtpThread(TCopyThread *Thread, TExtFtp *Ftp, bool Destroying = false) {
  // Both CancelThread and the destructor come here, so a second call after the thread's end must
  // do nothing.
  if (!Thread->Started() || Thread->Ended()) return;
  // The qualified name bypasses the virtual call: the overrides of CancelThread lead back to this
  // function and would recurse without end. The break is set before the transfer is aborted, so
  // that Execute finds it when the transfer returns with an error.
  Thread->TCopyThread::CancelThread();
  if (Ftp->Connected()) Ftp->AbortTransfer();
  if (Destroying) {
    Thread->WaitFor();
    return;
  }
  // Each wait is limited to 10, and the loop goes on until the thread has really ended. The
  // function therefore never returns with the client still in use by the thread.
  while (!Thread->WaitFor(10)) {
  }
}

// A staging device: Error holds the system error when it cannot be made.
std::unique_ptr<QIODevice> Staging(bool InFile, const QString &TempDir, const char *Prefix,
                                   uint32_t &Error) {
  return CreateStaging(InFile, TempDir, QString::fromLatin1(Prefix), Error);
}

}  // namespace

// ================================================================ upload

TWriteFtpThread::TWriteFtpThread(TExtFtp *AFtp, const QString &ASourceName, const QString &ADestDir,
                                 const QString &ADestName, TEncryption *AEncryption,
                                 TCopyOptions AOptions, int ABufSize, QThread::Priority APriority)
    : TGZipThread(ASourceName, ADestName, AEncryption, ABufSize, APriority),
      FFtp(AFtp),
      FZipCompress(AOptions.Contains(coZipCompress)),
      FVerify(AOptions.Contains(coVerify)),
      FDestDir(ADestDir) {
  // FCompress belongs to the base class and can't stand in the initializer list. The order of the
  // tests below matters because options combine: a zip with encryption counts as feZip, a gzip
  // with encryption as feGzip, and feEncrypt is left for encryption alone.
  FCompress = AOptions.Contains(coCompress);
  if (FZipCompress)
    SetErrorType(feZip);
  else if (FCompress)
    SetErrorType(feGzip);
  else if (FCrypting)
    SetErrorType(feEncrypt);
  else
    SetErrorType(feCopy);
  // Reads occur in an upload too, when VerifyUpload fetches the file back, so the mode decides
  // which action is reported. WaitIfPaused blocks inside the client's callback and so holds the
  // transfer itself.
  HookClient(FFtp, this, [](TWriteFtpThread *T, TFtpWorkMode Mode, qint64 Count) {
    T->WaitIfPaused();
    T->DoProgress(Mode == TFtpWorkMode::Write ? acFtpWrite : acFtpRead, Count, true);
  });
}

// The thread must end here and not in a base destructor, because its Execute still uses members of
// this class. OnWork is cleared afterwards, since the running transfer calls it.
TWriteFtpThread::~TWriteFtpThread() {
  CancelFtpThread(this, FFtp, true);
  FFtp->OnWork = nullptr;
}

void TWriteFtpThread::CancelThread() { CancelFtpThread(this, FFtp); }

// An aborted transfer comes back as some client error; the check for a break turns that into
// feUserBreak. The abort state is reset before FinishThread, so it does not carry over to the next
// use of the client.
void TWriteFtpThread::Execute() {
  int result = Upload();
  if (GetUserBreak()) result = feUserBreak;
  FFtp->ResetAbort();
  FinishThread(result);
}

int TWriteFtpThread::Upload() {
  if (!ReadSourceData()) return FileError(errFileNotFound);
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  try {
    sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errOpenFile));
  }
  const qint64 size = SourceSize();
  // Zip goes before gzip and gzip before encryption, the same precedence as in the constructor.
  // Only a plain file falls through and is sent straight from the source stream without staging.
  if (FZipCompress) return UploadStaged("zip.tmp");
  if (FCompress) return UploadStaged("gzip.tmp");
  if (FCrypting) return UploadStaged("encrypt.tmp");
  DoProgress(acFtpWrite, -size, true);
  if (GetUserBreak()) return feUserBreak;
  int result = FFtp->Flush(sSource.get(), FDestName, false);
  // Set whatever Flush returned, so DestSize alone does not tell that the upload succeeded.
  FFileSize = size;
  if (result == 0 && FVerify) result = VerifyUpload(sSource.get());
  return result;
}

// The zip, gzip or ".enc" form of the source is made whole, then uploaded.
int TWriteFtpThread::UploadStaged(const QString &Prefix) {
  const qint64 size = SourceSize();
  uint32_t err = 0;
  // The source size decides, as the packed size is not known yet: a 60 MiB file goes to a staging
  // file even if it packs to 5 MiB, while exactly 50 MiB stays in memory. The device is the
  // inherited sDest because the packing methods below take no stream and write there.
  sDest = CreateStaging(size > FtpMemoryLimit, fTmpDir, Prefix, err);
  if (!sDest) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  int result = 0;
  if (FZipCompress) {
    result = ZipSingleFile(FCompress);
  } else if (FCompress) {
    result = WriteGzData();
  } else {
    DoProgress(acEncrypt, -size, true);
    // With the numbers listed in the header, a failed encryption arrives as 0x10A and leaves as
    // 10.
    result = WriteEncData();
    // Of the ".enc" form only the bare numbers count here.
    if (result == FileError(errEncryption)) result = errEncryption;
  }
  if (result != 0) return result;
  if (GetUserBreak()) return feUserBreak;
  const qint64 staged = sDest->size();
  // The zip's size is that of its source, as the caller counts it.
  FFileSize = FZipCompress ? size : staged;
  DoProgress(acFtpWrite, -staged, true);
  // The connection lies idle while the data is packed, and FTP servers may drop idle sessions. A
  // new session does not start in the target directory, so FDestDir is passed along; Flush gets
  // only the bare file name. Zip uploads continue on the existing connection.
  if (!FZipCompress && !FFtp->ReConnect(FDestDir, true, true)) return errFtpConnect;
  try {
    // Packing leaves the position at the end of the data; without the rewind Flush would find
    // nothing to send.
    SeekStream(sDest.get(), 0);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  result = FFtp->Flush(sDest.get(), FDestName, false);
  // The comparison takes the staged bytes, not the source, so nothing has to be unpacked. Zip
  // uploads are not read back here.
  if (result == 0 && FVerify && !FZipCompress) result = VerifyUpload(sDest.get());
  return result;
}

// Fetches the uploaded file into a second staging device and compares it byte by byte with Data,
// which must be the stream that was sent. Data may itself occupy up to 50 MiB of memory, and the
// read-back adds at most 1 MiB: for 10 MiB staged in memory the copy goes to a file.
int TWriteFtpThread::VerifyUpload(QIODevice *Data) {
  const qint64 size = Data->size();
  DoProgress(acVerify, -size, true);
  uint32_t err = 0;
  std::unique_ptr<QIODevice> copy =
      Staging(size > FtpPackedMemoryLimit, fTmpDir, "compare.tmp", err);
  if (!copy) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  DoProgress(acFtpRead, -size, true);
  if (const int r = FFtp->Fill(FDestName, copy.get())) return r;
  try {
    // Both streams stand at their end, one after sending and the other after receiving.
    SeekStream(Data, 0);
    SeekStream(copy.get(), 0);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  return CompareStreams(Data, copy.get(), true);
}

// ================================================================ download

TReadFtpThread::TReadFtpThread(TExtFtp *AFtp, const QString &ASourceName, const QString &ADestName,
                               qint64 AFileSize, TEncryption *AEncryption, bool ACompress,
                               bool AZipCompress, int ABufSize, QThread::Priority APriority)
    : TGUnZipThread(ASourceName, ADestName, AEncryption, ABufSize, APriority),
      FFtp(AFtp),
      FZipCompress(AZipCompress),
      FFileSize(AFileSize) {
  FCompress = ACompress;
  // Encryption alone has no type of its own here, unlike in the upload: an ".enc" download reports
  // its errors as feCopy.
  SetErrorType(AZipCompress ? feZip : ACompress ? feGunzip : feCopy);
  // The download replaces the local file, once it is complete.
  SetOverwrite(true);
  HookClient(FFtp, this, [](TReadFtpThread *T, TFtpWorkMode, qint64 Count) {
    T->WaitIfPaused();
    T->DoProgress(acFtpRead, Count, true);
  });
}

TReadFtpThread::~TReadFtpThread() {
  CancelFtpThread(this, FFtp, true);
  FFtp->OnWork = nullptr;
}

void TReadFtpThread::CancelThread() { CancelFtpThread(this, FFtp); }

void TReadFtpThread::Execute() {
  int result = Download();
  if (GetUserBreak()) result = feUserBreak;
  // Skipped after an error or a break, and when SetTimes was not called.
  if (result == 0 && FTimesGiven) {
    TFileTimestamps times;
    times.Valid = true;
    // A time found in the file's header wins over the listing's. A plain download leaves FModTime
    // at 0 and so gets FListedTime.
    times.CreationTime = times.LastAccessTime = times.LastWriteTime =
        UnixTimeToFileTime(FModTime ? qint64(FModTime) : FListedTime);
    FCopyTimeStamp = true;
    FCheckTime = FCopyCrTm = false;
    FCopyAttr = FResetArchive;
    // Given once the file has its name (FinishThread), through its descriptor.
    result = FinishCopy(false, false, false, times, quint16(faArchive));
  }
  FFtp->ResetAbort();
  // The local file takes its name here, only when all went well.
  FinishThread(result);
}

// Creates the local stream first, so a destination that can't be written fails before any
// transfer. Plain content goes directly into it; the other forms are fetched whole and then
// unpacked into it.
int TReadFtpThread::Download() {
  if (FDestName.isEmpty()) return FileError(errCreateFile);
  if (const int r = CreateDestStream()) return r;
  DoProgress(acFtpRead, -FFileSize, true);
  if (!FCompress && !FZipCompress && !FCrypting) return FFtp->Fill(FSourceName, sDest.get());
  const bool packed = FCompress || FZipCompress;
  uint32_t err = 0;
  // The limit depends on the form: a 2 MiB gzip is staged in a file, a 2 MiB ".enc" in memory. The
  // size is the one the caller gave, not a measured one.
  std::unique_ptr<QIODevice> data =
      Staging(FFileSize > (packed ? FtpPackedMemoryLimit : FtpMemoryLimit), fTmpDir,
              packed ? "gzip.tmp" : "encrypt.tmp", err);
  if (!data) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  if (const int r = FFtp->Fill(FSourceName, data.get())) return r;
  if (GetUserBreak()) return feUserBreak;
  try {
    SeekStream(data.get(), 0);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  if (FZipCompress) return UnzipEntryEx(data.get(), sDest.get(), FModTime);
  if (FCompress) {
    QString name;
    qint32 keyMode = -1;
    qint64 cSize = 0, uSize = 0;
    bool sizeInHeader = false;
    // Fills FModTime directly, even if unpacking fails later; Execute uses it only when the result
    // is 0.
    if (const int r =
            ReadGzHeader(data.get(), name, FModTime, keyMode, cSize, uSize, &sizeInHeader))
      return r;
    return GUnZipData(data.get(), data->size(), keyMode, cSize, uSize, sizeInHeader);
  }
  DoProgress(acDecrypt, -data->size(), true);
  quint32 time = 0;
  quint16 attr = 0;
  if (const int r = ReadEncHeader(data.get(), time, attr)) return r;
  // ReadEncHeader has moved the position past the header, so only the rest is decrypted: of 1000
  // bytes with the position at 40, 960 remain. The break event lets a cancel interrupt the
  // decryption.
  const int result =
      CryptResult(FCrypting->DecryptStreamEx(data.get(), sDest.get(), data->size() - data->pos(),
                                             true, UserBreakEvent()),
                  errDecryption);
  if (result == 0) FModTime = time;
  return result;
}

// ================================================================ compare

TCompareFtpThread::TCompareFtpThread(TExtFtp *AFtp, const QString &ASourceName,
                                     const QString &ADestName, qint64 AFileSize,
                                     TEncryption *AEncryption, bool ACompress, bool AZipCompress,
                                     int ABufSize, QThread::Priority APriority)
    : TCompareThread(ASourceName, ADestName, AEncryption, ACompress, AZipCompress, ABufSize,
                     APriority),
      FFtp(AFtp),
      FFileSize(AFileSize) {
  HookClient(FFtp, this, [](TCompareFtpThread *T, TFtpWorkMode, qint64 Count) {
    T->WaitIfPaused();
    T->DoProgress(acFtpRead, Count, true);
  });
}

TCompareFtpThread::~TCompareFtpThread() {
  CancelFtpThread(this, FFtp, true);
  FFtp->OnWork = nullptr;
}

void TCompareFtpThread::CancelThread() { CancelFtpThread(this, FFtp); }

void TCompareFtpThread::Execute() {
  int result = Compare();
  if (GetUserBreak()) result = feUserBreak;
  FFtp->ResetAbort();
  ReleaseStreams();
  FinishThread(result);
}

// FDestName is the local file and FSourceName the server's. The local file is checked and opened
// first, so a missing one costs no transfer. Unlike Download, this stages plain content too,
// because the comparison needs a stream to read from.
int TCompareFtpThread::Compare() {
  if (!FileExistsXL(FDestName, true)) return FileError(errFileNotFound);
  std::unique_ptr<QIODevice> reference;
  try {
    reference = std::make_unique<TExtFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errCreateFile));
  }
  const bool packed = FCompress || FZipCompress;
  uint32_t err = 0;
  std::unique_ptr<QIODevice> data =
      Staging(FFileSize > (packed ? FtpPackedMemoryLimit : FtpMemoryLimit), fTmpDir,
              packed ? "gzip.tmp" : "compare.tmp", err);
  if (!data) {
    SetSysError(err);
    return FileError(errCreateFile);
  }
  DoProgress(acFtpRead, -FFileSize, true);
  if (const int r = FFtp->Fill(FSourceName, data.get())) return r;
  if (GetUserBreak()) return feUserBreak;
  try {
    SeekStream(data.get(), 0);
  } catch (const std::exception &e) {
    return ExceptionError(e, FileError(errReadFile));
  }
  if (FZipCompress) return CompareZip(reference.get(), data.get());
  if (FCompress) return CompareGz(reference.get(), data.get());
  if (FCrypting) {
    // A failed decryption arrives as 0x10B and leaves as 11, matching what Download returns for
    // this form.
    const int result = CompareEncrypted(reference.get(), data.get());
    // Of the ".enc" form only the bare number counts here.
    return result == FileError(errDecryption) ? errDecryption : result;
  }
  DoProgress(acVerify, -data->size(), true);
  return CompareStreams(reference.get(), data.get(), true);
}
