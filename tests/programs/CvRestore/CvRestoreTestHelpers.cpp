/*
 * Produces backup files through the engine's copy threads and gives the tests a grip on file times
 * and directory contents. MakeBackup picks the thread by form, waits until it has ended and
 * returns the path of the result; a copy error is reported as a test failure, yet the path still
 * comes back.
 */
#include "CvRestoreTestHelpers.h"

#include "AesLib.h"
#include "CvUtils.h"
#include "ExtFileToolsBackup.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void RunToEnd(TCopyThread &T) {
  T.Start();
  while (!T.Done()) T.WaitFor(20);
  T.WaitFor();
}

}  // namespace

QString MakeBackup(const QString &Source, const QString &Dir, Form F, const QByteArray &Password,
                   const QString &HeaderName) {
  const QString name = QFileInfo(Source).fileName();
  const char *ext[] = {"", ".gz", ".gze", ".enc", ".zip"};
  // The table is indexed by the enum value, so its order must match Form: Form::Gze is 2 and gives
  // ".gze".
  const QString dest = Dir + "/" + name + ext[int(F)];
  std::unique_ptr<TEncryption> enc;
  if (!Password.isEmpty())
    enc = std::make_unique<TEncryption>(Password, GetKeyMode(QString::fromUtf8(Password)), 65536);
  if (F == Form::Gz || F == Form::Gze) {
    TGZipThread t(Source, dest, enc.get(), 65536);
    if (!HeaderName.isEmpty()) t.SetFilename(HeaderName);
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    return dest;
  }
  TCopyOptions options{coOverwrite, coTimeStamp, coAttributes};
  if (F == Form::Zip) {
    options.Include(coCompress);
    options.Include(coZipCompress);
  }
  // A plain copy gets no encryption even when a password was passed.
  TWinCopyThread t(Source, dest, F == Form::Plain ? nullptr : enc.get(), options, 65536);
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  return dest;
}

void SetMTime(const QString &Path, qint64 Seconds) {
  struct timespec times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0), 0);
}

qint64 MTimeOf(const QString &Path) {
  struct stat st {};
  if (::stat(QFile::encodeName(Path).constData(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

QStringList Below(const QString &Dir) {
  QStringList names;
  QDirIterator it(Dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Cuts Dir and one separator, so Dir must come without a trailing slash.
    const QString rel = path.mid(Dir.size() + 1);
    // A link to a folder gets no slash, because it is listed as a link.
    names << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? rel + "/" : rel);
  }
  names.sort();
  return names;
}
