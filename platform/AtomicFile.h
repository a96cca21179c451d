#pragma once

#include "FileStat.h"

#include <QString>
#include <cstdint>

// A file that replaces another only once it is complete: written under a
// unique temporary name (".<name>.<random>.tmp", O_EXCL, never through a
// link) in the folder of its final name and renamed over it by Commit. A
// crash or a failure leaves the old file as it was; the destructor removes
// the temporary file of an uncommitted write.
//
// When the final name is a symbolic link, its target is replaced and the
// link kept. An existing file keeps its mode (and, where the process may,
// its owner and group); a new one gets 0666 less the umask. As on Windows,
// an existing read-only file (no owner write permission) is not replaced:
// Create gives 5.
class AtomicFile {
 public:
  explicit AtomicFile(QString finalPath);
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
  // A new file (nothing in the final name's place) may be written without
  // any name at all until Commit links it in (O_TMPFILE where the file
  // system has it): no temporary entry to rename, none left by a crash.
  // TempPath is then empty: only a caller that reads it through Fd may ask
  // for this. Set before Create.
  void SetUnnamed(bool value) { FUnnamed = value; }
  int Fd() const { return FFd; }
  const QString &FinalPath() const { return FFinalPath; }
  const QString &TempPath() const { return FTempPath; }
  // Whether a file was in the final name's place when Create looked.
  bool Existed() const { return FExisted; }

  // Writes all of Data at the current position; 0, the Windows error, or 112
  // when the disk takes fewer bytes.
  uint32_t WriteAll(const void *data, int64_t size);
  // Gives the file its final permissions, flushes it to the disk when
  // SyncData is set, and renames it over the final name. 0 or the error.
  uint32_t Commit(bool syncData = true);
  // Removes the temporary file (nothing happens after a commit).
  void Abort();

 private:
  // Drops an earlier temporary file and takes the final path as an absolute
  // one; false when there is no path.
  bool Begin();
  uint32_t CreateTemp(const struct stat *existing, int lookupError);
  QString RandomTempPath() const;
  uint32_t LinkUnnamed();
  QString FFinalPath;
  QString FTarget;  // the file really replaced (the target of a link)
  QString FTempPath;
  int FFd = -1;
  bool FExisted = false;
  bool FPrivate = false;
  bool FUnnamed = false;
  bool FNoName = false;  // the open file has no directory entry yet
  uint32_t FMode = 0;
  uint32_t FUid = 0;
  uint32_t FGid = 0;
};
// The name it was known by.
using TAtomicFile = AtomicFile;
