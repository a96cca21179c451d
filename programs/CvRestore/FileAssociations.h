#pragma once

// The file associations of CvRestore on the desktop: ".gze" and ".enc"
// files get a shared-mime-info type of their own, ".gz" files keep the
// system's gzip type, and a desktop entry for CvRestore is made the default
// application of all three. Everything is written below the user's data
// folder ($XDG_DATA_HOME, default ~/.local/share) and the default choice
// into $XDG_CONFIG_HOME/mimeapps.list (~/.config), as xdg-mime does.
//
// Removing takes away only what points to CvRestore: its desktop entry (when
// it is ours), its mime package, and the default choices that name its
// desktop entry; choices the user made for other programs stay.

#include <QString>
#include <QStringList>

inline constexpr const char *RestoreDesktopId = "corvane-cvrestore.desktop";

// The mime types CvRestore opens.
QStringList RestoreMimeTypes();

// Writes the associations for the program Executable (and refreshes the
// user's mime database when update-mime-database is installed); false with
// Error set when a file could not be written.
bool SetFileAssociations(const QString &Executable, QString &Error);
// Removes them (see above); false with Error when a file could not be
// changed.
bool RemoveFileAssociations(QString &Error);
