/*
 * Lets a test act on a modal dialog although the call that shows it blocks. OnNextModal starts a
 * polling timer, which keeps firing inside the dialog's own event loop and hands the new window to
 * the action. The other functions are used from such an action to send keys, click buttons and
 * read or close message boxes. BoxTextOf combines both halves for a single box.
 */
#include "DialogDriverHelpers.h"

#include "IconButtons.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace DialogDriver {

void OnNextModal(std::function<void(QWidget *)> Act) {
  auto *poll = new QTimer;
  poll->setInterval(5);
  // A QPointer turns null when its window is deleted, so a later dialog at the same address is not
  // mistaken for the old one.
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, Act, before, clock] {
    QWidget *w = QApplication::activeModalWidget();
    if (w && w != before && w->isVisible()) {
      // The timer stops before Act runs: Act may open a nested dialog with its own event loop, in
      // which a running timer would fire again.
      poll->stop();
      poll->deleteLater();
      Act(w);
      // A dialog that the action left open fails the test instead of
      // hanging it.
      QTimer::singleShot(60000, w, [w] {
        // w is the context of this timer, so a deleted dialog cancels it; one that is merely
        // hidden ends here.
        if (!w->isVisible()) return;
        ADD_FAILURE() << "the dialog " << w->metaObject()->className() << " stayed open";
        if (auto *d = qobject_cast<QDialog *>(w))
          d->reject();
        else
          w->close();
      });
      return;
    }
    if (clock->elapsed() > 60000) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "no modal dialog showed up";
      while (QWidget *m = QApplication::activeModalWidget()) {
        if (auto *d = qobject_cast<QDialog *>(m))
          d->reject();
        else
          m->close();
        // A window that refuses to close is still the active one, and without this break the loop
        // would never end.
        if (QApplication::activeModalWidget() == m) break;
      }
    }
  });
  poll->start();
}

void FailWrongDialog(QWidget *w) {
  ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className() << " \""
                << w->windowTitle().toStdString() << "\"";
  if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
}

void Key(QWidget *Dialog, int Key, Qt::KeyboardModifiers Modifiers) {
  // Without a focused child the dialog itself gets the key.
  QWidget *target = Dialog->focusWidget() ? Dialog->focusWidget() : Dialog;
  QTest::keyClick(target, Qt::Key(Key), Modifiers);
}

void Type(QWidget *Dialog, const QString &Text) {
  QWidget *target = Dialog->focusWidget() ? Dialog->focusWidget() : Dialog;
  for (QChar c : Text) {
    if (c.unicode() < 128) {
      QTest::keyClick(target, char(c.unicode()));
    } else {
      // QTest knows ASCII keys only: a key event that carries the text.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QApplication::sendEvent(target, &release);
    }
  }
}

void Click(QWidget *Dialog, const char *ObjectName) {
  auto *b = Dialog->findChild<QAbstractButton *>(QLatin1String(ObjectName));
  if (!b) {
    ADD_FAILURE() << "no button " << ObjectName;
    return;
  }
  EXPECT_TRUE(b->isVisible()) << ObjectName;
  EXPECT_TRUE(b->isEnabled()) << ObjectName;
  // EXPECT_TRUE only records a failure and goes on, so the state is tested again before clicking.
  if (b->isVisible() && b->isEnabled()) b->click();
}

QString MessageText(TShowMsgDialog *Box) { return Box->stInfo->text(); }

QString BoxTextOf(const std::function<void()> &Act, int WaitMs) {
  QString text;
  bool shown = false;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
    text = MessageText(Box);
    shown = true;
    CloseBox(Box);
  });
  Act();
  QElapsedTimer clock;
  clock.start();
  while (!shown && clock.elapsed() < WaitMs) QTest::qWait(20);
  return text;
}

void Answer(TShowMsgDialog *Box, const QString &Caption) {
  for (IconButton *b : {Box->btLeft, Box->btCenter, Box->btClose})
    if (b->isVisible() && b->text() == Caption) {
      b->click();
      return;
    }
  ADD_FAILURE() << "no button " << Caption.toStdString() << " in the box";
  CloseBox(Box);
}

void CloseBox(TShowMsgDialog *Box) {
  // Esc goes to the focused control first.
  QTest::keyClick(Box->focusWidget() ? Box->focusWidget() : Box, Qt::Key_Escape);
}

}  // namespace DialogDriver
