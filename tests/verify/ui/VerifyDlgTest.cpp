/*
 * Drives the verify window without a person at the screen and checks what it makes of tasks, task
 * files and settings. Callbacks that would open further dialogs are replaced by lambdas that
 * record the call or give a prepared answer. A task goes in through SetTask, LoadTaskFile, Init or
 * PrepareNew, the test then works the widgets, and the result is read back with Task() and
 * EditStatus(). Tests with a table build a new Fixture for each row, so no row sees the state of
 * another. The last two tests use the program's single window and its global settings names
 * instead, and depend on their order.
 */
#include "VerifyDlg.h"

#include "DialogTypes.h"
#include "FileAgeBox.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "VerifyEntry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

// The lambdas hold a pointer to this object, so a Fixture must stay where it was built and not be
// copied. They read Answer and SaveTo when called, which lets a test set both after construction.
// Left alone, the fixture declines: questions get mrNo, the file choosers return an empty name and
// the FTP dialog counts as cancelled.
struct Fixture {
  TVerifyDialog Dlg;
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
    Dlg.ChooseLoadFile = [](const QString &) { return QString(); };
    Dlg.EditFtp = [](TFtpParams &) { return false; };
  }
};

}  // namespace

// The unit index counts days, weeks, months and years from 0, so index 2 turns raNewerWeeks into
// raNewerMonths. The direction, older or newer, must survive each switch.
TEST(VerifyDlg, UnitSwitchKeepsOlderOrNewer) {
  struct Case {
    TRestoreAge from;
    int unit;
    TRestoreAge to;
  } cases[] = {{raNewerWeeks, 2, raNewerMonths},
               {raOlderWeeks, 2, raOlderMonths},
               {raOlderDays, 3, raOlderYears},
               {raNewerYears, 0, raNewerDays}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.from));
    Fixture f;
    TVerifyTask t;
    t.AgeMode = c.from;
    t.TimeCount = 2;
    f.Dlg.SetTask(t);
    // Loading a task counts as saved, so the esChanged expected below can only come from the
    // switch of unit.
    ASSERT_EQ(f.Dlg.EditStatus(), esSaved);
    f.Dlg.gbAge->cbTimeUnits->setCurrentIndex(c.unit);
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test sends it itself.
    emit f.Dlg.gbAge->cbTimeUnits->activated(c.unit);
    EXPECT_EQ(f.Dlg.Task().AgeMode, c.to);
    EXPECT_EQ(f.Dlg.gbAge->reCount->toolTip(),
              "Enter number of " + f.Dlg.gbAge->cbTimeUnits->currentText());
    EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  }
}

TEST(VerifyDlg, LayoutDecidesWhatIsShown) {
  struct Case {
    TVerifyLayout layout;
    bool targets, packing, secCopies, ftpChoice, select;
  } cases[] = {{vlSeparate, true, true, true, true, false},
               {vlZipPerDir, true, false, false, false, true},
               {vlSingleZip, false, false, false, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.layout));
    Fixture f;
    TVerifyTask t;
    t.Source = "/backup";
    // Starts with "No decryption" ticked, so that a layout which drops it can be told from one
    // which keeps it.
    t.NoDecrypt = true;
    f.Dlg.SetTask(t);
    // An archive is entered for all three layouts: vlSeparate must cut it back to "/backup", while
    // the two zip layouts keep the full name.
    f.Dlg.cbSource->setEditText("/backup/archive.zip");
    f.Dlg.SetVerifyMode(c.layout, false);
    // The window is never shown here, so isVisible() would be false throughout; isVisibleTo()
    // tells whether the widget would appear along with its window.
    EXPECT_EQ(f.Dlg.rbtOrigin->isVisibleTo(&f.Dlg), c.targets);
    EXPECT_EQ(f.Dlg.UnpackCB->isVisibleTo(&f.Dlg), c.packing);
    EXPECT_EQ(f.Dlg.cbDecrypt->isVisibleTo(&f.Dlg), c.packing);
    EXPECT_EQ(f.Dlg.gbSec->isVisibleTo(&f.Dlg), c.secCopies);
    EXPECT_EQ(f.Dlg.rbFtp->isEnabled(), c.ftpChoice);
    EXPECT_EQ(f.Dlg.rbtSelect->isChecked(), c.select);
    // Leaving separate files drops "No decryption"; separate files need a
    // folder, not the archive.
    EXPECT_EQ(f.Dlg.cbDecrypt->isChecked(), c.layout == vlSeparate);
    EXPECT_EQ(f.Dlg.cbSource->currentText(),
              c.layout == vlSeparate ? "/backup" : "/backup/archive.zip");
    EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  }
}

// The settings entered without a task file come back when the loaded task is closed. Two files are
// loaded in turn, so the second load must not park the first task in place of the user's own
// settings.
TEST(VerifyDlg, OwnSettingsAreParkedWhileATaskIsLoaded) {
  QTemporaryDir dir;
  Fixture f;
  TVerifyTask own;
  own.Source = "/own/backup";
  own.Origin = false;
  own.DestDir = "/own/sources";
  own.AgeMode = raOlderWeeks;
  own.TimeCount = 3;
  f.Dlg.SetTask(own);

  TVerifyTask task;
  task.Source = "/task/archive.zip";
  task.VerifyMode = vlSingleZip;
  task.DestDir = "/task/sources";
  task.DefPwd = "secret";
  task.AgeMode = raSince;
  const QString withPwd = dir.filePath("a.vfj");
  ASSERT_TRUE(WriteVerifyTaskFile(withPwd, task));
  // The second file is written from the same task with the password emptied, so a leftover
  // "secret" in the window can only come from the first file.
  task.DefPwd.clear();
  task.Source = "/task/other.zip";
  const QString without = dir.filePath("b.vfj");
  ASSERT_TRUE(WriteVerifyTaskFile(without, task));

  ASSERT_TRUE(f.Dlg.LoadTaskFile(withPwd));
  EXPECT_EQ(f.Dlg.Task().DefPwd, "secret");
  EXPECT_EQ(f.Dlg.Task().VerifyMode, vlSingleZip);
  EXPECT_TRUE(f.Dlg.windowTitle().endsWith(" - Verify backed-up files [a]"));
  // A task without a password leaves none of the task before.
  ASSERT_TRUE(f.Dlg.LoadTaskFile(without));
  EXPECT_EQ(f.Dlg.Task().DefPwd, "");
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/task/other.zip");
  EXPECT_EQ(f.Dlg.EditStatus(), esSaved);

  // Nothing was changed since the load, so closing asks no question. The task is let go, but its
  // file name stays available as the last one used.
  f.Dlg.reject();
  EXPECT_TRUE(f.Questions.isEmpty());
  EXPECT_FALSE(f.Dlg.LoadedTask());
  EXPECT_EQ(f.Dlg.LastTaskFile(), without);
  const TVerifyTask back = f.Dlg.Task();
  // Each of these values differs from the loaded tasks or from what they set, which shows that the
  // whole set was restored and not just the source.
  EXPECT_EQ(back.Source, "/own/backup");
  EXPECT_EQ(back.DestDir, "/own/sources");
  EXPECT_FALSE(back.Origin);
  EXPECT_EQ(back.VerifyMode, vlSeparate);
  EXPECT_EQ(back.AgeMode, raOlderWeeks);
  EXPECT_EQ(back.TimeCount, 3);
  EXPECT_EQ(f.Dlg.windowTitle(), "Verify backed-up files");
}

// Closing with changes asks once, and the answer decides: mrCancel keeps the window, mrNo closes
// it without a file, and mrYes closes it only if the save succeeds.
TEST(VerifyDlg, SaveQuestionAndAFailedSave) {
  QTemporaryDir dir;
  const QString good = dir.filePath("new.vfj");
  TestEnv::writeFile(dir.filePath("plain"), "x");
  const QString bad = dir.filePath("plain/new.vfj");  // below a file: cannot be written
  struct Case {
    const char *name;
    int answer;
    QString saveTo;
    bool closes, saved;
  } cases[] = {
      {"Cancel keeps the window", mrCancel, good, false, false},
      {"No closes without saving", mrNo, good, true, false},
      {"Yes saves", mrYes, good, true, true},
      {"Yes with a failed save keeps the window", mrYes, bad, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier row would make the check for a saved file meaningless.
    QFile::remove(good);
    Fixture f;
    f.Answer = c.answer;
    f.SaveTo = c.saveTo;
    // The window has to be on screen, since closing is judged by isVisible().
    f.Dlg.show();
    f.Dlg.cbSource->setEditText("/backup");
    ASSERT_EQ(f.Dlg.EditStatus(), esChanged);
    f.Dlg.reject();
    EXPECT_EQ(f.Questions, QStringList({"Save verify task?"}));
    EXPECT_EQ(f.Dlg.isVisible(), !c.closes);
    EXPECT_EQ(QFile::exists(good), c.saved);
    if (c.saveTo == bad) {
      // The task was not saved, so it still counts as changed.
      EXPECT_EQ(f.Errors.size(), 1);
      EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
      EXPECT_TRUE(f.Dlg.btSave->isEnabled());
      EXPECT_EQ(f.Dlg.TaskFile(), "");
    }
    // In the rows where the window stays open it is put away here.
    f.Dlg.hide();
  }
}

// Choosing FTP opens its parameter dialog, and only a confirmed dialog may switch the location.
// When cancelled, the choice returns to local and the task still counts as saved.
TEST(VerifyDlg, CancellingFtpLeavesTheLocation) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Fixture f;
    int asked = 0;
    f.Dlg.EditFtp = [&](TFtpParams &p) {
      ++asked;
      // The host is filled in even when the dialog is then cancelled, so the test notices if
      // values of a cancelled dialog reach the task.
      p.Host = "ftp.example.org";
      return ok;
    };
    TVerifyTask t;
    t.Source = "/media/backup";
    f.Dlg.SetTask(t);
    f.Dlg.show();
    f.Dlg.rbFtp->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Dlg.Task().VfFtp, ok);
    EXPECT_EQ(f.Dlg.rbLocal->isChecked(), !ok);
    EXPECT_EQ(f.Dlg.cbSource->currentText(), "/media/backup");
    EXPECT_EQ(f.Dlg.Task().FtpPar.Host, ok ? "ftp.example.org" : "");
    EXPECT_EQ(f.Dlg.EditStatus(), ok ? esChanged : esSaved);
    // A server location rules out the single archive and hides the security copies; this matches
    // the layout test, where the zip layouts disable the FTP choice.
    EXPECT_EQ(f.Dlg.rbSingleZip->isEnabled(), !ok);
    EXPECT_EQ(f.Dlg.gbSec->isVisible(), !ok);
    f.Dlg.hide();
  }
}

// The identifier needs a "?" as placeholder: it is appended to "Drv", not doubled in "Drive-?",
// and stands alone for empty input.
TEST(VerifyDlg, DriveIdentifierGetsItsPlaceholder) {
  struct Case {
    const char *entered, *stored;
  } cases[] = {{"Drv", "Drv?"}, {"Drive-?", "Drive-?"}, {"", "?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entered);
    Fixture f;
    f.Dlg.EditText = [&](const QString &, const QString &, QString &Text) {
      Text = c.entered;
      return true;
    };
    f.Dlg.bbtDriveId->setEnabled(true);
    f.Dlg.EditDriveId();
    EXPECT_EQ(f.Dlg.Task().DriveIdent, c.stored);
    EXPECT_EQ(f.Dlg.bbtDriveId->toolTip(), QString("Drive identifier = ") + c.stored);
    EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  }
}

// Both dialogs change their values before they return, so the round with false shows that a
// cancelled dialog leaves no trace in the task.
TEST(VerifyDlg, MailAndPasswordThroughTheirDialogs) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Fixture f;
    QString asked;
    f.Dlg.EditMail = [&](const QString &Name, TMailData &Data, TMailMode &Mode) {
      asked = Name;
      // Ticking the box proposes mmAlways before the dialog opens; the dialog's own choice,
      // mmError, then replaces it.
      EXPECT_EQ(Mode, mmAlways);
      Data.SMTP = "smtp.example.org";
      Mode = mmError;
      return ok;
    };
    f.Dlg.EditPassword = [&](QString &Pwd) {
      Pwd = "fixed";
      return ok;
    };
    f.Dlg.show();
    f.Dlg.cbMail->click();
    EXPECT_EQ(asked, "Verify task: ");
    // Cancelling also takes the tick back out, so the box and the mail mode agree.
    EXPECT_EQ(f.Dlg.cbMail->isChecked(), ok);
    EXPECT_EQ(f.Dlg.Task().MailMode, ok ? mmError : mmNone);
    f.Dlg.btnPassword->click();
    EXPECT_EQ(f.Dlg.Task().DefPwd, ok ? "fixed" : "");
    f.Dlg.hide();
  }
}

TEST(VerifyDlg, AccountAndLogSettingsThroughTheirDialogs) {
  QTemporaryDir dir;
  const QString file = dir.filePath("log.vfj");
  ASSERT_TRUE(WriteVerifyTaskFile(file, TVerifyTask()));
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded);
    Fixture f;
    if (loaded) {
      ASSERT_TRUE(f.Dlg.LoadTaskFile(file));
    }
    f.Dlg.cbSource->setEditText("/net/share/backup");
    // Typing the source marked the task as changed. Setting it back to saved makes the later
    // esChanged the work of the account dialog.
    f.Dlg.SetEditStatus(esSaved);
    QString title, hint;
    f.Dlg.EditAccount = [&](const QString &Title, const QString &Hint, QString &User,
                            QString &Pwd) {
      title = Title;
      hint = Hint;
      User = "backup";
      Pwd = "pw";
      return true;
    };
    f.Dlg.itAccount->trigger();
    EXPECT_EQ(title, "Verify files");
    EXPECT_EQ(hint, "User account for connection to\n/net/share/backup");
    EXPECT_EQ(f.Dlg.Task().UserAccount, "backup");
    EXPECT_EQ(f.Dlg.Task().UserPwd, "pw");
    EXPECT_EQ(f.Dlg.EditStatus(), esChanged);

    // Starts as the opposite of the expected value, so the check fails if the log dialog is never
    // called.
    bool ownFile = !loaded;
    f.Dlg.EditLog = [&](bool OwnFile, qint32 &Mode, QString &Name) {
      ownFile = OwnFile;
      Mode = 3;
      Name = "own.log";
      return true;
    };
    // Qt ignores click() on a disabled button, so it is enabled first whatever state the window
    // gave it.
    f.Dlg.btLog->setEnabled(true);
    f.Dlg.btLog->click();
    // Only a task file has a log file of its own.
    EXPECT_EQ(ownFile, loaded);
    EXPECT_EQ(f.Dlg.Task().ProtMode, 3);
    EXPECT_EQ(f.Dlg.Task().TaskLogName, "own.log");
  }
}

TEST(VerifyDlg, SecurityCopiesAreAlwaysBothKinds) {
  Fixture f;
  QString title;
  f.Dlg.EditSecCopies = [&](const QString &Title, TSecSettings &Bak, TSecSettings &Sync,
                            const QString &) {
    title = Title;
    // Asks for files only; the window must still end up with directories as well, which the label
    // text and the selection below confirm.
    Bak.Selection = TSecSelections{ssFiles};
    Bak.DirPrefix = "~";
    Bak.FileSuffix = "bak";
    Sync.DirPrefix = "_";
    Sync.FileSuffix = "sync";
    return true;
  };
  f.Dlg.btnBakCopies->click();
  EXPECT_EQ(title, "Exclude security copies from verification");
  EXPECT_EQ(f.Dlg.laBakSec->text(), "Directories with prefix \"~\"\nFiles with suffix \"bak\"");
  EXPECT_EQ(f.Dlg.laSyncSec->text(), "Directories with prefix \"_\"\nFiles with suffix \"sync\"");
  EXPECT_TRUE(f.Dlg.Task().BakSec.Selection.Contains(ssDirs));
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
}

// A task can be scheduled only from a file. With the current settings they are saved first;
// otherwise a file is loaded. If either file dialog returns an empty name, nothing is scheduled.
TEST(VerifyDlg, ScheduledTaskButtonSavesOrLoadsFirst) {
  QTemporaryDir dir;
  const QString file = dir.filePath("sched.vfj");
  struct Case {
    const char *name;
    bool useCurrent;
    QString saveTo;
    QString scheduled;
  } cases[] = {{"current settings saved", true, file, file},
               {"saving cancelled", true, QString(), QString()},
               {"loading cancelled", false, file, QString()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    Fixture f;
    f.SaveTo = c.saveTo;
    f.Dlg.Confirm = [&](const QString &Text) {
      EXPECT_EQ(Text, "Use current settings?");
      return c.useCurrent;
    };
    // Kept as a list so that a second call would show up as well as a missing one.
    QStringList scheduled;
    f.Dlg.ScheduleTask = [&](const QString &Task) { scheduled << Task; };
    f.Dlg.cbSource->setEditText("/backup");
    f.Dlg.ScheduleClick();
    EXPECT_EQ(scheduled, c.scheduled.isEmpty() ? QStringList() : QStringList{c.scheduled});
    EXPECT_EQ(QFile::exists(file), !c.scheduled.isEmpty());
  }
}

// Covers the round trip through the settings file: what Init takes over, what it ignores, and what
// SaveToIni writes or removes.
TEST(VerifyDlg, OwnStateInTheSettingsFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Corvane.ini");
  {
    TMemIniFile f(ini);
    f.WriteString("Verify", "Source", "/hist/backup");
    f.WriteString("Verify", "DestDir", "/hist/sources");
    f.WriteInteger("Verify", "Mode", raOlderDays);  // never read back
    f.WriteInteger("Verify", "TimeCount", 5);
    f.WriteBool("Verify", "UnCompress", false);
    f.WriteBool("Verify", "NoDecrypt", true);
    f.WriteString("Verify", "BakPrefix", "old-");
    f.WriteString("Verify", "DriveId", "Other?");  // never read back
    f.WriteString("Verify", "DirPrefix", "obsolete");
    f.WriteString("VSource", "History0", "/hist/backup");
    f.WriteString("VSource", "History1", "/hist/older");
    f.UpdateFile();
  }
  {
    Fixture f;
    f.Dlg.Init(ini);
    const TVerifyTask t = f.Dlg.Task();
    EXPECT_EQ(t.Source, "/hist/backup");
    // The source equals the first history entry, so the list holds two entries and not three.
    EXPECT_EQ(f.Dlg.cbSource->count(), 2);
    EXPECT_EQ(t.DestDir, "/hist/sources");
    EXPECT_TRUE(t.Origin);
    EXPECT_EQ(t.AgeMode, raAll);
    EXPECT_EQ(t.TimeCount, 5);
    EXPECT_FALSE(t.UnCompress);
    EXPECT_TRUE(t.NoDecrypt);
    EXPECT_EQ(t.BakSec.DirPrefix, "old-");
    EXPECT_NE(t.DriveIdent, "Other?");
    // A second Init changes nothing.
    f.Dlg.Init(dir.filePath("other.ini"));
    EXPECT_EQ(f.Dlg.IniName(), ini);
    f.Dlg.cbSource->setEditText("/new/backup");
    f.Dlg.SaveToIni();
  }
  // Read anew from disk, so these checks see what was really written. The obsolete "DirPrefix" key
  // from above must be gone.
  const TMemIniFile back(ini);
  EXPECT_EQ(back.ReadString("Verify", "Source", ""), "/new/backup");
  EXPECT_EQ(back.ReadInteger("Verify", "TimeCount", 0), 5);
  EXPECT_FALSE(back.ValueExists("Verify", "DirPrefix"));
  EXPECT_FALSE(back.ValueExists("Verify", "LogFile"));
  EXPECT_FALSE(back.ValueExists("Verify", "Password"));
}

// Mode 0 leads to comparison with the original places, mode 2 to a folder taken from the backup
// task's first directory entry.
TEST(VerifyDlg, NewTaskFromABackupTask) {
  QTemporaryDir dir;
  struct Case {
    int destMode;
    bool origin;
    QString source, dest;
  } cases[] = {{0, true, "/media/backup", ""}, {2, false, "/media/backup", "/home/u/Docs"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.destMode);
    const QString bu = dir.filePath(QString("task%1.cvt").arg(c.destMode));
    {
      TUnicodeIniFile f(bu, true, true);
      f.WriteString("Global", "Destination", "/media/backup");
      f.WriteInteger("Global", "DestMode", c.destMode);
      f.WriteString("Global", "DriveId", "Drv");
      f.WriteString("Dir000", "Source", "/home/u/Docs");
      f.UpdateFile();
    }
    Fixture f;
    f.Dlg.PrepareNew(bu);
    const TVerifyTask t = f.Dlg.Task();
    EXPECT_EQ(t.Origin, c.origin);
    EXPECT_EQ(f.Dlg.rbtOrigin->isChecked(), c.origin);
    EXPECT_EQ(t.Source, c.source);
    // In the row with the original places the folder is not compared, so its empty value in the
    // table is only a filler.
    if (!c.origin) {
      EXPECT_EQ(t.DestDir, c.dest);
    }
    EXPECT_EQ(t.DriveIdent, "Drv?");
    // A prepared task is neither saved nor changed but new, and it remembers which backup task it
    // came from.
    EXPECT_EQ(f.Dlg.EditStatus(), esNew);
    EXPECT_EQ(f.Dlg.BackupTask(), bu);
  }
}

// Saving and resetting must not create the window as a side effect. This has to run before
// anything calls VerifyDialog(), because the window then exists for the rest of the process.
TEST(VerifyEntry, NothingIsSavedBeforeTheWindowWasMade) {
  EXPECT_FALSE(VerifyDialogMade());
  SaveVerifySettings();
  ResetVerifyDialogPos();
  EXPECT_FALSE(VerifyDialogMade());
}

TEST(VerifyEntry, OneWindowWithTheProgramsSetupAndSettings) {
  QTemporaryDir dir;
  const QString savedProgramIni = ProgramIniName, saved = SettingsFileName;
  // The window keeps its state in the program's settings file, never in
  // the file beside the program (read only while there is no settings
  // file yet).
  ProgramIniName = dir.filePath("beside the program.ini");
  // Must be set before the first VerifyDialog() call, since the window reads its settings when it
  // is made; the 7 below proves it.
  SettingsFileName = dir.filePath("Corvane.ini");
  {
    TMemIniFile ini(SettingsFileName);
    ini.WriteInteger("Verify", "TimeCount", 7);
    ini.UpdateFile();
  }
  QList<TToolTaskWindow *> setUp;
  SetToolWindowSetup([&](TToolTaskWindow &Window) { setUp << &Window; });
  TVerifyDialog *made = VerifyDialog();
  EXPECT_TRUE(VerifyDialogMade());
  EXPECT_EQ(VerifyDialog(), made);
  // The setup ran once although the window was asked for twice.
  EXPECT_EQ(setUp, QList<TToolTaskWindow *>{made});
  EXPECT_EQ(made->Task().TimeCount, 7);
  // Moved away first, so that 50, 50 can only come from the reset.
  made->move(300, 300);
  ResetVerifyDialogPos();
  EXPECT_EQ(made->pos(), QPoint(50, 50));

  made->cbSource->setEditText("/media/backup");
  SaveVerifySettings();
  EXPECT_EQ(TMemIniFile(SettingsFileName).ReadString("Verify", "Source", ""), "/media/backup");
  EXPECT_FALSE(QFileInfo::exists(ProgramIniName));
  // Nothing is written after the program's last save.
  made->cbSource->setEditText("/elsewhere");
  made->SaveToIni();
  EXPECT_EQ(TMemIniFile(SettingsFileName).ReadString("Verify", "Source", ""), "/media/backup");
  // The setup lambda refers to the local list, so it has to be removed before this test ends.
  SetToolWindowSetup(nullptr);
  ProgramIniName = savedProgramIni;
  SettingsFileName = saved;
}
