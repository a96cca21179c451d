// The names, the time slot and the files of the device program.
#include "DeviceBackupSettings.h"
#include "DeviceLocalNames.h"
#include "DeviceTaskFile.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <ostream>

// googletest finds this overload by argument-dependent lookup, as QString lives in the global
// namespace. Without it a failed comparison would show the string as a container of QChar elements
// instead of quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Separators and control characters each become one "_", and a name that is only "." or ".." gets
// a "_" in front, so the result can neither be empty nor lead to another folder. In
// "../../etc/passwd" the three slashes are replaced and the dots may stay, since
// ".._.._etc_passwd" is a single component. Colon, question mark and non-ASCII letters pass
// unchanged.
TEST(DeviceNames, DeviceNamesBecomeOnePathComponent) {
  const struct {
    QString device, local;
  } cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"..", "_.."},
      {".", "_."},
      {"", "_"},
      {"a/b.txt", "a_b.txt"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"x\\y", "x_y"},
      {QString("nu") + QChar(0) + "l", "nu_l"},
      {"tab\there", "tab_here"},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"Ünïcödé: ok?", "Ünïcödé: ok?"},
  };
  for (const auto &c : cases) EXPECT_EQ(LocalFileName(c.device), c.local) << c.device.toStdString();
}

TEST(DeviceNames, CopyNamesAndBackAgain) {
  TDeviceBackupSettings s;
  // Plain copies.
  EXPECT_EQ(s.CopyName("notes.txt"), "notes.txt");
  // gzip, except for the types not to compress.
  s.Compress = true;
  EXPECT_EQ(s.CopyName("notes.txt"), "notes.txt.gz");
  // The extension is matched without regard to case: with the same settings "photo.JPG" here and
  // "photo.jpg" below both count as types not to compress.
  EXPECT_EQ(s.CopyName("photo.JPG"), "photo.JPG");
  EXPECT_EQ(s.CopyName("old.gz"), "old.gz");
  // "as zip" packs every file, the types not to compress stored.
  s.ZipCompress = true;
  EXPECT_EQ(s.CopyName("photo.jpg"), "photo.jpg.zip");
  EXPECT_TRUE(s.Compresses("notes.txt"));
  EXPECT_FALSE(s.Compresses("photo.jpg"));

  // The way back depends on the settings, not on the suffix alone. With gzip only, "photo.jpg.zip"
  // is an ordinary device file and keeps its name; with both switches on, a copy lacking ".zip" is
  // taken as a plain one. The suffix ".GZE" is removed like ".gz", in either case.
  const struct {
    bool compress, zip;
    QString backup, device;
    bool compressed, zipped;
  } back[] = {
      {false, false, "notes.txt.gz", "notes.txt.gz", false, false},
      {true, false, "notes.txt.gz", "notes.txt", true, false},
      {true, false, "notes.txt.GZE", "notes.txt", true, false},
      {true, false, "photo.jpg.zip", "photo.jpg.zip", false, false},
      {true, true, "photo.jpg.zip", "photo.jpg", true, true},
      {true, true, "photo.jpg", "photo.jpg", false, false},
  };
  for (const auto &c : back) {
    TDeviceBackupSettings t;
    t.Compress = c.compress;
    t.ZipCompress = c.zip;
    // Both start as true so that the rows expecting false show that DeviceNameOfCopy sets its
    // output arguments itself, also for a plain copy.
    bool compressed = true, zipped = true;
    EXPECT_EQ(t.DeviceNameOfCopy(c.backup, compressed, zipped), c.device) << c.backup.toStdString();
    EXPECT_EQ(compressed, c.compressed) << c.backup.toStdString();
    EXPECT_EQ(zipped, c.zipped) << c.backup.toStdString();
  }
}

TEST(DeviceNames, TypesWithoutExtensionAndTheTypeList) {
  TDeviceBackupSettings s;
  s.Compress = true;
  EXPECT_TRUE(s.Compresses("README"));
  // The entry "<ohne>" covers names without an extension: "README" was compressed with the default
  // list and no longer is with this one.
  s.NoComp = NormalizedTypes({"txt", "<ohne>"});
  EXPECT_FALSE(s.Compresses("README"));
  EXPECT_FALSE(s.Compresses("a.TXT"));
  // Blank entries go, and of two spellings that differ only in case the first stays, here "TXT".
  // Sorting ignores case as well; a case-sensitive order would put "TXT" before "jpg".
  EXPECT_EQ(NormalizedTypes({"TXT", "jpg", "txt", "", " ", "Avi"}),
            (QStringList{"Avi", "jpg", "TXT"}));
  // Pins the size of the default list, so adding or removing a type there means changing this
  // number too.
  EXPECT_EQ(DefaultNoCompTypes().size(), 36);
}

TEST(DeviceTimeSlot, TheModesAtTheirEdges) {
  // A fixed day is passed in wherever "today" matters, so the results don't depend on the clock.
  const QDate today(2024, 2, 10);
  TTimePeriod p = DeviceDefaultTimePeriod(today);
  EXPECT_EQ(p.Days, 7);
  EXPECT_EQ(p.DayTime, QTime(6, 0));
  EXPECT_EQ(p.Dat1, QDate(2023, 2, 10));
  EXPECT_EQ(p.Dat2, today);
  const auto local = [](int y, int m, int d, int hh, int mm) {
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
  };
  // One period serves all rows below; only its mode changes in the loop. Dat2 shows the difference
  // between two modes: tmOlder ends before 31 January begins, while tmSpan runs until that day is
  // over. DayTime moves the start of tmToday to 6:00 but not that of tmLastDays, which begins at
  // midnight of 9 February.
  p.Dat1 = QDate(2024, 1, 1);
  p.Dat2 = QDate(2024, 1, 31);
  p.Days = 1;
  p.DayTime = QTime(6, 0);
  const struct {
    TTimeMode mode;
    QDateTime time;
    bool taken;
  } cases[] = {
      {tmAll, local(1999, 1, 1, 0, 0), true},
      {tmNewer, local(2023, 12, 31, 23, 59), false},
      {tmNewer, local(2024, 1, 1, 0, 0), true},
      {tmOlder, local(2024, 1, 30, 23, 59), true},
      {tmOlder, local(2024, 1, 31, 0, 0), false},
      // The last day of a period is included.
      {tmSpan, local(2024, 1, 31, 23, 59), true},
      {tmSpan, local(2024, 2, 1, 0, 0), false},
      {tmToday, local(2024, 2, 10, 5, 59), false},
      {tmToday, local(2024, 2, 10, 6, 0), true},
      // "Not older than" 1 day: today and yesterday; "Older than": before.
      {tmLastDays, local(2024, 2, 9, 0, 0), true},
      {tmLastDays, local(2024, 2, 8, 23, 59), false},
      {tmPrevDays, local(2024, 2, 8, 23, 59), true},
      {tmPrevDays, local(2024, 2, 9, 0, 0), false},
      // The modes of the main program's command line take nothing here.
      {tmUpdate, local(2024, 2, 10, 12, 0), false},
      {tmOff, local(2024, 2, 10, 12, 0), false},
  };
  for (const auto &c : cases) {
    p.Mode = c.mode;
    EXPECT_EQ(InTimeSlot(p, c.time, today), c.taken)
        << int(c.mode) << " " << c.time.toString().toStdString();
    // A device time is an instant: the same moment in UTC gives the same.
    EXPECT_EQ(InTimeSlot(p, c.time.toUTC(), today), c.taken) << int(c.mode);
  }
}

TEST(DeviceTaskFile, ATaskRoundTripsWithEveryKeyInOrder) {
  const QString file = TestEnv::makeTempDir() + "/phone.dvj";
  TDeviceTask task;
  task.DeviceName = "Pixel 7";
  task.DeviceId = "mtp:18d1:4ee1:2A19";
  task.Settings.Destination = "/backup/%device%/%date%";
  task.Settings.Overwrite = orNone;
  task.Settings.ArchiveBit = true;
  task.Settings.Compress = true;
  // Set together with Compress, because the reader drops "as zip" when compression is off and the
  // round trip would then fail.
  task.Settings.ZipCompress = true;
  // Already in the order NormalizedTypes produces, so the comparison after reading does not hinge
  // on sorting.
  task.Settings.NoComp = {"jpg", "mp4"};
  task.Settings.Filter.SetRegular(true);
  task.Settings.Filter.SetMode(fmExclude);
  task.Settings.Filter.SetFilter("\\.tmp$");
  task.Settings.TmPeriod.Mode = tmToday;
  task.Settings.TmPeriod.Days = 12;
  task.Settings.TmPeriod.DayTime = QTime(7, 30);
  task.Settings.TmPeriod.Dat1 = QDate(2024, 1, 2);
  task.Settings.TmPeriod.Dat2 = QDate(2024, 3, 4);
  task.Dirs = QStringList{"Internal/DCIM", "SD"};
  WriteDeviceTask(file, task);

  TDeviceTask back;
  ASSERT_TRUE(ReadDeviceTask(file, back));
  EXPECT_EQ(back.DeviceName, task.DeviceName);
  EXPECT_EQ(back.DeviceId, task.DeviceId);
  EXPECT_EQ(back.Settings.Destination, task.Settings.Destination);
  EXPECT_EQ(back.Settings.Overwrite, orNone);
  EXPECT_TRUE(back.Settings.ArchiveBit && back.Settings.Compress && back.Settings.ZipCompress);
  EXPECT_EQ(back.Settings.NoComp, task.Settings.NoComp);
  EXPECT_TRUE(back.Settings.Filter.Regular());
  EXPECT_EQ(back.Settings.Filter.Mode(), fmExclude);
  EXPECT_EQ(back.Settings.Filter.Filter(), "\\.tmp$");
  // Compares the whole period, so the days and dates must survive in the file even though the mode
  // is tmToday.
  EXPECT_EQ(back.Settings.TmPeriod, task.Settings.TmPeriod);
  EXPECT_EQ(back.Dirs, task.Dirs);

  // UTF-16LE with the sections and keys in their order.
  const QByteArray bytes = TestEnv::readFile(file);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // Skips the two bytes of the byte order mark and counts 16-bit units, not bytes. With the mark
  // gone, fromUtf16 assumes the byte order of the host, which has to be little-endian here.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  QStringList order;
  // Cuts each line at its first "="; a section header has none and stays whole, so headers and
  // keys end up in one list.
  for (const QString &line : text.split("\r\n"))
    if (!line.isEmpty()) order << line.section('=', 0, 0);
  EXPECT_EQ(order, (QStringList{"[Unicode]",     "Encoding",   "Program",      "Version",
                                "[Config]",      "DeviceName", "DeviceID",     "Destination",
                                "Overwrite",     "ArchBit",    "Compress",     "CompressAsZip",
                                "NoCompTypes",   "DirCount",   "[FileFilter]", "Regular",
                                "FilterMode",    "Filter",     "[TimeSlot]",   "TimeMode",
                                "Days",          "DayTime",    "DateFrom",     "DateTo",
                                "[Directories]", "Dir00",      "Dir01"}));
  EXPECT_TRUE(text.contains("DirCount=2\r\n"));
}

TEST(DeviceTaskFile, ReadingRules) {
  const QString dir = TestEnv::makeTempDir();
  // Reads the given lines over settings that are already filled in, which is how the cases below
  // tell a kept value from a read one. The file is plain UTF-8 without a byte order mark, so the
  // reader has to accept that as well. EXPECT_TRUE is needed because the ASSERT macros cannot be
  // used in a function returning a value.
  const auto read = [&](const QString &Lines, const TDeviceBackupSettings &Before) {
    const QString path = dir + "/t.dvj";
    TestEnv::writeFile(path, Lines.toUtf8());
    TDeviceTask task;
    task.Settings = Before;
    EXPECT_TRUE(ReadDeviceTask(path, task));
    return task;
  };
  TDeviceBackupSettings before;
  before.NoComp = {"abc"};
  before.TmPeriod.Mode = tmLastDays;
  before.TmPeriod.Days = 30;
  before.TmPeriod.Dat1 = QDate(2020, 5, 5);

  // "#" empties the list; "as zip" without "Compress" is off.
  TDeviceTask t = read("[Config]\nNoCompTypes=#\nCompress=0\nCompressAsZip=1\n", before);
  EXPECT_TRUE(t.Settings.NoComp.isEmpty());
  EXPECT_FALSE(t.Settings.Compress || t.Settings.ZipCompress);
  // An empty list keeps the one shown; missing time-slot keys keep theirs.
  t = read("[Config]\nNoCompTypes=\n", before);
  EXPECT_EQ(t.Settings.NoComp, QStringList{"abc"});
  EXPECT_EQ(t.Settings.TmPeriod.Mode, tmLastDays);
  EXPECT_EQ(t.Settings.TmPeriod.Days, 30);
  // A mode out of range reads as "All"; an unreadable date switches the
  // slot off and leaves the dates as they were.
  t = read("[TimeSlot]\nTimeMode=9\nDays=3\n", before);
  EXPECT_EQ(t.Settings.TmPeriod.Mode, tmAll);
  // The days are still taken from the file although the mode beside them was out of range.
  EXPECT_EQ(t.Settings.TmPeriod.Days, 3);
  t = read("[TimeSlot]\nTimeMode=1\nDateFrom=the day after\n", before);
  EXPECT_EQ(t.Settings.TmPeriod.Mode, tmAll);
  EXPECT_EQ(t.Settings.TmPeriod.Dat1, QDate(2020, 5, 5));
  // "*" and "*.*" take every name: the filter is switched off.
  for (const char *all : {"*", "*.*"}) {
    t = read(QString("[FileFilter]\nFilterMode=1\nFilter=%1\n").arg(all), before);
    EXPECT_EQ(t.Settings.Filter.Mode(), fmOff) << all;
    EXPECT_TRUE(t.Settings.Filter.MatchesFilter("README"));
  }
  // An invalid expression is ignored: the filter shown before stays.
  TDeviceBackupSettings filtered = before;
  filtered.Filter.SetRegular(true);
  filtered.Filter.SetMode(fmInclude);
  filtered.Filter.SetFilter("\\.jpg$");
  t = read("[FileFilter]\nRegular=1\nFilterMode=1\nFilter=(unclosed\n", filtered);
  EXPECT_EQ(t.Settings.Filter.Filter(), "\\.jpg$");
  EXPECT_TRUE(t.Settings.Filter.IsValid());
  // Folders: empty entries passed over; none without "DirCount".
  t = read("[Config]\nDirCount=3\n[Directories]\nDir00=A\nDir01=\nDir02=B/C\n", before);
  // "DirCount" says how many numbered keys are looked up, not how many folders result: three keys
  // with an empty "Dir01" give two folders in their order.
  EXPECT_EQ(t.Dirs, (QStringList{"A", "B/C"}));
  t = read("[Directories]\nDir00=A\n", before);
  EXPECT_TRUE(t.Dirs.isEmpty());
  EXPECT_FALSE(ReadDeviceTask(dir + "/missing.dvj", t));
}

TEST(DeviceTaskFile, LogNameOfATask) {
  // The log goes to the configuration folder, given with or without a trailing slash, not beside
  // the task file. Only the last extension is cut, so "my.phone.dvj" keeps "my.phone".
  EXPECT_EQ(DeviceTaskLogName("/cfg/Corvane6/", "/docs/Corvane/phone.dvj"),
            "/cfg/Corvane6/dv-phone.log");
  EXPECT_EQ(DeviceTaskLogName("/cfg", "/docs/my.phone.dvj"), "/cfg/dv-my.phone.log");
}
