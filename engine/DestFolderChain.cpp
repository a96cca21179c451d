#include "DestFolderChain.h"

#include "SysError.h"

namespace {

QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
  return Path;
}

}  // namespace

void TDestFolderChain::Clear() { FChain.Clear(); }

uint32_t TDestFolderChain::Open(const QString &Root, const QString &Folder,
                                std::shared_ptr<const DirectoryHandle> &Dir, QString *Bad,
                                bool *Made) {
  Dir.reset();
  if (Made) *Made = false;
  const QString root = WithoutTrailingSlash(Root);
  const QString folder = WithoutTrailingSlash(Folder);
  if (root.isEmpty() || folder.isEmpty()) return WinError::InvalidName;
  QStringList parts;
  if (folder != root) {
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!folder.startsWith(prefix)) return WinError::InvalidName;
    parts = folder.mid(prefix.size()).split(QLatin1Char('/'));
  }
  QStringList made;
  const uint32_t err = FChain.Open(root, parts, Made != nullptr, &made, Bad, nullptr, 0700);
  if (Made) *Made = !made.isEmpty();
  if (err) return err;
  Dir = FChain.Last();
  return 0;
}
