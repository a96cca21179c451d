/*
 * Runs the shadow-copy thread and the object that talks to the service against a fake machine,
 * whose provider keeps snapshots as directories in a store. The thread tests follow one path: set
 * the log and status sinks, start, wait, read the outcome, then destroy the thread, which is when
 * its snapshot goes. The other tests call TVolumeShadowCopy directly for the log file, external
 * commands, queries and deletions. Most results are checked through the log text, so the exact
 * wording and order of log lines is part of what is pinned down.
 */
#include "VssUtils.h"

// The stream interfaces and the shadow-copy service share one HRESULT.
#include "IStreamApi.h"
#include "VssFakes.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

using namespace VssFakes;

namespace {

// Waits for the thread the way the engine does: short sleeps, events processed.
void WaitDone(TVssThread &t) {
  // At one millisecond or more per round the limit is about twenty seconds, so a thread that hangs
  // fails the test instead of blocking the run.
  for (int i = 0; i < 20000 && !t.Done(); ++i) {
    QThread::msleep(1);
    QCoreApplication::processEvents();
  }
  // A fatal assertion in a helper returns from the helper alone. After a timeout the caller
  // carries on, and its own checks then run against an unfinished thread.
  ASSERT_TRUE(t.Done());
}

// A suspended thread for Path with its log in Log, started and waited for.
std::unique_ptr<TVssThread> RunThread(const QString &path, const QString &log) {
  // The caller gets ownership. The log name is set before writing is switched on, because
  // switching it on opens the file, and both come before Start so that the thread's first lines
  // are not lost.
  std::unique_ptr<TVssThread> t(CreateVssThread(path, true));
  t->SetLogFileName(log);
  t->SetWriteLog(true);
  t->Start();
  WaitDone(*t);
  return t;
}

// Matches by prefix, for lines that end in a generated id and so can't be compared whole.
bool Contains(const QStringList &log, const QString &prefix) {
  for (const QString &l : log)
    if (l.startsWith(prefix)) return true;
  return false;
}

}  // namespace

// With no service the failure has to show up as state and log lines, not as an exception, and
// source paths must remain usable.
TEST(ShadowCopy, WithoutTheServiceTheThreadFailsAndTheRunGoesOn) {
  Machine m(false);
  EXPECT_FALSE(VssApiAvailable());
  // Starts out non-null on purpose: the null check below then proves that a failed creation clears
  // the caller's pointer and doesn't merely leave it alone.
  IVssBackupComponentsPtr components = std::make_shared<FakeBackupComponents>();
  EXPECT_EQ(CreateVssBackupComponents(components), E_UNEXPECTED);
  EXPECT_EQ(components, nullptr);

  const QString log = m.Root + QStringLiteral("/CvVss.log");
  std::unique_ptr<TVssThread> t(CreateVssThread(m.Data + QLatin1Char('/'), true));
  t->SetLogFileName(log);
  t->SetWriteLog(true);
  EXPECT_FALSE(t->Done());
  t->Start();
  WaitDone(*t);
  EXPECT_FALSE(t->Success());
  EXPECT_TRUE(t->ShadowDeviceName().isEmpty());
  // The leading line break yields an empty line first, so the text still stands as a line of its
  // own in the list checked below. It also shows that the caller can write to the log after the
  // thread has ended.
  t->WriteLineToLog(QStringLiteral("\r\nSnapshot creation failed"));
  const QStringList lines = LogLines(log);
  EXPECT_TRUE(
      lines.contains(QStringLiteral("ERROR : Snapshots could not be made on this system!")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Snapshot creation failed")));
  // The caller reads its sources where they are.
  EXPECT_EQ(t->SnapshotPathOf(m.Data + QStringLiteral("/a.txt")),
            m.Data + QStringLiteral("/a.txt"));
  // The failure came before the provider was asked for anything.
  EXPECT_EQ(m.Provider->Created, 0);
}

// Follows a snapshot through its whole life: leftovers cleared, copy made, old content read from
// it, document saved, copy removed. The steps build on each other, so their order matters.
TEST(ShadowCopy, SnapshotIsMadeReadAndRemoved) {
  Machine m;
  ASSERT_TRUE(VssApiAvailable());
  TestEnv::writeFile(m.Data + QStringLiteral("/docs/a file.txt"), "before");
  // A snapshot left behind by a run that crashed.
  const QString stale = QStringLiteral("corvane-999999999-1-0123456789abcdef0123456789abcdef");
  // Put straight into the store, without the provider's knowledge, so the thread has to find it by
  // looking there. The log line and the count of two removals at the end depend on it.
  QDir().mkpath(m.Provider->Store + QLatin1Char('/') + stale);

  const QString log = m.Root + QStringLiteral("/CvVss.log");
  QStringList status;
  // Any path on the drive will do: the thread works on its mount point.
  std::unique_ptr<TVssThread> t(CreateVssThread(m.Data + QStringLiteral("/docs"), true));
  // The path given was the docs directory, yet the drive is the mount point with a slash added.
  // SnapshotPathOf depends on this when it swaps the front of a path for the device name.
  EXPECT_EQ(t->Drive(), m.Data + QLatin1Char('/'));
  t->SetLogFileName(log);
  t->SetWriteLog(true);
  // The callback holds a reference to status, so the list has to outlive the thread object;
  // declaring it first ensures that.
  t->SetOnStatusMessage([&status](const QString &s) { status.append(s); });
  t->WriteLineToLog(QStringLiteral("Corvane is creating a snapshot: now"));
  t->Start();
  WaitDone(*t);
  // Fatal, since everything after it needs a snapshot. The log is printed on failure because it
  // names the call that went wrong.
  ASSERT_TRUE(t->Success()) << LogLines(log).join(QLatin1Char('\n')).toStdString();

  const QString device = t->ShadowDeviceName();
  EXPECT_TRUE(device.startsWith(m.Provider->Store + QStringLiteral("/corvane-")));
  const QString inSnapshot = t->SnapshotPathOf(m.Data + QStringLiteral("/docs/a file.txt"));
  EXPECT_EQ(inSnapshot, device + QStringLiteral("/docs/a file.txt"));
  // Changing the live file after the snapshot is what gives the next check its value: a device
  // that merely pointed back at the source would read "after".
  TestEnv::writeFile(m.Data + QStringLiteral("/docs/a file.txt"), "after");
  EXPECT_EQ(TestEnv::readFile(inSnapshot), QByteArray("before"));
  // A path on another volume has no counterpart in this snapshot and comes back unchanged.
  EXPECT_EQ(t->SnapshotPathOf(m.Other + QStringLiteral("/x")), m.Other + QStringLiteral("/x"));

  // Compares all 17 messages in order. Entries 9 and 16 contain a generated id, so each is
  // compared with itself here and by prefix below. Using value() gives an empty string when the
  // list is too short, so a missing message is a failed comparison and not a crash.
  EXPECT_EQ(
      status,
      (QStringList{
          QStringLiteral("Initializing IVssBackupComponents Interface ..."),
          QStringLiteral("Gathering writer metadata ..."),
          QStringLiteral("Initialize writer metadata ..."),
          QStringLiteral("Discover directly excluded components ..."),
          QStringLiteral("Discover components that reside outside the shadow set ..."),
          QStringLiteral("Discover all excluded components ..."),
          QStringLiteral("Discover excluded writers ..."),
          QStringLiteral("Discover explicitly included components ..."),
          QStringLiteral("Select explicitly included components ..."),
          status.value(9),  // "Creating shadow set {{...}} ..."
          QStringLiteral("Add volumes to snapshot set ..."),
          QStringLiteral("Preparing for backup ..."), QStringLiteral("Gathering writer status ..."),
          QStringLiteral("Creating the shadow copy ..."),
          QStringLiteral("Gathering writer status ..."),
          QStringLiteral("Shadow copy set successfully created"),
          status.value(16),  // "Querying all shadow copies with the SnapshotSetID ..."
      }));
  // This message has doubled braces around the id while the query message has single ones; both
  // forms are expected exactly.
  EXPECT_TRUE(status.value(9).startsWith(QStringLiteral("Creating shadow set {{")));
  EXPECT_TRUE(status.value(16).startsWith(
      QStringLiteral("Querying all shadow copies with the SnapshotSetID {")));

  // The document of the backup: UTF-16LE, no byte-order mark.
  const QString doc = m.Root + QStringLiteral("/VssBackupDoc.xml");
  t->SaveBackupComponentsDocument(doc);
  const QByteArray raw = TestEnv::readFile(doc);
  // Has to be fatal, because the bytes are reinterpreted as 16-bit units below.
  ASSERT_GE(raw.size(), 4);
  // In UTF-16LE "<" is the bytes 3C 00, so a byte-order mark in front would fail here. The length
  // is passed explicitly because the literal contains a zero byte.
  EXPECT_EQ(raw.left(2), QByteArray("<\0", 2));
  EXPECT_EQ(raw.size() % 2, 0);
  // The size is halved because fromUtf16 counts code units, not bytes. Without a mark it takes
  // them in the host's byte order, which must be little-endian for this to work.
  const QString xml =
      QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<BackupComponents")));
  EXPECT_TRUE(xml.contains(device));

  t->DeleteShadowCopy();
  EXPECT_TRUE(QFileInfo::exists(device));  // it goes with the thread
  // Destroying the thread removes the snapshot and writes the deletion lines, so the log is read
  // only afterwards. The device name was copied earlier and remains valid.
  t.reset();
  EXPECT_FALSE(QFileInfo::exists(device));
  EXPECT_TRUE(QDir(m.Provider->Store).isEmpty());

  const QStringList lines = LogLines(log);
  // The line written before Start comes first and the thread's own follows, so caller and thread
  // share one log in call order.
  EXPECT_EQ(lines.value(0), QStringLiteral("Corvane is creating a snapshot: now"));
  EXPECT_EQ(lines.value(1),
            QStringLiteral("Starting snapshot creation for \"") + m.Data + QStringLiteral("/\""));
  EXPECT_TRUE(lines.contains(QStringLiteral("- Removed shadow copy \"") + stale +
                             QStringLiteral("\" left by an earlier run")));
  EXPECT_TRUE(Contains(lines, QStringLiteral("Creating shadow set {{")));
  EXPECT_TRUE(lines.contains(QStringLiteral("- Adding volume ") + m.VolumeOf(m.Data) +
                             QStringLiteral(" [") + m.Data +
                             QStringLiteral("] to the shadow set...")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Shadow copy set successfully created")));
  EXPECT_TRUE(
      lines.contains(QStringLiteral("Discover excluded writes ...")));  // the log's own wording
  EXPECT_TRUE(lines.contains(QStringLiteral("List of created shadow copies:")));
  EXPECT_TRUE(Contains(lines, QStringLiteral("* SNAPSHOT ID = {")));
  EXPECT_TRUE(lines.contains(QStringLiteral("   - Original Volume name: ") + m.VolumeOf(m.Data) +
                             QStringLiteral(" [") + m.Data + QLatin1Char(']')));
  EXPECT_TRUE(lines.contains(QStringLiteral("   - Shadow copy device name: ") + device));
  EXPECT_TRUE(
      lines.contains(QStringLiteral("   - Provider id: {11111111-2222-3333-4444-555555555555}")));
  EXPECT_TRUE(lines.contains(QStringLiteral("   - Attributes:  Auto_Release Differential")));
  EXPECT_TRUE(lines.contains(QStringLiteral("- There were no writer components in this backup")));
  EXPECT_TRUE(Contains(lines, QStringLiteral("- Deleting shadow copy \"{")));
  EXPECT_EQ(m.Provider->Removed.size(), 2);  // the stale one and ours
}

// Checks that the end of the log tells a reader which call failed and why, since that is where
// they will look first.
TEST(ShadowCopy, UnsupportedVolumeEndsTheLogWithTheFailedCall) {
  Machine m(true, false);  // the data volume is xfs: no provider for it
  const QString log = m.Root + QStringLiteral("/CvVss.log");
  std::unique_ptr<TVssThread> t = RunThread(m.Data, log);
  EXPECT_FALSE(t->Success());
  QStringList lines = LogLines(log);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // Keeps the start index of the slice below from going negative when the log is short.
  ASSERT_GE(lines.size(), 4);
  // The first three lines have the form CheckVssResult logs for a failed call. The fourth is
  // "ERROR : " followed by the message of the exception it raises, so the cause appears again as
  // the very last line.
  EXPECT_EQ(
      lines.mid(lines.size() - 4),
      (QStringList{QStringLiteral("ERROR : COM call \"TVolumeShadowCopy.AddToSnapshotSet:"
                                  "VssBackupComponents.AddToSnapshotSet\" failed."),
                   QStringLiteral("- Returned HRESULT = $8004230C"),
                   QStringLiteral("- Error text: VSS: specified volume is not supported"),
                   QStringLiteral("ERROR : TVolumeShadowCopy.AddToSnapshotSet:VssBackupComponents."
                                  "AddToSnapshotSet (VSS: specified volume is not supported)")}));
  // The provider's own explanation is logged as well, but earlier, so it is searched for in the
  // whole log and not in the last four lines.
  EXPECT_TRUE(lines.contains(
      QStringLiteral("- Provider error: no snapshot provider for the xfs volume mounted at ") +
      m.Data));
}

TEST(ShadowCopy, ProviderFailureIsLoggedAndNothingIsLeft) {
  Machine m;
  // Makes the copy itself fail, later than the unsupported volume does. The provider's text and
  // the service's general error text must both reach the log.
  m.Provider->FailCreate = true;
  const QString log = m.Root + QStringLiteral("/CvVss.log");
  std::unique_ptr<TVssThread> t = RunThread(m.Data, log);
  EXPECT_FALSE(t->Success());
  const QStringList lines = LogLines(log);
  EXPECT_TRUE(lines.contains(QStringLiteral("- Provider error: copy failed on purpose")));
  EXPECT_TRUE(lines.contains(QStringLiteral("- Error text: VSS:  unexpected provider error")));
  // Destruction is the point where a snapshot would be removed. As none was completed, the
  // provider must not be asked to remove one.
  t.reset();
  EXPECT_TRUE(m.Provider->Removed.isEmpty());
  // Accepts either outcome: the store was never created, or it exists and is empty.
  EXPECT_FALSE(QFileInfo::exists(m.Provider->Store) && !QDir(m.Provider->Store).isEmpty());
}

TEST(ShadowCopy, LogFileOpensAppendsAndFollowsItsName) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("vsslog"));
  {
    // The inner scope destroys the object, and so closes its file, before the contents are read
    // back below.
    TVolumeShadowCopy copy;
    EXPECT_EQ(copy.LogFileName(), GetTempDir() + QStringLiteral("VssUtils.log"));
    EXPECT_TRUE(copy.GetLastShadowDeviceName().isEmpty());
    // A name set while the log is closed is only stored.
    copy.SetLogFileName(dir + QStringLiteral("/a.log"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.log")));
    // Written while the log is closed, this line is dropped and not kept for later: a.log is
    // expected to begin with "one".
    copy.WriteLineToLog(QStringLiteral("lost"));
    copy.SetWriteLog(true);
    EXPECT_TRUE(copy.WriteLog());
    // Each call adds one line end and leaves breaks inside the text alone. This gives "one", "two"
    // and then, for the empty string, a bare line end, which together make up the bytes expected
    // in a.log.
    copy.WriteLineToLog(QStringLiteral("one\r\ntwo"));
    copy.WriteLineToLog(QString());
    // A new name while open: closed, and the new file is written at once.
    copy.SetLogFileName(dir + QStringLiteral("/b.log"));
    copy.WriteLineToLog(QStringLiteral("in b"));
    copy.SetWriteLog(false);
    copy.WriteLineToLog(QStringLiteral("not written"));
  }
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/a.log")), QByteArray("one\r\ntwo\r\n\r\n"));
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/b.log")), QByteArray("in b\r\n"));
  {
    // An existing log grows by an empty line at each opening; UTF-8, no BOM.
    TVolumeShadowCopy copy;
    copy.SetLogFileName(dir + QStringLiteral("/b.log"));
    copy.SetWriteLog(true);
    copy.WriteLineToLog(QStringLiteral("Grüße"));
  }
  // The old "in b" line, the empty line added on opening, then the new text as UTF-8. The literal
  // is split before the last "e" because a hex escape takes in every hex digit that follows, and
  // "e" is one.
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/b.log")),
            QByteArray("in b\r\n\r\nGr\xc3\xbc\xc3\x9f"
                       "e\r\n"));
  {
    TVolumeShadowCopy copy;
    // The missing directory is not created. Opening fails without an exception, and WriteLog
    // reporting false is how a caller learns of it.
    copy.SetLogFileName(dir + QStringLiteral("/no such dir/x.log"));
    copy.SetWriteLog(true);
    EXPECT_FALSE(copy.WriteLog());
  }
}

TEST(ShadowCopy, ExternalCommandsRunAsArgumentVectors) {
  Machine m;
  const QString log = m.Root + QStringLiteral("/cmd.log");
  TVolumeShadowCopy copy;
  copy.SetLogFileName(log);
  copy.SetWriteLog(true);
  // A shell would cut this name at the semicolon and run the rest as a second command. The file
  // appearing under the full name shows that the quoted text arrived as one argument, without its
  // quotes.
  const QString marker = m.Root + QStringLiteral("/touched; rm -rf x");
  copy.ExecuteCommand(QStringLiteral("touch"),
                      QStringLiteral("\"") + marker + QStringLiteral("\""));
  EXPECT_TRUE(QFileInfo::exists(marker));
  try {
    // The program exits with code 1. That number goes to the log only, while the exception carries
    // the general E_UNEXPECTED.
    copy.ExecuteCommand(QStringLiteral("false"), QString());
    FAIL() << "no exception";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
    EXPECT_EQ(e.Message(), QStringLiteral("Catastrophic failure"));
  }
  // Here the program can't be started at all, which is logged as a failed system call with error
  // 2, file not found, and not as an exit code.
  EXPECT_THROW(copy.ExecuteCommand(QStringLiteral("/no/such/program"), QString()), Exception);
  const QStringList lines = LogLines(log);
  EXPECT_TRUE(lines.contains(QStringLiteral("- Command completed.")));
  // The blank after "false" is there because the command and its empty argument string are joined
  // with a space.
  const qsizetype at = lines.indexOf(
      QStringLiteral("ERROR : Command line \"false \" failed!. Aborting the backup ..."));
  // indexOf gives -1 when the line is missing, and the line before it is read next, so the
  // position must be above zero.
  ASSERT_GT(at, 0);
  EXPECT_EQ(lines[at - 1], QString(53, QLatin1Char('-')));
  EXPECT_EQ(lines[at + 1], QStringLiteral("- Returned error code: 1"));
  EXPECT_EQ(lines[at + 2], QString(53, QLatin1Char('-')));
  EXPECT_TRUE(lines.contains(QStringLiteral("ERROR : Win32 call \"CreateProcess\" failed.")));
  EXPECT_TRUE(lines.contains(QStringLiteral(" - GetLastError = 2")));
}

TEST(ShadowCopy, QueryAndDeleteOperations) {
  Machine m;
  const QString log = m.Root + QStringLiteral("/ops.log");
  TVolumeShadowCopy copy;
  copy.SetLogFileName(log);
  copy.SetWriteLog(true);
  copy.Initialize(0, QString(), false);
  copy.QuerySnapshotSet(QUuid());
  EXPECT_TRUE(LogLines(log).contains(QStringLiteral("There are no shadow copies in the system")));
  // The two messages differ only in "in the system" and "on the system". As the whole log is
  // searched, that difference is what proves this call wrote its own line.
  copy.DeleteOldestSnapshot(m.Data);
  EXPECT_TRUE(LogLines(log).contains(QStringLiteral("There are no shadow copies on the system")));

  // Creation takes the volume name, whereas the deletion above was given the mount path.
  copy.CreateSnapshotSet(m.VolumeOf(m.Data));
  // Fatal because first() is called on this list below, which is not allowed when it is empty.
  ASSERT_EQ(copy.LatestSnapshotIds().size(), 1);
  const QString device = copy.GetLastShadowDeviceName();
  ASSERT_TRUE(QFileInfo::exists(device));
  copy.GetSnapshotProperties(copy.LatestSnapshotIds().first());
  EXPECT_TRUE(LogLines(log).contains(QStringLiteral("   - Shadow copy device name: ") + device));
  // Removes the copy on disk, but the object goes on listing its id; the repeated deletion below
  // relies on that.
  copy.DeleteSnapshotSet(copy.LatestSnapshotSet());
  EXPECT_FALSE(QFileInfo::exists(device));
  // Deleting what is gone fails through the check.
  EXPECT_THROW(copy.DeleteSnapshot(copy.LatestSnapshotIds().first()), EOleSysError);
  const QStringList lines = LogLines(log);
  EXPECT_TRUE(lines.contains(QStringLiteral("Error while deleting shadow copies ...")));
  EXPECT_TRUE(lines.contains(QStringLiteral(
      "- Last shadow copy that could not be deleted: \"{00000000-0000-0000-0000-000000000000}\"")));
  // A second snapshot set on one object is a programming error.
  EXPECT_THROW(copy.CreateSnapshotSet(m.VolumeOf(m.Data)), Exception);
}
