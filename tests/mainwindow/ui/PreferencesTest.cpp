// The preferences dialog, offscreen: what it shows of a settings record and
// what OK and Cancel make of it, the file manager's folder entry and the
// chosen settings folder.

#include "BackupConsts.h"
#include "DialogDriverHelpers.h"
#include "FolderMenu.h"
#include "InitProg.h"
#include "InputTextDlg.h"
#include "NumberEd.h"
#include "ProgramSettings.h"
#include "PwdDlg.h"
#include "SettingsDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace DialogDriver;
using namespace TestEnv;

namespace {

// Checks the preferences dialog from both ends: what its widgets show for a given settings record,
// and what the record, the folder entry and the stored settings path hold after it closes. The
// fixture first points the program's global folders at a temporary tree and resets the dialog's
// static hooks, as that state is shared by the whole process. A test then fills the record, queues
// a callback and opens the dialog; the callback works the widgets while it is open, and the test
// body compares results afterwards. Handlers for a dialog or box must be queued before the step
// that opens it.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir("prefs");
    SettingsDir = root + "/settings/";
    DocumentsDir = root + "/Documents/";
    DefaultTempDir = root + "/tmp/";
    CurrentTaskDir = root + "/Documents/Corvane/";
    for (const QString &d : {SettingsDir, DocumentsDir, DefaultTempDir, CurrentTaskDir})
      QDir().mkpath(d);
    SettingsFileName = SettingsDir + "Corvane.ini";
    SetDefaultSettings(S, CurrentTaskDir);
    // With no task folder in the record, the task group opens on "Default" and shows
    // CurrentTaskDir, which FolderGroups relies on.
    S.Directories.TaskDir.clear();
    // The environment belongs to the whole process, so the old value is kept for TearDown.
    savedDataDirs = qgetenv("XDG_DATA_DIRS");
    // The machine's folder entry is looked up below this path. Pointing it into the temporary tree
    // keeps a real installation out of the results and lets FolderEntry place an entry of its own.
    qputenv("XDG_DATA_DIRS", (root + "/share").toUtf8());
    // No printers unless a test names some, so the results don't depend on the computer running
    // them.
    TPrefsDialog::PrinterNames = [] { return QStringList(); };
    // The hooks are static and outlive a test, while the lambdas that tests put here hold
    // references to their locals. Clearing them keeps a later test from calling into a variable
    // that is gone.
    TPrefsDialog::SelectFolderFn = nullptr;
    TPrefsDialog::GetDefaultTaskFn = nullptr;
    UpdateFolderMenu(true, QString());
  }
  void TearDown() override {
    qputenv("XDG_DATA_DIRS", savedDataDirs);
    // HybridSleepOnlyWhereOffered switches this off, and a failed ASSERT leaves that test before
    // it switches it on again.
    IsWin8Up = true;
    UpdateFolderMenu(true, QString());
  }

  // Runs the dialog on page Page with Act, then OK (or Cancel).
  bool Run(int Page, const std::function<void(TPrefsDialog *)> &Act, bool Ok = true) {
    // Queued before EditPreferences opens the dialog, because that call returns after the dialog
    // has closed. The lambda can therefore refer to Act and Ok directly.
    OnNext<TPrefsDialog>([&](TPrefsDialog *d) {
      Act(d);
      Click(d, Ok ? "OKBtn" : "CancelBtn");
    });
    // Works on S itself and gives true after OK, false after Cancel. Several runs in one test
    // build on each other's results.
    return EditPreferences(Page, S, Context());
  }
  TPrefsContext Context() const {
    // The second value is the per-user settings folder, the one SettingsFolder expects behind
    // "Default". The last is the text shown at the top of the dialog.
    return {CurrentTaskDir, root + "/appdata/", "/opt/Corvane/Corvane", "Corvane 6.4.0.0"};
  }
  // Answers the next message box with Caption and gives its text.
  static void AnswerNext(const QString &Caption, QString *Text = nullptr) {
    // Caption is copied because the box appears after AnswerNext has returned. Text points to the
    // caller's string, which must live until the box is answered.
    OnNext<TShowMsgDialog>([Caption, Text](TShowMsgDialog *Box) {
      if (Text) *Text = MessageText(Box);
      Answer(Box, Caption);
    });
  }

  QString root;
  TCvSettings S;
  QByteArray savedDataDirs;
};

}  // namespace

TEST_F(PreferencesTest, OpensOnItsPageWithTheRecord) {
  // Together these bits give the level "Long", the checked box for skipped files and the choice of
  // the task log.
  S.LogSettings.LogMode = 0x02 | 0x04 | 0x200;
  ASSERT_FALSE(Run(
      ppLog,
      [](TPrefsDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Program preferences");
        EXPECT_EQ(d->laTop->text(), "Corvane 6.4.0.0");
        EXPECT_EQ(d->lbPages->count(), 9);
        EXPECT_EQ(d->lbPages->currentRow(), ppLog);
        EXPECT_EQ(d->paTitle->text(), "Log settings");
        EXPECT_EQ(d->cbLogMode->currentText(), "Long");
        // isHidden() tells whether the widget itself was hidden, not whether one of its parents
        // is.
        EXPECT_FALSE(d->cbWarning->isHidden());
        // The same check box has another caption at a lower level; see LogLevelOffersItsOptions.
        EXPECT_EQ(d->cbWarning->text(), "Show skipped files in log");
        EXPECT_TRUE(d->cbWarning->isChecked());
        EXPECT_TRUE(d->rbTaskLog->isChecked());
        EXPECT_TRUE(d->cbDelLog->isEnabled());
        // A click in the list shows another page with its caption.
        d->lbPages->setCurrentRow(ppSecCopies);
        EXPECT_EQ(d->paTitle->text(), "Settings for security copies");
        EXPECT_EQ(d->edBakPrefix->text(), "~");
        EXPECT_EQ(d->cbFileDate->count(), 3);
      },
      false));
}

TEST_F(PreferencesTest, CancelLeavesEverythingAsItWas) {
  // A copy is needed for comparison, as the dialog is given S itself.
  const TCvSettings before = S;
  ASSERT_FALSE(Run(
      ppView,
      [](TPrefsDialog *d) {
        d->cbShowTips->setChecked(false);
        d->rbStylePlain->setChecked(true);
        d->edDriveId->setText("X");
        // setChecked() doesn't emit clicked(), unlike the click() in FolderEntry, which makes the
        // dialog ask for a default task.
        d->cbContextMenu->setChecked(true);
      },
      false));
  EXPECT_TRUE(S.ViewSettings.ShowToolTips);
  EXPECT_EQ(S.ViewSettings.ViewStyle, before.ViewSettings.ViewStyle);
  EXPECT_EQ(S.OtherSettings.DefDriveId, before.OtherSettings.DefDriveId);
  EXPECT_FALSE(HasUserFolderMenu());
}

TEST_F(PreferencesTest, IconStyleOfTheCommandLine) {
  // The 1 is the plain style; the added 0x10 locks the group. After OK the record holds 1, without
  // the extra bit.
  S.ViewSettings.ViewStyle = 0x11;
  ASSERT_TRUE(Run(ppView, [](TPrefsDialog *d) {
    EXPECT_TRUE(d->rbStylePlain->isChecked());
    EXPECT_FALSE(d->rgStyle->isEnabled());
  }));
  EXPECT_EQ(S.ViewSettings.ViewStyle, 1);
}

TEST_F(PreferencesTest, HybridSleepOnlyWhereOffered) {
  IsWin8Up = false;
  S.ShutdownSettings.DownMode = dmHybrid;
  ASSERT_TRUE(Run(ppShutdown, [](TPrefsDialog *d) {
    EXPECT_TRUE(d->rbHybrid->isHidden());
    EXPECT_TRUE(d->rbPowerOff->isChecked());
  }));
  // A stored mode that can't be offered falls back to a plain shutdown, and OK writes that back.
  EXPECT_EQ(S.ShutdownSettings.DownMode, dmShutdown);
  // Where it is offered, locking the computer rules it out.
  IsWin8Up = true;
  // Set once more, since the first run has replaced it with dmShutdown.
  S.ShutdownSettings.DownMode = dmHybrid;
  ASSERT_TRUE(Run(ppShutdown, [](TPrefsDialog *d) {
    EXPECT_TRUE(d->rbHybrid->isChecked());
    d->cbLock->setChecked(true);
    EXPECT_FALSE(d->rbHybrid->isEnabled());
    EXPECT_TRUE(d->rbPowerOff->isChecked());
  }));
  EXPECT_EQ(S.ShutdownSettings.DownMode, dmShutdown);
  EXPECT_TRUE(S.ShutdownSettings.LockComputer);
}

TEST_F(PreferencesTest, TooltipChangeIsAWindowAction) {
  // OK without a change must request no action; otherwise the check after the second run would
  // prove nothing.
  ASSERT_TRUE(Run(ppView, [](TPrefsDialog *) {}));
  EXPECT_TRUE(S.ViewSettings.WindowActions.IsEmpty());
  ASSERT_TRUE(Run(ppView, [](TPrefsDialog *d) { d->cbShowTips->setChecked(false); }));
  EXPECT_EQ(S.ViewSettings.WindowActions, TWindowActions({waToolTips}));
  EXPECT_FALSE(S.ViewSettings.ShowToolTips);
}

TEST_F(PreferencesTest, UpdateSettingsChanged) {
  S.StartSettings.ProxySettings.Server = "proxy.example";
  S.StartSettings.ProxySettings.Password = "old";
  ASSERT_TRUE(Run(ppStart, [](TPrefsDialog *d) {
    // The field shows one dot per character and not the password: three for "old", ten for "new
    // secret" below.
    EXPECT_EQ(d->edProxyPwd->text(), QString(3, QChar(0x25CF)));
    // Typing a server name that is the same changes nothing.
    d->edProxy->setText("proxy.example");
    // setText() clears the modified flag, so it has to be set afterwards to look like typing. The
    // dialog must then compare the text itself and find it equal.
    d->edProxy->setModified(true);
  }));
  EXPECT_FALSE(S.StartSettings.UpdateChg);
  // Only the password, through its own dialog.
  ASSERT_TRUE(Run(ppStart, [](TPrefsDialog *d) {
    // Queued before the click on the button, which returns once the password dialog has closed.
    OnNext<TPasswordDialog>([](TPasswordDialog *p) {
      p->edtPwd->setText("new secret");
      Click(p, "OKBtn");
    });
    Click(d, "bbPassword");
    EXPECT_EQ(d->edProxyPwd->text(), QString(10, QChar(0x25CF)));
  }));
  EXPECT_TRUE(S.StartSettings.UpdateChg);
  EXPECT_EQ(S.StartSettings.ProxySettings.Password, "new secret");
  // Cleared so that the next check shows the effect of the port alone.
  S.StartSettings.UpdateChg = false;
  ASSERT_TRUE(Run(ppStart, [](TPrefsDialog *d) { d->rePort->SetValue(3128); }));
  EXPECT_TRUE(S.StartSettings.UpdateChg);
  EXPECT_EQ(S.StartSettings.ProxySettings.Port, 3128);
}

TEST_F(PreferencesTest, LogLevelOffersItsOptions) {
  S.LogSettings.LogMode = 0;
  ASSERT_TRUE(Run(ppLog, [](TPrefsDialog *d) {
    EXPECT_FALSE(d->cbPrint->isEnabled());
    EXPECT_TRUE(d->cbWarning->isHidden());
    d->cbLogMode->setCurrentIndex(1);
    // Qt sends activated() when a user picks an entry, not for setCurrentIndex(), so the test
    // sends it itself to make the dialog adapt its options.
    emit d->cbLogMode->activated(1);
    EXPECT_TRUE(d->cbPrint->isEnabled());
    EXPECT_FALSE(d->cbWarning->isHidden());
    EXPECT_EQ(d->cbWarning->text(), "Show warnings and detailed error messages");
    d->cbPrint->setChecked(true);
    d->cbWarning->setChecked(true);
    d->rbTaskLog->click();
    d->cbDelLog->setChecked(true);
  }));
  // Level 1 plus the four options chosen above, 0x345 in total.
  EXPECT_EQ(S.LogSettings.LogMode, 0x01 | 0x04 | 0x40 | 0x200 | 0x100);
  ASSERT_TRUE(Run(ppLog, [](TPrefsDialog *d) {
    d->cbLogMode->setCurrentIndex(0);
    emit d->cbLogMode->activated(0);
  }));
  // Going back to level 0 drops the option bits as well: 0x345 becomes 0, not 0x344.
  EXPECT_EQ(S.LogSettings.LogMode, 0);
}

TEST_F(PreferencesTest, EmptyNamesTakeTheirDefaults) {
  ASSERT_TRUE(Run(ppOther, [](TPrefsDialog *d) {
    d->edDriveId->setText("Disk-");
    d->edBakPrefix->clear();
    d->edSyncSuffix->clear();
    d->reWait->setText("99");  // left in the field: its nearest limit
  }));
  // A text without the "?" gets one appended.
  EXPECT_EQ(S.OtherSettings.DefDriveId, "Disk-?");
  EXPECT_EQ(S.SecCopySettings.BakPrefix, "~");
  EXPECT_EQ(S.SecCopySettings.SyncSuffix, "sync");
  // 99 is cut to the upper limit, 20, without a message. The port in the next test is refused
  // instead.
  EXPECT_EQ(S.ViewSettings.AutoWaitTime, 20);
}

TEST_F(PreferencesTest, ValuesOutOfRangeAreRefused) {
  ASSERT_TRUE(Run(ppStart, [](TPrefsDialog *d) {
    d->rePort->setText("70000");
    QString text;
    // The box opens during the click on OK, so its handler has to be waiting by then.
    OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
      text = MessageText(Box);
      CloseBox(Box);
    });
    Click(d, "OKBtn");
    // The refused OK leaves the dialog open. With the port corrected, the click that Run adds
    // after this callback closes it.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(text.contains("65535")) << text.toStdString();
    d->rePort->setText("8080");
  }));
  EXPECT_EQ(S.StartSettings.ProxySettings.Port, 8080);
}

TEST_F(PreferencesTest, FileTypesNotCompressed) {
  S.CopySettings.NoCompress = "gz,zip";
  ASSERT_TRUE(Run(ppCopy, [](TPrefsDialog *d) {
    EXPECT_EQ(d->lbNoCompList->selectedItems().size(), 1);
    // ".TXT" is stored without its dot and keeps its capitals. A lone "." stands for files without
    // an extension and is listed as "<ohne>".
    for (const char *typed : {".TXT", "."}) {
      OnNext<TInputTextDialog>([typed](TInputTextDialog *i) {
        EXPECT_EQ(i->Descriptor->text(), "Add file type");
        i->TextField->setEditText(typed);
        Click(i, "OKBtn");
      });
      Click(d, "btnAdd");
    }
    EXPECT_EQ(d->lbNoCompList->currentItem()->text(), "<ohne>");
    // Removing one asks with its name.
    d->lbNoCompList->clearSelection();
    // "<ohne>" is at the top because "<" sorts before letters.
    d->lbNoCompList->item(0)->setSelected(true);
    QString question;
    AnswerNext("&Yes", &question);
    Click(d, "btnRemove");
    // The caption, a line break, the question.
    EXPECT_EQ(question.remove(QLatin1Char('\r')),
              "File types not to be compressed\nRemove file type \"<ohne>\" from list?");
  }));
  // Capitals sort before small letters, hence TXT ahead of gz.
  EXPECT_EQ(S.CopySettings.NoCompress, "TXT,gz,zip");
  ASSERT_TRUE(Run(ppCopy, [](TPrefsDialog *d) {
    AnswerNext("&Yes");
    Click(d, "btnDefault");
  }));
  EXPECT_EQ(S.CopySettings.NoCompress, DefaultNoCompress);
}

TEST_F(PreferencesTest, PrinterPageNeedsAPrinter) {
  ASSERT_TRUE(Run(ppCopy, [](TPrefsDialog *d) {
    QString text;
    OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
      text = MessageText(Box);
      CloseBox(Box);
    });
    // The message box opens and closes within this call, so the checks below see the state after
    // the dialog has gone back to its former page.
    d->lbPages->setCurrentRow(ppPrinter);
    EXPECT_EQ(text, "No printers available on this system!");
    // The page and the list are checked separately, as both have to return.
    EXPECT_EQ(d->pcPages->currentIndex(), ppCopy);
    EXPECT_EQ(d->lbPages->currentRow(), ppCopy);
  }));
  EXPECT_TRUE(S.PrinterSettings.PrtName.isEmpty());
  TPrefsDialog::PrinterNames = [] { return QStringList{"Office", "Lab"}; };
  S.PrinterSettings.PrtName = "Lab";
  ASSERT_TRUE(Run(ppPrinter, [](TPrefsDialog *d) {
    EXPECT_EQ(d->cxPrinter->currentText(), "Lab");
    EXPECT_EQ(d->edLeft->text(), "2.00");
    EXPECT_EQ(d->edFont->text(), "Courier New - 10pt");
    d->edTop->SetValue(1.256);
    d->rbLandscape->setChecked(true);
  }));
  EXPECT_EQ(S.PrinterSettings.PrtName, "Lab");
  // Margins are stored in hundredths and rounded: 1.256 gives 125.6 and so 126, where cutting off
  // would give 125.
  EXPECT_EQ(S.PrinterSettings.Margins.top(), 126);
  EXPECT_EQ(S.PrinterSettings.Orientation, 1);
}

TEST_F(PreferencesTest, FolderGroups) {
  const QString chosen = root + "/chosen/";
  QDir().mkpath(chosen);
  TPrefsDialog::SelectFolderFn = [&chosen](const QString &, const QString &, QString &Dir) {
    Dir = chosen;
    return true;
  };
  S.Directories.UseTempDir = false;  // given on the command line
  S.Directories.TempDir = "/cmd/tmp/";
  ASSERT_TRUE(Run(ppDirectories, [&](TPrefsDialog *d) {
    const TFolderGroup &task = d->Folders[TPrefsDialog::fgTask];
    EXPECT_TRUE(task.rbDefault->isChecked());
    EXPECT_TRUE(task.Edit->isReadOnly());
    EXPECT_EQ(task.Edit->text(), CurrentTaskDir);
    // "Selected" with nothing remembered asks for a folder.
    task.rbSelected->click();
    EXPECT_EQ(task.Edit->text(), chosen);
    EXPECT_FALSE(task.Edit->isReadOnly());
    // "Default" keeps it for a later "Selected".
    task.rbDefault->click();
    EXPECT_EQ(task.Edit->text(), CurrentTaskDir);
    task.rbSelected->click();
    EXPECT_EQ(task.Edit->text(), chosen);
    const TFolderGroup &temp = d->Folders[TPrefsDialog::fgTemp];
    EXPECT_TRUE(temp.Browse->isHidden());
    EXPECT_TRUE(temp.rbDefault->isHidden());
    EXPECT_EQ(temp.Hint->text(),
              "The path was specified in the command line and cannot be changed");
    // Browsing from "Default" selects the folder.
    const TFolderGroup &log = d->Folders[TPrefsDialog::fgLog];
    log.Browse->click();
    EXPECT_TRUE(log.rbSelected->isChecked());
    EXPECT_EQ(log.Edit->text(), chosen);
  }));
  // The task group was left on "Selected", so its folder is stored; while on "Default" it was
  // merely remembered.
  EXPECT_EQ(S.Directories.TaskDir, chosen);
  EXPECT_EQ(S.Directories.LogDir, chosen);
  EXPECT_EQ(S.Directories.TempDir, "/cmd/tmp/");
}

TEST_F(PreferencesTest, SettingsFolder) {
  const QString appdata = root + "/appdata/";
  // A chosen folder that is gone: the group opens on "Default"; OK leaves
  // the stored value alone.
  SetIniPath(root + "/gone/", appdata);
  S.Directories.IniLoc = ilRegistry;
  ASSERT_TRUE(Run(ppDirectories, [&](TPrefsDialog *d) {
    const TFolderGroup &ini = d->Folders[TPrefsDialog::fgIni];
    EXPECT_TRUE(ini.rbDefault->isChecked());
    EXPECT_EQ(ini.Edit->text(), appdata);
    EXPECT_EQ(d->laIniNote->text(),
              "Note: a user selected ini directory will be stored in the settings file");
  }));
  // The location falls back to normal although the stored path, checked next, still names the
  // missing folder.
  EXPECT_EQ(S.Directories.IniLoc, ilNormal);
  EXPECT_EQ(ReadIniPath(), root + "/gone/");

  // Choosing a folder stores it as typed and moves the settings file there.
  const QString chosen = root + "/mine";
  QDir().mkpath(chosen);
  TPrefsDialog::SelectFolderFn = [&chosen](const QString &, const QString &, QString &Dir) {
    Dir = chosen;
    return true;
  };
  ASSERT_TRUE(Run(ppDirectories,
                  [](TPrefsDialog *d) { d->Folders[TPrefsDialog::fgIni].rbSelected->click(); }));
  EXPECT_EQ(S.Directories.IniLoc, ilRegistry);
  EXPECT_EQ(ReadIniPath(), chosen + "/");
  EXPECT_EQ(SettingsFileName, chosen + "/Corvane.ini");
  // "Default" again: the value goes, the settings go back to the per-user
  // folder.
  ASSERT_TRUE(Run(ppDirectories, [&](TPrefsDialog *d) {
    // The stored folder exists this time, so the group opens on "Selected", unlike in the first
    // run.
    EXPECT_TRUE(d->Folders[TPrefsDialog::fgIni].rbSelected->isChecked());
    d->Folders[TPrefsDialog::fgIni].rbDefault->click();
  }));
  EXPECT_EQ(ReadIniPath(), "");
  EXPECT_EQ(SettingsFileName, appdata + "Corvane.ini");
  // A settings file of the command line is only shown.
  S.Directories.IniLoc = ilCommand;
  ASSERT_TRUE(Run(ppDirectories, [](TPrefsDialog *d) {
    const TFolderGroup &ini = d->Folders[TPrefsDialog::fgIni];
    EXPECT_TRUE(ini.Browse->isHidden());
    EXPECT_TRUE(ini.Edit->isReadOnly());
  }));
  EXPECT_EQ(S.Directories.IniLoc, ilCommand);
}

TEST_F(PreferencesTest, FolderEntry) {
  // The file has to exist, not just be named: once it is removed below, the box opens unchecked.
  const QString task = CurrentTaskDir + "default.buj";
  writeFile(task, "[Global]\n");
  // Checking the box without a default task asks for one.
  TPrefsDialog::GetDefaultTaskFn = [&task](QString &File) {
    File = task;
    return true;
  };
  ASSERT_TRUE(Run(ppOther, [&](TPrefsDialog *d) {
    EXPECT_FALSE(d->cbContextMenu->isChecked());
    EXPECT_EQ(d->edDefaultTask->placeholderText(), "Not specified");
    d->cbContextMenu->click();
    EXPECT_EQ(d->edDefaultTask->text(), task);
  }));
  EXPECT_TRUE(HasUserFolderMenu());
  EXPECT_TRUE(S.OtherSettings.ContextMenu);
  EXPECT_EQ(S.OtherSettings.DefaultTask, task);

  // With the default task gone, the box opens unchecked, and leaving it so
  // removes nothing.
  QFile::remove(task);
  ASSERT_TRUE(Run(ppOther, [](TPrefsDialog *d) { EXPECT_FALSE(d->cbContextMenu->isChecked()); }));
  // OK acts on a change of the box, not on its state. It opened unchecked and stayed so, hence the
  // entry survives while the record says false.
  EXPECT_TRUE(HasUserFolderMenu());
  EXPECT_FALSE(S.OtherSettings.ContextMenu);

  // Unchecking it with the task there removes the entry.
  writeFile(task, "[Global]\n");
  ASSERT_TRUE(Run(ppOther, [](TPrefsDialog *d) {
    // The record said false after the last run, so the box follows the existing entry and task
    // file, not the stored flag.
    EXPECT_TRUE(d->cbContextMenu->isChecked());
    d->cbContextMenu->click();
  }));
  EXPECT_FALSE(HasUserFolderMenu());

  // The machine's entry disables the box; OK changes nothing.
  writeFile(root + "/share/applications/corvane-backup-folder.desktop", "[Desktop Entry]\n");
  ASSERT_TRUE(Run(ppOther, [](TPrefsDialog *d) {
    EXPECT_FALSE(d->cbContextMenu->isEnabled());
    EXPECT_FALSE(d->cbContextMenu->isChecked());
  }));
  EXPECT_FALSE(HasUserFolderMenu());
  EXPECT_FALSE(S.OtherSettings.ContextMenu);
}

TEST(CustomColors, KeptInTheDialogsList) {
  // FFFFFFFF marks a free entry.
  QStringList colors{"ColorA=00ff00", "ColorB=FFFFFFFF"};
  AddCustomColor(colors, 0x00FF00, 0);  // there already (case ignored)
  EXPECT_EQ(colors, QStringList({"ColorA=00ff00", "ColorB=FFFFFFFF"}));
  // The free entry wins over the slot passed in: slot 0 keeps its color.
  AddCustomColor(colors, 0xA0FFFF, 0);  // into the free entry
  EXPECT_EQ(colors, QStringList({"ColorA=00ff00", "ColorB=A0FFFF"}));
  // Nothing is free and the list has fewer than 16 entries, so it grows. The third entry gets the
  // third letter, C.
  AddCustomColor(colors, 0x0000FF, 1);  // appended
  EXPECT_EQ(colors.last(), "ColorC=0000FF");
  while (colors.size() < 16) colors << "ColorX=123456";
  // With 16 entries, none free and none equal, slot 1 is overwritten. It keeps its name ColorB,
  // and the list doesn't grow.
  AddCustomColor(colors, 0x000001, 1);  // full: into its slot
  EXPECT_EQ(colors[1], "ColorB=000001");
  EXPECT_EQ(colors.size(), 16);
}
