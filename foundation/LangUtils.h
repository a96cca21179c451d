#pragma once

// Languages and the translation set-up: where the language configuration
// file lies, which language is active, switching it at run time, language
// codes and Windows language identifiers, and the list of offered languages.
//
// The language configuration file ("Corvane.cfg") is an INI file shared by
// all programs; this unit reads and writes only [Language] LangID.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The code of the active language as it was chosen (two letters, a locale
// name such as de-DE, or empty for the system default).
extern QString CurrentLangCode;
// The Windows language identifier of the active language (0 when unknown).
extern quint32 CurrentLangId;

// The start-up call, before any window exists. SubDir is the settings folder
// (relative: below the user's application-data folder), ConfigName the name
// of the configuration file (empty: the program name with ".cfg"),
// TextDomains the text domains to register in order. The options "/lang:",
// "/ini:" and "/portable" are read from the program's arguments.
void InitConfigAndLanguage(const QString &SubDir, const QString &ConfigName,
                           const QStringList &TextDomains);
// The same with the arguments given (without the program name).
void InitConfigAndLanguage(const QString &SubDir, const QString &ConfigName,
                           const QStringList &TextDomains, const QStringList &Args);

// Makes a language active, saves it unless "/lang:" was given, and
// retranslates every window; returns the code now in use.
QString SwitchLanguage(const QString &LangCode);

// Sends QEvent::LanguageChange to the application object, which passes it
// on to every top-level window (and they to their children) when the program
// has windows. An exception from a handler is caught and ignored.
void RetranslateWindows();

// Language codes and Windows language identifiers ("de" -> 0x0407,
// "pt-BR" -> 0x0416, 0x0809 -> "en-GB"); 0 and "" when unknown.
QString LangCodeFromLangId(quint32 LangId);
quint32 LangIdFromLangCode(const QString &LangCode);

// The code of the user's display language from the locale environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): "de_DE.UTF-8" gives "de-DE"; "en"
// for the C locale.
QString GetUserUILanguageCode();

// The menu that shows the language list as radio items. The GUI implements
// it (controls/LanguageMenu.h binds a QMenu); the list only adds,
// removes and checks items.
class TLanguageMenu {
 public:
  virtual ~TLanguageMenu() = default;
  virtual int ItemCount() const = 0;
  virtual void DeleteLastItem() = 0;
  virtual void AddSeparator() = 0;
  // A radio item of the language group, not checked; Tag identifies it.
  virtual void AddRadioItem(const QString &Caption, int Tag) = 0;
  // Checks the radio item with Tag (and so unchecks the others).
  virtual void CheckItem(int Tag) = 0;
};

// Called when the user picks a language: the menu and the language code
// (empty for "System default").
using TLanguageMenuEvent = std::function<void(TLanguageMenu *Sender, const QString &LangCode)>;

// The offered languages, from the language list file (one "code=Name #
// comment" per line) or, without a file name, from the built-in list. The
// first entry is always "&System default" with the code "" and identifier 0.
class TLanguageList {
 public:
  struct TEntry {
    QString Name;
    QString Code;
    quint32 Id = 0;
  };

  // APath is the folder of the list, Filename its name ("Language.cfg").
  TLanguageList(const QString &APath, const QString &Filename);
  virtual ~TLanguageList();

  // Rereads the list; false when the source does not exist (the list then
  // holds only "&System default").
  bool LoadLanguages();
  // Puts the translated names of LangCode into the list (from the translated
  // list "locale/<code>/LC_MESSAGES/<file name>" beside the list, or for
  // the built-in list from the text domain "languages") and selects
  // LangCode; true when a translated list file was found.
  bool LoadLanguageNames(const QString &LangCode);

  int Count() const { return int(FEntries.size()); }
  const TEntry &Entry(int Index) const { return FEntries.at(Index); }
  // The entry of a code: the same code, else the same language, else the
  // same identifier (so unknown codes find "&System default"); -1 when none.
  int IndexOfLangCode(const QString &LangCode) const;
  QString GetLangCode(int Index) const;

  QString CurrentLanguage() const { return FCurrentLanguage; }
  QString SelectedLanguageCode() const { return FLangCode; }
  // Selects the entry of LangCode and checks its menu item; an unknown code
  // changes nothing.
  void SetSelectedLanguageCode(const QString &LangCode);

  // Takes a menu (or none): removes this list's items from the old one and
  // appends them to the new one, after a separator when it has items.
  void SetMenu(TLanguageMenu *Menu);
  TLanguageMenu *Menu() const { return FMenu; }
  void BuildMenu();
  void ClearMenu();

  void SetOnLanguageItemClick(TLanguageMenuEvent Handler) { FOnLangItemClick = std::move(Handler); }
  // The handler of the menu items: Tag is the item's tag (entry index + 1).
  virtual void LanguageItemClick(int Tag);

 private:
  void SortEntries();
  void Rebuild();

  QList<TEntry> FEntries;
  TLanguageMenu *FMenu = nullptr;
  int MenuSizeBefore = 0;
  QString FLangCode;
  TLanguageMenuEvent FOnLangItemClick;
  QString FCurrentLanguage;
  QString FPath;
  QString FLangName;
  bool FFromResource = false;
};
