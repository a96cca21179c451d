// What others do to the file system while a copy, an extraction or a
// restore runs: folders of the target swapped for links to elsewhere, and a
// writer killed in the middle of replacing a copy.

#include "CopyThreadHelpers.h"
#include "ExtFileTools.h"
#include "ExtFileToolsBackup.h"
#include "ExtFileToolsRestore.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "ZipHelpers.h"
#include "ZipUtilsRead.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>

using namespace TestEnv;

namespace {

// Every entry below Dir, links not followed (a link is listed, not entered).
QStringList AllEntries(const QString &Dir) {
  QStringList list;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) list << it.next();
  return list;
}

// Exchanges A and B (a folder and a link) in a loop until stopped.
class Swapper {
 public:
  Swapper(const QString &A, const QString &B)
      : FA(QFile::encodeName(A)), FB(QFile::encodeName(B)), FThread([this] { Run(); }) {}
  ~Swapper() { Stop(); }
  int Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    return FSwaps;
  }

 private:
  void Run() {
    while (!FStop) {
      if (::renameat2(AT_FDCWD, FA.constData(), AT_FDCWD, FB.constData(), RENAME_EXCHANGE) == 0)
        ++FSwaps;
    }
  }
  QByteArray FA, FB;
  std::atomic<bool> FStop{false};
  int FSwaps = 0;
  std::thread FThread;
};

// A target folder with the folder "d/sub", beside it the link "d/evil" to a
// folder outside.
struct SwapTarget {
  QString dir = makeTempDir();
  QString target = dir + "/target";
  QString outside = dir + "/outside";
  SwapTarget() {
    QDir().mkpath(target + "/d/sub");
    QDir().mkpath(outside);
    EXPECT_TRUE(QFile::link(outside, target + "/d/evil"));
  }
  std::unique_ptr<Swapper> Swap() const {
    return std::make_unique<Swapper>(target + "/d/sub", target + "/d/evil");
  }
  // Fails the test when anything is outside.
  void ExpectNothingOutside() const {
    const QStringList found = AllEntries(outside);
    EXPECT_EQ(found.size(), 0) << found.mid(0, 3).join(' ').toStdString();
  }
};

}  // namespace

// A folder of the extraction target is swapped for a link to an outside
// folder again and again while a few thousand entries are extracted into
// it: entries meet the link or the folder, never the outside.
TEST(Race, ExtractionNeverFollowsAFolderSwappedForALink) {
  const SwapTarget t;
  const QString &dir = t.dir, &target = t.target;
  QList<QPair<QByteArray, QByteArray>> entries;
  for (int i = 0; i < 3000; ++i)
    entries.append({"d/sub/" + QByteArray::number(i % 7) + "/f" + QByteArray::number(i),
                    "entry " + QByteArray::number(i)});
  const QString zipName = dir + "/many.zip";
  writeFile(zipName, StoredArchive(entries));
  TZipRead zip(zipName);
  zip.ReadDirectory();
  int extracted = 0, refused = 0, other = 0;
  {
    const auto swapper = t.Swap();
    for (int i = 0; i < zip.Directory().Count(); ++i) {
      try {
        zip.ExtractToDir(i, target, false);
        ++extracted;
      } catch (const EZipError &e) {
        if (e.ZipError == 0x4121)
          ++refused;
        else
          ++other;
      }
    }
    EXPECT_GT(swapper->Stop(), 100) << "the swaps must really race the extraction";
  }
  t.ExpectNothingOutside();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(extracted + refused, 3000);
  EXPECT_GT(extracted, 0);
  // What was extracted is inside, in whichever name the folder has now.
  int files = 0;
  for (const QString &path : AllEntries(target))
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) ++files;
  EXPECT_EQ(files, extracted);
}

// The same for restore threads given their target folder: a plain copy and
// a ".gz" restored again and again into a folder that keeps being swapped
// for a link.
TEST(Race, RestoreIntoATargetNeverFollowsAFolderSwappedForALink) {
  const SwapTarget st;
  const QString &dir = st.dir, &target = st.target;
  writeFile(dir + "/backup/file.txt", "plain copy");
  writeFile(dir + "/source.txt", TextBytes(3000));
  TWinCopyThread gz(dir + "/source.txt", dir + "/backup/file.txt.gz", nullptr, {coCompress});
  RunToEnd(gz);
  ASSERT_EQ(gz.ErrorCode(), 0);
  int restored = 0, refused = 0, other = 0;
  {
    const auto swapper = st.Swap();
    for (int i = 0; i < 600; ++i) {
      const QString dest = target + "/d/sub/r" + QString::number(i);
      std::unique_ptr<TCopyThread> t;
      if (i % 2)
        t = std::make_unique<TGUnZipThread>(dir + "/backup/file.txt.gz", dest, nullptr);
      else
        t = std::make_unique<TDecryptThread>(dir + "/backup/file.txt", dest, nullptr);
      t->SetTargetDir(target);
      t->SetOverwrite(true);
      RunToEnd(*t);
      if (t->ErrorCode() == 0)
        ++restored;
      else if ((t->ErrorCode() & 0xFFF) == 0x121)
        ++refused;
      else
        ++other;
    }
    EXPECT_GT(swapper->Stop(), 100);
  }
  st.ExpectNothingOutside();
  EXPECT_EQ(other, 0);
  EXPECT_GT(restored, 0);
  // A destination outside its target is refused as a whole.
  TDecryptThread away(dir + "/backup/file.txt", st.outside + "/x", nullptr);
  away.SetTargetDir(target);
  RunToEnd(away);
  EXPECT_EQ(away.ErrorCode(), 0x1121);
  EXPECT_TRUE(away.SysErrorMsg().contains("outside the target folder"));
}

// ---- A writer killed while it replaces a copy ---------------------------------------
//
// The child part replaces Dir/copy.bin with Dir/a.bin and Dir/b.bin in turn
// until it is killed (or once, when asked).

namespace {
constexpr char ReplaceEnv[] = "CV_RACE_REPLACE_DIR";
constexpr char ReplaceOnceEnv[] = "CV_RACE_REPLACE_ONCE";
}  // namespace

TEST(Race, ChildReplacesACopyInALoop) {
  const QByteArray env = qgetenv(ReplaceEnv);
  if (env.isEmpty()) GTEST_SKIP() << "runs only as the child of the test below";
  const QString dir = QString::fromLocal8Bit(env);
  const bool once = !qgetenv(ReplaceOnceEnv).isEmpty();
  for (int i = 0;; ++i) {
    TWinCopyThread t(dir + (i % 2 ? "/a.bin" : "/b.bin"), dir + "/out/copy.bin", nullptr,
                     {coOverwrite});
    RunToEnd(t);
    ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    if (once) break;
  }
}

TEST(Race, AKilledReplacementLeavesTheOldCopyAndNoTemporaryFile) {
  if (!qgetenv(ReplaceEnv).isEmpty()) GTEST_SKIP() << "the child part";
  const QString dir = makeTempDir();
  const QByteArray a = RandomBytes(16 << 20, 1), b = RandomBytes(16 << 20, 2);
  writeFile(dir + "/a.bin", a);
  writeFile(dir + "/b.bin", b);
  writeFile(dir + "/out/copy.bin", a);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(ReplaceEnv, dir);
  const auto child = [&](bool once) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = env;
    if (once) e.insert(ReplaceOnceEnv, "1");
    p->setProcessEnvironment(e);
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_filter=Race.ChildReplacesACopyInALoop"});
    EXPECT_TRUE(p->waitForStarted());
    return p;
  };
  QElapsedTimer timer;
  timer.start();
  int kills = 0;
  // A few seconds, and at least a handful of kills on a slow machine.
  while (timer.elapsed() < 2500 || (kills < 5 && timer.elapsed() < 30000)) {
    auto p = child(false);
    QThread::msleep(QRandomGenerator::global()->bounded(400));
    p->kill();
    p->waitForFinished();
    ++kills;
    const QByteArray now = readFile(dir + "/out/copy.bin");
    ASSERT_TRUE(now == a || now == b) << "the copy is one whole version after kill " << kills;
    // A killed writer leaves at most the one file of its last moment, which
    // the next writer removes.
    EXPECT_LE(Entries(dir + "/out").size(), 2) << Entries(dir + "/out").join(' ').toStdString();
  }
  auto last = child(true);
  ASSERT_TRUE(last->waitForFinished(60000));
  EXPECT_EQ(last->exitCode(), 0) << last->readAll().toStdString();
  EXPECT_EQ(Entries(dir + "/out"), QStringList{"copy.bin"});
  EXPECT_GE(kills, 5);
}
