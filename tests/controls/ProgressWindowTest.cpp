/*
 * Clicks, keys and setter calls drive a progress window while a job would be running, and the
 * checks read what comes out: requests sent to the owner widget, taskbar values handed to the
 * services, and the text and bars on show. A run begins with ShowProgress, mostly through start(),
 * and ends with Terminate or ShowStatus. Questions and a waiting final status hold up the line
 * that caused them, so the reaction is registered beforehand with DialogDriver::OnNext or
 * WhenStatusWaits and runs from inside that call. The labels follow the recorded values at
 * UpdateView, which the tests call themselves instead of waiting for the window's timer.
 */
#include "ProgressWindow.h"
#include "ProgressWindowDriver.h"

#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "MainFormServices.h"
#include "ProgressBars.h"
#include "PwdDlg.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <vector>

using namespace TestEnv;

namespace {

// One request as the owner received it. Equality covers both members, so a whole sequence, order
// included, can be compared in a single EXPECT_EQ.
struct Request {
  TJobRequest request;
  qint32 wparam;
  bool operator==(const Request &o) const { return request == o.request && wparam == o.wparam; }
};

// GoogleTest finds this operator through the namespace of Request and prints a failed comparison
// as, say, {2,1} instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Request &r) {
  return os << "{" << int(r.request) << "," << r.wparam << "}";
}

// The window that runs a job: records what the progress window asks of it.
class JobOwner : public QWidget {
 public:
  std::vector<Request> got;
  // A job request ends here and is reported as handled. Other events must go on to QWidget, or
  // showing and enabling the owner would stop working.
  bool event(QEvent *e) override {
    TJobRequest r;
    if (TJobRequestEvent::IsJobRequest(e->type(), &r)) {
      got.push_back({r, static_cast<TJobRequestEvent *>(e)->WParam()});
      return true;
    }
    return QWidget::event(e);
  }
  // Hands over the requests since the last call and empties the list, so each expectation in a
  // test covers just the steps after the previous take().
  std::vector<Request> take() {
    // Requests may still be in the event queue; this delivers those meant for the owner at once,
    // without running an event loop that would let timers fire in between.
    QCoreApplication::sendPostedEvents(this);
    auto r = got;
    got.clear();
    return r;
  }
};

// Stands in for the main form. Taskbar states are kept as a history because their order matters,
// while position and maximum keep just the latest values.
class RecordingServices : public TMainFormServices {
 public:
  std::vector<quint32> states;
  quint32 position = 0, maxValue = 0;
  void SetTaskBarState(quint32 State) override { states.push_back(State); }
  void UpdateTaskBar(quint32 Position, quint32 MaxValue) override {
    position = Position;
    maxValue = MaxValue;
  }
};

// Records the status mode of a sound instead of playing it, which makes the number of sounds
// countable. It relies on Beep being virtual in ProgressWindow.
class CountingWindow : public ProgressWindow {
 public:
  using ProgressWindow::ProgressWindow;
  std::vector<TResultStatus> beeps;

 protected:
  void Beep(TResultStatus Mode) override { beeps.push_back(Mode); }
};

// Pausing and resuming are the same request; the parameter tells them apart, 1 for pause and 0 for
// resume.
constexpr Request kPause{TJobRequest::Pause, 1};
constexpr Request kResume{TJobRequest::Pause, 0};

// Shows the window for a run that is not quiet (the false before swapped). The default options
// bring up the pause and minimize buttons; tests that need another set pass their own. The owner
// may be null, as the minimize test shows.
void start(ProgressWindow &w, QObject *owner,
           TProgressOptions opts = {poBackup, poPause, poMinimize, poAction}, int selAction = 0,
           bool swapped = false) {
  w.ShowProgress(owner, QStringLiteral("Daily"), QStringLiteral("Dest"),
                 QStringLiteral("/media/backup"), opts, selAction, false, swapped);
}

}  // namespace

TEST(ProgressWindow, PauseSendsPauseAndResumeAndHoldsCancel) {
  JobOwner owner;
  RecordingServices services;
  ProgressWindow w(nullptr, &services);
  start(w, &owner);
  // Starting sets exactly one taskbar state, the indeterminate one. After a pause and resume the
  // state is TBPF_NORMAL, so resuming does not go back to this first state.
  EXPECT_EQ(services.states, std::vector<quint32>{TBPF_INDETERMINATE});
  ASSERT_TRUE(w.PauseBtn->isVisible());

  QTest::mouseClick(w.PauseBtn, Qt::LeftButton);
  EXPECT_EQ(owner.take(), std::vector<Request>{kPause});
  EXPECT_TRUE(w.Paused());
  EXPECT_FALSE(w.Button->isEnabled()) << "no cancel while paused";
  // The view's timer rests during a pause and has to run again after the resume, otherwise the
  // labels would stay frozen.
  EXPECT_FALSE(w.tmUpdate->isActive());
  EXPECT_EQ(w.PauseBtn->ImageIndex(), 3);
  EXPECT_EQ(w.PauseBtn->toolTip(), QStringLiteral("Continue"));
  EXPECT_EQ(services.states.back(), TBPF_PAUSED);

  QTest::mouseClick(w.PauseBtn, Qt::LeftButton);
  EXPECT_EQ(owner.take(), std::vector<Request>{kResume});
  EXPECT_FALSE(w.Paused());
  EXPECT_TRUE(w.Button->isEnabled());
  EXPECT_TRUE(w.tmUpdate->isActive());
  EXPECT_EQ(w.PauseBtn->ImageIndex(), 4);
  EXPECT_EQ(services.states.back(), TBPF_NORMAL);
  w.Terminate();
}

TEST(ProgressWindow, CancelAsksAndSendsCancelOrResume) {
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner);
  QString question;
  // The handler has to be in place before the click, because the click does not return until the
  // question is answered.
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    question = DialogDriver::MessageText(box);
    // The job is paused while the user is asked.
    EXPECT_EQ(owner.take(), std::vector<Request>{kPause});
    DialogDriver::Answer(box, QStringLiteral("&No"));
  });
  QTest::mouseClick(w.Button, Qt::LeftButton);
  EXPECT_EQ(question, QStringLiteral("Do you really want to cancel the action?"));
  // The pause was already taken inside the handler, so just the resume is left. In the second
  // round nothing is taken while the box is open, and pause and cancel therefore arrive together.
  EXPECT_EQ(owner.take(), std::vector<Request>{kResume});
  EXPECT_FALSE(w.Stopped());

  DialogDriver::OnNext<TShowMsgDialog>(
      [&](TShowMsgDialog *box) { DialogDriver::Answer(box, QStringLiteral("&Yes")); });
  QTest::mouseClick(w.Button, Qt::LeftButton);
  EXPECT_EQ(owner.take(), (std::vector<Request>{kPause, {TJobRequest::Cancel, 0}}));
  EXPECT_TRUE(w.Stopped());
  // Cancelling does not stop the view's timer: the window keeps updating until the job itself ends
  // the run.
  EXPECT_TRUE(w.tmUpdate->isActive());
  w.Terminate();
}

// For an automatic task the request's parameter carries the choice: 0 cancels the current backup,
// 1 cancels all. Going on sends the resume that matches the pause made before the question.
TEST(ProgressWindow, CancelOfAnAutomaticBackupOffersCurrentOrAll) {
  struct Case {
    const char *button;
    std::vector<Request> sent;
    bool stopped;
  };
  const Case cases[] = {
      {"AnswerBtn0", {kPause, {TJobRequest::Cancel, 0}}, true},
      {"AnswerBtn1", {kPause, {TJobRequest::Cancel, 1}}, true},
      {"CancelBtn", {kPause, kResume}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    JobOwner owner;
    ProgressWindow w;
    // poAutoTask is what turns the plain yes/no question into a selection dialog with three
    // answers.
    start(w, &owner, {poBackup, poAutoTask});
    QString caption, defaultCaption;
    QStringList answers;
    DialogDriver::OnNext<TSelectDialog>([&](TSelectDialog *d) {
      caption = d->stCaption->text();
      for (IconButton *b : d->Buttons) {
        answers << b->text();
        if (b->isDefault()) defaultCaption = b->text();
      }
      DialogDriver::Click(d, c.button);
    });
    QTest::mouseClick(w.Button, Qt::LeftButton);
    // replace() changes caption in place, so the comparison does not depend on which line ending
    // the dialog uses.
    EXPECT_EQ(caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("An automatic backup is running!\nDo you really want to cancel?"));
    EXPECT_TRUE(answers.contains(QStringLiteral("Only current")));
    EXPECT_TRUE(answers.contains(QStringLiteral("Cancel all")));
    EXPECT_TRUE(answers.contains(QStringLiteral("Continue")));
    EXPECT_EQ(owner.take(), c.sent);
    EXPECT_EQ(w.Stopped(), c.stopped);
    w.Terminate();
  }
}

TEST(ProgressWindow, MinimizeSendsThePausedFlag) {
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner);
  ASSERT_TRUE(w.MinimizeBtn->isVisible());
  // Minimize passes on whether the job is paused: 0 here, and 1 further down after the pause
  // button was pressed. Minimizing does not itself pause the job.
  QTest::mouseClick(w.MinimizeBtn, Qt::LeftButton);
  EXPECT_EQ(owner.take(), (std::vector<Request>{{TJobRequest::Minimize, 0}}));
  EXPECT_TRUE(w.Minimized());
  QTest::mouseClick(w.PauseBtn, Qt::LeftButton);
  QTest::mouseClick(w.MinimizeBtn, Qt::LeftButton);
  EXPECT_EQ(owner.take(), (std::vector<Request>{kPause, {TJobRequest::Minimize, 1}}));
  w.Terminate();

  ProgressWindow lonely;
  start(lonely, nullptr);
  QTest::mouseClick(lonely.MinimizeBtn, Qt::LeftButton);
  EXPECT_FALSE(lonely.Minimized()) << "without an owner Minimize does nothing";
  lonely.Terminate();
}

TEST(ProgressWindow, LockStatesDecideWhatCancelDoes) {
  JobOwner owner;
  RecordingServices services;
  ProgressWindow w(nullptr, &services);
  start(w, &owner);
  // 2: the job waits for an external program; Cancel stops the waiting.
  w.SetLockStatus(2);
  QTest::mouseClick(w.Button, Qt::LeftButton);
  // No pause precedes this request and no question is asked. The run itself is not cancelled, so
  // Stopped() stays false.
  EXPECT_EQ(owner.take(), (std::vector<Request>{{TJobRequest::StopWaiting, 1}}));
  EXPECT_FALSE(w.Stopped());
  // 1: the job shows a question; the buttons do nothing.
  w.SetLockStatus(1);
  QTest::mouseClick(w.Button, Qt::LeftButton);
  QTest::mouseClick(w.PauseBtn, Qt::LeftButton);
  QTest::mouseClick(w.MinimizeBtn, Qt::LeftButton);
  EXPECT_TRUE(owner.take().empty());
  EXPECT_FALSE(w.Paused());
  w.SetLockStatus(0);
  // Log-off backups cannot be cancelled.
  services.IdleBackup = true;
  // With IdleBackup set the click ends before a question appears and before a pause is sent, so no
  // dialog handler is needed here.
  QTest::mouseClick(w.Button, Qt::LeftButton);
  EXPECT_TRUE(owner.take().empty());
  w.Terminate();
}

TEST(ProgressWindow, TotalShows99WhileRunningAnd100InTheFinalStatus) {
  JobOwner owner;
  RecordingServices services;
  ProgressWindow w(nullptr, &services);
  start(w, &owner);
  w.SetTotalAmount(QStringLiteral("40 files"));
  // A running job may already report 100, but the bar and the label stop at 99 until the final
  // status confirms the end.
  w.SetTotalProgress(100);
  w.UpdateView();
  EXPECT_EQ(w.TotalBar->Position(), 99);
  EXPECT_EQ(w.TotalPercentLabel->text(), QStringLiteral("99% of 40 files"));
  w.SetTempTotalProgress(30);
  w.UpdateView();
  // The temporary total of 30 neither pulls the bar back to 30 nor lifts it above 99.
  EXPECT_EQ(w.TotalBar->Position(), 99);

  int shown = -1;
  QString label;
  // The values are read inside the callback, while the final status is still on show; the click
  // then lets ShowStatus return. Capturing locals by reference works because the callback runs
  // before the test function goes on.
  WhenStatusWaits(w, [&] {
    shown = w.TotalBar->Position();
    label = w.TotalPercentLabel->text();
    QTest::mouseClick(w.Button, Qt::LeftButton);
  });
  EXPECT_EQ(w.ShowStatus(psOK, QString(), QStringLiteral("Done"), QString(), clBlack, 0), 1);
  EXPECT_EQ(shown, 100);
  EXPECT_EQ(label, QStringLiteral("100% of 40 files"));
  // The taskbar gets the same final value as the bar, 100 of 100, before its state is reset to
  // TBPF_NOPROGRESS.
  EXPECT_EQ(services.position, 100u);
  EXPECT_EQ(services.maxValue, 100u);
  EXPECT_EQ(services.states.back(), TBPF_NOPROGRESS);

  // A cancelled run keeps what it reached.
  start(w, &owner);
  w.SetTotalProgress(40);
  WhenStatusWaits(w, [&] {
    shown = w.TotalBar->Position();
    QTest::mouseClick(w.Button, Qt::LeftButton);
  });
  // psCancel yields 7 rather than 1, and the 40 reached is not raised to 100 as it is for psOK.
  EXPECT_EQ(w.ShowStatus(psCancel, QString(), QStringLiteral("Cancelled"), QString(), clRed, 0), 7);
  EXPECT_EQ(shown, 40);
}

TEST(ProgressWindow, ShowStatusCodesForItsWaitValues) {
  JobOwner owner;
  ProgressWindow w;
  const QString s1 = QStringLiteral("status");
  // No wait: returns at once with the subsequent action's code, not shown.
  w.ShowProgress(&owner, QStringLiteral("T"), QStringLiteral("Dest"), QString(),
                 TProgressOptions{poAction}, 2, true, false);
  EXPECT_FALSE(w.isVisible());
  // The chosen action decides the code: item 2 gives 10 here, and item 3 gives 11 in the test of
  // chosen actions. With item 0 the result is the plain 1.
  EXPECT_EQ(w.ShowStatus(psOK, QString(), s1, QString(), clBlack, -1), 10);
  EXPECT_FALSE(w.isVisible());
  start(w, &owner, {}, 0);
  // No callback is registered for these two calls, so they have to return by themselves. Among the
  // negative values -1 and -7 do not wait, whereas -2 with an error does, as the table below
  // shows.
  EXPECT_EQ(w.ShowStatus(psWarning, QString(), s1, QString(), clBlack, -7), 1);
  start(w, &owner, {}, 0);
  EXPECT_EQ(w.ShowStatus(psError, QString(), s1, QString(), clBlack, -1), 1);

  // Expected codes are built from a base and a flag. The base is 1 for an acknowledged status and
  // 7 for a cancelled one; a ticked repeat box replaces it by 13, even after psCancel. Leaving
  // through the log button adds 256, so repeat and log together give 13 + 256 = 269.
  struct Case {
    const char *name;
    TResultStatus mode;
    qint32 wait;
    bool logButton;
    bool repeat;
    qint32 code;
  };
  const Case waiting[] = {
      {"error -2 waits", psError, -2, false, false, 1},
      {"cancel waits", psCancel, 0, false, false, 7},
      {"error with 0x1000 waits", psError, 0x1000 + 10, false, false, 1},
      {"log", psOK, 0, true, false, 1 + 256},
      {"repeat", psWarning, 0, false, true, 13},
      {"repeat and log", psCancel, 0, true, true, 13 + 256},
  };
  for (const Case &c : waiting) {
    SCOPED_TRACE(c.name);
    start(w, &owner, {poBackup});
    bool logShown = false, repeatShown = false;
    QString caption;
    // Everything is read before the click, since children of a hidden window report isVisible() as
    // false. The repeat box must also be ticked first, because the click ends the wait.
    WhenStatusWaits(w, [&] {
      caption = w.Button->text();
      logShown = w.ViewLog->isVisible();
      repeatShown = w.cbRepeat->isVisible();
      if (c.repeat) w.cbRepeat->setChecked(true);
      QTest::mouseClick(c.logButton ? w.ViewLog : w.Button, Qt::LeftButton);
    });
    EXPECT_EQ(w.ShowStatus(c.mode, QString(), s1, QString(), clBlack, c.wait), c.code);
    // A caption without seconds shows that no countdown is running. This holds for psError with
    // 0x1000 + 10 too: unlike psOK, an error stays until the user reacts.
    EXPECT_EQ(caption, QStringLiteral("Done"));
    EXPECT_TRUE(logShown);
    // Repeating is offered for warnings, errors and cancelled runs, but not after success.
    EXPECT_EQ(repeatShown, c.mode != psOK);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsActive);
  }

  // psOK with 0x1000 + 1: a countdown of one second, no Log and no Repeat.
  start(w, &owner, {poBackup});
  QString caption;
  bool logShown = true;
  // This callback presses nothing, so the countdown alone ends the wait.
  WhenStatusWaits(w, [&] {
    caption = w.Button->text();
    logShown = w.ViewLog->isVisible();
  });
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(w.ShowStatus(psOK, QString(), s1, QString(), clBlack, 0x1000 + 1), 1);
  // The bound lies a little under one second because Qt timers may fire slightly early.
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_EQ(caption, QStringLiteral("Done (1 s)"));
  EXPECT_FALSE(logShown);

  // CloseStatus ends the wait from outside.
  start(w, &owner, {poBackup});
  // Nobody pressed a button, yet the code is the plain 1, the same as after an ordinary
  // acknowledgement.
  WhenStatusWaits(w, [&] { w.CloseStatus(); });
  EXPECT_EQ(w.ShowStatus(psError, QString(), s1, QString(), clBlack, 0), 1);
}

TEST(ProgressWindow, AnActionChosenDuringTheRunFollowsAfterTheWaitTime) {
  JobOwner owner;
  ProgressWindow w;
  // WaitTime is global and shared with other tests in the process, so the old value is put back at
  // the end.
  const qint32 oldWait = WaitTime;
  WaitTime = 1;
  start(w, &owner, {poBackup, poAction}, 0);
  ASSERT_TRUE(w.rgAction->isVisible());
  // click() emits clicked() as a real press does. setChecked() would change the button without
  // that signal, and the window could not tell a user's choice from a preselected one by it.
  w.rbActions[3]->click();  // standby, chosen by the user
  QString caption;
  WhenStatusWaits(w, [&] { caption = w.Button->text(); });
  // The caller asked to wait for the user, but nobody is there.
  EXPECT_EQ(w.ShowStatus(psOK, QString(), QStringLiteral("ok"), QString(), clBlack, 0), 11);
  EXPECT_EQ(caption, QStringLiteral("Done (1 s)"));
  EXPECT_EQ(StatusResultToAction(11), brStandby);

  // A preselected action waits as asked.
  start(w, &owner, {poBackup, poAction}, 3);
  EXPECT_EQ(w.ActionItem(), 3);
  WhenStatusWaits(w, [&] {
    caption = w.Button->text();
    QTest::mouseClick(w.Button, Qt::LeftButton);
  });
  // The same item 3 set from the start gives the same code 11, but after a click and without a
  // countdown: what differs is who chose the action, not which one.
  EXPECT_EQ(w.ShowStatus(psOK, QString(), QStringLiteral("ok"), QString(), clBlack, 0), 11);
  EXPECT_EQ(caption, QStringLiteral("Done"));
  WaitTime = oldWait;
}

TEST(ProgressWindow, TheViewShowsTheRecord) {
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner, {poBackup}, 0, true);
  w.SetSourceType(ssFile);
  w.SetAction(acCopy);
  // Verifying is added to the copy action already set. Calling it twice must not add the words
  // twice; the label below reads "is being copied and verified" once.
  w.SetAction(acAddVerify);
  w.SetAction(acAddVerify);
  w.SetStepAmount(2048);
  w.SetStepProgress(50);
  w.SetSpeed(QStringLiteral("3 MB/s"));
  // 26 h, 3 min and 5 s in milliseconds. The hours go past 24 without turning into days, which
  // gives 26:03:05.
  w.SetElapsedTime(((26 * 60 + 3) * 60 + 5) * 1000LL);
  // Three long directory names make the path too wide for the label, so it has to be shortened.
  const QString longPath = QStringLiteral("/home/user/") + QString(40, QLatin1Char('d')) +
                           QStringLiteral("/") + QString(60, QLatin1Char('e')) +
                           QStringLiteral("/") + QString(60, QLatin1Char('f')) +
                           QStringLiteral("/file.txt");
  w.SetPrompt(longPath);
  w.WriteStatus(1, QStringLiteral("first"));  // swapped: line 1 until index 2 writes
  w.UpdateView();
  EXPECT_EQ(w.FileLabel->text(), QStringLiteral("File "));
  EXPECT_EQ(w.ActionLabel->text(), QStringLiteral("is being copied and verified"));
  // One blank between subject and action.
  EXPECT_EQ(w.ActionLabel->x(),
            w.FileLabel->x() +
                QFontMetrics(w.FileLabel->font()).horizontalAdvance(QStringLiteral("File ")));
  EXPECT_EQ(w.SpeedLabel->text(), QStringLiteral("3 MB/s - 26:03:05"));
  EXPECT_EQ(w.FilePercentLabel->text(), QStringLiteral("50% of 2.00 KiB"));
  EXPECT_EQ(w.StepBar->Position(), 50);
  EXPECT_EQ(w.StatusLabel1->text(), QStringLiteral("first"));
  // The object line fits beside the percentage; the full path is its hint.
  const QFontMetrics fm(w.HintLabel->font());
  // Path and percentage share the width of the step bar, with at least 10 pixels left between
  // them.
  EXPECT_LE(fm.horizontalAdvance(w.HintLabel->text()),
            w.StepBar->width() - fm.horizontalAdvance(w.FilePercentLabel->text()) - 10);
  EXPECT_TRUE(w.HintLabel->text().endsWith(QStringLiteral("/file.txt")));
  EXPECT_EQ(w.HintLabel->toolTip(), longPath);

  // Once index 2 has written, it owns the upper line and index 1 moves to the lower one. This
  // reversal comes from the swapped flag given to start().
  w.WriteStatus(2, QStringLiteral("primary"));
  w.WriteStatus(1, QStringLiteral("secondary"));
  w.SetAction(acScan);
  EXPECT_EQ(w.FilePercentLabel->text(), QString()) << "scanning clears it at once";
  w.UpdateView();
  EXPECT_EQ(w.StatusLabel1->text(), QStringLiteral("primary"));
  EXPECT_EQ(w.StatusLabel2->text(), QStringLiteral("secondary"));
  w.SetPrompt(QStringLiteral("/short"));
  w.UpdateView();
  EXPECT_EQ(w.HintLabel->text(), QStringLiteral("/short"));
  // A path that fits is shown in full, and the hint of the earlier long path has to be cleared.
  EXPECT_EQ(w.HintLabel->toolTip(), QString());
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" => Daily")));
  EXPECT_EQ(w.TaskDescription(), QStringLiteral("Daily"));
  EXPECT_EQ(w.laDesc->text(), QStringLiteral("Dest:"));
  EXPECT_EQ(w.DestinationLabel->text(), QStringLiteral("/media/backup"));
  w.Terminate();
}

TEST(ProgressWindow, OwnerIsDisabledWhileShownAndCloseRequestsWait) {
  JobOwner owner;
  owner.show();
  ProgressWindow w;
  start(w, &owner);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_TRUE(w.IsActive);
  // close() returns false when the window refuses the close event, so it stays visible.
  EXPECT_FALSE(w.close()) << "the run is ended by Cancel, not by closing";
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Terminate(), 1);
  w.hide();
  // The owner becomes usable again once the run is terminated and the window hidden.
  EXPECT_TRUE(owner.isEnabled());

  // A quiet run shows nothing.
  ProgressWindow q;
  q.ShowProgress(&owner, QStringLiteral("T"), QStringLiteral("Dest"), QString(), TProgressOptions{},
                 0, true, false);
  EXPECT_FALSE(q.isVisible());
  EXPECT_FALSE(q.IsActive);
  EXPECT_TRUE(owner.isEnabled());
  q.Terminate();
}

TEST(ProgressWindow, SoundsOnlyWhenTheSettingsAndTheProgramAllowThem) {
  JobOwner owner;
  RecordingServices services;
  CountingWindow w(nullptr, &services);
  const bool old = ProgramSettings.ViewSettings.PlaySound;
  struct Case {
    bool playSound, soundOn;
    size_t beeps;
  };
  // Both switches have to be on for a sound: true and true gives one beep, while either one being
  // false gives none.
  for (const Case &c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
    ProgramSettings.ViewSettings.PlaySound = c.playSound;
    services.SoundOn = c.soundOn;
    w.beeps.clear();
    start(w, &owner);
    w.ShowStatus(psWarning, QString(), QStringLiteral("s"), QString(), clBlack, -1);
    EXPECT_EQ(w.beeps.size(), c.beeps);
  }
  ProgramSettings.ViewSettings.PlaySound = true;
  services.SoundOn = true;
  w.beeps.clear();
  start(w, &owner);
  w.ShowStatus(psCancel, QString(), QStringLiteral("s"), QString(), clBlack, -1);
  ASSERT_EQ(w.beeps.size(), 1u);
  // The sound receives the mode of the final status, so a cancelled run can sound different from a
  // warning.
  EXPECT_EQ(w.beeps[0], psCancel);
  ProgramSettings.ViewSettings.PlaySound = old;
}

TEST(ProgressWindow, ParallelChildRunsTileTheirWindows) {
  JobOwner owner;
  RecordingServices services;
  ProgressWindow w(nullptr, &services);
  const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
  // Narrow enough for two columns on the test screen.
  w.resize(std::min(w.width(), wa.width() / 2 - 20), w.height());
  // Each row takes the window's height plus a gap of 10. With 600 pixels and a needed height of
  // 190 that makes 3 rows.
  const int rows = wa.height() / (w.NeededHeight() + 10);
  ASSERT_GE(rows, 1);
  // The first window of the second column.
  services.CvInstance = rows + 1;
  start(w, &owner, {poBackup});
  EXPECT_EQ(w.x(), wa.x() + w.width() + 10 + 10);
  EXPECT_EQ(w.y(), wa.y() + 10);
  w.Terminate();
  w.hide();
  // The second window of the first column.
  services.CvInstance = 2;
  start(w, &owner, {poBackup});
  // On a screen with room for a single row, instance 2 would not be below the first window, so the
  // check applies from two rows on.
  if (rows >= 2) {
    EXPECT_EQ(w.x(), wa.x() + 10);
    EXPECT_EQ(w.y(), wa.y() + w.height() + 10 + 10);
  }
  w.Terminate();
  w.hide();
}

TEST(ProgressWindow, PlaceAndWidthAreSavedOnlyByOrdinaryRuns) {
  const QString ini = makeTempDir() + QStringLiteral("/Corvane.ini");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteInteger(QStringLiteral("StatusWindow"), QStringLiteral("Left"), 120);
    f.WriteInteger(QStringLiteral("StatusWindow"), QStringLiteral("Top"), 90);
    f.WriteInteger(QStringLiteral("StatusWindow"), QStringLiteral("Width"), 600);
    f.UpdateFile();
  }
  JobOwner owner;
  RecordingServices services;
  ProgressWindow w(nullptr, &services);
  // The saved width takes effect on loading; the saved place is checked after the run has been
  // shown.
  w.LoadFromIni(ini);
  EXPECT_EQ(w.width(), 600);
  start(w, &owner, {poBackup});
  EXPECT_EQ(w.pos(), QPoint(120, 90));
  w.move(130, 95);
  w.Terminate();
  w.hide();
  // The reader is created after the window was hidden so that it sees the saved values. The
  // default of 0 makes a missing key fail the comparison as well.
  const TMemIniFile r(ini);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("StatusWindow"), QStringLiteral("Left"), 0), 130);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("StatusWindow"), QStringLiteral("Top"), 0), 95);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("StatusWindow"), QStringLiteral("Width"), 0), 600);

  // A width below half the window's is not taken.
  ProgressWindow narrow;
  {
    // Passing false keeps the existing content: Left is still 130 when it is read at the end.
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    f.WriteInteger(QStringLiteral("StatusWindow"), QStringLiteral("Width"), 100);
    f.UpdateFile();
  }
  narrow.LoadFromIni(ini);
  // 100 is less than half of 571, so the window keeps its own width.
  EXPECT_EQ(narrow.width(), 571);

  // A parallel child run leaves the file alone.
  services.CvInstance = 2;
  start(w, &owner, {poBackup});
  w.Terminate();
  w.hide();
  // A tiled window stands at another place than the saved one; had this run saved it, Left would
  // normally no longer be 130.
  const TMemIniFile r2(ini);
  EXPECT_EQ(r2.ReadInteger(QStringLiteral("StatusWindow"), QStringLiteral("Left"), 0), 130);
}

TEST(ProgressWindow, ApplicationTitleFollowsTheRunWhileInactive) {
  JobOwner owner;
  ProgressWindow w;
  const QString before = QGuiApplication::applicationDisplayName();
  start(w, &owner);
  w.SetTotalProgress(45);
  QTest::qWait(50);  // the window system's news of the shown window arrive first
  // The user turns to another program.
  QWindowSystemInterface::handleApplicationStateChanged<
      QWindowSystemInterface::SynchronousDelivery>(Qt::ApplicationInactive);
  ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
  // Gives the window's timer time to notice the inactive state and write the title.
  QTest::qWait(250);
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("45% => /media/backup"));
  w.ShowStatus(psOK, QString(), QStringLiteral("ok"), QString(), clBlack, -1);
  // The title is restored by the time ShowStatus returns. The further wait then shows that no late
  // timer tick writes the percentage again.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), before);
  QTest::qWait(250);
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), before) << "the timer stopped";
}

TEST(ProgressWindow, QuestionsOfTheJobLockTheButtons) {
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner);
  // -1 is not a lock state, so the check on during also fails if the dialog never appears.
  qint32 during = -1;
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    during = w.LockStatus();
    QTest::mouseClick(w.Button, Qt::LeftButton);  // ignored while the job asks
    DialogDriver::Answer(box, QStringLiteral("&Yes"));
  });
  EXPECT_TRUE(w.Confirm(QStringLiteral("Overwrite?")));
  EXPECT_EQ(during, 1);
  EXPECT_EQ(w.LockStatus(), 0);
  // The click during the question sent nothing, and asking the question does not itself send a
  // pause to the owner.
  EXPECT_TRUE(owner.take().empty());

  during = -1;
  DialogDriver::OnNext<TPasswordDialog>([&](TPasswordDialog *d) {
    during = w.LockStatus();
    // reject() is virtual, so the call through QDialog still reaches the dialog's own handling if
    // it has any.
    static_cast<QDialog *>(d)->reject();
  });
  QByteArray pwd("x");
  EXPECT_EQ(w.GetPassword(QStringLiteral("Password"), QStringLiteral("Key"), false, pwd), mrCancel);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(w.LockStatus(), 0);
  w.Terminate();
}

TEST(ProgressWindow, F11TellsTheProgressOrTheFinalStatus) {
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner);
  w.SetTotalAmount(QStringLiteral("8 files"));
  w.SetTotalProgress(25);
  w.UpdateView();
  QString text;
  DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    text = DialogDriver::MessageText(box);
    DialogDriver::CloseBox(box);
  });
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_EQ(text, QStringLiteral("Total progress: 25% of 8 files"));

  // The box opens on top of the waiting status, so its handler is registered inside the callback,
  // right before the key. F11 leaves the wait running; the click afterwards ends it.
  WhenStatusWaits(w, [&] {
    DialogDriver::OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      text = DialogDriver::MessageText(box);
      DialogDriver::CloseBox(box);
    });
    QTest::keyClick(&w, Qt::Key_F11);
    QTest::mouseClick(w.Button, Qt::LeftButton);
  });
  w.ShowStatus(psOK, QString(), QStringLiteral("All copied"), QStringLiteral("8 files"), clBlack,
               0);
  EXPECT_EQ(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            QStringLiteral("Backup completed: All copied\n8 files"));
}

TEST(ProgressWindow, StatusLinesOfANewRunUseTheStylesTextColour) {
  // A dark style has light text: the status lines of a run must follow it.
  QPalette dark = QApplication::palette();
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  const QPalette before = QApplication::palette();
  // The palette applies to the whole application, so it is set before the window is built and put
  // back at the end for the tests that follow.
  QApplication::setPalette(dark);
  JobOwner owner;
  ProgressWindow w;
  start(w, &owner);
  EXPECT_EQ(w.StatusLabel1->palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE));
  w.Terminate();
  QApplication::setPalette(before);
}
