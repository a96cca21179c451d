// Fuzz target: the update server's answers (the version file, the location
// file and the hash file) on any bytes a server or a man in the middle
// might send. The readers must not crash, and their answers must keep
// their promises: version comparison is a strict order on what it reads,
// lines hold no control characters, a digest is one lower-case word, and a
// location names a file.

#include "WebUpdate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool Promise) {
  if (!Promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray text(reinterpret_cast<const char *>(Data), qsizetype(Size));

  for (const QString &line : UpdateFileLines(text))
    for (QChar c : line) Check(c.unicode() >= 32);

  // The first two lines as two versions: never both older than the other,
  // never older than themselves.
  const QStringList lines = UpdateFileLines(text);
  const QString a = lines.value(0), b = lines.value(1);
  for (int level = 1; level <= 4; ++level) {
    Check(!IsOlderVersion(a, a, level));
    Check(!(IsOlderVersion(a, b, level) && IsOlderVersion(b, a, level)));
    QString version = QStringLiteral("6.4.0.0");
    const TUpdateCheckStatus status = UpdateVersionStatus(text, version, level);
    Check(status == usAvail || status == usNotAvail);
    if (status == usAvail)
      Check(IsOlderVersion(QStringLiteral("6.4.0.0"), version, level));
    else
      Check(version == QLatin1String("6.4.0.0"));
  }

  const QString digest = HashFileDigest(text);
  Check(!digest.contains(QLatin1Char(' ')) && digest == digest.toLower());

  QString url, name;
  const QString base = QStringLiteral("https://update.example.org/corvane/");
  if (UpdateLocation(text, base, url, name)) {
    Check(!name.isEmpty() && url.endsWith(name));
    for (QChar c : url) Check(c.unicode() >= 32);
  }
  return 0;
}
