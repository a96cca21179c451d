// A clean-up task run as the main window runs it (the run on a thread of
// its own, the confirmation in the program's own confirmation window):
// before anything goes, the window shows the rules in force, the type mode
// and the synchronisation with its folder among them; Cancel there deletes
// nothing.

#include "CleanupStart.h"
#include "CleanupTask.h"
#include "FtpTestHelpers.h"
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
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The texts of the confirmation window's labels while it is shown, after
// which it is cancelled (or, with Accept, answered Yes). Viewed: whether
// its first row could be shown in a viewer; Tree: the texts of its folder
// tree.
QStringList ShownAndAnswered(const QString &TaskFile, TCleanupStartResult &Result, bool Accept,
                             bool *Viewed = nullptr, QStringList *Tree = nullptr) {
  QStringList texts;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TConfirmFilesDialog *dlg = ConfirmFilesDialog();
    if (!dlg->isVisible() || !texts.isEmpty()) return;
    for (const QLabel *l : dlg->findChildren<QLabel *>())
      if (!l->text().isEmpty()) texts << l->text();
    if (Viewed) *Viewed = dlg->ViewRow(0);
    if (Tree)
      for (QTreeWidgetItemIterator it(dlg->Tree()); *it; ++it) *Tree << (*it)->text(0);
    if (Accept)
      dlg->accept();
    else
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
    const QStringList texts = ShownAndAnswered(file, result, false);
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

// An FTP task's confirmation names the server's folder and offers no viewer
// (its entries are paths on the server, no local files); Cancel deletes
// nothing there, Yes deletes what was listed.
TEST(CleanupConfirm, FtpFolderNamedNothingToView) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString bak = server.Root() + QStringLiteral("/bak");
  TestEnv::writeFile(bak + QStringLiteral("/old.doc"), "an old copy");
  TestEnv::writeFile(bak + QStringLiteral("/sub/deep/older.doc"), "an older copy");
  const QString dir = TestEnv::makeTempDir(QStringLiteral("confirmftp"));
  TCleanupTask task;
  task.CuFtp = true;
  task.FtpPar = TestServerParams(server.Port(), QStringLiteral("/bak"));
  task.AgeMode = caAll;
  const QString file = dir + QStringLiteral("/t.cuj");
  ASSERT_TRUE(WriteCleanupTaskFile(file, task));
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "Yes" : "Cancel");
    TCleanupStartResult result;
    bool viewed = true;
    QStringList tree;
    const QStringList texts = ShownAndAnswered(file, result, accept, &viewed, &tree);
    EXPECT_TRUE(texts.contains(GetFtpUrl(task.FtpPar))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(viewed);
    // The server's folders as a tree below the clean-up folder.
    EXPECT_EQ(tree, (QStringList{QStringLiteral("/bak/ (1+1)"), QStringLiteral("sub (0+1)"),
                                 QStringLiteral("deep (1)")}));
    EXPECT_EQ(result.ExitCode, 0) << result.Message.toStdString();
    EXPECT_EQ(QFileInfo::exists(bak + QStringLiteral("/old.doc")), !accept);
    EXPECT_EQ(QFileInfo::exists(bak + QStringLiteral("/sub/deep/older.doc")), !accept);
    EXPECT_TRUE(QFileInfo(bak).isDir());
  }
}
