/*
 * Runs a task's external programs around a backup and turns their outcome into a status, log
 * lines, messages and a mail line. RunProgramBefore and RunProgramAfter both go through RunStep,
 * which shows the prompt and calls RunExternalProgram. That one splits the command line, asks for
 * a password if needed, replaces the placeholders, finds the file, has CommandFor build the
 * argument vector, goes through pkexec where rights are lacking, executes, and leaves the verdict
 * to JudgeRun. A negative status tells RunExternalProgram that it runs the program before the
 * backup. Splitting must come before replacing, or a value with blanks would fall apart into
 * several arguments.
 */
#include "ExternalPrograms.h"

#include "BackupTask.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ProgressSink.h"
#include "SysError.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinApiUtils.h"
#include "WinExecute.h"
#include "WinShell.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>

namespace {

const QString Pct = QStringLiteral("%");

// Stops at one character, so that the root "/" does not become an empty string.
QString WithoutTrailingSlash(const QString &Dir) {
  QString d = Dir;
  while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
  return d;
}

// Password questions, elevation, error boxes and the time-out question all depend on this test; in
// other modes the run only writes to the log.
bool MayAsk(TInteraction Mode) { return Mode == iaPrompt || Mode == iaErrorPrompt; }

void Log(const TExtProgEnv &Env, qint32 Level, const QString &Line) {
  if (Env.Log) Env.Log->WriteToLog(Level, Line);
}

void ShowError(const TExtProgEnv &Env, const QString &Title, const QString &Text) {
  if (MayAsk(Env.Mode)) InteractionOf(Env.Ui).ShowError(Title, Text);
}

// Every "%word%" of the arguments (a word without blanks), each once.
QStringList PercentTokens(const QStringList &Args) {
  QStringList tokens;
  for (const QString &arg : Args) {
    // Each "%" is tried as an opening sign, even one that has just closed a word. "50% of %USER%"
    // first gives "% of %", dropped for its blanks, and then "%USER%"; the last sign finds no
    // partner and ends the loop.
    for (qsizetype i = arg.indexOf(u'%'); i >= 0; i = arg.indexOf(u'%', i + 1)) {
      const qsizetype j = arg.indexOf(u'%', i + 1);
      if (j < 0) break;
      const QString token = arg.mid(i, j - i + 1);
      if (token.size() > 2 && !token.contains(u' ') && !tokens.contains(token, Qt::CaseInsensitive))
        tokens << token;
    }
  }
  return tokens;
}

// The values of the placeholders for Args: the external-program
// placeholders in their order, then the date, time, user and computer
// placeholders and the environment variables that the arguments name.
// Password null shows "<password prompt>".
QList<TArgumentValue> PlaceholderValues(const QStringList &Args, const TExtProgEnv &Env,
                                        const QString &StatusText, const QString *Password) {
  // The order must match ExtProgPlaceholders, because the loop below pairs the two by index. Index
  // 7 is the password, the one entry that gets the flag, and only when a password was passed in.
  const QString values[10] = {
      Env.TaskName,
      ResolveVolumePath(Env.Destination, false),
      Env.ZipName,
      WithoutTrailingSlash(Env.SystemDir),
      WithoutTrailingSlash(Env.TaskDir),
      WithoutTrailingSlash(Env.ProgramDir),
      GetCurrentUserName(),
      Password ? *Password : _("<password prompt>"),
      Env.LogFile,
      StatusText,
  };
  QList<TArgumentValue> list;
  for (int i = 0; i < 10; ++i)
    list << TArgumentValue{QLatin1String(ExtProgPlaceholders[i]), values[i], i == 7 && Password};
  for (const QString &token : PercentTokens(Args)) {
    // The fixed placeholders win over a date placeholder or an environment variable of the same
    // name, whatever the letter case.
    const bool known = std::any_of(list.cbegin(), list.cend(), [&](const TArgumentValue &v) {
      return v.Placeholder.compare(token, Qt::CaseInsensitive) == 0;
    });
    if (known) continue;
    // A token that comes back unchanged is no date, time, user or computer placeholder, so it is
    // looked up as an environment variable next. One that is unset or empty gets no entry in the
    // list.
    const QString dated = ReplaceDateTimePlaceholders(token, 0);
    if (dated != token) {
      list << TArgumentValue{token, dated, false};
      continue;
    }
    const QString env = qEnvironmentVariable(token.mid(1, token.size() - 2).toLocal8Bit());
    if (!env.isEmpty()) list << TArgumentValue{token, env, false};
  }
  return list;
}

// Before the backup there is no status number yet, so "%status%" becomes an empty text; 0 after
// the backup becomes "0".
QString StatusTextOf(qint32 Status) { return Status < 0 ? QString() : QString::number(Status); }

// The extension alone decides, in any letter case. The file is not opened here, so a script
// without a known extension counts as pkProgram.
TExtProgKind KindOf(const QString &Path) {
  const QString ext = GetExtWithoutDot(Path).toLower();
  if (ext == QLatin1String("sh")) return pkShellScript;
  if (ext == QLatin1String("ps1")) return pkPowerShell;
  if (ext == QLatin1String("bat") || ext == QLatin1String("cmd")) return pkBatch;
  if (ext == QLatin1String("vbs")) return pkVbScript;
  if (ext == QLatin1String("lnk") || ext == QLatin1String("desktop")) return pkShortcut;
  return pkProgram;
}

// The file that exists for Name (absolute, or relative to Dir).
QString Existing(const QString &Dir, const QString &Name) {
  // An empty folder can serve an absolute name only; a relative one counts as not found there.
  if (Dir.isEmpty() && !IsAbsolutePath(Name)) return {};
  const QString path = ExpandRelativePath(Dir, Name);
  // A folder of that name does not count as found.
  return QFileInfo(path).isFile() ? path : QString();
}

// A file that cannot be opened or is shorter than two bytes gives false, which sends the script
// through /bin/sh.
bool StartsWithShebang(const QString &Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

// What Start needs to know of a failure that the system's error text does
// not tell.
struct TStartFailure {
  // Becomes the result's Code when nothing could be started. Text, if set, takes the place of the
  // system's message for this code in JudgeRun.
  quint32 Code = 0;
  QString Text;
};

// The argument vector of a found program: its interpreter, the file and
// the further arguments. WorkDir and Elevate may be changed by a shortcut.
bool CommandFor(TExtProgKind Kind, const QString &Path, const QStringList &Rest,
                QStringList &Command, QString &WorkDir, bool &Elevate, TStartFailure &Failure) {
  // Each way out with false fills Failure first; RunExternalProgram then skips the execution and
  // passes Failure on to JudgeRun.
  switch (Kind) {
    case pkBatch:
    case pkVbScript:
      Failure = {WinError::BadExeFormat,
                 _("Windows batch files and VBScripts (.bat, .cmd, .vbs) cannot run on this "
                   "system")};
      return false;
    case pkPowerShell: {
      // The interpreter, unlike the program of the task, is looked up along PATH.
      const QString pwsh = QStandardPaths::findExecutable(QStringLiteral("pwsh"));
      if (pwsh.isEmpty()) {
        Failure = {WinError::FileNotFound,
                   _("PowerShell scripts need PowerShell (pwsh), which is not installed")};
        return false;
      }
      // PowerShell hands everything behind the file name to the script, so its own options must
      // stand before "-File" and Rest after Path.
      Command = QStringList{pwsh,
                            QStringLiteral("-NoLogo"),
                            QStringLiteral("-NoProfile"),
                            QStringLiteral("-NonInteractive"),
                            QStringLiteral("-File"),
                            Path} +
                Rest;
      return true;
    }
    case pkShellScript:
      // Starting a script directly takes both the execute permission and a "#!" line. If either is
      // missing, /bin/sh only has to read the file, so a script without the execute bit runs too.
      if (QFileInfo(Path).isExecutable() && StartsWithShebang(Path))
        Command = QStringList{Path} + Rest;
      else
        Command = QStringList{QStringLiteral("/bin/sh"), Path} + Rest;
      return true;
    case pkShortcut: {
      QString target, arguments, linkDir, description;
      bool runAsAdmin = false;
      const qint32 read = ReadShellLinkEx(ShellLinkFileName(Path), target, arguments, linkDir,
                                          description, runAsAdmin);
      // A positive value is passed on as the error code. A negative one, or a link without a
      // target, becomes BadExeFormat, and the empty Text makes JudgeRun use the system's message.
      if (read != 0 || target.isEmpty()) {
        Failure = {read > 0 ? quint32(read) : quint32(WinError::BadExeFormat), QString()};
        return false;
      }
      // The target is executed as it stands: it goes through neither KindOf nor
      // FindExternalProgram again, so its extension no longer selects an interpreter.
      Command = QStringList{target} + SplitCommandLine(arguments) + Rest;
      if (!linkDir.isEmpty()) WorkDir = linkDir;
      // A link can add the wish for administrator rights but cannot take back the one set in the
      // task.
      Elevate = Elevate || runAsAdmin;
      return true;
    }
    case pkProgram: Command = QStringList{Path} + Rest; return true;
  }
  return false;
}

// Overwrites the characters before the list lets go of them. Copies of a QString share one buffer,
// so detach first gives this string its own; text that another copy still uses stays intact, and
// is not wiped either.
void WipeArguments(QStringList &Args) {
  for (QString &a : Args) {
    a.detach();
    // OPENSSL_cleanse is not optimised away as a plain memset before a release can be. The size
    // counts UTF-16 units and has to be turned into bytes.
    OPENSSL_cleanse(a.data(), size_t(a.size()) * sizeof(QChar));
  }
  Args.clear();
}

void WipeString(QString &S) {
  S.detach();
  OPENSSL_cleanse(S.data(), size_t(S.size()) * sizeof(QChar));
  S.clear();
}

}  // namespace

TExtProgEnv ExtProgEnvOf(const TBackupTaskModel &Task, TTaskLog *Log, TInteraction Mode,
                         UserInteraction *Ui) {
  TExtProgEnv env;
  env.TaskName = Task.LoadedTaskName;
  // An FTP task starts with an empty "%dest%", so its destination text is not passed off as a
  // local folder.
  env.Destination = Task.BuFtp ? QString() : Task.Destination;
  env.ZipName = Task.ZipMethod() ? Task.ZipName : QString();
  env.TaskDir = CurrentTaskDir;
  env.ProgramDir = ProgramDir;
  env.SystemDir = GetSystemDir();
  // A log that has no file yet counts like no log at all, and the task's last log file is used
  // instead.
  env.LogFile = Log && !Log->LastLogFile().isEmpty() ? Log->LastLogFile() : Task.LastLogFile;
  env.HiddenCommands = CommandsEnciphered(Task.CmdEnc);
  env.Log = Log;
  env.Mode = Mode;
  env.Ui = Ui;
  return env;
}

QString ExpandExtProgPlaceholders(const QString &Cmd, const QString &StatusText,
                                  const TExtProgEnv &Env) {
  const QStringList args = SplitCommandLine(Cmd);
  // The null password makes PlaceholderValues insert the prompt text, so a real password cannot
  // get into this string.
  return CommandLineForLog(args, PlaceholderValues(args, Env, StatusText, nullptr));
}

QString CommandDisplayText(const TExternalProg &Prog, qint32 Status, const TExtProgEnv &Env) {
  // Tested first, so that hiding also covers the raw command that Status -2 asks for.
  if (Env.HiddenCommands) return _("Hidden command line");
  if (Status == -2) return Prog.Command;
  return ExpandExtProgPlaceholders(Prog.Command, StatusTextOf(Status), Env);
}

bool FindExternalProgram(const QString &Token, const TExtProgEnv &Env, QString &Path,
                         TExtProgKind &Kind) {
  Kind = KindOf(Token);
  Path.clear();
  if (Token.isEmpty()) return false;
  QStringList dirs{Env.TaskDir};
  if (Kind == pkProgram) dirs << Env.ProgramDir << Env.SystemDir;
  for (const QString &dir : dirs) {
    // A shortcut given as ".lnk" is the desktop entry of that name.
    const QString name = Kind == pkShortcut && !QFileInfo::exists(ExpandRelativePath(dir, Token))
                             ? ShellLinkFileName(Token)
                             : Token;
    Path = Existing(dir, name);
    if (!Path.isEmpty()) return true;
    // An absolute name leads to the same file from every folder, so one try is enough.
    if (IsAbsolutePath(Token)) break;
  }
  return false;
}

void ShowExternalProgramPrompt(TProgressSink *Sink, const QString &Destination,
                               const QString &AHint, const QString &APrompt) {
  if (!Sink) return;
  Sink->SetDestination(Destination);
  Sink->UpdatePrompt(ssNoSrc, AHint, APrompt, 0);
  Sink->SetLockStatus(lsWaiting);
  Sink->UpdateView();
}

namespace {

// The texts of one run of a program: its window title, its command line as
// the log shows it, and the heads of its error line and error box.
struct TRunTexts {
  bool Before = false;  // the program before the backup
  QString Title;
  // Holds either the hidden form or the command with the prompt text for the password. The log
  // lines and boxes of a run are built from it and so never carry the password.
  QString Shown;
  QString ErrorLine;
  QString ErrorBox;
};

// Where the program wants administrator rights this process lacks: the
// command through pkexec; false (and Failure) where that cannot be.
bool ElevateCommand(const TExtProgEnv &Env, QStringList &Command, QString &WorkDir,
                    TStartFailure &Failure, bool &ViaPkexec) {
  if (!MayAsk(Env.Mode)) {
    Failure = {ElevationRequiredCode,
               _("The program needs administrator rights, which an unattended run cannot ask "
                 "for")};
    return false;
  }
  QStringList elevated = ElevatedCommand(Command, WorkDir);
  if (elevated.isEmpty()) {
    Failure = {WinError::NotSupported,
               _("Running a program with administrator rights needs pkexec (polkit), which "
                 "is not installed")};
    return false;
  }
  // The new vector may share its strings with Command. WipeArguments detaches each one before it
  // overwrites, which keeps the new vector readable.
  WipeArguments(Command);
  Command = elevated;
  // The folder has already gone to ElevatedCommand; the process itself is started without one.
  WorkDir.clear();
  // The caller needs this for two things: the password goes to standard input only, and the exit
  // codes 126 and 127 are read as pkexec's own.
  ViaPkexec = true;
  return true;
}

// The result of a run that started (Ready) and ended with R, or of one that
// could not start (Failure), with its log line and error box.
TExtProgResult JudgeRun(const TExternalProg &Prog, const TExtProgEnv &Env, const TRunTexts &T,
                        bool Ready, quint32 R, const TStartFailure &Failure) {
  TExtProgResult result;
  // Zero, or a value with ChildErrorFlag, is a program's exit code, held in the low 16 bits:
  // ChildErrorFlag with 3 gives Code 3. Other values are a time-out or a system error.
  if (Ready && (R == 0 || (R & ChildErrorFlag))) {
    result.Code = qint32(R & 0xFFFF);
    result.Status = xpSuccess;
    // ErrorLevel has two meanings in the test below. Before the backup it is a limit: with 4, the
    // codes 1 to 3 are accepted and 4 is not. After the backup it is a set of bits, of which
    // epIgnoreExitCode accepts every code.
    if (result.Code == 0) {
      Log(Env, 1,
          QStringLiteral("  ### ") +
              SafeFormat(_("External program was successful: %s"), {T.Shown}));
    } else if ((T.Before && result.Code < Prog.ErrorLevel) ||
               (!T.Before && (Prog.ErrorLevel & epIgnoreExitCode))) {
      Log(Env, 1,
          QStringLiteral("  ### ") +
              SafeFormat(_("External program (%s) returned accepted errorlevel: %u"),
                         {T.Shown, result.Code}));
    } else {
      result.Status = xpNotAccepted;
      const QString level = SafeFormat(_("Returned errorlevel = %u"), {result.Code});
      Log(Env, 1, T.ErrorLine + level);
      ShowError(Env, T.Title, T.ErrorBox + QStringLiteral("\r\n") + level);
    }
  } else if (Ready && R == WaitTimeoutResult) {
    result.Status = xpFailed;
    result.Code = qint32(R);
    const QString text = SafeFormat(_("Time out executing external program: %s"), {T.Shown});
    Log(Env, 1, QStringLiteral("  ### ") + text);
    // The time-out is logged in any case and Code keeps its value. Only the ignore bit or a
    // confirmed question turns it into a success; an unattended run without the bit stays at
    // xpFailed.
    if (Prog.Wait & epIgnoreTimeout)
      result.Status = xpSuccess;
    else if (MayAsk(Env.Mode) &&
             InteractionOf(Env.Ui).Confirm(
                 T.Title, text + QStringLiteral("\r\n") + _("Continue backup?"), false))
      result.Status = xpSuccess;
  } else {
    // Two cases end here: a start that was refused, where R is Failure.Code, and an execution that
    // came back with a system error, where Failure is empty.
    result.Status = xpFailed;
    result.Code = qint32(R);
    const QString reason = Failure.Text.isEmpty() ? SystemErrorMessage(R) : Failure.Text;
    Log(Env, 1, T.ErrorLine + reason);
    ShowError(Env, T.Title, T.ErrorBox + QStringLiteral("\r\n") + reason);
  }
  return result;
}

}  // namespace

TExtProgResult RunExternalProgram(const TExternalProg &Prog, const TExtProgEnv &Env,
                                  qint32 Status) {
  TExtProgResult result;
  // The untouched result has Status xpNotRun, which RunStep counts as neither run nor failed.
  if (Prog.Command.isEmpty() || !(Prog.Wait & epEnabled)) return result;

  TRunTexts texts;
  texts.Before = Status < 0;
  texts.Title =
      texts.Before ? _("External program before backup") : _("External program after backup");
  const QString &title = texts.Title;
  const QString statusText = StatusTextOf(Status);
  const QStringList templ = SplitCommandLine(Prog.Command);
  texts.Shown = Env.HiddenCommands
                    ? _("Hidden command line")
                    : CommandLineForLog(templ, PlaceholderValues(templ, Env, statusText, nullptr));
  const QString &shown = texts.Shown;
  texts.ErrorLine = QStringLiteral("  ### ") +
                    SafeFormat(_("Error executing:%s%s"), {QStringLiteral(" "), shown}) +
                    QStringLiteral(" -> ");
  texts.ErrorBox = SafeFormat(_("Error executing:%s%s"), {QStringLiteral("\r\n"), shown});

  // The password: asked only where somebody may answer.
  QString password;
  const bool wantsPassword =
      Prog.Command.contains(QLatin1String("%password%"), Qt::CaseInsensitive);
  if (wantsPassword) {
    // A mode that may ask is not enough: Ui is used directly below and must not be null.
    if (!MayAsk(Env.Mode) || !Env.Ui) {
      Log(Env, 1,
          texts.ErrorLine +
              _("The program needs a password, which an unattended run cannot ask for"));
      result.Status = xpFailed;
      return result;
    }
    const QString prompt =
        SafeFormat(_("Executing the external program:\r\n%s\r\nrequires a password!"),
                   {ExpandExtProgPlaceholders(Prog.Command, statusText, Env)});
    if (!Env.Ui->AskPassword(title, prompt, password)) {
      // The dialog may have filled the string before it was dismissed, so it is wiped on this way
      // out as well.
      WipeString(password);
      result.Status = xpFailed;
      return result;
    }
  }
  const bool releaseLog = Prog.Command.contains(QLatin1String("%logfile%"), Qt::CaseInsensitive);

  // The password never enters the argument vector, which every local user
  // can read (/proc/<pid>/cmdline): "%password%" stands for nothing there
  // (an argument that is the placeholder alone is left out), and the
  // program reads the password from CORVANE_PASSWORD or its standard input.
  QStringList runTempl;
  for (const QString &arg : templ)
    if (!wantsPassword || arg.compare(QLatin1String("%password%"), Qt::CaseInsensitive) != 0)
      runTempl << arg;
  // Empty but not null, which makes PlaceholderValues use it instead of the prompt text: an
  // argument "-p%password%" becomes "-p".
  const QString noPassword;
  QStringList args =
      SubstituteArguments(runTempl, PlaceholderValues(runTempl, Env, statusText, &noPassword));
  QString path;
  TExtProgKind kind = pkProgram;
  // The name is looked up after the replacement, so it may hold placeholders itself, such as
  // "%taskdir%/job.sh". An empty list gives an empty name, which the search rejects.
  if (!FindExternalProgram(args.value(0), Env, path, kind)) {
    // From the password question on, a way out of this function has to wipe what it holds by
    // itself.
    WipeArguments(args);
    WipeString(password);
    result.Status = xpNotFound;
    Log(Env, 1,
        QStringLiteral("  ### ") +
            SafeFormat(_("External program not found:%s%s"), {QStringLiteral(" "), shown}));
    ShowError(Env, title,
              SafeFormat(_("External program not found:%s%s"), {QStringLiteral("\r\n"), shown}));
    return result;
  }
  Log(Env, 3, QStringLiteral("  ### ") + SafeFormat(_("Starting external program: %s"), {shown}));

  QStringList command;
  QString workDir = WithoutTrailingSlash(Env.TaskDir);
  bool elevate = (Prog.Wait & epRunAsAdmin) != 0;
  TStartFailure failure;
  bool ready = CommandFor(kind, path, args.mid(1), command, workDir, elevate, failure);
  // command now has its own list of what is needed from args and is the one to wipe at the end.
  WipeArguments(args);
  bool viaPkexec = false;
  // A failure of CommandFor must stay as it is, so elevation is tried only after success, and only
  // if this process lacks the rights.
  if (ready && elevate && !IsElevated())
    ready = ElevateCommand(Env, command, workDir, failure, viaPkexec);

  // Stands as the result only if nothing gets executed; otherwise the execution replaces it.
  quint32 r = failure.Code;
  QStringList output;
  if (ready) {
    TExecOptions options;
    options.Cancelled = Env.Cancelled;
    // pkexec clears the environment: an elevated program gets the
    // password on its standard input only.
    if (wantsPassword && !viaPkexec)
      options.Environment << QLatin1String(ExtProgPasswordVariable) + u'=' + password;
    // Sent with and without pkexec. The line break lets a program that reads a single line finish
    // its read.
    if (wantsPassword) options.Input = password.toUtf8() + '\n';
    const bool console = Prog.Wait & epShowConsole;
    // With epShowConsole the output is collected and shown after the program has ended; without it
    // nothing is kept.
    options.DiscardOutput = !console;
    // Release and reopen form a pair around the execution. A return or a log line placed between
    // them would meet a released log.
    if (releaseLog && Env.Log) Env.Log->ReleaseLogFile(1);
    r = ExecuteAndCapture(command, workDir, console ? quint8(cfCapture | cfStdErr) : quint8(0),
                          Prog.TimeoutSeconds() * 1000, false, console ? &output : nullptr, nullptr,
                          options);
    if (releaseLog && Env.Log) Env.Log->ReopenLogFile(1);
    // The environment entry and the input are further copies of the password, so wiping the string
    // alone would leave them behind.
    WipeArguments(options.Environment);
    OPENSSL_cleanse(options.Input.data(), size_t(options.Input.size()));
    // Replacing the value also drops ChildErrorFlag. JudgeRun then reports a failed start with the
    // system's message, and neither ErrorLevel nor epIgnoreExitCode can accept it.
    if (viaPkexec && (r & ChildErrorFlag)) {
      // pkexec's own codes: the authorisation was dismissed, or refused.
      if ((r & 0xFFFF) == 126) r = WinError::Cancelled;
      if ((r & 0xFFFF) == 127) r = WinError::AccessDenied;
    }
    // Comes before JudgeRun, so the user sees the program's output ahead of an error box about its
    // exit code.
    if (console && !output.isEmpty() && Env.Ui)
      Env.Ui->ShowText(title, output.join(QLatin1Char('\n')));
  }
  WipeArguments(command);
  WipeString(password);

  return JudgeRun(Prog, Env, texts, ready, r, failure);
}

// ---- The two moments of a run ---------------------------------------------------------

namespace {

// Shorter than the log: an accepted exit code such as 3 is reported as plain success, and a
// failure is named without its reason. Only xpNotAccepted uses LevelShown, the command with an
// empty "%status%"; xpNotRun gives no line.
QString MailLineOf(const TExtProgResult &Result, const QString &Shown, const QString &LevelShown) {
  const QString prefix = QStringLiteral("  ### ");
  switch (Result.Status) {
    case xpSuccess: return prefix + SafeFormat(_("External program was successful: %s"), {Shown});
    case xpFailed:
      return prefix + SafeFormat(_("Error executing:%s%s"), {QStringLiteral(" "), Shown});
    case xpNotAccepted:
      return prefix + SafeFormat(_("Error executing:%s%s"), {QStringLiteral(" "), LevelShown}) +
             QStringLiteral(" (") + SafeFormat(_("Returned errorlevel = %u"), {Result.Code}) +
             QLatin1Char(')');
    case xpNotFound:
      return prefix +
             SafeFormat(_("External program not found:%s%s"), {QStringLiteral(" "), Shown});
    default: return QString();
  }
}

// The part common to both moments. GoOn keeps its default of true here, and only RunProgramBefore
// judges it.
TExtProgStep RunStep(const TExternalProg &Prog, const TExtProgEnv &Env, qint32 Status,
                     const QString &Hint) {
  TExtProgStep step;
  ShowExternalProgramPrompt(Env.Sink, Env.Destination, Hint, CommandDisplayText(Prog, -1, Env));
  step.Result = RunExternalProgram(Prog, Env, Status);
  // Takes back the waiting state that ShowExternalProgramPrompt has set, also when no program
  // could be started.
  if (Env.Sink) Env.Sink->SetLockStatus(lsNormal);
  step.Ran = step.Result.Status != xpNotRun;
  // A program that was not found counts as failed here, even where the backup goes on.
  step.Failed = step.Ran && step.Result.Status != xpSuccess;
  step.MailLine = MailLineOf(step.Result, CommandDisplayText(Prog, Status, Env),
                             CommandDisplayText(Prog, -1, Env));
  return step;
}

}  // namespace

bool PostProgramDue(const TExternalProg &Post, qint32 StatusCode, qint32 CopyCount) {
  // Each group of status codes looks at one skip bit only. epNotWhenNoFiles matters for status 0
  // alone: a cancelled run that copied nothing depends on epNotAfterCancel.
  if (StatusCode == 0) return !((Post.ErrorLevel & epNotWhenNoFiles) && CopyCount == 0);
  if (StatusCode == 2 || StatusCode == 5) return !(Post.ErrorLevel & epNotAfterCancel);
  return !(Post.ErrorLevel & epNotAfterErrors);
}

TExtProgStep RunProgramBefore(const TExternalProg &Pre, const TExtProgEnv &Env) {
  if (!Pre.Enabled()) return {};
  TExtProgStep step = RunStep(Pre, Env, -1, _("External program before backup"));
  // Written as exclusions so that xpNotFound lets the backup go on: that step has Failed and GoOn
  // both true.
  step.GoOn = step.Result.Status != xpFailed && step.Result.Status != xpNotAccepted;
  return step;
}

TExtProgStep RunProgramAfter(const TExternalProg &Post, const TExtProgEnv &Env, qint32 StatusCode,
                             qint32 CopyCount) {
  if (!Post.Enabled()) return {};
  if (!PostProgramDue(Post, StatusCode, CopyCount)) {
    Log(Env, 1,
        QStringLiteral("  ### ") + _("External program after backup") + u' ' + _("was skipped") +
            QStringLiteral(" [") + QString::number(StatusCode) + u']');
    // The default step has Ran and Failed false and an empty MailLine, so a skipped program shows
    // up in the log only.
    return {};
  }
  return RunStep(Post, Env, StatusCode, _("External program after backup"));
}
