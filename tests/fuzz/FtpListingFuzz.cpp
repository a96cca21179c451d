// Fuzz target: the parsers of FTP directory listings (MLSD, Unix and DOS
// LIST lines) on any text a server might send. Each line parser must give
// an answer without crashing, and the whole listing must never name an
// entry that leaves the folder listed.

#include "FtpListing.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // Servers send bytes; the client reads them as UTF-8, as it does.
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
  const QStringList lines = text.split(QLatin1Char('\n'));
  const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
  for (const QString &raw : lines) {
    const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    TFtpListEntry entry;
    (void)ParseMlsdLine(line, entry);
    (void)ParseUnixListLine(line, now, entry);
    (void)ParseDosListLine(line, entry);
  }
  for (bool mlsd : {false, true}) {
    QStringList skipped;
    for (const TFtpListEntry &e : ParseFtpListing(lines, mlsd, now, &skipped)) {
      // The promise of the listing: names of entries of this folder only.
      if (e.Name.isEmpty() || e.Name == QLatin1String(".") || e.Name == QLatin1String("..") ||
          e.Name.contains(QLatin1Char('/')) || e.Name.contains(QLatin1Char('\\')) ||
          e.Name.contains(QChar(0)))
        std::abort();
    }
  }
  return 0;
}
