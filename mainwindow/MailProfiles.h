#pragma once

// The profiles of the Thunderbird mail client: read from its "profiles.ini"
// (with the install defaults of "installs.ini"), the default one chosen,
// and one profile's entry rewritten after the profile was moved. The task
// editor makes backup tasks of them; the mail-profile tool backs them up and
// moves them back.

#include "IniFileUtils.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TMailProfile {
  // The name shown in lists: the profile name, or "Default user" (see
  // TProfileList::DisplayName).
  QString ProfileName;
  QString Path;      // as written in "profiles.ini" (relative ones with "/")
  QString FullPath;  // the absolute folder
  bool Default = false;
  bool Relative = false;  // Path is relative to the profile folder
  // The number of its "Profile<n>" section in "profiles.ini", which is
  // where the profile is written back (-1: added by hand, written nowhere).
  int Section = -1;
};

class TProfileList {
 public:
  int Count() const { return int(FNames.size()); }
  bool IsEmpty() const { return FNames.isEmpty(); }
  // The name as read (the value of "Name").
  const QString &Strings(int Index) const { return FNames.at(Index); }
  const TMailProfile &Objects(int Index) const { return FProfiles.at(Index); }
  // -1 when missing; names compare ignoring case.
  int IndexOf(const QString &AProfile) const;
  // Empties the list; the default name stays.
  void Clear();

  // Reads "profiles.ini" of the mail client's profile folder: at most the
  // sections Profile0 to Profile9, each profile whose folder exists and
  // whose name is new. A file in the 8-bit code page whose names or paths
  // hold UTF-8 is read again as UTF-8. True when a profile was taken.
  bool ReadUserProfiles(const QString &ProfilePath);
  // Records that ProfileName now lies in RootDir and rewrites its own
  // section of the "profiles.ini" that was read, as UTF-8 without a mark
  // (relative below ProfilePath, else absolute), replacing the file at
  // once and keeping every other key; an install whose
  // default was the profile's old folder (in "profiles.ini" and
  // "installs.ini") is pointed at the new one. Returns
  // GetPathName of the profile; empty, and nothing written, for a name not
  // in the list. Raises EFOpenError, EFCreateError or EWriteError when the
  // file cannot be read or written.
  QString AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir,
                             const QString &ProfileName);

  // Adds a profile shown under DisplayName(AProfile); the first one added
  // with ADefault names the default while there is none. The new index.
  int AddProfile(const QString &AProfile, const QString &APath, const QString &AFull,
                 bool ARelative, bool ADefault, int ASection = -1);
  bool IsInList(const QString &AProfile) const { return IndexOf(AProfile) >= 0; }
  bool NotInList(const QString &AProfile) const { return IndexOf(AProfile) < 0; }
  // AProfile when it is not in the list, else DisplayName of its shown name.
  QString GetProfileName(const QString &AProfile) const;
  // Marks AProfile as the default (it becomes the default name also when
  // it is not in the list).
  void SetDefault(const QString &AProfile);
  // Chooses the default profile (the named default, "default-release",
  // "default", a folder ending in ".default-release", the first), marks it
  // and returns its name; empty for an empty list.
  QString DefaultProfile();
  // Path, with "<Thunderbird>/" in front of a relative one; empty when the
  // name is not in the list.
  QString GetPathName(const QString &AProfile) const;
  QString GetFullPath(const QString &AProfile) const;
  // Marks as default the first profile whose folder is APath (a trailing
  // "/" ignored).
  void SetDefaultFromPath(const QString &APath);
  // "Default user" (translated) for the default name (ignoring case), else
  // the name itself.
  QString DisplayName(const QString &AName) const;

  const QString &DefProfileName() const { return DefProfile; }
  // The "profiles.ini" read last and the encoding it was read in.
  const QString &ProfilesIni() const { return TbProf; }
  TIniEncoding Encoding() const { return TbEnc; }

 private:
  // One reading pass; Utf8 reads the file as UTF-8 whatever it looks
  // like. False when the pass found UTF-8 in a file read in the code page.
  bool ReadPass(const QString &ProfilePath, bool Utf8);

  QStringList FNames;
  QList<TMailProfile> FProfiles;
  QString DefProfile;
  QString TbProf;
  TIniEncoding TbEnc = TIniEncoding::Ansi;
};
using TProfileListClass = TProfileList;

// The profile folders of Thunderbird on this machine that hold a
// "profiles.ini": "~/.thunderbird", then those of the snap
// ("~/snap/thunderbird/common/.thunderbird") and of the flatpak
// ("~/.var/app/org.mozilla.Thunderbird/.thunderbird").
QStringList ThunderbirdProfileFolders();
