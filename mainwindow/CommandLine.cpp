/*
 * Turns the program's parameters into a TStartOptions value, with one option table behind the
 * parsing, the early flag scan, the restart with administrator rights and the help text. A
 * parameter goes through IsCommandLineOption to ResolveOption, which finds the first matching row,
 * and the row's Apply stores the result; what is no option is collected as a task name. Parameters
 * are applied from left to right, with a parameter file's entries at the file's place. The order
 * of the table decides what an abbreviation means, so a new row can change how existing command
 * lines are read.
 */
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

// One row of the option table. A row with a value (Value names it)
// matches "name:value", a row without one (Value null) matches the bare
// name; Flag is what the pre-scan takes from it, Help what the usage and the
// manual page say of it.
struct TOptionRow {
  const char *Name;
  const char *Value;
  quint8 Flag;
  const char *Help;
  // Only lambdas without captures convert to this plain function pointer, so a row carries no
  // state of its own between calls.
  TApply Apply;
};

// The first of Names that Value matches as a prefix (an empty value matches
// the first); -1 when none does.
template <std::size_t N>
int MatchValue(const QString &Value, const char *const (&Names)[N]) {
  // The order of Names decides between names with the same beginning: among the modes of end, "s"
  // gives shutdown (0), while "st" passes it by and gives standby (7).
  for (std::size_t i = 0; i < N; ++i)
    if (MatchesOption(Value, QLatin1String(Names[i]))) return int(i);
  return -1;
}

// The first blank-separated token of Value as a number, else Default.
qint32 NumberValue(const QString &Value, qint32 Default) {
  QString text = Value;
  const qint64 n = CutNextInt(text, QLatin1Char(' '), Default);
  // A number outside 32 bits gives Default instead of the nearest limit: 3000000000 for wait gives
  // 5.
  return n < INT_MIN || n > INT_MAX ? Default : qint32(n);
}

void SetRunFlag(TStartOptions &O, bool TStartOptions::*Flag) {
  // All six are cleared first, so that of -force -verify only VerifyTask remains set.
  O.StartTask = O.ProtTask = O.ForceTask = O.CleanTask = O.VerifyTask = O.RestTask = false;
  O.*Flag = true;
}

// The options in the order in which they are tried; the first row that
// matches wins. "elevate" and "design:" are read elsewhere (start-up, icon
// style) and have no effect here; they stand last, so that they never take
// an abbreviation from another option.
const TOptionRow OptionTable[] = {
    {"portable", nullptr, sfOwnSettings,
     "Keep the settings, the tasks and the logs in the program's folder (Corvane.ini, tasks/, "
     "logs/).",
     [](TStartOptions &O, const QString &) {
       O.IsPortable = true;
       // Only empty names are filled in, so an explicit name wins on either side of portable: an
       // earlier one is kept here, a later one overwrites this default. The %progpath% text is
       // stored unresolved, while ini, taskdir and logdir resolve their values at once.
       if (O.IniName.isEmpty()) O.IniName = QStringLiteral("%progpath%/Corvane.ini");
       if (O.DirName.isEmpty()) O.DirName = QStringLiteral("%progpath%/tasks");
       if (O.LDir.isEmpty()) O.LDir = QStringLiteral("%progpath%/logs");
     }},
    {"end", "action", sfEndAction,
     "After the run: shutdown, lockdown, logoff, hybrid, restart, poweroff, idleoff, standby or "
     "hibernate.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"shutdown", "lockdown", "logoff",  "hybrid",   "restart",
                                           "poweroff", "idleoff",  "standby", "hibernate"};
       // The case numbers are positions in Modes, so both must change together. An unknown value
       // has no case and leaves earlier settings as they are.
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
    {"suspend", "mode", 0, "After the run: standby or hibernate.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"standby", "hibernate"};
       const int i = MatchValue(V, Modes);
       if (i >= 0) O.SuspendMode = i == 0 ? smStandby : smHibernate;
     }},
    {"sched", nullptr, 0, "The run was started by a scheduled task.",
     [](TStartOptions &O, const QString &) { O.CallerId = 1; }},
    {"startapp", "program", 0,
     "The program that started the run: scheduler, cvmailbackup, cvstarter, cvplaner or cvmon.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Callers[] = {"scheduler", "cvmailbackup", "cvstarter", "cvplaner",
                                             "cvmon"};
       const int i = MatchValue(V, Callers);
       // The position plus one is stored: scheduler gives 1, the same number that sched sets, and
       // cvmon gives 5. An unknown caller leaves the number alone.
       if (i >= 0) O.CallerId = i + 1;
     }},
    {"speed", "speed", 0, "Priority of the copy work: fast or slow.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Speeds[] = {"fast", "slow"};
       const int i = MatchValue(V, Speeds);
       if (i >= 0) O.BuThPr = i == 0 ? tpHigher : tpLowest;
     }},
    {"ini", "file", sfOwnSettings,
     "The settings file to use instead of Corvane.ini in the settings folder.",
     [](TStartOptions &O, const QString &V) { O.IniName = ResolveEnvVars(V); }},
    {"zipname", "name", 0, "The zip archive's name, replacing the task's.",
     [](TStartOptions &O, const QString &V) { O.AltZip = ResolveEnvVars(V); }},
    {"taskdir", "folder", 0, "The task folder, replacing the configured one.",
     [](TStartOptions &O, const QString &V) { O.DirName = ResolveEnvVars(V); }},
    {"backupdir", "name", 0, "A sub-folder of the destination that the backup goes into.",
     [](TStartOptions &O, const QString &V) { O.SubDir = ResolveEnvVars(V); }},
    {"directory", "folder", sfBatch,
     "Back up this folder instead of the task's folders, and run at once.",
     [](TStartOptions &O, const QString &V) {
       O.SDir = ResolveEnvVars(V);
       // Set without SetRunFlag, so a run flag given earlier stays set beside this one, while a
       // different run flag given later clears ForceTask again.
       O.ForceTask = true;
     }},
    {"tempdir", "folder", 0, "The temporary folder, replacing the configured one.",
     [](TStartOptions &O, const QString &V) { O.TDir = ResolveEnvVars(V); }},
    {"delay", "time", 0,
     "Wait before a forced run: seconds; with M minutes, with R a random time up to it (10, 5M, "
     "30R).",
     [](TStartOptions &O, const QString &V) { O.StartDelay = ParseDelay(V); }},
    {"timeslot", "slot", 0,
     "Back up only files of a time span: yyyymmdd, yyyymmdd-yyyymmdd, +yyyymmdd (since), -yyyymmdd "
     "(before), Dn (the last n days), On (older than n days), Tyyyymmdd, U (since the last "
     "backup); C or B in front for the creation time or both times.",
     [](TStartOptions &O, const QString &V) { O.tp = ParseTimeSlot(V, QDate::currentDate()); }},
    {"gap", "slot", 0, "The same as timeslot.",
     [](TStartOptions &O, const QString &V) { O.tp = ParseTimeSlot(V, QDate::currentDate()); }},
    {"status", "place", 0, "Where the progress window stays: normal, behind or ontop.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Styles[] = {"normal", "behind", "ontop"};
       static const TStatusStyle Values[] = {ssNormal, ssBehind, ssOnTop};
       const int i = MatchValue(V, Styles);
       if (i >= 0) O.StatusStyle = Values[i];
     }},
    {"wait", "seconds", 0,
     "How long timed messages and the progress window wait (5 when no number).",
     [](TStartOptions &O, const QString &V) { O.MsgWaitTime = NumberValue(V, 5); }},
    {"xinst", "number", 0, "The number of a parallel child run (set by the program itself).",
     [](TStartOptions &O, const QString &V) { O.CvInstance = NumberValue(V, 0); }},
    {"mode", "kind", 0,
     "The kind of a run of an alternating cycle: full, differential or incremental.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"full", "differential", "incremental"};
       const int i = MatchValue(V, Modes);
       if (i >= 0) O.BuM = i + 1;
     }},
    {"lang", "code", 0, "The language of the texts (for example de or en), this time only.",
     [](TStartOptions &, const QString &) {}},
    {"logmode", "number", 0,
     "The log mode replacing the task's: the units digit is the level; above 10 the previous log "
     "is deleted.",
     [](TStartOptions &O, const QString &V) { O.LogModeOverride = NumberValue(V, 0); }},
    {"logdir", "folder", 0, "The log folder, replacing the configured one.",
     [](TStartOptions &O, const QString &V) { O.LDir = ResolveEnvVars(V); }},
    {"noaction", nullptr, 0, "No end action after the run.",
     [](TStartOptions &O, const QString &) { O.AllowAction = false; }},
    {"erractions", "number", 0, "Exit codes after which no end action follows.",
     [](TStartOptions &O, const QString &V) { O.NoActionOnError = NumberValue(V, 0); }},
    {"edit", nullptr, sfEdit, "Open the task in the editor instead of running it.",
     [](TStartOptions &O, const QString &) { O.DoEdit = true; }},
    {"prompt", "mode", 0,
     "How far a run may ask: wait (wait for the answer), quiet (never ask), error (ask only about "
     "errors), silent (never ask, errors quietly); any other value: questions answer themselves "
     "after a while.",
     [](TStartOptions &O, const QString &V) {
       static const char *const Modes[] = {"wait", "quiet", "error", "silent"};
       static const TInteraction Values[] = {iaPrompt, iaQuiet, iaErrorPrompt, iaQuietError};
       const int i = MatchValue(V, Modes);
       // Here an unknown word does set a mode: prompt:delay matches none of the names and gives
       // iaDelay. An empty value counts as wait, the first name.
       O.InterActiveMode = i >= 0 ? Values[i] : iaDelay;
     }},
    {"quiet", nullptr, 0, "Ask nothing (the same as prompt:quiet).",
     [](TStartOptions &O, const QString &) { O.InterActiveMode = iaQuiet; }},
    {"hide", nullptr, 0, "Show no start screen.",
     [](TStartOptions &O, const QString &) { O.NoSplash = true; }},
    {"nosound", nullptr, 0, "Make no sounds.",
     [](TStartOptions &O, const QString &) { O.SoundOn = false; }},
    {"noupdate", nullptr, 0, "No automatic check for a new version.",
     [](TStartOptions &O, const QString &) { O.UpdateCheck = false; }},
    {"dark", nullptr, 0, "Show the windows in the dark style.",
     [](TStartOptions &O, const QString &) { O.UseDarkMode = true; }},
    {"stay", nullptr, 0, "In automatic mode, stay in the background also when no backup waits.",
     [](TStartOptions &O, const QString &) { O.StayRun = true; }},
    {"disable", nullptr, 0, "Leave the autostart entry alone when the program ends.",
     [](TStartOptions &O, const QString &) { O.NoAutoMenu = true; }},
    {"parallel", nullptr, 0, "Run several task files side by side, each in a process of its own.",
     [](TStartOptions &O, const QString &) { O.BuParallel = true; }},
    {"user", "name", 0,
     "The account that connects the task's network shares, in place of the task's own (no "
     "password: it is asked for when needed).",
     [](TStartOptions &O, const QString &V) {
       // The password after the name is noted, never kept.
       const qsizetype colon = V.indexOf(QLatin1Char(':'));
       O.User = colon < 0 ? V : V.left(colon);
       // The value ann:pw sets User to ann and this flag to true; ann: with nothing behind the
       // colon gives false. A later user option without a password clears the flag again.
       O.UserPasswordGiven = colon >= 0 && colon + 1 < V.size();
     }},
    // The six run flags: the last of them on the command line wins.
    {"auto", nullptr, sfAuto, "Run the automatic backups that are due, then stay while one waits.",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::StartTask); }},
    {"showlog", nullptr, sfBatch, "Show the log of the task.",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::ProtTask); }},
    {"force", nullptr, sfBatch,
     "Run the given backup tasks (or automatic-backup slots #, #0, #n) without the main window, "
     "then end.",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::ForceTask); }},
    {"clean", nullptr, sfBatch, "Run the given clean-up tasks (*.cuj).",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::CleanTask); }},
    {"verify", nullptr, sfBatch, "Run the given verify tasks (*.vfj).",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::VerifyTask); }},
    {"restore", nullptr, sfBatch, "Run the given restore tasks (*.rsj).",
     [](TStartOptions &O, const QString &) { SetRunFlag(O, &TStartOptions::RestTask); }},
    {"repldrive", "drive", 0, "The source drive, replacing the task's (with force).",
     [](TStartOptions &O, const QString &V) { O.ReplSDrv = V; }},
    {"retain", nullptr, 0, "Keep a destination file that a failed copy left incomplete.",
     [](TStartOptions &O, const QString &) { O.DelTemp = false; }},
    {"reset", nullptr, 0, "Open the main window at its default place and size.",
     [](TStartOptions &O, const QString &) { O.ResetForm = true; }},
    {"elevate", nullptr, sfElevate, "Start again with administrator rights (read at the start).",
     [](TStartOptions &O, const QString &) { O.Elevate = true; }},
    {"design", "style", 0, "The icon style of the windows (read at the start).",
     [](TStartOptions &, const QString &) {}},
};

// The row an option (its name without the switch character) resolves to,
// with the value of a "name:value" option; nullptr when no row matches.
const TOptionRow *ResolveOption(const QString &Option, QString &Value) {
  // A bare -s passes suspend, which needs a value, and stops at sched; -st does not fit sched and
  // goes on to stay, since startapp and status need values too. In the same way -e gives edit and
  // not elevate.
  for (const TOptionRow &row : OptionTable) {
    const QLatin1String name(row.Name);
    if (row.Value) {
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
  // The decoder is a named object because hasError is asked after the conversion. One invalid byte
  // sequence sends the whole text to Windows-1252, not just the line it stands in.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(body);
  if (!utf8.hasError()) return text;
  QStringDecoder ansi("windows-1252");
  // Whether the decoder knows this encoding name depends on the Qt build, so Latin-1, which has a
  // character for every byte, is the last resort.
  return ansi.isValid() ? QString(ansi(body)) : QString::fromLatin1(body);
}

}  // namespace

bool ReadParameterFile(const QString &Name, const QString &SettingsFolder, QStringList &Entries) {
  QString path = Name;
  // The name is tried as given first, relative to the current folder; only when that is no file
  // does the settings folder come in. An absolute name or an empty settings folder leaves no
  // second place to look.
  if (!QFileInfo(path).isFile() && !IsAbsolutePath(path) && !SettingsFolder.isEmpty())
    path = AddTrailingDelimiter(SettingsFolder) + Name;
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  const QString text = DecodeParameterFile(file.readAll());
  QStringList lines;
  for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    // The first semicolon ends the line wherever it stands, also inside a path or quotes, so an
    // entry in a parameter file cannot contain one.
    const qsizetype comment = line.indexOf(QLatin1Char(';'));
    if (comment >= 0) line.truncate(comment);
    line = line.trimmed();
    if (!line.isEmpty()) lines.append(line);
  }
  // Joined with "|" and cut again: a "|" inside a line splits it.
  QString joined = lines.join(QLatin1Char('|'));
  // A line "-force|a.buj" therefore gives two entries. Entries is cleared only here, so a failed
  // read leaves the caller's list as it was, and a file with nothing but comments gives an empty
  // list and true.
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
      // With no settings folder to look in, a file that exists only there adds no flags here,
      // while ParseCommandLine can still read it.
      if (ReadParameterFile(arg.mid(1), QString(), entries))
        for (const QString &entry : entries) PreScanParameter(entry, flags);
    } else {
      PreScanParameter(arg, flags);
    }
  }
  return flags;
}

// Parameter files are replaced by their entries, so that an elevate inside one can be left out as
// well; otherwise the restarted program would meet the request again. Abbreviations go too,
// because the test uses the option table: -el resolves to elevate.
QStringList ElevatedRestartArguments(const QStringList &Args) {
  const auto isElevate = [](const QString &Parameter) {
    quint8 flags = 0;
    PreScanParameter(Parameter, flags);
    return (flags & sfElevate) != 0;
  };
  QStringList out;
  for (const QString &arg : Args) {
    QStringList entries;
    // A file that cannot be read is passed on as its @ parameter, while a readable file without
    // entries disappears from the arguments.
    if (!IsParameterFile(arg) || !ReadParameterFile(arg.mid(1), QString(), entries))
      entries = QStringList{arg};
    for (const QString &entry : std::as_const(entries))
      if (!isElevate(entry)) out << entry;
  }
  return out;
}

void ParseOption(TStartOptions &Options, const QString &Parameter) {
  QString option;
  if (IsCommandLineOption(Parameter, &option)) {
    QString value;
    // An option that no row matches is dropped silently and does not become a task name.
    if (const TOptionRow *row = ResolveOption(option, value)) row->Apply(Options, value);
    return;
  }
  // An empty parameter would otherwise leave an empty name in the comma-separated list.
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
      // A missing file does not stop the parsing: its name, without the @, is kept for the caller,
      // and the parameters after it still count.
      options.MissingParameterFiles.append(arg.mid(1));
      continue;
    }
    // The entries go straight to ParseOption, so one that begins with @ is not opened as a further
    // file, and files cannot include each other without end.
    for (const QString &entry : entries) ParseOption(options, entry);
  }
  return options;
}

// Finds where the password starts by counting back from the end, because the option's name may be
// shortened: -u:ann:pw has 9 characters and its value ann:pw has 6 with the colon at 3, which
// gives 9 - 6 + 3 + 1 = 7. The result is -1 for another option and for a user option without a
// password.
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

// Parameter files are skipped without being opened, so a task named only inside one is not found.
// The result is an empty string when nothing but options, files and empty parameters is given.
QString FirstBareParameter(const QStringList &Args) {
  for (const QString &arg : Args)
    if (!arg.isEmpty() && !IsParameterFile(arg) && !IsCommandLineOption(arg)) return arg;
  return QString();
}

qint32 ParseDelay(const QString &Text) {
  qint64 n = 0;
  qsizetype i = 0;
  // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
  // number, hence the limit of 128. Capping at INT_MAX after each digit keeps the next step within
  // 64 bits, however long the text is.
  for (; i < Text.size() && Text[i].isDigit() && Text[i].unicode() < 128; ++i)
    n = qMin<qint64>(n * 10 + (Text[i].unicode() - '0'), INT_MAX);
  if (i < Text.size()) {
    // Two characters are looked at so that both letters count in either order: 5M is 300 seconds,
    // and 30MR a random time up to 1800 seconds.
    const QString next = Text.mid(i, 2).toUpper();
    if (next.contains(QLatin1Char('M'))) n = qMin<qint64>(n * 60, INT_MAX);
    // The upper limit of bounded is exclusive, so 30R gives 1 to 30. Raising n to at least 1 keeps
    // the range from being empty: 0R gives 1.
    if (next.contains(QLatin1Char('R')))
      n = QRandomGenerator::global()->bounded(qint64(1), qMax<qint64>(n, 1) + 1);
  }
  return qint32(n);
}

// Takes up to eight characters off Text even when they are no date, so that the caller can go on
// behind them. On failure Date is left invalid: 20240230 passes the digit test, but QDate rejects
// the day.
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

// Reads an optional C or B for the time reference, then a digit for dates or another character for
// the kind. C20240101-20240131 gives trCreate and tmSpan with Dat1 on 1 January and Dat2 on 31
// January. A bad date or number ends as tmError, but an unknown letter gives tmPrompt.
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
    // A reference letter with nothing behind it is an error, unlike an empty text, which asks.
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
      // ParseDate8 stands on the left so that the second date is read even after a bad first one;
      // with the operands swapped it would be skipped. An open end such as 20240101- leaves
      // nothing to read and makes the slot an error.
      valid = ParseDate8(s, slot.Dat2) && valid;
    }
    slot.Mode = valid ? tmSpan : tmError;
    return slot;
  }
  s.remove(0, 1);
  const auto number = [&s](qint32 &Days) {
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    // Days changes only for a valid number, so D without one keeps the default days, and the slot
    // becomes tmError.
    if (ok && n >= 0) Days = n;
    return ok && n >= 0;
  };
  bool valid = true;
  switch (first.unicode()) {
    case '+':
      // +20240101 fills only Dat1 and -20240101 only Dat2; the other date keeps its starting
      // value.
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
  // This comes after the switch because the cases set their mode whether or not the rest could be
  // read.
  if (!valid) slot.Mode = tmError;
  return slot;
}

// Enumerations are written as their numbers, so reordering one changes the output. Dates are ISO
// text, and an invalid date becomes an empty string. For a password given with user only the flag
// appears, since the text itself is not stored.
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

TProgramHelp MainProgramHelp() {
  TProgramHelp help;
  help.Program = QStringLiteral("Corvane");
  help.Summary = QStringLiteral("back up folders to disks, network shares and FTP servers");
  help.Synopsis = QStringLiteral("[-option ...] [-name:value ...] [@parameter-file] [task ...]");
  help.Description = QStringLiteral(
      "Corvane copies folders as plain copies, per-file gzip or AES-encrypted files, or zip "
      "archives, keeps security copies of replaced files, synchronises, restores, verifies and "
      "cleans up old backups. Without options it opens its main window.\n\n"
      "A task is a backup task file (*.buj; a name without folder is looked for in the task "
      "folder, a missing extension means .buj), a restore (*.rsj), verify (*.vfj) or clean-up "
      "(*.cuj) task file, or the automatic-backup slots: # (all active slots), #0 (the slots "
      "started on request whose weekday is today) or #1 to #16.\n\n"
      "Corvane -force TASK.buj runs a backup without a window and without a display, from a "
      "terminal, cron or a scheduled task; on a terminal the progress goes to standard error.");
  help.OptionStyle = QStringLiteral("-");
  help.Syntax = QStringLiteral(
      "An option begins with - (or /); its name may be cut to any prefix and is read without "
      "case; the first option of the list below that matches wins (-s is sched, -st stay). An "
      "option with a value is written name:value. A parameter beginning with @ names a file "
      "with one further parameter per line.");
  // The list comes from the table that the parser uses and in the same order, so a new row appears
  // in the help by itself and the rule in Syntax, that the first match wins, can be followed in
  // the printed list.
  for (const TOptionRow &row : OptionTable)
    help.Options.push_back({QLatin1String(row.Name),
                            row.Value ? QString(QLatin1String(row.Value)) : QString(),
                            QString::fromUtf8(row.Help)});
  // These codes are plain text with no link to the values a run returns, so a changed exit code
  // has to be changed here as well.
  help.ExitStatus = QStringLiteral(
      "0 all went well; 1 a task file was not found; 2 the destination cannot be used; 3 a "
      "source folder was not found; 4 errors during the run; 5 the run was cancelled (Ctrl-C, "
      "SIGTERM); 6 the task cannot run as it is (no source or destination, or an encrypting task "
      "without a stored password in a run that cannot ask).");
  help.SeeAlso = QStringLiteral("CvRestore(1), CvScheduler(1), CvStarter(1), CvPlaner(1)");
  return help;
}
