// The watchdog's window on the offscreen platform: passes asked for and
// counted down, marks that cannot change while monitoring, the background
// without a notification area, and the small windows.
#include "WatchdogWindow.h"
#include "WatchdogWindows.h"
#include "WatchdogTask.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

using namespace TestEnv;

namespace {

// Drives the watchdog's window in the test process on small tasks in temporary folders. Fixture
// writes a task and a settings file and lets the window load them; the tests then start
// monitoring, change files and call Tick() by hand to step the countdown. Watching and copying
// take their own time, so WaitUntil() keeps the event loop turning until a condition holds, and
// gives up with false after 20 seconds. The remaining tests cover closing to the background, the
// autostart entry, and the clock and small dialogs, which need no monitoring.
bool WaitUntil(const std::function<bool()> &Pred) {
  QDeadlineTimer deadline(20000);  // a guard against a hang, not a timing
  while (!Pred()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The copies of Name below Dir.
QStringList Copies(const QString &Dir, const QString &Name) {
  QStringList found;
  // The trailing star also matches longer names such as "a.txt.tmp", so a count of one shows that
  // no such file was left beside the copy. A folder that does not exist gives an empty list.
  QDirIterator it(Dir, {Name + "*"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

// One source folder with one monitored entry. Interval is in seconds, and -1 turns the periodic
// pass off. Each instance has its own temporary folder, so a test can hold two of them.
struct Fixture {
  explicit Fixture(int Interval) {
    root = makeTempDir("wdw");
    src = root + "/src";
    dest = root + "/dest/";
    QDir().mkpath(src);
    writeFile(root + "/task.buj",
              QString("[Global]\nDestination=%1\nDestMode=1\nDirCount=1\n[Dir000]\nSource=%2\n"
                      "BackupMode=1\n")
                  .arg(dest, src)
                  .toUtf8());
    // The two paths are filled in by one arg() call, so a percent sign followed by a digit in the
    // first is not taken for a place to put the second.
    writeFile(root + "/CvWatchdog.ini",
              QString("[Config]\r\nInterval=%1\r\nCount=1\r\n[Monitor00]\r\nBackupTask=%2\r\n"
                      "Directory=%3\r\nRetainBak=1\r\n")
                  .arg(Interval)
                  .arg(root + "/task.buj", src)
                  .toUtf8());
    // Must come last: the window loads its entries from this folder, so the files and the source
    // folder have to be there already.
    window.Create({}, root);
  }
  QString root, src, dest;
  WatchdogWindow window;
};

}  // namespace

TEST(WatchdogWindow, APassAskedForRunsAtTheNextTick) {
  Fixture f(-1);
  EXPECT_FALSE(f.window.cbPeriodic->isChecked());
  ASSERT_EQ(f.window.lbDirs->count(), 1);
  EXPECT_EQ(f.window.lbDirs->item(0)->text(), "01: " + f.src);
  ASSERT_TRUE(f.window.StartMonitoring());
  EXPECT_EQ(f.window.TimeLeftText(), "on demand");
  // The marks stand while monitoring runs.
  f.window.lbDirs->item(0)->setCheckState(Qt::Unchecked);
  // No events are processed in between, so the window puts the mark back within the call that
  // changed it.
  EXPECT_EQ(f.window.lbDirs->item(0)->checkState(), Qt::Checked);

  // A file that appears once the watch stands.
  ASSERT_TRUE(WaitUntil([&] {
    // Written again in each round, because a file that was there before the watch took its first
    // look counts as old and would not be reported.
    writeFile(f.src + "/a.txt", "one");
    return f.window.Monitor.FileCount() == 1;
  }));
  f.window.Tick();  // nothing asked for: no pass
  EXPECT_TRUE(Copies(f.dest, "a.txt").isEmpty());
  EXPECT_EQ(f.window.laFiles->text(), "1 file");
  f.window.RequestPass(true);
  f.window.Tick();
  // The tick uses up the request, so the following ticks do not start another pass for it.
  EXPECT_FALSE(f.window.InstantBackup);
  // The copying may outlast Tick(), so its end is awaited before the destination is searched.
  ASSERT_TRUE(WaitUntil([&] { return !f.window.Monitor.BackupsRunning(); }));
  const QStringList copies = Copies(f.dest, "a.txt");
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(copies[0]), "one");
  f.window.StopMonitoring();
  EXPECT_EQ(f.window.TbStatus, tbsOff);
}

TEST(WatchdogWindow, ThePeriodicPassComesWhenTheCountdownEnds) {
  // Five seconds is the lowest value the interval controls take, so it arrives unchanged and keeps
  // the countdown short.
  Fixture f(5);
  EXPECT_EQ(f.window.IntervalSeconds(), 5);
  ASSERT_TRUE(f.window.StartMonitoring());
  EXPECT_EQ(f.window.TimeCount, 5);
  ASSERT_TRUE(WaitUntil([&] {
    writeFile(f.src + "/b.txt", "two");
    return f.window.Monitor.FileCount() == 1;
  }));
  f.window.tmBackup->stop();  // the test ticks
  // Four ticks take the countdown from 5 to 1 without touching the pending file. The fifth ends
  // it, which starts the pass and sets the count back to 5.
  for (int i = 0; i < 4; ++i) f.window.Tick();
  EXPECT_EQ(f.window.TimeCount, 1);
  EXPECT_EQ(f.window.TimeLeftText(), "1 s");
  EXPECT_EQ(f.window.Monitor.FileCount(), 1);
  f.window.Tick();
  EXPECT_EQ(f.window.TimeCount, 5);
  // The pending files are handed over as the pass starts, so the count is 0 even while the copying
  // may still be running.
  EXPECT_EQ(f.window.Monitor.FileCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return !f.window.Monitor.BackupsRunning(); }));
  EXPECT_EQ(Copies(f.dest, "b.txt").size(), 1);
  f.window.StopMonitoring();
}

TEST(WatchdogWindow, WithoutANotificationAreaTheWindowStaysReachable) {
  Fixture f(1800);
  f.window.cbSysTray->setChecked(true);
  f.window.show();
  f.window.GoStandby = true;
  // close() returns false when the window refuses the close event, which is how going to the
  // background differs from ending the program.
  EXPECT_FALSE(f.window.close());  // to the background, not the end
  EXPECT_TRUE(f.window.MinimisedForLackOfTray);
  // Qt counts a minimised window as visible, so this tells minimising from hiding; a hidden window
  // could not be brought back without a tray icon.
  EXPECT_TRUE(f.window.isVisible());
  // The settings were written on the way.
  EXPECT_TRUE(TUnicodeIniFile::CreateForRead(f.root + "/CvWatchdog.ini")
                  .ReadBool("Config", "SysTray", false));
}

TEST(WatchdogWindow, AStartEntryStartsTheProgramInTheBackground) {
  Fixture f(1800);
  ASSERT_TRUE(f.window.SetStartOnLogon(true));
  const QString entry = QString::fromUtf8(readFile(f.window.AutostartFile()));
  EXPECT_TRUE(f.window.AutostartFile().endsWith("/autostart/CvWatchdog.desktop"));
  EXPECT_TRUE(entry.contains("-hide -force")) << entry.toStdString();
  ASSERT_TRUE(f.window.SetStartOnLogon(false));
  EXPECT_FALSE(QFile::exists(f.window.AutostartFile()));
}

TEST(WatchdogWindows, TheClockShowsTheElapsedPart) {
  ClockProgress clock;
  clock.SetInterval(60);
  clock.SetPosition(15);
  // 15 of 60 is a quarter of the turn: 360 * 15 / 60 = 90 degrees.
  EXPECT_EQ(clock.Angle(), 90);
  EXPECT_EQ(clock.Position(), 15);
  clock.SetPosition(60);
  EXPECT_EQ(clock.Angle(), 360);
  EXPECT_TRUE(clock.Toggle());
  // grab() renders the widget at once although it was never shown. Until then the angle stays at
  // 360 and the colours are not swapped, because that happens in the paint.
  clock.grab();  // a paint: the turn is complete, the colours swap
  EXPECT_EQ(clock.Angle(), 0);
  EXPECT_FALSE(clock.Toggle());
  // Goes back to the first pair of colours, so a new countdown does not depend on how many turns
  // came before.
  clock.Reset();
  EXPECT_TRUE(clock.Toggle());
}

TEST(WatchdogWindows, FilterTextsAndTheSmallDialogs) {
  // Both the bar and the blank separate patterns, but a blank inside quotes belongs to the
  // pattern, and the quotes are dropped.
  EXPECT_EQ(SplitFilterText("a*|b.txt \"c d*\""), (QStringList{"a*", "b.txt", "c d*"}));
  TMonFilter filter;
  filter.IncludeSubDirs = true;
  filter.FileFilter.SetMode(fmExclude);
  filter.FileFilter.SetFilter("*.tmp|\"x y.txt\"");
  FilterSettingsDialog dialog;
  dialog.Execute(filter, false);
  EXPECT_EQ(dialog.laSubDirs->text(), "included in this list");
  // Two patterns give three rows, as the first row is a heading that tells how the list is meant.
  ASSERT_EQ(dialog.lbFileFilt->count(), 3);
  EXPECT_EQ(dialog.lbFileFilt->item(0)->text(), "all except :");
  EXPECT_EQ(dialog.lbFileFilt->item(2)->text(), "x y.txt");

  HintWindow hint;
  // Without a text there is nothing to show, so the hint does not appear even though it has a
  // title.
  hint.Execute(QPoint(-1, 0), mtWarning, "T", "", 0);
  EXPECT_FALSE(hint.isVisible());
  hint.Execute(QPoint(-1, 0), mtWarning, "T", "text", 0);
  EXPECT_TRUE(hint.isVisible());
  EXPECT_FALSE(hint.Timer->isActive());  // no delay: it stays until closed

  SelectListItemDialog select;
  // Queued before Execute(), which blocks in the dialog's own event loop; the timer fires once
  // that loop runs and ends it.
  QTimer::singleShot(0, &select, &QDialog::reject);
  EXPECT_EQ(select.Execute(QPoint(-1, 0), "T", "D", {"a", "b"}), -1);
  QTimer::singleShot(0, &select, &QDialog::accept);
  // Accepting without a choice gives 0, so the first item is preselected, even after the same
  // dialog was cancelled before.
  EXPECT_EQ(select.Execute(QPoint(-1, 0), "T", "D", {"a", "b"}), 0);
}

TEST(WatchdogWindow, ShowingTheWindowChecksEveryEntry) {
  Fixture f(1800);
  f.window.ShowWindow();
  // The destination is not in the watchdog's own settings; it comes from the task file that the
  // entry names.
  EXPECT_EQ(f.window.edBuDest->text(), f.dest);
  EXPECT_EQ(f.window.laBuMethod->text(), "Method: Full original directory structure");
  f.window.hide();

  // A folder gone at the next start: the entry stays, marked, and is saved disabled.
  Fixture g(1800);
  // Removed after the entry was loaded but before ShowWindow(), whose check is the one that has to
  // notice it.
  QDir(g.src).removeRecursively();
  g.window.ShowWindow();
  ASSERT_EQ(g.window.lbDirs->count(), 1);
  EXPECT_EQ(g.window.lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(g.window.meLog->toPlainText().contains("Directory \"" + g.src + "\" not found!"));
  g.window.SaveSettings();
  // The default is true, so a missing key would fail the test: the disabled state must really have
  // been written.
  EXPECT_FALSE(TUnicodeIniFile::CreateForRead(g.root + "/CvWatchdog.ini")
                   .ReadBool("Monitor00", "Enabled", true));
}
