/*
 * Turns the progress calls of a run into lines on one output device. The setters store into a
 * shared set of values, and what is printed comes from comparing these with the texts and the
 * percentage shown last, so a repeated value produces no output. ShowProgress begins a run by
 * resetting both sides and keeping the selected action, from which ShowStatus and Terminate later
 * derive their result.
 */
#include "ConsoleProgress.h"

#include "CvUtils.h"
#include "Translation.h"

#include <QFile>

#include <unistd.h>

TConsoleProgress::TConsoleProgress(QIODevice *Out) : FOut(Out) {
  if (!FOut) {
    auto *f = new QFile;
    f->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    FOwnOut.reset(f);
    FOut = f;
    // Tested for standard error only: a device passed in gets no percentage, whatever lies behind
    // it.
    FTerminal = isatty(STDERR_FILENO) == 1;
  }
}

TConsoleProgress::~TConsoleProgress() = default;

// The percentage is left without a line end, so it is closed first; otherwise Text would be
// appended to it.
void TConsoleProgress::Line(const QString &Text) {
  EndPercent();
  FOut->write(Text.toUtf8() + '\n');
}

void TConsoleProgress::ShowPercent() {
  if (!FTerminal || FQuiet || FValues.UpdateStatus.Total == FShownTotal) return;
  FShownTotal = FValues.UpdateStatus.Total;
  // The number is padded to three places so that each drawing covers the one before: 7 gives "  7
  // %", as wide as "100 %".
  FOut->write(QStringLiteral("\r%1 %").arg(FShownTotal, 3).toUtf8());
  FPercentShown = true;
}

// FShownTotal stays as it is: after a line has interrupted the percentage, it is drawn again only
// when its value changes.
void TConsoleProgress::EndPercent() {
  if (!FPercentShown) return;
  FOut->write("\n");
  FPercentShown = false;
}

void TConsoleProgress::ShowProgress(QObject *, const QString &Task, const QString &Desc,
                                    const QString &Dest, TProgressOptions, qint32 SelectedAction,
                                    bool Quiet, bool Swapped) {
  FTaskDesc = Task;
  FSelAction = SelectedAction;
  FQuiet = Quiet;
  FLockStatus = lsNormal;
  FValues.Reset();
  FValues.SwappedStatus = Swapped;
  FValues.UseFirstStatus = true;
  FShownStatus1.clear();
  FShownStatus2.clear();
  FShownHint.clear();
  // No percentage equals -1, so a new run draws even its first 0.
  FShownTotal = -1;
  FDescription = Desc + QLatin1Char(':');
  if (Quiet) return;
  Line(ProgramTitleText(0) + QStringLiteral(" => ") + Task);
  if (!Dest.isEmpty()) Line(FDescription + QLatin1Char(' ') + Dest);
}

// Does not look at FQuiet: a quiet run still writes its final status.
qint32 TConsoleProgress::ShowStatus(TResultStatus Mode, const QString &Hint,
                                    const QString &AStatus1, const QString &AStatus2, quint32,
                                    qint32) {
  FLockStatus = lsNormal;
  if (Mode != psCancel) FValues.UpdateStatus.Total = 100;
  FValues.UpdateStatus.Status1 = AStatus1;
  // An empty second text keeps the one the run stored last.
  if (!AStatus2.isEmpty()) FValues.UpdateStatus.Status2 = AStatus2;
  EndPercent();
  if (!Hint.isEmpty()) Line(Hint);
  Line(_("Status:") + QLatin1Char(' ') + FValues.UpdateStatus.Status1);
  if (!FValues.UpdateStatus.Status2.isEmpty())
    Line(QStringLiteral("        ") + FValues.UpdateStatus.Status2);
  // Nobody is there to choose an action, to repeat or to open the log: the
  // run ends as it was asked to.
  const qint32 r = StatusResult(Mode, false, FSelAction, false);
  FValues.Reset();
  FValues.UseFirstStatus = true;
  return r;
}

qint32 TConsoleProgress::Terminate() {
  EndPercent();
  FValues.Reset();
  return ActionToStatusResult(FSelAction);
}

// The question and the answer it got are written as one line even in a quiet run, so the output
// shows what was decided.
bool TConsoleProgress::Confirm(const QString &Msg) {
  const bool yes = OnConfirm ? OnConfirm(Msg) : false;
  Line(Msg + QStringLiteral(" - ") + (yes ? _("Yes") : _("No")));
  return yes;
}

void TConsoleProgress::ShowError(const QString &Msg) { Line(QStringLiteral("*** ") + Msg); }

qint32 TConsoleProgress::GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                                     QByteArray &Pwd) {
  // Without a handler the password cannot be asked for: the run goes on
  // as if the user had cancelled the question.
  return OnPassword ? OnPassword(Title, Prompt, Skip, Pwd) : qint32(pwCancel);
}

// The encryption arguments are ignored, and the caller's mode keeps its value.
qint32 TConsoleProgress::GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool,
                                     QByteArray &Pwd, qint32 &) {
  return GetPassword(Title, Prompt, Skip, Pwd);
}

void TConsoleProgress::SetTitel(const QString &Value) {
  if (!FQuiet) Line(Value);
}

void TConsoleProgress::SetDescription(const QString &Value) { FDescription = Value; }

void TConsoleProgress::SetDestination(const QString &Value) {
  if (!FQuiet && !Value.isEmpty()) Line(FDescription + QLatin1Char(' ') + Value);
}

void TConsoleProgress::SetTotalProgress(qint32 Value) {
  FValues.SetTotalProgress(Value);
  ShowPercent();
}

void TConsoleProgress::SetTempTotalProgress(qint32 Value) {
  FValues.SetTempTotalProgress(Value);
  ShowPercent();
}

void TConsoleProgress::UpdateTotalProgress(qint32 Value) {
  FValues.UpdateTotalProgress(Value);
  ShowPercent();
}

void TConsoleProgress::UpdatePrompt(TSourceSelection ASource, const QString &AHint,
                                    const QString &APrompt, qint64 FileSize) {
  FValues.UpdatePrompt(ASource, AHint, APrompt, FileSize);
  if (Verbose) UpdateView();
}

// Only stored: a text replaced before the next UpdateView is never printed.
void TConsoleProgress::WriteStatus(qint32 Index, const QString &AText) {
  FValues.WriteStatus(Index, AText);
}

void TConsoleProgress::UpdateView() {
  if (FQuiet || !Verbose) return;
  const TUpdateStatus &u = FValues.UpdateStatus;
  const QString object = (u.Subject + u.Action).trimmed();
  const QString hint = u.Hint.isEmpty() ? object : object + QStringLiteral(": ") + u.Hint;
  if (!hint.isEmpty() && hint != FShownHint) Line(hint);
  // Remembered even when empty, so a text that vanishes and returns is printed again: A, empty, A
  // gives two lines.
  FShownHint = hint;
  if (u.Status1 != FShownStatus1 && !u.Status1.isEmpty()) Line(u.Status1);
  FShownStatus1 = u.Status1;
  if (u.Status2 != FShownStatus2 && !u.Status2.isEmpty()) Line(u.Status2);
  FShownStatus2 = u.Status2;
  ShowPercent();
}
