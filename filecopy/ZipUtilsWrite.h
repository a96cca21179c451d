#pragma once

// The zip writer: directory entries and files added one at a time (file data
// deflated or stored on a worker thread, optionally AES-encrypted, names
// optionally enciphered), ZIP64 fields where sizes, offsets or counts need
// them, an optional split into segments of a maximum size (".z01", ".z02",
// ..., the ".zip" last), then the central directory and a verification pass.
//
// The archive replaces a file of its name only once it is complete: every
// segment is written without a name where the file system allows (else
// under an exclusive temporary name in the archive's folder, readable by
// the owner alone, that the next writer there removes should this process
// die), and all of them take their names when WriteDirectory has written the
// end records. A failed, cancelled or abandoned archive leaves the previous one
// as it was; segments of a previous archive beyond the new last one are
// removed once the new one is in place.
//
// A failed, cancelled or timed-out entry is cut back out of the archive, so
// the archive stays consistent and further entries may follow; a full disk
// (error 7) gives the archive up. ErrorFlag tells that a failure was a write
// error or a full disk.
//
// Calling order: create; set TempDir, EncryptNames, ResetArchiveBit,
// OnProgress, OnVerifyProgress, OnTimeout (IsTemp for a staging archive);
// AddDir / AddFile / AddFileFrom / AddStream, RemLastDir for a directory
// that stayed empty, Suspend / Resume / Cancel from a progress window;
// WriteDirectory; Verify when asked; NumberOfSegments; destroy.

#include "FileAttributes.h"
#include "ZipThreads.h"
#include "ZipUtils.h"

#include <QStringList>

class TZipPartFile;

class TZipWrite : public TZip {
 public:
  // Creates the archive ZipName (replacing a file of that name once it is
  // complete) with entry names relative to BasicDirectory. AMaxSize > 0
  // splits it into segments of that size (at least 64 KiB). An empty
  // password makes an unencrypted archive. EZipError "Error creating ..."
  // (0x101) when the archive cannot be created.
  TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize,
            const QByteArray &Password = QByteArray(), int AKeyMode = 0, int ABufSize = 0);
  TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password,
            int AKeyMode = 0, int ABufSize = 0);
  ~TZipWrite() override;

  // Enciphered entry names; only with an encrypted archive.
  bool EncryptNames() const { return FEncNames; }
  void SetEncryptNames(bool Value) { FEncNames = Value && FEncrypt; }
  // Entries record the attributes without the archive bit.
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool Value) { FResetArchive = Value; }
  qint64 MaxSize() const { return fMaxSize; }
  const QString &BaseDir() const { return FBaseDir; }

  // Per-entry progress of Verify.
  TFileProgressEvent OnVerifyProgress;

  // A directory entry for the existing directory DirName below the base
  // directory (nothing for the base directory itself).
  void AddDir(const QString &DirName);
  // When the last entry is a directory entry: removes it, cuts the archive
  // back and returns its name; otherwise an empty text. A file entry, even
  // an empty one, is never removed.
  QString RemLastDir();

  // File entries. Without FileData the file's directory data is read (error
  // 14 when it is missing, 4 when it cannot be read); without FileName the
  // entry is named by its path relative to the base directory. ARatio gets
  // the compression in per mille, or -1 when the entry was stored, is empty
  // or did not get smaller.
  void AddFile(const QString &SourceName, bool ACompress);
  void AddFile(const QString &SourceName, int &ARatio, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress);
  void AddFile(const QString &SourceName, const Win32FindData &FileData, bool ACompress);
  // The data is read from SourceName (a snapshot's path, say), the entry is
  // named after FilePath relative to the base directory.
  void AddFileFrom(const QString &SourceName, const QString &FilePath,
                   const Win32FindData &FileData, int &ARatio, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, const Win32FindData &FileData,
               int &ARatio, bool ACompress);
  // Every file of Directory that matches a mask of the ";"-separated Filter,
  // compressed, as SubDir + "/" + its name; Count counts the added files, the
  // message of each failure goes to ErrList.
  void AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir, int &Count,
                QStringList *ErrList);
  // The caller is about to add these files, in this order (their source
  // names as AddFile or AddFileFrom will get them; it may skip some and add
  // others between them). The small ones are read and deflated ahead on the
  // deflate threads, a bounded number at a time, and each entry is written
  // from that work when its AddFile comes: the same bytes, the same
  // progress, the same errors as without (a file that changed since, or
  // could not be read, is read again then). Nothing happens for stored
  // entries (ACompress false in an archive without encryption).
  void AnnounceFiles(const QStringList &SourceNames, bool ACompress);
  // Entries written from data prepared ahead so far.
  int PreparedEntries() const { return FPreparedEntries; }
  // A stream from its position on (taken over) as an unencrypted entry
  // below 4 GiB, time now.
  void AddStream(std::unique_ptr<QIODevice> ASource, const QString &AName, bool ACompress);

  // Writes the central directory and the end records; the archive (with its
  // segments) then takes its name.
  void WriteDirectory();
  // Re-reads and checks every entry.
  void Verify();

  // Stops the running step (its entry fails with 128 and is cut back out)
  // and every later one.
  void Cancel();
  bool Canceled() const { return FCanceled; }

  // Closes the archive and deletes it with its segments.
  void DeleteZipFile();
  // Closes the archive and gives it, with its segments, the name NewName.
  void RenameZipFile(const QString &NewName);

  // Split archives: true when ASpace more bytes do not fit the segment.
  bool CheckSegment(qint64 ASpace) const;
  // Closes the current segment and begins the next: 0 or 31 (a volume
  // without room fails when the segment is written, with "Low disk space").
  int NewSegment();

 public:
  struct TNewEntry;

 private:
  void CreateArchive(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize);
  QString EntryName(const QString &Path) const;
  void CheckWritable(const QString &ErrorText);
  // The core of every file and stream entry.
  void AddEntry(TNewEntry &Entry);
  // Header: the entry's complete local header, written with the data (data
  // prepared ahead); empty when the header is already written.
  int WriteEntryUnsplit(TNewEntry &Entry, QString &Message, const QByteArray &Header);
  int WriteEntrySplit(TNewEntry &Entry, QString &Message);
  int RunWriteThread(TZipWriteThread &Thread, QString &Message);
  // The worker that writes an entry's data into Dest: from the data
  // prepared ahead when there is some, on this thread when small.
  std::unique_ptr<TZipWriteThread> EntryThread(TNewEntry &Entry, QIODevice *Dest);
  // The data of the entry prepared ahead, if there is some (Entry.Prepared).
  void TakePrepared(TNewEntry &Entry);
  int BlockSize(qint64 Size) const;
  int PatchLocalHeader(const TNewEntry &Entry, QString &Message);
  // Cuts the archive back to Offset of segment Segment; false when that
  // failed too (the archive is then given up).
  bool CutBack(int Segment, qint64 Offset);
  // Writes Data at the position of the archive file: 0, 5 or 7.
  int WriteData(const QByteArray &Data, QString &Message);
  void GiveUp();
  void Commit();
  void CloseParts();

  bool FResetArchive = false;
  bool FCanceled = false;
  qint64 fMaxSize = 0;
  QString FBaseDir;
  std::vector<std::unique_ptr<TZipPartFile>> FParts;  // one per segment, the last is current
  bool FCommitted = false;
  bool FGivenUp = false;
  int FOldSegments = 0;                        // segments of the archive this one replaces
  std::unique_ptr<TZipPrepareQueue> FPrepare;  // files announced
  bool FLocalArchive = false;                  // the archive lies on a local file system
  int FPreparedEntries = 0;
  uint32_t FSegmentError = 0;  // why the last new segment failed
};
