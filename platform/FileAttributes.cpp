#include "FileAttributes.h"

#include "ArchiveState.h"
#include "ExtendedAttributes.h"
#include "FileAttributeNotes.h"
#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <optional>
#include <sys/stat.h>

namespace {

// Bits that only the attribute xattr can keep.
constexpr uint32_t XattrBits =
    faHidden | faSysFile | faArchive | faTemporary | faOffline | faNotContentIndexed;

bool NameIsHidden(const QString &path) {
  QStringView p(path);
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  const QStringView name = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
  return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
         name != QLatin1String("..");
}

// Where the attribute xattr is read from: nowhere, the path, or a descriptor.
constexpr int XattrNotRead = -2;
constexpr int XattrByPath = -1;

// Where the entry lies in a folder held open (DirFd -1: nowhere known).
struct TEntryAt {
  int DirFd = -1;
  const char *Name = nullptr;
};

const QByteArray &AttribXattrKey() {
  static const QByteArray key(AttribXattrName);
  return key;
}

// Absent: the entry has no attribute xattr (or its file system keeps none).
bool ReadAttribXattr(const QString &path, bool followLink, uint32_t &bits, int fd = XattrByPath,
                     const TEntryAt &at = {}, bool *absent = nullptr) {
  QByteArray value;
  const QByteArray &name = AttribXattrKey();
  const uint32_t err = fd >= 0 ? GetXattrFd(fd, name, value)
                       : at.DirFd >= 0
                           ? GetXattrAt(at.DirFd, at.Name, path, name, followLink, value)
                           : GetXattr(path, name, followLink, value);
  if (absent) *absent = err == WinError::NotFound || err == WinError::NotSupported;
  if (err != 0) return false;
  bool ok = false;
  bits = value.trimmed().toUInt(&ok, 0) & XattrBits;
  return ok;
}

// Whether the entry St of Path carries the attribute xattr (its bits in
// Stored); Notes, when given, spare the question for entries noted without
// one, and learn of those found without.
bool LookUpAttribXattr(const QString &path, const FileStat &st, bool followedLink, int xattrFd,
                       const TEntryAt &at, TAttributeNotes *notes, uint32_t &stored) {
  if (notes && notes->KnownWithout(st)) {
    notes->NoteWithout(st);
    return false;
  }
  bool absent = false;
  const bool found = ReadAttribXattr(path, followedLink, stored, xattrFd, at, &absent);
  if (notes && absent) notes->NoteWithout(st);
  return found;
}

QByteArray AttribXattrValue(uint32_t bits) {
  return "0x" + QByteArray::number(bits, 16).toUpper().rightJustified(8, '0');
}

// The name a folder's records know the entry Path by: its last part, which
// cleaning the path (ArchiveStateKey) leaves as it is unless it is empty,
// "." or "..". Every entry of every scanned folder comes here.
QString RecordName(const QString &path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QStringView name = QStringView(path).mid(slash + 1);
  if (slash >= 0 && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
    return name.toString();
  const QString key = ArchiveStateKey(path);
  return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ArchiveFromRecords(const QString &path, const FileStat &st,
                        const QHash<QString, ArchiveRecord> &records) {
  // A folder without records (or a scan that read none) needs no name.
  if (records.isEmpty()) return true;
  const auto it = records.constFind(RecordName(path));
  return it == records.cend() || *it != ArchiveRecordOf(st);
}

// The attribute word; XattrFd XattrNotRead: the entry carries no attribute
// xattr. KnownArchive: the archive bit, where the caller knows it.
uint32_t AttributesOf(const QString &path, const FileStat &st, bool followedLink,
                      const QHash<QString, ArchiveRecord> *folderRecords, int xattrFd,
                      const TEntryAt &at = {}, std::optional<bool> knownArchive = {},
                      TAttributeNotes *notes = nullptr) {
  uint32_t attr = 0;
  if (st.IsLink()) {
    attr |= faReparsePoint;
    if (st.LinkToDir) attr |= faDirectory;
  } else {
    if (st.IsDir()) attr |= faDirectory;
    if (!(st.Mode & S_IWUSR)) attr |= faReadOnly;
    if (st.IsSpecial()) attr |= faDevice;
  }
  if (NameIsHidden(path)) attr |= faHidden;

  uint32_t stored = 0;
  const bool hasXattr = xattrFd != XattrNotRead && !st.IsLink() &&
                        LookUpAttribXattr(path, st, followedLink, xattrFd, at, notes, stored);
  attr |= stored & ~faArchive;

  // With a store the attribute xattr is not asked: on a source it may be
  // left from runs that kept the archive bit there, and it does not change
  // when the file does.
  bool archive = true;
  if (knownArchive) {
    archive = *knownArchive;
  } else if (folderRecords) {
    archive = ArchiveFromRecords(path, st, *folderRecords);
  } else if (const auto store = GetArchiveStateStore()) {
    archive = store->IsArchiveSet(path, ArchiveRecordOf(st));
  } else if (hasXattr) {
    archive = stored & faArchive;
  }
  if (archive) attr |= faArchive;
  return attr ? attr : uint32_t(faNormal);
}

// Writes Attr to the entry whose status is St; HasXattr/Stored: what its
// attribute xattr holds. Fd, when not -1, is the entry held open: modes and
// the xattr are written through it. Created: the caller has just made the
// file (see NewFileAttributes): no record of the store can be of it.
uint32_t WriteAttributes(const QString &path, const FileStat &st, uint32_t attr, bool followLink,
                         bool hasXattr, uint32_t stored, int fd = -1, bool created = false) {
  const QByteArray p = EncodeFileName(path);
  const auto store = GetArchiveStateStore();
  bool written = false;
  if (!st.IsLink()) {
    const bool readOnly = !(st.Mode & S_IWUSR);
    mode_t mode = st.Mode & 07777;
    if ((attr & faReadOnly) && !readOnly && !st.IsDir()) mode &= ~mode_t(0222);
    if (!(attr & faReadOnly) && readOnly) mode |= S_IWUSR;
    if (mode != (st.Mode & 07777)) {
      if ((fd >= 0 ? fchmod(fd, mode) : chmod(p.constData(), mode)) != 0) return LastWinError();
      written = true;
    }

    uint32_t want = attr & XattrBits;
    if (NameIsHidden(path)) want &= ~faHidden;
    // A file needs the xattr for bits Linux cannot show, or, without a store,
    // to remember a cleared archive bit. With a store the archive bit alone
    // never makes a write: resetting it on a source must leave the file as
    // it is, whatever an older xattr there says.
    const uint32_t compared = store ? ~uint32_t(faArchive) : ~uint32_t(0);
    const bool needed = (want & ~faArchive) || (!store && !(want & faArchive));
    if ((hasXattr && (stored & compared) != (want & compared)) || (!hasXattr && needed)) {
      const uint32_t err =
          fd >= 0 ? SetXattrFd(fd, AttribXattrName, AttribXattrValue(want))
                  : SetXattr(path, AttribXattrName, AttribXattrValue(want), followLink);
      if (err && err != WinError::NotSupported && err != WinError::AccessDenied) return err;
      written = written || err == 0;
    }
  }

  // A file just made reads as set already: nothing to forget.
  if (store && !(created && (attr & faArchive))) {
    // A record is of the file as it is now: what was written here, or by
    // the caller since its look (times set, a rename), moved its change
    // time.
    FileStat now = st;
    if (written || !(attr & faArchive)) {
      if (const uint32_t err = fd >= 0 ? StatFd(fd, now) : StatPath(path, followLink, now))
        return err;
    }
    const ArchiveRecord record = ArchiveRecordOf(now);
    const bool isSet = created || store->IsArchiveSet(path, record);
    bool kept = true;
    if ((attr & faArchive) && !isSet) kept = store->Forget(path);
    if (!(attr & faArchive) && isSet) kept = store->Reset(path, record);
    if (!kept) return store->Locked() ? WinError::LockViolation : WinError::IoDevice;
  }
  return 0;
}

}  // namespace

uint32_t AttributesFromStat(const QString &path, const FileStat &st, bool followedLink,
                            const QHash<QString, ArchiveRecord> *folderRecords,
                            TAttributeNotes *notes) {
  return AttributesOf(path, st, followedLink, folderRecords, XattrByPath, {}, {}, notes);
}

uint32_t AttributesFromStatAt(const QString &path, const FileStat &st, int dirFd, const char *name,
                              const QHash<QString, ArchiveRecord> *folderRecords,
                              std::optional<bool> archive, TAttributeNotes *notes) {
  return AttributesOf(path, st, false, folderRecords, XattrByPath, TEntryAt{dirFd, name}, archive,
                      notes);
}

uint32_t AttributesFromStatOnly(const QString &path, const FileStat &st,
                                const QHash<QString, ArchiveRecord> *folderRecords) {
  return AttributesOf(path, st, false, folderRecords, XattrNotRead);
}

uint32_t AttributesFromStatFd(const QString &path, const FileStat &st, int fd,
                              std::optional<bool> archive) {
  return AttributesOf(path, st, false, nullptr, fd >= 0 ? fd : XattrNotRead, {}, archive);
}

uint32_t NewFileAttributes(const QString &path, const FileStat &st) {
  return AttributesOf(path, st, true, nullptr, XattrNotRead, {}, true);
}

uint32_t WriteNewFileAttributes(const QString &path, const FileStat &st, uint32_t attr) {
  return WriteAttributes(path, st, attr & faSettable, true, false, 0, -1, true);
}

uint32_t ReadFileAttributes(const QString &path, bool followLink, uint32_t &attr) {
  attr = INVALID_FILE_ATTRIBUTES;
  FileStat st;
  if (uint32_t err = StatPath(path, followLink, st)) return err;
  attr = AttributesFromStat(path, st, followLink);
  return 0;
}

uint32_t WriteFileAttributes(const QString &path, uint32_t attr, bool followLink) {
  FileStat st;
  if (uint32_t err = StatPath(path, followLink, st)) return err;
  uint32_t stored = 0;
  const bool hasXattr = !st.IsLink() && ReadAttribXattr(path, followLink, stored);
  return WriteAttributes(path, st, attr & faSettable, followLink, hasXattr, stored);
}

uint32_t WriteCreatedFileAttributesFd(const QString &path, int fd, const FileStat &st,
                                      uint32_t attr) {
  return WriteAttributes(path, st, attr & faSettable, false, false, 0, fd, true);
}

uint32_t WriteFileAttributesFd(const QString &path, int fd, uint32_t attr) {
  FileStat st;
  if (uint32_t err = StatFd(fd, st)) return err;
  uint32_t stored = 0;
  const bool hasXattr = ReadAttribXattr(path, false, stored, fd);
  return WriteAttributes(path, st, attr & faSettable, false, hasXattr, stored, fd);
}

void FillFindData(const QString &name, const FileStat &st, uint32_t attr, Win32FindData &fd) {
  fd.dwFileAttributes = attr;
  fd.ftCreationTime = st.CreationTime;
  fd.ftLastAccessTime = st.LastAccessTime;
  fd.ftLastWriteTime = st.LastWriteTime;
  const uint64_t size = st.IsRegular() ? st.Size : 0;
  fd.nFileSizeHigh = uint32_t(size >> 32);
  fd.nFileSizeLow = uint32_t(size);
  fd.dwReserved0 = st.IsLink() ? IO_REPARSE_TAG_SYMLINK : 0;
  fd.dwReserved1 = 0;
  fd.cFileName = name;
}

void FillAttributeData(const FileStat &st, uint32_t attr, Win32FileAttributeData &data) {
  data.dwFileAttributes = attr;
  data.ftCreationTime = st.CreationTime;
  data.ftLastAccessTime = st.LastAccessTime;
  data.ftLastWriteTime = st.LastWriteTime;
  const uint64_t size = st.IsRegular() ? st.Size : 0;
  data.nFileSizeHigh = uint32_t(size >> 32);
  data.nFileSizeLow = uint32_t(size);
}
