#pragma once

// The product's addresses on the web. Every page the programs open and the
// folder of the update check are built from the one address below, so that
// a move of the site changes one line.

#include <QString>

inline constexpr char ProductWebAddress[] = "https://corvane.org/";

// The home page.
inline QString ProductHomepageUrl() { return QLatin1String(ProductWebAddress); }
// The page that offers the current version for download.
inline QString ProductDownloadPageUrl() {
  return ProductHomepageUrl() + QStringLiteral("download/");
}
inline QString ProductDonateUrl() { return ProductHomepageUrl() + QStringLiteral("donate/"); }
// The folder of the update check's files (version, location and hash
// files), ending with "/".
inline QString UpdateBaseUrl() {
  return ProductHomepageUrl() + QStringLiteral("corvane/download/");
}
