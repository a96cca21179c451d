#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>

// Staging areas of the copy threads: data that must be complete before the
// next step may start (deflated data before it is encrypted, decrypted data
// before it is trusted and inflated) is kept in memory up to a threshold and
// in a private file above it.
//
// Staging files live in a folder only the user may enter: the temporary
// folder itself when it is private already (the program's own one), else
// its subfolder "Cv-<uid>" (mode 0700, checked to be ours and no link).
// Each file gets a unique name made from a prefix such as "encrypt.tmp"
// (mkstemp: O_EXCL, mode 0600) and is unlinked as soon as it is open, so it
// is gone on every way out, a crash included; the open descriptor keeps the
// data until the staging device is destroyed.

// The private staging folder inside TempDir (created when missing), with a
// trailing "/". Empty with the Windows error in Error when it cannot be made
// safe (owned by another user, a link, not a folder).
QString PrivateStagingDir(const QString &TempDir, uint32_t &Error);

// A staging file in the private folder of TempDir, opened for reading and
// writing, already unlinked. Null with the Windows error in Error.
std::unique_ptr<QIODevice> CreateStagingFile(const QString &TempDir, const QString &Prefix,
                                             uint32_t &Error);

// The most a memory stream holds before it moves its data into a staging
// file: the sizes that choose memory come from headers, and a damaged or
// hostile one must not make the data grow in memory without end. Above the
// largest threshold (50 MiB), with room for what deflate adds to data that
// does not compress.
inline constexpr qint64 StagingMemoryCap = 67108864;

// A memory stream when InFile is false (moving into a staging file once it
// would hold more than MemoryCap), else CreateStagingFile.
std::unique_ptr<QIODevice> CreateStaging(bool InFile, const QString &TempDir, const QString &Prefix,
                                         uint32_t &Error, qint64 MemoryCap = StagingMemoryCap);
