/*
 * Checks the simple message dialogs and the text window by their titles, texts, buttons, results
 * and timing. Each blocks its caller, so onNext starts a polling timer first, and that timer runs
 * inside the dialog's own event loop to inspect and answer it. Tests for boxes that close by
 * themselves use no callback, or one that just looks, and measure the elapsed time.
 */
#include "MsgDialogs.h"
#include "TextWindow.h"

#include "IconButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Calls Act with the first visible top-level widget of type W (polling).
template <class W>
void onNext(std::function<void(W *)> act) {
  // Allocated on the heap because it has to outlive this function: it first fires once the
  // dialog's event loop is running.
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *x = qobject_cast<W *>(w); x && x->isVisible()) {
        // Stopped before act runs, since act may spin an event loop in which the timer would fire
        // again. deleteLater is used because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        act(x);
        return;
      }
  });
  poll->start();
}

}  // namespace

TEST(MsgDialogs, ErrorDialogShowsTitleMessageAndOneButton) {
  QString title, text;
  int buttons = 0;
  onNext<QMessageBox>([&](QMessageBox *box) {
    title = box->windowTitle();
    text = box->text();
    buttons = int(box->buttons().size());
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(ErrorDialog("Error executing process", "Stdout pipe creation failed", dmActiveForm),
            mrOk);
  EXPECT_EQ(title, QStringLiteral("Error executing process"));
  EXPECT_EQ(text, QStringLiteral("Stdout pipe creation failed"));
  EXPECT_EQ(buttons, 1);

  onNext<QMessageBox>([&](QMessageBox *box) {
    title = box->windowTitle();
    text = box->text();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  // With an empty title, the part before the first bar becomes the title. Later bars stay in the
  // text, as in Start failed|second part.
  EXPECT_EQ(ErrorDialog("", "Setup|Start failed|second part", dmActiveForm), mrOk);
  EXPECT_EQ(title, QStringLiteral("Setup"));
  EXPECT_EQ(text, QStringLiteral("Start failed|second part"));
}

TEST(MsgDialogs, ButtonsDefaultsAndResults) {
  onNext<QMessageBox>([](QMessageBox *box) {
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::Yes);
    QTest::keyClick(box, Qt::Key_Escape);  // Esc: the No button
  });
  EXPECT_EQ(PosMessageDlg("", "Go on?", mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbNo),
                          {-1, 0}, 0, dmPrimary),
            int(mrNo));
  onNext<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Retry)->click(); });
  EXPECT_EQ(PosMessageDlg("", "x", mtWarning, MsgDlgButton(mbRetry) | MsgDlgButton(mbCancel),
                          {-1, 0}, 0, dmPrimary),
            int(mrRetry));
}

TEST(MsgDialogs, TimedDialogs) {
  // Nobody answers: mrOk after about Delay seconds.
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(PosMessageDlg("Note", "Closing by itself", mtInformation,
                          MsgDlgButton(mbOK) | MsgDlgButton(mbCancel), {-1, 0}, 1, dmPrimary),
            int(mrOk));
  // The delay is 1 second; 900 ms leaves room for timer inaccuracy.
  EXPECT_GE(t.elapsed(), 900);
  // Answered with Cancel: that answer at once.
  onNext<QMessageBox>([](QMessageBox *box) {
    // Passing box as context drops the click if the box is gone before the 200 ms are over.
    QTimer::singleShot(200, box, [box] { box->button(QMessageBox::Cancel)->click(); });
  });
  t.restart();
  EXPECT_EQ(PosMessageDlg("Note", "Answer", mtInformation,
                          MsgDlgButton(mbOK) | MsgDlgButton(mbCancel), {-1, 0}, 30, dmPrimary),
            int(mrCancel));
  // The delay here is 30 seconds, so ending within 5 shows that the click closed the box and not
  // the timer.
  EXPECT_LT(t.elapsed(), 5000);
}

TEST(ShowText, ModalWithOkOrTimedWithoutButtons) {
  // An empty text shows nothing.
  QElapsedTimer t;
  t.start();
  // No handler is queued, so this call has to return by itself even though a delay of 0 otherwise
  // waits for the user.
  ShowTextWindow("Output", QString(), 0);
  EXPECT_LT(t.elapsed(), 1000);

  QString title, text;
  bool buttonsVisible = false;
  onNext<TextWindow>([&](TextWindow *f) {
    title = f->windowTitle();
    text = f->memShow->toPlainText();
    buttonsVisible = f->panButtons->isVisible();
    EXPECT_TRUE(f->memShow->isReadOnly());
    QTest::keyClick(f, Qt::Key_Escape);
  });
  ShowTextWindow("Output", "line 1\nline 2", 0);
  EXPECT_EQ(title, QStringLiteral("Output"));
  EXPECT_EQ(text, QStringLiteral("line 1\nline 2"));
  EXPECT_TRUE(buttonsVisible);

  // Set to true first, so that the false expected at the end can only come from the callback
  // having seen the window.
  buttonsVisible = true;
  // The callback looks and leaves the window open; it has to close by itself after the second.
  onNext<TextWindow>([&](TextWindow *f) { buttonsVisible = f->panButtons->isVisible(); });
  t.restart();
  ShowTextWindow("Output", "shown for a second", 1);
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_FALSE(buttonsVisible);
}
