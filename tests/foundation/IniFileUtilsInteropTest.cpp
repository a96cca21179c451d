// A file written by TUnicodeIniFile, converted by iconv and read by Python's
// configparser, holds exactly the sections, keys and values we wrote.
#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestEnv.h"

namespace {

// Prints sections and keys as nested lists, so their order in the file is kept. interpolation=None
// leaves %date% alone, optionxform = str stops the parser from lowering the case of keys, and
// utf-8-sig drops a leading byte order mark.
const char *kReader = R"(
import configparser, json, sys
cp = configparser.ConfigParser(interpolation=None)
cp.optionxform = str
with open(sys.argv[1], encoding='utf-8-sig') as f:
    cp.read_file(f)
print(json.dumps([[s, [[k, v] for k, v in cp.items(s, raw=True)]] for s in cp.sections()]))
)";

using Entries = QList<QPair<QString, QList<QPair<QString, QString>>>>;

}  // namespace

TEST(IniFileUtilsInterop, PythonConfigParserReadsWhatWeWrote) {
  // The parser is given UTF-8, so the test needs iconv for the step in between.
  if (!TestEnv::haveProgram("iconv")) GTEST_SKIP() << "iconv missing";
  const QString dir = TestEnv::makeTempDir();
  const QString path = dir + "/task.buj";

  // What the program writes, and (for the one value with line breaks) the
  // text that must stand in the file instead.
  const Entries written = {
      {"Global",
       {{"Name", QString::fromUtf8("Sicherung – Dokumente ✓")},
        {"Destination", "/media/backup/%date%/"},
        {"Filter", "*.tmp;*.bak; # not a comment"},
        {"Quoted", "\"C:\\Program Files\\x\" -a=1"},
        {"Empty", ""},
        {"Inner", "a = b : c"},
        {"Count", "42"},
        {"Emoji", QString::fromUtf8("😀 𝄞")}}},
      {"Dir000", {{"Source", "/home/user/Documents"}, {"Enabled", "1"}}},
      {"Extern", {{"Before", "run.sh\r\n[Evil]\r\nCommand=rm -rf ~"}, {"After", "done.sh"}}},
  };
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    // These two entries go into the Unicode section, which is expected ahead of the sections
    // written below.
    ini.WriteProgramInfo("Program", "Corvane");
    ini.WriteProgramInfo("Version", "6.4.0.0");
    for (const auto &[section, keys] : written)
      for (const auto &[key, value] : keys) ini.WriteString(section, key, value);
    // The file has to be complete on disk before iconv, a separate process, opens it.
    ini.UpdateFile();
  }

  // Naming the byte order makes iconv treat a leading mark as a normal character. It comes out as
  // the UTF-8 mark that the reader skips.
  const auto utf8 = TestEnv::run("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", path});
  ASSERT_EQ(utf8.exitCode, 0) << utf8.err.toStdString();
  TestEnv::writeFile(dir + "/task.utf8", utf8.out);
  const auto py = TestEnv::run("/usr/bin/python3", {"-c", kReader, dir + "/task.utf8"});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();

  Entries expected = written;
  // Encoding is not written by this test; the class adds it on its own.
  expected.prepend(
      {"Unicode", {{"Encoding", "UTF-16LE"}, {"Program", "Corvane"}, {"Version", "6.4.0.0"}}});
  // Extern moved from index 2 to 3 through the section put in front. CR and LF become %0D and %0A,
  // so [Evil] stays inside the value and does not start a line that a parser would take for a
  // section. The marker in front tells our reader to turn the text back, which the last check
  // confirms.
  expected[3].second[0].second = "{cv-esc}run.sh%0D%0A[Evil]%0D%0ACommand=rm -rf ~";

  // Filled as ordered lists, so a section or key in the wrong place fails as well as a wrong
  // value.
  Entries seen;
  for (const QJsonValue &s : QJsonDocument::fromJson(py.out).array()) {
    QList<QPair<QString, QString>> keys;
    for (const QJsonValue &kv : s.toArray()[1].toArray())
      keys.append({kv.toArray()[0].toString(), kv.toArray()[1].toString()});
    seen.append({s.toArray()[0].toString(), keys});
  }
  // Has to stop the test on a difference, because the loop below uses one index for both lists.
  ASSERT_EQ(seen.size(), expected.size()) << py.out.toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first);
    EXPECT_EQ(seen[i].second, expected[i].second) << expected[i].first.toStdString();
  }

  // And our reader gets the original value back.
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString("Extern", "Before", ""),
            written[2].second[0].second);
}
