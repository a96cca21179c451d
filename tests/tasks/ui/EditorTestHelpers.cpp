/*
 * Prepares the task that the editor tests open, and queues answers for the dialogs they raise. The
 * fixture writes source files and a task file into a temporary folder, and Open points a form at
 * that task file before showing it. AnswerNext and CloseNext register a handler for a box that has
 * not opened yet, so they must be called before the action that raises it.
 */
#include "EditorTestHelpers.h"

#include "BackupTaskFile.h"
#include "DialogDriverHelpers.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

EditorFixture::EditorFixture() : Dir(TestEnv::makeTempDir(QStringLiteral("editor"))) {
  CurrentTaskDir = Dir + QStringLiteral("/");
  LogFileName = Dir + QStringLiteral("/Corvane.log");
  TestEnv::writeFile(Dir + "/src/Documents/a.txt", "a");
  TestEnv::writeFile(Dir + "/src/Documents/sub/b.txt", "bb");
  TestEnv::writeFile(Dir + "/src/Music/c.mp3", "ccc");
  TBackupTaskModel task;
  for (const char *name : {"Documents", "Music"}) {
    TExtensionList entry(task.NewPeriod);
    entry.VPath = entry.SPath = Dir + "/src/" + name;
    task.DirList.push_back(entry);
  }
  task.Destination = Dir + "/dest";
  task.TaskProtMode = 1;
  TaskFile = Dir + "/Documents.buj";
  EXPECT_TRUE(WriteTaskFile(task, TaskFile));
}

void EditorFixture::Open(TBackupForm &Form) {
  Form.Task().ActTaskName = TaskFile;
  Form.SetInteractive(true);
  Form.show();
  QApplication::setActiveWindow(&Form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
}

void AnswerNext(const QString &Caption, QString *Text) {
  DialogDriver::OnNext<TShowMsgDialog>([Caption, Text](TShowMsgDialog *Box) {
    if (Text) *Text = DialogDriver::MessageText(Box);
    DialogDriver::Answer(Box, Caption);
  });
}

void CloseNext(QString *Text) {
  DialogDriver::OnNext<TShowMsgDialog>([Text](TShowMsgDialog *Box) {
    if (Text) *Text = DialogDriver::MessageText(Box);
    DialogDriver::CloseBox(Box);
  });
}

void Key(TBackupForm &Form, Qt::Key K, Qt::KeyboardModifiers Mods) {
  // With no focused child the key goes to the form itself, so keyClick still has a target.
  QWidget *target = Form.focusWidget() ? Form.focusWidget() : &Form;
  QTest::keyClick(target, K, Mods);
}
