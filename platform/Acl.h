#pragma once

#include "FileStat.h"

#include <QString>
#include <cstdint>

// The permissions of a file or folder: mode bits, owner, group and the POSIX
// ACLs (the access ACL, and for folders the default ACL that new entries
// inherit). They stand in for the Windows security descriptor.

// Copies the permissions of Source (links followed) to Dest. Changing the
// owner needs root: without that right a differing owner (or a group the
// caller does not belong to) is skipped with a logged warning, not reported.
// A destination file system without ACLs takes the mode bits; when Source
// carries an extended ACL the result is then WinError::NotSupported (50), a
// warning for the caller. Otherwise 0 or the Windows error of the first
// step that failed.
uint32_t CopyPermissions(const QString &source, const QString &dest);
// The same for a caller that has just looked at Source (links followed):
// SourceStat is what it found.
uint32_t CopyPermissions(const QString &source, const FileStat &sourceStat, const QString &dest);
// The same for a file (not a folder) held open as DestFd, whose status the
// caller has (DestStat; its mode follows the change). DestName names it in
// warnings. Nothing is looked up by the destination's path; SourceFd, when
// not -1, is Source held open, and its ACL is read through that.
// What a caller already knows of the access ACLs of a permission copy: a
// look at it would only confirm that there is none.
enum TAclKnown : uint32_t {
  aclUnknown = 0,
  aclSourceHasNone = 1,  // Source's xattr listing held no access ACL
  aclDestHasNone = 2,    // Dest is new, in a folder without a default ACL
};
uint32_t CopyPermissionsToFile(const QString &source, int sourceFd, const FileStat &sourceStat,
                               int destFd, const QString &destName, FileStat &destStat,
                               uint32_t known = aclUnknown);

// True when the folder open as DirFd has no default ACL (on a file system
// without ACLs it has none): a file made in it inherits no access ACL.
bool HasNoDefaultAcl(int dirFd);

// True when Path carries an ACL beyond what its mode bits express (an
// extended access ACL or, for a folder, a default ACL).
bool HasExtendedAcl(const QString &path);

// True when Path (links followed) carries neither an access nor a default
// ACL xattr (on a file system without ACLs it carries none); false when it
// carries one or cannot be asked.
bool HasNoAclXattrs(const QString &path);
// The same for a file or folder held open as Fd.
bool HasNoAclXattrsFd(int fd);
