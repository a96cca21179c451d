/*
 * Compares the account, group, home folder and host name functions with the system's own tools, id
 * and hostname, so that no user or machine name is fixed in the tests.
 */
#include "Users.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

using TestEnv::run;

namespace {
QString IdOutput(const QStringList &args) {
  const auto r = run(QStringLiteral("id"), args);
  EXPECT_EQ(r.exitCode, 0);
  return QString::fromLocal8Bit(r.out).trimmed();
}
}  // namespace

TEST(Users, AccountMatchesTheIdTool) {
  EXPECT_EQ(QString::number(CurrentUserId()), IdOutput({QStringLiteral("-u")}));
  EXPECT_EQ(CurrentUserName(), IdOutput({QStringLiteral("-un")}));
  EXPECT_EQ(IsRootProcess(), IdOutput({QStringLiteral("-u")}) == QLatin1String("0"));
}

TEST(Users, GroupsMatchTheIdTool) {
  QStringList expected =
      IdOutput({QStringLiteral("-Gn")}).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList mine = CurrentGroupNames();
  // Names are compared as sorted sets, since neither the order nor repeats in the tool's output
  // matter.
  expected.removeDuplicates();
  expected.sort();
  mine.sort();
  EXPECT_EQ(mine, expected);
}

TEST(Users, HomeComesFromTheEnvironmentFirst) {
  EXPECT_EQ(CurrentUserHomeDir(), TestEnv::homeDir());
  // HOME is put back before the checks, so that later tests still see the test's home folder.
  const QByteArray saved = qgetenv("HOME");
  qunsetenv("HOME");
  const QString fromDatabase = CurrentUserHomeDir();
  qputenv("HOME", saved);
  EXPECT_FALSE(fromDatabase.isEmpty());
  EXPECT_NE(fromDatabase, TestEnv::homeDir());
}

TEST(Users, HostNameIsTheShortName) {
  const auto r = run(QStringLiteral("hostname"), {});
  ASSERT_EQ(r.exitCode, 0);
  const QString full = QString::fromLocal8Bit(r.out).trimmed();
  // Keeps what precedes the first dot: "web1.lan" would give "web1".
  EXPECT_EQ(LocalHostName(), full.section(QLatin1Char('.'), 0, 0));
  EXPECT_FALSE(LocalHostName().contains(QLatin1Char('.')));
}
