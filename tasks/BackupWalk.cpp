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
  const int fd = ::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastWinError();
  struct stat self {};
  if (::fstat(fd, &self) != 0) {
    const uint32_t err = LastWinError();
    ::close(fd);
    return err;
  }
  if (Path) {
    if (Path->Contains(self.st_dev, self.st_ino)) {
      ::close(fd);
      return WinError::CantResolveFilename;
    }
  }
  DIR *d = ::fdopendir(fd);
  if (!d) {
    const uint32_t err = LastWinError();
    ::close(fd);
    return err;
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
                  const QHash<QString, ArchiveRecord> *Records, TFileInfo &Info) {
  Info.Name = Item.Name;
  Info.Size = Item.Stat.IsRegular() ? qint64(Item.Stat.Size) : 0;
  Info.FileTime = Item.Stat.LastWriteTime;
  if (Needs & fnTimes) {
    Info.DateTime = FileTimeToLocalDateTime(Item.Stat.LastWriteTime);
    Info.CreationTime = FileTimeToLocalDateTime(Item.Stat.CreationTime);
  }
  if (Needs & fnAttributes)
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
