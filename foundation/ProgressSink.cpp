/*
 * Holds the rules behind a job's progress display and the user's answers to it, free of any
 * window. Reports from the job change TProgressValues, whose text methods then combine the stored
 * values for display. In the other direction PostJobRequest queues an event for the job's owner
 * and raises a counter that the owner can poll cheaply. At the end StatusWaitRule decides how the
 * final status closes, StatusResult encodes the outcome, and StatusResultToAction turns that code
 * into the result of the run.
 */
#include "ProgressSink.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

TBuResult StatusResultToAction(qint32 Code) {
  // The log flag is a bit above all the codes, so masking restores them: 265 (256 + 9) becomes 9
  // and gives brShutdown. srNoAction falls to the default, brOK.
  switch (Code & ~srShowLog) {
    case srCanceled: return brError;
    case srShutdown: return brShutdown;
    case srLogOff: return brLogOff;
    case srStandby: return brStandby;
    case srHibernate: return brHibernate;
    case srRepeat: return brRepeat;
    default: return brOK;
  }
}

qint32 ActionToStatusResult(qint32 Index) {
  switch (Index) {
    case 1: return srShutdown;
    case 2: return srLogOff;
    case 3: return srStandby;
    case 4: return srHibernate;
    default: return srNoAction;
  }
}

// --- Requests ------------------------------------------------------------------

TJobRequestEvent::TJobRequestEvent(TJobRequest ARequest, qint32 AWParam)
    : QEvent(EventType(ARequest)), FRequest(ARequest), FWParam(AWParam) {}

// The types are registered once, at the first call, and their numbers are known only at run time.
// The index relies on the requests having consecutive values: Pause (2) gives 0, StopWaiting (5)
// gives 3. A further request needs a place in this array and in the list of IsJobRequest.
QEvent::Type TJobRequestEvent::EventType(TJobRequest ARequest) {
  static const QEvent::Type types[4] = {
      QEvent::Type(QEvent::registerEventType()), QEvent::Type(QEvent::registerEventType()),
      QEvent::Type(QEvent::registerEventType()), QEvent::Type(QEvent::registerEventType())};
  return types[int(ARequest) - int(TJobRequest::Pause)];
}

bool TJobRequestEvent::IsJobRequest(QEvent::Type AType, TJobRequest *ARequest) {
  for (TJobRequest r :
       {TJobRequest::Pause, TJobRequest::Cancel, TJobRequest::Minimize, TJobRequest::StopWaiting}) {
    if (EventType(r) == AType) {
      if (ARequest) *ARequest = r;
      return true;
    }
  }
  return false;
}

namespace {

std::atomic<quint64> PostedRequests{0};

}  // namespace

void PostJobRequest(QObject *Owner, TJobRequest ARequest, qint32 AWParam) {
  if (!Owner) return;
  // Qt takes ownership of the posted event and deletes it, so it must come from the heap.
  QCoreApplication::postEvent(Owner, new TJobRequestEvent(ARequest, AWParam));
  // Counting comes after posting, and release pairs with the acquire in PostedJobRequests: whoever
  // sees the new count finds the event queued. The other way round, an owner could note the count,
  // find an empty queue and not look again until the next request.
  PostedRequests.fetch_add(1, std::memory_order_release);
}

quint64 PostedJobRequests() { return PostedRequests.load(std::memory_order_acquire); }

// --- TProgressValues -------------------------------------------------------------

void TProgressValues::Reset() {
  UpdateStatus = TUpdateStatus();
  LastTotal = 0;
  // Source and action must be cleared along with their texts: SetSourceType and SetAction return
  // early on an unchanged value and would leave the emptied text empty.
  FSource = ssNoSrc;
  FAction = acNone;
}

QString TProgressValues::SubjectText(TSourceSelection Value) {
  switch (Value) {
    case ssFile: return _("File") + QLatin1Char(' ');
    case ssDir: return _("Directory") + QLatin1Char(' ');
    case ssZip: return _("Zip archive") + QLatin1Char(' ');
    case ssTempZip: return _("Temporary zip archive") + QLatin1Char(' ');
    default: return QString();
  }
}

// acAddVerify has no text here, since SetAction appends to the text already shown.
QString TProgressValues::ActionText(TFileAction Value) {
  switch (Value) {
    case acCopy: return _("is being copied");
    case acCompress: return _("is being compressed");
    case acUnCompress: return _("is being decompressed");
    case acEncrypt: return _("is being encrypted");
    case acDecrypt: return _("is being decrypted");
    case acVerify:
    case acZipVerify: return _("is being verified");
    case acFtpWrite: return _("is being written via FTP");
    case acFtpRead: return _("is being read via FTP");
    case acScan: return _("is being scanned");
    case acZipCopy:
    case acSegmentCopy: return _("is being added to zip archive");
    case acPrepare: return _("is being prepared");
    default: return QString();
  }
}

void TProgressValues::SetSourceType(TSourceSelection Value) {
  if (Value == FSource) return;
  FSource = Value;
  UpdateStatus.Subject = SubjectText(Value);
}

void TProgressValues::SetAction(TFileAction Value) {
  // This return also keeps a repeated acAddVerify from appending again: acCopy, then acAddVerify
  // twice, shows "is being copied and verified".
  if (Value == FAction) return;
  FAction = Value;
  if (Value == acAddVerify)
    UpdateStatus.Action += _(" and verified");
  else
    UpdateStatus.Action = ActionText(Value);
}

void TProgressValues::SetActionHint(const QString &Value) {
  if (Value.isEmpty()) return;
  UpdateStatus.Action = Value;
  // With acNone stored, the next real action replaces the free text even if it is the one set
  // before the hint. Until then FilePercentText stays empty.
  FAction = acNone;
}

void TProgressValues::SetStepProgress(qint32 Value) {
  // std::clamp is undefined when the upper bound lies below the lower; the inner max turns such a
  // range into StepMin alone.
  UpdateStatus.Single = std::clamp(Value, StepMin, std::max(StepMin, StepMax));
}

void TProgressValues::SetTotalProgress(qint32 Value) {
  // 100 % is shown only by the final status.
  if (Value > 98) Value = 99;
  LastTotal = Value;
  UpdateStatus.Total = std::clamp(Value, TotalMin, std::max(TotalMin, TotalMax));
}

void TProgressValues::SetTempTotalProgress(qint32 Value) {
  // LastTotal is left alone, so Value counts from the start of the step: with a base of 40, calls
  // with 5 and then 7 show 45 and 47, not 52.
  qint32 v = LastTotal + Value;
  if (v > 98) v = 99;
  UpdateStatus.Total = std::clamp(v, TotalMin, std::max(TotalMin, TotalMax));
}

void TProgressValues::UpdateTotalProgress(qint32 Value) {
  LastTotal += Value;
  UpdateStatus.Total = LastTotal;
}

void TProgressValues::WriteStatus(qint32 Index, const QString &AText) {
  const qint32 primary = SwappedStatus ? 2 : 1;
  if (Index == primary) {
    UpdateStatus.Status1 = AText;
    UseFirstStatus = false;
  } else if (UseFirstStatus) {
    UpdateStatus.Status1 = AText;
  } else {
    UpdateStatus.Status2 = AText;
  }
}

QString TProgressValues::ElapsedTimeText(qint64 Msecs) {
  // Negative times count as 0. 93785000 ms are 93785 s: 26 hours, 3 minutes and 5 seconds.
  const qint64 s = std::max<qint64>(0, Msecs / 1000);
  return SafeFormat(QStringLiteral("%.2d:%.2d:%.2d"),
                    {qint64(s / 3600), qint64((s / 60) % 60), qint64(s % 60)});
}

void TProgressValues::SetElapsedTime(qint64 Msecs) {
  UpdateStatus.ElapsedTime = ElapsedTimeText(Msecs);
}

void TProgressValues::UpdatePrompt(TSourceSelection ASource, const QString &AHint,
                                   const QString &APrompt, qint64 FileSize) {
  SetSourceType(ASource);
  SetActionHint(AHint);
  UpdateStatus.FSize = FileSize;
  UpdateStatus.Hint = APrompt;
}

QString TProgressValues::SpeedText() const {
  const TUpdateStatus &u = UpdateStatus;
  if (u.ElapsedTime.isEmpty()) return u.Speed;
  if (u.Speed.isEmpty()) return u.ElapsedTime;
  return u.Speed + QStringLiteral(" - ") + u.ElapsedTime;
}

QString TProgressValues::FilePercentText() const {
  const TUpdateStatus &u = UpdateStatus;
  if (u.FSize <= 0 || FAction == acNone) return QString();
  const QString pct = QString::number(u.Single) + QLatin1Char('%') + _(" of ");
  // For a zip check FSize is a number of files, not bytes, so it must not reach FormatSize.
  if (FAction == acZipVerify)
    return pct + FormatCount(_("No files"), _("1 file"), _("%u files"),
                             int(quint32(u.FSize & 0xFFFFFFFF)), true);
  return pct + FormatSize(u.FSize);
}

QString TProgressValues::TotalPercentText() const {
  const TUpdateStatus &u = UpdateStatus;
  if (u.TotAmount.isEmpty()) return QString();
  return QString::number(u.Total) + QLatin1Char('%') + _(" of ") + u.TotAmount;
}

TStatusWait StatusWaitRule(TResultStatus Mode, qint32 Wait, qint32 *Seconds) {
  if (Seconds) *Seconds = 0;
  // -1 returns at once in every mode. Another negative such as -2 does so for psOK and psWarning,
  // but keeps psError and psCancel open for the user.
  if (Wait < 0) return Mode == psOK || Mode == psWarning || Wait == -1 ? swNone : swUser;
  if (Wait == 0) return swUser;
  // With Wait 0x100A, psError stays until the user closes it, while psOK counts down 10 seconds
  // (0x100A & 0xFFF). The mask limits a countdown to 4095 seconds.
  if ((Mode == psCancel || Mode == psError) && (Wait & 0x1000)) return swUser;
  if (Seconds) *Seconds = Wait & 0xFFF;
  return swCountdown;
}

qint32 StatusResult(TResultStatus Mode, bool Repeat, qint32 ActionIndex, bool ShowLog) {
  // Repeat wins over a cancel, and a cancel over the subsequent action. psError does not suppress
  // the action.
  qint32 r = Repeat ? srRepeat : Mode == psCancel ? srCanceled : ActionToStatusResult(ActionIndex);
  if (ShowLog) r += srShowLog;
  return r;
}

// The only virtual of the class that is not pure; defining it out of line gives common compilers
// one place for the class's vtable.
TProgressSink::~TProgressSink() = default;
