/*
 * Pins down the exact wording of the text helpers: dates, sizes, counts, command line options,
 * task descriptions, captions and error messages. Most checks call one helper with fixed input and
 * compare the whole string, so a changed blank or bracket fails a test. Several helpers read
 * program-wide globals such as the locale, the number separators, ProgramSettings and the display
 * formats. Tests that depend on these set them first, either through EnglishTexts or by hand,
 * before the first expectation that needs them. Task descriptions are read from small ini files
 * written to a temporary directory.
 */
#include "CvUtils.h"

#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"

#include "LocaleSeparators.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, and QString lives in the global
// namespace, so it must stay outside the anonymous one. Without it a failed comparison would not
// show the strings as readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// English number separators and names for the texts of one test.
struct EnglishTexts {
  // Both old values are copied in the initializer list, before the body overwrites the globals.
  EnglishTexts() : saved(LocaleFormatSettings()), savedLocale(ProgramFormatSettings) {
    SetLocaleFormatSettings({QStringLiteral("."), QStringLiteral(",")});
    ProgramFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
  }
  // The separators and the locale return to their saved values, but ProgramSettings goes back to
  // its defaults. That undoes DecimalSizes from CountsAndSizes, so later tests again get sizes in
  // steps of 1024.
  ~EnglishTexts() {
    SetLocaleFormatSettings(saved);
    ProgramFormatSettings = savedLocale;
    ProgramSettings = TCvSettings();
  }
  TFormatSettings saved;
  QLocale savedLocale;
};

// Takes year, month, day in that order; the time defaults to midnight.
QDateTime At(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, nn, ss));
}

}  // namespace

// The valid range runs from 1899-12-31 00:00:00 to 2499-12-31 23:59:59, both included. Noon on the
// day before is already invalid, as is the first moment of 2500, and a null date gives the same
// text.
TEST(CvUtilsTexts, TimeStamps) {
  EnglishTexts english;
  EXPECT_EQ(TimeStampText(At(1899, 12, 30, 12)), QStringLiteral("Invalid timestamp"));
  EXPECT_EQ(TimeStampText(At(2500, 1, 1)), QStringLiteral("Invalid timestamp"));
  EXPECT_EQ(TimeStampText(QDateTime()), QStringLiteral("Invalid timestamp"));
  EXPECT_EQ(TimeStampText(At(1899, 12, 31)), QStringLiteral("1899-12-31 00:00:00"));
  EXPECT_EQ(TimeStampText(At(2499, 12, 31, 23, 59, 59)), QStringLiteral("2499-12-31 23:59:59"));

  // The format globals are saved and put back by hand. EXPECT_EQ does not leave the test on a
  // failure, so the restoring lines below are still reached.
  const QString date = DateDisplayFormat, time = TimeDisplayFormat;
  DateDisplayFormat = QStringLiteral("dd.MM.yyyy");
  TimeDisplayFormat = QStringLiteral("hh:nn");
  EXPECT_EQ(DisplayDateTime(At(2021, 3, 4, 5, 6, 7)), QStringLiteral("04.03.2021 05:06"));
  // DisplayDateTime has a later lower limit than TimeStampText: a date in 1999 already yields an
  // empty string.
  EXPECT_EQ(DisplayDateTime(At(1999, 12, 31, 23)), QString());
  // Here mm follows a day or year part and means the month, while nn is the minute. With am/pm in
  // the format, 15:06 becomes 03:06 pm.
  DateDisplayFormat = QStringLiteral("yyyy-mm-dd");
  TimeDisplayFormat = QStringLiteral("hh:nn am/pm");
  EXPECT_EQ(DisplayDateTime(At(2021, 3, 4, 15, 6)), QStringLiteral("2021-03-04 03:06 pm"));
  DateDisplayFormat = date;
  TimeDisplayFormat = time;

  // The time is dropped and the separator " ; " belongs to the result, so an invalid date must
  // give nothing at all, not a bare separator.
  EXPECT_EQ(DateComment(At(2021, 3, 4, 5)), QStringLiteral(" ; 2021-03-04"));
  EXPECT_EQ(DateComment(At(1899, 12, 30)), QString());
  EXPECT_EQ(DateComment(QDateTime()), QString());
}

TEST(CvUtilsTexts, DelphiStyleDateFormats) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  // At() stops at whole seconds, so the milliseconds are added here; zzz pads 89 to 089.
  const QDateTime t = At(2021, 3, 4, 5, 6, 7).addMSecs(89);
  // A single letter prints without a leading zero, three letters give the short name and four the
  // long one. Text in either kind of quotes is copied as it stands, so only the last mm of the
  // sixth case turns into 03.
  struct {
    const char *fmt, *expected;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2021-03-04 05:06:07.089"},
      {"d.m.yy h:n:s", "4.3.21 5:6:7"},
      {"hh:mm", "05:06"},  // minutes right after an hour
      {"MM/dd/yyyy", "03/04/2021"},
      {"ddd dddd mmm mmmm", "Thu Thursday Mar March"},
      {"'mm' \"dd\" mm", "mm dd 03"},
      {"h AM/PM", "5 AM"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatDateTimeText(QString::fromLatin1(c.fmt), t, en), QString::fromUtf8(c.expected))
        << c.fmt;
}

TEST(CvUtilsTexts, CountsAndSizes) {
  EnglishTexts english;
  EXPECT_EQ(FormatSize(1536), QStringLiteral("1.50 KiB"));
  // From here on sizes are divided by 1000 and not 1024. The check above needs the default, so it
  // has to come before this line.
  ProgramSettings.LogSettings.DecimalSizes = true;
  // The second argument drops the decimals of a whole value: 2000 gives "2 kB", but 1500 keeps
  // "1.50 kB". CopiedFilesText keeps them, hence "2.00 MB" below.
  EXPECT_EQ(FormatSize(2000, true), QStringLiteral("2 kB"));
  EXPECT_EQ(FormatSize(1500, true), QStringLiteral("1.50 kB"));
  EXPECT_EQ(CopiedFilesText(3, 10, 1500, 2000000),
            QStringLiteral("3 of 10 files copied (1.50 kB of 2.00 MB)"));
  EXPECT_EQ(CopiedFilesText(10000, 12345, 0, 0),
            QStringLiteral("10,000 of 12,345 files copied (0 B of 0 B)"));
  EXPECT_EQ(FileCountText(0), QStringLiteral("No files"));
  // With true the text comes with a leading blank and brackets, ready to be appended to another
  // text.
  EXPECT_EQ(FileCountText(1, true), QStringLiteral(" (1 file)"));
  EXPECT_EQ(FileCountText(12345), QStringLiteral("12,345 files"));
  EXPECT_EQ(FileCountText(42, true), QStringLiteral(" (42 files)"));

  // 11, 12, 13 and 111 take "th" although their last digits would suggest otherwise, while 21 and
  // 102 follow the last digit. The trailing blank is part of the result, and zero reads "no ".
  const char *ordinals[][2] = {
      {"0", "no "},    {"1", "1st "},     {"2", "2nd "},    {"3", "3rd "},   {"4", "4th "},
      {"11", "11th "}, {"12", "12th "},   {"13", "13th "},  {"21", "21st "}, {"22", "22nd "},
      {"23", "23rd "}, {"111", "111th "}, {"102", "102nd "}};
  for (const auto &o : ordinals)
    EXPECT_EQ(OrdinalText(QString::fromLatin1(o[0]).toInt()), QString::fromLatin1(o[1]));

  // Bit 0 is Monday and bit 6 Sunday. 0x41 has bits 0 and 6 set; 0x1C has bits 2, 3 and 4, giving
  // Wednesday to Friday.
  EXPECT_EQ(WeekdaysText(0x41), QStringLiteral("Mon,Sun"));
  EXPECT_EQ(WeekdaysText(0x1C), QStringLiteral("Wed,Thu,Fri"));
  EXPECT_EQ(WeekdaysText(0), QString());
  EXPECT_EQ(LogIndent(3), QStringLiteral("     -> "));
  EXPECT_EQ(LogIndent(2), QStringLiteral("      "));

  // Missing seconds count as zero, so 05:06:07 is later than 05:06. Unreadable and empty texts are
  // equal to each other, and an unreadable one sorts before a real date.
  EXPECT_EQ(CompareDateTimeText(QStringLiteral("2021-03-04 05:06:07"),
                                QStringLiteral("2021-03-04 05:06")),
            1);
  EXPECT_EQ(CompareDateTimeText(QStringLiteral("2020-01-01"), QStringLiteral("2021-03-04 05:06")),
            -1);
  EXPECT_EQ(CompareDateTimeText(QStringLiteral("junk"), QString()), 0);
  EXPECT_EQ(CompareDateTimeText(QStringLiteral("junk"), QStringLiteral("1999-01-01")), -1);
}

TEST(CvUtilsTexts, CommandLineOptions) {
  EXPECT_EQ(CmdOption(QStringLiteral("force")), QStringLiteral(" -force"));
  // A value with a blank puts the whole option in quotes, including the dash and the name. Quotes
  // inside the value are doubled; a plain path stays bare.
  EXPECT_EQ(CmdOptionStr(QStringLiteral("ini"), QStringLiteral("/home/ann/my settings.ini")),
            QStringLiteral(" \"-ini:/home/ann/my settings.ini\""));
  EXPECT_EQ(CmdOptionStr(QStringLiteral("ini"), QStringLiteral("/a \"b\"")),
            QStringLiteral(" \"-ini:/a \"\"b\"\"\""));
  EXPECT_EQ(CmdOptionStr(QStringLiteral("ini"), QStringLiteral("/a.ini")),
            QStringLiteral(" -ini:/a.ini"));
  EXPECT_EQ(CmdOptionInt(QStringLiteral("wait"), -5), QStringLiteral(" -wait:-5"));
}

TEST(CvUtilsTexts, ListsTasksAndFilters) {
  const QString list = QStringLiteral("ab,cd,,e");
  // The position counts characters, not items. A comma belongs to the item it ends: 2 still gives
  // "ab", and 6, the second of two adjacent commas, gives the empty item. Position 8 lies behind
  // the last character and still finds "e".
  const char *items[] = {"ab", "ab", "ab", "cd", "cd", "cd", "", "e", "e"};
  for (int pos = 0; pos <= 8; ++pos)
    EXPECT_EQ(CommaItemAt(list, pos), QString::fromLatin1(items[pos])) << pos;

  // The first file of the list decides the kind, and the case of its extension does not matter:
  // .CUJ before .buj is a cleanup task, .buj before .cuj a backup.
  EXPECT_EQ(TaskKindText(QStringLiteral("/t/a.CUJ,/t/b.buj")), QStringLiteral("Cleanup task"));
  EXPECT_EQ(TaskKindText(QStringLiteral("/t/a.vfj")), QStringLiteral("Verify task"));
  EXPECT_EQ(TaskKindText(QStringLiteral("/t/a.rsj")), QStringLiteral("Restore task"));
  EXPECT_EQ(TaskKindText(QStringLiteral("/t/a.buj,/t/b.cuj")), QStringLiteral("Backup task"));
  EXPECT_EQ(DefaultZipName(), QStringLiteral("CV-Zip-%date%"));

  TTextFilter f;
  EXPECT_EQ(FilterText(f), QStringLiteral("All files"));
  f.SetFilter(QStringLiteral("*.doc|*.txt"));
  f.SetMode(fmInclude);
  EXPECT_EQ(FilterText(f), QStringLiteral("only *.doc|*.txt"));
  // The same filter object is used on, now as a regular expression, which adds the "RE: " prefix.
  f.SetRegular(true);
  f.SetFilter(QStringLiteral("^a.*"));
  f.SetMode(fmExclude);
  EXPECT_EQ(FilterText(f), QStringLiteral("RE: all except ^a.*"));

  // An empty extension and a lone dot both mean "no extension"; otherwise a leading dot is
  // removed.
  EXPECT_EQ(ExtListText(QString()), QStringLiteral("<ohne>"));
  EXPECT_EQ(ExtListText(QStringLiteral(".")), QStringLiteral("<ohne>"));
  EXPECT_EQ(ExtListText(QStringLiteral(".zip")), QStringLiteral("zip"));
  EXPECT_EQ(ExtListText(QStringLiteral("7z")), QStringLiteral("7z"));
}

TEST(CvUtilsTexts, RunAndErrorTexts) {
  const char *backup[] = {"Copying", "Encrypting", "Compressing", "Compressing and encrypting"};
  const char *restore[] = {"Copying", "Decrypting", "Uncompressing",
                           "Uncompressing and decrypting"};
  for (int i = 0; i < 4; ++i) {
    // The index encodes both flags: 0 is neither, 1 encrypted, 2 compressed, 3 both. The two
    // arrays above must keep this order.
    const bool compressed = i >= 2, encrypted = i % 2 == 1;
    EXPECT_EQ(CopyActionText(false, compressed, encrypted),
              QString::fromLatin1(backup[i]) + QStringLiteral(" of \"%s\" (%s) to \"%s\""));
    EXPECT_EQ(CopyActionText(true, compressed, encrypted),
              QString::fromLatin1(restore[i]) + QStringLiteral(" of \"%s\" (%s) to \"%s\""));
  }
  // The action text is a template whose three %s are filled in order: source, size, destination.
  EXPECT_EQ(SafeFormat(CopyActionText(false, false, false), {"/a", "1 KiB", "/b"}),
            QStringLiteral("Copying of \"/a\" (1 KiB) to \"/b\""));
  EXPECT_EQ(DirErrorText(3), QStringLiteral("Directory \"%s\" not found!"));
  EXPECT_EQ(DirErrorText(5), QStringLiteral("Error accessing directory: \"%s\""));
  // The index is the exit code. Codes 0 and 7, on either side of the specific messages, share the
  // general text.
  const char *exits[] = {
      "Unexpected error!",           "Task not found!",
      "Destination path not found!", "Source directory not found!",
      "Errors during backup!",       "The backup was aborted by the user or due to an error!",
      "Invalid task configuration!", "Unexpected error!"};
  for (int code = 0; code <= 7; ++code)
    EXPECT_EQ(ExitCodeText(code), QString::fromLatin1(exits[code])) << code;
}

TEST(CvUtilsTexts, TitlesAndCaptions) {
  const TFileVersionInfo saved = ProgramVersionInfo;
  ProgramVersionInfo.InternalName = QStringLiteral("Corvane");
  EXPECT_EQ(MakeCaption(QString(), QString()), QStringLiteral("Corvane"));
  EXPECT_EQ(MakeCaption(QStringLiteral("Edit"), QStringLiteral("/t/daily.buj")),
            QStringLiteral("Corvane - Edit [daily.buj]"));
  EXPECT_EQ(MakeCaption(QString(), QStringLiteral("/t/daily.buj")),
            QStringLiteral("Corvane [daily.buj]"));
  const bool bits = ProcessIs64Bit;
  ProcessIs64Bit = true;
  EXPECT_EQ(ProgramTitleText(0), QStringLiteral("Corvane - 64-bit"));
  ProgramVersionInfo.Version = QStringLiteral("6.4.2.0");
  EXPECT_EQ(ProgramTitleText(3), QStringLiteral("Corvane - 64-bit (Version 6.4.2)"));
  ProcessIs64Bit = false;
  EXPECT_EQ(BitnessText(), QStringLiteral(" - 32-bit"));
  ProcessIs64Bit = bits;
  ProgramVersionInfo = saved;
  CurrentUser = QStringLiteral("ann");
  EXPECT_EQ(UserNameText(), QStringLiteral("User name: ann"));
  EXPECT_TRUE(CopyrightText().startsWith(QStringLiteral("\u00A9 ") + ProductYears.trimmed() + ' '));
  EXPECT_TRUE(CopyrightAddressText().startsWith(CopyrightText() + QStringLiteral("\r\n")));
}

TEST(CvUtilsTexts, TaskDescriptions) {
  EnglishTexts english;
  // The size limit appears for zip modes only, and only when it is not zero: mode 3 ignores 5000,
  // mode 4 shows 2048 as 2.00 KiB. Mode -1 leaves just the general text.
  EXPECT_EQ(DestModeText(0, 0), QStringLiteral("Separate files - Separate directories for drives"));
  EXPECT_EQ(DestModeText(3, 5000), QStringLiteral("Separate files - Separated by root directory"));
  EXPECT_EQ(DestModeText(4, 2048),
            QStringLiteral("Zip archive(s) - All files into one zip archive (<= 2.00 KiB)"));
  EXPECT_EQ(DestModeText(7, 0), QStringLiteral("Zip archive(s) - Separated by subdirectory"));
  EXPECT_EQ(DestModeText(8, 1024), QStringLiteral("Zip archive(s) (<= 1.00 KiB)"));
  EXPECT_EQ(DestModeText(-1, 0), QStringLiteral("Separate files"));

  // Writes the given ini text to a task file and returns its path, so that TMemIniFile reads it as
  // it would a real task.
  const auto task = [](const QByteArray &text) {
    const QString file = TestEnv::makeTempDir(QStringLiteral("task")) + QStringLiteral("/t.buj");
    TestEnv::writeFile(file, text);
    return file;
  };
  {
    TMemIniFile ini(task("[Global]\r\nDirCount=0\r\n"));
    EXPECT_EQ(SourceDirsText(ini), QStringLiteral("No directory specified!"));
    EXPECT_EQ(BackupModeText(ini), QStringLiteral("Backup mode: Update"));
  }
  {
    // The low half of the byte count is stored signed but counts as unsigned: -1 is 4294967295.
    // With the high half of 1 that makes 8589934591 bytes, and the one byte of Dir002 completes 8
    // GiB. Dir001 is disabled, so its 5 files are missing from 10000 + 2345 = 12,345.
    TMemIniFile ini(
        task("[Global]\r\nDirCount=3\r\nClearDest=1\r\nUseArch=1\r\n"
             "[Dir000]\r\nEnabled=1\r\nSource=/home/ann/\r\nFileCount=10000\r\n"
             "ByteCountH=1\r\nByteCountL=-1\r\n"
             "[Dir001]\r\nEnabled=0\r\nSource=/skipped\r\nFileCount=5\r\n"
             "[Dir002]\r\nEnabled=1\r\nSource=/srv\r\nFileCount=2345\r\nByteCountL=1\r\n"));
    EXPECT_EQ(SourceDirsText(ini),
              QStringLiteral("  /home/ann\r\n  /srv\r\n  12,345 files totaling 8.00 GiB"));
    EXPECT_EQ(BackupModeText(ini), QStringLiteral("Backup mode: Differential"));
  }
  // ArchBit separates incremental from the differential case above, but without UseArch it means a
  // full backup. ClearDest alone changes nothing, and an unknown SyncMode such as 9 reads as
  // "Off".
  const struct {
    const char *global, *expected;
  } modes[] = {
      {"ClearDest=1\r\nUseArch=1\r\nArchBit=1", "Backup mode: Incremental"},
      {"ClearDest=1\r\nArchBit=1", "Backup mode: Full (new)"},
      {"ClearDest=1", "Backup mode: Update"},
      {"SyncMode=1", "Update/Synchronize - All files"},
      {"SyncMode=2", "Update/Synchronize - Selected files, retain other"},
      {"SyncMode=3", "Update/Synchronize - Selected files, delete other"},
      {"SyncMode=9", "Update/Synchronize - Off"},
  };
  for (const auto &m : modes) {
    TMemIniFile ini(task(QByteArray("[Global]\r\n") + m.global + "\r\n"));
    EXPECT_EQ(BackupModeText(ini), QString::fromLatin1(m.expected)) << m.global;
  }
  {
    TMemIniFile ini(
        task("[Global]\r\nDirCount=1\r\n[Dir000]\r\nEnabled=1\r\nSource=/x\r\n"
             "FileCount=1\r\nByteCountL=1536\r\n"));
    EXPECT_EQ(SourceDirsText(ini), QStringLiteral("  /x\r\n  1 file totaling 1.50 KiB"));
  }

  // The two low bits select the level: 0xC6 & 3 = 2 is long, 0x41 & 3 = 1 short, 7 & 3 = 3
  // verbose. 0xC4 & 3 = 0 stays "Off" although higher bits are set.
  EXPECT_EQ(LogModeText(0xC6), QStringLiteral("Long (SEP)"));
  EXPECT_EQ(LogModeText(5), QStringLiteral("Short (W)"));
  EXPECT_EQ(LogModeText(0), QStringLiteral("Off"));
  EXPECT_EQ(LogModeText(0xC4), QStringLiteral("Off"));
  EXPECT_EQ(LogModeText(7), QStringLiteral("Verbose"));
  EXPECT_EQ(LogModeText(0x41), QStringLiteral("Short (P)"));
}
