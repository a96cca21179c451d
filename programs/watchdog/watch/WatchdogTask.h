#pragma once

// One entry of the watchdog's list: a source folder of a backup task file
// ("*.buj") with what the watchdog takes from that task (destination and
// its layout, compression, the file and folder filters of the folder's
// entry) and the change list of the files that changed below the folder
// since the last backup pass. Also: whether a task file suits the watchdog
// at all, and the reading of an entry's settings from it.

#include "BackupModes.h"
#include "DirectoryWatch.h"
#include "TextFilter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBackupThread;

// The extensions the watchdog does not compress by default (the program
// adds the main program's own list to it).
inline const QString DefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,"
    "ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

// Sorted, compared ignoring case, each text once.
class TMatchList {
 public:
  // False when the text was there already.
  bool Add(const QString &Text);
  // False when the text was not there.
  bool Remove(const QString &Text);
  bool Contains(const QString &Text) const;
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const QStringList &Items() const { return FItems; }
  // The items of a comma text (quotes removed), added.
  void AddCommaText(const QString &Text);
  QString CommaText() const;

 private:
  // The position of Text, or where it would go (Found false).
  qsizetype Find(const QString &Text, bool &Found) const;
  QStringList FItems;
};

enum TMonTaskStatus { mtEnabled, mtDisabled, mtInvalid };
enum TRunStatus { rsOff, rsWatch, rsBackup, rsNone };

// The filter of an entry.
struct TMonFilter {
  // True: SubDirList and SubDirFilter name the folders to include; false:
  // the folders to leave out.
  bool IncludeSubDirs = false;
  // True: ExtList lists the types to include; false: those to leave out.
  bool IncludeExts = false;
  TMatchList SubDirList;  // folders relative to the monitored folder
  TMatchList ExtList;     // extensions without the dot
  TTextFilter SubDirFilter{false, true};
  TTextFilter FileFilter{true, true};
};

class TMonTask {
 public:
  TMonTask(const QString &ATask, const QString &ADir);
  ~TMonTask();
  TMonTask(const TMonTask &) = delete;
  TMonTask &operator=(const TMonTask &) = delete;

  TMonTaskStatus MonStatus = mtEnabled;
  QString BuTask;   // full path of the task file
  QString Dir;      // the monitored folder, one of the task's sources
  QString DestDir;  // the task's destination, with a trailing "/"
  QString DrvId;    // drive folder name for the layout "separate directories for drives"
  QString NoCompCommaText;
  qint32 ErrCount = 0;   // passes in a row with changes but no destination
  qint32 DestMode = 0;   // 0 separate directories for drives, 1 full structure
  qint32 Compress = 0;   // 0 plain, 1 gzip, 2 one-entry zip
  qint32 RetainBak = 0;  // older versions kept (".bak-1" ... ".bak-9")
  TMonFilter MonFilter;
  TMatchList FileList;  // the change list, names relative to Dir ("sub/a.txt")
  TWatchOptions Watches{woFileName, woDirName, woSize, woLastWrite, woCreation};
  std::unique_ptr<TDirectoryWatch> DirWatch;
  std::unique_ptr<TBackupThread> BuThread;
  // The last error of the entry's watch (empty: none): what the program
  // marks the entry with.
  QString WatchError;

  TRunStatus RunStatus() const;

  // Whether a changed file of this name (relative to Dir) is one the task
  // backs up: its type, its name, its sub-folder and the folder filter.
  bool Accepts(const QString &FileName) const;
  // Whether a name lies in the task's destination (a destination inside
  // the monitored folder): its own backups are never listed, or each pass
  // would copy the copies of the one before.
  bool InDestination(const QString &FileName) const;
  // Applies a change reported by the watch to the change list: +1 when a
  // name was added, -1 when one was removed, else 0. Folders are never
  // listed, nor the task's own backups.
  int CollectChange(TWatchAction Action, const QString &FileName);
  // Names still pending from the settings file, added to the change list.
  // Only plain names below Dir are taken: an absolute name or one with a
  // ".." part is refused (Refused gets it). The number added.
  int AddPendingNames(const QStringList &Names, QStringList *Refused = nullptr);
};

// True for a name that stays below the folder it is joined to: not empty,
// not absolute, no "." or ".." part, no empty part.
bool IsPlainRelativeName(const QString &Name);

// Results of CheckTaskFile.
enum : int {
  ctUsable = 0,
  ctUnsuitable = 1,  // its settings do not suit the watchdog
  ctMissing = 2,
  ctUnreadable = 3,
};

// Whether a task file can be used; with Sources, also its existing source
// folders, each with the index of its "DirNNN" section.
int CheckTaskFile(const QString &FileName, QList<QPair<QString, int>> *Sources = nullptr);
// Why a task cannot be used.
QString TaskConditionsText(const QString &FileName);

// What ReadTaskSettings takes from the program.
struct TWatchdogDefaults {
  QString DriveId;                         // the program's drive identifier ("Drv?")
  QString NoCompress = DefaultNoCompress;  // the program's list of types not compressed
};

// Reads destination, layout, compression and filters of the entry's folder
// from its task file: 0, or 2 (then MonStatus becomes mtInvalid) with the
// reason passed to Log.
int ReadTaskSettings(TMonTask &Task, const TWatchdogDefaults &Defaults,
                     const std::function<void(const QString &)> &Log);
