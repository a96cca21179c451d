// The rules of the main window that need no window: keys, the texts and
// menu of the notification icon, the dates of the log clean-up, the
// arguments of the restore program and the code pages of the FTP log.

#include "MainWindowRules.h"
#include "TestEnv.h"
#include "WinUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using C = TMainCommand;
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
// Qt sets this flag for keys of the numeric keypad. The key code alone is the same for both places
// of a digit, so this flag is what tells Alt+keypad 6 from Alt+6 on the top row.
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// One row of the key table. The digit stands beside the key code because Shift changes the code:
// Ctrl+Shift+6 arrives as Key_AsciiCircum and can only be recognised by digit 6. -1 means that the
// key is no digit, and an empty expected value means that the key has no command.
struct KeyCase {
  const char *name;
  int key;
  Qt::KeyboardModifiers modifiers;
  int digit;
  TMainKey expected;
};

// The file must be open for setFileTime to work, and ReadWrite does not truncate it. A failed
// ASSERT leaves only this helper: the calling test is marked as failed but goes on.
void SetModified(const QString &File, const QDateTime &Time) {
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(Time, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(MainWindowKeys, TheKeyMap) {
  // Slots 1 to 10 are Ctrl with a digit, where 0 counts as 10. Slots from 11 on are Alt with a
  // keypad digit or Ctrl+Shift with a digit, each adding 10: digit 6 gives 16. Slot 16 is the
  // last, so Ctrl+Shift+7, which would be 17, must give no command. The rows with "nothing" matter
  // as much as the others: they keep an additional modifier from setting off the plain command.
  const KeyCase cases[] = {
      {"Ctrl+0 is slot 10", Qt::Key_0, Ctrl, 0, {C::ShowSlot, 10}},
      {"Ctrl+1 is slot 1", Qt::Key_1, Ctrl, 1, {C::ShowSlot, 1}},
      {"Ctrl+9", Qt::Key_9, Ctrl, 9, {C::ShowSlot, 9}},
      {"Ctrl+keypad 0", Qt::Key_0, Ctrl | Keypad, 0, {C::ShowSlot, 10}},
      {"Alt+keypad 6 is slot 16", Qt::Key_6, Alt | Keypad, 6, {C::ShowSlot, 16}},
      {"Alt+keypad 1 is slot 11", Qt::Key_1, Alt | Keypad, 1, {C::ShowSlot, 11}},
      {"Alt+6 on the top row is nothing", Qt::Key_6, Alt, 6, {}},
      {"Ctrl+Shift+6 is slot 16", Qt::Key_AsciiCircum, Ctrl | Shift, 6, {C::ShowSlot, 16}},
      {"Ctrl+Shift+7 is nothing", Qt::Key_Ampersand, Ctrl | Shift, 7, {}},
      {"Ctrl+A is slot 1", Qt::Key_A, Ctrl, -1, {C::ShowSlot, 1}},
      {"Alt+Down", Qt::Key_Down, Alt, -1, {C::MoveDown, 0}},
      {"Alt+Up", Qt::Key_Up, Alt, -1, {C::MoveUp, 0}},
      {"Alt+B", Qt::Key_B, Alt, -1, {C::StartBackup, 0}},
      {"Alt+C", Qt::Key_C, Alt, -1, {C::StartCleanup, 0}},
      {"Alt+L", Qt::Key_L, Alt, -1, {C::ViewLog, 0}},
      {"Alt+R", Qt::Key_R, Alt, -1, {C::StartRestore, 0}},
      {"Alt+V", Qt::Key_V, Alt, -1, {C::StartVerify, 0}},
      {"Alt comes before Ctrl", Qt::Key_B, Alt | Ctrl, -1, {C::StartBackup, 0}},
      {"F5", Qt::Key_F5, None, -1, {C::RefreshScheduler, 0}},
      {"F10", Qt::Key_F10, None, -1, {C::OpenMenu, 0}},
      {"F11", Qt::Key_F11, None, -1, {C::ShowHint, 0}},
      {"F2", Qt::Key_F2, None, -1, {C::HelpOverview, 0}},
      {"F1", Qt::Key_F1, None, -1, {C::HelpContext, 0}},
      {"Enter", Qt::Key_Return, None, -1, {C::Enter, 0}},
      {"keypad Enter", Qt::Key_Enter, Keypad, -1, {C::Enter, 0}},
      {"Esc", Qt::Key_Escape, None, -1, {C::Close, 0}},
      {"a digit alone is nothing", Qt::Key_1, None, 1, {}},
      {"Ctrl+B", Qt::Key_B, Ctrl, -1, {C::ShowBackupPage, 0}},
      {"Ctrl+C is the clean-up tab", Qt::Key_C, Ctrl, -1, {C::ShowToolsPage, 2}},
      {"Ctrl+E", Qt::Key_E, Ctrl, -1, {C::EditTask, 0}},
      {"Ctrl+P", Qt::Key_P, Ctrl, -1, {C::ShowSchedulerPage, 0}},
      {"Ctrl+R is the restore tab", Qt::Key_R, Ctrl, -1, {C::ShowToolsPage, 0}},
      {"Ctrl+V is the verify tab", Qt::Key_V, Ctrl, -1, {C::ShowToolsPage, 1}},
      {"Ctrl+X", Qt::Key_X, Ctrl, -1, {C::AskKeepRunning, 0}},
      {"Ctrl+Shift+B is nothing", Qt::Key_B, Ctrl | Shift, -1, {}},
      {"Ctrl+F5 is nothing", Qt::Key_F5, Ctrl, -1, {}},
  };
  for (const KeyCase &c : cases) {
    const TMainKey got = MainKeyCommand(c.key, c.modifiers, c.digit);
    // The rows share this one check, so the message names the row. EXPECT lets the remaining rows
    // run after a mismatch.
    EXPECT_EQ(got, c.expected) << c.name << ": got " << int(got.Command) << "/" << got.Arg;
  }
}

TEST(MainWindowKeys, DigitsWithShiftComeFromTheTopRow) {
  // A key code that is a digit itself decides the result, and the second argument is not needed.
  EXPECT_EQ(KeyDigit(Qt::Key_7, 0), 7);
  // Shift+1 is "!" on most layouts: the key's place on the top row counts.
  EXPECT_EQ(KeyDigit(Qt::Key_Exclam, 10), 1);
  // The top row runs from 1 to 9 and then 0: place 10 is 1, so place 19 is 0 and not 10.
  EXPECT_EQ(KeyDigit(Qt::Key_ParenRight, 19), 0);
  // Place 38 lies outside the top row and the code is no digit, which gives the -1 used in the key
  // table.
  EXPECT_EQ(KeyDigit(Qt::Key_A, 38), -1);
}

TEST(NotificationIcon, ProgressInfoTexts) {
  // The percentage follows the last text present. The second text brings its own line break, so
  // without it everything stays on one line, and without the first text the result starts with the
  // break.
  EXPECT_EQ(ProgressInfoText("Copy", "Documents", 40), " - Copy\r\nDocuments - 40%");
  EXPECT_EQ(ProgressInfoText("Copy", "", 40), " - Copy - 40%");
  EXPECT_EQ(ProgressInfoText("", "", 7), " - 7%");
  EXPECT_EQ(ProgressInfoText("", "Photos", 100), "\r\nPhotos - 100%");
}

TEST(NotificationIcon, TaskMenuNumbersTheSlotsInHexadecimal) {
  // Without slots there is not even the "All" entry.
  EXPECT_TRUE(TaskMenuEntries({}).isEmpty());
  // Sixteen empty names; the empty ones get no entry but still count for the numbering. Index 11
  // is slot 12: its label shows "c", while the item name and the number keep the decimal 12. Index
  // 15 is slot 16, shown as "10".
  QStringList slotNames(16);
  slotNames[0] = "Documents";
  slotNames[2] = "Photos";
  slotNames[11] = "Music";
  slotNames[15] = "Mail";
  const QList<TTaskMenuEntry> entries = TaskMenuEntries(slotNames);
  const QList<TTaskMenuEntry> expected = {{"All \"By request\"", "itmAll", 0},
                                          {"1 - Documents", "itmAuto1", 1},
                                          {"3 - Photos", "itmAuto3", 3},
                                          {"c - Music", "itmAuto12", 12},
                                          {"10 - Mail", "itmAuto16", 16}};
  EXPECT_EQ(entries, expected);
}

TEST(LogCleanUp, RelativeDates) {
  const QDateTime march31(QDate(2024, 3, 31), QTime(10, 30));
  // A month back from 31 March is the last day of February (a leap year).
  EXPECT_EQ(RelativeDate(3, 1, march31), QDateTime(QDate(2024, 2, 29), QTime(10, 30)));
  EXPECT_EQ(RelativeDate(3, 1, QDateTime(QDate(2023, 3, 31), QTime(8, 0))),
            QDateTime(QDate(2023, 2, 28), QTime(8, 0)));
  // Weeks are calendar days, which keep the time of day.
  EXPECT_EQ(RelativeDate(2, 3, march31), march31.addDays(-21));
  // Days are counted as spans of 24 hours. Where the clocks change in between, this differs by an
  // hour from addDays(-2), so the two must not be exchanged.
  EXPECT_EQ(RelativeDate(1, 2, march31), march31.addSecs(-48 * 3600));
  EXPECT_EQ(RelativeDate(4, 2, march31), QDateTime(QDate(2022, 3, 31), QTime(10, 30)));
  // A mode outside the known ones counts in years, as mode 4 does.
  EXPECT_EQ(RelativeDate(9, 1, march31), QDateTime(QDate(2023, 3, 31), QTime(10, 30)));

  TDateSelection fixed;
  // Mode 0 takes the stored date as the limit and ignores the current time. The invalid QTime
  // makes Qt use midnight.
  fixed.Mode = 0;
  fixed.Date = QDateTime(QDate(2020, 1, 1), QTime());
  EXPECT_EQ(SelectionLimitDate(fixed, march31), fixed.Date);
  TDateSelection months;
  months.Mode = 3;
  months.Count = 1;
  EXPECT_EQ(SelectionLimitDate(months, march31), QDateTime(QDate(2024, 2, 29), QTime(10, 30)));

  // What "Delete old log files" offers: the date preset by the mode, the
  // setting itself untouched.
  TDateSelection setting = fixed;
  // With mode 0 the offer is six months back, not the stored date of 2020. 31 September does not
  // exist, so the day becomes the 30th.
  const TDateSelection offered = OfferedLogSelection(setting, march31);
  EXPECT_EQ(offered.Date, QDateTime(QDate(2023, 9, 30), QTime(10, 30)));
  EXPECT_EQ(setting.Date, fixed.Date);
  setting.Mode = 1;
  // The offer goes further back with each unit: 168 hours (7 days) for mode 1, 28 days for mode 2
  // and 12 months for mode 4.
  EXPECT_EQ(OfferedLogSelection(setting, march31).Date, march31.addSecs(-168 * 3600));
  setting.Mode = 2;
  EXPECT_EQ(OfferedLogSelection(setting, march31).Date, march31.addDays(-28));
  setting.Mode = 4;
  EXPECT_EQ(OfferedLogSelection(setting, march31).Date, march31.addMonths(-12));
}

TEST(LogCleanUp, DeletesOnlyOldLogFilesOfTheFolder) {
  const QString dir = TestEnv::makeTempDir("logs");
  const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
  const struct {
    const char *name;
    QDateTime modified;
  } files[] = {
      {"old.log", QDateTime(QDate(2024, 2, 28), QTime(12, 0))},
      {"OLDER.LOG", QDateTime(QDate(2023, 1, 1), QTime(12, 0))},
      {"new.log", QDateTime(QDate(2024, 3, 1), QTime(12, 0))},
      {"old.txt", QDateTime(QDate(2023, 1, 1), QTime(12, 0))},
      {"sub/old.log", QDateTime(QDate(2023, 1, 1), QTime(12, 0))},
  };
  for (const auto &f : files) {
    TestEnv::writeFile(dir + "/" + f.name, "log\n");
    // Writing sets the modification time to the present, so the old date has to be set afterwards.
    SetModified(dir + "/" + f.name, f.modified);
  }
  TDateSelection month;
  month.Mode = 3;
  month.Count = 1;
  // The limit is 29 February 2024, 12:00. old.log is a day older and goes, new.log is a day
  // younger and stays. The extension is compared without regard to case, so OLDER.LOG is the
  // second file counted; other extensions and subfolders are left alone.
  EXPECT_EQ(DeleteOldLogFiles(dir + "/", month, now), 2);
  EXPECT_FALSE(QFileInfo::exists(dir + "/old.log"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/OLDER.LOG"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/new.log"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/old.txt"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/sub/old.log"));
}

TEST(RestoreProgram, ArgumentsFromTheCurrentTask) {
  // The path ends before the folder with the placeholder, so "Data" behind it is dropped too.
  EXPECT_EQ(RestoreFilesArguments("/media/Backup/%date%/Data/", false, true),
            QStringList{"-path:/media/Backup/"});
  // Either flag alone can suppress the arguments: the first by being true, the second by being
  // false.
  EXPECT_TRUE(RestoreFilesArguments("/media/Backup/", true, true).isEmpty());
  EXPECT_TRUE(RestoreFilesArguments("/media/Backup/", false, false).isEmpty());

  const QString dir = TestEnv::makeTempDir("tasks");
  // Each call overwrites the same task file, so no key of an earlier case is left for the next
  // one.
  const auto task = [&](const QByteArray &Global) {
    TestEnv::writeFile(dir + "/t.buj", "[Global]\n" + Global);
    return RestoreZipArguments(dir + "/t.buj");
  };
  // With DestMode 1 the ZipName is not used, although the task has one.
  EXPECT_EQ(task("DestMode=1\nDestination=/media/b/%date%/\nZipName=x\n"),
            (QStringList{"-zip", "-path:/media/b/"}));
  // The name gets the extension ".zip" and stays one list element, so its space needs no quotes.
  EXPECT_EQ(task("DestMode=4\nDestination=/media/b/\nZipName=my backup\n"),
            (QStringList{"-zip", "my backup.zip", "-path:/media/b/"}));
  // An extension already there is recognised in capitals too and is not added twice.
  EXPECT_EQ(task("DestMode=5\nDestination=/media/b/\nZipName=full.ZIP\n"),
            (QStringList{"-zip", "full.ZIP", "-path:/media/b/"}));
  // A name that starts with a placeholder leaves nothing fixed to pass on, so only the folder
  // remains.
  EXPECT_EQ(task("DestMode=6\nDestination=/media/b/\nZipName=%date%\n"),
            (QStringList{"-zip", "-path:/media/b/"}));
}

TEST(FtpLog, CodePagesOfTheLastConnection) {
  EXPECT_EQ(FtpLogCodePage(1), 850);
  EXPECT_EQ(FtpLogCodePage(2), 65001);
  EXPECT_EQ(FtpLogCodePage(0), 20127);
  // The viewer reads them through iconv: "\x81" is u-umlaut in 850 and no
  // ASCII at all.
  QString text;
  EXPECT_TRUE(CodePageToUnicode(850, QByteArray("M\x81nchen"), text));
  EXPECT_EQ(text, QString::fromUtf8("München"));
  EXPECT_TRUE(CodePageToUnicode(20127, QByteArray("USER anonymous"), text));
  EXPECT_EQ(text, "USER anonymous");
  // A byte above 127 makes the ASCII conversion report failure, so the caller has to check the
  // result before using the text.
  EXPECT_FALSE(CodePageToUnicode(20127, QByteArray("M\x81nchen"), text));
  // The same letter takes two bytes in UTF-8, which is code page 65001.
  EXPECT_TRUE(CodePageToUnicode(65001, QByteArray("M\xc3\xbcnchen"), text));
  EXPECT_EQ(text, QString::fromUtf8("München"));
}

TEST(HelpTopics, ByThePagesTag) {
  EXPECT_EQ(HelpTopicOfTag(0), "cv-panel.html");
  EXPECT_EQ(HelpTopicOfTag(1), "cv-auto.html");
  EXPECT_EQ(HelpTopicOfTag(2), "cv-sched.html");
  // Tags 3 to 5 share the page of tag 0 and differ only in the anchor.
  EXPECT_EQ(HelpTopicOfTag(3), "cv-panel.html#rest");
  EXPECT_EQ(HelpTopicOfTag(4), "cv-panel.html#verify");
  EXPECT_EQ(HelpTopicOfTag(5), "cv-panel.html#cleanup");
  // A tag without a topic of its own falls back to the page of tag 0.
  EXPECT_EQ(HelpTopicOfTag(9), "cv-panel.html");
}
