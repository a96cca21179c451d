#include "ZipUtils.h"

#include "AesKeyMode.h"
#include "CodePages.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "ExtFileToolsCopyThread.h"
#include "FileAttributes.h"
#include "FileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StreamIo.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "LongPathFileUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <sys/stat.h>

// ================================================================ EZipError

EZipError::EZipError(const QString &ErrString, int ErrCode, const QString &ASysErrMsg)
    : Exception(ErrString), ZipError(ErrCode | ZipErrorType), SysErrorMsg(ASysErrMsg) {}

// ================================================================ TPkHeader

TPkHeader::TPkHeader(const QByteArray &Fn, const QByteArray &Eb, quint32 Ec, quint16 Al, quint32 Ts,
                     quint32 Chk, quint16 AA, quint16 AV, quint16 AF, quint16 AM, quint16 EV,
                     quint16 ED, quint16 EM, quint32 SM, qint64 Ofs, qint64 CSz, qint64 USz)
    : FName(Fn),
      EBuffer(Eb),
      ErrCode(Ec),
      TimeStamp(Ts),
      CRC(Chk),
      PkVersion(AV),
      GpFlag(AF),
      Attr(AA),
      CompMethod(AM),
      DirLength(Al),
      Segment(SM),
      EncMode(ED),
      EncVers(EV),
      EncMeth(EM),
      Offset(Ofs),
      CSize(CSz),
      USize(USz) {
  Update();
}

void TPkHeader::Assign(const TPkHeader &APkHeader, qint64 Ofs) {
  const QByteArray keep = EBuffer;
  *this = APkHeader;
  EBuffer = keep;
  Offset = Ofs;
  Update();
}

void TPkHeader::Update() {
  Zip64 = quint64(Offset) > ZipMax32 || quint64(CSize) > ZipMax32 || quint64(USize) > ZipMax32;
  // Both sizes 0 alone would take every empty file for a directory.
  IsDir = CSize == 0 && USize == 0 && (FName.endsWith('/') || (Attr & faDirectory));
  IsAE2 = EncMode != akNone && EncVers == 2;
}

TZipEntryRecord TPkHeader::Record() const {
  TZipEntryRecord e;
  e.VersionNeeded = PkVersion;
  e.Flags = GpFlag;
  e.Method = CompMethod;
  e.DosTime = TimeStamp;
  e.Crc = IsAE2 ? 0 : CRC;
  e.CSize = quint64(CSize);
  e.USize = quint64(USize);
  e.Name = FName;
  e.EncNameExtra = EBuffer;
  if (EncMode != akNone) {
    e.AesVersion = EncVers;
    e.AesStrength = quint8(EncMode);
    e.AesMethod = EncMeth;
  }
  e.ExternalAttr = Attr;
  e.DiskStart = Segment;
  e.LocalOffset = quint64(Offset);
  return e;
}

// ================================================================ TZipDirectory

int TZipDirectory::IndexOf(const QString &Name) const {
  if (!FIndexed) {
    FIndex.clear();
    FIndex.reserve(qsizetype(FItems.size()));
    for (int i = int(FItems.size()) - 1; i >= 0; --i) FIndex.insert(FItems[size_t(i)].Name, i);
    FIndexed = true;
  }
  return FIndex.value(Name, -1);
}

void TZipDirectory::Add(const QString &Name, std::unique_ptr<TPkHeader> Header) {
  if (FIndexed && !FIndex.contains(Name)) FIndex.insert(Name, int(FItems.size()));
  FItems.push_back(TItem{Name, std::move(Header)});
}

void TZipDirectory::Delete(int Index) {
  FItems.erase(FItems.begin() + Index);
  FIndexed = false;
}

void TZipDirectory::Clear() {
  FItems.clear();
  FIndex.clear();
  FIndexed = false;
}

// ================================================================ Entry names

QString NormalizeZipName(const QString &Name, bool &Unsafe) {
  QString s = Name;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter()) s.remove(0, 2);
  if (s.startsWith(QLatin1String("//"))) {
    // "//server/share/" is the drive part of a network name.
    const qsizetype server = s.indexOf(QLatin1Char('/'), 2);
    const qsizetype share = server < 0 ? -1 : s.indexOf(QLatin1Char('/'), server + 1);
    s = share < 0 ? QString() : s.mid(share + 1);
  }
  while (s.startsWith(QLatin1Char('/'))) s.remove(0, 1);
  Unsafe = false;
  for (const QStringView part : QStringView(s).split(QLatin1Char('/'))) {
    if (part == QLatin1String("..")) Unsafe = true;
  }
  return s;
}

bool ZipEntryTargetPath(const QString &TargetDir, const QString &Name, QString &Path,
                        QString *Relative, QSet<QString> *KnownFolders) {
  Path.clear();
  if (TargetDir.isEmpty() || Name.isEmpty() || Name.startsWith(QLatin1Char('/')) ||
      Name.contains(QLatin1Char('\\')))
    return false;
  QStringList parts;
  for (const QString &part : Name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return false;
    if (part != QLatin1String(".")) parts << part;
  }
  if (parts.isEmpty()) return false;
  QString path = TargetDir;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  bool missing = false;
  for (const QString &part : parts) {
    path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
    // Nothing below the target is ever reached through a link (and below a
    // part that is not there, nothing is there to look at).
    if (missing || (KnownFolders && KnownFolders->contains(path))) continue;
    struct stat st {};
    if (::lstat(EncodeFileName(path).constData(), &st) != 0)
      missing = errno == ENOENT;
    else if (S_ISLNK(st.st_mode))
      return false;
    else if (KnownFolders && S_ISDIR(st.st_mode))
      KnownFolders->insert(path);
  }
  Path = path;
  if (Relative) *Relative = parts.join(QLatin1Char('/'));
  return true;
}

// ================================================================ TZipSpanStream

TZipSpanStream::TZipSpanStream(std::vector<TSegmentFile> Files, qint64 Offset)
    : FFiles(std::move(Files)) {
  FStartsInside = Offset >= 0 && !FFiles.empty() && Offset <= FFiles.front().Size;
  qint64 start = -Offset;
  for (const TSegmentFile &f : FFiles) {
    FStarts.push_back(start);
    start += f.Size;
  }
  FTotal = qMax<qint64>(0, start);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TZipSpanStream::~TZipSpanStream() = default;

bool TZipSpanStream::seek(qint64 Pos) { return Pos >= 0 && QIODevice::seek(Pos); }

QIODevice *TZipSpanStream::FileDevice(size_t Index) {
  if (FFiles[Index].Device) return FFiles[Index].Device;
  if (FOpenedIndex == Index) return FOpened.get();
  FOpened.reset();
  FOpenedIndex = size_t(-1);
  try {
    FOpened = std::make_unique<TExtFileStream>(FFiles[Index].Path, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception &e) {
    FErrorMsg = QString::fromUtf8(e.what());
    if (auto *x = dynamic_cast<const Exception *>(&e)) FErrorMsg = x->Message();
    return nullptr;
  }
  FOpenedIndex = Index;
  return FOpened.get();
}

qint64 TZipSpanStream::readData(char *Data, qint64 MaxLen) {
  qint64 done = 0;
  qint64 at = pos();
  while (done < MaxLen && at < FTotal) {
    // The file that holds logical position "at".
    size_t i = FFiles.size() - 1;
    while (i > 0 && FStarts[i] > at) --i;
    const qint64 inFile = at - FStarts[i];
    const qint64 n = qMin(MaxLen - done, FFiles[i].Size - inFile);
    if (n <= 0) break;
    QIODevice *dev = FileDevice(i);
    if (!dev || !dev->seek(inFile)) {
      if (dev) FErrorMsg = dev->errorString();
      setErrorString(FErrorMsg);
      return done > 0 ? done : -1;
    }
    qint64 got = 0;
    try {
      got = ReadFull(dev, Data + done, n);
    } catch (const Exception &e) {
      FErrorMsg = e.Message();
      setErrorString(FErrorMsg);
      return done > 0 ? done : -1;
    }
    done += got;
    at += got;
    if (got < n) break;  // the file is shorter than it was
  }
  return done;
}

// ================================================================ TZip

TZip::TZip(const QString &ZipName, const QByteArray &Password, int AKeyMode, int ABufSize)
    : FBufferSize(ABufSize > 0 ? ABufSize : ZipDefaultBufferSize),
      fZipTmpDir(AddTrailingDelimiter(GetTempDir())),
      ZName(ZipName) {
  InitEncryption(Password, AKeyMode);
}

TZip::~TZip() {
  FileList.Clear();
  FEncryption.reset();
  try {
    FStream.reset();
  } catch (...) {
  }
}

void TZip::InitEncryption(const QByteArray &Password, int AKeyMode) {
  FEncryption.reset();
  FEncrypt = !Password.isEmpty();
  if (FEncrypt) {
    FEncryption = std::make_unique<TEncryption>(Password, AKeyMode, quint32(FBufferSize));
    if (FKeysAhead > 0) FEncryption->SetKeysAhead(FKeysAhead);
  }
}

void TZip::SetTempDir(const QString &Value) {
  if (!Value.isEmpty() && QFileInfo(Value).isDir())
    fZipTmpDir = AddTrailingDelimiter(Value);
  else
    fZipTmpDir = AddTrailingDelimiter(GetTempDir());
}

qint64 TZip::FilePosition() const { return FStream ? FStream->pos() : 0; }

void TZip::SetFilePosition(qint64 Value) {
  if (FStream) FStream->seek(Value);
}

void TZip::DoProgress(TFileAction Action, qint64 Count, bool SpeedLimit) {
  if (FOnProgress) FOnProgress(Action, Count, SpeedLimit);
  Idle();
}

TFileProgressEvent TZip::ThreadProgress(TFileAction Replace, TFileAction With) {
  return [this, Replace, With](TFileAction a, qint64 c, bool s) {
    if (a == Replace && Replace != acNone) a = With;
    if (FOnProgress) FOnProgress(a, c, s && !FIsTemp);
  };
}

bool TZip::EncryptName(const QByteArray &Name, QByteArray &Buffer) {
  if (Name.isEmpty() || !FEncryption || Name.size() > 0xFFFF) return false;
  QByteArray plain(2, '\0');
  PutLe16(plain.data(), quint16(Name.size()));
  plain += Name;
  // Short names are padded, so that the field does not tell their length.
  auto *random = QRandomGenerator::system();
  while (plain.size() < 2 + 31) plain += char(33 + random->bounded(64));
  QBuffer source(&plain), dest(&Buffer);
  Buffer.clear();
  source.open(QIODevice::ReadOnly);
  dest.open(QIODevice::WriteOnly);
  const bool ok = FEncryption->EncryptStreamEx(&source, &dest, false) == orOk;
  plain.fill('\0');
  return ok;
}

bool TZip::DecryptName(const QByteArray &Buffer, QByteArray &Name) {
  if (Buffer.isEmpty() || !FEncryption) return false;
  QByteArray source = Buffer, plain;
  QBuffer in(&source), out(&plain);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  if (FEncryption->DecryptStreamEx(&in, &out, source.size(), false) != orOk) return false;
  if (plain.size() < 2) return false;
  const int length = GetLe16(plain.constData());
  if (length == 0 || length > plain.size() - 2) return false;
  Name = plain.mid(2, length);
  plain.fill('\0');
  return true;
}

bool TZip::RunThread(TWorkerThread *Thread, std::function<void()> CancelThread,
                     std::function<void(bool)> PauseThread, std::function<bool()> PauseHeld) {
  ZipThread = Thread;
  FCancelRunning = std::move(CancelThread);
  FPauseRunning = std::move(PauseThread);
  FPauseHeld = std::move(PauseHeld);
  bool timedOut = false;
  while (!Thread->WaitFor(10)) {
    Idle();
    if (!timedOut && OnTimeout && OnTimeout()) {
      // The step ends as a failure; the thread is stopped, never left behind.
      timedOut = true;
      if (FCancelRunning) FCancelRunning();
      if (FPauseRunning) FPauseRunning(false);
    }
  }
  // Progress the thread posted before it ended (work done on this thread
  // posted none).
  if (QCoreApplication::instance() && !Thread->RanInline())
    QCoreApplication::sendPostedEvents(Thread, QEvent::MetaCall);
  ZipThread = nullptr;
  FCancelRunning = {};
  FPauseRunning = {};
  FPauseHeld = {};
  return timedOut;
}

void TZip::Suspend() {
  FSuspended = true;
  if (ZipThread && !ZipThread->Ended() && FPauseRunning) FPauseRunning(true);
}

void TZip::Resume() {
  FSuspended = false;
  if (ZipThread && !ZipThread->Ended() && FPauseRunning) FPauseRunning(false);
}

bool TZip::SuspendHeld() const {
  return ZipThread && !ZipThread->Ended() && FPauseHeld && FPauseHeld();
}

QString TZip::SegmentName(int Index) const {
  return Index >= FCurSeg ? MakeXlPath(ZName) : GetZipSegmentName(ZName, Index);
}

int TZip::OpenSpan(int Segment, qint64 Offset, std::unique_ptr<TZipSpanStream> &Span,
                   QString &ErrorMsg, bool Partial) {
  if (Segment < 0 || Segment > FCurSeg) Segment = FCurSeg;
  if (FSegmentSizes.size() < size_t(FCurSeg + 1)) FSegmentSizes.resize(size_t(FCurSeg + 1), -1);
  std::vector<TZipSpanStream::TSegmentFile> files;
  for (int i = Segment; i <= FCurSeg; ++i) {
    TZipSpanStream::TSegmentFile f;
    f.Path = SegmentName(i);
    if (i == FCurSeg && FStream) {
      f.Device = FStream.get();
      f.Size = FStream->size();
    } else {
      if (FSegmentSizes[size_t(i)] < 0) {
        struct stat st {};
        if (::stat(EncodeFileName(f.Path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
          const quint32 err = S_ISREG(st.st_mode) ? LastWinError() : WinError::FileNotFound;
          if (Partial && i > Segment) {
            Span = std::make_unique<TZipSpanStream>(std::move(files), Offset);
            Span->SetMissingFile(f.Path);
            return 0;
          }
          ErrorMsg = SafeFormat(_("Segment \"%s\": %s"), {f.Path, SysErrorText(err)});
          return errNextSegment;
        }
        FSegmentSizes[size_t(i)] = st.st_size;
      }
      f.Size = FSegmentSizes[size_t(i)];
    }
    files.push_back(f);
  }
  Span = std::make_unique<TZipSpanStream>(std::move(files), Offset);
  return 0;
}

qint64 TZip::SegmentStart(int Segment) {
  // Longer than any segment, short enough that no sum overflows.
  constexpr qint64 missing = qint64(1) << 50;
  qint64 start = 0;
  for (int i = 0; i < Segment && i < FCurSeg; ++i) {
    if (FSegmentSizes.size() < size_t(FCurSeg + 1)) FSegmentSizes.resize(size_t(FCurSeg + 1), -1);
    if (FSegmentSizes[size_t(i)] < 0) {
      struct stat st {};
      if (::stat(EncodeFileName(SegmentName(i)).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        start += missing;
        continue;
      }
      FSegmentSizes[size_t(i)] = st.st_size;
    }
    start += FSegmentSizes[size_t(i)];
  }
  return start;
}

int TZip::CopyStreamData(QIODevice *ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit,
                         TFileAction Action, QString &SysErrMsg) {
  SetTempDir(fZipTmpDir);  // the staging folder may have gone meanwhile
  TCopyStreamThread thread(ASource, ADest, ALength, ASpeedLimit, FBufferSize, FPriority);
  thread.OnProgress = ThreadProgress(acCopy, Action);
  thread.Start();
  const bool timedOut = RunThread(&thread, {}, [&thread](bool p) { thread.SetPaused(p); });
  SysErrMsg = thread.SysErrorMsg();
  if (timedOut) return errTimeout;
  return thread.ErrorCode() & feNumberMask;
}

void TZip::CopyToZip(TZip *AZip, qint64 SLength) {
  QString message;
  const int e =
      CopyStreamData(FStream.get(), AZip->FStream.get(), SLength, !FIsTemp, acCopy, message);
  if (e != 0)
    throw EZipError(SafeFormat(_("Error adding stream to \"%s\""), {AZip->ZName}), FileError(e),
                    message);
}
