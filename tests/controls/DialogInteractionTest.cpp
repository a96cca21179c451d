#include "DialogInteraction.h"

#include "CvUtils.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "TextWindow.h"
#include "ShowMessageDlg.h"
#include "WinExecute.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Closes the next message box (Cancel) once it shows and keeps its text.
void CloseNextBox(QString &Shown) {
  DialogDriver::OnNext<TShowMsgDialog>([&Shown](TShowMsgDialog *Box) {
    Shown = Box->stInfo->text();
    Box->close();
  });
}

}  // namespace

TEST(DialogInteraction, AMissingMediumIsAskedInARetryBox) {
  DialogInteraction ui;
  QString shown;
  CloseNextBox(shown);
  QString path = QStringLiteral(":NO-SUCH-VOLUME-4711:/x"), label;
  EXPECT_EQ(ExpandVolumePath(path, label, true, &ui), 2);
  EXPECT_TRUE(shown.contains(QStringLiteral("NO-SUCH-VOLUME-4711"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Please insert medium!"))) << shown.toStdString();
}

TEST(DialogInteraction, OutputOfAProgramInTheTextWindow) {
  DialogInteraction ui;
  QString shown;
  // The window shows once the program has ended, however long it takes to
  // start.
  DialogDriver::OnNext<TextWindow>([&shown](TextWindow *Window) {
    shown = Window->memShow->toPlainText();
    Window->btnOK->click();
  });
  EXPECT_EQ(ExecuteAndCapture({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                               QStringLiteral("print('from the program')")},
                              {}, cfCapture | cfShowOutput, 0, false, nullptr, &ui),
            0u);
  EXPECT_EQ(shown.trimmed(), QStringLiteral("from the program"));
}

TEST(DialogInteraction, AQuestionFromAnotherThreadIsAskedOnTheGuiThread) {
  // A run on a thread of its own asks; the box shows on the GUI thread and
  // the answer goes back to the run.
  DialogInteraction ui;
  QThread *boxThread = nullptr;
  QString shown;
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<TShowMsgDialog *>(QApplication::activeModalWidget())) {
      boxThread = box->thread();
      shown = box->stInfo->text();
      box->close();
    }
  });
  timer.start();
  std::atomic<int> answer{-1};
  std::thread run([&] { answer = ui.RetryMedium(QStringLiteral("Insert the medium")) ? 1 : 0; });
  while (answer < 0) QApplication::processEvents(QEventLoop::AllEvents, 20);
  run.join();
  EXPECT_EQ(answer, 0);  // closed: no retry
  EXPECT_EQ(boxThread, QApplication::instance()->thread());
  EXPECT_EQ(shown, QStringLiteral("Insert the medium"));
}
