#pragma once

#include "FileStat.h"

#include <QString>
#include <cstdint>
#include <memory>

class DirectoryHandle;

// A file that replaces another only once it is complete: written under a
// unique temporary name (".<name>.~cv<16 hex digits>.tmp", O_EXCL, never
// through a link) in the folder of its final name, or without any name
// where the file system allows (SetUnnamed), and renamed over the final
// name by Commit. A crash or a failure leaves the old file as it was; the
// destructor removes the temporary file of an uncommitted write.
//
// A named temporary file is locked (an open-file-description lock) for as
// long as its writer lives. The first AtomicFile of a process in a folder
// removes the temporary files of that pattern that nobody holds: those of a
// writer killed before its commit.
//
// When the final name is a symbolic link, its target is replaced and the
// link kept (a file made in a held folder replaces the link itself). An
// existing file keeps its mode (and, where the process may, its owner and
// group); a new one gets 0666 less the umask. As on Windows, an existing
// read-only file (no owner write permission) is not replaced unless
// SetReplaceReadOnly says so: Create gives 5.
class AtomicFile {
 public:
  explicit AtomicFile(QString finalPath);
  // The file Name in the open folder Dir (held through a descriptor of its
  // own: Dir may be closed afterwards). Every step (look, create, link,
  // rename, flush of the folder) is made relative to that folder, and a link
  // in Name's place is replaced, never followed.
  AtomicFile(const DirectoryHandle &dir, const QString &name);
  // The same, taking over Dir's own descriptor in place of a second one.
  AtomicFile(DirectoryHandle &&dir, const QString &name);
  // The same in a folder that others hold too (the copies a run makes in
  // one folder): its descriptor serves as it is, kept open by the shared
  // handle for as long as the file lives.
  AtomicFile(std::shared_ptr<const DirectoryHandle> dir, const QString &name);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Creates the temporary file; 0 or the Windows error.
  uint32_t Create();
  // The same for a caller that has just looked at the final name itself:
  // Entry is what it found there (links not followed), CreateNew says that
  // nothing was there. Saves looking again.
  uint32_t Create(const FileStat &entry);
  uint32_t CreateNew();
  // A private file (settings that hold secrets) is created 0600 and keeps
  // 0600 whatever the file it replaces had. Set before Create.
  void SetPrivate(bool value) { FPrivate = value; }
  // The file may be written without any name at all until Commit links it
  // in (O_TMPFILE where the file system has it): no temporary entry to
  // rename, none left by a crash. A replacement is linked under a temporary
  // name only at the commit and renamed over the old file at once.
  // TempPath is then empty: only a caller that reads it through Fd or
  // ReadablePath may ask for this. Set before Create.
  void SetUnnamed(bool value) { FUnnamed = value; }
  // The file is the owner's alone until Commit (0600 while it is written,
  // named or not): a new one gets 0666 less the umask only then, a
  // replacement the mode of the file it replaces. Set before Create.
  void SetPrivateWhileWritten(bool value) { FPrivateWhileWritten = value; }
  // Commit gives the file the permission bits Mode, whatever the file it
  // replaces had and whatever the umask (a copy keeps its source's mode);
  // until then it is the owner's alone. A file system that cannot keep
  // modes leaves the file as it makes it. Before or after Create.
  void SetFinalMode(uint32_t mode);
  // Commit gives the file the name FinalPath instead (a path on the same
  // file system; the file stays where Create put it until then). What is
  // there now decides the final mode, as in Create. 0, or 5 for a folder or
  // a read-only file there. Only for a writer made with a path.
  uint32_t Retarget(const QString &finalPath);
  // An existing read-only file is replaced too (the new one starts from its
  // mode with the owner's write permission). Set before Create.
  void SetReplaceReadOnly(bool value) { FReplaceReadOnly = value; }
  // A file that Create found nothing in the place of (CreateNew) never
  // replaces one that took the final name since: Commit then fails with 80
  // and the other file stays. Set before Commit.
  void SetNoReplace(bool value) { FNoReplace = value; }
  // The folder is one the caller's run has made: no writer can have been
  // killed in it, and it is not swept for their temporary files. Set before
  // Create.
  void SetInNewFolder(bool value) { FInNewFolder = value; }
  // The name Commit gives is a passing one: the owner renames the file over
  // another afterwards and flushes the folder after that rename, which is
  // what makes the file's place last. Commit then flushes the data only (a
  // flush of the passing name would cost a folder flush per file and keep
  // nothing). Set before Commit.
  void SetOwnerFlushesName(bool value) { FOwnerFlushesName = value; }
  int Fd() const { return FFd; }
  const QString &FinalPath() const { return FFinalPath; }
  // The temporary file's path; empty while it has no name.
  QString TempPath() const;
  // A path that opens the file being written for reading, named or not.
  QString ReadablePath() const;
  // Whether a file was in the final name's place when Create looked.
  bool Existed() const { return FExisted; }

  // Writes all of Data at the current position; 0, the Windows error, or 112
  // when the disk takes fewer bytes.
  uint32_t WriteAll(const void *data, int64_t size);
  // Gives the file now the owner and mode Commit would give it, so that
  // steps made through Fd afterwards (permissions, attributes) stay: Commit
  // then leaves both alone. 0 or the error.
  uint32_t ApplyFinalMode();
  // Gives the file its final permissions, flushes it to the disk when
  // SyncData is set, and renames it over the final name. 0 or the error.
  uint32_t Commit(bool syncData = true);
  // Removes the temporary file (nothing happens after a commit).
  void Abort();

  // Whether Name has the form of a temporary file of this class.
  static bool IsTempName(const QByteArray &name);
  // Removes from the open folder DirFd every temporary file of this class
  // that is ours and that no writer holds; the number removed.
  static int RemoveStaleTempFiles(int dirFd);

 private:
  // A file in the held folder Dir, through the descriptor OwnDirFd (closed
  // with the file).
  AtomicFile(int ownDirFd, const DirectoryHandle &dir, const QString &name);
  // Drops an earlier temporary file and takes the final path as an absolute
  // one; 0, or 3 (no path) or 123 (a name that no file may have).
  uint32_t Begin();
  uint32_t CreateTemp(const struct stat *existing, int lookupError);
  // Looks at the final name (FTarget; a link: its target): whether
  // something is there, else the error of the lookup.
  void LookAtTarget(struct stat &st, bool &existed, int &lookupError);
  // Mode and owner of what is at the final name; 0 or 5 (a folder or a
  // read-only file).
  uint32_t TakeTarget(const struct stat *existing);
  // A fresh temporary name (relative to FDirFd).
  QByteArray RandomTempName() const;
  // Locks the open file FFd; a named one must still be under FTempName
  // afterwards (a stale-file sweep may have taken it just before the lock).
  bool LockTemp();
  uint32_t LinkUnnamed();
  // Renames the temporary file to the final name only where nothing is.
  uint32_t RenameNoReplace();
  void CleanFolderOnce();
  QString FFinalPath;
  // FDirFd AT_FDCWD: FTarget is the absolute path of the file really
  // replaced (the target of a link), FDirName its folder. Else names within
  // the held folder FDirFd ("." for itself).
  int FDirFd;
  bool FHeld = false;
  // The holder of FDirFd when it is shared (then not closed here).
  std::shared_ptr<const DirectoryHandle> FSharedDir;
  QString FHeldPath;
  QByteArray FTarget;
  QByteArray FDirName;
  QByteArray FTempName;
  int FFd = -1;
  int FLockFd = -1;  // keeps the lock from the close of FFd to the rename
  bool FExisted = false;
  bool FPrivate = false;
  bool FPrivateWhileWritten = false;
  bool FUnnamed = false;
  bool FReplaceReadOnly = false;
  bool FNoReplace = false;
  bool FInNewFolder = false;
  bool FOwnerFlushesName = false;
  bool FModeApplied = false;
  bool FFinalModeSet = false;
  uint32_t FFinalMode = 0;
  bool FNoName = false;  // the open file has no directory entry yet
  uint32_t FMode = 0;
  uint32_t FUid = 0;
  uint32_t FGid = 0;
};
// The name it was known by.
using TAtomicFile = AtomicFile;
