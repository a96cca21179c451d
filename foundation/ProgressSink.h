#pragma once

// What a long job (backup, restore, verify, clean-up) tells the user while it
// runs, and what the user tells the job back, without any window: the job
// talks to a TProgressSink. The progress window implements it on the
// desktop; TConsoleProgress (ConsoleProgress.h) serves batch runs without a
// display.
//
// The user's requests (pause, cancel, minimize, stop waiting) reach the job's
// owner as TJobRequestEvent, posted to the QObject given to ShowProgress; the
// owner handles them in its event() and reads the parameter from WParam:
//   Pause        1 pause, 0 resume (also around the cancel question)
//   Cancel       0 the current task (bsCanceled), 1 all tasks (bsCancelAll)
//   Minimize     the sink's Paused flag
//   StopWaiting  1: stop waiting for the external program that runs

#include "BackupConsts.h"
#include "ProgressCallbacks.h"

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QtGlobal>

class QObject;

// What the current line is about.
enum TSourceSelection : qint32 { ssNoSrc, ssFile, ssDir, ssZip, ssTempZip };
// The outcome shown by ShowStatus.
enum TResultStatus : qint32 { psOK, psCancel, psError, psWarning };
// Options of a run (bit = ordinal).
enum TProgressOption : qint32 { poBackup, poAction, poMinimize, poPause, poAutoTask };
using TProgressOptions = TEnumSet<TProgressOption>;

// Results of ShowStatus and Terminate.
enum : qint32 {
  srNoAction = 1,
  srCanceled = 7,
  srShutdown = 9,
  srLogOff = 10,
  srStandby = 11,
  srHibernate = 12,
  srRepeat = 13,
  srShowLog = 256,  // added by ShowStatus when the user left with "Log"
};

// Answers of GetPassword: the modal results of the password dialog.
enum : qint32 { pwOk = 1, pwCancel = 2, pwSkip = 6 };

// ShowStatus's code as the result of a run (the 256 flag ignored).
TBuResult StatusResultToAction(qint32 Code);
// The code of a subsequent-action index (0 none, 1 shutdown, 2 log off,
// 3 standby, 4 hibernate).
qint32 ActionToStatusResult(qint32 Index);

// --- Requests to the job's owner ---------------------------------------------

enum class TJobRequest : qint32 { Pause = 2, Cancel = 3, Minimize = 4, StopWaiting = 5 };

class TJobRequestEvent : public QEvent {
 public:
  // One registered event type per request.
  static QEvent::Type EventType(TJobRequest ARequest);
  // The request of an event type, or false when it is none of them.
  static bool IsJobRequest(QEvent::Type AType, TJobRequest *ARequest = nullptr);

  TJobRequest Request() const { return FRequest; }
  qint32 WParam() const { return FWParam; }

 private:
  // Made only by PostJobRequest, which counts what it posts.
  TJobRequestEvent(TJobRequest ARequest, qint32 AWParam);
  friend void PostJobRequest(QObject *Owner, TJobRequest ARequest, qint32 AWParam);
  TJobRequest FRequest;
  qint32 FWParam;
};

// Posts a request to Owner (nothing without an owner).
void PostJobRequest(QObject *Owner, TJobRequest ARequest, qint32 AWParam);
// How many requests PostJobRequest has posted so far, to any owner: an owner
// whose thread runs no event loop delivers its posted events only when the
// count has moved since its last look (a look at Qt's queue costs more than
// a small file's copy). A request is counted once it is in the queue.
quint64 PostedJobRequests();

// --- The displayed values and their rules ------------------------------------

// The values a progress display shows; the job's reports change them and a
// refresh copies them into the display.
struct TUpdateStatus {
  QString Subject;  // "File ", "Directory ", ... (with a blank)
  QString Action;   // what happens to it
  QString Hint;     // the object line, usually the current file's path
  QString Status1, Status2;
  QString Speed;
  QString ElapsedTime;
  QString TotAmount;  // the amount behind the total percentage
  qint64 FSize = 0;   // size of the current file (acZipVerify: number of files)
  qint32 Single = 0;  // per-file percentage
  qint32 Total = 0;   // total percentage
};

// TUpdateStatus with the rules by which a job's reports change it: shared by
// every progress sink so that the window and the console show the same.
class TProgressValues {
 public:
  TUpdateStatus UpdateStatus;
  qint32 LastTotal = 0;  // base of the total percentage
  TSourceSelection FSource = ssNoSrc;
  TFileAction FAction = acNone;
  bool SwappedStatus = false;  // status index 2 is the primary line
  bool UseFirstStatus = true;
  // Ranges of the per-file and the total bar.
  qint32 StepMin = 0, StepMax = 100;
  qint32 TotalMin = 0, TotalMax = 100;

  // Every value cleared: nothing shown, both percentages 0.
  void Reset();

  void SetSourceType(TSourceSelection Value);
  // Sets the action text (acAddVerify appends " and verified" once).
  void SetAction(TFileAction Value);
  // A free text as the action (acNone); nothing for an empty text.
  void SetActionHint(const QString &Value);
  void SetStepProgress(qint32 Value);
  // Above 98 shows 99 while the run goes on; becomes the base.
  void SetTotalProgress(qint32 Value);
  // Progress inside one long step: base + Value, above 98 shows 99.
  void SetTempTotalProgress(qint32 Value);
  // Adds to the base and shows it, unclamped.
  void UpdateTotalProgress(qint32 Value);
  // Index 1 or 2; the primary index (2 when swapped) writes line 1.
  void WriteStatus(qint32 Index, const QString &AText);
  void SetElapsedTime(qint64 Msecs);
  // Subject, free action text (when not empty), size and object line of
  // the current file.
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 FileSize);

  // "Speed - Elapsed", or whichever of the two is not empty.
  QString SpeedText() const;
  // "45% of 1.2 MB" ("3% of 12 files" while verifying a zip); empty
  // without a size or an action.
  QString FilePercentText() const;
  // "45% of <total amount>", empty without an amount.
  QString TotalPercentText() const;

  static QString SubjectText(TSourceSelection Value);
  static QString ActionText(TFileAction Value);
  // Hours (two digits at least, beyond 24), minutes and seconds: "26:03:05".
  static QString ElapsedTimeText(qint64 Msecs);
};

// How ShowStatus closes.
enum TStatusWait : qint32 {
  swNone,       // return at once, nothing shown
  swUser,       // wait for the user
  swCountdown,  // close after a number of seconds
};
// The closing rule of Wait for Mode: Wait < 0 does not wait for psOK,
// psWarning or -1 and else waits for the user; 0 waits for the user; > 0
// counts down (Wait and 0xFFF) seconds, except that psCancel and psError
// with bit 0x1000 wait for the user. Seconds receives the countdown.
TStatusWait StatusWaitRule(TResultStatus Mode, qint32 Wait, qint32 *Seconds = nullptr);
// ShowStatus's result: 13 with Repeat, else 7 for psCancel, else the code of
// the subsequent action; 256 added when the user pressed "Log".
qint32 StatusResult(TResultStatus Mode, bool Repeat, qint32 ActionIndex, bool ShowLog);

// States of LockStatus.
enum : qint32 {
  lsNormal = 0,    // the buttons work
  lsQuestion = 1,  // the job shows a question or message: the buttons do nothing
  lsWaiting = 2,   // the job waits for an external program: Cancel asks the
                   // owner to stop waiting
};

// --- The sink ------------------------------------------------------------------

class TProgressSink {
 public:
  virtual ~TProgressSink();

  // A run begins: Owner receives the user's requests (nullptr: none). Desc
  // names the destination line ("Dest"; a colon is added). SelectedAction
  // preselects the subsequent action; Quiet prepares without showing;
  // Swapped makes status index 2 the primary line.
  virtual void ShowProgress(QObject *Owner, const QString &Task, const QString &Desc,
                            const QString &Dest, TProgressOptions AOptions, qint32 SelectedAction,
                            bool Quiet, bool Swapped) = 0;
  // The final status; returns as the closing rule of Wait says (see
  // StatusWaitRule) with the code of StatusResult. An empty AStatus2 keeps
  // line 2; AColor ($00BBGGRR) colours both lines.
  virtual qint32 ShowStatus(TResultStatus Mode, const QString &Hint, const QString &AStatus1,
                            const QString &AStatus2, quint32 AColor, qint32 Wait) = 0;
  // Ends a run without a final status; the code of the subsequent action.
  virtual qint32 Terminate() = 0;
  // Ends the wait of ShowStatus from outside.
  virtual void CloseStatus() = 0;

  // Questions and messages of the job (LockStatus lsQuestion meanwhile).
  virtual bool Confirm(const QString &Msg) = 0;
  virtual void ShowError(const QString &Msg) = 0;
  // A password (UTF-8 bytes, in and out): pwOk, pwCancel or pwSkip.
  virtual qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                             QByteArray &Pwd) = 0;
  // With Enc the AES key length is asked as well (EncMode in and out).
  virtual qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                             QByteArray &Pwd, qint32 &EncMode) = 0;

  // lsNormal, lsQuestion or lsWaiting.
  virtual qint32 LockStatus() const = 0;
  virtual void SetLockStatus(qint32 Value) = 0;
  virtual QString TaskDescription() const = 0;
  // The user confirmed Cancel / paused the run / minimized the program.
  virtual bool Stopped() const = 0;
  virtual bool Paused() const = 0;
  virtual bool Minimized() const = 0;

  // Displayed values (the texts of Title, Description and Destination show
  // at once; the others at the next refresh).
  virtual void SetTitel(const QString &Value) = 0;
  virtual void SetDescription(const QString &Value) = 0;
  virtual void SetDestination(const QString &Value) = 0;
  virtual void SetPrompt(const QString &Value) = 0;
  virtual void SetActionHint(const QString &Value) = 0;
  virtual void SetSourceType(TSourceSelection Value) = 0;
  virtual void SetAction(TFileAction Value) = 0;
  virtual void SetSpeed(const QString &Value) = 0;
  virtual void SetTotalAmount(const QString &Value) = 0;
  virtual void SetElapsedTime(qint64 Msecs) = 0;
  // Style of the per-file bar: 0 normal, 1 a block moving back and forth,
  // 2 a block running through (work of unknown length).
  virtual qint32 StepStyle() const = 0;
  virtual void SetStepStyle(qint32 Value) = 0;
  virtual void SetStepProgress(qint32 Value) = 0;
  virtual void SetStepAmount(qint64 Value) = 0;
  virtual void SetTotalProgress(qint32 Value) = 0;
  virtual void SetTempTotalProgress(qint32 Value) = 0;
  virtual void SetPauseEnabled(bool Value) = 0;
  virtual void UpdateTotalProgress(qint32 Value) = 0;
  virtual void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                            qint64 FileSize) = 0;
  virtual void WriteStatus(qint32 Index, const QString &AText) = 0;
  // Shows the values now.
  virtual void UpdateView() = 0;
};
