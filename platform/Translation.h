#pragma once

#include <QString>
#include <QStringList>

// Translation of the suite's texts through GNU gettext catalogs
// "locale/<lang>/LC_MESSAGES/<domain>.mo" next to the programs. The English
// text is the message id.

// The translation of Msgid in the current language: the program's default
// domain first, then every registered domain in order; Msgid itself when no
// catalog has it.
QString cvTranslate(const char *msgid);

// The translation of Msgid in one text domain.
QString cvTranslateIn(const char *domain, const char *msgid);

// Registers a text domain whose catalogs are searched by cvTranslate.
void AddTextDomain(const QString &domain);

// The folder that holds "locale/" (the program folder by default).
void SetLocaleBaseDir(const QString &dir);
QString LocaleBaseDir();

// The program's own domain (searched first); "default" unless set.
void SetDefaultTextDomain(const QString &domain);

// Makes a language active ("de", "de_DE", "de-DE"; empty: the user's locale).
void UseLanguage(const QString &code);
// The language the user's environment asks for, as gettext reads it: the
// first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG ("de_DE.UTF-8").
QString EnvironmentLanguage();

// The active language code as gettext sees it (for example "de_DE"); "en" when none.
QString GetCurrentLanguage();

#define _(text) cvTranslate(text)
#define N_(text) text
