/*
 * Checks how the language is chosen, from codes and environment through command line and
 * configuration file to the menu that offers it. InitConfigAndLanguage sets ConfigFileName and the
 * current language, SwitchLanguage changes and, if allowed, saves it, and TLanguageList shows the
 * choices in a menu. The catalogs are compiled during the run in temporary folders. Locale folder
 * and language are global state, so tests that change them set them back at the end.
 */
#include "LangUtils.h"

#include "IniFileUtils.h"
#include "InitProg.h"
#include "TestEnv.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

const QStringList kDomains = {"Quorvel10", "Indy10", "Units"};

QString configHome() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }

// Builds locale/<lang>/LC_MESSAGES/<domain>.mo under Base with msgfmt.
void compileCatalog(const QString &base, const QString &lang, const QString &domain,
                    const QByteArray &entries) {
  const QString dir = base + "/locale/" + lang + "/LC_MESSAGES/";
  // The entry with the empty msgid declares the character set, so that accented letters in the
  // translations are read as UTF-8.
  TestEnv::writeFile(
      dir + domain + ".po",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries);
  const auto r = TestEnv::run("msgfmt", {"-o", dir + domain + ".mo", dir + domain + ".po"});
  // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
  // translations.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// A scoped environment variable.
class EnvVar {
 public:
  // The old value is read in the initialisers, before the body overwrites it. FHad is kept apart
  // because qgetenv gives an empty result both for an unset and for an empty variable.
  EnvVar(const char *name, const QByteArray &value)
      : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
    qputenv(name, value);
  }
  // Objects for the same variable may be nested: they are freed in reverse order, so the outermost
  // one restores the original value last.
  ~EnvVar() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char *FName;
  bool FHad;
  QByteArray FOld;
};

// A menu that records what the list does with it.
class RecordingMenu : public TLanguageMenu {
 public:
  QStringList items;  // "-" for a separator, "caption#tag" for an item
  int checked = -1;
  int ItemCount() const override { return int(items.size()); }
  void DeleteLastItem() override { items.removeLast(); }
  void AddSeparator() override { items << "-"; }
  void AddRadioItem(const QString &caption, int tag) override {
    items << caption + "#" + QString::number(tag);
  }
  void CheckItem(int tag) override { checked = tag; }
};

}  // namespace

// The low ten bits of an identifier name the language and the bits above them the region: 0x0407
// is language 7 with region 1, and 0x0C07 the same language with region 3. Codes are read without
// regard to case and with "-" or "_". An unknown region falls back to the language's default, an
// unknown language gives 0.
TEST(LangUtils, LanguageIdentifiersAndCodes) {
  const struct {
    const char *code;
    quint32 id;
  } ids[] = {
      {"de", 0x0407},
      {"DE-de", 0x0407},
      {"de-AT", 0x0C07},
      {"de-XX", 0x0407},
      {"pt_BR.UTF-8", 0x0416},
      {"pt-PT", 0x0816},
      {"es", 0x0C0A},
      {"ga", 0x083C},
      {"zh", 0x0804},
      {"zh-TW", 0x0404},
      {"en-GB", 0x0809},
      {"zu", 0x0435},
      {"no", 0x0414},
      {"nb", 0x0414},
      {"x", 0},
      {"", 0},
      {"qq", 0},
  };
  for (const auto &c : ids) EXPECT_EQ(LangIdFromLangCode(c.code), c.id) << c.code;

  const struct {
    quint32 id;
    const char *code;
  } codes[] = {
      {0x0407, "de-DE"}, {0x0809, "en-GB"}, {0x0C0A, "es-ES"}, {0x0436, "af"},
      {0x083C, "ga"},    {0x4407, "de"},    {0, ""},           {0x0234, ""},
  };
  // 0x4407 has language 7 but an unknown region, so only "de" without a region is returned.
  for (const auto &c : codes) EXPECT_EQ(LangCodeFromLangId(c.id), c.code) << c.id;
}

TEST(LangUtils, UserLanguageFromTheEnvironment) {
  // LANGUAGE may hold a list separated by colons; its first entry counts.
  EnvVar language("LANGUAGE", "fr_CA:de");
  EXPECT_EQ(GetUserUILanguageCode(), "fr-CA");
  // An empty LANGUAGE is passed over, so LC_ALL decides next. The locale "C" names no language and
  // gives "en".
  EnvVar none("LANGUAGE", "");
  EnvVar all("LC_ALL", "C");
  EXPECT_EQ(GetUserUILanguageCode(), "en");
  EnvVar all2("LC_ALL", "de_AT.UTF-8@euro");
  EXPECT_EQ(GetUserUILanguageCode(), "de-AT");
}

// Where the language configuration file lies for "/ini:", "/portable" and by default.
TEST(LangUtils, ConfigurationFileRules) {
  const QString dflt = configHome() + "/Corvane6/Corvane.cfg";
  const QString tmp = TestEnv::makeTempDir("ini");
  // Lets the cases check variables in paths. Names are matched without regard to case, and an
  // undefined variable is replaced by nothing, so "%Undefined%/etc" becomes "/etc".
  EnvVar var("CvTestDir", tmp.toLocal8Bit());
  const QString cwd = QDir::currentPath();
  // Without "/portable" only the folder of the "/ini:" path is used and the file is still called
  // Corvane.cfg; a bare file name has no folder and leads to the default. With "/portable" the
  // name counts too, with the ending .cfg, and relative paths start at the program folder instead
  // of the current one. The order of the two options does not matter, and a single % stays as it
  // is.
  const struct {
    QStringList args;
    QString config;
  } cases[] = {
      {{}, dflt},
      {{"/force", "task.buj"}, dflt},
      {{"/ini:%CvTestDir%/x/my.ini"}, tmp + "/x/Corvane.cfg"},
      {{"-INI:%cvtestdir%/x/my.ini"}, tmp + "/x/Corvane.cfg"},
      {{"/i:%Undefined%/etc/my.ini"}, "/etc/Corvane.cfg"},
      {{"/ini:my.ini", "/portable"}, ProgramDir + "my.cfg"},
      {{"/portable", "/ini:my.ini"}, ProgramDir + "my.cfg"},
      {{"-po"}, ProgramDir + "Corvane.cfg"},
      {{"/ini:sub/my.ini", "/portable"}, ProgramDir + "sub/my.cfg"},
      {{"/ini:" + tmp + "/p.ini", "/portable"}, tmp + "/p.cfg"},
      {{"/ini:my.ini"}, dflt},
      {{"/ini:rel/dir/my.ini"}, cwd + "/rel/dir/Corvane.cfg"},
      {{"/ini:/"}, "/Corvane.cfg"},
      {{"/ini:100%/x.ini"}, cwd + "/100%/Corvane.cfg"},
  };
  for (const auto &c : cases) {
    InitConfigAndLanguage("Corvane6/", "Corvane.cfg", kDomains, c.args);
    EXPECT_EQ(ConfigFileName, c.config) << c.args.join(' ').toStdString();
  }
  EXPECT_EQ(AppDataSubDirName, "Corvane6/");

  InitConfigAndLanguage("Corvane6/", "", kDomains, {});
  EXPECT_EQ(ConfigFileName, configHome() + "/Corvane6/" + ProgramName + ".cfg");
  // An absolute folder is used as it stands and not placed below the user's configuration folder;
  // the missing slash is added.
  InitConfigAndLanguage(tmp + "/abs", "Corvane.cfg", kDomains, {});
  EXPECT_EQ(ConfigFileName, tmp + "/abs/Corvane.cfg");
}

// "/lang:" chooses the language for this run only; without it the
// configuration file holds the choice.
TEST(LangUtils, LangOptionTranslatesWithoutWritingTheConfiguration) {
  const QString base = TestEnv::makeTempDir("prog");
  compileCatalog(base, "de", "Units", "msgid \"Backup finished\"\nmsgstr \"Sicherung beendet\"\n");
  compileCatalog(base, "fr", "Units",
                 "msgid \"Backup finished\"\nmsgstr \"Sauvegarde terminée\"\n");
  // Must come before InitConfigAndLanguage, which loads the catalogs from this folder.
  SetLocaleBaseDir(base);
  const QString cfgDir = TestEnv::makeTempDir("cfg");
  const QString cfg = cfgDir + "/Corvane.cfg";
  {
    // A configuration file as the main window writes it: UTF-16LE, more sections.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(cfg, true);
    ini.WriteString("Main", "Style", "2");
    ini.WriteString("Language", "LangID", "fr");
    ini.UpdateFile();
  }
  // Compared byte by byte later, so even a rewrite with the same content in another form would be
  // noticed.
  const QByteArray before = TestEnv::readFile(cfg);

  InitConfigAndLanguage(cfgDir, "Corvane.cfg", kDomains, {"/lang:de"});
  EXPECT_EQ(CurrentLangCode, "de");
  EXPECT_EQ(CurrentLangId, 0x0407u);
  EXPECT_EQ(_("Backup finished"), "Sicherung beendet");
  // The switch takes effect at once, but since this run was started with "/lang:" it must not be
  // saved.
  EXPECT_EQ(SwitchLanguage("fr"), "fr");
  EXPECT_EQ(_("Backup finished"), QString::fromUtf8("Sauvegarde terminée"));
  EXPECT_EQ(TestEnv::readFile(cfg), before);

  // Without "/lang:" the saved language is used, and a switch is saved.
  InitConfigAndLanguage(cfgDir, "Corvane.cfg", kDomains, {});
  EXPECT_EQ(CurrentLangCode, "fr");
  EXPECT_EQ(_("Backup finished"), QString::fromUtf8("Sauvegarde terminée"));
  EXPECT_EQ(SwitchLanguage("de"), "de");
  EXPECT_EQ(_("Backup finished"), "Sicherung beendet");
  const QByteArray after = TestEnv::readFile(cfg);
  EXPECT_TRUE(after.startsWith("\xFF\xFE")) << "encoding kept";
  TMemIniFile ini(cfg);
  EXPECT_EQ(ini.ReadString("Language", "LangID", ""), "de");
  // Saving the language replaces one key only; settings of other sections stay in the file.
  EXPECT_EQ(ini.ReadString("Main", "Style", ""), "2");

  // The empty code is the system default: the platform's language, cut to two letters.
  EnvVar language("LANGUAGE", "fr_FR");
  EXPECT_EQ(SwitchLanguage(""), "fr");
  EXPECT_EQ(CurrentLangId, 0x040Cu);
  EXPECT_EQ(_("Backup finished"), QString::fromUtf8("Sauvegarde terminée"));
  // Leaves open how the system default is stored and demands only that the earlier choice is gone,
  // otherwise the next start would use German again.
  EXPECT_NE(TMemIniFile(cfg).ReadString("Language", "LangID", "x"), "de");
  SetLocaleBaseDir(QString());
  UseLanguage("en");
}

TEST(LangUtils, SwitchCreatesTheConfigurationFolder) {
  const QString dir = TestEnv::makeTempDir("cfg") + "/new/sub";
  // Neither "new" nor "sub" exists yet, so saving the choice depends on both levels being created.
  InitConfigAndLanguage(dir, "Corvane.cfg", kDomains, {});
  SwitchLanguage("de");
  EXPECT_EQ(TMemIniFile(dir + "/Corvane.cfg").ReadString("Language", "LangID", ""), "de");
  UseLanguage("en");
}

// The lines with an empty code, an empty name or no equals sign are skipped, which leaves four
// languages. The list puts the system default first and sorts the others by name, so "Deutsch"
// precedes "Français" although the file has them the other way round.
TEST(LangUtils, LanguageListFileAndMenu) {
  const QString dir = TestEnv::makeTempDir("langs");
  TestEnv::writeFile(dir + "/Language.cfg",
                     "# offered languages\n"
                     "\n"
                     "  fr = Fran\xC3\xA7"
                     "ais  # French\n"
                     "de=Deutsch\n"
                     "=Nameless\n"
                     "xx=\n"
                     "no equals sign\n"
                     "pt-BR=Portugu\xC3\xAAs (Brasil)\n"
                     "zz=Zeta\n");
  TLanguageList list(dir, "Language.cfg");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Entry(0).Name, "&System default");
  EXPECT_EQ(list.Entry(0).Id, 0u);
  EXPECT_EQ(list.Entry(1).Name, "Deutsch");
  EXPECT_EQ(list.Entry(1).Id, 0x0407u);
  EXPECT_EQ(list.Entry(2).Name, QString::fromUtf8("Français"));
  EXPECT_EQ(list.Entry(3).Code, "pt-BR");
  EXPECT_EQ(list.Entry(4).Id, 0u);  // unknown code, kept

  EXPECT_EQ(list.IndexOfLangCode("de"), 1);
  // A region that is not offered falls back to the entry of the same language.
  EXPECT_EQ(list.IndexOfLangCode("de-AT"), 1);
  EXPECT_EQ(list.IndexOfLangCode("PT_br"), 3);
  EXPECT_EQ(list.IndexOfLangCode("zz"), 4);
  EXPECT_EQ(list.IndexOfLangCode("qq"), 0);  // unknown: the first entry with identifier 0
  EXPECT_EQ(list.IndexOfLangCode(""), 0);
  // Japanese is a known language with an identifier of its own but is not in the list, hence -1
  // and not the entry with identifier 0.
  EXPECT_EQ(list.IndexOfLangCode("ja"), -1);

  RecordingMenu menu;
  menu.items = {"Options", "Exit"};
  list.SetMenu(&menu);
  // The tag is the entry's index plus one, so "Deutsch" at index 1 has tag 2. The menu's own items
  // stay in front, divided by a separator.
  EXPECT_EQ(menu.items, QStringList({"Options", "Exit", "-", "&System default#1", "Deutsch#2",
                                     QString::fromUtf8("Français#3"),
                                     QString::fromUtf8("Português (Brasil)#4"), "Zeta#5"}));
  list.SetSelectedLanguageCode("fr-FR");
  EXPECT_EQ(menu.checked, 3);
  // The code is kept as it was given, although the matching entry is listed as "fr".
  EXPECT_EQ(list.SelectedLanguageCode(), "fr-FR");
  EXPECT_EQ(list.CurrentLanguage(), QString::fromUtf8("Français"));
  list.SetSelectedLanguageCode("ja");  // unknown: nothing changes
  EXPECT_EQ(menu.checked, 3);
  EXPECT_EQ(list.SelectedLanguageCode(), "fr-FR");

  // Clicks reach the handler only when one is set.
  list.LanguageItemClick(2);
  EXPECT_EQ(menu.checked, 3);
  QString picked = "none";
  TLanguageMenu *sender = nullptr;
  list.SetOnLanguageItemClick([&](TLanguageMenu *s, const QString &code) {
    sender = s;
    picked = code;
  });
  list.LanguageItemClick(4);
  EXPECT_EQ(picked, "pt-BR");
  EXPECT_EQ(sender, &menu);
  EXPECT_EQ(menu.checked, 4);
  list.LanguageItemClick(1);
  EXPECT_EQ(picked, "");

  // Reloading rebuilds the items; another menu gets them and the old one is restored.
  EXPECT_TRUE(list.LoadLanguages());
  // Two items of its own, the separator and five entries; if the old items were not removed first,
  // there would be more.
  EXPECT_EQ(menu.items.size(), 8);
  RecordingMenu empty;
  list.SetMenu(&empty);
  EXPECT_EQ(menu.items, QStringList({"Options", "Exit"}));
  EXPECT_EQ(empty.items.first(), "&System default#1");  // no separator in an empty menu

  // The translated list of a language renames the entries it knows.
  TestEnv::writeFile(dir + "/locale/de/LC_MESSAGES/Language.cfg",
                     "fr=Franz\xC3\xB6sisch\npt-BR=Portugiesisch (Brasilien)\nja=Japanisch\n"
                     "de=\n");
  // The file is found under "de", so the region is dropped in the search. The empty name for "de"
  // leaves "Deutsch" as it is, and "ja" adds no entry, because only existing ones are renamed. The
  // call also selects the language, which moves the check mark to tag 2.
  EXPECT_TRUE(list.LoadLanguageNames("de-DE"));
  EXPECT_EQ(list.Entry(1).Name, "Deutsch");
  EXPECT_EQ(list.Entry(2).Name, QString::fromUtf8("Französisch"));
  EXPECT_EQ(list.Entry(3).Name, "Portugiesisch (Brasilien)");
  EXPECT_EQ(list.CurrentLanguage(), "Deutsch");
  EXPECT_EQ(empty.items.at(2), QString::fromUtf8("Französisch#3"));
  EXPECT_EQ(empty.checked, 2);
  EXPECT_FALSE(list.LoadLanguageNames("it"));
  // Without a translated list the names from the original file return instead of staying German.
  EXPECT_EQ(list.Entry(2).Name, QString::fromUtf8("Français"));
  EXPECT_FALSE(list.LoadLanguageNames(""));
}

TEST(LangUtils, MissingListAndBuiltInList) {
  TLanguageList missing(TestEnv::makeTempDir("none"), "Language.cfg");
  // The system default is there even when no file can be read.
  EXPECT_EQ(missing.Count(), 1);
  EXPECT_FALSE(missing.LoadLanguages());

  const QString base = TestEnv::makeTempDir("prog");
  compileCatalog(base, "de", "languages", "msgid \"German\"\nmsgstr \"Deutsch\"\n");
  SetLocaleBaseDir(base);
  UseLanguage("de");
  // An empty file name selects the built-in list, which holds the system default, English and
  // German.
  TLanguageList builtIn(base, "");
  EXPECT_TRUE(builtIn.LoadLanguages());
  ASSERT_EQ(builtIn.Count(), 3);
  // Sorted by the untranslated names, German stands behind English. Once translated to "Deutsch"
  // it moves in front, as the checks below show.
  EXPECT_EQ(builtIn.Entry(2).Name, "German");
  // The result tells whether a translated list file was loaded. The names are translated all the
  // same, here from the "languages" catalog, and "English" stays because that catalog has no entry
  // for it.
  EXPECT_FALSE(builtIn.LoadLanguageNames("de"));
  EXPECT_EQ(builtIn.Entry(1).Name, "Deutsch");
  EXPECT_EQ(builtIn.Entry(2).Name, "English");
  EXPECT_EQ(builtIn.CurrentLanguage(), "Deutsch");
  SetLocaleBaseDir(QString());
  UseLanguage("en");
}
