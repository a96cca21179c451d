#pragma once

// The option names that a program's usage text ("--help") and its manual
// page list, for tests that compare them with the option tables.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace TestEnv {

// The option names of a manual page: the ".B" line after each ".TP",
// without the switch characters and the value ("-end:\fIaction\fR" is
// "end"); the built-in "-?, --help" and "--version" left out.
inline QStringList ManPageOptions(const QString &Page) {
  QStringList names;
  const QStringList lines = Page.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != QLatin1String(".TP") || !lines[i + 1].startsWith(QLatin1String(".B ")))
      continue;
    QString name = lines[i + 1].mid(3);
    name.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    name = name.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 0, 0);
    while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
    if (name != QLatin1String("version")) names << name;
  }
  return names;
}

// The option names of a usage text: the lines "  -name..." before the
// built-in ones.
inline QStringList UsageOptions(const QString &Usage) {
  QStringList names;
  static const QRegularExpression line(QStringLiteral("^  -{1,2}([a-z-]+)"));
  for (const QString &l : Usage.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = line.match(l);
    if (m.hasMatch() && !l.startsWith(QLatin1String("  -?")) &&
        m.captured(1) != QLatin1String("version"))
      names << m.captured(1);
  }
  return names;
}

}  // namespace TestEnv
