#include "PlaceHolders.h"

#include "InitProg.h"
#include "WinApiUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QDateTime At(int y, int m, int d, int hh = 13, int nn = 5, int ss = 9) {
  return QDateTime(QDate(y, m, d), QTime(hh, nn, ss));
}

const QLocale English(QLocale::English, QLocale::UnitedStates);

struct DateCase {
  const char *text;
  QDateTime time;
  int counter;
  const char *expected;
};

}  // namespace

TEST(PlaceHolders, DateTimePlaceholdersOfFixedDates) {
  const DateCase cases[] = {
      // The week-numbering year at both ends of the year.
      {"%yaw%", At(2021, 1, 1), 0, "2020-53"},
      {"%yaw%", At(2021, 1, 2), 0, "2020-53"},
      {"%yaw%", At(2021, 1, 4), 0, "2021-01"},
      {"%yaw%", At(2024, 12, 30), 0, "2025-01"},
      {"%yaw%", At(2020, 12, 31), 0, "2020-53"},
      {"%week%/%day%", At(2021, 1, 1), 0, "53/001"},
      {"%week%/%day%", At(2024, 12, 31), 0, "01/366"},
      {"%date% %dnw% %dom% %month% %year%", At(2021, 1, 1), 0, "2021-01-01 5 01 01 2021"},
      {"%dow%, %ldow%, %lmonth%", At(2021, 1, 1), 0, "Fri, Friday, January"},
      {"%time%-%hour%-%minute%", At(2021, 1, 1, 7, 5, 9), 0, "070509-07-05"},
      // Week of the month: a week belongs to the month of its Thursday.
      {"%wom%", At(2021, 1, 1), 0, "5"},   // Thursday 2020-12-31
      {"%wom%", At(2024, 9, 30), 0, "1"},  // Thursday 2024-10-03
      {"%wom%", At(2024, 10, 6), 0, "1"},  // Sunday of the same week
      {"%wom%", At(2024, 10, 7), 0, "2"},
      {"%wom%", At(2024, 3, 1), 0, "5"},  // Thursday 2024-02-29
      {"%wom%", At(2024, 5, 31), 0, "5"},
      // Placeholders in capitals; the rest of the text stays as written.
      {"Backup-%DATE%-%Time%.zip", At(2010, 12, 4), 0, "Backup-2010-12-04-130509.zip"},
      // Unknown placeholders and lone percent signs are left alone.
      {"%foo% 100% %date", At(2010, 12, 4), 0, "%foo% 100% %date"},
      // Alternating placeholders, only with a counter.
      {"v%v#3%", At(2021, 1, 1), 7, "v1"},
      {"v%v#3%", At(2021, 1, 1), 0, "v%v#3%"},
      {"%d#12%", At(2021, 1, 15), 1, "03"},
      {"%d#7%", At(2021, 1, 15), 1, "1"},
      {"%w#100%", At(2021, 1, 1), 1, "053"},
      {"%m#2%-%M#2%", At(2021, 3, 1), 1, "1-1"},
      {"%y#3%", At(2021, 3, 1), 1, "2"},
      {"%v#12%", At(2021, 3, 1), 25, "01"},
      // Only the first placeholder of a kind is evaluated.
      {"%d#3%/%d#5%/%d#3%", At(2021, 1, 15), 1, "3/%d#5%/3"},
      // A cycle length that is no number, or 0, gives nothing.
      {"a%y#abc%b", At(2021, 1, 1), 1, "ab"},
      {"a%v#0%b", At(2021, 1, 1), 4, "ab"},
      // The literal forms of the dialog and the callers' own placeholders go.
      {"[%d#?%%v#?%%volume%%mode%]", At(2021, 1, 1), 0, "[]"},
      {"%d#%", At(2021, 1, 1), 1, "%d#%"},
  };
  for (const DateCase &c : cases)
    EXPECT_EQ(ReplaceDateTimePlaceholdersAt(QString::fromUtf8(c.text), c.time, English, c.counter),
              QString::fromUtf8(c.expected))
        << c.text << " at " << c.time.toString(Qt::ISODate).toStdString();
}

TEST(PlaceHolders, UserAndComputer) {
  const QString user = GetCurrentUserName(), host = GetLocalComputerName();
  ASSERT_FALSE(user.isEmpty());
  EXPECT_EQ(ReplaceDateTimePlaceholdersAt("%user%@%COMPUTER%/%username%@%computername%",
                                          At(2021, 1, 1), English, 0),
            user + '@' + host + '/' + user + '@' + host);
  // The folder placeholders give the user and computer only by their long names.
  EXPECT_EQ(ReplacePathPlaceholders("%user%"), "");
  EXPECT_EQ(ReplacePathPlaceholders("%computer%|%username%|%computername%"),
            '|' + user + '|' + host);
}

TEST(PlaceHolders, NamesLoseTheirDots) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // The German short day names end with a dot ("Fr.").
  ASSERT_TRUE(german.dayName(5, QLocale::ShortFormat).contains('.'));
  EXPECT_EQ(ReplaceDateTimePlaceholdersAt("%dow% %ldow% %lmonth%", At(2021, 3, 5), german, 0),
            "Fr Freitag März");
}

TEST(PlaceHolders, DeviceDestinations) {
  struct Case {
    const char *text;
    QDate date;
    const char *expected;
  };
  const Case cases[] = {
      {"/backup/%device%/%date%", QDate(2024, 3, 5), "/backup/Phone/2024-03-05"},
      // Any case; the ISO week-numbering year at both ends of the year.
      {"%DEVICE%-%Yaw%", QDate(2021, 1, 3), "Phone-2020-53"},
      {"%yaw%", QDate(2024, 12, 30), "2025-01"},
      {"%dow% %ldow% %dnw% %day% %week% %dom% %wom% %month% %lmonth% %year%", QDate(2024, 3, 5),
       "Tue Tuesday 2 065 10 05 1 03 March 2024"},
      // The user and the computer are no device placeholders.
      {"%user%/%computer%/%time%", QDate(2024, 3, 5), "%user%/%computer%/%time%"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ExpandDevicePlaceholders(QString::fromUtf8(c.text), "Phone", c.date, English),
              QString::fromUtf8(c.expected))
        << c.text;
}

TEST(PlaceHolders, FoldersOfTheUserAndTheProgram) {
  const QString home = QDir::homePath();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  ASSERT_TRUE(config.startsWith(TestEnv::homeDir()));
  EXPECT_EQ(ReplacePathPlaceholders("%APPPATH%/x"), config + "/x");
  EXPECT_EQ(ReplacePathPlaceholders("%appdata%|%localappdata%"), config + '|' + data);
  EXPECT_EQ(ReplacePathPlaceholders("%profile%|%userprofile%"), home + '|' + home);
  EXPECT_EQ(ReplacePathPlaceholders("%desktop%"), home + "/Desktop");
  EXPECT_EQ(ReplacePathPlaceholders("%perspath%"), home + "/Documents");
  // The program folder is given without its trailing separator.
  ASSERT_TRUE(ProgramDir.endsWith('/'));
  EXPECT_EQ(ReplacePathPlaceholders("%progpath%/Corvane.cfg"), ProgramDir + "Corvane.cfg");
  EXPECT_EQ(ReplacePathPlaceholders("%progfiles%|%programfiles%"), "/opt|/opt");
  // Linux has no Favorites folder: the placeholder disappears.
  EXPECT_EQ(ReplacePathPlaceholders("a%favorites%b"), "ab");
  EXPECT_EQ(ReplacePathPlaceholders(""), "");
  EXPECT_EQ(ReplacePathPlaceholders("%date%/%foo%"), "%date%/%foo%");
}

TEST(PlaceHolders, EnvironmentOfTheSystemFolders) {
  qputenv("ALLUSERSPROFILE", "/srv/all users");
  qputenv("PUBLIC", "/srv/public/");
  EXPECT_EQ(ReplacePathPlaceholders("%allusersprofile%|%programdata%|%public%"),
            "/srv/all users|/srv/all users|/srv/public");
  qunsetenv("ALLUSERSPROFILE");
  qunsetenv("PUBLIC");
}

TEST(PlaceHolders, CutAtPlaceholder) {
  EXPECT_EQ(CutAtPlaceholder("/backup/%date%/files"), "/backup/");
  EXPECT_EQ(CutAtPlaceholder("/backup/files"), "/backup/files");
  EXPECT_EQ(CutAtPlaceholder("%perspath%/backup"), "");
  EXPECT_EQ(CutAtPlaceholder("/backup/x%year%y/z"), "/backup/");
  EXPECT_EQ(CutAtPlaceholder("//server/share/%user%"), "//server/share/");
}

TEST(PlaceHolders, WhichTextsChangeWithTheDate) {
  for (const char *t : {"%date%", "x%YEAR%", "%time%", "%minute%", "%v#?%", "%username%",
                        "%computername%", "%volume%", "%mode%", "%d#7%", "%w#2%", "%M#3%", "%y#"})
    EXPECT_TRUE(HasDateTimePlaceholder(t)) << t;
  for (const char *t : {"", "/backup/files", "%taskname%", "%v#3%", "%perspath%", "%progpath%"})
    EXPECT_FALSE(HasDateTimePlaceholder(t)) << t;
}
