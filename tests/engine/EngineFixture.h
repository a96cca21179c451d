#pragma once

// A backup job in a test folder: a task with one source entry, an open task
// log, and the per-directory backup called as the run calls it.

#include "BackupJob.h"
#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "TaskLog.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct EngineFixture {
  explicit EngineFixture(int LogMode = 3) {
    Dir = TestEnv::makeTempDir(QStringLiteral("engine"));
    UseJobTestSettings(Dir);
    LogFile = Dir + QStringLiteral("/task.log");
    Log.LogSize = 0;
    Log.ErrorLogRetryMs = 0;
    Log.OpenLogFile(LogMode, LogFile, false);
    Log.InitLog(QStringLiteral("Data backup"));
    Task.IgnoreJunctions = false;
    NewJob();
  }
  ~EngineFixture() {
    Job.reset();
    Log.CloseLogFile(false);
  }

  TBackupJob &NewJob() {
    Job.reset();
    Job = std::make_unique<TBackupJob>(Task, Log);
    Job->Settings.MaxWaitTime = 0;
    Job->Settings.TempDir = Dir;
    return *Job;
  }

  // One run of the per-directory backup of Source into Dest (BaseDir Base,
  // by default Dest), as the run calls it for an entry.
  TBackupCounters Backup(const QString &Source, const QString &Dest, QString Base = {}) {
    if (Base.isEmpty()) Base = Dest;
    Entry.SPath = Source;
    TBackupJob &job = NewJob();
    job.BaseDir = Base;
    job.SourceType = GetFileSystem(Source);
    job.TargetType = GetFileSystem(Base);
    QDir().mkpath(Dest);
    job.CurDir = Dest;
    TBackupCounters c;
    job.BackupDirectory({.SrcBase = Source, .DestBase = Dest, .Counters = &c, .Entry = &Entry});
    return c;
  }

  QString LogText() {
    Log.FlushLogFile(0);
    return QString::fromUtf8(TestEnv::readFile(LogFile));
  }

  QString Dir;
  QString LogFile;
  TBackupTaskModel Task;
  TTaskLog Log;
  TExtensionList Entry;
  std::unique_ptr<TBackupJob> Job;
};
