#include "CompanionRequests.h"

#include "Translation.h"

namespace {

// The answer comes once the request is taken, not once it is carried out.
constexpr int AnswerMs = 10000;
// An instance holds its lock before it listens: one that has just started
// is given a moment.
constexpr int ConnectMs = 2000;

bool Send(const QString &Name, quint8 Kind, quint32 Parameter, QString *Error) {
  if (InstanceLockHolder(Name) == 0) {
    if (Error) *Error = _("The program is not running");
    return false;
  }
  return SendInstanceRequest(Name, Kind, Parameter, QString(), AnswerMs, ConnectMs, Error);
}

}  // namespace

bool RequestMainProgramEnd(QString *Error) {
  return Send(MainInstanceName, quint8(TInstanceRequest::End), 0, Error);
}

bool RequestWatchdogPass(bool Now, QString *Error) {
  return Send(WatchdogInstanceName, quint8(TWatchdogRequest::Pass), Now ? 1 : 0, Error);
}
