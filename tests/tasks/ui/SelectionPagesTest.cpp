// The selection pages of the editor: the subdirectory tree with its tags
// and directory patterns, the files page, the types page and the
// preconfigured type lists.

#include "BackupForm.h"

#include "BackupDescriptions.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "DirectoriesPage.h"
#include "FilesPage.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "ShowMessageDlg.h"
#include "SubDirsPage.h"
#include "TextEntryDlg.h"
#include "ToolsPanel.h"
#include "TypeLists.h"
#include "TypesPage.h"

#include "DialogDriverHelpers.h"
#include "EditorTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace {

using DialogDriver::Click;

// A task with one entry "<dir>/Data": folders A (B, C, D), E (tmpY), F
// and tmpX, files of four types.
struct TreeFixture {
  TreeFixture() : Dir(TestEnv::makeTempDir(QStringLiteral("tree"))) {
    CurrentTaskDir = Dir + QStringLiteral("/");
    Data = Dir + "/Data";
    for (const char *f : {"/A/B/b.txt", "/A/C/c.doc", "/A/D/d.jpg", "/E/e.txt", "/E/tmpY/y.tmp",
                          "/F/f", "/tmpX/x.tmp", "/top.txt"})
      TestEnv::writeFile(Data + f, QByteArray(f).right(5));
    TestEnv::writeFile(Data + "/big.jpg", QByteArray(3000, 'j'));
    TBackupTaskModel task;
    TExtensionList entry(task.NewPeriod);
    entry.VPath = entry.SPath = Data;
    task.DirList.push_back(entry);
    task.Destination = Dir + "/dest";
    TaskFile = Dir + "/Tree.buj";
    EXPECT_TRUE(WriteTaskFile(task, TaskFile));
  }

  void Open(TBackupForm &Form) {
    Form.Task().ActTaskName = TaskFile;
    Form.SetInteractive(true);
    Form.show();
    QApplication::setActiveWindow(&Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.Dirs->SelectRow(0);
    Form.Dirs->ShowDirEntry(0, false, true, true, true);
  }

  QString Dir, Data, TaskFile;
};

// The next filter dialog passes only what matches Masks.
void SetFilterNext(const QString &Masks) {
  DialogDriver::OnNext<TFilterDialog>([Masks](TFilterDialog *d) {
    d->IncMaskBtn->click();
    d->cbFilter->setEditText(Masks);
    Click(d, "OKBtn");
  });
}

// The tags of the entry, relative to Data.
QStringList Tags(const TBackupForm &Form, const QString &Data) {
  QStringList out;
  for (const QString &p : Form.Task().DirList[0].SubDirList.Paths()) out << p.mid(Data.size() + 1);
  return out;
}

}  // namespace

TEST(SubdirectoryTree, TaggingFollowsTheRulesOfTheTree) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TSubDirsPage &page = *form.Dirs->tsSubDirs;
  const auto node = [&](const char *Rel) { return page.FindNode(f.Data + "/" + Rel); };
  const auto picture = [&](const char *Rel) {
    return TSubDirsPage::NodePicture(*Rel ? node(Rel) : page.DirTreeView->topLevelItem(0));
  };
  QTreeWidgetItem *root = page.DirTreeView->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), f.Data);
  ASSERT_EQ(root->childCount(), 4);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("A"));
  EXPECT_EQ(root->child(3)->text(0), QStringLiteral("tmpX"));
  // Not expanded yet: one empty placeholder below A.
  EXPECT_EQ(root->child(0)->childCount(), 1);
  EXPECT_TRUE(root->child(0)->child(0)->text(0).isEmpty());

  // The untagged root: every first-level folder is tagged.
  page.ToggleDirNode(root, true);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/", "E/", "F/", "tmpX/"}));
  EXPECT_EQ(picture(""), 2);
  EXPECT_EQ(picture("A"), 1);
  // Below a tagged folder everything is tagged, also when listed later.
  EXPECT_EQ(picture("A/B"), 1);
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().contains(QStringLiteral(" [-4]")));
  // The files were counted again: only top.txt and big.jpg are left.
  EXPECT_EQ(form.Task().DirList[0].ICount, 2);

  // B, tagged through A: A gives way to its other folders.
  page.ToggleDirNode(node("A/B"), true);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/", "A/D/", "E/", "F/", "tmpX/"}));
  EXPECT_EQ(picture("A/B"), 0);
  EXPECT_EQ(picture("A"), 2);
  EXPECT_EQ(picture("A/C"), 1);

  // A partially tagged folder: every tag at or below it goes.
  page.ToggleDirNode(node("A"), true);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"E/", "F/", "tmpX/"}));
  EXPECT_EQ(picture("A"), 0);
  EXPECT_EQ(picture("A/C"), 0);
  EXPECT_EQ(picture(""), 2);
  for (const char *rel : {"E", "F", "tmpX"}) page.ToggleDirNode(node(rel), true);
  EXPECT_TRUE(Tags(form, f.Data).isEmpty());
  EXPECT_EQ(picture(""), 0);

  // A deep folder: its parents become partially tagged.
  page.ToggleDirNode(node("A/C"), true);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/"}));
  EXPECT_EQ(picture("A/C"), 1);
  EXPECT_EQ(picture("A"), 2);
  EXPECT_EQ(picture(""), 2);
  // A click beside the picture only selects.
  page.ToggleDirNode(node("A/D"), false);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/"}));

  // "Tagged only" keeps the tags; the pictures change their meaning.
  page.rbIncludeDirs->click();
  EXPECT_TRUE(form.Task().DirList[0].IncludeDirs);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/"}));
  EXPECT_EQ(picture("A/C"), 3);
  EXPECT_EQ(picture("A"), 4);
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().contains(QStringLiteral(" [+1]")));
  EXPECT_EQ(form.Task().DirList[0].ICount, 1);  // c.doc

  // The mouse on a node's picture, and the space bar.
  QTreeWidgetItem *d = node("A/D");
  page.DirTreeView->scrollToItem(d);
  const QRect pic = page.DirTreeView->PictureRect(d);
  QTest::mouseClick(page.DirTreeView->viewport(), Qt::LeftButton, Qt::NoModifier, pic.center());
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/", "A/D/"}));
  QTest::mouseClick(page.DirTreeView->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(page.DirTreeView->visualItemRect(d).right() - 2, pic.center().y()));
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/", "A/D/"}));
  page.DirTreeView->setFocus();
  page.DirTreeView->setCurrentItem(node("E"));
  QTest::keyClick(page.DirTreeView, Qt::Key_Space);
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/", "A/D/", "E/"}));
  // The count that followed left the focus on the tree. Asked of the form,
  // not of the application: on a loaded machine the offscreen platform does
  // not always keep the form the active window, and the page decides only
  // the focus within its form.
  EXPECT_EQ(form.focusWidget(), page.DirTreeView);

  // F11 tells the state of the node.
  QString text;
  DialogDriver::OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = DialogDriver::MessageText(Box);
    Box->done(0);
  });
  page.ShowNodeState(node("A"));
  EXPECT_EQ(text, QStringLiteral("Select subdirectories\nSubdirectory: A - partially included"));

  // The tags are the task's: saved and read back.
  ASSERT_TRUE(form.SaveTask());
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
  EXPECT_EQ(back.DirList[0].SubDirList.Paths(),
            QStringList({f.Data + "/A/C/", f.Data + "/A/D/", f.Data + "/E/"}));
  EXPECT_TRUE(back.DirList[0].IncludeDirs);
}

TEST(SubdirectoryTree, ALargeEntryIsCountedOnlyOnRequest) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TSubDirsPage &page = *form.Dirs->tsSubDirs;
  EXPECT_FALSE(form.NoAutoUpdate);
  EXPECT_FALSE(page.btnUpdate->isEnabled());
  // As if the last count had found more than 5000 files.
  form.Task().DirList[0].TCount = 5001;
  form.Dirs->ShowFileCounts();
  EXPECT_TRUE(form.NoAutoUpdate);
  EXPECT_TRUE(page.btnUpdate->isEnabled());
  page.ToggleDirNode(page.FindNode(f.Data + "/A"), true);
  // Not counted again: the numbers are those of before, and the types page
  // knows that the tags changed since.
  EXPECT_EQ(form.Task().DirList[0].ICount, 9);
  EXPECT_TRUE(form.ExDirChanged);
  page.btnUpdate->Click();
  EXPECT_EQ(form.Task().DirList[0].ICount, 6);
  EXPECT_EQ(form.Task().DirList[0].TCount, 6);
  EXPECT_FALSE(form.NoAutoUpdate);
  EXPECT_FALSE(form.ExDirChanged);
}

TEST(SubdirectoryTree, PatternsLinksAndLockedRoots) {
  TreeFixture f;
  // A link back into the tree and one to a folder outside it.
  TestEnv::writeFile(f.Dir + "/Outside/o.txt", "o");
  ASSERT_TRUE(QFile::link(f.Data + "/E/tmpY", f.Data + "/E/loop"));
  ASSERT_TRUE(QFile::link(f.Dir + "/Outside", f.Data + "/out"));
  TBackupForm form;
  f.Open(form);
  TSubDirsPage &page = *form.Dirs->tsSubDirs;
  QStringList shown;
  for (int i = 0; i < page.DirTreeView->topLevelItem(0)->childCount(); ++i)
    shown << page.DirTreeView->topLevelItem(0)->child(i)->text(0);
  // Links are left out while the task does not follow them.
  EXPECT_EQ(shown, QStringList({"A", "E", "F", "tmpX"}));
  form.Task().UseJunctions = true;
  form.Dirs->ShowDirEntry(0, false, false, true, true);
  QTreeWidgetItem *out = page.FindNode(f.Data + "/out");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(TSubDirsPage::NodePicture(out), 8);
  QTreeWidgetItem *e = page.FindNode(f.Data + "/E");
  e->setExpanded(true);
  EXPECT_EQ(page.FindNode(f.Data + "/E/loop"), nullptr);  // it leads back inside
  EXPECT_NE(page.FindNode(f.Data + "/E/tmpY"), nullptr);

  // Patterns: the selected one is applied; matching folders are tagged by
  // it and not searched further.
  form.Task().MaskExprs = {QStringLiteral("tmp*"), QStringLiteral("#^[ce]$")};
  page.FillDirFilterList();
  ASSERT_EQ(page.DirFilterList->count(), 2);
  page.DirFilterList->item(0)->setSelected(true);
  page.ApplyDirFilterBtn->Click();
  TExtensionList &entry = form.Task().DirList[0];
  EXPECT_EQ(entry.DirMask, QStringList({"tmp*"}));
  EXPECT_EQ(Tags(form, f.Data), QStringList({"E/tmpY/", "tmpX/"}));
  for (const TTagList::Row &r : entry.SubDirList) EXPECT_EQ(r.Mark, tagByPattern);
  EXPECT_EQ(TSubDirsPage::NodePicture(page.FindNode(f.Data + "/tmpX")), 1);
  EXPECT_EQ(TSubDirsPage::NodePicture(page.FindNode(f.Data + "/E")), 2);
  // A regular expression (case ignored) on top of it.
  page.DirFilterList->item(1)->setSelected(true);
  page.ApplyDirFilterBtn->Click();
  EXPECT_EQ(Tags(form, f.Data), QStringList({"A/C/", "E/", "E/tmpY/", "tmpX/"}));
  // Removing one pattern takes its tags off; the other's stay.
  page.DirFilterList->clearSelection();
  page.DirFilterList->item(1)->setSelected(true);
  page.RemDirFilterBtn->Click();
  EXPECT_EQ(entry.DirMask, QStringList({"tmp*"}));
  EXPECT_EQ(Tags(form, f.Data), QStringList({"E/tmpY/", "tmpX/"}));
  // Tagging by hand ends the patterns of the entry; the tags stay.
  page.ToggleDirNode(page.FindNode(f.Data + "/F"), true);
  EXPECT_TRUE(entry.DirMask.isEmpty());
  EXPECT_EQ(Tags(form, f.Data), QStringList({"E/tmpY/", "F/", "tmpX/"}));
  for (const TTagList::Row &r : entry.SubDirList) EXPECT_EQ(r.Mark, tagByHand);
  EXPECT_TRUE(page.DirFilterList->selectedItems().isEmpty());

  // A files entry: its root is locked, without folders.
  TestEnv::writeFile(f.Dir + "/single/one.txt", "1");
  form.Dirs->AddFiles({f.Dir + "/single/one.txt"});
  QTreeWidgetItem *root = page.DirTreeView->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), f.Dir + "/single");
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_FALSE(page.rbIncludeDirs->isVisible());
  const TTagList before = form.Task().DirList[size_t(form.Dirs->SelectedRow())].SubDirList;
  page.ToggleDirNode(root, true);
  EXPECT_EQ(form.Task().DirList[size_t(form.Dirs->SelectedRow())].SubDirList, before);
}

TEST(FilesPage, EachControlWritesItsField) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TFilesPage &page = *form.Dirs->tsFiles;
  form.ShowSelectionPage(spFiles);
  const TExtensionList &entry = form.Task().DirList[0];

  // Attributes: "Only" and "Not" exclude each other.
  const struct {
    QCheckBox *Only, *Not;
    const TAttrMode *Mode;
  } attrs[] = {{page.cbArcInclude, page.cbArcExclude, &entry.Attributes.Archive},
               {page.cbRoInclude, page.cbRoExclude, &entry.Attributes.ReadOnly},
               {page.cbHidInclude, page.cbHidExclude, &entry.Attributes.Hidden},
               {page.cbSysInclude, page.cbSysExclude, &entry.Attributes.System}};
  for (const auto &a : attrs) {
    SCOPED_TRACE(a.Only->objectName().toStdString());
    a.Only->click();
    EXPECT_EQ(*a.Mode, amInclude);
    a.Not->click();
    EXPECT_EQ(*a.Mode, amExclude);
    EXPECT_FALSE(a.Only->isChecked());
    a.Not->click();
    EXPECT_EQ(*a.Mode, amIgnore);
  }
  page.cbHidExclude->click();
  page.cbRoExclude->click();
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().endsWith(QStringLiteral(" [all [-r-h]]")))
      << form.Dirs->SelectedDirBox->item(0)->text().toStdString();

  // Size: the value read when the mode is chosen.
  page.edMax->setText(QStringLiteral("2 KiB"));
  page.rbSzSmaller->click();
  EXPECT_EQ(entry.SizeLimits.Mode, szSmaller);
  EXPECT_EQ(entry.SizeLimits.MaxSize, 2048);
  EXPECT_EQ(entry.ICount, 8);  // big.jpg (3000 bytes) is left out
  page.edMin->setText(QStringLiteral("1k"));
  page.rbSzLarger->click();
  EXPECT_EQ(entry.SizeLimits.MinSize, 1000);
  EXPECT_TRUE(page.edMin->isVisible());
  EXPECT_FALSE(page.edMax->isVisible());
  // An unreadable maximum: the error, the mode all the same, the old value.
  page.edMax->setText(QStringLiteral("lots"));
  QString error;
  CloseNext(&error);
  page.rbSzBetween->click();
  EXPECT_EQ(error, QStringLiteral("Invalid size value!"));
  EXPECT_EQ(entry.SizeLimits.Mode, szBetween);
  EXPECT_EQ(entry.SizeLimits.MaxSize, 2048);
  EXPECT_TRUE(page.lbAnd->isVisible());
  page.edMax->setText(QStringLiteral("5000"));
  EXPECT_EQ(page.CheckSizeValues(3), 0);
  EXPECT_EQ(entry.SizeLimits.MaxSize, 5000);

  // Time slot: "Not older than" takes the days shown; later changes wait
  // for "Apply settings".
  page.reDays->setValue(7);
  page.cbTimeSlot->setCurrentIndex(tmLastDays);
  emit page.cbTimeSlot->activated(tmLastDays);
  EXPECT_EQ(entry.TmPeriod.Mode, tmLastDays);
  EXPECT_EQ(entry.TmPeriod.Days, 7);
  EXPECT_TRUE(page.reDays->isVisible());
  EXPECT_TRUE(page.rgTimeSelect->isVisible());
  page.reDays->setValue(9);
  EXPECT_EQ(entry.TmPeriod.Days, 7);
  page.bbApplyTimeslot->Click();
  EXPECT_EQ(entry.TmPeriod.Days, 9);
  page.rbCreated->click();
  EXPECT_EQ(entry.TmPeriod.TmRef, trCreate);
  EXPECT_TRUE(
      GetFilterDescription(entry, true).contains(QStringLiteral("not older than 9 days[C]")));
  // A period: the pickers keep their order.
  page.cbTimeSlot->setCurrentIndex(tmSpan);
  emit page.cbTimeSlot->activated(tmSpan);
  page.ToDate->setDate(QDate(2024, 3, 1));
  page.FromDate->setDate(QDate(2024, 4, 1));
  EXPECT_EQ(page.ToDate->date(), QDate(2024, 4, 1));
  page.FromDate->setDate(QDate(2024, 2, 1));
  page.bbApplyTimeslot->Click();
  EXPECT_EQ(entry.TmPeriod.Dat1, QDate(2024, 2, 1));
  EXPECT_EQ(entry.TmPeriod.Dat2, QDate(2024, 4, 1));
  // "Today from" stores the time at once, to the minute.
  page.cbTimeSlot->setCurrentIndex(tmToday);
  emit page.cbTimeSlot->activated(tmToday);
  page.FromDate->setTime(QTime(14, 35, 50));
  EXPECT_EQ(entry.TmPeriod.Mode, tmToday);
  EXPECT_EQ(entry.TmPeriod.DayTime, QTime(14, 35));

  // The name filter through its dialog.
  SetFilterNext(QStringLiteral("*.txt|*.doc"));
  page.FilterBtn->click();
  EXPECT_EQ(entry.FFilter.Mode(), fmInclude);
  EXPECT_EQ(entry.FFilter.Filter(), QStringLiteral("*.txt|*.doc"));
  EXPECT_EQ(page.paFilterMask->text(), QStringLiteral("only *.txt|*.doc"));
  EXPECT_FALSE(page.CopyBtn->isEnabled());  // the first row copies nothing

  // Everything is in the task file.
  ASSERT_TRUE(form.SaveTask());
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, f.TaskFile, true, iaNone));
  const TExtensionList &b = back.DirList[0];
  EXPECT_EQ(b.Attributes, entry.Attributes);
  EXPECT_EQ(b.SizeLimits, entry.SizeLimits);
  EXPECT_EQ(b.TmPeriod.Mode, tmToday);
  EXPECT_EQ(b.TmPeriod.DayTime, QTime(14, 35));
  EXPECT_EQ(b.TmPeriod.TmRef, trCreate);
  EXPECT_EQ(b.FFilter.Filter(), QStringLiteral("*.txt|*.doc"));

  // A second entry copies the name filter, or the time slot, of the first.
  TestEnv::writeFile(f.Dir + "/Other/x.txt", "x");
  ASSERT_EQ(form.Dirs->AddDirectory(f.Dir + "/Other", false), 1);
  form.ShowSelectionPage(spFiles);
  page.ShowFilesPage();
  ASSERT_TRUE(page.CopyBtn->isEnabled());
  page.CopyBtn->Click();
  const TExtensionList &second = form.Task().DirList[1];
  EXPECT_EQ(second.FFilter.Filter(), QStringLiteral("*.txt|*.doc"));
  EXPECT_EQ(second.TmPeriod.Mode, tmAll);
  page.CopyTimeBtn->Click();
  EXPECT_EQ(second.TmPeriod, form.Task().DirList[0].TmPeriod);
  EXPECT_EQ(second.Attributes, TAttributes());
}

TEST(TypesPage, MovingTypesKeepsIndexCountsAndRows) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TTypesPage &page = *form.Dirs->tsTypes;
  form.ShowSelectionPage(spTypes);
  const TExtensionList &entry = form.Task().DirList[0];
  const auto types = [](QTreeWidget *View) {
    QStringList out;
    for (int i = 0; i < View->topLevelItemCount(); ++i) out << View->topLevelItem(i)->text(0);
    return out;
  };
  // "All except" with nothing excluded: every type found is backed up.
  EXPECT_EQ(types(page.lvInclude), QStringList({"<none>", "DOC", "JPG", "TMP", "TXT"}));
  EXPECT_EQ(entry.ICount, 9);
  EXPECT_EQ(page.lvInclude->currentItem()->text(0), QStringLiteral("<none>"));

  // Rows 1, 2 and 4 (DOC, JPG, TXT) leave; the row now at position 4 of
  // the view, or the last, is selected, and in the other list the type
  // moved last.
  // The type that moves last is the one found first (the lowest index).
  QString first;
  qint32 lowest = 1000;
  for (const QString &t : {QStringLiteral("DOC"), QStringLiteral("JPG"), QStringLiteral("TXT")}) {
    const qint32 index = entry.Include[entry.Include.IndexOf(t)].Data.Index;
    if (index < lowest) {
      lowest = index;
      first = t;
    }
  }
  page.lvInclude->clearSelection();
  for (int row : {1, 2, 4}) page.lvInclude->topLevelItem(row)->setSelected(true);
  page.AusBtn->Click();
  EXPECT_EQ(types(page.lvInclude), QStringList({"<none>", "TMP"}));
  EXPECT_EQ(types(page.lvExclude), QStringList({"DOC", "JPG", "TXT"}));
  EXPECT_EQ(page.lvInclude->currentItem()->text(0), QStringLiteral("TMP"));
  EXPECT_EQ(page.lvExclude->currentItem()->text(0), first);
  EXPECT_EQ(entry.ICount, 3);  // f, x.tmp, y.tmp
  EXPECT_EQ(entry.ECount, 6);
  EXPECT_EQ(entry.ECount + entry.ICount, 9);
  EXPECT_EQ(form.IncludeItem, -5);
  for (qsizetype r = 0; r < entry.Exclude.Count(); ++r) EXPECT_EQ(entry.Exclude[r].Data.Index, r);
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().endsWith(QStringLiteral(" [E]")));

  // Sorting: the size column starts with the largest; again, the other way.
  page.lvColumnClick(page.lvExclude, 2);
  EXPECT_EQ(types(page.lvExclude).first(), QStringLiteral("JPG"));
  page.lvColumnClick(page.lvExclude, 2);
  EXPECT_EQ(types(page.lvExclude).last(), QStringLiteral("JPG"));
  EXPECT_EQ(page.lvExclude->property("SortState").toInt(), 2);

  // Only these types: the mode, no recount.
  page.IncludeRB->click();
  EXPECT_EQ(entry.InclMode, buInclude);
  EXPECT_TRUE(form.Dirs->SelectedDirBox->item(0)->text().endsWith(QStringLiteral(" [I]")));
  EXPECT_EQ(entry.ICount, 3);

  // All back.
  page.AlleAnBtn->Click();
  EXPECT_TRUE(entry.Exclude.IsEmpty());
  EXPECT_EQ(entry.Include.Count(), 5);
  EXPECT_EQ(entry.ICount, 9);
  EXPECT_EQ(entry.ECount, 0);

  // A type filter decides instead of the lists.
  SetFilterNext(QStringLiteral("txt|doc"));
  page.ExtFilterBtn->Click();
  EXPECT_EQ(entry.EFilter.Mode(), fmInclude);
  EXPECT_EQ(types(page.lvInclude), QStringList({"DOC", "TXT"}));
  EXPECT_FALSE(page.AnBtn->isEnabled());
  EXPECT_FALSE(page.IncludeRB->isEnabled());
  EXPECT_TRUE(page.IncludeRB->isChecked());
  EXPECT_EQ(entry.ICount, 4);
}

// The size column draws its gauge and, right of it, the size once: the
// style's own drawing of the cell leaves the text out.
TEST(TypesPage, SizeColumnDrawsItsTextOnce) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TTypesPage &page = *form.Dirs->tsTypes;
  form.ShowSelectionPage(spTypes);
  QTreeWidget *view = page.lvInclude;
  view->resize(600, 300);
  QTreeWidgetItem *item = view->topLevelItem(1);
  ASSERT_NE(item, nullptr);
  const QString size = item->text(2);
  ASSERT_FALSE(size.isEmpty());
  const QRect row = view->visualItemRect(item);
  const QRect cell(view->header()->sectionViewportPosition(2), row.top(),
                   view->header()->sectionSize(2), row.height());
  ASSERT_GT(cell.width(), 40);
  const QImage with = view->viewport()->grab(cell).toImage();
  item->setText(2, QString());
  const QImage without = view->viewport()->grab(cell).toImage();
  item->setText(2, size);
  ASSERT_EQ(with.size(), without.size());
  // Left of the text (the gauge and its margin) nothing depends on the text.
  int differing = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < 17 && x < with.width(); ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  // The text itself is drawn.
  EXPECT_NE(with, without);
}

TEST(TypesPage, SizeGauges) {
  EXPECT_FALSE(TypeSizeGauge(1024).Red);
  EXPECT_EQ(TypeSizeGauge(1024).BarTop, TypeSizeGauge(1024).BarBottom);  // no bar
  EXPECT_FALSE(TypeSizeGauge(1048576).Red);
  EXPECT_TRUE(TypeSizeGauge(1048577).Red);
  // 30720 / 20480 = 1.5 rounds to 2 (halves to even), 10240 * 5 / 20480 = 2.5 to 2.
  EXPECT_EQ(TypeSizeGauge(30720).BarTop, 11);
  EXPECT_EQ(TypeSizeGauge(51200).BarTop, 11);
  EXPECT_EQ(TypeSizeGauge(1048576).BarTop, 3);  // 5 + 5, at most 10
  EXPECT_EQ(TypeSizeGauge(5242880).BarBottom, 11);
  EXPECT_EQ(TypeSizeGauge(qint64(1) << 40).BarBottom, 3);
}

TEST(TypeListTools, ListsAreMadeAppliedSavedAndLoaded) {
  TreeFixture f;
  TBackupForm form;
  f.Open(form);
  TToolsPanel &tools = *form.Tools;
  TTypesPage &types = *form.Dirs->tsTypes;
  form.ShowSelectionPage(spTypes);
  types.lvInclude->clearSelection();
  for (int row : {1, 4}) types.lvInclude->topLevelItem(row)->setSelected(true);
  types.AusBtn->Click();  // DOC and TXT excluded

  // "New": a list made from the entry.
  DialogDriver::OnNext<TextEntryDialog>([](TextEntryDialog *d) {
    d->TextField1->setText(QStringLiteral("No docs"));
    Click(d, "OKBtn");
  });
  tools.NeuFilterBtn->Click();
  ASSERT_EQ(form.FilterLists.size(), 1);
  EXPECT_EQ(tools.FilterListe->currentText(), QStringLiteral("No docs"));
  EXPECT_EQ(form.FilterLists[0].List.InclMode, buExclude);
  const auto sorted = [](QStringList l) {
    l.sort();
    return l;
  };
  EXPECT_EQ(sorted(form.FilterLists[0].List.Exclude.Types()), QStringList({"DOC", "TXT"}));
  EXPECT_EQ(tools.TypenListe->count(), 2);
  EXPECT_EQ(tools.FilterTyp->text(), QStringLiteral("all except these file types"));

  // Saved as a file, changed, loaded back over it.
  const QString file = f.Dir + "/nodocs.but";
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Save type list to file"));
    d->selectFile(file);
    static_cast<QDialog *>(d)->accept();
  });
  tools.SaveFilterBtn->Click();
  ASSERT_TRUE(QFile::exists(file));
  form.FilterLists[0].List.Exclude.SetCommaText(QStringLiteral("ZIP"));
  QString question;
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    AnswerNext(QStringLiteral("&Yes"), &question);
    d->selectFile(file);
    static_cast<QDialog *>(d)->accept();
  });
  tools.LoadFilterBtn->Click();
  EXPECT_EQ(question, QStringLiteral("Overwrite existing type list?"));
  EXPECT_EQ(sorted(form.FilterLists[0].List.Exclude.Types()), QStringList({"DOC", "TXT"}));

  // A file of another name: a new list.
  TPresetTypeList pics{QStringLiteral("Pictures"), TExtensionList()};
  pics.List.InclMode = buInclude;
  pics.List.Include.SetCommaText(QStringLiteral("JPG"));
  ASSERT_TRUE(WriteTypeListFile(f.Dir + "/pics.but", pics));
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *d) {
    d->selectFile(f.Dir + "/pics.but");
    static_cast<QDialog *>(d)->accept();
  });
  tools.LoadFilterBtn->Click();
  ASSERT_EQ(form.FilterLists.size(), 2);
  EXPECT_EQ(tools.FilterListe->currentText(), QStringLiteral("Pictures"));
  EXPECT_EQ(tools.FilterTyp->text(), QStringLiteral("only these file types"));

  // "Apply" makes the entry's types those of the list.
  tools.UseFilterBtn->Click();
  const TExtensionList &entry = form.Task().DirList[0];
  EXPECT_EQ(entry.InclMode, buInclude);
  EXPECT_EQ(entry.Include.Types(), QStringList({"JPG"}));
  EXPECT_EQ(entry.ICount, 2);
  EXPECT_EQ(form.Task().EditStatus, esChanged);

  // "Remove" after the question; the list at the same place is chosen.
  tools.FilterListe->setCurrentIndex(0);
  AnswerNext(QStringLiteral("&Yes"), &question);
  tools.DelFilterBtn->Click();
  EXPECT_EQ(question, QStringLiteral("Delete file type list:\n\"No docs\"?"));
  ASSERT_EQ(form.FilterLists.size(), 1);
  EXPECT_EQ(tools.FilterListe->currentText(), QStringLiteral("Pictures"));

  // The lists live in the program settings.
  const QString settings = f.Dir + "/Corvane.ini";
  ASSERT_TRUE(form.SaveToIni(settings));
  TBackupForm again;
  const TMemIniFile ini(settings);
  again.LoadFromIni(ini);
  ASSERT_EQ(again.FilterLists.size(), 1);
  EXPECT_EQ(again.FilterLists[0].Name, QStringLiteral("Pictures"));
}
