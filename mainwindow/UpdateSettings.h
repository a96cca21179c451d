#pragma once

// The update check's settings and state in the language configuration file
// "Corvane.cfg": section "[Updates]" ("DownloadDir", "LastCheckedVersion",
// "DeleteOlderVersion", "UseHashCheck" (older files: "UseMd5Checksum"),
// "WeekDay", "LastCheck", "AutoUpdate") and the proxy in "[Proxy]"
// (LoadProxySettings). And when the weekly check is due.
//
// "LastCheck" holds the day number of the date (whole days since 30
// December 1899), " ; " and the date as "yyyy-mm-dd": 15 December 2024 is
// "45641 ; 2024-12-15". Only the number is read.
//
// The writers raise the stream errors of TMemIniFile::UpdateFile.

#include "BackupConsts.h"

#include <QDate>
#include <QString>

struct TUpdateSettings {
  QString DownloadDir;  // folder of the last download, with trailing "/"
  bool CleanUpDl = false;
  qint32 CheckHash = 2;  // 0 none, 1 MD5, 2 SHA-256
  // A version the weekly check does not offer again (declined with "No").
  QString LastCheckedVersion;
  QDate LastUpdateCheck;
  // Weekday of the weekly check, 1 Monday .. 7 Sunday; 0 not chosen yet.
  qint32 UpdateDay = 0;
  // Automatic checks allowed in this run ("-noupdate" clears it).
  bool UpdateCheck = true;
};

// Reads both sections into Updates and Start (CheckUpdates and the proxy).
// Nothing happens when ConfigName does not exist; an error while reading
// ends the reading silently, what was read stays. A missing or unreadable
// "LastCheck" becomes yesterday (Today - 1) and is written back, so that
// the first weekly check comes about a week later.
void LoadUpdateSettings(const QString &ConfigName, TUpdateSettings &Updates,
                        TCvStartSettings &Start, const QDate &Today);
// "AutoUpdate" and the proxy.
void SaveUpdateSettings(const QString &ConfigName, const TCvStartSettings &Start);
// "DownloadDir", "DeleteOlderVersion", "UseHashCheck" and
// "LastCheckedVersion" = AVersion.
void SaveDownloadSettings(const QString &ConfigName, const TUpdateSettings &Updates,
                          const QString &AVersion);
void SaveUpdateDay(const QString &ConfigName, qint32 UpdateDay);
// Sets LastUpdateCheck and writes "LastCheck".
void SaveLastUpdateCheck(const QString &ConfigName, TUpdateSettings &Updates, const QDate &ADate);

QString LastCheckText(const QDate &Date);
// The date of a "LastCheck" value; invalid for a number below 1.
QDate ReadLastCheck(const QString &Text);

// The weekly check: d the weekday of Today (1 Monday .. 7 Sunday), n the
// whole days since LastCheck. Due when d is UpdateDay and n >= 7, or when
// n > 7 on any day. Record is then the date to keep as the last check: the
// most recent UpdateDay up to Today, so that the rhythm stays on that
// weekday after a check on another day.
struct TWeeklyCheck {
  bool Due = false;
  QDate Record;
};
TWeeklyCheck WeeklyCheckDue(qint32 UpdateDay, const QDate &LastCheck, const QDate &Today);

// The version the weekly check compares against: LastChecked when it is set
// and not older than Own (4 parts), else Own.
QString WeeklyCompareVersion(const QString &LastChecked, const QString &Own);
