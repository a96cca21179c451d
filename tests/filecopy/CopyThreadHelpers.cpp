/*
 * Drives a copy thread to its end and inspects what it leaves on disk. The waiting functions pump
 * the event loop, because the worker's reports are queued for the owner's thread. The file finders
 * combine a directory listing with this process's open descriptors, so files without a name are
 * found too.
 */
#include "CopyThreadHelpers.h"

#include "ExtendedAttributes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

bool WaitDone(TCopyThread &Thread, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Thread.Done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    Thread.WaitFor(2);
  }
  // Delivers reports queued between the last pass of the loop and Done.
  QCoreApplication::processEvents();
  return Thread.Done();
}

void RunToEnd(TCopyThread &Thread, int TimeoutMs) {
  Thread.Start();
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(WaitDone(Thread, TimeoutMs)) << "the copy thread did not finish";
  Thread.WaitFor();
  QCoreApplication::processEvents();
}

struct stat StatOf(const QString &Path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
  return st;
}

void SetMTime(const QString &Path, qint64 Seconds, long Nanoseconds) {
  const timespec times[2] = {{time_t(Seconds), Nanoseconds}, {time_t(Seconds), Nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0), 0);
}

QStringList Entries(const QString &Dir) {
  // System also lists dangling links and special files, so no leftover is missed.
  return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

QByteArray Xattr(const QString &Path, const QByteArray &Name) {
  QByteArray value;
  GetXattr(Path, Name, true, value);
  return value;
}

namespace {

// The files this process holds open: "/proc/self/fd/N" and what it leads to.
QList<QPair<QString, QString>> OpenFiles() {
  QList<QPair<QString, QString>> files;
  for (const QString &fd :
       QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString path = "/proc/self/fd/" + fd;
    char buf[4096];
    // readlink adds no terminator, so n gives the length. A descriptor closed since the listing,
    // such as the listing's own, fails here and is skipped.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
    if (n > 0) files.append({path, QString::fromLocal8Bit(buf, n)});
  }
  return files;
}

}  // namespace

bool StagingFileOpen(const QString &Prefix) {
  // The slash and dot bound the name: "zip.tmp" does not match "/unzip.tmp.Ab12Cd (deleted)".
  for (const auto &[path, target] : OpenFiles())
    if (target.contains("/" + Prefix + ".") && target.endsWith("(deleted)")) return true;
  return false;
}

QString WorkFile(const QString &Dir, const QString &Except) {
  for (const QString &e : Entries(Dir))
    if (e != Except) return Dir + "/" + e;
  // A file without a name yet: open in this process as "Dir/#<inode> (deleted)".
  const QString canonical = QDir(Dir).canonicalPath();
  // The kernel reports resolved paths, hence the canonical folder. The descriptor path is returned
  // because it can still be opened, unlike the target.
  for (const auto &[path, target] : OpenFiles())
    if (target.startsWith(canonical + "/#") && target.endsWith("(deleted)")) return path;
  return {};
}
