#include "TaskLog.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "EventLog.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "InitProg.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"
#include "SystemInfo.h"
#include "TextPrinting.h"
#include "UserInteraction.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "LongPathFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- UI hooks ----------------------------------------------------------------------

TTaskLogUi::~TTaskLogUi() = default;

// ---- One text file, appended ---------------------------------------------------------

// A UTF-8 text file opened for appending, lines ending in CR LF, held with
// an exclusive flock while it is open so that a second job writing the same
// log takes a numbered name instead. Write errors are ignored line by line.
class TTaskLog::TTextLog {
 public:
  ~TTextLog() { Close(); }

  // 0 or the Windows error.
  uint32_t Open(const QString &FileName) {
    Close();
    FFd = ::open(EncodeFileName(FileName).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (FFd < 0) return LastWinError();
    ::flock(FFd, LOCK_EX | LOCK_NB);  // best effort: held by us, or shared as it comes
    return 0;
  }
  bool IsOpen() const { return FFd >= 0; }
  void WriteLine(const QString &Line, bool FlushNow) {
    if (FFd < 0) return;
    // Names with bytes that are no text are shown as "\xNN", not as "?".
    FBuffer += ReadableFileName(Line).toUtf8();
    FBuffer += "\r\n";
    if (FlushNow || FBuffer.size() >= 65536) Flush();
  }
  void Flush() {
    if (FFd < 0 || FBuffer.isEmpty()) return;
    qsizetype done = 0;
    while (done < FBuffer.size()) {
      const ssize_t n = ::write(FFd, FBuffer.constData() + done, size_t(FBuffer.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // disk full or gone: the lines are lost, the job goes on
      done += n;
    }
    FBuffer.clear();
  }
  void Close() {
    if (FFd < 0) return;
    Flush();
    ::close(FFd);  // releases the flock
    FFd = -1;
  }

 private:
  int FFd = -1;
  QByteArray FBuffer;
};

namespace {

// True when the file exists and another job holds it (or it cannot be
// opened for writing at all).
bool LogFileInUse(const QString &FileName) {
  const QByteArray name = EncodeFileName(FileName);
  const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
}

bool FileExists(const QString &FileName) {
  struct stat st {};
  return ::stat(EncodeFileName(FileName).constData(), &st) == 0;
}

qint64 FileSize(const QString &FileName) {
  struct stat st {};
  return ::stat(EncodeFileName(FileName).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

// The same log file: the same cleaned name, or the same file on disk.
bool SameFile(const QString &A, const QString &B) {
  if (A.isEmpty() || B.isEmpty()) return false;
  if (QDir::cleanPath(A) == QDir::cleanPath(B)) return true;
  struct stat a {
  }, b{};
  return ::stat(EncodeFileName(A).constData(), &a) == 0 &&
         ::stat(EncodeFileName(B).constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool IsLogFileName(const QString &FileName) {
  return GetExtWithoutDot(FileName).compare(QLatin1String("log"), Qt::CaseInsensitive) == 0;
}

// A new file holding only the UTF-8 byte-order mark, created exclusively
// with mode 0600 (never through a link); 0, or the Windows error (80 when
// the name is taken).
uint32_t CreateExclusiveUtf8File(const QString &FileName) {
  const int fd = ::open(EncodeFileName(FileName).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return LastWinError();
  const bool ok = ::write(fd, "\xEF\xBB\xBF", 3) == 3;
  const uint32_t err = ok ? 0 : LastWinError();
  ::close(fd);
  return ok ? 0 : (err ? err : uint32_t(WinError::DiskFull));
}

// Whether a line of level Mode goes into a log of mode M.
bool LevelPasses(qint32 M, qint32 Mode) {
  if ((M & lmLevelMask) >= (Mode & lmLevelMask)) return true;
  return (M & lmWarnings) && (M & lmLevelMask) == lmShort && (Mode & lmWarnings);
}

QString RemoveLeadingBlanks(const QString &Text, int Max) {
  int n = 0;
  while (n < Max && n < Text.size() && Text[n] == u' ') ++n;
  return Text.mid(n);
}

}  // namespace

QString TaskLogFileName(const QString &ALogName, const QString &DefaultLogFile) {
  QString name;
  if (ALogName.isEmpty())
    name = DefaultLogFile;
  else if (IsAbsolutePath(ALogName))
    name = ALogName;
  else
    name = GetLogDir() + ALogName;
  return name.isEmpty() ? name : AddFileExtension(name, QStringLiteral("log"), 0);
}

QString TaskLogTarget(const QString &Name, const QString &Expanded, const QString &Own) {
  if (Name.isEmpty() || Own.isEmpty()) return Expanded;
  const QString shared = TaskLogFileName(QString(), LogFileName);
  if (Expanded.isEmpty() || SameFile(TaskLogFileName(Expanded, LogFileName), shared)) return Own;
  return Expanded;
}

// ---- The service -----------------------------------------------------------------------

TTaskLog::TTaskLog()
    : LogSize(ProgramSettings.LogSettings.LogSize),
      DecimalSizes(ProgramSettings.LogSettings.DecimalSizes),
      MailLogPrefix(ProgramSettings.LogSettings.MailLogPrefix),
      DefaultLogFile(LogFileName) {}

TTaskLog::~TTaskLog() {
  if (FProt) FProt->Close();
  if (FMail) FMail->Close();
}

QDateTime TTaskLog::CurrentTime() const { return Now ? Now() : QDateTime::currentDateTime(); }

QString TTaskLog::TimePrefix() const {
  return FormatDateTimeText(QStringLiteral("  hh:nn:ss.zzz:"), CurrentTime());
}

qint32 TTaskLog::OpenLogFile(qint32 APm, const QString &ALogName, bool MailLog) {
  qint32 mode;
  bool deleteOld;
  if (CmdLogModeGiven(CmdProtMode)) {
    mode = CmdLogModeWord(CmdProtMode);
    deleteOld = CmdLogDeletesOld(CmdProtMode);
  } else {
    mode = APm;
    deleteOld = APm & lmDeleteOld;
  }
  FPrintAfter = APm & lmPrint;
  FPrintFailed = false;
  FActMode = mode & (lmLevelMask | lmWarnings);
  FErrorSummary = mode & lmErrorSummary;
  FTempMode = lmOff;
  const bool wantTemp = MailLog || (mode & lmPrint);
  if (wantTemp) FTempMode = FActMode != lmOff ? FActMode : lmShort;

  uint32_t error = 0;
  FProt.reset();
  if (FActMode > lmOff) {
    QString name = TaskLogFileName(ALogName, DefaultLogFile);
    const QString shared = TaskLogFileName(QString(), DefaultLogFile);
    if (deleteOld && (name.isEmpty() || SameFile(name, shared))) {
      // Deleting previous entries is meant for the task's own log: a task
      // whose mode asks for it writes there, and a mode of the command line
      // keeps the shared log as it is.
      const QString own = TaskLogFileName(OwnLogFile, QString());
      if (!CmdLogModeGiven(CmdProtMode) && !own.isEmpty() && !SameFile(own, shared))
        name = own;
      else
        deleteOld = false;
    }
    if (name.isEmpty()) {
      error = WinError::PathNotFound;
    } else {
      ForceDirectoriesXL(GetParentDir(name));
      // A log held by another job: the next free numbered name, each formed
      // from the given name ("x-1.log", "x-2.log", never "x-1-2.log").
      QString candidate = name;
      for (int n = 1; FileExists(candidate) && LogFileInUse(candidate); ++n)
        candidate =
            InsertAndChangeExtension(name, u'-' + QString::number(n), QStringLiteral("log"));
      FLastLogFile = candidate;

      // Beyond the size limit the old file is moved to its dated name
      // (never over an existing one) and the new file says where it went.
      QString movedTo;
      if (LogSize > 0) {
        const qint64 limit = qint64(LogSize) * (DecimalSizes ? 1000 : 1024);
        if (FileExists(FLastLogFile) && FileSize(FLastLogFile) > limit) {
          const QString dated = InsertBeforeExtension(
              FLastLogFile, u' ' + CurrentTime().date().toString(QStringLiteral("yyyy-MM-dd")));
          if (MoveFileXL(FLastLogFile, dated) == 0) movedTo = dated;
        }
      }
      if (deleteOld && IsLogFileName(FLastLogFile)) DeleteFileIfExistsXL(FLastLogFile, false);
      if (!FileExists(FLastLogFile)) error = uint32_t(CreateUtf8File(FLastLogFile));
      if (!error) {
        FProt = std::make_unique<TTextLog>();
        error = FProt->Open(FLastLogFile);
        if (!error && !movedTo.isEmpty())
          WriteToLog(1, SafeFormat(_("Continuation of \"%s\"\r\n"), {movedTo}));
      }
    }
    if (error) {
      FActMode = lmOff;
      FProt.reset();
    }
  }

  FTempProt = false;
  FTempLogName.clear();
  FLogHeader.clear();
  FMail.reset();
  if (!error && wantTemp) error = uint32_t(OpenTempLog());

  FLogErrorList.clear();
  FHasErrorList = true;
  return qint32(error);
}

qint32 TTaskLog::OpenTempLog() {
  // The name of the time of opening, made unique: two runs in the same
  // second (or a name someone placed there) never share a file.
  const QString base = GetProgramTempDir() + MailLogPrefix +
                       FormatDateTimeText(QStringLiteral(" yy-mm-dd hh-nn-ss"), CurrentTime());
  uint32_t error = 0;
  for (int n = 0; n < 1000; ++n) {
    const QString name =
        base + (n == 0 ? QString() : u'-' + QString::number(n)) + QStringLiteral(".log");
    error = CreateExclusiveUtf8File(name);
    if (error == WinError::FileExists || error == WinError::AlreadyExists) continue;
    if (!error) FTempLogName = name;
    break;
  }
  if (error) return qint32(error);
  FMail = std::make_unique<TTextLog>();
  error = FMail->Open(FTempLogName);
  FTempProt = error == 0;
  if (!FTempProt) FMail.reset();
  return qint32(error);
}

void TTaskLog::CheckLogError(qint32 ErrorCode, bool Prompt) {
  if (ErrorCode <= 0) return;
  if (Prompt) {
    InteractionOf(Dialogs).ShowError(QString(), _("Error opening log file!") +
                                                    QStringLiteral("\r\n") +
                                                    SystemErrorMessage(uint32_t(ErrorCode)) +
                                                    QStringLiteral("\r\n") + FLastLogFile);
  } else if (EventLogAvailable) {
    WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1, 0xC000000D, {});
  }
}

void TTaskLog::InitLog(const QString &Action) {
  LogTime = false;
  LogInfo.clear();
  FLogHeader = ProgramVersionInfo.InternalName + BitnessText() + QStringLiteral(" (") +
               ProgramVersionText(4, QStringLiteral("0.0.0.0")) + QStringLiteral(") [") +
               QString::number(FActMode, 16).toUpper().rightJustified(2, u'0') +
               QStringLiteral("] - ") + Action;
  WriteToLog(1, FLogHeader);
  WriteToLog(2, QStringLiteral("  ") + _("Operating system: ") + GetSystemVersionText());
}

void TTaskLog::BeginLog(const QDateTime &Dt, const QString &Desc) {
  FLogBegin = QStringLiteral("  ==> ") + _("Start: ") +
              FormatDateTimeText(DateDisplayFormat + u' ' + TimeSecDisplayFormat, Dt,
                                 ProgramFormatSettings) +
              QStringLiteral(" - ") + Desc;
  WriteToLog(1, FLogBegin);
}

void TTaskLog::WriteToLog(qint32 Mode, const QString &AMsg) {
  const bool verbose = (FActMode & lmLevelMask) == lmVerbose;
  const QString text = verbose && LogTime && !AMsg.isEmpty()
                           ? TimePrefix() + u' ' + RemoveLeadingBlanks(AMsg, 4)
                           : AMsg;
  if (FActMode > lmOff && FProt && LevelPasses(FActMode, Mode)) FProt->WriteLine(text, verbose);
  if (FTempProt && FMail && LevelPasses(FTempMode, Mode)) FMail->WriteLine(text, verbose);
  if (Echo && !FSummaryRunning) EchoLine(AMsg);
}

void TTaskLog::EchoLine(const QString &Line) const {
  // The run's status line has an indent of two; the deeper ones are the
  // status of each folder.
  const QString status = QStringLiteral("  ") + _("Status: ");
  QString text = RemoveLeadingBlanks(Line, int(Line.size()));
  if (!text.startsWith(QLatin1String("*** ")) && !Line.startsWith(status)) return;
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  Echo(text);
}

bool TTaskLog::Writes(qint32 Mode) const {
  return (FActMode > lmOff && FProt && LevelPasses(FActMode, Mode)) ||
         (FTempProt && FMail && LevelPasses(FTempMode, Mode));
}

void TTaskLog::WriteErrorToLog(qint32 Mode, const QString &GMsg, const QString &AMsg,
                               const QString &EMsg1, const QString &EMsg2) {
  const qint32 level = FActMode & lmLevelMask;
  const bool numbered = level >= lmLong && Mode <= level && FErrorSummary && FHasErrorList;
  if (numbered) {
    const qint32 n = qint32(FLogErrorList.size()) + 1;
    if (ShowErrors && Ui) {
      if (n == 1) Ui->OpenListWindow(TaskTitle, _("Summary of errors:"));
      Ui->AddListWindowItem(u'(' + QString::number(n) + QStringLiteral(") ") + AMsg);
    }
    const QString entry = u'(' + QString::number(n) + u')' +
                          (GMsg.isEmpty() ? QString() : u' ' + GMsg) + QStringLiteral(": ") + AMsg;
    FLogErrorList << entry;
    WriteToLog(Mode, QStringLiteral("  *** ") + entry);
  } else {
    WriteToLog(Mode, QStringLiteral("  *** ") + AMsg);
  }
  if (level >= lmLong || (FActMode & lmWarnings)) {
    if (!EMsg1.isEmpty()) WriteToLog(Mode, QStringLiteral("      -> ") + EMsg1);
    if (!EMsg2.isEmpty()) WriteToLog(Mode, QStringLiteral("      -> ") + EMsg2);
  }
}

void TTaskLog::WriteErrorToLog(qint32 Mode, const QString &GMsg, const QString &AMsg,
                               qint32 ErrCode) {
  const QString detail =
      ErrCode != 0 ? SafeFormat(_("System error: %s"), {SystemErrorMessage(uint32_t(ErrCode))})
                   : QString();
  WriteErrorToLog(Mode, GMsg, AMsg, detail, QString());
}

void TTaskLog::WriteErrorSummary() {
  LogTime = false;
  if (!FHasErrorList || !FErrorSummary || FLogErrorList.isEmpty()) return;
  // Each error went out once already.
  FSummaryRunning = true;
  const auto echoAgain = qScopeGuard([this] { FSummaryRunning = false; });
  WriteToLog(2, QStringLiteral("  *** ") + _("Summary of errors:"));
  const qsizetype shown = qMin<qsizetype>(FLogErrorList.size(), 100);
  for (qsizetype i = 0; i < shown; ++i)
    WriteToLog(2, QStringLiteral("      => ") + FLogErrorList[i]);
  if (FLogErrorList.size() > 100)
    WriteToLog(2, QStringLiteral("      => ") +
                      SafeFormat(_("%u more errors"), {qint64(FLogErrorList.size() - 100)}));
}

void TTaskLog::FlushLogFile(qint32 Mode) {
  if ((FActMode & lmLevelMask) >= Mode && FProt) FProt->Flush();
}

void TTaskLog::ReleaseLogFile(qint32 Mode) {
  if ((FActMode & lmLevelMask) >= Mode && FProt) FProt->Close();
}

void TTaskLog::ReopenLogFile(qint32 Mode) {
  if ((FActMode & lmLevelMask) >= Mode && FProt && !FProt->IsOpen()) FProt->Open(FLastLogFile);
}

void TTaskLog::CloseTempLog() {
  if (FMail) FMail->Close();
  FMail.reset();
  FTempProt = false;
}

qint32 TTaskLog::ExitCode() const { return RunExitCode >= 0 ? RunExitCode : MainExitCode; }

void TTaskLog::WriteErrorLogEntry() {
  if (ExitCode() != 5) ++ErrorRunCount;
  const QString name = GetLogDir() + QStringLiteral("CvErrors.log");
  if (!FileExists(name) && CreateUtf8File(name) != 0) return;
  TTextLog file;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (file.Open(name) == 0) break;
    if (ErrorLogRetryMs > 0) QThread::msleep(ulong(ErrorLogRetryMs));
  }
  if (!file.IsOpen()) return;
  file.WriteLine(FLogHeader, false);
  file.WriteLine(FLogBegin, false);
  if (!LogInfo.isEmpty()) file.WriteLine(LogInfo, false);
  file.WriteLine(QStringLiteral("  *** ") + ExitCodeText(ExitCode()), false);
  file.WriteLine(QString(), false);
  file.Close();
}

void TTaskLog::PrintTempLog() {
  const QString title = TaskTitle.isEmpty() ? QFileInfo(FLastLogFile).fileName() : TaskTitle;
  const QString failure = SpoolTextFile(FTempLogName, title, PrinterSettings);
  if (failure.isEmpty()) return;
  FPrintFailed = true;
  // Asked for and not done: the log and the user learn why.
  const QString text = SafeFormat(_("The log could not be printed: %s"), {failure});
  WriteToLog(1, QStringLiteral("  *** ") + text);
  if (!Echo) InteractionOf(Dialogs).ShowError(QString(), text);
}

void TTaskLog::CloseLogFile(bool ErrorLog) {
  if (ErrorLog && ExitCode() != 0 && !IsPortable) WriteErrorLogEntry();
  // The temporary log is complete: it is printed before the task log
  // closes, so that a failed print is still written into it.
  CloseTempLog();
  if (FPrintAfter && !FTempLogName.isEmpty() && FileExists(FTempLogName)) PrintTempLog();
  if (FActMode > lmOff && FProt) {
    FProt->WriteLine(QString(), false);
    FProt->Close();
  }
  FProt.reset();
  FActMode = lmOff;
  FTempMode = lmOff;
  if (!FTempLogName.isEmpty()) DeleteFileIfExistsXL(FTempLogName, false);
  FTempLogName.clear();
  FLogErrorList.clear();
  FHasErrorList = false;
  FPrintAfter = false;
  if (ShowErrors && Ui) Ui->CloseListWindow();
}
