#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TSvgIconList;

// The icon archives "<image folder>/<group>-<style>.zip" of the programs,
// read once at start-up and kept in memory; forms replace the pictures of
// their icon lists from them.

// Icon styles, by their byte value.
constexpr uint8_t IconStyleNone = 0;   // forms keep their built-in pictures
constexpr uint8_t IconStylePlain = 1;  // pictures from the "plain" archives
// Where the icon style came from.
constexpr uint8_t IconSourceAsk = 0;      // configuration file without [Config] IconStyle
constexpr uint8_t IconSourceConfig = 1;   // configuration value or default
constexpr uint8_t IconSourceCommand = 2;  // "/design:" (not to be stored)

extern const char *const IconStyleNames[2];  // "none", "plain"

// An icon archive read from memory: the plain (stored or deflated) entries
// of a zip archive, found by their exact names. The archive comes from the
// program folder, yet it is read as outside input: every offset and size is
// checked against the data, and an entry is handed out only when its CRC
// matches.
class TZipImageArchive {
 public:
  // Reads the directory of Data, which must outlive the reader. False (and
  // no entries) when Data is no zip archive this reader can use.
  bool Open(const QByteArray &Data);
  int Count() const { return int(FEntries.size()); }
  bool Contains(const QString &Name) const { return FEntries.contains(Name); }
  // The content of the entry; empty when there is none of that name or it
  // cannot be read (damaged, encrypted, another method).
  QByteArray FileData(const QString &Name) const;

  // An entry larger than this is no icon and is never unpacked.
  static constexpr qint64 MaxEntrySize = 16 * 1024 * 1024;

 private:
  struct TEntry {
    quint16 Method = 0;
    quint16 Flags = 0;
    quint32 Crc = 0;
    quint64 CSize = 0;
    quint64 USize = 0;
    quint64 LocalOffset = 0;
  };
  const QByteArray *FData = nullptr;
  QHash<QString, TEntry> FEntries;
};

class TZipImages {
 public:
  QString ImgGroup;
  // The archive reader on Data; null when the file was empty, unreadable
  // or no zip archive.
  const TZipImageArchive *ZipFile() const { return FZipFile.get(); }
  const QByteArray &Data() const { return FData; }
  ~TZipImages();

 private:
  friend class TZipImageCollection;
  QByteArray FData;
  std::unique_ptr<TZipImageArchive> FZipFile;
};

class TZipImageCollection {
 public:
  // Adds the archive AZipName as group AImgGroup; null (nothing added) when
  // the file does not exist.
  TZipImages *AddZipImages(const QString &AImgGroup, const QString &AZipName);
  // The reader of the first group of that name (case-insensitive), or null.
  const TZipImageArchive *GetZipFile(const QString &AImgGroup) const;
  int Count() const { return int(FItems.size()); }
  const TZipImages &Item(int i) const { return *FItems.at(i); }
  void Clear() { FItems.clear(); }
  void BeginUpdate() {}
  void EndUpdate() {}

 private:
  std::vector<std::unique_ptr<TZipImages>> FItems;
};

// The one collection of the program.
TZipImageCollection &ZipImageCollection();

// The image folder given to LoadImageGroups.
QString ImageDir();

uint8_t GetIconStyle();
uint8_t GetIconStyleSource();

// Stores ImageDir, decides the icon style (DetermineIconStyle with the
// program's arguments, ConfigFileName and the file of that name in
// ProgramDir), then loads the group "default" and each of Groups from
// "<ImageDir>/<group>-<style>.zip" (ImageDir relative to ProgramDir).
void LoadImageGroups(const QString &ImageDir, const QStringList &Groups);
// The icon style from "/design:" or "-design:" (abbreviations allowed; the
// last one wins; source 2), else [Config] IconStyle of ConfigFile or, when
// that file is missing, of ProgramConfigFile (source 0 when the file lacks
// the key), else style 0 with source 1. Args[0] is the program.
void DetermineIconStyle(const QStringList &Args, const QString &ConfigFile,
                        const QString &ProgramConfigFile);
// The archive of a group in the active icon style.
QString ZipImageFileName(const QString &ImageDir, const QString &Group);

// Replaces the pictures of Items by those of the group's archive (Group
// empty: "default"); nothing with the style "none" or without the archive.
void LoadSvgIcons(const QString &Group, const QList<TSvgIconList *> &Items);
void LoadDefaultSvgIcons(const QList<TSvgIconList *> &Items);
