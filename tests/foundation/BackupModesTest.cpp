// The named modes stand for the numbers task files store: each stored
// method number keeps the layout it had when the code compared numbers.

#include "BackupModes.h"

#include <gtest/gtest.h>

namespace {

struct MethodRow {
  qint32 Stored;
  bool Known, Separate, PerRun, PerDirectory, PerDrive, RootFolder, OneDrive, SourcePath;
};

// The stored numbers as the task file writes them, with what each meant:
// 0-3 separate files, 4 and 5 one archive per run or root folder, 6 and 7
// an archive per folder; 0 and 6 a folder per drive; 3 and 5 by root folder.
constexpr MethodRow Methods[] = {
    {-1, false, true, false, false, false, false, false, false},
    {0, true, true, false, false, true, false, false, true},
    {1, true, true, false, false, false, false, true, true},
    {2, true, true, false, false, false, false, true, false},
    {3, true, true, false, false, false, true, false, false},
    {4, true, false, true, false, false, false, true, false},
    {5, true, false, true, false, false, true, false, false},
    {6, true, false, false, true, true, false, false, true},
    {7, true, false, false, true, false, false, true, true},
    {8, false, false, false, true, false, false, false, false},
};

TEST(BackupModes, StoredMethodNumbers) {
  for (const MethodRow &r : Methods) {
    SCOPED_TRACE(r.Stored);
    const TDestMethod m = TDestMethod(r.Stored);
    EXPECT_EQ(KnownMode(m), r.Known);
    EXPECT_EQ(SeparateFiles(m), r.Separate);
    EXPECT_EQ(IsZip(m), !r.Separate);
    EXPECT_EQ(ArchivePerRun(m), r.PerRun);
    EXPECT_EQ(ArchivePerDirectory(m), r.PerDirectory);
    EXPECT_EQ(FoldersPerDrive(m), r.PerDrive);
    EXPECT_EQ(ByRootFolder(m), r.RootFolder);
    EXPECT_EQ(OneSourceDrive(m), r.OneDrive);
    EXPECT_EQ(KeepsSourcePath(m), r.SourcePath);
  }
}

TEST(BackupModes, SyncLayoutTakesOneFolderForOneEntryOnly) {
  EXPECT_TRUE(SyncLayout(TDestMethod::OneFolder, 1));
  EXPECT_FALSE(SyncLayout(TDestMethod::OneFolder, 2));
  EXPECT_TRUE(SyncLayout(TDestMethod::PerRootFolder, 2));
  EXPECT_FALSE(SyncLayout(TDestMethod::OneZip, 1));
}

TEST(BackupModes, StoredCompareSyncAndKeyNumbers) {
  // Compare 0 newer, 1 differing time, 2 time or size, 3 size only.
  for (qint32 n = -1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(KnownMode(TCompareMode(n)), n >= 0 && n <= 3);
    EXPECT_EQ(ComparesSize(TCompareMode(n)), n == 2 || n == 3);
    // Sync 0 off, 1 all files, 2 and 3 by the selection.
    EXPECT_EQ(KnownMode(TSyncMode(n)), n >= 0 && n <= 3);
    EXPECT_EQ(Synchronises(TSyncMode(n)), n >= 1 && n <= 3);
    EXPECT_EQ(SyncBySelection(TSyncMode(n)), n == 2 || n == 3);
    // Encrypt 0 off, 1 automatic, 2 AES-128, 3 AES-256.
    EXPECT_EQ(KnownMode(TEncryptMode(n)), n >= 0 && n <= 3);
  }
}

TEST(BackupModes, AesStrengthByKeyModeAndPassword) {
  // The strength codes of the AES extra field: 1 AES-128, 3 AES-256.
  EXPECT_EQ(AesStrength(TEncryptMode::Aes128, 40), 1);
  EXPECT_EQ(AesStrength(TEncryptMode::Aes256, 1), 3);
  EXPECT_EQ(AesStrength(TEncryptMode::Automatic, 15), 1);
  EXPECT_EQ(AesStrength(TEncryptMode::Automatic, 16), 3);
}

}  // namespace
