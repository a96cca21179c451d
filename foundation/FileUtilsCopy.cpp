// FileUtils: copies of file contents, permissions and alternate streams.

#include "FileUtils.h"

#include "Acl.h"
#include "AtomicFile.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "SysError.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// Copies file contents in blocks through a temporary file that takes the place of the destination
// only on Commit, so a failed read or write returns before that step. Both copy functions first
// rule out copying a file onto itself, then share one block loop. One reports errors as return
// codes; the other throws and also carries over the write time and attributes. This block size
// applies when the caller gives none.
constexpr int DefaultBufSize = 262144;

// Source and Dest are one file: the same device and inode, or (when either
// is missing) the same clean path. Names differing in case are two files.
bool SameFile(const QString &source, const QString &dest) {
  if (SameFileEntry(source, dest)) return true;
  // The fallback compares text only: "/a/./b" and "/a/c/../b" both clean to "/a/b".
  return QDir::cleanPath(QFileInfo(source).absoluteFilePath()) ==
         QDir::cleanPath(QFileInfo(dest).absoluteFilePath());
}

// Lets CopyFileWithTime name the right file in its message; CopyFileSimple ignores it.
enum class TCopyStep { None, Read, Write };

// Copies blocks from Source into the temporary file of Dest; 0 or the error
// and the step that failed. A short write is 112.
uint32_t CopyBlocks(TExtFileStream &source, AtomicFile &dest, int bufSize, TCopyStep &step) {
  const qint64 size = bufSize > 0 ? bufSize : DefaultBufSize;
  std::unique_ptr<char[]> buffer(new char[size_t(size)]);
  for (;;) {
    qint64 got = 0;
    if (const int err = source.Read(buffer.get(), size, got)) {
      step = TCopyStep::Read;
      return uint32_t(err);
    }
    if (got > 0) {
      if (const uint32_t err = dest.WriteAll(buffer.get(), got)) {
        step = TCopyStep::Write;
        return err;
      }
    }
    // A block that is not full marks the end. With 262144-byte blocks, 300000 bytes arrive as
    // 262144 and 37856, then the loop stops. A file of exactly one block needs a second read that
    // returns 0 bytes.
    if (got < size) return 0;
  }
}

}  // namespace

int CopyFileSimple(const QString &Source, const QString &Dest, int BufSize) {
  // Copying a file onto itself counts as success and touches nothing.
  if (SameFile(Source, Dest)) return 0;
  std::unique_ptr<TExtFileStream> source;
  try {
    source = std::make_unique<TExtFileStream>(Source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError &e) {
    return int(e.ErrorCode());
  }
  AtomicFile dest(Dest);
  if (const uint32_t err = dest.Create()) return int(err);
  TCopyStep step = TCopyStep::None;
  if (const uint32_t err = CopyBlocks(*source, dest, BufSize, step)) return int(err);
  // Closes the source before the destination is replaced.
  source.reset();
  return int(dest.Commit());
}

void CopyFileWithTime(const QString &Source, const QString &Dest, int Attr, int BufSize) {
  // Always throws, so the code after a call to it runs only when the check passed.
  const auto fail = [](const QString &fmt, const QString &name, uint32_t code) {
    throw ECopyError(SafeFormat(fmt, {name}), code);
  };
  if (SameFile(Source, Dest)) return;
  FileStat st;
  if (Dest.isEmpty() || StatPath(Source, true, st) != 0 || st.IsDir())
    fail(_("File not found: \"%s\""), Source, WinError::FileNotFound);

  const FILETIME writeTime = GetFileLastWriteTime(Source);
  // A negative Attr means the source's own attributes. If reading them fails, the value stays -1
  // and the attribute step at the end is skipped.
  const int attr = Attr < 0 ? FileGetAttr(Source, true) : Attr;

  std::unique_ptr<TExtFileStream> source;
  try {
    source = std::make_unique<TExtFileStream>(Source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError &e) {
    throw ECopyError(e.Message(), e.ErrorCode());
  }
  FileStat old;
  if (StatPath(Dest, true, old) == 0) {
    // Clears read-only, as Windows must before it may overwrite.
    if (const int err = FileSetAttr(Dest, faArchive, true))
      fail(_("Error creating \"%s\""), Dest, uint32_t(err));
  }
  AtomicFile dest(Dest);
  if (const uint32_t err = dest.Create()) fail(_("Error creating \"%s\""), Dest, err);
  TCopyStep step = TCopyStep::None;
  if (const uint32_t err = CopyBlocks(*source, dest, BufSize, step)) {
    if (step == TCopyStep::Read) fail(_("Error reading from \"%s\""), Source, err);
    fail(_("Error writing to \"%s\""), Dest, err);
  }
  source.reset();
  if (const uint32_t err = dest.Commit()) fail(_("Error writing to \"%s\""), Dest, err);

  // Must follow Commit, since writing the contents would change the time again. Attributes come
  // last, after everything that modifies the file.
  if (const int err = SetFileLastWriteTime(Dest, writeTime, true))
    fail(_("Error setting timestamps of \"%s\""), Dest, uint32_t(err));
  if (attr != -1) {
    if (const int err = FileSetAttr(Dest, attr, true))
      fail(_("Error setting attributes of \"%s\""), Dest, uint32_t(err));
  }
}

int CopyFilePermissions(const QString &Source, const QString &Dest) {
  return int(CopyPermissions(Source, Dest));
}

int CopyAltStreams(const QString &Source, const QString &Dest) {
  // Alternate streams are kept as user extended attributes here, so copying those copies the
  // streams.
  return int(CopyUserXattrs(Source, Dest));
}
