/*
 * Checks the program's own message box: its buttons, default button, results, caption splitting,
 * timer, size and position, and the wrappers that turn results into booleans. withBox starts a
 * polling timer and then makes the blocking call; once the box is up, the timer hands it to the
 * test's action, which closes it or leaves that to the box's timer. The returned value is compared
 * with the expected result code. Small helpers read the visible buttons and the default button and
 * send keys to the focused control.
 */
#include "IconButtons.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs Act on the next message box that shows up (polling the modal
// widget), while Call shows it; returns Call's result.
template <class R>
R withBox(std::function<void(TShowMsgDialog *)> act, std::function<R()> call) {
  // Lives on the heap and deletes itself once a box has been found. The polling happens in the
  // event loop that call runs.
  auto *poll = new QTimer;
  poll->setInterval(5);
  // Remembers the modal widget that is already open, so that a nested call waits for the new box
  // instead of acting on the outer one.
  QWidget *before = QApplication::activeModalWidget();
  QObject::connect(poll, &QTimer::timeout, [poll, act, before] {
    auto *box = qobject_cast<TShowMsgDialog *>(QApplication::activeModalWidget());
    if (!box || box == before || !box->isVisible()) return;
    // Stopping first matters for nested boxes: act may run another event loop, in which this timer
    // would otherwise fire again and call act twice.
    poll->stop();
    poll->deleteLater();
    act(box);
  });
  poll->start();
  return call();
}

// Lists the buttons from left to right. A box with two buttons uses the center and close ones, one
// with three uses the left one too.
QStringList visibleButtons(TShowMsgDialog *box) {
  QStringList r;
  for (IconButton *b : {box->btLeft, box->btCenter, box->btClose})
    if (b->isVisible()) r << b->text();
  return r;
}

// An empty string means that no visible button is the default, which some tests expect.
QString defaultButton(TShowMsgDialog *box) {
  for (IconButton *b : {box->btLeft, box->btCenter, box->btClose})
    if (b->isVisible() && b->isDefault()) return b->text();
  return QString();
}

void key(TShowMsgDialog *box, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  // Keys go to the focused child when there is one, as real key presses do, so they pass through
  // the button before the dialog sees them.
  QWidget *target = box->focusWidget() ? box->focusWidget() : box;
  QTest::keyClick(target, k, m);
}

}  // namespace

TEST(MessageBox, ButtonsTitlesDefaultsAndResultsByType) {
  struct Case {
    TMsgDialogType type;
    const char *title;
    QStringList buttons;
    const char *defaultButton;
    // Codes returned by the box. They need not match the caption: mdtConfirmError shows Yes but
    // returns mrOk.
    int esc, enter;  // results; enter -1: Enter does nothing
  };
  // All cases are run with mbYes as the default code. The retry box has no such button, so its
  // default is empty and Enter is expected to do nothing.
  const Case cases[] = {
      {mdtInformation, "Information", {"&Close"}, "&Close", mrCancel, mrCancel},
      {mdtWarning, "Warning", {"&Close"}, "&Close", mrCancel, mrCancel},
      {mdtError, "Error", {"&Close"}, "&Close", mrCancel, mrCancel},
      {mdtConfirm, "Confirm", {"&Yes", "&No"}, "&Yes", mrNo, mrYes},
      {mdtConfirmError, "Error", {"&Yes", "Cancel"}, "&Yes", mrCancel, mrOk},
      {mdtConfirmRetry, "Error", {"&Retry", "Cancel"}, "", mrCancel, -1},
      {mdtConfirmCancel, "Confirm", {"&Yes", "Cancel"}, "&Yes", mrCancel, mrYes},
      {mdtConfirmYesNo, "Confirm", {"&Yes", "&No", "Cancel"}, "&Yes", mrCancel, mrYes},
  };
  for (const Case &c : cases) {
    // Adds the type's number to failure messages, since the same checks run for every row.
    SCOPED_TRACE(int(c.type));
    // Esc
    int r = withBox<int>(
        [&](TShowMsgDialog *box) {
          EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.title));
          EXPECT_EQ(visibleButtons(box), c.buttons);
          EXPECT_EQ(defaultButton(box), QString::fromLatin1(c.defaultButton));
          EXPECT_TRUE(box->imgIcon->isVisible());
          EXPECT_EQ(box->stInfo->text(), QStringLiteral("Some text"));
          // A delay of 0 means that no timer runs and the box waits for an answer.
          EXPECT_FALSE(box->Timer->isActive());
          key(box, Qt::Key_Escape);
        },
        [&] {
          return ShowMessageDialog({-1, 0}, "Some text", 0, c.type, mbYes, dmActiveForm);
        });
    EXPECT_EQ(r, c.esc);
    // Enter
    r = withBox<int>(
        [&](TShowMsgDialog *box) {
          key(box, Qt::Key_Return);
          if (c.enter < 0) {
            EXPECT_TRUE(box->isVisible());
            // Enter left the box open, so it is closed here with 99, a value that none of the
            // buttons in the table gives.
            box->done(99);
          }
        },
        [&] {
          return ShowMessageDialog({-1, 0}, "Some text", 0, c.type, mbYes, dmActiveForm);
        });
    EXPECT_EQ(r, c.enter < 0 ? 99 : c.enter);
    // The window's close box
    r = withBox<int>(
        [&](TShowMsgDialog *box) { box->close(); },
        [&] {
          return ShowMessageDialog({-1, 0}, "Some text", 0, c.type, mbYes, dmActiveForm);
        });
    // The close box gives mrCancel for all types, also for mdtConfirm, where Esc gives mrNo.
    EXPECT_EQ(r, mrCancel);
  }
}

TEST(MessageBox, DefaultButtonFollowsTheGivenCode) {
  withBox<int>(
      [](TShowMsgDialog *box) {
        EXPECT_EQ(defaultButton(box), QStringLiteral("Cancel"));
        box->done(0);
      },
      [] {
        return ShowMessageDialog({-1, 0}, "x", 0, mdtConfirmYesNo, mbCancel, dmPrimary);
      });
  withBox<int>(
      [](TShowMsgDialog *box) {
        EXPECT_EQ(defaultButton(box), QStringLiteral("&No"));
        // Leaves the result unchecked; the point is that the default moved from Yes to No with the
        // code passed in.
        key(box, Qt::Key_Return);
      },
      [] {
        return ShowMessageDialog({-1, 0}, "x", 0, mdtConfirmYesNo, mbNo, dmPrimary);
      });
  // A code that names no shown button leaves the box without a default.
  withBox<int>(
      [](TShowMsgDialog *box) {
        // mdtConfirm offers Yes and No, so the code mbRetry matches neither of them.
        EXPECT_EQ(defaultButton(box), QString());
        box->done(0);
      },
      [] {
        return ShowMessageDialog({-1, 0}, "x", 0, mdtConfirm, mbRetry, dmPrimary);
      });
}

TEST(MessageBox, CaptionAndTextSplitAtTheFirstBar) {
  struct Case {
    const char *hint, *title, *text;
  };
  // An empty part before the bar falls back to the type's own title, as does a hint without a bar.
  // A second bar belongs to the text.
  const Case cases[] = {
      {"My title|The text", "My title", "The text"},
      {"Title|one|two", "Title", "one|two"},
      {"|Only text", "Information", "Only text"},
      {"No bar at all", "Information", "No bar at all"},
  };
  for (const Case &c : cases) {
    withBox<int>(
        [&](TShowMsgDialog *box) {
          EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.title));
          EXPECT_EQ(box->stInfo->text(), QString::fromUtf8(c.text));
          box->close();
        },
        [&] { return ShowInfoMsg(QString::fromUtf8(c.hint)); });
  }
  // Nothing is shown for an empty hint.
  EXPECT_EQ(ShowInfoMsg(QString()), mrNone);
}

TEST(MessageBox, TimerRules) {
  // Delay 5: closes after 5000 ms; any key (a modifier too) closes it earlier.
  int r = withBox<int>(
      [](TShowMsgDialog *box) {
        EXPECT_TRUE(box->RunTimer);
        EXPECT_TRUE(box->Timer->isActive());
        EXPECT_EQ(box->Timer->interval(), 5000);
        // Shift alone would do nothing in an untimed box, as a later case here shows.
        key(box, Qt::Key_Shift);
      },
      [] { return ShowInfoMsg("Info|Five seconds", 5); });
  EXPECT_EQ(r, mrCancel);
  // A custom box reads 2 s plus 120 ms per character: 40 characters, 6800 ms.
  r = withBox<int>(
      [](TShowMsgDialog *box) {
        EXPECT_EQ(box->Timer->interval(), 6800);
        // The custom type has no buttons, icon or title, so a key or the timer has to close it.
        EXPECT_EQ(visibleButtons(box), QStringList());
        EXPECT_FALSE(box->imgIcon->isVisible());
        EXPECT_EQ(box->windowTitle(), QString());
        key(box, Qt::Key_Escape);
      },
      [] { return ShowTypedMsg(QString(40, QLatin1Char('x')), mdtCustom); });
  EXPECT_EQ(r, mrCancel);
  // A timed box with buttons: a key closes it with mrCancel, not with No.
  r = withBox<int>([](TShowMsgDialog *box) { key(box, Qt::Key_Escape); },
                   [] {
                     return ShowMessageDialog({-1, 0}, "q", 3, mdtConfirm, mbYes, dmPrimary);
                   });
  // The same type without a delay returns mrNo for Esc, so this shows that the timed rule comes
  // first.
  EXPECT_EQ(r, mrCancel);
  // Untimed: other keys stay with the controls, F11 closes with mrCancel.
  r = withBox<int>(
      [](TShowMsgDialog *box) {
        key(box, Qt::Key_A);
        key(box, Qt::Key_Shift);
        EXPECT_TRUE(box->isVisible());
        key(box, Qt::Key_F11);
      },
      [] {
        return ConfirmYesNoMsgAt({-1, 0}, "Question", mbYes, dmPrimary);
      });
  EXPECT_EQ(r, mrCancel);
  // The pop-up really closes by itself: one character, 2120 ms.
  QElapsedTimer t;
  t.start();
  // Nothing answers this box, so the call returns when its own timer fires. The upper limit is
  // wide to allow for a slow machine.
  EXPECT_EQ(ShowTypedMsg("x", mdtCustom), mrCancel);
  EXPECT_GE(t.elapsed(), 2000);
  EXPECT_LT(t.elapsed(), 10000);
}

TEST(MessageBox, BooleanWrappers) {
  const auto pressEsc = [](TShowMsgDialog *box) { key(box, Qt::Key_Escape); };
  // In a box with two buttons the center one is the confirming button; with three buttons it is
  // No.
  const auto clickCenter = [](TShowMsgDialog *box) {
    QTest::mouseClick(box->btCenter, Qt::LeftButton);
  };
  EXPECT_FALSE(withBox<bool>(pressEsc, [] { return ConfirmMsg("Sure?"); }));
  // Closing the window counts as not confirmed, just like Esc.
  EXPECT_FALSE(
      withBox<bool>([](TShowMsgDialog *box) { box->close(); }, [] { return ConfirmMsg("Sure?"); }));
  EXPECT_TRUE(withBox<bool>(clickCenter, [] { return ConfirmMsg("Sure?"); }));
  EXPECT_TRUE(withBox<bool>(clickCenter, [] {
    return ConfirmErrorMsgAt({-1, 0}, "Error|Go on?");
  }));
  // The sense is reversed here: this wrapper returns true when the user cancels and false when the
  // user agrees.
  EXPECT_TRUE(withBox<bool>(pressEsc, [] { return ConfirmCancelMsg("Continue?"); }));
  EXPECT_FALSE(withBox<bool>(clickCenter, [] { return ConfirmCancelMsg("Continue?"); }));
  EXPECT_TRUE(withBox<bool>(clickCenter, [] { return ConfirmRetryMsg("Failed|Retry?"); }));
  // With three buttons left is Yes and center is No, so the same click that confirmed above now
  // gives mrNo.
  EXPECT_EQ(withBox<int>(clickCenter,
                         [] {
                           return ConfirmYesNoMsgAt({-1, 0}, "Which?");
                         }),
            int(mrNo));
  EXPECT_EQ(
      withBox<int>([](TShowMsgDialog *box) { QTest::mouseClick(box->btLeft, Qt::LeftButton); },
                   [] {
                     return ConfirmYesNoMsgAt({-1, 0}, "Which?");
                   }),
      int(mrYes));
  EXPECT_EQ(
      withBox<int>([](TShowMsgDialog *box) { QTest::mouseClick(box->btClose, Qt::LeftButton); },
                   [] { return ShowErrorMsg("Broken"); }),
      int(mrCancel));
}

TEST(MessageBox, SizeFollowsTheTextButNeverBelowButtonsAndIcon) {
  QSize small, big;
  QRect smallInfo, bigInfo, closeButton;
  withBox<int>(
      [&](TShowMsgDialog *box) {
        small = box->size();
        smallInfo = box->stInfo->geometry();
        closeButton = box->btClose->geometry();
        box->close();
      },
      [] {
        return ConfirmYesNoMsgAt({-1, 0}, "x");
      });
  // Three buttons of 87 + 87 + 112, plus 2 x 15 + 50.
  EXPECT_EQ(small.width(), 30 + 50 + 87 + 87 + 112);
  EXPECT_EQ(smallInfo.height(), 36);  // the icon's height
  // The icon's height, two margins of 15 and 36 for the button row give 102.
  EXPECT_EQ(small.height(), 36 + 30 + 36);
  // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge. The
  // button sits 4 pixels from the right and 5 from the bottom.
  EXPECT_EQ(closeButton.right() + 1, small.width() - 4);
  EXPECT_EQ(closeButton.bottom() + 1, small.height() - 5);

  const QString wide(30, QLatin1Char('W'));
  // Mixes both kinds of line ends. Each counts as one break, which gives five lines, and the
  // second is the widest.
  const QString text = QStringLiteral("a\r\n") + wide + QStringLiteral("\nb\r\nc\r\nd");
  withBox<int>(
      [&](TShowMsgDialog *box) {
        big = box->size();
        bigInfo = box->stInfo->geometry();
        const QFontMetrics fm(box->stInfo->font());
        // The widest line sets the width here, with the same margins and icon space as in the
        // small box.
        EXPECT_EQ(big.width(), 30 + 50 + fm.horizontalAdvance(wide));
        EXPECT_EQ(bigInfo.height(), 5 * fm.boundingRect(QStringLiteral("X")).height());
        box->close();
      },
      [&] { return ShowInfoMsg(text); });
  EXPECT_GT(big.height(), small.height());
}

TEST(MessageBox, PlacedAtAPoint) {
  // Counted from the available area and not from the screen corner, where a desktop panel may take
  // up space.
  const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
  withBox<int>(
      [&](TShowMsgDialog *box) {
        EXPECT_EQ(box->pos(), wa.topLeft() + QPoint(40, 50));
        box->close();
      },
      [&] { return ShowInfoMsgAt(wa.topLeft() + QPoint(40, 50), "Here"); });
}

TEST(MessageBox, NestedRequestLeavesTheShowingBoxIntact) {
  // Starts at a value the inner call cannot return, so the 0 expected at the end proves that it
  // ran.
  int inner = -1;
  const int outer = withBox<int>(
      [&](TShowMsgDialog *first) {
        // A timer inside the modal loop asks for another box.
        inner = withBox<int>(
            [&](TShowMsgDialog *second) {
              // A second request has to get its own object. Reusing the first would overwrite the
              // text the user is still reading.
              EXPECT_NE(second, first);
              EXPECT_EQ(second->stInfo->text(), QStringLiteral("Second"));
              EXPECT_EQ(first->stInfo->text(), QStringLiteral("First"));
              EXPECT_TRUE(first->isVisible());
              key(second, Qt::Key_Escape);
            },
            [] { return ConfirmMsg("Second") ? 1 : 0; });
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->stInfo->text(), QStringLiteral("First"));
        EXPECT_EQ(first->windowTitle(), QStringLiteral("Information"));
        // The outer box is still usable after the inner one has closed, and its result is its own.
        QTest::mouseClick(first->btClose, Qt::LeftButton);
      },
      [] { return ShowInfoMsg("First"); });
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(outer, mrCancel);
}

TEST(MessageBox, F11ShowsTheHintOfTheFocusedControl) {
  QWidget form;
  auto *edit = new QLabel(&form);
  // A label takes no focus by default, and the hint is looked up from the focused control.
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setToolTip(QStringLiteral("The hint"));
  form.show();
  edit->setFocus();
  QString shown;
  withBox<int>(
      [&](TShowMsgDialog *box) {
        shown = box->stInfo->text();
        // The hint appears as a custom box, the plain kind without buttons that was checked with
        // the timers.
        EXPECT_EQ(box->FDlgType, mdtCustom);
        key(box, Qt::Key_F11);  // a second F11 closes it
      },
      [&] {
        // The event is built by hand and passed straight to the function, as a form's key handler
        // would do. True means that the key was handled.
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        EXPECT_TRUE(ShowFocusedHint(&form, &f11));
        return 0;
      });
  EXPECT_EQ(shown, QStringLiteral("The hint"));
}
