/*
 * Restores single backup files and zip entries and keeps the log, pause and stop state of a whole
 * run. A run goes from Begin to Finish or Stop. In between, RestoreFile classifies a backup,
 * applies the overwrite rule and copies it through a worker thread, while RestoreZipEntry extracts
 * from the open archive RZip. While a copy runs, RunCopy keeps handling events through Pump, so
 * Stop and SetPaused can be called in the middle of it. The password in CryptPwd is shared by both
 * ways and kept from file to file until it proves wrong or the run ends.
 */
#include "CvRestoreRun.h"

#include "CvUtils.h"
#include "ExtFileTools.h"
#include "ExtFileToolsRestore.h"
#include "ExtSysUtils.h"
#include "FileAttributes.h"
#include "FileErrors.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "PathUtils.h"
#include "RestoreRules.h"
#include "Translation.h"
#include "WorkerWait.h"
#include "ZipUtilsRead.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

QString NowText() {
  return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

QString WithSlash(const QString &Dir) {
  return Dir.endsWith(QLatin1Char('/')) ? Dir : Dir + QLatin1Char('/');
}

// Returns 0 when the file cannot be read, which the overwrite rule then receives as the backup's
// time.
qint64 LastWriteUnix(const QString &Path) {
  FileStat st;
  return StatPath(Path, true, st) == 0 ? qint64(st.WriteTime.tv_sec) : 0;
}

}  // namespace

// Accepts a name only if it stays below the folder it is appended to, and returns it with forward
// slashes: "a\b.txt" becomes "a/b.txt". Names like "/x", "C:x", "../x", "a//b" and "a/" are
// refused, the last two because splitting leaves an empty part. Relative is empty after a refusal.
bool SafeRelativeName(const QString &Name, QString &Relative) {
  Relative.clear();
  QString s = Name;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (s.isEmpty() || s.startsWith(QLatin1Char('/')) || s.contains(QChar(0))) return false;
  if (s.size() >= 2 && s[1] == QLatin1Char(':')) return false;
  const QStringList parts = s.split(QLatin1Char('/'));
  for (const QString &part : parts)
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  Relative = s;
  return true;
}

// Finds out how a backup has to be unpacked and which name it gets. The forms are tried in the
// order gzip, zip, encrypted, each only if its option is on; ForceUnpack replaces the option for
// gzip alone. A file that matches none is restored unchanged under its own full name.
TBackupFileInfo ClassifyBackupFile(const QString &Backup, const TRestoreRunOptions &Options,
                                   bool ForceUnpack) {
  TBackupFileInfo info;
  const QString own = QFileInfo(Backup).fileName();
  // A stored name that is refused does not stop the restore. The backup's own name without its
  // extension is used, and UnsafeName lets RestoreFile log it.
  const auto take = [&](const QString &Stored) {
    QString relative;
    if (SafeRelativeName(Stored, relative)) {
      info.Name = relative;
    } else {
      info.Name = RemoveFileExtension(own);
      info.UnsafeName = true;
    }
  };
  const auto damaged = [&](int Operation) {
    info.Kind = bfDamaged;
    info.Name = RemoveFileExtension(own);
    info.HeaderError = FileError(errFileHeader) | Operation;
    return info;
  };
  if ((Options.GzUnpack || ForceUnpack) && (IsGzFile(Backup) || IsGzeFile(Backup))) {
    TGzFileInfo gz;
    bool read = false;
    // An exception while reading the header counts the same as a false result: the file is
    // reported as damaged.
    try {
      read = GetGzFileInfo(Backup, gz);
    } catch (const std::exception &) {
    }
    if (read) {
      info.Kind = bfGzip;
      info.Encrypted = gz.Encrypted;
      take(gz.Filename);
      return info;
    }
    return damaged(feGunzip);
  }
  if (Options.ZipUnpack && IsZipFile(Backup)) {
    TGzFileInfo zip;
    const int form = GetZipFileInfo(Backup, zip);
    if (form == 0) {
      info.Kind = bfZip;
      info.Encrypted = zip.Encrypted;
      take(zip.Filename);
      return info;
    }
    // Another readable archive is a file of its own, restored as it is.
    if (form == 2) return damaged(feUnzip);
  }
  if (Options.Decrypt && IsEncFile(Backup)) {
    TGzFileInfo enc;
    bool read = false;
    try {
      read = GetEncFileInfo(Backup, enc);
    } catch (const std::exception &) {
    }
    if (!read) return damaged(feDecrypt);
    info.Kind = bfEnc;
    info.Encrypted = true;
    info.Name = RemoveFileExtension(own);
    return info;
  }
  info.Name = own;
  return info;
}

// Not a mere question: with Protected set, a read-only destination has that attribute changed
// here. Call it only when the file is about to be written. A negative attr, as for a missing file,
// skips that step.
bool OverwriteAllowed(const TRestoreRunOptions &Options, const QString &Dest, qint64 BackupTime) {
  if (!OverwriteTakes(Options.Overwrite, BackupTime, Dest, Options.DeltaTime, Options.DstIgnore))
    return false;
  if (Options.Protected) {
    const int attr = FileGetAttr(Dest, true);
    if (attr >= 0 && (attr & faReadOnly)) ChangeFileAttr(Dest, faReadOnly, true, true);
  }
  return true;
}

// ================================================================ TRestoreRun

TRestoreRun::TRestoreRun() = default;
TRestoreRun::~TRestoreRun() = default;

void TRestoreRun::Begin(const QString &Target) {
  LogList.clear();
  ErrorList.clear();
  if (!ProgramLine.isEmpty()) LogList << ProgramLine;
  LogList << QStringLiteral("  ==> ") + _("Start: ") + NowText();
  FTarget = WithSlash(Target);
  FRestoring = true;
  FPaused = false;
  FEnded = false;
  FStopRequested = false;
}

void TRestoreRun::Finish() {
  // Stop also ends the run, so this may be reached twice. The guard keeps the end line, the log
  // file and OnEnd to one time per Begin.
  if (FEnded) return;
  FEnded = true;
  FRestoring = false;
  FPaused = false;
  CryptPwd.clear();
  LogList << QStringLiteral("  ==> ") + _("End") + QStringLiteral(": ") + NowText();
  if (!LogName.isEmpty()) {
    // QSaveFile replaces an existing log only on commit, so a failed write leaves the old one in
    // place.
    QSaveFile file(LogName);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(LogList.join(QLatin1Char('\n')).toUtf8() + '\n');
      file.commit();
    }
  }
  // A copy outside a run (a file opened) is not stopped by this one's Stop.
  FStopRequested = false;
  if (OnEnd) OnEnd();
}

void TRestoreRun::Stop() {
  FRestoring = false;
  FStopRequested = true;
  // The copy and the archive are cancelled directly and before Finish, because Finish clears
  // FStopRequested again and RunCopy might not see it in time.
  if (FCopyThread && !FCopyThread->Done()) FCopyThread->CancelThread();
  if (RZip) RZip->Cancel();
  Finish();
}

void TRestoreRun::SetPaused(bool Paused) {
  // Remembered even when nothing is running, so that RunCopy and RestoreZipEntry start the next
  // file paused.
  FPaused = Paused;
  if (FCopyThread && !FCopyThread->Done()) FCopyThread->SetPaused(Paused);
  // A zip entry being extracted is held the same way.
  if (RZip) {
    if (Paused)
      RZip->Suspend();
    else
      RZip->Resume();
  }
}

void TRestoreRun::AddLogLine(const QString &Text) { LogList << QStringLiteral("  ") + Text; }

// Adds two lines per error, the name and the indented reason. The reason uses FErrMsg, so it has
// to be called before the next restore clears that text.
void TRestoreRun::AddError(const QString &Prefix, const QString &Name, int Code) {
  ErrorList << Prefix + Name;
  ErrorList << QStringLiteral("   ") + FileErrorText(Code, QString(), FErrMsg);
}

void TRestoreRun::Pump() {
  if (ProcessEvents)
    ProcessEvents();
  else
    QCoreApplication::processEvents();
}

bool TRestoreRun::AskFor(const QString &Prompt, QByteArray &Password) {
  // Without a callback the answer counts as cancelled. True with an empty password is something
  // else: RestoreFile then stores the file still encrypted.
  if (!AskPassword) return false;
  return AskPassword(Prompt, Password);
}

TEncryption *TRestoreRun::Decryption() {
  // The key object is kept as long as the password is the same. A new password deletes the old
  // object, so callers must not hold on to the returned pointer.
  if (!FDecryption || FDecryptionPwd != CryptPwd) {
    FDecryption = std::make_unique<TEncryption>(CryptPwd, GetKeyMode(QString::fromUtf8(CryptPwd)),
                                                quint32(BufferSize));
    FDecryptionPwd = CryptPwd;
  }
  return FDecryption.get();
}

int TRestoreRun::RunCopy(TCopyThread &Thread) {
  Thread.SetCopyCreationTime(Options.CreationTime);
  // Overwriting is always on here, since RestoreFile has already applied the overwrite rule or was
  // told to skip it.
  Thread.SetOverwrite(true);
  Thread.SetResetArchiveBit(Options.ResetArchive);
  Thread.SetOnProgress([this](TFileAction, qint64 Count, bool) {
    // A negative count announces the file size, and later counts are bytes done. After -200, a
    // count of 51 gives (5100 + 100) / 200 = 26, which is 25.5 percent rounded. A size of 0
    // reports 0 and avoids the division.
    if (Count < 0) {
      FSize = -Count;
      if (OnProgress) OnProgress(0);
    } else if (OnProgress) {
      OnProgress(FSize > 0 ? int((Count * 100 + FSize / 2) / FSize) : 0);
    }
  });
  // Lets Stop and SetPaused reach the running copy. It must be reset afterwards, because the
  // thread object belongs to the caller and is gone soon after.
  FCopyThread = &Thread;
  if (FPaused) Thread.SetPaused(true);
  const int result = RunCopyWorker(
      Thread, nullptr, [this] { return FStopRequested; }, [this] { Pump(); }, FErrMsg);
  FCopyThread = nullptr;
  return result;
}

int TRestoreRun::RestoreFile(const QString &Backup, const QString &DestDir, QString &DestFile,
                             bool ForceUnpack, bool SkipRule, const QString &AsName) {
  FErrMsg.clear();
  TBackupFileInfo info = ClassifyBackupFile(Backup, Options, ForceUnpack);
  const QString dir = WithSlash(DestDir);
  // A name given by the caller replaces the stored one but has to pass the same check. Here a
  // refusal is an error, with no fallback name.
  if (!AsName.isEmpty()) {
    QString relative;
    if (!SafeRelativeName(AsName, relative)) {
      DestFile = dir + AsName;
      FErrMsg = SafeFormat(_("The name \"%s\" would lead outside the destination"), {AsName});
      return FileError(errCreateFile) | feCopy;
    }
    info.Name = relative;
    info.UnsafeName = false;
  }
  DestFile = dir + info.Name;
  if (info.UnsafeName)
    AddLogLine(QStringLiteral("   => ") +
               SafeFormat(_("The name stored in %s was not used"), {Backup}));
  if (info.Kind == bfDamaged) return info.HeaderError;
  if (!SkipRule && !OverwriteAllowed(Options, DestFile, LastWriteUnix(Backup))) return rrKept;

  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  // Runs again only after a wrong password; any other result leaves the loop.
  for (;;) {
    TBackupFileForm kind = info.Kind;
    bool encrypted = info.Encrypted;
    QString dest = DestFile;
    TEncryption *enc = nullptr;
    if (encrypted) {
      if (CryptPwd.isEmpty()) {
        QByteArray pwd;
        if (!AskFor(SafeFormat(prompt, {ShortenPath(Backup, 50)}), pwd)) return rrCancelled;
        CryptPwd = pwd;
      }
      if (CryptPwd.isEmpty()) {
        // No password: the backup file as it is stored, under the restored
        // name with the extension of its form.
        dest += kind == bfGzip  ? QStringLiteral(".gze")
                : kind == bfZip ? QStringLiteral(".zip")
                                : QStringLiteral(".enc");
        // Passed back so that the caller learns the name the file really got.
        DestFile = dest;
        kind = bfPlain;
        encrypted = false;
      } else {
        enc = Decryption();
      }
    }
    // A plain file also goes through TDecryptThread, with enc left null. A new thread object is
    // made for each attempt.
    std::unique_ptr<TCopyThread> thread;
    if (kind == bfGzip)
      thread = std::make_unique<TGUnZipThread>(Backup, dest, enc, BufferSize);
    else if (kind == bfZip)
      thread = std::make_unique<TUnZipThread>(Backup, dest, enc, BufferSize);
    else
      thread = std::make_unique<TDecryptThread>(Backup, dest, enc, BufferSize);
    thread->SetTargetDir(dir);
    const int result = RunCopy(*thread);
    // The mask removes the operation bits before the error number is compared. Clearing CryptPwd
    // makes the next pass ask again, this time with the prompt for an invalid password.
    if (encrypted && (result & feNumberMask) == errDecryption) {
      CryptPwd.clear();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      continue;
    }
    return result;
  }
}

int TRestoreRun::RestoreZipEntry(int Index, const QString &DestDir, const QString &Name,
                                 QString &DestFile, bool SkipRule) {
  FErrMsg.clear();
  if (!RZip) return rrNothing;
  const TPkHeader *pk =
      Index >= 0 && Index < RZip->Directory().Count() ? RZip->Directory().Objects(Index) : nullptr;
  if (!pk) return FileError(errFileNotFound) | feUnzip;
  const QString dir = WithSlash(DestDir);
  DestFile = dir + Name;
  if (!SkipRule && !OverwriteAllowed(Options, DestFile, DosTimeToUtcUnix(pk->TimeStamp)))
    return rrKept;
  const QString entry = RZip->Directory().Strings(Index);
  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  for (;;) {
    // Bit 0 of the flags marks an encrypted zip entry. A password already known from an earlier
    // file is handed to the archive only if it has none yet.
    if (pk->GpFlag & 1) {
      if (CryptPwd.isEmpty()) {
        QByteArray pwd;
        if (!AskFor(SafeFormat(prompt, {ShortenPath(entry, 50)}), pwd)) return rrCancelled;
        CryptPwd = pwd;
        RZip->InitEncryption(CryptPwd, pk->EncMode);
      } else if (!RZip->Encrypted()) {
        RZip->InitEncryption(CryptPwd, pk->EncMode);
      }
    }
    // An entry begun while the run is paused waits before its first block.
    if (FPaused)
      RZip->Suspend();
    else
      RZip->Resume();
    int result = 0;
    try {
      // DestFile takes the name actually written only on success. If extraction throws, it keeps
      // the planned path, and the exception becomes a result code, with a general extract error
      // when it carries none.
      DestFile = RZip->ExtractToTarget(Index, dir, Name, Options.ResetArchive);
    } catch (const EZipError &e) {
      result = e.ZipError ? e.ZipError : FileError(errExtract) | feZip;
      FErrMsg = e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg;
    }
    if ((pk->GpFlag & 1) && (result & feNumberMask) == errDecryption) {
      // The empty password leads into the branch above that asks and sets up the encryption again,
      // even though the archive already holds the wrong key.
      CryptPwd.clear();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      continue;
    }
    return result;
  }
}
