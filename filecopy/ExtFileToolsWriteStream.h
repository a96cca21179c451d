#pragma once

// The destination stream of the copy workers. Destinations are written
// under a unique temporary name in their folder (a new one without any
// name, where the file system allows) and renamed or linked into place only
// when the work (verification included) has succeeded: a failure, a cancel
// or a full disk leaves the previous copy untouched and no partial file
// under the final name.

#include "StreamIo.h"

#include <QFile>
#include <QString>
#include <memory>

class AtomicFile;
class DirectoryHandle;

// Creation flags of destinations (the Windows values that callers pass).
enum : quint32 {
  wmSequentialScan = 0x08000000,  // the default
  wmWriteThrough = 0x80000000,    // flushed to the disk before it takes its name
  // The caller has just found nothing in the destination's place: no second
  // look, and a file that takes the name meanwhile is never replaced (the
  // commit fails with 80, as the look would have). Not with Overwrite.
  wmNewFile = 0x00000001,
  // The file takes the place of an existing one later, renamed over it by
  // its owner: flushed to the disk before it takes its own name, as a
  // replacement made here is. Its folder is not flushed for that passing
  // name: the owner flushes it after the rename.
  wmReplacement = 0x00000002,
  // The held folder of the file is one the caller's run made: it holds no
  // temporary file of a writer killed earlier, and none is looked for.
  wmNewFolder = 0x00000004,
};

// A file opened for writing only, in place of the file AFileName: the data
// goes to a file without a name in the same folder where the file system
// allows (else a unique temporary file there, "." + name + random suffix,
// created with O_EXCL, never through a link), and Commit links or renames
// it over AFileName. Destroying it uncommitted removes it, so the previous
// file under AFileName stays as it was, and a writer killed meanwhile
// leaves nothing behind.
//
// Without Overwrite an existing AFileName is refused (Windows error 80). A
// symbolic link in its place is replaced by the file, never written
// through.
// Commit flushes the data to the disk first when the file replaces another
// one (the previous copy must survive a crash) or when WriteMode asks for
// write-through. Write errors raise EWriteFileStreamError with the Windows
// error number (112: the disk is full).
class TWriteFileStream : public QFile {
 public:
  TWriteFileStream(const QString &AFileName, bool Overwrite, quint32 WriteMode = wmSequentialScan,
                   quint16 ShareMode = 0);
  // The file Name in the held folder Dir, made, linked and renamed relative
  // to it (see CreateFileIn).
  TWriteFileStream(const DirectoryHandle &Dir, const QString &Name, bool Overwrite,
                   quint32 WriteMode = wmSequentialScan);
  // The same with a folder handle the file takes over (no second descriptor).
  TWriteFileStream(DirectoryHandle &&Dir, const QString &Name, bool Overwrite,
                   quint32 WriteMode = wmSequentialScan);
  ~TWriteFileStream() override;

  const QString &FinalName() const { return FFinalName; }
  QString TempName() const;
  // A path that opens the file being written for reading (a verification).
  QString ReadableName() const;
  // Writes all Count bytes; raises EWriteFileStreamError.
  qint64 Write(const void *Buffer, qint64 Count);
  // Flushes the written data to the disk; with DropCache the file's pages
  // are then dropped from the page cache, so that re-reading comes from the
  // disk. 0 or the Windows error.
  quint32 FlushFileBuffers(bool DropCache);
  // Closes the stream and gives the file its final name; 0 or the error.
  quint32 Commit();
  bool SyncOnCommit() const { return FSync; }
  // The temporary file itself, for an owner that commits it after the
  // stream is closed (the copy threads do).
  std::shared_ptr<AtomicFile> PendingFile() const { return FFile; }
  // The temporary file in AFileName's place, as the constructor makes it,
  // for a writer without a stream; Sync tells whether Commit must flush it.
  // Unnamed lets the file stay without a name until its commit (the writer
  // reads it only through its descriptor or ReadablePath). Raises
  // EWriteFileStreamError.
  static std::shared_ptr<AtomicFile> CreateFile(const QString &AFileName, bool Overwrite,
                                                quint32 WriteMode, bool &Sync,
                                                bool Unnamed = false);
  // The same for the file Name in the held folder Dir: nothing is looked up
  // through the folder's path again, and a link in Name's place is replaced.
  // An existing read-only file is replaced too (where a path is given, the
  // caller first makes it writable, as Windows must). With wmNewFile (and
  // no Overwrite) the name is not looked at, as in CreateFile.
  static std::shared_ptr<AtomicFile> CreateFileIn(const DirectoryHandle &Dir, const QString &Name,
                                                  bool Overwrite, quint32 WriteMode, bool &Sync);
  // The same, the file taking over Dir's descriptor.
  static std::shared_ptr<AtomicFile> CreateFileIn(DirectoryHandle &&Dir, const QString &Name,
                                                  bool Overwrite, quint32 WriteMode, bool &Sync);
  // The same in a folder that others hold too: its descriptor serves as it is.
  static std::shared_ptr<AtomicFile> CreateFileIn(std::shared_ptr<const DirectoryHandle> Dir,
                                                  const QString &Name, bool Overwrite,
                                                  quint32 WriteMode, bool &Sync);

 private:
  void OpenPending();

  QString FFinalName;
  // Before FFile: the constructors set it while they make the file, and a
  // member declared later would be initialised afterwards, over that.
  bool FSync = false;
  std::shared_ptr<AtomicFile> FFile;
};
