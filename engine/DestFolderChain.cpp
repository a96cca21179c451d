#include "DestFolderChain.h"

#include "SysError.h"

#include <algorithm>

namespace {

QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
  return Path;
}

}  // namespace

void TDestFolderChain::Clear() {
  FRoot.clear();
  FParts.clear();
  FChain.clear();
}

uint32_t TDestFolderChain::Open(const QString &Root, const QString &Folder,
                                std::shared_ptr<const DirectoryHandle> &Dir, QString *Bad) {
  Dir.reset();
  const QString root = WithoutTrailingSlash(Root);
  const QString folder = WithoutTrailingSlash(Folder);
  if (root.isEmpty() || folder.isEmpty()) return WinError::InvalidName;
  QStringList parts;
  if (folder != root) {
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!folder.startsWith(prefix)) return WinError::InvalidName;
    parts = folder.mid(prefix.size()).split(QLatin1Char('/'));
    if (std::any_of(parts.begin(), parts.end(), [](const QString &p) {
          return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
        }))
      return WinError::InvalidName;
  }
  if (FChain.empty() || FRoot != root) {
    Clear();
    DirectoryHandle top;
    if (const uint32_t err = DirectoryHandle::OpenBeneath(root, QString(), false, top)) {
      if (Bad) *Bad = root;
      return err;
    }
    FChain.push_back(std::make_shared<const DirectoryHandle>(std::move(top)));
    FRoot = root;
  }
  // Back up to the folder both paths share, then down again.
  qsizetype shared = 0;
  while (shared < FParts.size() && shared < parts.size() && FParts[shared] == parts[shared])
    ++shared;
  FParts.resize(shared);
  FChain.resize(size_t(shared) + 1);
  for (qsizetype i = shared; i < parts.size(); ++i) {
    DirectoryHandle child;
    if (const uint32_t err = FChain.back()->OpenChild(parts[i], false, child)) {
      if (Bad) *Bad = FChain.back()->PathOf(parts[i]);
      return err;
    }
    FChain.push_back(std::make_shared<const DirectoryHandle>(std::move(child)));
    FParts.append(parts[i]);
  }
  Dir = FChain.back();
  return 0;
}
