#pragma once

// Listings of FTP server directories: the parsers of the three reply forms
// (MLSD, Unix "ls -l" style LIST, DOS/IIS style LIST) and the lists of
// files and sub-directories that the client builds from them.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

enum class TFtpEntryKind { File, Directory, SymbolicLink, Other };

// One line of a listing as the server wrote it.
struct TFtpListEntry {
  QString Name;  // server form
  TFtpEntryKind Kind = TFtpEntryKind::File;
  qint64 Size = 0;
  QDateTime Modified;     // local time; invalid when the line has none
  QDateTime ModifiedGmt;  // UTC; invalid unless the form states the zone (MLSD)
};

// Each parser returns false for a line that is not of its form.
// An MLSD (or MLST) line: "type=file;size=12;modify=20240131120000; name".
bool ParseMlsdLine(const QString &Line, TFtpListEntry &Entry);
// A Unix line: "-rw-r--r--  1 owner group  1234 Jan 31 12:00 name" (also
// the year form, numeric or missing owner and group, device numbers,
// long-iso dates, "name -> target" of links). A date without year lies in
// the year before Now when it would lie more than a day after it.
bool ParseUnixListLine(const QString &Line, const QDateTime &Now, TFtpListEntry &Entry);
// A DOS line: "01-31-24  12:00PM  <DIR>  name" or "01-31-2024  13:00  1,234 name".
bool ParseDosListLine(const QString &Line, TFtpListEntry &Entry);

// A whole listing. Lines of no known form ("total 12") are dropped. Entries
// whose names cannot be names of entries of the folder (empty, ".", "..",
// with "/", "\" or a character 0) are dropped too and their lines added to
// Skipped: a listing never names a path outside the folder listed.
QList<TFtpListEntry> ParseFtpListing(const QStringList &Lines, bool Mlsd, const QDateTime &Now,
                                     QStringList *Skipped = nullptr);

// One listed entry as the lists keep it.
struct TFtpFileInfo {
  QString FFileName;  // server form
  qint64 FSize = 0;
  QDateTime FModifiedDate;     // local time
  QDateTime FModifiedDateGMT;  // UTC; invalid when the listing form carries no zone
};

// Names in local form, each with its entry; case-sensitive.
class TFtpNameList {
 public:
  int Count() const { return int(FNames.size()); }
  bool IsEmpty() const { return FNames.isEmpty(); }
  const QString &Name(int Index) const { return FNames.at(Index); }
  const TFtpFileInfo &Info(int Index) const { return FInfos.at(Index); }
  const QStringList &Names() const { return FNames; }
  // -1 when the name is not in the list.
  int IndexOf(const QString &Name) const { return int(FNames.indexOf(Name)); }
  void Add(const QString &Name, const TFtpFileInfo &Info) {
    FNames.append(Name);
    FInfos.append(Info);
  }
  void Clear() {
    FNames.clear();
    FInfos.clear();
  }

 private:
  QStringList FNames;
  QList<TFtpFileInfo> FInfos;
};

// The files (and links and every other kind that is no directory) of a
// server directory.
class TFileList : public TFtpNameList {};
// The sub-directories of a server directory.
class TDirectoryList : public TFtpNameList {};
