#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// File names on Linux are bytes, not text: old disks, shares and archives
// bring names in Latin-1 or with bytes that are no UTF-8 at all. Every name
// that becomes a QString and goes back to the system passes through this
// pair, so that it arrives as the very bytes it came from: valid UTF-8 is
// read as text, each byte that is not is kept as the lone surrogate
// U+DC80..U+DCFF, and encoding turns that back into the byte. Qt's own
// QFile::encodeName/decodeName would change such names into others.

QString DecodeFileName(const char *bytes);
QString DecodeFileName(const QByteArray &bytes);
QByteArray EncodeFileName(QStringView name);

// True when Name holds bytes that are no text (kept as lone surrogates):
// it cannot be written where a name must be text (a zip entry, an FTP
// command in UTF-8).
bool HasUndecodedBytes(QStringView name);

// Name for messages and logs: each byte that is no text shown as "\xNN".
QString ReadableFileName(const QString &name);

// Whether Path is absolute and already in its clean form: no empty, "." or
// ".." part and no trailing "/" (any part that starts with "." counts as
// not clean: the answer may be false for a clean path, never true for one
// that is not).
bool IsCleanAbsolute(const QString &path);
