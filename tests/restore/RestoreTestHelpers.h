#pragma once

// Backups made by the engine in a test folder, restore tasks run on them,
// and the looks at files the tests compare.

#include "BackupJob.h"
#include "RestoreRun.h"
#include "RestoreTask.h"
#include "TaskLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// A fixed moment of the past (whole seconds, UTC).
extern const QDateTime Old;

void WriteFile(const QString &Path, const QByteArray &Data, const QDateTime &MTime = Old);
QDateTime MTime(const QString &Path);
quint32 ModeOf(const QString &Path);
QByteArray XattrOf(const QString &Path, const QByteArray &Name);
// Every file and folder below Dir ("sub/" for a folder), sorted.
QStringList Tree(const QString &Dir);

// The forms of separate files a backup writes, for tables of cases.
struct SeparateForm {
  const char *Name;
  bool Compress, Zip, Encrypt;
};
extern const SeparateForm SeparateForms[5];

struct TFtpParams;
class PyFtpServer;
// The account of a test server, its folder "/backup", short time-outs.
void UseServer(TFtpParams &Par, const PyFtpServer &Server);

struct RestoreFixture {
  RestoreFixture();
  ~RestoreFixture();

  // A backup of Source into Dest by the engine's per-directory backup, as
  // the run calls it for one entry: Backup.Setup may change the task and
  // the job (packing, encryption, the zip method) before it runs.
  TBackupCounters Backup(const QString &Source, const QString &Dest,
                         const std::function<void(TBackupJob &)> &Setup = {});
  // Src backed up into "/backup" on Server by the engine, with the
  // server's time stamp file; Setup as for Backup.
  TBackupCounters BackupToServer(const PyFtpServer &Server,
                                 const std::function<void(TBackupJob &)> &Setup = {});

  // Restores Task into its destination (iaQuiet unless given).
  TRestoreRunResult Restore(TInteraction Mode = iaQuiet);
  TRestoreRunResult Restore(TRestoreRunContext Context);
  QString LogText();

  QString Dir;
  QString Src, Bak, Out;  // Dir + "/src", "/bak", "/out"
  TBackupTaskModel BackupTask;
  TExtensionList Entry;
  TRestoreTask Task;
  QString LogFile;
  TTaskLog Log;
};
