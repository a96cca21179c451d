// The destination folders a backup walks down: which paths below the root
// are taken, which are refused before anything is opened, and that the
// folder held is the one named, also when the walk goes from one folder to
// another that shares part of its way.

#include "DestFolderChain.h"

#include "Acl.h"
#include "SysError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether Dir holds the folder Path (same device and inode).
bool Holds(const std::shared_ptr<const DirectoryHandle> &Dir, const QString &Path) {
  struct stat held {
  }, named{};
  return Dir && ::fstat(Dir->Fd(), &held) == 0 &&
         ::stat(QFile::encodeName(Path).constData(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

class DestFolderChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Temp.isValid());
    // The real path: the chain follows no link below the root it is given.
    Root = QDir(Temp.path()).canonicalPath() + QStringLiteral("/dest");
    for (const char *d : {"a/b/c", "a/d", "e"}) ASSERT_TRUE(QDir().mkpath(Root + u'/' + d));
    ASSERT_EQ(::symlink("a", QFile::encodeName(Root + QStringLiteral("/link")).constData()), 0);
  }
  QTemporaryDir Temp;
  QString Root;
};

TEST_F(DestFolderChainTest, NamesBelowTheRootAreTakenOrRefusedBeforeAnythingOpens) {
  struct Case {
    const char *Folder;  // below Root ("" = Root itself)
    uint32_t Error;
    const char *Held;  // the folder held on success, below Root
  };
  const Case cases[] = {
      {"", 0, ""},
      {"/", 0, ""},
      {"/a", 0, "a"},
      {"/a/b/c", 0, "a/b/c"},
      {"/a/b/c/", 0, "a/b/c"},
      {"/a/b/c//", 0, "a/b/c"},
      {"/a//b", WinError::InvalidName, nullptr},
      {"/./a", WinError::InvalidName, nullptr},
      {"/a/.", WinError::InvalidName, nullptr},
      {"/a/../e", WinError::InvalidName, nullptr},
      {"/..", WinError::InvalidName, nullptr},
      {"xa/b", WinError::InvalidName, nullptr},  // a sibling whose name starts like the root's
      {"/a/missing", WinError::PathNotFound, nullptr},
      {"/link/b", WinError::CantResolveFilename, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Folder);
    TDestFolderChain chain;
    std::shared_ptr<const DirectoryHandle> dir;
    EXPECT_EQ(chain.Open(Root, Root + QString::fromLatin1(c.Folder), dir), c.Error);
    if (c.Held) {
      const QString held = *c.Held ? Root + u'/' + QString::fromLatin1(c.Held) : Root;
      EXPECT_TRUE(Holds(dir, held));
      EXPECT_EQ(dir->Path(), held);
    } else {
      EXPECT_FALSE(dir);
    }
  }
}

TEST_F(DestFolderChainTest, ALinkIsNamedAsTheFolderThatStopsTheWay) {
  TDestFolderChain chain;
  std::shared_ptr<const DirectoryHandle> dir;
  QString bad;
  EXPECT_EQ(chain.Open(Root, Root + QStringLiteral("/link/b"), dir, &bad),
            WinError::CantResolveFilename);
  EXPECT_EQ(bad, Root + QStringLiteral("/link"));
  EXPECT_FALSE(dir);
}

TEST_F(DestFolderChainTest, EachFolderOfAWalkIsTheOneNamed) {
  // In the order a walk goes: down, to a neighbour, back up, elsewhere,
  // and down again (the folders held on the way are taken over).
  TDestFolderChain chain;
  for (const char *f : {"a/b/c", "a/b", "a/d", "a", "e", "a/b/c", "a/b/c", ""}) {
    SCOPED_TRACE(f);
    const QString folder = *f ? Root + u'/' + QString::fromLatin1(f) : Root;
    std::shared_ptr<const DirectoryHandle> dir;
    ASSERT_EQ(chain.Open(Root, folder, dir), 0u);
    EXPECT_TRUE(Holds(dir, folder));
    EXPECT_EQ(dir->Path(), folder);
  }
}

TEST_F(DestFolderChainTest, TheFileSystemRootServesAsRoot) {
  TDestFolderChain chain;
  std::shared_ptr<const DirectoryHandle> dir;
  ASSERT_EQ(chain.Open(QStringLiteral("/"), Root + QStringLiteral("/a/d"), dir), 0u);
  EXPECT_TRUE(Holds(dir, Root + QStringLiteral("/a/d")));
  EXPECT_EQ(chain.Open(QStringLiteral("/"), QStringLiteral("/"), dir), 0u);
  EXPECT_TRUE(Holds(dir, QStringLiteral("/")));
  EXPECT_EQ(chain.Open(QStringLiteral("/"), QStringLiteral("//a"), dir), WinError::InvalidName);
}

// What the chain tells of a folder's default ACL is what the folder has: a
// folder the chain made has what the folder above it passed on (none, or
// one), and once a folder has been given other ACLs (AclsChanged), it and
// the folders made in it afterwards are judged by what it has then.
TEST_F(DestFolderChainTest, AFoldersDefaultAclIsTheOneItHas) {
  const auto setfacl = [](const QStringList &Args) {
    QProcess p;
    p.start(QStringLiteral("setfacl"), Args);
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  if (!setfacl({"-d", "-m", "u:nobody:rx", Root + QStringLiteral("/e")}))
    GTEST_SKIP() << "no ACLs here";
  TDestFolderChain chain;
  struct Step {
    const char *Folder;           // below Root, made by the chain
    const char *DefaultAclAfter;  // given to Folder afterwards ("-k" takes it away), or null
    bool NoDefaultAcl;
  };
  const Step steps[] = {
      {"a/new", nullptr, true},               // in a folder without one
      {"a/new", "u:nobody:rx", false},        // then given one
      {"a/new/child", nullptr, false},        // inherited from it
      {"a/new/child", "-k", true},            // then taken away
      {"a/new/child/deeper", nullptr, true},  // nothing to inherit
      {"e/new/deeper", nullptr, false},       // in a folder with one
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.Folder) + (s.DefaultAclAfter ? " changed" : ""));
    const QString folder = Root + u'/' + QString::fromLatin1(s.Folder);
    std::shared_ptr<const DirectoryHandle> dir;
    bool made = false;
    ASSERT_EQ(chain.Open(Root, folder, dir, nullptr, &made), 0u);
    if (s.DefaultAclAfter) {
      (void)chain.HasNoDefaultAcl(*dir);
      ASSERT_TRUE(qstrcmp(s.DefaultAclAfter, "-k") == 0
                      ? setfacl({"-k", folder})
                      : setfacl({"-d", "-m", QString::fromLatin1(s.DefaultAclAfter), folder}));
      chain.AclsChanged(folder);
    } else {
      EXPECT_TRUE(made);
    }
    EXPECT_EQ(::HasNoDefaultAcl(dir->Fd()), s.NoDefaultAcl);
    EXPECT_EQ(chain.HasNoDefaultAcl(*dir), s.NoDefaultAcl);
  }
}

}  // namespace
