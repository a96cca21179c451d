#include "WinShell.h"

#include "DesktopEntry.h"
#include "ExecutableFile.h"
#include "HResult.h"
#include "KnownFolders.h"
#include "NativeNames.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QUuid FOLDERID_Desktop(QStringLiteral("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"));
const QUuid FOLDERID_Documents(QStringLiteral("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"));
const QUuid FOLDERID_Pictures(QStringLiteral("{33E28130-4E1E-4676-835A-98395C3BC3BB}"));
const QUuid FOLDERID_Music(QStringLiteral("{4BD8D571-6D19-48D3-BE97-422220080E43}"));
const QUuid FOLDERID_Videos(QStringLiteral("{18989B1D-99B5-455B-841C-AB7C74E4DDFC}"));
const QUuid FOLDERID_Downloads(QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"));
const QUuid FOLDERID_Templates(QStringLiteral("{A63293E8-664E-48DB-A079-DF759E0509F7}"));
const QUuid FOLDERID_Public(QStringLiteral("{DFDF76A2-C82A-4D63-906A-5644AC457385}"));
const QUuid FOLDERID_Profile(QStringLiteral("{5E6C858F-0E22-4760-9AFE-EA3317B67173}"));
const QUuid FOLDERID_RoamingAppData(QStringLiteral("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}"));
const QUuid FOLDERID_LocalAppData(QStringLiteral("{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}"));
const QUuid FOLDERID_Startup(QStringLiteral("{B97D20BB-F46A-4C97-BA10-5E3608430854}"));
const QUuid FOLDERID_Favorites(QStringLiteral("{1777F761-68AD-4D8A-87BD-30B759FA33DD}"));
const QUuid FOLDERID_ProgramData(QStringLiteral("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}"));
const QUuid FOLDERID_ProgramFiles(QStringLiteral("{905E63B6-C1BF-494E-B29C-65B732D3D21A}"));
const QUuid FOLDERID_ProgramFilesX86(QStringLiteral("{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}"));
const QUuid FOLDERID_ProgramFilesCommon(QStringLiteral("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}"));
const QUuid FOLDERID_ProgramFilesCommonX86(
    QStringLiteral("{DE974D24-D9C6-4D3E-BF91-F4455120B917}"));

// ---- Special folders --------------------------------------------------------

QString GetSpecialFolder(int csidl) {
  switch (csidl & 0xFF) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return KnownFolderPath(TKnownFolder::Desktop);
    case CSIDL_PERSONAL: return KnownFolderPath(TKnownFolder::Documents);
    case CSIDL_FAVORITES: return KnownFolderPath(TKnownFolder::Favorites);
    case CSIDL_STARTUP: return KnownFolderPath(TKnownFolder::Startup);
    case CSIDL_MYMUSIC: return KnownFolderPath(TKnownFolder::Music);
    case CSIDL_MYVIDEO: return KnownFolderPath(TKnownFolder::Videos);
    case CSIDL_TEMPLATES: return KnownFolderPath(TKnownFolder::Templates);
    case CSIDL_APPDATA: return KnownFolderPath(TKnownFolder::RoamingAppData);
    case CSIDL_LOCAL_APPDATA: return KnownFolderPath(TKnownFolder::LocalAppData);
    case CSIDL_COMMON_APPDATA: return KnownFolderPath(TKnownFolder::ProgramData);
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86: return KnownFolderPath(TKnownFolder::ProgramFiles);
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_PROGRAM_FILES_COMMONX86: return KnownFolderPath(TKnownFolder::ProgramFilesCommon);
    case CSIDL_MYPICTURES: return KnownFolderPath(TKnownFolder::Pictures);
    case CSIDL_PROFILE: return KnownFolderPath(TKnownFolder::Profile);
    case CSIDL_COMMON_DOCUMENTS: return KnownFolderPath(TKnownFolder::Public);
    default: return {};
  }
}

QString GetKnownFolder(const QUuid &id) {
  const struct {
    const QUuid &id;
    TKnownFolder folder;
  } table[] = {
      {FOLDERID_Desktop, TKnownFolder::Desktop},
      {FOLDERID_Documents, TKnownFolder::Documents},
      {FOLDERID_Pictures, TKnownFolder::Pictures},
      {FOLDERID_Music, TKnownFolder::Music},
      {FOLDERID_Videos, TKnownFolder::Videos},
      {FOLDERID_Downloads, TKnownFolder::Downloads},
      {FOLDERID_Templates, TKnownFolder::Templates},
      {FOLDERID_Public, TKnownFolder::Public},
      {FOLDERID_Profile, TKnownFolder::Profile},
      {FOLDERID_RoamingAppData, TKnownFolder::RoamingAppData},
      {FOLDERID_LocalAppData, TKnownFolder::LocalAppData},
      {FOLDERID_Startup, TKnownFolder::Startup},
      {FOLDERID_Favorites, TKnownFolder::Favorites},
      {FOLDERID_ProgramData, TKnownFolder::ProgramData},
      {FOLDERID_ProgramFiles, TKnownFolder::ProgramFiles},
      {FOLDERID_ProgramFilesX86, TKnownFolder::ProgramFiles},
      {FOLDERID_ProgramFilesCommon, TKnownFolder::ProgramFilesCommon},
      {FOLDERID_ProgramFilesCommonX86, TKnownFolder::ProgramFilesCommon},
  };
  for (const auto &entry : table)
    if (entry.id == id) return KnownFolderPath(entry.folder);
  return {};
}

QString GetDocumentsFolder() { return GetKnownFolder(FOLDERID_Documents); }
QString GetAppDataFolder() { return GetKnownFolder(FOLDERID_RoamingAppData); }
QString GetPicturesFolder() { return GetKnownFolder(FOLDERID_Pictures); }
QString GetVideosFolder() { return GetKnownFolder(FOLDERID_Videos); }
QString GetMusicFolder() { return GetKnownFolder(FOLDERID_Music); }
QString GetDesktopFolder() { return GetKnownFolder(FOLDERID_Desktop); }
QString GetStartupFolder() { return GetKnownFolder(FOLDERID_Startup); }
QString GetFavoritesFolder() { return GetKnownFolder(FOLDERID_Favorites); }
QString GetProgramDataFolder() { return GetKnownFolder(FOLDERID_ProgramData); }

QString GetProgramFilesFolder(int kind) {
  const auto fromEnv = [](const char *name, const QUuid &fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? GetKnownFolder(fallback) : value;
  };
  switch (kind) {
    case 1: return GetKnownFolder(FOLDERID_ProgramFilesCommon);
    case 2: return fromEnv("ProgramFiles(x86)", FOLDERID_ProgramFilesX86);
    case 3: return fromEnv("CommonProgramFiles(x86)", FOLDERID_ProgramFilesCommonX86);
    case 4: return fromEnv("ProgramW6432", FOLDERID_ProgramFiles);
    case 5: return fromEnv("CommonProgramW6432", FOLDERID_ProgramFilesCommon);
    default: return GetKnownFolder(FOLDERID_ProgramFiles);
  }
}

// ---- Shortcuts ----------------------------------------------------------------

namespace {

const QString kRunAsAdminKey = QStringLiteral("X-Corvane-RunAsAdmin");
const QString kPkexec = QStringLiteral("pkexec");

QString JoinArguments(const QStringList &items) {
  QStringList quoted;
  for (const QString &item : items) quoted << QuoteIfContains(item, {u' ', u'\t', u'"'});
  return quoted.join(QLatin1Char(' '));
}

QString IconValue(const QString &iconFile, int iconIndex) {
  if (iconFile.isEmpty()) return {};
  const QFileInfo info(iconFile);
  static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("svg"),
                                       QStringLiteral("svgz"), QStringLiteral("xpm")};
  if (pictures.contains(info.suffix().toLower())) return info.absoluteFilePath();
  QString name = info.completeBaseName();
  if (iconIndex > 0) name += QLatin1Char('-') + QString::number(iconIndex);
  return name;
}

}  // namespace

QStringList SplitCommandItems(QString arguments) {
  QStringList items;
  while (!arguments.trimmed().isEmpty()) {
    const QString item = CutNextQuotedToken(arguments, u' ', u'"');
    if (!item.isEmpty()) items << item;
  }
  return items;
}

QString ShellLinkFileName(const QString &linkName) {
  if (linkName.endsWith(QLatin1String(".desktop"))) return linkName;
  if (linkName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
    return linkName.left(linkName.size() - 4) + QStringLiteral(".desktop");
  return linkName + QStringLiteral(".desktop");
}

int32_t CreateShellLinkEx(const QString &linkName, const QString &target, const QString &iconFile,
                          const QString &arguments, const QString &workDir,
                          const QString &description, int iconIndex, bool runAsAdmin) {
  if (target.isEmpty() || linkName.isEmpty()) return E_INVALIDARG;
  const QString fileName = ShellLinkFileName(linkName);
  DesktopEntry entry;
  entry.Name = QFileInfo(fileName).completeBaseName();
  entry.Comment = description;
  if (runAsAdmin) entry.Exec << kPkexec;
  entry.Exec << target << SplitCommandItems(arguments);
  entry.Path = workDir;
  entry.Icon = IconValue(iconFile, iconIndex);
  if (runAsAdmin) entry.Extra.insert(kRunAsAdminKey, QStringLiteral("true"));
  return HRESULT_FROM_WIN32(WriteDesktopEntry(fileName, entry, true));
}

int32_t CreateShellLink(const QString &linkName, const QString &target, const QString &arguments,
                        const QString &workDir, const QString &description, bool runAsAdmin) {
  return CreateShellLinkEx(linkName, target, target, arguments, workDir, description, 0,
                           runAsAdmin);
}

int32_t ReadShellLinkEx(const QString &linkName, QString &target, QString &arguments,
                        QString &workDir, QString &description, bool &runAsAdmin) {
  target.clear();
  arguments.clear();
  workDir.clear();
  description.clear();
  runAsAdmin = false;
  const QString fileName = ShellLinkFileName(linkName);
  if (!QFileInfo::exists(fileName)) return int32_t(WinError::FileNotFound);
  DesktopEntry entry;
  const uint32_t rc = ReadDesktopEntry(fileName, entry);
  if (rc != 0) return HRESULT_FROM_WIN32(rc);
  if (entry.Exec.isEmpty()) return HRESULT_FROM_WIN32(11);  // ERROR_BAD_FORMAT
  QStringList command = entry.Exec;
  runAsAdmin = entry.Extra.value(kRunAsAdminKey) == QLatin1String("true");
  if (runAsAdmin && command.size() > 1 && command.first() == kPkexec) command.removeFirst();
  target = command.takeFirst();
  arguments = JoinArguments(command);
  workDir = entry.Path;
  description = entry.Comment;
  return S_OK;
}

bool ReadShellLink(const QString &linkName, QString &target, QString &arguments, QString &workDir,
                   QString &description) {
  bool runAsAdmin = false;
  return ReadShellLinkEx(linkName, target, arguments, workDir, description, runAsAdmin) == S_OK;
}

void RefreshDesktop() {}

// ---- File operations ----------------------------------------------------------

namespace {

// Nobody to ask (no ui) means go ahead, as FOF_NOCONFIRMATION does.
bool Confirmed(UserInteraction *ui, uint32_t flags, const QString &title, const QString &question) {
  if (flags & FOF_NOCONFIRMATION) return true;
  return InteractionOf(ui).Confirm(title, question, true);
}

QString Clean(const QString &path) {
  QString p = QDir::cleanPath(path);
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

bool Lstat(const QString &path, struct stat &st) {
  return lstat(EncodeFileName(path).constData(), &st) == 0;
}

uint32_t MissingCode(const QString &path) {
  return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? WinError::FileNotFound
                                                           : WinError::PathNotFound;
}

// Modification and access times of St onto Path (the link itself for links).
void CopyTimes(const QString &path, const struct stat &st) {
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, EncodeFileName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

uint32_t CopyItem(const QString &source, const QString &target);

uint32_t CopyRegularFile(const QString &source, const QString &target, const struct stat &st) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return in.exists() ? WinError::AccessDenied : WinError::FileNotFound;
  QSaveFile out(target);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return WinError::AccessDenied;
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 got = in.read(buffer.data(), buffer.size());
    if (got < 0) {
      out.cancelWriting();
      return WinError::IoDevice;
    }
    if (got == 0) break;
    if (out.write(buffer.constData(), got) != got) {
      out.cancelWriting();
      return WinError::DiskFull;
    }
  }
  if (!out.commit())
    return out.error() == QFileDevice::ResourceError ? WinError::DiskFull : WinError::AccessDenied;
  chmod(EncodeFileName(target).constData(), st.st_mode & 07777);
  CopyTimes(target, st);
  return WinError::Success;
}

// The text of a symbolic link; false (errno set) when it cannot be read.
bool ReadLinkText(const QString &path, QByteArray &text) {
  text = QByteArray(4096, '\0');
  const ssize_t n = readlink(EncodeFileName(path).constData(), text.data(), text.size() - 1);
  if (n < 0) return false;
  text.truncate(n);
  return true;
}

uint32_t CopyLink(const QString &source, const QString &target) {
  QByteArray dest;
  if (!ReadLinkText(source, dest)) return LastWinError();
  const QByteArray t = EncodeFileName(target);
  struct stat st {};
  if (lstat(t.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(t.constData());
  if (symlink(dest.constData(), t.constData()) != 0) return LastWinError();
  return WinError::Success;
}

uint32_t CopyDirectory(const QString &source, const QString &target, const struct stat &st) {
  const QByteArray t = EncodeFileName(target);
  struct stat existing {};
  if (lstat(t.constData(), &existing) == 0) {
    if (!S_ISDIR(existing.st_mode)) return WinError::AlreadyExists;
  } else if (mkdir(t.constData(), 0700) != 0) {
    return LastWinError();
  }
  const QStringList names =
      QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &name : names) {
    const uint32_t rc =
        CopyItem(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
    if (rc != 0) return rc;
  }
  chmod(t.constData(), st.st_mode & 07777);
  CopyTimes(target, st);
  return WinError::Success;
}

uint32_t CopyItem(const QString &source, const QString &target) {
  struct stat st {};
  if (!Lstat(source, st)) return MissingCode(source);
  if (S_ISLNK(st.st_mode)) return CopyLink(source, target);
  if (S_ISDIR(st.st_mode)) return CopyDirectory(source, target, st);
  if (S_ISREG(st.st_mode)) return CopyRegularFile(source, target, st);
  return WinError::AccessDenied;  // devices, sockets, pipes: not copied
}

uint32_t RemoveItem(const QString &path) {
  struct stat st {};
  if (!Lstat(path, st)) return MissingCode(path);
  // A link is removed as a link; a folder tree never descends into links.
  if (S_ISDIR(st.st_mode))
    return QDir(path).removeRecursively() ? uint32_t(WinError::Success)
                                          : uint32_t(WinError::AccessDenied);
  return unlink(EncodeFileName(path).constData()) == 0 ? 0 : LastWinError();
}

// The copy Target holds what Source holds: the same kinds of item, the same
// names in every folder, link texts and file contents. 0, ERROR_CRC for a
// difference, or the error of a read.
uint32_t VerifyCopy(const QString &source, const QString &target) {
  struct stat s {
  }, t{};
  if (!Lstat(source, s)) return MissingCode(source);
  if (!Lstat(target, t)) return MissingCode(target);
  if ((s.st_mode & S_IFMT) != (t.st_mode & S_IFMT)) return WinError::Crc;
  if (S_ISLNK(s.st_mode)) {
    QByteArray x, y;
    if (!ReadLinkText(source, x) || !ReadLinkText(target, y)) return LastWinError();
    return x == y ? WinError::Success : WinError::Crc;
  }
  if (S_ISDIR(s.st_mode)) {
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList names = QDir(source).entryList(filter, QDir::Name);
    if (names != QDir(target).entryList(filter, QDir::Name)) return WinError::Crc;
    for (const QString &name : names) {
      const uint32_t rc =
          VerifyCopy(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
      if (rc != 0) return rc;
    }
    return WinError::Success;
  }
  if (s.st_size != t.st_size) return WinError::Crc;
  QFile a(source), b(target);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return WinError::AccessDenied;
  for (;;) {
    const QByteArray x = a.read(1 << 20), y = b.read(1 << 20);
    if (x != y) return WinError::Crc;
    if (x.isEmpty())
      return a.error() == QFileDevice::NoError ? WinError::Success : uint32_t(WinError::IoDevice);
  }
}

bool SameItem(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when Inner is Outer or lies below it (compared by device and inode
// of Inner's existing ancestors, so links and ".." cannot hide it).
bool IsSelfOrBelow(const QString &inner, const struct stat &outer) {
  QString p = QFileInfo(inner).absoluteFilePath();
  for (;;) {
    struct stat st {};
    if (stat(EncodeFileName(p).constData(), &st) == 0 && SameItem(st, outer)) return true;
    const QString parent = QFileInfo(p).absolutePath();
    if (parent == p) return false;
    p = parent;
  }
}

uint32_t Delete(const QString &path, uint32_t flags, UserInteraction *ui) {
  struct stat st {};
  if (!Lstat(path, st)) return MissingCode(path);
  const bool toTrash = flags & FOF_ALLOWUNDO;
  const QString question = toTrash ? _("Move \"%1\" to the trash?").arg(path)
                                   : _("Delete \"%1\" permanently?").arg(path);
  if (!Confirmed(ui, flags, _("Delete"), question)) return WinError::Cancelled;
  return toTrash ? MoveToTrash(path) : RemoveItem(path);
}

uint32_t CopyOrMove(bool move, const QString &source, const QString &target, uint32_t flags,
                    UserInteraction *ui) {
  struct stat src {
  }, dst{};
  if (!Lstat(source, src)) return MissingCode(source);
  if (S_ISDIR(src.st_mode) && IsSelfOrBelow(QFileInfo(target).absolutePath(), src))
    return WinError::InvalidParameter;  // a folder into itself
  const bool exists = Lstat(target, dst);
  if (exists && SameItem(src, dst)) return WinError::FileExists;  // the item itself
  if (!QFileInfo(QFileInfo(target).absolutePath()).isDir() &&
      !QDir().mkpath(QFileInfo(target).absolutePath()))
    return WinError::PathNotFound;
  if (exists) {
    if (S_ISDIR(dst.st_mode)) return WinError::AlreadyExists;  // folders are not merged
    if (!Confirmed(ui, flags, move ? _("Move") : _("Copy"), _("Replace \"%1\"?").arg(target)))
      return WinError::Cancelled;
  }
  if (move) {
    if (rename(EncodeFileName(source).constData(), EncodeFileName(target).constData()) == 0)
      return WinError::Success;
    if (errno != EXDEV) return LastWinError();
  }
  // Onto another file system: copied, and for a move checked against the
  // source and written to the disk before the source goes. A copy that
  // fails or differs is taken away again when it is new (a file that it was
  // to replace is still the old one: replacements are written aside first),
  // and the source stays.
  uint32_t rc = CopyItem(source, target);
  if (rc == 0 && move) rc = VerifyCopy(source, target);
  if (rc == 0 && move) {
    const int fd = open(EncodeFileName(QFileInfo(target).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (syncfs(fd) != 0) rc = LastWinError();
      close(fd);
    }
  }
  if (rc != 0) {
    if (!exists) RemoveItem(target);
    return rc;
  }
  return move ? RemoveItem(source) : rc;
}

}  // namespace

int32_t ShellItemOperation(TWindowHandle, const QString &source, const QString &destName,
                           uint32_t operation, uint32_t flags, UserInteraction *ui) {
  if (source.isEmpty()) return E_INVALIDARG;
  const QString src = Clean(source);
  if (operation == FO_DELETE) return HRESULT_FROM_WIN32(Delete(src, flags, ui));
  if (destName.isEmpty()) return E_INVALIDARG;
  QString target = destName;
  if (target.endsWith(QLatin1Char('/'))) target += QFileInfo(src).fileName();
  return HRESULT_FROM_WIN32(CopyOrMove(operation != FO_COPY, src, Clean(target), flags, ui));
}

int32_t ShellItemCopyFile(TWindowHandle wnd, const QString &source, const QString &dest,
                          bool silent, UserInteraction *ui) {
  return ShellItemOperation(wnd, source, dest, FO_COPY, silent ? 0x102694 : 0x2080, ui);
}

int32_t ShellItemDeleteFile(TWindowHandle wnd, const QString &fileName, bool toRecycleBin,
                            bool silent, UserInteraction *ui) {
  uint32_t flags = 0x2080;
  if (toRecycleBin) flags |= FOF_ALLOWUNDO;
  if (silent) flags |= 0x100614;
  return ShellItemOperation(wnd, fileName, {}, FO_DELETE, flags, ui);
}

int32_t ShellItemDeleteDir(TWindowHandle wnd, const QString &dirName, bool toRecycleBin,
                           bool silent, UserInteraction *ui) {
  uint32_t flags = 0x2000;
  if (toRecycleBin) flags |= FOF_ALLOWUNDO;
  if (silent) flags |= 0x100614;
  return ShellItemOperation(wnd, dirName, {}, FO_DELETE, flags, ui);
}

int32_t ShellFileOperation(TWindowHandle, const QString &source, const QString &dest,
                           const QString &, uint32_t func, uint32_t flags, UserInteraction *ui) {
  if (source.isEmpty()) return int32_t(WinError::InvalidParameter);
  const QString src = Clean(source);
  if (func == FO_DELETE) return int32_t(Delete(src, flags, ui));
  if (func != FO_COPY && func != FO_MOVE && func != FO_RENAME)
    return int32_t(WinError::InvalidParameter);
  if (dest.isEmpty()) return int32_t(WinError::InvalidParameter);
  QString target = Clean(dest);
  if (!(flags & FOF_MULTIDESTFILES) && QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
    target += QLatin1Char('/') + QFileInfo(src).fileName();
  return int32_t(CopyOrMove(func != FO_COPY, src, target, flags, ui));
}

int32_t ShellCopyFile(TWindowHandle wnd, const QString &source, const QString &dest,
                      const QString &title, bool silent, UserInteraction *ui) {
  return ShellFileOperation(wnd, source, dest, title, FO_COPY, silent ? 0x2695 : 0x2081, ui);
}

int32_t ShellDeleteFile(TWindowHandle wnd, const QString &fileName, const QString &title,
                        bool toRecycleBin, bool silent, UserInteraction *ui) {
  uint32_t flags = 0x2081;
  if (toRecycleBin) flags |= FOF_ALLOWUNDO;
  if (silent) flags |= 0x614;
  return ShellFileOperation(wnd, fileName, {}, title, FO_DELETE, flags, ui);
}

int32_t ShellDeleteDir(TWindowHandle wnd, const QString &dirName, const QString &title,
                       bool toRecycleBin, bool silent, UserInteraction *ui) {
  uint32_t flags = 0x2011;
  if (toRecycleBin) flags |= FOF_ALLOWUNDO;
  if (silent) flags |= 0x614;
  return ShellFileOperation(wnd, dirName, {}, title, FO_DELETE, flags, ui);
}

int32_t ShellMoveFiles(TWindowHandle wnd, const QString &source, const QString &dest, bool silent,
                       UserInteraction *ui) {
  return ShellItemOperation(wnd, source, dest, FO_MOVE, silent ? 0x102694 : 0x2080, ui);
}

int32_t ShellMoveFiles(TWindowHandle wnd, const QString &source, const QString &dest,
                       const QString &title, bool silent, UserInteraction *ui) {
  uint32_t flags = silent ? 0x2695 : 0x2081;
  if (!title.isEmpty()) flags |= FOF_SIMPLEPROGRESS;
  return ShellFileOperation(wnd, source, dest, title, FO_MOVE, flags, ui);
}

// ---- Program files and libraries -----------------------------------------------

int32_t GetExeType(const QString &fileName) {
  switch (ExecutableKindOf(fileName)) {
    case TExecutableKind::DesktopEntry: return 1;
    case TExecutableKind::DosProgram: return 2;
    case TExecutableKind::Windows16: return 3;
    case TExecutableKind::WindowsGui:
    case TExecutableKind::ElfGui: return 4;
    case TExecutableKind::WindowsConsole:
    case TExecutableKind::ElfConsole:
    case TExecutableKind::Script: return 5;
    case TExecutableKind::NotExecutable: return 0;
  }
  return 0;
}

bool IsConsoleProgram(const QString &fileName) { return GetExeType(fileName) == 5; }

bool GetLibraryFolders(const QString &libraryName, QStringList &list) {
  const struct {
    const char *name;
    TKnownFolder folder;
  } libraries[] = {
      {"Documents", TKnownFolder::Documents},
      {"Music", TKnownFolder::Music},
      {"Pictures", TKnownFolder::Pictures},
      {"Videos", TKnownFolder::Videos},
  };
  for (const auto &lib : libraries) {
    const QString folder = KnownFolderPath(lib.folder);
    if (folder.isEmpty()) continue;
    if (libraryName.compare(QLatin1String(lib.name), Qt::CaseInsensitive) == 0 ||
        libraryName.compare(QFileInfo(folder).fileName(), Qt::CaseInsensitive) == 0) {
      list << folder;
      return true;
    }
  }
  return false;
}
