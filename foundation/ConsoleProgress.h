#pragma once

#include "ProgressSink.h"

#include <functional>
#include <memory>

class QIODevice;

// The progress sink of batch runs without a display: the run's caption, its
// status lines, errors and final status go to a text stream (standard error
// by default) as UTF-8 lines. Nobody can answer there: questions get the
// answer of OnConfirm (No without one), passwords that of OnPassword (Cancel
// without one); nothing is ever read from the terminal. The total percentage
// is shown on a terminal only, overwritten in place.
class TConsoleProgress : public TProgressSink {
 public:
  // Out is not owned; nullptr writes to standard error.
  explicit TConsoleProgress(QIODevice *Out = nullptr);
  ~TConsoleProgress() override;

  // The status lines and the object line of every refresh, not only the
  // final status.
  bool Verbose = false;
  std::function<bool(const QString &Msg)> OnConfirm;
  std::function<qint32(const QString &Title, const QString &Prompt, bool Skip, QByteArray &Pwd)>
      OnPassword;

  const TProgressValues &Values() const { return FValues; }

  void ShowProgress(QObject *Owner, const QString &Task, const QString &Desc, const QString &Dest,
                    TProgressOptions AOptions, qint32 SelectedAction, bool Quiet,
                    bool Swapped) override;
  qint32 ShowStatus(TResultStatus Mode, const QString &Hint, const QString &AStatus1,
                    const QString &AStatus2, quint32 AColor, qint32 Wait) override;
  qint32 Terminate() override;
  void CloseStatus() override {}

  bool Confirm(const QString &Msg) override;
  void ShowError(const QString &Msg) override;
  qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                     QByteArray &Pwd) override;
  qint32 GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                     QByteArray &Pwd, qint32 &EncMode) override;

  qint32 LockStatus() const override { return FLockStatus; }
  void SetLockStatus(qint32 Value) override { FLockStatus = Value; }
  QString TaskDescription() const override { return FTaskDesc; }
  bool Stopped() const override { return false; }
  bool Paused() const override { return false; }
  bool Minimized() const override { return false; }

  void SetTitel(const QString &Value) override;
  void SetDescription(const QString &Value) override;
  void SetDestination(const QString &Value) override;
  void SetPrompt(const QString &Value) override { FValues.UpdateStatus.Hint = Value; }
  void SetActionHint(const QString &Value) override { FValues.SetActionHint(Value); }
  void SetSourceType(TSourceSelection Value) override { FValues.SetSourceType(Value); }
  void SetAction(TFileAction Value) override { FValues.SetAction(Value); }
  void SetSpeed(const QString &Value) override { FValues.UpdateStatus.Speed = Value; }
  void SetTotalAmount(const QString &Value) override { FValues.UpdateStatus.TotAmount = Value; }
  void SetElapsedTime(qint64 Msecs) override { FValues.SetElapsedTime(Msecs); }
  qint32 StepStyle() const override { return FStepStyle; }
  void SetStepStyle(qint32 Value) override { FStepStyle = Value; }
  void SetStepProgress(qint32 Value) override { FValues.SetStepProgress(Value); }
  void SetStepAmount(qint64 Value) override { FValues.UpdateStatus.FSize = Value; }
  void SetTotalProgress(qint32 Value) override;
  void SetTempTotalProgress(qint32 Value) override;
  void SetPauseEnabled(bool) override {}
  void UpdateTotalProgress(qint32 Value) override;
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 FileSize) override;
  void WriteStatus(qint32 Index, const QString &AText) override;
  void UpdateView() override;

 private:
  void Line(const QString &Text);
  void ShowPercent();
  void EndPercent();

  std::unique_ptr<QIODevice> FOwnOut;
  QIODevice *FOut;
  bool FTerminal = false;
  bool FPercentShown = false;
  qint32 FShownTotal = -1;
  TProgressValues FValues;
  QString FTaskDesc;
  QString FDescription;
  QString FShownStatus1, FShownStatus2, FShownHint;
  qint32 FLockStatus = lsNormal;
  qint32 FSelAction = 0;
  qint32 FStepStyle = 0;
  bool FQuiet = false;
};
