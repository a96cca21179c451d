// FTP destinations: the connection and directory checks before a run, the
// cycle folder, the walk through the server's directories, the upload of
// each file by a transfer thread under a temporary name, its verification,
// security copies on the server, link files and the time-stamp file.

#include "BackupJob.h"

#include "BackupCycle.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FtpPaths.h"
#include "FtpSettings.h"
#include "ExtFtpCopyUtils.h"
#include "FtpUtils.h"
#include "ExtFileTools.h"
#include "LinkFiles.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"
#include "TimeStampFile.h"
#include "Translation.h"
#include "UserInteraction.h"

#include "FileCompare.h"
#include "FileErrors.h"
#include "NumberUtils.h"
#include "SecurityCopyNames.h"
#include "SecurityCopyPlaces.h"

#include <QBuffer>
#include <QThread>

#include <atomic>

namespace {

// Process-wide and atomic, so a thread other than the one running the backup can read it without a
// lock. It holds fe8Bit until SetLastFtpEncoding stores another value, which CheckFtpDestination
// does after a connection when the task writes an FTP log.
std::atomic<int> gLastFtpEncoding{fe8Bit};

// Turns each CR LF into one blank, so the three-part password texts below reach the password
// prompt as a single line: "...: host:21\r\nfor user: u\r\nrequires..." becomes "...: host:21 for
// user: u requires...".
QString TwoLines(const QString &Text) {
  return QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

}  // namespace

int LastFtpEncoding() { return gLastFtpEncoding.load(); }

void SetLastFtpEncoding(int Encoding) { gLastFtpEncoding = Encoding; }

TCertInfos TBackupJob::DefaultFtpCerts() {
  return TCertInfos{AddTrailingDelimiter(ProgramFilesDir), QStringLiteral("corvaneroot.pem"),
                    QStringLiteral("corvane.crt"), QStringLiteral("corvane.key"), QString()};
}

// Creates the client, completes the login data, connects, and enters or makes the destination
// directory. FtpBaseDir, BaseDir and TargetType are set just before the return of true; each
// return of false leaves them as they were and puts a message in ErrorText. FTP is non-null in
// either case, so its existence does not prove a connection.
bool TBackupJob::CheckFtpDestination(const QString &BuDir, QString &ErrorText) {
  const TFtpParams &par = Task.FtpPar;
  FTP = std::make_unique<TExtFtp>(FtpCerts);
  FTP->SetTempDir(Settings.TempDir);
  if (AsksForTls(par.SecureMode)) {
    if (FTP->CanUseTls()) {
      Log.WriteToLog(2, QStringLiteral("   => ") + _("Using secure connection (TLS)"));
    } else {
      Log.WriteToLog(
          1, QStringLiteral("  *** ") +
                 SafeFormat(
                     _("Requested secure connection is not available%son connection with \"%s\"!"),
                     {QStringLiteral(" "), par.Host}));
    }
  }
  FTP->SetLogname(GetLogDir() + QStringLiteral("CvFtp.log"));
  // The stored parameters go in first; the password, proxy and anonymous user name set further
  // down then override them in the client.
  FTP->SetParams(par);
  // Only a run that may ask lets the user confirm an unknown certificate;
  // an unattended one is never kept waiting.
  if (Ui && MayAsk)
    FTP->OnConfirmCert = [this](const TCerticateInfo &Info) {
      return Ui->Confirm(_("FTP connection"),
                         SafeFormat(_("The certificate of \"%s\" cannot be verified.\r\nIssuer: "
                                      "%s\r\nSHA-256: %s\r\nConnect anyway?"),
                                    {Info.Server, Info.Issuer, Info.Sha256Fingerprint}),
                         false);
    };
  // Stays true unless a password that is needed was not obtained. In a run that may not ask,
  // MayAsk ends the expression before any prompt, so such a run goes straight to the failure
  // branch without trying to connect.
  bool ok = true;
  QString user = par.Username;
  if (!user.isEmpty() && par.Password.isEmpty()) {
    QString pwd;
    ok = MayAsk &&
         InteractionOf(Ui).AskPassword(
             _("FTP connection"),
             TwoLines(SafeFormat(
                 _("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                 {par.Host, par.Port, user})),
             pwd);
    // The password typed in goes to the client alone and is not written back to the task's
    // parameters.
    FTP->SetPassword(pwd);
  } else {
    FTP->SetPassword(par.Password);
  }
  if (ok && par.Proxy.Mode != fpcmNone) {
    // A copy, because AskPassword below writes the typed password straight into it; the task's own
    // proxy settings stay unchanged.
    TFtpProxyParams proxy = par.Proxy;
    if (!proxy.Username.isEmpty() && proxy.Password.isEmpty()) {
      ok = MayAsk && InteractionOf(Ui).AskPassword(
                         _("FTP connection"),
                         TwoLines(SafeFormat(_("Connection to FTP proxy server: %s:%u\r\nfor user: "
                                               "%s\r\nrequires a password!"),
                                             {proxy.Server, proxy.Port, proxy.Username})),
                         proxy.Password);
    }
    FTP->SetProxy(proxy);
  }
  if (Progress) Progress->SetPrompt(_("Trying to connect to FTP server"));
  bool connected = false;
  if (ok) {
    if (user.isEmpty()) {
      // The local variable changes together with the client's user name, because the log line
      // after the connection prints it.
      user = QStringLiteral("anonymous");
      FTP->SetUsername(user);
    }
    Log.WriteToLog(2, QStringLiteral("   => ") + _("Trying to connect to FTP server") +
                          QStringLiteral(": ") + GetFtpUrl(par));
    // At least one attempt is made: a setting of 0 counts as 1, a setting of 3 stays 3.
    connected = FTP->DoConnect(std::max(1, par.ConnAttempts), true);
  }
  // Reached when a password was missing, before any contact with the server. Unlike the two
  // failures below, this path does not set the exit code ecDestination.
  if (!ok) {
    Log.WriteToLog(1, QStringLiteral("  *** ") + _("Canceled by user"));
    ErrorText = _("Connection to FTP server failed");
    return false;
  }
  if (!connected) {
    SetExitCode(ecDestination);
    const QString text = _("Connection to FTP server failed");
    if (Progress) Progress->SetPrompt(text);
    Log.WriteToLog(1,
                   QStringLiteral("  *** ") + text + QStringLiteral(" (") + FTP->IndyError() + ')');
    ErrorText = text;
    return false;
  }
  if (Progress) Progress->SetPrompt(_("Connection to FTP server established"));
  Log.WriteToLog(2, QStringLiteral("   => ") + _("Connection to FTP server established"));
  // The FTP log of this session is in the encoding the server agreed on.
  if (par.WriteLog) SetLastFtpEncoding(FTP->Encoding());
  Log.WriteToLog(2, QStringLiteral("   => ") + _("User name: ") + user);
  if (Log.CurrentLogMode() >= lmVerbose) {
    const QString indent(6, u' ');
    if (FTP->GreetingCode() == 220) {
      Log.WriteToLog(3, QStringLiteral("   => ") + _("FTP welcome message:"));
      for (const QString &line : FTP->GreetingLines()) Log.WriteToLog(3, indent + line);
    }
    QStringList status;
    // Code 500 is the reply of a server that does not know the command. Together with 0 it is left
    // out of the log, as there is no status to show.
    const int code = FTP->StatusQuery(status);
    if (code != 0 && code != 500) {
      Log.WriteToLog(3, QStringLiteral("   => ") + _("FTP status query:"));
      Log.WriteToLog(3, indent + _("Response code: ") + QString::number(code));
      for (const QString &line : status) Log.WriteToLog(3, indent + line);
    }
    Log.WriteToLog(
        3, QStringLiteral("   => ") + _("Supported features: ") + FTP->CapabilitiesString());
  }

  // The volume placeholder is filled from the stored volume name of the first source entry, and is
  // empty when the task has no entries. The volume label is not looked up here, unlike in
  // GetFirstSourceVolume.
  QString remote = ExpandTaskPlaceholders(
      par.Directory, Task.DirList.empty() ? QString() : Task.DirList.front().VName,
      Task.BackupCount);
  // Two forms of the destination are kept in step: remote is the path on the server, path is the
  // URL that becomes BaseDir.
  QString path = GetFtpUrl(par);
  if (!FTP->SetRemoteDir(remote)) {
    ok = false;
  } else if (BuDir.isEmpty()) {
    Log.WriteToLog(3, QStringLiteral("      => ") + _("Directory") + QStringLiteral(": ") + remote);
  } else {
    if (BuDir.startsWith(u'/') || BuDir.startsWith(u'\\') || BuDir.contains(u':')) {
      Log.WriteToLog(1,
                     QStringLiteral("  *** ") + _("Invalid FTP destination directory: ") + BuDir);
    } else {
      // With remote "/backup" and BuDir "daily" the server path becomes "/backup/daily", and the
      // URL grows by the same part.
      remote = IncludeTrailingSlash(remote) + BuDir;
      path = IncludeTrailingSlash(path) + BuDir;
      if (FTP->ForceDir(remote)) {
        Log.WriteToLog(3,
                       QStringLiteral("   => ") + _("Directory") + QStringLiteral(": ") + remote);
      } else {
        ok = false;
      }
    }
  }
  if (!ok) {
    Log.WriteErrorToLog(QStringLiteral("B"),
                        SafeFormat(_("Could not create directory: \"%s\""), {remote}),
                        _("Response code: ") + QString::number(FTP->LastResponseCode()), QString());
    ErrorText = SafeFormat(_("Could not create directory:\r\n\"%s\""), {remote});
    SetExitCode(ecDestination);
    return false;
  }
  // Taken from the server, not from remote, so that later changes back to this folder use the path
  // as the server reports it.
  FtpBaseDir = FTP->CurrentDir();
  BaseDir = path;
  TargetType = fsRemote;
  return true;
}

// Moves both bases one folder down, for example "/backup" to "/backup/Mon" with the URL alike.
// They change only after the server has accepted the folder; on false both still name the old
// destination. CheckFtpDestination must have succeeded before, as it sets the two values extended
// here.
bool TBackupJob::ApplyFtpCycleFolder(const QString &Folder) {
  if (!FTP || !FTP->ForceDir(IncludeTrailingSlash(FtpBaseDir) + Folder)) return false;
  FtpBaseDir = FTP->CurrentDir();
  BaseDir = IncludeTrailingSlash(BaseDir) + Folder;
  return true;
}

void TBackupJob::WriteFtpLinkFile(const QString &DestDir, const QString &Target,
                                  TReparseType Kind) {
  if (!FTP) return;
  // The buffer below reads from this array without owning it, so the array has to live until Flush
  // has returned.
  QByteArray bytes = LinkFileContent(Target, Kind);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // The client stands in the parent folder (a link folder is not entered);
  // an error leaves the backup without the link file.
  NoteFtpUpload();
  FTP->Flush(&buffer, LinkFileName(DestDir).section(u'/', -1), false);
}

// Writes to whichever folder the client currently stands in, under the fixed name that
// ReadFtpTimeStamp looks for. The caller must have changed to the right folder first; without a
// client nothing happens.
void TBackupJob::WriteFtpTimeStamp(const QDateTime &Value) {
  if (!FTP) return;
  QByteArray bytes = TimeStampBytes(Value);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  NoteFtpUpload();
  FTP->Flush(&buffer, QLatin1String(TimeStampFileName), false);
}

// Remembers the client's current folder for SweepFtpPartFiles. It is called before an upload
// starts, so a folder is known even when its upload breaks off.
void TBackupJob::NoteFtpUpload() {
  if (FTP) FFtpUploadFolders.insert(FTP->CurrentDir());
}

// Visits the folders that received an upload but were not listed in this run. The listing itself
// does the cleaning, as ListFtpDirectory deletes part files. With uploads in A and B and a listing
// of A, just B is visited. Afterwards the client is sent back to the base folder.
void TBackupJob::SweepFtpPartFiles() {
  // A set of its own, so the folders that ListFtpDirectory adds to FFtpListedFolders during the
  // loop do not disturb the iteration.
  const QSet<QString> folders = FFtpUploadFolders - FFtpListedFolders;
  if (!FTP || folders.isEmpty()) return;
  for (const QString &folder : folders)
    if (FTP->ChangeToDir(folder)) ListFtpDirectory(folder);
  FTP->ChangeToDir(FtpBaseDir);
}

// Reads from the client's current folder. An invalid QDateTime is the answer when there is no
// client, no such file, or the download fails, so callers cannot tell these cases apart.
QDateTime TBackupJob::ReadFtpTimeStamp() {
  if (!FTP || !FTP->FtpFileExists(QLatin1String(TimeStampFileName))) return {};
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  if (FTP->Fill(QLatin1String(TimeStampFileName), &buffer) != 0) return {};
  return TimeStampFromBytes(buffer.data());
}

// ---- The per-directory backup on a server ------------------------------------------------

bool TBackupJob::EnterFtpDirectory(TDirContext &Ctx) {
  TBackupCounters &C = *Ctx.Counters;
  // Recorded before any change of folder, because LeaveFtpDirectory uses it to come back. The
  // reconnect below is asked for the same folder.
  Ctx.FtpStartDir = FTP->CurrentDir();
  if (!FTP->ReConnect(Ctx.FtpStartDir, true, true)) {
    Log.WriteToLog(1, QStringLiteral("  *** ") + _("FTP connection lost!"));
    ReportFailure(C);
    // Without a connection the folders that follow would fail as well, so the whole run is stopped
    // and not just this directory.
    FStopped = true;
    return false;
  }
  // The root's files go where the client already stands. FtpDepth is not raised, and
  // LeaveFtpDirectory does nothing for a root.
  if (Ctx.IsRoot) {
    Ctx.FtpDir = Ctx.FtpStartDir;
    return true;
  }
  const QString path = JoinFtpPath(Ctx.FtpBase, QString(Ctx.SubDir).replace(u'\\', u'/'));
  // The way down is walked one name at a time, since each missing level has to be made and entered
  // before the next. A relative path "a/b" gives two steps and raises FtpDepth by 2.
  const QStringList parts =
      ExtractRelativeFtpPath(Ctx.FtpStartDir, path).split(u'/', Qt::SkipEmptyParts);
  // A subfolder that yields no step counts as a failure; otherwise its files would land in the
  // folder where the client stands now.
  bool ok = !parts.isEmpty();
  // Names on the server are text: a folder whose name holds bytes that are
  // none cannot be made there (nor anything below it).
  bool nameError = false;
  for (const QString &part : parts) {
    if (HasUndecodedBytes(part)) {
      nameError = true;
      ok = false;
      break;
    }
    // Negative means failure and 1 means the folder was newly made; other values mean it was
    // entered as it existed.
    const int r = FTP->ChangeToNewDir(part);
    if (r < 0) {
      Log.WriteErrorToLog(QStringLiteral("B"),
                          _("Error changing to subdirectory on FTP server: ") + part,
                          FTP->IndyError(), QString());
      ok = false;
      break;
    }
    // Counted per successful step, not at the end: if "a" is entered and "b" fails, the depth is 1
    // and LeaveFtpDirectory still knows that it has to go back.
    ++Ctx.FtpDepth;
    if (r == 1)
      Log.WriteToLog(
          3, QStringLiteral("      ") + SafeFormat(_("Creating subdirectory: \"%s\""), {part}));
  }
  // Also set after a failure, when it names the last folder reached instead of the one wanted. It
  // is the folder of this directory only if true is returned.
  Ctx.FtpDir = FTP->CurrentDir();
  if (!ok) {
    ReportFailure(
        C, QStringLiteral("B"), _("Error changing to subdirectory on FTP server: ") + path,
        nameError ? SystemErrorMessage(WinError::InvalidName) : FTP->IndyError(), QString());
  }
  return ok;
}

// Lists the current folder and clears away part files, so the list left in the client holds the
// names to compare with. Dir is the folder expected after a reconnect. False means that there is
// no usable list.
bool TBackupJob::ListFtpDirectory(const QString &Dir) {
  while (!FTP->GetFileList()) {
    Log.WriteToLog(3, QStringLiteral("   => ") + _("FTP connection lost!") + QStringLiteral(" (") +
                          FTP->IndyError() + ')');
    // TimeOutCount is a member and is not refilled here, so retries in one folder leave fewer for
    // later ones. With 2 left, two reconnects are tried and a third failed listing ends the loop.
    // A reconnect that fails does not end it at once, but costs one more round.
    if (TimeOutCount <= 0 || FStopped) return false;
    --TimeOutCount;
    QThread::sleep(1);
    Log.WriteToLog(3, QStringLiteral("   => ") + _("FTP connection broken - try to reconnect") +
                          QStringLiteral(" (") + DisplayDateTime(Now()) + ')');
    // Only in the same directory: the files of another would be compared.
    if (FTP->ReConnect(Dir, false, false) && FTP->CurrentDir() != Dir) return false;
  }
  // ".NAME.cvpart-*": an upload or replacement of ours that a kill or a
  // lost connection broke off; the file it was for is still under its own
  // name (or, killed between its two renames, under its security-copy name).
  bool removed = false;
  for (const QString &name : FTP->FileList().Names()) {
    if (!IsFtpPartFileName(name)) continue;
    if (FTP->DeleteFile(name, true))
      Log.WriteToLog(3,
                     QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {name}));
    // Set even if the deletion failed, so the list is read afresh in either case.
    removed = true;
  }
  // Marks the folder as cleaned, which makes SweepFtpPartFiles pass over it.
  FFtpListedFolders.insert(FTP->CurrentDir());
  // The list is read again only after part files were found, since it still contains their names.
  // This second reading has no retry: if it fails, so does the method.
  return !removed || FTP->GetFileList();
}

// Counterpart of EnterFtpDirectory: brings the client back to the folder it stood in before.
// Nothing is to be done at depth 0, because the client has not moved.
void TBackupJob::LeaveFtpDirectory(TDirContext &Ctx) {
  if (Ctx.IsRoot || FStopped || Ctx.FtpDepth == 0) return;
  bool ok = true;
  if (Ctx.FtpStartDir.isEmpty()) {
    // Without a known start path the way back is climbed level by level, as often as
    // EnterFtpDirectory went down: depth 2 means two steps up.
    for (int i = 0; i < Ctx.FtpDepth && ok; ++i) ok = FTP->ChangeOneDirUp();
  } else {
    ok = FTP->ChangeToDir(Ctx.FtpStartDir);
  }
  if (ok) {
    Log.WriteToLog(3, QStringLiteral("      <- ") +
                          SafeFormat(_("Current FTP directory: \"%s\""), {FTP->CurrentDir()}));
    return;
  }
  ReportFailure(*Ctx.Counters, QStringLiteral("B"), _("\"DirUp\" error on FTP server"),
                FTP->IndyError(), QString());
  // The client's position is now unknown, and further uploads could end up in a wrong folder, so
  // the run ends as broken.
  FStopped = true;
  BuStatus = bsBroken;
}

// Handles one source file: gathers the facts about its server copy, decides, uploads if needed and
// passes the verdict to ProcessCopyResult. That call gets no copy properties as an argument; they
// are put in the member FCopyProps, which is marked invalid once the call is over. erEndDirectory
// tells the caller to give up the rest of the folder.
TBackupJob::TExamineResult TBackupJob::ExamineFtpFile(TDirContext &Ctx, TCopyProps &P,
                                                      const QString &DName, const QString &Rel,
                                                      bool Compress, bool Zip, bool Encrypt) {
  TBackupCounters &C = *Ctx.Counters;
  const qint64 size = P.SInfo.Size;
  // Counted before the decision, so files that are up to date or cannot be copied are included in
  // the totals.
  C.FoundBytes += size;
  ++C.FoundCount;
  if (HasUndecodedBytes(DName)) {
    // A name with bytes that are no text cannot be written to the server.
    P.TName = Rel;
    P.ErrMsg = SystemErrorMessage(WinError::InvalidName);
    FCopyProps = P;
    const TCopyNext next =
        ProcessCopyResult(Ctx, TCopyVerdict::Of(FileError(errFtpWrite) | feCopy));
    FCopyProps.Valid = false;
    if (next == TCopyNext::EndDirectory) return erEndDirectory;
    UpdateTotalProgress(C);
    return erNext;
  }
  const TFtpCopy copy = FtpCopyFacts(Task, FTP.get(), P.SInfo, DName, Compress, Zip, Encrypt);
  const QString &eName = copy.EName;
  const bool exists = copy.Exists;
  const TCompareResult &cmp = copy.Cmp;
  const QDateTime &serverTime = copy.ServerTime;
  if (cmp.TimeFallback && !FFtpFallbackWarned) {
    // The flag is a member, so this notice appears once and not for each packed file.
    FFtpFallbackWarned = true;
    Log.WriteErrorToLog(6, QStringLiteral("B"),
                        _("Packed files on an FTP server cannot be compared by their size: their "
                          "time stamps are compared"),
                        QString(), QString());
  }
  const TCopyDecision decision = DecideFtpFile(cmp, exists, Task.BakFiles, copy.Packing);
  Log.WriteToLog(3, QStringLiteral("      ") +
                        SafeFormat(_("File at FTP destination is being examined: \"%s\""),
                                   {IncludeTrailingSlash(FTP->CurrentDir()) + eName}));
  P.DName = DName;
  P.EName = eName;
  // A replacement waits under a name of ours: "NAME.tmp" could be the
  // copy of a source file of that name.
  P.TName = exists ? FtpPartFileName(eName) : eName;
  P.DDir = Ctx.DestDir;
  // Selects the branch in FtpUpload: when it is false, TName and EName are equal and no rename
  // follows the upload.
  P.DExist = exists;
  // RName is the path that the upload and the verification read from; SName stays the name for
  // display and for the time stamp.
  P.RName = P.SName;
  P.Decision = decision;
  // From here on the member is the working copy. FtpUpload changes FCopyProps, so the ratio and
  // error text it sets are not seen in P.
  FCopyProps = P;
  TCopyVerdict result;  // up to date unless selected
  if (!FStopped) {
    const QString srcTime = TimeStampText(FileTimeToLocalDateTime(P.SInfo.FileTime));
    const QString attrText = QLatin1Char(' ') + FileAttrToStr(P.SInfo.Attr);
    if (decision.Action == TCopyAction::Copy) {
      if (Log.CurrentLogMode() == lmVerbose) {
        Log.WriteToLog(3, QStringLiteral("      ") +
                              SafeFormat(CopyActionText(false, Compress, Encrypt),
                                         {Rel, FormatSize(size), P.TName}) +
                              QStringLiteral(" [") + OptionLetters(Compress, Encrypt) + ']');
        QString to = cmp.CompareState == 0   ? _("not present")
                     : cmp.CompareState == 4 ? _("Archive bit is set")
                     : cmp.CompareState == 2
                         ? QLatin1Char('(') + FormatSize(size) + QLatin1Char(')')
                         : TimeStampText(serverTime.toLocalTime());
        Log.WriteToLog(3, QStringLiteral("          ") + attrText + QLatin1Char(' ') + srcTime +
                              QStringLiteral(" -> ") + to);
      }
      result = FtpUpload(Ctx, FCopyProps);
    } else if (Log.CurrentLogMode() == lmVerbose) {
      if (decision.Reason == TSkipReason::ArchiveBitNotSet) {
        Log.WriteToLog(3,
                       QStringLiteral("      ") +
                           SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {Rel}));
      } else {
        Log.WriteToLog(3, QStringLiteral("      ") +
                              SafeFormat(_("File at destination is up to date: \"%s\""), {Rel}) +
                              QStringLiteral(" (") + FormatSize(size) + ')');
        Log.WriteToLog(3, QStringLiteral("          ") + attrText + QLatin1Char(' ') + srcTime +
                              QStringLiteral(" <-> ") + TimeStampText(serverTime.toLocalTime()));
      }
    } else if (Log.CurrentLogMode() == lmLong && (Log.ActMode() & lmWarnings)) {
      Log.WriteToLog(2, QStringLiteral("      * ") +
                            SafeFormat(_("File at destination is up to date: \"%s\""), {Rel}) +
                            QStringLiteral(" (") + FormatSize(size) + ')');
    }
  }
  // Also called for skipped files and in a stopped run; the verdict is then the default one made
  // above.
  const TCopyNext next = ProcessCopyResult(Ctx, result);
  FCopyProps.Valid = false;
  if (next == TCopyNext::EndDirectory) return erEndDirectory;
  UpdateTotalProgress(C);
  return erNext;
}

// Runs the upload in a worker thread that uses the job's own FTP client, and waits for it. FTP
// must exist on entry, but may be null on return: the callers check it before they use the client
// again. Size receives what the upload reports and is the value later handed to CompareByThread.
int TBackupJob::UploadByThread(const QString &Local, const QString &Name, TEncryption *Enc,
                               TCopyOptions Options, QString &ErrMsg, qint64 &Size) {
  // Noted before the worker exists, because from then on the client is in the thread's hands.
  NoteFtpUpload();
  auto worker =
      std::make_unique<TWriteFtpThread>(FTP.get(), Local, FTP->CurrentDir(), Name, Enc, Options,
                                        Task.TaskBufferSize, ToQtPriority(Task.TaskPriority));
  SetCopyThread(std::move(worker));
  int result = 0;
  WaitForFtpThread(result, ErrMsg, Size);
  return result;
}

int TBackupJob::CompareByThread(const QString &Name, const QString &Local, qint64 Size,
                                TEncryption *Enc, bool Compress, bool Zip, QString &ErrMsg) {
  // Tested here because the client may have been dropped while a preceding upload was waited for.
  if (!FTP) return FileError(errFtpConnect);
  auto worker =
      std::make_unique<TCompareFtpThread>(FTP.get(), Name, Local, Size, Enc, Compress, Zip,
                                          Task.TaskBufferSize, ToQtPriority(Task.TaskPriority));
  SetCopyThread(std::move(worker));
  int result = 0;
  // Needed as an output for WaitForFtpThread; a comparison has no use for the value.
  qint64 size = 0;
  WaitForFtpThread(result, ErrMsg, size);
  return result;
}

// Uploads to TName, verifies it there, and only then touches a copy under EName. A failed transfer
// or comparison therefore leaves an existing copy as it is. A new file has just one name and is
// finished by setting its time; a replacement has to take over the old name first. The verdict
// reports a failed takeover as "not copied", even though the transfer itself succeeded.
TCopyVerdict TBackupJob::FtpUpload(TDirContext &Ctx, TCopyProps &P) {
  if (Progress) Progress->UpdatePrompt(ssFile, P.SName, QString(), P.SInfo.Size);
  // Stale forms of other packing settings go once the new copy stands (a
  // failed upload leaves them as the only copy); a copy named like one that
  // is the copy of another source file ("notes.txt.gz" beside "notes.txt")
  // stays.
  const auto dropOtherForms = [&] {
    if (!P.Decision.DeleteOtherForms) return;
    for (qsizetype i = 0; i < CopyFormCount; ++i) {
      // Bit i of OtherForms stands for CopyFormSuffixes[i]: a value of 5 selects the entries 0 and
      // 2.
      if (!(P.Decision.OtherForms & (1u << i))) continue;
      const QLatin1String suffix(CopyFormSuffixes[i]);
      // The form without a suffix is exempt from this test: the path tested would be the source
      // file itself, which exists, and the stale plain copy would never go.
      if (!suffix.isEmpty() && FileExistsXL(P.SName + suffix, false)) continue;
      FTP->DeleteExistingFile(P.DName + suffix);
    }
  };
  // Nothing has changed on the server yet, so an older copy is still complete at this point.
  if (!FTP->ReConnect(Ctx.FtpDir, true, false)) return TCopyVerdict::Of(FileError(errFtpClosed));

  const bool zip = Task.Compress && Task.CompressAsZip;
  TCopyOptions options;
  if (P.Compress) options.Include(coCompress);
  if (zip) options.Include(coZipCompress);
  TEncryption *enc = P.Encrypt ? Encryption.get() : nullptr;
  int result = 0;
  qint64 size = 0;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    result = UploadByThread(P.RName, P.TName, enc, options, P.ErrMsg, size);
    // Taken over after each attempt, so the ratio kept is that of the last one.
    P.CRatio = FLastFtpRatio;
    // Only a closed connection is worth a second attempt. The mask strips the severity and copy
    // flags, so the error number is recognised whatever flags come with it.
    if (!FTP || (result & feNumberMask) != errFtpClosed || attempt == 2) break;
    // The server closed the connection: once more after reconnecting.
    QThread::sleep(2);
    Log.WriteToLog(3, QStringLiteral("   => ") + _("FTP connection broken - try to reconnect") +
                          QStringLiteral(" (") + DisplayDateTime(Now()) + ')');
    if (!FTP->ReConnect(Ctx.FtpDir, true, false)) break;
    // Removes what the broken attempt may have left under this name before the second upload
    // begins.
    FTP->DeleteFile(P.TName, true);
    Log.WriteToLog(
        3, QStringLiteral("   => ") + SafeFormat(_("Current FTP directory: \"%s\""), {Ctx.FtpDir}));
  }
  if (result == 0 && Task.Verify) {
    Log.WriteToLog(
        3, QStringLiteral("      ") + _("Verifying") + QStringLiteral(": \"") + P.TName + '"');
    // Compares under the upload name, before any rename: a copy that does not match never replaces
    // the old one.
    result = CompareByThread(P.TName, P.RName, size, enc, P.Compress, zip, P.ErrMsg);
  }
  // Without a client nothing can be renamed, stamped or cleaned up. A result of 0 is turned into a
  // timeout error, as the copy would otherwise count as finished.
  if (!FTP) return TCopyVerdict::Of(result != 0 ? result : FileError(errFtpTimeout));
  TCopyVerdict copyResult = TCopyVerdict::Of(result);
  if ((result & feNumberMask) == errFtpClosed)
    Log.WriteErrorToLog(QStringLiteral("B"), _("FTP connection lost!"), P.ErrMsg, QString());
  // True when the task selects files by their newer time and does not use the archive bit, the
  // case in which the next run depends on the time stored on the server.
  const bool checkTime = !Task.UseArch && Task.CompareRule() == TCompareMode::Newer;
  // The copy takes the time the source had when it was examined, before
  // the upload read it: a write during the upload then leaves the source
  // later than its copy, and the next run uploads it again.
  QDateTime examined;
  // An empty or unconvertible time makes setTime read it from the source file instead.
  const bool timeKnown =
      P.SInfo.FileTime.Ticks() != 0 && TryFileTimeToLocalDateTime(P.SInfo.FileTime, examined);
  // Addresses the file as EName, so it may run only after the new copy has that name. A failure is
  // logged as a warning and does not alter the verdict.
  const auto setTime = [&] {
    if (!(timeKnown ? FTP->SetSourceTimeStamp(examined, P.EName, checkTime)
                    : FTP->SetTimeStampFromFile(P.SName, P.EName, checkTime)))
      Log.WriteErrorToLog(
          6, QStringLiteral("B"),
          QStringLiteral("   => ") + FileErrorText(FileWarning(errTimestamp) | feCopy, P.EName),
          FTP->IndyError(), QString());
  };
  // A warning counts as copied: the file stands on the server and goes through the same final
  // steps as after a result of 0.
  if (result == 0 || (result & feSeverityMask) == feWarning) {
    if (!P.DExist) {
      setTime();
      dropOtherForms();
    } else {
      // The old copy keeps its name until the new one takes it over; a
      // security copy of it moves away only when the new one stands
      // complete beside it, and comes back when the new one cannot take
      // the name.
      QString kept;
      // The security copy is made just when the decision asks for it. If it fails, mayRename is
      // false, ReplaceFile is not called and the old copy keeps its name.
      const bool mayRename =
          !P.Decision.ReplaceWithSecurityCopy || MakeFtpSecurityCopy(P, *Ctx.Counters, kept);
      const bool replaced = mayRename && FTP->ReplaceFile(P.TName, P.EName);
      // A name in kept means that the old copy has already moved away, so it must be brought back.
      if (!replaced && !kept.isEmpty()) {
        // The calls that follow can overwrite the client's error text. It is saved here and put
        // back afterwards, so the message below gives the reason for the failed replacement and
        // not that of the way back.
        const QString refusal = FTP->IndyError();
        // If something stands under the real name, the old copy is not renamed over it; this is
        // reported like a failed rename.
        if (FTP->FtpFileExists(P.EName) || !FTP->RenameFile(kept, P.EName, true))
          Log.WriteErrorToLog(
              QStringLiteral("B"),
              SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), kept, P.EName}),
              FTP->IndyError(), QString());
        else
          Log.WriteToLog(
              3, QStringLiteral("      ") +
                     SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), kept, P.EName}));
        FTP->SetIndyError(refusal);
      }
      if (replaced) {
        Log.WriteToLog(3,
                       QStringLiteral("      ") + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                                             {_("File"), P.TName, P.EName}));
        setTime();
        dropOtherForms();
      } else {
        // With mayRename false, MakeFtpSecurityCopy has already logged its own error.
        if (mayRename)
          Log.WriteErrorToLog(
              3, QStringLiteral("B"),
              SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), P.TName, P.EName}),
              FTP->IndyError(), QString());
        // Not copied. The new copy goes while the old one stands under
        // the real name (the source still has it), else it stays.
        copyResult = TCopyVerdict::Of(FileError(errRenameTemporary) | feCopy);
        const QString refusal = FTP->IndyError();
        if (FTP->FtpFileExists(P.EName)) FTP->DeleteFile(P.TName, true);
        FTP->SetIndyError(refusal);
      }
    }
  } else if (FTP->FtpFileExists(P.TName) && !FTP->DeleteFile(P.TName, true)) {
    // The upload or comparison failed, so what lies under TName is no valid copy. For a new file
    // this is the real name, and a remainder there could pass for a backup. The existence test
    // before it avoids an error message when nothing had arrived.
    Log.WriteErrorToLog(QStringLiteral("B"),
                        SafeFormat(_("Error deleting file: \"%s\""), {P.TName}), FTP->IndyError(),
                        QString());
  }
  return copyResult;
}

// Moves the present copy out of the way by renaming it, after making room among the older security
// copies. The client must stand in the file's folder and is led back to it after a visit to the
// security folder. Target receives the new name relative to that folder, which FtpUpload needs to
// undo the move.
bool TBackupJob::MakeFtpSecurityCopy(const TCopyProps &P, TBackupCounters &Counters,
                                     QString &Target) {
  Q_UNUSED(Counters);
  // An empty Target tells FtpUpload that nothing was moved, so it has to be cleared before the
  // first step that can fail.
  Target.clear();
  const TSecSettings &sec = Task.BakSec;
  // Renames and deletions follow, so the listing the client holds can no longer be relied on.
  FTP->SetValidDirectoryListing(false);
  const QString bakName = FtpSecurityCopyFolder(sec);
  QString bakDir;
  bool entered = false;
  if (!bakName.isEmpty()) {
    // If the folder can be neither entered nor made, the method goes on: bakDir stays empty and
    // the security copy is put beside the file.
    const int r = FTP->ChangeToNewDir(bakName);
    if (r < 0) {
      Log.WriteErrorToLog(QStringLiteral("B"),
                          SafeFormat(_("Could not create directory: \"%s\""), {bakName}),
                          FTP->IndyError(), QString());
    } else {
      entered = true;
      bakDir = bakName + QLatin1Char('/');
      if (r == 1)
        Log.WriteToLog(3, QStringLiteral("      ") +
                              SafeFormat(_("Creating subdirectory: \"%s\""), {bakName}));
      // The existence checks for the history concern this folder, so its list is read now.
      FTP->GetFileList();
    }
  }
  const TSecurityCopyName n = FtpSecurityCopyName(sec, P.DName, P.EName, Now());
  QString copyName;
  // With a history of fewer than two copies there is one fixed name; the copy that holds it is
  // deleted to free the name.
  if (sec.MaxHist < 2) {
    copyName = n.Single();
    FTP->DeleteExistingFile(copyName);
  } else {
    // All is decided on the folder as it is, then done from the oldest.
    const auto exists = [this](const QString &Name) { return FTP->FtpFileExists(Name); };
    for (const TFtpHistoryStep &step : FtpHistorySteps(sec, n, exists)) {
      // A step can delete, rename or do both. Failures are logged and the loop goes on; whether a
      // security copy came about is decided by the last rename alone.
      if (!step.Delete.isEmpty()) {
        if (FTP->DeleteFile(step.Delete, true))
          Log.WriteToLog(3, QStringLiteral("      ") +
                                SafeFormat(_("File was deleted: \"%s\""), {bakDir + step.Delete}));
        else
          Log.WriteErrorToLog(QStringLiteral("B"),
                              SafeFormat(_("Error deleting file: \"%s\""), {bakDir + step.Delete}),
                              FTP->IndyError(), QString());
      }
      if (step.From.isEmpty()) continue;
      if (FTP->RenameFile(step.From, step.To, true))
        Log.WriteToLog(3, QStringLiteral("      ") +
                              SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                         {_("File"), bakDir + step.From, bakDir + step.To}));
      else
        Log.WriteErrorToLog(
            QStringLiteral("B"),
            SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), step.From, step.To}),
            FTP->IndyError(), QString());
    }
    // The steps above free number 1 for the newest copy.
    copyName = n.Numbered(1, n.Digits);
  }
  // EName lies in the file's own folder, so the client goes back up before the rename. The target
  // then needs the folder in front: "old/" and "a.txt" give "old/a.txt". The history steps worked
  // inside the folder with bare names and used bakDir for the log alone.
  if (entered) FTP->ChangeOneDirUp();
  const QString target = bakDir + copyName;
  if (FTP->RenameFile(P.EName, target, true)) {
    Log.WriteToLog(3, QStringLiteral("      ") + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                                            {_("File"), P.EName, target}));
    Target = target;
    return true;
  }
  Log.WriteErrorToLog(QStringLiteral("B"), SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""),
                                                      {_("File"), P.EName, target}));
  return false;
}

// Uploads a split or single archive part by part, each under a temporary name, and returns 0 or
// the first error. Count and Size are filled in before the connection is checked, so they hold
// even when the upload fails.
int TBackupJob::UploadZipArchive(const QString &Archive, const QString &DestDir,
                                 const QString &DestName, qint32 &Count, qint64 &Size,
                                 bool DeleteLocal) {
  const int segments = GetZipSegmentCount(Archive);
  // The archive itself is a part as well: 2 segments give a count of 3.
  Count = segments + 1;
  Size = GetSplitZipSize(Archive);
  if (!FTP) {
    // No connection was made (the checks before the run did not pass).
    Log.WriteErrorToLog(QStringLiteral("B"), FileErrorText(FileError(errFtpConnect), DestName));
    return FileError(errFtpConnect);
  }
  if (!DestDir.isEmpty() && FTP->CurrentDir() != DestDir) FTP->ChangeToDir(DestDir);
  // Broken-off part files of an earlier run go; a listing that fails here
  // shows again at the upload.
  ListFtpDirectory(FTP->CurrentDir());
  // For "data.zip" the temporary names are "data.tmp.zip" for the archive and "data.tmp.z01" for
  // the first segment, whose final name is "data.z01".
  const QString tempName = InsertBeforeExtension(DestName, QStringLiteral(".tmp"));
  int result = 0;
  // The segments first, the archive last: each takes its name at once.
  for (int k = 1; k <= segments + 1; ++k) {
    // With 2 segments, k = 1 and 2 are the segments z01 and z02, and k = 3 is the archive.
    // GetZipSegmentName counts from 0, hence k - 1 below.
    const bool archive = k > segments;
    const QString ext = QStringLiteral("z") + IntToStrZero(k, 2);
    const QString local = archive ? Archive : GetZipSegmentName(Archive, k - 1);
    const QString temp = archive ? tempName : SetFileExtension(tempName, ext);
    const QString final = archive ? DestName : SetFileExtension(DestName, ext);
    if (Progress) Progress->SetPrompt(final);
    // After the first error no further part is sent; the remaining rounds serve the progress text
    // and the removal of local files.
    if (result == 0) {
      if (FTP->DeleteExistingFile(temp) < 0) result = FileError(errDeleteFile);
      QString detail;
      qint64 size = 0;
      // No encryption and no copy options: the archive is already packed, and its bytes go up as
      // they are.
      if (result == 0) result = UploadByThread(local, temp, nullptr, TCopyOptions(), detail, size);
      if (result == 0 && Task.Verify)
        result = CompareByThread(temp, local, size, nullptr, false, false, detail);
      if (!FTP) {
        if (DeleteLocal) DeleteFileXL(local, true);
        // Even a finished upload is an error here, because without the client the part cannot take
        // its final name.
        return result != 0 ? result : FileError(errFtpTimeout);
      }
      // The old archive stays until the new one takes its name.
      if (result == 0 && !FTP->ReplaceFile(temp, final)) result = FileError(errRenameTemporary);
      if (result != 0) {
        Log.WriteErrorToLog(QStringLiteral("B"), FileErrorText(result, temp), FTP->IndyError(),
                            QString());
        FTP->DeleteExistingFile(temp);
      }
    }
    if (DeleteLocal) DeleteFileXL(local, true);
  }
  return result;
}
