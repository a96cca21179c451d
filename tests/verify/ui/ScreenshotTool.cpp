// Pictures of the verify and clean-up windows for a person to look at
// (make-screenshots runs it under Xvfb); not a test.
// Arguments: output folder, "light" or "dark", optionally "-design:plain".

#include "CleanupDlg.h"
#include "ScreenshotSupport.h"
#include "VerifyDlg.h"

#include <QDir>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString out = args.value(1, QStringLiteral("."));
  // The suffix becomes part of each file name, so pictures taken with different suffixes can lie
  // side by side in one output folder.
  const QString suffix = PrepareScreenshotStyle(args, {QStringLiteral("dialogs")});
  QDir().mkpath(out);
  // Builds the path as folder, "/", name, "-", suffix and ".png": with the default folder,
  // "cleanup-dialog" starts as "./cleanup-dialog-".
  const auto file = [&](const char *Name) {
    return out + QLatin1Char('/') + QLatin1String(Name) + QLatin1Char('-') + suffix +
           QStringLiteral(".png");
  };
  // Events are handled between showing and saving so that the window is laid out and painted
  // first. Hiding it afterwards lets the same dialog be shown again with the next task.
  const auto shoot = [&](QWidget &W, const char *Name) {
    W.show();
    QApplication::processEvents();
    SaveScreenshot(&W, file(Name));
    W.hide();
  };

  TVerifyDialog verify;
  TVerifyTask v;
  v.Source = QStringLiteral("/media/backup/Documents");
  v.Origin = false;
  v.DestDir = QStringLiteral("/home/user/Documents");
  v.AgeMode = raNewerWeeks;
  v.TimeCount = 2;
  v.BakSec.DirPrefix = QStringLiteral("~");
  v.BakSec.FileSuffix = QStringLiteral("bak");
  v.SyncSec.DirPrefix = QStringLiteral("_");
  v.SyncSec.FileSuffix = QStringLiteral("sync");
  v.BakSec.Selection = TSecSelections{ssDirs, ssFiles};
  v.SyncSec.Selection = TSecSelections{ssDirs, ssFiles};
  v.MailMode = mmError;
  verify.EditLog = [](bool, qint32 &, QString &) { return false; };
  verify.SetTask(v);
  shoot(verify, "verify-dialog");
  // Only the layout and the source change here; the age rule, mail mode and security copies are
  // still those of the first picture.
  v.VerifyMode = vlSingleZip;
  v.Source = QStringLiteral("/media/backup/CV-Zip-2024.zip");
  verify.SetTask(v);
  shoot(verify, "verify-dialog-zip");

  TCleanUpDialog cleanup;
  TCleanupTask c;
  c.Directory = QStringLiteral("/media/backup");
  c.AgeMode = caOlderMonths;
  c.TimeCount = 6;
  c.TypeMode = ctExcept;
  c.TypeList = QStringLiteral("doc,odt");
  // Takes the prefixes and suffixes filled in above for the verify task, so those must be set
  // first. Only the selection of the backup copies is then narrowed to files; the sync copies keep
  // both kinds.
  c.BakSec = v.BakSec;
  c.SyncSec = v.SyncSec;
  c.BakSec.Selection = TSecSelections{ssFiles};
  c.Sync = cySelect;
  c.SyncDir = QStringLiteral("/home/user/Documents");
  c.RetainEmptyDirs = true;
  cleanup.EditLog = [](bool, qint32 &, QString &) { return false; };
  cleanup.SetTask(c);
  shoot(cleanup, "cleanup-dialog");
  // Builds on the task of the picture before; the backup copies get their directories back, since
  // this subject is about the copies themselves.
  c.Subject = csSecCopies;
  c.SecAge = TSecCopyAge{true, 2, suYears};
  c.BakSec.Selection = TSecSelections{ssDirs, ssFiles};
  cleanup.SetTask(c);
  shoot(cleanup, "cleanup-dialog-copies");
  c.Subject = csRootDirs;
  cleanup.SetTask(c);
  shoot(cleanup, "cleanup-dialog-roots");
  return 0;
}
