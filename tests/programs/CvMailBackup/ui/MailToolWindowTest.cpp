// The mail tool's window, offscreen, on Thunderbird profiles of the test
// HOME: the profile shown and chosen, the settings written at close and
// read at the next start, the restore's questions answered, the profile
// moved (both INI files rewritten, refused while Thunderbird holds the
// profile), a scheduled task in the scheduler test store and a desktop
// shortcut started as desktops start it.
#include "MailToolWindow.h"

#include "AgentProtocol.h"
#include "CompanionHarness.h"
#include "CvUtils.h"
#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "InputString.h"
#include "LauncherHelpers.h"
#include "FakeMachine.h"
#include "MailBackupRun.h"
#include "MailToolFrame.h"
#include "NewPwdDlg.h"
#include "PlaceHoldersUi.h"
#include "SelectFromListDlg.h"
#include "ProfileLock.h"
#include "SchedulingHelpers.h"
#include "TaskScheduleDlg.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QProcessEnvironment>
#include <QSpinBox>
#include <QStackedWidget>

using namespace DialogDriver;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// Thunderbird's lock on the profile in folder Profile.
struct HeldLock : HeldProfileLock {
  // Takes the profile folder, not the lock file. The base creates ".parentlock" if it is missing,
  // so the profile need not have been used before; callers still check "locked".
  explicit HeldLock(const QString &Profile)
      : HeldProfileLock(Profile + QStringLiteral("/.parentlock")) {}
};

// profiles.ini or installs.ini as the tool writes it back: the profile
// "work" (and the install default that opened it) in Folder, every other
// line kept, CR LF line ends.
QByteArray Rewritten(QByteArray Original, const QString &Folder) {
  // The pattern spans two lines so that only the entry of "work" matches. An absolute folder needs
  // IsRelative=0 along with the new path. In installs.ini nothing matches and the text stays as it
  // is.
  Original.replace("IsRelative=1\nPath=xyz.work\n", "IsRelative=0\nPath=" + Folder.toUtf8() + "\n");
  // The full value is part of the pattern, so the "Default=1" line of the profile section is left
  // alone.
  Original.replace("Default=xyz.work", "Default=" + Folder.toUtf8());
  // Has to follow the replacements above, whose patterns contain bare LF.
  Original.replace('\n', "\r\n");
  // The original already ends with a line end, so the expected file closes with one empty line.
  return Original + "\r\n";
}

// Runs the window without a user: its dialog callbacks are replaced by recorders that store each
// text and take the next prepared answer from a queue. With no answer prepared, Confirm says yes,
// while SelectOption, SelectFolder and ChooseProfile behave as cancelled. A test therefore queues
// its answers before the click that needs them.
class MailWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thunderbird's folder of the test HOME: "work" the default of the
    // install, "my mail" a profile elsewhere.
    tb = QDir::homePath() + QStringLiteral("/.thunderbird");
    // Tests rewrite profiles.ini, move profiles and leave lock files here, so the folder is built
    // from nothing each time.
    QDir(tb).removeRecursively();
    dir = TestEnv::makeTempDir(QStringLiteral("mailwin"));
    other = dir + QStringLiteral("/other profile");
    for (const QString &p :
         {tb + QStringLiteral("/abc.default"), tb + QStringLiteral("/xyz.work"), other}) {
      // The nested folder lets the move test see that subfolders come along, not just the files at
      // the top.
      QDir().mkpath(p + QStringLiteral("/mail/Local Folders"));
      writeFile(p + QStringLiteral("/prefs.js"), "user_pref(\"x\", 1);\n");
    }
    work = tb + QStringLiteral("/xyz.work");
    // "work" is marked twice, by Default=1 and by the install section, and the window shows it as
    // "Default user". Two profiles are relative to this folder; "my mail" is absolute and lies
    // outside it.
    writeFile(tb + QStringLiteral("/profiles.ini"),
              "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
              "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
              "[Profile1]\nName=work\nIsRelative=1\nPath=xyz.work\nDefault=1\n\n"
              "[Profile2]\nName=my mail\nIsRelative=0\nPath=" +
                  other.toUtf8() +
                  "\n\n"
                  "[Install4F96D1932A9F858E]\nDefault=xyz.work\nLocked=1\n");
    writeFile(tb + QStringLiteral("/installs.ini"),
              "[4F96D1932A9F858E]\nDefault=xyz.work\nLocked=1\n");
    dest = dir + QStringLiteral("/backup");
    tasks = dir + QStringLiteral("/tasks");
    ini = dir + QStringLiteral("/CvMailBackup.ini");
    QDir().mkpath(tasks);
    // The smallest settings that let StartUp pass without questions. Tests that need another
    // profile or no backup folder overwrite this file before they call Open.
    writeFile(ini, "[Config]\r\nBackupDirectory=" + dest.toUtf8() + "\r\nMailProfile=work\r\n");
  }

  // A frame and its window as the program makes them, answering through
  // the test's recorders.
  std::unique_ptr<TMailToolWindow> Open(TMailToolFrame &Frame) {
    // Both switches keep settings and task files inside the test's own folder. They are read here,
    // before the window exists.
    Frame.Create({QStringLiteral("-ini:") + ini, QStringLiteral("-taskdir:") + tasks});
    Frame.CvPath = suite.ProgramPath(QStringLiteral("Corvane"));
    // Copies the environment as it is at this moment, so anything scripted in the suite after Open
    // does not reach the program started by this frame.
    const QProcessEnvironment env = suite.Environment();
    for (const QString &key : env.keys())
      Frame.RunOptions.Environment << key + u'=' + env.value(key);
    // The window works on the caller's frame, and tests read frame.State to see its changes. The
    // frame must therefore outlive the window.
    auto w = std::make_unique<TMailToolWindow>(Frame);
    w->ShowError = [this](const QString &Text) { errors << Text; };
    w->ShowInfo = [this](const QString &Text) { infos << Text; };
    // An empty queue means yes. With {false} the first question is refused, and later ones are
    // accepted again.
    w->Confirm = [this](const QString &Text) {
      questions << Text;
      return confirmAnswers.isEmpty() || confirmAnswers.takeFirst();
    };
    // The result is the number of the chosen button, plus 256 if the box in the dialog is checked;
    // -1 stands for cancel.
    w->SelectOption = [this](const QString &, const QString &Text, const QStringList &,
                             const QString &, int) {
      questions << Text;
      return optionAnswers.isEmpty() ? -1 : optionAnswers.takeFirst();
    };
    // Dir is changed only when an answer is there, so a cancelled choice leaves the caller's
    // folder untouched.
    w->SelectFolder = [this](const QString &Title, const QString &, QString &Dir) {
      questions << Title;
      if (folderAnswers.isEmpty()) return false;
      Dir = folderAnswers.takeFirst();
      return true;
    };
    w->ChooseProfile = [this](QString &Profile) {
      if (profileAnswer.isEmpty()) return false;
      Profile = profileAnswer;
      return true;
    };
    return w;
  }

  CompanionHarness suite{QStringList{}};
  QString tb, dir, other, work, dest, tasks, ini;
  // The first three only grow; a test that checks exact contents a second time has to clear them
  // itself.
  QStringList errors, infos, questions, folderAnswers;
  QList<bool> confirmAnswers;
  QList<int> optionAnswers;
  QString profileAnswer;
  TMailToolFrame frame;
};

TEST_F(MailWindow, ProfilesAndSettingsRoundTrip) {
  {
    // The first window lives only in this block. It is gone before the files are read and before
    // the second start.
    auto w = Open(frame);
    ASSERT_TRUE(w->StartUp()) << errors.join(u'\n').toStdString();
    // The window names the logged-on user (the login name).
    const QString login = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    ASSERT_FALSE(login.isEmpty());
    EXPECT_TRUE(w->laProgram->text().endsWith(QStringLiteral("\nUser name: ") + login))
        << w->laProgram->text().toStdString();
    EXPECT_EQ(w->leProfile->text(), QStringLiteral("Default user"));
    // A folder below Thunderbird's own is shown with a short prefix; one outside it, such as that
    // of "my mail" further down, is shown in full.
    EXPECT_EQ(w->leMailDir->text(), QStringLiteral("<Thunderbird>/xyz.work"));
    EXPECT_EQ(w->leBackupDir->text(), dest);
    EXPECT_TRUE(w->cbCalendar->isChecked()) << "calendar data by default";
    // The settings file names no excluded types, so these five are the defaults.
    EXPECT_EQ(w->lbExcludedTypes->count(), 5);

    profileAnswer = QStringLiteral("my mail");
    w->SelectProfileClick();
    EXPECT_EQ(w->leProfile->text(), QStringLiteral("my mail"));
    EXPECT_EQ(w->leMailDir->text(), other);
    EXPECT_EQ(frame.State.MailDir, other);

    w->cbCalendar->setChecked(false);
    // The waiting time is shown for entry 3 and hidden for entry 2. The test leaves entry 2
    // selected, so the 12 set below also shows that a hidden value is still saved.
    w->cbxStatus->setCurrentIndex(3);
    EXPECT_FALSE(w->paWait->isHidden());
    w->cbxStatus->setCurrentIndex(2);
    EXPECT_TRUE(w->paWait->isHidden());
    w->reWait->setValue(12);
    // click() emits clicked as a user's click does, which setChecked() would not. The recycle box
    // becomes available only with synchronisation on.
    w->cbSync->click();
    EXPECT_TRUE(w->cbSyncRecycle->isEnabled());
    EXPECT_TRUE(w->Changed());
    // The placeholder must reach the settings file as typed; a date filled in too early would show
    // up in the comparison below.
    w->leBackupDir->setText(dest + QStringLiteral("/%date%"));
    w->show();
    w->move(40, 30);
    w->QuitClick();  // the changed task is written, the settings at close
    EXPECT_FALSE(w->isVisible());
  }
  const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(saved.ReadString("Config", "MailProfile", {}), QStringLiteral("my mail"));
  EXPECT_EQ(saved.ReadString("Config", "BackupDirectory", {}), dest + QStringLiteral("/%date%"));
  EXPECT_FALSE(saved.ReadBool("Config", "BackupCalendar", true));
  EXPECT_EQ(saved.ReadInteger("Config", "StatusWindow", -1), 2);
  EXPECT_EQ(saved.ReadInteger("Config", "WaitTime", -1), 12);
  // Never touched by the test, so the default list is written out in full at close.
  EXPECT_EQ(saved.ReadString("Config", "ExcludedFiles", {}),
            QStringLiteral("parent.lock,global-messages-db.sqlite"));
  EXPECT_EQ(saved.ReadString("Unicode", "Program", {}), QStringLiteral("CvMailBackup"));
  EXPECT_EQ(saved.ReadInteger("Config", "Left", -1), 40);
  EXPECT_EQ(saved.ReadInteger("Config", "Top", -1), 30);
  // The file is named after the profile chosen last, with its space kept, not after "work" from
  // the start settings.
  const QString task = tasks + QStringLiteral("/cvmail-my mail.buj");
  const TUnicodeIniFile written = TUnicodeIniFile::CreateForRead(task);
  EXPECT_EQ(written.ReadInteger("Global", "SyncMode", 0), 1);
  EXPECT_EQ(written.ReadString("Dir000", "Source", {}), other);

  // The next start shows what was left.
  TMailToolFrame next;
  // A new frame shares no memory with the first, so whatever the window shows now was read from
  // the settings and task files.
  auto w = Open(next);
  ASSERT_TRUE(w->StartUp());
  EXPECT_EQ(w->pos(), QPoint(40, 30));
  EXPECT_EQ(w->leProfile->text(), QStringLiteral("my mail"));
  EXPECT_FALSE(w->cbCalendar->isChecked());
  EXPECT_EQ(w->cbxStatus->currentIndex(), 2);
  EXPECT_EQ(w->reWait->value(), 12);
  EXPECT_TRUE(w->cbSync->isChecked()) << "from the task file";
  // Filling the controls from the files must not count as an edit, or each start would end with a
  // needless write.
  EXPECT_FALSE(w->Changed());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(MailWindow, TaskSettingsFollowTheirRules) {
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // A missing log is reported through ShowError.
  w->ShowLogClick();  // never run: no log yet
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Log file not found: ")));

  EXPECT_FALSE(w->cbFixPwd->isEnabled());
  // QGroupBox::setChecked emits toggled but not clicked. The next line sends clicked by hand, so
  // that the window's handler runs as for a user.
  w->gbEncrypt->setChecked(true);
  emit w->gbEncrypt->clicked(true);
  EXPECT_EQ(frame.State.CryptMode, 1);
  EXPECT_TRUE(w->cbFixPwd->isEnabled());
  // The password button needs more than encryption: it stays off until a fixed password is chosen
  // as well.
  EXPECT_FALSE(w->btnCryptPassword->isEnabled());
  EXPECT_TRUE(w->Changed());

  // Checking "Send mail" and cancelling its settings leaves no mail.
  OnNextModal([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); });
  // The click opens a modal dialog and returns only when that is closed, so the handler that
  // rejects it is registered beforehand.
  w->cbMail->click();
  EXPECT_FALSE(w->cbMail->isChecked());
  EXPECT_EQ(frame.State.MailMode, mmNone);

  // Turns synchronisation on, then recycling, then synchronisation off. The dependent box must be
  // cleared too, not only disabled with its check mark left in place.
  w->cbSync->click();
  w->cbSyncRecycle->click();
  w->cbSync->click();
  EXPECT_FALSE(w->cbSyncRecycle->isEnabled());
  EXPECT_FALSE(w->cbSyncRecycle->isChecked());

  // The written task carries what the window shows.
  w->StoreControls();
  // The calendar entry is written for a profile that has calendars.
  ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/calendar-data")));
  QString error;
  const QString task = tasks + QStringLiteral("/cvmail-work.buj");
  // Writes from frame.State rather than from the controls, which is why StoreControls has to run
  // first.
  ASSERT_TRUE(WriteBackupTask(task, frame.State, false, &error)) << error.toStdString();
  // This local name hides the fixture's path to the settings file.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  EXPECT_EQ(ini.ReadInteger("Global", "Encrypt", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Global", "SendMail", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Dir001", "Enabled", 0), 1);
}

TEST_F(MailWindow, FirstStartAsksForTheBackupFolder) {
  // Without BackupDirectory the start counts as the first one on this computer.
  writeFile(ini, "[Config]\r\n");
  // The cancelled start comes first and must leave no backup folder in the settings; otherwise the
  // second pass would not be asked again.
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen);
    TMailToolFrame f;
    // The recorders belong to the fixture and would still hold the texts of the first pass.
    questions.clear();
    infos.clear();
    if (chosen) folderAnswers = {dest};
    auto w = Open(f);
    // Cancelling the folder choice makes StartUp fail; with a folder chosen it succeeds.
    EXPECT_EQ(w->StartUp(), chosen);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Select destination directory")});
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("The program was started on this computer")));
    if (chosen) {
      EXPECT_EQ(w->leBackupDir->text(), dest);
    }
  }
}

// A backup of "work" as the main program lays it out below dest.
class MailRestoreWindow : public MailWindow {
 protected:
  // Opens the window first, because the place of the copy depends on the drive id in its state.
  // Then it lays out a backup in zip form and the file that leads from the profile name to its
  // folder.
  void SetUp() override {
    MailWindow::SetUp();
    w = Open(frame);
    ASSERT_TRUE(w->StartUp());
    // The trailing slashes are cut off because the tests compare this path with the "Source" entry
    // of the task, which has none.
    copy = MakeDestDir(TDestMethod::PerDrive, frame.State.DriveId, dest + u'/', work);
    while (copy.endsWith(u'/')) copy.chop(1);
    writeFile(copy + QStringLiteral("/prefs.js.zip"), "zip");
    // RestoreProfile looks up the copy through this file. Without it the user has to pick the
    // folder, as a later test shows.
    writeFile(dest + QStringLiteral("/bu-profiles.ini"),
              "[work]\r\nPath=" + work.toUtf8() + "\r\n");
    rsj = tasks + QStringLiteral("/cvmail-work.rsj");
  }
  QString copy, rsj;
  // As a member of the derived class the window is destroyed before the frame in the base class,
  // which it still uses.
  std::unique_ptr<TMailToolWindow> w;
};

TEST_F(MailRestoreWindow, RestoresTheProfileAfterItsQuestions) {
  // 257 combines button 1 with the flag 256 of the checked box. The flag becomes ClearDest in the
  // task; a plain 1 would continue without clearing.
  optionAnswers = {1 + 256};  // "Continue", clearing the profile
  ASSERT_TRUE(w->RestoreProfile(dest));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Restoring mail data to \"") + work +
                              QStringLiteral("\"\r\nwill overwrite all existing mails of profile "
                                             "\"Default user\"!"));
  const TUnicodeIniFile task = TUnicodeIniFile::CreateForRead(rsj);
  EXPECT_EQ(task.ReadString("Restore", "Source", {}), copy);
  EXPECT_EQ(task.ReadString("Restore", "DestDir", {}), work);
  EXPECT_EQ(task.ReadInteger("Restore", "UnCompress", -1), 3);
  EXPECT_TRUE(task.ReadBool("Restore", "ClearDest", false));
  EXPECT_EQ(suite.MainProgramArgs(),
            (QList<QStringList>{{rsj, "-hide", "-prompt:wait", "-restore"}}));

  // Cancelling the confirmation starts nothing.
  QFile::remove(rsj);
  questions.clear();
  // The only prepared answer is used up, so SelectOption returns -1 and the restore ends before a
  // task file is written.
  EXPECT_FALSE(w->RestoreProfile(dest));
  EXPECT_FALSE(QFile::exists(rsj));
  // Still the one start from the first restore.
  EXPECT_EQ(suite.MainProgramArgs().size(), 1);
}

TEST_F(MailRestoreWindow, IntoAnotherFolderAndTheProfileFollows) {
  const QString target = dir + QStringLiteral("/restored");
  QDir().mkpath(target);
  // Read before the restore changes the file, since the expected text is derived from the
  // original.
  const QByteArray before = readFile(tb + QStringLiteral("/profiles.ini"));
  // "Other directory" (box unchecked), an empty folder, then "Adjust?" yes.
  optionAnswers = {0};
  folderAnswers = {target};
  // The question about adjusting the profile goes through Confirm, whose queue is empty here and
  // so answers yes.
  ASSERT_TRUE(w->RestoreProfile(dest));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  EXPECT_EQ(questions.last(), QStringLiteral("Adjust Thunderbird profile?"));
  const TUnicodeIniFile task = TUnicodeIniFile::CreateForRead(rsj);
  EXPECT_EQ(task.ReadString("Restore", "DestDir", {}), target);
  // The default passed is true, so a missing entry would fail too: the task has to say no
  // explicitly.
  EXPECT_FALSE(task.ReadBool("Restore", "ClearDest", true));
  EXPECT_EQ(frame.State.MailDir, target);
  EXPECT_EQ(w->leMailDir->text(), target);
  EXPECT_EQ(readFile(tb + QStringLiteral("/profiles.ini")), Rewritten(before, target));
}

TEST_F(MailRestoreWindow, RefusedWhileThunderbirdHoldsTheProfile) {
  HeldLock lock(work);
  ASSERT_TRUE(lock.locked);
  // "Continue", then "Continue" at the request to close Thunderbird.
  optionAnswers = {1, 0};
  // The lock is held throughout, so choosing "Continue" does not help: the profile is probed again
  // and the restore is given up.
  EXPECT_FALSE(w->RestoreProfile(dest));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Thunderbird is still running - restore aborted!")});
  EXPECT_TRUE(questions.last().startsWith(
      QStringLiteral("Please close the running Thunderbird application")));
  // The task file is written before the lock is found, so it exists although the main program was
  // never started.
  EXPECT_TRUE(QFile::exists(rsj));
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
}

TEST_F(MailRestoreWindow, WithoutBackupInformationTheFolderIsChosen) {
  QFile::remove(dest + QStringLiteral("/bu-profiles.ini"));
  const QString empty = dir + QStringLiteral("/empty");
  QDir().mkpath(empty);
  // "Yes", a folder without Thunderbird data, then the copy; "Continue".
  folderAnswers = {empty, copy};
  optionAnswers = {1};
  // The first folder is reported and the choice is offered again, so one call uses both folder
  // answers and still succeeds.
  ASSERT_TRUE(w->RestoreProfile(dest));
  EXPECT_EQ(questions.value(0), QStringLiteral("Could not find backup information for selected "
                                               "profile!\r\nSelect backup directory manually?"));
  EXPECT_EQ(errors,
            QStringList{QStringLiteral("No Thunderbird data found in \"") + empty + u'"' + u'!'});
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(rsj).ReadString("Restore", "Source", {}), copy);
}

TEST_F(MailWindow, MoveRewritesBothFilesAndIsRefusedWhileLocked) {
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // The non-ASCII letter checks the encoding of the rewritten files. Neither this folder nor its
  // parent exists, so the move has to create both.
  const QString moved = dir + QStringLiteral("/M\u00E4il/work");
  // Both files are read before anything happens: first to show that a refused move changes
  // nothing, later as the base for the expected text.
  const QByteArray profiles = readFile(tb + QStringLiteral("/profiles.ini"));
  const QByteArray installs = readFile(tb + QStringLiteral("/installs.ini"));
  {
    HeldLock lock(tb + QStringLiteral("/abc.default"));  // another profile of the same Thunderbird
    ASSERT_TRUE(lock.locked);
    optionAnswers = {0};  // "Continue" while it still runs
    // The locked profile is not the one being moved, but a running Thunderbird could still write
    // profiles.ini, so the move is refused. It stops before the folder question, as no folder
    // answer is queued.
    w->MoveClick();
    EXPECT_EQ(errors,
              QStringList{QStringLiteral("Thunderbird is still running - cannot move mail data!")});
    EXPECT_EQ(readFile(tb + QStringLiteral("/profiles.ini")), profiles);
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/prefs.js")));
  }
  errors.clear();
  folderAnswers = {moved};
  // The lock went with the block above, so the same click now gets as far as asking for the
  // folder.
  w->MoveClick();
  ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(QFile::exists(moved + QStringLiteral("/prefs.js")));
  EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/mail/Local Folders")).isDir());
  EXPECT_TRUE(QDir(work).isEmpty()) << "the old folder is there again, empty";
  EXPECT_EQ(infos.last(), QStringLiteral("Mail data successfully moved to:\r\n\"") + moved + u'"');
  EXPECT_EQ(w->leMailDir->text(), moved);
  // Both files as UTF-8, every other key kept, the install default moved.
  EXPECT_EQ(readFile(tb + QStringLiteral("/profiles.ini")), Rewritten(profiles, moved));
  EXPECT_EQ(readFile(tb + QStringLiteral("/installs.ini")), Rewritten(installs, moved));
  // Makes sure the test path really holds the two-byte form, so that the comparisons above do
  // cover a non-ASCII name.
  EXPECT_TRUE(moved.toUtf8().contains("M\xC3\xA4il"));

  // Moving onto itself.
  folderAnswers = {moved};
  // MailDir already points to the new folder, so source and destination are equal. The list of
  // errors was empty until here.
  w->MoveClick();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(
      QStringLiteral("The source directory is the same as the destination directory:")));
}

TEST_F(MailWindow, ScheduledTaskInTheStore) {
  TestStore store;
  const QString program = store.programDir + QStringLiteral("/CvMailBackup");
  // Copies the store's program under the mail tool's name, so that the path given to the wizard
  // exists and can be told apart in the stored task.
  ASSERT_TRUE(QFile::copy(store.program, program));
  TWinTaskScheduler scheduler(store.store, DefaultAgentSocketPath());
  ASSERT_EQ(scheduler.Init(), 0u);
  writeFile(ini, "[Config]\r\nBackupDirectory=" + dest.toUtf8() + "\r\nMailProfile=my mail\r\n");
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // Points the wizard to the test's scheduler. This must happen before WinTaskClick, which uses
  // it.
  w->Wizard()->InitTaskScheduler(&scheduler);
  w->Wizard()->SetProgramPath(program);
  // This choice comes back below as "-prompt:error", together with the default waiting time as
  // "-wait:5".
  w->cbxStatus->setCurrentIndex(3);  // "Wait only on error"

  // The wizard asks the new task's name first.
  OnNext<TInputStringDialog>([](TInputStringDialog *d) {
    EXPECT_EQ(d->TextField->text(), QStringLiteral("CvMail Backup-my mail"));
    // Registered inside the first handler, because the wizard opens only after the name has been
    // accepted with OK.
    OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *wizard) {
      // Next is clicked up to four times and stops as soon as the wizard has closed.
      for (int page = 0; page < 4 && wizard->isVisible(); ++page) Click(wizard, "btnNext");
    });
    d->OKBtn->click();
  });
  w->WinTaskClick();
  // Asked each time: the scheduler reads its folder afresh after a change.
  ASSERT_EQ(scheduler.TaskFolder()->TaskCount(), 1) << errors.join(u'\n').toStdString();
  const TWinTask &task = scheduler.TaskFolder()->Tasks(0)->Definition();
  EXPECT_EQ(task.Actions(0)->ExecPath(), program);
  // The profile name has a space and must be quoted, or the tool would take "my" as the profile
  // and "mail" as a second word.
  EXPECT_EQ(task.Actions(0)->Arguments(),
            QStringLiteral("\"my mail\" -prompt:error -wait:5 -status:normal -hide -force"));
  // Scheduling also writes the task file and creates the backup folder, since the run it sets up
  // has nobody to ask.
  EXPECT_TRUE(QFile::exists(tasks + QStringLiteral("/cvmail-my mail.buj")));
  EXPECT_TRUE(QFileInfo(dest).isDir());

  // Found again for the profile: "Remove".
  optionAnswers = {2};
  // The same button now finds the existing entry and offers options instead of the wizard; answer
  // 2 deletes it.
  w->WinTaskClick();
  EXPECT_TRUE(questions.last().startsWith(QStringLiteral("Status: ")))
      << questions.last().toStdString();
  EXPECT_EQ(scheduler.TaskFolder()->TaskCount(), 0);
}

TEST_F(MailWindow, DesktopShortcutBacksUpTheProfileUnattended) {
  writeFile(ini, "[Config]\r\nBackupDirectory=" + dest.toUtf8() + "\r\nMailProfile=my mail\r\n");
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // Runs the real dialog and only presses OK, so the shortcut gets the proposed name and options.
  // The handler is registered right before the dialog that consumes it.
  w->EditShortcut = [](const QString &Caption, const QString &Task, QString &Shortcut,
                       QString &Description, QString &Options) {
    OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) { d->OKBtn->click(); });
    return ExecuteDesktopIconDialog(Caption, Task, Shortcut, Description, Options);
  };
  w->DesktopDir = dir + QStringLiteral("/Desktop");
  // Stands for the mail tool. A small recorder is written to this path, so starting the shortcut
  // stores its arguments instead of making a backup.
  w->ProgramPath = dir + QStringLiteral("/bin/CvMailBackup");
  QDir().mkpath(dir + QStringLiteral("/bin"));
  LauncherHelpers::WriteArgumentRecorder(w->ProgramPath);

  w->BackupShortcutClick();
  const QString file = dir + QStringLiteral("/Desktop/Backup cvmail-my mail.desktop");
  ASSERT_TRUE(QFile::exists(file)) << errors.join(u'\n').toStdString();
  // Needs the desktop-file-validate tool on the machine that runs the tests.
  const TestEnv::RunResult v = TestEnv::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  // Starts the file as a desktop would. The name with the space has to arrive as one argument,
  // which proves the quoting in the shortcut.
  const QStringList argv = LauncherHelpers::LaunchAndReadArguments(file, w->ProgramPath);
  ASSERT_FALSE(argv.isEmpty());
  EXPECT_EQ(argv.first(), QStringLiteral("my mail"));
  EXPECT_TRUE(argv.contains(QStringLiteral("-force"))) << argv.join(u' ').toStdString();
  EXPECT_TRUE(argv.contains(QStringLiteral("-prompt:delay"))) << argv.join(u' ').toStdString();
  EXPECT_TRUE(QFile::exists(tasks + QStringLiteral("/cvmail-my mail.buj")));

  // An existing shortcut is replaced only after "Yes".
  confirmAnswers = {false};
  // Deleted so that its absence afterwards proves something: a refused replacement must not write
  // the task file either.
  QFile::remove(tasks + QStringLiteral("/cvmail-my mail.buj"));
  w->BackupShortcutClick();
  EXPECT_EQ(questions.last(),
            QStringLiteral("Replace existing desktop shortcut \"Backup cvmail-my mail\"?"));
  EXPECT_FALSE(QFile::exists(tasks + QStringLiteral("/cvmail-my mail.buj")));
}

}  // namespace

TEST_F(MailWindow, EditedExclusionListsGoIntoTaskAndSettings) {
  // Both passes share the settings and task files, so the second starts from what the first saved.
  // They edit different lists, so the change to the files does not disturb the types.
  for (const bool types : {false, true}) {
    SCOPED_TRACE(types ? "file types" : "files");
    TMailToolFrame f;
    auto w = Open(f);
    ASSERT_TRUE(w->StartUp());
    // A reference into the frame's state, so each later read sees what the dialog has just stored.
    QString &field = types ? f.State.ExcludedTypes : f.State.ExcludedFiles;
    QListWidget *shown = types ? w->lbExcludedTypes : w->lbExcludedFiles;
    const QStringList before = field.split(u',');
    // Removing the first entry must leave at least one old entry beside the new one.
    ASSERT_GE(before.size(), 2);
    // Cancel keeps the list.
    OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) { Click(d, "CancelBtn"); });
    w->EditExcludedList(types);
    EXPECT_EQ(field.split(u','), before);
    EXPECT_FALSE(w->Changed());
    // The first entry removed, one added.
    OnNext<TSelectFromListDialog>([](TSelectFromListDialog *d) {
      d->lbxStringList->setCurrentRow(0);
      Click(d, "btnDelete");
      // The handler for the name dialog is registered before the insert button is clicked, since
      // that click opens it and waits.
      OnNext<TInputStringDialog>([](TInputStringDialog *in) {
        Type(in, QStringLiteral("extra.item"));
        Key(in, Qt::Key_Return);
      });
      Click(d, "btnInsert");
      Click(d, "OKBtn");
    });
    w->EditExcludedList(types);
    const QStringList after = field.split(u',');
    // One entry removed and one added leave the length unchanged.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.contains(QStringLiteral("extra.item"))) << field.toStdString();
    EXPECT_FALSE(after.contains(before[0], Qt::CaseInsensitive)) << field.toStdString();
    // Stops the test if the lengths differ, because the loop below indexes "after" by the rows of
    // the list widget.
    ASSERT_EQ(shown->count(), after.size());
    for (int i = 0; i < shown->count(); ++i) EXPECT_EQ(shown->item(i)->text(), after[i]);
    EXPECT_TRUE(w->Changed());
    w->show();
    w->QuitClick();
    const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(saved.ReadString("Config", types ? "ExcludedTypes" : "ExcludedFiles", {}), field);
    const TUnicodeIniFile task =
        TUnicodeIniFile::CreateForRead(tasks + QStringLiteral("/cvmail-work.buj"));
    // The task keeps the two lists under keys of its own: types under "Exclude", files under
    // "Filter".
    const QString written = task.ReadString("Dir000", types ? "Exclude" : "Filter", {});
    EXPECT_TRUE(written.contains(QStringLiteral("extra.item"))) << written.toStdString();
    EXPECT_FALSE(written.contains(before[0], Qt::CaseInsensitive)) << written.toStdString();
  }
}

TEST_F(MailWindow, PlaceholderGoesIntoTheBackupFolder) {
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // The placeholder goes in at the cursor, so the cursor is set to the end of the path, without
  // selecting text.
  w->leBackupDir->end(false);
  OnNext<TPlaceHolderDialog>([](TPlaceHolderDialog *d) { d->btnCancel->click(); });
  w->btnPlaceholder->click();
  EXPECT_EQ(w->leBackupDir->text(), dest);
  EXPECT_FALSE(w->Changed());
  // "Other" leads from the dates to the times, the third of which is the
  // minute.
  OnNext<TPlaceHolderDialog>([](TPlaceHolderDialog *d) {
    // The click switches the page, so ActivePage() is asked again for the next one; an index kept
    // from before would still point to the dates.
    d->Groups[d->ActivePage()].Items.at(12)->click();
    d->Groups[d->ActivePage()].Items.at(2)->click();
    d->btnOk->click();
  });
  w->btnPlaceholder->click();
  // The placeholder follows the path directly; no slash is added between them.
  const QString withPlaceholder = dest + QStringLiteral("%minute%");
  EXPECT_EQ(w->leBackupDir->text(), withPlaceholder);
  EXPECT_EQ(frame.State.DestDir, withPlaceholder);
  EXPECT_TRUE(w->Changed());
  w->show();
  w->QuitClick();
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini).ReadString("Config", "BackupDirectory", {}),
            withPlaceholder);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(tasks + QStringLiteral("/cvmail-work.buj"))
                .ReadString("Global", "Destination", {}),
            withPlaceholder);
}

TEST_F(MailWindow, VolumeButtonTogglesTheBackupFolderForm) {
  auto w = Open(frame);
  ASSERT_TRUE(w->StartUp());
  // Describes a machine with a root file system and a USB stick labelled "MAILBAK". The
  // description takes effect with Install(), so the mounts are set up before it.
  FakeMachine m;
  m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
  m.Device(QStringLiteral("sdb1"),
           QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
                          "block/sdb/sdb1"),
           QStringLiteral("MAILBAK"), QStringLiteral("1A2B-3C4D"), true);
  // Returns the path to use for the mount point, on which the folder below is built.
  const QString stick = m.Mount(QStringLiteral("/media/user/MAILBAK"), QStringLiteral("vfat"),
                                QStringLiteral("/dev/sdb1"));
  m.Install();
  w->leBackupDir->setText(stick + QStringLiteral("/mail"));
  // The mount point is exchanged for the label between colons and the rest of the path is kept, so
  // the task no longer depends on where the stick is mounted.
  w->btnVolume->click();
  EXPECT_EQ(w->leBackupDir->text(), QStringLiteral(":MAILBAK:/mail"));
  EXPECT_EQ(frame.State.DestDir, QStringLiteral(":MAILBAK:/mail"));
  EXPECT_TRUE(w->Changed());
  // Writes the task with the label form. The window object stays usable, as the next click shows.
  w->QuitClick();
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(tasks + QStringLiteral("/cvmail-work.buj"))
                .ReadString("Global", "Destination", {}),
            QStringLiteral(":MAILBAK:/mail"));
  // A second click finds the volume by its label and restores the path through its present mount
  // point.
  w->btnVolume->click();
  EXPECT_EQ(w->leBackupDir->text(), stick + QStringLiteral("/mail"));
  EXPECT_EQ(frame.State.DestDir, stick + QStringLiteral("/mail"));
}

TEST_F(MailWindow, FixedPasswordOfAnEncryptingTask) {
  const QString task = tasks + QStringLiteral("/cvmail-work.buj");
  {
    // A task that encrypts, without a fixed password.
    auto w = Open(frame);
    ASSERT_TRUE(w->StartUp());
    w->gbEncrypt->setChecked(true);
    emit w->gbEncrypt->clicked(true);
    // Writes the task file, so the next window finds encryption already switched on there.
    w->QuitClick();
    ASSERT_EQ(TUnicodeIniFile::CreateForRead(task).ReadInteger("Global", "Encrypt", 0), 1);
  }
  // With a new frame the enabled box below can only come from the task file.
  TMailToolFrame f;
  auto w = Open(f);
  ASSERT_TRUE(w->StartUp());
  ASSERT_TRUE(w->cbFixPwd->isEnabled());
  ASSERT_FALSE(w->cbFixPwd->isChecked());
  // Prepares the answer for the next password dialog; an empty password stands for Cancel. Asked
  // is set inside the handler, so it proves that the dialog really opened. The flag must outlive
  // that dialog.
  const auto answer = [](const QString &Password, bool *Asked) {
    OnNext<TNewPwdDialog>([Password, Asked](TNewPwdDialog *d) {
      *Asked = true;
      if (Password.isEmpty()) {
        Click(d, "CancelBtn");
        return;
      }
      // Both fields get the same text; the dialog asks for the password twice.
      d->edtPwd->setText(Password);
      d->edtRepPwd->setText(Password);
      Click(d, "OKBtn");
    });
  };
  // Checking the box asks for the password; cancelled, the box stays off.
  bool asked = false;
  answer(QString(), &asked);
  w->cbFixPwd->click();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(w->cbFixPwd->isChecked());
  EXPECT_FALSE(w->btnCryptPassword->isEnabled());
  EXPECT_TRUE(f.State.CryptPwd.isEmpty());
  // Reset before each step, or the flag from the previous dialog would hide that none was opened.
  asked = false;
  answer(QStringLiteral("Tb-Secret-42x"), &asked);
  w->cbFixPwd->click();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(w->cbFixPwd->isChecked());
  EXPECT_TRUE(w->btnCryptPassword->isEnabled());
  EXPECT_EQ(f.State.CryptPwd, QStringLiteral("Tb-Secret-42x"));
  // The password button replaces it.
  asked = false;
  answer(QStringLiteral("Other-Secret-7y"), &asked);
  w->btnCryptPassword->click();
  EXPECT_TRUE(asked);
  w->QuitClick();
  TMailBackupState read;
  ASSERT_TRUE(ReadBackupTask(task, read));
  EXPECT_TRUE(read.FixPassword);
  EXPECT_EQ(read.CryptPwd, QStringLiteral("Other-Secret-7y"));
  // ReadBackupTask gets the password back, yet the file's bytes must not contain it as plain text.
  EXPECT_FALSE(readFile(task).contains("Other-Secret-7y")) << "never in clear";
  // Unchecking drops it.
  w->cbFixPwd->click();
  w->QuitClick();
  // Reads into the same object as before, so both fields must be overwritten even though the task
  // no longer has a password.
  ASSERT_TRUE(ReadBackupTask(task, read));
  EXPECT_FALSE(read.FixPassword);
  EXPECT_TRUE(read.CryptPwd.isEmpty());
}
