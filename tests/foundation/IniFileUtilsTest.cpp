/*
 * Checks the ini classes and the one-shot read and write functions against real files in temporary
 * folders, mostly by comparing exact bytes. A typical test opens an object, changes keys and lets
 * UpdateFile or the destructor write, which is why many objects sit in a block of their own: their
 * pending changes reach the disk only when the block ends. TUnicodeIniFile writes UTF-16LE with a
 * mark and looks after a [Unicode] section, while the one-shot functions keep the encoding they
 * find. Parsing and conversion rules that need no file run on a TMemIniFile with an empty name.
 */
#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// Puts the mark FF FE first and then the low byte of each UTF-16 unit before the high one, so "ü"
// (U+00FC) becomes FC 00 and "✓" (U+2713) becomes 13 27. Tests that search for a piece of text
// inside a file must drop the mark with mid(2), as it stands only at the start.
QByteArray Utf16Le(const QString &text) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : text) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

// The mask keeps the permission bits together with setuid, setgid and sticky, and removes the file
// type. If stat fails, the expectation is recorded but the function goes on and returns 0 from the
// zeroed struct.
mode_t FileMode(const QString &path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 07777;
}

// Captures the warnings a destructor logs instead of raising.
struct WarningCatcher {
  // Static because Qt takes a plain function pointer as handler, so the lambda cannot capture the
  // object. All catchers therefore share one list, and creating a second one empties what the
  // first has collected.
  static inline QStringList warnings;
  QtMessageHandler previous;
  WarningCatcher() {
    warnings.clear();
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
          if (type == QtWarningMsg) warnings += msg;
        });
  }
  // Puts the earlier handler back, so messages logged after the scope are no longer collected.
  ~WarningCatcher() { qInstallMessageHandler(previous); }
};

}  // namespace

// The [Unicode] section comes first because CreateForWrite adds it to an empty file before the
// test writes its own key. Each section ends with an empty line, the last one included.
TEST(IniFileUtils, NewFileWrittenByCreateForWriteIsExact) {
  const QString path = makeTempDir() + "/new.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString("Global", "Name", QString::fromUtf8("Grüße ✓"));
    ini.UpdateFile();
  }
  EXPECT_EQ(readFile(path), Utf16Le(QString::fromUtf8("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"
                                                      "[Global]\r\nName=Grüße ✓\r\n\r\n")));

  const QString bare = makeTempDir() + "/bare.ini";
  { auto ini = TUnicodeIniFile::CreateForWrite(bare, false); }  // written when freed
  // Spelled out in hex so that this one check does not depend on Utf16Le: a mistake in the helper
  // would otherwise be hidden wherever it builds the expected text.
  const QByteArray expected = QByteArray::fromHex("FFFE") +
                              QByteArray::fromHex(
                                  "5B0055006E00690063006F00640065005D000D000A00"  // [Unicode] CR LF
                                  "45006E0063006F00640069006E0067003D00"          // Encoding=
                                  "5500540046002D00310036004C0045000D000A00"      // UTF-16LE CR LF
                                  "0D000A00");                                    // CR LF
  EXPECT_EQ(readFile(bare), expected);
}

// Opening for writing and freeing the object is enough to convert the file, without any key being
// set. The marker section is missing from the input, so it is added behind [Global] instead of at
// the top.
TEST(IniFileUtils, Utf8FileWithMarkIsRewrittenAsUtf16WithoutComments) {
  const QString path = makeTempDir() + "/utf8.ini";
  writeFile(path,
            "\xEF\xBB\xBF; a comment\r\n[Global]\r\nName=Gr\xC3\xBC\xC3\x9F"
            "e\r\n;another\r\nCount=7\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForRead(path);
    // Utf8 stands for UTF-8 with a mark; the same text without one is reported as Utf8NoBom.
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8);
  }
  { auto ini = TUnicodeIniFile::CreateForWrite(path, false); }
  EXPECT_EQ(readFile(path), Utf16Le(QString::fromUtf8("[Global]\r\nName=Grüße\r\nCount=7\r\n\r\n"
                                                      "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n")));
}

// Without a mark the bytes decide: text that is valid UTF-8 is read as such, other text as
// Windows-1252. The one-shot write functions then save in the encoding they have read.
TEST(IniFileUtils, FilesWithoutMarkKeepTheirEncoding) {
  const QString dir = makeTempDir();
  // Windows-1252: "ä" is the single byte E4.
  const QString ansi = dir + "/ansi.ini";
  // The byte E4 followed by "s" is no valid UTF-8 sequence, which is what makes this file count as
  // Windows-1252.
  writeFile(ansi, "[Lang]\r\nName=K\xE4se\r\n");
  EXPECT_EQ(ReadIniString(ansi, "Lang", "Name", ""), QString::fromUtf8("Käse"));
  WriteIniString(ansi, "Lang", "Style", QString::fromUtf8("Dunkel ä"));
  EXPECT_EQ(readFile(ansi), QByteArray("[Lang]\r\nName=K\xE4se\r\nStyle=Dunkel \xE4\r\n\r\n"));

  // Valid UTF-8 without mark stays UTF-8 without mark.
  const QString utf8 = dir + "/utf8.ini";
  // The input ends its lines with LF alone; the rewritten file has CR LF throughout and an empty
  // line after the section.
  writeFile(utf8, "[Lang]\nName=K\xC3\xA4se\n");
  WriteIniInteger(utf8, "Lang", "Day", 3);
  EXPECT_EQ(readFile(utf8), QByteArray("[Lang]\r\nName=K\xC3\xA4se\r\nDay=3\r\n\r\n"));

  // A new file is written in Windows-1252; text it cannot hold is written
  // as UTF-8 rather than lost.
  const QString fresh = dir + "/fresh.ini";
  WriteIniString(fresh, "A", "B", QString::fromUtf8("é"));
  EXPECT_EQ(readFile(fresh), QByteArray("[A]\r\nB=\xE9\r\n\r\n"));
  // The change of encoding applies to the whole file and not just to the new key: "é", stored
  // before as the single byte E9, must now become C3 A9, or the file would mix two encodings.
  WriteIniString(fresh, "A", "C", QString::fromUtf8("Жук"));
  EXPECT_EQ(readFile(fresh), QByteArray("[A]\r\nB=\xC3\xA9\r\nC=\xD0\x96\xD1\x83\xD0\xBA\r\n\r\n"));
  EXPECT_EQ(ReadIniString(fresh, "A", "B", ""), QString::fromUtf8("é"));
  EXPECT_EQ(ReadIniString(fresh, "A", "C", ""), QString::fromUtf8("Жук"));

  // UTF-16BE is read by its mark and written back as such.
  const QString be = dir + "/be.ini";
  // In 16-bit units, high byte first: the mark FEFF, then "[A]", LF and "x=ä" without a line end.
  // The last line has to be read although nothing terminates it.
  writeFile(be, QByteArray::fromHex("FEFF005B0041005D000A0078003D00E4"));
  EXPECT_EQ(ReadIniString(be, "a", "X", ""), QString::fromUtf8("ä"));
  DeleteIniKey(be, "A", "x");
  // The section loses its only key but keeps its header, so "[A]", its line end and the empty line
  // after it remain.
  EXPECT_EQ(readFile(be), QByteArray::fromHex("FEFF005B0041005D000D000A000D000A"));
}

// An encoding passed to the constructor wins over the mark: the file starts with EF BB BF, yet
// Encoding() reports Utf8NoBom and the rewritten file has no mark.
TEST(IniFileUtils, AnEncodingCanBeForced) {
  // Mixed: "K\xE4se" in Windows-1252, "Zo\xC3\xAB" in UTF-8; as a whole no
  // valid UTF-8, so it reads as Windows-1252 unless UTF-8 is asked for.
  const QString mixed = makeTempDir() + "/mixed.ini";
  writeFile(mixed, "\xEF\xBB\xBF[A]\r\nX=K\xE4se\r\nY=Zo\xC3\xAB\r\n");
  TMemIniFile utf8(mixed, TIniEncoding::Utf8NoBom);
  EXPECT_EQ(utf8.Encoding(), TIniEncoding::Utf8NoBom);
  EXPECT_EQ(utf8.ReadString("A", "Y", ""), QString::fromUtf8("Zoë"));
  // E4 announces a sequence that "s" does not continue, so this one byte turns into the
  // replacement character U+FFFD while the text around it survives.
  EXPECT_EQ(utf8.ReadString("A", "X", ""), QStringLiteral("K\uFFFDse"));
  TMemIniFile ansi(mixed, TIniEncoding::Ansi);
  // Section A is found here too, so the three bytes of the mark do not end up in front of the
  // first header when the file is read as Windows-1252.
  EXPECT_EQ(ansi.ReadString("A", "X", ""), QString::fromUtf8("Käse"));
  utf8.WriteString("A", "Z", "1");
  utf8.UpdateFile();
  // What was replaced on reading is saved as replaced: U+FFFD is written as EF BF BD, and the
  // original byte E4 is gone from the file.
  EXPECT_EQ(readFile(mixed), QByteArray("[A]\r\nX=K\xEF\xBF\xBDse\r\nY=Zo\xC3\xAB\r\nZ=1\r\n\r\n"));
}

// Line ends are mixed on purpose: CR LF, LF and a lone CR. The comment line ends with CR only, so
// if that did not count as a line end, "bare text" would be swallowed by the comment and missing
// from ReadSectionValues.
TEST(IniFileUtils, ParsingRules) {
  const QString path = makeTempDir() + "/parse.ini";
  static const char text[] =
      "orphan=1\r\n"
      "[ Main ]\r\n"
      "  key = value  \r\n"
      "\tTabbed\t=\tx\t\n"
      ";comment=1\r"
      "bare text\n"
      "quoted=\"a b\"\r\n"
      "eq=a=b\r\n"
      "[Empty]\r\n"
      "[Last]\r\n"
      "z=1\r\n"
      "\0"
      "[Hidden]\r\nh=1\r\n";
  // The length is given because the text contains a character 0, at which a plain C string would
  // end. One is subtracted for the terminator that the compiler adds to the literal.
  writeFile(path, QByteArray(text, sizeof text - 1));
  TMemIniFile ini(path);
  // ReadSections lists headers, so "Empty" appears here although SectionExists denies it below.
  // Blanks inside the brackets are trimmed: "[ Main ]" gives "Main".
  EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Empty", "Last"}));
  EXPECT_EQ(ini.ReadString("main", "KEY", "-"), "value");
  EXPECT_EQ(ini.ReadString("Main", "Tabbed", "-"), "x");
  EXPECT_EQ(ini.ReadString("Main", "quoted", "-"), "\"a b\"");
  // Only the first equals sign separates key and value; later ones belong to the value.
  EXPECT_EQ(ini.ReadString("Main", "eq", "-"), "a=b");
  EXPECT_EQ(ini.ReadString("Main", "comment", "-"), "-");
  // A key in front of the first header belongs to no section and must not slip into the one that
  // follows.
  EXPECT_EQ(ini.ReadString("Main", "orphan", "-"), "-");
  // ReadSection returns key names only and so leaves out the line without an equals sign.
  // ReadSectionValues keeps that line in its place, which lets it survive a rewrite.
  EXPECT_EQ(ini.ReadSection("Main"), QStringList({"key", "Tabbed", "quoted", "eq"}));
  EXPECT_EQ(ini.ReadSectionValues("Main"),
            QStringList({"key=value", "Tabbed=x", "bare text", "quoted=\"a b\"", "eq=a=b"}));
  EXPECT_TRUE(ini.SectionExists("MAIN"));
  EXPECT_FALSE(ini.SectionExists("Empty"));   // a section exists only with a key
  EXPECT_FALSE(ini.SectionExists("Hidden"));  // behind the character 0
  EXPECT_TRUE(ini.ValueExists("last", "Z"));
  EXPECT_FALSE(ini.ValueExists("Main", "bare text"));
}

// Section and key names are compared without regard to case. Writing to an existing key keeps its
// position but takes over the new spelling, so "one" becomes "ONE" and still stands before "two".
// The section keeps the spelling it was created with.
TEST(IniFileUtils, KeysAreReplacedInPlaceAndSectionsAppended) {
  // An empty name gives an object that starts empty, enough for tests that never save.
  TMemIniFile ini(QString{});
  ini.WriteString("A", "one", "1");
  ini.WriteString("A", "two", "2");
  ini.WriteString("B", "x", "y");
  ini.WriteString("a", "ONE", "first");
  EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"ONE=first", "two=2"}));
  EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"}));
  ini.DeleteKey("A", "Two");
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadSections(), QStringList({"A"}));
  EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"ONE=first"}));
}

// Blanks around a value are kept in memory and also written to the file; they are lost only when
// the file is parsed again, because the parser trims values.
TEST(IniFileUtils, BlanksAroundValuesSurviveOnlyInMemory) {
  const QString path = makeTempDir() + "/blanks.ini";
  auto ini = TUnicodeIniFile::CreateForWrite(path, true);
  ini.WriteString("S", "k", "  padded  ");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "  padded  ");
  ini.UpdateFile();
  // Looks for the line inside the file, hence without the mark that Utf16Le puts in front.
  EXPECT_TRUE(readFile(path).contains(Utf16Le("k=  padded  \r\n").mid(2)));
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString("S", "k", ""), "padded");
}

TEST(IniFileUtils, IntegerTexts) {
  // One text with the result of both integer readers. The default -99 appears in none of the
  // texts, so getting it back means that the text was refused.
  struct Case {
    const char *text;
    qint64 int64;  // ReadInt64 with default -99
    int int32;     // ReadInteger with default -99
  };
  // Decimal texts must fit the signed range, so 2147483648 gives ReadInteger's default.
  // Hexadecimal texts may fill all bits and are then taken as a bit pattern: $FFFFFFFF is
  // 4294967295 for ReadInt64 but -1 for ReadInteger, and sixteen F digits are -1 for ReadInt64.
  // One digit more no longer fits and gives the default. A sign may stand before the $, so -$10 is
  // -16.
  const Case cases[] = {
      {"0x1F", 31, 31},
      {"$1F", 31, 31},
      {"0X1f", 31, 31},
      {"0x", -99, -99},
      {"abc", -99, -99},
      {"", -99, -99},
      {"12a", -99, -99},
      {"-42", -42, -42},
      {"+7", 7, 7},
      {"-$10", -16, -16},
      {"$", -99, -99},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483648LL, -99},
      {"-2147483648", -2147483648LL, -2147483647 - 1},
      {"$FFFFFFFF", 0xFFFFFFFFLL, -1},
      {"9223372036854775807", 9223372036854775807LL, -99},
      {"9223372036854775808", -99, -99},
      {"-9223372036854775808", std::numeric_limits<qint64>::min(), -99},
      {"$FFFFFFFFFFFFFFFF", -1, -99},
      {"$10000000000000000", -99, -99},
  };
  TMemIniFile ini(QString{});
  for (const Case &c : cases) {
    // The same key is overwritten in each round, so a value left over from the round before would
    // show up as a wrong result.
    ini.WriteString("N", "v", c.text);
    EXPECT_EQ(ini.ReadInt64("N", "v", -99), c.int64) << c.text;
    EXPECT_EQ(ini.ReadInteger("N", "v", -99), c.int32) << c.text;
  }
  // 2 to the power of 40 does not fit into 32 bits, so a writer that narrowed the number would
  // store 0.
  ini.WriteInt64("N", "big", 1LL << 40);
  EXPECT_EQ(ini.ReadString("N", "big", ""), "1099511627776");
  ini.WriteInteger("N", "neg", -5);
  EXPECT_EQ(ini.ReadString("N", "neg", ""), "-5");
}

TEST(IniFileUtils, BooleansFloatsAndDates) {
  TMemIniFile ini(QString{});
  ini.WriteBool("B", "t", true);
  ini.WriteBool("B", "f", false);
  EXPECT_EQ(ini.ReadSectionValues("B"), QStringList({"t=1", "f=0"}));
  // The number is the expected result: 1 for true, 0 for false and -1 for a text that is no number
  // and must give the default. Any number other than 0 counts as true.
  const std::pair<const char *, int> bools[] = {{"2", 1}, {"-1", 1}, {"0", 0}, {"yes", -1}};
  for (auto [text, expected] : bools) {
    ini.WriteString("B", "x", text);
    // Both defaults are tried, because with a single one a fixed answer could not be told from the
    // default being returned.
    if (expected < 0) {
      EXPECT_TRUE(ini.ReadBool("B", "x", true)) << text;
      EXPECT_FALSE(ini.ReadBool("B", "x", false)) << text;
    } else {
      EXPECT_EQ(ini.ReadBool("B", "x", false), expected == 1) << text;
    }
  }

  ini.WriteFloat("F", "pi", 3.141592653589793);
  // The text must carry enough digits to give the same double again, which is why the next check
  // can compare without a tolerance.
  EXPECT_EQ(ini.ReadString("F", "pi", ""), "3.141592653589793");
  EXPECT_EQ(ini.ReadFloat("F", "pi", 0), 3.141592653589793);
  ini.WriteString("F", "bad", "1.2.3");
  EXPECT_EQ(ini.ReadFloat("F", "bad", -1.5), -1.5);

  // A leap day with milliseconds, so a format that dropped the fraction would fail the comparison
  // after reading. A time without milliseconds is written without the fraction, as "07:05:00"
  // shows below.
  const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 250));
  ini.WriteDateTime("D", "when", when);
  EXPECT_EQ(ini.ReadString("D", "when", ""), "2024-02-29 23:59:58.250");
  EXPECT_EQ(ini.ReadDateTime("D", "when", {}), when);
  ini.WriteDate("D", "day", QDate(1999, 12, 31));
  EXPECT_EQ(ini.ReadDate("D", "day", {}), QDate(1999, 12, 31));
  ini.WriteTime("D", "at", QTime(7, 5, 0));
  EXPECT_EQ(ini.ReadString("D", "at", ""), "07:05:00");
  EXPECT_EQ(ini.ReadTime("D", "at", {}), QTime(7, 5, 0));
  EXPECT_EQ(ini.ReadDate("D", "missing", QDate(2000, 1, 1)), QDate(2000, 1, 1));
  ini.WriteString("D", "junk", "not a date");
  // The default passed here is an invalid QDateTime, and it comes back unchanged for a text that
  // cannot be parsed.
  EXPECT_FALSE(ini.ReadDateTime("D", "junk", {}).isValid());
}

// Differs from EraseSection in that the header stays in the file, followed directly by the empty
// line. SectionExists still answers false, as it asks for keys.
TEST(IniFileUtils, EraseSectionValuesKeepsTheHeader) {
  const QString path = makeTempDir() + "/erase.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString("Section", "a", "1");
    ini.WriteString("Section", "b", "2");
    ini.WriteString("Next", "c", "3");
    ini.EraseSectionValues("Section");
    // Must not create the section it does not find; the expected bytes contain no "[Missing]".
    ini.EraseSectionValues("Missing");
    EXPECT_FALSE(ini.SectionExists("Section"));
    ini.UpdateFile();
  }
  EXPECT_EQ(readFile(path), Utf16Le("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Section]\r\n\r\n"
                                    "[Next]\r\nc=3\r\n\r\n"));
}

// The second argument of CreateForWrite decides about old content. With false the file is loaded
// and an Encoding entry already there is left alone, even with a foreign value; with true the
// object starts empty and sets the marker afresh.
TEST(IniFileUtils, EncodingMarkerIsKeptOrSet) {
  const QString path = makeTempDir() + "/marker.ini";
  writeFile(path, "[Unicode]\r\nEncoding=Other\r\n[X]\r\ny=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    EXPECT_EQ(ini.ReadString("Unicode", "Encoding", ""), "Other");
    // WriteProgramInfo puts its entries into the [Unicode] section, behind Encoding, and not into
    // a section of their own.
    ini.WriteProgramInfo("Program", "Corvane");
    ini.WriteProgramInfo("Version", "6.4");
  }
  EXPECT_EQ(readFile(path), Utf16Le("[Unicode]\r\nEncoding=Other\r\nProgram=Corvane\r\n"
                                    "Version=6.4\r\n\r\n[X]\r\ny=1\r\n\r\n"));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    // The old content is gone from memory at once, although the file itself is replaced only when
    // the object is freed.
    EXPECT_FALSE(ini.SectionExists("X"));
  }
  EXPECT_EQ(readFile(path), Utf16Le("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

// An object made by CreateForRead accepts changes in memory, but neither UpdateFile nor the
// destructor brings them to disk. UpdateFile does so silently, without an error.
TEST(IniFileUtils, ReadModeNeverWrites) {
  const QString dir = makeTempDir();
  const QString missing = dir + "/missing.ini";
  {
    auto ini = TUnicodeIniFile::CreateForRead(missing);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.WriteString("A", "b", "c");
    ini.UpdateFile();
  }
  EXPECT_FALSE(QFile::exists(missing));

  const QString existing = dir + "/existing.ini";
  writeFile(existing, "[A]\nb=1\n");
  {
    auto ini = TUnicodeIniFile::CreateForRead(existing);
    ini.WriteString("A", "b", "2");
  }
  // The LF line ends prove that the file was not touched at all, as a rewrite would have produced
  // CR LF and UTF-16.
  EXPECT_EQ(readFile(existing), QByteArray("[A]\nb=1\n"));
  EXPECT_TRUE(TMemIniFile(QString{}).ReadSections().isEmpty());
}

TEST(IniFileUtils, DestructorWritesOnlyWhatUpdateFileHasNotWritten) {
  const QString path = makeTempDir() + "/once.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString("A", "b", "1");
    ini.UpdateFile();
    // Acts as another program that writes between UpdateFile and the destructor. If the destructor
    // wrote regardless, it would destroy that content.
    writeFile(path, "changed by someone else");
  }  // nothing changed since UpdateFile: not written again
  EXPECT_EQ(readFile(path), QByteArray("changed by someone else"));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.UpdateFile();
    // A change after UpdateFile makes the object modified again, so the destructor has to write a
    // second time.
    ini.WriteString("A", "late", "2");
  }
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString("A", "late", ""), "2");
}

TEST(IniFileUtils, FailedWriteRaisesEWriteErrorAndKeepsTheOldFile) {
  const QString dir = makeTempDir();
  const QString path = dir + "/readonly.ini";
  writeFile(path, "[A]\r\nold=1\r\n");
  // Only the file is made read-only. The folder still accepts new files, so a temporary file left
  // behind by the failed attempt would show in the listing further down.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString("A", "new", "2");
    try {
      ini.UpdateFile();
      FAIL() << "no error";
    } catch (const EWriteError &e) {
      EXPECT_EQ(e.Message(), QString("Error writing to \"%1\"").arg(path));
      EXPECT_EQ(e.ErrorCode(), 5u);
    }
    // Installed only now, so the failure above is not counted. The variable ini lives until the
    // end of the block and is freed after the count has been checked, so whatever its destructor
    // logs does not matter here.
    WarningCatcher catcher;
    // No key is set on this object. The missing [Unicode] section that CreateForWrite adds is
    // already a change, so freeing the object leads to an attempt to write.
    std::unique_ptr<TUnicodeIniFile> again(
        new TUnicodeIniFile(TUnicodeIniFile::CreateForWrite(path, false)));
    again.reset();  // must not throw; the failure is logged
    ASSERT_EQ(catcher.warnings.size(), 1);
    EXPECT_TRUE(catcher.warnings[0].contains(path));
  }
  EXPECT_EQ(readFile(path), QByteArray("[A]\r\nold=1\r\n"));
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"readonly.ini"}));

  // A folder that cannot exist: the one-shot functions raise the stream error.
  writeFile(dir + "/file", "x");
  // "file" is a regular file, so no path below it can be created, whatever rights the user has.
  EXPECT_THROW(WriteIniString(dir + "/file/sub.ini", "A", "b", "c"), EStreamError);
  auto ini = TUnicodeIniFile::CreateForWrite(dir + "/file/sub.ini", false);
  EXPECT_THROW(ini.UpdateFile(), EWriteError);
  // A failed write must leave the object modified, otherwise the pending change would be
  // forgotten. The destructor at the end of the test tries once more and may only log its failure.
  EXPECT_TRUE(ini.Modified());
}

TEST(IniFileUtils, UnreadableFileRaisesEFOpenError) {
  // Reading /proc/self/mem from offset 0 fails (nothing is mapped there),
  // even for root.
  EXPECT_THROW(TMemIniFile("/proc/self/mem"), EFOpenError);
  // Root may read a file whatever its permission bits say, so this part makes sense for other
  // users only.
  if (::geteuid() != 0) {
    const QString path = makeTempDir() + "/secret.ini";
    writeFile(path, "[A]\nb=1\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    EXPECT_THROW(TUnicodeIniFile::CreateForRead(path), EFOpenError);
  }
  // A folder of that name reads as a missing file.
  EXPECT_TRUE(TMemIniFile(makeTempDir()).ReadSections().isEmpty());
}

// Covers what replacing a file could lose: its permission bits, a link pointing to it, and a tidy
// folder.
TEST(IniFileUtils, ReplacementKeepsModeAndLinksAndLeavesNoTemporaryFile) {
  const QString dir = makeTempDir();
  const QString kept = dir + "/kept.ini";
  writeFile(kept, "[A]\nb=1\n");
  ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
  WriteIniString(kept, "A", "b", "2");
  EXPECT_EQ(FileMode(kept), 0640u);

  const QString secret = dir + "/secret.ini";
  writeFile(secret, "[A]\nb=1\n");
  ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
  {
    auto ini = TUnicodeIniFile::CreateForWrite(secret, false);
    // Has to be called before the object writes, as the mode belongs to the written file. An
    // existing file is narrowed as well, here from 0644 to 0600.
    ini.SetPrivateFile(true);
    ini.WriteString("User", "Password", "enciphered");
    ini.UpdateFile();
  }
  EXPECT_EQ(FileMode(secret), 0600u);
  {
    auto ini = TUnicodeIniFile::CreateForWrite(dir + "/new-secret.ini", false);
    ini.SetPrivateFile(true);
  }
  EXPECT_EQ(FileMode(dir + "/new-secret.ini"), 0600u);

  // Fixes the mask so that the expected mode does not depend on the caller's settings: 0666
  // without 022 is 0644. The mask holds for the whole process and is put back right after the
  // object is freed, since freeing is what creates the file.
  const mode_t mask = ::umask(022);
  { auto ini = TUnicodeIniFile::CreateForWrite(dir + "/plain.ini", false); }
  ::umask(mask);
  EXPECT_EQ(FileMode(dir + "/plain.ini"), 0644u);

  // A settings file that is a link stays a link; its target is replaced.
  QDir().mkpath(dir + "/real");
  writeFile(dir + "/real/target.ini", "[A]\nb=1\n");
  ASSERT_TRUE(QFile::link(dir + "/real/target.ini", dir + "/link.ini"));
  WriteIniString(dir + "/link.ini", "A", "b", "linked");
  // Writing a new file over the link's own name would turn the link into a regular file and leave
  // the target with its old value.
  EXPECT_TRUE(QFileInfo(dir + "/link.ini").isSymLink());
  EXPECT_EQ(ReadIniString(dir + "/real/target.ini", "A", "b", ""), "linked");

  // Hidden files are included so that a temporary file with a leading dot would be noticed. The
  // folder "real" is missing from the list because only files are asked for.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({"kept.ini", "link.ini", "new-secret.ini", "plain.ini", "secret.ini"}));
  EXPECT_EQ(QDir(dir + "/real").entryList(QDir::Files | QDir::Hidden), QStringList({"target.ini"}));
}

// Names and values with line breaks or other special characters must come back unchanged without
// forming lines of their own. Such a text is stored behind the prefix {cv-esc} with the critical
// characters as % and two hex digits, so LF becomes %0A.
TEST(IniFileUtils, LineBreaksCannotAddKeysOrSections) {
  const QString path = makeTempDir() + "/task.ini";
  const QString injected = "run.sh\r\n[Evil]\r\nCommand=rm -rf ~\nx=1";
  // Besides line breaks the list holds texts that resemble the stored form. One that really begins
  // with {cv-esc} must not be decoded by mistake, and a % in an ordinary text must not be taken
  // for a code.
  const QStringList values = {
      injected,
      "line1\nline2",
      "\r",
      "ends with LF\n",
      QString("nul") + QChar(0) + "[After]",
      "{cv-esc}literal",
      "{cv-esc}%0A",
      "{cv-esc}",
      "100% sure %0A",
      "C:\\new\\range",
      "%date%",
      "{cv-esc",
  };
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    for (int i = 0; i < values.size(); ++i)
      ini.WriteString("Prog", QString("V%1").arg(i), values[i]);
    // These names would be misread if written plainly: split at the wrong equals sign or at the
    // break, taken for a header, skipped as a comment, or stripped of the leading blank.
    ini.WriteString("Prog", "key=with\nbreak", "k");
    ini.WriteString("Prog", "[Fake]", "]");
    ini.WriteString("Prog", ";not a comment", "c");
    ini.WriteString("Prog", " ;padded", "p");
    ini.WriteString("Sec\r\n[tion]", "s", "1");
    // Written last to show that nothing before it cuts the file short, above all the character 0
    // in V4, behind which a parser stops reading.
    ini.WriteString("Prog", "After", "last");
    ini.UpdateFile();
  }
  const QByteArray bytes = readFile(path);
  EXPECT_FALSE(bytes.contains(Utf16Le("\r\n[Evil]").mid(2)));
  EXPECT_FALSE(bytes.contains(Utf16Le("\nCommand=").mid(2)));
  EXPECT_TRUE(bytes.contains(Utf16Le("V1={cv-esc}line1%0Aline2\r\n").mid(2)));
  // Ordinary texts stay as they are.
  EXPECT_TRUE(bytes.contains(Utf16Le("V8=100% sure %0A\r\n").mid(2)));
  EXPECT_TRUE(bytes.contains(Utf16Le("V9=C:\\new\\range\r\n").mid(2)));

  auto ini = TUnicodeIniFile::CreateForRead(path);
  EXPECT_EQ(ini.ReadSections(), QStringList({"Unicode", "Prog", "Sec\r\n[tion]"}));
  for (int i = 0; i < values.size(); ++i)
    EXPECT_EQ(ini.ReadString("Prog", QString("V%1").arg(i), "-"), values[i]) << i;
  EXPECT_EQ(ini.ReadString("Prog", "key=with\nbreak", "-"), "k");
  EXPECT_EQ(ini.ReadString("Prog", "[Fake]", "-"), "]");
  EXPECT_EQ(ini.ReadString("Prog", ";not a comment", "-"), "c");
  EXPECT_EQ(ini.ReadString("Prog", " ;padded", "-"), "p");
  EXPECT_EQ(ini.ReadString("Prog", "After", "-"), "last");
  EXPECT_EQ(ini.ReadString("Sec\r\n[tion]", "s", "-"), "1");
  // The five extra keys are the four with difficult names and "After". More would mean that some
  // value had been split into additional lines.
  EXPECT_EQ(ini.ReadSection("Prog").size(), values.size() + 5);
}

// Loops over numbered sections and keys stop past the highest number the
// file holds, however large the count it states; gaps below it stay.
TEST(IniFileUtils, NumberedCountsAreBoundedByWhatTheFileHolds) {
  const QString file = makeTempDir("numbered") + "/t.ini";
  TestEnv::writeFile(file,
                     "[Global]\nDirCount=99999999\n[Dir000]\nSource=/a\n[dir003]\nSource=/b\n"
                     "[Directory]\nx=1\n[Filter]\nCount=7\nMask000=a\nMask002=b\nMaskX=c\n");
  // "Directory" and "MaskX" begin like the numbered names but have no number behind the prefix, so
  // they must not count. "dir003" does count, as case is ignored.
  const TMemIniFile ini(file);
  struct Case {
    const char *What;
    int Got, Expected;
  } cases[] = {
      {"sections, huge count", NumberedSectionCount(ini, "Dir", 99999999), 4},
      {"sections, count below the highest", NumberedSectionCount(ini, "Dir", 2), 1},
      {"sections, none stated", NumberedSectionCount(ini, "Dir", 0), 0},
      {"keys", NumberedKeyCount(ini, "Filter", "Mask", 7), 3},
      {"keys of a missing section", NumberedKeyCount(ini, "None", "Mask", 7), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
}
