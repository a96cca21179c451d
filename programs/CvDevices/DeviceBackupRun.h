#pragma once

// The backup run of the device program: the selected folders of a device,
// each with everything below it, copied into the backup folder as plain
// copies, gzip files or one-entry zip archives, by name filter, time slot
// and overwrite rule, one file at a time by a copy worker that reads the
// file's data from the device. Every step is a line of the progress log.
//
// A copy is written under a temporary name and takes the name of the
// backup copy, with the device file's time and (when asked) the archive
// attribute, only once it is complete: a failed copy leaves the previous
// copy as it was, so the next run sees it as older and copies again.
//
// No Qt widget is used here: the window shows what the run reports through
// TDeviceRunView.

#include "DeviceBackupSettings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TPortableDeviceContent;
class TPortableDeviceObject;

// Where a run or a synchronisation reports, on the thread that runs it.
class TDeviceRunView {
 public:
  virtual ~TDeviceRunView();
  // One line of the progress log with Indent blanks in front.
  virtual void AddLogLine(const QString &Text, int Indent) = 0;
  // The folder being worked on (edLastDir) and the count (edFileCount).
  virtual void ShowLastDir(const QString &Text) = 0;
  virtual void ShowFileCount(const QString &Text) = 0;
  // Lets the window handle what is pending while the run waits.
  virtual void ProcessEvents() = 0;
};

// What a run and a synchronisation of one device work with: the device's
// object tree as last read (its objects must stay while they work), the
// device's name for "%device%", the settings, where they report, and
// their clock.
class TDeviceJob {
 public:
  TDeviceJob(const TPortableDeviceContent &Content, const QString &DeviceName,
             const TDeviceBackupSettings &Settings, TDeviceRunView &View)
      : FContent(Content), FDeviceName(DeviceName), FSettings(Settings), FView(View) {}

  // "Today" of the placeholders and of the time slot (tests set one).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // The backup folder with its placeholders replaced and a volume label
  // resolved. Why (when given) tells why nothing may be written there: a
  // placeholder of another kind, a relative path or a volume that is not
  // attached would all become folders below the current one.
  QString DestinationRoot(QString *Why = nullptr) const;

 protected:
  // The line that refuses the destination, as the run logs it.
  QString RefusedDestinationLine(const QString &Why) const;

 protected:
  const TPortableDeviceContent &FContent;
  QString FDeviceName;
  const TDeviceBackupSettings &FSettings;
  TDeviceRunView &FView;
};

class TDeviceBackupRun : public TDeviceJob {
 public:
  using TDeviceJob::TDeviceJob;

  // The whole run over the selected folders (object indexes of the
  // content, in the order they were selected; an index that names no
  // object is passed over).
  void RunBackup(const QList<int> &Selected);

  // Totals of the last RunBackup.
  int Copied() const { return FTotalCopied; }
  int Errors() const { return FTotalErrors; }
  // The last RunBackup refused its destination and wrote nothing.
  bool Refused() const { return FRefused; }

 private:
  // Copies one device folder and, recursively, the folders below it. Base:
  // the expanded destination; SubPath: the folder's path below Base.
  void BackupDirectory(int ObjectIndex, const QString &Base, const QString &SubPath, int &Copied,
                       int &Errors);
  void BackupFile(const TPortableDeviceObject &File, const QString &Base, const QString &Folder,
                  const QDate &Today, int &Copied, int &Errors);

  int FTotalCopied = 0;
  int FTotalErrors = 0;
  bool FRefused = false;
};

// "No files copied", "1 file copied", "%u files copied".
QString FilesCopiedText(int Count);
// "1 error", "%u errors" (empty for none).
QString ErrorCountText(int Count);
