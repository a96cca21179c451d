// Link files: their exact bytes, their names, and the reading rule.

#include "LinkFiles.h"

#include "EngineFixture.h"

// Pins the link file format from both sides: literal bytes and paths for the writing functions,
// then literal input for ParseLinkFile, and finally a job that writes a link file to disk twice.
// The successive parses share one target and one kind variable, so each check sees what the latest
// call stored.
TEST(LinkFiles, BytesNamesAndReading) {
  const QByteArray expected = QByteArray("\xEF\xBB\xBF") + "# Junction\r\n/srv/target\r\n2\r\n";
  EXPECT_EQ(LinkFileContent(QStringLiteral("/srv/target"), rtSymbolic), expected);
  EXPECT_EQ(LinkFileContent(QStringLiteral("/d/T\u00e4rget"), rtJunction),
            QByteArray("\xEF\xBB\xBF# Junction\r\n/d/T\xC3\xA4rget\r\n1\r\n"));
  EXPECT_EQ(LinkFileName(QStringLiteral("/b/data/Old.Data")), QStringLiteral("/b/data/Old.cvlink"));
  EXPECT_EQ(LinkFileName(QStringLiteral("/b/data/Link/")), QStringLiteral("/b/data/Link.cvlink"));

  QString target;
  TReparseType kind;
  ASSERT_TRUE(ParseLinkFile(expected, target, kind));
  EXPECT_EQ(target, QStringLiteral("/srv/target"));
  EXPECT_EQ(kind, rtSymbolic);
  ASSERT_TRUE(ParseLinkFile("# Junction\r\nC:\\T\r\n1\r\n", target, kind));
  EXPECT_EQ(kind, rtJunction);
  // A missing or unreadable kind is a symbolic link.
  ASSERT_TRUE(ParseLinkFile("# Junction\r\n/x\r\n", target, kind));
  // kind still held rtJunction from the parse before, so this proves that the default is assigned
  // and not merely left over.
  EXPECT_EQ(kind, rtSymbolic);
  ASSERT_TRUE(ParseLinkFile("# Junction\r\n/x\r\nxyz\r\n", target, kind));
  EXPECT_EQ(kind, rtSymbolic);
  // The heading alone is no link file, because there is no target line to return.
  EXPECT_FALSE(ParseLinkFile("# Junction\r\n", target, kind));
}

TEST(LinkFiles, WrittenBesideTheFolderAndReplaced) {
  EngineFixture f;
  const QString dest = f.Dir + QStringLiteral("/dest/sub/Old.Data");
  f.Job->WriteLinkFile(dest, QStringLiteral("/first"), rtSymbolic);
  const QString name = f.Dir + QStringLiteral("/dest/sub/Old.cvlink");
  EXPECT_EQ(TestEnv::readFile(name), LinkFileContent(QStringLiteral("/first"), rtSymbolic));
  f.Job->WriteLinkFile(dest, QStringLiteral("/second"), rtSymbolic);
  EXPECT_EQ(TestEnv::readFile(name), LinkFileContent(QStringLiteral("/second"), rtSymbolic));
  // Hidden entries are listed too, so a leftover temporary or backup file from the second write
  // would fail here.
  EXPECT_EQ(QDir(f.Dir + QStringLiteral("/dest/sub"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Old.cvlink")});
}
