/*
 * Clears the execute bits of a restored copy, asks before opening anything that could run code,
 * then hands the absolute path to xdg-open.
 */
#include "OpenRestoredFile.h"

#include "ExecutableFile.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "Translation.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

bool MayRunSomething(const QString &Path) {
  if (ExecutableKindOf(Path) != TExecutableKind::NotExecutable) return true;
  if (Path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) return true;
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

int OpenRestoredFile(const QString &Path, const TOpenFileHooks &Hooks) {
  // The copy is a document to look at: nothing may start it by its mode.
  struct stat st {};
  const QByteArray name = EncodeFileName(Path);
  // lstat does not follow a link but chmod would, so only a regular file is changed; mode 0755
  // becomes 0644.
  if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
    ::chmod(name.constData(), st.st_mode & 07666);
  if (MayRunSomething(Path)) {
    const QString question = SafeFormat(
        _("\"%s\" is a program or script and may run code when it is opened. Open it anyway?"),
        {QFileInfo(Path).fileName()});
    // Without a Confirm hook the answer counts as no.
    if (!Hooks.Confirm || !Hooks.Confirm(question)) return 1;
  }
  const QStringList args{QFileInfo(Path).absoluteFilePath()};
  const bool started = Hooks.Launch ? Hooks.Launch(QStringLiteral("xdg-open"), args)
                                    : QProcess::startDetached(QStringLiteral("xdg-open"), args);
  // 0 means only that xdg-open was started, not that a document appeared.
  return started ? 0 : 2;
}
