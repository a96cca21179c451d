// The file manager's folder entry: written, valid for desktop-file-validate,
// removed again, and the machine's entry noticed.

#include "DesktopEntry.h"
#include "FolderMenu.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace TestEnv;

// The steps run in one private home and build on each other: the entry is absent, then written and
// checked, then removed. The first argument of UpdateFolderMenu chooses between writing (false)
// and removing (true).
TEST(FolderMenu, WrittenValidAndRemoved) {
  const QString file = UserFolderMenuFile();
  EXPECT_TRUE(file.startsWith(homeDir() + "/.local/share/applications/"));
  EXPECT_FALSE(HasUserFolderMenu());
  ASSERT_EQ(UpdateFolderMenu(false, "/opt/Corvane 6/Corvane"), 0u);
  EXPECT_TRUE(HasUserFolderMenu());
  const QString text = QString::fromUtf8(readFile(file));
  // The program path holds a space, so it must stand in quotes, while "-hide" and "-dir:%f" stay
  // outside them. The "\n" at the front ties the key to the start of a line.
  EXPECT_TRUE(text.contains("\nExec=\"/opt/Corvane 6/Corvane\" -hide -dir:%f\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("\nMimeType=inode/directory;\n"));
  EXPECT_TRUE(text.contains("\nNoDisplay=true\n"));
  EXPECT_TRUE(text.contains("\nName=Backup this folder using Corvane ..\n"));
  if (haveProgram("desktop-file-validate")) {
    const RunResult r = run("desktop-file-validate", {file});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
  }
  // The argument vector a launcher makes: the program, "-hide" and the
  // option with the folder (the field code is the launcher's).
  DesktopEntry entry;
  ASSERT_EQ(ReadDesktopEntry(file, entry), 0u);
  // The quoted path comes back as one element despite its space.
  EXPECT_EQ(entry.Exec, QStringList({"/opt/Corvane 6/Corvane", "-hide"}));

  ASSERT_EQ(UpdateFolderMenu(true, "/opt/Corvane 6/Corvane"), 0u);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(HasUserFolderMenu());
  // Removing an entry that is already gone counts as success too.
  EXPECT_EQ(UpdateFolderMenu(true, "/opt/Corvane 6/Corvane"), 0u);
}

TEST(FolderMenu, MachineEntry) {
  const QString dirs = makeTempDir("xdg-data");
  const QByteArray saved = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", (dirs + "/local:" + dirs + "/share").toUtf8());
  EXPECT_FALSE(HasMachineFolderMenu());
  // The entry lies in the second folder of the list, so a search that stopped at the first would
  // miss it.
  writeFile(dirs + "/share/applications/corvane-backup-folder.desktop", "[Desktop Entry]\n");
  EXPECT_TRUE(HasMachineFolderMenu());
  EXPECT_FALSE(HasUserFolderMenu());
  qputenv("XDG_DATA_DIRS", saved);
}
