/*
 * Checks which writers and components a TVolumeShadowCopy run keeps for its volume, exclusion and
 * inclusion lists, and when it must stop with an exception. The fixture binds a fake
 * backup-components object with four writers, CreateSnapshotSet makes the selection, and the tests
 * then compare the flags in Writers(), the lines of the log file and the calls noted by the fake.
 * A test that needs other writers or a clean record puts a new object into Service before it
 * initializes a copy of its own.
 */
#include "VssUtils.h"

#include "SysError.h"
#include "VssFakes.h"

#include <gtest/gtest.h>

using namespace VssFakes;

namespace {

// A machine whose shadow-copy service reports writers:
// - "Sql": \Sys (top level, not selectable) > \Sys\Db > \Sys\Db\Data, the
//   last with files on the data volume and on another volume;
// - "Empty": no components;
// - "Files": \Files (top level, not selectable) > \Files\Logs (selectable);
// - "Listed": excluded by the exclusion list through its writer id.
class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    M = std::make_unique<Machine>();
    Service = std::make_shared<FakeBackupComponents>();
    auto sql = std::make_shared<FakeWriter>();
    sql->Name = QStringLiteral("Sql");
    sql->Components = {Component(QString(), QStringLiteral("Sys"), false,
                                 {File(M->Data + QStringLiteral("/sys"))}),
                       Component(QStringLiteral("Sys"), QStringLiteral("Db"), true,
                                 {File(M->Data + QStringLiteral("/db"))}),
                       Component(QStringLiteral("Sys\\Db"), QStringLiteral("Data"), true,
                                 {File(M->Data + QStringLiteral("/db/data")),
                                  File(M->Other + QStringLiteral("/log"))})};
    auto empty = std::make_shared<FakeWriter>();
    empty->Name = QStringLiteral("Empty");
    auto files = std::make_shared<FakeWriter>();
    files->Name = QStringLiteral("Files");
    files->Components = {Component(QString(), QStringLiteral("Files"), false,
                                   {File(M->Data + QStringLiteral("/f"))}),
                         Component(QStringLiteral("Files"), QStringLiteral("Logs"), true,
                                   {File(M->Data + QStringLiteral("/f/logs"))})};
    // Its component is selectable and lies on the data volume, so nothing but the exclusion list
    // can take this writer out.
    auto listed = std::make_shared<FakeWriter>();
    listed->Name = QStringLiteral("Listed");
    listed->Components = {Component(QString(), QStringLiteral("X"), true, {File(M->Data)})};
    // The tests use these positions as indexes into Copy.Writers(): 0 is Sql, 1 Empty, 2 Files and
    // 3 Listed.
    Service->Writers = {sql, empty, files, listed};
    Sql = sql;
    FilesWriter = files;
    Listed = listed;
    // The lambda captures this and reads Service when it is called, not when it is bound. A test
    // can therefore replace Service and have the next copy work with the new object.
    BindVssApi([this](IVssBackupComponentsPtr &p) {
      p = Service;
      return S_OK;
    });
    Log = M->Root + QStringLiteral("/vss.log");
    Copy.SetLogFileName(Log);
    Copy.SetWriteLog(true);
    Copy.Initialize(0, QString(), false);
    Volumes = {M->VolumeOf(M->Data)};
    // Exclusion entries for a writer id are written with braces and in lower case here.
    Excluded = {Listed->Writer.toString(QUuid::WithBraces).toLower()};
  }
  // Replaces the binding that points to this fixture before the fixture is destroyed.
  void TearDown() override { BindVssApi(); }

  // Members are destroyed in reverse order, so Copy goes first and the machine, whose destructor
  // resets the current services, goes last. Keep M at the top.
  std::unique_ptr<Machine> M;
  std::shared_ptr<FakeBackupComponents> Service;
  std::shared_ptr<FakeWriter> Sql, FilesWriter, Listed;
  TVolumeShadowCopy Copy;
  QString Log;
  QStringList Volumes, Excluded;
};

}  // namespace

TEST_F(SelectionTest, ComponentsOutsideTheShadowSetTakeTheirAncestorsAndWriterWithThem) {
  // The null third argument means there is no inclusion list, so only the volumes and the
  // exclusion list narrow the choice.
  Copy.CreateSnapshotSet(Volumes, &Excluded, nullptr, QString());
  const QStringList log = LogLines(Log);
  const auto &w = Copy.Writers();
  ASSERT_EQ(w.size(), 4u);
  // Step 1: the writer without components, and the listed one.
  EXPECT_TRUE(w[1]->IsExcluded);
  EXPECT_TRUE(log.contains(QStringLiteral(
      "- Excluding writer \"Empty\" since it has no selected components for restore.")));
  EXPECT_TRUE(w[3]->IsExcluded);
  // Step 2: \Sys\Db\Data needs the other volume.
  EXPECT_TRUE(
      log.contains(QStringLiteral("    Component \"\\Sys\\Db\\Data\" from writer \"Sql\" is "
                                  "excluded from backup (it requires \"") +
                   M->Other + QStringLiteral("\" in the shadow set)")));
  // Step 3: its ancestors follow (\Sys comes first in the list and sees
  // \Sys\Db not yet excluded).
  EXPECT_TRUE(
      log.contains(QStringLiteral("- Component \"\\Sys\\Db\" from writer \"Sql\" is excluded "
                                  "from backup (it has an excluded descendent: Data)")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("- Component \"\\Sys\" from writer \"Sql\" is excluded from "
                                  "backup (it has an excluded descendent: Data)")));
  // Step 4: nothing of the writer is left.
  EXPECT_TRUE(w[0]->IsExcluded);
  // The position is needed because the reason is logged on the line right after this one.
  const qsizetype at =
      log.indexOf(QStringLiteral("- The writer \"Sql\" is now entirely excluded from the backup:"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(log.value(at + 1), QStringLiteral("  (it does not contain any components that can be "
                                              "potentially included in the backup)"));
  // Step 5: only the top of "Files" is added; its child comes with it.
  EXPECT_FALSE(w[2]->IsExcluded);
  EXPECT_TRUE(w[2]->Components[0]->IsExplicitlyIncluded);
  EXPECT_FALSE(w[2]->Components[1]->IsExplicitlyIncluded);
  // The top-level component has an empty logical path, hence the two colons. Logs must not appear
  // as an entry of its own.
  EXPECT_EQ(Service->Added,
            QStringList{FilesWriter->Writer.toString() + QStringLiteral("::Files")});
  EXPECT_TRUE(log.contains(QStringLiteral("  - Add component \\Files")));
  // The other volume must not slip into the set through the excluded Sql component.
  EXPECT_EQ(Service->Volumes, Volumes);

  // Completion reports the included component.
  Copy.BackupComplete(true);
  EXPECT_EQ(Service->Succeeded,
            QStringList{FilesWriter->Writer.toString() + QStringLiteral("::Files:1")});
  const QStringList after = LogLines(Log);
  EXPECT_TRUE(after.contains(QStringLiteral("- Mark all writers as successfully backed up ... ")));
  EXPECT_TRUE(after.contains(QStringLiteral("Completing the backup ...")));
}

TEST_F(SelectionTest, InclusionListIsVerified) {
  // Names are matched without regard to case, while the log repeats the entry as it was given.
  // "writer:\path" selects one component, and a bare writer name selects all of its components.
  const QStringList ok = {QStringLiteral("files:\\files\\logs"), QStringLiteral("Files")};
  Copy.CreateSnapshotSet(Volumes, &Excluded, &ok, QString());
  const QStringList log = LogLines(Log);
  EXPECT_TRUE(log.contains(QStringLiteral(" - The component \"files:\\files\\logs\" is selected")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("  - All components from writer \"Files\" are selected")));

  // The Sql rows name a writer and a component that do exist. Both were dropped earlier because
  // \Sys\Db\Data needs the other volume, so they are reported as not found. Expected lines are
  // compared whole, including quotes and backslashes.
  const struct {
    const char *entry;
    const char *line;
  } bad[] = {
      {"Files:\\Nope",
       "ERROR : The component \"Files:\\Nope\" was not found in the writer components "
       "list! Aborting backup ..."},
      {"Sql", "\"ERROR : The writer \\\"Sql\\\" was not found! Aborting backup ..."},
      {"Sql:\\Sys",
       "ERROR : The component \"Sql:\\Sys\" was not found in the writer components "
       "list! Aborting backup ..."},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.entry);
    TVolumeShadowCopy copy;
    copy.SetLogFileName(M->Root + QStringLiteral("/bad.log"));
    copy.SetWriteLog(true);
    // A new object for each row starts with an empty Volumes list, which the last check of the
    // loop depends on.
    Service = std::make_shared<FakeBackupComponents>();
    Service->Writers = {Sql, FilesWriter};
    copy.Initialize(0, QString(), false);
    const QStringList included{QString::fromUtf8(b.entry)};
    try {
      copy.CreateSnapshotSet(Volumes, nullptr, &included, QString());
      // Unlike FAIL, this does not leave the function, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const EOleSysError &e) {
      EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
      // E_INVALIDARG is 0x80070057, and its low 16 bits, 0x57, are the Windows error 87 whose text
      // is expected here.
      EXPECT_EQ(e.Message(), WindowsErrorText(87));
    }
    EXPECT_TRUE(LogLines(M->Root + QStringLiteral("/bad.log")).contains(QString::fromUtf8(b.line)));
    EXPECT_TRUE(Service->Volumes.isEmpty());  // nothing was snapshot
  }
}

TEST_F(SelectionTest, SelectedWriterInAFailedStateStopsTheRun) {
  // A failed writer that is not part of the backup does not matter, nor
  // does the state after 14.
  Service->Statuses = {
      {Sql->Instance, Sql->Writer, QStringLiteral("Sql"), VSS_WS_FAILED_AT_FREEZE, 0},
      {FilesWriter->Instance, FilesWriter->Writer, QStringLiteral("Files"),
       VSS_WS_FAILED_AT_BACKUPSHUTDOWN, 0}};
  // Must return without an exception: Sql has failed but is excluded, and the state of Files is
  // number 15.
  Copy.CreateSnapshotSet(Volumes, &Excluded, nullptr, QString());
  // The status is asked for more than once in a run that goes through, so a writer can also be
  // caught failing later on.
  EXPECT_GE(Service->StatusGathered, 2);

  TVolumeShadowCopy copy;
  copy.SetLogFileName(M->Root + QStringLiteral("/failed.log"));
  copy.SetWriteLog(true);
  Service = std::make_shared<FakeBackupComponents>();
  Service->Writers = {FilesWriter};
  // The same writer as above, now selected and in state 9, which lies in the range that counts as
  // failed.
  Service->Statuses = {{FilesWriter->Instance, FilesWriter->Writer, QStringLiteral("Files"),
                        VSS_WS_FAILED_AT_FREEZE, VSS_E_WRITERERROR_TIMEOUT}};
  copy.Initialize(0, QString(), false);
  try {
    copy.CreateSnapshotSet(Volumes, nullptr, nullptr, QString());
    FAIL() << "no exception";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode(), VSS_E_WRITERERROR_TIMEOUT);
  }
  // The message spans several log lines, so they are joined again to be searched as one text.
  const QString log =
      LogLines(M->Root + QStringLiteral("/failed.log")).join(QStringLiteral("\r\n"));
  // The id is in upper case and in double braces, because the text adds a pair around an id that
  // already has its own. $800423F2 is the value of VSS_E_WRITERERROR_TIMEOUT.
  EXPECT_TRUE(log.contains(
      QStringLiteral("ERROR : Selected writer \"Files\" is in failed state!\r\nStatus: "
                     "9 (Writer state : failed at freeze)\r\nWriter Failure code : "
                     "$800423F2\r\nWriter ID : {") +
      FilesWriter->Writer.toString(QUuid::WithBraces).toUpper() +
      QStringLiteral("}\r\nInstance ID : {{")));
}

// States 1 to 14 have texts. The numbers on both sides, 0 and 15, fall back to the text for
// unknown constants.
TEST(VssWriterStates, Texts) {
  EXPECT_EQ(WriterStateText(1), QStringLiteral("Writer state : stable"));
  EXPECT_EQ(WriterStateText(6), QStringLiteral("Writer state : failed at identy"));
  EXPECT_EQ(WriterStateText(14), QStringLiteral("Writer state : failed at post restore"));
  EXPECT_EQ(WriterStateText(15), QStringLiteral("Unknown constant: 15"));
  EXPECT_EQ(WriterStateText(0), QStringLiteral("Unknown constant: 0"));
}
