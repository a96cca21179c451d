/*
 * Decides where the configuration file lies and which language the program speaks, and fills the
 * menu from which the user picks another. InitConfigAndLanguage comes first: it builds
 * ConfigFileName, lets the options change it and only then reads the stored language, since an
 * option may move the file. SwitchLanguage later works on the state left by that call and saves
 * the new choice. TLanguageList ties its entries to the menu by position, entry i having tag i +
 * 1, so each sort is followed by a rebuild when a menu is set.
 */
#include "LangUtils.h"

#include "CodePages.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>

QString CurrentLangCode;
quint32 CurrentLangId = 0;

namespace {

// Whether "/lang:" was given at start: the language is then neither read
// from nor saved to the configuration file.
bool langOptionGiven = false;

// Pairs a code with its Windows language identifier. The low 10 bits are the primary language and
// the bits above them the variant: 0x0807 is language 0x07 (German) in variant 2.
struct TLangEntry {
  const char *ShortName;
  quint32 Id;
};

// The languages by ISO 639-1 code: MAKELANGID(primary language,
// SUBLANG_DEFAULT), except es, ga and zh.
constexpr TLangEntry LangTable[] = {
    {"af", 0x0436}, {"ar", 0x0401}, {"be", 0x0423}, {"bg", 0x0402}, {"bo", 0x0451}, {"ca", 0x0403},
    {"co", 0x0483}, {"cs", 0x0405}, {"cy", 0x0452}, {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408},
    {"en", 0x0409}, {"es", 0x0C0A}, {"et", 0x0425}, {"fa", 0x0429}, {"fi", 0x040B}, {"fo", 0x0438},
    {"fr", 0x040C}, {"fy", 0x0462}, {"ga", 0x083C}, {"gd", 0x0491}, {"gl", 0x0456}, {"hi", 0x0439},
    {"hr", 0x041A}, {"hu", 0x040E}, {"hy", 0x042B}, {"id", 0x0421}, {"ii", 0x0478}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ka", 0x0437}, {"kk", 0x043F}, {"ko", 0x0412}, {"ku", 0x0492},
    {"ky", 0x0440}, {"lb", 0x046E}, {"lo", 0x0454}, {"lt", 0x0427}, {"lv", 0x0426}, {"mi", 0x0481},
    {"mk", 0x042F}, {"mn", 0x0450}, {"mt", 0x043A}, {"ne", 0x0461}, {"nl", 0x0413}, {"no", 0x0414},
    {"om", 0x0472}, {"or", 0x0448}, {"pa", 0x0446}, {"pl", 0x0415}, {"ps", 0x0463}, {"pt", 0x0416},
    {"rm", 0x0417}, {"ro", 0x0418}, {"ru", 0x0419}, {"sa", 0x044F}, {"se", 0x043B}, {"sk", 0x041B},
    {"sl", 0x0424}, {"so", 0x0477}, {"sq", 0x041C}, {"st", 0x0430}, {"sv", 0x041D}, {"sw", 0x0441},
    {"ta", 0x0449}, {"th", 0x041E}, {"tk", 0x0442}, {"tr", 0x041F}, {"tt", 0x0444}, {"ug", 0x0480},
    {"uk", 0x0422}, {"ur", 0x0420}, {"uz", 0x0443}, {"ve", 0x0433}, {"vi", 0x042A}, {"wo", 0x0488},
    {"xh", 0x0434}, {"yo", 0x046A}, {"zh", 0x0804}, {"zu", 0x0435},
};

// Locale names whose identifier is not the default of their language (and
// the default ones of languages with several variants, so that identifiers
// turn back into the full name).
constexpr TLangEntry RegionTable[] = {
    {"en-US", 0x0409}, {"en-GB", 0x0809}, {"en-AU", 0x0C09}, {"en-CA", 0x1009}, {"en-NZ", 0x1409},
    {"en-IE", 0x1809}, {"en-ZA", 0x1C09}, {"en-IN", 0x4009}, {"de-DE", 0x0407}, {"de-CH", 0x0807},
    {"de-AT", 0x0C07}, {"de-LU", 0x1007}, {"de-LI", 0x1407}, {"fr-FR", 0x040C}, {"fr-BE", 0x080C},
    {"fr-CA", 0x0C0C}, {"fr-CH", 0x100C}, {"fr-LU", 0x140C}, {"es-ES", 0x0C0A}, {"es-MX", 0x080A},
    {"es-CO", 0x240A}, {"es-AR", 0x2C0A}, {"es-CL", 0x340A}, {"es-US", 0x540A}, {"it-IT", 0x0410},
    {"it-CH", 0x0810}, {"nl-NL", 0x0413}, {"nl-BE", 0x0813}, {"pt-BR", 0x0416}, {"pt-PT", 0x0816},
    {"sv-SE", 0x041D}, {"sv-FI", 0x081D}, {"zh-CN", 0x0804}, {"zh-TW", 0x0404}, {"zh-HK", 0x0C04},
    {"zh-SG", 0x1004}, {"zh-MO", 0x1404}, {"nb-NO", 0x0414}, {"nn-NO", 0x0814}, {"nb", 0x0414},
    {"nn", 0x0814},
};

// "de_DE.UTF-8@euro" -> "de-DE".
QString normalizeCode(QString code) {
  // Letter case is kept, so sameCode ignores it in comparing and languagePart lowers it.
  code = code.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).trimmed();
  code.replace(QLatin1Char('_'), QLatin1Char('-'));
  return code;
}

QString languagePart(const QString &code) {
  return normalizeCode(code).section(QLatin1Char('-'), 0, 0).toLower();
}

// "pt_br" and "pt-BR" are the same. Two empty codes are too, which is how IndexOfLangCode finds
// the system default for an empty code.
bool sameCode(const QString &a, const QString &b) {
  return normalizeCode(a).compare(normalizeCode(b), Qt::CaseInsensitive) == 0;
}

// The value of an environment variable whose name is given in any case.
QString environmentValue(const QString &name) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The exact spelling wins when two variables differ only in case.
  if (env.contains(name)) return env.value(name);
  for (const QString &key : env.keys())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return env.value(key);
  return {};
}

// Every %NAME% replaced by the variable's value (empty when undefined); a
// "%" without its closing "%" ends the replacement.
QString expandIniPath(const QString &path) {
  // With X set to "/data", "%X%/a.cfg" becomes "/data/a.cfg", while "a%b" stays as it is. Inserted
  // values are not expanded again, because i moves on past the closing "%" of the source path.
  QString out;
  qsizetype i = 0;
  while (i < path.size()) {
    const qsizetype open = path.indexOf(QLatin1Char('%'), i);
    if (open < 0) break;
    const qsizetype close = path.indexOf(QLatin1Char('%'), open + 1);
    if (close < 0) break;
    out += path.mid(i, open - i);
    out += environmentValue(path.mid(open + 1, close - open - 1));
    i = close + 1;
  }
  out += path.mid(i);
  return out;
}

// An empty folder becomes "/", unlike with the helper of the same name in InitProg.cpp.
QString withSlash(const QString &dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// The folder part with its trailing "/" ("" for a bare name).
QString folderPart(const QString &path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

// A bare name comes back whole, since -1 + 1 is 0. A path that ends in "/" gives an empty name, by
// which InitConfigAndLanguage recognises a plain folder.
QString namePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Only the last extension is replaced: "a.b.ini" with ".cfg" gives "a.b.cfg". A name without a dot
// gets the extension appended.
QString changeExtension(const QString &name, const QString &ext) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return (dot < 0 ? name : name.left(dot)) + ext;
}

const char *const kSection = "Language";
const char *const kKey = "LangID";

// A missing entry and an exception both give an empty code, which InitConfigAndLanguage replaces
// by the language of the environment.
QString readConfiguredLanguage() {
  try {
    TMemIniFile ini(ConfigFileName);
    return ini.ReadString(QLatin1String(kSection), QLatin1String(kKey), QString());
  } catch (const Exception &) {
    return {};
  }
}

void saveConfiguredLanguage(const QString &code) {
  try {
    // The folder may not exist yet when the first choice is saved. A failure is only logged, so
    // the switch in the running program still goes ahead.
    QDir().mkpath(QFileInfo(ConfigFileName).absolutePath());
    TMemIniFile ini(ConfigFileName);
    ini.WriteString(QLatin1String(kSection), QLatin1String(kKey), code);
    ini.UpdateFile();
  } catch (const Exception &e) {
    qWarning("Language setting not saved: %s", e.what());
  }
}

// The built-in language list, used when no list file is named; its names
// are translated in the text domain "languages".
const char *const kBuiltInLanguages =
    "de=German\n"
    "en=English\n";

// Reads the entries of the language list format: "code=Name # comment".
QList<TLanguageList::TEntry> parseLanguageList(const QString &text) {
  QList<TLanguageList::TEntry> entries;
  for (QString line : text.split(QLatin1Char('\n'))) {
    // Trimming also takes off the "\r" of files with Windows line ends, as the text is split at
    // "\n" alone.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    TLanguageList::TEntry e;
    e.Code = line.left(eq).trimmed();
    // "de = German # note" gives the code "de" and the name "German"; a name can therefore contain
    // no "#".
    e.Name = line.mid(eq + 1).section(QLatin1Char('#'), 0, 0).trimmed();
    if (e.Code.isEmpty() || e.Name.isEmpty()) continue;
    e.Id = LangIdFromLangCode(e.Code);
    entries << e;
  }
  return entries;
}

bool readTextFile(const QString &path, QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray data = f.readAll();
  // A byte order mark left in place would become part of the first line and spoil its code.
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  text = DecodeUtf8OrAnsi(data);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

QString LangCodeFromLangId(quint32 LangId) {
  // The search goes from exact to rough: 0x0407 gives "de-DE" from the regions, 0x0405 gives "cs"
  // from the languages, and 0x2C07, found in neither table, gives "de" by its low 10 bits. The
  // length test passes over "nb" and "nn", which share their identifiers with the full names.
  // Identifier 0 stands for no language.
  if (LangId == 0) return {};
  for (const TLangEntry &e : RegionTable)
    if (e.Id == LangId && QLatin1String(e.ShortName).size() > 2) return QLatin1String(e.ShortName);
  for (const TLangEntry &e : LangTable)
    if (e.Id == LangId) return QLatin1String(e.ShortName);
  // Another variant of a known language: the language alone.
  for (const TLangEntry &e : LangTable)
    if ((e.Id & 0x3FF) == (LangId & 0x3FF)) return QLatin1String(e.ShortName);
  return {};
}

quint32 LangIdFromLangCode(const QString &LangCode) {
  const QString code = normalizeCode(LangCode);
  if (code.size() < 2) return 0;
  // Full names must be tried first: "pt-PT" gives 0x0816 here, while the prefix search below would
  // settle for 0x0416.
  for (const TLangEntry &e : RegionTable)
    if (code.compare(QLatin1String(e.ShortName), Qt::CaseInsensitive) == 0) return e.Id;
  // Only the start has to match, so "de-BE" gives 0x0407, the default of its language.
  for (const TLangEntry &e : LangTable)
    if (code.startsWith(QLatin1String(e.ShortName), Qt::CaseInsensitive)) return e.Id;
  return 0;
}

QString GetUserUILanguageCode() {
  const QString code = normalizeCode(EnvironmentLanguage());
  // normalizeCode has already cut off the character set, so "C.UTF-8" counts as "C" too.
  if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
    return QStringLiteral("en");
  return code;
}

void InitConfigAndLanguage(const QString &SubDir, const QString &ConfigName,
                           const QStringList &TextDomains) {
  QStringList args = QCoreApplication::arguments();
  // The first argument is the program itself, not an option.
  if (!args.isEmpty()) args.removeFirst();
  InitConfigAndLanguage(SubDir, ConfigName, TextDomains, args);
}

void InitConfigAndLanguage(const QString &SubDir, const QString &ConfigName,
                           const QStringList &TextDomains, const QStringList &Args) {
  ConfigFileName = ConfigName.isEmpty() ? ProgramName + QStringLiteral(".cfg") : ConfigName;
  QString folder;
  // A SubDir that starts with "/" is taken as the full folder, and AppDataSubDirName then keeps
  // its former value.
  if (!SubDir.startsWith(QLatin1Char('/'))) {
    folder = withSlash(UserAppDataDir()) + SubDir;
    AppDataSubDirName = SubDir;
  } else {
    folder = SubDir;
  }
  ConfigFileName = withSlash(folder) + ConfigFileName;

  for (const QString &domain : TextDomains) AddTextDomain(domain);

  QString code, iniPath;
  bool portable = false;
  langOptionGiven = false;
  // The last "/lang:" or "/ini:" wins. "/portable" fills in the program folder only while no path
  // is set, and a later "/ini:" overwrites it, so the two options work in either order.
  for (const QString &arg : Args) {
    QString option;
    if (!IsCommandLineOption(arg, &option)) continue;
    if (ReadOptionValue(option, QStringLiteral("lang"))) {
      code = option;
      langOptionGiven = true;
    } else if (ReadOptionValue(option, QStringLiteral("ini"))) {
      iniPath = expandIniPath(option);
    } else if (MatchesOption(option, QStringLiteral("portable"))) {
      if (iniPath.isEmpty()) iniPath = ProgramDir;
      portable = true;
    }
  }

  if (!iniPath.isEmpty()) {
    if (iniPath == QLatin1String("/")) {
      ConfigFileName = QLatin1Char('/') + namePart(ConfigFileName);
    } else {
      // With "/portable" alone the path is the program folder, which names
      // no file: the configuration file keeps its name there.
      QString name = namePart(ConfigFileName);
      // Only together with "/portable" does "/ini:" rename the file: "/data/my.ini" then gives
      // "/data/my.cfg". Without it, just the folder "/data/" is used and the name stays.
      if (portable && !namePart(iniPath).isEmpty())
        name = changeExtension(namePart(iniPath), QStringLiteral(".cfg"));
      QString dir;
      // A relative path starts at the program folder with "/portable" and at the current folder
      // without it: from "/work", "sub/x.ini" leads to "/work/sub/". Without "/portable" a bare
      // name leaves ConfigFileName as it was.
      if (iniPath.startsWith(QLatin1Char('/')))
        dir = folderPart(iniPath);
      else if (portable)
        dir = iniPath.contains(QLatin1Char('/')) ? folderPart(ProgramDir + iniPath) : ProgramDir;
      else if (!iniPath.contains(QLatin1Char('/')))
        dir = folderPart(ConfigFileName);
      else
        dir = folderPart(QDir::cleanPath(QDir::current().absoluteFilePath(iniPath)));
      ConfigFileName = withSlash(dir) + name;
    }
  }

  if (!langOptionGiven) code = readConfiguredLanguage();
  // An empty code, whether from the option or from the file, means the system default, so the
  // environment decides.
  if (code.isEmpty()) code = GetUserUILanguageCode();
  CurrentLangId = LangIdFromLangCode(code);
  CurrentLangCode = code;
  UseLanguage(code);
}

void RetranslateWindows() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // QApplication passes it on to the top-level windows, and what their handlers throw ends here.
  QEvent event(QEvent::LanguageChange);
  try {
    QCoreApplication::sendEvent(app, &event);
  } catch (...) {
  }
}

QString SwitchLanguage(const QString &LangCode) {
  // An empty code stands for the system default. It is stored as such, so that the next start
  // follows the environment again.
  CurrentLangCode = LangCode;
  if (!langOptionGiven) saveConfiguredLanguage(LangCode);
  UseLanguage(LangCode);
  // Has to come after UseLanguage, since for the system default the result is read from the
  // language now in use, cut to two letters.
  const QString result = LangCode.isEmpty() ? GetCurrentLanguage().left(2) : LangCode;
  CurrentLangId = LangIdFromLangCode(result);
  // Comes last, so that handlers of the event already see the new code and identifier.
  RetranslateWindows();
  return result;
}

// ---------------------------------------------------------------------------

TLanguageList::TLanguageList(const QString &APath, const QString &Filename)
    : FPath(withSlash(APath)), FLangName(Filename) {
  LoadLanguages();
}

// The menu may be gone already: it belongs to the window.
TLanguageList::~TLanguageList() = default;

bool TLanguageList::LoadLanguages() {
  QString text;
  bool found;
  // Without a file name the built-in list is used, and loading cannot fail.
  FFromResource = FLangName.isEmpty();
  if (FFromResource) {
    text = QString::fromUtf8(kBuiltInLanguages);
    found = true;
  } else {
    found = readTextFile(FPath + FLangName, text);
  }
  FEntries.clear();
  // The system default is entry 0 in every list, with an empty code and identifier 0. SortEntries
  // and the loops that start at 1 rely on it.
  FEntries << TEntry{_("&System default"), QString(), 0};
  FEntries << parseLanguageList(text);
  SortEntries();
  if (FMenu) Rebuild();
  return found;
}

void TLanguageList::SortEntries() {
  // "&System default" stays first, whatever its translation.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Starting at begin() + 1 is valid because LoadLanguages has put in entry 0 before. Entries with
  // equal names keep the order of the list.
  std::stable_sort(FEntries.begin() + 1, FEntries.end(), [&](const TEntry &a, const TEntry &b) {
    return collator.compare(a.Name, b.Name) < 0;
  });
}

bool TLanguageList::LoadLanguageNames(const QString &LangCode) {
  if (LangCode.isEmpty()) return false;
  // Reloading brings back the original names. They are the keys for the translation below, so
  // names already translated would not be found.
  LoadLanguages();
  bool result = false;
  // The result tells whether a translated list file was read, so it stays false for the built-in
  // list although its names are translated.
  if (FFromResource) {
    for (int i = 1; i < FEntries.size(); ++i)
      FEntries[i].Name = cvTranslateIn("languages", FEntries[i].Name.toUtf8().constData());
  } else {
    const QString code = normalizeCode(LangCode);
    QString gettextCode = code;
    gettextCode.replace(QLatin1Char('-'), QLatin1Char('_'));
    QString text;
    // For "pt-BR" the folders "pt-BR", "pt_BR" and "pt" are tried in this order, and the first
    // readable file wins.
    for (const QString &c : {code, gettextCode, code.left(2)}) {
      const QString path =
          FPath + QStringLiteral("locale/") + c + QStringLiteral("/LC_MESSAGES/") + FLangName;
      if (readTextFile(path, text)) {
        result = true;
        break;
      }
    }
    if (result) {
      for (const TEntry &translated : parseLanguageList(text)) {
        const int i = IndexOfLangCode(translated.Code);
        if (i >= 0) FEntries[i].Name = translated.Name;
      }
    }
  }
  // The new names change the order. Sorting and rebuilding must precede the selection, which
  // checks the menu item by its position.
  SortEntries();
  if (FMenu) Rebuild();
  SetSelectedLanguageCode(LangCode);
  return result;
}

// Tries the full code, then the language alone, then the identifier. In a list of "de" and "en",
// "de-AT" finds "de" in the second pass; "nb" finds an entry "no" only in the third, as both have
// 0x0414. A code that no pass before matches and the tables do not know has identifier 0 and ends
// at the system default.
int TLanguageList::IndexOfLangCode(const QString &LangCode) const {
  for (int i = 0; i < FEntries.size(); ++i)
    if (sameCode(FEntries[i].Code, LangCode)) return i;
  const QString language = languagePart(LangCode);
  if (!language.isEmpty())
    for (int i = 1; i < FEntries.size(); ++i)
      if (languagePart(FEntries[i].Code) == language) return i;
  const quint32 id = LangIdFromLangCode(LangCode);
  for (int i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Id == id) return i;
  return -1;
}

QString TLanguageList::GetLangCode(int Index) const {
  // An index out of range gives the same empty code as the system default.
  if (Index < 0 || Index >= FEntries.size()) return {};
  return FEntries[Index].Code;
}

void TLanguageList::SetSelectedLanguageCode(const QString &LangCode) {
  const int i = IndexOfLangCode(LangCode);
  if (i < 0) return;
  if (FMenu) FMenu->CheckItem(i + 1);
  // Keeps the code as requested, such as "de-AT", even when the entry found is the plain "de".
  FLangCode = LangCode;
  FCurrentLanguage = FEntries[i].Name;
}

// Deletes from the end down to the size the menu had before, so the items it came with stay and
// the separator goes too.
void TLanguageList::ClearMenu() {
  if (!FMenu) return;
  while (FMenu->ItemCount() > MenuSizeBefore) FMenu->DeleteLastItem();
}

void TLanguageList::BuildMenu() {
  if (!FMenu) return;
  // The separator is needed only when the menu already had items of its own.
  if (MenuSizeBefore > 0) FMenu->AddSeparator();
  for (int i = 0; i < FEntries.size(); ++i) FMenu->AddRadioItem(FEntries[i].Name, i + 1);
}

void TLanguageList::Rebuild() {
  ClearMenu();
  BuildMenu();
}

void TLanguageList::SetMenu(TLanguageMenu *Menu) {
  // The old menu is cleared while FMenu and MenuSizeBefore still belong together. The new one must
  // be counted before BuildMenu adds to it. A null menu just detaches the list.
  ClearMenu();
  FMenu = Menu;
  MenuSizeBefore = FMenu ? FMenu->ItemCount() : 0;
  BuildMenu();
}

void TLanguageList::LanguageItemClick(int Tag) {
  if (!FOnLangItemClick) return;
  if (FMenu) FMenu->CheckItem(Tag);
  // Tags start at 1, so tag 3 stands for entry 2. The list itself only moves the check mark;
  // switching the language is left to the handler.
  if (Tag > 0) FOnLangItemClick(FMenu, GetLangCode(Tag - 1));
}
