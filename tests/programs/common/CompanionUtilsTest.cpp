/*
 * Checks the helpers that the companions share: finding the main program, taking over a settings
 * file and composing the information text. The lookup is tried with explicit folder lists and then
 * through the process-wide ProgramDir. Some tests change global state (the current folder,
 * ProgramDir, ProgramVersionInfo) and put it back through scope guards, so that later tests in the
 * same process start from the old values. Files are made in temporary folders, except for the
 * per-user settings file, which lies in the application data folder.
 */
#include "CompanionUtils.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "InitProg.h"
#include "TestEnv.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

void MakeExecutable(const QString &Path) {
  writeFile(Path, "#!/bin/sh\nexit 0\n");
  // The execute bit is added to the permissions the file already has; without it the lookup would
  // pass the file over.
  QFile::setPermissions(Path, QFile::permissions(Path) | QFile::ExeOwner);
}

QString StandIn() { return QStringLiteral(CV_BINARY_DIR "/tests/CvStandIn"); }

}  // namespace

TEST(LocateMainProgram, OwnFolderFirstThenTheInstallFolder) {
  const QString own = makeTempDir(QStringLiteral("own"));
  const QString installed = makeTempDir(QStringLiteral("installed"));
  MakeExecutable(installed + QStringLiteral("/Corvane"));
  // The own folder comes first but is still empty, so the search goes on to the second. One folder
  // is given with a closing slash and one without, and the result has a single slash either way.
  EXPECT_EQ(LocateMainProgramIn({own + QLatin1Char('/'), installed}),
            installed + QStringLiteral("/Corvane"));
  // Now both folders hold the program, and the order of the list decides.
  MakeExecutable(own + QStringLiteral("/Corvane"));
  EXPECT_EQ(LocateMainProgramIn({own + QLatin1Char('/'), installed}),
            own + QStringLiteral("/Corvane"));
}

TEST(LocateMainProgram, OnlyExecutableFilesCountAndLinksAreFollowed) {
  const QString dir = makeTempDir(QStringLiteral("kinds"));
  // Four folders, each with a different kind of "Corvane": a file without the execute bit, a
  // directory, a link to a program and a link to nothing.
  const QString plain = dir + QStringLiteral("/plain"), folder = dir + QStringLiteral("/folder"),
                link = dir + QStringLiteral("/link"), dangling = dir + QStringLiteral("/dangling");
  writeFile(plain + QStringLiteral("/Corvane"), "not a program");
  QDir().mkpath(folder + QStringLiteral("/Corvane"));
  QDir().mkpath(link);
  QFile::link(StandIn(), link + QStringLiteral("/Corvane"));
  QDir().mkpath(dangling);
  QFile::link(dir + QStringLiteral("/gone"), dangling + QStringLiteral("/Corvane"));
  EXPECT_EQ(LocateMainProgramIn({plain}), QString());
  EXPECT_EQ(LocateMainProgramIn({folder}), QString());
  EXPECT_EQ(LocateMainProgramIn({dangling}), QString());
  // The link is followed to judge its target, but the path returned is that of the link itself.
  EXPECT_EQ(LocateMainProgramIn({link}), link + QStringLiteral("/Corvane"));
  EXPECT_EQ(LocateMainProgramIn({}), QString());
}

TEST(LocateMainProgram, NeverTheCurrentFolder) {
  // A file planted in the current folder is no main program, whatever the
  // folders are called.
  const QString planted = makeTempDir(QStringLiteral("planted"));
  MakeExecutable(planted + QStringLiteral("/Corvane"));
  const QString saved = QDir::currentPath();
  const QString savedProgramDir = ProgramDir;
  // Set up before the first change, because a failing ASSERT leaves the function at once and the
  // old values must come back then too.
  const auto restore = qScopeGuard([&] {
    QDir::setCurrent(saved);
    ProgramDir = savedProgramDir;
  });
  ASSERT_TRUE(QDir::setCurrent(planted));
  // An empty name, "." and "./" would all lead to the current folder, where an executable
  // "Corvane" does lie. None of them may find it.
  EXPECT_EQ(LocateMainProgramIn({QString(), QStringLiteral("."), QStringLiteral("./")}), QString());
  // The companion's own folder is ProgramDir, not the current folder.
  const QString own = makeTempDir(QStringLiteral("suite"));
  ProgramDir = own + QLatin1Char('/');
  // On a machine where the main program is installed, LocateMainProgram() may find it in the
  // install folder, so the empty result is expected only where there is none.
  if (!QFileInfo::exists(InstallProgramDir() + QStringLiteral("/Corvane"))) {
    EXPECT_EQ(LocateMainProgram(), QString());
  }
  // With a program in its own folder the result no longer depends on what is installed.
  MakeExecutable(own + QStringLiteral("/Corvane"));
  EXPECT_EQ(LocateMainProgram(), own + QStringLiteral("/Corvane"));
}

TEST(TakeOverSettingsFile, CopiesThePerUserFileOnlyWhereNoneIs) {
  const QString perUserDir = AppDataSubDir(QStringLiteral("Corvane6/"), true);
  const QString perUser = perUserDir + QStringLiteral("CvPlaner.ini");
  const QString other = makeTempDir(QStringLiteral("portable")) + QStringLiteral("/CvPlaner.ini");
  // A file left by an earlier run would spoil the first two cases, which need both places empty.
  QFile::remove(perUser);

  // The per-user file itself: true, and nothing is made, even when it is
  // missing (the caller then skips the previous version's settings).
  EXPECT_TRUE(TakeOverSettingsFile(perUser));
  EXPECT_FALSE(QFileInfo::exists(perUser));
  // Neither file: false.
  EXPECT_FALSE(TakeOverSettingsFile(other));
  EXPECT_FALSE(QFileInfo::exists(other));

  // Only the per-user file: copied with its time.
  writeFile(perUser, "[Schedules]\nCount=1\n");
  // Three days back, so that a copy that merely got the current time would be noticed.
  const QDateTime old = QDateTime::currentDateTime().addDays(-3);
  {
    // The inner block closes the file before it is copied. setFileTime() works only on an open
    // file.
    QFile file(perUser);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  EXPECT_TRUE(TakeOverSettingsFile(other));
  EXPECT_EQ(readFile(other), QByteArray("[Schedules]\nCount=1\n"));
  // Compared in whole seconds, so fractions lost in storing the time do not matter.
  EXPECT_EQ(QFileInfo(other).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

  // Both: false, and the file in place stays as it is.
  writeFile(other, "mine");
  EXPECT_FALSE(TakeOverSettingsFile(other));
  EXPECT_EQ(readFile(other), QByteArray("mine"));

  // The per-user file reached through a link to its folder is the same file.
  const QString linked = makeTempDir(QStringLiteral("linked")) + QStringLiteral("/cfg");
  // Both paths now name an existing file, which for two different files would give false as above.
  // The result true can therefore only come from recognizing them as one file.
  ASSERT_TRUE(QFile::link(perUserDir, linked));
  EXPECT_TRUE(TakeOverSettingsFile(linked + QStringLiteral("/CvPlaner.ini")));
}

TEST(ProgramInfoText, ThePackageLineNeedsAMainProgramWithAVersion) {
  // ProgramVersionInfo is global and describes the running program; the guard restores it however
  // the test ends.
  const TFileVersionInfo saved = ProgramVersionInfo;
  const auto restore = qScopeGuard([&] { ProgramVersionInfo = saved; });
  ProgramVersionInfo = TFileVersionInfo();
  ProgramVersionInfo.InternalName = QStringLiteral("CvPlaner");
  ProgramVersionInfo.Version = QStringLiteral("6.4.1.7");
  // The program's own version is expected in full, all four parts, although 3 is passed below. The
  // number affects only the version in the package part.
  const QString first = QStringLiteral("CvPlaner") + BitnessText() +
                        QStringLiteral(" (Version 6.4.1.7) - 2024-05-01\r\n") +
                        CopyrightAddressText();

  // No main program, or one without a version record: the first part only.
  EXPECT_EQ(ProgramInfoText(QString(), QStringLiteral("2024-05-01"), 3), first);
  const QString script = makeTempDir(QStringLiteral("info")) + QStringLiteral("/Corvane");
  MakeExecutable(script);
  // The script is executable but has no version record, so the text is the same as for an empty
  // path.
  EXPECT_EQ(ProgramInfoText(script, QStringLiteral("2024-05-01"), 3), first);

  // The stand-in carries the main program's version record.
  TFileVersionInfo main;
  ASSERT_TRUE(ReadVersionInfo(StandIn(), main));
  const QString version = main.Version.section(QLatin1Char('.'), 0, 2);
  EXPECT_EQ(ProgramInfoText(StandIn(), QStringLiteral("2024-05-01"), 3),
            first + QStringLiteral("\r\nPart of program package:\r\nCorvane") + BitnessText() +
                QStringLiteral(" (Version ") + version + QLatin1Char(')'));
  // With 0 the main program's version is left out together with its brackets, while the first part
  // stays unchanged.
  EXPECT_EQ(ProgramInfoText(StandIn(), QStringLiteral("2024-05-01"), 0),
            first + QStringLiteral("\r\nPart of program package:\r\nCorvane") + BitnessText());
}
