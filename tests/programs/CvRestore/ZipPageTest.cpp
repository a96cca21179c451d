// The zip page offscreen, over backups the real program made: the listing
// on its worker thread (passwords asked on the window's thread), the two
// views mirroring each other's check marks, the sort of the file list, and
// opening a file through a readable copy.

#include "CvFileList.h"
#include "FilePreview.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "RestoreMainWindow.h"
#include "TestEnv.h"
#include "ZipPage.h"
#include "ZipPageHost.h"
#include "ZipSelection.h"
#include "ZipTestHelpers.h"
#include "ZipViewModels.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTreeView>

namespace {

struct PageFixture {
  ZipPage Page;
  QStringList Errors;
  QStringList Prompts;
  QStringList Answers;
  Qt::HANDLE AskedOn = nullptr;
  PageFixture() {
    Page.ShowError = [this](const QString &Text) { Errors << Text; };
    Page.ShowInfo = [this](const QString &Text) { Errors << Text; };
    Page.AskPassword = [this](const QString &Prompt, QString &Password) {
      AskedOn = QThread::currentThreadId();
      Prompts << Prompt;
      if (Answers.isEmpty()) return false;
      Password = Answers.takeFirst();
      return true;
    };
  }
  QStringList Rows() const {
    QStringList rows;
    for (int r = 0; r < Page.ListModel->rowCount(); ++r)
      rows << Page.ListModel->index(r, 0).data().toString();
    return rows;
  }
};

Qt::CheckState Check(const QModelIndex &Index) {
  return Qt::CheckState(Index.data(Qt::CheckStateRole).toInt());
}

}  // namespace

TEST(ZipPage, ListsOnAWorkerAndAsksOnTheWindowThread) {
  const QByteArray password("page password");
  const QString dir = TestEnv::makeTempDir();
  const QString top = ZipFixture::PerDirectoryBackup(dir, password);
  ASSERT_FALSE(top.isEmpty());
  PageFixture f;
  f.Page.rbZipDir->setChecked(true);
  f.Answers = {QStringLiteral("wrong"), QString::fromUtf8(password)};
  ASSERT_TRUE(f.Page.LoadZipArchives(top)) << f.Errors.join(u'\n').toStdString();
  EXPECT_EQ(f.Prompts.size(), 2);
  EXPECT_EQ(f.AskedOn, QThread::currentThreadId());
  EXPECT_TRUE(f.Page.EmptyDirs);
  EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();

  // The root is current: its file is listed; the tree shows the folders.
  const QModelIndex root = f.Page.TreeModel->index(0, 0);
  EXPECT_EQ(f.Page.TreeModel->rowCount(root), 1);
  EXPECT_EQ(f.Rows(), QStringList{QStringLiteral("a.txt")});
  EXPECT_EQ(f.Page.lbCount->text().left(16), QStringLiteral("4 files selected"));

  // A file off in the list: the root becomes partial and the count follows.
  ASSERT_TRUE(
      f.Page.ListModel->setData(f.Page.ListModel->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(Check(root), Qt::PartiallyChecked);
  EXPECT_EQ(f.Page.lbCount->text().left(16), QStringLiteral("3 files selected"));
  // The folder "sub" off in the tree, then all on again by the button.
  const QModelIndex sub = f.Page.TreeModel->index(0, 0, root);
  ASSERT_TRUE(f.Page.TreeModel->setData(sub, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(Check(sub), Qt::Unchecked);
  EXPECT_EQ(Check(f.Page.TreeModel->index(0, 0, sub)), Qt::Unchecked);
  EXPECT_EQ(f.Page.lbCount->text(), QStringLiteral("No files selected!"));
  f.Page.btSelAll->click();
  EXPECT_EQ(Check(f.Page.TreeModel->index(0, 0)), Qt::Checked);
  EXPECT_EQ(f.Page.lbCount->text().left(16), QStringLiteral("4 files selected"));

  // Space toggles the current folder and the current file, as clicks on
  // their marks do.
  f.Page.show();
  f.Page.tvFiles->setCurrentIndex(sub);
  QTest::keyClick(f.Page.tvFiles, Qt::Key_Space);
  EXPECT_EQ(Check(sub), Qt::Unchecked);
  f.Page.tvFiles->setCurrentIndex(f.Page.TreeModel->index(0, 0));
  f.Page.lvFiles->setCurrentIndex(f.Page.ListModel->index(0, 0));
  QTest::keyClick(f.Page.lvFiles, Qt::Key_Space);
  EXPECT_EQ(f.Page.lbCount->text(), QStringLiteral("No files selected!"));

  // Keys of the views: Ctrl+A, F11 on the current file, Ctrl+N.
  QTest::keyClick(f.Page.lvFiles, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.Page.lbCount->text().left(16), QStringLiteral("4 files selected"));
  QTest::keyClick(f.Page.lvFiles, Qt::Key_F11);
  ASSERT_EQ(f.Errors.size(), 1);
  EXPECT_EQ(f.Errors.takeFirst(), QStringLiteral("File: a.txt - Selected!"));
  QTest::keyClick(f.Page.tvFiles, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(f.Page.lbCount->text(), QStringLiteral("No files selected!"));

  // A listing that fails keeps the views as they were.
  EXPECT_FALSE(f.Page.LoadZipArchives(dir + QStringLiteral("/none/cv.zip")));
  ASSERT_EQ(f.Errors.size(), 1);
  EXPECT_TRUE(f.Errors.first().startsWith(QStringLiteral("No matching zip archive found in")));
  EXPECT_EQ(f.Page.TreeModel->rowCount(f.Page.TreeModel->index(0, 0)), 1);
}

TEST(ZipPage, SortsTheListAndOpensAReadableCopy) {
  const QString dir = TestEnv::makeTempDir();
  const QString zip = ZipFixture::SingleBackup(dir);
  ASSERT_FALSE(zip.isEmpty());
  PageFixture f;
  ASSERT_TRUE(f.Page.LoadZipArchives(zip));
  const QModelIndex sub =
      f.Page.TreeModel->IndexOfNode(f.Page.Tree()->FindNode(QStringLiteral("sub")));
  f.Page.tvFiles->setCurrentIndex(sub);
  // Archive order first, with the ascending mark on "Name".
  QStringList archiveOrder = f.Rows();
  ASSERT_EQ(archiveOrder.size(), 2);
  EXPECT_EQ(f.Page.lvFiles->horizontalHeader()->sortIndicatorSection(), 0);
  // "Name" is the sort column already: a click sorts descending, the next
  // ascending; "Size" sorts ascending at first.
  QHeaderView *header = f.Page.lvFiles->horizontalHeader();
  emit header->sectionClicked(0);
  EXPECT_EQ(f.Rows(), (QStringList{QStringLiteral("empty.txt"), QStringLiteral("b.bin")}));
  emit header->sectionClicked(0);
  EXPECT_EQ(f.Rows(), (QStringList{QStringLiteral("b.bin"), QStringLiteral("empty.txt")}));
  emit header->sectionClicked(2);
  EXPECT_EQ(f.Rows(), (QStringList{QStringLiteral("empty.txt"), QStringLiteral("b.bin")}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  // Opening b.bin starts the viewer on a private copy with its bytes.
  QString launched;
  f.Page.Preview().Launch = [&](const QString &, const QStringList &Args, const QString &) {
    launched = Args.value(0);
    return true;
  };
  f.Page.lvFiles->setCurrentIndex(f.Page.ListModel->index(1, 0));
  ASSERT_TRUE(f.Page.OpenSelectedFile()) << f.Errors.join(u'\n').toStdString();
  EXPECT_TRUE(launched.startsWith(f.Page.Preview().Folder()));
  EXPECT_EQ(TestEnv::readFile(launched), ZipFixture::ContentOf(QStringLiteral("sub/b.bin")));
}

TEST(ZipPage, SettingsKeepLayoutArchiveHistoryAndSplit) {
  const struct {
    const char *Text;
    int Width, Share;
  } splits[] = {{"700\u2030", 1000, 700}, {"600", 1000, 600}, {"400\u2030", 1000, 800},
                {"900", 1000, 800},       {"", 1000, 800},    {"x", 1000, 800}};
  for (const auto &s : splits)
    EXPECT_EQ(ZipSplitPerMille(QString::fromUtf8(s.Text), s.Width), s.Share) << s.Text;

  TMemIniFile ini{QString()};
  ini.WriteBool(QStringLiteral("Config"), QStringLiteral("ZipDir"), true);
  ini.WriteString(QStringLiteral("Config"), QStringLiteral("LastZipArchive"),
                  QStringLiteral("/b/cv.zip"));
  ini.WriteString(QStringLiteral("Config"), QStringLiteral("Split"), QStringLiteral("650\u2030"));
  PageFixture f;
  f.Page.ReadSettings(ini);
  EXPECT_TRUE(f.Page.rbZipDir->isChecked());
  EXPECT_TRUE(f.Page.ZipDirMode);
  EXPECT_EQ(f.Page.edZipArchive->currentText(), QStringLiteral("/b/cv.zip"));
  TMemIniFile out{QString()};
  f.Page.WriteSettings(out);
  EXPECT_TRUE(out.ReadBool(QStringLiteral("Config"), QStringLiteral("ZipDir"), false));
  EXPECT_EQ(out.ReadString(QStringLiteral("Config"), QStringLiteral("Split"), QString()),
            QStringLiteral("650\u2030"));
  EXPECT_EQ(out.ReadString(QStringLiteral("Config"), QStringLiteral("LastZipArchive"), QString()),
            QStringLiteral("/b/cv.zip"));
}

TEST(ZipPage, HostedInTheWindowRestoresItsSelection) {
  const QString dir = TestEnv::makeTempDir();
  const QString zip = ZipFixture::SingleBackup(dir, 65536);
  ASSERT_FALSE(zip.isEmpty());
  TRestorePaths paths;
  paths.SettingsDir = dir + QStringLiteral("/settings/");
  paths.UserPath = dir;
  RestoreMainWindow w({zip}, paths);
  QStringList messages;
  w.Ui.Error = [&](const QString &Text) { messages << Text; };
  w.Ui.Info = [&](const QString &Text) { messages << Text; };
  w.Ui.Confirm = [](const QString &) { return true; };
  w.Ui.Summary = [&](const QString &Text, bool, const QStringList &, bool) {
    messages << Text;
    return false;
  };
  w.Ui.ShowLog = [](const QString &) {};
  ZipPage *page = HostZipPage(w);
  EXPECT_EQ(page->edZipArchive->currentText(), zip);
  ASSERT_TRUE(w.ZipPageActive());

  // Started on the zip page: its archive is listed once the window runs.
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->Tree() != nullptr; }, 60000));
  ASSERT_TRUE(page->Tree()->ToggleNode(page->Tree()->FindNode(QStringLiteral("sub"))));
  const QString out = dir + QStringLiteral("/out");
  w.cbTarget->setEditText(out);
  w.rbOverwriteAll->setChecked(true);
  w.RestoreClicked();
  EXPECT_EQ(ZipFixture::FilesBelow(out), QStringList{QStringLiteral("a.txt")});
  EXPECT_EQ(TestEnv::readFile(out + QStringLiteral("/a.txt")),
            ZipFixture::ContentOf(QStringLiteral("a.txt")));
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("1 ")))
      << messages.join(u'\n').toStdString();

  // The window's Ctrl+A reaches the page.
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(page->Tree()->SelectedCount(), ZipFixture::Files.size());

  // The page's settings go with the window's.
  w.close();
  TMemIniFile ini(paths.SettingsDir + QStringLiteral("CvRestore.ini"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("LastZipArchive"), QString()),
            zip);
}
