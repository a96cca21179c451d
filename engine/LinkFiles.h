#pragma once

// Link files: a symbolic link to a folder (the stand-in of a Windows
// junction) that a backup does not follow is recorded in the destination as
// a small text file, so that a restore can make the link again instead of
// copying what it points to. The file lies beside the place where the
// folder's own copy would be, named like it with the extension ".cvlink"
// ("Old.Data" gives "Old.cvlink").
//
// Format (UTF-8, lines ended by CR LF, nothing else):
//   EF BB BF | "# Junction" CR LF | target CR LF | kind CR LF
// kind 1 a junction, 2 a symbolic link. Readers skip the first line, take
// the second as the target and read the third as a number up to its CR
// (2 when it is missing or no number).

#include "FileUtils.h"

#include <QByteArray>
#include <QString>

// The bytes of a link file.
QByteArray LinkFileContent(const QString &Target, TReparseType Kind);
// Reads them back; false when there is no target line.
bool ParseLinkFile(const QByteArray &Content, QString &Target, TReparseType &Kind);
// The name of the link file of a folder whose copy would be DestDir.
QString LinkFileName(const QString &DestDir);
