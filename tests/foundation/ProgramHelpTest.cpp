// The option tables of the programs: how a parser reads an option against
// its table (the order of the rows, abbreviations, values), and how the
// usage and the manual page show the same rows.
#include "ProgramHelp.h"

#include <gtest/gtest.h>

namespace {

enum class TOpt { Force, Format, Dark, LogMode, None };

const TOptionTable<TOpt> &Table() {
  static const TOptionTable<TOpt> rows{{
      {QStringLiteral("force"), QString(), QStringLiteral("Run at once.")},
      {QStringLiteral("format"), QStringLiteral("kind"), QStringLiteral("The format.")},
      {QStringLiteral("dark"), QString(), QStringLiteral("Dark style.")},
      {QStringLiteral("logmode"), QStringLiteral("n"), QStringLiteral("The log.")},
  }};
  return rows;
}

struct TCase {
  const char *Option;
  TOpt Row;
  const char *Value;
};

}  // namespace

TEST(ProgramHelp, AParserReadsItsOptionsFromItsTable) {
  const TCase cases[] = {
      {"force", TOpt::Force, ""},
      {"FoRcE", TOpt::Force, ""},
      // An abbreviation takes the first row it fits, in table order; the
      // empty one too.
      {"f", TOpt::Force, ""},
      {"for", TOpt::Force, ""},
      {"", TOpt::Force, ""},
      {"forced", TOpt::None, ""},
      // A switch takes no value; a row with a value needs its colon.
      {"force:1", TOpt::None, ""},
      {"form", TOpt::None, ""},
      {"logmode", TOpt::None, ""},
      {"form:zip", TOpt::Format, "zip"},
      {"f:Zip", TOpt::Format, "Zip"},
      {"format:a:b", TOpt::Format, "a:b"},
      {"format:", TOpt::Format, ""},
      {":x", TOpt::Format, "x"},
      {"l:2", TOpt::LogMode, "2"},
      {"d", TOpt::Dark, ""},
      {"d:1", TOpt::None, ""},
      {"x", TOpt::None, ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Option);
    QString value = QStringLiteral("unchanged");
    const TOpt row = MatchOptionTable<TOpt>(QString::fromUtf8(c.Option), Table(), &value);
    EXPECT_EQ(row, c.Row);
    if (row != TOpt::None) {
      EXPECT_EQ(value, QString::fromUtf8(c.Value));
    }
  }
}

TEST(ProgramHelp, UsageAndManualShowTheRowsOfTheTable) {
  const TProgramHelp help =
      CompanionHelp(QStringLiteral("CvTool"), QStringLiteral("a tool"), QStringLiteral("[options]"),
                    QStringLiteral("It does things."), OptionList(Table()));
  const QString usage = UsageText(help);
  for (const char *line :
       {"  -force ", "  -format:kind ", "  -dark ", "  -logmode:n ", "  -lang:code "})
    EXPECT_TRUE(usage.contains(QLatin1String(line))) << line << "\n" << usage.toStdString();
  EXPECT_LT(usage.indexOf(QStringLiteral("-force")), usage.indexOf(QStringLiteral("-format")));
  EXPECT_LT(usage.indexOf(QStringLiteral("-dark")), usage.indexOf(QStringLiteral("-logmode")));
  const QString page = ManualPage(help);
  EXPECT_TRUE(page.contains(QStringLiteral(".B \\-format:\\fIkind\\fR\n")));
  EXPECT_TRUE(page.contains(QStringLiteral(".B \\-dark\nDark style.\n")));
}
