/*
 * Keeps the program's shortcut in the startup folder in line with what the slots need: it is
 * written, left alone or removed, and the caller learns which. Active slots call for a start with
 * "-auto"; when only KeepRunning asks for the shortcut, "-stay" is added. A separate check tells
 * whether an active slot's task file asks for VSS.
 */
#include "AutostartLink.h"

#include "AutoTaskList.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "WinShell.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString AutoOption = QStringLiteral("-auto");
const QString StayOption = QStringLiteral("-stay");

// The options of a written command line, "-" or "/" in front, any case.
bool HasOption(const QString &Arguments, const QString &Option) {
  // The name is compared without its prefix, so "/AUTO" and a quoted "-auto" both match "-auto",
  // but "-autox" does not.
  const QString name = Option.mid(1);
  for (QString item : Arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    item.remove(QLatin1Char('"'));
    if ((item.startsWith(QLatin1Char('-')) || item.startsWith(QLatin1Char('/'))) &&
        item.mid(1).compare(name, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

}  // namespace

QString AutostartLinkFile(const TAutostartLink &Link) {
  if (Link.StartupFolder.isEmpty()) return {};
  return ShellLinkFileName(Link.StartupFolder + QLatin1Char('/') +
                           QFileInfo(Link.ProgramFile).completeBaseName() + QStringLiteral(".lnk"));
}

TAutostartChange UpdateAutostartLink(const TAutostartLink &Link) {
  const QString file = AutostartLinkFile(Link);
  if (file.isEmpty()) return TAutostartChange::Unchanged;
  if (!Link.AnyActive && !Link.KeepRunning) {
    // A shortcut that is already absent is the wanted state, not a failed removal.
    if (!QFileInfo::exists(file)) return TAutostartChange::Unchanged;
    return QFile::remove(file) ? TAutostartChange::Removed : TAutostartChange::Failed;
  }
  // Past the check above at least one reason holds, so without active slots it must be
  // KeepRunning.
  const bool stay = !Link.AnyActive;
  QString target, arguments, workDir, description;
  bool runAsAdmin = false;
  // A missing or unreadable shortcut fails the first test and is written anew. The working folder
  // and description are not compared, so a change in them alone leaves the file as it is.
  if (ReadShellLinkEx(file, target, arguments, workDir, description, runAsAdmin) == 0 &&
      target == Link.ProgramFile && runAsAdmin == Link.RunAsAdmin &&
      HasOption(arguments, AutoOption) && HasOption(arguments, StayOption) == stay)
    return TAutostartChange::Unchanged;
  const QString wanted = stay ? AutoOption + QLatin1Char(' ') + StayOption : AutoOption;
  return CreateShellLink(file, Link.ProgramFile, wanted, Link.WorkDir, Link.Description,
                         Link.RunAsAdmin) == 0
             ? TAutostartChange::Written
             : TAutostartChange::Failed;
}

bool ActiveTaskUsesVss(const TAutoTaskList &Slots) {
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    const TAutoTask &slot = Slots[i];
    if (!slot.IsUsed() || !slot.IsActive() || !QFileInfo(slot.TaskPath).isFile()) continue;
    // The try block sits inside the loop so that one unreadable task file does not keep the later
    // slots from being asked.
    try {
      if (ReadIniBool(slot.TaskPath, QStringLiteral("Global"), QStringLiteral("UseVss"), false))
        return true;
    } catch (const Exception &) {
      // An unreadable task file asks for nothing.
    }
  }
  return false;
}
