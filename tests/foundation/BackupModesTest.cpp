// The named modes stand for the numbers task files store: each stored
// method number keeps the layout it had when the code compared numbers.

#include "AesKeyMode.h"
#include "BackupConsts.h"
#include "BackupModes.h"
#include "ExitCodes.h"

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

TEST(BackupModes, StoredAesKeyModes) {
  // 1 AES-128, 2 AES-192, 3 AES-256 with their key and salt lengths; 0 lets
  // a cipher choose, -1 is a ".gz" header without key mode (plain data).
  struct Row {
    qint32 Stored;
    bool Fixed, GzEnciphered;
    int Key, Salt;
  };
  constexpr Row rows[] = {
      {-1, false, false, 32, 0}, {0, false, true, 32, 0}, {1, true, true, 16, 8},
      {2, true, true, 24, 12},   {3, true, true, 32, 16}, {4, false, true, 32, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Stored);
    EXPECT_EQ(FixedKeyMode(r.Stored), r.Fixed);
    EXPECT_EQ(GzEnciphered(r.Stored), r.GzEnciphered);
    EXPECT_EQ(AesKeyLength(r.Stored), r.Key);
    EXPECT_EQ(AesSaltLength(r.Stored), r.Salt);
  }
  EXPECT_EQ(akPlain, -1);
  EXPECT_EQ(akNone, 0);
  EXPECT_EQ(akAes128, 1);
  EXPECT_EQ(akAes192, 2);
  EXPECT_EQ(akAes256, 3);
  EXPECT_EQ(akMask, 3);
  EXPECT_EQ(KeyModeOfPassword(15), 1);
  EXPECT_EQ(KeyModeOfPassword(16), 3);
}

TEST(BackupModes, StoredLogDeletionNumbers) {
  // The settings store 0 a fixed date, 1-4 days, weeks, months, years;
  // deletion on request 1, automatic 2.
  EXPECT_EQ(dsFixedDate, 0);
  EXPECT_EQ(dsDays, 1);
  EXPECT_EQ(dsWeeks, 2);
  EXPECT_EQ(dsMonths, 3);
  EXPECT_EQ(dsYears, 4);
  for (qint32 n = -1; n <= 5; ++n) EXPECT_EQ(RelativeSelection(n), n >= 1 && n <= 4) << n;
  EXPECT_EQ(ldOnRequest, 1);
  EXPECT_EQ(ldAutomatic, 2);
}

TEST(BackupModes, CommandLineLogModes) {
  // "-logmode:N": the units digit the low mode word, above 10 the old log
  // is deleted first; negative none.
  struct Row {
    qint32 N;
    bool Given;
    qint32 Word;
    bool DeletesOld;
  };
  constexpr Row rows[] = {
      {-1, false, -1, false}, {0, true, 0, false}, {2, true, 2, false}, {7, true, 7, false},
      {10, true, 0, false},   {11, true, 1, true}, {13, true, 3, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.N);
    EXPECT_EQ(CmdLogModeGiven(r.N), r.Given);
    if (r.Given) {
      EXPECT_EQ(CmdLogModeWord(r.N), r.Word);
    }
    EXPECT_EQ(CmdLogDeletesOld(r.N), r.DeletesOld);
  }
  EXPECT_EQ(CmdLogModeWord(13) & lmLevelMask, lmVerbose);
  EXPECT_EQ(CmdLogModeWord(6), lmWarnings | lmLong);
}

TEST(BackupModes, DocumentedExitCodes) {
  // Scripts, scheduled tasks and "ErrorStatus" read these numbers.
  EXPECT_EQ(ecOK, 0);
  EXPECT_EQ(ecTaskNotFound, 1);
  EXPECT_EQ(ecDestination, 2);
  EXPECT_EQ(ecSource, 3);
  EXPECT_EQ(ecFileErrors, 4);
  EXPECT_EQ(ecStopped, 5);
  EXPECT_EQ(ecInvalidTask, 6);
  EXPECT_EQ(ecNotBuilt, 70);
}

}  // namespace
