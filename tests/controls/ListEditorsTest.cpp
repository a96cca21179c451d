/*
 * Drives the history list and file list editors through their real dialogs and compares the
 * caller's list afterwards. A handler is registered with OnNext before the call that opens the
 * dialog, because that call returns only once the handler has closed it; dialogs opened from
 * inside a handler are handled by nested OnNext calls. The tests cover moving, removing, editing
 * and adding entries, and that cancelling leaves the caller's list as it was. Helpers read the
 * texts and the selected rows from the list widget, and a counting type shows when attached
 * objects are freed.
 */
#include "DialogDriverHelpers.h"
#include "EditFileListDlg.h"
#include "EditHistListDlg.h"
#include "InputTextDlg.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QTest>

using namespace DialogDriver;

namespace {

QStringList entries(const QListWidget *l) {
  QStringList r;
  for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
  return r;
}

QList<int> selectedRows(const QListWidget *l) {
  QList<int> r;
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->isSelected()) r << i;
  return r;
}

// Types the file name(s) into the file dialog, as the user does.
void typeFileName(QFileDialog *f, const QString &names) {
  // "fileNameEdit" is the object name inside Qt's own file dialog. A native dialog has no such
  // child, and the assertion below then fails; it leaves only this helper, not the calling
  // handler.
  auto *edit = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(names);
}

// An object that counts how many of its kind are alive.
struct Counted {
  // Shared by all instances, so a test that counts has to reset it before creating objects.
  static int alive;
  int id;
  explicit Counted(int i) : id(i) { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

}  // namespace

// --- History list editor ----------------------------------------------------------

TEST(EditHistList, MovingSelectedEntriesUpAndDown) {
  QStringList list = {"a", "b", "c", "d"};
  // -1 means that no entry is preselected.
  int index = -1;
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    QListWidget *l = d->lbxStringList;
    l->item(0)->setSelected(true);
    l->item(2)->setSelected(true);
    // Rows 0 and 2 are selected. "a" is already at the top and stays, while "c" changes places
    // with "b", so the selection closes up to rows 0 and 1.
    Click(d, "UpBtn");
    EXPECT_EQ(entries(l), (QStringList{"a", "c", "b", "d"}));
    EXPECT_EQ(selectedRows(l), (QList<int>{0, 1}));
    // "c" must not climb over "a": a selected entry is blocked by a selected one that cannot move.
    Click(d, "UpBtn");  // both stuck at the top
    EXPECT_EQ(entries(l), (QStringList{"a", "c", "b", "d"}));
    EXPECT_EQ(l->currentRow(), 0);
    // Both selected entries pass "b" and go to rows 1 and 2; the current row goes along with its
    // entry from 0 to 1.
    Click(d, "DownBtn");
    EXPECT_EQ(entries(l), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(selectedRows(l), (QList<int>{1, 2}));
    EXPECT_EQ(l->currentRow(), 1);
    Click(d, "DownBtn");
    // The first click already brings "a" and "c" to rows 2 and 3. This second one finds them stuck
    // at the bottom and changes nothing.
    Click(d, "DownBtn");
    EXPECT_EQ(entries(l), (QStringList{"b", "d", "a", "c"}));
    l->clearSelection();
    Click(d, "UpBtn");  // nothing selected: nothing moves
    EXPECT_EQ(entries(l), (QStringList{"b", "d", "a", "c"}));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditHistoryList(QPoint(-1, 0), QString(), QString(), list, true, false, index));
  EXPECT_EQ(list, (QStringList{"b", "d", "a", "c"}));
}

TEST(EditHistList, RemovingFreesObjectsOnlyOnOk) {
  Counted::alive = 0;
  QList<std::pair<QString, Counted *>> list;
  // The list holds raw pointers to these objects. The test never deletes them itself; it relies on
  // the editor to free those whose entries are removed.
  for (int i = 0; i < 3; ++i) list.append({QString(QChar(u'a' + i)), new Counted(i)});
  int index = -1;
  // Cancel: nothing changed, nothing freed.
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    d->lbxStringList->selectAll();
    Click(d, "btnDelete");
    // The dialog's widget is empty here while the caller's list still has three entries, so
    // removal takes effect only when the dialog is confirmed.
    EXPECT_EQ(d->lbxStringList->count(), 0);
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(EditHistoryList(QPoint(-1, 0), QString(), QString(), list, true, false, index));
  EXPECT_EQ(list.size(), 3);
  EXPECT_EQ(Counted::alive, 3);
  // Removing the last makes the new last current; OK frees the removed object.
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    EXPECT_TRUE(d->btnDelete->isVisible());
    EXPECT_FALSE(d->btnEdit->isVisible());
    EXPECT_TRUE(selectedRows(d->lbxStringList).isEmpty());  // nothing preselected
    // Row 2 is "c", the object with id 2; it is the one that must be gone after OK.
    d->lbxStringList->setCurrentRow(2);
    Click(d, "btnDelete");
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"a", "b"}));
    EXPECT_EQ(d->lbxStringList->currentRow(), 1);
    EXPECT_TRUE(d->lbxStringList->item(1)->isSelected());
    // Moving "a" below "b" after the removal checks that reordering carries the objects along: the
    // ids end up as 1, 0.
    d->lbxStringList->setCurrentRow(0);
    Click(d, "DownBtn");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(RemoveHistoryEntries(QPoint(-1, 0), QString(), QString(), list));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.at(0).first, QStringLiteral("b"));
  EXPECT_EQ(list.at(0).second->id, 1);  // objects stay with their entries
  EXPECT_EQ(list.at(1).second->id, 0);
  EXPECT_EQ(Counted::alive, 2);
  // Removing every entry: OK empties the list and frees every object.
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    d->lbxStringList->selectAll();
    Click(d, "btnDelete");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(RemoveHistoryEntries(QPoint(-1, 0), QString(), QString(), list));
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(Counted::alive, 0);
}

// The duplicate check ignores case but leaves out the entry being edited: "gamma" collides with
// "Gamma" in row 2, whereas "BETA" collides only with its own old text "Beta" and is taken.
TEST(EditHistList, EditingRefusesDuplicates) {
  QStringList list = {"Alpha", "Beta", "Gamma"};
  int index = 1;
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit list entries"));
    EXPECT_EQ(d->lbxStringList->currentRow(), 1);
    // The text of another entry, in other case: refused.
    OnNext<TInputTextDialog>([](TInputTextDialog *in) {
      EXPECT_EQ(in->windowTitle(), QStringLiteral("Edit item"));
      EXPECT_EQ(in->TextField->currentText(), QStringLiteral("Beta"));
      EXPECT_FALSE(in->CharTabBtn->isVisible());
      in->TextField->setEditText(QStringLiteral("gamma"));
      // Registered inside the input dialog's handler, just before the OK click that makes the
      // message box appear.
      OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
        EXPECT_EQ(MessageText(box), QStringLiteral("Item \"gamma\" already exists!"));
        CloseBox(box);
      });
      Click(in, "OKBtn");
    });
    Click(d, "btnEdit");
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"Alpha", "Beta", "Gamma"}));
    // Its own text in other case: accepted.
    OnNext<TInputTextDialog>([](TInputTextDialog *in) {
      in->TextField->setEditText(QStringLiteral("BETA"));
      Click(in, "OKBtn");
    });
    Click(d, "btnEdit");
    EXPECT_EQ(entries(d->lbxStringList), (QStringList{"Alpha", "BETA", "Gamma"}));
    // Moves the current row away from the entry that was edited, so that the index returned below
    // shows which of the two it follows.
    d->lbxStringList->setCurrentRow(2);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditHistoryList(QPoint(-1, 0), QString(), QStringLiteral("Groups:"), list, true, true,
                              index));
  EXPECT_EQ(list, (QStringList{"Alpha", "BETA", "Gamma"}));
  EXPECT_EQ(index, 2);  // with editing: the current entry
}

// Without editing, the index follows the entry that was preselected, not the current row. "c"
// starts at 2 and two moves up take it to 0; the second run begins with that 0, so Delete hits "c"
// without any selecting, and the index becomes -1.
TEST(EditHistList, PreselectedEntryIsFollowed) {
  QStringList list = {"a", "b", "c"};
  int index = 2;
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    Click(d, "UpBtn");
    Click(d, "UpBtn");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditHistoryList(QPoint(-1, 0), QString(), QString(), list, true, false, index));
  EXPECT_EQ(list, (QStringList{"c", "a", "b"}));
  EXPECT_EQ(index, 0);
  OnNext<TEditHistListDialog>([](TEditHistListDialog *d) {
    Click(d, "btnDelete");
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditHistoryList(QPoint(-1, 0), QString(), QString(), list, true, false, index));
  EXPECT_EQ(list, (QStringList{"a", "b"}));
  EXPECT_EQ(index, -1);  // removed
}

// --- File list editor ------------------------------------------------------------

TEST(EditFileList, AddedFilesRelativeAndQuoted) {
  // Two separate directories: files below the base are to be stored by relative name, a file
  // elsewhere by its full path.
  const QString base = TestEnv::makeTempDir(QStringLiteral("tasks"));
  const QString other = TestEnv::makeTempDir(QStringLiteral("other"));
  TestEnv::writeFile(base + QStringLiteral("/my task.buj"), "x");
  TestEnv::writeFile(base + QStringLiteral("/plain.buj"), "x");
  TestEnv::writeFile(other + QStringLiteral("/far.buj"), "x");
  QStringList list = {QStringLiteral("first.buj")};
  OnNext<TEditFileListDialog>([base, other](TEditFileListDialog *d) {
    // The option set passed below has no eoEdit, hence no edit button.
    EXPECT_FALSE(d->btnEdit->isVisible());
    EXPECT_TRUE(d->btnAdd->isVisible());
    EXPECT_EQ(d->lbxStringList->currentRow(), 0);
    OnNext<QFileDialog>([base](QFileDialog *f) {
      EXPECT_EQ(f->windowTitle(), QStringLiteral("Add Restore task"));
      EXPECT_EQ(f->directory().absolutePath(), base);
      EXPECT_EQ(f->nameFilters(), (QStringList{"Restore tasks (*.buj)"}));
      EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFiles);
      // Several names in one field have to be quoted each, which is how Qt's dialog tells them
      // apart when it allows many files.
      typeFileName(f, QStringLiteral("\"my task.buj\" \"plain.buj\""));
      // QFileDialog declares accept as protected, QDialog as public. Calling it through the base
      // class compiles, and virtual dispatch still runs the file dialog's own version.
      static_cast<QDialog *>(f)->accept();  // QFileDialog::accept, as the Open button
    });
    Click(d, "btnAdd");
    OnNext<QFileDialog>([other](QFileDialog *f) {
      f->setDirectory(other);
      typeFileName(f, other + QStringLiteral("/far.buj"));
      static_cast<QDialog *>(f)->accept();  // QFileDialog::accept, as the Open button
    });
    Click(d, "btnAdd");
    // One entry at the start, two from the first dialog and one from the second make four; the
    // last one added is current.
    EXPECT_EQ(d->lbxStringList->currentRow(), 3);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditFileList(QPoint(-1, 0), QStringLiteral("Edit task list"),
                           QStringLiteral("Tasks:"), QStringLiteral("Restore task"), base,
                           QStringLiteral("Restore tasks|*.buj"), list,
                           {eoAdd, eoDelete, eoOrder}));
  // Only the name with a blank is stored in quotes. New entries are appended in the order they
  // were chosen.
  EXPECT_EQ(list, (QStringList{"first.buj", "\"my task.buj\"", "plain.buj", other + "/far.buj"}));
}

TEST(EditFileList, ReplaceRemoveMoveAndCancel) {
  const QString base = TestEnv::makeTempDir(QStringLiteral("tasks"));
  TestEnv::writeFile(base + QStringLiteral("/new.buj"), "x");
  QStringList list = {"a.buj", "b.buj", "c.buj"};
  OnNext<TEditFileListDialog>([](TEditFileListDialog *d) {
    QListWidget *l = d->lbxStringList;
    // Replacing acts on the current row, so "new.buj" takes the place of "b.buj" and its
    // neighbours stay where they are.
    l->setCurrentRow(1);
    OnNext<QFileDialog>([](QFileDialog *f) {
      EXPECT_EQ(f->windowTitle(), QStringLiteral("Replace Backup task"));
      // Replacing allows a single file, unlike adding, which allows several.
      EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFile);
      typeFileName(f, QStringLiteral("new.buj"));
      static_cast<QDialog *>(f)->accept();  // QFileDialog::accept, as the Open button
    });
    Click(d, "btnEdit");
    EXPECT_EQ(entries(l), (QStringList{"a.buj", "new.buj", "c.buj"}));
    l->setCurrentRow(0);
    Click(d, "UpBtn");  // at the top: nothing
    // "a.buj" moves from row 0 to row 1 and stays current.
    Click(d, "DownBtn");
    EXPECT_EQ(entries(l), (QStringList{"new.buj", "a.buj", "c.buj"}));
    EXPECT_EQ(l->currentRow(), 1);
    l->setCurrentRow(2);
    Click(d, "btnDelete");
    EXPECT_EQ(entries(l), (QStringList{"new.buj", "a.buj"}));
    // The removed entry was the last, so the current row falls back from 2 to the new last row, 1.
    EXPECT_EQ(l->currentRow(), 1);
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(EditFileList(QPoint(-1, 0), QString(), QString(), QStringLiteral("Backup task"), base,
                           QStringLiteral("Backup tasks|*.buj"), list,
                           {eoAdd, eoDelete, eoEdit, eoOrder}));
  EXPECT_EQ(list, (QStringList{"new.buj", "a.buj"}));
  OnNext<TEditFileListDialog>([](TEditFileListDialog *d) {
    Click(d, "btnDelAll");
    EXPECT_EQ(d->lbxStringList->count(), 0);
    // Escape counts as cancel: the widget is already empty, yet the caller's list keeps both
    // entries.
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditFileList(QPoint(-1, 0), QString(), QString(), QString(), base, QString(), list,
                            {eoDelete}));
  EXPECT_EQ(list, (QStringList{"new.buj", "a.buj"}));
}

TEST(EditFileList, FilterForm) {
  // The input alternates descriptions and patterns, separated by "|". Each pair becomes one Qt
  // filter, with the semicolons between patterns turned into blanks: "*.buj;*.buk" gives "(*.buj
  // *.buk)".
  EXPECT_EQ(FileDialogNameFilters(QStringLiteral("Tasks|*.buj;*.buk|All files|*")),
            (QStringList{"Tasks (*.buj *.buk)", "All files (*)"}));
  // An empty text gives no filter at all, rather than one empty filter.
  EXPECT_TRUE(FileDialogNameFilters(QString()).isEmpty());
}
