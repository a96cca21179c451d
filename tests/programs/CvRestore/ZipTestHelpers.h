#pragma once

// Zip backups made by the real backup program for the tests of the zip page:
// a small source tree, backed up into one archive or an archive per folder.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TBackupTaskModel;

namespace ZipFixture {

// The files of the source tree (relative paths) and their content.
extern const QStringList Files;
QByteArray ContentOf(const QString &Name);

// Writes the source tree into Dir + "/src" (files dated some days back).
void MakeTree(const QString &Dir);

// Dir + "/src" backed up into Dir + "/bak" by the program Corvane; Setup
// chooses the layout. False (with a test failure) when the run failed.
bool ProgramBackup(const QString &Dir, const std::function<void(TBackupTaskModel &)> &Setup);

// An archive per folder ("cv.zip"): the archive of the source folder itself.
QString PerDirectoryBackup(const QString &Dir, const QByteArray &Password = {});
// One archive of the run, in segments of SegmentSize bytes when not 0;
// with a Password its entries are encrypted, and its names too with
// EncipherNames.
QString SingleBackup(const QString &Dir, qint64 SegmentSize = 0, const QByteArray &Password = {},
                     bool EncipherNames = true);

// Every file below Dir (relative, sorted).
QStringList FilesBelow(const QString &Dir);

}  // namespace ZipFixture
