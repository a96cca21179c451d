#pragma once

// The flat list of what a restore or clean-up scan found: one entry per
// root, archive, directory, file, marker or error, in the order of the scan.
// The confirmation dialog shows it as a tree and a file list; restore and
// clean-up act on the ticked entries. The stand-alone restore program and
// the device program build their lists with the same types.
//
// Order of a list, as the scanners make it and its users rely on it: the
// ftRoot entry first (after an ftTarget marker when a scan covers several
// drive directories); then, depth first, each directory entry followed by
// the entries of its files, with markers between them where a scan needs
// them. An ftZipName entry stands before the members of its archive. The
// files of a directory entry are the IsFileEntry entries between it and the
// next entry for which IsDirEntry holds.
//
// Paths are compared case-sensitively, as the file system compares them.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Stored in one byte; the ordinals are fixed.
enum TFileType : quint8 {
  ftRoot,     // FSource is the base directory (or archive) of a scanned tree
  ftZipName,  // FSource is a zip archive; FromZip entries after it are its members
  ftDir,      // a directory: the file entries after it are its files
  ftFile,     // a file (or an archive member, with FromZip)
  ftZipFile,  // only an argument: stored as ftFile with FromZip set
  ftDirUp,    // an FTP scan went back up one directory level
  ftEmpty,    // a directory after which the scan found no files
  ftTarget,   // a marker naming a target; the display string is its text
  ftLink,     // a link file standing for a symbolic link; handled as a file
  ftSubRoot,  // a marker before a directory entry: the shortened source path
  ftError,    // an error line: the display string is the message
  ftNone      // no entry (invalid indexes, placeholders of the restore scans)
};

// ftFile and ftLink.
bool IsFileEntry(TFileType AType);
// ftDir, and ftEmpty when WithEmpty.
bool IsDirEntry(TFileType AType, bool WithEmpty);

// One entry of the list. Every constructor sets FName to the file-name part
// of ADest (empty without a destination); ftZipFile is stored as ftFile with
// FromZip set, every other type as given with FromZip clear.
class TFileTransferInfo {
 public:
  TFileTransferInfo(TFileType AType, const QString &ASource, const QString &ADest,
                    const QDateTime &ATmSt, quint32 AAttr, qint32 AIndex, qint64 AUSize,
                    qint64 AFSize, bool AComp, bool AZip, bool AEnc, bool ASel);
  // DirIndex and USize 0, flags clear, not selected.
  TFileTransferInfo(TFileType AType, const QString &ASource, const QString &ADest,
                    const QDateTime &ATmSt, qint64 AFSize, quint32 AAttr);

  // Selected; sizes and DirIndex 0, flags clear.
  static std::unique_ptr<TFileTransferInfo> CreateAndSelect(TFileType AType, const QString &ASource,
                                                            const QString &ADest,
                                                            const QDateTime &ATmSt, quint32 AAttr);
  // Selected with FSize and Compressed; USize and DirIndex 0.
  static std::unique_ptr<TFileTransferInfo> CreateAndSelect(TFileType AType, const QString &ASource,
                                                            const QString &ADest,
                                                            const QDateTime &ATmSt, qint64 AFSize,
                                                            quint32 AAttr, bool AComp);

  TFileType FType = ftNone;
  bool IsSelected = false;     // ticked for the restore or the deletion
  bool Compressed = false;     // gzip file, or a one-entry zip with ZipCompressed
  bool ZipCompressed = false;  // the compression is a one-entry zip file
  bool Encrypted = false;
  bool FromZip = false;  // member of the archive of the nearest ftZipName before it
  QString FName;         // file-name part of FDest
  QString FSource;       // stored copy, archive member, directory, archive or base directory
  QString FDest;         // restore target; empty for deletions
  // Modification time as the scanner found it (file system time without a
  // zone shift, a member's DOS time, or an FTP listing's time).
  QDateTime FTimeStamp;
  qint32 DirIndex = 0;  // member index in the archive, or an index into a helper list
  quint32 FAttr = 0;    // file attributes
  qint64 USize = 0;     // size of the original data
  qint64 FSize = 0;     // size of the stored file
};

// The list: display strings with the entries they name, which the list owns
// from the moment they are added. Every adding operation appends and returns
// the new index. Every operation accepts any index: one that names no entry
// reads as the placeholder NoItem (type ftNone, time the list's creation),
// ftNone or false, and changes nothing.
class TFileTransferList {
 public:
  TFileTransferList();
  ~TFileTransferList();
  TFileTransferList(const TFileTransferList &) = delete;
  TFileTransferList &operator=(const TFileTransferList &) = delete;

  int Count() const { return int(FItems.size()); }
  // The display string; empty for an invalid index.
  QString Strings(int Index) const;
  void SetStrings(int Index, const QString &S);

  int AddItem(const QString &AName, TFileType AType, const QString &ASource, const QString &ADest,
              const QDateTime &ATmSt, quint32 AAttr, qint32 AIndex, qint64 AUSize, qint64 AFSize,
              bool AComp, bool AZip, bool AEnc, bool ASel);
  // Not selected, sizes 0, flags clear.
  int AddItem(const QString &AName, TFileType AType, const QString &ASource, const QString &ADest,
              const QDateTime &ATmSt, quint32 AAttr);
  // Without destination (deletion lists), not selected.
  int AddItem(const QString &AName, TFileType AType, const QString &ASource, const QDateTime &ATmSt,
              qint64 AFSize, quint32 AAttr);
  // An ftError entry with the time 0 (1899-12-30), shown as AMsg.
  int AddError(const QString &AMsg);
  int AddAndSelectItem(const QString &AName, TFileType AType, const QString &ASource,
                       const QString &ADest, const QDateTime &ATmSt, quint32 AAttr);
  int AddAndSelectItem(const QString &AName, TFileType AType, const QString &ASource,
                       const QString &ADest, const QDateTime &ATmSt, qint64 AFSize, quint32 AAttr,
                       bool AComp);

  // A newer version of the entry at FIndex: when ATmSt is later than its
  // time, source, time, attributes, DirIndex, sizes and packing flags are
  // replaced; type, selection, FromZip, FName, FDest and the display string
  // stay. An equal or older time changes nothing.
  void UpdateItem(int FIndex, const QString &ASource, const QDateTime &ATmSt, quint32 AAttr,
                  qint32 AIndex, qint64 AUSize, qint64 AFSize, bool AComp, bool AZip, bool AEnc);
  // The entry becomes an ftError line shown as AMsg.
  void SetError(int FIndex, const QString &AMsg);
  void UpdateIndex(int FIndex, qint32 AIndex);

  // The first entry whose FDest is FileName; -1 when none.
  int IndexOfDestFile(const QString &FileName) const;
  // The first entry among the first MaxCount (all when MaxCount is
  // negative) whose FSource is FileName; -1 when none.
  int IndexOfSourceFile(const QString &FileName, int MaxCount) const;

  // Oldest FTimeStamp first; display strings move with their entries.
  void SortByDate();
  // Largest FSize first.
  void SortBySize();

  // Frees the entry and removes it with its display string.
  void RemoveEntry(int Index);
  // The entry, or NoItem (the same object every time).
  TFileTransferInfo *GetFileTransferInfo(int Index);
  const TFileTransferInfo *GetFileTransferInfo(int Index) const;
  TFileType GetFileType(int Index) const;
  void SetFileType(int Index, TFileType ft);
  bool GetSelected(int Index) const;
  void SetSelected(int Index, bool sel);

  // Frees every entry and empties the list.
  void Clear();

 private:
  struct Entry {
    QString Name;
    std::unique_ptr<TFileTransferInfo> Info;
  };

  bool Valid(int Index) const { return Index >= 0 && Index < Count(); }
  int Append(const QString &AName, std::unique_ptr<TFileTransferInfo> Info);

  std::vector<Entry> FItems;
  std::unique_ptr<TFileTransferInfo> NoItem;
};
