#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QBuffer;
class QZipReader;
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

class TZipImages {
 public:
  QString ImgGroup;
  // The archive reader on Data; null when the file was empty, unreadable
  // or no zip archive.
  QZipReader *ZipFile() const { return FZipFile.get(); }
  const QByteArray &Data() const { return FData; }
  ~TZipImages();

 private:
  friend class TZipImageCollection;
  QByteArray FData;
  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QZipReader> FZipFile;
};

class TZipImageCollection {
 public:
  // Adds the archive AZipName as group AImgGroup; null (nothing added) when
  // the file does not exist.
  TZipImages *AddZipImages(const QString &AImgGroup, const QString &AZipName);
  // The reader of the first group of that name (case-insensitive), or null.
  QZipReader *GetZipFile(const QString &AImgGroup) const;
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
