#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

// freedesktop desktop entries (".desktop" files): the Linux form of a
// shortcut, on the desktop and in the autostart folder. Only the group
// "[Desktop Entry]" is read and written; localised keys are not read.

struct DesktopEntry {
  QString Name;
  QString Comment;
  QStringList Exec;  // the command as an argument vector
  // Further arguments written after Exec as they are: the field codes a
  // launcher fills in ("-dir:%f" gets the chosen folder). Not read back.
  QString ExecFieldArgs;
  QString Path;  // working folder
  QString Icon;
  bool Terminal = false;
  QMap<QString, QString> Extra;  // further keys, such as "X-Corvane-..."
};
// The name it was known by.
using TDesktopEntry = DesktopEntry;

// The value of the Exec key for an argument vector: arguments with
// reserved characters in double quotes with '"', '`', '$' and '\' escaped,
// '%' doubled (no field codes), before the escapes of string values.
QString DesktopExecQuote(const QStringList &argv);
// The argument vector of an Exec value (after the string escapes are
// undone); field codes such as %f and %U are dropped, "%%" is '%'. False
// when a quote is left open.
bool DesktopExecSplit(const QString &exec, QStringList &argv);

// The escapes of string values: '\' as "\\", line breaks, tabs and
// carriage returns as "\n", "\t", "\r", and a leading blank as "\s".
QString DesktopEscapeValue(const QString &value);
QString DesktopUnescapeValue(const QString &value);

// Writes the entry as an application launcher (Type=Application) through a
// temporary file; Executable sets the execute bits, which desktops ask of
// launchers on the desktop. 0 or a Windows error number.
uint32_t WriteDesktopEntry(const QString &fileName, const DesktopEntry &entry, bool executable);
// 0, ERROR_FILE_NOT_FOUND, or ERROR_BAD_FORMAT (11) when the file has no
// "[Desktop Entry]" group or an Exec value that cannot be split.
uint32_t ReadDesktopEntry(const QString &fileName, DesktopEntry &entry);
