#pragma once

// The progress window for a job that runs on a thread of its own (the
// backup engine): every call of the job goes to a sink that lives on the
// GUI thread, in the order the job made them. Values that are only shown
// (bars, speed, times, amounts) are merged while the GUI thread has not yet
// taken them, so that a fast job never floods the window; questions, the
// final status and everything with an answer wait for the GUI thread.
//
// The relay is made and used on the job's thread; its end hands the calls
// still waiting to the window and returns when they are shown.

#include "ProgressSink.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class TProgressRelay : public TProgressSink {
 public:
  // Target lives on the thread of Context (typically the window itself);
  // both outlive the job's run.
  TProgressRelay(QObject *Context, TProgressSink *Target);
  ~TProgressRelay() override;
  TProgressRelay(const TProgressRelay &) = delete;
  TProgressRelay &operator=(const TProgressRelay &) = delete;

  void ShowProgress(QObject *Owner, const QString &Task, const QString &Desc, const QString &Dest,
                    TProgressOptions AOptions, qint32 SelectedAction, bool Quiet,
                    bool Swapped) override;
  qint32 ShowStatus(TResultStatus Mode, const QString &Hint, const QString &AStatus1,
                    const QString &AStatus2, quint32 AColor, qint32 Wait) override;
  qint32 Terminate() override;
  void CloseStatus() override;
  bool Confirm(const QString &Msg) override;
  void ShowError(const QString &Msg) override;
  qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                     QByteArray &Pwd) override;
  qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                     QByteArray &Pwd, qint32 &EncMode) override;
  qint32 LockStatus() const override;
  void SetLockStatus(qint32 Value) override;
  QString TaskDescription() const override;
  bool Stopped() const override;
  bool Paused() const override;
  bool Minimized() const override;
  void SetTitel(const QString &Value) override;
  void SetDescription(const QString &Value) override;
  void SetDestination(const QString &Value) override;
  void SetPrompt(const QString &Value) override;
  void SetActionHint(const QString &Value) override;
  void SetSourceType(TSourceSelection Value) override;
  void SetAction(TFileAction Value) override;
  void SetSpeed(const QString &Value) override;
  void SetTotalAmount(const QString &Value) override;
  void SetElapsedTime(qint64 Msecs) override;
  qint32 StepStyle() const override;
  void SetStepStyle(qint32 Value) override;
  void SetStepProgress(qint32 Value) override;
  void SetStepAmount(qint64 Value) override;
  void SetTotalProgress(qint32 Value) override;
  void SetTempTotalProgress(qint32 Value) override;
  void SetPauseEnabled(bool Value) override;
  void UpdateTotalProgress(qint32 Value) override;
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 FileSize) override;
  void WriteStatus(qint32 Index, const QString &AText) override;
  void UpdateView() override;

  struct TQueue;

 private:
  // Kind 0: a call that keeps its place; other kinds replace a call of the
  // same kind that waits after the last call of kind 0.
  void Post(int Kind, std::function<void(TProgressSink &)> Call);
  // Runs Call on the GUI thread after everything posted, and waits for it.
  void Wait(const std::function<void(TProgressSink &)> &Call) const;
  // The user's state of the window, asked again at most every 50 ms.
  void RefreshFlags() const;

  std::shared_ptr<TQueue> FQueue;
  qint32 FLockStatus = lsNormal;
  qint32 FStepStyle = 0;
  mutable QElapsedTimer FFlagsAge;
  mutable bool FStopped = false, FPaused = false, FMinimized = false;
};
