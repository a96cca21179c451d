// Shows the task editor on a small task and saves a picture of each of its
// pages, for a person to look at (tests/tasks/ui/make-screenshots runs it
// under Xvfb). Arguments: output folder, "light" or "dark", and optionally
// "-design:plain" for the archived icon style.
#include "BackupForm.h"

#include "BackupConsts.h"
#include "BackupTaskFile.h"
#include "DirectoriesPage.h"
#include "ToolsPanel.h"

#include "ScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void WriteFile(const QString &Name, const QByteArray &Data) {
  QDir().mkpath(QFileInfo(Name).path());
  QFile f(Name);
  if (f.open(QIODevice::WriteOnly)) f.write(Data);
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString out = args.value(1, QStringLiteral("."));
  QDir().mkpath(out);
  const QString suffix = PrepareScreenshotStyle(args, {QStringLiteral("default")});

  // A task of two folders with a few files.
  QTemporaryDir dir;
  const QString root = dir.path();
  CurrentTaskDir = root + QStringLiteral("/");
  LogFileName = root + QStringLiteral("/Corvane.log");
  for (const char *name : {"Documents/letter.odt", "Documents/offer.pdf", "Documents/notes.txt",
                           "Documents/Archive/2023.zip", "Pictures/holiday.jpg",
                           "Pictures/family.jpg", "Pictures/scan.png"})
    WriteFile(root + QStringLiteral("/home/") + QLatin1String(name), QByteArray(4096, 'x'));
  TBackupTaskModel task;
  for (const char *name : {"Documents", "Pictures"}) {
    TExtensionList entry(task.NewPeriod);
    entry.VPath = entry.SPath = root + QStringLiteral("/home/") + QLatin1String(name);
    entry.DoUpdate = true;
    task.DirList.push_back(entry);
  }
  task.Destination = root + QStringLiteral("/backup");
  task.TaskProtMode = 2;
  task.LastBackup = QStringLiteral("2026-05-01 18:30:00");
  const QString taskFile = root + QStringLiteral("/Weekly.buj");
  WriteTaskFile(task, taskFile);

  TBackupForm form;
  form.Task().ActTaskName = taskFile;
  form.SetInteractive(true);
  form.move(20, 20);
  form.show();
  form.Dirs->SelectRow(0);
  form.Dirs->ShowCurrentEntry(false, true, true);

  const auto name = [&](const char *page) {
    return out + QStringLiteral("/editor-") + QLatin1String(page) + QLatin1Char('-') + suffix +
           QStringLiteral(".png");
  };
  QTimer::singleShot(700, [&] {
    SaveScreenshot(&form, name("directories"));
    form.ShowSelectionPage(spTypes);
    SaveScreenshot(&form, name("types"));
    form.ShowSelectionPage(spSubDirs);
    form.ShowMainPage(mpSettings);
    SaveScreenshot(&form, name("settings"));
    form.ShowMainPage(mpOptions);
    SaveScreenshot(&form, name("options"));
    form.SetInteractive(false);
    form.hide();
    app.quit();
  });
  return app.exec();
}
