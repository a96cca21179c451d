#pragma once

#include "FileStat.h"
#include "FileTimes.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

struct ArchiveRecord;
class TAttributeNotes;

// Windows file attribute bits, as the suite stores and compares them.
enum : uint32_t {
  faReadOnly = 0x1,
  faHidden = 0x2,
  faSysFile = 0x4,
  faVolumeID = 0x8,
  faDirectory = 0x10,
  faArchive = 0x20,
  faDevice = 0x40,
  faNormal = 0x80,
  faTemporary = 0x100,
  faSparseFile = 0x200,
  faReparsePoint = 0x400,
  faCompressed = 0x800,
  faOffline = 0x1000,
  faNotContentIndexed = 0x2000,
  faEncrypted = 0x4000,
  faAnyFile = 0xFF,     // scan mask: files and folders, hidden and system ones included
  faAllFiles = 0xA7,    // scan mask: every file, no folders
  faSettable = 0x31A7,  // the bits a caller can set
};
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Reparse tags of directory entries (Win32FindData::dwReserved0).
inline constexpr uint32_t IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
inline constexpr uint32_t IO_REPARSE_TAG_SYMLINK = 0xA000000C;

// The name of the xattr that keeps, on copies, the attribute bits Linux has
// no place for (system, archive as copied, temporary, offline, not indexed,
// hidden for names without a leading dot). Its value is the attribute word as
// text, "0x" and eight hexadecimal digits.
inline constexpr char AttribXattrName[] = "user.cv.attrib";

// How attribute words are made on Linux:
// - read-only: the owner has no write permission (never for a symbolic link);
// - hidden: the name begins with a dot, or the attribute xattr says so;
// - directory: a folder, or a symbolic link to one; reparse point: a link;
// - archive: the archive-state store (ArchiveState.h) when the program set
//   one up, else the attribute xattr, else set;
// - system, temporary, offline, not content indexed: the attribute xattr.
// A word without any of these bits is faNormal, as on Windows.

// The attribute word of Path; 0 or the Windows error (attr is then
// INVALID_FILE_ATTRIBUTES).
uint32_t ReadFileAttributes(const QString &path, bool followLink, uint32_t &attr);

// As ReadFileAttributes, for an entry whose stat the caller already has.
// FolderRecords, when given, are the archive records of the entry's folder
// (ArchiveStateStore::FolderRecords), which saves one query per entry.
// Notes, when given, are those of the entry's tree: an entry noted without
// an attribute xattr is not asked for one (see TAttributeNotes).
uint32_t AttributesFromStat(const QString &path, const FileStat &st, bool followedLink,
                            const QHash<QString, ArchiveRecord> *folderRecords = nullptr,
                            TAttributeNotes *notes = nullptr);
// The same for the entry Name (as the file system spells it) of the folder
// the caller holds open as DirFd, Path being that entry's path: its attribute
// xattr is looked up relative to the folder, not along the whole path.
// Archive, when given, is the archive bit the caller knows (or reads as set
// because it never looks at it): the store is not asked.
uint32_t AttributesFromStatAt(const QString &path, const FileStat &st, int dirFd, const char *name,
                              const QHash<QString, ArchiveRecord> *folderRecords = nullptr,
                              std::optional<bool> archive = {}, TAttributeNotes *notes = nullptr);
// The same without the attribute xattr: the bits the status and the
// archive records give (for scans that need no more).
uint32_t AttributesFromStatOnly(const QString &path, const FileStat &st,
                                const QHash<QString, ArchiveRecord> *folderRecords = nullptr);
// The same for a file (no link) that the caller holds open as Fd: its
// attribute xattr is read through the descriptor. Fd -1: the caller knows
// that the file has no attribute xattr. Archive, when given, is the archive
// bit the caller read for this status (from the records of its folder).
uint32_t AttributesFromStatFd(const QString &path, const FileStat &st, int fd,
                              std::optional<bool> archive = {});

// The same two for a file the caller has just created, whose status St it
// knows (links followed; mode, last-write time and size as the file has them
// now): a new file carries no attribute xattr, so neither looks at the file.
// Nor do they ask the archive-state store: a record matches only the file
// it was taken of (inode number, change time, time and size), never one
// just made. Its archive bit reads as set, and setting it writes nothing.
uint32_t NewFileAttributes(const QString &path, const FileStat &st);
uint32_t WriteNewFileAttributes(const QString &path, const FileStat &st, uint32_t attr);

// Writes the settable bits of Attr (faSettable) to Path:
// - read-only removes every write permission, clearing it gives the owner
//   write permission back; a folder is never made unwritable (Windows keeps
//   a read-only folder writable), clearing only restores the owner's right;
// - the archive bit goes to the archive-state store when there is one;
// - the other bits are kept in the attribute xattr where the file system
//   allows it (skipped silently where it does not: the bits are best effort);
//   a file that needs none gets none.
// 0 or the Windows error.
uint32_t WriteFileAttributes(const QString &path, uint32_t attr, bool followLink);

// The same for the file Fd (no link) that will have the name Path: modes
// and the attribute xattr are written through the descriptor, so nothing
// that the path leads to meanwhile is touched (Path gives the hidden bit of
// the name and the key of the archive-state store).
uint32_t WriteFileAttributesFd(const QString &path, int fd, uint32_t attr);
// The same for a file the caller has just created and holds open (Fd), whose
// status St it has kept up to date (its mode as it is now; with an
// archive-state store and the archive bit cleared, its time and size too).
// The caller never gave it the attribute xattr ("user.cv.*" never travels
// with the streams): it carries none, and is not asked; nor is the store
// (see NewFileAttributes).
uint32_t WriteCreatedFileAttributesFd(const QString &path, int fd, const FileStat &st,
                                      uint32_t attr);

// The directory entry of a folder scan, laid out as Windows reports it.
struct Win32FindData {
  uint32_t dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  uint32_t dwReserved0 = 0;  // the reparse tag of a reparse point
  uint32_t dwReserved1 = 0;
  QString cFileName;
};
// The name it was known by.
using TWin32FindData = Win32FindData;

// The attribute data of one file or folder (GetFileAttributesEx).
struct Win32FileAttributeData {
  uint32_t dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
};
// The name it was known by.
using TWin32FileAttributeData = Win32FileAttributeData;

// Fills a find record from an entry's stat and attribute word. A symbolic
// link read as itself reports size 0 and the symbolic-link reparse tag.
void FillFindData(const QString &name, const FileStat &st, uint32_t attr, Win32FindData &fd);
void FillAttributeData(const FileStat &st, uint32_t attr, Win32FileAttributeData &data);
