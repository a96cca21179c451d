#pragma once

// The watchdog without its window: the list of monitored entries, one
// directory watch per entry while monitoring runs, the change lists, the
// backup passes with one backup thread per entry with changes, the log
// lines and the daily log file "CvWatchdog yyyy-mm-dd.log".
//
// Everything here belongs to the thread that created the monitor (the
// window thread of the program); the watches and backup threads report to
// it through queued signals, so that thread must run its event loop. The
// window shows LogLine in its log view, the run status of the entries
// (RunStatusChanged) and the file count, and drives the passes with its
// timer (StartBackups); it saves the change lists when SettingsDue says so.

#include "WatchdogBackupThread.h"
#include "WatchdogTask.h"

#include <QDateTime>
#include <QFile>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

struct TWatchdogSettings {
  QString LogDir;         // the folder of the daily log (none without it)
  bool WriteLog = false;  // "Write log to file"
  TWatchdogDefaults Defaults;
};

class TWatchdogMonitor : public QObject {
  Q_OBJECT
 public:
  explicit TWatchdogMonitor(QObject *Parent = nullptr);
  // Ends the watches and waits for the backup threads; runs no pass (call
  // StopMonitoring first for the last one).
  ~TWatchdogMonitor() override;

  TWatchdogSettings Settings;
  // The clock of the log lines and of "%hour%" (the current time when empty).
  std::function<QDateTime()> Clock;
  // Called for each watch before it starts (tests shorten its poll
  // interval; the program may set its buffer).
  std::function<void(TDirectoryWatch &)> ConfigureWatch;

  // The entries in list order; an entry's Id is its position + 1.
  int TaskCount() const { return int(FTasks.size()); }
  TMonTask *Task(int Index) const { return FTasks[size_t(Index)].get(); }
  TMonTask *AddTask(const QString &TaskFile, const QString &Dir);
  // Not while monitoring runs.
  void RemoveTask(int Index);
  // Checking an entry enables it; unchecking disables it and empties its
  // change list and its count of missing destinations. Refused (false)
  // while monitoring runs.
  bool SetTaskEnabled(int Index, bool Enabled);
  // "NN: <folder>" of the entry.
  QString TaskListText(int Index) const;

  // The names in all change lists together.
  int FileCount() const { return FFileCount; }
  void RecountFiles();

  // Reads the task of every enabled entry (one that cannot be used becomes
  // mtInvalid, and the log says why) and starts its watch. A folder that
  // cannot be watched is logged and marked (WatchError); the others go on.
  // False, and nothing started, when no entry is left enabled.
  bool StartMonitoring();
  // Stops every watch; the changes still pending get one last pass, and
  // the backup threads are waited for.
  void StopMonitoring();
  bool Monitoring() const { return FMonitoring; }

  // One backup pass over all entries; with Wait it returns once every
  // backup thread has ended. An entry whose previous backup still runs is
  // left out of the pass: its changes stay for the next one.
  void StartBackups(bool Wait);
  bool BackupsRunning() const;
  // Waits (serving the events) until no backup thread runs.
  void WaitForBackups();

  // A change reported by the watch of entry ChgNotId (counted from 1).
  void OnDirNotify(int ChgNotId, TWatchAction Action, const QString &FileName);
  // To the log view and, while it is open, the daily log.
  void AddLogLine(const QString &Text);
  // The warning about an unavailable destination when an enabled entry has
  // failed more than Limit passes in a row; empty otherwise.
  QString DestinationMissingText(int Limit) const;
  // The daily log's file of the day of Time.
  QString DailyLogName(const QDateTime &Time) const;
  bool LogOpen() const { return FLog.isOpen(); }

 signals:
  void LogLine(const QString &Text);
  void FileCountChanged(int Count);
  // The run status or the mark of entry Id (counted from 1) changed.
  void RunStatusChanged(int Id);
  // The last backup thread has ended.
  void BackupsFinished();
  // A pass is over: the change lists still pending are those to save.
  void SettingsDue();

 private:
  QDateTime Now() const { return Clock ? Clock() : QDateTime::currentDateTime(); }
  QString TimeText() const;
  void OpenLog();
  void CloseLog();
  void OnWatchError(int Id, int Code, const QString &Message);
  void OnBackupThreadFinished(TBackupThread *Thread);
  void SetFileCount(int Count);

  std::vector<std::unique_ptr<TMonTask>> FTasks;
  int FFileCount = 0;
  bool FMonitoring = false;
  QFile FLog;
};
