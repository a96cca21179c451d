/*
 * Loads and stores the state of the update check and works out when the weekly check is due.
 * LoadUpdateSettings fills both settings structures and repairs a missing last-check date on the
 * spot through SaveLastUpdateCheck, so loading can also write the file. WeeklyCheckDue and
 * WeeklyCompareVersion work on their arguments alone and touch no file.
 */
#include "UpdateSettings.h"

#include "Exception.h"
#include "IniFileUtils.h"
#include "SettingsFile.h"
#include "WebUpdate.h"

#include <QFileInfo>

namespace {

const QString Updates = QStringLiteral("Updates");
const QDate DayZero(1899, 12, 30);

}  // namespace

QString LastCheckText(const QDate &Date) {
  return QString::number(DayZero.daysTo(Date)) + QStringLiteral(" ; ") +
         Date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Takes the text before the first ";", or the whole text without one: "45641 ; 2024-12-15" gives
// 45641. Empty or non-numeric text leaves ok false and gives an invalid date.
QDate ReadLastCheck(const QString &Text) {
  bool ok = false;
  const qint64 day = Text.section(QLatin1Char(';'), 0, 0).trimmed().toLongLong(&ok);
  if (!ok || day < 1) return {};
  return DayZero.addDays(day);
}

void LoadUpdateSettings(const QString &ConfigName, TUpdateSettings &U, TCvStartSettings &Start,
                        const QDate &Today) {
  if (ConfigName.isEmpty() || !QFileInfo::exists(ConfigName)) return;
  try {
    const TMemIniFile ini(ConfigName);
    U.DownloadDir = ini.ReadString(Updates, QStringLiteral("DownloadDir"), QString());
    U.LastCheckedVersion = ini.ReadString(Updates, QStringLiteral("LastCheckedVersion"), QString());
    U.CleanUpDl = ini.ReadBool(Updates, QStringLiteral("DeleteOlderVersion"), true);
    // -1 marks a missing key; only a negative value sends the reading on to the older key, whose
    // default is 2.
    U.CheckHash = ini.ReadInteger(Updates, QStringLiteral("UseHashCheck"), -1);
    if (U.CheckHash < 0)
      U.CheckHash = ini.ReadInteger(Updates, QStringLiteral("UseMd5Checksum"), 2);
    U.UpdateDay = ini.ReadInteger(Updates, QStringLiteral("WeekDay"), 0);
    if (U.UpdateDay > 7 || U.UpdateDay < 0) U.UpdateDay = 0;
    const QDate last =
        ReadLastCheck(ini.ReadString(Updates, QStringLiteral("LastCheck"), QString()));
    // SaveLastUpdateCheck sets the date in U before it writes, so yesterday counts in this run
    // even if the write raises. An Exception there skips the two reads below, and Start keeps its
    // values.
    if (last.isValid())
      U.LastUpdateCheck = last;
    else
      SaveLastUpdateCheck(ConfigName, U, Today.addDays(-1));
    Start.CheckUpdates = ini.ReadBool(Updates, QStringLiteral("AutoUpdate"), Start.CheckUpdates);
    LoadProxySettings(ConfigName, Start.ProxySettings);
  } catch (const Exception &) {
    // What was read stays; the check works with the rest.
  }
}

void SaveUpdateSettings(const QString &ConfigName, const TCvStartSettings &Start) {
  WriteIniBool(ConfigName, Updates, QStringLiteral("AutoUpdate"), Start.CheckUpdates);
  SaveProxySettings(ConfigName, Start.ProxySettings);
}

void SaveDownloadSettings(const QString &ConfigName, const TUpdateSettings &U,
                          const QString &AVersion) {
  // The changes gather in ini and are written together by UpdateFile.
  TMemIniFile ini(ConfigName);
  ini.WriteString(Updates, QStringLiteral("DownloadDir"), U.DownloadDir);
  ini.WriteBool(Updates, QStringLiteral("DeleteOlderVersion"), U.CleanUpDl);
  ini.WriteInteger(Updates, QStringLiteral("UseHashCheck"), U.CheckHash);
  ini.WriteString(Updates, QStringLiteral("LastCheckedVersion"), AVersion);
  ini.UpdateFile();
}

void SaveUpdateDay(const QString &ConfigName, qint32 UpdateDay) {
  WriteIniInteger(ConfigName, Updates, QStringLiteral("WeekDay"), UpdateDay);
}

void SaveLastUpdateCheck(const QString &ConfigName, TUpdateSettings &U, const QDate &ADate) {
  U.LastUpdateCheck = ADate;
  WriteIniString(ConfigName, Updates, QStringLiteral("LastCheck"), LastCheckText(ADate));
}

// Example: UpdateDay 3 (Wednesday), last check a Wednesday, Today the Friday nine days later. n is
// 9, so the check is due; d is 5, (5 - 3 + 7) % 7 = 2, and Record is the Wednesday two days back.
// An invalid LastCheck counts as 364 days, which is due on any weekday.
TWeeklyCheck WeeklyCheckDue(qint32 UpdateDay, const QDate &LastCheck, const QDate &Today) {
  TWeeklyCheck check;
  const int d = Today.dayOfWeek();
  const qint64 n = LastCheck.isValid() ? LastCheck.daysTo(Today) : 7 * 52;
  check.Due = (d == UpdateDay && n >= 7) || n > 7;
  if (check.Due) check.Record = Today.addDays(-((d - UpdateDay + 7) % 7));
  return check;
}

QString WeeklyCompareVersion(const QString &LastChecked, const QString &Own) {
  if (!LastChecked.isEmpty() && !IsOlderVersion(LastChecked, Own, 4)) return LastChecked;
  return Own;
}
