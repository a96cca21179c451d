/*
 * Looks up user and program folders through KnownFolderPath, first with the defaults of the test
 * home and then with a user-dirs.dirs file that moves three of them. Both tests take their
 * expected paths from the same environment and config folder, so the file one test writes must be
 * gone before the other runs.
 */
#include "KnownFolders.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(KnownFolders, XdgFoldersOfThePrivateHome) {
  const QString home = TestEnv::homeDir();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // Stops here if the config folder lies outside the test home, as the table would then compare
  // against folders the test does not own.
  ASSERT_TRUE(config.startsWith(home));
  const struct {
    TKnownFolder folder;
    QString path;
  } cases[] = {
      {TKnownFolder::Profile, home},
      {TKnownFolder::Desktop, home + QStringLiteral("/Desktop")},
      {TKnownFolder::Documents, home + QStringLiteral("/Documents")},
      {TKnownFolder::RoamingAppData, config},
      {TKnownFolder::LocalAppData, data},
      {TKnownFolder::Startup, config + QStringLiteral("/autostart")},
      {TKnownFolder::Favorites, QString()},
      {TKnownFolder::ProgramFiles, QStringLiteral("/opt")},
  };
  for (const auto &c : cases) EXPECT_EQ(KnownFolderPath(c.folder), c.path) << int(c.folder);
}

TEST(KnownFolders, UserDirsFileMovesTheUserFolders) {
  const QString home = TestEnv::homeDir();
  const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
  TestEnv::writeFile(file,
                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                     "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                     "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n");
  const QString documents = KnownFolderPath(TKnownFolder::Documents);
  const QString music = KnownFolderPath(TKnownFolder::Music);
  const QString pub = KnownFolderPath(TKnownFolder::Public);
  // Removed before the results are compared, because a file left behind would turn Documents into
  // Dokumente for the test that expects the defaults.
  QFile::remove(file);
  EXPECT_EQ(documents, home + QStringLiteral("/Dokumente"));
  EXPECT_EQ(music, home + QStringLiteral("/Musik"));
  EXPECT_EQ(pub, home + QStringLiteral("/Öffentlich"));
}
