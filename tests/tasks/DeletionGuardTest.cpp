// The one check before any step deletes inside a folder tree: a table of
// folders with the rule each one meets, and the folders that stay allowed.

#include "DeletionGuard.h"

#include "BackupConsts.h"
#include "BackupTask.h"
#include "CvUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One question to the guard with the expected answer. Empty Sources or an empty Keep leave the
// rules about them without effect: the destination folder is refused when it is also given as
// Keep, and allowed when Keep is empty.
struct GuardCase {
  QString Dir;
  QStringList Sources;
  QString Keep;
  QString Rule;  // a part of the message; empty: allowed
};

}  // namespace

TEST(DeletionGuard, RefusesEachProtectedFolderWithItsRule) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("guard"));
  const QString home = QDir::homePath();
  const QString src = dir + "/data/src";
  const QString dest = dir + "/dest";
  // SettingsDir is shared by the whole program, so it is put back after the loop for the tests
  // that follow.
  const QString oldSettings = SettingsDir;
  // Lies below the home folder, so that ".config" holds it, while "CvGuardTest2" begins with the
  // same text without being inside it.
  SettingsDir = home + "/.config/CvGuardTest/";
  QDir().mkpath(SettingsDir + "sub");
  QDir().mkpath(src + "/inner");
  QDir().mkpath(dest + "/Drvroot/data");
  // Its path begins with the text of "data", which is a source in one of the allowed rows. A
  // comparison by text alone would refuse it.
  QDir().mkpath(dir + "/data2");
  // Links whose own paths look harmless but lead to a protected folder. The guard must judge the
  // target, so "toroot" meets the rule for "/" and "tosrc" the rule for the source. Without the
  // links those rows would mean nothing, hence the ASSERT.
  ASSERT_TRUE(QFile::link(QStringLiteral("/"), dir + "/toroot"));
  ASSERT_TRUE(QFile::link(src, dir + "/tosrc"));
  ASSERT_TRUE(QFile::link(home, dir + "/tohome"));

  // Parts of the messages of DeletionRefusal. They tell the rules apart, so a new wording there
  // must be repeated here.
  const QString path = QStringLiteral("no absolute path");
  const QString fsRoot = QStringLiteral("root of the file system");
  const QString mount = QStringLiteral("root of a mounted file system");
  const QString homeRule = QStringLiteral("is the home folder or holds it");
  const QString settings = QStringLiteral("the program's settings folder");
  const QString holds = QStringLiteral("is or holds the source");
  const QString inside = QStringLiteral("lies inside the source");
  const QString keep = QStringLiteral("is or holds the destination");
  const QStringList sources{src};
  const GuardCase cases[] = {
      {QString(), {}, {}, path},
      {QStringLiteral("rel/x"), {}, {}, path},
      {QStringLiteral("/"), {}, {}, fsRoot},
      {QStringLiteral("//"), {}, {}, fsRoot},
      {dir + "/toroot", {}, {}, fsRoot},
      {dir + "/toroot/", {}, {}, fsRoot},
      {QStringLiteral("/proc"), {}, {}, mount},
      {QStringLiteral("//server/share"), {}, {}, mount},
      {home, {}, {}, homeRule},
      {home + "/", {}, {}, homeRule},
      {home + "/x/..", {}, {}, homeRule},
      {dir + "/tohome", {}, {}, homeRule},
      {QFileInfo(home).absolutePath(), {}, {}, homeRule},
      {SettingsDir, {}, {}, settings},
      {SettingsDir + "sub", {}, {}, settings},
      {home + "/.config", {}, {}, settings},
      {src, sources, {}, holds},
      {dir + "/data", sources, {}, holds},
      {dir, sources, {}, holds},
      {dir + "/tosrc", sources, {}, holds},
      {src + "/inner", sources, {}, inside},
      {src + "/inner/missing", sources, {}, inside},
      {dest, sources, dest, keep},
      {dest + "/", sources, dest, keep},
      {dest + "/Drvroot/..", sources, dest, keep},
      // A folder that holds the destination, not only the destination.
      {dest, sources, dest + "/Drvroot/data", keep},
      // Allowed: folders below the home folder beside the sources and the
      // settings, compared by components and not by text.
      {dest, sources, {}, {}},
      {dest + "/Drvroot/data", sources, dest, {}},
      {dest + "/Drvroot/x/../data", sources, dest, {}},
      {dir + "/data2", {dir + "/data"}, {}, {}},
      {home + "/.config/CvGuardTest2", {}, {}, {}},
      {QStringLiteral("//server/share/backup"), {}, {}, {}},
  };
  // A folder may be protected by more than one rule, so the row names the one that has to answer.
  // The folder above the home folder, for example, is refused with the home rule because it holds
  // the home folder.
  for (const GuardCase &c : cases) {
    SCOPED_TRACE(c.Dir.toStdString());
    const QString refusal = DeletionRefusal(c.Dir, c.Sources, c.Keep);
    if (c.Rule.isEmpty()) {
      EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    } else {
      EXPECT_TRUE(refusal.contains(c.Rule)) << refusal.toStdString();
      // Besides the rule, the message must say what it means for the deletion, in one of these two
      // wordings.
      EXPECT_TRUE(refusal.contains(QStringLiteral("nothing is deleted in it")) ||
                  refusal.contains(QStringLiteral("not deleted as a whole")))
          << refusal.toStdString();
    }
  }
  SettingsDir = oldSettings;
}

TEST(DeletionGuard, TaskSourcesAreTheEntriesFolders) {
  TBackupTaskModel task;
  // The entry in the middle has no source folder. It must be left out, since it names no folder to
  // protect, and the others keep their order.
  for (const char *p : {"/a", "", "/b/c"}) {
    TExtensionList e(task.NewPeriod);
    e.SPath = QString::fromLatin1(p);
    task.DirList.push_back(e);
  }
  EXPECT_EQ(TaskSources(task), (QStringList{"/a", "/b/c"}));
}

TEST(DeletionGuard, TheFtpServersRootIsRefused) {
  // Different spellings of the root: empty, doubled slashes, a "." component and blanks around the
  // slash all count as "/".
  for (const char *root : {"", "/", "//", "/./", " / "})
    EXPECT_TRUE(FtpDeletionRefusal(QString::fromLatin1(root)).contains("root of the FTP server"))
        << root;
  // A path without a leading slash is accepted here, unlike the local check, which refuses "rel/x"
  // as not absolute.
  for (const char *dir : {"/backup", "backup", "/a/b/"})
    EXPECT_TRUE(FtpDeletionRefusal(QString::fromLatin1(dir)).isEmpty()) << dir;
}
