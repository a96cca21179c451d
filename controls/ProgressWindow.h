#pragma once

#include "ProgressSink.h"
#include "StyleUtils.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimer;
class IconButton;
class TMainFormServices;
class TNewProgressBar;
class TSvgIconList;

// The window every long job shows while it runs: what is done to which file,
// a per-file and a total bar, speed and elapsed time, two status lines,
// Cancel, Pause and Minimize, and the action that follows the run; at the
// end the run's final status with "Done", an optional countdown, "Log" and
// "Repeat". The job runs on the GUI thread in its owner and only writes
// values (through TProgressSink); the buttons reach the owner as posted
// TJobRequestEvent. The total progress is mirrored in the application
// title and on the taskbar (through the main window's services).
//
// One window serves the whole program run: created at start, placed by
// LoadFromIni, shown again for each job with ShowProgress.
class ProgressWindow : public QWidget, public TProgressSink {
  Q_OBJECT
 public:
  // Services: the main window's (not owned); nullptr: the defaults of an
  // ordinary run.
  explicit ProgressWindow(QWidget *parent = nullptr, TMainFormServices *Services = nullptr);
  ~ProgressWindow() override;

  void SetMainServices(TMainFormServices *Services);
  TMainFormServices *MainServices() const { return FServices; }

  // --- TProgressSink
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
  qint32 LockStatus() const override { return FLockStatus; }
  void SetLockStatus(qint32 Value) override { FLockStatus = Value; }
  QString TaskDescription() const override { return TaskDesc; }
  bool Stopped() const override { return FStopped; }
  bool Paused() const override { return FPaused; }
  bool Minimized() const override { return FMinimized; }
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

  // --- Place and settings (section "StatusWindow")
  void LoadFromIni(const QString &AIniName);
  void SaveToIni();
  void ResetPosition();
  void ResetSize();
  void WriteVersion(const QString &AVersion, const QString &AUser);
  void ScaleComponents(int OldDPI, int NewDPI);
  // 1.5 x the button's height + the panel's + the visible action group's.
  int NeededHeight() const;

  // The values shown at the next refresh.
  const TProgressValues &Values() const { return FValues; }
  // The subsequent action chosen (0 none, 1 shut down, 2 log off, 3
  // standby, 4 hibernate).
  int ActionItem() const;
  void SetActionItem(int Index);

  // A run or its final status is in progress.
  bool IsActive = false;
  // The update timer refreshes the view.
  bool AutoUpdate = false;
  // Keep the window above the others (set by the main window).
  bool ShowOnTop = false;

  QWidget *pnProgress;
  QLabel *laDesc;
  QLabel *DestinationLabel;
  QLabel *FileLabel;
  QLabel *ActionLabel;
  QLabel *SpeedLabel;
  QLabel *HintLabel;
  TNewProgressBar *StepBar;
  QLabel *FilePercentLabel;
  QLabel *TotalLabel;
  QLabel *StatusLabel1;
  QLabel *StatusLabel2;
  QCheckBox *cbRepeat;
  TNewProgressBar *TotalBar;
  QLabel *TotalPercentLabel;
  QGroupBox *rgAction;
  QRadioButton *rbActions[5];
  QWidget *pnButton;
  QLabel *VersionLabel;
  QLabel *UserLabel;
  IconButton *Button;
  IconButton *ViewLog;
  IconButton *MinimizeBtn;
  IconButton *PauseBtn;
  QTimer *tmWait;
  QTimer *tmUpdate;
  TSvgIconList *imlGlyphs;

  // The button handlers.
  void ButtonClick();
  void PauseBtnClick();
  void MinimizeBtnClick();
  void ViewLogClick();

 protected:
  // The sound of a final status (only when sounds are on).
  virtual void Beep(TResultStatus Mode);

  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void ResetDisplay();
  void FormShow();
  void FormClose();
  void FormResize();
  void PlaceStatusLabels();
  void SetStatusColor(TColor Color);
  void MakeTopMost();
  void ShowWindow();
  void SetAppTitle(const QString &Title);
  void SetCloseWin();
  void tmWaitTimer();
  void tmUpdateTimer();
  bool InFinalStatus() const;

  TMainFormServices *FServices;
  std::unique_ptr<TMainFormServices> FOwnServices;
  TProgressValues FValues;
  QPointer<QObject> FHandle;
  QString FIniName;
  QString ATitle;
  QString TaskDesc;
  QString FDestination;
  int DefWidth = 571, UsrWidth = 571, WDiff = 0;
  int ActHeight = 46, ActWidth = 551;
  int Top1 = 0, Left1 = 0, Top2 = 0, Left2 = 0;
  int SelAction = 0;
  int CloseCount = 0;
  qint32 FLockStatus = lsNormal;
  bool CloseWin = false;
  bool IsBackup = false;
  bool IsAutoTask = false;
  bool ShowLog = false;
  bool FStopped = false;
  bool FPaused = false;
  bool FMinimized = false;
  bool FPlaced = false;      // ShowWindow placed it before showing
  bool FFlagChange = false;  // MakeTopMost re-creates the window
  QEventLoop *FWaitLoop = nullptr;
};
// The name it was known by.
using TZeigFortschritt = ProgressWindow;
