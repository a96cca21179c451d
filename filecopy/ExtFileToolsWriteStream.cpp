#include "ExtFileToolsWriteStream.h"

#include "AtomicFile.h"
#include "DirectoryHandle.h"
#include "FileStat.h"
#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

std::shared_ptr<AtomicFile> TWriteFileStream::CreateFile(const QString &AFileName, bool Overwrite,
                                                         quint32 WriteMode, bool &Sync,
                                                         bool Unnamed) {
  auto file = std::make_shared<AtomicFile>(AFileName);
  // A replacement's own name is renamed over the old copy by the caller,
  // who flushes the folder then.
  file->SetOwnerFlushesName(WriteMode & wmReplacement);
  if ((WriteMode & wmNewFile) && !Overwrite) {
    file->SetUnnamed(Unnamed);
    file->SetNoReplace(true);
    if (const uint32_t err = file->CreateNew()) throw EWriteFileStreamError(err);
    Sync = WriteMode & (wmWriteThrough | wmReplacement);
    return file;
  }
  FileStat st;
  const bool exists = StatPath(AFileName, false, st) == 0;
  if (exists && !Overwrite) throw EWriteFileStreamError(WinError::FileExists);
  // A link in the destination's place is replaced, never written through:
  // it could lead anywhere outside the destination folder. The rename of the
  // complete file replaces it; a failed or cancelled write leaves it there.
  const bool link = exists && st.IsLink();
  // A replacement, too, has no name until its commit: a writer killed
  // meanwhile leaves no full-size temporary file behind.
  file->SetUnnamed(Unnamed);
  // The look above tells the file what is in its place.
  if (const uint32_t err = exists && !link ? file->Create(st) : file->CreateNew())
    throw EWriteFileStreamError(err);
  Sync = exists || (WriteMode & (wmWriteThrough | wmReplacement));
  return file;
}

namespace {

int FdOf(const DirectoryHandle &Dir) { return Dir.Fd(); }
int FdOf(const std::shared_ptr<const DirectoryHandle> &Dir) { return Dir ? Dir->Fd() : -1; }

// The file Name in the held folder Dir, which the file either duplicates
// (a folder the caller keeps), takes over (one it hands on) or shares.
template <class Folder>
std::shared_ptr<AtomicFile> CreateInFolder(Folder &&Dir, const QString &Name, bool Overwrite,
                                           quint32 WriteMode, bool &Sync) {
  if ((WriteMode & wmNewFile) && !Overwrite) {
    // The caller has just found nothing there (as CreateFile).
    auto file = std::make_shared<AtomicFile>(std::forward<Folder>(Dir), Name);
    file->SetOwnerFlushesName(WriteMode & wmReplacement);
    file->SetUnnamed(true);
    file->SetNoReplace(true);
    file->SetInNewFolder(WriteMode & wmNewFolder);
    if (const uint32_t err = file->CreateNew()) throw EWriteFileStreamError(err);
    Sync = WriteMode & (wmWriteThrough | wmReplacement);
    return file;
  }
  FileStat st;
  const uint32_t lookup = StatAt(FdOf(Dir), EncodeFileName(Name).constData(), false, st);
  const bool exists = lookup == 0;
  if (exists && !Overwrite) throw EWriteFileStreamError(WinError::FileExists);
  auto file = std::make_shared<AtomicFile>(std::forward<Folder>(Dir), Name);
  file->SetOwnerFlushesName(WriteMode & wmReplacement);
  file->SetUnnamed(true);
  file->SetReplaceReadOnly(true);
  file->SetInNewFolder(WriteMode & wmNewFolder);
  // The look above tells the file what is in its place; only a look that
  // failed otherwise than by a missing name is made again.
  const uint32_t err = exists                                       ? file->Create(st)
                       : lookup == uint32_t(WinError::FileNotFound) ? file->CreateNew()
                                                                    : file->Create();
  if (err) throw EWriteFileStreamError(err);
  Sync = file->Existed() || (WriteMode & (wmWriteThrough | wmReplacement));
  return file;
}

}  // namespace

std::shared_ptr<AtomicFile> TWriteFileStream::CreateFileIn(const DirectoryHandle &Dir,
                                                           const QString &Name, bool Overwrite,
                                                           quint32 WriteMode, bool &Sync) {
  return CreateInFolder(Dir, Name, Overwrite, WriteMode, Sync);
}

std::shared_ptr<AtomicFile> TWriteFileStream::CreateFileIn(DirectoryHandle &&Dir,
                                                           const QString &Name, bool Overwrite,
                                                           quint32 WriteMode, bool &Sync) {
  return CreateInFolder(std::move(Dir), Name, Overwrite, WriteMode, Sync);
}

std::shared_ptr<AtomicFile> TWriteFileStream::CreateFileIn(
    std::shared_ptr<const DirectoryHandle> Dir, const QString &Name, bool Overwrite,
    quint32 WriteMode, bool &Sync) {
  return CreateInFolder(std::move(Dir), Name, Overwrite, WriteMode, Sync);
}

TWriteFileStream::TWriteFileStream(const QString &AFileName, bool Overwrite, quint32 WriteMode,
                                   quint16 ShareMode)
    : FFinalName(AFileName), FFile(CreateFile(AFileName, Overwrite, WriteMode, FSync, true)) {
  Q_UNUSED(ShareMode);  // nobody else can see the file before it is complete
  OpenPending();
}

TWriteFileStream::TWriteFileStream(const DirectoryHandle &Dir, const QString &Name, bool Overwrite,
                                   quint32 WriteMode)
    : FFinalName(Dir.PathOf(Name)), FFile(CreateFileIn(Dir, Name, Overwrite, WriteMode, FSync)) {
  OpenPending();
}

TWriteFileStream::TWriteFileStream(DirectoryHandle &&Dir, const QString &Name, bool Overwrite,
                                   quint32 WriteMode)
    : FFinalName(Dir.PathOf(Name)),
      FFile(CreateFileIn(std::move(Dir), Name, Overwrite, WriteMode, FSync)) {
  OpenPending();
}

void TWriteFileStream::OpenPending() {
  setFileName(FFile->TempPath());
  if (!open(FFile->Fd(), QIODevice::ReadWrite | QIODevice::Unbuffered,
            QFileDevice::DontCloseHandle))
    throw EWriteFileStreamError(WinError::InvalidHandle);
}

TWriteFileStream::~TWriteFileStream() {
  if (isOpen()) close();
}

QString TWriteFileStream::TempName() const { return FFile->TempPath(); }

QString TWriteFileStream::ReadableName() const { return FFile->ReadablePath(); }

qint64 TWriteFileStream::Write(const void *Buffer, qint64 Count) {
  WriteBuffer(this, Buffer, Count);
  return Count;
}

quint32 TWriteFileStream::FlushFileBuffers(bool DropCache) {
  if (FFile->Fd() < 0) return WinError::InvalidHandle;
  if (::fsync(FFile->Fd()) != 0) return LastWinError();
  if (DropCache) ::posix_fadvise(FFile->Fd(), 0, 0, POSIX_FADV_DONTNEED);
  return 0;
}

quint32 TWriteFileStream::Commit() {
  if (isOpen()) close();
  return FFile->Commit(FSync);
}
