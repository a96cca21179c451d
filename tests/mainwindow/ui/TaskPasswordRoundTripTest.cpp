// A stored password survives opening a task file in its window, changing
// something and saving it there: the backup editor (the fixed encryption
// password), the restore and verify windows (the fixed password of the
// encrypted backup) and the clean-up window (the password of the account
// the task runs as). Each window is opened by the call through which the
// main window opens it.

#include "BackupForm.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CleanupDlg.h"
#include "CleanupTask.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "RestoreDlg.h"
#include "RestoreEntry.h"
#include "RestoreTask.h"
#include "TaskSettingsPage.h"
#include "TestEnv.h"
#include "VerifyDlg.h"
#include "VerifyEntry.h"
#include "VerifyTask.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace DialogDriver;

namespace {

const QString Secret = QStringLiteral("f1xed-S\u00e9cret");

// A tool task file written with Task, opened by Edit; in the window the
// option box Option (of the task's field Field) is clicked, the task saved
// with the window's Save button and the window closed. The file then holds
// the changed option and the task's password (field Password) as before.
template <class TTask, class TWindow>
void ToolRoundTrip(const QString &File, const TTask &Task,
                   bool (*Write)(const QString &, const TTask &, QString *),
                   bool (*Read)(const QString &, TTask &, QString *),
                   QString (*Edit)(const QString &), QCheckBox *TWindow::*Option,
                   bool TTask::*Field, QString TTask::*Password) {
  ASSERT_TRUE(Write(File, Task, nullptr));
  bool saved = false;
  OnNext<TWindow>([&](TWindow *w) {
    (w->*Option)->click();
    EXPECT_TRUE(w->btSave->isEnabled()) << "the change did not count";
    w->btSave->click();
    saved = !w->btSave->isEnabled();
    w->btClose->click();
  });
  Edit(File);
  EXPECT_TRUE(saved);
  TTask back;
  ASSERT_TRUE(Read(File, back, nullptr));
  EXPECT_NE(back.*Field, Task.*Field);
  EXPECT_FALSE((back.*Password).isEmpty());
  EXPECT_EQ(back.*Password, Task.*Password);
}

}  // namespace

TEST(TaskPasswords, AFixedPasswordSurvivesEditingInEachWindow) {
  const QString dir = TestEnv::makeTempDir("passwords");
  const QString ini = dir + "/Corvane.ini";
  TestEnv::writeFile(ini, "[Config]\nSysTray=0\n");
  SettingsFileName = ini;
  TProgramFrame frame = WindowTestFrame(dir, ini);
  MainWindow window(frame);
  TProgramEnd end(frame, window, TStartRuns());
  window.Attach(&end, nullptr, TStartRuns());
  window.InitWindow();
  auto *host = new MainEditorHost(window);
  host->ConnectParts();
  window.ShowMainWindow(0, QString());

  // The backup editor.
  {
    TestEnv::writeFile(dir + "/src/a.txt", "a");
    QDir().mkpath(dir + "/dest");
    TBackupTaskModel task;
    TExtensionList entry(task.NewPeriod);
    entry.VPath = entry.SPath = dir + "/src";
    task.DirList.push_back(entry);
    task.Destination = dir + "/dest";
    task.Encrypt = 1;
    task.FixPassword = true;
    task.CryptPwd = Secret;
    const QString file = dir + "/Backup.buj";
    ASSERT_TRUE(WriteTaskFile(task, file));
    bool changed = false, saved = false;
    OnNext<TBackupForm>([&](TBackupForm *e) {
      e->Settings->cbVerify->click();
      changed = e->Task().EditStatus == esChanged;
      EXPECT_TRUE(e->sbSaveTask->isEnabled());
      QTest::mouseClick(e->sbSaveTask, Qt::LeftButton);
      saved = e->Task().EditStatus == esSaved;
      Click(e, "bbBack");
    });
    window.EditBackupTask(file);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(saved);
    TBackupTaskModel back;
    ASSERT_TRUE(ReadTaskFile(back, file, true, iaNone));
    EXPECT_EQ(back.Verify, !task.Verify);
    EXPECT_TRUE(back.FixPassword);
    EXPECT_EQ(back.CryptPwd, Secret);
  }

  // The restore window.
  TRestoreTask restore;
  restore.Source = dir + "/dest";
  restore.DestDir = dir + "/restored";
  restore.DefPwd = Secret;
  ToolRoundTrip(dir + "/Restore.rsj", restore, WriteRestoreTaskFile, ReadRestoreTaskFile,
                EditRestoreTask, &TRestoreDialog::cbEmptyDirs, &TRestoreTask::EmptyDirs,
                &TRestoreTask::DefPwd);

  // The verify window: it used to drop the password right after loading.
  TVerifyTask verify;
  verify.Source = dir + "/dest";
  verify.DestDir = dir + "/src";
  verify.DefPwd = Secret;
  ToolRoundTrip(dir + "/Verify.vfj", verify, WriteVerifyTaskFile, ReadVerifyTaskFile,
                EditVerifyTask, &TVerifyDialog::cbDecrypt, &TVerifyTask::NoDecrypt,
                &TVerifyTask::DefPwd);

  // The clean-up window: its stored password is the account's.
  TCleanupTask cleanup;
  cleanup.Directory = dir + "/dest";
  cleanup.UserAccount = QStringLiteral("backup");
  cleanup.UserPwd = Secret;
  ToolRoundTrip(dir + "/Cleanup.cuj", cleanup, WriteCleanupTaskFile, ReadCleanupTaskFile,
                EditCleanupTask, &TCleanUpDialog::cbHasCrypt, &TCleanupTask::ConsiderEnc,
                &TCleanupTask::UserPwd);
}
