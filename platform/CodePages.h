#pragma once

#include <QByteArray>
#include <QString>

// The "system ANSI code page" of the suite is Windows-1252 and the "OEM code
// page" is CP437, whatever the machine's locale: files written on Windows and
// zip entry names without the UTF-8 flag are read the same way everywhere.

QString AnsiToString(const QByteArray &bytes);
// Characters Windows-1252 cannot hold become '?'; *Lossless tells whether any did.
QByteArray StringToAnsi(const QString &text, bool *lossless = nullptr);

QString OemToString(const QByteArray &bytes);
QByteArray StringToOem(const QString &text, bool *lossless = nullptr);

// True when Bytes is well-formed UTF-8 (pure ASCII included).
bool IsValidUtf8(const QByteArray &bytes);

// Text without byte-order mark: UTF-8 when it is valid UTF-8, else Windows-1252.
QString DecodeUtf8OrAnsi(const QByteArray &bytes);
