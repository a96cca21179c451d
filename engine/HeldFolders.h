#pragma once

// Files in destination folders that a backup changes by name: the old copy
// and its security copies, the other forms of a copy. Each name is taken
// relative to the folder that holds it, opened once and held (the walk's
// own handle where it has one): another process that swaps a folder for a
// symbolic link after it is held sends no deletion, rename, link or
// attribute elsewhere. A folder below the base that is not held yet is
// opened from the base one part at a time, never through a link; a name
// outside the base is taken by its path.

#include "DirectoryHandle.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct FileStat;

class THeldFolders {
 public:
  // Base: the folder the task names (empty: nothing is opened here).
  explicit THeldFolders(QString Base = {}) : FBase(std::move(Base)) {}
  // Folder's names are taken relative to it from now on (null: ignored).
  void Hold(const std::shared_ptr<const DirectoryHandle> &Folder);

  // The status of the entry Path (links not followed): 0 or the Windows
  // error (2 or 3 where there is none, 1921 where a folder of its way below
  // the base is a link).
  uint32_t Stat(const QString &Path, FileStat &St);
  // An entry that is no folder (as FileExistsXL with links not followed).
  bool Exists(const QString &Path);
  // Deletes the file Path whatever its read-only bit (as DeleteFileXL with
  // ClearReadOnly, which gives the file write permission first: needless
  // here, a name is removed by its folder's rights): 0, 2 or 3 where there
  // is none, or the Windows error.
  int Delete(const QString &Path);
  // Gives From the name To, never over an existing one (183); across file
  // systems by copy and delete (MoveFileXL). 0 or the Windows error.
  int Move(const QString &From, const QString &To);
  // Gives the file From the second name To: 0 or the Windows error (as
  // errno: the caller tells a file system that cannot link from the rest).
  int Link(const QString &From, const QString &To, int &Errno);
  // Removes the empty folder Path (a trailing "/" allowed) from the folder
  // that holds it, never through a link; where the folder itself is held,
  // only while Path still names it there (else 1921). 0 or the Windows
  // error.
  int RemoveFolder(const QString &Path);
  // The attributes of the file Path (-1: none to be read), and writes them
  // (0 or the Windows error): through a descriptor of the file opened in its
  // folder (a held folder's own through its handle); by path (as
  // FileGetAttrXL, FileSetAttrXL) where it cannot be opened for reading.
  int Attributes(const QString &Path);
  int SetAttributes(const QString &Path, quint32 Attr);

 private:
  // The folder descriptor (AT_FDCWD outside the base) and the name by which
  // Path is reached: 0 or the Windows error of the folder's opening.
  uint32_t At(const QString &Path, int &Dir, QByteArray &Name);
  // Path's file opened for reading in its folder, never through a link:
  // the descriptor, or -1 (errno set).
  int OpenFile(const QString &Path);

  QString FBase;
  std::vector<std::shared_ptr<const DirectoryHandle>> FHeld;
};
