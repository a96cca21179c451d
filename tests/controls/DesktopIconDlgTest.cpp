/*
 * Runs the desktop shortcut dialog through its modal loop and checks what it shows and what it
 * hands back. A test fills an Args, registers the dialog's action with OnNext and then calls run,
 * which blocks until that action has clicked OK or Cancel, so the registration has to come first.
 * Checks inside the lambda look at the controls, checks after run look at the in/out arguments.
 * Several tests feed the result of one run into the next, so their blocks depend on the order they
 * stand in.
 */
#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "ErrorActionDlg.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace DialogDriver;

namespace {

// The quotes belong to the value: the path holds a blank, and the list separates its tasks by
// blanks.
const QString kTask = QStringLiteral("\"/home/u/tasks/My docs.buj\"");
const QString kTwoTasks = QStringLiteral("\"/home/u/tasks/My docs.buj\" /home/u/tasks/mail.buj");
// Slot numbers are part of the text and may leave gaps, as here between 1 and 3.
const QString kSlots = QStringLiteral("\"1: Daily\",\"3: Weekly docs\"");

// The values the dialog takes and overwrites on OK. CancelLeavesEveryArgument compares a copy by
// operator==, so a field added here must be added there too, or a change to it would go unnoticed.
struct Args {
  QString shortcut = QStringLiteral("Cv-Bu-My docs");
  QString description = QStringLiteral("Backup of My docs");
  QString options;
  // 0 shows the run-as box unticked; -1 hides the box and comes back as -1.
  qint32 runAs = 0;
  // -1 stands for no automatic slot.
  qint32 autoTask = -1;
  bool operator==(const Args &o) const {
    return shortcut == o.shortcut && description == o.description && options == o.options &&
           runAs == o.runAs && autoTask == o.autoTask;
  }
};

// True after OK, false after Cancel. With autoSlots left empty the dialog offers no slot button.
bool run(Args &a, const QString &tasks = kTask, const QString &autoSlots = QString()) {
  return ExecuteDesktopIconDialog(QStringLiteral("Create Desktop shortcut to start backups"), tasks,
                                  autoSlots, a.shortcut, a.description, a.options, a.runAs,
                                  a.autoTask);
}

}  // namespace

TEST(DesktopIconDialog, DefaultsGiveDelayedStatusAndHiddenSplash) {
  Args a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Create Desktop shortcut to start backups"));
    EXPECT_EQ(d->edShortcut->text(), QStringLiteral("Cv-Bu-My docs"));
    EXPECT_EQ(d->edTasks->text(), kTask);
    EXPECT_TRUE(d->edTasks->isReadOnly());
    // Empty options select index 1, which is written back as "-prompt:delay".
    EXPECT_EQ(d->StatusIndex(), 1);
    EXPECT_TRUE(d->rbNone->isChecked());
    EXPECT_TRUE(d->cbSplash->isChecked());
    EXPECT_TRUE(d->cbAction->isChecked());
    // isVisible is true only while the dialog itself is on screen, so such checks have to run
    // inside the action, not after run.
    EXPECT_FALSE(d->cbParallel->isVisible());
    EXPECT_FALSE(d->btAutoTask->isVisible());  // no automatic slots
    EXPECT_TRUE(d->cbRunAs->isVisible());
    EXPECT_FALSE(d->bbErrorAction->isEnabled());
    d->edShortcut->setText(QStringLiteral("Docs"));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  EXPECT_EQ(a.shortcut, QStringLiteral("Docs"));
  // The text starts with a blank because it is appended directly to the arguments before it, see
  // TaskShortcutArguments.
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:delay -hide"));
  EXPECT_EQ(a.runAs, 0);
  EXPECT_EQ(a.autoTask, -1);
}

TEST(DesktopIconDialog, IncomingOptionsAreShownAndWrittenBackInOrder) {
  Args a;
  a.options = QStringLiteral("/prompt:silent /end:restart /log:1");
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_EQ(d->StatusIndex(), 4);  // "Show only on errors"
    EXPECT_TRUE(d->rbRestart->isChecked());
    EXPECT_TRUE(d->bbErrorAction->isEnabled());
    EXPECT_EQ(d->bbErrorAction->toolTip(), QStringLiteral("Disable Restart on errors"));
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  // The "/" switches come back with "-", and "-hide" is added because the splash box starts ticked
  // even when the incoming options lack that switch.
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:silent -hide -end:restart -log:1"));

  // Abbreviations, either switch character, any case.
  struct Case {
    // Both the name and the value of a switch may be cut short: "/pro:w" selects index 2. In the
    // last row two switches name an action and "-end:l" is the one that counts; without a
    // "-prompt" the index stays at 1.
    const char *in;
    int status;
    const char *action;
  } cases[] = {{"/pro:w", 2, "rbNone"},
               {"-PROMPT:Q -susp:h", 0, "rbHibernate"},
               {"-prompt:e /end:lock", 3, "rbLockDown"},
               {"/prompt:d -end:hy", 1, "rbHybridDown"},
               {"-suspend:standby -end:l", 1, "rbLogoff"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    Args b;
    b.options = QString::fromUtf8(c.in);
    OnNext<TDesktopIconDialog>([c](TDesktopIconDialog *d) {
      EXPECT_EQ(d->StatusIndex(), c.status);
      auto *rb = d->findChild<QRadioButton *>(QLatin1String(c.action));
      // ASSERT_TRUE leaves only this lambda. It keeps a null pointer from being used in the next
      // line, and the dialog is then rejected by the time limit in OnNextModal.
      ASSERT_TRUE(rb);
      EXPECT_TRUE(rb->isChecked());
      Click(d, "CancelBtn");
    });
    EXPECT_FALSE(run(b));
  }
}

TEST(DesktopIconDialog, KeptOptionsStayOneArgumentEach) {
  Args a;
  // Of the four words two survive: "notanoption" has no switch character and is dropped like
  // "/tmp". The quotes go around the whole argument, switch included.
  a.options = QStringLiteral("notanoption \"/log:/tmp/my log\" -ini:/etc/x.ini /tmp");
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) { Click(d, "OKBtn"); });
  ASSERT_TRUE(run(a));
  // "/tmp" is a path, not an option; the option with a blank is quoted again.
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:delay -hide \"-log:/tmp/my log\" -ini:/etc/x.ini"));
}

TEST(DesktopIconDialog, SeveralTasksOfferParallelRuns) {
  Args a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_EQ(d->edTasks->text(), QStringLiteral("2 selected tasks"));
    // The tooltip lists one task per line, without the quotes of the task list.
    EXPECT_EQ(d->edTasks->toolTip(),
              QStringLiteral("/home/u/tasks/My docs.buj\r\n/home/u/tasks/mail.buj"));
    // Slots are passed to this run, yet with two tasks the button stays hidden.
    EXPECT_FALSE(d->btAutoTask->isVisible());
    EXPECT_TRUE(d->cbParallel->isVisible());
    d->cbParallel->click();
    EXPECT_FALSE(d->cbAction->isVisible());
    // setChecked also reaches a hidden box, which sets up the check that its state is ignored for
    // parallel runs.
    d->cbAction->setChecked(false);
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a, kTwoTasks, kSlots));
  // Parallel runs: no "noaction", whatever the hidden box says.
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:delay -parallel -hide"));

  // This run starts from the options written above and a single task. Both boxes begin ticked, so
  // one click each clears them: that adds "-noaction" and removes "-hide", while "-parallel" is
  // gone with the second task.
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    d->cbAction->click();
    d->cbSplash->click();
    d->SetStatusIndex(0);
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:quiet -noaction"));
}

TEST(DesktopIconDialog, ParallelNoActionAndErrorMaskAreReadBack) {
  Args a;
  a.options = QStringLiteral(" -prompt:delay -parallel -noaction -erractions:6 -end:shutdown");
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_TRUE(d->cbParallel->isChecked());
    // Parallel runs hide the box, but "-noaction" is still read into it; on OK the switch is left
    // out again.
    EXPECT_FALSE(d->cbAction->isVisible());
    EXPECT_FALSE(d->cbAction->isChecked());
    EXPECT_EQ(d->ErrorMask(), 6);
    EXPECT_TRUE(d->rbShutdown->isChecked());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a, kTwoTasks));
  EXPECT_EQ(a.options,
            QStringLiteral(" -prompt:delay -parallel -hide -end:shutdown -erractions:6"));
  // A single task has no parallel runs: the switch is dropped.
  a.options += QStringLiteral(" -noaction");
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_FALSE(d->cbParallel->isChecked());
    EXPECT_FALSE(d->cbAction->isChecked());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  // The output order is fixed: "-noaction" was appended last to the input and comes out before
  // "-end" all the same.
  EXPECT_EQ(a.options,
            QStringLiteral(" -prompt:delay -hide -noaction -end:shutdown -erractions:6"));
}

TEST(DesktopIconDialog, ErrorMaskOutlivesTheActionNone) {
  Args a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    Click(d, "rbShutdown");
    EXPECT_TRUE(d->bbErrorAction->isEnabled());
    // The click on bbErrorAction blocks until the error dialog closes, so its action is registered
    // first. OnNextModal skips the window active at that moment, here the icon dialog, and waits
    // for the one above it.
    OnNext<TErrorActionDialog>([](TErrorActionDialog *e) {
      EXPECT_EQ(e->gbSettings->title(), QStringLiteral("No Shutdown on these errors"));
      e->cbErr1->click();
      e->cbErr4->click();
      Click(e, "OKBtn");
    });
    Click(d, "bbErrorAction");
    // The mask is the sum of the ticked boxes: cbErr1 gives 1 and cbErr4 gives 4, together 5.
    EXPECT_EQ(d->ErrorMask(), 5);
    // Cancel in the error dialog keeps the mask.
    OnNext<TErrorActionDialog>([](TErrorActionDialog *e) {
      EXPECT_TRUE(e->cbErr1->isChecked() && e->cbErr4->isChecked());
      e->cbErr2->click();
      Click(e, "CancelBtn");
    });
    Click(d, "bbErrorAction");
    EXPECT_EQ(d->ErrorMask(), 5);
    Click(d, "rbNone");
    EXPECT_FALSE(d->bbErrorAction->isEnabled());
    EXPECT_TRUE(d->bbErrorAction->toolTip().isEmpty());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  // The mask is written even without an action, so the next run can read it back and combine it
  // with Standby.
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:delay -hide -erractions:5"));

  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    Click(d, "rbStandby");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  EXPECT_EQ(a.options, QStringLiteral(" -prompt:delay -hide -suspend:standby -erractions:5"));
}

TEST(DesktopIconDialog, AutomaticSlotReplacesTheTask) {
  Args a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    ASSERT_TRUE(d->btAutoTask->isVisible());
    QStringList items;
    for (int i = 0; i < d->cbAutoTask->count(); ++i) items << d->cbAutoTask->itemText(i);
    EXPECT_EQ(items, (QStringList{"Automatic backups:", "0: All \"By request\"", "1: Daily",
                                  "3: Weekly docs", "None"}));
    EXPECT_LE(d->cbAutoTask->width(), 201);
    // Opening the list resets the index to -1. For choose(-1) setCurrentIndex therefore changes
    // nothing, and closing the popup is what tells the dialog. qWait runs the event loop, so that
    // queued work is done before the checks.
    auto choose = [d](int index) {
      Click(d, "btAutoTask");
      EXPECT_EQ(d->cbAutoTask->currentIndex(), -1);
      d->cbAutoTask->setCurrentIndex(index);
      d->cbAutoTask->hidePopup();
      QTest::qWait(20);
    };
    // The heading, the entry 0 and slot 1 come first and there is no slot 2, so list index and
    // slot number are both 3 here.
    choose(3);
    EXPECT_EQ(d->edTasks->text(), QStringLiteral("Automatic backup 3: Weekly docs"));
    EXPECT_EQ(d->edDescription->text(), d->edTasks->text());
    EXPECT_FALSE(d->cbAction->isVisible());
    choose(4);  // "None" brings the task back
    EXPECT_EQ(d->edTasks->text(), kTask);
    // The text from before the slot was chosen returns, so the dialog has to remember it while a
    // slot replaces it.
    EXPECT_EQ(d->edDescription->text(), QStringLiteral("Backup of My docs"));
    EXPECT_TRUE(d->cbAction->isVisible());
    choose(1);
    EXPECT_EQ(d->edTasks->text(), QStringLiteral("Automatic backups: All \"By request\""));
    // The entry chosen before is not kept: closing the list without a choice acts like "None".
    choose(-1);  // closed without a choice
    EXPECT_EQ(d->edTasks->text(), kTask);
    choose(3);
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a, kTask, kSlots));
  EXPECT_EQ(a.autoTask, 3);
  EXPECT_EQ(a.description, QStringLiteral("Automatic backup 3: Weekly docs"));
}

TEST(DesktopIconDialog, CancelLeavesEveryArgument) {
  Args a;
  a.options = QStringLiteral(" -prompt:wait -end:shutdown");
  a.runAs = 1;
  // Slot 7 is not in kSlots, and Cancel must hand back even such a value unchanged.
  a.autoTask = 7;
  const Args before = a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    d->edShortcut->setText(QStringLiteral("x"));
    d->edDescription->setText(QStringLiteral("y"));
    d->SetStatusIndex(0);
    d->cbRunAs->click();
    Click(d, "rbNone");
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(run(a, kTask, kSlots));
  EXPECT_EQ(a, before);
}

TEST(DesktopIconDialog, RunAsAdministrator) {
  Args a;
  a.runAs = -1;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_FALSE(d->cbRunAs->isVisible());
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(run(a));
  EXPECT_EQ(a.runAs, -1);

  // EditDesktopIcon takes the run-as choice as a bool, so it has no value for a hidden box: the
  // box shows and starts from the bool passed in. The second call below relies on the true left by
  // the first.
  bool runAs = false;
  QString shortcut, description, options;
  qint32 slot = -1;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_TRUE(d->cbRunAs->isVisible());
    EXPECT_FALSE(d->cbRunAs->isChecked());
    d->cbRunAs->click();
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(EditDesktopIcon(QStringLiteral("c"), kTask, QString(), shortcut, description, options,
                              runAs, slot));
  EXPECT_TRUE(runAs);
  // A stored choice comes back checked.
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_TRUE(d->cbRunAs->isChecked());
    d->cbRunAs->click();
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(EditDesktopIcon(QStringLiteral("c"), kTask, QString(), shortcut, description, options,
                              runAs, slot));
  EXPECT_FALSE(runAs);
}

TEST(DesktopIconDialog, F11ShowsTheLabelOfAnEditWithoutHint) {
  Args a;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    d->edDescription->setFocus();
    // The key press opens a modal box and returns only after it is closed, so the box's action
    // must be registered before it.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Description:"));
      CloseBox(box);
    });
    Key(d, Qt::Key_F11);
    Click(d, "CancelBtn");
  });
  EXPECT_FALSE(run(a));
}

// A blank or a quote makes a path quoted, and quotes inside it are doubled; "%" alone needs no
// quoting. TaskShortcutArguments puts "-force" between the tasks and the options and relies on the
// options' own leading blank.
TEST(DesktopShortcut, TaskListQuotesWhatWouldSplit) {
  EXPECT_EQ(TaskListText({QStringLiteral("/t/a.buj"), QStringLiteral("/t/my task.buj"),
                          QStringLiteral("/t/\"q\".buj"), QStringLiteral("/t/100%.buj")}),
            QStringLiteral("/t/a.buj \"/t/my task.buj\" \"/t/\"\"q\"\".buj\" /t/100%.buj"));
  EXPECT_EQ(TaskShortcutArguments(QStringLiteral("/t/a.buj"), QStringLiteral(" -hide")),
            QStringLiteral("/t/a.buj -force -hide"));
}
