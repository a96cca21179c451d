/*
 * Runs the file selection dialog on small hand-made transfer lists and checks what its tree, rows,
 * counts and messages show. Most tests fill the fixture's list, call Prepare, which builds the
 * view from it, and then tick, sort, search or accept. Dialog and list share the selection: a tick
 * in the dialog changes the mark of the entry in the list, so the tests compare both sides. The
 * rows are those of the selected tree node, so SelectNode has to come before a row of a lower
 * directory is looked up. Hooks take the messages and the program settings, so no window waits for
 * an answer.
 */
#include "ConfirmFilesDlg.h"
#include "CvUtils.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Base time of the entries; AddFile adds minutes to it, so a larger number means a newer file.
const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0));

// /b with two files, /b/a with two files and the subdirectory /b/a/x with
// one, and /b/e found empty.
struct Fixture {
  // Declared before Dlg and so destroyed after it: the dialog goes on working on this list after
  // Prepare has returned.
  TFileTransferList List;
  TConfirmFilesDialog Dlg;
  QStringList Messages;

  Fixture() {
    // Keeps kind and wording together, as in "error:No files selected!", so one comparison covers
    // both.
    Dlg.Message = [this](const QString &type, const QString &text) {
      Messages << type + ":" + text;
    };
  }
  // usize is the original size and fsize the size stored in the backup; they differ in most
  // entries so that a test can tell which one is shown. The last argument ticks the entry, so
  // tests start with everything selected.
  void AddFile(const QString &name, const QString &dir, qint64 usize, qint64 fsize, int minutes) {
    List.AddItem(name, ftFile, dir + "/" + name, "/dest/" + name, T0.addSecs(60 * minutes), 0, 0,
                 usize, fsize, false, false, false, true);
  }
  // A directory carries its full path as its name, a file just its base name. Index therefore
  // takes "/b/a" for a directory but "alpha.doc" for a file.
  void AddDir(const QString &path, TFileType type = ftDir) {
    List.AddItem(path, type, path, QString(), T0, 0, 0, 0, 0, false, false, false, true);
  }
  // Ten entries, five of them files. The files of a directory follow its own entry, and the names
  // are deliberately not in sorted order. Stored sizes add up to 2 + 1 + 30 + 10 + 5 = 48.
  void Standard() {
    // The root entry and the directory entry below it share the name "/b"; the directory mode
    // lists that path once.
    List.AddItem("/b", ftRoot, "/b", QString(), T0, 0, 0, 0, 0, false, false, false, true);
    AddDir("/b");
    AddFile("top2.txt", "/b", 20, 2, 5);
    AddFile("Top1.txt", "/b", 10, 1, 9);
    AddDir("/b/a");
    AddFile("beta.doc", "/b/a", 300, 30, 1);
    AddFile("alpha.doc", "/b/a", 100, 10, 3);
    AddDir("/b/a/x");
    AddFile("deep.txt", "/b/a/x", 5, 5, 2);
    AddDir("/b/e", ftEmpty);
  }
  // Takes the dialog's own result: true when there is something to choose from.
  bool Prepare(TConfirmMode mode = cmRestore, bool emptyDirs = false) {
    TConfirmListRequest r;
    r.Mode = mode;
    r.Source = "/b/";
    r.Dest = "to: /dest";
    r.EmptyDirs = emptyDirs;
    // Any number above 0 avoids the "nothing found" answer. It counts all entries, so Standard
    // gives 10 here while the dialog later counts 5 files.
    r.Selected = List.Count();
    return Dlg.Prepare(r, List);
  }
  // Rows holds list indexes in the order shown, so this gives the visible names with the current
  // sorting applied.
  QStringList Names() const {
    QStringList n;
    for (int i : Dlg.Rows()) n << List.Strings(i);
    return n;
  }
  // First exact match, case included; for "/b" in the standard list that is the root entry, not
  // the directory.
  int Index(const QString &name) const {
    for (int i = 0; i < List.Count(); ++i)
      if (List.Strings(i) == name) return i;
    return -1;
  }
  // Row within the node shown at the moment, -1 if that node does not list the name. Look it up
  // again after sorting or selecting another node.
  int Row(const QString &name) const { return int(Names().indexOf(name)); }
  // The path is relative to the root, "" being the root itself. The node must exist, since the
  // pointer is used unchecked.
  Qt::CheckState State(const QString &rel) const { return Dlg.NodeOfPath(rel)->checkState(0); }
};

}  // namespace

// A caption reads "own files + files further below": /b has 2 of its own and 3 below (two in a,
// one in a/x). With nothing below, the second number is left out, as in "x (1)".
TEST(ConfirmFilesDlg, TreeFromTheFlatListWithCounts) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare());
  ASSERT_NE(f.Dlg.RootNode(), nullptr);
  EXPECT_EQ(f.Dlg.Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(f.Dlg.RootNode()->text(0), "/b (2+3)");
  EXPECT_EQ(f.Dlg.NodeOfPath("a")->text(0), "a (2+1)");
  EXPECT_EQ(f.Dlg.NodeOfPath("a/x")->text(0), "x (1)");
  EXPECT_EQ(f.Dlg.NodeOfPath("e"), nullptr);  // empty directories only with EmptyDirs
  // The root lists its own files, sorted by name ignoring case.
  EXPECT_EQ(f.Names(), QStringList({"Top1.txt", "top2.txt"}));
  EXPECT_EQ(f.Dlg.SelectCount(), 5);
  EXPECT_EQ(f.Dlg.CountText(), "5 files selected");
  EXPECT_TRUE(f.Dlg.windowTitle().startsWith("Restore files"));
}

// The request's Selected decides, not the list: it still holds ten entries when Prepare returns
// false, and their ticks stay as they were. The wording follows the mode.
TEST(ConfirmFilesDlg, NothingFoundShowsOnlyTheInformation) {
  Fixture f;
  f.Standard();
  TConfirmListRequest r;
  r.Selected = 0;
  EXPECT_FALSE(f.Dlg.Prepare(r, f.List));
  EXPECT_EQ(f.Messages, QStringList({"information:No matching files found!"}));
  EXPECT_TRUE(f.List.GetSelected(f.Index("deep.txt")));
  r.Mode = cmCleanupDirs;
  EXPECT_FALSE(f.Dlg.Prepare(r, f.List));
  EXPECT_EQ(f.Messages.last(), "information:No matching directories found!");
}

// Ticks travel both ways: down to everything below a node, and up as ticked, partly ticked or
// unticked for each parent.
TEST(ConfirmFilesDlg, PartialStatesClimbToTheRootAndBack) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare());
  // Makes a/x the node shown, so that row 0 below is deep.txt.
  f.Dlg.SelectNode(f.Dlg.NodeOfPath("a/x"));
  EXPECT_EQ(f.Names(), QStringList({"deep.txt"}));
  f.Dlg.ToggleRow(0);
  EXPECT_FALSE(f.List.GetSelected(f.Index("deep.txt")));
  EXPECT_EQ(f.State("a/x"), Qt::Unchecked);
  // With its last file unticked the directory's own entry loses its mark too.
  EXPECT_FALSE(f.List.GetSelected(f.Index("/b/a/x")));
  EXPECT_EQ(f.State("a"), Qt::PartiallyChecked);
  EXPECT_EQ(f.State(""), Qt::PartiallyChecked);
  // A partly ticked directory keeps its mark in the list, because some of its files are still
  // selected.
  EXPECT_TRUE(f.List.GetSelected(f.Index("/b/a")));
  EXPECT_EQ(f.Dlg.SelectCount(), 4);

  // Unticking a as a whole leaves the root partly ticked (its own files are).
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("a"));  // partly -> ticked
  EXPECT_EQ(f.State("a"), Qt::Checked);
  EXPECT_EQ(f.State("a/x"), Qt::Checked);
  EXPECT_EQ(f.State(""), Qt::Checked);
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("a"));  // ticked -> unticked
  EXPECT_EQ(f.State("a/x"), Qt::Unchecked);
  EXPECT_FALSE(f.List.GetSelected(f.Index("alpha.doc")));
  EXPECT_EQ(f.State(""), Qt::PartiallyChecked);

  // Ticking the last unticked file of a directory whose subdirectories are
  // all ticked ticks it and its parents.
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("a/x"));
  // Both files of a are unticked by now and a/x is ticked. One file gives a partly ticked a, the
  // second completes it.
  f.Dlg.SelectNode(f.Dlg.NodeOfPath("a"));
  f.Dlg.ToggleRow(f.Row("alpha.doc"));
  EXPECT_EQ(f.State("a"), Qt::PartiallyChecked);
  f.Dlg.ToggleRow(f.Row("beta.doc"));
  EXPECT_EQ(f.State("a"), Qt::Checked);
  EXPECT_EQ(f.State(""), Qt::Checked);
  EXPECT_EQ(f.Dlg.SelectCount(), 5);
}

// Changes the item itself instead of calling ToggleNode, so the dialog has to notice the change
// and pass it on. Unticking a takes away its two files and the one in a/x: 5 - 3 = 2.
TEST(ConfirmFilesDlg, TickingThroughTheTreeCheckBox) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare());
  // What a click on the node's check box does.
  f.Dlg.NodeOfPath("a")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(f.State("a"), Qt::Unchecked);
  EXPECT_FALSE(f.List.GetSelected(f.Index("deep.txt")));
  EXPECT_EQ(f.Dlg.SelectCount(), 2);
  EXPECT_EQ(f.Dlg.CountText(), "2 files selected");
}

// An error stands among the rows as a message without a check box.
TEST(ConfirmFilesDlg, ErrorRowsCannotBeTicked) {
  Fixture f;
  f.List.AddItem("/b", ftRoot, "/b", QString(), T0, 0, 0, 0, 0, false, false, false, true);
  f.AddDir("/b");
  f.List.AddError("Cannot read /b: permission denied");
  // Comes after the error in the list, and the root's rows then hold the error alone.
  f.AddFile("later.txt", "/b", 1, 1, 0);
  ASSERT_TRUE(f.Prepare());
  ASSERT_EQ(f.Names(), QStringList({"Cannot read /b: permission denied"}));
  const int err = f.Dlg.Rows()[0];
  // Cleared first, so that a toggle that took effect would show as a set mark.
  f.List.SetSelected(err, false);
  f.Dlg.ToggleRow(0);
  EXPECT_FALSE(f.List.GetSelected(err));
  QAbstractItemModel *m = f.Dlg.FileView()->model();
  // An invalid value for this role makes a Qt view draw no check box.
  EXPECT_FALSE(m->data(m->index(0, 0), Qt::CheckStateRole).isValid());
  // The message runs across name, date and size.
  EXPECT_EQ(f.Dlg.FileView()->columnSpan(0, 0), 3);
}

// At most MaxCountedDirs directories get counts. Here /b/p and its subdirectories make one more
// than that, so captions stay plain and a node with subdirectories can no longer be ticked as a
// whole.
TEST(ConfirmFilesDlg, OverFiveThousandDirectoriesNoCountsAndOnlyLeavesTick) {
  Fixture f;
  f.List.AddItem("/b", ftRoot, "/b", QString(), T0, 0, 0, 0, 0, false, false, false, true);
  f.AddDir("/b/p");
  f.AddFile("f.txt", "/b/p", 1, 1, 0);
  for (int i = 0; i < TConfirmFilesDialog::MaxCountedDirs; ++i)
    f.AddDir(QString("/b/p/d%1").arg(i));
  ASSERT_TRUE(f.Prepare());
  EXPECT_FALSE(f.Dlg.ShowsCounts());
  EXPECT_EQ(f.Dlg.NodeOfPath("p")->text(0), "p");
  // Refused with a message; neither the file's mark nor the node's state changes.
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("p"));
  ASSERT_EQ(f.Messages.size(), 1);
  EXPECT_TRUE(f.Messages[0].contains("too many subdirectories"));
  EXPECT_TRUE(f.List.GetSelected(f.Index("f.txt")));
  EXPECT_EQ(f.State("p"), Qt::Checked);
  // A node without subdirectories can still be ticked, and its parent's state follows.
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("p/d7"));
  EXPECT_EQ(f.State("p/d7"), Qt::Unchecked);
  EXPECT_EQ(f.State("p"), Qt::PartiallyChecked);

  // One directory fewer: counts are shown.
  Fixture g;
  g.List.AddItem("/b", ftRoot, "/b", QString(), T0, 0, 0, 0, 0, false, false, false, true);
  // Exactly MaxCountedDirs directories, as there is no /b/p this time.
  for (int i = 0; i < TConfirmFilesDialog::MaxCountedDirs; ++i) g.AddDir(QString("/b/d%1").arg(i));
  ASSERT_TRUE(g.Prepare());
  EXPECT_TRUE(g.Dlg.ShowsCounts());
}

// An empty directory can be ticked but does not count as a file, so accepting is refused until a
// file is ticked too.
TEST(ConfirmFilesDlg, YesNeedsATickedFile) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare(cmRestore, true));
  EXPECT_NE(f.Dlg.NodeOfPath("e"), nullptr);
  f.Dlg.SelectAll(false);
  EXPECT_EQ(f.Dlg.SelectCount(), 0);
  EXPECT_EQ(f.Dlg.CountText(), "");
  // Only the empty directory ticked: still no file.
  f.Dlg.ToggleNode(f.Dlg.NodeOfPath("e"));
  EXPECT_TRUE(f.List.GetSelected(f.Index("/b/e")));
  f.Dlg.AcceptIfSelected();
  EXPECT_EQ(f.Messages, QStringList({"error:No files selected!"}));
  EXPECT_NE(f.Dlg.result(), QDialog::Accepted);
  f.Dlg.SelectAll(true);
  f.Dlg.AcceptIfSelected();
  EXPECT_EQ(f.Dlg.result(), QDialog::Accepted);
}

// Without the tree all directories stand in one list under their full paths, the one found empty
// included.
TEST(ConfirmFilesDlg, DirectoryModeListsDirectories) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare(cmCleanupDirs, true));
  EXPECT_TRUE(f.Dlg.Tree()->isHidden());
  EXPECT_EQ(f.Names(), QStringList({"/b", "/b/a", "/b/a/x", "/b/e"}));
  EXPECT_EQ(f.Dlg.CountText(), "4 directories selected");
  EXPECT_EQ(f.Dlg.windowTitle(), "Delete directories");
  f.Dlg.SelectAll(false);
  // Row 1 is /b/a. A tick here covers this one directory and not /b/a/x below it, hence "1
  // directory".
  f.Dlg.ToggleRow(1);
  EXPECT_EQ(f.Dlg.CountText(), "1 directory selected");
  f.Dlg.ToggleRow(1);
  f.Dlg.AcceptIfSelected();
  EXPECT_EQ(f.Messages, QStringList({"error:No directories selected!"}));
}

// Choosing the sorted column again reverses the order; another column starts ascending. Sorting
// begins with the name.
TEST(ConfirmFilesDlg, SortByColumnAndSizeOfTheMode) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare(cmCleanupFiles));
  f.Dlg.SelectNode(f.Dlg.NodeOfPath("a"));
  EXPECT_EQ(f.Names(), QStringList({"alpha.doc", "beta.doc"}));
  f.Dlg.SortBy(0);  // same column again: descending
  EXPECT_TRUE(f.Dlg.SortDescending());
  EXPECT_EQ(f.Names(), QStringList({"beta.doc", "alpha.doc"}));
  f.Dlg.SortBy(1);  // date, ascending: beta is older
  EXPECT_FALSE(f.Dlg.SortDescending());
  EXPECT_EQ(f.Names(), QStringList({"beta.doc", "alpha.doc"}));
  // Stored sizes are 10 for alpha and 30 for beta.
  f.Dlg.SortBy(2);
  EXPECT_EQ(f.Names(), QStringList({"alpha.doc", "beta.doc"}));
  QAbstractItemModel *m = f.Dlg.FileView()->model();
  // The clean-up modes show and count the stored size.
  EXPECT_EQ(m->data(m->index(f.Row("beta.doc"), 2)).toString(), FormatSize(30));
  // Sum over all ticked files of the list, though only the two of a are shown: 2 + 1 + 30 + 10 +
  // 5.
  EXPECT_EQ(f.Dlg.SizeText(), "Total: " + FormatSize(48));
}

// The cases depend on their order, because a search without restart goes on behind the last match.
// "doc" finds both files of a in turn, then fails, and the failure sends the next search back to
// the start. Directories are matched by their caption, so "x (" finds "x (1)".
TEST(ConfirmFilesDlg, SearchFilesAndDirectories) {
  Fixture f;
  f.Standard();
  ASSERT_TRUE(f.Prepare());
  struct Case {
    const char *text;
    bool dir;
    bool restart;
    const char *node;  // relative path of the node shown; null: not found
  } cases[] = {
      {"eep", false, true, "a/x"},     // contained in the name
      {"doc", false, true, "a"},       // first of two
      {"doc", false, false, "a"},      // next one
      {"doc", false, false, nullptr},  // past the last: not found
      {"doc", false, false, "a"},      // then from the start again
      {"*.txt", false, true, ""},
      {"eep*", false, true, nullptr},  // a wildcard must match the whole name
      {"x (", true, true, "a/x"},
      {"nothing", true, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Otherwise the message of an earlier failed case would still be in the list.
    f.Messages.clear();
    const bool found = f.Dlg.Find(c.text, c.dir, c.restart);
    EXPECT_EQ(found, c.node != nullptr);
    if (c.node)
      EXPECT_EQ(f.Dlg.Tree()->currentItem(), f.Dlg.NodeOfPath(c.node));
    else
      EXPECT_EQ(f.Messages, QStringList({c.dir ? "error:No matching directories found!"
                                               : "error:No matching files for Cleanup found!"}));
  }
  // A file match also moves the current row of the file view, not just the tree.
  ASSERT_TRUE(f.Dlg.Find("alpha", false, true));
  EXPECT_EQ(f.Dlg.FileView()->currentIndex().row(), f.Row("alpha.doc"));
}

// Symbols come in pairs, the odd one for ticked: an encrypted file is 6, ticked 7. A link keeps
// its own symbol even if packed and encrypted, and an error stays 12 although it is ticked.
TEST(ConfirmFilesDlg, RowSymbolsByKindAndTick) {
  struct Case {
    TFileType type;
    bool compressed, encrypted, ticked;
    int symbol;
  } cases[] = {
      {ftFile, false, false, false, 0}, {ftFile, false, false, true, 1},
      {ftLink, true, true, false, 2},   {ftFile, true, false, false, 4},
      {ftFile, false, true, true, 7},   {ftFile, true, true, false, 8},
      {ftDir, false, false, true, 11},  {ftError, false, false, true, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbol);
    TFileTransferInfo info(c.type, "s", "d", QDateTime(), 0, 0, 0, 0, c.compressed, false,
                           c.encrypted, c.ticked);
    EXPECT_EQ(ConfirmRowSymbol(info), c.symbol);
    EXPECT_FALSE(ConfirmRowIcon(c.symbol).isNull());
  }
  // File, packed, encrypted, both, directory and error look different.
  QList<QImage> pictures;
  // One unticked symbol of each kind; six pictures make 15 pairs to compare.
  for (int s : {0, 4, 6, 8, 10, 12}) pictures << ConfirmRowIcon(s).pixmap(16, 16).toImage();
  for (int a = 0; a < pictures.size(); ++a)
    for (int b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]) << a << b;
}

// The settings button writes the external programs into the settings file;
// a file that cannot be written is reported, not fatal.
TEST(ConfirmFilesDlg, ExternalProgramsAreWrittenWhenEdited) {
  // "file" is a regular file, so the second path uses it as a folder and cannot be created,
  // whatever rights the user has.
  const QString dir = TestEnv::makeTempDir("programs");
  TestEnv::writeFile(dir + "/file", "x");
  for (const QString &ini : {dir + "/Corvane.ini", dir + "/file/Corvane.ini"}) {
    SCOPED_TRACE(ini.toStdString());
    TConfirmFilesDialog dlg;
    QStringList messages;
    dlg.Message = [&messages](const QString &type, const QString &) { messages << type; };
    dlg.Init(ini);
    // Stands in for the settings window; true means the user confirmed the new values.
    dlg.EditExternalPrograms = [](QString &view, QString &comp, QString &opt) {
      view = "/usr/bin/less";
      comp = "/usr/bin/meld";
      opt = "--diff";
      return true;
    };
    QPushButton *settings = nullptr;
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
      if (b->text() == "Settings for file preview and comparison") settings = b;
    ASSERT_NE(settings, nullptr);
    settings->click();
    const bool writable = !ini.contains("/file/");
    EXPECT_EQ(messages, writable ? QStringList() : QStringList({"error"}));
    if (writable) {
      EXPECT_EQ(ReadIniString(ini, "Utilities", "CompareProg", ""), "/usr/bin/meld");
      // A second dialog reads the same file, which shows that the values also come back through
      // Init.
      TConfirmFilesDialog again;
      again.Init(ini);
      EXPECT_EQ(again.Preview().CompOpt, "--diff");
    }
  }
}
