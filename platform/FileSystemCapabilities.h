#pragma once

#include <QString>

// What a file system can keep of the files copied onto it, as far as the
// copy options of a backup task depend on it: user extended attributes
// (the stand-in for alternate data streams and document summaries) and
// POSIX ACLs (the part of the permissions beyond the mode bits). The facts
// are asked of the file system itself, without writing anything: a
// file system without user xattrs or ACLs says so when one is read.
//
// A creation time cannot be set on any Linux file system (the birth time
// is the time the copy was made), so CreationTime is always false here.

struct FileSystemCapabilities {
  bool Known = false;         // a folder of the path was there to be asked
  bool UserXattrs = false;    // keeps "user." extended attributes
  bool PosixAcls = false;     // keeps POSIX access and default ACLs
  bool CreationTime = false;  // a creation time can be set
};

// The capabilities of the file system that holds Path: its nearest
// existing folder is asked. Known is false when no part of the path exists
// or the folder cannot be asked (no access).
FileSystemCapabilities ProbeFileSystemCapabilities(const QString &path);
