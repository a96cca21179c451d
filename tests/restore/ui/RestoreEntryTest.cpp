#include "BackupConsts.h"
#include "ConfirmFilesDlg.h"
#include "IniFileUtils.h"
#include "RestoreDlg.h"
#include "RestoreEntry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

// A run asks from its own thread; the dialog answers on the GUI thread.
TEST(RestoreEntry, ConfirmationFromARunThreadIsShownOnTheGuiThread) {
  QThread *seenOn = nullptr;
  QStringList messages;
  ConfirmFilesDialog()->Message = [&](const QString &type, const QString &text) {
    seenOn = QThread::currentThread();
    messages << type + ":" + text;
  };
  TFileTransferList list;
  TConfirmListRequest request;
  request.Selected = 0;  // nothing found: only the information
  bool answer = true;
  bool finished = false;
  QThread *run = QThread::create([&] {
    answer = RestoreWindowUi()->ConfirmFileList(request, list);
    finished = true;
  });
  run->start();
  while (!run->wait(10)) QCoreApplication::processEvents();
  delete run;
  EXPECT_TRUE(finished);
  EXPECT_FALSE(answer);
  EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(messages, QStringList({"information:No matching files found!"}));
}

// The program's end saves the window's settings once, and only when the
// window was ever made.
TEST(RestoreEntry, SettingsAreSavedOnceAndOnlyWhenTheWindowWasMade) {
  SettingsFileName = TestEnv::makeTempDir("entry") + "/Corvane.ini";
  ResetRestoreDialogPos();
  SaveRestoreSettings();
  EXPECT_FALSE(RestoreDialogMade());
  EXPECT_FALSE(QFileInfo::exists(SettingsFileName));

  int setups = 0;
  SetRestoreDialogSetup([&setups](TRestoreDialog &) { ++setups; });
  TRestoreDialog *dialog = RestoreDialog();
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(dialog->SettingsFile(), SettingsFileName);
  dialog->move(300, 200);
  ResetRestoreDialogPos();
  EXPECT_EQ(dialog->pos(), QPoint(50, 50));
  dialog->cbSource->setEditText("/backup/location");
  SaveRestoreSettings();
  EXPECT_EQ(ReadIniString(SettingsFileName, "Restore", "Source", ""), "/backup/location");
  // Later changes are not written again when the window goes.
  EXPECT_TRUE(dialog->SettingsFile().isEmpty());
  dialog->cbSource->setEditText("/elsewhere");
  EXPECT_TRUE(dialog->SaveToIni());
  EXPECT_EQ(ReadIniString(SettingsFileName, "Restore", "Source", ""), "/backup/location");
  SetRestoreDialogSetup(nullptr);
}
