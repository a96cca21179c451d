/*
 * Stores a link as a small text file and reads it back. LinkFileContent and ParseLinkFile share
 * one layout: a marker line, the target, then 1 for a junction or 2 otherwise. WriteLinkFile puts
 * that text beside the destination folder, under the name LinkFileName derives from it.
 */
#include "LinkFiles.h"

#include "AtomicFile.h"
#include "BackupJob.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "PathUtils.h"
#include "SysError.h"
#include "Translation.h"

QByteArray LinkFileContent(const QString &Target, TReparseType Kind) {
  const QString text = QStringLiteral("# Junction\r\n") + Target + QStringLiteral("\r\n") +
                       QString::number(Kind == rtJunction ? 1 : 2) + QStringLiteral("\r\n");
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool ParseLinkFile(const QByteArray &Content, QString &Target, TReparseType &Kind) {
  QByteArray bytes = Content;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // Splitting at "\n" leaves a "\r" on each line, which target and kind drop below; lines ending
  // in "\n" alone parse as well.
  const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\n"));
  Target.clear();
  Kind = rtSymbolic;
  if (lines.size() < 2) return false;
  Target = lines[1];
  if (Target.endsWith(u'\r')) Target.chop(1);
  if (lines.size() >= 3) {
    const QString kind = lines[2].section(u'\r', 0, 0).trimmed();
    bool ok = false;
    const int value = kind.toInt(&ok);
    // A missing, unreadable or other number counts as symbolic; only 1 gives a junction.
    Kind = ok && value == 1 ? rtJunction : rtSymbolic;
  }
  return !Target.isEmpty();
}

QString LinkFileName(const QString &DestDir) {
  QString dir = DestDir;
  while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
  return SetFileExtension(dir, QStringLiteral("cvlink"));
}

void TBackupJob::WriteLinkFile(const QString &DestDir, const QString &Target, TReparseType Kind) {
  const QString name = LinkFileName(DestDir);
  if (!CreateDestDirectory(AddTrailingDelimiter(GetParentDir(name)), true)) return;
  // Written whole or not at all; an older link file is replaced.
  const QByteArray bytes = LinkFileContent(Target, Kind);
  AtomicFile file(name);
  uint32_t err = file.Create();
  // Each step runs only after the one before gave 0, so a partial write is not committed and err
  // keeps the first failure.
  if (err == 0) err = file.WriteAll(bytes.constData(), bytes.size());
  if (err == 0) err = file.Commit(false);
  if (err != 0)
    Log.WriteErrorToLog(QStringLiteral("B"), FileErrorText(FileError(errCreateFile) | feCopy, name),
                        SafeFormat(_("System error: %s"), {SystemErrorMessage(err)}), QString());
}
