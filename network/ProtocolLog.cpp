/*
 * Appends a client's dialogue with a server to a text file, one stamped line at a time. While the
 * log is inactive, WriteLine drops its text, so callers need not check first; sent lines pass
 * through MaskCredentials on their way there.
 */
#include "ProtocolLog.h"

#include "CodePages.h"

#include <QDateTime>
#include <QRegularExpression>

bool TProtocolLog::SetFileName(const QString &FileName) {
  if (FActive) return false;
  FFileName = FileName;
  return true;
}

void TProtocolLog::SetActive(bool Value) {
  // Activating an active log must not write the separator again.
  if (Value == FActive) return;
  if (!Value) {
    FFile.close();
    FActive = false;
    return;
  }
  if (FFileName.isEmpty()) return;
  FFile.setFileName(FFileName);
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  FActive = true;
  FFile.write("\r\n" + QByteArray(46, '=') + "\r\n");
  FFile.flush();
}

void TProtocolLog::Status(const QString &Text) { WriteLine("Stat ", Text); }

void TProtocolLog::Sent(const QString &Text) {
  if (!FActive) return;
  // A final line end leaves an empty piece, which is dropped.
  for (const QString &line : Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
    if (!line.isEmpty()) WriteLine("Sent ", MaskCredentials(line));
}

void TProtocolLog::Received(const QString &Text) {
  if (!FActive) return;
  for (const QString &line : Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
    if (!line.isEmpty()) WriteLine("Recv ", line);
}

QString TProtocolLog::MaskCredentials(const QString &Line) {
  static const char *const words[] = {"USER", "PASS", "ACCT"};
  // At the start of a line the word counts in either case, further in only in capitals. The whole
  // line is replaced: "pass abc" becomes "PASS xxxxxx".
  for (const char *word : words)
    if (Line.startsWith(QLatin1String(word), Qt::CaseInsensitive) ||
        Line.contains(QLatin1String(word)))
      return QLatin1String(word) + QStringLiteral(" xxxxxx");
  if (Line.startsWith(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive))
    return QStringLiteral("Proxy-Authorization: xxxxxx");
  return Line;
}

void TProtocolLog::WriteLine(const char *Kind, const QString &Text) {
  if (!FActive) return;
  const QString stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  FFile.write(QByteArray(Kind) + StringToAnsi(stamp + QStringLiteral(": ") + Text) + "\r\n");
  // Flushed per line, so that the log is current while a dialogue still runs.
  FFile.flush();
}
