#include "Trash.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Written to the freedesktop.org Trash standard 1.0 rather than with
// QFile::moveToTrash, which writes the original path into the info file
// without URL escaping: names with '%' or blanks then read back wrong.

namespace {

QByteArray Native(const QString &path) { return EncodeFileName(path); }

bool StatPath(const QString &path, struct stat &st, bool follow = true) {
  return (follow ? stat(Native(path).constData(), &st) : lstat(Native(path).constData(), &st)) == 0;
}

// The mount point that holds Path: the highest ancestor on the same device.
QString TopDir(const QString &path, dev_t device) {
  QString top = QFileInfo(path).absolutePath();
  for (;;) {
    const QString parent = QFileInfo(top).absolutePath();
    struct stat st {};
    if (parent == top || !StatPath(parent, st) || st.st_dev != device) return top;
    top = parent;
  }
}

// A trash folder with its "files" and "info" subfolders, created with mode
// 0700 where missing; false when it cannot be used.
bool PrepareTrash(const QString &trash) {
  for (const QString &dir :
       {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
    struct stat st {};
    if (lstat(Native(dir).constData(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (mkdir(Native(dir).constData(), 0700) != 0) {
      return false;
    }
  }
  return true;
}

// The trash for an item of another volume: $topdir/.Trash/$uid when the
// administrator prepared $topdir/.Trash (a real folder with the sticky
// bit), else $topdir/.Trash-$uid.
QString VolumeTrash(const QString &top) {
  const QString uid = QString::number(getuid());
  const QString shared = top + QStringLiteral("/.Trash");
  struct stat st {};
  if (lstat(Native(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & S_ISVTX) && PrepareTrash(shared + QLatin1Char('/') + uid))
    return shared + QLatin1Char('/') + uid;
  const QString own = top + QStringLiteral("/.Trash-") + uid;
  return PrepareTrash(own) ? own : QString();
}

}  // namespace

QString HomeTrashDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Trash");
}

uint32_t MoveToTrash(const QString &path, QString *pathInTrash) {
  const QString item = QFileInfo(QDir::cleanPath(path)).absoluteFilePath();
  struct stat st {};
  if (path.isEmpty() || !StatPath(item, st, false)) {
    const uint32_t code = LastWinError();
    return code == WinError::Success ? uint32_t(WinError::FileNotFound) : code;
  }
  // The home trash serves the items of its own volume; others go to the
  // trash of their volume, and the info file then names them relative to it.
  QString trash = HomeTrashDir();
  QString recorded = item;
  QDir().mkpath(QFileInfo(trash).absolutePath());
  struct stat home {};
  const bool homeVolume =
      StatPath(QFileInfo(trash).absolutePath(), home) && home.st_dev == st.st_dev;
  if (homeVolume) {
    if (!PrepareTrash(trash)) return WinError::AccessDenied;
  } else {
    const QString top = TopDir(item, st.st_dev);
    trash = VolumeTrash(top);
    if (trash.isEmpty()) return WinError::AccessDenied;
    recorded = QDir(top).relativeFilePath(item);
  }

  // Reserve a free name through the info file (created exclusively).
  const QString name = QFileInfo(item).fileName();
  const QString base = QFileInfo(name).completeBaseName();
  const QString suffix = QFileInfo(name).suffix();
  QString chosen, infoFile;
  int fd = -1;
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    chosen = n == 1 ? name
                    : base + QLatin1Char('.') + QString::number(n) +
                          (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    infoFile = trash + QStringLiteral("/info/") + chosen + QStringLiteral(".trashinfo");
    fd = open(Native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return LastWinError();
  }
  if (fd < 0) return WinError::AlreadyExists;
  const QByteArray info =
      "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") +
      "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() +
      "\n";
  const bool written = write(fd, info.constData(), info.size()) == info.size();
  const bool closed = close(fd) == 0;
  const QString target = trash + QStringLiteral("/files/") + chosen;
  if (!written || !closed || rename(Native(item).constData(), Native(target).constData()) != 0) {
    const uint32_t code = written && closed ? LastWinError() : uint32_t(WinError::DiskFull);
    unlink(Native(infoFile).constData());
    return code;
  }
  if (pathInTrash) *pathInTrash = target;
  return WinError::Success;
}
