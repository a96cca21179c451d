/*
 * Checks how contradictory task options are brought into line and which settings a run then uses.
 * ReadWith writes a task file from a few keys and reads it back; NormaliseTask then applies the
 * rules again, this time with what the destination can keep, and returns the keys it changed.
 * Since reading already settles the rules that need no knowledge of the destination, most cases
 * expect an empty list of changes and judge the resulting task alone. The last tests set model
 * fields directly, without a file, to see the full report and the effective values.
 */
#include "TaskOptions.h"

#include "BackupTaskFile.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

namespace {

// A destination that keeps everything Linux can keep, one that keeps
// nothing (FAT), and one that is not there.
TOptionEnvironment PosixDest() {
  // SnapshotsKnown is set while nothing says that snapshots can be made, so this environment also
  // serves the case in which UseVss is switched off.
  TOptionEnvironment env;
  env.DestKnown = env.DestXattrs = env.DestAcls = env.DestTrash = true;
  env.SnapshotsKnown = true;
  return env;
}

TOptionEnvironment FatDest() {
  // DestKnown turns the missing xattrs and ACLs into a definite no. Without it the same gaps would
  // mean unknown, and the copy options would stay.
  TOptionEnvironment env;
  env.DestKnown = env.DestTrash = true;
  return env;
}

// A task file with two sources and the [Global] keys given (everything
// else as a new task writes it), read as the editor and a run read it.
TBackupTaskModel ReadWith(const QMap<QString, QString> &Keys, const QString &Dir) {
  const QString file = Dir + "/task.buj";
  {
    // Lives in a block of its own, so the writer is gone before the file is read below.
    TUnicodeIniFile ini(file, true, true);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), Dir + "/dest");
    for (auto it = Keys.begin(); it != Keys.end(); ++it)
      ini.WriteString(QStringLiteral("Global"), it.key(), it.value());
    // Has to match the number of sections written next. Two sources are needed by the rule about
    // one folder for several sources, which would not apply to a single one.
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("DirCount"), 2);
    for (int i = 0; i < 2; ++i)
      ini.WriteString(DirSectionName(i), QStringLiteral("Source"),
                      Dir + "/src" + QString::number(i));
    ini.UpdateFile();
  }
  TBackupTaskModel task;
  // A fatal assertion cannot be used in a function that returns a value, so a failed read is
  // recorded here and the test goes on.
  EXPECT_TRUE(ReadTaskFile(task, file, true, iaNone));
  return task;
}

// One rule per case: the keys go into a file, the file is read, and the task is normalised for Env
// and judged by Expect.
struct Case {
  const char *Rule;
  QMap<QString, QString> Keys;                           // what the file holds
  TOptionEnvironment Env;                                // what the destination keeps
  // An empty list does not mean that the file was consistent, only that reading it had already put
  // things right. The order of the keys matters in the comparison.
  QStringList Changed;                                   // keys NormaliseTask reports after reading
  std::function<bool(const TBackupTaskModel &)> Expect;  // the normalised task
};

}  // namespace

TEST(TaskOptions, NormaliseBringsEveryBrokenInterlockBack) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("options"));
  // Left at its defaults, this stands for a destination nothing is known about, so no option may
  // be dropped on its account.
  const TOptionEnvironment unknown;
  const QList<Case> cases = {
      // Method against mode.
      {"an unknown method is the first one",
       {{"DestMode", "9"}, {"ClearDest", "1"}, {"UseArch", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.DestMode == 0 && t.ClearDest; }},
      {"zip archives are never emptied first and never synchronised",
       {{"DestMode", "6"}, {"ClearDest", "1"}, {"UseArch", "1"}, {"SyncMode", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.ClearDest && t.SyncMode == 0; }},
      {"one folder for two sources is never emptied first or synchronised",
       {{"DestMode", "2"}, {"ClearDest", "1"}, {"ArchBit", "1"}, {"SyncMode", "2"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.ClearDest && t.SyncMode == 0; }},
      {"a full backup without archive-bit options is an update",
       {{"ClearDest", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.ClearDest; }},
      {"a destination emptied first is not synchronised",
       {{"ClearDest", "1"}, {"UseArch", "1"}, {"SyncMode", "1"}, {"SyncFiles", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // The rules work in a chain. UseArch keeps ClearDest valid, ClearDest rules out
         // synchronisation, and without synchronisation its security copies in SyncFiles have to
         // go too.
         return t.ClearDest && t.SyncMode == 0 && !t.SyncFiles && !t.BakFiles;
       }},
      {"only archive-bit files need the archive bit",
       {{"OnlyArch", "1"}, {"ArchBit", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.OnlyArch && !t.ArchBit; }},
      {"security copies of a backup: not for zip methods other than the single archive",
       {{"DestMode", "5"}, {"BakFiles", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.BakFiles; }},
      {"the single archive keeps security copies only without a size limit",
       {{"DestMode", "4"}, {"BakFiles", "1"}, {"ZipSize", "1048576"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.BakFiles && t.MaxZipSize == 1048576; }},
      {"security copies of synchronisation only while it is on",
       {{"SyncFiles", "1"}, {"UseRecycler", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.SyncFiles && !t.UseRecycler; }},
      {"synchronisation keeps copies or uses the trash, not both",
       {{"SyncMode", "1"}, {"SyncFiles", "1"}, {"UseRecycler", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.SyncFiles && !t.UseRecycler; }},
      {"source deletion and synchronisation: the sources stay",
       {{"SyncMode", "3"}, {"DeleteFile", "1"}, {"DeleteDirs", "3"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // Synchronisation wins over deletion: SyncMode keeps its 3, while both the file option
         // and the folder option, also 3 in the file, are switched off.
         return t.SyncMode == 3 && !t.DeleteFile && t.DelSourceDelDir == 0;
       }},
      {"sources read from a snapshot are not deleted",
       {{"UseVss", "1"}, {"DeleteFile", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.UseVss && !t.DeleteFile; }},
      // Compression against encryption.
      {"an encrypted zip archive is always compressed",
       {{"DestMode", "4"}, {"Encrypt", "3"}, {"Compress", "0"}, {"CompressAsZip", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.Compress && !t.CompressAsZip && t.Encrypt == 3; }},
      {"separate encrypted one-entry zips keep their compression",
       {{"Encrypt", "1"}, {"Compress", "1"}, {"CompressAsZip", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // Compression stays on here and may not be changed by the user either, because the
         // encrypted one-entry zip depends on it. In the single archive of method 4 above,
         // CompressAsZip is dropped instead.
         return t.Compress && t.CompressAsZip && !CompressChangeable(t);
       }},
      {"file names are enciphered in zip archives only",
       {{"Encrypt", "1"}, {"EncryptFilenames", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.EncryptFilenames; }},
      {"the document summary goes with neither encryption nor compression",
       {{"CopySummary", "1"}, {"Encrypt", "2"}, {"Compress", "0"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.CopySummary && t.Encrypt == 2; }},
      {"packed files on a server are not compared by size",
       {{"FtpBackup", "1"}, {"Compress", "1"}, {"Encrypt", "1"}, {"CompareMode", "3"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.CompareMode == 0; }},
      // Fixed password flows.
      {"a fixed password without encryption is dropped",
       {{"FixPassword", "1"}, {"Password", "x"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.FixPassword && t.CryptPwd.isEmpty(); }},
      {"a fixed password that is empty is asked for at the run",
       {{"Encrypt", "1"}, {"FixPassword", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return t.EncryptionOn() && !t.FixPassword; }},
      // Capabilities of the destination: unknown keeps, a file system that
      // lacks them switches off, separate files in a folder only.
      {"a destination not there keeps the copy options",
       {{"CopySummary", "1"},
        {"CopyAltStreams", "1"},
        {"CopyPermissions", "1"},
        {"CreationTime", "1"},
        {"UseVss", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // Even the creation time stays, although both known destinations below lose it. Options
         // are not thrown away just because a drive is absent at the moment.
         return t.CopySummary && t.CopyAltStreams && t.CopyPermissions && t.CreationTime &&
                t.UseVss;
       }},
      {"a file system without xattrs or ACLs: no streams, summary or permissions",
       {{"CopySummary", "1"},
        {"CopyAltStreams", "1"},
        {"CopyPermissions", "1"},
        {"CreationTime", "1"}},
       FatDest(),
       {"CreationTime", "CopySummary", "CopyAltStreams", "CopyPermissions"},
       [](const TBackupTaskModel &t) {
         // The four keys are expected in the order in which NormaliseTask reports them, not in
         // that of the file.
         return !t.CopySummary && !t.CopyAltStreams && !t.CopyPermissions && !t.CreationTime;
       }},
      {"a POSIX file system keeps streams, summary and permissions, never creation times",
       {{"CopySummary", "1"},
        {"CopyAltStreams", "1"},
        {"CopyPermissions", "1"},
        {"CreationTime", "1"}},
       PosixDest(),
       {"CreationTime"},
       [](const TBackupTaskModel &t) {
         // Same keys as in the case before, but now only the creation time is lost, which shows
         // that the other three depend on xattrs and ACLs.
         return t.CopySummary && t.CopyAltStreams && t.CopyPermissions && !t.CreationTime;
       }},
      {"streams are not copied into compressed files",
       {{"CopyAltStreams", "1"}, {"Compress", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.CopyAltStreams && t.Compress; }},
      {"zip methods copy none of them",
       {{"DestMode", "7"}, {"CopyPermissions", "1"}, {"CopyAltStreams", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // Here the method decides, so the options go although the destination is unknown, and
         // reading alone already removes them.
         return !t.CopyPermissions && !t.CopyAltStreams && !t.CreationTime;
       }},
      {"no snapshots can be made: no shadow copies",
       {{"UseVss", "1"}, {"CreationTime", "0"}},
       PosixDest(),
       {"UseVss"},
       [](const TBackupTaskModel &t) { return !t.UseVss; }},
      {"the trash only on a local file system that has one",
       {{"SyncMode", "1"}, {"UseRecycler", "1"}, {"CreationTime", "0"}},
       [] {
         // Takes only the trash away from a known destination. The case also writes CreationTime
         // as 0, so that UseRecycler is the one key left to report.
         TOptionEnvironment e = FatDest();
         e.DestTrash = false;
         return e;
       }(),
       {"UseRecycler"},
       [](const TBackupTaskModel &t) { return !t.UseRecycler; }},
      // Links and values of the option pages.
      {"junction paths only while links are followed, for methods 0 and 6",
       {{"IgnoreJunctions", "1"}, {"AllowJunctions", "1"}, {"FollowJunctions", "1"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) { return !t.UseJunctions && !t.FollowJunctions; }},
      {"values outside their ranges",
       {{"Timeout", "5000"},
        {"TimeoutMax", "0"},
        {"Speed", "-3"},
        {"BufferSize", "1024"},
        {"Priority", "6"},
        {"ZipSize", "60000"},
        {"DestMode", "4"}},
       unknown,
       {},
       [](const TBackupTaskModel &t) {
         // Some values move to the nearest limit: a timeout of 5000 becomes 3600, a TimeoutMax of
         // 0 becomes 1, a speed of -3 becomes 0 and a buffer of 1024 becomes 65536. Priority 6
         // falls back to normal, and a zip size of 60000 becomes 0 instead of being raised.
         return t.CopyTimeout == 3600 && t.TimeOutMax == 1 && t.MaxRate == 0 &&
                t.TaskBufferSize == 65536 && t.TaskPriority == tpNormal && t.MaxZipSize == 0;
       }},
  };
  for (const Case &c : cases) {
    // Adds the rule to each failure message; without it a failing line in this shared loop would
    // not say which case it belongs to.
    SCOPED_TRACE(c.Rule);
    TBackupTaskModel task = ReadWith(c.Keys, dir);
    // Must run before Expect, because rules that depend on the destination take effect only in
    // this call.
    EXPECT_EQ(NormaliseTask(task, c.Env), c.Changed);
    EXPECT_TRUE(c.Expect(task));
    // A normalised task stays as it is.
    EXPECT_EQ(NormaliseTask(task, c.Env), QStringList());
  }
}

TEST(TaskOptions, NormaliseReportsEveryKeyItChanges) {
  // Filled directly, so no reader has settled anything and the report has to name every change.
  TBackupTaskModel task;
  // Out of range, so the method falls back to 0. That is no zip archive method, which in turn
  // rules out enciphered file names.
  task.DestMode = 12;
  task.Encrypt = 1;
  task.EncryptFilenames = true;
  task.DeleteFile = true;
  // Conflicts with DeleteFile, and synchronisation wins. Encrypt has no conflict and is therefore
  // missing from the list.
  task.SyncMode = 1;
  EXPECT_EQ(NormaliseTask(task), QStringList({"DestMode", "DeleteFile", "EncryptFilenames"}));
  // A new task is consistent.
  TBackupTaskModel fresh;
  EXPECT_EQ(NormaliseTask(fresh), QStringList());
}

TEST(TaskOptions, WhatARunDoes) {
  TBackupTaskModel task;
  task.DestMode = 4;
  task.Encrypt = 1;
  task.Compress = false;
  // The Effective functions answer for the run without touching the task: an encrypted archive of
  // method 4 is compressed although Compress is off.
  EXPECT_TRUE(EffectiveCompress(task));
  task.EncryptFilenames = true;
  EXPECT_TRUE(EffectiveEncryptFilenames(task));
  // The flag for file names is still set, but separate files have no archive to hide the names in.
  task.DestMode = 0;
  EXPECT_FALSE(EffectiveEncryptFilenames(task));
  task.CompressAsZip = true;
  // Asking for zip format has no effect until Compress is on as well, as the next two lines show.
  EXPECT_FALSE(EffectiveCompressAsZip(task));
  task.Compress = true;
  EXPECT_TRUE(EffectiveCompressAsZip(task));

  // Nice values run against the priority: the larger the number, the less processor time the copy
  // gets. Normal has to be 0 so that such a run leaves its priority alone.
  EXPECT_EQ(CopyNiceValue(tpLowest), 15);
  EXPECT_EQ(CopyNiceValue(tpNormal), 0);
  EXPECT_EQ(CopyNiceValue(tpHighest), -10);
  // The text is a colon-separated list of what the run holds off. Once the display may go off,
  // idle must leave the list, while sleep stays blocked so that the backup is not interrupted.
  EXPECT_EQ(RunInhibitorWhat(task), QStringLiteral("idle:sleep"));
  task.DisplayOff = true;
  EXPECT_EQ(RunInhibitorWhat(task), QStringLiteral("sleep"));
}
