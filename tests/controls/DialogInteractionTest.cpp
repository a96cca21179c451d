#include "DialogInteraction.h"

#include "CvUtils.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "NewPwdDlg.h"
#include "TextWindow.h"
#include "ShowMessageDlg.h"
#include "WinExecute.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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

// The encryption password a run asks for (from its own thread) is a new
// one: the dialog refuses a short password and two entries that differ,
// and gives the run the password only once both agree.
TEST(DialogInteraction, ANewPasswordIsTypedTwiceWithTheMinimumLength) {
  using namespace DialogDriver;
  DialogInteraction ui;
  QStringList refusals;
  bool hadRepeatField = false;
  OnNext<TCryptPwdDialog>([&](TCryptPwdDialog *d) {
    hadRepeatField = d->edtRepPwd->isVisible();
    d->edtPwd->setText(QStringLiteral("short"));
    d->edtRepPwd->setText(QStringLiteral("short"));
    OnNext<TShowMsgDialog>([&, d](TShowMsgDialog *box) {
      refusals << MessageText(box);
      CloseBox(box);
      QTimer::singleShot(0, d, [&, d] {
        d->edtPwd->setText(QStringLiteral("long enough 1"));
        d->edtRepPwd->setText(QStringLiteral("long enough 2"));
        OnNext<TShowMsgDialog>([&, d](TShowMsgDialog *box2) {
          refusals << MessageText(box2);
          CloseBox(box2);
          QTimer::singleShot(0, d, [d] {
            d->edtRepPwd->setText(QStringLiteral("long enough 1"));
            Click(d, "OKBtn");
          });
        });
        Click(d, "OKBtn");
      });
    });
    Click(d, "OKBtn");
  });
  std::atomic<int> answer{-1};
  QString password;
  std::thread run([&] {
    answer = ui.AskNewPassword(QStringLiteral("File encryption"),
                               QStringLiteral("Daily\r\nuses file encryption!"), 8, password)
                 ? 1
                 : 0;
  });
  while (answer < 0) QApplication::processEvents(QEventLoop::AllEvents, 20);
  run.join();
  EXPECT_TRUE(hadRepeatField);
  EXPECT_EQ(refusals, (QStringList{QStringLiteral("Minimum length of password is 8 characters"),
                                   QStringLiteral("Passwords do not match!")}));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(password, QStringLiteral("long enough 1"));

  // Cancel: no password for the run.
  OnNext<TCryptPwdDialog>([](TCryptPwdDialog *d) { Click(d, "CancelBtn"); });
  QString none;
  EXPECT_FALSE(ui.AskNewPassword(QStringLiteral("T"), QStringLiteral("P"), 8, none));
  EXPECT_TRUE(none.isEmpty());
}
