/*
 * Turns a list entry into a file that an external program can open, and starts that program. View
 * and Compare both go through Prepare, which hands out a plain copy where it lies and unpacks or
 * decrypts anything else into one temporary folder. The folder is made on first need and shared by
 * later calls until Cleanup or the destructor removes it. CryptPwd is shared in the same way: a
 * password once entered serves the next encrypted entries until it proves wrong or an unencrypted
 * zip member clears it.
 */
#include "FilePreview.h"

#include "AesLib.h"
#include "CvFileList.h"
#include "CvUtils.h"
#include "ExtFileToolsRestore.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "PathUtils.h"
#include "Translation.h"
#include "WinExecute.h"
#include "ZipUtilsRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int ViewBufferSize = 524288;

// The error number is only part of the code, so the other bits are masked off before comparing.
bool IsDecryptionError(int Code) { return (Code & feNumberMask) == errDecryption; }

}  // namespace

TFilePreview::TFilePreview() {
  Launch = [](const QString &Program, const QStringList &Args, const QString &WorkDir) {
    return QProcess::startDetached(Program, Args, WorkDir);
  };
}

TFilePreview::~TFilePreview() { Cleanup(); }

// An empty ViewProg is fine because View then falls back to xdg-open; comparing has no such
// fallback, so CanCompare insists on a program.
bool TFilePreview::CanView() const { return ViewProg.isEmpty() || QFileInfo(ViewProg).isFile(); }

bool TFilePreview::CanCompare() const {
  return !CompProg.isEmpty() && QFileInfo(CompProg).isFile();
}

QString TFilePreview::Folder() const { return FFolder ? FFolder->path() : QString(); }

// Returns an empty string when no folder can be made. FFolder is then reset, so the next call
// tries again.
QString TFilePreview::MakeFolder() {
  if (!FFolder) {
    QString base = GetProgramTempDir();
    if (base.isEmpty() || !QDir().mkpath(base)) base = QDir::tempPath();
    // QTemporaryDir makes the folder with mode 0700.
    FFolder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("view-XXXXXX")));
    if (!FFolder->isValid()) {
      FFolder.reset();
      return QString();
    }
  }
  return FFolder->path();
}

void TFilePreview::Cleanup() {
  if (FFolder) FFolder->remove();
  FFolder.reset();
}

// Keeps the copy inside the private folder: both kinds of slash count as separators, so
// "a\b/c.txt" gives "c.txt", while "a/.." and "a/" give an empty name, which Prepare refuses.
QString TFilePreview::SafeName(const QString &Source) {
  QString name = Source;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
  return name;
}

// Asks only when no password is held. An empty answer counts as a cancel, and CryptPwd is set only
// after a real one.
bool TFilePreview::NeedPassword(const QString &Source) {
  if (!CryptPwd.isEmpty()) return true;
  QByteArray pwd;
  if (!AskPassword ||
      !AskPassword(SafeFormat(_("To view encrypted file:\r\n%s\r\nrequires a password!"),
                              {ShortenPath(Source, 50)}),
                   pwd) ||
      pwd.isEmpty())
    return false;
  CryptPwd = pwd;
  return true;
}

bool TFilePreview::Prepare(const TFileTransferList &List, int Entry, QString &Path,
                           QString &Original) {
  const TFileTransferInfo *e = List.GetFileTransferInfo(Entry);
  if (!IsFileEntry(e->FType)) return false;
  Original = e->FDest;
  const auto invalidPassword = [this, e] {
    if (Error)
      Error(SafeFormat(_("The password entered for file:\r\n%s\r\nis invalid!"), {e->FSource}));
    CryptPwd.clear();
  };
  if (e->FromZip) {
    // Members follow the entry of their archive in the list, so the nearest ftZipName entry before
    // this one names the archive to open.
    int zipEntry = Entry - 1;
    while (zipEntry >= 0 && List.GetFileType(zipEntry) != ftZipName) --zipEntry;
    if (zipEntry < 0) return false;
    if (e->Encrypted) {
      if (!NeedPassword(e->FSource)) return false;
    } else {
      CryptPwd.clear();
    }
    const QString name = SafeName(e->FSource);
    const QString folder = MakeFolder();
    if (name.isEmpty() || folder.isEmpty()) return false;
    try {
      TZipRead zip(List.GetFileTransferInfo(zipEntry)->FSource, CryptPwd, KeyMode, ViewBufferSize);
      // The window repaints while the entry is unpacked.
      zip.OnIdle = [] { QCoreApplication::processEvents(); };
      zip.ReadDirectory();
      Path = zip.ExtractToFileIn(e->DirIndex, folder, name, false);
    } catch (const EZipError &x) {
      if (IsDecryptionError(x.ZipError)) {
        invalidPassword();
        return false;
      }
      if (Error) Error(x.Message() + QStringLiteral(":\r\n") + e->FSource);
      return false;
    }
    return true;
  }
  if (!e->Encrypted && !e->Compressed) {
    Path = e->FSource;
    return true;
  }
  TEncryption *enc = nullptr;
  if (e->Encrypted) {
    if (!NeedPassword(e->FSource)) return false;
    // The decryption object is kept for the next file and rebuilt only when the password differs
    // from the one it was made with.
    if (!Decryption || DecryptionPwd != CryptPwd) {
      Decryption = std::make_unique<TEncryption>(CryptPwd, GetKeyMode(QString::fromUtf8(CryptPwd)),
                                                 quint32(ViewBufferSize));
      DecryptionPwd = CryptPwd;
    }
    enc = Decryption.get();
  }
  const QString name = SafeName(RemoveFileExtension(e->FSource));
  const QString folder = MakeFolder();
  if (name.isEmpty() || folder.isEmpty()) return false;
  const QString dest = QDir(folder).filePath(name);
  // Copies are named by file name alone, so one from an earlier preview may be in the way.
  QFile::remove(dest);
  std::unique_ptr<TCopyThread> t;
  // ZipCompressed matters only for a compressed copy. enc stays null for an unencrypted one, so
  // the unpacking threads serve both cases.
  if (e->Compressed && e->ZipCompressed)
    t = std::make_unique<TUnZipThread>(e->FSource, dest, enc, ViewBufferSize);
  else if (e->Compressed)
    t = std::make_unique<TGUnZipThread>(e->FSource, dest, enc, ViewBufferSize);
  else
    t = std::make_unique<TDecryptThread>(e->FSource, dest, enc, ViewBufferSize);
  t->SetCopyAttr(false);
  t->Start();
  // Blocks until the thread has ended; only then is its error code final and the copy complete.
  t->WaitFor();
  const int result = t->ErrorCode();
  if (IsDecryptionError(result)) {
    invalidPassword();
    return false;
  }
  if (result != 0) {
    if (Error) Error(FileErrorText(result & 0xFFF) + QStringLiteral(":\r\n") + e->FSource);
    return false;
  }
  Path = dest;
  return true;
}

bool TFilePreview::View(const TFileTransferList &List, int Entry) {
  QString path, original;
  if (!Prepare(List, Entry, path, original)) return false;
  const QString dir = QFileInfo(path).absolutePath();
  if (!ViewProg.isEmpty()) return Launch(ViewProg, {path}, dir);
  return Launch(QStringLiteral("xdg-open"), {path}, dir);
}

bool TFilePreview::Compare(const TFileTransferList &List, int Entry) {
  QString path, original;
  if (!Prepare(List, Entry, path, original)) return false;
  // Tested after Prepare, since that call supplies the original's path; a password may therefore
  // be asked for before a missing original is reported.
  if (!QFileInfo::exists(original)) {
    if (Error) Error(SafeFormat(_("Original file not found: \"%s\""), {original}));
    return false;
  }
  QStringList args{original, path};
  args << SplitCommandLine(CompOpt);
  return Launch(CompProg, args, QFileInfo(path).absolutePath());
}
