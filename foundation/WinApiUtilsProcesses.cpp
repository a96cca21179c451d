// The process list of WinApiUtils, read from /proc.
#include "NativeNames.h"
#include "WinApiUtils.h"

#include "Sessions.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace {

QString ProcPath(uint32_t pid, const char *entry) {
  return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
QString LastComponent(const QString &path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

QString GetProcessImagePath(uint32_t processId) {
  if (processId == 0) return {};
  char buffer[PATH_MAX];
  const ssize_t n =
      readlink(EncodeFileName(ProcPath(processId, "exe")).constData(), buffer, sizeof buffer);
  // readlink adds no terminating zero and cuts a long target silently, so a completely filled
  // buffer counts as a failure and not as a path.
  if (n <= 0 || size_t(n) >= sizeof buffer) return {};
  QString path = DecodeFileName(QByteArray(buffer, int(n)));
  // The kernel marks a program file that was replaced or removed since.
  const QLatin1String deleted(" (deleted)");
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path;
}

// Tries three sources in turn: the exe link, which may be unreadable for processes of other users,
// then the first word of the command line, then comm, which the kernel cuts to 15 characters.
QString GetProcessExeName(uint32_t processId) {
  if (processId == 0) return {};
  const QString image = GetProcessImagePath(processId);
  if (!image.isEmpty()) return LastComponent(image);
  QFile cmdline(ProcPath(processId, "cmdline"));
  if (cmdline.open(QIODevice::ReadOnly)) {
    const QByteArray first = cmdline.read(PATH_MAX).split('\0').value(0);
    if (!first.isEmpty()) return LastComponent(DecodeFileName(first));
  }
  QFile comm(ProcPath(processId, "comm"));
  if (comm.open(QIODevice::ReadOnly)) return QString::fromUtf8(comm.readAll()).trimmed();
  return {};
}

bool IsProcessRunning(const QString &name, bool byFullPath) {
  if (name.isEmpty()) return false;
  QList<pid_t> pids;
  ListProcessIds(pids);
  // A process that ends after the listing gives an empty text and simply does not match.
  for (const pid_t pid : pids) {
    const QString text =
        byFullPath ? GetProcessImagePath(uint32_t(pid)) : GetProcessExeName(uint32_t(pid));
    if (!text.isEmpty() && text.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}
