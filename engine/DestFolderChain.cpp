/*
 * Walks from the root folder down to a wanted one and remembers, level by level, whether each
 * folder lacks a default ACL. FNoDefaultAcl runs parallel to FChain, and the ACL methods index
 * both by the same level. Open and Clear therefore change the two together.
 */
#include "DestFolderChain.h"

#include "Acl.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QVarLengthArray>

void TDestFolderChain::Clear() {
  FChain.Clear();
  FNoDefaultAcl.clear();
}

bool TDestFolderChain::HasNoDefaultAcl(const DirectoryHandle &Dir) {
  // Compared by address: another handle to the same folder gets no remembered answer.
  for (size_t i = 0; i < FChain.Depth(); ++i)
    if (FChain.At(i).get() == &Dir) return NoDefaultAclAt(i);
  return ::HasNoDefaultAcl(Dir.Fd());
}

bool TDestFolderChain::NoDefaultAclAt(size_t Level) {
  if (FNoDefaultAcl[Level] < 0) {
    // Only AclUnknown lets a made folder take its parent's answer; AclAsk forces a query of the
    // folder itself. With levels 1 and 2 made and nothing known, asking level 2 recurses to level
    // 0, and one query settles all three.
    const bool inherited = FNoDefaultAcl[Level] == AclUnknown && Level > 0 && FChain.MadeAt(Level);
    const bool none =
        inherited ? NoDefaultAclAt(Level - 1) : ::HasNoDefaultAcl(FChain.At(Level)->Fd());
    FNoDefaultAcl[Level] = none ? 1 : 0;
  }
  return FNoDefaultAcl[Level] == 1;
}

void TDestFolderChain::AclsChanged(const QString &Folder) {
  const QString folder = WithoutTrailingDelimiters(Folder);
  for (size_t i = 0; i < FChain.Depth(); ++i)
    if (folder.isEmpty() || FChain.At(i)->Path() == folder) FNoDefaultAcl[i] = AclAsk;
}

std::shared_ptr<const DirectoryHandle> TDestFolderChain::Held(const QString &Folder) const {
  const QString folder = WithoutTrailingDelimiters(Folder);
  for (size_t i = 0; i < FChain.Depth(); ++i)
    if (FChain.At(i)->Path() == folder) return FChain.At(i);
  return {};
}

uint32_t TDestFolderChain::Open(const QString &Root, const QString &Folder,
                                std::shared_ptr<const DirectoryHandle> &Dir, QString *Bad,
                                bool *Made) {
  Dir.reset();
  if (Made) *Made = false;
  const QString root = WithoutTrailingDelimiters(Root);
  const QString folder = WithoutTrailingDelimiters(Folder);
  if (root.isEmpty() || folder.isEmpty()) return WinError::InvalidName;
  // The parts below the root as views of Folder: the walk asks for every
  // folder it enters (and again for its copies), and mostly all of them
  // but the last are held already.
  QVarLengthArray<QStringView, 32> parts;
  if (folder != root) {
    const qsizetype start = root.endsWith(QLatin1Char('/')) ? root.size() : root.size() + 1;
    // For the root "/mnt/b" start is 7: "/mnt/b/x/y" gives the parts x and y, while "/mnt/bak"
    // fails because its character 6 is no slash. The size test comes first and keeps that index in
    // range.
    if (folder.size() <= start || !folder.startsWith(root) || folder[start - 1] != u'/')
      return WinError::InvalidName;
    const QStringView rest = QStringView(folder).mid(start);
    for (qsizetype from = 0;;) {
      const qsizetype slash = rest.indexOf(u'/', from);
      parts.push_back(rest.mid(from, slash < 0 ? -1 : slash - from));
      if (slash < 0) break;
      from = slash + 1;
    }
  }
  QStringList made;
  size_t kept = 0;
  const uint32_t err =
      FChain.Open(root, parts.constData(), parts.size(), Made != nullptr, &made, Bad, &kept, 0700);
  // Cutting to the kept levels first drops the answers of folders that were replaced, so a new
  // folder never takes over those of its predecessor. This precedes the error return, as a failed
  // walk may have changed the chain too.
  FNoDefaultAcl.resize(kept);
  FNoDefaultAcl.resize(FChain.Depth(), AclUnknown);
  if (Made) *Made = !made.isEmpty();
  if (err) return err;
  Dir = FChain.Last();
  return 0;
}
