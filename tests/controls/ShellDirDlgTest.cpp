/*
 * Drives the modal folder picker through its real widgets and checks the folder it returns, the
 * history and settings it keeps, and what its create and delete commands do on disk. A test passes
 * RunDialog a callback, which is queued before Execute starts, acts on the widgets while the
 * dialog is up and closes it with a button or a key. Execute's result and the folder then come
 * back in a TRun. Message boxes and questions opened from inside a callback are queued with OnNext
 * in the same way, ahead of the action that opens them. Tests work in temporary folders, and
 * several reuse one dialog object so that its history carries over between runs.
 */
#include "DialogDriverHelpers.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "InputString.h"
#include "IconButtons.h"
#include "SelectDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "Trash.h"
#include "WinShell.h"

#include "../platform/ScratchMount.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>

using namespace DialogDriver;

// Lets GoogleTest print a QString as quoted text in failure messages. It stays in the global
// namespace, where QString lives, because GoogleTest finds PrintTo by argument-dependent lookup
// and would not see it in the unnamed namespace below.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The dialog returns a chosen folder with a trailing slash, while its path box and history hold it
// without one. Expected results go through here, expected box texts do not.
QString Slash(const QString &Dir) { return Dir + QLatin1Char('/'); }

// Reads the names in tree order, so comparisons with it check the sorting too. A null item gives
// an empty list, which lets callers pass Selected() directly.
QStringList ChildNames(const QTreeWidgetItem *Item) {
  QStringList names;
  for (int i = 0; Item && i < Item->childCount(); ++i) names << Item->child(i)->text(0);
  return names;
}

// Returns null when nothing is selected, as at the desktop root with no start folder. Callers that
// go on to use the item rely on a folder having been selected before.
QTreeWidgetItem *Selected(TShellDirDialog *d) {
  const QList<QTreeWidgetItem *> sel = d->ShellTreeView->selectedItems();
  return sel.isEmpty() ? nullptr : sel.first();
}

// Takes the first column of the rows in display order, so the expected lists fix the order as well
// as the content.
QStringList ListedFiles(const TShellListView *l) {
  QStringList names;
  for (int i = 0; i < l->topLevelItemCount(); ++i) names << l->topLevelItem(i)->text(0);
  return names;
}

// Replaces the text of the path box as typed by the user.
void TypePath(TShellDirDialog *d, const QString &Path) {
  // The box already holds the current folder, so it is emptied before typing; otherwise the new
  // path would be added to the old text.
  d->cbxSelectedDir->setFocus();
  d->cbxSelectedDir->lineEdit()->clear();
  Type(d, Path);
}

// ASSERT_TRUE needs a function returning void and leaves this helper alone on failure. The calling
// test is marked as failed but runs on.
void Link(const QString &Target, const QString &Link) {
  ASSERT_TRUE(QFile::link(Target, Link)) << Link.toStdString();
}

// Runs Act in a fresh dialog on Dir; the result of Execute and Dir after it.
struct TRun {
  bool Ok = false;
  // Goes into Execute as the start folder and is overwritten with the choice on OK. After Cancel
  // it still holds the start folder.
  QString Dir;
};
// Execute blocks until the dialog closes, so Act has to be queued before it and has to end by
// closing the dialog. The dialog object belongs to the caller, which is how a history built in one
// run is seen in the next. Home stands before the three flags here but after them in Execute, so
// check the order when adding an argument.
TRun RunDialog(TShellDirDialog &Dialog, const QString &Dir,
               std::function<void(TShellDirDialog *)> Act, const QString &Home = {},
               bool Hidden = true, bool FileView = true, bool ZipAsFiles = true) {
  OnNext<TShellDirDialog>(Act);
  TRun r;
  r.Dir = Dir;
  r.Ok = Dialog.Execute(QStringLiteral("Pick"), Hidden, FileView, ZipAsFiles, Home, r.Dir);
  return r;
}

}  // namespace

TEST(ShellDirDialog, StartsAtTheFolderAndReturnsItWithASlash) {
  const QString d = TestEnv::makeTempDir();
  QDir().mkpath(d + QStringLiteral("/a/b"));
  QDir().mkpath(d + QStringLiteral("/a/.hidden"));
  TShellDirDialog dlg;
  // Capturing by reference works because Act runs inside Execute, while the locals of the test are
  // still alive.
  const TRun r = RunDialog(dlg, d + QStringLiteral("/a"), [&](TShellDirDialog *w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pick"));
    EXPECT_EQ(w->cbxSelectedDir->currentText(), d + QStringLiteral("/a"));
    EXPECT_EQ(w->ShellTreeView->Path(), d + QStringLiteral("/a"));
    // A plain local path is shown below the computer root, so that root's button is the one
    // pressed.
    EXPECT_TRUE(w->spbComputer->Down());
    EXPECT_TRUE(w->btbOK->isEnabled());
    EXPECT_FALSE(w->spbHome->isVisible());  // no default folder
    EXPECT_FALSE(w->laVolHint->text().isEmpty());
    EXPECT_TRUE(w->laVolHint->text().contains(QStringLiteral(" free of ")));
    // The start folder is opened one level; hidden folders are shown.
    EXPECT_TRUE(Selected(w)->isExpanded());
    EXPECT_EQ(ChildNames(Selected(w)), (QStringList{".hidden", "b"}));
    Click(w, "btbOK");
  });
  EXPECT_TRUE(r.Ok);
  // The slash is added to the returned folder; the history entry checked next is stored without
  // it.
  EXPECT_EQ(r.Dir, Slash(d + QStringLiteral("/a")));
  EXPECT_EQ(dlg.History(), QStringList{d + QStringLiteral("/a")});

  // Without hidden folders the tree leaves them out; Cancel keeps Dir.
  const TRun c = RunDialog(
      dlg, d + QStringLiteral("/a"),
      [&](TShellDirDialog *w) {
        // This is the second run of the same dialog, now with Hidden set to false, so .hidden from
        // the first list has to be gone.
        EXPECT_EQ(ChildNames(Selected(w)), QStringList{"b"});
        Click(w, "btbCancel");
      },
      {}, false);
  EXPECT_FALSE(c.Ok);
  // Cancel leaves the variable exactly as passed in, so no slash is added either.
  EXPECT_EQ(c.Dir, d + QStringLiteral("/a"));
}

TEST(ShellDirDialog, MissingAndEmptyStartFolders) {
  const QString docs = GetDocumentsFolder();
  ASSERT_FALSE(docs.isEmpty());
  // The documents folder may not exist yet in the test environment, and the fallback needs a real
  // folder to open.
  QDir().mkpath(docs);
  TShellDirDialog dlg;
  // A start folder that does not exist opens at the documents folder.
  TRun r = RunDialog(dlg, TestEnv::makeTempDir() + QStringLiteral("/gone/deeper"),
                     [&](TShellDirDialog *w) {
                       // The temporary folder above gone/deeper does exist, yet the dialog goes to
                       // the documents folder and not to the nearest existing parent.
                       EXPECT_EQ(w->ShellTreeView->Path(), docs);
                       EXPECT_EQ(w->cbxSelectedDir->currentText(), docs);
                       Click(w, "btbCancel");
                     });
  EXPECT_FALSE(r.Ok);

  // Empty start and default folder: the desktop root, nothing selected, and
  // OK (and Enter) stay without effect until a folder is chosen.
  const QString pick = TestEnv::makeTempDir();
  // With no start folder and no default folder there is nothing to select, so this run begins with
  // OK disabled and has to earn it by choosing a folder.
  r = RunDialog(dlg, QString(), [&](TShellDirDialog *w) {
    EXPECT_TRUE(w->spbDesktop->Down());
    EXPECT_EQ(w->ShellTreeView->Root(), rfDesktop);
    EXPECT_EQ(Selected(w), nullptr);
    EXPECT_EQ(w->cbxSelectedDir->currentText(), QString());
    EXPECT_FALSE(w->btbOK->isEnabled());
    Key(w, Qt::Key_Return);
    Key(w, Qt::Key_Enter);
    // Gives pending events a chance to run, so a dialog that was about to close would have done so
    // before the visibility check.
    QTest::qWait(20);
    EXPECT_TRUE(w->isVisible());
    // A grouping node is no folder either.
    QTreeWidgetItem *computer = nullptr;
    // Top-level items without a path are grouping nodes. The loop keeps the last one it meets, and
    // any of them serves the check below.
    for (int i = 0; i < w->ShellTreeView->topLevelItemCount(); ++i)
      if (TShellTreeView::PathOf(w->ShellTreeView->topLevelItem(i)).isEmpty())
        computer = w->ShellTreeView->topLevelItem(i);
    ASSERT_NE(computer, nullptr);
    w->ShellTreeView->setCurrentItem(computer);
    EXPECT_FALSE(w->btbOK->isEnabled());
    // Moving the tree from code updates the path box and the OK button just as a click would, so
    // both are checked right after it.
    ASSERT_TRUE(w->ShellTreeView->SetPath(pick));
    EXPECT_TRUE(w->btbOK->isEnabled());
    EXPECT_EQ(w->cbxSelectedDir->currentText(), pick);
    // Enter is sent with the focus in the tree this time. The same key that had no effect before
    // now confirms, because OK is enabled.
    w->ShellTreeView->setFocus();
    Key(w, Qt::Key_Return);
  });
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Dir, Slash(pick));
}

TEST(ShellDirDialog, TypedPathsAndEnter) {
  const QString d = TestEnv::makeTempDir();
  QDir().mkpath(d + QStringLiteral("/x/y"));
  TShellDirDialog dlg;
  const TRun r = RunDialog(dlg, d, [&](TShellDirDialog *w) {
    // The parent x exists and only the last part is missing, so this shows that the whole path has
    // to exist before OK is enabled.
    TypePath(w, d + QStringLiteral("/x/nothing"));
    EXPECT_FALSE(w->btbOK->isEnabled());
    Key(w, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_TRUE(w->isVisible());  // Enter does not confirm a disabled OK
    // An existing folder moves the tree there and keeps the text as typed.
    TypePath(w, d + QStringLiteral("/x/y/"));
    EXPECT_TRUE(w->btbOK->isEnabled());
    EXPECT_EQ(w->ShellTreeView->Path(), d + QStringLiteral("/x/y"));
    // The tree drops the trailing slash but the box keeps it. Rewriting the text while the user
    // types would disturb the input.
    EXPECT_EQ(w->cbxSelectedDir->currentText(), d + QStringLiteral("/x/y/"));
    Key(w, Qt::Key_Return);
  });
  EXPECT_TRUE(r.Ok);
  // The typed text already ended in a slash, and the result has one slash, not two.
  EXPECT_EQ(r.Dir, d + QStringLiteral("/x/y/"));
}

TEST(ShellDirDialog, HistoryKeepsFifteenMostRecentFirst) {
  const QString d = TestEnv::makeTempDir();
  TShellDirDialog dlg;
  QStringList dirs;
  for (int i = 0; i < 16; ++i) {
    // Pads the number to two digits, giving h00 to h15. These are sixteen folders for a history of
    // fifteen.
    dirs << d + QStringLiteral("/h%1").arg(i, 2, 10, QLatin1Char('0'));
    QDir().mkpath(dirs.last());
    // Confirming with OK is what puts a folder into the history, so this run has to end with it.
    RunDialog(dlg, dirs.last(), [](TShellDirDialog *w) { Click(w, "btbOK"); });
  }
  ASSERT_EQ(dlg.History().size(), 15);
  // After sixteen runs h15 is on top and h01 is last; h00 was pushed out when h15 came in.
  EXPECT_EQ(dlg.History().first(), dirs.at(15));
  EXPECT_EQ(dlg.History().last(), dirs.at(1));  // the oldest one went
  // A folder of the history moves to the top; the box lists the history.
  RunDialog(dlg, dirs.at(5), [&](TShellDirDialog *w) {
    EXPECT_EQ(w->cbxSelectedDir->count(), 15);
    // During the run h15 is still on top although the dialog started at h05. The order changes
    // when OK is pressed.
    EXPECT_EQ(w->cbxSelectedDir->itemText(0), dirs.at(15));
    Click(w, "btbOK");
  });
  EXPECT_EQ(dlg.History().first(), dirs.at(5));
  EXPECT_EQ(dlg.History().size(), 15);
  // Size and count together show that h05 was moved: a second entry for it would give a count of
  // 2, or push out another folder.
  EXPECT_EQ(dlg.History().count(dirs.at(5)), 1);
  // Folders differ by case: another spelling is another entry.
  QDir().mkpath(d + QStringLiteral("/H05"));
  RunDialog(dlg, d + QStringLiteral("/H05"), [](TShellDirDialog *w) { Click(w, "btbOK"); });
  EXPECT_EQ(dlg.History().first(), d + QStringLiteral("/H05"));
  EXPECT_EQ(dlg.History().at(1), dirs.at(5));
}

TEST(ShellDirDialog, StateInTheIniSection) {
  const QString d = TestEnv::makeTempDir();
  const QString ini = d + QStringLiteral("/settings.ini");
  // The section starts with a key the dialog does not use and a history entry with a gap in its
  // numbering. The other section must survive the rewrite untouched.
  TestEnv::writeFile(ini, "[Directories]\nStale=1\nHistory7=/old\n[Other]\nKeep=yes\n");
  QDir().mkpath(d + QStringLiteral("/one"));
  {
    // The inner block destroys the dialog before the file is read, so whatever it writes up to its
    // end is on disk by then.
    TShellDirDialog dlg;
    dlg.LoadFromIni(ini, QStringLiteral("Directories"));
    // History7 is picked up although History0 to History6 are absent, so loading does not stop at
    // the first missing number.
    EXPECT_EQ(dlg.History(), QStringList{"/old"});
    RunDialog(dlg, d + QStringLiteral("/one"), [](TShellDirDialog *w) {
      w->cbxFiles->setChecked(true);
      Click(w, "btbOK");
    });
  }
  TMemIniFile file(ini);
  // The section is replaced as a whole: Stale is gone, and /old has moved from History7 to
  // History1 behind the new folder. Key order is checked too, with the history first.
  EXPECT_EQ(
      file.ReadSection(QStringLiteral("Directories")),
      (QStringList{"History0", "History1", "Top", "Left", "DirWidth", "FileWidth", "Fileview"}));
  EXPECT_EQ(file.ReadString(QStringLiteral("Directories"), QStringLiteral("History0"), {}),
            d + QStringLiteral("/one"));
  EXPECT_TRUE(file.ReadBool(QStringLiteral("Directories"), QStringLiteral("Fileview"), false));
  EXPECT_GT(file.ReadInteger(QStringLiteral("Directories"), QStringLiteral("FileWidth"), 0), 0);
  EXPECT_EQ(file.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), {}),
            QStringLiteral("yes"));

  // Read back by a new dialog: history and the file view.
  TShellDirDialog again;
  again.LoadFromIni(ini, QStringLiteral("Directories"));
  EXPECT_EQ(again.History(), (QStringList{d + QStringLiteral("/one"), "/old"}));
  // The check box is set by loading alone; no run of this dialog has taken place yet.
  EXPECT_TRUE(again.cbxFiles->isChecked());

  // Without a file name nothing is read or written.
  const QString none = d + QStringLiteral("/none.ini");
  TShellDirDialog plain;
  plain.LoadFromIni(QString(), QStringLiteral("Directories"));
  RunDialog(plain, d, [](TShellDirDialog *w) { Click(w, "btbOK"); });
  EXPECT_FALSE(QFileInfo::exists(none));
  // Listing the folder catches a settings file under any name. The filter QDir::Files leaves out
  // the subfolder one.
  EXPECT_EQ(QDir(d).entryList(QDir::Files), QStringList{"settings.ini"});
}

TEST(ShellDirDialog, FileViewListsFilesOfTheFolder) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/b.txt"), "12345");
  TestEnv::writeFile(d + QStringLiteral("/.hidden"), "x");
  // Two bytes are no valid archive, yet the tree lists the file as a zip folder in the second run
  // below. Listing it therefore does not depend on its content.
  TestEnv::writeFile(d + QStringLiteral("/a.zip"), "PK");
  QDir().mkpath(d + QStringLiteral("/sub"));
  TShellDirDialog dlg;
  RunDialog(dlg, d, [&](TShellDirDialog *w) {
    EXPECT_TRUE(w->cbxFiles->isVisible());
    EXPECT_FALSE(w->PanelRight->isVisible());
    QTest::qWait(20);  // the window system's answers to the first show
    // The widths are taken after the dialog has settled. They are the reference both for the
    // growth and for the return to the old size.
    const int narrow = w->width();
    const int folders = w->PanelLeft->width();
    w->cbxFiles->setChecked(true);
    QTest::qWait(20);
    EXPECT_TRUE(w->PanelRight->isVisible());
    EXPECT_GT(w->width(), narrow);
    // The dialog widens to make room for the file list, so the folder tree must neither shrink nor
    // grow.
    EXPECT_EQ(w->PanelLeft->width(), folders);
    EXPECT_EQ(ListedFiles(w->ShellListView), (QStringList{".hidden", "a.zip", "b.txt"}));
    // The list follows the tree.
    w->ShellTreeView->SetPath(d + QStringLiteral("/sub"));
    EXPECT_TRUE(ListedFiles(w->ShellListView).isEmpty());
    w->cbxFiles->setChecked(false);
    QTest::qWait(20);
    EXPECT_FALSE(w->PanelRight->isVisible());
    // Hiding the list gives back exactly the width that showing it took; otherwise the dialog
    // would creep wider with repeated switching.
    EXPECT_EQ(w->width(), narrow);
    EXPECT_EQ(w->PanelLeft->width(), folders);
    Click(w, "btbOK");
  });
  // Zip archives as folders of the tree: no file-system folders to pick.
  RunDialog(
      dlg, d,
      [&](TShellDirDialog *w) {
        w->cbxFiles->setChecked(true);
        // Real folders come first and archives after them. A zip shown in the tree is left out of
        // the file list checked next, so it does not appear twice.
        EXPECT_EQ(ChildNames(Selected(w)), (QStringList{"sub", "a.zip"}));
        EXPECT_EQ(ListedFiles(w->ShellListView), (QStringList{"b.txt"}));  // no hidden ones
        // Child 1 is a.zip, after sub at index 0. It can be selected, but OK stays disabled for
        // it.
        w->ShellTreeView->setCurrentItem(Selected(w)->child(1));
        EXPECT_FALSE(w->btbOK->isEnabled());
        Click(w, "btbCancel");
      },
      {}, false, true, false);
  // Without the file view the box is not offered.
  RunDialog(
      dlg, d,
      [](TShellDirDialog *w) {
        EXPECT_FALSE(w->cbxFiles->isVisible());
        // The previous run ended with the box checked, and the file panel must stay hidden all the
        // same when the caller does not offer the view.
        EXPECT_FALSE(w->PanelRight->isVisible());
        Click(w, "btbCancel");
      },
      {}, true, false);
}

TEST(ShellDirDialog, ButtonsAndKeys) {
  const QString d = TestEnv::makeTempDir();
  const QString home = d + QStringLiteral("/home");
  QDir().mkpath(home + QStringLiteral("/deep"));
  QDir().mkpath(d + QStringLiteral("/a/b"));
  TShellDirDialog dlg;
  TRun r = RunDialog(
      dlg, d + QStringLiteral("/a/b"),
      [&](TShellDirDialog *w) {
        EXPECT_TRUE(w->spbHome->isVisible());
        EXPECT_EQ(w->spbHome->toolTip(), QStringLiteral("Default: ") + home);
        // Ctrl+U goes one folder up, from a/b to a.
        Key(w, Qt::Key_U, Qt::ControlModifier);
        EXPECT_EQ(w->cbxSelectedDir->currentText(), d + QStringLiteral("/a"));
        Key(w, Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(w->cbxSelectedDir->currentText(), home);
        // Going to the default folder also has to leave the tree at the computer root, the
        // starting point for the four root shortcuts that follow.
        EXPECT_TRUE(w->spbComputer->Down());
        // The letters switch between the roots: T for the desktop, D for the personal folder, W
        // for the network and C for the computer.
        Key(w, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(w->spbDesktop->Down());
        EXPECT_EQ(w->ShellTreeView->Root(), rfDesktop);
        Key(w, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(w->ShellTreeView->Root(), rfPersonal);
        Key(w, Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(w->ShellTreeView->Root(), rfNetwork);
        Key(w, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(w->ShellTreeView->Root(), rfMyComputer);
        EXPECT_TRUE(w->spbComputer->Down());
        // F5 reads the folder again.
        ASSERT_TRUE(w->ShellTreeView->SetPath(home));
        // Expanding loads the children before the new folder is made on disk. Without this step,
        // added could show up even if F5 did nothing.
        Selected(w)->setExpanded(true);
        EXPECT_EQ(ChildNames(Selected(w)), QStringList{"deep"});
        QDir().mkpath(home + QStringLiteral("/added"));
        w->ShellTreeView->setFocus();
        Key(w, Qt::Key_F5);
        EXPECT_EQ(ChildNames(Selected(w)), (QStringList{"added", "deep"}));
        Click(w, "btbOK");
      },
      home);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Dir, Slash(home));

  // A default folder that has gone is reported and leaves the history.
  ASSERT_TRUE(QDir(home).removeRecursively());
  r = RunDialog(
      dlg, d + QStringLiteral("/a"),
      [&](TShellDirDialog *w) {
        // The message box is modal and spbHome->Click() does not return until it is closed, so its
        // handler is queued first.
        OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
          EXPECT_EQ(MessageText(box), QStringLiteral("Directory not found:\n") + home + u'!');
          CloseBox(box);
        });
        w->spbHome->Click();
        // The entry is dropped at once, while the dialog is still open, and not just after an OK.
        EXPECT_FALSE(w->History().contains(home));
        Click(w, "btbCancel");
      },
      home);
  EXPECT_FALSE(r.Ok);
}

TEST(ShellDirDialog, CreatesFolders) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/file"), "x");
  TShellDirDialog dlg;
  const TRun r = RunDialog(dlg, d, [&](TShellDirDialog *w) {
    // The input box opens inside the Ctrl+N key press below, so its handler has to be waiting
    // before the key is sent.
    OnNext<TInputStringDialog>([&](TInputStringDialog *in) {
      EXPECT_EQ(in->windowTitle(), d);
      EXPECT_EQ(in->Descriptor->text(), QStringLiteral("New subdirectory:"));
      EXPECT_EQ(in->TextField->text(), QString());
      // Two levels are given at once; missing parents are created along the way and the dialog
      // moves to the deepest one.
      in->TextField->setText(QStringLiteral("new/deeper"));
      Click(in, "OKBtn");
    });
    Key(w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo(d + QStringLiteral("/new/deeper")).isDir());
    EXPECT_EQ(w->ShellTreeView->Path(), d + QStringLiteral("/new/deeper"));
    EXPECT_EQ(w->cbxSelectedDir->currentText(), d + QStringLiteral("/new/deeper"));
    // A name that cannot become a folder is reported.
    ASSERT_TRUE(w->ShellTreeView->SetPath(d));
    OnNext<TInputStringDialog>([&](TInputStringDialog *in) {
      // Here file is a regular file, so no folder can be made below it and creation has to fail.
      in->TextField->setText(QStringLiteral("file/sub"));
      // Queued from within the input box, because the message appears once its OK is clicked.
      OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), QStringLiteral("Could not create directory:\n") + d +
                                        QStringLiteral("/file/sub!"));
        CloseBox(box);
      });
      Click(in, "OKBtn");
    });
    // Uses the menu action this time, while the first folder was created with the shortcut. After
    // the failure the tree stays where it was.
    w->itmCreate->trigger();
    EXPECT_EQ(w->ShellTreeView->Path(), d);
    Click(w, "btbOK");
  });
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Dir, Slash(d));
}

TEST(ShellDirDialog, DeletesForGoodWithoutFollowingLinks) {
  const QString d = TestEnv::makeTempDir();
  const QString outside = d + QStringLiteral("/outside");
  TestEnv::writeFile(outside + QStringLiteral("/precious.txt"), "keep");
  const QString victim = d + QStringLiteral("/victim");
  // The victim ends up with g.txt, the folder sub, and in sub the file f.txt and a link to the
  // outside folder. The link is the trap: following it would delete precious.txt.
  TestEnv::writeFile(victim + QStringLiteral("/sub/f.txt"), "x");
  TestEnv::writeFile(victim + QStringLiteral("/g.txt"), "x");
  Link(outside, victim + QStringLiteral("/sub/to-outside"));
  const QString named = d + QStringLiteral("/named-link");
  Link(outside, named);
  TShellDirDialog dlg;
  RunDialog(dlg, victim, [&](TShellDirDialog *w) {
    // Cancel in the question keeps everything.
    OnNext<TSelectDialog>([](TSelectDialog *q) {
      EXPECT_EQ(q->windowTitle(), QStringLiteral("Delete directory"));
      // The focus starts on Cancel, so an Enter pressed by habit does not delete anything.
      EXPECT_EQ(q->focusWidget(), q->Buttons.last());  // the cancel button
      Click(q, "CancelBtn");
    });
    w->itmDelete->trigger();
    EXPECT_TRUE(QFileInfo(victim).isDir());
    EXPECT_EQ(w->ShellTreeView->Path(), victim);

    OnNext<TSelectDialog>([&](TSelectDialog *q) {
      EXPECT_EQ(q->stCaption->text(), QStringLiteral("Delete \"") + victim + u'"');
      OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
        // The folders are victim and sub. The files are f.txt, g.txt and the link to-outside,
        // which counts as one file and not as the folder it points to.
        EXPECT_EQ(MessageText(box), QStringLiteral("2 directories with 3 files deleted!"));
        CloseBox(box);
      });
      Click(q, "AnswerBtn0");  // "Definitely"
    });
    w->itmDelete->trigger();
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(TestEnv::readFile(outside + QStringLiteral("/precious.txt")), "keep");
    // The dialog went one folder up and shows the folder without it.
    EXPECT_EQ(w->ShellTreeView->Path(), d);
    EXPECT_FALSE(ChildNames(Selected(w)).contains(QStringLiteral("victim")));

    // A link to a folder is removed as the link.
    ASSERT_TRUE(w->ShellTreeView->SetPath(named));
    OnNext<TSelectDialog>([&](TSelectDialog *q) {
      OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
        // Removing the link alone gives no directories and one file, although the link leads to a
        // folder.
        EXPECT_EQ(MessageText(box), QStringLiteral("0 directories with 1 files deleted!"));
        CloseBox(box);
      });
      Click(q, "AnswerBtn0");
    });
    w->itmDelete->trigger();
    // isSymLink looks at the link itself, whereas QFileInfo::exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(named).isSymLink());
    EXPECT_EQ(TestEnv::readFile(outside + QStringLiteral("/precious.txt")), "keep");
    Click(w, "btbCancel");
  });
}

TEST(ShellDirDialog, DeleteKeepsWhatCannotGoAndSaysSo) {
  const QString d = TestEnv::makeTempDir();
  const QString victim = d + QStringLiteral("/victim");
  TestEnv::writeFile(victim + QStringLiteral("/loose.txt"), "x");
  QString why;
  // A separate file system is mounted inside the victim, which the deletion must not enter. Where
  // mounting is not possible, the test is skipped with the reason and does not fail.
  const QString mnt = TestEnv::MountRamfsIn(victim + QStringLiteral("/keep"), why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  TestEnv::writeFile(mnt + QStringLiteral("/on-another-disk"), "keep");
  TShellDirDialog dlg;
  RunDialog(dlg, victim, [&](TShellDirDialog *w) {
    OnNext<TSelectDialog>([&](TSelectDialog *q) {
      OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
        // The error names the folder the user chose, not the inner folder that stopped the
        // deletion.
        EXPECT_EQ(MessageText(box), QStringLiteral("Error deleting directory:\n") + victim + u'!');
        CloseBox(box);
      });
      Click(q, "AnswerBtn0");
    });
    w->itmDelete->trigger();
    Click(w, "btbCancel");
  });
  // Deletion is not all or nothing: the loose file is gone although the folder as a whole could
  // not be removed.
  EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral("/loose.txt")));
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/on-another-disk")), "keep");
  // MNT_DETACH takes the mount out of the tree at once, even if something still has it open, so
  // the temporary folder is not left with a mount inside.
  umount2(QFile::encodeName(mnt).constData(), MNT_DETACH);
}

TEST(ShellDirDialog, DeletesToTheTrash) {
  const QString d = TestEnv::makeTempDir();
  // The temporary folder's own name is made part of the victim's name, so it does not meet an
  // older entry in the trash. The checks below look for exactly this name.
  const QString victim = d + QStringLiteral("/to-trash-") + QFileInfo(d).fileName();
  TestEnv::writeFile(victim + QStringLiteral("/f.txt"), "trash me");
  const QString outside = d + QStringLiteral("/outside");
  TestEnv::writeFile(outside + QStringLiteral("/precious.txt"), "keep");
  Link(outside, victim + QStringLiteral("/link"));
  TShellDirDialog dlg;
  RunDialog(dlg, victim, [&](TShellDirDialog *w) {
    OnNext<TSelectDialog>([&](TSelectDialog *q) {
      OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), victim + QStringLiteral(" moved to Trash!"));
        CloseBox(box);
      });
      Click(q, "AnswerBtn1");  // "To Trash"
    });
    w->itmDelete->trigger();
    Click(w, "btbCancel");
  });
  EXPECT_FALSE(QFileInfo::exists(victim));
  // The trash keeps the moved content under files and a .trashinfo record of the same name under
  // info; both are checked.
  const QString trashed = HomeTrashDir() + QStringLiteral("/files/") + QFileInfo(victim).fileName();
  // Expects the trash below XDG_DATA_HOME, and stops here before reading from a trash folder
  // anywhere else.
  ASSERT_TRUE(HomeTrashDir().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_EQ(TestEnv::readFile(trashed + QStringLiteral("/f.txt")), "trash me");
  // The link was moved as a link. Its target was neither copied into the trash nor touched.
  EXPECT_TRUE(QFileInfo(trashed + QStringLiteral("/link")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(HomeTrashDir() + QStringLiteral("/info/") +
                                QFileInfo(victim).fileName() + QStringLiteral(".trashinfo")));
  EXPECT_EQ(TestEnv::readFile(outside + QStringLiteral("/precious.txt")), "keep");
}

TEST(ShellDirDialog, NetworkSharesAndFolderShortcuts) {
  // A gvfs connection of //srv/data, as gvfs exposes it.
  const QString gvfs = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
  const QString share = gvfs + QStringLiteral("/smb-share:server=srv,share=data");
  // Plain folders named the way gvfs names a share are enough, so no server is needed.
  QDir().mkpath(share + QStringLiteral("/sub/inner"));
  TShellDirDialog dlg;
  TRun r = RunDialog(dlg, QStringLiteral("//srv/data/sub"), [&](TShellDirDialog *w) {
    EXPECT_TRUE(w->spbNetwork->Down());
    EXPECT_EQ(w->ShellTreeView->Root(), rfNetwork);
    EXPECT_EQ(w->ShellTreeView->Path(), QStringLiteral("//srv/data/sub"));
    // The same folder has two spellings: Path gives the network form //srv/data/sub that the user
    // sees, LocalPath the gvfs folder where the files are read.
    EXPECT_EQ(w->ShellTreeView->LocalPath(), share + QStringLiteral("/sub"));
    EXPECT_EQ(w->cbxSelectedDir->currentText(), QStringLiteral("//srv/data/sub"));
    EXPECT_EQ(ChildNames(Selected(w)), QStringList{"inner"});
    Click(w, "btbOK");
  });
  EXPECT_TRUE(r.Ok);
  // The caller gets the network spelling back, not the gvfs path, with the usual slash added.
  EXPECT_EQ(r.Dir, QStringLiteral("//srv/data/sub/"));

  // A folder that holds a "target" launcher stands for the launcher's folder.
  const QString d = TestEnv::makeTempDir();
  // The space in the name checks that the path comes back whole from the launcher.
  const QString target = d + QStringLiteral("/real target");
  QDir().mkpath(target);
  QDir().mkpath(d + QStringLiteral("/shortcut"));
  ASSERT_EQ(CreateShellLink(d + QStringLiteral("/shortcut/target.lnk"), target, {}, {}, {}, false),
            0);
  r = RunDialog(dlg, d, [&](TShellDirDialog *w) {
    ASSERT_TRUE(w->ShellTreeView->SetPath(d + QStringLiteral("/shortcut")));
    // The tree was sent to shortcut, but the box already shows the launcher's folder, and that is
    // what OK returns.
    EXPECT_EQ(w->cbxSelectedDir->currentText(), target);
    Click(w, "btbOK");
  });
  EXPECT_EQ(r.Dir, Slash(target));
}

TEST(ShellDirDialog, OneDialogForTheProgram) {
  const QString d = TestEnv::makeTempDir();
  const QString ini = d + QStringLiteral("/prog.ini");
  TestEnv::writeFile(ini, "[DirDialog]\nHistory0=/remembered\n");
  // Has to come before the first SelectFolder call, because the shared dialog takes its history
  // from this file and section.
  InitShellDirDialog(ini, QStringLiteral("DirDialog"));
  TShellDirDialog *first = nullptr;
  OnNext<TShellDirDialog>([&](TShellDirDialog *w) {
    first = w;
    EXPECT_EQ(w->History(), QStringList{"/remembered"});
    Click(w, "btbOK");
  });
  QDir().mkpath(d + QStringLiteral("/p"));
  QString dir = d + QStringLiteral("/p");
  // The history is loaded before the first run; OK puts the folder on top.
  EXPECT_TRUE(SelectFolder(QStringLiteral("Select"), true, true, {}, dir));
  // The global accessor returns the very object that was shown, and the second call below has to
  // show it again.
  EXPECT_EQ(first, ShellDirDialog());
  EXPECT_EQ(ShellDirDialog()->History().first(), d + QStringLiteral("/p"));
  OnNext<TShellDirDialog>([&](TShellDirDialog *w) {
    EXPECT_EQ(w, first);
    EXPECT_EQ(w->cbxSelectedDir->itemText(0), d + QStringLiteral("/p"));
    Click(w, "btbCancel");
  });
  EXPECT_FALSE(SelectFolderEx(QStringLiteral("Select"), true, true, false, {}, dir));
  // The remembered folder moved from History0 to History1 when p was put on top. The test reads
  // this from the file without asking for a save.
  EXPECT_EQ(ReadIniString(ini, QStringLiteral("DirDialog"), QStringLiteral("History1"), {}),
            QStringLiteral("/remembered"));
}
