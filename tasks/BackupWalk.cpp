#include "BackupWalk.h"

#include "FileAttributes.h"
#include "FileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TWalkPath::Contains(uint64_t Device, uint64_t Inode) const {
  for (const auto &d : FDirs)
    if (d.first == Device && d.second == Inode) return true;
  return false;
}

namespace {
uint32_t ReadDirItemsIn(const QString &Dir, std::vector<TDirItem> &Items, TWalkPath *Path,
                        bool DeferFiles, int *KeepFd, uint64_t &Device, uint64_t &Inode);
}  // namespace

uint32_t ReadDirItems(const QString &Dir, std::vector<TDirItem> &Items, TWalkPath *Path,
                      bool DeferFiles, int *KeepFd) {
  uint64_t device = 0, inode = 0;
  return ReadDirItemsIn(Dir, Items, Path, DeferFiles, KeepFd, device, inode);
}

uint32_t ReadDirItemsOf(const QString &Dir, std::vector<TDirItem> &Items, bool DeferFiles,
                        int *KeepFd, uint64_t &Device, uint64_t &Inode) {
  return ReadDirItemsIn(Dir, Items, nullptr, DeferFiles, KeepFd, Device, Inode);
}

namespace {

uint32_t ReadDirItemsIn(const QString &Dir, std::vector<TDirItem> &Items, TWalkPath *Path,
                        bool DeferFiles, int *KeepFd, uint64_t &Device, uint64_t &Inode) {
  if (KeepFd) *KeepFd = -1;
  Items.clear();
  // The folder is listed with getdents64 on a descriptor of our own: opendir
  // and fdopendir each ask the descriptor for its status once more, and the
  // one status taken here already tells device and inode.
  const int fd =
      ::open(EncodeFileName(Dir).constData(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastWinError();
  auto closeFd = qScopeGuard([fd] { ::close(fd); });
  struct stat self {};
  if (::fstat(fd, &self) != 0) return LastWinError();
  Device = self.st_dev;
  Inode = self.st_ino;
  if (Path && Path->Contains(self.st_dev, self.st_ino)) return WinError::CantResolveFilename;
  alignas(dirent64) char buffer[32768];
  bool searchable = false;  // a look at one entry has succeeded
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) return LastWinError();
    for (ssize_t at = 0; at < n;) {
      const auto *e = reinterpret_cast<const dirent64 *>(buffer + at);
      at += e->d_reclen;
      if (e->d_ino == 0) continue;
      if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
        continue;
      TDirItem item;
      // The first file is looked at here all the same: a folder that may be
      // listed but not searched (mode r--) answers every look with an error,
      // and that is a folder that cannot be read, not one whose files all
      // went meanwhile.
      if (DeferFiles && e->d_type == DT_REG && searchable) {
        item.Stated = false;
      } else {
        if (const uint32_t err = StatAt(fd, e->d_name, false, item.Stat)) {
          if (err == WinError::FileNotFound || err == WinError::PathNotFound) continue;  // gone
          Items.clear();
          return err;
        }
        searchable = true;
        if (item.Stat.IsSpecial()) continue;
        item.IsDir = item.Stat.IsDir() || (item.Stat.IsLink() && item.Stat.LinkToDir);
      }
      // A name in ASCII (most are) is its own decoding, and encodeName gives
      // it back byte for byte.
      const qsizetype length = qsizetype(std::strlen(e->d_name));
      if (std::all_of(e->d_name, e->d_name + length,
                      [](char c) { return (unsigned char)c < 0x80; })) {
        item.NameBytes = QByteArray(e->d_name, length);
        item.Name = QString::fromLatin1(item.NameBytes);
      } else {
        item.Name = DecodeFileName(e->d_name);
      }
      Items.push_back(std::move(item));
    }
  }
  if (Path) Path->Push(self.st_dev, self.st_ino);
  if (KeepFd) {
    closeFd.dismiss();
    *KeepFd = fd;
  }
  return 0;
}

}  // namespace

void SortByName(std::vector<TDirItem> &Items) {
  // An item is large (its status): the sort orders pointers, and each item
  // then moves once, to its place.
  const size_t count = Items.size();
  if (count < 2) return;
  std::vector<TDirItem *> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = &Items[i];
  std::sort(order.begin(), order.end(),
            [](const TDirItem *a, const TDirItem *b) { return a->Name < b->Name; });
  std::vector<TDirItem> sorted;
  sorted.reserve(count);
  for (TDirItem *item : order) sorted.push_back(std::move(*item));
  Items.swap(sorted);
}

void FillFileInfo(const QString &Dir, const TDirItem &Item, quint32 Needs,
                  const QHash<QString, ArchiveRecord> *Records, TFileInfo &Info, int DirFd,
                  TAttributeNotes *Notes, const QString *Path) {
  Info.Name = Item.Name;
  Info.Size = Item.Stat.IsRegular() ? qint64(Item.Stat.Size) : 0;
  Info.FileTime = Item.Stat.LastWriteTime;
  if (Needs & fnTimes) {
    Info.DateTime = FileTimeToLocalDateTime(Item.Stat.LastWriteTime);
    Info.CreationTime = FileTimeToLocalDateTime(Item.Stat.CreationTime);
  }
  if (!(Needs & fnAttributes)) return;
  const QString path = Path ? *Path : JoinPath(Dir, Item.Name);
  if (DirFd >= 0)
    Info.Attr =
        AttributesFromStatAt(path, Item.Stat, DirFd, Item.FsName().constData(), Records, {}, Notes);
  else
    Info.Attr = AttributesFromStat(path, Item.Stat, false, Records, Notes);
}

bool EnterLinkedDir(bool UseJunctions, const QString &SubDirPath, QString &LinkBase,
                    QString &Target) {
  Target.clear();
  if (!UseJunctions) return false;
  QString link = SubDirPath;
  while (link.size() > 1 && link.endsWith(u'/')) link.chop(1);
  if (!GetReparseTargetPath(link, Target)) return false;
  if (IsPathInDir(LinkBase, Target)) return false;
  LinkBase = Target;
  return true;
}

bool DirFilesCount(const TExtensionList &Entry, const QString &Dir, bool &InTagged) {
  if (Entry.IncludeDirs) {
    InTagged = InTagged || Entry.SubDirList.Contains(Dir);
    return InTagged;
  }
  return !Entry.SubDirList.Contains(Dir);
}
