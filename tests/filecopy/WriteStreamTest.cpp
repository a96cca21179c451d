// The destination stream of the copy workers flushes a file that replaces
// another before it takes the name, through every way the stream is made;
// a new file only where the caller asks.

#include "DirectoryHandle.h"
#include "ExtFileToolsWriteStream.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>

namespace {

using TMaker = std::function<std::unique_ptr<TWriteFileStream>(const QString &Dir,
                                                               const QString &Name, quint32 Mode)>;

struct TMakerCase {
  const char *Label;
  TMaker Make;
};

const TMakerCase Makers[] = {
    {"path",
     [](const QString &Dir, const QString &Name, quint32 Mode) {
       return std::make_unique<TWriteFileStream>(Dir + u'/' + Name, true, Mode);
     }},
    {"held folder",
     [](const QString &Dir, const QString &Name, quint32 Mode) {
       DirectoryHandle folder;
       EXPECT_EQ(DirectoryHandle::OpenBeneath(Dir, QString(), false, folder), 0u);
       return std::make_unique<TWriteFileStream>(folder, Name, true, Mode);
     }},
    {"folder handed on",
     [](const QString &Dir, const QString &Name, quint32 Mode) {
       DirectoryHandle folder;
       EXPECT_EQ(DirectoryHandle::OpenBeneath(Dir, QString(), false, folder), 0u);
       return std::make_unique<TWriteFileStream>(std::move(folder), Name, true, Mode);
     }},
};

}  // namespace

TEST(WriteStream, ReplacementsAreFlushedBeforeTheyTakeTheName) {
  for (const TMakerCase &maker : Makers) {
    SCOPED_TRACE(maker.Label);
    const QString dir = TestEnv::makeTempDir(QStringLiteral("stream"));
    TestEnv::writeFile(dir + QStringLiteral("/old.txt"), "old copy");
    struct TCase {
      const char *Name;
      quint32 Mode;
      bool Sync;
    } cases[] = {
        {"old.txt", wmSequentialScan, true},     // replaces a file
        {"new.txt", wmSequentialScan, false},    // a new file: the caller's choice
        {"through.txt", wmWriteThrough, true},   // asked for
        {"replacing.txt", wmReplacement, true},  // renamed over another afterwards
    };
    for (const TCase &c : cases) {
      SCOPED_TRACE(c.Name);
      std::unique_ptr<TWriteFileStream> stream = maker.Make(dir, QLatin1String(c.Name), c.Mode);
      EXPECT_EQ(stream->SyncOnCommit(), c.Sync);
      stream->Write("new copy", 8);
      ASSERT_EQ(stream->Commit(), 0u);
      EXPECT_EQ(TestEnv::readFile(dir + u'/' + QLatin1String(c.Name)), "new copy");
    }
  }
}
