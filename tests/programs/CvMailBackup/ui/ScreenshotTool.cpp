// A picture of the mail tool's window for a person to look at
// (make-screenshots runs it under Xvfb); not a test.
// Arguments: output folder, "light" or "dark", optionally "-design:plain".
// The window reads Thunderbird's profiles below HOME: the tool makes a
// HOME of its own with two profiles, so that nothing of the user's is read.

#include "MailToolFrame.h"
#include "MailToolWindow.h"
#include "ScreenshotSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void Write(const QString &File, const QByteArray &Data) {
  QDir().mkpath(QFileInfo(File).absolutePath());
  QFile f(File);
  if (f.open(QIODevice::WriteOnly)) f.write(Data);
}

}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    qunsetenv(name);
  const QString tb = home.path() + QStringLiteral("/.thunderbird");
  for (const char *p : {"/abc.default-release/mail", "/xyz.work/mail"})
    QDir().mkpath(tb + QLatin1String(p));
  Write(tb + QStringLiteral("/profiles.ini"),
        "[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\nDefault=1\n\n"
        "[Profile1]\nName=work\nIsRelative=1\nPath=xyz.work\n");
  const QString ini = home.path() + QStringLiteral("/CvMailBackup.ini");
  Write(ini, "[Config]\nBackupDirectory=/media/backup/Mail/%date%\nMailProfile=work\n");

  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString out = QDir(args.value(1, QStringLiteral("."))).absolutePath();
  const QString suffix = PrepareScreenshotStyle(args, {QStringLiteral("dialogs")});
  QDir().mkpath(out);

  TMailToolFrame frame;
  frame.Create({QStringLiteral("-ini:") + ini,
                QStringLiteral("-taskdir:") + home.path() + QStringLiteral("/tasks")});
  frame.CvPath = QStringLiteral("/usr/bin/Corvane");
  TMailToolWindow window(frame);
  if (!window.StartUp()) return 1;
  window.show();
  QApplication::processEvents();
  SaveScreenshot(&window, out + QStringLiteral("/mail-tool-") + suffix + QStringLiteral(".png"));
  return 0;
}
