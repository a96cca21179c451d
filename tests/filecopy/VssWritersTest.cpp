/*
 * Checks how service result codes become text, log lines and exceptions, and how a writer's
 * metadata becomes a tree of components with paths and volumes. Fake writers hold the input:
 * TVssWriter.Initialize reads them, and the tests then look at the resulting fields or at what
 * Print sends to a sink. A last test builds components from the restore interface, which supplies
 * far less. Several tests need a Machine first, so that paths can be resolved to volumes.
 */
#include "VssUtilsWriters.h"

#include "SysError.h"
#include "VssFakes.h"

#include <gtest/gtest.h>

using namespace VssFakes;

namespace {

// Collects output for comparison, one entry per call, so an entry may itself span several lines.
// The function returned keeps a pointer to the sink, which therefore has to stay in place while a
// writer or component can still call it.
struct Sink {
  QStringList Lines;
  TOutputString Fn() {
    return [this](const QString &s) { Lines.append(s); };
  }
};

}  // namespace

TEST(VssErrors, TextsOfResultCodes) {
  // The codes are held unsigned because those with the top bit set don't fit a signed 32-bit
  // HRESULT as written; the cast happens at the call. Besides known codes, the table covers each
  // way of having no text: a foreign facility, a gap in the range and a Windows error without one.
  const struct {
    uint32_t code;
    const char *text;
  } cases[] = {
      {0x00000000, "Operation succeeded"},
      {0x00000001, "Operation succeeded but returned \"FALSE\""},
      {0x0004230A, "VSS: asynchronous operation has completed"},
      {0x8000FFFF, "Catastrophic failure"},
      {0x80042302, "VSS: an unexpected error was encountered"},
      {0x8004230C, "VSS: specified volume is not supported"},
      {0x8004230F, "VSS:  unexpected provider error"},
      {0x80042310, "VSS: XML document is invalid"},
      {0x80042311, "VSS: XML document is invalid"},
      {0x8004240A, "critical dynamic disk is a Virtual Hard Disk"},
      {0x80042416, "active system partition is hidden"},
      {0x80040154, "<Unknown error code>"},  // another facility
      {0x80042305, "<Unknown error code>"},  // a gap in the service's codes
      {0x8007FFFF, "<Unknown error code>"},  // facility 7 without a text
  };
  for (const auto &c : cases)
    EXPECT_EQ(VssErrorText(HRESULT(c.code)), QString::fromUtf8(c.text)) << std::hex << c.code;
  // Facility 7 carries a Windows error: the system's text for it.
  EXPECT_EQ(VssErrorText(E_ACCESSDENIED), WindowsErrorText(5));
  // Needed beside the comparison above, which would also pass if both texts were empty.
  // E_ACCESSDENIED is 0x80070005, and its low 16 bits give the Windows error 5.
  EXPECT_FALSE(VssErrorText(E_ACCESSDENIED).isEmpty());
}

TEST(VssErrors, CheckLogsThreeLinesAndRaises) {
  Sink sink;
  // Success is decided by the sign of the code, not by equality with S_OK. Both codes here are
  // nonzero but have the top bit clear, so nothing is logged or raised.
  CheckVssResult(S_FALSE, sink.Fn(), QStringLiteral("x"));
  CheckVssResult(VSS_S_ASYNC_FINISHED, sink.Fn(), QStringLiteral("x"));
  EXPECT_TRUE(sink.Lines.isEmpty());
  try {
    // The context string is used twice: quoted in the first log line, and at the front of the
    // exception message with the error text in brackets.
    CheckVssResult(VSS_E_VOLUME_NOT_SUPPORTED, sink.Fn(), QStringLiteral("A.B:C.D"));
    FAIL() << "no exception";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode(), VSS_E_VOLUME_NOT_SUPPORTED);
    EXPECT_EQ(e.Message(), QStringLiteral("A.B:C.D (VSS: specified volume is not supported)"));
  }
  EXPECT_EQ(sink.Lines,
            (QStringList{QStringLiteral("ERROR : COM call \"A.B:C.D\" failed."),
                         QStringLiteral("- Returned HRESULT = $8004230C"),
                         QStringLiteral("- Error text: VSS: specified volume is not supported")}));
  sink.Lines.clear();
  // An empty context is logged as "<unknown>", so the line never shows an empty pair of quotes.
  EXPECT_THROW(CheckVssResult(E_UNEXPECTED, sink.Fn(), QString()), EOleSysError);
  EXPECT_EQ(sink.Lines.value(0), QStringLiteral("ERROR : COM call \"<unknown>\" failed."));
  // Without a sink nothing is logged, but the failure still raises.
  EXPECT_THROW(CheckVssResult(E_UNEXPECTED, {}, QStringLiteral("x")), EOleSysError);
}

TEST(VssWriters, FailedIdentityQueryCarriesItsContext) {
  FakeWriter w;
  // Makes the first metadata query fail. The exception must then name the method and the call, as
  // any failure passed through CheckVssResult does.
  w.FailIdentity = VSS_E_UNEXPECTED;
  Sink sink;
  TVssWriter writer;
  writer.OnWriteLineToLog = sink.Fn();
  try {
    writer.Initialize(&w);
    FAIL() << "no exception";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TVssWriter.Initialize:Metadata.GetIdentity (VSS: an "
                                          "unexpected error was encountered)"));
  }
  // The three lines of a single failed check: Initialize stops there and logs nothing further.
  EXPECT_EQ(sink.Lines.size(), 3);
}

TEST(VssWriters, ComponentTreeFullPathsAncestorsAndTopLevel) {
  Machine m;
  FakeWriter w;
  w.Name = QStringLiteral("Sql Writer");
  // The logical paths vary in case, in outer backslashes and in being empty. A full path is a
  // backslash, the trimmed logical path, another backslash and the name: "\Sys\DB\" with "Data2"
  // gives "\Sys\DB\Data2", and an empty path with "Loose" gives "\Loose". The original case is
  // kept.
  w.Components = {Component(QStringLiteral("Sys"), QStringLiteral("Db"), false),
                  Component(QStringLiteral("Sys\\Db"), QStringLiteral("Data"), true),
                  Component(QStringLiteral("sys"), QStringLiteral("dbx"), true),
                  Component(QString(), QStringLiteral("Loose"), true),
                  Component(QStringLiteral("\\Sys\\DB\\"), QStringLiteral("Data2"), false)};
  TVssWriter writer;
  writer.Initialize(&w);
  ASSERT_EQ(writer.Components.size(), 5u);
  EXPECT_EQ(writer.WriterName, QStringLiteral("Sql Writer"));
  // Ids are stored as text, in braces and upper case, so the expected value is converted the same
  // way.
  EXPECT_EQ(writer.WriterId, w.Writer.toString(QUuid::WithBraces).toUpper());
  EXPECT_EQ(writer.InstanceId, w.Instance.toString(QUuid::WithBraces).toUpper());
  EXPECT_TRUE(writer.supportsRestore);
  const auto &c = writer.Components;
  EXPECT_EQ(c[0]->FullPath, QStringLiteral("\\Sys\\Db"));
  EXPECT_EQ(c[1]->FullPath, QStringLiteral("\\Sys\\Db\\Data"));
  EXPECT_EQ(c[2]->FullPath, QStringLiteral("\\sys\\dbx"));
  EXPECT_EQ(c[3]->FullPath, QStringLiteral("\\Loose"));
  EXPECT_EQ(c[4]->FullPath, QStringLiteral("\\Sys\\DB\\Data2"));

  EXPECT_TRUE(c[0]->IsAncestorOf(*c[1]));
  EXPECT_TRUE(c[0]->IsAncestorOf(*c[4]));   // ignoring case
  EXPECT_FALSE(c[0]->IsAncestorOf(*c[2]));  // \Sys\Dbx is no child of \Sys\Db
  EXPECT_FALSE(c[1]->IsAncestorOf(*c[0]));
  EXPECT_FALSE(c[0]->IsAncestorOf(*c[0]));
  TVssComponent same;
  // Equal to the first component's path except for case. Neither is an ancestor of the other,
  // since an ancestor must be strictly shorter and end at a separator.
  same.FullPath = QStringLiteral("\\SYS\\DB");
  EXPECT_FALSE(c[0]->IsAncestorOf(same));
  EXPECT_FALSE(same.IsAncestorOf(*c[0]));

  // Top level means that no other component in the list is an ancestor, not that the path is
  // short. "\Sys\Db" counts because nothing is listed at "\Sys", while "Data" and "Data2" lie
  // below it and don't.
  EXPECT_TRUE(c[0]->IsTopLevel);
  EXPECT_FALSE(c[1]->IsTopLevel);
  EXPECT_TRUE(c[2]->IsTopLevel);
  EXPECT_TRUE(c[3]->IsTopLevel);
  EXPECT_FALSE(c[4]->IsTopLevel);
  // Top level or selectable, and not excluded.
  EXPECT_TRUE(c[0]->CanBeExplicitlyIncluded());
  EXPECT_TRUE(c[1]->CanBeExplicitlyIncluded());
  EXPECT_FALSE(c[4]->CanBeExplicitlyIncluded());
  // Exclusion overrides the rest: this component is still selectable, but may no longer be
  // included.
  c[1]->IsExcluded = true;
  EXPECT_FALSE(c[1]->CanBeExplicitlyIncluded());
  // Component information obtained from the service must be given back exactly once: zero would be
  // a leak, two a double release.
  for (const auto &x : w.Components)
    EXPECT_EQ(std::static_pointer_cast<FakeComponent>(x)->Freed, 1);
}

TEST(VssWriters, DescriptorsGiveAffectedPathsAndVolumes) {
  Machine m;
  // The two long names, "/db" and the slashes come to 246 characters with the final slash, so any
  // data path of 14 or more takes the result past 259.
  const QString longDir = m.Data + QLatin1Char('/') + QString(120, QLatin1Char('a')) +
                          QLatin1Char('/') + QString(120, QLatin1Char('b')) + QStringLiteral("/db");
  qputenv("CVTEST_LONG_DIR", QFile::encodeName(longDir));
  auto comp =
      Component(QString(), QStringLiteral("Db"), true,
                {File(QStringLiteral("%CVTEST_LONG_DIR%"), QStringLiteral("*.mdf"), true),
                 File(m.Data + QStringLiteral("/Logs")), File(m.Data + QStringLiteral("/logs")),
                 File(m.Other + QStringLiteral("/x"))});
  // A database entry with no path. Database files come after the ordinary ones, so it becomes
  // descriptor 4, and its empty path and volume must be carried along without an error.
  comp->Databases = {File(QString())};
  FakeWriter w;
  w.Name = QStringLiteral("W");
  w.Components = {comp};
  TVssWriter writer;
  writer.Initialize(&w);
  const TVssComponent &c = *writer.Components[0];
  ASSERT_EQ(c.Descriptors.size(), 5u);
  // Expanded completely, however long.
  EXPECT_EQ(c.Descriptors[0]->ExpandedPath, longDir + QLatin1Char('/'));
  EXPECT_GT(c.Descriptors[0]->ExpandedPath.size(), 259);
  EXPECT_EQ(c.Descriptors[0]->fdType, VSS_FDT_FILELIST);
  EXPECT_EQ(c.Descriptors[4]->fdType, VSS_FDT_DATABASE);
  EXPECT_TRUE(c.Descriptors[4]->ExpandedPath.isEmpty());
  EXPECT_TRUE(c.Descriptors[4]->AffectedVolume.isEmpty());
  // Paths that differ only in case count once; so do volumes.
  EXPECT_EQ(c.AffectedPaths.size(), 4);
  // The list is sorted, so the empty path of the database entry comes first. Five descriptors
  // leave four paths because "Logs" and "logs" merge.
  EXPECT_EQ(c.AffectedPaths.first(), QString());
  const QString data = m.VolumeOf(m.Data), other = m.VolumeOf(m.Other);
  // The names of the two volumes are not known in advance, so the expected list is put in order
  // with the same caseless comparison as the real one. Three entries remain of five: the empty one
  // and one per volume.
  QStringList volumes{QString(), data, other};
  std::sort(volumes.begin(), volumes.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(c.AffectedVolumes, volumes);
  QString display;
  ASSERT_TRUE(VssVolumeDisplayName(data, display));
  EXPECT_EQ(display, m.Data);
  EXPECT_FALSE(VssVolumeDisplayName(
      QStringLiteral("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"), display));
  // The environment belongs to the whole test process, so the variable is removed before other
  // tests run.
  qunsetenv("CVTEST_LONG_DIR");
}

TEST(VssWriters, ListingsOfWritersComponentsAndFiles) {
  Machine m;
  auto comp = Component(QStringLiteral("Sys"), QStringLiteral("Db"), true,
                        {File(m.Data + QStringLiteral("/db"), QStringLiteral("*.db"), true)});
  // The component holds its files as interface pointers, which offer no way to set this field,
  // hence the cast back to the fake.
  std::static_pointer_cast<FakeFiledesc>(comp->Files.first())->Alternate = QStringLiteral("/alt");
  FakeWriter w;
  w.Name = QStringLiteral("W");
  w.Method = VSS_RME_CUSTOM;
  w.Conditions = VSS_WRE_NEVER;
  w.Excludes = {File(QStringLiteral("/tmp"), QStringLiteral("*.tmp"))};
  w.Components = {comp};
  Sink sink;
  TVssWriter writer;
  writer.OnWriteLineToLog = sink.Fn();
  writer.Initialize(&w);
  writer.Print(true);
  // Joined because some expected pieces lie in the middle of a longer entry. Checks on sink.Lines,
  // by contrast, demand that an entry matches from start to end.
  const QString all = sink.Lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(
      sink.Lines.value(0).startsWith(QStringLiteral("\r\n* WRITER \"W\"\r\n    - WriterId   = {")));
  EXPECT_TRUE(all.contains(QStringLiteral("    - Supports restore events = No\r\n")));
  EXPECT_TRUE(all.contains(QStringLiteral("    - Writer restore conditions = VSS_WRE_NEVER\r\n")));
  EXPECT_TRUE(all.contains(QStringLiteral("    - Restore method = VSS_RME_CUSTOM\r\n")));
  EXPECT_TRUE(sink.Lines.contains(QStringLiteral("    - Excluded files (1):")));
  // An exact match, so it also shows that a plain entry ends after the file pattern. The recursive
  // flag and alternate location are added only for the file entry below, which has both.
  EXPECT_TRUE(
      sink.Lines.contains(QStringLiteral("      - Exclude : Path = /tmp, Filespec = *.tmp")));
  EXPECT_TRUE(sink.Lines.contains(QStringLiteral("      - File List : Path = ") + m.Data +
                                  QStringLiteral("/db, Filespec = *.db Recursive : Yes ,Alternate "
                                                 "Location = /alt")));
  EXPECT_TRUE(
      all.contains(QStringLiteral("    - Component: \"W:\\Sys\\Db\"\r\n      - Name: \"Db\"\r\n"
                                  "      - Logical Path: \"Sys\"\r\n      - Full Path: "
                                  "\"\\Sys\\Db\"\r\n      - Caption: \"Db caption\"\r\n      "
                                  "- Type: VSS_CT_FILEGROUP [2]\r\n      - Is Selectable: "
                                  "Yes\r\n      - Is top level: Yes\r\n      - Notify on "
                                  "backup complete: No")));
  EXPECT_TRUE(sink.Lines.contains(QStringLiteral("      - Components (1):")));
  EXPECT_TRUE(
      sink.Lines.contains(QStringLiteral("          - ") + m.Data + QStringLiteral("/db/")));
  EXPECT_TRUE(sink.Lines.contains(QStringLiteral("          - ") + m.VolumeOf(m.Data) +
                                  QStringLiteral(" [") + m.Data + QLatin1Char(']')));

  // A valid constant that has no text of its own and shares "Undefined" with values outside the
  // enumeration, such as 9 below.
  EXPECT_EQ(TVssWriter::GetStringFromRestoreMethod(VSS_RME_RESTORE_AT_REBOOT_IF_CANNOT_REPLACE),
            QStringLiteral("Undefined"));
  EXPECT_EQ(TVssWriter::GetStringFromRestoreMethod(VSS_RME_RESTORE_STOP_START),
            QStringLiteral("VSS_RME_RESTORE_STOP_START"));
  EXPECT_EQ(TVssWriter::GetStringFromRestoreMethod(_VSS_RESTOREMETHOD_ENUM(9)),
            QStringLiteral("Undefined"));
  EXPECT_EQ(TVssWriter::GetStringFromRestoreConditions(_VSS_WRITERRESTORE_ENUM(4)),
            QStringLiteral("Undefined"));
  EXPECT_EQ(TVssComponent::GetStringFromComponentType(VSS_CT_UNDEFINED),
            QStringLiteral("Unknown constant"));
  // No sink: no listing, no failure.
  writer.OnWriteLineToLog = nullptr;
  // A component has its own output function, separate from the writer's. Both must be cleared for
  // Print to run with no sink at all.
  writer.Components[0]->OnWriteLineToLog = nullptr;
  writer.Print(true);
}

namespace {
// Offers just a path, a type and a name, which is all a component has when it is read for a
// restore.
struct FakeRestoreComponent : IVssComponent {
  QString Lp, Name;
  HRESULT GetLogicalPath(QString *p) override {
    *p = Lp;
    return S_OK;
  }
  HRESULT GetComponentType(_VSS_COMPONENT_TYPE *t) override {
    *t = VSS_CT_DATABASE;
    return S_OK;
  }
  HRESULT GetComponentName(QString *n) override {
    *n = Name;
    return S_OK;
  }
};
struct FakeWriterComponents : IVssWriterComponentsExt {
  QList<std::shared_ptr<IVssComponent>> Items;
  HRESULT GetComponentCount(uint32_t *n) override {
    *n = uint32_t(Items.size());
    return S_OK;
  }
  HRESULT GetWriterInfo(VSS_ID *, VSS_ID *) override { return S_OK; }
  // An index past the end yields a null pointer together with S_OK, so the code under test has to
  // keep within GetComponentCount.
  HRESULT GetComponent(uint32_t i, std::shared_ptr<IVssComponent> *p) override {
    *p = Items.value(qsizetype(i));
    return S_OK;
  }
};
}  // namespace

TEST(VssWriters, ComponentsForRestore) {
  auto a = std::make_shared<FakeRestoreComponent>();
  a->Lp = QStringLiteral("Sys");
  a->Name = QStringLiteral("Db");
  FakeWriterComponents wc;
  wc.Items = {a};
  Sink sink;
  TVssWriter writer;
  // Set by hand because Initialize, which would read the name from the metadata, is not called
  // here. The component made below must take it over.
  writer.WriterName = QStringLiteral("W");
  writer.OnWriteLineToLog = sink.Fn();
  // An empty component left in place beforehand. The list must hold one entry afterwards, which
  // shows that it is rebuilt and not added to.
  writer.Components.push_back(std::make_unique<TVssComponent>());
  writer.InitializeComponentsForRestore(&wc);
  ASSERT_EQ(writer.Components.size(), 1u);
  EXPECT_EQ(writer.Components[0]->FullPath, QStringLiteral("\\Sys\\Db"));
  EXPECT_EQ(writer.Components[0]->CompType, VSS_CT_DATABASE);
  EXPECT_EQ(writer.Components[0]->WriterName, QStringLiteral("W"));
  // The restore interface used here supplies no file lists, so there is nothing to make
  // descriptors from.
  EXPECT_TRUE(writer.Components[0]->Descriptors.empty());
  EXPECT_EQ(sink.Lines,
            QStringList{QStringLiteral("- Found component available for restore : \"\\Sys\\Db\"")});
}
