/*
 * Runs shell-style operations (folder lookup, shortcuts, trash, delete, copy, move) on a real file
 * system and judges them by what lies on disk afterwards as well as by the returned number.
 * Shortcuts go through a writer, then through independent tools such as a validator and GLib's
 * parser, and then back through the reader. Functions with Item in their name, and the move
 * without a title, report failures as negative HRESULTs, while the older forms give plain Windows
 * error numbers. The cases share one home and its XDG folders, so a case that changes the
 * environment or a shared folder can affect others.
 */
#include "WinShell.h"

#include "FakeInteraction.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::run;
using TestEnv::writeFile;

namespace {

QString Home() { return TestEnv::homeDir(); }
// Read from the environment at each call. With the variable unset this is an empty string, and
// TrashDir() would become "/Trash" at the root of the file system.
QString ConfigHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
QString TrashDir() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"); }

// desktop-file-validate's verdict: empty when the file is valid.
QString Validate(const QString &file) {
  const auto r = run(QStringLiteral("desktop-file-validate"), {file});
  // Output on stdout counts as a failure even with exit code 0, so warnings and hints fail a test
  // too. The text returned for a failure is never empty, because the exit code is always appended.
  if (r.exitCode == 0 && r.out.trimmed().isEmpty()) return {};
  return QString::fromUtf8(r.out + r.err) + QStringLiteral(" exit ") + QString::number(r.exitCode);
}

// Converts to std::string so that a failed comparison prints readable text. Lists are joined with
// a visible separator to show where one argument ends and the next begins.
std::string S(const QString &s) { return s.toStdString(); }
std::string S(const QStringList &l) { return l.join(QStringLiteral(" | ")).toStdString(); }

// The command a GLib launcher would run for the file: GLib's key-file
// reader and its argument parser (field codes aside, what GIO does).
QStringList GlibCommand(const QString &file) {
  // Two layers are undone in turn: get_string removes the key-file escapes, then shell_parse_argv
  // splits and unquotes the result. A launcher written with just one of the two layers of escaping
  // gives a wrong list here. JSON carries the arguments back with their boundaries intact, even
  // when they hold spaces or newlines.
  const char *script =
      "import sys, json\n"
      "from gi.repository import GLib\n"
      "keys = GLib.KeyFile()\n"
      "keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
      "ok, argv = GLib.shell_parse_argv(keys.get_string('Desktop Entry', 'Exec'))\n"
      "print(json.dumps(argv))\n";
  const auto r =
      run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), file});
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. If the script fails
  // without output, the JSON is invalid and the list comes back empty, so the caller's comparison
  // fails as well.
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList argv;
  for (const auto &v : QJsonDocument::fromJson(r.out).array()) argv << v.toString();
  return argv;
}

// Answers the confirmations and counts them.
struct ConfirmRecorder : FakeInteraction {
  ConfirmRecorder() {
    // The handler holds a pointer to this object, so a copy's handler would still count in the
    // original. It reads answer when it is called, which lets a test set answer after
    // construction.
    OnConfirm = [this](const QString &, const QString &q) {
      ++asked;
      question = q;
      return answer;
    };
  }
  int asked = 0;
  bool answer = true;
  QString question;
};

}  // namespace

TEST(WinShell, SpecialFoldersAreTheXdgFolders) {
  // An added flag such as CSIDL_FLAG_CREATE must not disturb the lookup. Ids without a
  // counterpart, here the favourites and the unknown 0x99, give an empty path and not some default
  // folder.
  const struct {
    int csidl;
    QString path;
  } cases[] = {
      {CSIDL_PERSONAL, Home() + QStringLiteral("/Documents")},
      {CSIDL_DESKTOP | CSIDL_FLAG_CREATE, Home() + QStringLiteral("/Desktop")},
      {CSIDL_APPDATA, ConfigHome()},
      {CSIDL_LOCAL_APPDATA, qEnvironmentVariable("XDG_DATA_HOME")},
      {CSIDL_PROFILE, Home()},
      {CSIDL_STARTUP, ConfigHome() + QStringLiteral("/autostart")},
      {CSIDL_FAVORITES, QString()},
      {CSIDL_PROGRAM_FILES, QStringLiteral("/opt")},
      {0x99, QString()},
  };
  for (const auto &c : cases) EXPECT_EQ(GetSpecialFolder(c.csidl), c.path) << c.csidl;
  EXPECT_EQ(GetDocumentsFolder(), Home() + QStringLiteral("/Documents"));
  EXPECT_EQ(GetAppDataFolder(), ConfigHome());
  EXPECT_EQ(GetStartupFolder(), ConfigHome() + QStringLiteral("/autostart"));
  EXPECT_EQ(GetKnownFolder(FOLDERID_Desktop), GetDesktopFolder());
  // A freshly made id matches no known folder, which must give an empty path.
  EXPECT_TRUE(GetKnownFolder(QUuid::createUuid()).isEmpty());
}

TEST(WinShell, ProgramFilesFoldersTakeTheirVariablesFirst) {
  // A variable that is set wins over the built-in folder, while one that is set but empty counts
  // as absent.
  qputenv("ProgramFiles(x86)", "/opt/x86");
  qputenv("CommonProgramW6432", "");
  EXPECT_EQ(GetProgramFilesFolder(2), QStringLiteral("/opt/x86"));
  EXPECT_EQ(GetProgramFilesFolder(5), QStringLiteral("/usr/lib"));  // empty: the fallback
  // The environment belongs to the whole process: the variables must go before the defaults are
  // checked, and before other tests run.
  qunsetenv("ProgramFiles(x86)");
  qunsetenv("CommonProgramW6432");
  EXPECT_EQ(GetProgramFilesFolder(2), QStringLiteral("/opt"));
  EXPECT_EQ(GetProgramFilesFolder(0), QStringLiteral("/opt"));
  EXPECT_EQ(GetProgramFilesFolder(1), QStringLiteral("/usr/lib"));
  // An index outside the known range falls back to the same folder as index 0.
  EXPECT_EQ(GetProgramFilesFolder(42), QStringLiteral("/opt"));
}

TEST(WinShell, DesktopShortcutIsAValidLauncherAndReadsBack) {
  const QString link = GetDesktopFolder() + QStringLiteral("/Corvane - Daily.lnk");
  // One Windows-style command line: the quotes hold the path with its space together, so with the
  // program it must become four arguments for GLib. Reading back must return this exact string,
  // quotes included.
  const QString args = QStringLiteral("\"/home/ann/My Tasks/daily.cvb\" -r -h");
  ASSERT_EQ(
      CreateShellLink(link, QStringLiteral("/opt/corvane/Corvane"), args,
                      QStringLiteral("/home/ann/My Tasks"), QStringLiteral("Daily backup"), false),
      0);
  const QString file = GetDesktopFolder() + QStringLiteral("/Corvane - Daily.desktop");
  // Callers keep using the .lnk name. It is mapped to a .desktop file beside it, and both names
  // must lead to the same launcher.
  EXPECT_EQ(ShellLinkFileName(link), file);
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(QFileInfo(file).isExecutable());
  EXPECT_EQ(S(Validate(file)), "");
  EXPECT_EQ(S(GlibCommand(file)),
            S(QStringList{"/opt/corvane/Corvane", "/home/ann/My Tasks/daily.cvb", "-r", "-h"}));

  QString target, arguments, workDir, description;
  // Starts as the opposite of the expected value, so the check below fails if the reader leaves it
  // untouched.
  bool admin = true;
  ASSERT_EQ(ReadShellLinkEx(link, target, arguments, workDir, description, admin), 0);
  EXPECT_EQ(target, QStringLiteral("/opt/corvane/Corvane"));
  EXPECT_EQ(arguments, args);
  EXPECT_EQ(workDir, QStringLiteral("/home/ann/My Tasks"));
  EXPECT_EQ(description, QStringLiteral("Daily backup"));
  EXPECT_FALSE(admin);
  EXPECT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
}

TEST(WinShell, ShortcutArgumentsStayArgumentsWhateverTheyHold) {
  const QString dir = makeTempDir(QStringLiteral("links"));
  const QString link = dir + QStringLiteral("/odd.desktop");
  const QString target = QStringLiteral("/opt/odd $HOME/prog`id`");
  // Each item holds characters that a shell or the Exec syntax treats specially. They must arrive
  // as literal text, without expansion, splitting or a command being run, and the same goes for
  // the target above.
  const QStringList items = {QStringLiteral("$(touch /tmp/pwned)"),
                             QStringLiteral("a;b|c&d"),
                             QStringLiteral("back\\slash"),
                             QStringLiteral("say \"hi\""),
                             QStringLiteral("~/x*?"),
                             QStringLiteral("'single'")};
  // Builds the Windows form of the arguments: an item with a space or a quote is wrapped in quotes
  // and its inner quotes are doubled. For example, say "hi" becomes "say ""hi""", while back\slash
  // stays bare.
  QStringList quoted;
  for (const QString &i : items)
    quoted << (i.contains(QLatin1Char(' ')) || i.contains(QLatin1Char('"'))
                   ? QLatin1Char('"') +
                         QString(i).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                         QLatin1Char('"')
                   : i);
  // The description has a leading space, a line break and a trailing backslash. Written raw, the
  // space would be trimmed and the break would end the value, so the writer has to escape them and
  // the reader has to undo it.
  ASSERT_EQ(CreateShellLinkEx(link, target, QString(), quoted.join(QLatin1Char(' ')), QString(),
                              QStringLiteral(" two\nlines\\"), 0, false),
            0);
  EXPECT_EQ(S(Validate(link)), "");
  EXPECT_EQ(S(GlibCommand(link)), S(QStringList{target} + items));
  QString t, a, w, d;
  bool admin;
  ASSERT_EQ(ReadShellLinkEx(link, t, a, w, d, admin), 0);
  EXPECT_EQ(t, target);
  // The arguments come back in the doubled-quote form they were given in, not in the quoting used
  // inside the launcher.
  EXPECT_EQ(a, quoted.join(QLatin1Char(' ')));
  EXPECT_EQ(d, QStringLiteral(" two\nlines\\"));
  EXPECT_TRUE(w.isEmpty());
}

TEST(WinShell, PercentSignsAreNoFieldCodes) {
  // In Exec a percent sign starts a field code and a literal one is spelled %%. The arguments here
  // are plain text, so the file must still validate and the reader must return 100% %f unchanged,
  // not drop %f as it drops the %U of a foreign launcher.
  const QString link = makeTempDir(QStringLiteral("pct")) + QStringLiteral("/p.desktop");
  ASSERT_EQ(
      CreateShellLink(link, QStringLiteral("/bin/echo"), QStringLiteral("100% %f"), {}, {}, false),
      0);
  EXPECT_EQ(S(Validate(link)), "");
  QString t, a, w, d;
  ASSERT_TRUE(ReadShellLink(link, t, a, w, d));
  EXPECT_EQ(a, QStringLiteral("100% %f"));
}

TEST(WinShell, RunAsAdministratorReadsBack) {
  const QString link = GetStartupFolder() + QStringLiteral("/Corvane.lnk");
  QDir(GetStartupFolder()).removeRecursively();  // the writer creates the folder
  ASSERT_EQ(CreateShellLink(link, QStringLiteral("/opt/corvane/Corvane"), QStringLiteral("-auto"),
                            Home(), QStringLiteral("Corvane 6.4"), true),
            0);
  const QString file = GetStartupFolder() + QStringLiteral("/Corvane.desktop");
  EXPECT_EQ(S(Validate(file)), "");
  // The request for administrator rights is stored as a leading pkexec in the command. The reader
  // takes it off again and reports it through the flag, so the target below is the program itself
  // and not pkexec.
  EXPECT_EQ(S(GlibCommand(file)), S(QStringList{"pkexec", "/opt/corvane/Corvane", "-auto"}));
  QString t, a, w, d;
  bool admin = false;
  ASSERT_EQ(ReadShellLinkEx(link, t, a, w, d, admin), 0);
  EXPECT_TRUE(admin);
  EXPECT_EQ(t, QStringLiteral("/opt/corvane/Corvane"));
  EXPECT_EQ(a, QStringLiteral("-auto"));
}

TEST(WinShell, IconsArePicturesOrThemedNames) {
  const QString dir = makeTempDir(QStringLiteral("icons"));
  // An icon library cannot be named as a picture, so its base name and the index form a themed
  // name: CvIcons.dll with index 2 gives CvIcons-2. A picture file keeps its full path.
  ASSERT_EQ(CreateShellLinkEx(dir + QStringLiteral("/a.lnk"), QStringLiteral("/opt/c/Corvane"),
                              QStringLiteral("/opt/c/CvIcons.dll"), {}, {}, {}, 2, false),
            0);
  ASSERT_EQ(CreateShellLinkEx(dir + QStringLiteral("/b.lnk"), QStringLiteral("/opt/c/Corvane"),
                              QStringLiteral("/opt/c/images/task.svg"), {}, {}, {}, 0, false),
            0);
  // The line breaks on both sides pin the whole line, so extra text after the value would fail as
  // well.
  EXPECT_TRUE(readFile(dir + QStringLiteral("/a.desktop")).contains("\nIcon=CvIcons-2\n"));
  EXPECT_TRUE(
      readFile(dir + QStringLiteral("/b.desktop")).contains("\nIcon=/opt/c/images/task.svg\n"));
  EXPECT_EQ(S(Validate(dir + QStringLiteral("/a.desktop"))), "");
  EXPECT_EQ(S(Validate(dir + QStringLiteral("/b.desktop"))), "");
}

TEST(WinShell, ReadingMissingOrForeignShortcuts) {
  const QString dir = makeTempDir(QStringLiteral("readlinks"));
  // Filled with leftovers on purpose: the reader must clear its outputs even when it fails, or a
  // caller would go on with values from an earlier shortcut.
  QString t = QStringLiteral("x"), a = QStringLiteral("x"), w = QStringLiteral("x"),
          d = QStringLiteral("x");
  bool admin = true;
  // A missing file is reported as the positive Windows number 2, unlike the malformed files below,
  // which give a negative result. Callers can tell the two apart by the sign.
  EXPECT_EQ(ReadShellLinkEx(dir + QStringLiteral("/none.lnk"), t, a, w, d, admin), 2);
  EXPECT_TRUE(t.isEmpty() && a.isEmpty() && w.isEmpty() && d.isEmpty());
  EXPECT_FALSE(admin);
  EXPECT_FALSE(ReadShellLink(dir + QStringLiteral("/none.lnk"), t, a, w, d));
  writeFile(dir + QStringLiteral("/junk.desktop"), "not a launcher\n");
  EXPECT_LT(ReadShellLinkEx(dir + QStringLiteral("/junk.desktop"), t, a, w, d, admin), 0);
  // The quote in Exec is never closed, so the command cannot be split into arguments and must be
  // an error, not a guess.
  writeFile(dir + QStringLiteral("/open.desktop"), "[Desktop Entry]\nName=x\nExec=\"/bin/echo\n");
  EXPECT_LT(ReadShellLinkEx(dir + QStringLiteral("/open.desktop"), t, a, w, d, admin), 0);
  // Another program's launcher: field codes dropped, localised keys ignored.
  writeFile(
      dir + QStringLiteral("/other.desktop"),
      "# comment\n[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n"
      "Comment[de]=Zeigt\nComment=Shows\nExec=viewer --new %U\n[Desktop Action x]\nExec=other\n");
  // The Exec of the second group must not replace the one in [Desktop Entry], and the plain
  // Comment must win although the localised one comes first.
  ASSERT_EQ(ReadShellLinkEx(dir + QStringLiteral("/other.desktop"), t, a, w, d, admin), 0);
  EXPECT_EQ(t, QStringLiteral("viewer"));
  EXPECT_EQ(a, QStringLiteral("--new"));
  EXPECT_EQ(d, QStringLiteral("Shows"));
  // A shortcut without a target is refused. The cast turns the unsigned literal into the negative
  // number that is returned.
  EXPECT_EQ(CreateShellLink(dir + QStringLiteral("/e.lnk"), QString(), {}, {}, {}, false),
            int32_t(0x80070057));
}

TEST(WinShell, DeletingToTheTrashLandsInTheTestTrash) {
  // Must come before the first deletion: the test stops here if the trash lies outside the test
  // home, so the user's own trash is not touched.
  ASSERT_TRUE(TrashDir().startsWith(Home()));
  const QString dir = makeTempDir(QStringLiteral("trash"));
  // The space and the percent sign make the escaping visible: they have to appear as %20 and %25
  // in the trash record, while the file itself keeps its name.
  const QString file = dir + QStringLiteral("/report 100%.txt");
  writeFile(file, "first");
  ASSERT_EQ(ShellItemDeleteFile(0, file, true, true), 0);
  EXPECT_FALSE(QFileInfo::exists(file));
  const QString trashed = TrashDir() + QStringLiteral("/files/report 100%.txt");
  EXPECT_EQ(readFile(trashed), QByteArray("first"));
  const QByteArray info = readFile(TrashDir() + QStringLiteral("/info/report 100%.txt.trashinfo"));
  EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.constData();
  // The path is URL-escaped, as readers such as GIO expect.
  EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(file, "/") + "\n"))
      << info.constData();
  EXPECT_TRUE(info.contains("%25")) << info.constData();
  // Decodes the record with another implementation. RawConfigParser is needed because the ordinary
  // parser would take the percent signs for its own interpolation, and the empty end keeps a
  // newline out of the comparison.
  const auto unquoted =
      run(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys, urllib.parse, configparser\n"
                          "c = configparser.RawConfigParser()\n"
                          "c.read(sys.argv[1])\n"
                          "print(urllib.parse.unquote(c['Trash Info']['Path']), end='')\n"),
           TrashDir() + QStringLiteral("/info/report 100%.txt.trashinfo")});
  EXPECT_EQ(QString::fromUtf8(unquoted.out), file);
  EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();

  // The same name once more: both stay in the trash.
  writeFile(file, "second");
  ASSERT_EQ(ShellDeleteFile(0, file, QString(), true, true), 0);
  EXPECT_EQ(readFile(trashed), QByteArray("first"));
  // Counts everything in the trash's files folder, so it holds only if no other file was put there
  // before this test.
  EXPECT_EQ(QDir(TrashDir() + QStringLiteral("/files")).entryList(QDir::Files).size(), 2);

  // A folder given with a trailing separator goes as a whole.
  const QString folder = dir + QStringLiteral("/old");
  writeFile(folder + QStringLiteral("/a/b.txt"), "b");
  ASSERT_EQ(ShellItemDeleteDir(0, folder + QLatin1Char('/'), true, true), 0);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(readFile(TrashDir() + QStringLiteral("/files/old/a/b.txt")), QByteArray("b"));
  EXPECT_TRUE(QFileInfo::exists(TrashDir() + QStringLiteral("/info/old.trashinfo")));

  // The two forms differ in more than their number style. Here the folder exists and just the file
  // is missing, giving 2 inside an HRESULT; below the parent folder is missing too, giving 3, path
  // not found.
  EXPECT_EQ(ShellItemDeleteFile(0, dir + QStringLiteral("/missing"), true, true),
            int32_t(0x80070002));
  EXPECT_EQ(ShellDeleteFile(0, dir + QStringLiteral("/nodir/missing"), QString(), true, true), 3);
}

TEST(WinShell, DeletingATreeNeverFollowsLinks) {
  const QString dir = makeTempDir(QStringLiteral("deltree"));
  const QString outside = dir + QStringLiteral("/outside");
  writeFile(outside + QStringLiteral("/keep.txt"), "keep");
  const QString tree = dir + QStringLiteral("/tree");
  writeFile(tree + QStringLiteral("/sub/file.txt"), "x");
  // Following this link would delete keep.txt outside the tree, and following the next one would
  // never end. Both links must be removed as links.
  ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/sub/to-outside")));
  ASSERT_TRUE(QFile::link(tree, tree + QStringLiteral("/sub/loop")));  // a cycle
  ASSERT_EQ(ShellDeleteDir(0, tree + QLatin1Char('/'), QString(), false, true), 0);
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));

  // A link to a folder given as the folder: the link goes, the folder stays.
  const QString link = dir + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(outside, link));
  ASSERT_EQ(ShellItemDeleteDir(0, link, false, true), 0);
  // Asks about the link itself, because exists() follows links and would also be false for a link
  // left dangling.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST(WinShell, ConfirmationIsAskedUnlessSilent) {
  const QString dir = makeTempDir(QStringLiteral("confirm"));
  const QString file = dir + QStringLiteral("/f.txt");
  writeFile(file, "f");
  ConfirmRecorder rec;
  rec.answer = false;
  // 1223 is the Windows number for an operation cancelled by the user. A refusal must leave the
  // file in place.
  EXPECT_EQ(ShellDeleteFile(0, file, QString(), false, false, &rec), 1223);
  EXPECT_EQ(rec.asked, 1);
  EXPECT_TRUE(rec.question.contains(file));
  EXPECT_TRUE(QFileInfo::exists(file));
  // The recorder would still answer no, so success here shows that it was not consulted.
  EXPECT_EQ(ShellItemDeleteFile(0, file, false, true, &rec), 0);  // silent: not asked
  EXPECT_EQ(rec.asked, 1);
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(WinShell, CopiesAreRealCopiesWithTimesAndModes) {
  const QString dir = makeTempDir(QStringLiteral("copy"));
  const QString a = dir + QStringLiteral("/a.txt");
  writeFile(a, "lower");
  ASSERT_EQ(chmod(QFile::encodeName(a).constData(), 0640), 0);
  // The first entry is the access time and the second the modification time. They differ so that a
  // copy mixing them up is caught, and the nanoseconds catch a copy that keeps whole seconds only.
  const timespec times[2] = {{1600000000, 123456789}, {1500000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
  // "A.txt" is another file: the copy is real.
  const QString upper = dir + QStringLiteral("/A.txt");
  ASSERT_EQ(ShellCopyFile(0, a, upper, QString(), true), 0);
  EXPECT_EQ(readFile(upper), QByteArray("lower"));
  EXPECT_EQ(readFile(a), QByteArray("lower"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(upper).constData(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, including setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);

  // A file onto itself, also through a link: refused, the file intact.
  EXPECT_EQ(ShellCopyFile(0, a, a, QString(), true), 80);
  // With a link on both sides, writing to the destination would open and empty the very file being
  // read, so the check has to work on the file behind the name.
  ASSERT_TRUE(QFile::link(a, dir + QStringLiteral("/alias")));
  EXPECT_EQ(ShellCopyFile(0, dir + QStringLiteral("/alias"), dir + QStringLiteral("/alias"),
                          QString(), true),
            80);
  EXPECT_EQ(readFile(a), QByteArray("lower"));

  // Replacing asks first unless silent.
  writeFile(upper, "old");
  ConfirmRecorder rec;
  rec.answer = false;
  EXPECT_EQ(ShellCopyFile(0, a, upper, QString(), false, &rec), 1223);
  EXPECT_EQ(readFile(upper), QByteArray("old"));
  EXPECT_EQ(ShellItemCopyFile(0, a, upper, true, &rec), 0);
  // Still one: the silent copy replaced the file without asking, although the recorder would have
  // refused.
  EXPECT_EQ(rec.asked, 1);
  EXPECT_EQ(readFile(upper), QByteArray("lower"));
  EXPECT_EQ(ShellCopyFile(0, dir + QStringLiteral("/missing"), upper, QString(), true), 2);
}

TEST(WinShell, CopyingFoldersKeepsLinksAndRefusesItself) {
  const QString dir = makeTempDir(QStringLiteral("copydir"));
  const QString src = dir + QStringLiteral("/src");
  writeFile(src + QStringLiteral("/sub/f.txt"), "f");
  writeFile(src + QStringLiteral("/.hidden"), "h");
  // One relative link and one absolute link to a parent folder. Following the second while copying
  // would recurse without end.
  ASSERT_TRUE(QFile::link(QStringLiteral("sub/f.txt"), src + QStringLiteral("/rel-link")));
  ASSERT_TRUE(QFile::link(src, src + QStringLiteral("/sub/loop")));
  // Without FOF_MULTIDESTFILES an existing folder receives the item.
  const QString into = dir + QStringLiteral("/into");
  ASSERT_TRUE(QDir().mkpath(into));
  // Clearing the flag turns 0x2695 into 0x2694, the value the move test passes directly. The item
  // then lands in into/src, not in into itself.
  ASSERT_EQ(ShellFileOperation(0, src, into, QString(), FO_COPY, 0x2695 & ~FOF_MULTIDESTFILES), 0);
  EXPECT_EQ(readFile(into + QStringLiteral("/src/sub/f.txt")), QByteArray("f"));
  EXPECT_EQ(readFile(into + QStringLiteral("/src/.hidden")), QByteArray("h"));
  // symLinkTarget() resolves a relative link from where it lies, so a link kept as it was names
  // the copied file. One rewritten to an absolute path would still point into the source.
  EXPECT_EQ(QFileInfo(into + QStringLiteral("/src/rel-link")).symLinkTarget(),
            into + QStringLiteral("/src/sub/f.txt"));
  EXPECT_TRUE(QFileInfo(into + QStringLiteral("/src/sub/loop")).isSymLink());
  // Into itself: refused before anything is written.
  EXPECT_EQ(ShellItemOperation(0, src, src + QStringLiteral("/sub/copy"), FO_COPY, 0x102694),
            int32_t(0x80070057));
  EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/sub/copy")));
  // Neither new nor deeper exists yet, so the destination has to be recognised as lying inside the
  // source from its path, before folders are created. 87 is 0x57, the low part of the 0x80070057
  // above.
  EXPECT_EQ(ShellCopyFile(0, src, src + QStringLiteral("/new/deeper"), QString(), true), 87);
  EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/new")));
  // Onto an existing folder: not merged.
  EXPECT_EQ(ShellItemOperation(0, src, into + QStringLiteral("/src"), FO_COPY, 0x102694),
            int32_t(0x800700B7));
}

TEST(WinShell, MovesRenameAndRefuseToMergeFolders) {
  const QString dir = makeTempDir(QStringLiteral("move"));
  writeFile(dir + QStringLiteral("/a/x.txt"), "x");
  // The destination folder b does not exist yet, so the move has to create it as well as rename
  // the file. It leaves a behind as an empty folder, which the next step uses.
  ASSERT_EQ(ShellItemOperation(0, dir + QStringLiteral("/a/x.txt"),
                               dir + QStringLiteral("/b/y.txt"), FO_MOVE, 0x102694),
            0);
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a/x.txt")));
  EXPECT_EQ(readFile(dir + QStringLiteral("/b/y.txt")), QByteArray("x"));
  // Without FOF_MULTIDESTFILES the existing folder "a" receives "b".
  ASSERT_EQ(ShellFileOperation(0, dir + QStringLiteral("/b"), dir + QStringLiteral("/a"), QString(),
                               FO_MOVE, 0x2694),
            0);
  EXPECT_EQ(readFile(dir + QStringLiteral("/a/b/y.txt")), QByteArray("x"));
  QDir().mkpath(dir + QStringLiteral("/c/b"));
  // The folder c receives b, but c/b is already there. Even though it is empty the move is refused
  // with 183, which is 0xB7, already exists, and the source must stay whole.
  EXPECT_EQ(ShellFileOperation(0, dir + QStringLiteral("/a/b"), dir + QStringLiteral("/c"),
                               QString(), FO_MOVE, 0x2694),
            183);
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/a/b/y.txt")));
  // 9 is no known operation, so the call is rejected as an invalid parameter.
  EXPECT_EQ(ShellFileOperation(0, dir + QStringLiteral("/a"), dir + QStringLiteral("/z"), QString(),
                               9, 0x2695),
            87);
}

TEST(WinShell, MovesOntoAnotherFileSystemAreCheckedBeforeTheSourceGoes) {
  // /dev/shm is a tmpfs; the test's home lies on another file system.
  QTemporaryDir other(QStringLiteral("/dev/shm/cv-move-XXXXXX"));
  const QString dir = makeTempDir(QStringLiteral("xmove"));
  // The device numbers tell whether the two folders share a file system. If they did, a plain
  // rename could do the move and the copy, check and delete steps would go untested, so the test
  // is skipped.
  struct stat a {
  }, b{};
  if (!other.isValid() || stat(QFile::encodeName(other.path()).constData(), &a) != 0 ||
      stat(QFile::encodeName(dir).constData(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs a writable /dev/shm on a file system of its own";

  const QString src = dir + QStringLiteral("/profile");
  QByteArray big(3 << 20, '\0');
  // The first term repeats every 256 bytes and the second shifts the pattern by one every 4096, so
  // byte 0 is 0 and byte 4096 is 1. A lost or repeated 4096-byte block therefore changes the
  // content.
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
  writeFile(src + QStringLiteral("/Mail/Inbox"), big);
  // An empty hidden file and an empty folder are easily lost by a copy that lists visible entries
  // or creates folders just for the files in them.
  writeFile(src + QStringLiteral("/.parentlock"), "");
  QDir().mkpath(src + QStringLiteral("/empty"));
  ASSERT_TRUE(QFile::link(QStringLiteral("Mail/Inbox"), src + QStringLiteral("/inbox-link")));
  QFile::setPermissions(src + QStringLiteral("/Mail/Inbox"), QFile::ReadOwner | QFile::WriteOwner);
  // Two days back, so that a copy stamped with the current time cannot pass for the original.
  const QDateTime old = QFileInfo(src + QStringLiteral("/Mail/Inbox")).lastModified().addDays(-2);
  {
    // The time can be set only on an open file, and ReadWrite keeps the content that WriteOnly
    // would truncate. The inner block closes the file before the move starts.
    QFile f(src + QStringLiteral("/Mail/Inbox"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(old, QFileDevice::FileModificationTime);
  }

  // The parent folder moved does not exist on the target file system, so the move has to create
  // it.
  const QString dest = other.path() + QStringLiteral("/moved/profile");
  ASSERT_EQ(ShellMoveFiles(0, src, dest, true), 0);
  EXPECT_FALSE(QFileInfo::exists(src));
  EXPECT_EQ(readFile(dest + QStringLiteral("/Mail/Inbox")), big);
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/.parentlock")));
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/empty")).isDir());
  EXPECT_EQ(QFile::symLinkTarget(dest + QStringLiteral("/inbox-link")),
            dest + QStringLiteral("/Mail/Inbox"));
  EXPECT_EQ(QFileInfo(dest + QStringLiteral("/Mail/Inbox")).lastModified(), old);
  struct stat moved {};
  ASSERT_EQ(stat(QFile::encodeName(dest + QStringLiteral("/Mail/Inbox")).constData(), &moved), 0);
  EXPECT_EQ(moved.st_mode & 07777, 0600u);

  // What cannot be copied stops the move: the partial copy goes, the
  // source stays whole.
  const QString broken = dir + QStringLiteral("/broken");
  writeFile(broken + QStringLiteral("/a.txt"), "a");
  // A FIFO has no content to copy, so it stands for an entry that fails. Its name sorts after
  // a.txt, so a walk in name order has already copied one file that must be cleaned up.
  ASSERT_EQ(mkfifo(QFile::encodeName(broken + QStringLiteral("/z-fifo")).constData(), 0600), 0);
  const QString brokenDest = other.path() + QStringLiteral("/broken");
  EXPECT_EQ(ShellMoveFiles(0, broken, brokenDest, true), int32_t(0x80070005));
  EXPECT_FALSE(QFileInfo::exists(brokenDest));
  EXPECT_EQ(readFile(broken + QStringLiteral("/a.txt")), QByteArray("a"));
  // The older form: a Windows error number, and a file moves as well.
  EXPECT_EQ(ShellMoveFiles(0, broken, brokenDest, QStringLiteral("Moving"), true), 5);
  // Moves the file alone, so the FIFO beside it no longer matters and the same call that just
  // failed for the folder succeeds.
  EXPECT_EQ(ShellMoveFiles(0, broken + QStringLiteral("/a.txt"),
                           other.path() + QStringLiteral("/b.txt"), QStringLiteral("Moving"), true),
            0);
  EXPECT_EQ(readFile(other.path() + QStringLiteral("/b.txt")), QByteArray("a"));
  EXPECT_FALSE(QFileInfo::exists(broken + QStringLiteral("/a.txt")));
}

TEST(WinShell, ExecutableTypes) {
  const QString dir = makeTempDir(QStringLiteral("exetype"));
  writeFile(dir + QStringLiteral("/s.desktop"), "[Desktop Entry]\n");
  writeFile(dir + QStringLiteral("/t.txt"), "text");
  // The first line naming an interpreter is what sets this file apart from t.txt, and it must
  // count as a console program just as the native /bin/sh does.
  writeFile(dir + QStringLiteral("/run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(GetExeType(dir + QStringLiteral("/s.desktop")), 1);
  EXPECT_EQ(GetExeType(dir + QStringLiteral("/t.txt")), 0);
  EXPECT_EQ(GetExeType(QStringLiteral("/bin/sh")), 5);
  EXPECT_TRUE(IsConsoleProgram(QStringLiteral("/bin/sh")));
  EXPECT_TRUE(IsConsoleProgram(dir + QStringLiteral("/run.sh")));
  EXPECT_FALSE(IsConsoleProgram(dir + QStringLiteral("/t.txt")));
}

TEST(WinShell, LibrariesHoldTheUserFolders) {
  // Starts with an entry to show that found folders are appended, and that an unknown library
  // leaves the list as it was.
  QStringList list{QStringLiteral("kept")};
  EXPECT_TRUE(GetLibraryFolders(QStringLiteral("documents"), list));
  EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), Home() + QStringLiteral("/Documents")}));
  EXPECT_FALSE(GetLibraryFolders(QStringLiteral("Nonsense"), list));
  EXPECT_EQ(list.size(), 2);
  // Overrides the music folder for this one lookup. The value starts with $HOME, which has to be
  // expanded, and the folder is asked for by its own name in lower case, not by the MUSIC of the
  // key.
  const QString dirs = ConfigHome() + QStringLiteral("/user-dirs.dirs");
  writeFile(dirs, "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  QStringList music;
  const bool found = GetLibraryFolders(QStringLiteral("musik"), music);
  // Removed right after the call, ahead of the checks, so that later lookups in the shared
  // configuration folder see the default folders again.
  QFile::remove(dirs);
  EXPECT_TRUE(found);
  EXPECT_EQ(music, QStringList{Home() + QStringLiteral("/Musik")});
}
