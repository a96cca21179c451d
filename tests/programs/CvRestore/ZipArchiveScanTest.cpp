// The zip page's listing over backups the real program made: both layouts
// (an archive per folder, one archive whole and in segments), enciphered
// names asking for the password until it is right, archives that cannot be
// read, and the selection states of the tree.

#include "RestoreScan.h"
#include "RestoreUi.h"
#include "TestEnv.h"
#include "ZipArchiveScan.h"
#include "ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Answers the password questions from a script (Cancel when it runs out).
class ScriptedUi : public TRestoreUi {
 public:
  QStringList Answers;
  QStringList Prompts;
  QStringList Lines;
  bool QueryPassword(const QString &, const QString &Prompt, QString &Password) override {
    Prompts << Prompt;
    if (Answers.isEmpty()) return false;
    Password = Answers.takeFirst();
    return true;
  }
  void SetScanLine(int, const QString &Text) override { Lines << Text; }
};

// The file entries of a listing as "dest*" ("*" when selected).
QStringList FileDests(const TFileTransferList &List) {
  QStringList files;
  for (int i = 0; i < List.Count(); ++i) {
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (IsFileEntry(e->FType))
      files << e->FDest + (e->IsSelected ? QStringLiteral("*") : QString());
  }
  files.sort();
  return files;
}

QStringList AllSelected() {
  QStringList files;
  for (const QString &f : ZipFixture::Files) files << f + QLatin1Char('*');
  files.sort();
  return files;
}

}  // namespace

TEST(ZipArchiveScan, ArchivePerFolder) {
  const QString dir = TestEnv::makeTempDir();
  const QString top = ZipFixture::PerDirectoryBackup(dir);
  ASSERT_FALSE(top.isEmpty());
  ZipArchiveScan scan;
  ASSERT_EQ(scan.Load(top, true), ZipLoadResult::Loaded);
  EXPECT_EQ(FileDests(*scan.List), AllSelected());
  EXPECT_EQ(scan.FileCount, ZipFixture::Files.size());
  EXPECT_TRUE(scan.Errors.isEmpty()) << scan.Errors.join(u'\n').toStdString();

  // One node per folder, with its own files and those below it.
  const ZipSelection &tree = *scan.Tree;
  ASSERT_EQ(tree.NodeCount(), 3);
  EXPECT_TRUE(tree.ShowCounts());
  const int sub = tree.FindNode(QStringLiteral("sub"));
  const int deep = tree.FindNode(QStringLiteral("sub/deep"));
  ASSERT_GT(sub, 0);
  ASSERT_GT(deep, 0);
  EXPECT_EQ(tree.NodeText(sub), QStringLiteral("sub (2+1)"));
  EXPECT_EQ(tree.NodeText(deep), QStringLiteral("deep (1)"));
  EXPECT_TRUE(tree.NodeText(0).endsWith(QStringLiteral(" (1+3)")))
      << tree.NodeText(0).toStdString();
  EXPECT_EQ(tree.Node(0).State, znAll);

  // An archive below that cannot be read is reported, and the folders
  // below it are left out; a folder without an archive is an empty one.
  const QString sibling = QFileInfo(top).path();
  QFile::remove(sibling + QStringLiteral("/sub/cv.zip"));
  TestEnv::writeFile(sibling + QStringLiteral("/sub/cv.zip"), "no zip archive at all");
  QDir().mkpath(sibling + QStringLiteral("/plain"));
  ASSERT_EQ(scan.Load(top, true), ZipLoadResult::Loaded);
  EXPECT_EQ(FileDests(*scan.List), QStringList{QStringLiteral("a.txt*")});
  ASSERT_EQ(scan.Errors.size(), 1);
  EXPECT_TRUE(scan.Errors.first().contains(QStringLiteral("sub/cv.zip")))
      << scan.Errors.first().toStdString();
  const int plain = scan.Tree->FindNode(QStringLiteral("plain"));
  ASSERT_GT(plain, 0);
  EXPECT_EQ(scan.List->GetFileType(scan.Tree->Node(plain).Groups.front()), ftEmpty);

  EXPECT_EQ(scan.Load(QFileInfo(top).path() + QStringLiteral("/none.zip"), true),
            ZipLoadResult::NoArchive);
}

TEST(ZipArchiveScan, OneArchiveWholeAndInSegments) {
  for (const qint64 segment : {qint64(0), qint64(65536)}) {
    SCOPED_TRACE(segment);
    const QString dir = TestEnv::makeTempDir();
    const QString zip = ZipFixture::SingleBackup(dir, segment);
    ASSERT_FALSE(zip.isEmpty());
    if (segment) {
      ASSERT_TRUE(QFileInfo::exists(QFileInfo(zip).path() + u'/' +
                                    QFileInfo(zip).completeBaseName() + QStringLiteral(".z01")));
    }
    ZipArchiveScan scan;
    ASSERT_EQ(scan.Load(zip, false), ZipLoadResult::Loaded);
    EXPECT_EQ(FileDests(*scan.List), AllSelected());
    EXPECT_EQ(scan.Tree->NodeCount(), 3);
    // The archive's entry precedes its members; the members know their
    // index in the archive.
    EXPECT_EQ(scan.List->GetFileType(1), ftZipName);
    EXPECT_EQ(scan.List->GetFileTransferInfo(1)->FSource, zip);
  }
}

TEST(ZipArchiveScan, EncipheredNamesAskUntilThePasswordIsRight) {
  const QByteArray password("zip page password");
  const QString dir = TestEnv::makeTempDir();
  const QString zip = ZipFixture::SingleBackup(dir, 0, password);
  ASSERT_FALSE(zip.isEmpty());

  ScriptedUi ui;
  ZipArchiveScan scan(&ui);
  ui.Answers = {QStringLiteral("wrong"), QStringLiteral("also wrong"), QString::fromUtf8(password)};
  ASSERT_EQ(scan.Load(zip, false), ZipLoadResult::Loaded);
  ASSERT_EQ(ui.Prompts.size(), 3);
  EXPECT_TRUE(ui.Prompts[0].contains(QStringLiteral("has encrypted filenames")));
  EXPECT_TRUE(ui.Prompts[1].contains(QStringLiteral("is invalid")));
  EXPECT_TRUE(ui.Prompts[2].contains(QStringLiteral("is invalid")));
  EXPECT_EQ(FileDests(*scan.List), AllSelected());
  // Kept for the restore that follows.
  EXPECT_EQ(scan.CryptPwd.toUtf8(), password);

  // Cancel at the first question lists nothing; Cancel after a wrong one
  // lists the archive without members and reports it.
  ui.Prompts.clear();
  ui.Answers.clear();
  EXPECT_EQ(scan.Load(zip, false), ZipLoadResult::PasswordCancelled);
  ui.Answers = {QStringLiteral("wrong")};
  EXPECT_EQ(scan.Load(zip, false), ZipLoadResult::Loaded);
  EXPECT_TRUE(FileDests(*scan.List).isEmpty());
  EXPECT_EQ(scan.Errors.size(), 1);
}

TEST(ZipArchiveScan, SelectionStatesFollowFilesAndFolders) {
  const QString dir = TestEnv::makeTempDir();
  const QString top = ZipFixture::PerDirectoryBackup(dir);
  ZipArchiveScan scan;
  ASSERT_EQ(scan.Load(top, true), ZipLoadResult::Loaded);
  ZipSelection &tree = *scan.Tree;
  const int sub = tree.FindNode(QStringLiteral("sub"));
  const int deep = tree.FindNode(QStringLiteral("sub/deep"));

  // A folder off: its subtree goes with it, the parents become partial.
  ASSERT_TRUE(tree.ToggleNode(sub));
  EXPECT_EQ(tree.Node(sub).State, znNone);
  EXPECT_EQ(tree.Node(deep).State, znNone);
  EXPECT_EQ(tree.Node(0).State, znPart);
  EXPECT_EQ(
      FileDests(*scan.List),
      (QStringList{QStringLiteral("a.txt*"), QStringLiteral("sub/b.bin"),
                   QStringLiteral("sub/deep/c with blank.txt"), QStringLiteral("sub/empty.txt")}));
  qint64 size = 0;
  EXPECT_EQ(tree.SelectedCount(&size), 1);
  EXPECT_EQ(size, ZipFixture::ContentOf(QStringLiteral("a.txt")).size());

  // A partial folder toggles to all.
  const std::vector<int> deepFiles = tree.FilesOf(deep);
  ASSERT_EQ(deepFiles.size(), 1u);
  tree.ToggleFile(deep, deepFiles.front());
  EXPECT_EQ(tree.Node(deep).State, znAll);
  EXPECT_EQ(tree.Node(sub).State, znPart);
  ASSERT_TRUE(tree.ToggleNode(sub));
  EXPECT_EQ(tree.Node(sub).State, znAll);
  EXPECT_EQ(tree.Node(0).State, znAll);

  // The last selected file off: the folder is still made (part).
  tree.ToggleFile(deep, deepFiles.front());
  EXPECT_EQ(tree.Node(deep).State, znPart);
  EXPECT_TRUE(scan.List->GetSelected(tree.Node(deep).Groups.front()));
  EXPECT_EQ(tree.DirSelectionState(deep), znNone);

  tree.SelectAll(false);
  EXPECT_EQ(tree.SelectedCount(), 0);
  EXPECT_EQ(tree.Node(0).State, znNone);
  tree.SelectAll(true);
  EXPECT_EQ(FileDests(*scan.List), AllSelected());
  EXPECT_EQ(ZipSelectionText(0, 0), QStringLiteral("No files selected!"));
  EXPECT_TRUE(ZipSelectionText(4, 2048).startsWith(QStringLiteral("4 files selected (")));
}

TEST(ZipArchiveScan, ManyFoldersAllowOnlyLowestBranches) {
  // 5000 folders keep counts and whole branches; 5001 do not.
  for (const int dirs : {5000, 5001}) {
    SCOPED_TRACE(dirs);
    TFileTransferList list;
    list.AddItem(QStringLiteral("big.zip"), ftRoot, QStringLiteral("/b"), QString(), QDateTime(),
                 0);
    list.AddItem(QStringLiteral("./"), ftZipName, QStringLiteral("/b/big.zip"), QString(),
                 QDateTime(), 0);
    list.AddAndSelectItem(QStringLiteral("./"), ftDir, QString(), QString(), QDateTime(), 0);
    for (int d = 1; d < dirs; ++d) {
      const QString path = QStringLiteral("top/d%1").arg(d);
      list.AddAndSelectItem(QStringLiteral("./") + path, ftDir, path, path, QDateTime(), 0);
      list.AddItem(QStringLiteral("f"), ftZipFile, path + QStringLiteral("/f"),
                   path + QStringLiteral("/f"), QDateTime(), 0, d, 1, 1, false, false, false, true);
    }
    ZipSelection tree(list);
    EXPECT_EQ(tree.ShowCounts(), dirs == 5000);
    const int top = tree.FindNode(QStringLiteral("top"));
    const int leaf = tree.FindNode(QStringLiteral("top/d7"));
    EXPECT_EQ(tree.ToggleNode(top), dirs == 5000);
    EXPECT_TRUE(tree.ToggleNode(leaf));
    EXPECT_EQ(tree.NodeText(leaf), dirs == 5000 ? QStringLiteral("d7 (1)") : QStringLiteral("d7"));
  }
}

TEST(ZipArchiveScan, TheNewestOfEqualNamesInAFolderIsSelected) {
  // Times of "x.txt" in archive order -> the one selected (the newest; the
  // first of equal times).
  const struct {
    std::vector<int> Times;
    int Kept;
  } cases[] = {{{1, 2}, 1}, {{2, 1}, 0}, {{1, 3, 2}, 1}, {{2, 2}, 0}};
  for (const auto &c : cases) {
    TFileTransferList list;
    list.AddAndSelectItem(QStringLiteral("./"), ftDir, QStringLiteral("/b"), QString(), QDateTime(),
                          0);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    for (const int t : c.Times)
      list.AddItem(QStringLiteral("x.txt"), ftZipFile, QStringLiteral("x.txt"),
                   QStringLiteral("x.txt"), base.addDays(t), 0, 0, 1, 1, false, false, false, true);
    TRestoreScan::SelectNewestEntries(list);
    for (int k = 0; k < int(c.Times.size()); ++k)
      EXPECT_EQ(list.GetSelected(k + 1), k == c.Kept) << k;
  }
}
