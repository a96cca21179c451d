/*
 * Tests the settings dialogs for security copies made by backups and synchronisations, and the
 * dialog that tells a restore, verify or cleanup which copies to regard. A test fills a
 * TSecSettings record, registers a driver with OnNext and calls the Execute function, which runs
 * the driver in the open dialog and returns true for OK. The driver checks what is shown and
 * enabled, the code after the call what reached the record. Cancel must leave the record alone,
 * even where the dialog adjusted a setting on opening. Emptied texts fall back on the global
 * ProgramSettings.
 */
#include "SecCopyInclusionDlg.h"
#include "SuffixDlg.h"
#include "SyncSuffixDlg.h"

#include "BackupConsts.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace DialogDriver;

// Makes gtest print a QString as readable text when a comparison fails. gtest finds it by
// argument-dependent lookup, so it has to stay in the global namespace with QString and outside
// the unnamed one below.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct SecCopyDialogs : ::testing::Test {
  void SetUp() override {
    // ProgramSettings is global, so each test starts by setting it again; this also undoes a test
    // that turned the tool tips off. The values differ between backup ("~", "bak") and
    // synchronisation ("_", "sync"), so a dialog that fell back on the wrong pair would be
    // noticed.
    TCvSecCopySettings &s = ProgramSettings.SecCopySettings;
    s.BakPrefix = "~";
    s.SyncPrefix = "_";
    s.BakSuffix = "bak";
    s.SyncSuffix = "sync";
    ProgramSettings.ViewSettings.ShowToolTips = true;
  }
};

// Builds the record a dialog is opened with. The defaults stand for a single version without an
// age limit, and Selection stays as constructed. Tests of the synchronisation dialog use it too
// and overwrite the prefix and directory suffix where these matter.
TSecSettings Backup(TSecDirMode Mode, const QString &Suffix, int MaxHist = 1, int MinHist = 1,
                    int Age = 0) {
  TSecSettings s;
  s.DirMode = Mode;
  s.DirPrefix = "~";
  s.DirSuffix = "bak";
  s.FileSuffix = Suffix;
  s.MaxHist = MaxHist;
  s.MinHist = MinHist;
  s.AgeInWeeks = Age;
  return s;
}

// Compares field by field. A field added to TSecSettings has to be added here as well, or a
// cancelled dialog could change it unnoticed.
bool Same(const TSecSettings &a, const TSecSettings &b) {
  return a.DirMode == b.DirMode && a.DirPrefix == b.DirPrefix && a.DirSuffix == b.DirSuffix &&
         a.FileSuffix == b.FileSuffix && a.MaxHist == b.MaxHist && a.MinHist == b.MinHist &&
         a.AgeInWeeks == b.AgeInWeeks && a.Selection == b.Selection;
}

// Expects the error box with Text after a click on OK; the dialog stays open.
void ExpectRefused(QDialog *d, const QString &Text, QWidget *Focus) {
  // Registered before the click, because Click comes back only after the error box has been
  // closed.
  OnNext<TShowMsgDialog>([Text](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), Text);
    CloseBox(box);
  });
  Click(d, "OKBtn");
  EXPECT_TRUE(d->isVisible());
  // The focus must land on the edit that was refused. Where two edits share one message, as in the
  // synchronisation dialog, only this check tells which of them was meant.
  EXPECT_EQ(d->focusWidget(), Focus);
}

}  // namespace

// --- Security copies during backups ------------------------------------------

TEST_F(SecCopyDialogs, NumberedSuffixIsStoredWithItsMarkAndShownWithout) {
  struct Case {
    const char *typed;
    int maxHist;
    const char *stored;
  };
  // With more than one version a leading dot is dropped and "-#" added, so ".bak" with a count of
  // 3 becomes "bak-#". With one version the text is stored as typed, and ".bak" keeps its dot.
  const Case cases[] = {
      {"old", 5, "old-#"}, {".bak", 3, "bak-#"}, {".v", 2, "v-#"},
      {"old", 1, "old"},   {".bak", 1, ".bak"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    TSecSettings sec = Backup(sdNone, "bak");
    OnNext<TSuffixDialog>([&](TSuffixDialog *d) {
      EXPECT_EQ(d->windowTitle(), "Security copies during backups");
      EXPECT_EQ(d->edSuffix->text(), "bak");
      d->speMaxHist->setValue(c.maxHist);
      d->edSuffix->setText(c.typed);
      Click(d, "OKBtn");
    });
    ASSERT_TRUE(ExecuteSuffixDialog(boDefault, false, sec));
    EXPECT_EQ(sec.FileSuffix, c.stored);
    EXPECT_EQ(sec.MaxHist, c.maxHist);
  }

  // Opened again, the edit shows the name without "-#"; Cancel keeps all.
  TSecSettings sec = Backup(sdNone, "old-#", 5, 2, 4);
  const TSecSettings before = sec;
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_EQ(d->edSuffix->text(), "old");
    // The three numbers differ, so two spin boxes filled from each other's field would show up
    // here.
    EXPECT_EQ(d->speMaxHist->value(), 5);
    EXPECT_EQ(d->speMinHist->value(), 2);
    EXPECT_EQ(d->speAge->value(), 4);
    // Suffix, count and location are all changed, so that Cancel has something to discard in each
    // group.
    d->edSuffix->setText("new");
    d->speMaxHist->setValue(9);
    d->Location.rbSubDir->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ExecuteSuffixDialog(boDefault, false, sec));
  EXPECT_TRUE(Same(sec, before));

  // A numbered suffix without a name is the mark alone.
  sec = Backup(sdNone, "#", 3);
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_EQ(d->edSuffix->text(), "");
    d->Location.rbSubDir->click();  // fills the empty suffix with the program's
    EXPECT_EQ(d->edSuffix->text(), "bak");
    // Emptied once more, which OK accepts because the copies now go to a subdirectory. The count
    // is still 3, so the mark is stored even without a name.
    d->edSuffix->clear();
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, false, sec));
  EXPECT_EQ(sec.FileSuffix, "#");
  EXPECT_EQ(sec.DirMode, sdSubDir);
}

TEST_F(SecCopyDialogs, DestinationKindDecidesTheChoices) {
  // FTP: no age, only the first two locations; a root mode becomes the
  // subdirectory, in the caller's record only with OK.
  for (bool ok : {false, true}) {
    TSecSettings sec = Backup(sdRootDir, "bak");
    OnNext<TSuffixDialog>([ok](TSuffixDialog *d) {
      EXPECT_FALSE(d->gbAge->isVisible());
      EXPECT_FALSE(d->Location.rbSepDir->isVisible());
      EXPECT_FALSE(d->Location.rbRootDir->isVisible());
      EXPECT_TRUE(d->Location.rbSubDir->isChecked());
      EXPECT_TRUE(d->Placeholders.BDate->isVisible());
      EXPECT_FALSE(d->Placeholders.FDate->isEnabled());  // local and network only
      Click(d, ok ? "OKBtn" : "CancelBtn");
    });
    EXPECT_EQ(ExecuteSuffixDialog(boFTP, true, sec), ok);
    EXPECT_EQ(sec.DirMode, ok ? sdSubDir : sdRootDir);
  }

  // One zip archive: no placeholders and no root or separate directory.
  TSecSettings sec = Backup(sdNone, "bak");
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    // Unlike FTP, a zip archive keeps the age limit.
    EXPECT_TRUE(d->gbAge->isVisible());
    EXPECT_FALSE(d->Location.rbRootDir->isVisible());
    EXPECT_FALSE(d->Placeholders.FDate->isVisible());
    EXPECT_FALSE(d->Placeholders.BTime->isVisible());
    EXPECT_FALSE(d->Location.edPrefix->isVisible());  // in place: no directory
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(ExecuteSuffixDialog(boZip, false, sec));

  // By drive without drive directories is the plain root directory.
  sec = Backup(sdRootDrive, "bak");
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    // The second argument of ExecuteSuffixDialog is false here, so neither the date nor the drive
    // box is offered and only the plain root directory can be shown for sdRootDrive.
    EXPECT_TRUE(d->Location.rbRootDir->isChecked());
    EXPECT_FALSE(d->cbDate->isVisible());
    EXPECT_FALSE(d->Location.cbDrive->isVisible());
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(ExecuteSuffixDialog(boDefault, false, sec));
  // OK stores what the dialog showed, so the mode changes although nothing was clicked.
  EXPECT_EQ(sec.DirMode, sdRootDir);
}

TEST_F(SecCopyDialogs, SuffixAndPrefixAreCheckedOnOk) {
  TSecSettings sec = Backup(sdNone, "bak");
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    d->edSuffix->clear();
    ExpectRefused(d, "Invalid suffix for backup copies!", d->edSuffix);
    // Covers path separators, a pair of dots alone and inside a name, a control character, the
    // colon and the bar. A refusal leaves the dialog open, so all rounds use the same one.
    for (const char *bad : {"a/b", "..", "v..1", "x\x01", "a:b", "a|b"}) {
      SCOPED_TRACE(bad);
      d->edSuffix->setText(bad);
      ExpectRefused(d, "Invalid suffix for backup copies!", d->edSuffix);
    }
    // Empty is fine once the copies go to a directory, a bad prefix is not.
    d->Location.rbSubDir->click();
    d->edSuffix->clear();
    // The suffix is acceptable by now, so the next refusal can only come from the prefix.
    d->Location.edPrefix->setText("../up");
    ExpectRefused(d, "Invalid prefix for backup copies!", d->Location.edPrefix);
    d->Location.edPrefix->setText("");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, false, sec));
  EXPECT_EQ(sec.FileSuffix, "");
  EXPECT_EQ(sec.DirMode, sdSubDir);
  EXPECT_EQ(sec.DirPrefix, "~");  // an empty prefix is the program's
}

TEST_F(SecCopyDialogs, RootDirectoryByDateAndByDrive) {
  TSecSettings sec = Backup(sdNone, "old-#", 4, 2, 3);
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_FALSE(d->cbDate->isVisible());
    d->Location.rbRootDir->click();
    EXPECT_TRUE(d->Location.edPrefix->isVisible());
    EXPECT_TRUE(d->cbDate->isVisible());
    EXPECT_TRUE(d->Location.cbDrive->isVisible());
    EXPECT_TRUE(d->Location.cbDrive->isEnabled());
    // Choosing the date checks the drive box and locks it, hides the file and history groups and
    // empties the suffix.
    d->cbDate->click();
    EXPECT_FALSE(d->gbFile->isVisible());
    EXPECT_FALSE(d->gbHistory->isVisible());
    EXPECT_TRUE(d->Location.cbDrive->isChecked());
    EXPECT_FALSE(d->Location.cbDrive->isEnabled());
    EXPECT_EQ(d->edSuffix->text(), "");
    EXPECT_EQ(d->gbAge->title(), "Maximum age of backup");
    d->cbDate->click();
    EXPECT_TRUE(d->gbFile->isVisible());
    EXPECT_FALSE(d->Location.cbDrive->isChecked());
    EXPECT_TRUE(d->Location.cbDrive->isEnabled());
    // The suffix does not return to the "old" it had on opening: after the date is switched off it
    // is the program's "bak".
    EXPECT_EQ(d->edSuffix->text(), "bak");
    EXPECT_EQ(d->gbAge->title(), "Maximum age of older versions");
    // Switched on again, so that the dialog is confirmed in the state by date.
    d->cbDate->click();
    d->Location.edPrefix->setText("#");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, true, sec));
  // Both boxes are checked at this point, and the date decides the mode.
  EXPECT_EQ(sec.DirMode, sdRootDate);
  EXPECT_EQ(sec.FileSuffix, "");  // one directory a day: names stay
  EXPECT_EQ(sec.DirPrefix, "#");

  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_TRUE(d->Location.rbRootDir->isChecked());
    EXPECT_TRUE(d->cbDate->isChecked());
    EXPECT_FALSE(d->gbFile->isVisible());
    EXPECT_TRUE(d->Location.cbDrive->isChecked());
    EXPECT_FALSE(d->Location.cbDrive->isEnabled());
    d->cbDate->click();
    // Unchecking the date has unchecked and freed the drive box, so it takes a click of its own to
    // arrive at sdRootDrive.
    d->Location.cbDrive->click();
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, true, sec));
  EXPECT_EQ(sec.DirMode, sdRootDrive);
  // Switching the date off brought back the name "bak", and the version count is still above 1, so
  // the mark is added to it.
  EXPECT_EQ(sec.FileSuffix, "bak-#");

  // Another location unchecks both boxes.
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_TRUE(d->Location.cbDrive->isChecked());
    EXPECT_TRUE(d->Location.cbDrive->isEnabled());
    d->Location.rbSepDir->click();
    EXPECT_FALSE(d->Location.cbDrive->isVisible());
    // Going back to the root directory does not bring the earlier check mark back, and the mode
    // becomes sdRootDir.
    d->Location.rbRootDir->click();
    EXPECT_FALSE(d->Location.cbDrive->isChecked());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, true, sec));
  EXPECT_EQ(sec.DirMode, sdRootDir);
}

TEST_F(SecCopyDialogs, PlaceholdersOrAVersionCount) {
  TSecSettings sec = Backup(sdNone, "bak");
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    EXPECT_TRUE(d->speMaxHist->isEnabled());
    EXPECT_FALSE(d->speMinHist->isEnabled());  // no age, no minimum
    // Placeholders and a version count exclude each other. A placeholder in the suffix disables
    // the count, and a count above 1 disables the placeholder buttons further down. Cursor and
    // focus end up behind the inserted text, so that typing can go on there.
    d->Placeholders.BDate->click();
    EXPECT_EQ(d->edSuffix->text(), "bak%bdate%");
    EXPECT_EQ(d->focusWidget(), d->edSuffix);
    EXPECT_EQ(d->edSuffix->cursorPosition(), d->edSuffix->text().size());
    EXPECT_FALSE(d->speMaxHist->isEnabled());
    d->edSuffix->setText("bak%FDATE%");  // any case
    EXPECT_FALSE(d->speMaxHist->isEnabled());
    d->edSuffix->setText("bak");
    EXPECT_TRUE(d->speMaxHist->isEnabled());

    d->speMaxHist->setValue(3);
    EXPECT_FALSE(d->Placeholders.BDate->isEnabled());
    EXPECT_FALSE(d->Placeholders.BTime->isEnabled());
    EXPECT_FALSE(d->Placeholders.FDate->isEnabled());
    // The count is also the upper limit of the minimum, as no more versions can be kept than there
    // are.
    EXPECT_EQ(d->speMinHist->maximum(), 3);
    EXPECT_FALSE(d->speMinHist->isEnabled());
    // The minimum needs a count above 1 as well as an age. With count 3 it stays disabled at age
    // 0, becomes enabled at age 2, and is disabled again once the count drops to 1.
    d->speAge->setValue(2);
    EXPECT_TRUE(d->speMinHist->isEnabled());
    d->speMinHist->setValue(3);
    d->speMaxHist->setValue(2);
    EXPECT_EQ(d->speMinHist->value(), 2);  // kept at most the maximum
    d->speMaxHist->setValue(1);
    EXPECT_TRUE(d->Placeholders.FDate->isEnabled());
    EXPECT_FALSE(d->speMinHist->isEnabled());
    d->speMaxHist->setValue(2);
    // Clearing the suffix alone leaves it empty; it is the next change of the count that fills it
    // in.
    d->edSuffix->clear();
    d->speMaxHist->setValue(4);  // a count needs a name: the program's
    EXPECT_EQ(d->edSuffix->text(), "bak");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSuffixDialog(boDefault, false, sec));
  EXPECT_EQ(sec.FileSuffix, "bak-#");
  EXPECT_EQ(sec.MaxHist, 4);
  // Going through a count of 1 pulled the minimum down to 1, and raising the count to 4 did not
  // bring back the earlier value.
  EXPECT_EQ(sec.MinHist, 1);
  EXPECT_EQ(sec.AgeInWeeks, 2);
}

TEST_F(SecCopyDialogs, F11ShowsHintsWithToolTipsOff) {
  ProgramSettings.ViewSettings.ShowToolTips = false;
  TSecSettings sec = Backup(sdNone, "bak");
  OnNext<TSuffixDialog>([](TSuffixDialog *d) {
    // The control has no tool tip now, so the text that F11 shows has to be kept somewhere else.
    EXPECT_TRUE(d->speAge->toolTip().isEmpty());
    d->speAge->setFocus();
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), "Set to 0 to retain all older versions");
      CloseBox(box);
    });
    Key(d, Qt::Key_F11);
    // Key returns only after the box has been closed, so this click already reaches the suffix
    // dialog.
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ExecuteSuffixDialog(boDefault, false, sec));
}

// --- Security copies during synchronisation --------------------------------------

TEST_F(SecCopyDialogs, SyncDialogKeepsByDriveAndAdjustsOnlyOnOk) {
  TSecSettings sec = Backup(sdRootDrive, "sync");
  sec.DirPrefix = "_";
  sec.DirSuffix = "%fdate%";
  const TSecSettings before = sec;
  OnNext<TSyncSuffixDialog>([](TSyncSuffixDialog *d) {
    EXPECT_EQ(d->windowTitle(), "Security copies during synchronization");
    EXPECT_TRUE(d->Location.rbRootDir->isChecked());
    EXPECT_TRUE(d->Location.cbDrive->isVisible());
    EXPECT_TRUE(d->Location.cbDrive->isChecked());
    // This edit shows "sync" and not the "%fdate%" of the record, which OK still has to hand back
    // unchanged.
    EXPECT_EQ(d->Location.edDirSuffix->text(), "sync");
    EXPECT_TRUE(d->Location.edPrefix->isVisible());
    EXPECT_FALSE(d->edDirPrefix->isVisible());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSyncSuffixDialog(false, true, sec));
  EXPECT_TRUE(Same(sec, before));

  // FTP: the separate directory becomes the subdirectory, with OK only.
  for (bool ok : {false, true}) {
    sec = Backup(sdSepDir, "sync");
    OnNext<TSyncSuffixDialog>([ok](TSyncSuffixDialog *d) {
      EXPECT_FALSE(d->Location.rbSepDir->isVisible());
      EXPECT_FALSE(d->Location.rbRootDir->isVisible());
      EXPECT_TRUE(d->Location.rbSubDir->isChecked());
      // The file date is not available for FTP in either group, while the backup date stays on
      // offer.
      EXPECT_FALSE(d->DirPlaceholders.FDate->isEnabled());
      EXPECT_FALSE(d->FilePlaceholders.FDate->isEnabled());
      EXPECT_TRUE(d->FilePlaceholders.BDate->isEnabled());
      d->edFileSuffix->setText("gone");
      Click(d, ok ? "OKBtn" : "CancelBtn");
    });
    // The first argument marks an FTP destination. It leaves only the choices that the backup
    // dialog offers for boFTP.
    EXPECT_EQ(ExecuteSyncSuffixDialog(true, false, sec), ok);
    EXPECT_EQ(sec.DirMode, ok ? sdSubDir : sdSepDir);
    EXPECT_EQ(sec.FileSuffix, ok ? "gone" : "sync");
  }
}

TEST_F(SecCopyDialogs, SyncDialogStoresWhatWasTyped) {
  TSecSettings sec = Backup(sdNone, "");
  sec.DirPrefix = "del_";
  sec.DirSuffix = "";
  OnNext<TSyncSuffixDialog>([](TSyncSuffixDialog *d) {
    EXPECT_EQ(d->edFileSuffix->text(), "sync");  // in place needs a suffix
    EXPECT_TRUE(d->edDirPrefix->isVisible());
    EXPECT_FALSE(d->Location.cbDrive->isVisible());
    // One prefix in two edits.
    d->edDirPrefix->setFocus();
    // The typed text has to replace "del_" and not be added to it.
    d->edDirPrefix->selectAll();
    Type(d, "x_");
    d->Location.rbRootDir->click();
    EXPECT_FALSE(d->edDirPrefix->isVisible());
    // The other location shows the other prefix edit, and the text typed into the first one has to
    // be carried over.
    EXPECT_EQ(d->Location.edPrefix->text(), "x_");
    EXPECT_TRUE(d->Location.cbDrive->isVisible());
    d->Location.cbDrive->click();
    d->DirPlaceholders.BTime->click();
    EXPECT_EQ(d->edDirSuffix->text(), "%btime%");
    // Each edit is put right before the next one is spoilt, so that every refusal has one cause
    // and the focus check is unambiguous. Two leading dots are refused, while the single one in
    // ".old" passes and is removed when stored.
    d->edFileSuffix->setText("..old");
    ExpectRefused(d, "Invalid suffix for synchronization copies!", d->edFileSuffix);
    d->edFileSuffix->setText(".old");
    d->edDirSuffix->setText("a/b");
    ExpectRefused(d, "Invalid suffix for synchronization copies!", d->edDirSuffix);
    d->edDirSuffix->setText("%btime%");
    d->Location.edPrefix->setText("x/");
    ExpectRefused(d, "Invalid prefix for synchronization copies!", d->Location.edPrefix);
    d->Location.edPrefix->setText("");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSyncSuffixDialog(false, true, sec));
  EXPECT_EQ(sec.DirMode, sdRootDrive);
  EXPECT_EQ(sec.FileSuffix, "old");  // without its leading dots
  EXPECT_EQ(sec.DirPrefix, "_");     // empty: the program's
  EXPECT_EQ(sec.DirSuffix, "%btime%");

  // In place an emptied suffix is the program's.
  OnNext<TSyncSuffixDialog>([](TSyncSuffixDialog *d) {
    d->Location.rbNone->click();
    // With the copies in place, an empty suffix would give them the name of the original, so it is
    // replaced here, while a directory mode lets it stay empty.
    d->edFileSuffix->clear();
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteSyncSuffixDialog(false, true, sec));
  EXPECT_EQ(sec.DirMode, sdNone);
  EXPECT_EQ(sec.FileSuffix, "sync");
}

// --- Security copies taken into account -------------------------------------

TEST_F(SecCopyDialogs, InclusionDialogForEachAction) {
  // Pairs an action with the hint the dialog has to show for it.
  struct Case {
    TAction action;
    const char *hint;
  };
  const Case cases[] = {
      {taRestore, "Specify the same settings used for the backup to be restored."},
      {taVerify, "Specify the same settings used for the backup to be verified."},
      {taCleanup, "Specify the same settings used for the backup to be cleaned up."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hint);
    // The two records start with different selections, so that mixing up their groups of controls
    // would show.
    TSecSettings bak = Backup(sdNone, "bak"), sync = Backup(sdNone, "sync");
    bak.Selection.Include(ssDirs);
    bak.Selection.Include(ssFiles);
    sync.Selection.Include(ssFiles);
    sync.DirPrefix = "_sync";
    OnNext<SecCopyInclusionDialog>([&c](SecCopyInclusionDialog *d) {
      // The title is whatever the caller passes, which is why it is the same for all three
      // actions.
      EXPECT_EQ(d->windowTitle(), "Verify: security copies");
      EXPECT_EQ(d->lblHint->text(), c.hint);
      // Verify offers no choice between directories and files, so the boxes for it are hidden.
      const bool shown = c.action != taVerify;
      EXPECT_EQ(d->Bak.Dirs.Box->isVisible(), shown);
      EXPECT_EQ(d->Sync.Files.Box->isVisible(), shown);
      EXPECT_TRUE(d->Bak.Dirs.Included());
      EXPECT_FALSE(d->Sync.Dirs.Included());
      EXPECT_TRUE(d->Sync.Files.Included());
      EXPECT_EQ(d->Bak.edPrefix->text(), "~");
      EXPECT_EQ(d->Sync.edPrefix->text(), "_sync");
      EXPECT_EQ(d->Sync.edSuffix->text(), "sync");
      if (shown) {
        // Button 0 leaves a kind out and button 1 takes it in. One of each is clicked, in
        // different groups.
        d->Bak.Files.Buttons->button(0)->click();
        d->Sync.Dirs.Buttons->button(1)->click();
      }
      Click(d, "OKBtn");
    });
    ASSERT_TRUE(ExecuteRestBakDialog(c.action, "Verify: security copies", bak, sync, QString()));
    // Verify always keeps both kinds.
    EXPECT_TRUE(bak.Selection.Contains(ssDirs));
    // For restore and cleanup the clicks took the files out of bak and added the directories to
    // sync. For verify nothing was clicked, and both selections come back as passed in: bak with
    // both kinds, sync with files only.
    EXPECT_EQ(bak.Selection.Contains(ssFiles), c.action == taVerify);
    EXPECT_EQ(sync.Selection.Contains(ssDirs), c.action != taVerify);
    EXPECT_TRUE(sync.Selection.Contains(ssFiles));
  }
}

TEST_F(SecCopyDialogs, InclusionDialogTakesTextsAsTypedAndCancelKeepsAll) {
  TSecSettings bak = Backup(sdNone, "bak"), sync = Backup(sdNone, "sync");
  const TSecSettings bakBefore = bak, syncBefore = sync;
  OnNext<SecCopyInclusionDialog>([](SecCopyInclusionDialog *d) {
    EXPECT_EQ(d->windowTitle(), "Restore");
    d->Bak.edSuffix->setText("old");
    // Adds the mark of numbered copies to the text in the edit, so that "old" becomes "old-#".
    Click(d, "btnHistory");
    EXPECT_EQ(d->Bak.edSuffix->text(), "old-#");
    d->Bak.Dirs.Buttons->button(1)->click();
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(ExecuteRestBakDialog(taRestore, "Restore", bak, sync, QString()));
  EXPECT_TRUE(Same(bak, bakBefore));
  EXPECT_TRUE(Same(sync, syncBefore));

  OnNext<SecCopyInclusionDialog>([](SecCopyInclusionDialog *d) {
    // Opens with the old text, as the dialog cancelled before left both records alone.
    EXPECT_EQ(d->Sync.edSuffix->text(), "sync");
    d->Bak.edSuffix->setText("bak-#;old");  // several suffixes
    d->Sync.Placeholders.BDate->click();
    d->Sync.edPrefix->setText("_sync/");  // a mask: nothing is made of it
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteRestBakDialog(taCleanup, "Clean up", bak, sync, QString()));
  EXPECT_EQ(bak.FileSuffix, "bak-#;old");
  EXPECT_EQ(sync.FileSuffix, "sync%bdate%");
  // The synchronisation dialog refuses a slash in a prefix, but here it is kept.
  EXPECT_EQ(sync.DirPrefix, "_sync/");
  // Nothing was clicked in this dialog, and the choice made in the cancelled one has not survived.
  EXPECT_TRUE(bak.Selection.IsEmpty());
}

TEST_F(SecCopyDialogs, InclusionDialogImportsFromABackupTask) {
  const QString dir = TestEnv::makeTempDir();
  const QString taskFile = dir + "/daily.buj";
  {
    // The inner block closes the task file before the dialog gets to read it. The file holds no
    // SyncPrefix, to show what an import does about a missing entry.
    TUnicodeIniFile task = TUnicodeIniFile::CreateForWrite(taskFile, true);
    task.WriteString("Global", "BakPrefix", "#");
    task.WriteString("Global", "BakSuffix", "old-#5/4/2");
    task.WriteString("Global", "SyncSuffix", "gone");
    task.UpdateFile();
  }
  TSecSettings bak = Backup(sdNone, "bak"), sync = Backup(sdNone, "sync");
  bak.Selection.Include(ssFiles);
  OnNext<SecCopyInclusionDialog>([&](SecCopyInclusionDialog *d) {
    // Cancel in the file dialog changes nothing.
    OnNext<QFileDialog>([](QFileDialog *f) { f->reject(); });
    Click(d, "btnImport");
    EXPECT_EQ(d->Bak.edSuffix->text(), "bak");
    OnNext<QFileDialog>([&](QFileDialog *f) {
      EXPECT_EQ(f->windowTitle(), "Import settings from backup task");
      EXPECT_EQ(f->directory().absolutePath(), dir);
      EXPECT_EQ(f->nameFilters(), (QStringList{"Backup tasks (*.buj)", "all (*)"}));
      EXPECT_EQ(f->defaultSuffix(), "buj");
      // The path given as last argument to ExecuteRestBakDialog decides both the folder that is
      // opened and the file selected in it.
      EXPECT_EQ(f->selectedFiles(), QStringList{taskFile});
      // accept is protected in QFileDialog but public in QDialog. The cast makes the call
      // possible, and as the method is virtual the version of the file dialog still runs.
      static_cast<QDialog *>(f)->accept();  // QFileDialog::accept, as the Open button
    });
    Click(d, "btnImport");
    // The prefix "#" from the task is joined with the directory name "bak". For the
    // synchronisation the task names no prefix, and the edit ends up with "_sync", not with the
    // "~" the record came with.
    EXPECT_EQ(d->Bak.edPrefix->text(), "#bak");
    // Only the part before the first slash is taken over, so "old-#5/4/2" becomes "old-#5".
    EXPECT_EQ(d->Bak.edSuffix->text(), "old-#5");
    EXPECT_EQ(d->Sync.edPrefix->text(), "_sync");
    EXPECT_EQ(d->Sync.edSuffix->text(), "gone");
    EXPECT_TRUE(d->Bak.Files.Included());  // the choices stay
    EXPECT_FALSE(d->Bak.Dirs.Included());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteRestBakDialog(taRestore, "Restore", bak, sync, taskFile));
  // The imported texts are ordinary edit contents and reach the records through OK like typed
  // ones.
  EXPECT_EQ(bak.DirPrefix, "#bak");
  EXPECT_EQ(bak.FileSuffix, "old-#5");
  EXPECT_EQ(sync.FileSuffix, "gone");
  EXPECT_EQ(bak.Selection.Contains(ssFiles), true);
}
