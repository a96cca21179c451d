// FileUtils: attribute data, sizes, attributes and link targets.

#include "FileUtils.h"

#include "ArchiveState.h"
#include "DirectoryHandle.h"
#include "FileStat.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Translates Linux stat results into Windows-style attribute records, sizes and attribute bits,
// and turns links and open descriptors into paths. The free functions work from a path on each
// call. TFolderLookup instead keeps one folder descriptor open, with archive records optionally
// loaded beside it, and looks up names relative to that descriptor until it is closed or reopened.
// Attribute changes read the current bits, alter them and write back the settable part. Output
// records are reset before the lookup, so a failed call leaves no stale data in them.
int GetFileAttrData(const QString &Path, Win32FileAttributeData &Data, bool FollowLink) {
  Data = Win32FileAttributeData{};
  FileStat st;
  // Linux never refuses to stat a file that another program holds open, so
  // the sharing-violation fallback of Windows has nothing to do here.
  if (uint32_t err = StatPath(Path, FollowLink, st)) return int(err);
  FillAttributeData(st, AttributesFromStat(Path, st, FollowLink), Data);
  return 0;
}

// Describes the entry itself, without following a link. A folder gives false, just as a missing
// path does.
bool GetFindData(const QString &Path, Win32FindData &FindData) {
  FindData = Win32FindData{};
  FileStat st;
  if (StatPath(Path, false, st) != 0) return false;
  const uint32_t attr = AttributesFromStat(Path, st, false);
  if (attr & faDirectory) return false;
  FillFindData(GetLastDirName(Path), st, attr, FindData);
  return true;
}

qint64 FindDataFileSize(const Win32FindData &FindData) {
  // Widening to 64 bits must come before the shift, or the high half would be lost. High 1 and low
  // 5 give 4294967296 + 5 = 4294967301.
  return qint64(uint64_t(FindData.nFileSizeHigh) << 32 | FindData.nFileSizeLow);
}

qint64 AttrDataFileSize(const Win32FileAttributeData &Data) {
  return qint64(uint64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow);
}

qint64 GetFileSize64(const QString &Path) {
  FileStat st;
  // Follows links. A result of 0 can mean an empty file, a failed stat or something that is not a
  // regular file.
  return StatPath(Path, true, st) == 0 && st.IsRegular() ? qint64(st.Size) : 0;
}

bool ReadFileInfo(const QString &Path, TFileInfo &Info, bool IncludeDirs) {
  Info = TFileInfo{};
  // These defaults are what the caller sees when nothing is found: the current time and invalid
  // attributes.
  Info.CreationTime = Info.DateTime = QDateTime::currentDateTime();
  Info.FileTime = DateTimeToFileTime(Info.DateTime);
  Info.Attr = INVALID_FILE_ATTRIBUTES;
  TSearchRec sr;
  bool found = false;
  if (FindFirst(Path, faAnyFile, sr) == 0 && (IncludeDirs || !(sr.Attr & faDirectory))) {
    SearchRecToFileInfo(Info, sr);
    found = true;
  }
  // Reached on every outcome, including a folder turned down because IncludeDirs is false.
  FindClose(sr);
  return found;
}

TFolderLookup::TFolderLookup(bool ArchiveBits) : FArchiveBits(ArchiveBits) {}

TFolderLookup::~TFolderLookup() { Close(); }

bool TFolderLookup::Open(const QString &Dir) {
  Close();
  // O_PATH gives a descriptor that serves as a base for relative lookups and needs no read
  // permission on the folder. O_DIRECTORY makes the open fail for anything else.
  FFd = ::open(EncodeFileName(Dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) return false;
  FPath = Dir;
  ReadRecords();
  return true;
}

// Takes over ownership of Fd, which Close() later releases. Fd must not be the descriptor already
// held here, because that one is closed first. A negative Fd leaves the lookup closed.
void TFolderLookup::Adopt(int Fd, const QString &Dir) {
  Close();
  FFd = Fd;
  if (FFd >= 0) {
    FPath = Dir;
    ReadRecords();
  }
}

// Needs FPath to be set already. FRecords stays null when archive bits are not wanted or there is
// no store.
void TFolderLookup::ReadRecords() {
  // One query for the folder: ReadFileInfo runs for every file in it.
  if (!FArchiveBits) return;
  if (const auto store = GetArchiveStateStore())
    FRecords = std::make_unique<QHash<QString, ArchiveRecord>>(store->FolderRecords(FPath));
}

// Creates the shared handle on the first call and returns the same one afterwards; null when no
// folder is open.
std::shared_ptr<const DirectoryHandle> TFolderLookup::Share() {
  if (FFd >= 0 && !FShared) {
    auto handle = std::make_shared<DirectoryHandle>();
    // The handle owns the descriptor from here on. FFd keeps the number for lookups, so Close()
    // must drop the handle and not close the number as well.
    handle->Adopt(FFd, FPath);
    FShared = std::move(handle);
  }
  return FShared;
}

void TFolderLookup::Close() {
  // A shared descriptor is closed by the last holder of the handle.
  if (FShared)
    FShared.reset();
  else if (FFd >= 0)
    ::close(FFd);
  // Resetting the number makes a repeated Close() harmless, such as the destructor's after an
  // explicit one.
  FFd = -1;
  FPath.clear();
  FRecords.reset();
}

namespace {

// EncodeFileName, quicker for a name in ASCII (it is its own encoding).
QByteArray EncodeName(const QString &Name) {
  // A single character from 0x80 up sends the whole name through EncodeFileName.
  for (const QChar c : Name)
    if (c.unicode() >= 0x80) return EncodeFileName(Name);
  return Name.toLatin1();
}

}  // namespace

// Fills name, write time, size, attributes and Res; CreationTime and DateTime keep their defaults.
// Folders, special files and missing names give false with invalid attributes.
bool TFolderLookup::ReadFileInfo(const QString &Name, TFileInfo &Info) const {
  Info = TFileInfo{};
  Info.Attr = INVALID_FILE_ATTRIBUTES;
  if (FFd < 0 || Name.isEmpty()) return false;
  const QByteArray name = EncodeName(Name);
  FileStat st;
  if (StatAt(FFd, name.constData(), false, st) != 0 || st.IsSpecial()) return false;
  // JoinPath(FPath, Name) in one allocation: this runs for every file.
  QString path;
  path.reserve(FPath.size() + 1 + Name.size());
  path += FPath;
  // Avoids a double slash at the root: "/" and "etc" give "/etc", while "/home" and "a" give
  // "/home/a".
  if (!FPath.endsWith(u'/')) path += u'/';
  path += Name;
  // With FArchiveBits off, FRecords is null and a fixed true is passed; with it on, the optional
  // is empty and the folder's records go along.
  const uint32_t attr = AttributesFromStatAt(
      path, st, FFd, name.constData(), FRecords.get(),
      FArchiveBits ? std::optional<bool>() : std::optional<bool>(true), FNotes);
  if (attr & faDirectory) return false;
  Win32FindData data;
  FillFindData(Name, st, attr, data);
  Info.Name = Name;
  Info.FileTime = data.ftLastWriteTime;
  Info.Size = FindDataFileSize(data);
  Info.Attr = attr;
  Info.Res = data.dwReserved0;
  return true;
}

bool ReadFileInfoFields(const QString &Path, qint64 &Size, FILETIME &FileTime, uint32_t &Attr,
                        uint32_t &Res, bool IncludeDirs) {
  TFileInfo info;
  const bool found = ReadFileInfo(Path, info, IncludeDirs);
  Size = info.Size;
  FileTime = info.FileTime;
  Attr = info.Attr;
  Res = info.Res;
  return found;
}

void SearchRecToFileInfo(TFileInfo &Info, const TSearchRec &SearchRec) {
  Info.Name = SearchRec.Name;
  Info.CreationTime = FileTimeToLocalDateTime(SearchRec.FindData.ftCreationTime);
  Info.DateTime = SearchRec.TimeStamp();
  Info.FileTime = SearchRec.FindData.ftLastWriteTime;
  Info.Size = SearchRec.Size;
  Info.Attr = uint32_t(SearchRec.Attr);
  Info.Res = SearchRec.FindData.dwReserved0;
}

// ---- Attributes ------------------------------------------------------------------

QString FileAttrToStr(uint32_t Attr) {
  // The first five places are fixed, and a link adds a sixth. Read-only plus hidden gives "r-h--",
  // and the same on a link "r-h--L".
  QString s = QStringLiteral("-----");
  if (Attr & faReadOnly) s[0] = u'r';
  if (Attr & faArchive) s[1] = u'a';
  if (Attr & faHidden) s[2] = u'h';
  if (Attr & faSysFile) s[3] = u's';
  if (Attr & faVolumeID) s[4] = u'v';
  if (Attr & faReparsePoint) s += u'L';
  return s;
}

int FileGetAttr(const QString &Path, bool FollowLink) {
  uint32_t attr = 0;
  // The error code is dropped: callers see only -1.
  if (ReadFileAttributes(Path, FollowLink, attr) != 0) return -1;
  return int(attr);
}

int FileSetAttr(const QString &Path, int Attr, bool FollowLink) {
  // Bits outside faSettable are masked off, so a value from FileGetAttr can be passed back whole.
  return int(WriteFileAttributes(Path, uint32_t(Attr) & faSettable, FollowLink));
}

int ChangeFileAttr(const QString &Path, uint32_t Bits, bool Clear, bool FollowLink) {
  const int attr = FileGetAttr(Path, FollowLink);
  if (attr == -1) return WinError::FileNotFound;
  // With attributes 0x21 and Bits 0x01, clearing gives 0x20; setting gives 0x21 again, and the
  // next line then skips the write.
  const uint32_t changed = Clear ? uint32_t(attr) & ~Bits : uint32_t(attr) | Bits;
  if (changed == uint32_t(attr)) return 0;
  return FileSetAttr(Path, int(changed), FollowLink);
}

// ---- Link targets ---------------------------------------------------------------------

QString DevicePathToDrivePath(const QString &DevicePath) { return DevicePath; }

QString GetHandleObjectName(int Handle) {
  QString path;
  GetHandlePath(Handle, path);
  return path;
}

bool GetHandlePath(int Handle, QString &Path) {
  Path.clear();
  if (Handle < 0) return false;
  // The kernel exposes each open descriptor as a link here, and reading that link gives the path
  // of the open file.
  const QByteArray link = "/proc/self/fd/" + QByteArray::number(Handle);
  QByteArray buf(4096, '\0');
  const ssize_t n = readlink(link.constData(), buf.data(), size_t(buf.size()));
  if (n <= 0) return false;
  // readlink adds no terminator, so the returned length decides where the path ends.
  buf.truncate(n);
  Path = DecodeFileName(buf);
  return true;
}

bool GetReparseTargetPath(const QString &Path, QString &Target) {
  Target.clear();
  FileStat st;
  if (StatPath(Path, false, st) != 0 || !st.IsLink()) return false;
  // Resolves the whole chain, not just the text of the first link: a to b to /data/c gives
  // /data/c. A dangling link yields null and so false. The buffer is allocated by realpath and
  // must be freed here.
  char *resolved = realpath(EncodeFileName(Path).constData(), nullptr);
  if (!resolved) return false;
  Target = DecodeFileName(resolved);
  free(resolved);
  return true;
}
