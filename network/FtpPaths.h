#pragma once

// Paths on an FTP server: "/" separates their parts.

#include <QString>

// S + "/" unless S is empty or already ends with "/".
QString IncludeTrailingSlash(const QString &S);
// "/" + S unless S already begins with "/"; an empty S gives "/".
QString IncludeLeadingSlash(const QString &S);
// S without one trailing "/".
QString ExcludeTrailingSlash(const QString &S);
// The part of S after the last of the Delimiters (all of S when none occurs).
QString ExtractFtpFileName(const QString &Delimiters, const QString &S);
// The part of S before its last "/" or "\"; empty when there is none or it
// is the first character.
QString ExtractFtpDir(const QString &S);
// Dir + "/" + Name, or Name alone when Dir is empty.
QString JoinFtpPath(const QString &Dir, const QString &Name);
// Path without Base in front (both with "\" read as "/", compared ignoring
// case); empty when Path does not begin with Base.
QString ExtractRelativeFtpPath(const QString &Base, const QString &Path);

// True for a name that a server listing may give as an entry of the folder
// listed and that is safe to join to a path: not empty, not "." or "..",
// and without "/", "\" or a character 0.
bool IsPlainFtpEntryName(const QString &Name);

// A name of ours beside Name (in its folder) for a file that is not yet
// complete, an upload or a replacement waiting for its name:
// ".NAME.cvpart-<random>". The next run that lists the folder removes what
// a kill left under such a name.
QString FtpPartFileName(const QString &Name);
// Whether Name (without a folder) has that form.
bool IsFtpPartFileName(const QString &Name);
