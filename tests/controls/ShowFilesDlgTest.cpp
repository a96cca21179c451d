/*
 * Checks the file list dialog as a user would walk through it: into a subfolder, back up, and no
 * further than the folder it was opened on. The handler is queued before ShowDirectoryFiles, which
 * blocks until the dialog is closed. A missing folder has to produce a message box in its place.
 */
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "ShellDirDlg.h"
#include "ShowFilesDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

using namespace DialogDriver;

// Global on purpose, so that GoogleTest finds it through QString's namespace and prints readable
// text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST(ShowFilesDialog, OpensFoldersButNeverGoesAboveTheStart) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/start/a.txt"), "x");
  TestEnv::writeFile(d + QStringLiteral("/start/sub/b.txt"), "x");
  TestEnv::writeFile(d + QStringLiteral("/outside.txt"), "x");
  const auto names = [](TShowFilesDialog *w) {
    QStringList r;
    for (int i = 0; i < w->lvFiles->topLevelItemCount(); ++i)
      r << w->lvFiles->topLevelItem(i)->text(0);
    return r;
  };
  OnNext<TShowFilesDialog>([&](TShowFilesDialog *w) {
    // This is the default title, used because the caption passed below is empty.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Show files"));
    EXPECT_EQ(w->pnTop->text(), d + QStringLiteral("/start"));
    EXPECT_EQ(w->lvFiles->toolTip(), QStringLiteral("Directory: ") + d + QStringLiteral("/start"));
    // Folders come before files, so index 0 is sub and index 1 is a.txt in the double-click calls
    // that follow.
    EXPECT_EQ(names(w), (QStringList{"sub", "a.txt"}));
    EXPECT_FALSE(w->btnDirUp->isEnabled());
    w->lvFilesDblClick(w->lvFiles->topLevelItem(1));  // a file: nothing happens
    EXPECT_EQ(w->CurrentDir(), d + QStringLiteral("/start"));
    w->lvFilesDblClick(w->lvFiles->topLevelItem(0));
    EXPECT_EQ(w->CurrentDir(), d + QStringLiteral("/start/sub"));
    EXPECT_EQ(w->pnTop->text(), d + QStringLiteral("/start/sub"));
    EXPECT_EQ(names(w), QStringList{"b.txt"});
    EXPECT_TRUE(w->btnDirUp->isEnabled());
    Click(w, "btnDirUp");
    EXPECT_EQ(w->CurrentDir(), d + QStringLiteral("/start"));
    EXPECT_FALSE(w->btnDirUp->isEnabled());
    // Calls the handler directly, past the disabled button, to show that the handler itself also
    // stops at the start folder.
    w->btnDirUpClick();
    EXPECT_EQ(w->CurrentDir(), d + QStringLiteral("/start"));
    Click(w, "OKBtn");
  });
  ShowDirectoryFiles(QString(), d + QStringLiteral("/start"));

  // A folder that does not exist: only the message.
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box),
              QStringLiteral("Directory not found:\n") + d + QStringLiteral("/gone!"));
    CloseBox(box);
  });
  ShowDirectoryFiles(QStringLiteral("Files"), d + QStringLiteral("/gone"));
}
