// Fuzz target: a zip archive from any bytes is opened, its directory read
// and its entries extracted, into memory and below a target folder. Every
// failure must be an EZipError; nothing may be written outside the target,
// and no entry may give more bytes than it declares.

#include "ZipUtilsRead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The folder of this process's work: the archive and the target below it.
const QString &WorkDir() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QString zipName = WorkDir() + QStringLiteral("/input.zip");
  const QString target = WorkDir() + QStringLiteral("/target");
  {
    QFile f(zipName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char *>(Data), qint64(Size));
  }
  try {
    TZipRead zip(zipName);
    zip.ReadDirectory();
    const int count = qMin(zip.Directory().Count(), 64);
    for (int i = 0; i < count; ++i) {
      QBuffer out;
      out.open(QIODevice::ReadWrite);
      try {
        zip.ExtractToStream(i, &out);
        const TPkHeader *pk = zip.Directory().Objects(i);
        if (out.size() != pk->USize) abort();  // a checked entry is as long as it says
      } catch (const EZipError &) {
      }
      if (i < 8) {
        try {
          zip.ExtractToDir(i, target, false);
        } catch (const EZipError &) {
        }
      }
    }
  } catch (const EZipError &) {
  }
  // Whatever the names said, everything written lies below the target.
  const QStringList left =
      QDir(WorkDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString &name : left)
    if (name != QLatin1String("input.zip") && name != QLatin1String("target")) abort();
  QDir(target).removeRecursively();
  return 0;
}
