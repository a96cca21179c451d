#pragma once

// What the independent tools getfattr and getfacl show of a file, without
// the "# file:" line, so that a source and its copy compare equal.

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace TestEnv {

inline QByteArray ToolView(const QString &tool, QStringList args, const QString &path) {
  args << QStringLiteral("--absolute-names") << path;
  const auto r = run(tool, args);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  QList<QByteArray> lines = r.out.split('\n');
  lines.removeIf([](const QByteArray &l) { return l.startsWith("# file:") || l.isEmpty(); });
  return lines.join('\n');
}

// getfattr -d of the user xattrs whose names match Pattern, values in hex.
inline QByteArray GetfattrView(const QString &path,
                               const QString &pattern = QStringLiteral("^user\\.")) {
  return ToolView(QStringLiteral("getfattr"),
                  {QStringLiteral("-d"), QStringLiteral("-e"), QStringLiteral("hex"),
                   QStringLiteral("-m"), pattern},
                  path);
}

// getfacl: owner, group, entries and defaults.
inline QByteArray GetfaclView(const QString &path) {
  return ToolView(QStringLiteral("getfacl"), {}, path);
}

}  // namespace TestEnv
