#pragma once

// The zip reader: reads the central directory of an archive (unsplit or
// split into ".z01", ".z02", ... and the ".zip" itself), then extracts,
// compares or streams single entries on a worker thread while the caller's
// events keep flowing.
//
// It reads what the suite writes and what other tools write: ZIP64 records,
// entries with data descriptors (sizes and CRC then come from the central
// directory), WinZip AES entries (AE-1 and AE-2, stored or deflated inside),
// enciphered names, entry comments and an archive comment, names in UTF-8 or
// code page 437 (and the Info-ZIP Unicode path field). Traditional PKWARE
// encryption and methods other than stored and deflated are refused.
//
// Calling order: create, optionally set OnProgress / OnTimeout / IsTemp,
// ReadDirectory (with a callback for each entry read), InitEncryption for
// encrypted entries (again with another password after error 11), then
// ExtractToDir, ExtractToFile or CompareToFile per entry; Suspend / Resume /
// Cancel from a progress window (a suspended step is cancelled as well).
// Every failure raises EZipError; the archive stays usable afterwards.

#include "ZipThreads.h"

class DirectoryHandle;
#include "ZipUtils.h"

class TZipRead : public TZip {
 public:
  // Opens the archive for reading; EZipError "Error opening ..." (0x102).
  TZipRead(const QString &ZipName, const QByteArray &Password = QByteArray(), int AKeyMode = 0,
           int ABufSize = 0);
  ~TZipRead() override;

  // Reads the directory into Directory(), calling Callback with each
  // entry's index and name.
  void ReadDirectory(const TDirStat &Callback = TDirStat());

  // The entry's name; empty for an invalid index.
  QString Filename(int Index) const;
  bool IsEncrypted(int Index) const;

  // Writes the entry into DestFilename, which takes its name only once the
  // entry is complete and checked (a file there before is replaced then, and
  // stays as it was after a failure), and gives it the entry's time stamp
  // and attributes (the archive bit cleared with ResetArchiveBit).
  void ExtractToFile(int Index, const QString &DestFilename, bool ResetArchiveBit);
  void ExtractToFile(const TPkHeader *pkHeader, const QString &DestFilename, bool ResetArchiveBit);
  // Extracts the entry below TargetDir under its name (folders created; a
  // directory entry only makes its folder) and returns the path. A name that
  // would lead outside TargetDir (".." or through a link) is refused with
  // error 33 ("Could not extract file"). The path below TargetDir is walked
  // one folder at a time, never through a link, and the file is made, given
  // its time and attributes and named relative to its own folder held open:
  // folders swapped for links meanwhile send nothing elsewhere.
  QString ExtractToDir(int Index, const QString &TargetDir, bool ResetArchiveBit);
  // The same under the relative path Name below TargetDir instead of the
  // entry's own name (the file of one directory of a backup restored below
  // the target of the whole restore).
  QString ExtractToTarget(int Index, const QString &TargetDir, const QString &Name,
                          bool ResetArchiveBit);
  // Extracts the entry as the file Name (a bare file name, no folder part)
  // of the folder TargetDir, made in that folder held open: a link in
  // Name's place is replaced, never followed. Returns the path.
  QString ExtractToFileIn(int Index, const QString &TargetDir, const QString &Name,
                          bool ResetArchiveBit);

  // Writes the entry into sDest and rewinds it; false for an unknown index
  // or name. EZipError "Error extracting from ..." on failure.
  bool ExtractToStream(int Index, QIODevice *sDest);
  bool ExtractToStream(const QString &Filename, QIODevice *sDest);

  // Compares the entry with a file on disk; returns normally when equal.
  // An invalid index does nothing.
  void CompareToFile(int Index, const QString &RefFilename);
  void CompareToFile(const TPkHeader *pkHeader, const QString &RefFilename);

  // Cancels the running extraction or comparison (result 128).
  void Cancel();

  // The directory's offset as the end records give it.
  qint64 DirectoryOffset() const { return bod; }

 private:
  // The local header of an entry and the stream positioned at its data: 0,
  // 4 (local header unreadable), 36 (a segment with its bytes missing) or
  // 40 (local header and directory disagree, the data overlaps another
  // entry's or runs past the archive's end), with a message that names the
  // entry.
  int OpenEntryData(const TPkHeader &Pk, std::unique_ptr<TZipSpanStream> &Span, TZipEntryInfo &Info,
                    QString &Message);
  // Runs a read or compare thread to its end; the error number and message.
  int RunReadThread(TZipReadThread &Thread, QString &Message);
  [[noreturn]] void ReadError(int ErrorNumber, const QString &Message = QString());
  // Marks the entries whose bytes overlap another entry's.
  void MarkOverlaps();
  void CheckPassword(const TPkHeader &Pk);
  // ExtractToFile into DestFilename, or, with Dir, into the file Name of
  // that held folder (DestFilename then only names it in messages).
  void ExtractInto(const TPkHeader *pkHeader, const DirectoryHandle *Dir, const QString &Name,
                   const QString &DestFilename, bool ResetArchiveBit);
  // The end records at At of Tail (the archive's last bytes, from
  // TailStart) and the stream at the directory they name: true when the
  // directory lies where they say; else the error number in Error.
  bool ReadEndRecords(const QByteArray &Tail, qsizetype At, qint64 TailStart, TZipEndInfo &Info,
                      std::unique_ptr<TZipSpanStream> &Span, int &Error);

  qint64 bod = 0;
  // The folder the last entry went to (ExtractToTarget): the entries of a
  // folder follow one another, and reaching it again from the target costs
  // a call per folder of its path.
  QString FLastTarget, FLastFolder;
  std::unique_ptr<DirectoryHandle> FLastDir;
  // The archive lies on a local file system (-1: not asked yet).
  int FLocalArchive = -1;
};
