#pragma once

#include "TestEnv.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class TZipRead;

// Helpers of the zip archive tests.

// A small tree below Dir: text (compressible) and random files, an empty
// file, nested folders, an empty folder, names in code page 437 and beyond.
// Returns the relative paths of the files with their contents.
QMap<QString, QByteArray> MakeZipTree(const QString &Dir);

// Every file below Dir (relative paths, "/") with its contents; folders get
// an entry with a trailing "/" and no contents.
QMap<QString, QByteArray> ReadTree(const QString &Dir);

// Fails the test with the names that differ (missing, extra, other bytes).
void ExpectSameTree(const QMap<QString, QByteArray> &Actual,
                    const QMap<QString, QByteArray> &Expected);

// Extracts every entry of an archive whose directory was read into Target.
void ExtractAll(TZipRead &Zip, const QString &Target);

// The whole file.
QByteArray FileBytes(const QString &Path);

// Little-endian numbers of a byte array.
quint16 Le16At(const QByteArray &b, qsizetype at);
quint32 Le32At(const QByteArray &b, qsizetype at);
quint64 Le64At(const QByteArray &b, qsizetype at);

// An unsplit archive of stored entries (name bytes and data), as written
// record by record; each entry's directory record follows from its local one.
QByteArray StoredArchive(const QList<QPair<QByteArray, QByteArray>> &Entries);

// Runs Debian's python3 with a script given as text; Args follow it.
TestEnv::RunResult RunPython(const QString &Script, const QStringList &Args,
                             const QByteArray &Input = QByteArray());
