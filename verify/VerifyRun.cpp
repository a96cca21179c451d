#include "VerifyRun.h"

#include "AesKeyMode.h"
#include "AesLib.h"
#include "CopyPipeline.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "ExtFileToolsRestore.h"
#include "ExtFileToolsWorkerPool.h"
#include "ExtFtpCopyUtils.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "MailReport.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreScan.h"
#include "RunControl.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "ToolTaskCommon.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinNet.h"
#include "WorkerWait.h"
#include "ZipUtilsRead.h"

#include <QDir>
#include <QScopeGuard>
#include <QThread>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString Indent2 = QStringLiteral("  ");
const QString Indent6 = QStringLiteral("      ");
const quint32 OkColour = 0xA07000;
const quint32 ErrorColour = 0x0000FF;
// See TVerifyRunner::CompareBlock.
constexpr qint32 PlainCompareBlock = 1 << 18;
// The most files, and bytes, of small plain copies that one thread of the
// crew compares at once (TCompareBatchThread): enough that a hand-over costs
// little beside them, few enough that every thread finds work.
constexpr size_t BatchFiles = 64;
constexpr qint64 BatchBytes = 2 << 20;
// See TVerifyRunner::StartAheadWhileScanning.
constexpr size_t ScanAheadFiles = 65536;
constexpr size_t ScanAheadCompares = 1024;

QString VerifiedCountText(qint32 Count) {
  return FormatCount(_("No files verified"), _("1 file verified"), _("%u files verified"), Count,
                     true);
}

bool HasExt(QStringView Name, const char *Ext) {
  return Name.endsWith(QLatin1String(Ext), Qt::CaseInsensitive);
}

// A reference file is there (one look, no attributes read).
bool FileThere(const QString &Path) {
  FileStat st;
  return StatPath(Path, true, st) == 0 && !st.IsDir();
}

QStringView LastComponent(const QString &Path) {
  return QStringView(Path).mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

TTaskLog &FallbackLog() {
  thread_local TTaskLog log;
  return log;
}
TMailReport &FallbackMail() {
  thread_local TMailReport mail;
  return mail;
}

enum TFileOutcome { foIdentical, foFailed, foNotFound, foSkipped, foCancelled };

// The restore task the scans of a verify run work with: everything the
// backup holds that passes the verify task's age rule and filter, mapped to
// where its reference file lies (the reference folder in place of the
// restore's destination).
TRestoreTask ScanTaskOf(const TVerifyTask &Task) {
  TRestoreTask t;
  t.Source = Task.Source;
  t.RsFtp = Task.VfFtp;
  t.FtpPar = Task.FtpPar;
  t.RestMode = TRestoreLayout(Task.VerifyMode);
  t.Origin = Task.Origin;
  t.DestDir = Task.DestDir;
  t.Overwrite = owAll;
  t.AgeMode = Task.AgeMode;
  t.TimeCount = Task.TimeCount;
  t.Date = Task.Date;
  t.Filter = Task.Filter;
  t.GzUnpack = Task.UnCompress;
  t.ZipUnpack = Task.UnCompress;
  t.NoDecrypt = Task.NoDecrypt;
  t.DefPwd = Task.DefPwd;
  t.SecurityCopies = false;
  t.DriveId = Task.DriveIdent;
  return t;
}

class TVerifyRunner {
 public:
  TVerifyRunner(TVerifyTask &ATask, const TVerifyRunContext &Context)
      : Task(ATask), Ctx(Context), ScanTask(ScanTaskOf(ATask)) {
    Log = Ctx.Log ? Ctx.Log : &FallbackLog();
    Mail = Ctx.Mail ? Ctx.Mail : &FallbackMail();
    BufferSize = Ctx.BufferSize > 0 ? Ctx.BufferSize : ProgramSettings.CopySettings.BufferSize;
    FtpBufferSize =
        Ctx.FtpBufferSize > 0 ? Ctx.FtpBufferSize : ProgramSettings.CopySettings.FTPBufferSize;
    TempDir = Ctx.TempDir.isEmpty() ? GetProgramTempDir() : Ctx.TempDir;
    CryptPwd = Task.DefPwd;
  }

  TVerifyRunResult RunLocal();
  TVerifyRunResult RunFtp(TExtFtp &Ftp);

 private:
  bool Quiet() const { return IsQuietMode(Ctx.Interaction); }
  bool MayAsk() const {
    return Ctx.Progress && (Ctx.Interaction == iaPrompt || Ctx.Interaction == iaErrorPrompt);
  }
  bool Stopped() const {
    if (StopAll) return true;
    if (Ctx.Control && Ctx.Control->CancelRequest() != 0) return true;
    return Ctx.Progress && Ctx.Progress->Stopped();
  }
  QString Title() const {
    const QString name = ShownTaskName(Ctx);
    return name.isEmpty() ? _("Verifying") : _("Verify task") + QStringLiteral(": ") + name;
  }
  void LogLine(qint32 Mode, const QString &Text) { Log->WriteToLog(Mode, Text); }
  // A failure of one file or step: its error line (the arguments of
  // TTaskLog::WriteErrorToLog) and one more error in R.Errors
  // (::ReportFailure).
  template <typename... TLogArgs>
  void ReportFailure(const TLogArgs &...LogArgs) {
    ::ReportFailure(*Log, R.Errors, LogArgs...);
  }
  void MailLine(const QString &Text) { Mail->AddToMail(Task.MailMode, Text); }

  void Begin(const QString &Location, TExtFtp *Ftp = nullptr);
  std::unique_ptr<TRestoreScan> NewScan(TFileTransferList &List);
  void WriteCompareHeader(const QString &What, const QString &With, bool IsZip);
  bool CheckRefDir(const QString &Ref);
  // Compares what the scan listed; Base is the backup folder that names
  // are shown relative to.
  void CompareList(TFileTransferList &List, const QString &Base, TExtFtp *Ftp,
                   const QString &FtpRoot);
  TFileOutcome CompareFile(int Index, const TFileTransferInfo &E, const QString &Shown,
                           TExtFtp *Ftp, int &Code, QString &Ref, QString &Msg);
  // Runs (or waits for) the compare worker T with the run's progress,
  // pause and cancel: its result code and message.
  int RunWorker(TCopyThread &T, QString &Msg);
  // The reference of E and the packing it is compared with; the result of
  // the look at Ref (-1: not looked at yet).
  int ResolveRef(const TFileTransferInfo &E, bool Ftp, QString &Ref, bool &Compressed, bool &Zip,
                 bool &Encrypted) const;
  // Queues the compares of the next local files after Current for a few
  // threads of the run's own, so that several files are compared at once;
  // their results are taken (and reported) in the order of the list.
  void StartAhead(TFileTransferList &List, int Current);
  // The same while the scan goes on, for the files of the folders it has
  // listed (TRestoreScan::FolderListed): the threads compare while the run
  // scans, up to a bound of files and compares queued.
  void StartAheadWhileScanning(TFileTransferList &List);
  // The compares of StartAhead, up to Limit of them queued at once.
  void QueueAhead(TFileTransferList &List, size_t Limit);
  // Ends the compares queued ahead: what no thread has begun never runs,
  // what runs is cancelled and waited for.
  void StopAhead();
  // Ends the compares queued ahead for the files before Index (the run
  // compared them itself, or left them).
  void DropAheadBefore(int Index);
  // The batch queued ahead that compares the file Index with Ref, and the
  // file's place in it (nullptr: none).
  TCompareBatchThread *BatchOf(int Index, const QString &Ref, size_t &Slot) const;
  // The block of a compare: a plain one reads both files in blocks of at
  // most PlainCompareBlock, whatever the copy buffer is set to, so that the
  // compares at once hold little memory.
  int CompareBlock(bool Packed) const;
  // Asks for the password of encrypted files; false: skipped (Cancel also
  // stops the run).
  bool TakePassword(const QString &Prompt, const QString &Shown, TFileOutcome &Outcome);
  void Report(TFileOutcome Outcome, int Code, const QString &Shown, const QString &Ref,
              const QString &Msg, const TFileTransferInfo &E);
  void ShowCounts();
  void ScanErrors(const TRestoreScan &Scan);
  TVerifyRunResult Finish(bool Ftp);
  void SendMail();

  TVerifyTask &Task;
  const TVerifyRunContext &Ctx;
  TRestoreTask ScanTask;
  TTaskLog *Log = nullptr;
  TMailReport *Mail = nullptr;
  TVerifyRunResult R;
  TSecCopyExclusion Exclusion;
  QDateTime StartTime;
  QString CryptPwd;
  qint32 KeyMode = 0;
  std::unique_ptr<TEncryption> Decryption;
  std::unique_ptr<TZipRead> RZip;
  // A compare started ahead: of one file (Index), or of the small plain
  // copies of a batch, the files Indices from Index to Last.
  struct TAhead {
    int Index = -1;
    QString Ref;
    std::unique_ptr<TCopyThread> Thread;
    int Last = -1;
    TCompareBatchThread *Batch = nullptr;
    std::vector<int> Indices;
  };
  TCopyPipeline<TAhead> Ahead;
  // What ResolveRef gave (and the look at the reference) for the files
  // StartAhead went past, in list order: each reference is looked at once.
  struct TResolved {
    int Index = -1;
    QString Ref;
    bool Compressed = false, Zip = false, Encrypted = false;
    int There = -1;
  };
  std::deque<TResolved> Resolved;
  int NextAhead = 0;
  bool StopAll = false;
  bool RefFound = false;
  qint32 Total = 0;
  qint64 StepSize = 0;
  qint32 BufferSize = 0;
  qint32 FtpBufferSize = 0;
  QString TempDir;
  QString LastStatusLine;
};

void TVerifyRunner::Begin(const QString &Location, TExtFtp *Ftp) {
  // Security copies are never compared: both kinds of both settings.
  TSecSettings bak = Task.BakSec, sync = Task.SyncSec;
  bak.Selection = TSecSelections();
  sync.Selection = TSecSelections();
  Exclusion = BuildSecCopyExclusion(true, bak, sync);
  R.Started = true;
  StartTime = Ctx.Log && Ctx.Log->Now ? Ctx.Log->Now() : QDateTime::currentDateTime();
  Log->BeginLog(StartTime, Title());
  Mail->InitMail(Task.MailMode, StartTime, _("Verify backed-up files"), Title());
  if (Ftp) LogSecureConnection(*Log, *Mail, Task.MailMode, Task.FtpPar, Ftp->TlsActive());
  const QString dir = Indent2 + _("Directory") + QStringLiteral(": ") + Location;
  LogLine(1, dir);
  MailLine(dir);
  const TAgeSelection age = GetAgeSelection(Task.AgeMode, Task.TimeCount, Task.Date);
  QString selection = age.Text;
  if (Task.Filter.Mode() != fmOff)
    selection += QStringLiteral(" [") + FilterText(Task.Filter) + ']';
  LogLine(1, Indent2 + _("Selection: ") + selection);
  if (Ctx.Progress) {
    TProgressOptions options;
    options.Include(poAction);
    options.Include(poPause);
    Ctx.Progress->ShowProgress(Ctx.Control, Title(), _("Compare to"), QString(), options,
                               Ctx.SelAction, Quiet(), false);
  }
}

std::unique_ptr<TRestoreScan> TVerifyRunner::NewScan(TFileTransferList &List) {
  auto scan = std::make_unique<TRestoreScan>(ScanTask, List);
  scan->Exclusion = Exclusion;
  scan->StopRequested = [this] { return Stopped(); };
  scan->Caption = _("Verify backed-up files");
  scan->ContentsOnly = true;
  scan->CryptPwd = CryptPwd;
  scan->KeyMode = KeyMode;
  return scan;
}

void TVerifyRunner::WriteCompareHeader(const QString &What, const QString &With, bool IsZip) {
  const QString a = Indent2 + _("Compare: ") + What;
  const QString b = Indent2 + _("With: ") + With;
  MailLine(a);
  MailLine(b);
  LogLine(1, a);
  LogLine(1, b);
  if (Ctx.Progress) {
    Ctx.Progress->SetDestination(With);
    Ctx.Progress->SetSourceType(IsZip ? ssZip : ssDir);
    Ctx.Progress->SetAction(acScan);
    Ctx.Progress->SetPrompt(QString());
  }
}

bool TVerifyRunner::CheckRefDir(const QString &Ref) {
  QString path = Ref;
  if (CheckPathAccess(_("Verify files"), QString(), QString(), path, Quiet(), Ctx.Ui) &&
      DirectoryExistsXL(path))
    return true;
  const QString text = SafeFormat(_("Directory \"%s\" not found!"), {Ref});
  ReportFailure(QStringLiteral("V"), text);
  return false;
}

void TVerifyRunner::ScanErrors(const TRestoreScan &Scan) {
  for (const QString &e : Scan.Errors) ReportFailure(QStringLiteral("V"), e);
  R.Stored += Scan.Counters.Stored;
  CryptPwd = Scan.CryptPwd;
  KeyMode = Scan.KeyMode;
}

bool TVerifyRunner::TakePassword(const QString &Prompt, const QString &Shown,
                                 TFileOutcome &Outcome) {
  if (!Task.DefPwd.isEmpty()) {
    CryptPwd = Task.DefPwd;
    return true;
  }
  QByteArray pwd;
  const qint32 answer =
      MayAsk() ? Ctx.Progress->GetPassword(_("Verify backed-up files"),
                                           SafeFormat(Prompt, {ShortenPath(Shown, 50)}), true, pwd)
               : pwSkip;
  if (answer == pwCancel) {
    StopAll = true;
    Outcome = foCancelled;
    return false;
  }
  if (answer != pwOk) {
    ++R.NotFound;
    Outcome = foSkipped;
    return false;
  }
  CryptPwd = QString::fromUtf8(pwd);
  return true;
}

int TVerifyRunner::ResolveRef(const TFileTransferInfo &E, bool Ftp, QString &Ref, bool &Compressed,
                              bool &Zip, bool &Encrypted) const {
  Ref = E.FDest;
  Compressed = E.Compressed;
  Zip = E.ZipCompressed;
  Encrypted = E.Encrypted;
  int refThere = -1;  // not looked at yet
  if (!E.FromZip && !Ftp) {
    const QStringView stored = LastComponent(E.FSource);
    // A copy stored under its reference's own name (a plain copy) needs no
    // other name.
    const bool sameName = LastComponent(E.FDest) == stored;
    const QString asStored =
        sameName ? E.FDest : JoinPath(GetParentDir(E.FDest), stored.toString());
    if (Task.NoDecrypt && Encrypted && !Compressed && HasExt(stored, ".enc")) {
      Ref = asStored;
      Encrypted = false;
    } else if (!sameName && asStored != Ref && !(refThere = FileThere(Ref)) &&
               FileThere(asStored)) {
      // A file that was stored packed as it was (an archive kept as an
      // archive, say): compared as stored, only decrypted.
      Ref = asStored;
      Encrypted = Encrypted && !Compressed;
      Compressed = Zip = false;
      refThere = 1;
    }
  }
  return refThere;
}

int TVerifyRunner::CompareBlock(bool Packed) const {
  return Packed ? BufferSize : qMin(BufferSize, PlainCompareBlock);
}

void TVerifyRunner::StartAhead(TFileTransferList &List, int Current) {
  // A file of more than one block (or a packed one) is compared on a thread
  // of the crew, each going from one queued file to the next, while the
  // run compares the small plain files itself (handing those to another
  // thread would cost more than comparing them).
  DropAheadBefore(Current);
  NextAhead = qMax(NextAhead, Current + 1);
  // Refilled by halves: the threads wake once for many files, not for each.
  if (Ahead.Size() > Ahead.Window() / 2) return;
  QueueAhead(List, Ahead.Window());
}

void TVerifyRunner::StartAheadWhileScanning(TFileTransferList &List) {
  // The compares queued while the scan goes on take their blocks only when
  // they start, and the files looked at ahead hold little: the bounds keep
  // the memory of a large tree's scan small.
  if (Resolved.size() < ScanAheadFiles) QueueAhead(List, ScanAheadCompares);
}

void TVerifyRunner::QueueAhead(TFileTransferList &List, size_t Limit) {
  const bool pause = Ctx.Control && Ctx.Control->PauseRequested();
  // The small plain copies go by batches of files that follow each other
  // (a file compared alone ends the batch before it: the compares ahead
  // stay in the order of their files).
  std::vector<TCompareBatchThread::TFiles> files;
  std::vector<int> indices;
  qint64 bytes = 0, largest = 0;
  const auto startBatch = [&] {
    if (indices.empty()) return;
    auto batch =
        std::make_unique<TCompareBatchThread>(std::move(files), int(qMax<qint64>(largest, 1)));
    batch->SetBlockOnStart();
    TCompareBatchThread *b = batch.get();
    const int first = indices.front(), last = indices.back();
    Ahead.Start(TAhead{first, QString(), std::move(batch), last, b, std::move(indices)}, pause);
    files.clear();
    indices.clear();
    bytes = largest = 0;
  };
  while (Ahead.Size() < Limit && NextAhead < List.Count() && !Stopped()) {
    const int i = NextAhead++;
    const TFileTransferInfo &e = *List.GetFileTransferInfo(i);
    if (e.FType != ftFile || !e.IsSelected || e.FromZip) continue;
    QString ref;
    bool compressed = false, zip = false, encrypted = false;
    int there = ResolveRef(e, false, ref, compressed, zip, encrypted);
    // Passwords are asked in the order of the list: encrypted files wait.
    // A plain copy's reference is looked at only when the compare fails.
    if (!encrypted && there < 0 && (compressed || zip)) there = FileThere(ref);
    Resolved.push_back(TResolved{i, ref, compressed, zip, encrypted, there});
    if (encrypted || there == 0) continue;
    if (!compressed && !zip && e.FSize <= CompareBlock(false)) {
      files.push_back({e.FSource, ref});
      indices.push_back(i);
      bytes += e.FSize;
      largest = qMax(largest, e.FSize);
      if (indices.size() >= BatchFiles || bytes >= BatchBytes) startBatch();
      continue;
    }
    startBatch();
    auto single = std::make_unique<TCompareThread>(e.FSource, ref, nullptr, compressed, zip,
                                                   CompareBlock(compressed || zip));
    single->SetBlockOnStart();
    Ahead.Start(TAhead{i, ref, std::move(single), i}, pause);
  }
  startBatch();
}

void TVerifyRunner::DropAheadBefore(int Index) {
  // A compare the run did not take: its worker is cancelled and waited for
  // as it goes.
  while (!Ahead.Empty() && Ahead.Oldest().Last < Index) Ahead.TakeOldest();
}

TCompareBatchThread *TVerifyRunner::BatchOf(int Index, const QString &Ref, size_t &Slot) const {
  if (Ahead.Empty() || !Ahead.Oldest().Batch || Ahead.Oldest().Index > Index) return nullptr;
  const TAhead &a = Ahead.Oldest();
  const auto at = std::lower_bound(a.Indices.begin(), a.Indices.end(), Index);
  if (at == a.Indices.end() || *at != Index) return nullptr;
  Slot = size_t(at - a.Indices.begin());
  return a.Batch->Files()[Slot].Ref == Ref ? a.Batch : nullptr;
}

void TVerifyRunner::StopAhead() {
  Ahead.Clear();
  Resolved.clear();
}

TFileOutcome TVerifyRunner::CompareFile(int Index, const TFileTransferInfo &E, const QString &Shown,
                                        TExtFtp *Ftp, int &Code, QString &Ref, QString &Msg) {
  bool compressed = false, zip = false, encrypted = false;
  int refThere = -1;
  while (!Resolved.empty() && Resolved.front().Index < Index) Resolved.pop_front();
  if (!Ftp && !Resolved.empty() && Resolved.front().Index == Index) {
    TResolved &r = Resolved.front();
    Ref = std::move(r.Ref);
    compressed = r.Compressed;
    zip = r.Zip;
    encrypted = r.Encrypted;
    refThere = r.There;
    Resolved.pop_front();
  } else {
    refThere = ResolveRef(E, Ftp != nullptr, Ref, compressed, zip, encrypted);
  }
  // The reference of a plain local copy is not looked at first: a compare
  // fails where it is missing, and only then is it looked at, so that a
  // missing reference is told as before.
  const bool plainLocal = !Ftp && !E.FromZip && !compressed && !zip && !encrypted;
  QString prompt = _("To verify encrypted file:\r\n%s\r\nrequires a password!");
  bool decryptAll = false;
  for (;;) {
    Code = 0;
    Msg.clear();
    if (refThere < 0 && !plainLocal) refThere = FileThere(Ref);
    if (refThere == 0) {
      ++R.NotFound;
      return foNotFound;
    }
    const bool decrypt = encrypted || decryptAll;
    TFileOutcome skipped = foSkipped;
    if (decrypt) {
      if (CryptPwd.isEmpty()) {
        if (!TakePassword(prompt, Shown, skipped)) return skipped;
        Decryption.reset();
        if (E.FromZip && RZip) RZip->InitEncryption(CryptPwd.toUtf8(), KeyMode);
      }
      if (!E.FromZip && !Decryption && !CryptPwd.isEmpty())
        Decryption =
            std::make_unique<TEncryption>(CryptPwd.toUtf8(), Ftp ? akNone : GetKeyMode(CryptPwd),
                                          quint32(Ftp ? FtpBufferSize : BufferSize));
    } else if (!E.FromZip) {
      Decryption.reset();
    }
    if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssFile, QString(), Shown, E.USize);
    if (E.FromZip) {
      if (!RZip) {
        Code = FileError(errOpenFile) | feZip;
      } else if (E.FSize == 0 && !encrypted) {
        // Nothing stored: equal only to an empty file.
        if (QFileInfo(Ref).size() != 0 || E.USize != 0) Code = FileError(errSizeMismatch) | feZip;
      } else {
        try {
          RZip->CompareToFile(E.DirIndex, Ref);
        } catch (const EZipError &x) {
          Code = x.ZipError ? x.ZipError : FileError(errVerification) | feZip;
          Msg = x.SysErrorMsg;
        } catch (const std::exception &) {
          Code = 0x4100;
        }
      }
    } else {
      TEncryption *enc = decrypt ? Decryption.get() : nullptr;
      DropAheadBefore(Index);
      size_t slot = 0;
      bool compared = false;
      if (TCompareBatchThread *batch = !Ftp && !decrypt ? BatchOf(Index, Ref, slot) : nullptr) {
        // Compared ahead with the other files of its batch; one that did
        // not open as a regular file is compared alone, which names why.
        // So is one the batch left without a stop of the run: its worker
        // ended by an exception (out of memory) before it came to the file,
        // which would otherwise be neither compared nor counted.
        RunWorker(*batch, Msg);
        Code = batch->Result(slot, Msg);
        compared = Code >= 0 && ((Code & feNumberMask) != feUserBreak || Stopped());
      }
      if (!compared) {
        std::unique_ptr<TCopyThread> t;
        if (!Ftp && !decrypt && !Ahead.Empty() && Ahead.Oldest().Index == Index &&
            !Ahead.Oldest().Batch && Ahead.Oldest().Ref == Ref) {
          // Started ahead with the same reference and packing.
          t = Ahead.TakeOldest().Thread;
        } else if (Ftp) {
          auto f = std::make_unique<TCompareFtpThread>(Ftp, E.FSource, Ref, E.FSize, enc,
                                                       compressed, zip, FtpBufferSize);
          f->SetTempDir(TempDir);
          t = std::move(f);
        } else {
          t = std::make_unique<TCompareThread>(E.FSource, Ref, enc, compressed, zip,
                                               CompareBlock(compressed || zip || enc));
          t->SetListedSourceSize(E.FSize);
        }
        Code = RunWorker(*t, Msg);
      }
      if (plainLocal && refThere < 0 && Code != 0 && (Code & feNumberMask) != feUserBreak &&
          !FileThere(Ref)) {
        ++R.NotFound;
        return foNotFound;
      }
      if (Ftp) {
        const QString ftpError = Ftp->IndyError();
        if (Code != 0 && !ftpError.isEmpty()) Msg = ftpError;
      }
      if (Ftp && decryptAll && !encrypted && (Code & feNumberMask) == errDecryption) {
        TCompareFtpThread plain(Ftp, E.FSource, Ref, E.FSize, nullptr, compressed, zip,
                                FtpBufferSize);
        plain.SetTempDir(TempDir);
        Code = RunCopyWorker(
            plain, Ctx.Control, [this] { return Stopped(); }, {}, Msg);
      }
    }
    if ((Code & feNumberMask) == errDecryption && decrypt) {
      CryptPwd.clear();
      Decryption.reset();
      if (Ftp) decryptAll = true;
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      if (Task.DefPwd.isEmpty() && MayAsk() && !Stopped()) continue;
    }
    break;
  }
  if ((Code & feNumberMask) == feUserBreak) return foCancelled;
  return Code == 0 ? foIdentical : foFailed;
}

int TVerifyRunner::RunWorker(TCopyThread &T, QString &Msg) {
  T.SetOnProgress([this](TFileAction, qint64 Count, bool) {
    if (!Ctx.Progress) return;
    if (Count < 0) {
      StepSize = -Count;
      Ctx.Progress->SetStepProgress(0);
    } else {
      Ctx.Progress->SetStepProgress(StepSize > 0 ? int(qRound(100.0 * Count / StepSize)) : 0);
    }
  });
  // A pause holds the compares started ahead too.
  bool aheadPaused = false;
  const int code = RunCopyWorker(
      T, Ctx.Control, [this] { return Stopped(); },
      [&] {
        const bool pause = Ctx.Control && Ctx.Control->PauseRequested();
        if (pause == aheadPaused) return;
        aheadPaused = pause;
        Ahead.SetPaused(pause);
      },
      Msg);
  if (aheadPaused) Ahead.SetPaused(false);
  return code;
}

void TVerifyRunner::Report(TFileOutcome Outcome, int Code, const QString &Shown, const QString &Ref,
                           const QString &Msg, const TFileTransferInfo &E) {
  const int op = E.FromZip ? feZip : E.Compressed ? feGunzip : E.Encrypted ? feDecrypt : 0;
  const bool singleZip = E.FromZip && Task.VerifyMode == vlSingleZip;
  QString hint;
  switch (Outcome) {
    case foSkipped:
      hint = _("was skipped");
      LogLine(2, Indent6 + _("Skipped: ") + Shown);
      break;
    case foCancelled: return;
    case foNotFound:
      hint = _("not verified - reference file not found");
      Log->WriteErrorToLog(
          singleZip ? 1 : 6, QStringLiteral("V"),
          FileErrorText(FileWarning(errVerification) | op, Shown, QStringLiteral("N")));
      LogLine(2, Indent6 + QStringLiteral("=> ") + _("Reference file not found: ") + Ref);
      break;
    case foIdentical:
      ++R.Identical;
      hint = _("was verified");
      // The most frequent lines: made only for a log that keeps them.
      if (Log->CurrentLogMode() >= lmLong)
        LogLine(2, Indent6 + _("Verified: ") + Shown + QStringLiteral(" (") + FormatSize(E.USize) +
                       QLatin1Char(')'));
      if (Log->CurrentLogMode() >= lmVerbose)
        LogLine(3, Indent6 + QStringLiteral("=> ") + _("Reference file: ") + Ref);
      break;
    case foFailed: {
      hint = _("verification failed");
      if (E.FromZip) {
        // An archive's member: what the archive's compare said, and which
        // reference file differs.
        ReportFailure(singleZip ? 1 : 6, QStringLiteral("V"), FileErrorText(Code, Shown));
        LogLine(2, Indent6 + QStringLiteral("=> ") + _("Difference to reference file: ") + Ref +
                       QStringLiteral(" (D)"));
        break;
      }
      ReportFailure(QStringLiteral("V"),
                    FileErrorText(FileError(errVerification) | op, Shown, QStringLiteral("D")));
      QString line = Indent6 + QStringLiteral("=> ") + FileErrorText(Code & feNumberMask);
      if (!Msg.isEmpty()) line += QStringLiteral(" (") + Msg + QLatin1Char(')');
      LogLine(2, line + QStringLiteral(" - ") + _("Reference file: ") + Ref);
      break;
    }
  }
  if (Ctx.Progress) {
    Ctx.Progress->UpdatePrompt(ssFile, hint, Shown, E.USize);
    Ctx.Progress->SetStepProgress(Outcome == foIdentical ? 100 : 0);
  }
}

void TVerifyRunner::ShowCounts() {
  if (!Ctx.Progress) return;
  Ctx.Progress->WriteStatus(1, VerifiedCountText(R.Count));
  Ctx.Progress->WriteStatus(2, NotVerifiedText(R.NotFound, R.Errors));
  if (Total > 0) Ctx.Progress->SetTotalProgress(int(qRound(100.0 * R.Count / Total)));
}

void TVerifyRunner::CompareList(TFileTransferList &List, const QString &Base, TExtFtp *Ftp,
                                const QString &FtpRoot) {
  Total = 0;
  for (int i = 0; i < List.Count(); ++i)
    if (List.GetFileType(i) == ftFile && List.GetSelected(i)) ++Total;
  RZip.reset();
  Decryption.reset();
  // The compares started ahead (while the list was scanned) end with the
  // list (a cancelled run stops them and waits for them).
  const auto endAhead = qScopeGuard([this] { StopAhead(); });
  const TInlineSmallWork inlineWork(!Ftp && MayRunSmallWorkInline());
  QString dirSource;          // FTP: the server path of the directory in force
  QString current = FtpRoot;  // FTP: where the client stands
  QString zipDir;             // the folder of the archive in force, below Base
  QString zipPath;            // the archive in force
  const QString baseDir = AddTrailingDelimiter(Base);
  for (int i = 0; i < List.Count() && !Stopped(); ++i) {
    const TFileTransferInfo &e = *List.GetFileTransferInfo(i);
    switch (e.FType) {
      case ftZipName:
        // Opened when its first member comes: an archive the scan could not
        // read (and reported) has none.
        RZip.reset();
        zipPath = e.FSource;
        zipDir = Task.VerifyMode == vlSingleZip
                     ? QString()
                     : MakeRelativePath(AddTrailingDelimiter(Base), GetParentDir(e.FSource));
        break;
      case ftDir:
      case ftEmpty: dirSource = e.FSource; break;
      case ftFile: {
        if (!e.IsSelected) break;
        ++R.Count;
        QString shown;
        if (Ftp)
          shown = JoinPath(IncludeLeadingSlash(dirSource), e.FSource);
        else if (e.FromZip)
          shown = JoinPath(zipDir, e.FSource);
        else if (e.FSource.startsWith(baseDir))
          shown = e.FSource.mid(baseDir.size());
        else
          shown = MakeRelativePath(baseDir, e.FSource);
        int code = 0;
        QString ref, msg;
        TFileOutcome outcome;
        if (e.FromZip && !RZip && !zipPath.isEmpty()) {
          const QString path = std::exchange(zipPath, QString());
          try {
            RZip = std::make_unique<TZipRead>(path, CryptPwd.toUtf8(), KeyMode, BufferSize);
            RZip->OnTimeout = [this] {
              if (Ctx.Control) Ctx.Control->DeliverPosted();
              if (Stopped() && RZip) RZip->Cancel();
              return false;
            };
            RZip->ReadDirectory();
          } catch (const EZipError &x) {
            RZip.reset();
            ReportFailure(QStringLiteral("V"), x.Message(), x.SysErrorMsg, QString());
          }
        }
        if (Ftp && FtpRoot + dirSource != current) {
          if (Ftp->ChangeToDir(FtpRoot + dirSource)) current = FtpRoot + dirSource;
        }
        if (Ftp && !Ftp->ReConnect(current, true, false)) {
          if (Ctx.Progress) Ctx.Progress->WriteStatus(2, _("FTP connection lost!"));
          ReportFailure(QStringLiteral("V"), _("FTP connection lost!"));
          StopAll = true;
          return;
        }
        if (!Ftp) StartAhead(List, i);
        outcome = CompareFile(i, e, shown, Ftp, code, ref, msg);
        Report(outcome, code, shown, ref, msg, e);
        ShowCounts();
        break;
      }
      default: break;
    }
  }
  RZip.reset();
  Decryption.reset();
}

// ---- The local run ------------------------------------------------------------------

TVerifyRunResult TVerifyRunner::RunLocal() {
  R = TVerifyRunResult();
  QString loc = Task.Source, zipName;
  const bool zipLayout = Task.VerifyMode != vlSeparate;
  if (zipLayout) {
    zipName = QFileInfo(loc).fileName();
    loc = AddTrailingDelimiter(GetParentDir(loc));
  } else {
    loc = AddTrailingDelimiter(loc);
  }
  if (!CheckPathAccess(_("Verify files"), Task.UserAccount, Task.UserPwd, loc, Quiet(), Ctx.Ui))
    R.Missing = 1;
  else if (Task.VerifyMode == vlSingleZip ? !FileExistsXL(loc + zipName) : !DirectoryExistsXL(loc))
    R.Missing = 1;
  else if (Task.VerifyMode == vlZipPerDir && !QFileInfo(loc + zipName).isFile() &&
           QDir(loc).entryList({zipName}, QDir::Files).isEmpty())
    R.Missing = 1;
  else if ((!Task.Origin || Task.VerifyMode == vlSingleZip) && !DirectoryExistsXL(Task.DestDir))
    R.Missing = 2;
  if (R.Missing != 0) {
    CloseNetworkConnection();
    R.ExitCode = ecSource;
    return R;
  }
  Begin(loc);

  QList<TRestoreTarget> targets;
  const bool origin = Task.Origin && Task.VerifyMode != vlSingleZip;
  if (origin) {
    const TDriveRootResolver root =
        Ctx.DriveRoot ? Ctx.DriveRoot : TDriveRootResolver(MountedDriveRoot);
    targets =
        OriginTargets(loc, Task.DriveIdent, Task.VerifyMode == vlSeparate, LocalSubDirs(loc), root);
  } else {
    targets = {TRestoreTarget{loc, AddTrailingDelimiter(Task.DestDir), QString()}};
  }
  RefFound = !targets.isEmpty();
  for (const TRestoreTarget &t : targets) {
    if (Stopped()) break;
    const QString ref = origin ? t.Dest : Task.DestDir;
    WriteCompareHeader(zipLayout ? Task.Source : t.Source, ref, Task.VerifyMode == vlSingleZip);
    if (!CheckRefDir(ref)) continue;
    TFileTransferList list;
    std::unique_ptr<TRestoreScan> scan = NewScan(list);
    StopAhead();
    NextAhead = 0;
    if (Task.VerifyMode == vlSeparate) {
      scan->FolderListed = [&] { StartAheadWhileScanning(list); };
      scan->ScanBackupDir(t.Source, t.Dest, QString(), false);
    } else if (Task.VerifyMode == vlZipPerDir) {
      if (scan->CheckZipNamePassword(t.Source, zipName) == 1)
        scan->ScanZipDirs(t.Source, zipName, t.Dest, QString());
    } else {
      scan->ScanZipArchive(loc, zipName, t.Dest);
    }
    ScanErrors(*scan);
    // What the scan keeps to merge its entries goes before the compares.
    scan.reset();
    CompareList(list, t.Source, nullptr, QString());
  }
  return Finish(false);
}

// ---- The FTP run ---------------------------------------------------------------------

TVerifyRunResult TVerifyRunner::RunFtp(TExtFtp &Ftp) {
  R = TVerifyRunResult();
  const QString r = IncludeLeadingSlash(Task.FtpPar.Directory);
  Begin(GetFtpDirUrl(Task.FtpPar, r), &Ftp);
  try {
    const QString root = AddTrailingDelimiter(Ftp.GetCurrentDir());
    QList<TRestoreTarget> targets;
    if (Task.Origin) {
      QStringList dirs;
      TDirectoryList list;
      if (Ftp.GetDirList(list)) dirs = list.Names();
      const TDriveRootResolver resolve =
          Ctx.DriveRoot ? Ctx.DriveRoot : TDriveRootResolver(MountedDriveRoot);
      targets = OriginTargets(r, Task.DriveIdent, true, dirs, resolve);
    } else {
      targets = {TRestoreTarget{r, AddTrailingDelimiter(Task.DestDir), QString()}};
    }
    RefFound = !targets.isEmpty();
    for (const TRestoreTarget &t : targets) {
      if (Stopped()) break;
      const bool inside = t.Source == AddTrailingDelimiter(r);
      const QString ref = Task.Origin ? t.Dest : Task.DestDir;
      if (Task.Origin)
        WriteCompareHeader(GetFtpDirUrl(Task.FtpPar, inside ? r : JoinFtpPath(r, t.DirName)), ref,
                           false);
      if (!CheckRefDir(ref)) continue;
      TFileTransferList list;
      std::unique_ptr<TRestoreScan> scan = NewScan(list);
      scan->ScanFtpDir(Ftp, t.Dest, QString(), inside ? QString() : t.DirName, false);
      ScanErrors(*scan);
      scan.reset();
      CompareList(list, t.Source, &Ftp, root);
      Ftp.ChangeToDir(root);
    }
  } catch (const std::exception &e) {
    ReportFailure(QStringLiteral("V"), QString::fromUtf8(e.what()));
  }
  try {
    Ftp.Disconnect();
  } catch (const std::exception &) {
  }
  return Finish(true);
}

// ---- The end of both runs ------------------------------------------------------------------

TVerifyRunResult TVerifyRunner::Finish(bool Ftp) {
  if (Ctx.Progress) Ctx.Progress->SetSpeed(QString());
  const bool stopped = Stopped();
  TResultStatus mode = psOK;
  QString s1, s2;
  quint32 colour = OkColour;
  bool error = true;
  bool show = true;
  if (!RefFound) {
    s1 = _("No information found concerning with which source the files are to be compared!");
    R.Status = _("Verification failed") + QStringLiteral(" - ") + s1;
    R.NoReference = true;
    R.ExitCode = ecSource;
  } else if (R.Errors + R.NotFound > 0) {
    mode = psError;
    s1 = VerifiedCountText(R.Count);
    s2 = NotVerifiedText(R.NotFound, R.Errors);
    colour = ErrorColour;
    R.Status =
        SafeFormat(_("%s during verification"),
                   {FormatCount(QString(), _("1 error"), _("%u errors"), R.Errors + R.NotFound)});
    R.ExitCode = stopped ? ecStopped : ecFileErrors;
  } else if (stopped) {
    show = false;
    R.Status = _("Canceled by user");
    R.ExitCode = ecStopped;
  } else if (R.Stored == 0) {
    // A backup that holds nothing at all (an empty or unmounted location,
    // say) verifies nothing: a failure, never "OK". A filter or an age rule
    // that matches nothing in a backup that holds files ends well.
    mode = psError;
    s1 = _("No files found");
    colour = ErrorColour;
    R.Status = _("Verification failed") + QStringLiteral(" - ") + s1;
    R.ExitCode = ecSource;
  } else {
    s1 = R.Count > 0 ? VerifiedCountText(R.Count) : _("No files found");
    if (R.Count > 0) s2 = _("No errors");
    R.Status = Ftp ? QStringLiteral("OK") : _("OK");
    error = false;
  }
  qint32 code = srNoAction;
  if (Ctx.Progress) {
    if (show)
      code = Ctx.Progress->ShowStatus(mode, _("Verification completed"), s1, s2, colour,
                                      Quiet() ? -1 : Ctx.WaitDelay);
    else
      Ctx.Progress->Terminate();
  }
  R.ShowLog = (code & srShowLog) != 0;
  R.Result = R.ExitCode == ecOK ? StatusResultToAction(code & ~srShowLog) : brError;
  if (R.Result == brError && R.ExitCode == ecOK) R.Result = brOK;
  Log->WriteErrorSummary();
  const QString end = RunEndLine();
  MailLine(end);
  LogLine(1, end);
  LastStatusLine =
      Indent2 + _("Status: ") + R.Status + QStringLiteral(" (") + VerifiedCountText(R.Count) + ')';
  LogLine(1, LastStatusLine);
  Mail->Log = Log;
  Mail->Ui = Ctx.Ui;
  Mail->SendMail(Task.MailMode, Task.MailData, StartTime, QDateTime::currentDateTime(),
                 Ctx.TaskFile, _("Verified on "), LastStatusLine,
                 Indent2 + _("Status: ") + R.Status, error, Ctx.Interaction);
  CloseNetworkConnection();
  Decryption.reset();
  return R;
}

}  // namespace

QString NotVerifiedText(qint32 NotFound, qint32 Errors) {
  QString s = FormatCount(QString(), _("1 file not found"), _("%u files not found"), NotFound);
  if (Errors > 0) {
    if (!s.isEmpty()) s += QStringLiteral(" - ");
    s += FormatCount(QString(), _("1 error"), _("%u errors"), Errors);
  }
  return s;
}

TVerifyRunResult VerifyLocal(TVerifyTask &Task, const TVerifyRunContext &Context) {
  TVerifyRunner runner(Task, Context);
  return runner.RunLocal();
}

TVerifyRunResult VerifyFtp(TVerifyTask &Task, TExtFtp &Ftp, const TVerifyRunContext &Context) {
  TVerifyRunner runner(Task, Context);
  return runner.RunFtp(Ftp);
}
