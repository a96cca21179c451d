#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// User extended attributes ("user." namespace). They stand in for the
// alternate data streams and the document summary properties of Windows
// files. Names under "user.cv." are the suite's own bookkeeping (such as the
// attribute word of backup copies) and never travel as streams.
//
// Every function returns 0 or the Windows error; a file system without user
// xattrs gives WinError::NotSupported (50).

inline constexpr char XattrUserPrefix[] = "user.";
inline constexpr char XattrSuitePrefix[] = "user.cv.";

// True for names that belong to the suite itself ("user.cv.*").
bool IsSuiteXattr(const QByteArray &name);

// The names of all user xattrs of Path (full names, "user." included).
uint32_t ListUserXattrs(const QString &path, bool followLink, QList<QByteArray> &names);
// The same through a descriptor of the file. AccessAcl, when given, tells
// whether the listing held the access ACL ("system.posix_acl_access") too:
// a file without it has no ACL beyond its mode, and need not be asked.
uint32_t ListUserXattrsFd(int fd, QList<QByteArray> &names, bool *accessAcl = nullptr);

uint32_t GetXattr(const QString &path, const QByteArray &name, bool followLink, QByteArray &value);
// The same through a descriptor of the file.
uint32_t GetXattrFd(int fd, const QByteArray &name, QByteArray &value);
// The same for the entry Entry of the open folder DirFd, looked up relative
// to it (no walk along the whole path). Path is the entry's full path, used
// only where the kernel cannot look up xattrs relative to a folder.
uint32_t GetXattrAt(int dirFd, const char *entry, const QString &path, const QByteArray &name,
                    bool followLink, QByteArray &value);
uint32_t SetXattr(const QString &path, const QByteArray &name, const QByteArray &value,
                  bool followLink);
// The same through a descriptor of the file.
uint32_t SetXattrFd(int fd, const QByteArray &name, const QByteArray &value);
// Removing a name that is not there is no error.
uint32_t RemoveXattr(const QString &path, const QByteArray &name, bool followLink);

// Makes the user xattrs of Dest that Select accepts equal to those of Source:
// values copied, names Source lacks removed. "user.cv.*" is never selected.
// Source without xattrs (or on a file system without them) has nothing to
// copy: 0. The first failure is returned after all names were tried.
// DestIsNew tells that Dest was just created by the caller (user xattrs are
// never inherited): it has none to remove, and is not asked.
uint32_t CopyUserXattrs(const QString &source, const QString &dest,
                        const std::function<bool(const QByteArray &)> &select = {},
                        bool destIsNew = false);
// The same for a file the caller has just created and holds open (Dest).
// SourceFd, when not -1, is Source held open: it is read through that.
// SourceNames, when given, are the user xattr names of Source as the caller
// has just listed them (ListUserXattrsFd): Source is not listed again.
uint32_t CopyUserXattrsToNewFile(const QString &source, int sourceFd, int destFd,
                                 const QList<QByteArray> *sourceNames = nullptr);
