#pragma once

// Backup files of every single-file form made by the engine's copy threads,
// and small looks at files, for the tests of CvRestore.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

enum class Form { Plain, Gz, Gze, Enc, Zip };

// The backup of Source in the form, written into Dir under the name the
// backup program gives it (Source's name + ".gz", ".gze", ".enc", ".zip");
// returns its path. HeaderName, when given, is stored in a gzip header in
// place of Source's name.
QString MakeBackup(const QString &Source, const QString &Dir, Form F,
                   const QByteArray &Password = {}, const QString &HeaderName = {});
void SetMTime(const QString &Path, qint64 Seconds);
qint64 MTimeOf(const QString &Path);
// The names of the files and folders below Dir, sorted ("sub/" for a folder).
QStringList Below(const QString &Dir);
