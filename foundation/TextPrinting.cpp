/*
 * Prints a file by reading it whole into memory and piping it to the standard input of "lp". Each
 * failure returns at once with its translated reason, so an empty result means success.
 */
#include "TextPrinting.h"

#include "BackupConsts.h"
#include "ExtSysUtils.h"
#include "Translation.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

QString SpoolTextFile(const QString &FileName, const QString &Title,
                      const TPrinterSettings &Settings) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return SafeFormat(_("Could not read \"%s\""), {FileName});
  QByteArray text = file.readAll();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
  if (lp.isEmpty()) return _("No printer available (the print command \"lp\" is not installed)");
  QStringList args{QStringLiteral("-t"), Title};
  if (!Settings.PrtName.isEmpty()) args << QStringLiteral("-d") << Settings.PrtName;
  if (Settings.Orientation == 1) args << QStringLiteral("-o") << QStringLiteral("landscape");
  QProcess spooler;
  // The arguments go as a list without a shell, so a title with spaces or quotes stays one
  // argument.
  spooler.start(lp, args);
  if (!spooler.waitForStarted(10000)) return _("The print command \"lp\" could not be started");
  spooler.write(text);
  // Without a file argument "lp" reads its input up to the end, which it sees only once the
  // channel is closed.
  spooler.closeWriteChannel();
  if (!spooler.waitForFinished(60000)) {
    spooler.kill();
    spooler.waitForFinished(5000);
    return _("The print spooler did not answer");
  }
  // The exit code means something only after a normal exit, so a crash is tested first.
  if (spooler.exitStatus() == QProcess::NormalExit && spooler.exitCode() == 0) return QString();
  QString reason = QString::fromLocal8Bit(spooler.readAllStandardError()).simplified();
  if (reason.isEmpty())
    reason = SafeFormat(_("exit code %s"), {QString::number(spooler.exitCode())});
  return reason;
}
