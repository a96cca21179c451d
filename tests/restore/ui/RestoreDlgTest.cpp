/*
 * Drives the restore dialog through its controls and compares them with the task it holds. The
 * fixture replaces the questions, file choosers and the file system lookup by hooks, so a test
 * decides each answer in advance and no window waits. Data goes in by SetTask, LoadTaskFile, Init
 * or a control, and comes out by Task, a saved task file or the settings file. EditStatus tells
 * throughout whether there is something to save. Loading a task file puts the user's own settings
 * aside, and closing the task brings them back; several tests rest on this. Some tests change
 * program-wide variables and put them back at their end.
 */
#include "RestoreDlg.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "IniFileUtils.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

struct Fixture {
  TRestoreDialog Dlg;
  // What FileSystemOf answers for whatever path the dialog asks about; a test sets it before
  // SetTask.
  TFileSystem Fs = fsNtfs;
  QStringList Questions;
  // Answer to the question on closing; by default nothing is saved.
  int Answer = mrNo;
  QString SaveTo;
  QStringList Errors;

  // The hooks read the members when called, not when set, so a test may change Fs, Answer or
  // SaveTo at any time.
  Fixture() {
    Dlg.ShowError = [this](const QString &text) { Errors << text; };
    Dlg.FileSystemOf = [this](const QString &) { return Fs; };
    Dlg.Ask = [this](const QString &text) {
      Questions << text;
      return Answer;
    };
    Dlg.ChooseSaveFile = [this](const QString &) { return SaveTo; };
  }
  // setChecked works on disabled boxes too, so all five are ticked whatever the state before.
  void TickAll() {
    for (QCheckBox *c :
         {Dlg.cbCreationTime, Dlg.cbPermissions, Dlg.cbSummaries, Dlg.cbStreams, Dlg.cbJunctions})
      c->setChecked(true);
  }
};

}  // namespace

// The target's file system, the layout and an FTP source together decide which options are
// offered. A zip layout switches off all five boxes even on NTFS, and FTP leaves just the
// junctions.
TEST(RestoreDlg, OptionStatesFollowTheFileSystemAndLayout) {
  struct Case {
    const char *name;
    TFileSystem fs;
    TRestoreLayout layout;
    bool ftp;
    // Expected states in the order of the checks below; the last one is the visibility of the
    // security copies group.
    bool creation, permissions, streams, summaries, junctions, securityCopies;
  } cases[] = {
      {"NTFS", fsNtfs, rlSeparate, false, true, true, true, true, true, true},
      {"ext4", fsExt4, rlSeparate, false, true, true, true, true, true, true},
      {"exFAT", fsExtFat, rlSeparate, false, true, false, false, false, true, true},
      {"FAT", fsFat, rlSeparate, false, true, false, false, false, true, true},
      {"network", fsRemote, rlSeparate, false, true, true, false, false, true, true},
      {"zip layout", fsNtfs, rlSingleZip, false, false, false, false, false, false, false},
      {"FTP", fsNtfs, rlSeparate, true, false, false, false, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Fs = c.fs;
    TRestoreTask t;
    t.Source = "/backup";
    t.RsFtp = c.ftp;
    f.Dlg.SetTask(t);
    // Ticked before the mode is set, because SetRestoreMode has to clear the boxes it disables.
    f.TickAll();
    f.Dlg.SetRestoreMode(c.layout, true);
    EXPECT_EQ(f.Dlg.cbCreationTime->isEnabled(), c.creation);
    EXPECT_EQ(f.Dlg.cbPermissions->isEnabled(), c.permissions);
    EXPECT_EQ(f.Dlg.cbStreams->isEnabled(), c.streams);
    EXPECT_EQ(f.Dlg.cbSummaries->isEnabled(), c.summaries);
    EXPECT_EQ(f.Dlg.cbJunctions->isEnabled(), c.junctions);
    // The dialog is not shown here, so isVisible would be false for everything; isVisibleTo tells
    // what would appear with it.
    EXPECT_EQ(f.Dlg.gbBakFiles->isVisibleTo(&f.Dlg), c.securityCopies);
    // A box that becomes disabled is unticked.
    for (QCheckBox *box : {f.Dlg.cbCreationTime, f.Dlg.cbPermissions, f.Dlg.cbStreams,
                           f.Dlg.cbSummaries, f.Dlg.cbJunctions})
      if (!box->isEnabled()) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
      }
    EXPECT_EQ(f.Dlg.cbGz->isVisibleTo(&f.Dlg), c.layout == rlSeparate);
    EXPECT_EQ(f.Dlg.rbZipPerDir->isEnabled(), !c.ftp);
  }
}

// Each layout expects its own kind of source, an archive file or a folder, and switching adapts
// the path.
TEST(RestoreDlg, LayoutSwitching) {
  Fixture f;
  TRestoreTask t;
  t.Source = "/backup/set/root.zip";
  t.Origin = true;
  t.RestMode = rlZipPerDir;
  f.Dlg.SetTask(t);
  // Filling the window from a task does not count as an edit.
  EXPECT_EQ(f.Dlg.EditStatus(), esSaved);
  EXPECT_TRUE(f.Dlg.rbtSelect->isChecked());  // zip layouts restore into a chosen folder
  f.Dlg.rbSeparate->click();
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSeparate);
  // The archive's name is cut off: "/backup/set/root.zip" becomes the folder holding it.
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/backup/set");
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
  EXPECT_TRUE(f.Dlg.btSave->isEnabled());
  f.Dlg.SetRestoreMode(rlSingleZip, true);
  EXPECT_FALSE(f.Dlg.rbtOrigin->isVisibleTo(&f.Dlg));
}

// One value of the task, such as raOlderWeeks, is shown by three controls: the radio button for
// the direction, the unit box (0 days, 1 weeks, 3 years) and the page with the fields. A new unit
// keeps the direction.
TEST(RestoreDlg, AgeRuleAndTimeUnits) {
  Fixture f;
  f.Dlg.SetAgeMode(raOlderWeeks, true);
  EXPECT_TRUE(f.Dlg.rbOlder->isChecked());
  EXPECT_EQ(f.Dlg.cbTimeUnits->currentIndex(), 1);
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 1);
  f.Dlg.cbTimeUnits->setCurrentIndex(3);
  // setCurrentIndex alone does not send activated, which Qt emits for a user's choice, so the test
  // sends it.
  emit f.Dlg.cbTimeUnits->activated(3);
  EXPECT_EQ(f.Dlg.Task().AgeMode, raOlderYears);
  f.Dlg.SetAgeMode(raNewerWeeks, true);
  f.Dlg.cbTimeUnits->setCurrentIndex(0);
  // Unit 0 with "newer" gives raNewerDays: the direction comes from the mode set before.
  emit f.Dlg.cbTimeUnits->activated(0);
  EXPECT_EQ(f.Dlg.Task().AgeMode, raNewerDays);
  f.Dlg.rbSince->click();
  EXPECT_EQ(f.Dlg.Task().AgeMode, raSince);
  // Page 2 belongs to a fixed date, page 1 to a number of units, and page 0 to no limit.
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 2);
  f.Dlg.rbAll->click();
  EXPECT_EQ(f.Dlg.pcAge->currentIndex(), 0);
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);
}

// Loading a task file sets the user's own values aside. Closing with the task unchanged unloads it
// and restores source, destination, layout and title.
TEST(RestoreDlg, OwnSettingsAreParkedWhileATaskIsLoaded) {
  QTemporaryDir dir;
  Fixture f;
  TRestoreTask own;
  own.Source = "/own/location";
  own.DestDir = "/own/dest";
  // These are the values that have to come back at the end.
  f.Dlg.SetTask(own);

  TRestoreTask task;
  task.Source = "/task/location";
  task.DestDir = "/task/dest";
  task.RestMode = rlSingleZip;
  task.Source = "/task/archive.zip";
  const QString file = dir.filePath("t.rsj");
  ASSERT_TRUE(WriteRestoreTaskFile(file, task));
  ASSERT_TRUE(f.Dlg.LoadTaskFile(file));
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/task/archive.zip");
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSingleZip);
  EXPECT_TRUE(f.Dlg.windowTitle().contains("t"));
  EXPECT_EQ(f.Dlg.EditStatus(), esSaved);

  // With a task loaded this ends the work on the task; the checks below find the own settings in
  // the window again.
  f.Dlg.reject();  // nothing changed: no question
  EXPECT_TRUE(f.Questions.isEmpty());
  EXPECT_FALSE(f.Dlg.LoadedTask());
  EXPECT_EQ(f.Dlg.cbSource->currentText(), "/own/location");
  EXPECT_EQ(f.Dlg.cbDest->currentText(), "/own/dest");
  EXPECT_EQ(f.Dlg.Task().RestMode, rlSeparate);
  EXPECT_EQ(f.Dlg.windowTitle(), "Restore files from backup");
}

// Closing with unsaved edits asks once. Cancel stops the closing, No drops the edits, and Yes
// writes the file first.
TEST(RestoreDlg, SavePromptOnClose) {
  QTemporaryDir dir;
  const QString file = dir.filePath("new.rsj");
  struct Case {
    const char *name;
    int answer;
    bool closes, saved;
  } cases[] = {
      {"Cancel keeps the window", mrCancel, false, false},
      {"No closes without saving", mrNo, true, false},
      {"Yes saves", mrYes, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so a file left by an earlier case would falsify the check for a
    // saved one.
    QFile::remove(file);
    Fixture f;
    f.Answer = c.answer;
    f.SaveTo = file;
    // Shown, because the case is judged by whether the window is still visible after reject.
    f.Dlg.show();
    f.Dlg.cbSource->setEditText("/backup");
    f.Dlg.cbDest->setEditText("/somewhere");
    ASSERT_EQ(f.Dlg.EditStatus(), esChanged);
    f.Dlg.reject();
    EXPECT_EQ(f.Questions, QStringList({"Save restore task?"}));
    EXPECT_EQ(f.Dlg.isVisible(), !c.closes);
    EXPECT_EQ(QFile::exists(file), c.saved);
    if (c.saved) {
      TRestoreTask back;
      ASSERT_TRUE(ReadRestoreTaskFile(file, back));
      EXPECT_EQ(back.DestDir, "/somewhere");
    }
  }
}

// Switching to FTP takes effect when its settings are confirmed; otherwise source kind, host and
// buttons stay as they were.
TEST(RestoreDlg, ChoosingFtpAsksForItsSettings) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Fixture f;
    int asked = 0;
    f.Dlg.EditFtp = [&](TFtpParams &p) {
      ++asked;
      // Written even when the answer is false, to show that a cancelled edit does not reach the
      // task.
      p.Host = "ftp.example.org";
      return ok;
    };
    f.Dlg.ChooseSourceKind(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Dlg.Task().RsFtp, ok);  // cancelled: stays local
    EXPECT_EQ(f.Dlg.rbLocal->isChecked(), !ok);
    // A confirmed FTP source also ticks this box, and the single zip layout is no longer offered.
    EXPECT_EQ(f.Dlg.cbResetArchive->isChecked(), ok);
    EXPECT_EQ(f.Dlg.Task().FtpPar.Host, ok ? "ftp.example.org" : "");
    EXPECT_EQ(f.Dlg.rbSingleZip->isEnabled(), !ok);
  }
}

// The stored identifier must hold a "?". It is appended when absent, so "Drive" becomes "Drive?",
// while "Drive-?" stays as it is.
TEST(RestoreDlg, DriveIdentifierGetsItsPlaceholder) {
  struct Case {
    const char *entered, *stored;
  } cases[] = {{"Drive", "Drive?"}, {"Drive-?", "Drive-?"}, {"", "?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entered);
    Fixture f;
    f.Dlg.EditText = [&](const QString &, const QString &, QString &text) {
      text = c.entered;
      return true;
    };
    f.Dlg.EditDriveId();
    EXPECT_EQ(f.Dlg.Task().DriveId, c.stored);
    EXPECT_EQ(f.Dlg.EditStatus(), esSaved);  // not a change to save
  }
}

// Writes one dialog's settings, reads the file by itself and then loads it into a second dialog.
// Most values survive; overwrite rule, age rule and the task-like options start afresh.
TEST(RestoreDlg, OwnSettingsAndHistoriesGoToTheSettingsFileAndComeBack) {
  const QString ini = TestEnv::makeTempDir("settings") + "/Corvane.ini";
  TTextFilter filter(true);
  filter.SetFilter("*.doc;*.txt");
  {
    Fixture f;
    f.Dlg.Init(ini);
    // Values that differ from those a new start gives, so that a setting lost on the way would
    // show.
    TRestoreTask own;
    own.Source = "/backups/set";
    own.DestDir = "/restored";
    own.TimeCount = 7;
    own.Date = QDate(2024, 2, 29);
    own.Origin = true;
    own.GzUnpack = false;
    own.ZipUnpack = true;
    own.NoDecrypt = true;
    own.SecurityCopies = true;
    own.BakSec.Selection.Include(ssFiles);
    own.BakSec.FileSuffix = ".bak";
    own.Filter = filter;
    own.DeltaTime = 5;
    own.DstIgnore = true;
    own.CreationTime = own.EmptyDirs = own.ResetArchive = own.SyncMode = true;
    own.Overwrite = owAll;
    own.AgeMode = raSince;
    f.Dlg.SetTask(own);
    // The start button puts both places into their histories.
    f.Dlg.StartTask = [](TRestoreDialog &) {};
    ASSERT_TRUE(f.Dlg.StartShownTask());
    // The second start puts its source in front, so "/backups/set" moves from History0 to
    // History1.
    f.Dlg.cbSource->setEditText("/backups/other");
    ASSERT_TRUE(f.Dlg.StartShownTask());
    EXPECT_TRUE(f.Dlg.SaveToIni());
    EXPECT_TRUE(f.Errors.isEmpty());
  }  // the window also writes when it goes: the same content
  // Read after the inner block, when the first dialog has also done its closing write.
  const TUnicodeIniFile file = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(file.ReadString("RSource", "History0", ""), "/backups/other");
  EXPECT_EQ(file.ReadString("RSource", "History1", ""), "/backups/set");
  EXPECT_EQ(file.ReadString("RDestination", "History0", ""), "/restored");
  // Written as set, although the next start does not take it over, and likewise the age mode
  // below.
  EXPECT_EQ(file.ReadInteger("Restore", "Overwrite", -1), owAll);
  EXPECT_EQ(file.ReadInteger("Restore", "Mode", -1), raSince);
  // Both unpack options share one number; gzip off and zip on gives 2.
  EXPECT_EQ(file.ReadInteger("Restore", "UnCompress", -1), 2);

  Fixture g;
  g.Dlg.Init(ini);
  const TRestoreTask back = g.Dlg.Task();
  EXPECT_EQ(back.Source, "/backups/other");
  EXPECT_EQ(g.Dlg.LastSource(), "/backups/other");
  EXPECT_EQ(back.DestDir, "/restored");
  EXPECT_EQ(back.TimeCount, 7);
  EXPECT_EQ(back.Date, QDate(2024, 2, 29));
  EXPECT_TRUE(back.Origin);
  EXPECT_FALSE(back.GzUnpack);
  EXPECT_TRUE(back.ZipUnpack);
  EXPECT_TRUE(back.NoDecrypt);
  EXPECT_TRUE(back.SecurityCopies);
  EXPECT_TRUE(back.BakSec.Selection.Contains(ssFiles));
  // Just ssFiles was included, so the selection must not come back wider.
  EXPECT_FALSE(back.BakSec.Selection.Contains(ssDirs));
  EXPECT_EQ(back.BakSec.FileSuffix, ".bak");
  EXPECT_EQ(back.Filter.Filter(), "*.doc;*.txt");
  EXPECT_EQ(back.DeltaTime, 5);
  EXPECT_TRUE(back.DstIgnore);
  // Every new start: overwrite older files, all ages, the options of a task off.
  EXPECT_EQ(back.Overwrite, owOlder);
  EXPECT_EQ(back.AgeMode, raAll);
  EXPECT_FALSE(back.CreationTime || back.EmptyDirs || back.ResetArchive || back.SyncMode);
  // The two starts left two different sources.
  EXPECT_EQ(g.Dlg.cbSource->count(), 2);
  EXPECT_EQ(g.Dlg.cbSource->itemText(1), "/backups/set");
  EXPECT_EQ(g.Dlg.cbDest->itemText(0), "/restored");
  EXPECT_EQ(g.Dlg.EditStatus(), esSaved);
}

// Saving the settings must not mix a loaded task into them: the file gets "/own", although the
// window shows the task's source at that moment.
TEST(RestoreDlg, SettingsWhileATaskIsLoadedAreTheParkedOwnOnes) {
  const QString dir = TestEnv::makeTempDir("parked");
  const QString ini = dir + "/Corvane.ini";
  Fixture f;
  f.Dlg.Init(ini);
  // Typed after Init, so the value to be kept is an edit and not something read from the file.
  f.Dlg.cbSource->setEditText("/own");
  TRestoreTask task;
  task.Source = "/of/the/task";
  ASSERT_TRUE(WriteRestoreTaskFile(dir + "/t.rsj", task));
  ASSERT_TRUE(f.Dlg.LoadTaskFile(dir + "/t.rsj"));
  ASSERT_TRUE(f.Dlg.SaveToIni());
  EXPECT_EQ(ReadIniString(ini, "Restore", "Source", ""), "/own");
}

// Without a file of the user's own, Init reads the program's defaults. Saving then creates the
// user's file and leaves the defaults alone.
TEST(RestoreDlg, SettingsComeFromTheProgramDefaultsUntilTheUserHasAFile) {
  const QString dir = TestEnv::makeTempDir("defaults");
  // The name is a program-wide variable, put back at the end so that other tests find their own
  // defaults.
  const QString saved = ProgramIniName;
  ProgramIniName = dir + "/defaults.ini";
  TestEnv::writeFile(ProgramIniName,
                     "[Restore]\r\nSource=/from/defaults\r\nTimespan=0\r\n"
                     "[RDestination]\r\nHistory0=/d1\r\n");
  {
    Fixture f;
    f.Dlg.Init(dir + "/user.ini");
    EXPECT_EQ(f.Dlg.cbSource->currentText(), "/from/defaults");
    EXPECT_EQ(f.Dlg.cbDest->itemText(0), "/d1");
    EXPECT_EQ(f.Dlg.Task().DeltaTime, 2);  // 0 and below read as 2
    ASSERT_TRUE(f.Dlg.SaveToIni());
    // Keeps the destructor from writing the settings again, so the file checked below comes from
    // SaveToIni.
    f.Dlg.ForgetSettingsFile();
  }
  EXPECT_EQ(ReadIniString(dir + "/user.ini", "Restore", "Source", ""), "/from/defaults");
  // The dialog works with 2 by now, so a write to the defaults would have replaced this "0".
  EXPECT_EQ(ReadIniString(ProgramIniName, "Restore", "Timespan", ""), "0");  // untouched
  ProgramIniName = saved;
}

// SaveToIni returns false and also reports the reason, once, through ShowError.
TEST(RestoreDlg, AFailedWriteOfTheSettingsIsShown) {
  const QString dir = TestEnv::makeTempDir("unwritable");
  TestEnv::writeFile(dir + "/file", "x");
  Fixture f;
  f.Dlg.Init(dir + "/file/Corvane.ini");  // below a file: cannot be written
  EXPECT_FALSE(f.Dlg.SaveToIni());
  ASSERT_EQ(f.Errors.size(), 1);
  EXPECT_FALSE(f.Errors[0].isEmpty());
  // Without this the closing dialog would try the same write again, at a time when Errors,
  // declared after Dlg, is already destroyed.
  f.Dlg.ForgetSettingsFile();
}

// The start button reports the first thing that is lacking and does not start. A restore to the
// original places needs no directory.
TEST(RestoreDlg, StartButtonChecksLocationAndRestoreDirectory) {
  struct Case {
    const char *name;
    const char *source, *dest;
    bool origin;
    // Null means that the task has to start.
    const char *error;
  } cases[] = {
      {"no location", "", "/to", false, "Please select the location from which to restore files!"},
      {"no restore directory", "/from", "", false,
       "Please specify the directory you want to restore"},
      {"to the origin without directory", "/from", "", true, nullptr},
      {"both", "/from", "/to", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    TRestoreTask t;
    t.Source = c.source;
    t.DestDir = c.dest;
    t.Origin = c.origin;
    f.Dlg.SetTask(t);
    int runs = 0;
    f.Dlg.StartTask = [&runs](TRestoreDialog &) { ++runs; };
    f.Dlg.bbtStart->click();
    EXPECT_EQ(runs, c.error ? 0 : 1);
    EXPECT_EQ(f.Errors, c.error ? QStringList{c.error} : QStringList());
    // A place enters its history on a real start, not on a refused one.
    EXPECT_EQ(f.Dlg.cbSource->count(), c.error ? 0 : 1);
  }
}

// Three settings windows follow one rule: the hook fills in values, and its result decides whether
// they reach the task.
TEST(RestoreDlg, PasswordMailAndAccount) {
  Fixture f;
  // The fixed password.
  for (bool ok : {false, true}) {
    // Cancelled first, then confirmed; in the other order the password would already be in the
    // task when the cancelled case is checked.
    f.Dlg.EditPassword = [ok](QString &pwd) {
      pwd = "s3cret";
      return ok;
    };
    f.Dlg.bbPassword->click();
    EXPECT_EQ(f.Dlg.Task().DefPwd, ok ? "s3cret" : "");
  }
  EXPECT_EQ(f.Dlg.EditStatus(), esChanged);

  // "Send mail": ticking asks for the settings; cancelling unticks again.
  QStringList titles;
  bool accept = false;
  f.Dlg.EditMail = [&](const QString &title, TMailData &data, TMailMode &mode) {
    titles << title;
    // Ticking offers mmAlways as the starting value; the hook changes it to mmError to show that
    // the returned mode is the one stored.
    EXPECT_EQ(mode, mmAlways);
    data.SMTP = "smtp.example.org";
    mode = mmError;
    return accept;
  };
  f.Dlg.cbMail->click();
  EXPECT_FALSE(f.Dlg.cbMail->isChecked());
  EXPECT_EQ(f.Dlg.Task().MailMode, mmNone);
  accept = true;
  f.Dlg.cbMail->click();
  EXPECT_TRUE(f.Dlg.cbMail->isChecked());
  EXPECT_EQ(f.Dlg.Task().MailMode, mmError);
  EXPECT_EQ(f.Dlg.Task().MailData.SMTP, "smtp.example.org");
  // Nothing follows the colon, as no task file is loaded. There are two entries, one for the
  // cancelled and one for the confirmed click.
  EXPECT_EQ(titles, QStringList({"Restore task: ", "Restore task: "}));
  f.Dlg.cbMail->click();
  EXPECT_EQ(f.Dlg.Task().MailMode, mmNone);

  // The account of a network location, from the location's menu.
  f.Dlg.cbSource->setEditText("/mnt/share/backup");
  QString hint;
  f.Dlg.EditAccount = [&hint](const QString &h, QString &account, QString &pwd) {
    hint = h;
    account = "backup";
    pwd = "pw";
    return true;
  };
  // Runs the menu's action directly, without opening the menu.
  f.Dlg.itAccount->trigger();
  EXPECT_EQ(hint, "User account for connection to\n/mnt/share/backup");
  EXPECT_EQ(f.Dlg.Task().UserAccount, "backup");
  EXPECT_EQ(f.Dlg.Task().UserPwd, "pw");
}

// The menu item swaps a mount point and its volume name in both directions. An empty answer means
// there is no counterpart, and the location stays.
TEST(RestoreDlg, VolumeNameOfTheLocationFromItsMenu) {
  Fixture f;
  EXPECT_EQ(f.Dlg.pmDest->actions().size(), 4);  // two items, a separator, "Cancel"
  struct Case {
    const char *before, *other, *after;
  } cases[] = {{"/media/usb/set", ":USB:/set", ":USB:/set"},
               {":USB:/set", "/media/usb/set", "/media/usb/set"},
               {"/no/label", "", "/no/label"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    f.Dlg.cbSource->setEditText(c.before);
    QString asked;
    f.Dlg.ToggleVolume = [&](const QString &path) {
      asked = path;
      return QString(c.other);
    };
    f.Dlg.itVolume->trigger();
    EXPECT_EQ(asked, c.before);
    EXPECT_EQ(f.Dlg.cbSource->currentText(), c.after);
  }
}

// For an FTP location the source button opens the server settings. The hook is exchanged between
// the two steps, so the second host name can come from the button alone.
TEST(RestoreDlg, SourceButtonOfAnFtpLocationEditsItsServer) {
  Fixture f;
  f.Dlg.EditFtp = [](TFtpParams &p) {
    p.Host = "ftp.example.org";
    return true;
  };
  f.Dlg.ChooseSourceKind(true);
  f.Dlg.EditFtp = [](TFtpParams &p) {
    p.Host = "backup.example.org";
    return true;
  };
  f.Dlg.btSource->click();
  EXPECT_EQ(f.Dlg.edtFtp->text(), "backup.example.org");
  EXPECT_EQ(f.Dlg.Task().FtpPar.Host, "backup.example.org");
}

// These buttons hand their work to hooks of the host program. The test notes each call in one
// list, so the order and the file names are compared together at the end.
TEST(RestoreDlg, LogScheduleAndVersionButtonsGoToTheHost) {
  const QString dir = TestEnv::makeTempDir("host");
  Fixture f;
  f.Dlg.show();
  // No hooks are set yet, so the log and schedule buttons are disabled and the version button is
  // hidden.
  EXPECT_FALSE(f.Dlg.btnLog->isEnabled());
  EXPECT_FALSE(f.Dlg.btnSchedule->isEnabled());
  EXPECT_FALSE(f.Dlg.btnVersion->isVisible());
  f.Dlg.hide();

  QStringList calls;
  f.Dlg.EditLogSettings = [&](bool withName, qint32 &mode, QString &name) {
    calls << QString("log %1").arg(withName);
    mode = 2;
    name = "own.log";
    return true;
  };
  f.Dlg.ShowLogFile = [&](const QString &file) { calls << "show " + QFileInfo(file).fileName(); };
  f.Dlg.ScheduleTask = [&](const QString &file) {
    calls << "schedule " + QFileInfo(file).fileName();
  };
  f.Dlg.ShowVersion = [&] { calls << "version"; };
  f.Dlg.ChooseLoadFile = [&](const QString &) { return dir + "/chosen.rsj"; };
  // Program-wide flag, kept here and put back at the end of the test.
  const bool scheduler = TaskSchedulerAvailable;
  TaskSchedulerAvailable = true;
  // Shown a second time, since the buttons take their state from the hooks and the flag when the
  // window appears.
  f.Dlg.show();
  ASSERT_TRUE(f.Dlg.btnSchedule->isEnabled());
  ASSERT_TRUE(f.Dlg.btnVersion->isVisible());

  f.Dlg.btnLog->click();  // no task loaded: the log mode only
  EXPECT_EQ(f.Dlg.lbProt->text(), LogModeText(2));
  TRestoreTask task;
  task.Source = "/from";
  ASSERT_TRUE(WriteRestoreTaskFile(dir + "/loaded.rsj", task));
  ASSERT_TRUE(f.Dlg.LoadTaskFile(dir + "/loaded.rsj"));
  // The first click noted "log 0", this one notes "log 1": a loaded task may also name its own log
  // file.
  f.Dlg.btnLog->click();  // a task: with its own log file
  EXPECT_EQ(f.Dlg.Task().TaskLogName, "own.log");
  f.Dlg.bbtShowLog->click();
  // "Use current settings?": Yes saves the loaded task and schedules it,
  // No schedules a chosen file.
  for (int answer : {mrYes, mrNo}) {
    f.Dlg.AskYesNo = [answer](const QString &) { return answer; };
    f.Dlg.btnSchedule->click();
  }
  f.Dlg.btnVersion->click();
  EXPECT_EQ(calls, QStringList({"log 0", "log 1", "show own.log", "schedule loaded.rsj",
                                "schedule chosen.rsj", "version"}));
  TRestoreTask saved;
  // Read back from the disk, because the name was set in the window after the file had been
  // written.
  ASSERT_TRUE(ReadRestoreTaskFile(dir + "/loaded.rsj", saved));
  EXPECT_EQ(saved.TaskLogName, "own.log");  // "Yes" wrote the task first
  TaskSchedulerAvailable = scheduler;
  f.Dlg.hide();
}

TEST(RestoreDlg, F11ShowsTheHintOfTheFocusedControl) {
  using namespace DialogDriver;
  Fixture f;
  // The window has to be visible for the button to take the focus.
  f.Dlg.show();
  f.Dlg.btnTools->setFocus();
  QString shown;
  // Set up before the key press, as the message box comes up during it; done(0) closes the box so
  // that the test goes on.
  OnNext<TShowMsgDialog>([&shown](TShowMsgDialog *Box) {
    shown = MessageText(Box);
    Box->done(0);
  });
  Key(&f.Dlg, Qt::Key_F11);
  f.Dlg.hide();
  EXPECT_EQ(shown, "Replace mount point by volume name");
}
