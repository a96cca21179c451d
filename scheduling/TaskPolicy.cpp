/*
 * Refuses task definitions that would start a foreign program or run under another account. Both
 * checks stop at the first violation, return its code, fill detail when the caller passed a
 * pointer, and give 0 when nothing is refused. They only read the task, so neither depends on the
 * other having run.
 */
#include "TaskPolicy.h"

#include "CvUtils.h"
#include "SchedulerStore.h"
#include "Translation.h"
#include "Users.h"
#include "ExtSysUtils.h"
#include "WinTask.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool hasBreaks(const QString &text) {
  return text.contains(QChar(0)) || text.contains(QLatin1Char('\n')) ||
         text.contains(QLatin1Char('\r'));
}
}  // namespace

uint32_t CheckTaskActions(const TWinTask &task, const QString &programDir, QString *detail) {
  if (task.ActionCount() == 0) {
    if (detail) *detail = _("The task has no action");
    return SchedResult::MissingNode;
  }
  // canonicalPath gives an empty string for a folder that does not exist. The isEmpty test below
  // then refuses the action; without it, two missing folders would compare as equal.
  const QString allowedDir = QDir(programDir).canonicalPath();
  for (int i = 0; i < task.ActionCount(); ++i) {
    const TWinTaskAction &action = *task.Actions(i);
    if (action.ActionType() != taExec) {
      if (detail) *detail = _("Scheduled tasks can only start programs");
      return SchedResult::NotSupported;
    }
    const QString path = action.ExecPath();
    const QFileInfo program(path);
    if (!program.isAbsolute() || !SuiteProgramNames().contains(program.fileName()) ||
        allowedDir.isEmpty() || QDir(program.absolutePath()).canonicalPath() != allowedDir) {
      if (detail) *detail = SafeFormat(_("\"%s\" is not a program of Corvane"), {path});
      return SchedResult::AccessDenied;
    }
    if (hasBreaks(action.Arguments()) || hasBreaks(action.WorkingDirectory()) || hasBreaks(path)) {
      if (detail) *detail = _("Arguments and start folder must not hold line breaks");
      return SchedResult::InvalidParameter;
    }
  }
  return 0;
}

bool IsCurrentAccount(const QString &account) {
  // Without a backslash lastIndexOf gives -1, so mid(0) keeps the whole name; for HOST\ann it
  // gives 4 and mid(5) leaves ann.
  const QString name = account.mid(account.lastIndexOf(QLatin1Char('\\')) + 1);
  return name.compare(CurrentUserName(), Qt::CaseInsensitive) == 0 ||
         name == QString::number(CurrentUserId());
}

uint32_t CheckTaskAccount(const TWinTask &task, const QString &userName, bool processIsRoot,
                          QString *detail) {
  const TLogonType logon = task.LogonType();
  if (logon == ltGroup || logon == ltService || !task.GroupId().isEmpty()) {
    if (detail) *detail = _("Scheduled tasks run under the user's own account only");
    return SchedResult::UnsupportedAccount;
  }
  // Empty names are skipped, so a task that names no account passes as the user's own.
  for (const QString &account : {userName, task.UserId()})
    if (!account.isEmpty() && !IsCurrentAccount(account)) {
      if (detail) *detail = _("Scheduled tasks run under the user's own account only");
      return SchedResult::LogonFailure;
    }
  if (task.HighestRunLevel() && !processIsRoot) {
    if (detail)
      *detail =
          _("Scheduled tasks run with the user's own rights; higher privileges need sudo or "
            "pkexec");
    return SchedResult::PrivilegeNotHeld;
  }
  return 0;
}
