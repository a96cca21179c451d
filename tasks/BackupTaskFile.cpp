/*
 * Reads and writes task files, the INI form of a backup task, and records the outcome of a run in
 * them. ReadTaskFile takes the global settings first, then adds an entry per usable Dir section,
 * asking a source resolver where the source lies now, and finally normalises the model.
 * WriteTaskFile puts the keys back and numbers the entry sections afresh, while WriteTaskStatus
 * touches just the keys a run alters. Passwords and enciphered commands are remembered in the
 * model's StoredSecrets, so that an unchanged one is saved in the form it was read in. Key names
 * and defaults must stay matched between readers and writers.
 */
#include "BackupTaskFile.h"

#include "BackupDirPatterns.h"
#include "BackupScan.h"
#include "NativeNames.h"
#include "TaskOptions.h"
#include "CvUtils.h"
#include "CvVersion.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "ListUtils.h"
#include "NumberUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "SecurityCopyNames.h"
#include "StreamErrors.h"
#include "SysError.h"
#include "Translation.h"
#include "LongPathFileUtils.h"

#include <QFile>
#include <sys/stat.h>

namespace {

const QString Global = QStringLiteral("Global");
const QString User = QStringLiteral("User");
const QString DirFilter = QStringLiteral("DirFilter");
const QString Ftp = QStringLiteral("Ftp");
const QString Proxy = QStringLiteral("Proxy");
const QString Mail = QStringLiteral("Mail");

constexpr int StoredPasswordLength = 64;

// ---- Passwords ---------------------------------------------------------------------

QString SecretKey(const QString &Section, const QString &Ident) { return Section + u'/' + Ident; }

// Reads a stored password and remembers its stored form.
QString ReadSecret(const TMemIniFile &Ini, const QString &Section, const QString &Ident,
                   TBackupTaskModel &Task) {
  // The section is part of the lookup key because the name "Password" occurs in several sections.
  // A missing or empty value gives an empty password without a call to DecryptPassword, and a
  // password is remembered just when the plain text is not empty.
  const QString stored = Ini.ReadString(Section, Ident, QString());
  const QString plain = stored.isEmpty() ? QString() : DecryptPassword(CryptKey(), stored);
  if (!plain.isEmpty()) Task.StoredSecrets.insert(SecretKey(Section, Ident), {plain, stored});
  return plain;
}

// Remembers the stored form of a password that another reader decoded.
void RememberSecret(const TMemIniFile &Ini, const QString &Section, const QString &Ident,
                    const QString &Plain, TBackupTaskModel &Task) {
  // ReadFtpParams and ReadMailData decode their own passwords, so this has to run after them, with
  // the plain text they left in the model.
  if (Plain.isEmpty()) return;
  Task.StoredSecrets.insert(SecretKey(Section, Ident),
                            {Plain, Ini.ReadString(Section, Ident, QString())});
}

// The stored form of Plain: the one it was read in when it did not change.
QString StoredForm(const TBackupTaskModel &Task, const QString &Section, const QString &Ident,
                   const QString &Plain) {
  // An empty password is stored as an empty value, not as the encrypted form of an empty text.
  if (Plain.isEmpty()) return {};
  const auto it = Task.StoredSecrets.constFind(SecretKey(Section, Ident));
  // The remembered form counts only while the plain text still equals the one it was read with. A
  // password changed from "a" to "b" is encrypted anew; changed back to "a" before saving, it gets
  // its old stored form again.
  if (it != Task.StoredSecrets.cend() && it->first == Plain && !it->second.isEmpty())
    return it->second;
  return EncryptPassword(CryptKey(), Plain, StoredPasswordLength);
}

// The key is written in either case: an empty Plain stores an empty value, so a password that was
// removed in the model does not stay behind under this key.
void WriteSecret(TMemIniFile &Ini, const QString &Section, const QString &Ident,
                 const QString &Plain, const TBackupTaskModel &Task) {
  Ini.WriteString(Section, Ident, StoredForm(Task, Section, Ident, Plain));
  // A real password makes the file private. An empty one does not ask for this, but it does not
  // take the mark back either, so one password among several is enough.
  if (!Plain.isEmpty()) Ini.SetPrivateFile(true);
}

// After another writer wrote a password: its value put back in the bytes it
// was read in, when it did not change.
void KeepSecret(TMemIniFile &Ini, const QString &Section, const QString &Ident,
                const QString &Plain, const TBackupTaskModel &Task) {
  // The other writer decides whether the password is stored at all. Where it left no key, none is
  // added here.
  if (Plain.isEmpty() || !Ini.ValueExists(Section, Ident)) return;
  const auto it = Task.StoredSecrets.constFind(SecretKey(Section, Ident));
  if (it != Task.StoredSecrets.cend() && it->first == Plain && !it->second.isEmpty())
    Ini.WriteString(Section, Ident, it->second);
}

// The external-program commands: enciphered (hexadecimal) or masked text.
QString ReadCommand(const TMemIniFile &Ini, const QString &Ident, TBackupTaskModel &Task) {
  // CmdEnc decides how the value is decoded, so ReadGlobal must have read "EncryptCommands" before
  // it calls this.
  const QString value = Ini.ReadString(Global, Ident, QString());
  // The exchange of double quote and number sign undoes itself, which is why reading and writing
  // use the same function: the command "x y", quotes included, is stored as #x y# and comes back
  // with its quotes.
  if (!CommandsEnciphered(Task.CmdEnc)) return SwapQuoteAndNumberSign(value);
  const QString plain = value.isEmpty() ? QString() : DecryptText(CryptKey(), value, true);
  if (!plain.isEmpty()) Task.StoredSecrets.insert(SecretKey(Global, Ident), {plain, value});
  return plain;
}

// The counterpart of ReadCommand. Both ask CmdEnc, so when the setting changes between load and
// save, the command is simply stored in the newly chosen form.
void WriteCommand(TMemIniFile &Ini, const QString &Ident, const QString &Command,
                  const TBackupTaskModel &Task) {
  if (!CommandsEnciphered(Task.CmdEnc)) {
    Ini.WriteString(Global, Ident, SwapQuoteAndNumberSign(Command));
    return;
  }
  QString stored;
  if (!Command.isEmpty()) {
    const auto it = Task.StoredSecrets.constFind(SecretKey(Global, Ident));
    // Unlike StoredForm, this needs no test for an empty remembered form: ReadCommand remembers a
    // command only if it decoded to some text, and that takes a non-empty value.
    stored = it != Task.StoredSecrets.cend() && it->first == Command
                 ? it->second
                 : EncryptText(CryptKey(), Command, true);
    Ini.SetPrivateFile(true);
  }
  Ini.WriteString(Global, Ident, stored);
}

// ---- Values ------------------------------------------------------------------------

// A value in double quotes is unquoted (doubled quotes halved).
QString Unquoted(const QString &Value) {
  // The size test keeps a lone quote from counting as both the opening and the closing one. The
  // value "a ""b""" loses its outer quotes and becomes a "b".
  if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
    return Value.mid(1, Value.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return Value;
}

// The counterpart of Unquoted for masks and subdirectory names: a value with a blank in it is put
// in quotes, and the readers take them off again.
QString QuotedIfBlank(const QString &Value) { return QuoteIfContains(Value, {u' '}); }

QStringList SortedUnique(const QStringList &Items) {
  QStringList out;
  // Of entries that differ just in case, the first spelling stays: zip, an empty item, ZIP and 7z
  // give 7z, zip.
  for (const QString &item : Items)
    if (!item.isEmpty() && !out.contains(item, Qt::CaseInsensitive)) out << item;
  out.sort(Qt::CaseInsensitive);
  return out;
}

QString ZipNameForFile(const TBackupTaskModel &Task) {
  // In mode 5 the model's name starts with a translated text for the root directory, which
  // ReadGlobal puts in front. It must not reach the file, as it depends on the language, so the
  // name is cut at its first dash: "<root directory>-daily.zip" is stored as "-daily.zip". A name
  // without a dash is stored empty.
  if (Task.DestMode != 5) return Task.ZipName;
  const qsizetype dash = Task.ZipName.indexOf(u'-');
  return dash < 0 ? QString() : Task.ZipName.mid(dash);
}

// A relative path below a source, without ".." or an absolute form.
bool IsPlainRelative(const QString &Path) {
  // The test works on whole path parts: "docs/a..b" passes, while "docs/../x", "/etc" and an empty
  // text are refused.
  if (Path.isEmpty() || IsAbsolutePath(Path)) return false;
  for (const QString &part : Path.split(u'/', Qt::SkipEmptyParts))
    if (part == QLatin1String("..")) return false;
  return true;
}

// The mode bits of a file (following a link); -1 when it cannot be read.
int FileMode(const QString &FileName) {
  struct stat st {};
  if (::stat(EncodeFileName(FileName).constData(), &st) != 0) return -1;
  // The mask drops the file type bits and keeps the permission bits, so the result can be handed
  // back to chmod as it is.
  return int(st.st_mode & 07777);
}

// ---- Reading ----------------------------------------------------------------------

void ReadGlobal(const TMemIniFile &Ini, TBackupTaskModel &Task) {
  // The order of the steps matters, because later values depend on earlier ones: BuFtp chooses the
  // default buffer size, Encrypt governs the password and file name flags, CmdEnc the decoding of
  // the commands, and DestMode the archive settings. A missing key takes a fixed default or one
  // from the program settings.
  const TCvSettings &ps = ProgramSettings;
  Task.BuFtp = Ini.ReadBool(Global, QStringLiteral("FtpBackup"), false);
  Task.Destination = Ini.ReadString(Global, QStringLiteral("Destination"), QString());
  // The file system type is not stored; it is worked out from the destination at each load.
  Task.TargetType = GetFileSystem(Task.Destination);
  Task.TaskNote = SwapQuoteAndNumberSign(Ini.ReadString(Global, QStringLiteral("Note"), QString()));
  Task.TaskPwd = ReadSecret(Ini, Global, QStringLiteral("TaskPwd"), Task);
  Task.DriveId = Ini.ReadString(Global, QStringLiteral("DriveId"), ps.OtherSettings.DefDriveId);

  // The parameters are reset before the read, so whatever ReadFtpParams leaves alone has its reset
  // value and not one from an earlier load.
  ResetFtpParams(Task.FtpPar);
  ReadFtpParams(Ini, Ftp, Task.FtpPar);
  RememberSecret(Ini, Ftp, QStringLiteral("Password"), Task.FtpPar.Password, Task);
  RememberSecret(Ini, Proxy, QStringLiteral("Password"), Task.FtpPar.Proxy.Password, Task);

  // Older files kept the speed limit in [Ftp].
  const int ftpSpeed = Ini.ReadInteger(Ftp, QStringLiteral("Speed"), 0);
  // The old key serves as the default for a missing new one, and a stored 0 gives way to it as
  // well: Speed 0 in Global with Speed 500 in Ftp gives a MaxRate of 500.
  Task.MaxRate = Ini.ReadInteger(Global, QStringLiteral("Speed"), ftpSpeed);
  if (Task.MaxRate == 0 && ftpSpeed > 0) Task.MaxRate = ftpSpeed;
  Task.FullSpeed = Ini.ReadBool(Global, QStringLiteral("MaxLoad"), true);
  // A number outside the enum becomes the given fallback, so a damaged or foreign file cannot put
  // an unknown value into the model. The other enum keys are read in the same way.
  Task.TaskPriority = EnumInRange(Ini.ReadInteger(Global, QStringLiteral("Priority"), tpNormal),
                                  tpTimeCritical, tpNormal);

  ResetMailData(Task.MailData);
  ReadMailData(Ini, Mail, Task.MailData);
  RememberSecret(Ini, Mail, QStringLiteral("Password"), Task.MailData.Password, Task);
  RememberSecret(Ini, Mail, QStringLiteral("Encrypt"), Task.MailData.CryptKey, Task);
  const TMailMode mode =
      EnumInRange(Ini.ReadInteger(Global, QStringLiteral("SendMail"), mmNone), mmError, mmNone);
  // Mail is switched off unless both a server and recipients are known, whatever mode the file
  // asks for.
  Task.MailMode =
      !Task.MailData.SMTP.isEmpty() && !Task.MailData.Recipients.isEmpty() ? mode : mmNone;

  Task.DeleteFile = Ini.ReadBool(Global, QStringLiteral("DeleteFile"), false);
  Task.DelSourceDelDir = Ini.ReadInteger(Global, QStringLiteral("DeleteDirs"), 0);
  Task.Verify = Ini.ReadBool(Global, QStringLiteral("Verify"), false);
  Task.NoArchive = Ini.ReadBool(Global, QStringLiteral("NoArchive"), false);
  Task.UseVss = Ini.ReadBool(Global, QStringLiteral("UseVss"), false);

  Task.Compress = Ini.ReadBool(Global, QStringLiteral("Compress"), ps.CopySettings.CompMode != 0);
  // Compress has to be known by now, since zip compression has no meaning without it. WriteGlobal
  // applies the same condition on saving.
  Task.CompressAsZip = Ini.ValueExists(Global, QStringLiteral("CompressAsZip")) &&
                       Ini.ReadBool(Global, QStringLiteral("CompressAsZip"), false) &&
                       Task.Compress;
  const QString noComp = Ini.ReadString(Global, QStringLiteral("NoCompTypes"), QString());
  // A missing or empty list means the program's default types, so a list that is meant to be empty
  // needs a mark of its own. WriteGlobal stores "#" for it.
  if (noComp == QLatin1String("#"))
    Task.NoCompTypes.clear();
  else
    Task.NoCompTypes =
        SortedUnique(ReadCommaText(noComp.isEmpty() ? ps.CopySettings.NoCompress : noComp));

  const int encrypt = Ini.ReadInteger(Global, QStringLiteral("Encrypt"), 0);
  // LastCrypt keeps the number as stored, before it is brought into range, and WriteGlobal later
  // compares against it to tell whether encryption was switched.
  Task.LastCrypt = encrypt;
  // The values 2 and 3 are kept and other positive numbers become 1: a stored 7 gives 1, a stored
  // -1 gives 0.
  Task.Encrypt = encrypt <= 0 ? 0 : (encrypt == 2 || encrypt == 3) ? encrypt : 1;
  const QString oldNamesKey = QStringLiteral("EncrypFilenames");
  // The misspelt key wins when it is present. WriteGlobal deletes it on saving, because it would
  // otherwise hide the value of the correctly spelt key at the next load.
  Task.EncryptFilenames = (Ini.ValueExists(Global, oldNamesKey)
                               ? Ini.ReadBool(Global, oldNamesKey, false)
                               : Ini.ReadBool(Global, QStringLiteral("EncryptFilenames"), false)) &&
                          Task.EncryptionOn();
  Task.EncChg = Ini.ReadBool(Global, QStringLiteral("ChangedEnc"), false);
  Task.FixPassword =
      Ini.ReadBool(Global, QStringLiteral("FixPassword"), false) && Task.EncryptionOn();
  Task.CryptPwd = ReadSecret(Ini, Global, QStringLiteral("Password"), Task);
  // A fixed password needs a password to go with it, so the flag falls when none could be read.
  // With encryption off, a password still present in the file is not taken into the model.
  if (Task.CryptPwd.isEmpty() && Task.FixPassword)
    Task.FixPassword = false;  // asked for at run time
  else if (!Task.EncryptionOn())
    Task.CryptPwd.clear();

  Task.FnMode =
      EnumInRange(Ini.ReadInteger(Global, QStringLiteral("ChangeNames"), tcNone), tcUpper, tcNone);
  // The program keeps separate buffer sizes for FTP and for file copies. The fixed number is used
  // just when the configured size is not positive and the task has no size of its own.
  const qint32 defBuffer = Task.BuFtp ? ps.CopySettings.FTPBufferSize : ps.CopySettings.BufferSize;
  Task.TaskBufferSize =
      Ini.ReadInteger(Global, QStringLiteral("BufferSize"), defBuffer > 0 ? defBuffer : 4194304);
  Task.CopyTimeout = Ini.ReadInteger(Global, QStringLiteral("Timeout"), 60);
  Task.TimeOutMax = Ini.ReadInteger(Global, QStringLiteral("TimeoutMax"), 5);
  // A task without this key takes over no more than the named bits of the program's log mode.
  Task.TaskProtMode =
      Ini.ReadInteger(Global, QStringLiteral("LogFile"),
                      ps.LogSettings.LogMode & (lmLevelMask | lmWarnings | lmPrint));
  // ShowErrors is a copy of one bit of the log mode. WriteGlobal puts the flag back into that bit,
  // so after a load the flag is the one to change.
  Task.ShowErrors = Task.TaskProtMode & lmShowErrors;
  // A log name from a file names a file that will be written and may be
  // deleted: it always ends in ".log".
  Task.TaskLogName = Ini.ReadString(Global, QStringLiteral("LogName"), QString());
  // An empty name stays empty and gets no extension, because TaskLastLogFile takes it to mean the
  // program's own log file.
  if (!Task.TaskLogName.isEmpty())
    Task.TaskLogName = AddFileExtension(Task.TaskLogName, QStringLiteral("log"), 0);
  Task.DeltaTime = Ini.ReadInteger(Global, QStringLiteral("Timespan"), 2);
  Task.DstIgnore = Ini.ReadInteger(Global, QStringLiteral("IgnoreDst"), 2);
  // The newer key wins when it exists. Otherwise two older flags are combined: CompareExact with
  // CompareSize gives 2, CompareExact alone gives 1, and without CompareExact the mode is 0.
  if (Ini.ValueExists(Global, QStringLiteral("CompareMode"))) {
    Task.CompareMode = Ini.ReadInteger(Global, QStringLiteral("CompareMode"), 0);
  } else if (Ini.ReadBool(Global, QStringLiteral("CompareExact"), false)) {
    Task.CompareMode = Ini.ReadBool(Global, QStringLiteral("CompareSize"), false) ? 2 : 1;
  } else {
    Task.CompareMode = 0;
  }
  Task.IgnoreJunctions = Ini.ReadBool(Global, QStringLiteral("IgnoreJunctions"), true);
  // Ignoring junctions overrules both ways of handling them, so these two flags can be true only
  // when IgnoreJunctions is false.
  Task.UseJunctions =
      !Task.IgnoreJunctions && Ini.ReadBool(Global, QStringLiteral("AllowJunctions"), false);
  Task.FollowJunctions =
      !Task.IgnoreJunctions && Ini.ReadBool(Global, QStringLiteral("FollowJunctions"), false);
  Task.ScanDirs = Ini.ReadBool(Global, QStringLiteral("ScanDirectories"), false);
  Task.NoWriteCache = Ini.ReadBool(Global, QStringLiteral("NoWriteCache"), false);
  Task.WriteTsFile = Ini.ReadBool(Global, QStringLiteral("TimestampFile"), false);
  Task.SkipDir = Ini.ReadBool(Global, QStringLiteral("SkipUnavailDir"), false);
  Task.DisplayOff = Ini.ReadBool(Global, QStringLiteral("AllowDisplayOff"), false);
  Task.NoVolCheck = Ini.ReadBool(Global, QStringLiteral("NoVolumeCheck"), false);
  Task.ReplMode =
      EnumInRange(Ini.ReadInteger(Global, QStringLiteral("ReplMode"), cpNot), cpSimple, cpNot);
  const int replChar = Ini.ReadInteger(Global, QStringLiteral("ReplChar"), 126);
  // The default 126 is the code of the tilde. Zero, negative numbers and codes above 0xFFFF do not
  // fit a usable QChar and give the tilde too.
  Task.ReplChar = replChar > 0 && replChar <= 0xFFFF ? QChar(char16_t(replChar)) : QChar(u'~');

  // An account already present in CmdAltUser takes precedence, and the one in the file is then not
  // read. WriteGlobal makes the same test before it writes the User section.
  if (Task.CmdAltUser.Username.isEmpty()) {
    const QString user = Ini.ReadString(User, QStringLiteral("Username"), QString());
    if (!user.isEmpty()) {
      Task.UserAccount = user;
      Task.UserPwd = ReadSecret(Ini, User, QStringLiteral("Password"), Task);
    }
  }

  Task.DestMode = Ini.ReadInteger(Global, QStringLiteral("DestMode"), 0);
  // A mode out of range falls back to 0 and not to the nearest valid one: 8 gives 0, not 7.
  if (Task.DestMode < 0 || Task.DestMode > 7) Task.DestMode = 0;
  // This has to come after DestMode is known, and so corrects the flag that was read further up.
  if (Task.DestMode < 4) Task.EncryptFilenames = false;  // zip archives only
  Task.UserZipName = Ini.ReadString(Global, QStringLiteral("ZipDefault"), DefaultZipName());
  if (Task.UserZipName.isEmpty()) Task.UserZipName = DefaultZipName();
  if (Task.DestMode == 5) {
    // The file holds just the part after the root directory text, and the text is added in the
    // current language. ZipNameForFile takes it off again.
    Task.ZipName =
        _("<root directory>") + Ini.ReadString(Global, QStringLiteral("ZipName"), QString());
  } else {
    Task.ZipName = Ini.ReadString(Global, QStringLiteral("ZipName"), Task.UserZipName);
    // A name that is present but empty counts as missing, so the archive name falls back to the
    // task's default, which is itself never empty unless DefaultZipName() is.
    if (Task.ZipName.isEmpty()) Task.ZipName = Task.UserZipName;
  }
  Task.MaxZipSize = Ini.ReadInt64(Global, QStringLiteral("ZipSize"), 0);
  if (Task.MaxZipSize < 0) Task.MaxZipSize = 0;
  Task.SyncMode = Ini.ReadInteger(Global, QStringLiteral("SyncMode"), 0);
  if (Task.SyncMode < 0 || Task.SyncMode > 3) Task.SyncMode = 0;
  Task.SyncBefore = Ini.ReadBool(Global, QStringLiteral("SyncBefore"), false);
  Task.UseRecycler = Ini.ReadBool(Global, QStringLiteral("UseRecycler"), false);
  Task.BakFiles = Ini.ReadBool(Global, QStringLiteral("BakFiles"), false);
  Task.BakSec.DirMode = EnumInRange(Ini.ReadInteger(Global, QStringLiteral("BakSecMode"), sdNone),
                                    sdRootDrive, sdNone);
  Task.BakSec.DirPrefix =
      Ini.ReadString(Global, QStringLiteral("BakPrefix"), ps.SecCopySettings.BakPrefix);
  QString bakSuffix =
      Ini.ReadString(Global, QStringLiteral("BakSuffix"), ps.SecCopySettings.BakSuffix);
  // The stored suffix also carries the version counts and the age in weeks. They are split off
  // here, and MakeBakSuffix joins the four values again on saving.
  ParseBakSuffix(bakSuffix, Task.BakSec.MaxHist, Task.BakSec.MinHist, Task.BakSec.AgeInWeeks);
  // The directory mode has a say in which suffix can be used, so BakSec.DirMode must be read
  // before this.
  Task.BakSec.FileSuffix = UsableBakSuffix(bakSuffix, Task.BakSec.DirMode);
  Task.SyncFiles = Ini.ReadBool(Global, QStringLiteral("SyncFiles"), false);
  Task.SyncSec.DirMode = EnumInRange(Ini.ReadInteger(Global, QStringLiteral("SyncSecMode"), sdNone),
                                     sdRootDrive, sdNone);
  Task.SyncSec.DirPrefix =
      Ini.ReadString(Global, QStringLiteral("SyncPrefix"), ps.SecCopySettings.SyncPrefix);
  // A missing directory suffix is empty, as in a new task.
  Task.SyncSec.DirSuffix = Ini.ReadString(Global, QStringLiteral("DirSuffix"), QString());
  Task.SyncSec.FileSuffix =
      Ini.ReadString(Global, QStringLiteral("SyncSuffix"), ps.SecCopySettings.SyncSuffix);
  // An empty file suffix is accepted only when the copies go to a directory of their own. With
  // sdNone they would carry the same name as the original, so the program's suffix is put in.
  if (Task.SyncSec.FileSuffix.isEmpty() && Task.SyncSec.DirMode == sdNone)
    Task.SyncSec.FileSuffix = ps.SecCopySettings.SyncSuffix;
  Task.CopySummary = Ini.ReadBool(Global, QStringLiteral("CopySummary"), false);
  Task.CopyAltStreams = Ini.ReadBool(Global, QStringLiteral("CopyAltStreams"), false);
  Task.CopyPermissions = Ini.ReadBool(Global, QStringLiteral("CopyPermissions"), false);
  Task.CreationTime = Ini.ReadBool(Global, QStringLiteral("CreationTime"), true);
  Task.CopyNoAttributes = Ini.ReadBool(Global, QStringLiteral("CopyNoAttributes"), false);
  Task.EmptyDirs = Ini.ReadBool(Global, QStringLiteral("EmptyDirs"), false);
  // This must stay ahead of both ReadCommand calls, which choose between enciphered and masked
  // text by CmdEnc.
  Task.CmdEnc = Ini.ReadInteger(Global, QStringLiteral("EncryptCommands"), ceMasked);
  Task.BuPreCmd.Command = ReadCommand(Ini, QStringLiteral("PreCommand"), Task);
  Task.BuPreCmd.Wait = Ini.ReadInteger(Global, QStringLiteral("PreWait"), 0);
  Task.BuPreCmd.ErrorLevel = Ini.ReadInteger(Global, QStringLiteral("PreErrorLevel"), 1);
  Task.BuPostCmd.Command = ReadCommand(Ini, QStringLiteral("PostCommand"), Task);
  Task.BuPostCmd.Wait = Ini.ReadInteger(Global, QStringLiteral("PostWait"), 0);
  Task.BuPostCmd.ErrorLevel = Ini.ReadInteger(Global, QStringLiteral("PostConditions"), 1);
  // Emptying the destination is limited to modes 0 to 3. ReadTaskFile may still switch it off
  // later, when ClearDestPossible refuses.
  Task.ClearDest = Ini.ReadBool(Global, QStringLiteral("ClearDest"), false) && Task.DestMode <= 3;
  Task.ArchBit = Ini.ReadBool(Global, QStringLiteral("ArchBit"), false);
  Task.UseArch = Ini.ReadBool(Global, QStringLiteral("UseArch"), false);
  Task.OnlyArch = Ini.ReadBool(Global, QStringLiteral("OnlyArch"), false);
  Task.BackupCount = Ini.ReadInteger(Global, QStringLiteral("BackupCount"), 1);
  Task.LastResult =
      EnumInRange(Ini.ReadInteger(Global, QStringLiteral("LastResult"), brOK), brRepeat, brOK);
  // The same key is read twice, once as text for LastBackup and once as a time. The time stays
  // invalid if the text cannot be parsed.
  Task.LastBackup = Ini.ReadString(Global, QStringLiteral("LastBackup"), QString());
  Task.LastBackupTime = Ini.ReadDateTime(Global, QStringLiteral("LastBackup"), QDateTime());
  // OnlyArch depends on ClearDest or UseArch, and so does ArchBit for modes below 4. With DestMode
  // 4 and neither flag set, ArchBit survives and OnlyArch does not.
  if (!Task.ClearDest && !Task.UseArch) {
    if (Task.DestMode < 4) Task.ArchBit = false;
    Task.OnlyArch = false;
  }

  Task.MaskExprs.clear();
  // The stored count is checked against the numbered keys that are there, so a wrong number in the
  // file does not set the length of the loop by itself.
  const int count = NumberedKeyCount(Ini, DirFilter, QStringLiteral("Mask"),
                                     Ini.ReadInteger(DirFilter, QStringLiteral("Count"), 0));
  for (int i = 0; i < count; ++i) {
    QString value =
        Unquoted(Ini.ReadString(DirFilter, QStringLiteral("Mask") + IntToStrZero(i, 3), QString()));
    // Older files stored a description, a bar and the pattern.
    const qsizetype bar = value.indexOf(u'|');
    if (bar >= 0) value = value.mid(bar + 1);
    if (!value.isEmpty()) Task.MaskExprs << value;
  }
}

// The time slot of an entry; an unreadable date or time switches it off.
void ReadTimePeriod(const TMemIniFile &Ini, const QString &Section, TTimePeriod &Period) {
  // The mode is set first and taken back to tmAll at the first value that fails. The fields after
  // that value are then not read and keep what the entry was constructed with.
  int mode = Ini.ReadInteger(Section, QStringLiteral("TimeMode"), tmAll);
  if (mode < 0 || mode > tmUpdate) mode = tmAll;
  Period.Mode = TTimeMode(mode);
  Period.TmRef = EnumInRange(Ini.ReadInteger(Section, QStringLiteral("UseCreationTime"), trModify),
                             trBoth, trModify);
  Period.Days = Ini.ReadInteger(Section, QStringLiteral("Days"), 1);
  // A missing time of day means 6:00. A key that is present but unreadable gives an invalid time
  // instead and ends the reading below.
  const QTime dayTime = Ini.ValueExists(Section, QStringLiteral("DayTime"))
                            ? Ini.ReadTime(Section, QStringLiteral("DayTime"), QTime())
                            : QTime(6, 0);
  if (!dayTime.isValid()) {
    Period.Mode = tmAll;
    return;
  }
  Period.DayTime = dayTime;
  const QDate from = Ini.ReadDate(Section, QStringLiteral("DateFrom"), QDate());
  // A missing date counts as unreadable as well, since the default handed to ReadDate is an
  // invalid QDate.
  if (!from.isValid()) {
    Period.Mode = tmAll;
    return;
  }
  Period.Dat1 = from;
  const QDate to = Ini.ReadDate(Section, QStringLiteral("DateTo"), QDate());
  if (!to.isValid()) {
    Period.Mode = tmAll;
    return;
  }
  Period.Dat2 = to;
}

// Regular, Mode, Filter in this order; a text the filter rejects leaves it
// matching everything.
void ReadFilter(const TMemIniFile &Ini, const QString &Section, const QString &Prefix,
                TFilterMode DefaultMode, bool OffWhenAll, TTextFilter &Filter) {
  Filter.SetRegular(Ini.ReadBool(Section, Prefix + QStringLiteral("Regular"), false));
  int mode = Ini.ReadInteger(Section, Prefix + QStringLiteral("FilterMode"), -1);
  // A missing key reads as -1 and therefore takes the caller's default, just like a stored
  // negative number.
  if (mode < 0) mode = DefaultMode;
  Filter.SetMode(EnumInRange(mode, fmExclude, DefaultMode));
  QString text = Ini.ReadString(Section, Prefix + QStringLiteral("Filter"), Filter.MatchAll());
  // "*.*" is replaced by the filter's own text for matching everything. That text is asked for
  // after SetRegular, so it can suit the kind of filter.
  if (text == QLatin1String("*.*")) text = Filter.MatchAll();
  // A rejected text must not end the load of the whole task, so the exception stops here.
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
  }
  // A file filter keeps "*" as "*.*".
  if (OffWhenAll && !Filter.Regular() &&
      (Filter.Filter() == QLatin1String("*") || Filter.Filter() == QLatin1String("*.*")))
    Filter.SetMode(fmOff);
}

// The keys of one entry section after Source, Volume and FileMode.
void ReadEntryKeys(const TMemIniFile &Ini, const QString &S, TExtensionList &E, bool &Unknown) {
  // SPath and IsAvailable must be set before this is called: IncludeDirs looks into the source
  // directory, and the tagged subdirectories are stored as full paths below SPath.
  E.Selected = Ini.ReadBool(S, QStringLiteral("Enabled"), true);
  // The name filter: a missing or negative mode means "only"; a mask filter
  // that matches everything is off.
  ReadFilter(Ini, S, QString(), fmInclude, true, E.FFilter);
  // The second filter is off by default and keeps its mode even when its text matches everything,
  // since OffWhenAll is false here.
  ReadFilter(Ini, S, QStringLiteral("Ext"), fmOff, false, E.EFilter);
  ReadTimePeriod(Ini, S, E.TmPeriod);
  E.SizeLimits.Mode =
      EnumInRange(Ini.ReadInteger(S, QStringLiteral("SizeMode"), szAll), szBetween, szAll);
  // The sizes are kept as text, and the number before a bar is taken. WriteEntry stores the plain
  // number without a bar.
  E.SizeLimits.MinSize =
      FirstTokenToInt(Ini.ReadString(S, QStringLiteral("MinSize"), QString()), u'|', 0);
  E.SizeLimits.MaxSize = FirstTokenToInt(Ini.ReadString(S, QStringLiteral("MaxSize"), QString()),
                                         u'|', DefaultMaxSize);
  E.Attributes = TAttributes::FromInt(Ini.ReadInteger(S, QStringLiteral("Attributes"), 0));
  E.ICount = Ini.ReadInteger(S, QStringLiteral("FileCount"), -1);
  const qint64 high = Ini.ReadInteger(S, QStringLiteral("ByteCountH"), -1);
  const quint32 low = quint32(Ini.ReadInteger(S, QStringLiteral("ByteCountL"), -1));
  // The byte count is kept in two 32-bit halves, the lower one unsigned. With both keys missing,
  // -1 * 4294967296 + 4294967295 gives -1, so a missing total comes out negative and is recognised
  // as unknown.
  E.IBytes = high * (qint64(1) << 32) + qint64(low);
  // The flag is raised here and not lowered, so the caller has to give it its starting value.
  if (E.ICount < 0 || E.IBytes < 0) Unknown = true;
  E.SyncCount = quint32(Ini.ReadInteger(S, QStringLiteral("SyncCount"), 0));
  // The lowest bit alone decides: 0 and 2 give buInclude, 1 and 3 give buExclude.
  E.InclMode = (Ini.ReadInteger(S, QStringLiteral("BackupMode"), 0) & 1) ? buExclude : buInclude;
  E.Include.SetCommaText(Ini.ReadString(S, QStringLiteral("Include"), QString()));
  E.Exclude.SetCommaText(Ini.ReadString(S, QStringLiteral("Exclude"), QString()));
  E.DirMask = ReadCommaText(Ini.ReadString(S, QStringLiteral("DirFilter"), QString()));
  // Empty masks are dropped, so the list is empty exactly when there is no mask to apply.
  // ReadTaskFile relies on that when it decides whether to call ApplyDirMasks.
  E.DirMask.removeAll(QString());
  // "Tagged only" needs a subdirectory to tag; the rule is applied only to
  // a source that is there, so that a drive that is missing for a while
  // does not lose the setting.
  E.IncludeDirs = Ini.ReadBool(S, QStringLiteral("IncludeDirs"), false) &&
                  !(E.IsAvailable && DirectoryHasNoSubDirs(E.SPath));
  const int subCount = NumberedKeyCount(Ini, S, QStringLiteral("SubDir"),
                                        Ini.ReadInteger(S, QStringLiteral("SubCount"), 0));
  for (int k = 0; k < subCount; ++k) {
    const QString value =
        Unquoted(Ini.ReadString(S, QStringLiteral("SubDir") + IntToStrZero(k, 3), QString()));
    // Only plain relative paths: an absolute one is skipped, and no tag may
    // point out of the source.
    if (!IsPlainRelative(value)) continue;
    // The model holds full paths that end in a delimiter, while the file holds paths relative to
    // the source. With the source /data, the value docs becomes /data/docs/.
    E.SubDirList.Add(AddTrailingDelimiter(JoinPath(E.SPath, value)), tagByHand);
  }
}

// ---- Writing ------------------------------------------------------------------------

void WriteEntry(TMemIniFile &Ini, const QString &S, const TExtensionList &E) {
  // The counterpart of ReadEntryKeys, together with the three keys that ReadTaskFile reads itself
  // (Source, Volume and FileMode). The path is stored as VPath, with its placeholders, and not as
  // the resolved SPath, so the task can find its source again when the resolved place changes.
  Ini.WriteBool(S, QStringLiteral("Enabled"), E.Selected);
  Ini.WriteString(S, QStringLiteral("Source"), E.VPath);
  Ini.WriteString(S, QStringLiteral("Volume"), E.VName);
  Ini.WriteInteger(S, QStringLiteral("FileMode"), E.SubDirMode);
  Ini.WriteBool(S, QStringLiteral("Regular"), E.FFilter.Regular());
  Ini.WriteInteger(S, QStringLiteral("FilterMode"), E.FFilter.Mode());
  Ini.WriteString(S, QStringLiteral("Filter"), E.FFilter.Filter());
  Ini.WriteBool(S, QStringLiteral("ExtRegular"), E.EFilter.Regular());
  Ini.WriteInteger(S, QStringLiteral("ExtFilterMode"), E.EFilter.Mode());
  Ini.WriteString(S, QStringLiteral("ExtFilter"), E.EFilter.Filter());
  Ini.WriteInteger(S, QStringLiteral("TimeMode"), E.TmPeriod.Mode);
  Ini.WriteInteger(S, QStringLiteral("UseCreationTime"), E.TmPeriod.TmRef);
  Ini.WriteInteger(S, QStringLiteral("Days"), E.TmPeriod.Days);
  Ini.WriteTime(S, QStringLiteral("DayTime"), E.TmPeriod.DayTime);
  Ini.WriteDate(S, QStringLiteral("DateFrom"), E.TmPeriod.Dat1);
  Ini.WriteDate(S, QStringLiteral("DateTo"), E.TmPeriod.Dat2);
  Ini.WriteInteger(S, QStringLiteral("SizeMode"), E.SizeLimits.Mode);
  Ini.WriteString(S, QStringLiteral("MinSize"), QString::number(E.SizeLimits.MinSize));
  Ini.WriteString(S, QStringLiteral("MaxSize"), QString::number(E.SizeLimits.MaxSize));
  Ini.WriteInteger(S, QStringLiteral("Attributes"), E.Attributes.ToInt());
  Ini.WriteInteger(S, QStringLiteral("FileCount"), E.ICount);
  // The total is split into the halves that ReadEntryKeys joins. For 3221225472 bytes the upper
  // half is 0 and the lower one is stored as -1073741824, which reads back as 3221225472 through
  // the cast to quint32.
  Ini.WriteInteger(S, QStringLiteral("ByteCountH"), qint32(E.IBytes >> 32));
  Ini.WriteInteger(S, QStringLiteral("ByteCountL"), qint32(quint32(E.IBytes & 0xFFFFFFFF)));
  Ini.WriteInteger(S, QStringLiteral("SyncCount"), qint32(E.SyncCount));
  Ini.WriteInteger(S, QStringLiteral("BackupMode"), E.InclMode);
  // The list that fits the current mode is the one that is stored; the other list is not written.
  if (E.InclMode == buInclude)
    Ini.WriteString(S, QStringLiteral("Include"), E.Include.ToCommaText());
  else
    Ini.WriteString(S, QStringLiteral("Exclude"), E.Exclude.ToCommaText());
  Ini.WriteString(S, QStringLiteral("DirFilter"), MakeCommaText(E.DirMask));
  Ini.WriteBool(S, QStringLiteral("IncludeDirs"), E.IncludeDirs);
  int n = 0;
  for (const TTagList::Row &r : E.SubDirList) {
    // Tags set by other means than by hand are left out, and so are tagged directories that are
    // not there at the time of saving.
    if (r.Mark != tagByHand || !DirectoryExistsXL(r.Path)) continue;
    // n moves on just for rows that are written, so the key numbers have no gaps and n is the
    // right value for SubCount afterwards.
    Ini.WriteString(S, QStringLiteral("SubDir") + IntToStrZero(n++, 3),
                    QuotedIfBlank(MakeRelativePath(E.SPath, r.Path)));
  }
  Ini.WriteInteger(S, QStringLiteral("SubCount"), n);
}

// DirCount is passed in and not taken from DirList, because WriteTaskFile may save a selection of
// the entries. The result and time of the last run are not written here; WriteTaskStatus keeps
// them.
void WriteGlobal(TMemIniFile &Ini, const TBackupTaskModel &Task, int DirCount) {
  Ini.WriteBool(Global, QStringLiteral("FtpBackup"), Task.BuFtp);
  Ini.WriteString(Global, QStringLiteral("Destination"), Task.Destination);
  Ini.WriteString(Global, QStringLiteral("Note"), SwapQuoteAndNumberSign(Task.TaskNote));
  WriteSecret(Ini, Global, QStringLiteral("TaskPwd"), Task.TaskPwd, Task);
  Ini.WriteString(Global, QStringLiteral("DriveId"), Task.DriveId);
  WriteFtpParams(Ini, Ftp, Task.FtpPar);
  // The KeepSecret calls must follow WriteFtpParams, which writes the passwords in its own way and
  // would otherwise overwrite the form put back here. The same holds for WriteMailData below.
  KeepSecret(Ini, Ftp, QStringLiteral("Password"), Task.FtpPar.Password, Task);
  KeepSecret(Ini, Proxy, QStringLiteral("Password"), Task.FtpPar.Proxy.Password, Task);
  Ini.WriteInteger(Global, QStringLiteral("Speed"), Task.MaxRate);
  Ini.WriteBool(Global, QStringLiteral("MaxLoad"), Task.FullSpeed);
  Ini.WriteInteger(Global, QStringLiteral("Priority"), Task.TaskPriority);
  Ini.WriteInteger(Global, QStringLiteral("SendMail"), Task.MailMode);
  WriteMailData(Ini, Mail, Task.MailData);
  KeepSecret(Ini, Mail, QStringLiteral("Password"), Task.MailData.Password, Task);
  KeepSecret(Ini, Mail, QStringLiteral("Encrypt"), Task.MailData.CryptKey, Task);
  Ini.WriteBool(Global, QStringLiteral("DeleteFile"), Task.DeleteFile);
  Ini.WriteInteger(Global, QStringLiteral("DeleteDirs"), Task.DelSourceDelDir);
  Ini.WriteBool(Global, QStringLiteral("Verify"), Task.Verify);
  Ini.WriteBool(Global, QStringLiteral("NoArchive"), Task.NoArchive);
  Ini.WriteBool(Global, QStringLiteral("UseVss"), Task.UseVss);
  Ini.WriteBool(Global, QStringLiteral("Compress"), Task.Compress);
  Ini.WriteBool(Global, QStringLiteral("CompressAsZip"), Task.Compress && Task.CompressAsZip);
  // An empty list has to be stored as "#", since ReadGlobal would take an empty value for the
  // program's default types.
  Ini.WriteString(
      Global, QStringLiteral("NoCompTypes"),
      Task.NoCompTypes.isEmpty() ? QStringLiteral("#") : MakeCommaText(Task.NoCompTypes));
  Ini.WriteInteger(Global, QStringLiteral("Encrypt"), Task.EncryptionOn() ? Task.Encrypt : 0);
  Ini.DeleteKey(Global, QStringLiteral("EncrypFilenames"));
  Ini.WriteBool(Global, QStringLiteral("EncryptFilenames"),
                Task.EncryptFilenames && Task.EncryptionOn());
  // True when encryption was switched on or off since LastCrypt was noted: LastCrypt 0 with
  // encryption now on gives true, while a change from one method to another gives false.
  // WriteTaskStatus clears the key after a run.
  Ini.WriteBool(Global, QStringLiteral("ChangedEnc"), Task.EncryptionOn() != (Task.LastCrypt != 0));
  Ini.WriteBool(Global, QStringLiteral("FixPassword"), Task.FixPassword);
  // A password that is not fixed is for the current session and must not reach the file, so an
  // empty value is written in its place.
  WriteSecret(Ini, Global, QStringLiteral("Password"), Task.FixPassword ? Task.CryptPwd : QString(),
              Task);
  Ini.WriteInteger(Global, QStringLiteral("ChangeNames"), Task.FnMode);
  Ini.WriteInteger(Global, QStringLiteral("BufferSize"), Task.TaskBufferSize);
  Ini.WriteInteger(Global, QStringLiteral("Timeout"), Task.CopyTimeout);
  Ini.WriteInteger(Global, QStringLiteral("TimeoutMax"), Task.TimeOutMax);
  // Both cases are needed: the bit is set when the flag is on and removed when it is off, while
  // the rest of the log mode stays as it is.
  Ini.WriteInteger(
      Global, QStringLiteral("LogFile"),
      Task.ShowErrors ? (Task.TaskProtMode | lmShowErrors) : (Task.TaskProtMode & ~lmShowErrors));
  Ini.WriteString(Global, QStringLiteral("LogName"), Task.TaskLogName);
  Ini.WriteInteger(Global, QStringLiteral("Timespan"), Task.DeltaTime);
  Ini.WriteInteger(Global, QStringLiteral("IgnoreDst"), Task.DstIgnore);
  Ini.WriteInteger(Global, QStringLiteral("CompareMode"), Task.CompareMode);
  Ini.WriteBool(Global, QStringLiteral("IgnoreJunctions"), Task.IgnoreJunctions);
  Ini.WriteBool(Global, QStringLiteral("AllowJunctions"), Task.UseJunctions);
  Ini.WriteBool(Global, QStringLiteral("FollowJunctions"), Task.FollowJunctions);
  Ini.WriteBool(Global, QStringLiteral("ScanDirectories"), Task.ScanDirs);
  Ini.WriteBool(Global, QStringLiteral("NoWriteCache"), Task.NoWriteCache);
  Ini.WriteBool(Global, QStringLiteral("TimestampFile"), Task.WriteTsFile);
  Ini.WriteBool(Global, QStringLiteral("SkipUnavailDir"), Task.SkipDir);
  Ini.WriteBool(Global, QStringLiteral("AllowDisplayOff"), Task.DisplayOff);
  Ini.WriteBool(Global, QStringLiteral("NoVolumeCheck"), Task.NoVolCheck);
  Ini.WriteInteger(Global, QStringLiteral("ReplMode"), Task.ReplMode);
  Ini.WriteInteger(Global, QStringLiteral("ReplChar"), Task.ReplChar.unicode());
  // With an account from CmdAltUser the User section was not read, so the model's account fields
  // are not written over it.
  if (Task.CmdAltUser.Username.isEmpty()) {
    Ini.WriteString(User, QStringLiteral("Username"), Task.UserAccount);
    WriteSecret(Ini, User, QStringLiteral("Password"), Task.UserPwd, Task);
  }
  int n = 0;
  for (const QString &mask : Task.MaskExprs) {
    // Skipped masks do not use up a number, so the keys stay consecutive and Count matches them.
    if (mask.isEmpty()) continue;
    Ini.WriteString(DirFilter, QStringLiteral("Mask") + IntToStrZero(n++, 3), QuotedIfBlank(mask));
  }
  Ini.WriteInteger(DirFilter, QStringLiteral("Count"), n);
  Ini.WriteInteger(Global, QStringLiteral("DestMode"), Task.DestMode);
  Ini.WriteString(Global, QStringLiteral("ZipDefault"), Task.UserZipName);
  Ini.WriteString(Global, QStringLiteral("ZipName"), ZipNameForFile(Task));
  Ini.WriteInt64(Global, QStringLiteral("ZipSize"), Task.MaxZipSize);
  Ini.WriteInteger(Global, QStringLiteral("SyncMode"), Task.SyncMode);
  Ini.WriteBool(Global, QStringLiteral("SyncBefore"), Task.SyncBefore);
  Ini.WriteBool(Global, QStringLiteral("UseRecycler"), Task.UseRecycler);
  Ini.WriteBool(Global, QStringLiteral("BakFiles"), Task.BakFiles);
  Ini.WriteInteger(Global, QStringLiteral("BakSecMode"), Task.BakSec.DirMode);
  Ini.WriteString(Global, QStringLiteral("BakPrefix"), Task.BakSec.DirPrefix);
  // The counts and the weeks have no keys of their own; they travel inside the suffix text.
  Ini.WriteString(Global, QStringLiteral("BakSuffix"),
                  MakeBakSuffix(Task.BakSec.FileSuffix, Task.BakSec.MaxHist, Task.BakSec.MinHist,
                                Task.BakSec.AgeInWeeks));
  Ini.WriteBool(Global, QStringLiteral("SyncFiles"), Task.SyncFiles);
  Ini.WriteInteger(Global, QStringLiteral("SyncSecMode"), Task.SyncSec.DirMode);
  Ini.WriteString(Global, QStringLiteral("SyncPrefix"), Task.SyncSec.DirPrefix);
  Ini.WriteString(Global, QStringLiteral("DirSuffix"), Task.SyncSec.DirSuffix);
  Ini.WriteString(Global, QStringLiteral("SyncSuffix"), Task.SyncSec.FileSuffix);
  Ini.WriteBool(Global, QStringLiteral("CopySummary"), Task.CopySummary);
  Ini.WriteBool(Global, QStringLiteral("CopyAltStreams"), Task.CopyAltStreams);
  Ini.WriteBool(Global, QStringLiteral("CopyPermissions"), Task.CopyPermissions);
  Ini.WriteBool(Global, QStringLiteral("CreationTime"), Task.CreationTime);
  Ini.WriteBool(Global, QStringLiteral("CopyNoAttributes"), Task.CopyNoAttributes);
  Ini.WriteBool(Global, QStringLiteral("EmptyDirs"), Task.EmptyDirs);
  // CmdEnc and the two commands belong together, as the form of the stored commands can be read
  // only with the matching value of this key.
  Ini.WriteInteger(Global, QStringLiteral("EncryptCommands"), Task.CmdEnc);
  WriteCommand(Ini, QStringLiteral("PreCommand"), Task.BuPreCmd.Command, Task);
  Ini.WriteInteger(Global, QStringLiteral("PreWait"), Task.BuPreCmd.Wait);
  Ini.WriteInteger(Global, QStringLiteral("PreErrorLevel"), Task.BuPreCmd.ErrorLevel);
  WriteCommand(Ini, QStringLiteral("PostCommand"), Task.BuPostCmd.Command, Task);
  Ini.WriteInteger(Global, QStringLiteral("PostWait"), Task.BuPostCmd.Wait);
  Ini.WriteInteger(Global, QStringLiteral("PostConditions"), Task.BuPostCmd.ErrorLevel);
  Ini.WriteBool(Global, QStringLiteral("ClearDest"), Task.ClearDest);
  Ini.WriteBool(Global, QStringLiteral("ArchBit"), Task.ArchBit);
  Ini.WriteBool(Global, QStringLiteral("UseArch"), Task.UseArch);
  Ini.WriteBool(Global, QStringLiteral("OnlyArch"), Task.OnlyArch);
  Ini.WriteInteger(Global, QStringLiteral("BackupCount"), Task.BackupCount);
  Ini.WriteInteger(Global, QStringLiteral("DirCount"), DirCount);
}

// How many entry sections to look at (the file's "DirCount", bounded by
// the sections it holds).
int EntrySectionCount(const TMemIniFile &Ini) {
  return NumberedSectionCount(Ini, QStringLiteral("Dir"),
                              Ini.ReadInteger(Global, QStringLiteral("DirCount"), 0));
}

// The sections of the file's entries in the order the reader took them:
// those that exist and name a source.
QStringList EntrySections(const TMemIniFile &Ini) {
  // Leaves out sections with an empty source, just as ReadTaskFile does, and the two tests must
  // stay the same. If the section with index 1 has no source, the list holds those with index 0
  // and 2, and the second row of the model belongs to index 2.
  QStringList sections;
  const int count = EntrySectionCount(Ini);
  for (int i = 0; i < count; ++i) {
    const QString s = DirSectionName(i);
    if (!Ini.ReadString(s, QStringLiteral("Source"), QString()).isEmpty()) sections << s;
  }
  return sections;
}

}  // namespace

// Falls back to the version text compiled into the program when the version information is empty,
// so a task file is marked with a version in both cases.
QString ProgramFileVersion() {
  return ProgramVersionInfo.Version.isEmpty() ? QStringLiteral(CV_VERSION_TEXT)
                                              : ProgramVersionInfo.Version;
}

// Reader and writers build the section names through this function, so a change to the format
// would leave existing files without readable entries.
QString DirSectionName(int Index) { return QStringLiteral("Dir") + IntToStrZero(Index, 3); }

// Finds out where the source of an entry lies now. Returns 0 when the directory can be used and an
// error code otherwise; Dir is filled in either way, at least with the entry's own path, so a
// caller must go by the return value.
quint32 DefaultSourceResolver(const TBackupTaskModel &Task, const TExtensionList &Entry,
                              bool Prompt, QString &Dir) {
  Dir = Entry.SPath;
  if (!Entry.VName.isEmpty() && !Task.NoVolCheck) {
    // A source on a removable drive: the drive that carries the label now.
    const QString volumePath = MakeVolumePath(Entry.SPath, Entry.VName);
    QString path = volumePath;
    QString label;
    // When MakeVolumePath gives the path back unchanged there is no volume to look for, and the
    // path is used as it stands. In the other case 1 is the result that means the volume was
    // found.
    if (volumePath != Entry.SPath && ExpandVolumePath(path, label, Prompt) != 1)
      return WinError::InvalidDrive;
    if (volumePath != Entry.SPath) Dir = path;
  }
  int error = 0;
  if (CheckDirAccessXL(Dir, error)) return 0;
  // The check can fail without giving a code. A 0 would then read as success, so the general drive
  // error is returned instead.
  return error != 0 ? quint32(error) : quint32(WinError::InvalidDrive);
}

// Works out which log file the last run of the task wrote to. Without a log name of its own, or
// when the name expands to nothing, this is the program's log file.
QString TaskLastLogFile(const TBackupTaskModel &Task, const QString &TaskFile) {
  if (Task.TaskLogName.isEmpty()) return LogFileName;
  // The volume placeholder is filled from the first entry, so the entries must have been read
  // before this is called. A task without entries has an empty volume name.
  const QString volume = Task.DirList.empty() ? QString() : Task.DirList.front().VName;
  const QString dest =
      ExpandTaskPlaceholders(ResolveVolumePath(Task.Destination, false), volume, Task.BackupCount);
  QString name = ExpandLogName(Task.TaskLogName, TaskFile, dest, true);
  if (name.isEmpty()) return LogFileName;
  return AddFileExtension(name, QStringLiteral("log"), 0);
}

// Returns false when the file does not exist, cannot be opened, or the source search is cancelled.
// ErrorText is filled only if opening throws, so an empty text does not mean success. Without
// WholeTask the model keeps its settings, and the entries of the file are added behind those it
// already has.
bool ReadTaskFile(TBackupTaskModel &Task, const QString &FileName, bool WholeTask,
                  TInteraction InterAct, QString *ErrorText, const TTaskFileReadOptions &Options) {
  if (ErrorText) ErrorText->clear();
  if (!FileExistsXL(FileName)) return false;
  Task.LoadedTaskName = FileName;
  // The defaults must be in place before the file is read, as they would otherwise overwrite what
  // ReadGlobal has taken from it.
  if (WholeTask) Task.SetTaskDefaults(ProgramSettings);

  std::unique_ptr<TUnicodeIniFile> ini;
  try {
    ini = std::make_unique<TUnicodeIniFile>(FileName, false, false);
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = e.Message();
    return false;
  }

  if (WholeTask) ReadGlobal(*ini, Task);

  const int dirCount = ini->ReadInteger(Global, QStringLiteral("DirCount"), 0);
  // This depends on the number of entries as well as on the destination, so it cannot be settled
  // in ReadGlobal. It is also checked when just the entries are added.
  if (!ClearDestPossible(Task.DestMethod(), dirCount)) Task.ClearDest = false;
  const bool replaced = !Task.ReplSourceDir.isEmpty();
  // A caller can bring its own way of finding sources; without one the standard search is used.
  const TSourceResolver resolve =
      Options.ResolveSource ? Options.ResolveSource : TSourceResolver(DefaultSourceResolver);
  const bool prompt = IsErrorPromptMode(InterAct);
  bool unknown = false;
  bool stopped = false;
  // Marks where this call's entries begin. The steps after the loop start here, so entries that
  // were in the list before are left alone.
  const size_t firstNew = Task.DirList.size();
  const int entryCount = EntrySectionCount(*ini);
  for (int i = 0; i < entryCount && !stopped; ++i) {
    const QString s = DirSectionName(i);
    const QString source = ini->ReadString(s, QStringLiteral("Source"), QString());
    if (source.isEmpty()) continue;
    const TSubDirMode fileMode = EnumInRange(
        ini->ReadInteger(s, QStringLiteral("FileMode"), sdmNormal), sdmPortable, sdmNormal);
    TExtensionList entry(Task.NewPeriod, fileMode);
    // With a replacement directory the first entry that names a source takes it over, keeping its
    // other settings. The volume label belongs to the old source and is dropped, and the loop ends
    // after this entry.
    entry.VPath = replaced ? Task.ReplSourceDir : source;
    entry.VName = replaced ? QString() : ini->ReadString(s, QStringLiteral("Volume"), QString());
    entry.SPath = ReplacePathPlaceholders(entry.VPath);
    // A label belongs to a removable volume. One that is unplugged leaves
    // no folder behind, and its path then lies on the root file system:
    // the label stays, so that the run looks for the volume (and asks for
    // it) instead of taking the path as a folder that has gone. Only a
    // source that is there on a volume that is not removable drops it.
    if (!entry.VName.isEmpty() && DirectoryExistsXL(entry.SPath) && !IsRemovableDrive(entry.SPath))
      entry.VName.clear();
    QString dir;
    const quint32 code = resolve(Task, entry, prompt, dir);
    // These two codes end the whole load and not just this entry. The entry is still added, as not
    // available and without its further keys, and the function returns false below.
    if (code == WinError::Cancelled || code == 1246) {
      entry.IsAvailable = false;
      stopped = true;
    } else {
      int accessError = 0;
      // Success from the resolver is not taken as enough: the directory is checked once more, as a
      // resolver supplied by the caller may apply other rules.
      entry.IsAvailable = code == 0 && CheckDirAccessXL(dir, accessError);
      // SPath is moved to the place that was found, without trailing slashes: "/media/a//" becomes
      // "/media/a", while "/" stays because the last character is not removed.
      if (code == 0 && !dir.isEmpty()) {
        while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
        entry.SPath = dir;
      }
      // This comes after SPath and IsAvailable are final, since the keys read here are checked
      // against the source and joined to its path.
      ReadEntryKeys(*ini, s, entry, unknown);
    }
    entry.DoUpdate = unknown || replaced;
    Task.DirList.push_back(std::move(entry));
    if (replaced) break;
  }
  // The entries read so far stay in DirList, but the task is neither normalised nor marked as
  // saved.
  if (stopped) return false;

  if (WholeTask) {
    // What the editor could not have made is brought back to what it can
    // show; what depends on the destination's file system is decided when
    // that is known (by the editor, or by the run).
    NormaliseTask(Task);
    // This needs the destination, the backup count and the first entry's volume name, so it comes
    // after the loop.
    Task.LastLogFile = TaskLastLogFile(Task, FileName);
  }
  for (size_t i = firstNew; i < Task.DirList.size(); ++i) {
    TExtensionList &e = Task.DirList[i];
    // The masks are applied after normalising, and just to entries that are selected and have
    // masks.
    if (e.Selected && !e.DirMask.isEmpty()) ApplyDirMasks(e, true);
  }
  Task.EditStatus = esSaved;
  // The counts in the file describe the original source, so the directory that took its place is
  // scanned anew.
  if (replaced && Task.DirList.size() > firstNew)
    ScanDirEntry(Task, Task.DirList[firstNew], nullptr);
  return true;
}

QString TaskSaveErrorText(const QString &FileName, const QString &Reason) {
  return SafeFormat(_("Error saving task \"%s\"!"), {FileName}) + QStringLiteral("\r\n") + Reason;
}

// Writes the entries chosen by Order, or the whole list in its own order when Order is null. A
// failure is reported by false and ErrorText, and the exception does not leave the function.
// LoadedTaskName is set even if saving fails, while ActTaskName changes only after success.
bool WriteTaskFile(TBackupTaskModel &Task, const QString &FileName, const QList<int> *Order,
                   QString *ErrorText) {
  if (ErrorText) ErrorText->clear();
  Task.LoadedTaskName = FileName;
  // This changes the model too, not just the file, so the task in memory agrees with what was
  // saved.
  if (Task.ClearDest) Task.SyncMode = 0;  // a destination emptied first is not synchronised
  QList<int> rows;
  if (Order) {
    for (int r : *Order)
      if (r >= 0 && r < int(Task.DirList.size())) rows << r;
  } else {
    for (int r = 0; r < int(Task.DirList.size()); ++r) rows << r;
  }
  try {
    TUnicodeIniFile ini(FileName, true, true);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    // A task without entries gets a short form with the destination, compression and archive
    // settings and a cleared result. ReadGlobal supplies defaults for the keys that are missing.
    if (Task.DirList.empty()) {
      ini.WriteString(Global, QStringLiteral("Destination"), Task.Destination);
      ini.WriteBool(Global, QStringLiteral("Compress"), Task.Compress);
      ini.WriteBool(Global, QStringLiteral("CompressAsZip"), Task.Compress && Task.CompressAsZip);
      ini.WriteString(Global, QStringLiteral("NoCompTypes"), MakeCommaText(Task.NoCompTypes));
      ini.WriteInteger(Global, QStringLiteral("DestMode"), Task.DestMode);
      ini.WriteString(Global, QStringLiteral("ZipDefault"), Task.UserZipName);
      ini.WriteString(Global, QStringLiteral("ZipName"), ZipNameForFile(Task));
      ini.WriteInteger(Global, QStringLiteral("LastResult"), 0);
      ini.WriteString(Global, QStringLiteral("LastBackup"), QString());
      ini.WriteInteger(Global, QStringLiteral("DirCount"), 0);
    } else {
      WriteGlobal(ini, Task, int(rows.size()));
      // Sections are numbered by position in rows and not by row in the model: for the order 2, 0
      // the section with index 0 holds entry 2. The numbers are therefore consecutive and match
      // DirCount.
      for (int j = 0; j < rows.size(); ++j)
        WriteEntry(ini, DirSectionName(j), Task.DirList[size_t(rows[j])]);
    }
    // The changes go to disk with this call, so it stays inside the try block and ahead of the
    // assignment to ActTaskName.
    ini.UpdateFile();
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = TaskSaveErrorText(FileName, e.Message());
    return false;
  }
  Task.ActTaskName = FileName;
  return true;
}

// Records the end of a run in an existing task file without writing the settings again. Returns
// true only after the file was updated; problems go to Log, if one was given. The counters in the
// model are changed before the write, so they stay changed even if it fails.
bool WriteTaskStatus(TBackupTaskModel &Task, const QString &FileName, TBuResult Result,
                     const QDateTime &StartTime,
                     const std::function<void(const QString &Line)> &Log) {
  const auto log = [&Log](const QString &Line) {
    // An empty function object would throw when called, so a caller that wants no messages can
    // pass one.
    if (Log) Log(QStringLiteral("  *** ") + Line);
  };
  const QString couldNot = SafeFormat(_("Could not update task file: \"%s\""), {FileName});
  if (!FileExistsXL(FileName)) {
    // An empty name means there is no task file to update. The result is false then as well, but
    // no message is logged.
    if (!FileName.isEmpty()) log(couldNot);
    return false;
  }
  // A read-only task file is made writable for the update and read-only
  // again afterwards, whatever happens.
  const int mode = FileMode(FileName);
  const QByteArray name = EncodeFileName(FileName);
  // Write permission for the owner is added just when it is lacking. If the mode could not be read
  // (-1) it is left alone, since there would be nothing to restore afterwards.
  if (mode >= 0 && !(mode & S_IWUSR)) ::chmod(name.constData(), mode_t(mode | S_IWUSR));
  bool ok = false;
  try {
    TUnicodeIniFile ini(FileName, true, false);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    ini.DeleteKey(Global, QStringLiteral("Program"));
    ini.DeleteKey(Global, QStringLiteral("Version"));
    Task.EncChg = false;
    // The run has settled the encryption state, so the present one becomes the basis for the next
    // comparison in WriteGlobal, which asks only whether LastCrypt is zero.
    Task.LastCrypt = Task.EncryptionOn() ? 1 : 0;
    ini.WriteBool(Global, QStringLiteral("ChangedEnc"), false);
    // A failed run is counted as well, and its result is stored. The time of the last backup and
    // the entry counts below change only for other results.
    ++Task.BackupCount;
    ini.WriteInteger(Global, QStringLiteral("BackupCount"), Task.BackupCount);
    ini.WriteInteger(Global, QStringLiteral("LastResult"), Result);
    if (Result != brError) {
      ini.WriteDateTime(Global, QStringLiteral("LastBackup"), StartTime);
      // The value is read back from the file object, so the model holds the text in just the form
      // a fresh load would give.
      Task.LastBackup = ini.ReadString(Global, QStringLiteral("LastBackup"), QString());
      Task.LastBackupTime = StartTime;
      // Row i is the i-th entry section the reader took (a file may skip
      // numbers; its entries were read in order).
      const QStringList sections = EntrySections(ini);
      // Both limits are needed: the file may have fewer usable sections than the model has rows,
      // or more, and just the common part is updated.
      for (size_t i = 0; i < Task.DirList.size() && qsizetype(i) < sections.size(); ++i) {
        const TExtensionList &e = Task.DirList[i];
        const QString &s = sections[qsizetype(i)];
        ini.WriteInteger(s, QStringLiteral("FileCount"), e.ICount);
        // The total is split in the same way as in WriteEntry, since ReadEntryKeys joins both.
        ini.WriteInteger(s, QStringLiteral("ByteCountH"), qint32(e.IBytes >> 32));
        ini.WriteInteger(s, QStringLiteral("ByteCountL"), qint32(quint32(e.IBytes & 0xFFFFFFFF)));
        ini.WriteInteger(s, QStringLiteral("SyncCount"), qint32(e.SyncCount));
      }
    }
    // A failure while writing gets the general message with the file name, while errors from
    // opening or changing the file reach the outer handler, which logs their own text.
    try {
      ini.UpdateFile();
      ok = true;
    } catch (const Exception &) {
      log(couldNot);
    }
  } catch (const Exception &e) {
    log(e.Message());
  }
  // The condition is the same as before the update, so the original mode is put back exactly when
  // it was changed. It stands after the handlers, so a caught error does not skip it.
  if (mode >= 0 && !(mode & S_IWUSR)) ::chmod(name.constData(), mode_t(mode));
  return ok;
}
