#pragma once

// The steps that every walk below a source directory shares (the scan, the
// preview and the backup): reading one directory, deciding whether a linked
// subdirectory is entered, and deciding from the tags whether the files of a
// directory count.
//
// Links: a symbolic link to a folder stands for a Windows junction. A walk
// enters one only with "Include files from junctions" (UseJunctions), and
// never when its target lies in or below the directory the walk last
// entered through a link (or the link's own folder), nor when the target is
// a directory the walk is already inside: a walk never runs in a loop,
// however the links point.

#include "BackupTask.h"
#include "ArchiveState.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "NativeNames.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// One entry of a directory as a walk reads it.
struct TDirItem {
  QString Name;
  // The name as the file system has it, where that is known to be
  // EncodeFileName(Name) (empty otherwise): spares encoding it again.
  QByteArray NameBytes;
  // False for a plain file listed without its status (Stat empty): see
  // ReadDirItems' DeferFiles.
  bool Stated = true;
  FileStat Stat;       // the entry itself (a link not followed)
  bool IsDir = false;  // a folder, or a symbolic link to one

  // The name as the file system has it.
  QByteArray FsName() const { return NameBytes.isEmpty() ? EncodeFileName(Name) : NameBytes; }
};

// Items in the order the walk goes through them: by name.
void SortByName(std::vector<TDirItem> &Items);

// The open directories of one walk, outermost first, by device and inode.
class TWalkPath {
 public:
  bool Contains(uint64_t Device, uint64_t Inode) const;
  void Push(uint64_t Device, uint64_t Inode) { FDirs.emplace_back(Device, Inode); }
  void Pop() { FDirs.pop_back(); }
  size_t Depth() const { return FDirs.size(); }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> FDirs;
};

// Reads the entries of Dir (links followed for Dir itself), without "." and
// "..", FIFOs, sockets and devices. With Path, Dir is refused with 1921 (a
// link loop) when it is a directory the walk is inside already, and pushed
// onto Path otherwise (the caller pops it when done with the directory).
// 0, or the Windows error of a directory that cannot be listed (2 or 3 when
// it is missing) or whose entries cannot be looked at (a folder that may be
// listed but not searched).
// With DeferFiles, an entry the folder lists as a plain file is not looked
// at (Stated false) once a look in the folder has succeeded (so the first
// entry always is): the caller takes its status when it comes to it, and
// passes over it when it is gone by then or no plain file any more.
// With KeepFd, the folder's descriptor (a listing read to its end) is left
// open there for the caller to look its entries up and close; -1 on errors.
uint32_t ReadDirItems(const QString &Dir, std::vector<TDirItem> &Items, TWalkPath *Path,
                      bool DeferFiles = false, int *KeepFd = nullptr);
// The same for a walk that checks the folder against its path itself
// (TWalkPath::Contains, Push) later: Dir's device and inode go to Device and
// Inode.
uint32_t ReadDirItemsOf(const QString &Dir, std::vector<TDirItem> &Items, bool DeferFiles,
                        int *KeepFd, uint64_t &Device, uint64_t &Inode);

// Parts of a file's TFileInfo beyond Name, Size and FileTime, as a bit set.
enum : quint32 {
  fnAttributes = 1,  // TFileInfo::Attr (with the archive bit)
  fnTimes = 2,       // TFileInfo::DateTime and CreationTime (local)
};

// The parts of a file's TFileInfo that a caller asks for (FilterNeeds bits
// of BackupFilters.h; Name and Size always). The archive bit comes from the
// archive-state store, through Records when the caller read those of Dir
// (ArchiveStateStore::FolderRecords). DirFd, when not -1, is Dir held open:
// the entry is looked at relative to it. Notes, when given, are the
// attribute notes of Dir's tree (see TAttributeNotes). Path, when given, is
// the entry's path (Dir joined with its name) as the caller has made it.
void FillFileInfo(const QString &Dir, const TDirItem &Item, quint32 Needs,
                  const QHash<QString, ArchiveRecord> *Records, TFileInfo &Info, int DirFd = -1,
                  TAttributeNotes *Notes = nullptr, const QString *Path = nullptr);

// For a subdirectory that is a symbolic link (SubDirPath with trailing "/"):
// true, with Target and LinkBase := Target, when the walk enters it; false
// when UseJunctions is off, when the target is missing, or when it lies in
// or below LinkBase.
bool EnterLinkedDir(bool UseJunctions, const QString &SubDirPath, QString &LinkBase,
                    QString &Target);

// Whether the files of Dir (trailing "/") count by the entry's tags. "Tagged
// only": InTagged becomes true once Dir or a directory above it is tagged,
// and the files count while it is. "All except tagged": they count unless
// Dir itself is tagged.
bool DirFilesCount(const TExtensionList &Entry, const QString &Dir, bool &InTagged);
