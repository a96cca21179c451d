/*
 * Checks the program-wide values for folder, name and version, and the functions that build
 * version texts and data folders from them. Expected values are taken from Qt, the version macros
 * and the environment, so the tests hold for other versions and users too. InitVersionTitle fills
 * ProgramVersionInfo, which ProgramVersionText reads afterwards.
 */
#include "InitProg.h"

#include "CvVersion.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

TEST(InitProg, ProgramFolderAndName) {
  EXPECT_EQ(ProgramDir, QCoreApplication::applicationDirPath() + "/");
  EXPECT_EQ(ProgramName, "InitProgTest");
}

// The number says how many leading parts to keep. A text with fewer parts is not padded, and 0
// keeps the whole text.
TEST(InitProg, VersionToText) {
  EXPECT_EQ(VersionToText("6.4.2.0", 3), "Version 6.4.2");
  EXPECT_EQ(VersionToText("6.4.2.0", 4), "Version 6.4.2.0");
  EXPECT_EQ(VersionToText("6.4.2.0", 1), "Version 6");
  EXPECT_EQ(VersionToText("6.4", 3), "Version 6.4");
  EXPECT_EQ(VersionToText("6.4.2", 3), "Version 6.4.2");
  EXPECT_EQ(VersionToText("", 3), "Version ");
  EXPECT_EQ(VersionToText("1.2.3", 0), "Version 1.2.3");
}

TEST(InitProg, TitleFromTheVersionResource) {
  QString title, date;
  InitVersionTitle("Corvane", "1.0.0.0", "(c) nobody", 3, title, date);
  const QString version = CV_VERSION_TEXT;
  const QString three = version.left(version.lastIndexOf('.'));
  EXPECT_EQ(ProgramVersionInfo.Version, version);
  EXPECT_EQ(ProgramVersionInfo.InternalName, "Corvane");
  EXPECT_EQ(ProgramVersionInfo.ProductName, CV_PRODUCT_NAME);
  EXPECT_EQ(ProgramVersionInfo.Comments, "Version " + three);
  EXPECT_EQ(title, "Corvane (Version " + three + ")");
  EXPECT_EQ(date, QLocale().toString(
                      QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date(),
                      QLocale::ShortFormat));
  EXPECT_EQ(ProgramVersionText(4, "0.0.0.0"), "Version " + version);
  // Without a version in the record: the executable's version without its last number.
  ProgramVersionInfo.Version.clear();
  EXPECT_EQ(ProgramVersionText(4, "0.0.0.0"), "Version " + three);
}

TEST(InitProg, ApplicationDataFolders) {
  const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(UserAppDataDir(), config);
  EXPECT_EQ(AppDataSubDir("Corvane6/", false), config + "/Corvane6/");
  EXPECT_FALSE(QFileInfo::exists(config + "/Corvane6"));
  EXPECT_EQ(AppDataSubDir("Corvane6/x/", true), config + "/Corvane6/x/");
  EXPECT_TRUE(QFileInfo(config + "/Corvane6/x").isDir());
  // A folder that cannot be created: the program folder instead.
  TestEnv::writeFile(config + "/blocker", "file, not folder");
  EXPECT_EQ(AppDataSubDir("blocker/sub/", true), ProgramDir);
  // Without the request to create it, the path is merely put together, so the blocked folder goes
  // unnoticed and there is no fallback.
  EXPECT_EQ(AppDataSubDir("blocker/sub/", false), config + "/blocker/sub/");
  EXPECT_EQ(UserDocumentsDir(), TestEnv::homeDir() + "/Documents");
}
