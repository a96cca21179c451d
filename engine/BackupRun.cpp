// The frame of a backup run: its headers, the lock file, the password, the
// backup kind, the program before, the shadow copy, the stop exit and the
// exception structure. The loop over the entries is BackupRunEntries.cpp,
// the completion BackupRunFinish.cpp.

#include "BackupRunSteps.h"

#include "AesLib.h"
#include "BackupCycle.h"
#include "CvUtils.h"
#include "EventLog.h"
#include "ExternalPrograms.h"
#include "FtpSettings.h"
#include "FtpUtils.h"
#include "InitProg.h"
#include "LongPathFileUtils.h"
#include "MountTable.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TaskChecks.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserArchiveState.h"
#include "UserInteraction.h"
#include "VssAPI.h"
#include "VssUtils.h"
#include "WinApiUtils.h"
#include "WinNet.h"
#include "ZipUtilsWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>

namespace {

// Takes one task from a configuration check to a result record. Run calls the steps in a fixed
// order, and they hand state on through members: Job carries the password, the clock and the
// snapshot mapping, while Stop, DestOk and CycleOk decide how far the run gets. Up to the shadow
// copy a refusal leaves by an early return; from there on Complete is called even when a step
// throws. Apart from a failed configuration check, which comes before the lock, these exits go
// through FinalCleanUp, and MakeResult then builds the record from the members.
const QString Stars = QStringLiteral("  *** ");

// The backup kinds as the editor's backup-mode list names them.
QString BackupModeItem(qint32 Kind) {
  switch (Kind) {
    case 1: return _("Full (new)");
    case 2: return _("Differential");
    case 3: return _("Incremental");
    default: return _("Update");
  }
}

// The letter brings its own leading blank, so it can be appended straight to a title. Update
// yields an empty string, which DecideBackupKind tests to choose the separator before the
// encryption mark.
QString ModeLetter(qint32 Kind) {
  switch (Kind) {
    case 1: return QStringLiteral(" (F)");
    case 2: return QStringLiteral(" (D)");
    case 3: return QStringLiteral(" (I)");
    default: return QString();
  }
}

// How a slot's run is scheduled, for the log.
QString ScheduleDescription(const TBackupSlotInfo &Slot) {
  // Only the two kinds with a clock time in their text, asDailyAt and asLogoff, use this value.
  const QString time = Slot.NextTime.time().toString(QStringLiteral("HH:mm"));
  switch (Slot.BuProcess) {
    case asLogon: return _("Always on logon");
    case asDaily: return _("Once per day on logon");
    case asDailyAt: return SafeFormat(_("At %s on %s"), {time, WeekdaysText(qint32(Slot.WeekDay))});
    case asLogoff: return SafeFormat(_("On logoff not before %s"), {time});
    case asWeekly: return _("On first logon on ") + WeekdaysText(qint32(Slot.WeekDay));
    case asWeekDay: return _("On first logoff on ") + WeekdaysText(qint32(Slot.WeekDay));
    case asByRequest: return _("By request");
    default: return _("Deactivated");
  }
}

// An unknown id gives an empty text, and WriteHeaders then leaves the caller line out.
QString CallerText(qint32 CallerId) {
  switch (CallerId) {
    case 1: return _("Started by a scheduled task");
    case 2: return _("Started by CvMailBackup");
    case 3: return _("Started by CvStarter");
    case 4: return _("Started by CvPlaner");
    case 5: return _("Started by CvMon");
    default: return QString();
  }
}

QString CallerCode(qint32 CallerId) {
  static const char *const Codes[] = {"WS", "MB", "CS", "CP", "CM"};
  // Ids count from 1 and the table from 0, so id 3 reads Codes[2], "CS". The range check keeps any
  // other id from reading outside the table.
  return CallerId >= 1 && CallerId <= 5 ? QLatin1String(Codes[CallerId - 1]) : QString();
}

// The password bytes are wiped when the run no longer needs them.
void Wipe(QByteArray &Bytes) {
  // OPENSSL_cleanse is not optimized away as a plain memset before a release may be; clear() alone
  // would give the buffer back with the password still in it.
  if (!Bytes.isEmpty()) OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size()));
  Bytes.clear();
}

}  // namespace

TBackupRun::TBackupRun(TBackupTaskModel &ATask, TTaskLog &ALog, const TBackupRunContext &AContext)
    : Task(ATask),
      Log(ALog),
      Ctx(AContext),
      Progress(AContext.Progress),
      Control(AContext.Control) {
  // With a control of its own when the caller passes none, the run can use Control without a null
  // check. FOwnControl owns that object; Control is just a pointer to whichever one is in use.
  if (!Control) {
    FOwnControl = std::make_unique<TRunControl>();
    Control = FOwnControl.get();
  }
  Job = std::make_unique<TBackupJob>(Task, Log, Progress, Ctx.Ui, Control);
  Job->Settings.DelTemp = Ctx.Options.DelTemp;
  // Now() asks the job for the time, so a clock given by the caller applies to the run's start,
  // end and log times alike.
  if (Ctx.Now) Job->Now = Ctx.Now;
  Job->ZipName = Ctx.ZipName;
  Job->ReplSourceDrv = Ctx.Options.ReplSourceDrv;
  Mail.Log = &Log;
  Mail.Ui = Ctx.Ui;
  Mail.Mailer = Ctx.Mailer;
  // The callback holds this run's address and looks up MailMode at each call, so lines follow the
  // mode that Run has taken from the task.
  Job->AddToMail = [this](const QString &Line) { ToMail(Line); };
}

// A second wipe for a run that is left without FinalCleanUp; after a normal end the array is
// already empty and nothing happens.
TBackupRun::~TBackupRun() {
  if (Job) Wipe(Job->ActPwd);
}

QDateTime TBackupRun::Now() const { return Job->Now(); }

QString TBackupRun::DateTimeText(const QDateTime &Time) {
  return FormatDateTimeText(DateDisplayFormat + u' ' + TimeSecDisplayFormat, Time,
                            ProgramFormatSettings);
}

void TBackupRun::ToMail(const QString &Line) { Mail.AddToMail(MailMode, Line); }

void TBackupRun::LogAndMail(qint32 Level, const QString &Line) {
  Log.WriteToLog(Level, Line);
  ToMail(Line);
}

QString TBackupRun::UniqueTempName(const QString &Dir, const QString &Prefix,
                                   const QString &Ext) const {
  // The staging folder is private to the user (mode 0700); the random part
  // keeps parallel runs apart.
  for (;;) {
    // 64 random bits in base 36 make at most 13 letters and digits. Ext has to bring its own dot.
    const QString name = AddTrailingDelimiter(Dir) + Prefix + u'-' +
                         QString::number(QRandomGenerator::global()->generate64(), 36) + Ext;
    // The name is found free but not reserved: no file exists until the caller creates one.
    if (!FileExistsXL(name, false)) return name;
  }
}

QString ReplaceModePlaceholder(const QString &Text, qint32 Kind) {
  static const char *const Words[] = {"Updt", "Full", "Diff", "Incr"};
  // Works on a copy, since replace() changes the string in place. Kind 2 turns "D:/%MODE%/Mail"
  // into "D:/Diff/Mail"; kinds outside 0 to 3 are clamped to the nearest word, and a text without
  // the placeholder comes back unchanged.
  return QString(Text).replace(QStringLiteral("%mode%"), QLatin1String(Words[qBound(0, Kind, 3)]),
                               Qt::CaseInsensitive);
}

// ---- The run ------------------------------------------------------------------------------

TBackupRunResult TBackupRun::Run() {
  // The run counts as failed until a later step says otherwise, so the early exits need not set a
  // result: MakeResult reports brError as Failed.
  Result = brError;
  Task.SaveDirCounts();
  Task.Heute = Now().date();
  Log.InitLog(_("Data backup"));
  MailMode = Task.MailMode;
  Job->StartTime = Now();
  // A number from 1 up means a scheduled slot; below that the task was started directly and is
  // named by its path, or as new if it has none.
  if (Ctx.Nr >= 1)
    Title = SafeFormat(_("Automatic backup %u: "), {Ctx.Nr}) + Ctx.Slot.TaskName;
  else if (!Ctx.TaskPath.isEmpty())
    Title = _("Backup task") + QStringLiteral(": ") +
            MakeRelativePath(AddTrailingDelimiter(CurrentTaskDir), Ctx.TaskPath);
  else
    Title = _("New backup task");
  // Early exits already report a header, so it gets the bare title here; DecideBackupKind adds the
  // suffix later.
  Header = Title;

  // Nothing is locked and no password has been taken yet, so this exit needs no cleanup.
  if (!CheckConfiguration()) return MakeResult();

  // A marker of a run that did not end does not stop this one; this run
  // then leaves it alone (the main window offers to catch up on it).
  Locked = CreateLockFile(SettingsDir, Ctx.TaskPath);
  try {
    if (!TakePassword()) {
      FinalCleanUp();
      return MakeResult();
    }
    // Needs the password, so it follows TakePassword. If the user agreed to go on without
    // encryption, ActPwd is empty and Encryption stays null.
    if (Task.EncryptionOn() && !Job->ActPwd.isEmpty() && SeparateFiles(Task.DestMethod()))
      Job->Encryption =
          std::make_unique<TEncryption>(Job->ActPwd, Job->SelectedKeyMode(), Task.TaskBufferSize);
    // With a WaitTime of 30, iaDelay gives 30 and iaErrorPrompt 4126. Both quiet modes are
    // negative, which OpenProgress passes on as a flag, but only -1 suppresses the final status in
    // UnexpectedError.
    switch (Ctx.Interaction) {
      case iaDelay: DisplayDelay = Ctx.Options.WaitTime; break;
      case iaQuiet: DisplayDelay = -1; break;
      case iaErrorPrompt: DisplayDelay = Ctx.Options.WaitTime + 4096; break;
      case iaQuietError: DisplayDelay = -2; break;
      default: DisplayDelay = 0; break;
    }
    MayAsk = Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt;
    // Wider than MayAsk: iaQuietError may prompt while the destination is checked, yet no time
    // slot can be chosen in that mode.
    MayPrompt = MayAsk || Ctx.Interaction == iaQuietError;
    Job->MayAsk = MayAsk;
    // Known again once "/mode:" or the cycle have said whether the run
    // clears its destination (PrepareLoop); the header and the progress
    // window need it before.
    Sync = TBackupJob::SyncEnabled(Task);
    // Needs the password and Sync for the suffix. The headers need the finished Header, and
    // BaseDest below needs BackupKind for its placeholder.
    DecideBackupKind();
    WriteHeaders();
    Stop = !CheckTimeSlot();
    if (!Stop) {
      OpenProgress();
      const QString text = Task.BuFtp ? GetFtpUrl(Task.FtpPar) : Task.Destination;
      // The mode is filled in first, then the other placeholders; what is still left over
      // afterwards is what CheckDestinationText refuses.
      BaseDest = ExpandTaskPlaceholders(ReplaceModePlaceholder(text, BackupKind),
                                        GetFirstSourceVolume(Task), Task.BackupCount);
      if (!CheckDestinationText()) {
        if (Progress) Progress->Terminate();
        FinalCleanUp();
        return MakeResult();
      }
      // Comes before the snapshot, so changes the program has made to the sources by then are part
      // of what is read.
      RunProgramBefore();
    }
    // Set either by the time slot or by the program before; in both cases no snapshot has been
    // made and the destination has not been checked.
    if (Stop) {
      StopExit();
      FinalCleanUp();
      return MakeResult();
    }

    // From the shadow copy on, the completion runs whatever happens.
    try {
      CreateShadowCopy();
      InitTotals();
      // InitTotals clears the counters, so the warnings of the snapshot are kept apart and added
      // after it; the other order would lose them.
      C.WarnCount += VssWarnings;
      bool stop = false;
      QString error;
      if (Progress) Progress->SetDestination(BaseDest);
      DestOk = Job->CheckDestination(BaseDest, Ctx.Options.BuDir,
                                     Task.DirList.empty() ? QString() : Task.DirList[0].SPath,
                                     MayPrompt, DisplayDelay, stop, error);
      // Must follow InitTotals, which empties ErrorText.
      ErrorText = error;
      if (!DestOk && !error.isEmpty() && !Task.BuFtp) ToMail(Stars + error);
      if (DestOk) {
        PrepareLoop();
        // A refusal here is treated like an unusable destination: no entry is copied and no time
        // stamp is written.
        if (CycleOk && !DeletionsAllowed()) DestOk = false;
        if (DestOk && CycleOk) RunEntries();
      }
      Log.WriteErrorSummary();
      Log.WriteToLog(3, QString());
      // Unlike the two steps after it, this one also runs when the destination or the cycle
      // failed.
      if (Task.DestMethod() == TDestMethod::OneZip) FinishSingleZip();
      if (DestOk && CycleOk) WriteTimeStampAndDocument();
      if (DestOk && CycleOk && Task.BuFtp) Job->SweepFtpPartFiles();
      ReportDestination();
    } catch (...) {
      // Complete runs before the exception goes on to the outer handlers. The normal call stands
      // outside this inner try, so an exception thrown by Complete itself does not make it run
      // twice.
      Complete();
      throw;
    }
    Complete();
    AfterCompletion();
  } catch (const EZipError &e) {
    // The system's message is preferred to the exception's own text where there is one.
    UnexpectedError(e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg);
  } catch (const Exception &e) {
    UnexpectedError(e.Message());
  } catch (const std::exception &e) {
    UnexpectedError(QString::fromUtf8(e.what()));
  } catch (...) {
    UnexpectedError(QString());
  }
  // Reached after a normal end and after a caught exception alike.
  FinalCleanUp();
  return MakeResult();
}

bool TBackupRun::CheckConfiguration() {
  // For FTP the host takes the place of the destination folder. An empty one, or a task without
  // entries, ends the run.
  const QString dest = Task.BuFtp ? Task.FtpPar.Host : Task.Destination;
  if (!dest.isEmpty() && !Task.DirList.empty()) return true;
  // WriteHeaders is not reached on this path, so the log is begun here.
  Log.BeginLog(Job->StartTime, Title);
  Log.WriteToLog(1, Stars + _("Invalid task configuration") + QStringLiteral(": ") + Ctx.TaskPath);
  SetExitCode(ecInvalidTask);
  return false;
}

// A destination or log folder that still holds a placeholder or is relative
// would be made below the current folder: the run stops before anything is
// written there.
bool TBackupRun::CheckDestinationText() {
  const QString refusedLogs = ProgramSettings.Directories.LogDirRefusal;
  // A refused log folder is reported ahead of the destination. An FTP destination is a URL and not
  // a local folder, so it is not tested as one.
  const QString why = !refusedLogs.isEmpty() ? _("Log folder") + QStringLiteral(": ") + refusedLogs
                      : Task.BuFtp           ? QString()
                                             : UnusableFolderText(BaseDest);
  if (why.isEmpty()) return true;
  const QString text = _("Invalid task configuration") + QStringLiteral(": ") + why;
  Log.WriteToLog(1, Stars + text);
  ToMail(Stars + text);
  ErrorText = why;
  SetExitCode(ecInvalidTask);
  Result = brError;
  Failed = true;
  return false;
}

// An exception that left the run: whatever it was, the run failed, its log
// says so, and the exit code tells it.
void TBackupRun::UnexpectedError(const QString &Detail) {
  // The archive object goes first, so that it no longer holds the file whose parts are deleted
  // next.
  Job->ZipArchive.reset();
  if (!ZipTemp.isEmpty() && !Task.BuFtp) DeleteSplitZip(ZipTemp, -1);
  const QString text = _("Unexpected error during backup");
  // Only iaQuiet gives -1, so iaQuietError still shows this failure.
  if (Progress && DisplayDelay != -1)
    ShowFinalStatus(psError, _("Backup completed"), text, QStringLiteral(" "), 0, 0, 255);
  Log.WriteToLog(
      1, Stars + text + (Detail.isEmpty() ? QString() : QStringLiteral(" (") + Detail + u')'));
  SetExitCode(ecFileErrors);
  Result = brError;
  Failed = true;
}

// Leaves the password in Job->ActPwd, or returns false with the reason logged and the exit code
// set. A stored password is used without asking; a stored but empty one is handled as if none were
// stored.
bool TBackupRun::TakePassword() {
  if (!Task.EncryptionOn()) return true;
  QString password;
  if (Task.FixPassword) password = Task.CryptPwd;
  if (password.isEmpty()) {
    // Run sets MayAsk only after this method, so the same test is made here.
    const bool ask = Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt;
    bool given = false;
    if (ask)
      // A new password for what this run encrypts: typed twice, with the
      // minimum length of the settings.
      given = InteractionOf(Ctx.Ui).AskNewPassword(
          _("File encryption"), Title + QStringLiteral("\r\n") + _("uses file encryption!"),
          ProgramSettings.OtherSettings.MinPwdLength, password);
    if (!ask) {
      // Nobody can be asked: a task whose password is not stored cannot run
      // unattended.
      Log.BeginLog(Job->StartTime, Title);
      Log.WriteToLog(1, Stars + _("No encryption password specified!") + u' ' +
                            _("The task does not store its password, and an unattended run "
                              "cannot ask for one."));
      SetExitCode(ecInvalidTask);
      return false;
    }
    // The dialog can be confirmed with an empty password. A yes to this question lets the run
    // continue with ActPwd empty, and later steps go by that rather than by the task's encryption
    // setting.
    if (given && password.isEmpty())
      given = InteractionOf(Ctx.Ui).Confirm(
          _("File encryption"),
          _("No encryption password specified!\r\nContinue backup without encryption?"), false);
    if (!given) {
      Log.BeginLog(Job->StartTime, Title);
      Log.WriteToLog(1, Stars + _("Canceled by user"));
      SetExitCode(ecStopped);
      return false;
    }
  }
  Job->ActPwd = password.toUtf8();
  return true;
}

// The first match wins: the cycle of a scheduled slot, then the task's own kind for a slot without
// a cycle, then the kind from the options, and last the task's kind. The options therefore have no
// effect on a scheduled run.
void TBackupRun::DecideBackupKind() {
  const qint32 taskKind = BackupModeIndex(Task);
  BackupKind = taskKind;
  const TSchedule &cycle = Ctx.Slot.SchedProps;
  Alternating = Ctx.Nr >= 1 && IsAlternating(cycle);
  if (Alternating) {
    BackupKind = CycleBackupKind(cycle);
    ModeSuffix = ModeLetter(BackupKind);
  } else if (Ctx.Nr >= 1) {
    ModeSuffix = Sync ? QStringLiteral(" (S)") : ModeLetter(taskKind);
  } else if (Ctx.Options.SpecMode >= 1) {
    // A SpecMode of 5 becomes 3 and shows as " (I)".
    BackupKind = qBound(1, Ctx.Options.SpecMode, 3);
    ModeSuffix = ModeLetter(BackupKind);
  } else {
    ModeSuffix = Sync ? QStringLiteral(" (S)") : QString();
  }
  // A full run is named after the task's own mode: when the cycle of a differential task calls for
  // a full backup, the text still reads "Differential".
  BackupModeText = BackupModeItem(BackupKind == 1 ? taskKind : BackupKind);
  // A full slot run becomes " (F)+(Encrypted)"; an update without a letter gets just "
  // (Encrypted)".
  if (!Job->ActPwd.isEmpty())
    ModeSuffix +=
        (ModeSuffix.isEmpty() ? QStringLiteral(" ") : QStringLiteral("+")) + _("(Encrypted)");
  Header = Title + ModeSuffix;
}

void TBackupRun::WriteHeaders() {
  // The mail is set up before the lines below are added to it.
  Mail.InitMail(MailMode, Job->StartTime, _("Data backup"), Header);
  Log.BeginLog(Job->StartTime, Header);
  if (Ctx.Nr < 1) {
    Log.WriteToLog(3, QStringLiteral("  ") + _("Filename:") + u' ' + Ctx.TaskPath);
    const QString caller = CallerText(Ctx.Options.CallerId);
    if (!caller.isEmpty()) {
      Log.LogInfo = QStringLiteral("  ->  ") + caller;
      Log.WriteToLog(1, Log.LogInfo);
    }
  } else {
    const QString line = QStringLiteral("      ") + _("Filename:") + u' ' + Task.LoadedTaskName;
    Log.WriteToLog(2, line);
    ToMail(line);
    Log.LogInfo = QStringLiteral("      Time schedule: ") + ScheduleDescription(Ctx.Slot);
    Log.WriteToLog(2, Log.LogInfo);
  }
  const QString computer = QStringLiteral("  ") + _("Computer: ") + GetLocalComputerName();
  Log.WriteToLog(2, computer);
  ToMail(computer);
  Log.WriteToLog(
      1, QStringLiteral("  ") + _("Method: ") + DestModeText(Task.DestMode, Task.MaxZipSize));
  // A store that was rebuilt or that another program holds reads every file
  // as changed: the run copies more than usual, and says why.
  const QString storeNotice = UserArchiveStateNotice();
  if (!storeNotice.isEmpty()) {
    Log.WriteToLog(1, Stars + storeNotice);
    ToMail(Stars + storeNotice);
  }
  if (Log.CurrentLogMode() >= lmLong) {
    WriteItemLine(QStringLiteral("  ") + _("Settings: "), SettingsItems());
    WriteItemLine(QStringLiteral("  ") + _("Options:  "), OptionsItems());
  }
}

QStringList TBackupRun::SettingsItems() const {
  QStringList items;
  // The list names departures from the usual: for zip methods that is missing compression, for
  // separate files it is compression being used. Alternate streams, permissions and the like are
  // listed for separate files only.
  if (IsZip(Task.DestMethod())) {
    if (!Task.Compress) items << _("No compression of files");
  } else {
    if (Task.Compress)
      items << _("Compress files") +
                   (Task.CompressAsZip ? QStringLiteral(" ") + _("as zip") : QString());
    if (Task.CopyAltStreams) items << _("Copy alternate data streams");
    if (Task.CopySummary) items << _("Copy document summary");
    if (Task.CopyPermissions) items << _("Copy file permissions");
    if (Task.CreationTime) items << _("Copy creation time");
  }
  if (Task.CopyNoAttributes) items << _("Do not copy file attributes");
  // Goes by the password in hand, so a run continued without one is not listed as encrypted.
  if (!Job->ActPwd.isEmpty()) items << _("Encrypt files");
  if (Task.EncryptFilenames && IsZip(Task.DestMethod())) items << _("Encrypt filenames");
  if (Task.Verify) items << _("Verify copied files");
  if (Task.EmptyDirs) items << _("Delete empty directories at destination");
  if (Task.DeleteFile) items << _("Delete source files after backup");
  return items;
}

QStringList TBackupRun::OptionsItems() const {
  QStringList items;
  if (Task.SyncRule() != TSyncMode::Off) {
    static const char *const Modes[] = {"Off", "All files", "Selected files, retain other",
                                        "Selected files, delete other"};
    items << _("Synchronize") + QStringLiteral(" - ") + _(Modes[qBound(0, Task.SyncMode, 3)]);
  }
  if (Task.BakFiles || Task.SyncFiles) {
    QStringList which;
    if (Task.BakFiles) which << _("During backup");
    if (Task.SyncFiles) which << _("During synchronization");
    items << _("Security backup of old file versions") + QStringLiteral(": ") +
                 which.join(_(" and "));
  }
  if (Task.MailMode != mmNone) items << _("Send mail after backup");
  const bool pre = Task.BuPreCmd.Enabled(), post = Task.BuPostCmd.Enabled();
  if (pre || post) {
    // Serves only to build the display text of the commands, so it gets no log and no user
    // interface.
    const TExtProgEnv env = ExtProgEnvOf(Task, nullptr, Ctx.Interaction, nullptr);
    const QString lead = _("External programs: ");
    QString text = lead;
    if (pre)
      text += SafeFormat(_("before Backup (%s)"), {CommandDisplayText(Task.BuPreCmd, -2, env)});
    if (post) {
      // The semicolon is the mark at which WriteItemLine breaks the item; the blanks, as many as
      // the lead is long, align "after" below "before".
      if (pre) text += u';' + QString(lead.size(), u' ');
      text += SafeFormat(_("after Backup (%s)"), {CommandDisplayText(Task.BuPostCmd, -2, env)});
    }
    items << text;
  }
  return items;
}

void TBackupRun::WriteItemLine(const QString &Lead, const QStringList &Items) {
  if (Items.isEmpty()) return;
  QStringList lines;
  for (qsizetype i = 0; i < Items.size(); ++i) {
    // An item that spans lines of its own ("before ...;" + "after ...").
    const QStringList parts = Items[i].split(u';');
    for (qsizetype p = 0; p < parts.size(); ++p) {
      // Only the very first line carries the lead, the others blanks of the same width. With the
      // lead "  Options:  " and the items "A" and "B;C", the lines are "  Options:  A;", then "B;"
      // and "C", each behind 12 blanks. split() removes the semicolons, and they are put back on
      // all lines but the last.
      const QString lead = i == 0 && p == 0 ? Lead : QString(Lead.size(), u' ');
      const bool more = p + 1 < parts.size() || i + 1 < Items.size();
      lines << lead + parts[p] + (more ? QStringLiteral(";") : QString());
    }
  }
  for (const QString &line : lines) Log.WriteToLog(2, line);
}

bool TBackupRun::CheckTimeSlot() {
  switch (Task.CmdTmPeriod.Mode) {
    case tmPrompt: {
      // Only a run that may ask can have a time slot chosen for it.
      TTimePeriod period = Task.CmdTmPeriod;
      // The choice is made on a copy, so a cancelled dialog leaves the task's period untouched. A
      // run that may not ask ends as cancelled, too.
      if (MayAsk && Ctx.SelectTimeSlot && Ctx.SelectTimeSlot(period)) {
        Task.CmdTmPeriod = period;
        return true;
      }
      Log.WriteToLog(1, Stars + _("Canceled by user"));
      return false;
    }
    case tmError:
      Log.WriteToLog(1, Stars + _("Invalid time slot from command line!"));
      return false;
    default: return true;
  }
}

void TBackupRun::OpenProgress() {
  if (!Progress) return;
  TProgressOptions options{poBackup, poMinimize, poPause};
  if (Ctx.Nr < 0) options.Include(poAction);
  if (Ctx.Nr >= 1) {
    options.Include(poAutoTask);
    if (Ctx.Slot.LastLogonSlot) options.Include(poAction);
  }
  QString caption = Header;
  const QString code = CallerCode(Ctx.Options.CallerId);
  if (!code.isEmpty()) caption += QStringLiteral(" - ") + code;
  // The last argument tells the window that the destination is cleared or synchronized before
  // copying; it relies on the early value of Sync set in Run.
  Progress->ShowProgress(Control, caption, _("Destination"), QString(), options, Ctx.BuAction,
                         DisplayDelay < 0, Task.ClearDest || (Sync && Task.SyncBefore));
}

TExtProgEnv TBackupRun::ProgramEnv(bool CancelCounts) {
  TExtProgEnv env = ExtProgEnvOf(Task, &Log, Ctx.Interaction, Ctx.Ui);
  env.Destination = Task.BuFtp ? QString() : BaseDest;
  env.ZipName = Task.ZipMethod() ? Ctx.ZipName : QString();
  env.Sink = Progress;
  // The callback copies this pointer instead of holding the run, so the control has to exist for
  // as long as the environment is used.
  TRunControl *control = Control;
  env.Cancelled = [control, CancelCounts] {
    control->DeliverPosted();
    const bool stop = control->TakeStopWaiting();
    // With CancelCounts false, only a request to stop waiting ends the wait; a cancel of the whole
    // run is then ignored.
    return stop || (CancelCounts && control->CancelRequest() != 0);
  };
  return env;
}

void TBackupRun::RunProgramBefore() {
  if (!Task.BuPreCmd.Enabled()) return;
  const TExtProgEnv env = ProgramEnv(true);
  // The leading :: picks the free function; without it the name would resolve to this method,
  // which takes no arguments.
  const TExtProgStep step = ::RunProgramBefore(Task.BuPreCmd, env);
  if (!step.MailLine.isEmpty()) ToMail(step.MailLine);
  // Failure and going on are separate answers: a program may fail and the backup still run, with
  // the failure reported in the result.
  PrgFailed = step.Failed;
  if (!step.GoOn) Stop = true;
}

// Ends a run that is stopped before the shadow copy. Complete is not called on this path, so the
// end line and the mail are produced here, and Result keeps its initial brError.
void TBackupRun::StopExit() {
  Log.WriteToLog(3, QString());
  LogAndMail(1, QStringLiteral("  ==> ") + _("End") + QStringLiteral(": ") + DateTimeText(Now()) +
                    QStringLiteral(" - ") + Header);
  try {
    Mail.SendMail(MailMode, Task.MailData, Job->StartTime, Now(), Task.LoadedTaskName,
                  _("Backup on "), _("Backup was canceled!"), _("Canceled by user"), true,
                  Ctx.Interaction);
  } catch (const Exception &e) {
    // A mail that cannot be sent is only logged, so the exit code is still set and the progress
    // window still closed.
    Log.WriteToLog(1, Stars + _("Sending mail") + QStringLiteral(" (") + e.Message() + u')');
  }
  SetExitCode(ecFileErrors);
  if (Progress) Progress->Terminate();
  Stopped = true;
}

void TBackupRun::CreateShadowCopy() {
  VssWarnings = 0;
  if (!Task.UseVss || Task.DirList.empty()) return;
  // Only the drive of the first entry is read from a snapshot; the other
  // drives are read directly.
  VssDrive = DriveOfPath(Task.DirList[0].SPath);
  const QString text = SafeFormat(_("Creating a snapshot for volume %s"), {VssDrive});
  LogAndMail(1, QStringLiteral("  ### ") + text);
  if (Progress) {
    Progress->SetDestination(BaseDest);
    Progress->SetPrompt(text);
    Progress->SetStepStyle(2);
  }
  Vss.reset(CreateVssThread(VssDrive, true));
  // Each source is read from a snapshot of the part of the volume that
  // holds it (a btrfs subvolume may hold a source without holding its drive).
  QStringList sources;
  for (const TExtensionList &entry : Task.DirList)
    if (entry.Selected && !entry.SPath.isEmpty()) sources.append(entry.SPath);
  // The sources and the log settings have to be in place before Start.
  Vss->SetSources(sources);
  Vss->SetLogFileName(GetLogDir() + QStringLiteral("CvVss.log"));
  Vss->SetWriteLog(ProgramSettings.OtherSettings.VssLog);
  TProgressSink *sink = Progress;
  Vss->SetOnStatusMessage([sink](const QString &Status) {
    if (sink) sink->SetPrompt(Status);
  });
  Vss->Start();
  Vss->WriteLineToLog(QStringLiteral("Corvane is creating a snapshot: ") + DateTimeText(Now()));
  while (!Vss->Done()) QThread::msleep(10);
  if (Vss->Success()) {
    VssDocument = UniqueTempName(Job->Settings.TempDir, QStringLiteral("VssBackupDoc"),
                                 QStringLiteral(".xml"));
    try {
      Vss->SaveBackupComponentsDocument(VssDocument);
    } catch (const Exception &) {
      // The document is optional: without it the snapshot is still used, and the empty name tells
      // FinalCleanUp that there is nothing to delete.
      VssDocument.clear();
    }
    const TVssThread *vss = Vss.get();
    // The callback points into the object owned by Vss, so ReleaseShadowCopy has to clear it
    // before Vss is reset.
    Job->SnapshotPath = [vss](const QString &Path) { return vss->SnapshotPathOf(Path); };
    Job->SnapshotStores.clear();
    for (const TShadowView &view : Vss->Views())
      Job->SnapshotStores.append(QFileInfo(view.Device).path());
    Job->ReplSourceDrv = VssDrive + u'=' + Vss->ShadowDeviceName();
    Log.WriteToLog(1, QStringLiteral("  ### ") +
                          SafeFormat(_("Snapshot was created: %s"), {Vss->ShadowDeviceName()}));
    LogShadowViews(sources);
  } else {
    Vss->WriteLineToLog(QStringLiteral("\r\nSnapshot creation failed"));
    LogAndMail(1,
               Stars + SafeFormat(_("Creating of a snapshot for volume %s failed!"), {VssDrive}));
    if (!VssApiAvailable())
      Log.WriteToLog(1, QStringLiteral("      -> ") +
                            _("Snapshots are not available on this system; the files are read "
                              "as they are."));
    // A failed snapshot does not end the run: the files are read directly and the drive
    // replacement goes back to the one from the options. With Vss null, ReleaseShadowCopy has
    // nothing to do.
    Vss.reset();
    Job->ReplSourceDrv = Ctx.Options.ReplSourceDrv;
  }
  if (Progress) Progress->SetStepStyle(0);
}

void TBackupRun::LogShadowViews(const QStringList &Sources) {
  const QString lead = QStringLiteral("      -> ");
  for (const TShadowView &view : Vss->Views())
    Log.WriteToLog(
        1, lead + SafeFormat(_("Files of \"%s\" are read from \"%s\""), {view.Root, view.Device}));
  // A subvolume nested in a source is no part of the snapshot that holds
  // the source: its files are read as they are now, and the user is told.
  QStringList warned;
  for (const TShadowView &view : Vss->Views()) {
    for (const QString &live : view.LiveOnlyPaths) {
      // A path that maps to itself has no snapshot of its own; any other is covered by one of the
      // views and needs no warning. Several views may name the same subvolume, but it is reported
      // once.
      if (warned.contains(live) || Vss->SnapshotPathOf(live) != live) continue;
      const bool inSource = std::any_of(Sources.begin(), Sources.end(), [&](const QString &s) {
        return PathIsAtOrBelow(QDir::cleanPath(live), QDir::cleanPath(s));
      });
      if (!inSource) continue;
      warned.append(live);
      LogAndMail(1, QStringLiteral("  *** ") +
                        SafeFormat(_("Warning: the subvolume \"%s\" is not part of the Volume "
                                     "Shadow Copy; its files are read as they are"),
                                   {live}));
      ++VssWarnings;
    }
  }
}

void TBackupRun::ReleaseShadowCopy() {
  if (!Vss) return;
  // The mappings are taken out of the job before the snapshot is deleted, so no path is still
  // directed to it.
  Job->SnapshotPath = nullptr;
  Job->SnapshotStores.clear();
  Job->ReplSourceDrv = Ctx.Options.ReplSourceDrv;
  Log.WriteToLog(
      1, QStringLiteral("  ### ") + SafeFormat(_("Deleting snapshot for volume %s"), {VssDrive}));
  try {
    Vss->DeleteShadowCopy();
  } catch (const Exception &e) {
    // A failed deletion is logged and does not change the result; the object is released either
    // way.
    Log.WriteToLog(1, Stars + e.Message());
  }
  Vss.reset();
}

void TBackupRun::InitTotals() {
  C = TBackupCounters();
  Before = C;
  qint64 total = 0;
  for (const TExtensionList &entry : Task.DirList) {
    if (!entry.Selected) continue;
    // The total is in bytes or in files, depending on SizeProgress. Counts of 10, -1 and 5 give
    // 15, because only positive values are added.
    const qint64 n = Job->Settings.SizeProgress ? entry.IBytes : entry.ICount;
    if (n > 0) total += n;
  }
  Job->TotalSize = total;
  if (Progress)
    Progress->SetTotalAmount(Job->Settings.SizeProgress ? FormatSize(total)
                                                        : FileCountText(qint32(total)));
  ErrorText.clear();
  StatusText.clear();
  SyncErrors = false;
}

void TBackupRun::FinalCleanUp() {
  CloseNetworkConnection();
  // Only a lock this run created is removed; the marker of another run stays.
  if (Locked) ReleaseLockFile();
  Locked = false;
  Job->Encryption.reset();
  Job->ZipArchive.reset();
  if (Job->FTP) {
    try {
      // Errors of the disconnect are swallowed, since the password must still be wiped and the
      // snapshot document deleted.
      Job->FTP->Disconnect();
    } catch (...) {
    }
  }
  Job->FTP.reset();
  Wipe(Job->ActPwd);
  if (!VssDocument.isEmpty()) DeleteFileXL(VssDocument, true);
  VssDocument.clear();
}

TBackupRunResult TBackupRun::MakeResult() {
  TBackupRunResult r;
  r.Result = Result;
  r.Failed = Failed || Result == brError;
  r.Status = Job->BuStatus;
  r.ExitCode = Job->ExitCode;
  r.StartTime = Job->StartTime;
  // A run that ended before an end time was set gets the current time.
  r.EndTime = FEndTime.isValid() ? FEndTime : Now();
  r.Counters = C;
  r.SyncErrors = SyncErrors || Job->SyncErrors;
  r.ProgramFailed = PrgFailed;
  r.Header = Header;
  r.StatusText = StatusText;
  r.ErrorText = ErrorText;
  r.LogFile = Log.LastLogFile();
  r.ShowLog = ShowLog;
  r.DeletedCount = Job->DeletedCount;
  r.SyncDeleted = Job->SyncDeleted;
  // One record per entry in the order of DirList, unselected ones included, so the caller can
  // match them by index.
  r.Entries.reserve(Task.DirList.size());
  for (const TExtensionList &e : Task.DirList)
    r.Entries.push_back({e.ICount, e.IBytes, e.SyncCount, e.IsAvailable});
  // Only a successful scheduled run moves its slot on; after a failure the slot keeps its last
  // time and its place in the cycle.
  if (!r.Failed && Ctx.Nr >= 1) {
    r.SlotUpdated = true;
    r.SchedProps = Ctx.Slot.SchedProps;
    if (r.SchedProps.StepMode >= csDaily) r.SchedProps.LastZyk = r.SchedProps.AktZyk;
    r.SlotLastTime = Job->StartTime;
  }
  return r;
}

TBackupRunResult RunBackup(TBackupTaskModel &Task, TTaskLog &Log,
                           const TBackupRunContext &Context) {
  TBackupRun run(Task, Log, Context);
  // The result is returned by value, so nothing in it depends on the run object, which is
  // destroyed here.
  return run.Run();
}
