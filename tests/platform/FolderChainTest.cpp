#include "FolderChain.h"
#include "SysError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// The folder a handle holds, by its descriptor.
QString HeldFolder(const DirectoryHandle &Dir) {
  return QFileInfo(QStringLiteral("/proc/self/fd/") + QString::number(Dir.Fd()))
      .canonicalFilePath();
}

}  // namespace

// A folder is reached from the deepest folder it shares with the one
// before (those stay held, the same handles), made where missing when
// asked; a link, a file or a missing folder on the way stops the walk and
// names the path.
TEST(FolderChain, GoesUpToTheSharedFolderThenDown) {
  const QString root = QDir(TestEnv::makeTempDir()).canonicalPath();
  TFolderChain chain;
  QStringList made;
  size_t kept = 99;
  ASSERT_EQ(chain.Open(root, {"a", "b"}, true, &made, nullptr, &kept), 0u);
  EXPECT_EQ(kept, 0u);
  EXPECT_EQ(made, (QStringList{root + "/a", root + "/a/b"}));
  EXPECT_EQ(chain.Depth(), 3u);
  EXPECT_EQ(HeldFolder(*chain.Last()), root + "/a/b");

  ASSERT_EQ(chain.Open(root, {"a"}, false, nullptr, nullptr, &kept), 0u);
  EXPECT_EQ(kept, 2u);
  const auto a = chain.Last();
  made.clear();
  ASSERT_EQ(chain.Open(root, {"a", "c"}, true, &made, nullptr, &kept), 0u);
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(made, QStringList{root + "/a/c"});
  ASSERT_EQ(chain.Open(root, {"a"}, false, nullptr, nullptr, &kept), 0u);
  EXPECT_EQ(chain.Last(), a);
  ASSERT_EQ(chain.Open(root, {}, false, nullptr, nullptr, &kept), 0u);
  EXPECT_EQ(kept, 1u);
  EXPECT_EQ(HeldFolder(*chain.Last()), root);

  ASSERT_EQ(::symlink(QFile::encodeName(root + "/a").constData(),
                      QFile::encodeName(root + "/a/link").constData()),
            0);
  TestEnv::writeFile(root + "/a/file", "x");
  struct Case {
    QStringList Parts;
    uint32_t Error;
    QString Bad;
  };
  const Case cases[] = {{{"a", "link", "b"}, WinError::CantResolveFilename, root + "/a/link"},
                        {{"a", "file"}, WinError::CantResolveFilename, root + "/a/file"},
                        {{"a", "missing"}, WinError::PathNotFound, root + "/a/missing"},
                        {{"a", ".."}, WinError::InvalidName, QString()},
                        {{"a", ""}, WinError::InvalidName, QString()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Parts.join('/').toStdString());
    QString bad;
    EXPECT_EQ(chain.Open(root, c.Parts, false, nullptr, &bad), c.Error);
    EXPECT_EQ(bad, c.Bad);
  }
  EXPECT_FALSE(QFileInfo::exists(root + "/a/missing"));
  // Another root starts again from it.
  ASSERT_EQ(chain.Open(root + "/a", {"c"}, false, nullptr, nullptr, &kept), 0u);
  EXPECT_EQ(kept, 0u);
  EXPECT_EQ(HeldFolder(*chain.Last()), root + "/a/c");
}

// In a folder the chain has made, a name is made before it is looked for;
// what another process has put there meanwhile is found as it is: a folder
// is opened (not reported made), a link or a file stops the walk, and
// nothing is made in their place.
TEST(FolderChain, InAFolderItMadeFindsWhatOthersPutThere) {
  const QString root = QDir(TestEnv::makeTempDir()).canonicalPath();
  TFolderChain chain;
  ASSERT_EQ(chain.Open(root, {"new"}, true), 0u);
  const QString made = root + "/new";
  ASSERT_TRUE(QDir().mkdir(made + "/folder"));
  ASSERT_EQ(
      ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(made + "/link").constData()),
      0);
  TestEnv::writeFile(made + "/file", "x");
  struct Case {
    QString Name;
    uint32_t Error;
    bool Made;
  };
  const Case cases[] = {{"folder", 0, false},
                        {"link", WinError::CantResolveFilename, false},
                        {"file", WinError::CantResolveFilename, false},
                        {"missing", 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    QStringList newFolders;
    QString bad;
    EXPECT_EQ(chain.Open(root, {"new", c.Name}, true, &newFolders, &bad), c.Error);
    EXPECT_EQ(newFolders, c.Made ? QStringList{made + "/" + c.Name} : QStringList{});
    EXPECT_EQ(bad, c.Error ? made + "/" + c.Name : QString());
    if (!c.Error) {
      EXPECT_EQ(HeldFolder(*chain.Last()), made + "/" + c.Name);
    }
  }
  EXPECT_TRUE(QFileInfo(made + "/link").isSymLink());
  EXPECT_TRUE(QFileInfo(made + "/file").isFile());
}
