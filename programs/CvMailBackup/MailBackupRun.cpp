/*
 * Backs up and restores mail profiles by handing task files to the main program. For a backup,
 * StartBackup settles the destination folder, turns the state into a task with WriteBackupTask,
 * notes the profile's path in the backup folder and launches the program. RunRestore likewise
 * writes its task first and launches only if Thunderbird is not found running on the target
 * profile. Both wait in RunMainProgram, which turns the way the run ended into a code and a text.
 * The task file carries the settings across, so it has to be complete before the launch.
 */
#include "MailBackupRun.h"

#include "BackupModes.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "LongPathFileUtils.h"
#include "MailProfiles.h"
#include "NativeNames.h"
#include "NumberUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ProfileTask.h"
#include "ProgramRun.h"
#include "RestoreTask.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString Global = QStringLiteral("Global");

// Leaves the root "/" as it is, while "/mail//" becomes "/mail".
QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// A command-line option as one argument (the option texts start with a blank).
QString Arg(const QString &Option) { return Option.trimmed(); }

}  // namespace

TMailBackupState::TMailBackupState() : DriveId(DefaultDriveId()) {
  ExcludedFiles = QStringLiteral("parent.lock,global-messages-db.sqlite");
  ExcludedTypes = QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
}

// Profile "work" with extension "ini" gives "cvmail-work.ini" in JobDir.
QString MailTaskFileName(const QString &JobDir, const QString &Profile, const QString &Extension) {
  return AddTrailingDelimiter(JobDir) + QStringLiteral("cvmail-") +
         MakeValidFileName(Profile, u'_') + u'.' + Extension;
}

// Takes over the settings but not the folders: destination, mail folder, profile, log folder and
// exclusions keep what State holds. After an exception the result is false, yet fields read before
// it have already changed.
bool ReadBackupTask(const QString &FileName, TMailBackupState &State) {
  if (!QFileInfo::exists(FileName)) return false;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    // The file holds "#" in place of a double quote; WriteBackupTask makes the opposite exchange.
    State.TaskNote = ReplaceChar(ini.ReadString(Global, QStringLiteral("Note"), {}), u'#', u'"');
    State.DriveId = ini.ReadString(Global, QStringLiteral("DriveId"), DefaultDriveId());
    State.BackupCount = ini.ReadInteger(Global, QStringLiteral("BackupCount"), 1);
    State.NoCompression = !ini.ReadBool(Global, QStringLiteral("Compress"), true);
    ReadMailData(ini, QStringLiteral("Mail"), State.MailData);
    State.MailMode = TMailMode(ini.ReadInteger(Global, QStringLiteral("SendMail"), 0));
    // Without a server or a recipient no mail can go out, so the stored mode is dropped.
    if (State.MailData.SMTP.isEmpty() || State.MailData.Recipients.isEmpty())
      State.MailMode = mmNone;
    State.CryptMode = ini.ReadInteger(Global, QStringLiteral("Encrypt"), 0);
    State.Encrypt = TEncryptMode(State.CryptMode) > TEncryptMode::Off;
    State.FixPassword = State.Encrypt && ini.ReadBool(Global, QStringLiteral("FixPassword"), false);
    State.CryptPwd =
        DecryptPassword(CryptKey(), ini.ReadString(Global, QStringLiteral("Password"), {}));
    // The file counts from 1, LogItem from 0: 2 becomes 1, while 0 and 3 fall outside the range
    // and give 0.
    const int log = ini.ReadInteger(Global, QStringLiteral("LogFile"), 1) - 1;
    State.LogItem = log < 0 || log >= 2 ? 0 : log;
    State.SyncMode = ini.ReadInteger(Global, QStringLiteral("SyncMode"), 0);
    // The recycler goes with a synchronising mode; with another one this reads as false whatever
    // the key says.
    State.SyncRecycle = Synchronises(TSyncMode(State.SyncMode)) &&
                        ini.ReadBool(Global, QStringLiteral("UseRecycler"), false);
  } catch (const Exception &) {
    return false;
  }
  return true;
}

// The file is opened without clearing, so keys not written here keep their values. State is not
// const because an empty note is filled with the default text, which the caller then sees. With
// FromCommandLine, BuDir and LogMode go ahead of DestDir and LogItem if they were given.
bool WriteBackupTask(const QString &FileName, TMailBackupState &State, bool FromCommandLine,
                     QString *ErrorText) {
  if (ErrorText) ErrorText->clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    const auto num = [&ini](const char *Key, int Value) {
      ini.WriteInteger(Global, QLatin1String(Key), Value);
    };
    num("FtpBackup", 0);
    ini.WriteString(Global, QStringLiteral("Destination"),
                    FromCommandLine && !State.BuDir.isEmpty() ? State.BuDir : State.DestDir);
    if (State.TaskNote.isEmpty()) State.TaskNote = u'"' + _("Thunderbird mail backup") + u'"';
    ini.WriteString(Global, QStringLiteral("Note"), ReplaceChar(State.TaskNote, u'"', u'#'));
    ini.WriteString(Global, QStringLiteral("DriveId"), State.DriveId);
    num("SendMail", State.MailMode);
    WriteMailData(ini, QStringLiteral("Mail"), State.MailData);
    for (const char *key : {"DeleteFile", "DeleteDirs", "Verify", "UseVss"}) num(key, 0);
    num("Compress", State.NoCompression ? 0 : 1);
    num("CompressAsZip", 1);
    ini.WriteString(Global, QStringLiteral("NoCompTypes"), QLatin1String(ProfileNoCompTypes));
    // CryptMode may still hold a mode while encryption is off, so Encrypt decides.
    num("Encrypt", State.Encrypt ? State.CryptMode : 0);
    num("FixPassword", State.FixPassword ? 1 : 0);
    ini.WriteString(Global, QStringLiteral("Password"),
                    EncryptPassword(CryptKey(), State.CryptPwd));
    num("LogFile",
        FromCommandLine && State.LogMode > lmNotGiven ? State.LogMode : State.LogItem + 1);
    // No delimiter is added, so LogDir has to end with one. The placeholder is written literally.
    ini.WriteString(Global, QStringLiteral("LogName"),
                    State.LogDir + QStringLiteral("%taskname%.log"));
    num("Timespan", 2);
    num("IgnoreDst", 1);
    for (const char *key : {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache",
                            "TimestampFile", "SkipUnavailDir", "DestMode"})
      num(key, 0);
    num("SyncMode", State.SyncMode);
    num("UseRecycler", State.SyncRecycle ? 1 : 0);
    num("CopySummary", 0);
    num("CopyPermissions", 0);
    num("CreationTime", 1);
    num("EmptyDirs", 1);
    for (const char *key : {"ClearDest", "ArchBit", "UseArch", "OnlyArch"}) num(key, 0);

    QString masks = QLatin1String(ProfileDirPatterns);
    if (!State.ExcludedDirs.isEmpty()) masks += u',' + State.ExcludedDirs;
    const QString dirFilter = QStringLiteral("DirFilter");
    QString rest = masks;
    int count = 0;
    // Each pass cuts one mask off rest: "a,b,c" gives Mask000=a, Mask001=b, Mask002=c and Count=3.
    // Since the file was not cleared, masks of a longer earlier list may remain, and Count marks
    // where the current ones end.
    do {
      ini.WriteString(dirFilter, QStringLiteral("Mask") + IntToStrZero(count++, 3),
                      CutNextToken(rest, u','));
    } while (!rest.isEmpty());
    ini.WriteInteger(dirFilter, QStringLiteral("Count"), count);
    num("DirCount", 2);

    WriteProfileFolderEntries(ini, WithoutTrailingSlash(State.MailDir), State.ExcludedFiles,
                              State.ExcludedTypes, masks, State.Calendar);
    ini.UpdateFile();
  } catch (const Exception &) {
    if (ErrorText) *ErrorText = SafeFormat(_("Error saving task \"%s\"!"), {FileName});
    return false;
  }
  return true;
}

// One section per profile; the file is not cleared, so profiles that share a backup folder keep
// each other's path. Exceptions pass to the caller.
void WriteProfilesIni(const QString &BackupFolder, const TMailBackupState &State) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(
      AddTrailingDelimiter(BackupFolder) + QStringLiteral("bu-profiles.ini"), false);
  ini.WriteString(State.MailProfile, QStringLiteral("Path"), State.MailDir);
  ini.UpdateFile();
}

// A missing file, a read that raises and a missing key look the same to the caller: an empty
// string.
QString ReadProfilePath(const QString &IniFile, const QString &Profile) {
  if (!QFileInfo::exists(IniFile)) return {};
  try {
    return TUnicodeIniFile::CreateForRead(IniFile).ReadString(Profile, QStringLiteral("Path"), {});
  } catch (const Exception &) {
    return {};
  }
}

// The waiting time goes along only with modes 1 and 3. Mode 3 with time 10 gives the prompt
// "error" and a wait of 10; mode 0 gives "wait" and no time.
QStringList StatusOptions(const TMailBackupState &State, bool FromCommandLine) {
  const int mode = FromCommandLine ? State.StatusPrompt : State.StatusItem;
  const int time = FromCommandLine ? State.WaitDelay : State.WaitTime;
  QString prompt;
  switch (mode) {
    case 0: prompt = QStringLiteral("wait"); break;
    case 2: prompt = QStringLiteral("quiet"); break;
    case 3: prompt = QStringLiteral("error"); break;
    case 4: prompt = QStringLiteral("silent"); break;
    default: prompt = QStringLiteral("delay");
  }
  QStringList options{Arg(CmdOptionStr(QStringLiteral("prompt"), prompt))};
  if (mode == 1 || mode == 3) options << Arg(CmdOptionInt(QStringLiteral("wait"), time));
  options << Arg(CmdOptionStr(QStringLiteral("status"), State.StatusOnTop
                                                            ? QStringLiteral("ontop")
                                                            : QStringLiteral("normal")));
  options << Arg(CmdOption(QStringLiteral("hide"))) << Arg(CmdOption(QStringLiteral("force")));
  return options;
}

// Gives 0 for success, the program's own exit code when it ended with one, 7 when it did not start
// and 8 when it crashed or was stopped. ErrorText, if given, is emptied on success, so a caller
// may reuse its variable.
int RunMainProgram(const QStringList &Command, QString *ErrorText, const TRunOptions &Options) {
  TRunOptions options = Options;
  // The tool's windows repaint while the main program runs.
  if (!options.Idle) options.Idle = [] { QCoreApplication::processEvents(); };
  const TProgramRun run = RunProgramAndWait(Command, options);
  QString error;
  int result = 0;
  switch (run.End) {
    case TRunEnd::Success: break;
    case TRunEnd::ExitCode:
      // Only the low byte is kept: 259 would become 3.
      result = run.ExitCode & 0xff;
      error = SafeFormat(_("Error reported by Corvane: %s"), {ExitCodeText(result)});
      break;
    case TRunEnd::NotStarted:
      result = 7;
      error = SafeFormat(_("Error on starting Corvane: %s"), {run.Error});
      break;
    case TRunEnd::Crashed:
    case TRunEnd::Stopped:
      result = 8;
      error = SafeFormat(_("Error on executing Corvane: %s"), {MainProgramRunText(run)});
      break;
  }
  if (ErrorText) *ErrorText = error;
  return result;
}

// Started means that the launch was tried, not that the backup went well: a failed start or run
// only adds a text to Errors. Refused stands for a folder that cannot be used as given, Failed for
// an empty path, a folder that could not be created or a task that could not be written. Errors is
// appended to, not cleared, and may be null.
TStartBackupResult StartBackup(const QString &MainProgram, const QString &TaskFile,
                               TMailBackupState &State, bool FromCommandLine, QStringList *Errors,
                               const TRunOptions &Options) {
  const auto fail = [Errors](const QString &Text) {
    if (Errors) *Errors << Text;
  };
  QString folder = FromCommandLine && !State.BuDir.isEmpty()
                       ? ResolveVolumePath(State.BuDir, true)
                       : ResolveVolumePath(State.DestDir, true);
  folder = ReplaceDateTimePlaceholders(folder, State.BackupCount);
  if (folder.isEmpty()) {
    fail(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
    return TStartBackupResult::Failed;
  }
  // A volume that is not attached leaves its label in the path, and a
  // placeholder without a value stays as it is: either would become a
  // folder below the current one, and the main program would back up there.
  const QString why = ResolveUsableFolder(folder);
  // Refused before ForceDirectoriesXL, so that no folder is made for such a path.
  if (!why.isEmpty()) {
    fail(_("Invalid task configuration") + QStringLiteral(": ") + why);
    return TStartBackupResult::Refused;
  }
  if (!ForceDirectoriesXL(folder)) {
    fail(SafeFormat(_("Could not create directory:\r\n\"%s\""), {folder}));
    return TStartBackupResult::Failed;
  }
  QString error;
  if (!WriteBackupTask(TaskFile, State, FromCommandLine, &error)) {
    fail(error);
    return TStartBackupResult::Failed;
  }
  // Failing to write the profile's path is reported, but the backup still runs.
  try {
    WriteProfilesIni(folder, State);
  } catch (const Exception &e) {
    fail(e.Message());
  }
  QStringList command{
      MainProgram, TaskFile,
      Arg(CmdOptionStr(QStringLiteral("startapp"), QStringLiteral("cvmailbackup")))};
  command << StatusOptions(State, FromCommandLine);
  if (RunMainProgram(command, &error, Options) != 0) fail(error);
  return TStartBackupResult::Started;
}

// The result doubles as a set of bits for WriteRestoreTask: bit 0 asks for gzip unpacking, bit 1
// for zip. So 3 sets both, 1 gzip only and 0 neither; -1 means that no form of prefs.js was found.
// Zip is looked for first and wins if several forms lie side by side.
int DetectBackupFormat(const QString &Folder) {
  const QString prefs = AddTrailingDelimiter(Folder) + QStringLiteral("prefs.js");
  if (QFileInfo::exists(prefs + QStringLiteral(".zip"))) return 3;
  if (QFileInfo::exists(prefs + QStringLiteral(".gz")) ||
      QFileInfo::exists(prefs + QStringLiteral(".gze")))
    return 1;
  if (QFileInfo::exists(prefs)) return 0;
  return -1;
}

// Two independent signs are tried, and either is enough. A lock file that is missing or cannot be
// opened does not settle the matter; the link is then examined.
bool IsThunderbirdRunning(const QString &ProfileFolder) {
  const QString folder = AddTrailingDelimiter(ProfileFolder);
  // Thunderbird holds an fcntl lock on ".parentlock" while it runs; the
  // file itself stays after a normal exit. An open-file-description probe
  // also sees a lock this process holds.
  const QByteArray lockFile = EncodeFileName(folder + QStringLiteral(".parentlock"));
  const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Zeroed because F_OFD_GETLK demands l_pid 0; start and length 0 span the whole file. A write
    // lock conflicts with shared and exclusive locks alike. The call locks nothing: it sets l_type
    // to F_UNLCK if the lock could be had, else describes the one in the way.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    if (locked) return true;
  }
  // The "lock" link names "<host>:+<pid>" of the running instance.
  const QByteArray link = EncodeFileName(folder + QStringLiteral("lock"));
  char buffer[512];
  // readlink adds no terminating zero, so the text is built from the length n.
  const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
  if (n > 0) {
    const QString text = QString::fromLocal8Bit(buffer, int(n));
    const int plus = text.lastIndexOf(u'+');
    bool ok = false;
    // From "host:+4711" the part after the last "+" gives 4711. Without a "+" ok stays false.
    const qint64 pid = plus >= 0 ? text.mid(plus + 1).toLongLong(&ok) : 0;
    // Signal 0 only tests whether the process exists, and EPERM means that it does but may not be
    // signalled. The test for pid > 0 has to come first, as kill takes 0 and negative numbers for
    // groups of processes.
    if (ok && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) return true;
  }
  return false;
}

// Works in two steps: WriteRestoreTaskFile saves the task, then the same file is opened again
// without clearing to add ClearDest. If the second step fails, the result is false although the
// task was already saved.
bool WriteRestoreTask(const QString &FileName, const TMailRestore &Restore, QString *ErrorText) {
  // A source without Thunderbird data would restore nothing into a profile
  // that the run may just have cleared.
  if (Restore.Format < 0) {
    if (ErrorText)
      *ErrorText = SafeFormat(_("No Thunderbird data found in \"%s\"!"), {Restore.Source});
    return false;
  }
  TRestoreTask task;
  task.Source = Restore.Source;
  task.DestDir = Restore.Destination;
  task.Origin = false;
  task.Overwrite = owNone;
  task.RestMode = rlSeparate;
  task.ProtMode = Restore.LogItem + 1;
  task.TaskLogName = Restore.LogDir + QStringLiteral("%taskname%.log");
  task.CreationTime = true;
  task.GzUnpack = (Restore.Format & 1) != 0;
  task.ZipUnpack = (Restore.Format & 2) != 0;
  task.NoDecrypt = false;
  task.SecurityCopies = false;
  task.BakSec.DirPrefix = QStringLiteral("~");
  task.BakSec.FileSuffix = QStringLiteral("bak");
  task.SyncSec.DirPrefix = QStringLiteral("_");
  task.SyncSec.FileSuffix = QStringLiteral("sync");
  task.DriveId = Restore.DriveId;
  task.DeltaTime = 2;
  task.DstIgnore = true;
  if (!WriteRestoreTaskFile(FileName, task, ErrorText)) return false;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    ini.WriteBool(QStringLiteral("Restore"), QStringLiteral("ClearDest"), Restore.Clear);
    ini.UpdateFile();
  } catch (const Exception &) {
    if (ErrorText) *ErrorText = SafeFormat(_("Error saving task \"%s\"!"), {FileName});
    return false;
  }
  return true;
}

// True means that the launch was tried; a failure of it shows only as a text in Errors. False
// comes back when the folder or the task could not be made or Thunderbird is running, and then
// nothing was launched.
bool RunRestore(const QString &MainProgram, const QString &TaskFile, const TMailRestore &Restore,
                QStringList *Errors, const TRunOptions &Options) {
  const auto fail = [Errors](const QString &Text) {
    if (Errors) *Errors << Text;
  };
  QString error;
  if (!ForceDirectoriesXL(Restore.Destination)) {
    fail(SafeFormat(_("Could not create directory:\r\n\"%s\""), {Restore.Destination}));
    return false;
  }
  if (!WriteRestoreTask(TaskFile, Restore, &error)) {
    fail(error);
    return false;
  }
  // Tested last, right before the launch, which keeps the time short in which Thunderbird could
  // still be started. The task file has been written by then and stays.
  if (IsThunderbirdRunning(Restore.Destination)) {
    fail(_("Thunderbird is still running - ") + _("restore aborted!"));
    return false;
  }
  if (RunMainProgram(RestoreCommand(MainProgram, TaskFile), &error, Options) != 0) fail(error);
  return true;
}

// Unlike a backup, a restore has the fixed prompt "wait" and takes nothing from StatusOptions.
QStringList RestoreCommand(const QString &MainProgram, const QString &TaskFile) {
  return {MainProgram, TaskFile, Arg(CmdOption(QStringLiteral("hide"))),
          Arg(CmdOptionStr(QStringLiteral("prompt"), QStringLiteral("wait"))),
          Arg(CmdOption(QStringLiteral("restore")))};
}

bool IsThunderbirdRunningWith(const TProfileList &Profiles, const QString &Folder) {
  if (!Folder.isEmpty() && IsThunderbirdRunning(Folder)) return true;
  for (int i = 0; i < Profiles.Count(); ++i)
    if (IsThunderbirdRunning(Profiles.Objects(i).FullPath)) return true;
  return false;
}

// An empty result means failure, with the reason in ErrorText if given. The check for a running
// Thunderbird covers NewDir and all listed profiles, not just the one named, and comes before any
// change.
QString AdjustThunderbirdProfile(TProfileList &Profiles, const QString &TbApp,
                                 const QString &NewDir, const QString &Profile,
                                 QString *ErrorText) {
  if (ErrorText) ErrorText->clear();
  if (IsThunderbirdRunningWith(Profiles, NewDir)) {
    if (ErrorText)
      *ErrorText = _("Thunderbird is still running - ") + _("cannot adjust the profile!");
    return {};
  }
  try {
    const QString shown = Profiles.AdjustUserProfiles(TbApp, NewDir, Profile);
    if (shown.isEmpty() && ErrorText)
      *ErrorText = SafeFormat(_("Profile \"%s\" not found!"), {Profile});
    return shown;
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = e.Message();
    return {};
  }
}
