#include "LogViewer.h"

#include "BackupForm.h"
#include "BackupTaskFile.h"
#include "IconButtons.h"
#include "InitProg.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "TaskEditorHost.h"
#include "TextViewer.h"

#include "DialogDriverHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QByteArray LogText =
    "Corvane - 64-bit (6.4.0.0) [01] - Data backup\r\n"
    "  ==> Start: 2024-05-01 18:30:00 - Backup task: Documents\r\n"
    "  *** (1) B: Could not copy \"a.txt\"\r\n\r\n";

struct Logs {
  Logs() : Dir(TestEnv::makeTempDir(QStringLiteral("logs"))) {
    Task = Dir + "/Documents.log";
    Default = Dir + "/Corvane.log";
    TestEnv::writeFile(Task, LogText);
    TestEnv::writeFile(Default, "default log\r\n");
  }
  TLogViewContext Context(bool Modal) const {
    TLogViewContext c;
    c.LastLogFile = Task;
    c.DefaultLogFile = Default;
    c.Modal = Modal;
    return c;
  }
  QString Dir, Task, Default;
};

// Closes the next modal viewer and keeps the file it showed and whether it
// offered to delete.
void CloseNextViewer(QString *Shown, bool *Erase = nullptr) {
  DialogDriver::OnNext<TShowTextDialog>([Shown, Erase](TShowTextDialog *Viewer) {
    *Shown = Viewer->TextName;
    if (Erase) *Erase = !Viewer->DeleteBtn->isHidden();
    Viewer->close();
  });
}

}  // namespace

TEST(LogViewer, ShowsALogModalOnlyWithoutTheEditor) {
  Logs logs;
  ProgramVersionInfo.InternalName = QStringLiteral("Corvane");
  EXPECT_FALSE(ShowProt(logs.Context(true), logs.Dir + "/missing.log", true));
  // With no editor open for the user the viewer waits.
  QString shown;
  bool erase = true;
  CloseNextViewer(&shown, &erase);
  EXPECT_TRUE(ShowProt(logs.Context(true), logs.Task, false));
  EXPECT_EQ(shown, logs.Task);
  EXPECT_FALSE(erase);
  // Beside the editor it stays open; an empty name is the default log.
  EXPECT_TRUE(ShowProt(logs.Context(false), QString(), true));
  ASSERT_NE(ShowTextDialog, nullptr);
  EXPECT_TRUE(ShowTextDialog->isVisible());
  EXPECT_EQ(ShowTextDialog->TextName, logs.Default);
  EXPECT_FALSE(ShowTextDialog->DeleteBtn->isHidden());
  // Its section and error buttons find the log's header and error lines.
  EXPECT_TRUE(ShowProt(logs.Context(false), logs.Task, true));
  ShowTextDialog->NextErrBtnClick();
  EXPECT_TRUE(
      ShowTextDialog->Memo->textCursor().block().text().startsWith(QStringLiteral("  *** ")));
  ShowTextDialog->PrevSectBtnClick();
  EXPECT_TRUE(
      ShowTextDialog->Memo->textCursor().block().text().startsWith(QStringLiteral("Corvane")));
  ShowTextDialog->close();
}

TEST(LogViewer, AMissingLogOffersAnotherOne) {
  Logs logs;
  TLogViewContext context = logs.Context(true);
  context.LastLogFile = logs.Dir + "/gone.log";
  // "Default" shows the program's log.
  QString shown;
  DialogDriver::OnNext<TSelectDialog>([&shown](TSelectDialog *Box) {
    CloseNextViewer(&shown);
    Box->Buttons.at(1)->click();
  });
  ProtView(context, false, true);
  EXPECT_EQ(shown, logs.Default);
  // "Select" asks the main window; its choice is shown.
  context.SelectLogFile = [&](QString &Name) {
    Name = logs.Task;
    return true;
  };
  DialogDriver::OnNext<TSelectDialog>([&shown](TSelectDialog *Box) {
    CloseNextViewer(&shown);
    Box->Buttons.at(0)->click();
  });
  ProtView(context, false, true);
  EXPECT_EQ(shown, logs.Task);
}

TEST(LogViewer, AJobThatWroteNoLogSaysSo) {
  // After a verify job with logging off the older log is not offered as
  // its log.
  Logs logs;
  TLogViewContext context = logs.Context(true);
  context.ActMode = 0;
  QString text;
  DialogDriver::OnNext<TShowMsgDialog>([&text](TShowMsgDialog *Box) {
    text = DialogDriver::MessageText(Box);
    DialogDriver::CloseBox(Box);
  });
  ProtView(context, true, false);
  EXPECT_EQ(text, QStringLiteral("No log available!"));
  context.ActMode = 1;
  QString shown;
  CloseNextViewer(&shown);
  ProtView(context, true, false);
  EXPECT_EQ(shown, logs.Task);
}

TEST(LogViewer, DeletingTheTasksLog) {
  Logs logs;
  EXPECT_EQ(LogFileToDelete(logs.Task, logs.Default), logs.Task);
  EXPECT_EQ(LogFileToDelete(logs.Dir + "/gone.log", logs.Default), logs.Default);
  EXPECT_EQ(LogFileToDelete(logs.Dir + "/gone.log", logs.Dir + "/none.log"), QString());
  // Only logs are deleted.
  TestEnv::writeFile(logs.Dir + "/notes.txt", "keep");
  EXPECT_EQ(LogFileToDelete(logs.Dir + "/notes.txt", QString()), QString());
  EXPECT_EQ(DeleteLogFile(logs.Dir + "/notes.txt", QString()), QString());
  EXPECT_TRUE(QFile::exists(logs.Dir + "/notes.txt"));

  EXPECT_EQ(DeleteLogFile(logs.Task, logs.Default), logs.Default);
  EXPECT_FALSE(QFile::exists(logs.Task));
  // Deleting the default log itself leaves no log.
  EXPECT_EQ(DeleteLogFile(logs.Default, logs.Default), QString());
  EXPECT_FALSE(QFile::exists(logs.Default));
}

TEST(LogViewer, TheEditorsLogEntries) {
  Logs logs;
  LogFileName = logs.Default;
  TBackupForm form;
  form.SetInteractive(true);
  form.Task().LastLogFile = logs.Task;
  // "Delete ..." asks with the file's name and deletes on "Yes".
  QString question;
  DialogDriver::OnNext<TShowMsgDialog>([&question](TShowMsgDialog *Box) {
    question = DialogDriver::MessageText(Box);
    DialogDriver::Answer(Box, QStringLiteral("&Yes"));
  });
  form.ProtDelItem->trigger();
  EXPECT_EQ(question, QStringLiteral("Delete log file \"Documents.log\"?"));
  EXPECT_FALSE(QFile::exists(logs.Task));
  EXPECT_EQ(form.Task().LastLogFile, logs.Default);
  // Nothing left to delete: an error box.
  QFile::remove(logs.Default);
  QString error;
  DialogDriver::OnNext<TShowMsgDialog>([&error](TShowMsgDialog *Box) {
    error = DialogDriver::MessageText(Box);
    DialogDriver::CloseBox(Box);
  });
  form.ProtDelItem->trigger();
  EXPECT_EQ(error, QStringLiteral("No log available!"));

  // "Show log" on a task that logs nothing: "No" shows the log anyway.
  TestEnv::writeFile(logs.Task, LogText);
  form.Task().LastLogFile = logs.Task;
  form.Task().TaskProtMode = 0;
  DialogDriver::OnNext<TShowMsgDialog>([&question](TShowMsgDialog *Box) {
    question = DialogDriver::MessageText(Box);
    DialogDriver::Answer(Box, QStringLiteral("&No"));
  });
  form.ProtBtn->Click();
  EXPECT_EQ(question, QStringLiteral("Logging is disabled for opened task!\nChange settings?"));
  EXPECT_EQ(form.Task().TaskProtMode, 0);
  ASSERT_NE(ShowTextDialog, nullptr);
  EXPECT_EQ(ShowTextDialog->TextName, logs.Task);
  EXPECT_FALSE(ShowTextDialog->windowModality() == Qt::ApplicationModal);
  ShowTextDialog->close();
  // "Yes" turns a short log on and the task is changed.
  DialogDriver::OnNext<TShowMsgDialog>(
      [](TShowMsgDialog *Box) { DialogDriver::Answer(Box, QStringLiteral("&Yes")); });
  form.ProtBtn->Click();
  EXPECT_EQ(form.Task().TaskProtMode, 1);
  EXPECT_EQ(form.Task().EditStatus, esChanged);
  ShowTextDialog->close();
}
