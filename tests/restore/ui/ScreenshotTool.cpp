// Pictures of the restore window and the confirmation dialog for a person
// to look at (make-screenshots runs it under Xvfb); not a test.
// Arguments: output folder, "light" or "dark", optionally "-design:plain".

#include "ConfirmFilesDlg.h"
#include "RestoreDlg.h"
#include "ScreenshotSupport.h"

#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Qt takes its own options out of this list, so the positions counted below are those of the
  // tool's arguments.
  const QStringList args = app.arguments();
  const QString out = args.value(1, QStringLiteral("."));
  const QString suffix = PrepareScreenshotStyle(args, {QStringLiteral("dialogs")});
  QDir().mkpath(out);

  TRestoreDialog restore;
  TRestoreTask task;
  task.Source = QStringLiteral("/media/backup/Documents");
  task.DestDir = QStringLiteral("/home/user/Restored");
  task.Overwrite = owOlder;
  task.AgeMode = raNewerWeeks;
  task.TimeCount = 3;
  task.MailMode = mmError;
  // A fixed answer, so the sample paths need not exist on the machine that takes the pictures.
  restore.FileSystemOf = [](const QString &) { return fsExtFat; };
  // The buttons the main program offers.
  restore.ShowVersion = [] {};
  restore.ShowLogFile = [](const QString &) {};
  restore.EditLogSettings = [](bool, qint32 &, QString &) { return false; };
  restore.SetTask(task);
  restore.show();
  // Showing the window only posts its layout and paint events; they have to be handled before the
  // picture is taken.
  QApplication::processEvents();
  SaveScreenshot(&restore,
                 out + QStringLiteral("/restore-dialog-") + suffix + QStringLiteral(".png"));
  restore.hide();

  // A fixed date instead of the current one keeps the rows the same from run to run.
  const QDateTime t(QDate(2024, 5, 1), QTime(10, 0));
  TFileTransferList list;
  const QString b = QStringLiteral("/media/backup/Documents");
  list.AddItem(b, ftRoot, b, QString(), t, 0, 0, 0, 0, false, false, false, true);
  const QStringList dirs = {b, b + QStringLiteral("/Letters"), b + QStringLiteral("/Letters/2023"),
                            b + QStringLiteral("/Photos")};
  // Counts on across the folders, so no two files share a name: 4 folders with 4 files each give
  // "file 0.txt" to "file 15.txt", the last one dated 15 days before t.
  int n = 0;
  for (const QString &d : dirs) {
    list.AddItem(d, ftDir, d, QString(), t, 0, 0, 0, 0, false, false, false, true);
    // Packed, packed and encrypted, plain and a link: every row symbol.
    for (int i = 0; i < 4; ++i, ++n)
      list.AddItem(QStringLiteral("file %1.txt").arg(n), i == 3 ? ftLink : ftFile,
                   d + QStringLiteral("/file %1.txt.gz").arg(n),
                   QStringLiteral("/home/user/Restored/file %1.txt").arg(n), t.addDays(-n), 0, 0,
                   1000 * (n + 1), 400 * (n + 1), i < 2, false, i == 1, i != 2);
  }
  TConfirmFilesDialog confirm;
  TConfirmListRequest request;
  request.TaskName = QStringLiteral("documents.rsj");
  request.Source = b;
  request.Dest = QStringLiteral("to: /home/user/Restored");
  request.Lines = {QStringLiteral("Mode: all existing files"), QStringLiteral("Age: All"),
                   QStringLiteral("Filter: *")};
  // Must not be 0, or the user would get only the message that nothing was found instead of the
  // list.
  request.Selected = list.Count();
  // Set up before Execute, which returns only when the dialog is closed: the callback runs inside
  // the dialog's own event loop, and its reject call is what lets the program end.
  QTimer::singleShot(300, &confirm, [&] {
    confirm.Tree()->expandAll();
    confirm.SelectNode(confirm.NodeOfPath(QStringLiteral("Letters")));
    QApplication::processEvents();
    SaveScreenshot(&confirm,
                   out + QStringLiteral("/confirm-files-") + suffix + QStringLiteral(".png"));
    confirm.reject();
  });
  confirm.Execute(request, list);
  return 0;
}
