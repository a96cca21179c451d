#pragma once

// The backup task of a Thunderbird mail profile: a complete, ready-to-run
// task file with fixed settings, written without the editor's pages. The
// choice of the profile, the destination and the file name belongs to the
// program that asks the user (the task editor's "New for Thunderbird").

#include <QString>

class TUnicodeIniFile;

struct TProfileTaskSpec {
  QString Destination;     // the backup's destination folder
  QString ProfilePath;     // the profile's own folder
  QString ProfilesFolder;  // the folder of "profiles.ini"
  QString DriveId;         // the task's drive identification (the editor's)
};

// The profile's sub-folders that are not worth a backup, as directory
// patterns of the task.
inline constexpr char ProfileDirPatterns[] =
    "*cache*,log*,crash*,calendar-data,backup,datareporting";

// The types that compress badly: stored as they are.
inline constexpr char ProfileNoCompTypes[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,"
    "ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

// The keys every folder section of a profile task shares after its filter,
// in file order.
void WriteProfileEntryTail(TUnicodeIniFile &Ini, const QString &S, const QString &Exclude,
                           const QString &DirFilter);

// The two folder sections "Dir000" (the profile folder Profile, without
// trailing "/") and "Dir001" (its calendar data, enabled by Calendar when
// the profile has a "calendar-data" folder).
void WriteProfileFolderEntries(TUnicodeIniFile &Ini, const QString &Profile,
                               const QString &ExcludedFiles, const QString &ExcludedTypes,
                               const QString &DirMasks, bool Calendar);

// Writes the task file FileName (replacing one that exists). False with
// ErrorText ("Error saving task ..." and the reason) when it could not be
// written.
bool WriteProfileTask(const QString &FileName, const TProfileTaskSpec &Spec, QString *ErrorText);
