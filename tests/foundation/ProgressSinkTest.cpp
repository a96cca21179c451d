/*
 * Checks how a job reports its progress: the values and texts behind a display, the rules that
 * turn a finished run into a wait and a result code, and a console display that uses them. The
 * values are driven through setters and read back from UpdateStatus, and later results depend on
 * what earlier calls left in LastTotal and FAction. Requests to a job travel as posted events, so
 * an owner object records them once events are processed. The console tests write into a buffer
 * and compare its text, first without handlers and then with handlers that answer.
 */
#include "ConsoleProgress.h"
#include "ProgressSink.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QObject>

#include <vector>

namespace {

struct Received {
  TJobRequest request;
  qint32 wparam;
};

// An owner of a job that records the requests it gets.
class Owner : public QObject {
 public:
  std::vector<Received> got;
  // The event type alone tells whether this is a job request and which one, so the cast is made
  // after a match. The request stored in the event must agree with the one read from its type.
  // Other events still go to QObject for their normal handling.
  bool event(QEvent *e) override {
    TJobRequest r;
    if (TJobRequestEvent::IsJobRequest(e->type(), &r)) {
      auto *j = static_cast<TJobRequestEvent *>(e);
      EXPECT_EQ(j->Request(), r);
      got.push_back({j->Request(), j->WParam()});
      return true;
    }
    return QObject::event(e);
  }
};

}  // namespace

// SetTotalProgress caps both the shown total and the base in LastTotal, so 100 is kept as 99 in
// the two fields. Later steps add to that base.
TEST(ProgressValues, TotalShowsAtMost99WhileTheRunGoesOn) {
  TProgressValues v;
  v.SetTotalProgress(100);
  EXPECT_EQ(v.UpdateStatus.Total, 99);
  EXPECT_EQ(v.LastTotal, 99);
  v.SetTotalProgress(98);
  EXPECT_EQ(v.UpdateStatus.Total, 98);
  v.SetTotalProgress(-5);
  EXPECT_EQ(v.UpdateStatus.Total, 0) << "clamped to the bar";

  v.SetTotalProgress(50);
  // The step's share is added to the base without moving it: 50 + 10 shows 60. The next call
  // starts from 50 again, so 50 + 60 = 110 is cut to 99.
  v.SetTempTotalProgress(10);
  EXPECT_EQ(v.UpdateStatus.Total, 60);
  EXPECT_EQ(v.LastTotal, 50) << "a step's progress leaves the base";
  v.SetTempTotalProgress(60);
  EXPECT_EQ(v.UpdateStatus.Total, 99);

  // This call moves the base itself. LastTotal is still 50 after the two temporary steps, so 30
  // gives 80 in both fields, and a further 70 gives 150.
  v.UpdateTotalProgress(30);
  EXPECT_EQ(v.LastTotal, 80);
  EXPECT_EQ(v.UpdateStatus.Total, 80);
  v.UpdateTotalProgress(70);
  EXPECT_EQ(v.UpdateStatus.Total, 150) << "not clamped";

  // A single step may reach 100, unlike the total; values outside 0 to 100 are cut to the nearer
  // end.
  v.SetStepProgress(120);
  EXPECT_EQ(v.UpdateStatus.Single, 100);
  v.SetStepProgress(-1);
  EXPECT_EQ(v.UpdateStatus.Single, 0);
}

TEST(ProgressValues, ActionsSubjectsAndFreeTexts) {
  TProgressValues v;
  v.SetAction(acCopy);
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is being copied"));
  v.SetAction(acAddVerify);
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is being copied and verified"));
  // Setting the action that is already current must leave its text as it was.
  v.SetAction(acAddVerify);
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is being copied and verified"));
  v.SetAction(acZipCopy);
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is being added to zip archive"));
  // A free text takes the place of the action's text and resets FAction to acNone. The next
  // SetAction with a real action replaces the free text again.
  v.SetActionHint(QStringLiteral("is waiting"));
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is waiting"));
  EXPECT_EQ(v.FAction, acNone);
  v.SetActionHint(QString());
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is waiting")) << "an empty hint changes nothing";
  v.SetAction(acPrepare);
  EXPECT_EQ(v.UpdateStatus.Action, QStringLiteral("is being prepared"));
  // The current action is acPrepare here, so the change to acNone has a text to clear.
  v.SetAction(acNone);
  EXPECT_EQ(v.UpdateStatus.Action, QString());

  // The subject ends in a space because the action's text is joined directly behind it.
  v.SetSourceType(ssTempZip);
  EXPECT_EQ(v.UpdateStatus.Subject, QStringLiteral("Temporary zip archive "));
  v.SetSourceType(ssDir);
  EXPECT_EQ(v.UpdateStatus.Subject, QStringLiteral("Directory "));
  v.SetSourceType(ssNoSrc);
  EXPECT_EQ(v.UpdateStatus.Subject, QString());
}

// One of the two indexes is the primary: 1 normally, 2 when SwappedStatus is set. The other index
// borrows the first line until the primary has written, and goes to the second line from then on.
TEST(ProgressValues, StatusLinesByIndexPlainAndSwapped) {
  TProgressValues plain;
  plain.WriteStatus(2, QStringLiteral("b"));
  EXPECT_EQ(plain.UpdateStatus.Status1, QStringLiteral("b")) << "line 1 until the primary writes";
  plain.WriteStatus(1, QStringLiteral("a"));
  plain.WriteStatus(2, QStringLiteral("c"));
  EXPECT_EQ(plain.UpdateStatus.Status1, QStringLiteral("a"));
  EXPECT_EQ(plain.UpdateStatus.Status2, QStringLiteral("c"));

  TProgressValues swapped;
  swapped.SwappedStatus = true;
  swapped.WriteStatus(1, QStringLiteral("one"));
  EXPECT_EQ(swapped.UpdateStatus.Status1, QStringLiteral("one"));
  swapped.WriteStatus(2, QStringLiteral("two"));
  EXPECT_EQ(swapped.UpdateStatus.Status1, QStringLiteral("two"));
  // Index 2 has claimed the first line by now, so the same index that wrote there at the start
  // lands in Status2.
  swapped.WriteStatus(1, QStringLiteral("one again"));
  EXPECT_EQ(swapped.UpdateStatus.Status1, QStringLiteral("two"));
  EXPECT_EQ(swapped.UpdateStatus.Status2, QStringLiteral("one again"));
}

TEST(ProgressValues, TextsOfTimeSpeedAndPercentages) {
  // The argument is in milliseconds: 26 hours, 3 minutes and 5 seconds make 93,785,000. Hours run
  // on past 24 instead of turning into days.
  EXPECT_EQ(TProgressValues::ElapsedTimeText(((26 * 60 + 3) * 60 + 5) * 1000LL),
            QStringLiteral("26:03:05"));
  // Parts of a second are dropped, not rounded: 5999 ms shows 5 seconds. A negative time shows as
  // zero, and the hours may grow to three digits.
  EXPECT_EQ(TProgressValues::ElapsedTimeText(5999), QStringLiteral("00:00:05"));
  EXPECT_EQ(TProgressValues::ElapsedTimeText(-3000), QStringLiteral("00:00:00"));
  EXPECT_EQ(TProgressValues::ElapsedTimeText(100LL * 3600 * 1000), QStringLiteral("100:00:00"));

  TProgressValues v;
  EXPECT_EQ(v.SpeedText(), QString());
  v.UpdateStatus.Speed = QStringLiteral("2 MB/s");
  EXPECT_EQ(v.SpeedText(), QStringLiteral("2 MB/s"));
  // 65000 ms is 1 minute and 5 seconds. The separator appears when speed and time are both there;
  // either one alone stands without it.
  v.SetElapsedTime(65000);
  EXPECT_EQ(v.SpeedText(), QStringLiteral("2 MB/s - 00:01:05"));
  v.UpdateStatus.Speed.clear();
  EXPECT_EQ(v.SpeedText(), QStringLiteral("00:01:05"));

  v.UpdateStatus.Single = 45;
  v.SetAction(acCopy);
  EXPECT_EQ(v.FilePercentText(), QString()) << "no size";
  // The size is in bytes for a copy, and 1536 / 1024 gives 1.50 KiB. The percentage comes from
  // Single, which was set to 45 above.
  v.UpdateStatus.FSize = 1536;
  EXPECT_EQ(v.FilePercentText(), QStringLiteral("45% of 1.50 KiB"));
  // With this action FSize is shown as a number of files instead of bytes, with the singular for
  // 1.
  v.SetAction(acZipVerify);
  v.UpdateStatus.FSize = 12;
  EXPECT_EQ(v.FilePercentText(), QStringLiteral("45% of 12 files"));
  v.UpdateStatus.FSize = 1;
  EXPECT_EQ(v.FilePercentText(), QStringLiteral("45% of 1 file"));
  // The upper part is cut off, which leaves 20000. Start and end are compared apart so that the
  // test does not depend on the character that separates the groups.
  v.UpdateStatus.FSize = 0x100000000LL + 20000;  // the low 32 bits count, grouped
  EXPECT_TRUE(v.FilePercentText().startsWith(QStringLiteral("45% of 20")));
  EXPECT_TRUE(v.FilePercentText().endsWith(QStringLiteral("000 files")));
  v.SetAction(acNone);
  EXPECT_EQ(v.FilePercentText(), QString());

  v.UpdateStatus.Total = 30;
  EXPECT_EQ(v.TotalPercentText(), QString());
  // The total's percentage needs an amount to refer to; while TotAmount is empty, the text is
  // empty too.
  v.UpdateStatus.TotAmount = QStringLiteral("40 files");
  EXPECT_EQ(v.TotalPercentText(), QStringLiteral("30% of 40 files"));
}

TEST(ProgressSink, WaitRulesOfTheFinalStatus) {
  struct Case {
    TResultStatus mode;
    qint32 wait;
    TStatusWait rule;
    qint32 seconds;
  };
  // The rule depends on the result as well as on the number. At -2 an OK run ends at once while a
  // failed one waits for the user. With 0x1000 added, 10 still counts down from 10 after OK or a
  // warning, but an error or a cancelled run waits for the user.
  const Case cases[] = {
      {psOK, -1, swNone, 0},
      {psOK, -2, swNone, 0},
      {psWarning, -5, swNone, 0},
      {psError, -1, swNone, 0},
      {psError, -2, swUser, 0},
      {psCancel, -3, swUser, 0},
      {psOK, 0, swUser, 0},
      {psCancel, 0, swUser, 0},
      {psOK, 10, swCountdown, 10},
      {psError, 10, swCountdown, 10},
      {psError, 0x1000 + 10, swUser, 0},
      {psCancel, 0x1000 + 10, swUser, 0},
      {psOK, 0x1000 + 10, swCountdown, 10},
      {psWarning, 0x1000 + 10, swCountdown, 10},
      {psOK, 0x2005, swCountdown, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.wait);
    // The start value of -1 is no expected result, so the check below proves that the seconds are
    // written for the other rules too, as 0.
    qint32 s = -1;
    EXPECT_EQ(StatusWaitRule(c.mode, c.wait, &s), c.rule);
    EXPECT_EQ(s, c.seconds);
  }
}

// The selected action n gives 8 + n, so 1 gives 9 and 4 gives 12; no action gives 1. A cancelled
// run gives 7 whatever is selected, or 13 when the second argument is true. The last argument adds
// 256 on top.
TEST(ProgressSink, ResultCodesAndRunResults) {
  EXPECT_EQ(StatusResult(psOK, false, 0, false), 1);
  EXPECT_EQ(StatusResult(psOK, false, 1, false), 9);
  EXPECT_EQ(StatusResult(psWarning, false, 2, false), 10);
  EXPECT_EQ(StatusResult(psError, false, 3, false), 11);
  EXPECT_EQ(StatusResult(psOK, false, 4, true), 12 + 256);
  EXPECT_EQ(StatusResult(psCancel, false, 1, false), 7);
  EXPECT_EQ(StatusResult(psCancel, true, 1, true), 13 + 256);
  // Selections outside the known actions fall back to 1, the code for no action.
  EXPECT_EQ(ActionToStatusResult(5), 1);
  EXPECT_EQ(ActionToStatusResult(-1), 1);

  // The way back ignores the added 256, so 7 + 256 is still brError and 13 + 256 still brRepeat.
  // Codes without a meaning, such as 0 and 42, give brOK.
  const std::pair<qint32, TBuResult> map[] = {
      {1, brOK},         {7, brError},   {9, brShutdown},    {10, brLogOff},       {11, brStandby},
      {12, brHibernate}, {13, brRepeat}, {7 + 256, brError}, {13 + 256, brRepeat}, {1 + 256, brOK},
      {0, brOK},         {42, brOK}};
  for (const auto &[code, result] : map) EXPECT_EQ(StatusResultToAction(code), result) << code;
}

TEST(ProgressSink, RequestsReachTheOwnerWithTheirParameters) {
  Owner owner;
  PostJobRequest(&owner, TJobRequest::Pause, 1);
  PostJobRequest(&owner, TJobRequest::Cancel, 1);
  PostJobRequest(&owner, TJobRequest::Minimize, 0);
  PostJobRequest(&owner, TJobRequest::StopWaiting, 1);
  PostJobRequest(nullptr, TJobRequest::Pause, 1);  // no owner: nothing
  // The requests are posted, not sent, so the owner sees them when the events are processed. They
  // arrive in the order of posting, and four are expected because the call without an owner posts
  // none.
  QCoreApplication::processEvents();
  ASSERT_EQ(owner.got.size(), 4u);
  EXPECT_EQ(owner.got[0].request, TJobRequest::Pause);
  EXPECT_EQ(owner.got[1].request, TJobRequest::Cancel);
  EXPECT_EQ(owner.got[1].wparam, 1);
  EXPECT_EQ(owner.got[2].request, TJobRequest::Minimize);
  EXPECT_EQ(owner.got[3].request, TJobRequest::StopWaiting);
  // Each request has its own event type, none of Qt's own.
  EXPECT_NE(TJobRequestEvent::EventType(TJobRequest::Pause),
            TJobRequestEvent::EventType(TJobRequest::Cancel));
  EXPECT_GE(int(TJobRequestEvent::EventType(TJobRequest::StopWaiting)), int(QEvent::User));
  EXPECT_FALSE(TJobRequestEvent::IsJobRequest(QEvent::Timer));
}

TEST(ConsoleProgress, WritesTheRunAndAnswersWithoutAUser) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  TConsoleProgress c(&out);
  // The 2 is the action selected in advance; it comes back from ShowStatus as 8 + 2 = 10.
  c.ShowProgress(nullptr, QStringLiteral("Daily"), QStringLiteral("Dest"),
                 QStringLiteral("/backup"), TProgressOptions{poBackup, poAction}, 2, false, false);
  EXPECT_EQ(c.TaskDescription(), QStringLiteral("Daily"));
  c.WriteStatus(1, QStringLiteral("3 of 10 files"));
  c.SetTotalProgress(100);
  EXPECT_EQ(c.Values().UpdateStatus.Total, 99);
  // With no handler set, a question is answered with No at once, and a password request is
  // cancelled and leaves the caller's buffer as it was.
  EXPECT_FALSE(c.Confirm(QStringLiteral("Overwrite?")));
  QByteArray pwd("old");
  EXPECT_EQ(c.GetPassword(QStringLiteral("Title"), QStringLiteral("Prompt"), true, pwd), pwCancel);
  EXPECT_EQ(pwd, QByteArray("old"));
  c.ShowError(QStringLiteral("Cannot read x"));
  // The preselected action follows; the final status is written.
  EXPECT_EQ(c.ShowStatus(psOK, QString(), QStringLiteral("Backup completed"),
                         QStringLiteral("10 files copied"), 0, 0),
            10);
  EXPECT_EQ(c.Values().UpdateStatus.Total, 0) << "reset after the run";

  const QString text = QString::fromUtf8(out.data());
  EXPECT_TRUE(text.contains(QStringLiteral(" => Daily\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Dest: /backup\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Overwrite? - No\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("*** Cannot read x\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Status: Backup completed\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("10 files copied\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("3 of 10 files"))) << "not verbose";
  EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << "no percentages off a terminal";

  c.ShowProgress(nullptr, QStringLiteral("Daily"), QStringLiteral("Dest"), QString(),
                 TProgressOptions{}, 0, false, false);
  // A cancelled run returns 7, the same code that StatusResult gives. The run after it selects
  // action 3, and Terminate returns that as 8 + 3 = 11.
  EXPECT_EQ(c.ShowStatus(psCancel, QString(), QStringLiteral("Cancelled"), QString(), 0, -1), 7);
  c.ShowProgress(nullptr, QStringLiteral("Daily"), QStringLiteral("Dest"), QString(),
                 TProgressOptions{}, 3, false, false);
  EXPECT_EQ(c.Terminate(), 11);
}

// With Verbose set, status lines go to the output when they change. The handlers stand in for a
// user, so their answers are returned instead of No and cancel.
TEST(ConsoleProgress, VerboseWritesChangedLinesAndHandlersAnswer) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  TConsoleProgress c(&out);
  c.Verbose = true;
  c.OnConfirm = [](const QString &) { return true; };
  c.OnPassword = [](const QString &, const QString &, bool, QByteArray &p) {
    p = "secret";
    return qint32(pwOk);
  };
  c.ShowProgress(nullptr, QStringLiteral("T"), QStringLiteral("Dest"), QString(),
                 TProgressOptions{}, 0, false, false);
  c.SetAction(acCopy);
  // The line is put together from the subject for ssFile, the text of the action set above and the
  // path. It must therefore follow SetAction to read as expected below.
  c.UpdatePrompt(ssFile, QString(), QStringLiteral("/src/a.txt"), 100);
  c.WriteStatus(1, QStringLiteral("1 of 2 files"));
  c.UpdateView();
  c.UpdateView();  // unchanged: nothing new
  EXPECT_TRUE(c.Confirm(QStringLiteral("Go on?")));
  QByteArray pwd;
  qint32 mode = 0;
  // This overload also takes a mode by reference, and it must reach the same password handler.
  EXPECT_EQ(c.GetPassword(QStringLiteral("T"), QStringLiteral("P"), false, true, pwd, mode), pwOk);
  EXPECT_EQ(pwd, QByteArray("secret"));
  const QString text = QString::fromUtf8(out.data());
  EXPECT_EQ(text.count(QStringLiteral("File is being copied: /src/a.txt\n")), 1)
      << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("1 of 2 files\n")), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("Go on? - Yes\n")));
  // The question and its answer are written out, but a password must not appear in the output.
  EXPECT_FALSE(text.contains(QStringLiteral("secret")));
}
