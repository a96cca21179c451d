#pragma once

#include <QString>
#include <cstdint>

struct stat;

// Open modes of file streams: access in the low bits, sharing in bits 4-6;
// fmCreate creates or truncates a file for reading and writing, with the
// sharing in its low byte.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// Opens Path with a mode above and returns the descriptor, or -1 with the
// Windows error in WinError.
//
// Linux has no share modes; the sharing intent becomes open-file-description
// locks that every stream of the suite honours (other programs are not held
// back, as Linux locks are advisory). The rule is the Windows one: an open
// fails with 32 (sharing violation) when another open stream denies the
// access it asks for, or has an access that it denies; deny-none streams
// count as well. Exclusive (also the compatible mode 0) denies reading and
// writing. A whole-file lock of another program counts too: its write lock
// denies every open, its read lock every writer and every exclusive or
// deny-read open. A denied fmCreate leaves the existing file untouched.
// Rights are the permission bits of a new file (0 means 0666 less the
// umask). FIFOs and sockets are refused with 5: a read from them could wait
// for ever. Info, when given, receives the open file's status (a caller
// that needs its size or kind looks no further).
int OpenFileShared(const QString &path, uint16_t mode, uint32_t rights, uint32_t &winError,
                   struct stat *Info = nullptr);
// The same for the entry Name (no "/") of the folder open as DirFd: no walk
// of the folder's path.
int OpenFileSharedAt(int dirFd, const QString &name, uint16_t mode, uint32_t rights,
                     uint32_t &winError, struct stat *Info = nullptr);
// A reader that denies nothing, in the folder open as DirFd: refused, as
// OpenFileSharedAt with fmOpenRead | fmShareDenyNone is, where an open
// stream denies reading or another program's whole-file write lock holds
// the file; but it leaves no mark of its own (one lock call in place of
// two, and nothing to drop at its close). A stream opened after it that
// denies reading is not held back by it. For a copy's source, which is only
// read while it is open.
int OpenFileToReadAt(int dirFd, const QString &name, uint32_t &winError,
                     struct stat *Info = nullptr);
