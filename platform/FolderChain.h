#pragma once

// Folders below a root held open as a walk goes down and up them: each is
// opened from the one above it (DirectoryHandle::OpenChild), never through a
// link, and a folder that shares its upper folders with the one opened
// before is reached from the deepest folder both share, not from the root
// again by a call per folder of its path.

#include "DirectoryHandle.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <vector>

class TFolderChain {
 public:
  // Opens the folder Parts below Root (Root itself for none): Root as
  // DirectoryHandle::OpenBeneath opens it, then the parts one at a time
  // from the deepest folder held on their way. Create: missing folders are
  // made, with the permission bits Mode (less the umask; Made, when given,
  // gets the paths of those this call made, the upper ones first). 0 (Last
  // holds it), or the Windows error: that of
  // OpenBeneath or OpenChild (Bad, when given, gets the path that failed),
  // or 123 (an empty, "." or ".." part: nothing is opened). Kept gets how
  // many of the folders held (the root first) stayed from before the call.
  uint32_t Open(const QString &Root, const QStringList &Parts, bool Create,
                QStringList *Made = nullptr, QString *Bad = nullptr, size_t *Kept = nullptr,
                unsigned Mode = 0777);
  // The same with the Count parts at Parts as views (of a path the caller
  // holds): only the folders opened get names of their own.
  uint32_t Open(const QString &Root, const QStringView *Parts, qsizetype Count, bool Create,
                QStringList *Made = nullptr, QString *Bad = nullptr, size_t *Kept = nullptr,
                unsigned Mode = 0777);
  // The folder the last Open reached (Open returned 0).
  const std::shared_ptr<const DirectoryHandle> &Last() const { return FChain.back(); }
  // The number of folders held: the root, then one per part.
  size_t Depth() const { return FChain.size(); }
  // The folder held at Level (0 the root; below Depth()).
  const std::shared_ptr<const DirectoryHandle> &At(size_t Level) const { return FChain[Level]; }
  // Whether this chain made the folder at Level (below Depth()).
  bool MadeAt(size_t Level) const { return FMade[Level]; }
  // Forgets every folder held.
  void Clear();

 private:
  QString FRoot;
  QStringList FParts;  // the folder names below the root held
  std::vector<std::shared_ptr<const DirectoryHandle>> FChain;  // the root, then one per part
  std::vector<bool> FMade;  // per folder of FChain: whether this chain made it
};
