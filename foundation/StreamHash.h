#pragma once

#include <QIODevice>
#include <QString>
#include <atomic>
#include <functional>

// MD5, SHA-1 and SHA-256 digests of whole streams, as lower-case hex text.

// Hash kinds; any other value is taken as MD5.
enum THashKind { hkMd5 = 0, hkSha1 = 1, hkSha256 = 2 };

// The kind names "MD5", "SHA1", "SHA256", in the order of the kinds.
extern const char *const HashKindNames[3];

// Progress actions: start (value = stream size), end (stream size),
// position reached (stream position), bytes read by the last block.
enum : quint8 { hpStart = 0, hpEnd = 1, hpPosition = 2, hpBlockRead = 3 };
using THashProgressEvent = std::function<void(quint8 Action, qint64 Value)>;

// Setting it (from the progress handler or another thread) stops a running
// CalcStreamHash before its next block; each call clears it when it starts.
extern std::atomic<bool> HashCancelFlag;

// The digest of Stream from its current position to its end, read in
// blocks of BlockSize bytes; empty when cancelled or when reading fails.
QString CalcStreamHash(int Kind, QIODevice *Stream, const THashProgressEvent &OnProgress = {},
                       qint64 BlockSize = 1 << 20);

// The digest of a whole file; empty when it cannot be opened or read.
QString CalcFileHash(int Kind, const QString &FileName, const THashProgressEvent &OnProgress = {},
                     qint64 BlockSize = 1 << 20);
