#pragma once

// The destination folders of a backup, below the folder its task names,
// as the walk goes down them: each is opened from the one above it, held
// open, never through a link. A folder of the copies that is a link (put
// there, or swapped in by another process) leads nowhere: the copies, their
// replacements and the folder's own steps go through the descriptor of the
// folder the chain opened, so nothing is written outside the destination.
// The folder the task names may itself be, or lie behind, a link (a disk
// mounted elsewhere and linked in): that path is followed as given.

#include "DirectoryHandle.h"
#include "FolderChain.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDestFolderChain {
 public:
  // Folder (Root itself, or a path below it in plain names) opened from the
  // deepest folder held on its way, one part at a time, never through a
  // link; missing folders are not made. 0 (Dir holds it: its path is
  // Folder without a trailing "/"), or the Windows error: 1921 (a part is a
  // link or no folder; Bad, when given, gets its path), 3 (a part is
  // missing), 123 (Folder does not lie below Root in plain names: nothing
  // is opened), or that of the failed call. Made, when given: the missing
  // folders of the way are made, each in the folder held above it (the
  // owner's alone, mode 0700), and Made tells whether this call made any.
  uint32_t Open(const QString &Root, const QString &Folder,
                std::shared_ptr<const DirectoryHandle> &Dir, QString *Bad = nullptr,
                bool *Made = nullptr);
  // The folder Folder (no trailing "/") where the chain holds it on its
  // way down (the root, or one of the parts of the last Open), else null.
  std::shared_ptr<const DirectoryHandle> Held(const QString &Folder) const;
  // Whether Dir has no default ACL: asked once per folder the chain holds
  // (of the file system for any other). A folder the chain made in one
  // without has none, until it is given ACLs (AclsChanged): nothing passed
  // one on to it.
  bool HasNoDefaultAcl(const DirectoryHandle &Dir);
  // Folder (no trailing "/"), or with an empty Folder every folder held,
  // may have been given other ACLs: what the chain knew of them is asked
  // again.
  void AclsChanged(const QString &Folder = QString());
  // Forgets every folder held (a new medium).
  void Clear();

 private:
  TFolderChain FChain;
  // Per folder of FChain: 1 no default ACL, 0 one; AclUnknown not asked
  // yet, AclAsk not asked since its ACLs may have changed.
  enum : signed char { AclUnknown = -1, AclAsk = -2 };
  std::vector<signed char> FNoDefaultAcl;
  bool NoDefaultAclAt(size_t Level);
};
