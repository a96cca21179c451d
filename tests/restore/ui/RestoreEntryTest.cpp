#include "ConfirmFilesDlg.h"
#include "RestoreEntry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
