/*
 * Writes a complete task file for backing up a mail profile, key by key and without a
 * TBackupTaskModel. WriteProfileTask writes the program information, the global settings and the
 * directory masks, then three entries: the profile, its calendar data and the profiles folder. The
 * helpers share the one open ini object and write into the section they are given, so the section
 * names and DirCount have to agree. UpdateFile comes last, and an Exception on the way turns into
 * a false return with a message.
 */
#include "ProfileTask.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFileInfo>

namespace {

const QString Global = QStringLiteral("Global");

// A lone "/" stays as it is. The slash has to go because "/calendar-data" is appended to the
// profile path later.
QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

}  // namespace

// Writes the keys that end every entry section, with only the exclusion list and the directory
// masks left to the caller. Enabled, Source and the main filter keys are the caller's part, under
// the same section name.
void WriteProfileEntryTail(TUnicodeIniFile &Ini, const QString &S, const QString &Exclude,
                           const QString &DirFilter) {
  Ini.WriteInteger(S, QStringLiteral("ExtRegular"), 0);
  Ini.WriteInteger(S, QStringLiteral("ExtFilterMode"), 0);
  Ini.WriteString(S, QStringLiteral("ExtFilter"), QStringLiteral("*"));
  Ini.WriteInteger(S, QStringLiteral("Attributes"), 0);
  Ini.WriteInteger(S, QStringLiteral("SyncCount"), 0);
  Ini.WriteInteger(S, QStringLiteral("BackupMode"), 1);
  Ini.WriteString(S, QStringLiteral("Exclude"), Exclude);
  Ini.WriteString(S, QStringLiteral("DirFilter"), DirFilter);
  Ini.WriteInteger(S, QStringLiteral("IncludeDirs"), 0);
  Ini.WriteInteger(S, QStringLiteral("SubCount"), 0);
}

// Always writes both Dir000 and Dir001. Without Calendar the second is only switched off, so the
// numbering has no gap and a further entry can follow as Dir002.
void WriteProfileFolderEntries(TUnicodeIniFile &Ini, const QString &Profile,
                               const QString &ExcludedFiles, const QString &ExcludedTypes,
                               const QString &DirMasks, bool Calendar) {
  QString s = QStringLiteral("Dir000");
  Ini.WriteInteger(s, QStringLiteral("Enabled"), 1);
  Ini.WriteString(s, QStringLiteral("Source"), Profile);
  Ini.WriteString(s, QStringLiteral("Volume"), QString());
  Ini.WriteInteger(s, QStringLiteral("Regular"), 0);
  Ini.WriteInteger(s, QStringLiteral("FilterMode"), 2);
  // The main filter is stored with bars between its names: "a.lock,b.sqlite" becomes
  // "a.lock|b.sqlite". The Exclude and DirFilter lists keep their commas.
  Ini.WriteString(s, QStringLiteral("Filter"), ReplaceChar(ExcludedFiles, u',', u'|'));
  WriteProfileEntryTail(Ini, s, ExcludedTypes, DirMasks);

  // The calendar data, left out above by the pattern of the same name. A
  // profile without calendars has no such folder: the entry is then off, so
  // that a run does not report a missing source for a backup that copied
  // everything there is.
  s = QStringLiteral("Dir001");
  const QString calendar = Profile + QStringLiteral("/calendar-data");
  // The folder is looked for once, when the task is written; calendar data that appears later does
  // not switch the entry on.
  Ini.WriteInteger(s, QStringLiteral("Enabled"), Calendar && QFileInfo(calendar).isDir() ? 1 : 0);
  Ini.WriteString(s, QStringLiteral("Source"), calendar);
  Ini.WriteString(s, QStringLiteral("Volume"), QString());
  Ini.WriteInteger(s, QStringLiteral("Regular"), 0);
  Ini.WriteInteger(s, QStringLiteral("FilterMode"), 0);
  WriteProfileEntryTail(Ini, s, QString(), QStringLiteral("backup"));
}

namespace {

// Only Destination and DriveId come from Spec; the other values are fixed. DirCount also belongs
// to this section but is written by WriteProfileTask, next to the entries it counts.
void WriteGlobals(TUnicodeIniFile &Ini, const TProfileTaskSpec &Spec) {
  const auto num = [&Ini](const char *Key, int Value) {
    Ini.WriteInteger(Global, QLatin1String(Key), Value);
  };
  num("FtpBackup", 0);
  Ini.WriteString(Global, QStringLiteral("Destination"), Spec.Destination);
  // The file keeps a double quote of the note as "#".
  Ini.WriteString(Global, QStringLiteral("Note"), u'#' + _("Thunderbird mail backup") + u'#');
  Ini.WriteString(Global, QStringLiteral("DriveId"), Spec.DriveId);
  for (const char *key : {"SendMail", "DeleteFile", "DeleteDirs", "Verify", "NoArchive", "UseVss"})
    num(key, 0);
  num("Compress", 1);
  num("CompressAsZip", 1);
  Ini.WriteString(Global, QStringLiteral("NoCompTypes"), QLatin1String(ProfileNoCompTypes));
  num("Encrypt", 0);
  num("FixPassword", 0);
  num("LogFile", 1);
  // The placeholder is stored unexpanded; it is replaced by the task file's name when the log
  // file's name is worked out.
  Ini.WriteString(Global, QStringLiteral("LogName"), QStringLiteral("%taskname%.log"));
  num("Timespan", 2);
  num("IgnoreDst", 1);
  for (const char *key :
       {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache", "TimestampFile",
        "SkipUnavailDir", "DestMode", "SyncMode", "UseRecycler", "CopySummary", "CopyPermissions"})
    num(key, 0);
  num("CreationTime", 1);
  num("EmptyDirs", 1);
  for (const char *key : {"ClearDest", "ArchBit", "UseArch", "OnlyArch"}) num(key, 0);
}

}  // namespace

bool WriteProfileTask(const QString &FileName, const TProfileTaskSpec &Spec, QString *ErrorText) {
  // Cleared at the start, so that a message left from an earlier call does not survive a success.
  if (ErrorText) ErrorText->clear();
  const QString profile = WithoutTrailingSlash(Spec.ProfilePath);
  try {
    TUnicodeIniFile ini(FileName, true, true);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    WriteGlobals(ini, Spec);

    const QString dirFilter = QStringLiteral("DirFilter");
    // A working copy, because CutNextToken takes each pattern off the front until the string is
    // empty.
    QString patterns = QLatin1String(ProfileDirPatterns);
    int count = 0;
    // The counter numbers the keys from zero and ends as their total: three patterns give Mask000
    // to Mask002 and a Count of 3.
    while (!patterns.isEmpty())
      ini.WriteString(dirFilter, QStringLiteral("Mask") + IntToStrZero(count++, 3),
                      CutNextToken(patterns, u','));
    ini.WriteInteger(dirFilter, QStringLiteral("Count"), count);
    // Has to match the sections written below, Dir000 to Dir002. The calendar entry counts even
    // when it is switched off; another entry needs a higher number here.
    ini.WriteInteger(Global, QStringLiteral("DirCount"), 3);

    // The profile itself, without the lock and the search index (rebuilt
    // by the mail client), and its calendar data.
    WriteProfileFolderEntries(ini, profile, QStringLiteral("parent.lock,global-messages-db.sqlite"),
                              QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK"),
                              QLatin1String(ProfileDirPatterns), true);

    // "profiles.ini" of the profiles folder, which tells the client where
    // the profile lies.
    const QString s = QStringLiteral("Dir002");
    ini.WriteInteger(s, QStringLiteral("Enabled"), 1);
    ini.WriteString(s, QStringLiteral("Source"), AddTrailingDelimiter(Spec.ProfilesFolder));
    ini.WriteString(s, QStringLiteral("Volume"), QString());
    ini.WriteInteger(s, QStringLiteral("FileMode"), 1);
    ini.WriteInteger(s, QStringLiteral("Regular"), 0);
    ini.WriteInteger(s, QStringLiteral("FilterMode"), 1);
    ini.WriteString(s, QStringLiteral("Filter"), QStringLiteral("profiles.ini"));
    WriteProfileEntryTail(ini, s, QString(), QStringLiteral("*"));
    // Kept inside the try block so that an Exception from the final write is also reported as a
    // failed save.
    ini.UpdateFile();
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = TaskSaveErrorText(FileName, e.Message());
    return false;
  }
  return true;
}
