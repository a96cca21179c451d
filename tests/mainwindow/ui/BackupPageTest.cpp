// The page "Data backups" offscreen: the list with comment lines (sort,
// Up/Down), the task information, the batch starts (the dialog's answer
// turned into one child in sequence, or a parallel batch), the log settings
// dialog's bits and the start dialog's results.

#include "BackupPage.h"
#include "BackupTaskList.h"
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "IniFileUtils.h"
#include "LogDialog.h"
#include "MemoDlg.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "StartDialog.h"
#include "StyleUtils.h"
#include "TestEnv.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace DialogDriver;

namespace {

// Each page test builds this fixture, which writes four task files and a settings file into a
// temporary folder and opens a real main window on them. The tests then call the page's click
// handlers and compare the list, the labels and the files on disk. Starts go to a recording
// starter, so no process runs and the command lines can be read from children. A modal dialog
// holds up the call that opens it, so its handler is set with OnNext beforehand. The dialog tests
// further down do without the fixture and work on a dialog of their own.
struct PageFixture {
  PageFixture() {
    dir = TestEnv::makeTempDir("backuppage");
    tasks = dir + "/tasks/";
    // Each file carries what one of the tests looks for: b a backup time, a a failed result, d a
    // note of two lines. c has only its destination.
    TestEnv::writeFile(tasks + "b.buj",
                       "[Global]\nDestination=/tmp\nLastBackup=2026-12-01 10:00\n");
    TestEnv::writeFile(tasks + "a.buj", "[Global]\nDestination=/tmp\nLastResult=5\n");
    TestEnv::writeFile(tasks + "d.buj", "[Global]\nDestination=/tmp\nNote=one,two\n");
    TestEnv::writeFile(tasks + "c.buj", "[Global]\nDestination=/tmp\n");
    ini = dir + "/Corvane.ini";
    // The entries are deliberately unsorted. The leading "&" marks Task2 as a comment line and is
    // not part of its text: the list shows "==> weekly".
    TestEnv::writeFile(ini, ("[Config]\nJobDir=" + tasks +
                             "\n[MyBackup]\nCount=5\nTask0=b.buj\nTask1=a.buj\nTask2=&==> weekly\n"
                             "Task3=d.buj\nTask4=c.buj\n")
                                .toUtf8());
    frame = WindowTestFrame(dir, ini);
    window = std::make_unique<MainWindow>(frame);
    end = std::make_unique<TProgramEnd>(frame, *window, TStartRuns());
    window->Attach(end.get(), nullptr, TStartRuns());
    window->InitWindow();
    page = qobject_cast<BackupPage *>(window->Page(piBackup));
    // Returning true reports a successful start to the page, while the call is only noted as one
    // list: the program first, then its arguments.
    page->SetStarter(std::make_unique<TBackupStarter>(
        "/opt/Corvane", [this](const QString &Program, const QStringList &Args, QString *) {
          children << (QStringList{Program} + Args);
          return true;
        }));
    window->ShowMainWindow(0, QString());
  }
  ~PageFixture() {
    // The window goes first because it holds the bare pointer to end from Attach. Left to the
    // declaration order, end would be destroyed before it.
    window.reset();
    end.reset();
  }
  QStringList Entries() const {
    QStringList r;
    for (int i = 0; i < page->lbMyBackups->count(); ++i) r << page->lbMyBackups->item(i)->text();
    return r;
  }
  // Rows must not be empty, as its first row becomes the current one. The current row decides
  // which task's information is shown, the selection which entries a move or start works on.
  void Select(const QList<int> &Rows) {
    page->lbMyBackups->clearSelection();
    page->lbMyBackups->setCurrentRow(Rows.first());
    for (int r : Rows) page->lbMyBackups->item(r)->setSelected(true);
  }
  QString dir, tasks, ini;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  BackupPage *page = nullptr;
  QList<QStringList> children;
};

// The comment line splits the list into runs that are sorted separately: b, a becomes a, b and d,
// c becomes c, d, while the comment stays at index 2.
TEST(BackupPage, ListWithCommentsSortsByRunsAndMovesWithinLimits) {
  PageFixture f;
  EXPECT_EQ(f.Entries(), QStringList({"b.buj", "a.buj", "==> weekly", "d.buj", "c.buj"}));
  EXPECT_EQ(f.page->laBackupName->text(), "b");
  EXPECT_EQ(f.page->laLastBuTime->text(), "Last backed up: 2026-12-01 10:00");

  OnNext<TShowMsgDialog>([](TShowMsgDialog *Box) { Answer(Box, "&Yes"); });
  f.page->SortClick();
  EXPECT_EQ(f.Entries(), QStringList({"a.buj", "b.buj", "==> weekly", "c.buj", "d.buj"}));
  EXPECT_EQ(f.frame.Settings.MyBackup.at(2), (TTaskListItem{"==> weekly", true}));

  // The last two entries do not move down; the first one does not move up.
  f.Select({3, 4});
  f.page->MoveClick(1);
  EXPECT_EQ(f.Entries(), QStringList({"a.buj", "b.buj", "==> weekly", "c.buj", "d.buj"}));
  f.Select({0});
  f.page->MoveClick(-1);
  EXPECT_EQ(f.Entries().first(), "a.buj");
  // Unlike sorting, moving crosses a comment line: b.buj goes from row 1 to row 2 and "==> weekly"
  // takes row 1.
  f.Select({1});
  f.page->MoveClick(1);
  EXPECT_EQ(f.Entries(), QStringList({"a.buj", "==> weekly", "b.buj", "c.buj", "d.buj"}));
  // The selection follows the moved entry, so a further move would act on the same task.
  EXPECT_EQ(f.page->SelectedRows(), QList<int>({2}));

  // A failed last run and a comment line.
  f.Select({0});
  EXPECT_EQ(f.page->laLastBuTime->text(), "Last backed up: Failed");
  f.Select({1});
  // A comment line has no task behind it, so there is nothing to start.
  EXPECT_TRUE(f.page->CurrentTask.isEmpty());
  EXPECT_FALSE(f.page->bbBuStart->isEnabled());
  // Row 4 is d.buj since the sort. The comma in its stored note stands for a line break.
  f.Select({4});
  EXPECT_EQ(f.page->meBackupDesc->toPlainText(), "one\ntwo");
}

// The contrast ratio of two colours (WCAG 2).
double Contrast(const QColor &A, const QColor &B) {
  const auto luminance = [](const QColor &C) {
    const auto channel = [](double V) {
      // Turns a colour channel from 0 to 1 into linear light, as the weights below apply to linear
      // values only.
      return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(C.redF()) + 0.7152 * channel(C.greenF()) + 0.0722 * channel(C.blueF());
  };
  const double a = luminance(A), b = luminance(B);
  // The lighter colour goes on top, so the order of the arguments does not matter. The result runs
  // from 1 for equal colours to 21 for black on white (1.05 / 0.05).
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// "Last backed up" stays readable in the light and the dark look, after a
// good and after a failed run.
TEST(BackupPage, LastBackupIsReadableInBothLooks) {
  PageFixture f;
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ASSERT_TRUE(SelectDarkStyle(dark));
    // Row 0 is b.buj with a backup time, row 1 is a.buj with a failed run.
    for (int row : {0, 1}) {
      f.Select({row});
      QLabel *label = f.page->laLastBuTime;
      // A style may set a widget's colours only when it polishes it, so this comes before the
      // palette is read.
      label->ensurePolished();
      const QColor text = label->palette().color(QPalette::WindowText);
      QCoreApplication::processEvents();
      const QColor back = QApplication::palette().color(QPalette::Window);
      // 4.5 is the least contrast WCAG asks for normal text at level AA.
      EXPECT_GE(Contrast(text, back), 4.5)
          << label->text().toStdString() << " " << text.name().toStdString() << " on "
          << back.name().toStdString();
    }
  }
  // The style belongs to the whole application, so the light one is put back for the tests that
  // follow.
  SelectDarkStyle(false);
}

TEST(BackupPage, DescriptionEditedByDoubleClickGoesIntoTheTaskFile) {
  PageFixture f;
  f.Select({3});
  f.page->ListClick();
  ASSERT_EQ(f.page->laBackupName->text(), "d");
  OnNext<TMemoDialog>([](TMemoDialog *d) {
    EXPECT_EQ(d->Memo->toPlainText(), "one\ntwo");
    d->Memo->setPlainText("first\nsecond, too");
    Click(d, "OKBtn");
  });
  // A text edit receives its mouse events through its viewport, so the double click has to go
  // there.
  QWidget *view = f.page->meBackupDesc->viewport();
  QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
  EXPECT_EQ(f.page->meBackupDesc->toPlainText(), "first\nsecond, too");
  // Double quotes are stored as "#".
  EXPECT_EQ(ReadIniString(f.tasks + "d.buj", "Global", "Note", {}), "first,#second, too#");
  // Read back the same.
  f.Select({4});
  f.page->ListClick();
  f.Select({3});
  f.page->ListClick();
  EXPECT_EQ(f.page->meBackupDesc->toPlainText(), "first\nsecond, too");
}

TEST(BackupPage, SearchIsOfferedWhenTheEntriesDoNotFit) {
  PageFixture f;
  f.page->SelectCurrentTask();
  EXPECT_FALSE(f.page->pnFind->isVisible());
  // The five entries of the fixture fit into the list; 60 more do not.
  for (int i = 0; i < 60; ++i) {
    const QString file = f.tasks + QString("many%1.buj").arg(i);
    TestEnv::writeFile(file, "[Global]\nDestination=/tmp\n");
    f.page->AddBackupTask(file);
  }
  f.page->SelectCurrentTask();
  EXPECT_TRUE(f.page->pnFind->isVisible());
}

TEST(BackupPage, InSequenceStartsOneChildWithTheTasks) {
  PageFixture f;
  // Of the four selected rows only two can run: row 2 is the comment line and the file of row 3 is
  // gone. The child therefore gets b.buj and c.buj, in list order.
  QFile::remove(f.tasks + "d.buj");
  f.Select({0, 2, 3, 4});
  OnNext<TSelectDialog>([](TSelectDialog *d) {
    EXPECT_TRUE(d->findChildren<QLabel *>().size() > 0);
    d->cbOption->setChecked(true);
    Click(d, "AnswerBtn0");
  });
  f.page->StartClick();
  ASSERT_EQ(f.children.size(), 1);
  EXPECT_EQ(f.children.first(),
            QStringList({"/opt/Corvane", "-force", "-noaction", "-prompt:delay", "-ini:" + f.ini,
                         "-hide", f.tasks + "b.buj", f.tasks + "c.buj"}));
  // Cancel starts nothing.
  OnNext<TSelectDialog>([](TSelectDialog *d) { Key(d, Qt::Key_Escape); });
  f.page->StartClick();
  // The recorded starts are not cleared in between, so the count of 1 is still the child from
  // before.
  EXPECT_EQ(f.children.size(), 1);
}

TEST(LogDialog, ReturnsOnlyItsBits) {
  TLogDialog dialog;
  qint32 mode = 0;
  QString name;
  dialog.Prepare(lkBackup, true);
  // 0x400 is not a bit this dialog edits, so it is missing from the values read back, while 2, 4
  // and 0x80 return.
  dialog.SetValues(2 + 4 + 0x80 + 0x400, QString());
  // The dialog is not open here, so isVisible would be false in any case. isVisibleTo tells
  // whether the box would show if the dialog did.
  EXPECT_TRUE(dialog.cbWarning->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.cbWarning->text(), "Show skipped files in log");
  dialog.Values(mode, name);
  EXPECT_EQ(mode, 2 + 4 + 0x80);
  EXPECT_EQ(name, "");
  // The FTP kind hides the box, which keeps its check.
  dialog.Prepare(lkFtpBackup, true);
  dialog.SetValues(2 + 4 + 0x80, QString());
  EXPECT_FALSE(dialog.cbWarning->isVisibleTo(&dialog));
  dialog.Values(mode, name);
  EXPECT_EQ(mode, 2 + 4 + 0x80);
  // Verbose drops the warnings bit; an own log keeps the delete bit.
  dialog.Prepare(lkBackup, true);
  // The bit dropped here is 4, so 3 + 4 + 0x100 comes back as 3 + 0x100. The name gets the
  // extension it lacks.
  dialog.SetValues(3 + 4 + 0x100, "%dest%/run");
  EXPECT_FALSE(dialog.laLogDir->isVisibleTo(&dialog));
  dialog.Values(mode, name);
  EXPECT_EQ(mode, 3 + 0x100);
  EXPECT_EQ(name, "%dest%/run.log");
  // The default log clears the delete bit.
  dialog.rbDefLog->click();
  dialog.Values(mode, name);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(name, "");
  // A log below the log folder is stored relative to it, with the extension added.
  EXPECT_EQ(StoredLogName("/var/log/cv/sub/x", "/var/log/cv/"), "sub/x.log");
  // A cleared name of an own log stays the task's own log, with or without
  // the delete bit: an empty name would be the log that every task shares.
  for (const TLogKind kind : {lkBackup, lkRestore, lkCleanup}) {
    // A name of blanks counts as empty. The default name then put in starts with "R-" for a
    // restore and "C-" for a cleanup, which keeps the logs of one task's different kinds of run
    // apart.
    for (const char *typed : {"", "  "}) {
      dialog.Prepare(kind, true);
      dialog.SetValues(2 + 0x100, "own");
      dialog.edLogname->setText(QString::fromLatin1(typed));
      dialog.Values(mode, name);
      EXPECT_EQ(mode, 2 + 0x100);
      const QString prefix = kind == lkRestore ? "R-" : kind == lkCleanup ? "C-" : "";
      EXPECT_EQ(name, prefix + "%taskname%.log");
    }
  }

  // OK through the window; Cancel leaves the values.
  mode = 1;
  name.clear();
  OnNext<TLogDialog>([](TLogDialog *d) {
    d->rbMode[2]->click();
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(dialog.Execute(QPoint(-1, -1), lkVerify, false, mode, name));
  EXPECT_EQ(mode, 2);
  OnNext<TLogDialog>([](TLogDialog *d) {
    // Choosing another mode before Escape shows that the choice is discarded: mode stays 2 and
    // does not become 0.
    d->rbMode[0]->click();
    Key(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog.Execute(QPoint(-1, -1), lkVerify, false, mode, name));
  EXPECT_EQ(mode, 2);
}

TEST(StartDialog, ReturnsTheStartChoices) {
  const QString dir = TestEnv::makeTempDir("startdlg");
  const QString task = dir + "/daily.buj";
  TestEnv::writeFile(task, "[Global]\nDestination=/tmp\nNote=a,b,c\nLastBackup=2026-12-02\n");
  // Execute tells its caller by the result code which button ended the dialog, so each button
  // needs a code of its own.
  const struct {
    const char *Button;
    int Result;
  } cases[] = {{"StartBtn", mrOk}, {"EditBtn", mrYes}, {"CancelBtn", mrCancel}, {"PanelBtn", mrNo}};
  for (const auto &c : cases) {
    TStartDialog dialog;
    OnNext<TStartDialog>([&c](TStartDialog *d) {
      EXPECT_EQ(d->memNote->toPlainText(), "a\nb\nc");
      EXPECT_EQ(d->laLastBuTime->text(), "Last backed up: 2026-12-02");
      Click(d, c.Button);
    });
    EXPECT_EQ(dialog.Execute("Corvane", task), c.Result) << c.Button;
  }
  TStartDialog dialog;
  OnNext<TStartDialog>([](TStartDialog *d) { Key(d, Qt::Key_Escape); });
  EXPECT_EQ(dialog.Execute("Corvane", task), mrCancel);
  TStartDialog missing;
  QString text;
  OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = MessageText(Box);
    CloseBox(Box);
  });
  // A missing task file is reported in a box that names it, and the result is the same as for
  // Cancel, so the caller starts nothing.
  EXPECT_EQ(missing.Execute("Corvane", dir + "/none.buj"), mrCancel);
  EXPECT_TRUE(text.contains("none.buj")) << text.toStdString();
}

TEST(StartDialog, ShowsTheWindowsSlotAndScheduledTask) {
  const QString dir = TestEnv::makeTempDir("startdlg");
  const QString task = dir + "/daily.buj";
  TestEnv::writeFile(task, "[Global]\nDestination=/tmp\n");
  const struct {
    bool slot, active;
    // The index of the scheduled task, with -1 for none. The first case uses 0 because that is a
    // valid index and must still show the icon.
    int sched;
  } cases[] = {{true, true, 0}, {true, false, -1}, {false, false, 3}};
  for (const auto &c : cases) {
    TStartDialog dialog;
    // A settings file that names no slot: the window's answers count.
    dialog.IniName = dir + "/none.ini";
    // The answer depends on the file name, so the icon appears only if the dialog asks about its
    // own task.
    dialog.SchedIndex = [&c](const QString &Name) {
      return Name.endsWith("daily.buj") ? c.sched : -1;
    };
    // The return value says whether the task has a slot at all, Active whether that slot is
    // switched on. The second case has a slot that is off: its icon shows, but AutoSlotActive is
    // false.
    dialog.AutoSlot = [&c](const QString &, bool &Active, QString &Schedule) {
      Active = c.active;
      Schedule = "Today at 20:00";
      return c.slot;
    };
    // Prepare fills the dialog without opening it, so no handler is needed here.
    ASSERT_TRUE(dialog.Prepare("Corvane", task));
    EXPECT_EQ(dialog.imgAuto->isVisibleTo(&dialog), c.slot);
    EXPECT_EQ(dialog.AutoSlotActive(), c.slot && c.active);
    EXPECT_TRUE(dialog.imgAuto->isEnabled());
    if (c.slot) {
      EXPECT_EQ(dialog.imgAuto->toolTip(), "Time schedule for backup: Today at 20:00");
    }
    EXPECT_EQ(dialog.imgSched->isVisibleTo(&dialog), c.sched >= 0);
  }
}

}  // namespace
