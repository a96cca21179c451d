/*
 * Translates between a starter command line and TStarterRunOptions. ParseStarterOptions splits the
 * line into items, ticks known groups and sets a field for each option it recognises;
 * StarterCommandLine writes the groups and lets BuildStarterOptions append the rest. Options at
 * their default are mostly not written and parsing leaves their fields alone, so a line reads back
 * faithfully only into a fresh TStarterRunOptions.
 */
#include "StarterRunOptions.h"

#include "CvUtils.h"
#include "ScheduledJobs.h"
#include "StringUtils.h"

void ParseStarterOptions(const QString &cmdLine, const QStringList &groupList, bool lockShown,
                         TStarterRunOptions &options) {
  // One flag for each entry of groupList. Groups already in options stay selected if the list
  // holds them in the same spelling, and those on the command line are added.
  QList<bool> selected(groupList.size(), false);
  for (const QString &group : options.Groups) {
    const qsizetype at = groupList.indexOf(group, 0);
    if (at >= 0) selected[at] = true;
  }
  QString rest = cmdLine;
  while (!rest.isEmpty()) {
    const QString item = CutNextQuotedToken(rest, u' ', u'"');
    if (item.isEmpty()) continue;
    QString name;
    if (!IsCommandLineOption(item, &name)) {
      for (qsizetype i = 0; i < groupList.size(); ++i)
        if (groupList[i].compare(item, Qt::CaseInsensitive) == 0) selected[i] = true;
      continue;
    }
    QString value;
    // ReadOptionValue works on value in place, so each attempt starts again from the full name.
    // After a match, value holds what the "is" tests below compare.
    const auto withValue = [&](const char *keyword) {
      value = name;
      return ReadOptionValue(value, QLatin1String(keyword));
    };
    const auto is = [&](const char *keyword) {
      return MatchesOption(value, QLatin1String(keyword));
    };
    // Names may be shortened, so the order of these tests decides: "-e:" fits both "end" and
    // "erractions", and "end" takes it. When several actions are given, the last one recognised
    // wins.
    if (MatchesOption(name, QStringLiteral("prompt"))) {
      options.Action = saPrompt;
    } else if (withValue("suspend")) {
      if (is("standby"))
        options.Action = saStandby;
      else if (is("hibernate"))
        options.Action = saHibernate;
    } else if (withValue("end")) {
      if (is("logoff"))
        options.Action = saLogoff;
      else if (is("restart"))
        options.Action = saRestart;
      else if (is("poweroff") || is("shutdown"))
        options.Action = saShutdown;
    } else if (withValue("erractions")) {
      options.ActErr = LeadingOptionNumber(value, 0);
    } else if (MatchesOption(name, QStringLiteral("term"))) {
      options.Terminate = true;
    } else if (MatchesOption(name, QStringLiteral("lockscreen"))) {
      if (lockShown) options.LockScreen = true;
    } else if (withValue("ini")) {
      options.IniPath = value;
    } else if (withValue("logmode")) {
      options.WriteLog = LeadingOptionNumber(value, 1) != 0;
    }
  }
  // Rebuilding from the flags gives list order without duplicates: with the list A, B, C and the
  // items "c a", the result is A, C.
  options.Groups.clear();
  for (qsizetype i = 0; i < groupList.size(); ++i)
    if (selected[i]) options.Groups << groupList[i];
}

QString BuildStarterOptions(const TStarterRunOptions &options) {
  QString s = QStringLiteral("-force");
  if (!options.IniPath.isEmpty()) s += CmdOptionStr(QStringLiteral("ini"), options.IniPath);
  if (options.WriteLog) s += CmdOptionInt(QStringLiteral("logmode"), 1);
  if (options.LockScreen) s += CmdOption(QStringLiteral("lockscreen"));
  switch (options.Action) {
    case saPrompt: s += CmdOption(QStringLiteral("prompt")); break;
    case saStandby: s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case saHibernate:
      s += CmdOptionStr(QStringLiteral("suspend"), QStringLiteral("hibernate"));
      break;
    case saLogoff: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case saShutdown: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case saRestart: s += CmdOptionStr(QStringLiteral("end"), QStringLiteral("restart")); break;
    case saNone: break;
  }
  // Relies on saLogoff, saShutdown and saRestart being the last values of the enum. With saStandby
  // or saHibernate, Terminate is not written.
  if (options.Terminate && options.Action >= saLogoff) s += CmdOption(QStringLiteral("term"));
  if (options.ActErr > 0) s += CmdOptionInt(QStringLiteral("erractions"), options.ActErr);
  return s;
}

// Quoting keeps a group such as "Weekly full" one item when the line is parsed again. Without
// groups the line starts directly with "-force".
QString StarterCommandLine(const TStarterRunOptions &options) {
  QString s;
  for (const QString &group : options.Groups)
    s += QuoteIfContains(group, {u' '}) + QLatin1Char(' ');
  return s + BuildStarterOptions(options);
}
