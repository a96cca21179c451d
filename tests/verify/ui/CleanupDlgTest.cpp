/*
 * Drives the clean-up dialog through its own widgets and checks the outcome in Task(),
 * EditStatus(), the visible controls and the files it saves. The dialog reaches its questions and
 * sub-dialogs through replaceable callbacks, which Fixture fills with canned answers so that a
 * test need not wait for a user. A test that needs another answer assigns the callback before the
 * click that triggers it. State enters through SetTask, SetSubject, LoadTaskFile, Init or
 * PrepareNew, and most tables build a new dialog for each case so that nothing carries over.
 */
#include "CleanupDlg.h"

#include "DialogTypes.h"
#include "FileAgeBox.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "VerifyEntry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

// The callbacks set in the constructor capture this, so a Fixture has to stay where it was built.
// Questions and Errors collect what the dialog would have shown, and Answer is returned for each
// question.
struct Fixture {
  TCleanUpDialog Dlg;
  QStringList Questions, Errors;
  int Answer = mrNo;
  QString SaveTo;

  Fixture() {
    Dlg.Ask = [this](const QString &Text) {
      Questions << Text;
      return Answer;
    };
    Dlg.ShowError = [this](const QString &Text) { Errors << Text; };
    Dlg.ChooseSaveFile = [this](const QString &) { return SaveTo; };
    // False means that the sub-dialog was cancelled; tests that want an accepted one replace these
    // two.
    Dlg.EditFtp = [](TFtpParams &) { return false; };
    Dlg.EditTypes = [](QString &) { return false; };
  }
};

}  // namespace

TEST(CleanupDlg, TypeListCancelledGoesBackToAll) {
  struct Case {
    const char *name;
    bool ok;
    QString entered;
    TCleanupTypes mode;
  } cases[] = {{"cancelled", false, "bak", ctAll},
               {"empty list", true, "", ctAll},
               {"a list", true, "tmp,bak", ctOnly}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    int asked = 0;
    f.Dlg.EditTypes = [&](QString &Types) {
      ++asked;
      // Filled in even when the case is cancelled, so the dialog has to discard "bak" because of
      // the result and not because the text is empty.
      Types = c.entered;
      return c.ok;
    };
    f.Dlg.show();
    f.Dlg.cbIncludeTypes->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Dlg.Task().TypeMode, c.mode);
    EXPECT_EQ(f.Dlg.rbAllTypes->isChecked(), c.mode == ctAll);
    EXPECT_EQ(f.Dlg.TypenEdit->isEnabled(), c.mode != ctAll);
    EXPECT_EQ(f.Dlg.btTypes->isEnabled(), c.mode != ctAll);
    EXPECT_EQ(f.Dlg.Task().TypeList, c.mode == ctAll ? "" : c.entered);
    // With a list, another type mode asks nothing.
    f.Dlg.cbExcludeTypes->click();
    // After a fallback to "All" there is still no list, so the second click has to ask again and
    // the count is 2.
    EXPECT_EQ(asked, c.mode == ctAll ? 2 : 1);
    f.Dlg.hide();
  }
}

TEST(CleanupDlg, SubjectDecidesTheView) {
  struct Case {
    TCleanupSubject subject;
    bool ftp;
    const char *age, *filter, *start, *sec;
    bool types, secShown, options;
    int page;
  } cases[] = {
      {csFiles, false, "Age of files", "Filter for filenames", "Show and delete\nselected files",
       "Preserve security copies", true, true, true, 0},
      {csRootDirs, false, "Age of root directories", "Filter for directories",
       "Show and delete\nselected directories", "Preserve security copies", false, false, false, 0},
      {csSecCopies, false, "Age of files", "Filter for filenames",
       "Show and delete\nselected files", "Delete security copies", true, true, true, 1},
      {csFiles, true, "Age of files", "Filter for filenames", "Show and delete\nselected files",
       "Preserve security copies", true, false, true, 0},
      {csSecCopies, true, "Age of files", "Filter for filenames", "Show and delete\nselected files",
       "Delete security copies", true, true, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.subject).arg(c.ftp).toStdString());
    Fixture f;
    TCleanupTask t;
    t.CuFtp = c.ftp;
    f.Dlg.SetTask(t);
    // With false the call counts as an edit, hence esChanged at the end, even for csFiles. The
    // test of the security copies dialog passes true and still finds esSaved after a cancel.
    f.Dlg.SetSubject(c.subject, false);
    EXPECT_EQ(f.Dlg.gbAge->title(), c.age);
    EXPECT_EQ(f.Dlg.gbFilter->title(), c.filter);
    EXPECT_EQ(f.Dlg.bbtStart->text(), c.start);
    // The dialog is not shown in this test, so isVisible would be false throughout; isVisibleTo
    // tells whether the control would appear if the dialog were.
    EXPECT_EQ(f.Dlg.gbTypes->isVisibleTo(&f.Dlg), c.types);
    EXPECT_EQ(f.Dlg.cbEmptyDirs->isVisibleTo(&f.Dlg), c.types);
    EXPECT_EQ(f.Dlg.gbSec->isVisibleTo(&f.Dlg), c.secShown);
    if (c.secShown) {
      EXPECT_EQ(f.Dlg.gbSec->title(), c.sec);
    }
    EXPECT_EQ(f.Dlg.gbOptions->isVisibleTo(&f.Dlg), c.options);
    if (c.options) {
      EXPECT_EQ(f.Dlg.pcOptions->currentIndex(), c.page);
    }
    EXPECT_EQ(f.Dlg.RecycleCB->isVisibleTo(&f.Dlg), !c.ftp);
    EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  }
}

TEST(CleanupDlg, SecurityCopyAgeAndSubject) {
  QTemporaryDir dir;
  // packed holds three values: 65536 is the switch, multiples of 4096 give the unit (0 weeks, 1
  // months, 2 years) and the rest is the count. So 73730 = 65536 + 2 * 4096 + 2 is "on, 2 years",
  // and 4102 = 4096 + 6 is "off, 6 months".
  struct Case {
    qint32 packed;
    bool on;
    int count;
    QRadioButton *TCleanUpDialog::*unit;
  } cases[] = {{73730, true, 2, &TCleanUpDialog::rbSecYears},
               {5, false, 5, &TCleanUpDialog::rbSecWeeks},
               {4102, false, 6, &TCleanUpDialog::rbSecMonths}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.packed);
    const QString file = dir.filePath("sec.cuj");
    {
      TUnicodeIniFile ini(file, true, true);
      ini.WriteInteger("Cleanup", "Subject", csSecCopies);
      ini.WriteInteger("Cleanup", "Mode", caOlderMonths);
      ini.WriteInteger("Cleanup", "TimeCount", 2);
      ini.WriteInteger("Cleanup", "SecOptions", c.packed);
      ini.UpdateFile();
    }
    Fixture f;
    ASSERT_TRUE(f.Dlg.LoadTaskFile(file));
    EXPECT_EQ(f.Dlg.cxSecOptions->isChecked(), c.on);
    EXPECT_EQ(f.Dlg.reSecCount->value(), c.count);
    EXPECT_TRUE((f.Dlg.*c.unit)->isChecked());
    // Copies by their own age: every copy is a candidate, the age group goes.
    EXPECT_EQ(f.Dlg.gbAge->isVisibleTo(&f.Dlg), !c.on);
    // The file says caOlderMonths in each case; with the switch on, the general age rule has to
    // give way to caAll.
    EXPECT_EQ(f.Dlg.Task().AgeMode, c.on ? caAll : caOlderMonths);

    // Deleting files clears "Delete security copies older than".
    f.Dlg.rbFiles->click();
    EXPECT_FALSE(f.Dlg.cxSecOptions->isChecked());
    EXPECT_TRUE(f.Dlg.gbAge->isVisibleTo(&f.Dlg));
    f.Dlg.SaveTaskFile(file);
    const TMemIniFile back(file);
    // The mask drops only the switch: 73730 is saved as 8194, still 2 years, so the unit and count
    // are there when the option is turned on again.
    EXPECT_EQ(back.ReadInteger("Cleanup", "SecOptions", -1), c.packed & 0xFFFF);
  }
}

TEST(CleanupDlg, AgeUnitAndEmptyDirectories) {
  Fixture f;
  f.Dlg.rbAgeOlder->click();
  for (int unit = 0; unit < 4; ++unit) {
    f.Dlg.cbTimeUnits->setCurrentIndex(unit);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test has
    // to send it itself.
    emit f.Dlg.cbTimeUnits->activated(unit);
    // The order of the entries in the box is tied to the values of the age modes: index 0 gives
    // mode 1, index 3 gives mode 4. Reordering either one breaks this.
    EXPECT_EQ(f.Dlg.Task().AgeMode, unit + 1);
  }
  f.Dlg.rbAgeBefore->click();
  EXPECT_EQ(f.Dlg.Task().AgeMode, caBefore);
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 2);

  f.Dlg.cbEmptyDirs->click();
  EXPECT_TRUE(f.Dlg.cbEmptyRoot->isChecked());
  EXPECT_FALSE(f.Dlg.cbEmptyRoot->isEnabled());
  f.Dlg.cbEmptyDirs->click();
  EXPECT_TRUE(f.Dlg.cbEmptyRoot->isEnabled());
  // The third click brings back the state after the first one, with cbEmptyRoot checked and
  // locked, and this is what gets saved.
  f.Dlg.cbEmptyDirs->click();

  QTemporaryDir dir;
  const QString file = dir.filePath("e.cuj");
  ASSERT_TRUE(f.Dlg.SaveTaskFile(file));
  const TMemIniFile back(file);
  // The keys have the opposite sense of the boxes: a checked box keeps the directories and is
  // stored as false. The default true makes a missing key fail.
  EXPECT_FALSE(back.ReadBool("Cleanup", "EmptyDirs", true));
  EXPECT_FALSE(back.ReadBool("Cleanup", "EmptyRoot", true));
}

TEST(CleanupDlg, SynchronisationPage) {
  struct Case {
    TCleanupSync sync;
    bool ftp;
    bool driveId, syncDir, freeSpace;
  } cases[] = {{cyOff, false, false, false, true},
               {cyOff, true, false, false, false},
               {cyOrigin, false, true, false, false},
               {cySelect, false, false, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.sync).arg(c.ftp).toStdString());
    Fixture f;
    TCleanupTask t;
    t.Sync = c.sync;
    t.CuFtp = c.ftp;
    // Set in each case, so that a false in the result can only come from the dialog dropping it.
    // With FTP and no synchronisation the box is hidden, yet the flag stays in the task.
    t.FreeSpace = true;
    f.Dlg.SetTask(t);
    EXPECT_EQ(f.Dlg.bbtDriveId->isVisibleTo(&f.Dlg), c.driveId);
    EXPECT_EQ(f.Dlg.cbSyncDir->isVisibleTo(&f.Dlg), c.syncDir);
    EXPECT_EQ(f.Dlg.cbDelVol->isVisibleTo(&f.Dlg), c.freeSpace);
    // The free-space rule holds only without synchronisation.
    EXPECT_EQ(f.Dlg.Task().FreeSpace, c.sync == cyOff);
  }
  Fixture f;
  f.Dlg.EditText = [](const QString &, const QString &, QString &Text) {
    // Entered without the "?", which the dialog has to append to get "Drv?".
    Text = "Drv";
    return true;
  };
  f.Dlg.rbSyncOrigin->click();
  f.Dlg.bbtDriveId->click();
  EXPECT_EQ(f.Dlg.Task().DriveIdent, "Drv?");
  EXPECT_EQ(f.Dlg.Task().Sync, cyOrigin);
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
}

TEST(CleanupDlg, SecurityCopiesThroughTheirDialog) {
  struct Case {
    TCleanupSubject subject;
    bool ok;
    const char *title, *bakText;
  } cases[] = {
      {csFiles, true, "Preserve security copies", "Files with suffix \"%bdate%_old\""},
      {csSecCopies, true, "Delete security copies", "Files with suffix \"%bdate%_old\""},
      {csFiles, false, "Preserve security copies", "none"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    Fixture f;
    f.Dlg.SetSubject(c.subject, true);
    QString title;
    f.Dlg.EditSecCopies = [&](const QString &Title, TSecSettings &Bak, TSecSettings &,
                              const QString &) {
      title = Title;
      // Bak is changed before the result is known; with ok false the dialog must throw the edit
      // away and keep showing "none". The second settings object is left alone, so the label for
      // the synchronised side stays "none" in each case.
      Bak.Selection = TSecSelections{ssFiles};
      Bak.FileSuffix = "%bdate%_old";
      return c.ok;
    };
    f.Dlg.btnBakCopies->click();
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(f.Dlg.laBakSec->text(), c.bakText);
    EXPECT_EQ(f.Dlg.laSyncSec->text(), "none");
    if (c.ok) {
      // The date separator follows the new suffix.
      EXPECT_EQ(f.Dlg.Task().BakSec.BDateSeparator, QChar('_'));
    }
    EXPECT_EQ(f.Dlg.EditStatus(), c.ok ? esChanged : esSaved);
  }
}

TEST(CleanupDlg, FreeSpaceSizeText) {
  // M counts in powers of ten and MiB in powers of two: 500 * 1000000 against 500 * 1048576 =
  // 524288000. 2 GiB no longer fits a signed 32-bit number. Text that gives no size falls back to
  // 100 MiB, 104857600.
  struct Case {
    const char *text;
    qint64 size;
  } cases[] = {{"500M", 500000000},
               {"500MiB", 524288000},
               {"2 GiB", 2147483648LL},
               {"abc", 104857600},
               {"", 104857600}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Fixture f;
    f.Dlg.edVolSize->setText(c.text);
    EXPECT_EQ(f.Dlg.Task().SpaceSize, c.size);
  }
  Fixture f;
  TCleanupTask t;
  // Not a round number in any unit, so a dialog that rounded the size for display and read it back
  // from there would fail.
  t.SpaceSize = 123456789;
  f.Dlg.SetTask(t);
  EXPECT_EQ(f.Dlg.Task().SpaceSize, 123456789);
}

TEST(CleanupDlg, CancellingFtpLeavesTheLocation) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Fixture f;
    f.Dlg.EditFtp = [&](TFtpParams &p) {
      p.Host = "ftp.example.org";
      return ok;
    };
    TCleanupTask t;
    t.Directory = "/media/backup";
    f.Dlg.SetTask(t);
    // Needed for the isVisible check on edtFtp, which is false for any control of a window that is
    // not shown.
    f.Dlg.show();
    f.Dlg.rbFtp->click();
    EXPECT_EQ(f.Dlg.Task().CuFtp, ok);
    EXPECT_EQ(f.Dlg.rbLocal->isChecked(), !ok);
    EXPECT_EQ(f.Dlg.cbDir->currentText(), "/media/backup");
    EXPECT_EQ(f.Dlg.edtFtp->isVisible(), ok);
    EXPECT_EQ(f.Dlg.EditStatus(), ok ? esChanged : esSaved);
    f.Dlg.hide();
  }
}

// Follows the dialog's own settings through a visit by a task file: Init reads them, LoadTaskFile
// sets them aside, SaveToIni must write those and not the task's, and reject brings them back. The
// two sets differ in subject, type mode and directory, so a mix-up shows.
TEST(CleanupDlg, OwnSettingsParkedAndKeptInTheSettingsFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Corvane.ini");
  {
    TMemIniFile f(ini);
    f.WriteInteger("Cleanup", "Subject", csRootDirs);
    f.WriteInteger("Cleanup", "Mode", caOlderMonths);  // used as it is
    f.WriteInteger("Cleanup", "TimeCount", 0);
    f.WriteInteger("Cleanup", "Types", ctOnly);  // no list: "All"
    f.WriteBool("Cleanup", "UseRecycler", true);
    f.WriteInteger("Cleanup", "SecOptions", 73730);
    f.WriteString("Cleanup", "DriveId", "Other?");
    f.WriteString("CSource", "History0", "/hist/backup");
    f.UpdateFile();
  }
  QTemporaryDir tasks;
  const QString file = tasks.filePath("t.cuj");
  {
    TCleanupTask task;
    task.Directory = "/task/backup";
    task.Subject = csFiles;
    task.RetainEmptyRoot = true;
    task.TypeMode = ctExcept;
    task.TypeList = "tmp";
    ASSERT_TRUE(WriteCleanupTaskFile(file, task));
  }
  {
    Fixture f;
    f.Dlg.Init(ini);
    TCleanupTask own = f.Dlg.Task();
    EXPECT_EQ(own.Subject, csRootDirs);
    // SecOptions has its switch on here as well, but the subject is root directories, so the age
    // mode is not forced to caAll.
    EXPECT_EQ(own.AgeMode, caOlderMonths);
    EXPECT_EQ(own.TypeMode, ctAll);
    EXPECT_TRUE(own.UseTrash);
    // The settings have no Directory key; the folder comes from the newest entry of the history.
    EXPECT_EQ(own.Directory, "/hist/backup");
    EXPECT_NE(own.DriveIdent, "Other?");
    EXPECT_EQ(own.Sync, cyOff);
    EXPECT_FALSE(own.FreeSpace);

    ASSERT_TRUE(f.Dlg.LoadTaskFile(file));
    EXPECT_EQ(f.Dlg.Task().Subject, csFiles);
    EXPECT_EQ(f.Dlg.Task().TypeMode, ctExcept);
    EXPECT_TRUE(f.Dlg.cbEmptyRoot->isChecked());
    // Settings written meanwhile are the parked ones.
    f.Dlg.SaveToIni();
    EXPECT_EQ(TMemIniFile(ini).ReadInteger("Cleanup", "Subject", -1), csRootDirs);

    f.Dlg.reject();
    const TCleanupTask back = f.Dlg.Task();
    EXPECT_EQ(back.Subject, csRootDirs);
    EXPECT_EQ(back.Directory, "/hist/backup");
    EXPECT_FALSE(back.RetainEmptyRoot);
    EXPECT_EQ(f.Dlg.windowTitle(), "Clean up backup directory");
    // The task's folder went into the history of the box.
    EXPECT_GE(f.Dlg.cbDir->findText("/task/backup"), 0);
  }
  // Opened after the dialog's block has ended, so that whatever it writes up to its destruction is
  // included.
  const TMemIniFile back(ini);
  EXPECT_EQ(back.ReadInteger("Cleanup", "Subject", -1), csRootDirs);
  EXPECT_FALSE(back.ValueExists("Cleanup", "Directory"));
  EXPECT_FALSE(back.ValueExists("Cleanup", "LogFile"));
  EXPECT_EQ(back.ReadString("CSource", "History0", ""), "/task/backup");
}

TEST(CleanupDlg, NewTaskFromABackupTask) {
  QTemporaryDir dir;
  const QString bu = dir.filePath("task.cvt");
  {
    TUnicodeIniFile f(bu, true, true);
    f.WriteString("Global", "Destination", "/media/backup/%date%/x");
    f.WriteString("Global", "DriveId", "Drv");
    f.UpdateFile();
  }
  Fixture f;
  // Moves the subject away from csFiles first, so that the check below proves that PrepareNew
  // resets it.
  f.Dlg.SetSubject(csRootDirs, true);
  f.Dlg.PrepareNew(bu);
  const TCleanupTask t = f.Dlg.Task();
  // The path is cut at the first folder with a placeholder: "%date%/x" differs from backup to
  // backup, and "/media/backup/" is what they share.
  EXPECT_EQ(t.Directory, "/media/backup/");
  EXPECT_EQ(t.DriveIdent, "Drv?");
  EXPECT_EQ(t.Subject, csFiles);
  EXPECT_EQ(f.Dlg.EditStatus(), esNew);
  EXPECT_TRUE(f.Dlg.windowTitle().endsWith(" - Clean up backup directory"));
  EXPECT_EQ(f.Dlg.BackupTask(), bu);
}

// The fixtures above construct TCleanUpDialog directly, which must not count as the program's
// window. Saving must not create that window either.
TEST(CleanupEntry, NothingIsSavedBeforeTheWindowWasMade) {
  EXPECT_FALSE(CleanupDialogMade());
  SaveCleanupSettings();
  EXPECT_FALSE(CleanupDialogMade());
}
