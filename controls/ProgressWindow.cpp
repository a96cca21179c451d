/*
 * Shows a job's progress and outcome in one window and turns the user's clicks into requests to
 * the job. ShowProgress starts a run; most setters then only store into FValues, and UpdateView,
 * driven by tmUpdate, copies the values to labels and bars and has FormResize place them.
 * ShowStatus ends the run and may hold its caller in a local event loop until a button, the
 * countdown or CloseStatus sets CloseWin. Hiding the window leads to FormClose, which keeps the
 * position and enables the owner again. FLockStatus stops Cancel, Pause and Minimize from acting
 * while a question is open.
 */
#include "ProgressWindow.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "MainFormServices.h"
#include "ProgressBars.h"
#include "PwdDlg.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace {

// Indexes into imlGlyphs; the order must match the icon names listed in the constructor.
enum Glyph { glCancel, glWarning, glOk, glRight, glPause, glLog, glDown };

const char kSection[] = "StatusWindow";

// Design sizes (at 96 dots per inch).
constexpr int kDesignWidth = 571;
constexpr int kPanelHeight = 136;
constexpr int kActionHeight = 46;
constexpr int kButtonHeight = 41;

QLabel *newLabel(QWidget *parent, const char *name) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget *parent, TMainFormServices *Services)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ProgressWindow"));
  SetMainServices(Services);
  // A progress window that pops up must not take the keyboard focus from what the user is typing
  // in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);

  imlGlyphs =
      new TSvgIconList({QStringLiteral("cancel"), QStringLiteral("warning"), QStringLiteral("ok"),
                        QStringLiteral("b-right"), QStringLiteral("b-pause"),
                        QStringLiteral("doc-view"), QStringLiteral("b-down")},
                       24, this);
  LoadDefaultSvgIcons({imlGlyphs});

  pnProgress = new QWidget(this);
  pnProgress->setObjectName(QStringLiteral("pnProgress"));
  laDesc = newLabel(pnProgress, "laDesc");
  laDesc->setText(_("Dest.:"));
  DestinationLabel = newLabel(pnProgress, "DestinationLabel");
  FileLabel = newLabel(pnProgress, "FileLabel");
  ActionLabel = newLabel(pnProgress, "ActionLabel");
  SpeedLabel = newLabel(pnProgress, "SpeedLabel");
  SpeedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  HintLabel = newLabel(pnProgress, "HintLabel");
  StepBar = new TNewProgressBar(pnProgress);
  StepBar->setObjectName(QStringLiteral("StepBar"));
  FilePercentLabel = newLabel(pnProgress, "FilePercentLabel");
  FilePercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TotalLabel = newLabel(pnProgress, "TotalLabel");
  StatusLabel1 = newLabel(pnProgress, "StatusLabel1");
  StatusLabel2 = newLabel(pnProgress, "StatusLabel2");
  cbRepeat = new QCheckBox(_("Repeat"), pnProgress);
  cbRepeat->setObjectName(QStringLiteral("cbRepeat"));
  TotalBar = new TNewProgressBar(pnProgress);
  TotalBar->setObjectName(QStringLiteral("TotalBar"));
  TotalPercentLabel = newLabel(pnProgress, "TotalPercentLabel");
  TotalPercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  rgAction = new QGroupBox(_("Subsequent action"), this);
  rgAction->setObjectName(QStringLiteral("rgAction"));
  auto *group = new QButtonGroup(rgAction);
  const QString items[5] = {_("None"), _("Shutdown"), _("Logoff"), _("Standby"), _("Hibernate")};
  auto *grid = new QGridLayout(rgAction);
  grid->setContentsMargins(8, 2, 8, 2);
  // The index of a button is the action number: ActionItem returns it and SetActionItem expects
  // it, so the order of the captions is part of the contract with the callers.
  for (int i = 0; i < 5; ++i) {
    rbActions[i] = new QRadioButton(items[i], rgAction);
    rbActions[i]->setObjectName(QStringLiteral("rbAction%1").arg(i));
    group->addButton(rbActions[i], i);
    grid->addWidget(rbActions[i], 0, i);
  }
  rbActions[0]->setChecked(true);

  pnButton = new QWidget(this);
  pnButton->setObjectName(QStringLiteral("pnButton"));
  VersionLabel = newLabel(pnButton, "VersionLabel");
  UserLabel = newLabel(pnButton, "UserLabel");
  const auto button = [this](const char *name, const QString &caption, int glyph, int w, int h) {
    auto *b = new IconButton(caption, pnButton);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->SetLayout(blGlyphLeft);
    b->resize(w, h);
    return b;
  };
  Button = button("Button", _("Cancel"), glCancel, 126, kButtonHeight);
  Button->SetCancel(true);
  ViewLog = button("ViewLog", _("Log"), glLog, 91, kButtonHeight);
  ViewLog->setToolTip(_("Show log"));
  MinimizeBtn = button("MinimizeBtn", QString(), glDown, 31, 31);
  MinimizeBtn->setToolTip(_("Minimize"));
  PauseBtn = button("PauseBtn", QString(), glPause, 31, 31);
  PauseBtn->setToolTip(_("Pause"));
  connect(Button, &QPushButton::clicked, this, &ProgressWindow::ButtonClick);
  connect(PauseBtn, &QPushButton::clicked, this, &ProgressWindow::PauseBtnClick);
  connect(MinimizeBtn, &QPushButton::clicked, this, &ProgressWindow::MinimizeBtnClick);
  connect(ViewLog, &QPushButton::clicked, this, &ProgressWindow::ViewLogClick);

  tmWait = new QTimer(this);
  tmWait->setInterval(1000);
  connect(tmWait, &QTimer::timeout, this, &ProgressWindow::tmWaitTimer);
  tmUpdate = new QTimer(this);
  tmUpdate->setInterval(100);
  connect(tmUpdate, &QTimer::timeout, this, &ProgressWindow::tmUpdateTimer);

  ATitle = QGuiApplication::applicationDisplayName();
  SetTextTabStops(this, ScreenReaderActive);
  DefWidth = UsrWidth = kDesignWidth;
  ActHeight = kActionHeight;
  ActWidth = kDesignWidth - 20;
  Left1 = Left2 = Top1 = Top2 = 100;
  ViewLog->hide();
  cbRepeat->hide();
  resize(kDesignWidth, NeededHeight());
  ResetDisplay();
  FormResize();
}

ProgressWindow::~ProgressWindow() {
  if (FWaitLoop) FWaitLoop->quit();
}

// Without services from the caller the window makes its own, once, so FServices points to an
// object after either branch. When the caller does supply some, FServices is redirected before the
// own ones are freed.
void ProgressWindow::SetMainServices(TMainFormServices *Services) {
  if (Services) {
    FServices = Services;
    FOwnServices.reset();
  } else if (!FOwnServices) {
    FOwnServices = std::make_unique<TMainFormServices>();
    FServices = FOwnServices.get();
  }
}

int ProgressWindow::ActionItem() const {
  for (int i = 0; i < 5; ++i)
    if (rbActions[i]->isChecked()) return i;
  return 0;
}

void ProgressWindow::SetActionItem(int Index) {
  // An index outside 0 to 4 selects "None".
  rbActions[Index >= 0 && Index < 5 ? Index : 0]->setChecked(true);
}

int ProgressWindow::NeededHeight() const {
  // With a button of 41 and a panel of 136 the height is 61 + 136 = 197, and 243 with the action
  // box of 46. The test is isHidden, not isVisible, because a child of a window not yet shown is
  // never visible.
  int h = Button->height() * 3 / 2 + pnProgress->height();
  if (!rgAction->isHidden()) h += rgAction->height();
  return h;
}

// The button's Cancel property doubles as the state of the window: ResetDisplay sets it for a run,
// ShowStatus clears it for the final status. Changing it elsewhere would change what a click and
// closeEvent do.
bool ProgressWindow::InFinalStatus() const { return !Button->Cancel(); }

// --- Run control -------------------------------------------------------------

void ProgressWindow::ShowProgress(QObject *Owner, const QString &Task, const QString &Desc,
                                  const QString &Dest, TProgressOptions AOptions,
                                  qint32 SelectedAction, bool Quiet, bool Swapped) {
  FHandle = Owner;
  CloseWin = false;
  setWindowTitle(ProgramTitleText(0) + QStringLiteral(" => ") + Task);
  TaskDesc = Task;
  FDestination = Dest;
  SetDescription(Desc + QLatin1Char(':'));
  FValues.SwappedStatus = Swapped;
  FilePercentLabel->clear();
  FilePercentLabel->show();
  TotalPercentLabel->clear();
  TotalPercentLabel->show();
  FStopped = false;
  FPaused = false;
  IsBackup = AOptions.Contains(poBackup);
  IsAutoTask = AOptions.Contains(poAutoTask);
  SelAction = SelectedAction;
  rgAction->setVisible(AOptions.Contains(poAction));
  // Without the action box the choice goes back to 0, so that an action left from an earlier run
  // cannot take effect unseen.
  SetActionItem(rgAction->isHidden() ? 0 : SelAction);
  ViewLog->hide();
  cbRepeat->hide();
  PauseBtn->SetImageIndex(glPause);
  PauseBtn->setToolTip(_("Pause"));
  PauseBtn->setVisible(AOptions.Contains(poPause));
  MinimizeBtn->setVisible(AOptions.Contains(poMinimize));
  FormResize();
  FServices->SetTaskBarState(TBPF_INDETERMINATE);
  ResetDisplay();
  Button->setEnabled(true);
  tmUpdate->start();
  // A quiet run has the timer going as well, so the application title and the taskbar still follow
  // it; only the window is not brought up.
  if (!Quiet) {
    UpdateView();
    AutoUpdate = true;
    IsActive = true;
    ShowWindow();
  }
}

void ProgressWindow::ResetDisplay() {
  StepBar->SetPosition(0);
  TotalBar->SetPosition(0);
  TotalLabel->setText(_("Total:"));
  TotalLabel->adjustSize();
  SetStatusColor(clWindowText);  // the style's text colour, readable in dark styles too
  StatusLabel1->clear();
  StatusLabel2->clear();
  PlaceStatusLabels();
  StatusLabel2->show();
  tmWait->stop();
  CloseCount = 0;
  FValues.Reset();
  FileLabel->clear();
  ActionLabel->clear();
  SpeedLabel->clear();
  HintLabel->show();
  HintLabel->clear();
  HintLabel->setToolTip(QString());
  Button->setText(_("Cancel"));
  Button->SetCancel(true);
  Button->SetDefault(false);
  Button->SetImageIndex(glCancel);
}

qint32 ProgressWindow::ShowStatus(TResultStatus Mode, const QString &Hint, const QString &AStatus1,
                                  const QString &AStatus2, quint32 AColor, qint32 Wait) {
  // Stopped first: the loop below processes timers, and a tick would put the running percentage
  // back into the application title.
  tmUpdate->stop();
  IsActive = true;
  AutoUpdate = false;
  FLockStatus = lsNormal;
  // A cancelled run keeps the percentage it had reached; other outcomes count as complete.
  if (Mode != psCancel) FValues.UpdateStatus.Total = 100;
  SetAppTitle(ATitle);
  FServices->UpdateTaskBar(quint32(std::max(0, FValues.UpdateStatus.Total)),
                           quint32(TotalBar->Max()));

  FValues.SetSourceType(ssNoSrc);
  FValues.SetAction(acNone);
  if (!Hint.isEmpty()) FValues.UpdateStatus.Action = Hint;
  HintLabel->hide();
  TotalLabel->setText(_("Status:"));
  TotalLabel->adjustSize();
  FValues.UpdateStatus.Status1 = AStatus1;
  if (!AStatus2.isEmpty()) FValues.UpdateStatus.Status2 = AStatus2;
  SetStatusColor(AColor);
  PlaceStatusLabels();
  UpdateView();
  FValues.UseFirstStatus = true;
  // Comes after UpdateView, which has just set the bar to the last step value.
  StepBar->SetPosition(0);

  const int glyph = Mode == psCancel ? glCancel : Mode == psOK ? glOk : glWarning;
  PauseBtn->hide();
  MinimizeBtn->hide();
  Button->setText(_("Done"));
  Button->SetCancel(false);
  Button->SetDefault(true);
  Button->setEnabled(true);
  // An action chosen during the run follows unattended.
  if (Mode != psCancel && Wait >= 0 && !rgAction->isHidden() && ActionItem() > 0 && SelAction == 0)
    Wait = WaitTime;
  Button->SetImageIndex(glyph);
  if (ProgramSettings.ViewSettings.PlaySound && FServices->SoundOn) Beep(Mode);

  qint32 seconds = 0;
  const TStatusWait rule = StatusWaitRule(Mode, Wait, &seconds);
  ShowLog = false;
  cbRepeat->setChecked(false);
  // With swNone the caller gets its result at once and the window stays shown or hidden as it was.
  if (rule != swNone) {
    const bool countdown = rule == swCountdown;
    // A countdown runs without a user, so it offers neither the log nor a repeat; the repeat box
    // also stays away when the result is psOK.
    ViewLog->setVisible(!countdown);
    cbRepeat->setVisible(!countdown && Mode != psOK);
    FormResize();
    // Hiding the window earlier may have set CloseWin through FormClose; left set, it would end
    // the wait before it began.
    CloseWin = false;
    if (countdown) {
      CloseCount = seconds;
      Button->setText(_("Done") + QStringLiteral(" (%1 s)").arg(CloseCount));
      tmWait->start();
    }
    if (isHidden()) ShowWindow();
    if (!countdown) MakeTopMost();
    QEventLoop loop;
    FWaitLoop = &loop;
    QTimer check;
    check.setInterval(100);
    // A second way out of the loop besides SetCloseWin's quit: the flag is looked at every 100 ms.
    connect(&check, &QTimer::timeout, &loop, [this, &loop] {
      if (CloseWin) loop.quit();
    });
    check.start();
    // A quit sent before exec has no effect, so a close that came while the window was being shown
    // is checked here.
    if (!CloseWin) loop.exec();
    // The loop lives on this stack frame; a pointer left behind would dangle for SetCloseWin and
    // the destructor.
    FWaitLoop = nullptr;
    tmWait->stop();
    // Leads through hideEvent to FormClose, which stores the position and enables the owner.
    hide();
  }
  // ShowLog was set by ViewLogClick if the log button ended the wait; repeat and action are read
  // as the user left them.
  const qint32 r = StatusResult(Mode, cbRepeat->isChecked(), ActionItem(), ShowLog);
  ResetDisplay();
  FServices->SetTaskBarState(TBPF_NOPROGRESS);
  // ResetDisplay has made the button a Cancel button again, so with IsActive still set closeEvent
  // would go on refusing to close the window.
  IsActive = false;
  return r;
}

// Ends a run without showing a final status: the action chosen by the user still reaches the
// caller as the result, and the window is not hidden here.
qint32 ProgressWindow::Terminate() {
  // The run is over: the title and the taskbar no longer follow it.
  tmUpdate->stop();
  FServices->SetTaskBarState(TBPF_NOPROGRESS);
  const qint32 r = ActionToStatusResult(ActionItem());
  ResetDisplay();
  IsActive = false;
  return r;
}

void ProgressWindow::CloseStatus() {
  // During a shown run AutoUpdate is on and the call does nothing; ShowStatus turns it off, and
  // from then on the call ends the wait.
  if (!AutoUpdate) SetCloseWin();
}

void ProgressWindow::SetCloseWin() {
  // The flag serves a wait that has not started yet, the quit one that is running.
  CloseWin = true;
  if (FWaitLoop) FWaitLoop->quit();
}

bool ProgressWindow::Confirm(const QString &Msg) {
  // The message box runs its own event loop, in which this window's buttons could still be
  // clicked; the lock makes them do nothing until the answer is in. The password queries do the
  // same.
  FLockStatus = lsQuestion;
  const bool r = ConfirmMsg(Msg);
  FLockStatus = lsNormal;
  return r;
}

void ProgressWindow::ShowError(const QString &Msg) {
  FLockStatus = lsQuestion;
  ShowErrorMsg(Msg, 0);
  FLockStatus = lsNormal;
}

qint32 ProgressWindow::GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                                   QByteArray &Pwd) {
  FLockStatus = lsQuestion;
  const qint32 r = QueryAnsiPassword(Title, Prompt, Skip, Pwd);
  FLockStatus = lsNormal;
  return r;
}

qint32 ProgressWindow::GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                                   QByteArray &Pwd, qint32 &EncMode) {
  FLockStatus = lsQuestion;
  int mode = EncMode;
  const qint32 r = QueryAnsiPasswordEx(QPoint(-1, -1), Title, Prompt, Skip, Enc, Pwd, mode);
  EncMode = mode;
  FLockStatus = lsNormal;
  return r;
}

// --- Buttons -------------------------------------------------------------------

void ProgressWindow::ButtonClick() {
  // One button has several meanings, so the order of the checks matters: ignored during a
  // question, "Done" in the final status, an end to waiting while the job waits, and only then a
  // cancel that needs confirming.
  if (FLockStatus == lsQuestion) return;
  if (InFinalStatus()) {
    SetCloseWin();
    return;
  }
  if (FLockStatus == lsWaiting) {
    PostJobRequest(FHandle, TJobRequest::StopWaiting, 1);
    return;
  }
  if (IsBackup && FServices->IdleBackup) return;
  // The job pauses while the user is asked.
  PostJobRequest(FHandle, TJobRequest::Pause, 1);
  // The question does not set FLockStatus, so with ShowOnTop a tick would raise this window over
  // it every 100 ms.
  tmUpdate->stop();
  bool confirmed = false;
  qint32 which = 0;
  if (IsAutoTask) {
    const int answer = SelectOptionAt(
        BottomRightPos(Button) + QPoint(10, 50), windowTitle(),
        _("An automatic backup is running!\r\nDo you really want to cancel?"), mtConfirmation,
        TFontStyles{fsBold}, {_("Only current"), _("Cancel all")}, QString(), 0, -1, _("Continue"));
    // Answer 0 cancels the current task and 1 cancels all; any other answer lets the run go on.
    // The number is passed to the job with the request.
    confirmed = answer == 0 || answer == 1;
    which = confirmed ? answer : 0;
  } else {
    confirmed = ConfirmMsgAt(TopRightPos(Button) + QPoint(10, -100),
                             _("Do you really want to cancel the action?"), mbNo, dmActiveForm);
  }
  if (confirmed) {
    // Set at once, so a job that polls Stopped learns of the cancel even before it handles the
    // request.
    FStopped = true;
    PostJobRequest(FHandle, TJobRequest::Cancel, which);
  } else {
    // Lifts the pause requested above. It cannot undo one made with the pause button, because this
    // button is disabled while that lasts.
    PostJobRequest(FHandle, TJobRequest::Pause, 0);
  }
  tmUpdate->start();
}

void ProgressWindow::PauseBtnClick() {
  if (FLockStatus != lsNormal) return;
  FPaused = !FPaused;
  PostJobRequest(FHandle, TJobRequest::Pause, FPaused ? 1 : 0);
  if (FPaused) {
    PauseBtn->setToolTip(_("Continue"));
    PauseBtn->SetImageIndex(glRight);
    FServices->SetTaskBarState(TBPF_PAUSED);
  } else {
    PauseBtn->setToolTip(_("Pause"));
    PauseBtn->SetImageIndex(glPause);
    FServices->SetTaskBarState(TBPF_NORMAL);
  }
  // A paused run cannot be cancelled until it is continued. The timer stops too, or its next tick
  // would report to the taskbar over the paused state.
  Button->setEnabled(!FPaused);
  if (Button->isEnabled())
    tmUpdate->start();
  else
    tmUpdate->stop();
}

void ProgressWindow::MinimizeBtnClick() {
  if (FLockStatus != lsNormal || !FHandle) return;
  PostJobRequest(FHandle, TJobRequest::Minimize, FPaused ? 1 : 0);
  // Keeps UpdateView from raising the window again; FormShow clears it the next time the window is
  // placed.
  FMinimized = true;
}

void ProgressWindow::ViewLogClick() {
  // Has to be set before the close: ShowStatus reads it as soon as its loop ends.
  ShowLog = true;
  SetCloseWin();
}

void ProgressWindow::Beep(TResultStatus) { QApplication::beep(); }

void ProgressWindow::keyPressEvent(QKeyEvent *e) {
  // F11 gives the state as a message text: the percentage during a run, the status lines after it.
  // Other keys keep their normal handling.
  if (e->key() != Qt::Key_F11) {
    QWidget::keyPressEvent(e);
    return;
  }
  if (!InFinalStatus()) {
    const QString pct = TotalPercentLabel->text().isEmpty()
                            ? QString::number(FValues.UpdateStatus.Total) + QLatin1Char('%')
                            : TotalPercentLabel->text();
    ShowInfoMsg(_("Total progress") + QStringLiteral(": ") + pct);
  } else {
    QString t = _("Backup completed") + QStringLiteral(": ") + StatusLabel1->text();
    if (!StatusLabel2->text().isEmpty()) t += QStringLiteral("\r\n") + StatusLabel2->text();
    ShowInfoMsg(t);
  }
}

// --- Displayed values ------------------------------------------------------------

void ProgressWindow::SetTitel(const QString &Value) { setWindowTitle(Value); }

void ProgressWindow::SetDescription(const QString &Value) {
  laDesc->setText(Value);
  // The destination starts where this label ends, so a new text needs a new size and then a new
  // layout.
  laDesc->adjustSize();
  FormResize();
}

void ProgressWindow::SetDestination(const QString &Value) {
  // The full text is kept here because FormResize shortens only what the label shows; a wider
  // window can then show more of it again.
  FDestination = Value;
  FormResize();
}

// Only stored; the text appears with the next UpdateView.
void ProgressWindow::SetPrompt(const QString &Value) { FValues.UpdateStatus.Hint = Value; }
void ProgressWindow::SetActionHint(const QString &Value) { FValues.SetActionHint(Value); }
void ProgressWindow::SetSourceType(TSourceSelection Value) { FValues.SetSourceType(Value); }

void ProgressWindow::SetAction(TFileAction Value) {
  const bool changed = Value != FValues.FAction;
  FValues.SetAction(Value);
  if (changed && Value == acScan) FilePercentLabel->clear();
}

void ProgressWindow::SetSpeed(const QString &Value) { FValues.UpdateStatus.Speed = Value; }
void ProgressWindow::SetTotalAmount(const QString &Value) {
  FValues.UpdateStatus.TotAmount = Value;
}
void ProgressWindow::SetElapsedTime(qint64 Msecs) { FValues.SetElapsedTime(Msecs); }
qint32 ProgressWindow::StepStyle() const { return StepBar->Style(); }

void ProgressWindow::SetStepStyle(qint32 Value) {
  // Values outside the three styles go to the nearest one: 5 becomes npsContinuous, -1 npsNormal.
  const auto style = TNewProgressBarStyle(std::clamp(Value, 0, 2));
  if (style != StepBar->Style()) StepBar->SetStyle(style);
}

void ProgressWindow::SetStepProgress(qint32 Value) {
  // FValues holds its own copy of the bar's limits, refreshed before each new value. The total
  // setters do likewise.
  FValues.StepMin = StepBar->Min();
  FValues.StepMax = StepBar->Max();
  FValues.SetStepProgress(Value);
}

void ProgressWindow::SetStepAmount(qint64 Value) { FValues.UpdateStatus.FSize = Value; }

void ProgressWindow::SetTotalProgress(qint32 Value) {
  FValues.TotalMin = TotalBar->Min();
  FValues.TotalMax = TotalBar->Max();
  FValues.SetTotalProgress(Value);
}

void ProgressWindow::SetTempTotalProgress(qint32 Value) {
  FValues.TotalMin = TotalBar->Min();
  FValues.TotalMax = TotalBar->Max();
  FValues.SetTempTotalProgress(Value);
}

void ProgressWindow::SetPauseEnabled(bool Value) { PauseBtn->setEnabled(Value); }
void ProgressWindow::UpdateTotalProgress(qint32 Value) { FValues.UpdateTotalProgress(Value); }

void ProgressWindow::UpdatePrompt(TSourceSelection ASource, const QString &AHint,
                                  const QString &APrompt, qint64 FileSize) {
  FValues.UpdatePrompt(ASource, AHint, APrompt, FileSize);
  // Shown at once instead of at the next tick, so a file that is done within 100 ms still has its
  // name set; a hidden window is left alone.
  if (isVisible()) UpdateView();
}

void ProgressWindow::WriteStatus(qint32 Index, const QString &AText) {
  FValues.WriteStatus(Index, AText);
}

void ProgressWindow::UpdateView() {
  const TUpdateStatus &u = FValues.UpdateStatus;
  FileLabel->setText(u.Subject);
  FileLabel->adjustSize();
  ActionLabel->setText(u.Action);
  ActionLabel->adjustSize();
  StatusLabel1->setText(u.Status1);
  StatusLabel2->setText(u.Status2);
  SpeedLabel->setText(FValues.SpeedText());
  StepBar->SetPosition(u.Single);
  FilePercentLabel->setText(FValues.FilePercentText());
  TotalBar->SetPosition(u.Total);
  TotalPercentLabel->setText(FValues.TotalPercentText());
  // Has to come before the measuring below, as it sets the width of StepBar.
  FormResize();

  // The object line fits between the bar's start and the percentage.
  const QFontMetrics fm(HintLabel->font());
  const int pctWidth =
      FilePercentLabel->text().isEmpty() ? 0 : fm.horizontalAdvance(FilePercentLabel->text());
  const int room = StepBar->width() - pctWidth - ScaleToFormDpi(10, this);
  QString s = MinimizeName(u.Hint, fm, room);
  // If the shortened name is still too wide, characters go from the front, three at a time, until
  // it fits or fewer than 10 are left. A text of 20 that must lose 7 ends with 11, and the dots go
  // in front.
  if (fm.horizontalAdvance(s) > room) {
    do {
      s.remove(0, 3);
    } while (s.size() >= 10 && fm.horizontalAdvance(s) >= room);
    s = QStringLiteral("...") + s;
  }
  HintLabel->setText(s);
  // The tooltip carries the full text only when the label had to shorten it.
  HintLabel->setToolTip(s.size() == u.Hint.size() ? QString() : u.Hint);

  if (isVisible() && FLockStatus == lsNormal && !FMinimized && ShowOnTop) MakeTopMost();
}

void ProgressWindow::tmUpdateTimer() {
  if (isVisible() && AutoUpdate) UpdateView();
  // While another program is active, the application title carries the progress, such as "45% => "
  // and the destination; once this one is active again, it gets its own name back.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive)
    SetAppTitle(ATitle);
  else
    SetAppTitle(QString::number(FValues.UpdateStatus.Total) + QStringLiteral("% => ") +
                FDestination);
  // A negative total would turn into a huge number in the conversion: -1 becomes 4294967295.
  FServices->UpdateTaskBar(quint32(std::max(0, FValues.UpdateStatus.Total)),
                           quint32(TotalBar->Max()));
}

void ProgressWindow::tmWaitTimer() {
  // ShowStatus has already shown the starting number, so a wait of 5 s counts 4, 3, 2, 1, 0 and
  // closes at the fifth tick.
  --CloseCount;
  Button->setText(_("Done") + QStringLiteral(" (%1 s)").arg(CloseCount));
  if (CloseCount <= 0) {
    tmWait->stop();
    hide();
    SetCloseWin();
  }
}

void ProgressWindow::SetAppTitle(const QString &Title) {
  // Called ten times a second during a run, so an unchanged title is left alone.
  if (QGuiApplication::applicationDisplayName() != Title)
    QGuiApplication::setApplicationDisplayName(Title);
}

void ProgressWindow::SetStatusColor(TColor Color) {
  for (QLabel *l : {StatusLabel1, StatusLabel2}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, TColorToQColor(Color));
    l->setPalette(p);
  }
}

void ProgressWindow::PlaceStatusLabels() { FormResize(); }

void ProgressWindow::MakeTopMost() {
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) {
    // Changing the flag hides the window; it is shown again at once.
    const bool shown = isVisible();
    // Without this mark hideEvent would take the change for a close, end the wait and enable the
    // owner. FPlaced below likewise keeps showEvent from moving the window back to its stored
    // position.
    FFlagChange = shown;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (shown) {
      FPlaced = true;
      show();
    }
    FFlagChange = false;
  }
  raise();
}

// --- Window ----------------------------------------------------------------------

void ProgressWindow::ShowWindow() {
  // Placed before it is shown, so that it does not appear in one spot and jump to another; FPlaced
  // tells showEvent that this is done.
  FormShow();
  FPlaced = true;
  // A job started from a modal window (the task editor) shows its progress
  // above it: the modal window would block this one for the user, so this
  // one blocks the others while it is shown.
  if (!isVisible()) {
    QWidget *modal = QApplication::activeModalWidget();
    setWindowModality(modal && modal != this ? Qt::ApplicationModal : Qt::NonModal);
  }
  show();
  KeepFormOnScreen(this);
}

void ProgressWindow::FormShow() {
  int left = Left1, top = Top1;
  resize(width(), NeededHeight());
  // How far the width now differs from the user's own. SaveToIni takes it off again: with UsrWidth
  // 571 and a window of 600 the difference is 29, and after the user widens it to 650, 621 is
  // saved.
  WDiff = width() - UsrWidth;
  const QList<QScreen *> screens = QGuiApplication::screens();
  QScreen *scr = QGuiApplication::primaryScreen();
  // One position is kept for a single screen and another for several, so that unplugging a monitor
  // does not spoil the place chosen with it.
  if (screens.size() > 1) {
    left = Left2;
    top = Top2;
    int best = INT_MAX;
    for (QScreen *s : screens) {
      const QRect g = s->geometry();
      // The distance is 0 inside a screen's range: for a screen from 0 to 1919, a left of 2000
      // gives 81. The screen with the smallest sum of both distances wins, the first one on a tie.
      const int dx = std::max({0, g.left() - left, left - g.right()});
      const int dy = std::max({0, g.top() - top, top - g.bottom()});
      if (dx + dy < best) {
        best = dx + dy;
        scr = s;
      }
    }
  }
  if (scr) {
    const QRect wa = scr->availableGeometry();
    const int right = wa.x() + wa.width(), bottom = wa.y() + wa.height();
    // In a work area 1920 wide a window of 571 at 1500 would end at 2071, so it moves to 1299. The
    // left edge is checked last, so a window wider than the area still shows its beginning.
    if (left + width() > right) left = right - width() - 50;
    if (left <= wa.left()) left = wa.left() + 50;
    if (top + height() > bottom) top = bottom - height() - 50;
    if (top <= wa.top()) top = wa.top() + 50;
    const int n = FServices->CvInstance;
    if (n > 0) {
      // A parallel child run: the windows tile the work area, column by
      // column (one row when the area is lower than one window).
      const int rows = std::max(1, wa.height() / (height() + 10));
      // Run numbers start at 1. With a work area 1040 high and windows of 571 by 197 there are 5
      // rows, so run 6 opens the second column at 591, 10 from the corner.
      left = wa.left() + ((n - 1) / rows) * (width() + 10) + 10;
      top = wa.top() + ((n - 1) % rows) * (height() + 10) + 10;
    }
  }
  move(left, top);
  FormResize();
  FMinimized = false;
  UpdateView();
  // The owner is locked while the progress shows. An ancestor is left out, because disabling it
  // would disable this window with it.
  if (auto *owner = qobject_cast<QWidget *>(FHandle.data()))
    if (!owner->isAncestorOf(this)) owner->setEnabled(false);
}

void ProgressWindow::FormClose() {
  SetAppTitle(ATitle);
  if (QGuiApplication::screens().size() <= 1) {
    Left1 = x();
    Top1 = y();
  } else {
    Left2 = x();
    Top2 = y();
  }
  // A parallel child run has a tiled position, which must not replace the one the user chose.
  if (FServices->CvInstance == 0) SaveToIni();
  // However the window came to be hidden, a waiting ShowStatus is released.
  SetCloseWin();
  if (auto *owner = qobject_cast<QWidget *>(FHandle.data())) owner->setEnabled(true);
}

void ProgressWindow::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Spontaneous events come from the window system, for instance on restoring a minimized window,
  // which should stay where it is.
  if (e->spontaneous()) return;
  // Shown by someone else than ShowProgress or ShowStatus: place it first.
  if (!FPlaced) {
    FormShow();
    KeepFormOnScreen(this);
  }
  FPlaced = false;
}

void ProgressWindow::hideEvent(QHideEvent *e) {
  QWidget::hideEvent(e);
  // Minimizing and the flag change of MakeTopMost are no closing.
  if (e->spontaneous() || FFlagChange) return;
  FormClose();
}

void ProgressWindow::closeEvent(QCloseEvent *e) {
  // During a run the window stays: the run is ended by Cancel.
  if (IsActive && !InFinalStatus()) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

void ProgressWindow::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  FormResize();
}

// Places all controls by hand from design positions scaled to the form's resolution. It runs on
// each resize and after changes of text or visibility, and relies on the callers to have adjusted
// the size of laDesc and TotalLabel, since their neighbours start where they end.
void ProgressWindow::FormResize() {
  const int s10 = ScaleToFormDpi(10, this);
  const int W = width();
  const int barRight = W - ScaleToFormDpi(11, this);
  const int barWidth = barRight - s10;
  pnProgress->setGeometry(0, 0, W, ScaleToFormDpi(kPanelHeight, this));

  laDesc->move(s10, s10);
  DestinationLabel->move(laDesc->x() + laDesc->width() + s10, s10);
  const int destRoom = std::max(0, barRight - DestinationLabel->x());
  DestinationLabel->setText(
      MinimizeName(FDestination, QFontMetrics(DestinationLabel->font()), destRoom));
  DestinationLabel->resize(destRoom, laDesc->height());

  const int y30 = ScaleToFormDpi(30, this);
  FileLabel->move(s10, y30);
  // The action follows the subject after its blank (a label here has no
  // extra room behind its text to take back).
  const int ax =
      FileLabel->text().isEmpty()
          ? FileLabel->x()
          : FileLabel->x() + QFontMetrics(FileLabel->font()).horizontalAdvance(FileLabel->text());
  ActionLabel->move(ax, y30);
  SpeedLabel->adjustSize();
  SpeedLabel->move(barRight - SpeedLabel->width(), y30);

  const int y46 = ScaleToFormDpi(46, this);
  FilePercentLabel->adjustSize();
  // Placed before HintLabel, which takes the room up to it.
  FilePercentLabel->move(barRight - ScaleToFormDpi(5, this) - FilePercentLabel->width(), y46);
  HintLabel->setGeometry(s10, y46, std::max(0, FilePercentLabel->x() - s10),
                         FilePercentLabel->height());
  StepBar->setGeometry(s10, ScaleToFormDpi(65, this), barWidth, ScaleToFormDpi(11, this));

  const int y83 = ScaleToFormDpi(83, this);
  TotalLabel->move(s10, y83);
  const int sx = TotalLabel->x() + TotalLabel->width() + s10;
  const QFontMetrics cfm(cbRepeat->font());
  cbRepeat->adjustSize();
  cbRepeat->move(W - cfm.horizontalAdvance(cbRepeat->text()) - 45, y83);
  // The first status line gives way to the repeat box when that is shown, the second one to the
  // percentage.
  const int statusRight = cbRepeat->isHidden() ? barRight : cbRepeat->x() - 5;
  StatusLabel1->setGeometry(sx, y83, std::max(0, statusRight - sx), TotalLabel->height());
  const int y100 = ScaleToFormDpi(100, this);
  TotalPercentLabel->adjustSize();
  TotalPercentLabel->move(barRight - ScaleToFormDpi(5, this) - TotalPercentLabel->width(), y100);
  StatusLabel2->setGeometry(
      sx, y100,
      std::max(0,
               (TotalPercentLabel->text().isEmpty() ? barRight : TotalPercentLabel->x() - 5) - sx),
      TotalLabel->height());
  TotalBar->setGeometry(s10, ScaleToFormDpi(120, this), barWidth, ScaleToFormDpi(11, this));

  int y = pnProgress->height();
  if (!rgAction->isHidden()) {
    const int gw = W - 2 * s10;
    const bool narrow = gw < ActWidth;
    auto *grid = static_cast<QGridLayout *>(rgAction->layout());
    // At the design width gw is 551, not less than ActWidth, and the five buttons share a row. At
    // a width of 500 it is 480: buttons 3 and 4 move to a second row and the box grows from 46 to
    // 69.
    const int cols = narrow ? 3 : 5;
    for (int i = 0; i < 5; ++i) {
      grid->removeWidget(rbActions[i]);
      grid->addWidget(rbActions[i], i / cols, i % cols);
    }
    rgAction->setGeometry(s10, y, gw, narrow ? ActHeight * 3 / 2 : ActHeight);
    y += rgAction->height();
  }
  const int ph = Button->height() * 3 / 2;
  pnButton->setGeometry(0, y, W, ph);
  Button->move((W - Button->width()) / 2, (ph - Button->height()) / 2);
  // The log and pause buttons share the right-hand place: ShowProgress hides the log button, and
  // ShowStatus hides pause before it may show the log.
  ViewLog->move(W - s10 - ViewLog->width(), (ph - ViewLog->height()) / 2);
  PauseBtn->move(W - s10 - PauseBtn->width(), (ph - PauseBtn->height()) / 2);
  MinimizeBtn->move(PauseBtn->x() - ScaleToFormDpi(5, this) - MinimizeBtn->width(), PauseBtn->y());
  VersionLabel->adjustSize();
  UserLabel->adjustSize();
  UserLabel->move(s10, ph - UserLabel->height() - 2);
  VersionLabel->move(s10, UserLabel->y() - VersionLabel->height());

  const int need = NeededHeight();
  // Fixing the height can cause another resizeEvent and with it this method again; the test ends
  // that once the height is right.
  if (minimumHeight() != need || maximumHeight() != need) setFixedHeight(need);
  setMinimumWidth(DefWidth / 2);
}

// --- Settings ----------------------------------------------------------------------

void ProgressWindow::LoadFromIni(const QString &AIniName) {
  // Kept even if reading fails, so that SaveToIni still has its target.
  FIniName = AIniName;
  try {
    const TMemIniFile ini(AIniName);
    const QString s = QString::fromLatin1(kSection);
    Top1 = ini.ReadInteger(s, QStringLiteral("Top"), y());
    Top2 = ini.ReadInteger(s, QStringLiteral("Top2"), y());
    Left1 = ini.ReadInteger(s, QStringLiteral("Left"), x());
    Left2 = ini.ReadInteger(s, QStringLiteral("Left2"), x());
    const int w = ini.ReadInteger(s, QStringLiteral("Width"), width());
    // A stored width below half the current one is ignored: at 571, 285 is taken and 284 is not.
    if (w >= width() / 2) resize(w, height());
  } catch (const Exception &) {
    // An unreadable file: the window keeps its place.
  }
  UsrWidth = width();
}

void ProgressWindow::SaveToIni() {
  // Until LoadFromIni has named a file there is nowhere to write.
  if (FIniName.isEmpty()) return;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    const QString s = QString::fromLatin1(kSection);
    ini.WriteInteger(s, QStringLiteral("Top"), Top1);
    ini.WriteInteger(s, QStringLiteral("Top2"), Top2);
    ini.WriteInteger(s, QStringLiteral("Left"), Left1);
    ini.WriteInteger(s, QStringLiteral("Left2"), Left2);
    ini.WriteInteger(s, QStringLiteral("Width"), width() - WDiff);
    ini.UpdateFile();
  } catch (const Exception &) {
    // The place is a convenience; the settings file keeps its old values.
  }
}

void ProgressWindow::ResetPosition() {
  // Both pairs are reset, so a later change in the number of screens does not bring an old place
  // back.
  Left1 = Left2 = Top1 = Top2 = 50;
  move(50, 50);
}

void ProgressWindow::ResetSize() {
  resize(DefWidth, NeededHeight());
  // Moves along with the width, since FormShow measures WDiff against it.
  UsrWidth = DefWidth;
}

void ProgressWindow::WriteVersion(const QString &AVersion, const QString &AUser) {
  VersionLabel->setText(AVersion);
  UserLabel->setText(AUser);
  FormResize();
}

void ProgressWindow::ScaleComponents(int OldDPI, int NewDPI) {
  // An unknown old resolution gives no ratio to scale by. From 96 to 144 the action row's 46
  // becomes 69; the positions in FormResize are scaled there and need nothing here.
  if (OldDPI <= 0 || OldDPI == NewDPI) return;
  DefWidth = MulDiv(DefWidth, NewDPI, OldDPI);
  ActWidth = MulDiv(ActWidth, NewDPI, OldDPI);
  ActHeight = MulDiv(ActHeight, NewDPI, OldDPI);
  imlGlyphs->ScaleDpi(OldDPI, NewDPI);
}
