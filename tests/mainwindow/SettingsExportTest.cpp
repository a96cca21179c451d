// Export and import of the settings and task files: the archive read back
// by unzip, an export imported again, and hostile archives that try to
// write outside the task folder.

#include "SettingsExport.h"
#include "TestEnv.h"
#include "ZipUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace TestEnv;

namespace {

// Each test gets its own temporary root with a settings file and a task folder. Of the files in
// the task folder, six have a task extension and belong in an export; note.txt and the file in the
// subfolder must stay out, which is why the tests expect a count of 6.
struct Fixture {
  QString root = makeTempDir(QStringLiteral("export"));
  QString settings = root + "/settings/Corvane.ini";
  QString tasks = root + "/tasks/";
  QString archive = root + "/stick/CvSave.zip";

  Fixture() {
    writeFile(settings, "\xFF\xFE[\0C\0o\0n\0f\0i\0g\0]\0");
    QDir().mkpath(root + "/stick");
    for (const char *name : {"b.buj", "a.buj", "r.rsj", "v.vfj", "c.cuj", "d.dvj", "note.txt"})
      writeFile(tasks + name, QByteArray("[Global]\r\nName=") + name + "\r\n");
    writeFile(tasks + "sub/s.buj", "in a subfolder");
  }
};

// zipinfo -1 prints one entry name per line in archive order, so callers can check the order as
// well as the names. EXPECT is used because ASSERT needs a function that returns void.
QStringList EntryNames(const QString &Archive) {
  const RunResult r = run(QStringLiteral("zipinfo"), {"-1", Archive});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

// An archive of entries with the given names (and their names as data),
// made by Python's zipfile.
void MakeArchive(const QString &Archive, const QStringList &Names) {
  // ZipInfo keeps "..", a leading slash and backslashes as given, so the names reach the importer
  // unchanged. With the name as the data, a test can tell from an extracted file which entry it
  // came from.
  const RunResult r = run(QStringLiteral("/usr/bin/python3"),
                          QStringList{"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    for n in sys.argv[2:]:\n"
                                      "        z.writestr(zipfile.ZipInfo(n), n)\n",
                                      Archive} +
                              Names);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}

// Lists a folder recursively with paths relative to it, sorted by name within each folder. Folders
// end in "/" and links in "@", so a link and a regular file of the same name give different
// results.
QStringList Tree(const QString &Dir) {
  QStringList files;
  QDir d(Dir);
  for (const QFileInfo &i : d.entryInfoList(
           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
    // The link test comes first because isDir() follows links. A link to a folder is thus marked
    // "@", and the next condition keeps the recursion from leaving the tree through it.
    files << i.fileName() + (i.isSymLink() ? "@" : i.isDir() ? "/" : "");
    if (i.isDir() && !i.isSymLink())
      for (const QString &f : Tree(i.filePath())) files << i.fileName() + "/" + f;
  }
  return files;
}

}  // namespace

TEST(SettingsExport, ExportThenImportGivesTheSameFiles) {
  if (!haveProgram("zipinfo")) GTEST_SKIP() << "zipinfo missing";
  Fixture f;
  const TExportResult result = ExportSettingsArchive(f.archive, f.settings, f.tasks);
  EXPECT_TRUE(result.ZipError.isEmpty()) << result.ZipError.toStdString();
  EXPECT_TRUE(result.Errors.isEmpty());
  // Count covers the task files only; with the settings file the archive has seven entries.
  EXPECT_EQ(result.Count, 6);
  // The settings first, then the task files in the order of the masks.
  const QStringList names = EntryNames(f.archive);
  // This must stop the test on failure, since names[0] below needs a filled list.
  ASSERT_EQ(names.size(), 7);
  EXPECT_EQ(names[0], "Corvane.ini");
  // Files of one mask are sorted by name: the fixture writes b.buj before a.buj, yet a.buj comes
  // first here.
  EXPECT_EQ(names.mid(1, 2).join(' ') + " " + names.mid(3).join(' '),
            QStringList({"Tasks/a.buj", "Tasks/b.buj"}).join(' ') + " " +
                QStringList({"Tasks/r.rsj", "Tasks/v.vfj", "Tasks/c.cuj", "Tasks/d.dvj"}).join(' '))
      << names.join(' ').toStdString();
  EXPECT_EQ(run("unzip", {"-tq", f.archive}).exitCode, 0);
  // Qt's permission flags use one hex digit per class, so 0x0077 covers group and others. The
  // archive must be open to its owner alone.
  EXPECT_EQ(QFileInfo(f.archive).permissions() & 0x0077, 0);

  const QString target = f.root + "/imported/";
  QDir().mkpath(target);
  TSettingsImport import(f.archive);
  ASSERT_TRUE(import.HasSettings());
  QString error;
  EXPECT_EQ(import.ExtractTasks(target, error), 6);
  EXPECT_TRUE(error.isEmpty());
  for (const char *name : {"a.buj", "b.buj", "r.rsj", "v.vfj", "c.cuj", "d.dvj"})
    EXPECT_EQ(readFile(target + name), readFile(f.tasks + name)) << name;
  // Six files and no seventh: ExtractTasks leaves Corvane.ini to ExtractSettings.
  EXPECT_EQ(Tree(target).size(), 6);
  const QString settings = f.root + "/new/Corvane.ini";
  QDir().mkpath(f.root + "/new");
  import.ExtractSettings(settings);
  EXPECT_EQ(readFile(settings), readFile(f.settings));
}

TEST(SettingsExport, EmptyTaskFolderExportsTheSettings) {
  if (!haveProgram("zipinfo")) GTEST_SKIP() << "zipinfo missing";
  Fixture f;
  const QString empty = f.root + "/empty/";
  QDir().mkpath(empty);
  const TExportResult result = ExportSettingsArchive(f.archive, f.settings, empty);
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(EntryNames(f.archive), QStringList{"Corvane.ini"});
}

TEST(SettingsExport, EntryNamesAreFileNames) {
  const struct {
    const char *Entry, *Name;
  } cases[] = {{"Tasks/a.buj", "a.buj"},
               {"Tasks/../x.buj", "x.buj"},
               {"Tasks\\..\\y.buj", "y.buj"},
               {"Tasks/sub/z.buj", "z.buj"},
               {"Tasks/..", ""},
               {"Tasks/.", ""},
               {"Tasks/", ""},
               {"Tasks\\", ""},
               {"/etc/passwd", "passwd"}};
  // Only the part after the last slash or backslash counts, so "Tasks\..\y.buj" gives "y.buj". A
  // last part that is empty, "." or ".." gives an empty name.
  for (const auto &c : cases) EXPECT_EQ(ImportEntryName(c.Entry), c.Name) << c.Entry;
}

TEST(SettingsExport, HostileArchiveWritesOnlyIntoTheTaskFolder) {
  Fixture f;
  const QString outside = f.root + "/outside/";
  const QString tasks = outside + "tasks/";
  QDir().mkpath(tasks);
  writeFile(outside + "victim.txt", "keep");
  // A link in the place of an entry's file points outside.
  ASSERT_TRUE(QFile::link(outside + "victim.txt", tasks + "link.buj"));
  const QString archive = f.root + "/hostile.zip";
  MakeArchive(archive, {"Corvane.ini", "Tasks/../x.buj", "/etc/cv-import-test.buj", "Tasks/..",
                        "Tasks/", "Tasks\\..\\..\\y.buj", "Tasks/sub/../../z.buj", "Tasks/link.buj",
                        "../w.buj", "Other/o.buj"});
  TSettingsImport import(archive);
  QString error;
  // The four are x.buj, y.buj, z.buj and link.buj, each reduced to its last name part. Entries not
  // under "Tasks/" are passed over, and so are "Tasks/.." and "Tasks/", which have no file name
  // left.
  EXPECT_EQ(import.ExtractTasks(tasks, error), 4) << error.toStdString();
  EXPECT_EQ(Tree(tasks), QStringList({"link.buj", "x.buj", "y.buj", "z.buj"}));
  EXPECT_EQ(readFile(tasks + "x.buj"), "Tasks/../x.buj");
  // The link itself is replaced by a regular file, so the tree above shows no "@" and the data
  // does not go through the link into victim.txt.
  EXPECT_EQ(readFile(tasks + "link.buj"), "Tasks/link.buj");
  EXPECT_EQ(Tree(outside), QStringList({"tasks/", "tasks/link.buj", "tasks/x.buj", "tasks/y.buj",
                                        "tasks/z.buj", "victim.txt"}));
  EXPECT_EQ(readFile(outside + "victim.txt"), "keep");
  EXPECT_FALSE(QFileInfo::exists("/etc/cv-import-test.buj"));
  EXPECT_FALSE(QFileInfo::exists(f.root + "/w.buj"));
}

TEST(SettingsExport, PreviewShowsTaskFolderAndUtilities) {
  Fixture f;
  writeFile(f.settings,
            "[Config]\r\nJobDir=/media/stick/tasks/\r\n[Utilities]\r\nCount=2\r\n"
            "App00=Editor|/usr/bin/editor\r\nApp01=Run me|/tmp/evil.sh\r\n");
  ExportSettingsArchive(f.archive, f.settings, f.tasks);
  TSettingsImport import(f.archive);
  const TSettingsPreview preview = import.PreviewSettings();
  EXPECT_EQ(preview.TaskDir, "/media/stick/tasks/");
  EXPECT_EQ(preview.Utilities, QStringList({"Editor: /usr/bin/editor", "Run me: /tmp/evil.sh"}));
}

TEST(SettingsExport, NotAnArchive) {
  Fixture f;
  writeFile(f.archive, "no zip archive");
  EXPECT_THROW(TSettingsImport{f.archive}, EZipError);
  // This archive does hold a Corvane.ini, but as its second entry, and HasSettings is false. An
  // export writes the settings as the first entry.
  MakeArchive(f.archive, {"Tasks/a.buj", "Corvane.ini"});
  EXPECT_FALSE(TSettingsImport(f.archive).HasSettings());
}
