#pragma once

// Work of the editor that can take long (counting the files of a large
// folder, applying directory patterns to a deep tree) runs on a worker
// thread while the window keeps painting; the status window shows what it
// does and offers Cancel. The work gets its own copies of what it reads and
// writes and the caller takes the results back on the GUI thread when it is
// done, so the task model is never touched by two threads at once.

#include "ProgressSink.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// The sink a worker reports to: its status and information lines are kept
// for the GUI thread, Stopped is the Cancel of the status window. Questions
// get "No" (the work of the editor asks none).
class TStatusProgress : public TProgressSink {
 public:
  void RequestStop() { FStopped = true; }
  // The lines written since the last call (false when none changed).
  bool TakeLines(QString &Status, QString &Info);

  void ShowProgress(QObject *, const QString &, const QString &, const QString &, TProgressOptions,
                    qint32, bool, bool) override {}
  qint32 ShowStatus(TResultStatus, const QString &, const QString &, const QString &, quint32,
                    qint32) override {
    return 0;
  }
  qint32 Terminate() override { return 0; }
  void CloseStatus() override {}
  bool Confirm(const QString &) override { return false; }
  void ShowError(const QString &) override {}
  qint32 GetPassword(const QString &, const QString &, bool, QByteArray &) override {
    return pwCancel;
  }
  qint32 GetPassword(const QString &, const QString &, bool, bool, QByteArray &,
                     qint32 &) override {
    return pwCancel;
  }
  qint32 LockStatus() const override { return lsNormal; }
  void SetLockStatus(qint32) override {}
  QString TaskDescription() const override { return QString(); }
  bool Stopped() const override { return FStopped; }
  bool Paused() const override { return false; }
  bool Minimized() const override { return false; }
  void SetTitel(const QString &) override {}
  void SetDescription(const QString &) override {}
  void SetDestination(const QString &) override {}
  void SetPrompt(const QString &) override {}
  void SetActionHint(const QString &) override {}
  void SetSourceType(TSourceSelection) override {}
  void SetAction(TFileAction) override {}
  void SetSpeed(const QString &) override {}
  void SetTotalAmount(const QString &) override {}
  void SetElapsedTime(qint64) override {}
  qint32 StepStyle() const override { return 0; }
  void SetStepStyle(qint32) override {}
  void SetStepProgress(qint32) override {}
  void SetStepAmount(qint64) override {}
  void SetTotalProgress(qint32) override {}
  void SetTempTotalProgress(qint32) override {}
  void SetPauseEnabled(bool) override {}
  void UpdateTotalProgress(qint32) override {}
  void UpdatePrompt(TSourceSelection, const QString &, const QString &, qint64) override {}
  // Index 1 the status line, 2 the information line.
  void WriteStatus(qint32 Index, const QString &AText) override;
  void UpdateView() override {}

 private:
  std::atomic<bool> FStopped{false};
  QMutex FLock;
  QString FStatus, FInfo;
  bool FChanged = false;
};

// Runs Work on a worker thread and processes the GUI thread's events until
// it is done. With ShowStatus, work that is still running after
// StatusWindowDelay ms gets the status window: Title, Status and a moving
// indicator, then the lines Work writes, and Cancel when AllowBreak. Owner
// takes no input meanwhile. Work must not touch widgets or anything the GUI
// thread may change.
inline constexpr int StatusWindowDelay = 300;

// True while RunWithStatus waits for its work (its events run meanwhile).
bool BackgroundWorkRunning();
void RunWithStatus(QWidget *Owner, bool ShowStatus, const QString &Title, const QString &Status,
                   bool AllowBreak, const std::function<void(TProgressSink &Progress)> &Work);
