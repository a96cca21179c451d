// Restore runs that restore several files at once: what comes back, what
// the log says and in which order, and what a cancel leaves.

#include "AesLib.h"
#include "ConsoleProgress.h"
#include "ExtendedAttributes.h"
#include "RestoreTestHelpers.h"
#include "RunControl.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QByteArray Password("parallel restore password");

// Three folders of files of every size class (empty, small, several
// blocks), modes, times with nanoseconds and some streams; "plain" and
// "more" are backed up as they are, "gz" packed and "enc" encrypted, into
// one backup whose list mixes them.
QStringList MakeSource(RestoreFixture &F) {
  QStringList names;
  int n = 0;
  for (const char *folder : {"plain", "gz", "enc", "more"}) {
    for (int i = 0; i < 24; ++i, ++n) {
      const QString name =
          QLatin1String(folder) + QStringLiteral("/f%1.dat").arg(i, 2, 10, QChar('0'));
      const qsizetype size = i % 8 == 0 ? 0 : i % 8 == 7 ? 300000 + n : 100 * n + i;
      QByteArray data(size, char('a' + n % 26));
      for (qsizetype k = 0; k < size; k += 97) data[k] = char(n + k);
      const QString path = F.Src + u'/' + name;
      WriteFile(path, data, Old.addSecs(3600 * n));
      const QByteArray p = QFile::encodeName(path);
      ::chmod(p.constData(), n % 3 == 0 ? 0600 : n % 3 == 1 ? 0640 : 0755);
      const struct timespec times[2] = {{Old.toSecsSinceEpoch(), 0},
                                        {Old.toSecsSinceEpoch() + 3600 * n, 1000L * n + 7}};
      ::utimensat(AT_FDCWD, p.constData(), times, 0);
      if (i % 5 == 0) SetXattr(path, "user.note", "note " + QByteArray::number(n), false);
      names << name;
    }
  }
  return names;
}

void MakeBackup(RestoreFixture &F) {
  F.BackupTask.CopyPermissions = true;
  F.BackupTask.CopyAltStreams = true;
  for (const char *folder : {"plain", "more"})
    F.Backup(F.Src + u'/' + QLatin1String(folder), F.Bak + u'/' + QLatin1String(folder));
  F.BackupTask.Compress = true;
  F.Backup(F.Src + QStringLiteral("/gz"), F.Bak + QStringLiteral("/gz"));
  F.BackupTask.Compress = false;
  F.Backup(F.Src + QStringLiteral("/enc"), F.Bak + QStringLiteral("/enc"), [](TBackupJob &Job) {
    Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
  });
  F.Task.DefPwd = QString::fromUtf8(Password);
  F.Task.CopyPermissions = true;
  F.Task.CopyAltStreams = true;
}

// The destinations of the "Restored:" lines of a log, in their order.
QStringList RestoredLines(const QString &Log, const QString &Out) {
  QStringList lines;
  static const QRegularExpression line(QStringLiteral("Restored: (\\S+)"));
  for (auto m = line.globalMatch(Log); m.hasNext();)
    lines << m.next().captured(1).mid(Out.size() + 1);
  return lines;
}

struct TimeNs {
  qint64 Sec;
  long Nsec;
  bool operator==(const TimeNs &) const = default;
};
TimeNs MTimeNs(const QString &Path) {
  struct stat st {};
  ::stat(QFile::encodeName(Path).constData(), &st);
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Bytes, time, mode and the stream of the file Name in Out as in Src.
void ExpectSame(const QString &Src, const QString &Out, const QString &Name, bool Streams) {
  SCOPED_TRACE(Name.toStdString());
  const QString a = Src + u'/' + Name, b = Out + u'/' + Name;
  EXPECT_EQ(TestEnv::readFile(b), TestEnv::readFile(a));
  const TimeNs ta = MTimeNs(a), tb = MTimeNs(b);
  EXPECT_EQ(tb.Sec, ta.Sec);
  EXPECT_EQ(tb.Nsec, ta.Nsec);
  EXPECT_EQ(ModeOf(b), ModeOf(a));
  if (Streams) {
    EXPECT_EQ(XattrOf(b, "user.note"), XattrOf(a, "user.note"));
  }
}

// A progress display whose Stop is pressed once Count files were reported
// restored.
class TStopAfter : public TConsoleProgress {
 public:
  TStopAfter(QIODevice *Out, int Count) : TConsoleProgress(Out), FLeft(Count) {}
  bool Stopped() const override { return FLeft <= 0; }
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 ASize) override {
    TConsoleProgress::UpdatePrompt(ASource, AHint, APrompt, ASize);
    // The restore passes the file as the hint and its outcome as the prompt.
    if (APrompt == QStringLiteral("was restored")) --FLeft;
  }

 private:
  int FLeft;
};

}  // namespace

// The run with its files restored several at once (the normal log) brings
// back the same files, and logs and counts them in the same order, as the
// run that restores one at a time (a detailed log shows each destination
// before its restore, so nothing goes ahead of it there).
TEST(RestoreParallel, SameFilesLogAndCountsAsOneAtATime) {
  RestoreFixture f;
  const QStringList names = MakeSource(f);
  MakeBackup(f);
  const QString outs[2] = {f.Dir + QStringLiteral("/parallel"), f.Dir + QStringLiteral("/single")};
  QStringList logged[2];
  TRestoreRunResult results[2];
  for (int run = 0; run < 2; ++run) {
    const QString log = f.Dir + QStringLiteral("/run%1.log").arg(run);
    f.Log.OpenLogFile(run == 0 ? 2 : 3, log, false);
    f.Task.DestDir = outs[run];
    results[run] = f.Restore();
    f.Log.FlushLogFile(0);
    const QString text = QString::fromUtf8(TestEnv::readFile(log));
    EXPECT_EQ(results[run].ExitCode, 0) << text.toStdString();
    logged[run] = RestoredLines(text, outs[run]);
  }
  EXPECT_EQ(results[0].Restored, names.size());
  EXPECT_EQ(results[1].Restored, names.size());
  EXPECT_EQ(results[0].Errors, 0);
  EXPECT_EQ(logged[0], logged[1]);
  EXPECT_EQ(logged[0].size(), names.size());
  EXPECT_EQ(Tree(outs[0]), Tree(outs[1]));
  for (const QString &name : names) {
    // Packed copies carry no streams.
    const bool streams = !name.startsWith(QStringLiteral("gz/"));
    ExpectSame(f.Src, outs[0], name, streams);
    ExpectSame(f.Src, outs[1], name, streams);
  }
}

// A stop in the middle leaves no temporary file and no half file: every
// file there is complete, and the log and the count name exactly the files
// that are there; a file that was there before and was not reached stays.
TEST(RestoreParallel, CancelLeavesOnlyCompleteFilesAndSaysWhich) {
  RestoreFixture f;
  const QStringList names = MakeSource(f);
  MakeBackup(f);
  f.Log.OpenLogFile(2, f.LogFile, false);
  const QString last = names.last();
  WriteFile(f.Out + u'/' + last, "the user's file", Old.addYears(-5));
  QBuffer console;
  console.open(QIODevice::WriteOnly);
  TStopAfter progress(&console, 3);
  TRestoreRunContext c;
  c.Interaction = iaQuiet;
  c.Progress = &progress;
  const TRestoreRunResult r = f.Restore(c);
  EXPECT_EQ(r.ExitCode, 5);
  const QStringList tree = Tree(f.Out);
  QStringList files;
  for (const QString &entry : tree) {
    if (entry.endsWith(u'/')) continue;
    EXPECT_TRUE(names.contains(entry)) << "a temporary or stray file: " << entry.toStdString();
    files << entry;
  }
  ASSERT_LT(files.size(), names.size()) << "the stop came too late to show anything";
  QStringList restored = RestoredLines(f.LogText(), f.Out);
  EXPECT_EQ(r.Restored, restored.size());
  EXPECT_GE(restored.size(), 3);
  EXPECT_EQ(TestEnv::readFile(f.Out + u'/' + last), "the user's file");
  restored << last;
  restored.sort();
  EXPECT_EQ(restored, files);
  for (const QString &name : files)
    if (name != last) ExpectSame(f.Src, f.Out, name, !name.startsWith(QStringLiteral("gz/")));
}

// A pause holds the files started ahead as well: while it lasts no file is
// completed beyond the one the run had in hand (a small file done on the
// run's own thread does not stop for a pause), and after it the run goes
// on to the end.
TEST(RestoreParallel, PauseHoldsTheFilesStartedAhead) {
  RestoreFixture f;
  QStringList names;
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("f%1.dat").arg(i, 2, 10, QChar('0'));
    WriteFile(f.Src + u'/' + name, QByteArray(1000 + i, char('a' + i % 26)), Old.addSecs(i));
    names << name;
  }
  f.Backup(f.Src, f.Bak);
  f.Log.OpenLogFile(2, f.LogFile, false);
  TRunControl control;
  control.RequestPause(true);
  TRestoreRunContext c;
  c.Interaction = iaQuiet;
  c.Control = &control;
  TRestoreRunResult r;
  std::thread run([&] { r = f.Restore(c); });
  const auto files = [&] {
    int n = 0;
    for (const QString &entry : Tree(f.Out))
      if (!entry.endsWith(u'/')) ++n;
    return n;
  };
  // However long the pause lasts, nothing more is done.
  for (int i = 0; i < 30; ++i) {
    EXPECT_LE(files(), 1);
    QThread::msleep(10);
  }
  control.RequestPause(false);
  run.join();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(r.Restored, names.size());
  QStringList logged = RestoredLines(f.LogText(), f.Out);
  logged.sort();
  EXPECT_EQ(logged, names);
  EXPECT_EQ(files(), names.size());
}
