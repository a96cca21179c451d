#pragma once

#include <QString>
#include <cstdint>

// A folder held open by its descriptor. Files written below a target folder
// that others may change meanwhile (extraction, restore) are created,
// linked, renamed and given their times and attributes relative to the
// descriptor of their own folder: once it is open, swapping a folder of the
// path for a link cannot send anything elsewhere.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle &&other) noexcept;
  DirectoryHandle &operator=(DirectoryHandle &&other) noexcept;
  DirectoryHandle(const DirectoryHandle &) = delete;
  DirectoryHandle &operator=(const DirectoryHandle &) = delete;

  // Opens Root (the caller's own folder: links in its path are followed),
  // then walks Relative ("a/b/c", no "." or ".." parts) one folder at a
  // time, never through a link; missing folders are made when Create is
  // set. 0, or the Windows error: 1921 (a part is a link or no folder),
  // 3 (a part is missing), 123 (an empty, "." or ".." part), or that of the
  // failed call.
  static uint32_t OpenBeneath(const QString &root, const QString &relative, bool create,
                              DirectoryHandle &out);

  // A second handle of the same folder (its own descriptor): 0 or the
  // Windows error of the failed call.
  uint32_t Duplicate(DirectoryHandle &out) const;
  // A handle of its own of the folder that another holder has open as Fd
  // (which stays that holder's), known by Path: 0 or the Windows error.
  static uint32_t DuplicateOf(int fd, const QString &path, DirectoryHandle &out);
  // Takes Fd, a descriptor of the folder Path, as its own: the handle
  // closes it.
  void Adopt(int fd, const QString &path);
  // The folder Name right below this one, as OpenBeneath opens each part of
  // its way (never through a link, made when missing and Create is set),
  // with the same errors. Made, when given, tells whether this call made it;
  // Mode gives a folder it makes its permission bits (less the umask).
  // MakeFirst (with Create): the caller expects it missing (it lies in a
  // folder just made), and it is made before it is looked for.
  uint32_t OpenChild(const QString &name, bool create, DirectoryHandle &out, bool *made = nullptr,
                     unsigned mode = 0777, bool makeFirst = false) const;

  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // The folder's path as it was opened (for messages and keys, never for
  // access).
  const QString &Path() const { return FPath; }
  // Path + "/" + Name.
  QString PathOf(const QString &name) const;
  void Close();
  // Hands the descriptor to the caller, who closes it; the handle keeps its
  // path but no longer holds the folder.
  int Release();

 private:
  int FFd = -1;
  QString FPath;
};
