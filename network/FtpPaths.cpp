/*
 * Small string helpers that split, join and check server paths without touching the server.
 * FtpPartFileName and IsFtpPartFileName belong together: what the first makes, the second must
 * recognise.
 */
#include "FtpPaths.h"

#include <QRandomGenerator>
#include <QRegularExpression>

// An empty path stays empty, as "/" would turn it into the root.
QString IncludeTrailingSlash(const QString &S) {
  return S.isEmpty() || S.endsWith(QLatin1Char('/')) ? S : S + QLatin1Char('/');
}

QString IncludeLeadingSlash(const QString &S) {
  return S.startsWith(QLatin1Char('/')) ? S : QLatin1Char('/') + S;
}

QString ExcludeTrailingSlash(const QString &S) {
  return S.endsWith(QLatin1Char('/')) ? S.left(S.size() - 1) : S;
}

QString ExtractFtpFileName(const QString &Delimiters, const QString &S) {
  for (qsizetype i = S.size() - 1; i >= 0; --i)
    if (Delimiters.contains(S.at(i))) return S.mid(i + 1);
  return S;
}

QString ExtractFtpDir(const QString &S) {
  const qsizetype slash =
      std::max(S.lastIndexOf(QLatin1Char('/')), S.lastIndexOf(QLatin1Char('\\')));
  return slash > 0 ? S.left(slash) : QString();
}

QString JoinFtpPath(const QString &Dir, const QString &Name) {
  return Dir.isEmpty() ? Name : Dir + QLatin1Char('/') + Name;
}

// Compares characters, not path parts, so Base should end with its slash: "/A/" and "/a/b" give
// "b". A Path equal to Base gives an empty string, just like one that does not match.
QString ExtractRelativeFtpPath(const QString &Base, const QString &Path) {
  QString base = Base;
  QString path = Path;
  base.replace(QLatin1Char('\\'), QLatin1Char('/'));
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path.startsWith(base, Qt::CaseInsensitive) ? path.mid(base.size()) : QString();
}

bool IsPlainFtpEntryName(const QString &Name) {
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..")) return false;
  for (QChar c : Name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0) return false;
  return true;
}

QString FtpPartFileName(const QString &Name) {
  // Without a slash this is -1, so the folder part below is empty and the whole Name follows the
  // dot.
  const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
  return Name.left(slash + 1) + QLatin1Char('.') + Name.mid(slash + 1) +
         QStringLiteral(".cvpart-") +
         QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 36);
}

bool IsFtpPartFileName(const QString &Name) {
  // The random part has 48 bits, at most 10 digits in base 36, and QString::number writes them in
  // lower case. A change to either function needs the same change in the other.
  static const QRegularExpression part(QStringLiteral(R"(^\..+\.cvpart-[0-9a-z]{1,10}$)"));
  return part.match(Name).hasMatch();
}
