#include "BackupConsts.h"

#include "LangUtils.h"
#include "SystemInfo.h"
#include "WinApiUtils.h"

#include <QCoreApplication>
#include <QDate>

namespace {

// The wildcard mask of a date format: every letter stands for one digit.
TFileDateFormat dateFormatRow(const char *fmt) {
  TFileDateFormat row{QString::fromLatin1(fmt), QString::fromLatin1(fmt)};
  for (QChar &c : row.Mask)
    if (c.isLetter()) c = QLatin1Char('?');
  return row;
}

}  // namespace

const TFileDateFormat FileDateFormats[3] = {
    dateFormatRow("yyyy-mm-dd-hh-nn"),
    dateFormatRow("yyyy-mm-dd_hh-nn"),
    dateFormatRow("yyyymmdd_hhnn"),
};

QString DateDisplayFormat = QStringLiteral("yyyy-mm-dd");
QString TimeSecDisplayFormat = QStringLiteral("hh:nn:ss");
QString TimeDisplayFormat = QStringLiteral("hh:nn");
QString PickerDateFormat = QStringLiteral("yyyy-MM-dd");
QString PickerTimeFormat = QStringLiteral("HH:mm");
QString SecCopyDateFormat = QStringLiteral("yyyy-mm-dd-hh-nn");
QString SecCopyDateMask = FileDateFormats[0].Mask;
TCvSettings ProgramSettings;
QString ProgramFilesDir;
QString SettingsDir;
QString ProgramIniName;
QString SettingsFileName;
QString DefaultTempDir;
QString CurrentTempDir;
QString DocumentsDir;
QString CurrentTaskDir;
QString LogFileName;
QString CurrentUser;
QString ProductYears =
    QStringLiteral("%1-%2 ").arg(ProductFirstYear).arg(QDate::currentDate().year());
qint32 WaitTime = 0;
qint32 ErrorRunCount = 0;
qint32 CallerId = 0;
qint32 MainExitCode = 0;
QLocale ProgramFormatSettings;
bool ScreenReaderActive = false;
bool EventLogAvailable = false;
bool TaskSchedulerAvailable = false;
bool OsIs64Bit = false;
bool ProcessIs64Bit = false;
bool IsNT5Up = true;
bool IsVistaUp = true;
bool IsWin7Up = true;
bool IsWin8Up = true;
bool IsWin10Up = true;

namespace {

// What the running system reports: asked once the application object exists
// (the screen-reader state comes over the session bus).
void initSystemGlobals() {
  OsIs64Bit = IsWindows64();
  ProcessIs64Bit = IsNative64BitProcess();
  ScreenReaderActive = IsScreenReaderActive();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(initSystemGlobals)

void TSecSettings::GetBDateSeparator() {
  const qsizetype p = FileSuffix.indexOf(QLatin1String("%bdate%"), 0, Qt::CaseInsensitive);
  // At least two characters must follow the placeholder.
  if (p >= 0 && p + 8 < FileSuffix.size())
    BDateSeparator = FileSuffix.at(p + 7);
  else
    BDateSeparator = QChar(0);
}

void TCvSecCopySettings::SetFileDateFormat(qint32 Index) {
  if (Index < 0 || Index > 2) return;
  FileDateFormat = Index;
  SecCopyDateFormat = FileDateFormats[Index].Fmt;
  SecCopyDateMask = FileDateFormats[Index].Mask;
}

void TPrinterSettings::Init() {
  PrtName.clear();
  Margins = QMargins(200, 150, 100, 150);
  FontName = QStringLiteral("Courier New");
  FontSize = 10;
  FontStyle = TFontStyles();
  Orientation = 0;
}

namespace {

// The letters of a QLocale format outside quoted text.
QString formatLetters(const QString &format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\''))
      quoted = !quoted;
    else if (!quoted)
      out += c;
  }
  return out;
}

}  // namespace

void SetLocaleFormats(const QLocale &Locale) {
  ProgramFormatSettings = Locale;
  // A 12-hour clock shows an AM/PM marker in its short time format.
  const QString time = formatLetters(Locale.timeFormat(QLocale::ShortFormat));
  if (time.contains(QLatin1Char('a'), Qt::CaseInsensitive)) {
    TimeDisplayFormat = QStringLiteral("hh:nn am/pm");
    TimeSecDisplayFormat = QStringLiteral("hh:nn:ss am/pm");
  } else {
    TimeDisplayFormat = QStringLiteral("hh:nn");
    TimeSecDisplayFormat = QStringLiteral("hh:nn:ss");
  }
  PickerTimeFormat = QStringLiteral("HH:mm");
  // The order of day, month and year in the short date: month first, day
  // first, or year first (also when the order cannot be told).
  const QString date = formatLetters(Locale.dateFormat(QLocale::ShortFormat));
  const qsizetype d = date.indexOf(QLatin1Char('d')), m = date.indexOf(QLatin1Char('M')),
                  y = date.indexOf(QLatin1Char('y'));
  if (d >= 0 && m >= 0 && y >= 0 && m < d && m < y)
    PickerDateFormat = QStringLiteral("MM/dd/yyyy");
  else if (d >= 0 && m >= 0 && y >= 0 && d < m && d < y)
    PickerDateFormat = QStringLiteral("dd.MM.yyyy");
  else
    PickerDateFormat = QStringLiteral("yyyy-MM-dd");
  DateDisplayFormat = PickerDateFormat;
}

void SetLocaleFormats(qint32 LangId) {
  const QString code = LangId == 0 ? QString() : LangCodeFromLangId(quint32(LangId));
  SetLocaleFormats(code.isEmpty() ? QLocale::system() : QLocale(code));
}

QString LongDayNameOf(qint32 Day) {
  if (Day < 1 || Day > 7) return {};
  return ProgramFormatSettings.dayName(Day, QLocale::LongFormat);
}

QString ShortDayNameOf(qint32 Day) {
  if (Day < 1 || Day > 7) return {};
  return ProgramFormatSettings.dayName(Day, QLocale::ShortFormat);
}
