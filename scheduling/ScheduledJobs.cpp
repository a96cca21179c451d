/*
 * Converts a scheduled job between its settings and the command line of the program that the task
 * starts. BuildJobArguments puts the task entries in front of the options from BuildJobOptions,
 * and ParseJobArguments takes such a line apart again, passing options it does not know through
 * UserParameters. Both directions must agree on the option words, so a change to one needs the
 * same change in the other. The remaining functions propose names, recognise and relocate the
 * suite's programs, check imported tasks and handle the comma-separated task list, whose entries
 * are quoted so that CutNextQuotedToken can split them again.
 */
#include "ScheduledJobs.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "SchedulerStore.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinTask.h"

#include <limits>

namespace {

// What belongs to one action; the rows are found by the numeric value of TCvAction, so a new
// action needs its row at the same position.
struct TActionRow {
  const char *Extension;
  const char *Word;
  const char *Prefix;
  const char *Program;
};

// In the order of TCvAction.
const TActionRow kActions[] = {
    {".buj", "Backup", "Backup-", "Corvane"},
    {".rsj", "Restore", "Restore-", "Corvane"},
    {".cuj", "Cleanup", "Cleanup-", "Corvane"},
    {"", "Schedule", "Schedule-", "CvPlaner"},
    {".vfj", "Verify", "Verify-", "Corvane"},
    {"", "Starter", "Starter-", "CvStarter"},
    {".buj", "CvMail-Backup", "CvMail Backup-", "CvMailBackup"},
};

const TActionRow &Row(TCvAction action) {
  // A value beyond the last action falls back to the Backup row instead of reading past the table.
  // The bound names paCvMailBackup, so it has to move when an action is added after it.
  return kActions[action <= paCvMailBackup ? action : paBackup];
}

// The last component of a path written with "/" or "\".
QString FileNameOf(const QString &path) {
  const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

// One item of a job's arguments (ParseJobArgument).
void ParseJobArgument(const QString &item, const QString &folder, TJobSettings &job,
                      QStringList &tasks, QString &user) {
  if (item.isEmpty()) return;
  QString name;
  // Whatever is not an option is a task. It is stored relative to the folder and quoted for the
  // comma-separated list, while BuildJobArguments makes it absolute again.
  if (!IsCommandLineOption(item, &name)) {
    tasks << TaskListEntry(MakeRelativePath(folder, item));
    return;
  }
  QString value;
  const auto withValue = [&](const char *keyword) {
    // Value is filled afresh for every keyword, because ReadOptionValue works on it in place and
    // leaves the option's value there for the comparisons that follow.
    value = name;
    return ReadOptionValue(value, QLatin1String(keyword));
  };
  const auto is = [&](const char *keyword) { return MatchesOption(value, QLatin1String(keyword)); };
  const auto bare = [&](const char *keyword) {
    return MatchesOption(name, QLatin1String(keyword));
  };
  // A value that matches no word leaves EndAction as it was. "poweroff" is accepted as well, but
  // BuildJobOptions writes "shutdown" for both.
  if (withValue("end")) {
    if (is("logoff"))
      job.EndAction = jeLogoff;
    else if (is("restart"))
      job.EndAction = jeRestart;
    else if (is("poweroff") || is("shutdown"))
      job.EndAction = jeShutdown;
  } else if (withValue("suspend")) {
    if (is("standby"))
      job.EndAction = jeStandby;
    else if (is("hibernate"))
      job.EndAction = jeHibernate;
  } else if (withValue("erractions")) {
    job.ErrActions = LeadingOptionNumber(value, 0);
  } else if (withValue("speed")) {
    if (is("fast"))
      job.Priority = jprHigh;
    else if (is("slow"))
      job.Priority = jprLow;
  } else if (withValue("ini")) {
    job.IniFile = value;
  } else if (withValue("wait")) {
    job.CloseAfter = LeadingOptionNumber(value, 5);
  } else if (withValue("logmode")) {
    const int mode = LeadingOptionNumber(value, 0);
    // Modes outside 0 to 3 become -1, for example 7; a value without leading digits counts as 0.
    job.LogMode = mode >= 0 && mode <= 3 ? mode : -1;
  } else if (withValue("prompt")) {
    if (is("wait"))
      job.Prompt = jpWaitForPrompt;
    else if (is("delay"))
      job.Prompt = jpCloseAutomatically;
    else if (is("error"))
      job.Prompt = jpWaitOnErrors;
    else if (is("quiet"))
      job.Prompt = jpNotVisible;
    else if (is("silent"))
      job.Prompt = jpNotVisibleExceptErrors;
  } else if (bare("quiet")) {
    // The short form of the prompt value "quiet".
    job.Prompt = jpNotVisible;
  } else if (bare("hide")) {
    job.NoSplash = true;
  } else if (bare("parallel")) {
    job.Parallel = true;
  } else if (bare("force")) {
    // The last action option on the line wins. Alternating schedules, the starter and the mail
    // backup are written without one, so for them Action keeps what the caller had set.
    job.Action = paBackup;
  } else if (bare("clean")) {
    job.Action = paCleanup;
  } else if (bare("restore")) {
    job.Action = paRestore;
  } else if (bare("verify")) {
    job.Action = paVerify;
  } else if (bare("mode")) {
    job.Action = paSchedule;
  } else if (bare("sched") || withValue("startapp")) {
    // Written by the wizard itself with the kind's options.
  } else {
    // Kept for the main program; an option holding a blank stays one item.
    user += QLatin1Char(' ') + QuoteIfContains(QLatin1Char('-') + name, {u' '});
  }
}

}  // namespace

QString ActionExtension(TCvAction action) { return QLatin1String(Row(action).Extension); }
QString ActionWord(TCvAction action) { return QLatin1String(Row(action).Word); }
QString ActionNamePrefix(TCvAction action) { return QLatin1String(Row(action).Prefix); }
QString ActionProgram(TCvAction action) { return QLatin1String(Row(action).Program); }

int LeadingOptionNumber(const QString &value, int defaultValue) {
  qsizetype digits = 0;
  while (digits < value.size() && value[digits].isDigit()) ++digits;
  // Digits are read up to the first other character: "12abc" gives 12, while "abc" and "-3" give
  // the default.
  if (digits == 0) return defaultValue;
  bool ok = false;
  // 18 digits always fit into 64 bits, so the conversion cannot overflow. Results too large for an
  // int are capped: 3000000000 becomes 2147483647.
  const qlonglong n = value.left(qMin<qsizetype>(digits, 18)).toLongLong(&ok);
  if (!ok || n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return int(n);
}

bool ActionHasSettingsPage(TCvAction action) {
  return action != paStarter && action != paCvMailBackup;
}

QString ActionText(TCvAction action) {
  switch (action) {
    case paBackup: return _("Backup");
    case paRestore: return _("Restore");
    case paCleanup: return _("Cleanup");
    case paSchedule: return _("Alternating schedule");
    case paVerify: return _("Verify");
    case paStarter: return _("Start backups");
    case paCvMailBackup: return _("Thunderbird mail backup");
  }
  return QString();
}

QString BuildJobOptions(const TJobSettings &job, bool withIni) {
  QString s;
  switch (job.Action) {
    case paBackup: s = QStringLiteral(" -force -startapp:scheduler"); break;
    case paRestore: s = QStringLiteral(" -restore"); break;
    case paCleanup: s = QStringLiteral(" -clean"); break;
    case paVerify: s = QStringLiteral(" -verify"); break;
    case paSchedule: s = QStringLiteral(" "); break;
    case paStarter:
    case paCvMailBackup: break;
  }
  if (job.NoSplash) s += CmdOption(QStringLiteral("hide"));
  if (job.Parallel) s += CmdOption(QStringLiteral("parallel"));
  // Indexed by the prompt setting, so the order must follow that enumeration; the words are those
  // that ParseJobArgument compares with.
  static const char *const prompts[] = {"wait", "delay", "quiet", "error", "silent"};
  if (job.Prompt <= jpNotVisibleExceptErrors)
    s += CmdOptionStr(QStringLiteral("prompt"), QLatin1String(prompts[job.Prompt]));
  // The seconds are written for these two prompts alone; with another prompt CloseAfter is not
  // kept in the command line.
  if (job.Prompt == jpCloseAutomatically || job.Prompt == jpWaitOnErrors)
    s += CmdOptionInt(QStringLiteral("wait"), job.CloseAfter);
  // Zero here, normal priority below and no end action are expressed by leaving the option out.
  if (job.ErrActions > 0) s += CmdOptionInt(QStringLiteral("erractions"), job.ErrActions);
  if (job.Priority == jprLow) s += CmdOptionStr(QStringLiteral("speed"), QStringLiteral("slow"));
  if (job.Priority == jprHigh) s += CmdOptionStr(QStringLiteral("speed"), QStringLiteral("fast"));
  if (withIni && !job.IniFile.isEmpty()) s += CmdOptionStr(QStringLiteral("ini"), job.IniFile);
  if (job.LogMode >= lmShort && job.LogMode <= lmVerbose)
    s += CmdOptionInt(QStringLiteral("logmode"), job.LogMode);
  switch (job.EndAction) {
    case jeStandby: s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case jeHibernate:
      s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("hibernate"));
      break;
    case jeLogoff: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case jeShutdown: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case jeRestart: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("restart")); break;
    case jeNone: break;
  }
  return s;
}

QString BuildJobArguments(const TJobSettings &job, const QString &folder) {
  QString args;
  const QStringList entries = TaskListEntries(job.Tasks);
  // An alternating schedule is given by a name, not a path, so its first entry goes in unchanged;
  // an empty list gives an empty string. No blank is added, as the options for this action begin
  // with one.
  if (job.Action == paSchedule) {
    args = TaskListEntry(entries.value(0));
  } else {
    // The started program gets full paths. With the folder /t, the list a.buj,"my b.buj" is meant
    // to become /t/a.buj "/t/my b.buj", each entry followed by a blank.
    for (const QString &entry : entries)
      args += TaskListEntry(MakeAbsolutePath(folder, entry)) + QLatin1Char(' ');
  }
  args += BuildJobOptions(job, true);
  // Appended as it stands, so items that hold a blank must already carry their quotes, as
  // ParseJobArgument leaves them.
  if (!job.UserParameters.isEmpty()) args += QLatin1Char(' ') + job.UserParameters;
  return args;
}

// Options change just the fields they name, and defaults are not written out, so the caller passes
// a job that already holds the defaults. Tasks and UserParameters are replaced in any case.
void ParseJobArguments(const QString &arguments, const QString &folder, TJobSettings &job) {
  QString rest = arguments;
  QStringList tasks;
  QString user;
  while (!rest.isEmpty())
    ParseJobArgument(CutNextQuotedToken(rest, u' ', u'"'), folder, job, tasks, user);
  job.Tasks = tasks.join(QLatin1Char(','));
  job.UserParameters = user.trimmed();
}

QString ProvisionalJobArguments(TCvAction action, const QString &folder, const QString &task,
                                const QString &options) {
  QString args;
  switch (action) {
    // These two have no task part; the options are the whole line.
    case paStarter:
    case paCvMailBackup: return options;
    case paSchedule: args = TaskListEntry(task); break;
    case paBackup: {
      QStringList parts;
      // Unlike BuildJobArguments, this keeps the entries relative to the folder.
      for (const QString &entry : TaskListEntries(task))
        parts << TaskListEntry(MakeRelativePath(folder, entry));
      args = parts.join(QLatin1Char(' '));
      break;
    }
    // These actions take one file, not a list. Its quotes are removed before the path is handled
    // and put back only if a blank or comma calls for them.
    case paRestore:
    case paCleanup:
    case paVerify: args = TaskListEntry(MakeRelativePath(folder, Unquoted(task))); break;
  }
  return args + QLatin1Char(' ') + options;
}

QString ProposedTaskName(TCvAction action, const QString &task) {
  QString name;
  switch (action) {
    // The first entry of a list names the job: "/t/my docs.buj",b.buj proposes "Backup-my docs".
    case paBackup: name = RemoveFileExtension(FileNameOf(TaskListEntries(task).value(0))); break;
    case paRestore:
    case paCleanup:
    case paVerify: name = RemoveFileExtension(FileNameOf(Unquoted(task))); break;
    case paSchedule:
    case paStarter:
    case paCvMailBackup: name = task; break;
  }
  return ActionNamePrefix(action) + name;
}

QString JobUserData(TCvAction action, const QString &task) {
  // For these kinds the task text is added to tell jobs apart, as in "Schedule-Daily"; the
  // file-based ones return the bare word, such as "Restore".
  if (action == paSchedule || action == paStarter || action == paCvMailBackup)
    return ActionWord(action) + QLatin1Char('-') + task;
  return ActionWord(action);
}

QString Unquoted(const QString &text) {
  // The length check keeps a single quote character from being taken as both opening and closing
  // quote.
  if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
    return text.mid(1, text.size() - 2);
  return text;
}

QString QuotedProgramPath(const QString &path) { return QuoteIfContains(path, {u' '}); }

QString RelocatedProgramPath(const QString &execPath, const QString &programPath) {
  const QString old = Unquoted(execPath);
  const QString folder = GetParentDir(programPath);
  const qsizetype cut = qMax(old.lastIndexOf(u'/'), old.lastIndexOf(u'\\'));
  // A separator at position 0 means the root folder, which left(0) would turn into an empty
  // string; a bare file name has no folder.
  const QString oldFolder = cut < 0 ? QString() : (cut == 0 ? QStringLiteral("/") : old.left(cut));
  // A program that already lies in the target folder keeps its path, apart from the quoting.
  if (SameDirName(oldFolder, folder)) return QuotedProgramPath(old);
  const QString program = SuiteProgramOfPath(old);
  // A suite program takes the spelling of the suite's own list, which drops ".exe"; another
  // program keeps its file name and only changes folder.
  return QuotedProgramPath(JoinPath(folder, program.isEmpty() ? FileNameOf(old) : program));
}

QString SuiteProgramOfPath(const QString &path) {
  QString name = FileNameOf(Unquoted(path));
  // Names ending in ".exe" are compared without regard to case, others exactly. So CORVANE.EXE
  // matches an entry Corvane, but plain CORVANE does not.
  const bool windows = name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
  if (windows) name.chop(4);
  for (const QString &program : SuiteProgramNames())
    if (name.compare(program, windows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
      return program;
  return QString();
}

QString RefusedImportAction(const TWinTask &task) {
  // An empty result means the import is accepted, so a task without actions needs its own message
  // here. In the loop the first action that does not fit decides, numbered from 1 in the message.
  if (task.ActionCount() == 0) return _("The task starts no program.");
  for (int i = 0; i < task.ActionCount(); ++i) {
    const TWinTaskAction *action = task.Actions(i);
    if (action->ActionType() != taExec)
      return SafeFormat(_("Action %d is no program start (%s)."),
                        {i + 1, action->ActionTypeAsString()});
    if (SuiteProgramOfPath(action->ExecPath()).isEmpty())
      return SafeFormat(_("Action %d starts a program that is not part of Corvane: %s"),
                        {i + 1, action->ExecPath()});
  }
  return QString();
}

QString TaskCommandLines(const TWinTask &task) {
  QStringList lines;
  for (int i = 0; i < task.ActionCount(); ++i) {
    const TWinTaskAction *action = task.Actions(i);
    // Other kinds of action are left out, so a line's position can differ from the action's
    // number.
    if (action->ActionType() == taExec)
      lines << QuotedProgramPath(action->ExecPath()) + QLatin1Char(' ') + action->Arguments();
  }
  return lines.join(QStringLiteral("\r\n"));
}

QStringList TaskListEntries(const QString &tasks) {
  QStringList entries;
  QString rest = tasks;
  while (!rest.isEmpty()) {
    const QString entry = CutNextQuotedToken(rest, u',', u'"').trimmed();
    // Blank entries are dropped, so stray commas do not produce tasks without a name.
    if (!entry.isEmpty()) entries << entry;
  }
  return entries;
}

// Quoting for blanks as well as commas lets the same entry stand in the comma-separated list and
// in the blank-separated arguments.
QString TaskListEntry(const QString &entry) { return QuoteIfContains(entry, {u' ', u','}); }

QString MakeTaskList(const QStringList &entries, const QString &folder) {
  QStringList parts;
  for (const QString &entry : entries)
    if (!entry.isEmpty()) parts << TaskListEntry(MakeRelativePath(folder, entry));
  return parts.join(QLatin1Char(','));
}

QString CompletedTaskFile(TCvAction action, const QString &folder, const QString &entry) {
  return CompleteFileName(folder, entry, ActionExtension(action));
}

bool IsUnsafeArgumentText(const QString &text) {
  for (QChar c : text)
    if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

// Returns the first offending text so that a message can show it; empty means none was found.
// Quotes that merely enclose a list entry are gone by the time it is checked.
QString UnsafeJobText(const TJobSettings &job) {
  // The arguments are built from the entries as the list yields them.
  for (const QString &entry : TaskListEntries(job.Tasks))
    if (IsUnsafeArgumentText(entry)) return entry;
  if (IsUnsafeArgumentText(job.IniFile)) return job.IniFile;
  return QString();
}
