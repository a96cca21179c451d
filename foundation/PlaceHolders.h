#pragma once

// Placeholders: words enclosed in percent signs ("%date%", "%progpath%")
// that the user writes into destination folders, archive and log names, mail
// subjects and command lines, and that are replaced by their current values
// when a run needs the text. Placeholders match without regard to case.
//
// The date, time and counter placeholders are replaced by
// ReplaceDateTimePlaceholders, the folder placeholders by
// ReplacePathPlaceholders. Mail-subject, external-program, log-name and
// device placeholders are listed here (and offered by the dialog of
// PlaceHoldersUi.h) but replaced by the code that builds those texts.
//
// Folders map to the XDG folders of the user (Documents, $XDG_CONFIG_HOME for
// roaming application data, $XDG_DATA_HOME for local application data, the
// desktop folder, the home folder), to the system's add-on program folders
// (WinShell's program-files folders) and to the folder of the running
// program. A folder that is unknown gives an empty value, so the placeholder
// disappears from the text.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The groups of the placeholder dialog, in its order.
enum TPhType : qint32 {
  ptTime,
  ptPath,
  ptMail,
  ptPreEx,
  ptPostEx,
  ptBuLog,
  ptOtherLog,
  ptPortable
};

inline constexpr int DatePlaceholderCount = 14;
inline constexpr int TimePlaceholderCount = 12;
inline constexpr int PathPlaceholderCount = 11;
inline constexpr int SystemPlaceholderCount = 10;
inline constexpr int MailPlaceholderCount = 8;
inline constexpr int PortablePlaceholderCount = 13;

// Date, user and computer; replaced by ReplaceDateTimePlaceholders.
inline constexpr const char *DatePlaceholders[DatePlaceholderCount] = {
    "%date%", "%yaw%", "%dow%",   "%ldow%",   "%dnw%",  "%day%",  "%week%",
    "%dom%",  "%wom%", "%month%", "%lmonth%", "%year%", "%user%", "%computer%"};

// Time, the alternating placeholders ("?" stands for the cycle length), user,
// computer, and the volume and mode that callers replace before.
inline constexpr const char *TimePlaceholders[TimePlaceholderCount] = {
    "%time%", "%hour%", "%minute%",   "%d#?%",          "%w#?%",    "%m#?%",
    "%y#?%",  "%v#?%",  "%username%", "%computername%", "%volume%", "%mode%"};

// Folders of the user and the program; replaced by ReplacePathPlaceholders.
inline constexpr const char *PathPlaceholders[PathPlaceholderCount] = {
    "%perspath%", "%apppath%",  "%profile%",      "%desktop%", "%favorites%", "%progfiles%",
    "%progpath%", "%username%", "%computername%", "%user%",    "%computer%"};

// System folders; replaced by ReplacePathPlaceholders after the path table.
inline constexpr const char *SystemPlaceholders[SystemPlaceholderCount] = {
    "%appdata%",      "%localappdata%",       "%allusersprofile%",   "%public%",
    "%programfiles%", "%commonprogramfiles%", "%programfiles(x86)%", "%commonprogramfiles(x86)%",
    "%programdata%",  "%userprofile%"};

// Mail subjects; replaced by the mail report.
inline constexpr const char *MailPlaceholders[MailPlaceholderCount] = {
    "%taskname%", "%username%", "%computername%", "%start%",
    "%end%",      "%duration%", "%status%",       "%computer%"};

// Names written by the device backup program: the device, then the first
// twelve date placeholders.
inline constexpr const char *PortablePlaceholders[PortablePlaceholderCount] = {
    "%device%", "%date%", "%yaw%", "%dow%",   "%ldow%",   "%dnw%", "%day%",
    "%week%",   "%dom%",  "%wom%", "%month%", "%lmonth%", "%year%"};

// Replaces the date, time, user and computer placeholders, and when Counter
// > 0 the alternating ones ("%d#7%", "%v#3%"), by the values of now. Day
// and month names follow the run time's default locale, or FormatSettings.
// Only the first alternating placeholder of each kind is evaluated; the
// literal forms with "?", "%volume%" and "%mode%" are removed.
QString ReplaceDateTimePlaceholders(const QString &Text, qint32 Counter);
QString ReplaceDateTimePlaceholders(const QString &Text, const QLocale &FormatSettings,
                                    qint32 Counter);
// The same for a given moment (local time).
QString ReplaceDateTimePlaceholdersAt(const QString &Text, const QDateTime &Time,
                                      const QLocale &FormatSettings, qint32 Counter);

// The destination of a device backup: "%device%" by DeviceName, then the
// first twelve date placeholders (not the user and computer names) by the
// values of Date, names of days and months in FormatSettings' language.
// Other placeholders stay as they are. DeviceName is put in as it is given:
// a caller that builds a path gives a name that is safe as one.
QString ExpandDevicePlaceholders(const QString &Text, const QString &DeviceName, const QDate &Date,
                                 const QLocale &FormatSettings);

// Replaces the path and system-folder placeholders; an empty text stays empty.
QString ReplacePathPlaceholders(const QString &Text);

// The part of a path before its first component that holds a "%", with a
// trailing "/": "/backup/%date%/files" gives "/backup/". A path without "%"
// is returned unchanged; a path whose first component holds one gives "".
QString CutAtPlaceholder(const QString &Path);

// The first placeholder ("%name%") that Text still holds, empty when none is
// left: a text that went through its expansion and still has one names a
// value this run does not know.
QString RemainingPlaceholder(const QString &Text);

// Whether Text holds a placeholder whose value changes with the date, the
// time, the user, the computer, the volume or the backup mode.
bool HasDateTimePlaceholder(const QString &Text);

// "%yaw%": the ISO 8601 week-numbering year, "-" and the week as two digits.
// The year is the one the week belongs to, so the days of week 1 at the end
// of December carry the next year (2024-12-30 gives "2025-01") and the days
// of week 52 or 53 at the start of January the previous one.
QString YearAndWeekText(const QDate &Date);
// "%wom%": the week of the month by the ISO 8601 rule applied to months (a
// week belongs to the month that holds its Thursday), 1 to 5.
int WeekOfMonth(const QDate &Date);
