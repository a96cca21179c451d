// The installed suite: `cmake --install` of this build into a temporary
// prefix, and every program started from there with "-?" and "--version"
// (no build folder on any path, no display), its manual page rendered and
// compared with its option table, and the desktop entries, the MIME types
// and the AppStream data checked with the tools of the desktop.

#include "CommandLine.h"
#include "CvVersion.h"
#include "HelpTexts.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace TestEnv;

namespace {

// The same text is expected in the output of "--version", on top of the changelog and as a release
// in the AppStream data.
const QString Version = QStringLiteral(CV_VERSION_TEXT);

// Every program, and whether a user starts it by name (a link in bin/).
struct TInstalledProgram {
  // The name of the file in libexec/corvane, and also of the manual page, the last part of the
  // desktop entry's id and the first word of the version line.
  const char *Name;
  bool InBin;
  // True if the program has a desktop entry and an icon of its own.
  bool Window;
};
// The tests below loop over this table, so a newly installed program needs a row to be checked.
// Seven rows have Window set, and the folder of desktop entries must hold exactly as many files.
const TInstalledProgram Programs[] = {
    {"Corvane", true, true},      {"CvScheduler", true, false}, {"CvRestore", true, true},
    {"CvDevices", true, true},    {"CvMailBackup", true, true}, {"CvStarter", true, true},
    {"CvPlaner", true, true},     {"CvWatchdog", true, true},   {"CvForceWatchdog", true, false},
    {"CvUninstall", true, false}, {"CvRestart", false, false},  {"Cvterminate", false, false},
};

// Empty until SetUpTestSuite has run. ProgramPath and UserEnvironment build on it, so they give
// useful paths only inside the tests of the fixture.
QString Prefix;  // the installed tree of this test program

// A program with a link is started through that link, so the start also proves that its libraries
// are found from there. CvRestart has none and gives Prefix + "/libexec/corvane/CvRestart".
QString ProgramPath(const TInstalledProgram &P) {
  return Prefix + (P.InBin ? QStringLiteral("/bin/") : QStringLiteral("/libexec/corvane/")) +
         QLatin1String(P.Name);
}

// The environment of a user's start: the installed bin/ and the system's
// folders on PATH, the private home, no display, no library path.
QProcessEnvironment UserEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With LD_LIBRARY_PATH left in, a wrong run path could go unnoticed. With a display or a chosen
  // Qt platform left in, so could a program that needs a window system just to print its usage.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH",
                           "LD_PRELOAD", "XDG_DATA_DIRS"})
    env.remove(QLatin1String(name));
  env.insert(QStringLiteral("PATH"), Prefix + QStringLiteral("/bin:/usr/bin:/bin"));
  // The installed share/ comes first, so that gio finds the suite's MIME types and desktop
  // entries; /usr/share adds those of the system.
  env.insert(QStringLiteral("XDG_DATA_DIRS"), Prefix + QStringLiteral("/share:/usr/share"));
  return env;
}

RunResult RunInstalled(const QString &Program, const QStringList &Args) {
  return runWith(UserEnvironment(), Program, Args, {}, 60000, homeDir());
}

class InstallE2e : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so all tests share one
  // installed tree. What a test adds to that tree is seen by the tests after it.
  static void SetUpTestSuite() {
    Prefix = makeTempDir(QStringLiteral("prefix"));
    // "--prefix" replaces the prefix that the build was configured with, so nothing is written to
    // the real system folders.
    const RunResult r = run(QStringLiteral(CV_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(CV_BINARY_DIR),
                             QStringLiteral("--prefix"), Prefix});
    InstallOutput = r.out + r.err;
    // The result is only noted here; SetUp turns it into a failure of each test.
    Installed = r.exitCode == 0;
  }
  // After a failed install a test stops here with cmake's own output, instead of reporting one
  // missing file after the other.
  void SetUp() override { ASSERT_TRUE(Installed) << InstallOutput.toStdString(); }
  static inline bool Installed = false;
  static inline QByteArray InstallOutput;
};

TEST_F(InstallE2e, ProgramsLibrariesAndLinksAreInTheirFolders) {
  for (const TInstalledProgram &p : Programs) {
    SCOPED_TRACE(p.Name);
    // The program itself lies in libexec/corvane even if it has a link in bin/.
    const QString exe = Prefix + QStringLiteral("/libexec/corvane/") + QLatin1String(p.Name);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    const QFileInfo link(Prefix + QStringLiteral("/bin/") + QLatin1String(p.Name));
    // isSymLink() is false for a path that does not exist, so one comparison serves both kinds of
    // program.
    EXPECT_EQ(link.isSymLink(), p.InBin);
    if (p.InBin) {
      // Both sides are resolved, so it does not matter whether the link is relative or whether the
      // temporary folder is itself reached through a link. A dangling link resolves to an empty
      // path and fails.
      EXPECT_EQ(link.canonicalFilePath(), QFileInfo(exe).canonicalFilePath());
    }
    // The run path is relative to the program: the tree works wherever it lies.
    const RunResult dyn = run(QStringLiteral("readelf"), {QStringLiteral("-d"), exe});
    // $ORIGIN is the folder of the program, so from libexec/corvane the path leads two levels up
    // and into lib/corvane. The brackets are those readelf prints around the whole run path: a
    // second folder in it would fail the test.
    EXPECT_TRUE(dyn.out.contains("[$ORIGIN/../../lib/corvane]")) << dyn.out.toStdString();
    EXPECT_FALSE(dyn.out.contains(CV_BINARY_DIR));
    // Every library resolves, the suite's own from the installed folder.
    const RunResult ldd = run(QStringLiteral("ldd"), {exe});
    EXPECT_EQ(ldd.exitCode, 0);
    EXPECT_FALSE(ldd.out.contains("not found")) << ldd.out.toStdString();
    EXPECT_FALSE(ldd.out.contains(CV_BINARY_DIR)) << ldd.out.toStdString();
    // ldd prints paths that still contain the "../.." of the run path, so the expected folder and
    // the path found are both compared in canonical form.
    const QString root = QFileInfo(Prefix).canonicalFilePath() + QStringLiteral("/lib/corvane/");
    // In a line such as "libcv_x.so => /p/lib/corvane/libcv_x.so (0x...)" the first group is the
    // name asked for and the second the file found. Libraries of the system do not match.
    static const QRegularExpression own(QStringLiteral("(libcv_\\w+\\.so) => (\\S+)"));
    int ownLibraries = 0;
    for (const QRegularExpressionMatch &m : own.globalMatch(QString::fromUtf8(ldd.out))) {
      ++ownLibraries;
      // The resolved file must still have the name that was asked for, so a library that is a link
      // to a differently named file would fail.
      EXPECT_EQ(QFileInfo(m.captured(2)).canonicalFilePath(), root + m.captured(1));
    }
    // Without this count the loop would pass unnoticed if the pattern matched nothing.
    EXPECT_GT(ownLibraries, 0) << ldd.out.toStdString();
  }
  // Corvane's windows library, loaded by its path beside the others.
  const QString windows = Prefix + QStringLiteral("/lib/corvane/libcv_mainwindow_ui.so");
  // The ldd runs above do not cover this library, because one that is loaded at run time is not
  // among a program's listed dependencies.
  ASSERT_TRUE(QFileInfo::exists(windows));
  const RunResult ldd = run(QStringLiteral("ldd"), {windows});
  EXPECT_FALSE(ldd.out.contains("not found")) << ldd.out.toStdString();
  EXPECT_FALSE(ldd.out.contains(CV_BINARY_DIR)) << ldd.out.toStdString();
  EXPECT_TRUE(
      QFileInfo::exists(Prefix + QStringLiteral("/libexec/corvane/images/dialogs-plain.zip")));
}

// The package's copyright file, in Debian's machine-readable format, its
// changelog (Debian's format, packed as gzip -9n) with this version on top,
// and lintian's overrides of the package.
TEST_F(InstallE2e, TheCopyrightFileIsInTheDocumentationFolder) {
  const QString changelog = Prefix + QStringLiteral("/share/doc/corvane/changelog.gz");
  const QByteArray packed = readFile(changelog);
  // The fixed part of a gzip header is ten bytes long; the check of bytes 4 to 7 needs it to be
  // there.
  ASSERT_GT(packed.size(), 10);
  // Four zero bytes mean that no time is stored, so packing the same text again gives the same
  // file.
  EXPECT_EQ(packed.mid(4, 4), QByteArray(4, '\0')) << "a time stamp in the gzip header";
  const RunResult log = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), changelog});
  // The closing parenthesis belongs to the comparison: it keeps version 6.1 from being accepted
  // where the changelog says 6.10.
  EXPECT_TRUE(log.out.startsWith("corvane (" + Version.toUtf8() + ") ")) << log.out.toStdString();
  // Debian's format wants two spaces between the address and the date, hence the two at the end.
  EXPECT_TRUE(log.out.contains("\n -- Corvane maintainers <maintainers@corvane.org>  "));
  EXPECT_TRUE(QFileInfo::exists(Prefix + QStringLiteral("/share/lintian/overrides/corvane")));

  const QString text =
      QString::fromUtf8(readFile(Prefix + QStringLiteral("/share/doc/corvane/copyright")));
  EXPECT_TRUE(text.startsWith(QStringLiteral(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nUpstream-Name: Corvane\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nFiles: *\n")));
}

// The help pages: every file of the source tree's pages as a file of its
// own below share/corvane/help (where the installed programs look for them,
// CvUtilsTest), none in the program folder.
TEST_F(InstallE2e, HelpPagesAreInstalledBelowShare) {
  const QDir source(QStringLiteral(CV_SOURCE_DIR "/resources/help"));
  const QStringList files = source.entryList(QDir::Files);
  // A wrong source path would give an empty list and a loop that checks nothing; this line catches
  // that.
  EXPECT_TRUE(files.contains(QStringLiteral("index.html")));
  const QString help = Prefix + QStringLiteral("/share/corvane/help/");
  for (const QString &name : files) {
    SCOPED_TRACE(name.toStdString());
    const QFileInfo installed(help + name);
    EXPECT_TRUE(installed.isFile() && !installed.isSymLink());
    EXPECT_EQ(readFile(help + name), readFile(source.filePath(name)));
  }
  // Both lists are sorted the same way by entryList, so equality also finds a page in the
  // installed folder that the source does not have.
  EXPECT_EQ(QDir(help).entryList(QDir::Files), files);
  EXPECT_FALSE(QFileInfo::exists(Prefix + QStringLiteral("/libexec/corvane/cve-help")));
}

TEST_F(InstallE2e, EveryProgramTellsItsUsageAndVersionWithoutADisplay) {
  for (const TInstalledProgram &p : Programs) {
    SCOPED_TRACE(p.Name);
    const QString name = QLatin1String(p.Name);
    const RunResult version = RunInstalled(ProgramPath(p), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // The whole output is compared, so one more line would fail: CvRestore has to print "CvRestore
    // (Corvane) ", the version and a line end.
    EXPECT_EQ(QString::fromUtf8(version.out),
              name + QStringLiteral(" (Corvane) ") + Version + QLatin1Char('\n'));
    // A warning about a missing display or platform plugin would show up here even if the exit
    // code is 0.
    EXPECT_EQ(version.err, QByteArray());
    for (const QString &ask : {QStringLiteral("-?"), QStringLiteral("--help")}) {
      const RunResult usage = RunInstalled(ProgramPath(p), {ask});
      EXPECT_EQ(usage.exitCode, 0) << usage.err.toStdString();
      // Without the multiline option "^" matches only at the very start of the output. The blank
      // or line end after the name keeps a longer name from passing.
      EXPECT_TRUE(QString::fromUtf8(usage.out).contains(
          QRegularExpression(QStringLiteral("^Usage: ") + name + QStringLiteral("[ \\n]"))))
          << usage.out.toStdString();
      EXPECT_EQ(usage.err, QByteArray());
    }
  }
}

TEST_F(InstallE2e, ManPagesRenderAndListTheOptionTable) {
  for (const TInstalledProgram &p : Programs) {
    SCOPED_TRACE(p.Name);
    const QString page = Prefix + QStringLiteral("/share/man/man1/") + QLatin1String(p.Name) +
                         QStringLiteral(".1.gz");
    ASSERT_TRUE(QFileInfo::exists(page));
    // chopped(3) takes off ".gz": the unpacked page must not be installed beside the packed one.
    EXPECT_FALSE(QFileInfo::exists(page.chopped(3)));
    // gzip -9n, as Debian's policy wants: no file name, no time stamp.
    const QByteArray packed = readFile(page);
    ASSERT_GT(packed.size(), 10);
    // The first two bytes mark a gzip file, the third names deflate as its method.
    EXPECT_EQ(packed.left(3), QByteArray("\x1f\x8b\x08", 3));
    // Bit 0x08 of the flag byte says that a file name follows the header.
    EXPECT_EQ(packed[3] & 0x08, 0) << "a file name in the gzip header";
    EXPECT_EQ(packed.mid(4, 4), QByteArray(4, '\0')) << "a time stamp in the gzip header";
    const RunResult unpacked = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
    ASSERT_EQ(unpacked.exitCode, 0);
    const QString text = QString::fromUtf8(unpacked.out);
    // groff is given the plain text, so the unpacked page goes into a temporary folder, not into
    // the installed tree.
    const QString plain = makeTempDir(QStringLiteral("man")) + QLatin1Char('/') +
                          QLatin1String(p.Name) + QStringLiteral(".1");
    writeFile(plain, unpacked.out);
    // man renders it; groff finds nothing to warn about.
    QProcessEnvironment env = UserEnvironment();
    // "cat" keeps man from waiting in a pager, and the fixed width makes the text independent of
    // the terminal the test runs in.
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // "-l" makes man take the argument as a file, so a page of the same name on the machine is not
    // shown instead.
    const RunResult man = runWith(env, QStringLiteral("man"), {QStringLiteral("-l"), page});
    const QString shown = QString::fromUtf8(man.out);
    EXPECT_EQ(man.exitCode, 0) << man.err.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("NAME"))) << shown.toStdString();
    // The NAME section reads "CvRestore - ..."; "\s+" allows for whatever space or line break man
    // puts before the dash.
    EXPECT_TRUE(
        shown.contains(QRegularExpression(QLatin1String(p.Name) + QStringLiteral("\\s+- "))))
        << shown.toStdString();
    // "-ww" turns on all warnings and "-z" drops the formatted text, so what remains on the error
    // output is a complaint about the page.
    const RunResult groff =
        run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                      QStringLiteral("-ww"), QStringLiteral("-z"), plain});
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_EQ(groff.err, QByteArray());

    // The page's options are those of the program's usage, in order.
    const QStringList options = ManPageOptions(text);
    const RunResult usage = RunInstalled(ProgramPath(p), {QStringLiteral("--help")});
    EXPECT_EQ(options, UsageOptions(QString::fromUtf8(usage.out)));
  }
  // Corvane's: every row of the table of its command line, in the order in
  // which the rows are tried.
  QStringList table;
  // This table is linked into the test itself. The loop above compares a page with what the
  // program prints; here the page is held against the table in the code.
  for (const TOptionHelp &o : MainProgramHelp().Options) table << o.Name;
  const auto pageOf = [](const char *Name) {
    return QString::fromUtf8(
        run(QStringLiteral("gzip"),
            {QStringLiteral("-dc"), Prefix + QStringLiteral("/share/man/man1/") +
                                        QLatin1String(Name) + QStringLiteral(".1.gz")})
            .out);
  };
  EXPECT_EQ(ManPageOptions(pageOf("Corvane")), table);
  // A known name proves that the comparison above was not one of two empty lists.
  EXPECT_TRUE(table.contains(QStringLiteral("force")));
  EXPECT_EQ(ManPageOptions(pageOf("CvRestore")),
            (QStringList{"dir", "sched", "zip", "path", "dark", "lang"}));
  EXPECT_TRUE(table.contains(QStringLiteral("timeslot")));
}

TEST_F(InstallE2e, DesktopEntriesMimeTypesAndMetainfoPassTheirValidators) {
  const QString share = Prefix + QStringLiteral("/share");
  QStringList entries;
  for (const TInstalledProgram &p : Programs) {
    if (!p.Window) continue;
    SCOPED_TRACE(p.Name);
    // Entry and icon share this id: CvRestore has org.corvane.CvRestore.desktop and
    // org.corvane.CvRestore.svg.
    const QString id = QStringLiteral("org.corvane.") + QLatin1String(p.Name);
    const QString entry =
        share + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
    ASSERT_TRUE(QFileInfo::exists(entry));
    entries << entry;
    const RunResult valid = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString();
    // The validator also prints hints and warnings that leave its exit code at 0, so its output
    // has to be empty as well.
    EXPECT_EQ(valid.out + valid.err, QByteArray()) << valid.out.toStdString();
    const QString text = QString::fromUtf8(readFile(entry));
    // The bare name, without a folder: the desktop finds the program through PATH, which is why it
    // needs its link in bin/.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + QLatin1String(p.Name)));
    EXPECT_TRUE(QFileInfo::exists(share + QStringLiteral("/icons/hicolor/scalable/apps/") + id +
                                  QStringLiteral(".svg")));
  }
  // This count has to come before update-desktop-database below, which writes its cache file into
  // the same folder and would make it one more.
  EXPECT_EQ(QDir(share + QStringLiteral("/applications")).entryList(QDir::Files).size(),
            entries.size());

  const QString metainfo = share + QStringLiteral("/metainfo/org.corvane.Corvane.metainfo.xml");
  // "--no-net" keeps the result from depending on whether the links in the data can be reached.
  const RunResult appstream =
      run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                           QStringLiteral("--no-color"), metainfo});
  EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString() << appstream.err.toStdString();
  // The tag is left open in the comparison, since further attributes may follow the version.
  EXPECT_TRUE(readFile(metainfo).contains("<release version=\"" + Version.toUtf8() + "\""));

  // The types as the desktop reads them: the database built from the
  // package file, and GIO's answer for a file of each kind.
  const RunResult mime =
      run(QStringLiteral("update-mime-database"), {share + QStringLiteral("/mime")});
  // gio reads the generated database and not the package file, so without this step it would not
  // know the new types.
  ASSERT_EQ(mime.exitCode, 0) << mime.err.toStdString();
  const RunResult apps =
      run(QStringLiteral("update-desktop-database"), {share + QStringLiteral("/applications")});
  // This builds the cache that leads from a MIME type to the entries naming it, which "gio mime"
  // needs below.
  ASSERT_EQ(apps.exitCode, 0) << apps.err.toStdString();
  const QString files = makeTempDir(QStringLiteral("typed"));
  struct TType {
    const char *Extension, *Type, *Program;
  };
  // Extension, the type it must be given, and the program whose entry must offer to open that
  // type.
  const TType types[] = {
      {"buj", "application/x-corvane-buj", "Corvane"},
      {"rsj", "application/x-corvane-rsj", "Corvane"},
      {"vfj", "application/x-corvane-vfj", "Corvane"},
      {"cuj", "application/x-corvane-cuj", "Corvane"},
      {"dvj", "application/x-corvane-dvj", "CvDevices"},
      {"gze", "application/x-corvane-gze", "CvRestore"},
      {"enc", "application/x-corvane-enc", "CvRestore"},
  };
  for (const TType &t : types) {
    SCOPED_TRACE(t.Extension);
    const QString file = files + QStringLiteral("/task.") + QLatin1String(t.Extension);
    // The content is the same for every extension, so only the file name can tell the types apart.
    writeFile(file, "[Task]\n");
    const RunResult info = runWith(UserEnvironment(), QStringLiteral("gio"),
                                   {QStringLiteral("info"), QStringLiteral("-a"),
                                    QStringLiteral("standard::content-type"), file});
    EXPECT_TRUE(info.out.contains(QByteArray("content-type: ") + t.Type)) << info.out.toStdString();
    const RunResult app = runWith(UserEnvironment(), QStringLiteral("gio"),
                                  {QStringLiteral("mime"), QLatin1String(t.Type)});
    EXPECT_TRUE(app.out.contains(QByteArray("org.corvane.") + t.Program + ".desktop"))
        << app.out.toStdString();
  }
}

TEST_F(InstallE2e, TheAutostartEntryPointsAtTheInstalledProgram) {
  // A configuration folder of its own, so that the entry read below can only come from this run.
  const QString autostart = makeTempDir(QStringLiteral("config"));
  QProcessEnvironment env = UserEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), autostart);
  const RunResult r = runWith(env, Prefix + QStringLiteral("/bin/CvScheduler"),
                              {QStringLiteral("--install-autostart")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString entry = QString::fromUtf8(
      readFile(autostart + QStringLiteral("/autostart/corvane-scheduler.desktop")));
  // The program is started through its link in bin/, but the entry has to name the real file in
  // libexec/corvane.
  const QString installed =
      QFileInfo(Prefix + QStringLiteral("/libexec/corvane/CvScheduler")).canonicalFilePath();
  // The path may be written with or without quotes. The closing quote is not compared, and
  // arguments may follow.
  EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + installed) ||
              entry.contains(QStringLiteral("Exec=\"") + installed))
      << entry.toStdString();
  EXPECT_FALSE(entry.contains(QStringLiteral(CV_BINARY_DIR)));
}

}  // namespace
