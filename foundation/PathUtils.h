#pragma once

// Text functions on native paths: trailing delimiter, joining, extensions,
// relative and absolute paths, the common leading part of two paths,
// shortening for display, the nearest existing folder, and the characters a
// file name may not hold. Only NearestExistingDir asks the file system; every
// other function works on the text alone, returns a new text and never fails.
//
// Conventions:
// - The delimiter is "/" only; a "\" is an ordinary character.
// - The "drive part" of a path (GetDrivePart) is what the path is rooted in,
//   by its text alone:
//     "/"              for an absolute path ("/home/u/x" -> "/"),
//     "//server/share" for a network path ("//server/share/x" -> "//server/share";
//                      "//server" alone is its own drive part),
//     ""               for a relative path.
//   It is not the mount point that holds the path: asking which file system
//   a path lies on is the business of the drives-and-volumes unit.
// - Paths compare case-sensitively, as the file system does; file masks and
//   the extension test of AddFileExtension ignore case.
// - Results of GetParentDir carry no trailing "/", except the root "/".

#include <QList>
#include <QString>
#include <QStringView>

QString GetDrivePart(const QString &Path);

// --- Delimiters, joining and names ------------------------------------------

// Dir with a "/" appended unless it ends with one; an empty Dir stays empty.
QString AddTrailingDelimiter(const QString &Dir);
// Path without its trailing "/"s; "/" itself stays "/".
QString WithoutTrailingDelimiters(QString Path);
// Dir + "/" + Name; Name alone when Dir is empty, Dir alone when Name is.
QString JoinPath(const QString &Dir, const QString &Name);
// "/data/sub/" -> "/data", "/data" -> "/", "/" -> "/", "name" -> "name".
QString GetParentDir(const QString &Path);
// The last component, one trailing "/" ignored: "/data/sub/" -> "sub".
QString GetLastDirName(const QString &Path);
bool SameDirName(const QString &A, const QString &B);
bool SameNonEmptyDir(const QString &A, const QString &B);  // false when A is empty
// Path lies in Dir or is Dir; false for an empty Dir.
bool IsPathInDir(const QString &Dir, const QString &Path);
// The path is its own drive part ("/", "//srv/share/"); an empty path is a root.
bool IsRootPath(const QString &Path);
bool IsAbsolutePath(const QString &Path);  // begins with "/"
// Path unchanged when absolute; else joined to the current folder with "."
// and ".." resolved. Empty stays empty.
QString ExpandToFullPath(const QString &Path);
// Path moved onto another drive: its drive part replaced by Drive (a drive
// part or a mount point): ("/data/x", "/media/usb") -> "/media/usb/data/x".
// Unchanged when either is empty or Path is relative.
QString ReplaceDriveLetter(const QString &Path, const QString &Drive);
// Path relative to its drive part: "/data/x" -> "data/x".
QString RemoveDrivePart(const QString &Path);

// --- Extensions (behind the last "." of the last component) -----------------

QString GetExtWithoutDot(const QString &Name);
QString RemoveFileExtension(const QString &Name);
// The extension replaced by Ext (a leading "." of Ext ignored); an empty Ext
// only removes it; an empty Name stays empty.
QString SetFileExtension(const QString &Name, const QString &Ext);
// Mode 0: Ext appended unless Name already has it (ignoring case);
// mode 1: SetFileExtension; any other mode: Ext always appended.
QString AddFileExtension(const QString &Name, const QString &Ext, int Mode = 0);
QString InsertAndChangeExtension(const QString &Name, const QString &Insert, const QString &NewExt);
// ("a.txt", "-1") -> "a-1.txt".
QString InsertBeforeExtension(const QString &Name, const QString &Insert);
// A bare name completed: "." + DefExt appended when Name holds no "." at all,
// then Dir put in front unless Name is absolute or Dir is empty.
QString CompleteFileName(const QString &Dir, const QString &Name, const QString &DefExt);
// "*", "?" and "[set]" ("[a-z]", "[!0-9]"), ignoring case; false for an empty
// or broken mask.
bool MatchesFileMask(const QString &Mask, const QString &Name);
// The whole Name against Mask with "*" (any run of characters) and "?" (one
// character) only; every other character, "[" included, stands for itself.
// Letters compare regardless of case (case folding).
bool MatchesWildcard(QStringView Mask, QStringView Name);

// --- Relative and absolute paths --------------------------------------------

// "" when Path is Base; the part behind Base when Path lies in it; else Path.
QString MakeRelativePath(const QString &Base, const QString &Path);
QString MakeAbsolutePath(const QString &Base, const QString &Path);
// A relative Path joined to Base with "." and ".." resolved ("//" collapsed);
// ".." never climbs above the drive part. An absolute Path is returned as is.
QString ExpandRelativePath(const QString &Base, const QString &Path);
// The longest leading folder part of both (whole components), in the spelling
// of A, ending with "/"; "" when the first components differ.
QString CommonPath(const QString &A, const QString &B);
// Dir, or its nearest existing parent, or Default (for an empty, relative or
// network path, or when nothing up to the drive part exists).
QString NearestExistingDir(const QString &Dir, const QString &Default);

// --- Display and validity ---------------------------------------------------

// Middle components replaced by "..." so that the path fits MaxLen characters.
QString ShortenPath(const QString &Path, int MaxLen);
// File names keep to the characters every file system of a backup
// destination accepts (FAT, NTFS, SMB shares as well as Linux ones): no codes
// 0 to 31 and none of " * / : < > ? \ |.
bool IsValidFileName(const QString &Name);
QString MakeValidFileName(const QString &Name, QChar Repl);
// False for "." and ".." and, with ExcludedFirst, for names that begin with
// one of its characters.
bool IsNotDotDir(const QString &Name, const QList<QChar> &ExcludedFirst = {});
