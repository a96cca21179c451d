/*
 * Reads a restore, verify or clean-up task file and turns its settings into the texts of a
 * TToolTaskSummary. ReadToolTaskSummary fills in what holds without a file, then opens an existing
 * one and hands it to ReadCleanup or ReadRestoreOrVerify. These read the section named by
 * ToolTaskSection and put Info together from the small text functions, with CrLf between its
 * lines. Keys that are missing get the default given at the read.
 */
#include "ToolTaskSummary.h"

#include "BackupConsts.h"
#include "CleanupTask.h"
#include "CvUtils.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "FtpSettings.h"
#include "IniFileUtils.h"
#include "RestoreTask.h"
#include "Translation.h"
#include "VerifyTask.h"

#include <QFileInfo>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The unit words of a count: 0 days, 1 weeks, 2 months, 3 years.
QString CountText(int Unit, int Count) {
  switch (Unit) {
    case 0: return FormatCountWithUnit(_("day"), _("days"), Count);
    case 1: return FormatCountWithUnit(_("week"), _("weeks"), Count);
    case 2: return FormatCountWithUnit(_("month"), _("months"), Count);
    default: return FormatCountWithUnit(_("year"), _("years"), Count);
  }
}

QString DateText(const QDate &Date) {
  return FormatDateTimeText(DateDisplayFormat, Date.startOfDay(), ProgramFormatSettings);
}

// "All files " and the age of the files of a restore or verify task.
QString AgeLine(TToolKind Kind, int Mode, int Count, const QDate &Date) {
  QString age;
  // Modes of the same direction lie two apart, so their distance is halved to get the unit for
  // CountText. For example, raOlderMonths is raOlderDays + 4, and 4 / 2 = 2 gives months. The
  // newer modes count from raNewerDays in the same way.
  switch (TRestoreAge(Mode)) {
    case raBefore: age = SafeFormat(_("older than %s"), {DateText(Date)}); break;
    case raSince: age = SafeFormat(_("since %s"), {DateText(Date)}); break;
    // The units alternate older and newer, days to years.
    case raOlderDays:
    case raOlderWeeks:
    case raOlderMonths:
    case raOlderYears:
      age = SafeFormat(_("older than %s"), {CountText((Mode - raOlderDays) / 2, Count)});
      break;
    case raNewerDays:
    case raNewerWeeks:
    case raNewerMonths:
    case raNewerYears:
      age = SafeFormat(_("not older than %s"), {CountText((Mode - raNewerDays) / 2, Count)});
      break;
    case raOnDate:
      // Only a restore task has a text for this mode. For a verify task age stays empty, and the
      // line is "All files" with the blank behind it.
      if (Kind == TToolKind::Restore) age = SafeFormat(_("from %s"), {DateText(Date)});
      break;
    default: break;
  }
  return _("All files") + QLatin1Char(' ') + age;
}

// The age line of a clean-up task; empty without an age rule.
QString CleanupAgeLine(int Mode, int Count, const QDate &Date) {
  // Here the older modes follow each other directly, so the distance is the unit itself, without
  // the halving of AgeLine: caOlderMonths - caOlderDays = 2 gives months.
  switch (TCleanupAge(Mode)) {
    case caOlderDays:
    case caOlderWeeks:
    case caOlderMonths:
    case caOlderYears:
      return SafeFormat(_("older than %s"), {CountText(Mode - caOlderDays, Count)});
    case caBefore: return SafeFormat(_("older than %s"), {DateText(Date)});
    case caSince: return SafeFormat(_("since %s"), {DateText(Date)});
    default: return {};
  }
}

// "matching to "..."" or "not matching to "..."", with " (RE)" for a
// regular expression.
QString FilterText(int FilterMode, const QString &Filter, bool Regular) {
  // The callers ask for this text only with a mode above fmOff, so every mode other than fmInclude
  // can read as an exclusion.
  QString text = FilterMode == fmInclude ? _("matching to ") : _("not matching to ");
  text += QLatin1Char('"') + Filter + QLatin1Char('"');
  if (Regular) text += QStringLiteral(" (RE)");
  return text;
}

QString OverwriteText(int Overwrite) {
  // A number that is no known rule reads as "overwrite all files", so a task file with an odd
  // value still gets a text.
  switch (TOverwriteRule(Overwrite)) {
    case owOlder: return _("overwrite older files");
    case owNone: return _("overwrite no files");
    default: return _("overwrite all files");
  }
}

QString CleanupSubject(int Subject, int FilterMode) {
  if (FilterMode == fmOff) {
    switch (Subject) {
      case 1: return _("All root directories");
      case 2: return _("Security backups");
      default: return _("All files");
    }
  }
  // These texts end in a blank because the caller appends FilterText directly, as in: Only files
  // matching to "*.tmp". The texts without a filter stand alone on their line and have none.
  switch (Subject) {
    case 1: return _("Only root directories ");
    case 2: return _("Only security backups ");
    default: return _("Only files ");
  }
}

void ReadRestoreOrVerify(TToolKind Kind, const TMemIniFile &Ini, const QDate &Today,
                         TToolTaskSummary &S) {
  const QString section = ToolTaskSection(Kind);
  const auto integer = [&](const char *Key, int Default) {
    return Ini.ReadInteger(section, QLatin1String(Key), Default);
  };
  // With FtpBackup set, the source is the FTP address built from the file's settings, and the
  // Source key is not read.
  S.From = Ini.ReadBool(section, QStringLiteral("FtpBackup"), false)
               ? GetFtpUrlFromIni(Ini)
               : Ini.ReadString(section, QStringLiteral("Source"), QString());
  S.To = Ini.ReadBool(section, QStringLiteral("Origin"), false)
             ? _("Orginal source")
             : Ini.ReadString(section, QStringLiteral("DestDir"), QString());
  const bool restore = Kind == TToolKind::Restore;
  // Has to come after S.From is set, because the text depends on whether that source is a zip
  // file. The two kinds keep their mode under different keys.
  S.Layout = ToolLayoutText(Kind, integer(restore ? "RestoreMode" : "VerifyMode", 0), S.From);

  // Without a Date key the date is twelve months before Today. It is read for every mode, though
  // only the modes that compare with a date show it. Today comes from the caller, so the text does
  // not depend on the clock.
  const QDate date = Ini.ReadDate(section, QStringLiteral("Date"), Today.addMonths(-12));
  QString info = AgeLine(Kind, integer("Mode", 2), integer("TimeCount", 0), date) + CrLf;
  const int filterMode = integer("FilterMode", 0);
  if (filterMode > fmOff)
    info += FilterText(filterMode,
                       Ini.ReadString(section, QStringLiteral("Filter"), QStringLiteral("*")),
                       Ini.ReadBool(section, QStringLiteral("Regular"), false));
  if (restore) {
    // The age line has already ended with a line break. Another one is needed only when a filter
    // text stands between it and the overwrite rule; otherwise an empty line would appear.
    if (filterMode > fmOff) info += CrLf;
    info += OverwriteText(integer("Overwrite", 2));
  }
  S.Info = info;
}

void ReadCleanup(const TMemIniFile &Ini, const QDate &Today, TToolTaskSummary &S) {
  const QString section = ToolTaskSection(TToolKind::Cleanup);
  const auto integer = [&](const char *Key, int Default) {
    return Ini.ReadInteger(section, QLatin1String(Key), Default);
  };
  S.From = Ini.ReadBool(section, QStringLiteral("FtpBackup"), false)
               ? GetFtpUrlFromIni(Ini)
               : Ini.ReadString(section, QStringLiteral("Directory"), QString());

  const int filterMode = integer("FilterMode", 0);
  // Subject and filter share the first line, so both must follow the same filterMode: it selects
  // the subject text that ends in a blank exactly when a filter text follows.
  QString info = CleanupSubject(integer("Subject", 0), filterMode);
  if (filterMode > fmOff)
    info += FilterText(filterMode,
                       Ini.ReadString(section, QStringLiteral("Filter"), QStringLiteral("*")),
                       Ini.ReadBool(section, QStringLiteral("Regular"), false));
  info += CrLf;
  const QDate date = Ini.ReadDate(section, QStringLiteral("Date"), Today.addMonths(-12));
  const QString age = CleanupAgeLine(integer("Mode", 2), integer("TimeCount", 0), date);
  // A task without an age rule gets no line at all here, not an empty one.
  if (!age.isEmpty()) info += age + CrLf;
  const int types = integer("Types", 0);
  // 0 means no restriction by type. 1 lists the only types taken, and any other value reads as a
  // list of exceptions.
  if (types != 0)
    info += (types == 1 ? _("only these file types") : _("all except these file types")) +
            QStringLiteral(": \"") +
            Ini.ReadString(section, QStringLiteral("TypeList"), QString()) + QLatin1Char('"') +
            CrLf;
  // The last line has no line break of its own. Without a known Sync value Info ends with the
  // break of the line before.
  switch (integer("Sync", 0)) {
    case 1: info += _("Synchronize with source directory"); break;
    case 2: info += _("Synchronize with specified directory"); break;
    default: break;
  }
  S.Info = info;
}

}  // namespace

// The name serves twice: as the section read from the task file and as the tool's name passed to
// GetToolLogPath. A change here affects both.
QString ToolTaskSection(TToolKind Kind) {
  switch (Kind) {
    case TToolKind::Restore: return QStringLiteral("Restore");
    case TToolKind::Verify: return QStringLiteral("Verify");
    case TToolKind::Cleanup: break;
  }
  return QStringLiteral("Cleanup");
}

QString ToolLayoutText(TToolKind Kind, int Mode, const QString &Source) {
  // The mode counts only for a zip source. With any other source, and with an unknown mode, the
  // text is the one for separated files.
  const bool zip = IsZipFile(Source);
  if (Kind == TToolKind::Verify) {
    if (zip && Mode == vlZipPerDir) return _("Verify zip archives per directory:");
    if (zip && Mode == vlSingleZip) return _("Verify single zip archive:");
    return _("Verify separated files from:");
  }
  if (Kind == TToolKind::Cleanup) return {};
  if (zip && Mode == rlZipPerDir) return _("Restore from zip archives per directory:");
  if (zip && Mode == rlSingleZip) return _("Restore from single zip archive:");
  return _("Restore separated files from:");
}

TToolTaskSummary ReadToolTaskSummary(TToolKind Kind, const QString &FileName, const QDate &Today) {
  TToolTaskSummary s;
  s.FileName = FileName;
  // Set before the test for the file, so that a missing or unnamed task still has the heading of
  // its kind (empty for a clean-up). TaskName, Info and LogFile then stay as the summary was
  // created.
  s.Layout = ToolLayoutText(Kind, 0, QString());
  s.Exists = !FileName.isEmpty() && QFileInfo(FileName).isFile();
  if (!s.Exists) return s;
  // Only the last extension is removed: a file "docs.old.ext" gives the task name "docs.old".
  s.TaskName = QFileInfo(FileName).completeBaseName();
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    if (Kind == TToolKind::Cleanup)
      ReadCleanup(ini, Today, s);
    else
      ReadRestoreOrVerify(Kind, ini, Today, s);
  } catch (const Exception &) {
    // An unreadable file shows the defaults, as one without keys does.
  }
  // Stands after the try block, so a file that exists but cannot be read gets its log path as
  // well.
  s.LogFile = GetToolLogPath(ToolTaskSection(Kind), FileName);
  return s;
}
