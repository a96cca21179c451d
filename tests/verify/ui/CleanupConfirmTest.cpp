// A clean-up task run as the main window runs it (the run on a thread of
// its own, the confirmation in the program's own confirmation window):
// before anything goes, the window shows the rules in force, the type mode
// and the synchronisation with its folder among them; Cancel there deletes
// nothing.

#include "CleanupStart.h"
#include "CleanupTask.h"
#include "PathUtils.h"
#include "ConfirmFilesDlg.h"
#include "RestoreEntry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QTimer>

namespace {

// The texts of the confirmation window's labels while it is shown, after
// which it is cancelled.
QStringList ShownAndCancelled(const QString &TaskFile, TCleanupStartResult &Result) {
  QStringList texts;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TConfirmFilesDialog *dlg = ConfirmFilesDialog();
    if (!dlg->isVisible() || !texts.isEmpty()) return;
    for (const QLabel *l : dlg->findChildren<QLabel *>())
      if (!l->text().isEmpty()) texts << l->text();
    dlg->reject();
  });
  watch.start();
  QThread *run = QThread::create([&] {
    TCleanupRunContext c;
    c.Interaction = iaPrompt;
    c.RestoreUi = RestoreWindowUi();
    Result = StartCleanup(TaskFile, c, -1);
  });
  run->start();
  while (!run->wait(10)) QCoreApplication::processEvents();
  delete run;
  return texts;
}

}  // namespace

TEST(CleanupConfirm, ShowsModeAndSynchronisation) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("confirm"));
  const QString bak = dir + QStringLiteral("/bak");
  const QString src = dir + QStringLiteral("/src");
  TestEnv::writeFile(bak + QStringLiteral("/gone.doc"), "a copy of a file the source lost");
  TestEnv::writeFile(src + QStringLiteral("/kept.doc"), "still there");
  TestEnv::writeFile(bak + QStringLiteral("/kept.doc"), "still there");
  const struct {
    TCleanupTypes Types;
    const char *Mode;
  } cases[] = {
      {ctAll, "Mode: all"},
      {ctOnly, "Mode: of type \"DOC\""},
      {ctExcept, "Mode: except for types \"TXT\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Mode);
    TCleanupTask task;
    task.Directory = bak;
    task.AgeMode = caAll;
    task.TypeMode = c.Types;
    task.TypeList = c.Types == ctExcept ? QStringLiteral("TXT") : QStringLiteral("DOC");
    task.Sync = cySelect;
    task.SyncDir = src;
    const QString file = dir + QStringLiteral("/t.cuj");
    ASSERT_TRUE(WriteCleanupTaskFile(file, task));
    TCleanupStartResult result;
    const QStringList texts = ShownAndCancelled(file, result);
    const QString shown = texts.join(u'|');
    EXPECT_TRUE(
        texts.contains(QStringLiteral("will be synchronized with \"") + ShortenPath(src, 40) + '"'))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.Mode))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Age: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Filter: "))) << shown.toStdString();
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(bak + QStringLiteral("/gone.doc")));
  }
}
