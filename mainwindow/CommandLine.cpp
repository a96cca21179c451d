#include "CommandLine.h"

#include "CvUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <climits>

namespace {

using TApply = void (*)(TStartOptions &Options, const QString &Value);

// One row of the option table. A row with a value matches "name:value", a
// row without one matches the bare name; Flag is what the pre-scan takes
// from it.
struct TOptionRow {
  const char *Name;
  bool HasValue;
  quint8 Flag;
  TApply Apply;
};

// The first of Names that Value matches as a prefix (an empty value matches
// the first); -1 when none does.
template <std::size_t N>
int MatchValue(const QString &Value, const char *const (&Names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (MatchesOption(Value, QLatin1String(Names[i]))) return int(i);
  return -1;
}

// The first blank-separated token of Value as a number, else Default.
qint32 NumberValue(const QString &Value, qint32 Default) {
  QString text = Value;
  const qint64 n = CutNextInt(text, QLatin1Char(' '), Default);
  return n < INT_MIN || n > INT_MAX ? Default : qint32(n);
}

void SetRunFlag(TStartOptions &O, bool TStartOptions::*Flag) {
  O.StartTask = O.ProtTask = O.ForceTask = O.CleanTask = O.VerifyTask = O.RestTask = false;
  O.*Flag = true;
}

// The options in the order in which they are tried; the first row that
// matches wins. "elevate" and "design:" are read elsewhere (start-up, icon
// style) and have no effect here; they stand last, so that they never take
// an abbreviation from another option.
const TOptionRow OptionTable[] = {
    {"portable", false, sfOwnSettings,
     [](TStartOptions &O, const QString &) {
       O.IsPortable = true;
       if (O.IniName.isEmpty()) O.IniName = QStringLiteral("%progpath%/Corvane.ini");
       if (O.DirName.isEmpty()) O.DirName = QStringLiteral("%progpath%/tasks");
       if (O.LDir.isEmpty()) O.LDir = QStringLiteral("%progpath%/logs");
     }},
    {"end", true, sfEndAction,
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"shutdown", "lockdown", "logoff",  "hybrid",   "restart",
                                           "poweroff", "idleoff",  "standby", "hibernate"};
       switch (MatchValue(V, Modes)) {
         case 0: O.LogOffMode = dmShutdown; break;
         case 1:
           O.LogOffMode = dmShutdown;
           O.LockDown = true;
           break;
         case 2: O.LogOffMode = dmLogOff; break;
         case 3: O.LogOffMode = dmHybrid; break;
         case 4: O.LogOffMode = dmRestart; break;
         case 5: O.LogOffMode = dmPowerOff; break;
         case 6: O.LogOffMode = dmIdleOff; break;
         case 7: O.SuspendMode = smStandby; break;
         case 8: O.SuspendMode = smHibernate; break;
         default: break;
       }
     }},
    {"suspend", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"standby", "hibernate"};
       const int i = MatchValue(V, Modes);
       if (i >= 0) O.SuspendMode = i == 0 ? smStandby : smHibernate;
     }},
    {"sched", false, 0, [](TStartOptions &O, const QString &) { O.CallerId = 1; }},
    {"startapp", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Callers[] = {"scheduler", "cvmailbackup", "cvstarter", "cvplaner",
                                             "cvmon"};
       const int i = MatchValue(V, Callers);
       if (i >= 0) O.CallerId = i + 1;
     }},
    {"speed", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Speeds[] = {"fast", "slow"};
       const int i = MatchValue(V, Speeds);
       if (i >= 0) O.BuThPr = i == 0 ? tpHigher : tpLowest;
     }},
    {"ini", true, sfOwnSettings,
     [](TStartOptions &O, const QString &V) { O.IniName = ResolveEnvVars(V); }},
    {"zipname", true, 0, [](TStartOptions &O, const QString &V) { O.AltZip = ResolveEnvVars(V); }},
    {"taskdir", true, 0, [](TStartOptions &O, const QString &V) { O.DirName = ResolveEnvVars(V); }},
    {"backupdir", true, 0,
     [](TStartOptions &O, const QString &V) { O.SubDir = ResolveEnvVars(V); }},
    {"directory", true, sfBatch,
     [](TStartOptions &O, const QString &V) {
       O.SDir = ResolveEnvVars(V);
       O.ForceTask = true;
     }},
    {"tempdir", true, 0, [](TStartOptions &O, const QString &V) { O.TDir = ResolveEnvVars(V); }},
    {"delay", true, 0, [](TStartOptions &O, const QString &V) { O.StartDelay = ParseDelay(V); }},
    {"timeslot", true, 0,
     [](TStartOptions &O, const QString &V) { O.tp = ParseTimeSlot(V, QDate::currentDate()); }},
    {"gap", true, 0,
     [](TStartOptions &O, const QString &V) { O.tp = ParseTimeSlot(V, QDate::currentDate()); }},
    {"status", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Styles[] = {"normal", "behind", "ontop"};
       static const TStatusStyle Values[] = {ssNormal, ssBehind, ssOnTop};
       const int i = MatchValue(V, Styles);
       if (i >= 0) O.StatusStyle = Values[i];
     }},
    {"wait", true, 0,
     [](TStartOptions &O, const QString &V) { O.MsgWaitTime = NumberValue(V, 5); }},
    {"xinst", true, 0,
     [](TStartOptions &O, const QString &V) { O.CvInstance = NumberValue(V, 0); }},
    {"mode", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"full", "differential", "incremental"};
       const int i = MatchValue(V, Modes);
       if (i >= 0) O.BuM = i + 1;
     }},
    {"lang", true, 0, [](TStartOptions &, const QString &) {}},
    {"logmode", true, 0,
     [](TStartOptions &O, const QString &V) { O.LogModeOverride = NumberValue(V, 0); }},
    {"logdir", true, 0, [](TStartOptions &O, const QString &V) { O.LDir = ResolveEnvVars(V); }},
    {"noaction", false, 0, [](TStartOptions &O, const QString &) { O.AllowAction = false; }},
    {"erractions", true, 0,
     [](TStartOptions &O, const QString &V) { O.NoActionOnError = NumberValue(V, 0); }},
    {"edit", false, sfEdit, [](TStartOptions &O, const QString &) { O.DoEdit = true; }},
    {"prompt", true, 0,
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"wait", "quiet", "error", "silent"};
       static const TInteraction Values[] = {iaPrompt, iaQuiet, iaErrorPrompt, iaQuietError};
       const int i = MatchValue(V, Modes);
       O.InterActiveMode = i >= 0 ? Values[i] : iaDelay;
     }},
    {"quiet", false, 0, [](TStartOptions &O, const QString &) { O.InterActiveMode = iaQuiet; }},
    {"hide", false, 0, [](TStartOptions &O, const QString &) { O.NoSplash = true; }},
    {"nosound", false, 0, [](TStartOptions &O, const QString &) { O.SoundOn = false; }},
    {"noupdate", false, 0, [](TStartOptions &O, const QString &) { O.UpdateCheck = false; }},
    {"dark", false, 0, [](TStartOptions &O, const QString &) { O.UseDarkMode = true; }},
    {"stay", false, 0, [](TStartOptions &O, const QString &) { O.StayRun = true; }},
    {"disable", false, 0, [](TStartOptions &O, const QString &) { O.NoAutoMenu = true; }},
    {"parallel", false, 0, [](TStartOptions &O, const QString &) { O.BuParallel = true; }},
    {"user", true, 0,
     [](TStartOptions &O, const QString &V) {
       // The password after the name is noted, never kept.
       const qsizetype colon = V.indexOf(QLatin1Char(':'));
       O.User = colon < 0 ? V : V.left(colon);
       O.UserPasswordGiven = colon >= 0 && colon + 1 < V.size();
     }},
    // The six run flags: the last of them on the command line wins.
    {"auto", false, sfAuto,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::StartTask); }},
    {"showlog", false, sfBatch,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::ProtTask); }},
    {"force", false, sfBatch,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::ForceTask); }},
    {"clean", false, sfBatch,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::CleanTask); }},
    {"verify", false, sfBatch,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::VerifyTask); }},
    {"restore", false, sfBatch,
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::RestTask); }},
    {"repldrive", true, 0, [](TStartOptions &O, const QString &V) { O.ReplSDrv = V; }},
    {"retain", false, 0, [](TStartOptions &O, const QString &) { O.DelTemp = false; }},
    {"reset", false, 0, [](TStartOptions &O, const QString &) { O.ResetForm = true; }},
    {"elevate", false, sfElevate, [](TStartOptions &O, const QString &) { O.Elevate = true; }},
    {"design", true, 0, [](TStartOptions &, const QString &) {}},
};

// The row an option (its name without the switch character) resolves to,
// with the value of a "name:value" option; nullptr when no row matches.
const TOptionRow *ResolveOption(const QString &Option, QString &Value) {
  for (const TOptionRow &row : OptionTable) {
    const QLatin1String name(row.Name);
    if (row.HasValue) {
      QString text = Option;
      if (ReadOptionValue(text, name)) {
        Value = text;
        return &row;
      }
    } else if (MatchesOption(Option, name)) {
      Value.clear();
      return &row;
    }
  }
  return nullptr;
}

bool IsParameterFile(const QString &Parameter) { return Parameter.startsWith(QLatin1Char('@')); }

// Text of a parameter file: UTF-8 (with or without its mark) or UTF-16 with
// a mark; Windows-1252 when it is no valid UTF-8.
QString DecodeParameterFile(const QByteArray &Bytes) {
  if (Bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(Bytes.mid(2));
  if (Bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(Bytes.mid(2));
  const QByteArray body = Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(body);
  if (!utf8.hasError()) return text;
  QStringDecoder ansi("windows-1252");
  return ansi.isValid() ? QString(ansi(body)) : QString::fromLatin1(body);
}

}  // namespace

bool ReadParameterFile(const QString &Name, const QString &SettingsFolder, QStringList &Entries) {
  QString path = Name;
  if (!QFileInfo(path).isFile() && !IsAbsolutePath(path) && !SettingsFolder.isEmpty())
    path = AddTrailingDelimiter(SettingsFolder) + Name;
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  const QString text = DecodeParameterFile(file.readAll());
  QStringList lines;
  for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    const qsizetype comment = line.indexOf(QLatin1Char(';'));
    if (comment >= 0) line.truncate(comment);
    line = line.trimmed();
    if (!line.isEmpty()) lines.append(line);
  }
  // Joined with "|" and cut again: a "|" inside a line splits it.
  QString joined = lines.join(QLatin1Char('|'));
  Entries.clear();
  while (!joined.isEmpty()) Entries.append(CutNextToken(joined, QLatin1Char('|')));
  return true;
}

void PreScanParameter(const QString &Parameter, quint8 &Flags) {
  QString option, value;
  if (!IsCommandLineOption(Parameter, &option)) return;
  const TOptionRow *row = ResolveOption(option, value);
  if (row) Flags |= row->Flag;
}

quint8 PreScanCommandLine(const QStringList &Args) {
  quint8 flags = 0;
  for (const QString &arg : Args) {
    if (IsParameterFile(arg)) {
      QStringList entries;
      if (ReadParameterFile(arg.mid(1), QString(), entries))
        for (const QString &entry : entries) PreScanParameter(entry, flags);
    } else {
      PreScanParameter(arg, flags);
    }
  }
  return flags;
}

void ParseOption(TStartOptions &Options, const QString &Parameter) {
  QString option;
  if (IsCommandLineOption(Parameter, &option)) {
    QString value;
    if (const TOptionRow *row = ResolveOption(option, value)) row->Apply(Options, value);
    return;
  }
  if (Parameter.isEmpty()) return;
  if (!Options.CmdTasks.isEmpty()) Options.CmdTasks += QLatin1Char(',');
  Options.CmdTasks += QuoteTaskName(Parameter);
}

TStartOptions ParseCommandLine(const QStringList &Args, const QString &SettingsFolder) {
  TStartOptions options;
  for (const QString &arg : Args) {
    if (!IsParameterFile(arg)) {
      ParseOption(options, arg);
      continue;
    }
    QStringList entries;
    if (!ReadParameterFile(arg.mid(1), SettingsFolder, entries)) {
      options.MissingParameterFiles.append(arg.mid(1));
      continue;
    }
    for (const QString &entry : entries) ParseOption(options, entry);
  }
  return options;
}

qsizetype UserPasswordPosition(const QString &Parameter) {
  QString option, value;
  if (!IsCommandLineOption(Parameter, &option)) return -1;
  const TOptionRow *row = ResolveOption(option, value);
  if (!row || qstrcmp(row->Name, "user") != 0) return -1;
  const qsizetype colon = value.indexOf(QLatin1Char(':'));
  if (colon < 0 || colon + 1 >= value.size()) return -1;
  // The value is the end of the parameter.
  return Parameter.size() - value.size() + colon + 1;
}

QString FirstBareParameter(const QStringList &Args) {
  for (const QString &arg : Args)
    if (!arg.isEmpty() && !IsParameterFile(arg) && !IsCommandLineOption(arg)) return arg;
  return QString();
}

qint32 ParseDelay(const QString &Text) {
  qint64 n = 0;
  qsizetype i = 0;
  for (; i < Text.size() && Text[i].isDigit() && Text[i].unicode() < 128; ++i)
    n = qMin<qint64>(n * 10 + (Text[i].unicode() - '0'), INT_MAX);
  if (i < Text.size()) {
    const QString next = Text.mid(i, 2).toUpper();
    if (next.contains(QLatin1Char('M'))) n = qMin<qint64>(n * 60, INT_MAX);
    if (next.contains(QLatin1Char('R')))
      n = QRandomGenerator::global()->bounded(qint64(1), qMax<qint64>(n, 1) + 1);
  }
  return qint32(n);
}

bool ParseDate8(QString &Text, QDate &Date) {
  const QString digits = Text.left(8);
  Text.remove(0, digits.size());
  Date = QDate();
  if (digits.size() != 8) return false;
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  Date = QDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
  return Date.isValid();
}

TTimePeriod ParseTimeSlot(const QString &Text, const QDate &Today) {
  // A new entry's slot, but none given yet and from yesterday.
  TTimePeriod slot = DefaultTimePeriod(Today);
  slot.Mode = tmOff;
  slot.Dat1 = Today.addDays(-1);

  QString s = Text;
  if (s.startsWith(QLatin1Char('C'), Qt::CaseInsensitive) ||
      s.startsWith(QLatin1Char('B'), Qt::CaseInsensitive)) {
    slot.TmRef = s[0].toUpper() == QLatin1Char('C') ? trCreate : trBoth;
    s.remove(0, 1);
    if (s.isEmpty()) {
      slot.Mode = tmError;
      return slot;
    }
  }
  if (s.isEmpty()) {
    // Nothing given: ask at the start of the run, as for any other letter.
    slot.Mode = tmPrompt;
    return slot;
  }
  const QChar first = s[0].toUpper();
  if (first >= QLatin1Char('0') && first <= QLatin1Char('9')) {
    bool valid = ParseDate8(s, slot.Dat1);
    if (s.isEmpty()) {
      slot.Dat2 = slot.Dat1;
    } else {
      s.remove(0, 1);  // the separator
      valid = ParseDate8(s, slot.Dat2) && valid;
    }
    slot.Mode = valid ? tmSpan : tmError;
    return slot;
  }
  s.remove(0, 1);
  const auto number = [&s](qint32 &Days) {
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    if (ok && n >= 0) Days = n;
    return ok && n >= 0;
  };
  bool valid = true;
  switch (first.unicode()) {
    case '+':
      valid = ParseDate8(s, slot.Dat1);
      slot.Mode = tmNewer;
      break;
    case '-':
      valid = ParseDate8(s, slot.Dat2);
      slot.Mode = tmOlder;
      break;
    case 'D':
      valid = number(slot.Days);
      slot.Mode = tmLastDays;
      break;
    case 'O':
      valid = number(slot.Days);
      slot.Mode = tmPrevDays;
      break;
    case 'T':
      valid = ParseDate8(s, slot.Dat1);
      slot.Mode = tmToday;
      break;
    case 'U': slot.Mode = tmUpdate; break;
    default: slot.Mode = tmPrompt; break;
  }
  if (!valid) slot.Mode = tmError;
  return slot;
}

QJsonObject StartOptionsToJson(const TStartOptions &O) {
  const auto date = [](const QDate &d) { return d.toString(Qt::ISODate); };
  QJsonObject tp{{QStringLiteral("Mode"), int(O.tp.Mode)},
                 {QStringLiteral("TmRef"), int(O.tp.TmRef)},
                 {QStringLiteral("Days"), O.tp.Days},
                 {QStringLiteral("DayTime"), O.tp.DayTime.toString(QStringLiteral("HH:mm"))},
                 {QStringLiteral("Dat1"), date(O.tp.Dat1)},
                 {QStringLiteral("Dat2"), date(O.tp.Dat2)}};
  return QJsonObject{
      {QStringLiteral("IsPortable"), O.IsPortable},
      {QStringLiteral("IniName"), O.IniName},
      {QStringLiteral("DirName"), O.DirName},
      {QStringLiteral("LDir"), O.LDir},
      {QStringLiteral("TDir"), O.TDir},
      {QStringLiteral("AltZip"), O.AltZip},
      {QStringLiteral("SubDir"), O.SubDir},
      {QStringLiteral("SDir"), O.SDir},
      {QStringLiteral("ReplSDrv"), O.ReplSDrv},
      {QStringLiteral("LogOffMode"), int(O.LogOffMode)},
      {QStringLiteral("LockDown"), O.LockDown},
      {QStringLiteral("SuspendMode"), int(O.SuspendMode)},
      {QStringLiteral("CallerId"), O.CallerId},
      {QStringLiteral("BuThPr"), int(O.BuThPr)},
      {QStringLiteral("StartDelay"), O.StartDelay},
      {QStringLiteral("tp"), tp},
      {QStringLiteral("StatusStyle"), int(O.StatusStyle)},
      {QStringLiteral("MsgWaitTime"), O.MsgWaitTime},
      {QStringLiteral("CvInstance"), O.CvInstance},
      {QStringLiteral("BuM"), O.BuM},
      {QStringLiteral("LogModeOverride"), O.LogModeOverride},
      {QStringLiteral("AllowAction"), O.AllowAction},
      {QStringLiteral("NoActionOnError"), O.NoActionOnError},
      {QStringLiteral("DoEdit"), O.DoEdit},
      {QStringLiteral("InterActiveMode"), int(O.InterActiveMode)},
      {QStringLiteral("NoSplash"), O.NoSplash},
      {QStringLiteral("SoundOn"), O.SoundOn},
      {QStringLiteral("UpdateCheck"), O.UpdateCheck},
      {QStringLiteral("UseDarkMode"), O.UseDarkMode},
      {QStringLiteral("StayRun"), O.StayRun},
      {QStringLiteral("NoAutoMenu"), O.NoAutoMenu},
      {QStringLiteral("BuParallel"), O.BuParallel},
      {QStringLiteral("DelTemp"), O.DelTemp},
      {QStringLiteral("ResetForm"), O.ResetForm},
      {QStringLiteral("User"), O.User},
      {QStringLiteral("UserPasswordGiven"), O.UserPasswordGiven},
      {QStringLiteral("StartTask"), O.StartTask},
      {QStringLiteral("ProtTask"), O.ProtTask},
      {QStringLiteral("ForceTask"), O.ForceTask},
      {QStringLiteral("CleanTask"), O.CleanTask},
      {QStringLiteral("VerifyTask"), O.VerifyTask},
      {QStringLiteral("RestTask"), O.RestTask},
      {QStringLiteral("Elevate"), O.Elevate},
      {QStringLiteral("CmdTasks"), O.CmdTasks},
      {QStringLiteral("MissingParameterFiles"),
       QJsonArray::fromStringList(O.MissingParameterFiles)},
  };
}
