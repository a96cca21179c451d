/*
 * Turns a folder kind into a path: the user's folders are looked up through QStandardPaths, the
 * system-wide ones are fixed. Nothing is created here, so a returned path need not exist.
 */
#include "KnownFolders.h"

#include <QStandardPaths>

namespace {

QString Writable(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location);
}

}  // namespace

QString KnownFolderPath(TKnownFolder folder) {
  using SP = QStandardPaths;
  switch (folder) {
    case TKnownFolder::Desktop: return Writable(SP::DesktopLocation);
    case TKnownFolder::Documents: return Writable(SP::DocumentsLocation);
    case TKnownFolder::Pictures: return Writable(SP::PicturesLocation);
    case TKnownFolder::Music: return Writable(SP::MusicLocation);
    case TKnownFolder::Videos: return Writable(SP::MoviesLocation);
    case TKnownFolder::Downloads: return Writable(SP::DownloadLocation);
    case TKnownFolder::Templates: return Writable(SP::TemplatesLocation);
    case TKnownFolder::Public: return Writable(SP::PublicShareLocation);
    case TKnownFolder::Profile: return Writable(SP::HomeLocation);
    // The generic locations carry no program name; a caller that wants a folder of its own has to
    // add one.
    case TKnownFolder::RoamingAppData: return Writable(SP::GenericConfigLocation);
    case TKnownFolder::LocalAppData: return Writable(SP::GenericDataLocation);
    case TKnownFolder::Startup: {
      const QString config = Writable(SP::GenericConfigLocation);
      // Without this test an unknown configuration folder would give "/autostart", a path at the
      // root of the file system.
      return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
    }
    case TKnownFolder::Favorites: return {};
    case TKnownFolder::ProgramData: return QStringLiteral("/var/lib");
    case TKnownFolder::ProgramFiles: return QStringLiteral("/opt");
    case TKnownFolder::ProgramFilesCommon: return QStringLiteral("/usr/lib");
  }
  // Reached only by a value outside the enumeration, as every enumerator returns above.
  return {};
}
