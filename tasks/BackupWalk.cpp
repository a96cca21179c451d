#include "BackupWalk.h"

#include "FileAttributes.h"
#include "FileUtils.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TWalkPath::Contains(uint64_t Device, uint64_t Inode) const {
  for (const auto &d : FDirs)
    if (d.first == Device && d.second == Inode) return true;
  return false;
}

uint32_t ReadDirItems(const QString &Dir, std::vector<TDirItem> &Items, TWalkPath *Path) {
  Items.clear();
  // opendir checks the folder and sets close-on-exec itself (fdopendir
  // would ask the descriptor for both once more).
  DIR *d = ::opendir(QFile::encodeName(Dir).constData());
  if (!d) return LastWinError();
  const int fd = ::dirfd(d);
  struct stat self {};
  if (::fstat(fd, &self) != 0) {
    const uint32_t err = LastWinError();
    ::closedir(d);
    return err;
  }
  if (Path && Path->Contains(self.st_dev, self.st_ino)) {
    ::closedir(d);
    return WinError::CantResolveFilename;
  }
  errno = 0;
  while (const dirent *e = ::readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    TDirItem item;
    if (StatAt(fd, e->d_name, false, item.Stat) != 0) continue;  // gone meanwhile
    if (item.Stat.IsSpecial()) continue;
    item.IsDir = item.Stat.IsDir() || (item.Stat.IsLink() && item.Stat.LinkToDir);
    item.Name = QFile::decodeName(e->d_name);
    Items.push_back(std::move(item));
    errno = 0;
  }
  const uint32_t readError = errno != 0 ? LastWinError() : 0;
  ::closedir(d);
  if (readError) return readError;
  if (Path) Path->Push(self.st_dev, self.st_ino);
  return 0;
}

void FillFileInfo(const QString &Dir, const TDirItem &Item, quint32 Needs,
                  const QHash<QString, ArchiveRecord> *Records, TFileInfo &Info, int DirFd) {
  Info.Name = Item.Name;
  Info.Size = Item.Stat.IsRegular() ? qint64(Item.Stat.Size) : 0;
  Info.FileTime = Item.Stat.LastWriteTime;
  if (Needs & fnTimes) {
    Info.DateTime = FileTimeToLocalDateTime(Item.Stat.LastWriteTime);
    Info.CreationTime = FileTimeToLocalDateTime(Item.Stat.CreationTime);
  }
  if (!(Needs & fnAttributes)) return;
  if (DirFd >= 0)
    Info.Attr = AttributesFromStatAt(JoinPath(Dir, Item.Name), Item.Stat, DirFd,
                                     QFile::encodeName(Item.Name).constData(), Records);
  else
    Info.Attr = AttributesFromStat(JoinPath(Dir, Item.Name), Item.Stat, false, Records);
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
