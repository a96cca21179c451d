#pragma once

// The modes a backup task chooses among: the backup method (where and in
// what form the copies go), the file comparison, the synchronisation and
// the encryption. Their ordinals are what task files store; only the task
// file's reader and writer (and the editor's radio groups) deal in the
// numbers, the rest of the suite asks the predicates below. They sit in the
// foundation because its destination names and method texts follow them.

#include "AesKeyMode.h"
#include "BackupConsts.h"

#include <QtGlobal>

// The backup method ("DestMode").
enum class TDestMethod : qint32 {
  PerDrive = 0,           // separate folders for drives, full path below each
  FullPath = 1,           // the full original folder structure
  OneFolder = 2,          // one folder without the full path
  PerRootFolder = 3,      // separated by root folder
  OneZip = 4,             // all files into one zip archive
  ZipPerRootFolder = 5,   // one zip archive per root folder
  ZipPerDriveFolder = 6,  // a zip archive per drive and subfolder
  ZipPerFolder = 7,       // a zip archive per subfolder
};

// Whether a stored number names a method (a task file may hold any number).
constexpr bool KnownMode(TDestMethod M) {
  return M >= TDestMethod::PerDrive && M <= TDestMethod::ZipPerFolder;
}

// Copies as files of their own (plain, ".gz", ".enc", one-entry zips).
constexpr bool SeparateFiles(TDestMethod M) { return qint32(M) < qint32(TDestMethod::OneZip); }
// Copies as entries of zip archives.
constexpr bool IsZip(TDestMethod M) { return !SeparateFiles(M); }
// The run opens the archives the walk writes into: one for the whole run,
// or one per directory entry (root folder).
constexpr bool ArchivePerRun(TDestMethod M) {
  return M == TDestMethod::OneZip || M == TDestMethod::ZipPerRootFolder;
}
// The walk writes an archive of its own for every folder.
constexpr bool ArchivePerDirectory(TDestMethod M) {
  return qint32(M) >= qint32(TDestMethod::ZipPerDriveFolder);
}
// The destination has a folder per source drive (named by its volume).
constexpr bool FoldersPerDrive(TDestMethod M) {
  return M == TDestMethod::PerDrive || M == TDestMethod::ZipPerDriveFolder;
}
// The copies of each root folder lie below its last name (a folder or a
// zip archive named after it).
constexpr bool ByRootFolder(TDestMethod M) {
  return M == TDestMethod::PerRootFolder || M == TDestMethod::ZipPerRootFolder;
}
// The layout takes the sources of one drive only: its names say nothing of
// a drive or a root folder.
constexpr bool OneSourceDrive(TDestMethod M) {
  return KnownMode(M) && !FoldersPerDrive(M) && !ByRootFolder(M);
}
// The destination mirrors the source's parents up to the drive.
constexpr bool KeepsSourcePath(TDestMethod M) {
  return M == TDestMethod::PerDrive || M == TDestMethod::FullPath ||
         M == TDestMethod::ZipPerDriveFolder || M == TDestMethod::ZipPerFolder;
}
// A layout that synchronisation can mirror: separate files, and one folder
// only when a single entry writes into it.
constexpr bool SyncLayout(TDestMethod M, qsizetype EntryCount) {
  return SeparateFiles(M) && (M != TDestMethod::OneFolder || EntryCount <= 1);
}
// Whether the destination may be cleared before a backup: not for the zip
// methods, and not for one folder that several entries share (clearing for
// one entry would delete what the entries before it wrote).
constexpr bool ClearDestPossible(TDestMethod M, qsizetype EntryCount) {
  return SyncLayout(M, EntryCount);
}

// The file comparison ("CompareMode").
enum class TCompareMode : qint32 {
  Newer = 0,          // the source is newer
  DifferingTime = 1,  // the time stamps differ
  TimeOrSize = 2,     // the time stamps or the sizes differ
  SizeOnly = 3,       // only the sizes differ
};

constexpr bool KnownMode(TCompareMode M) {
  return M >= TCompareMode::Newer && M <= TCompareMode::SizeOnly;
}
// Whether the comparison looks at the sizes (packed copies on a server
// have other sizes than their sources).
constexpr bool ComparesSize(TCompareMode M) {
  return M == TCompareMode::TimeOrSize || M == TCompareMode::SizeOnly;
}

// The synchronisation ("SyncMode").
enum class TSyncMode : qint32 {
  Off = 0,
  AllFiles = 1,        // every destination file without its source goes
  SelectedRetain = 2,  // only the selected folders; the others are retained
  SelectedDelete = 3,  // only the selected folders; the others are deleted
};

constexpr bool KnownMode(TSyncMode M) {
  return M >= TSyncMode::Off && M <= TSyncMode::SelectedDelete;
}
// Whether M synchronises at all (a value no task file should hold reads as off).
constexpr bool Synchronises(TSyncMode M) {
  return M == TSyncMode::AllFiles || M == TSyncMode::SelectedRetain ||
         M == TSyncMode::SelectedDelete;
}
// Whether the synchronisation looks at the selection (modes 2 and 3).
constexpr bool SyncBySelection(TSyncMode M) {
  return M == TSyncMode::SelectedRetain || M == TSyncMode::SelectedDelete;
}

// The encryption ("Encrypt").
enum class TEncryptMode : qint32 {
  Off = 0,
  Automatic = 1,  // the key length follows the password
  Aes128 = 2,
  Aes256 = 3,
};

constexpr bool KnownMode(TEncryptMode M) {
  return M >= TEncryptMode::Off && M <= TEncryptMode::Aes256;
}
// The strength code of the AES extra field for M: the automatic key length
// takes AES-256 for passwords of 16 characters and more.
constexpr qint32 AesStrength(TEncryptMode M, qsizetype PasswordLength) {
  switch (M) {
    case TEncryptMode::Aes128: return akAes128;
    case TEncryptMode::Aes256: return akAes256;
    default: return KeyModeOfPassword(PasswordLength);
  }
}

// The allowance of one hour in the time comparison ("IgnoreDst"): FAT
// volumes keep local times, which move by an hour with summer time.
enum class THourAllowance : qint32 {
  Counts = 0,     // a difference of one hour is a difference
  Ignored = 1,    // one hour within the tolerance counts as equal
  Automatic = 2,  // ignored between a FAT volume and one of another file system
};

constexpr bool KnownMode(THourAllowance M) {
  return M >= THourAllowance::Counts && M <= THourAllowance::Automatic;
}
// Whether a backup from a Source to a Target file system counts one hour
// within the tolerance as equal.
constexpr bool IgnoresHour(THourAllowance M, TFileSystem Source, TFileSystem Target) {
  if (M != THourAllowance::Automatic) return M == THourAllowance::Ignored;
  const auto fat = [](TFileSystem Fs) { return Fs == fsExtFat || Fs == fsFat; };
  return Source != Target && (fat(Source) || fat(Target));
}

// What a backup that deletes its sources deletes of their folders
// ("DeleteDirs", bits).
enum TSourceDirDeletion : qint32 {
  ddEmptySubDirs = 1,  // the subfolders it emptied
  ddEmptiedRoots = 2,  // the folders of the directory entries it emptied
};
