#include "ExtFileToolsStaging.h"

#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only the user can enter: ours, no link, no access for others.
bool IsPrivateDir(const QByteArray &Path) {
  struct stat st {};
  return ::lstat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Memory up to a cap, a staging file beyond it. Unbuffered and random
// access: QIODevice keeps the position, the file's own follows it.
class TSpillingBuffer : public QIODevice {
 public:
  TSpillingBuffer(qint64 Cap, QString TempDir, QString Prefix)
      : FCap(Cap), FTempDir(std::move(TempDir)), FPrefix(std::move(Prefix)) {}

  bool isSequential() const override { return false; }
  qint64 size() const override { return FFile ? FFile->size() : FData.size(); }
  bool seek(qint64 Pos) override {
    if (!QIODevice::seek(Pos)) return false;
    return !FFile || FFile->seek(Pos);
  }

 protected:
  qint64 readData(char *Data, qint64 MaxSize) override {
    if (FFile) return FFile->read(Data, MaxSize);
    const qint64 n = qBound<qint64>(0, FData.size() - pos(), MaxSize);
    if (n > 0) memcpy(Data, FData.constData() + pos(), size_t(n));
    return n;
  }

  qint64 writeData(const char *Data, qint64 Size) override {
    if (!FFile && pos() + Size > FCap && !Spill()) return -1;
    if (FFile) return WriteFile(Data, Size, pos());
    const qint64 end = pos() + Size;
    if (end > FData.size()) FData.resize(end);
    memcpy(FData.data() + pos(), Data, size_t(Size));
    return Size;
  }

 private:
  bool Spill() {
    uint32_t error = 0;
    std::unique_ptr<QIODevice> file = CreateStagingFile(FTempDir, FPrefix, error);
    if (!file) {
      setErrorString(StagingError(WindowsErrorText(error)));
      return false;
    }
    FFile = std::move(file);
    if (WriteFile(FData.constData(), FData.size(), 0) != FData.size() || !FFile->seek(pos())) {
      FFile.reset();
      return false;
    }
    FData = QByteArray();
    return true;
  }

  // Writes Size bytes at At into the staging file through its descriptor,
  // so that the system's reason for a failure (a full disk) is known; the
  // number written, -1 when none.
  qint64 WriteFile(const char *Data, qint64 Size, qint64 At) {
    const int fd = static_cast<QFile *>(FFile.get())->handle();
    qint64 done = 0;
    while (done < Size) {
      const ssize_t n = ::pwrite(fd, Data + done, size_t(Size - done), off_t(At + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        setErrorString(
            StagingError(SystemErrorMessage(n < 0 ? LastWinError() : WinError::DiskFull)));
        break;
      }
      done += n;
    }
    FFile->seek(At + done);
    return done > 0 || Size == 0 ? done : -1;
  }

  // A failure of the staging file names where it lies.
  QString StagingError(const QString &Message) const {
    return SafeFormat(_("Staging file in \"%s\": %s"), {FTempDir, Message});
  }

  const qint64 FCap;
  const QString FTempDir, FPrefix;
  QByteArray FData;
  std::unique_ptr<QIODevice> FFile;
};

}  // namespace

QString PrivateStagingDir(const QString &TempDir, uint32_t &Error) {
  Error = 0;
  QString base = TempDir.isEmpty() ? GetTempDir() : TempDir;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  // A folder that is private already (the program's own temporary folder)
  // serves as it is.
  if (IsPrivateDir(EncodeFileName(base))) return base + QLatin1Char('/');
  const QString dir = base + QStringLiteral("/Cv-") + QString::number(uint(::geteuid()));
  const QByteArray d = EncodeFileName(dir);
  if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST) {
    Error = LastWinError();
    return {};
  }
  // An existing entry must be our own folder, not a link someone placed
  // there, and closed to everyone else.
  struct stat st {};
  if (::lstat(d.constData(), &st) != 0) {
    Error = LastWinError();
    return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    Error = WinError::AccessDenied;
    return {};
  }
  if ((st.st_mode & 077) != 0 && ::chmod(d.constData(), 0700) != 0) {
    Error = LastWinError();
    return {};
  }
  return dir + QLatin1Char('/');
}

std::unique_ptr<QIODevice> CreateStagingFile(const QString &TempDir, const QString &Prefix,
                                             uint32_t &Error) {
  const QString dir = PrivateStagingDir(TempDir, Error);
  if (dir.isEmpty()) return nullptr;
  QByteArray name = EncodeFileName(dir + Prefix) + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = LastWinError();
    return nullptr;
  }
  ::unlink(name.constData());
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Error = WinError::InvalidHandle;
    return nullptr;
  }
  return file;
}

std::unique_ptr<QIODevice> CreateStaging(bool InFile, const QString &TempDir, const QString &Prefix,
                                         uint32_t &Error, qint64 MemoryCap) {
  Error = 0;
  if (InFile) return CreateStagingFile(TempDir, Prefix, Error);
  auto buffer = std::make_unique<TSpillingBuffer>(MemoryCap, TempDir, Prefix);
  buffer->open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  return buffer;
}
