// Thunderbird's profile list: "profiles.ini" fixtures read, the default
// chosen, and a moved profile written back into its own section.

#include "MailProfiles.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// A profile folder with the given profiles.ini and the named sub-folders.
QString MakeFolder(const QByteArray &ProfilesIni, const QStringList &Dirs) {
  const QString dir = makeTempDir(QStringLiteral("tb"));
  writeFile(dir + "/profiles.ini", ProfilesIni);
  // mkpath also creates the parents, here "Profiles". A profile whose folder is not named in Dirs
  // stays without one, which is how the tests make a missing profile.
  for (const QString &d : Dirs) QDir(dir).mkpath(d);
  return dir;
}

// One section with CRLF line ends and an empty line after it, so that sections can be joined and
// the written file compared byte by byte. Section(0, "a", "Profiles/a") gives "[Profile0]",
// "Name=a", "IsRelative=1", "Path=Profiles/a" and the empty line.
QByteArray Section(int N, const QByteArray &Name, const QByteArray &Path, bool Default = false) {
  QByteArray s = "[Profile" + QByteArray::number(N) + "]\r\nName=" + Name +
                 "\r\nIsRelative=1\r\nPath=" + Path + "\r\n";
  if (Default) s += "Default=1\r\n";
  return s + "\r\n";
}

QStringList Names(const TProfileList &List) {
  QStringList names;
  for (int i = 0; i < List.Count(); ++i) names << List.Strings(i);
  return names;
}

}  // namespace

// All twelve profiles have their folders, so only the limit can drop one: p0 to p9 stay, p10 and
// p11 do not.
TEST(MailProfiles, OnlyTheFirstTenSectionsAreRead) {
  QByteArray ini = "[General]\r\nStartWithLastProfile=1\r\n\r\n";
  QStringList dirs;
  for (int n = 0; n < 12; ++n) {
    ini += Section(n, "p" + QByteArray::number(n), "Profiles/p" + QByteArray::number(n));
    dirs << QStringLiteral("Profiles/p%1").arg(n);
  }
  const QString dir = MakeFolder(ini, dirs);
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.Strings(9), QStringLiteral("p9"));
  EXPECT_FALSE(list.IsInList(QStringLiteral("p10")));
  // Nobody marked as default: the first one.
  EXPECT_EQ(list.DefProfileName(), QStringLiteral("p0"));
  EXPECT_EQ(list.DefaultProfile(), QStringLiteral("p0"));
  // The default profile is shown under a fixed text, while its entry in the list of names remains
  // "p0".
  EXPECT_EQ(list.Objects(0).ProfileName, QStringLiteral("Default user"));
  EXPECT_EQ(list.Objects(1).ProfileName, QStringLiteral("p1"));
}

// Of the four sections two are left: "gone" has no folder, and "A" repeats "a" because names are
// compared without regard to case. The first of two equal names is kept.
TEST(MailProfiles, MissingFoldersAndRepeatedNamesAreSkipped) {
  const QString dir =
      MakeFolder(Section(0, "a", "Profiles/a") + Section(1, "gone", "Profiles/gone") +
                     Section(2, "A", "Profiles/a2") + Section(3, "b", "Profiles/b", true),
                 {"Profiles/a", "Profiles/a2", "Profiles/b"});
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  EXPECT_EQ(Names(list), (QStringList{"a", "b"}));
  // Looking up a name ignores case as well.
  EXPECT_EQ(list.GetFullPath(QStringLiteral("B")), dir + "/Profiles/b");
  EXPECT_EQ(list.DefaultProfile(), QStringLiteral("b"));
  EXPECT_EQ(list.GetProfileName(QStringLiteral("b")), QStringLiteral("Default user"));
  // For a profile below Thunderbird's folder, "<Thunderbird>" replaces that folder in the path
  // shown.
  EXPECT_EQ(list.GetPathName(QStringLiteral("a")), QStringLiteral("<Thunderbird>/Profiles/a"));
  EXPECT_TRUE(list.GetPathName(QStringLiteral("gone")).isEmpty());
  // Without a profiles.ini: nothing, and no message.
  TProfileList none;
  EXPECT_FALSE(none.ReadUserProfiles(makeTempDir()));
}

// "work" carries Default=1, but the install names the folder of "home", and that decides.
TEST(MailProfiles, TheInstallDefaultWins) {
  const QString dir = MakeFolder(
      Section(0, "work", "Profiles/w.default", true) +
          Section(1, "home", "Profiles/h.default-release") +
          "[Install4F96D1932A9F858E]\r\nDefault=Profiles/h.default-release\r\nLocked=1\r\n",
      {"Profiles/w.default", "Profiles/h.default-release"});
  // The same section as in profiles.ini, here without the word "Install" before the hash.
  writeFile(dir + "/installs.ini",
            "[4F96D1932A9F858E]\r\nDefault=Profiles/h.default-release\r\nLocked=1\r\n");
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  EXPECT_EQ(list.DefProfileName(), QStringLiteral("home"));
  EXPECT_TRUE(list.Objects(1).Default);
  // The mark moves with the choice: "work" loses the flag that its own section gave it.
  EXPECT_FALSE(list.Objects(0).Default);
  EXPECT_EQ(list.DefaultProfile(), QStringLiteral("home"));
  // An install default that is no profile's folder leaves the marked one.
  writeFile(dir + "/installs.ini", "[4F96D1932A9F858E]\r\nDefault=Profiles/elsewhere\r\n");
  // Reading again into the same list starts afresh. The install section in profiles.ini still
  // names the folder of "home", yet "work" is chosen, so here installs.ini has the last word.
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  EXPECT_EQ(list.DefaultProfile(), QStringLiteral("work"));
}

TEST(MailProfiles, DefaultChoiceOrder) {
  struct Case {
    QStringList names, folders;
    const char *expected;
  };
  // Row by row: the name "default-release" is preferred to "default", even if it comes later;
  // "default" is preferred to the first entry; without such names a folder ending in
  // ".default-release" decides; failing that, the first entry is taken.
  const QList<Case> cases{
      {{"default", "default-release"}, {"/x/a", "/x/b"}, "default-release"},
      {{"x", "default"}, {"/x/a", "/x/b"}, "default"},
      {{"x", "y"}, {"/x/a", "/x/b.default-release"}, "y"},
      {{"x", "y"}, {"/x/a", "/x/b"}, "x"},
      {{"only"}, {"/x/a"}, "only"},
  };
  for (const Case &c : cases) {
    TProfileList list;
    // Both flags are false in all rows, so names and folders alone decide.
    for (int i = 0; i < c.names.size(); ++i)
      list.AddProfile(c.names[i], c.folders[i], c.folders[i], false, false);
    EXPECT_EQ(list.DefaultProfile(), QLatin1String(c.expected)) << c.expected;
    // The chosen profile must also carry the flag in the list, not just be returned.
    EXPECT_TRUE(list.Objects(list.IndexOf(QLatin1String(c.expected))).Default);
  }
  // An empty list has no default, and asking for it gives an empty name.
  EXPECT_TRUE(TProfileList().DefaultProfile().isEmpty());
}

TEST(MailProfiles, MovedProfileIsWrittenIntoItsOwnSection) {
  // Profile1 is missing: the second profile is list entry 1 but section 2.
  const QByteArray ini = "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n" +
                         Section(0, "first", "Profiles/one", true) +
                         Section(2, "second", "Profiles/two");
  const QString dir = MakeFolder(ini, {"Profiles/one", "Profiles/two", "Moved/two", "/"});
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  ASSERT_EQ(list.IndexOf(QStringLiteral("second")), 1);
  // The number comes from the section's header, not from the position in the list. Writing by
  // position would go to [Profile1], which this file does not have.
  EXPECT_EQ(list.Objects(1).Section, 2);

  // Below the profile folder: relative, with "/".
  EXPECT_EQ(list.AdjustUserProfiles(dir, dir + "/Moved/two/", QStringLiteral("second")),
            QStringLiteral("<Thunderbird>/Moved/two"));
  // The whole file is compared: [General] and the first profile keep their bytes, and the moved
  // section gets its new path and a Default=0 line that it did not have before.
  EXPECT_EQ(readFile(dir + "/profiles.ini"),
            "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n" +
                Section(0, "first", "Profiles/one", true) +
                "[Profile2]\r\nName=second\r\nIsRelative=1\r\nPath=Moved/two\r\nDefault=0\r\n\r\n");

  // Elsewhere: absolute, without the trailing "/".
  const QString elsewhere = makeTempDir(QStringLiteral("moved"));
  // The same section is changed a second time: IsRelative goes from 1 to 0, because the new folder
  // is not below Thunderbird's.
  EXPECT_EQ(list.AdjustUserProfiles(dir, elsewhere + "/", QStringLiteral("second")), elsewhere);
  EXPECT_EQ(readFile(dir + "/profiles.ini"),
            "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n" +
                Section(0, "first", "Profiles/one", true) +
                "[Profile2]\r\nName=second\r\nIsRelative=0\r\nPath=" + elsewhere.toUtf8() +
                "\r\nDefault=0\r\n\r\n");
  // The list in memory follows the file, so it can be used further without reading again.
  EXPECT_FALSE(list.Objects(1).Relative);
  EXPECT_EQ(list.GetPathName(QStringLiteral("second")), elsewhere);

  // Read again, the moved profile is found where it went.
  TProfileList again;
  ASSERT_TRUE(again.ReadUserProfiles(dir));
  EXPECT_EQ(again.GetFullPath(QStringLiteral("second")), elsewhere);

  // A name not in the list: nothing written.
  const QByteArray before = readFile(dir + "/profiles.ini");
  EXPECT_TRUE(list.AdjustUserProfiles(dir, elsewhere, QStringLiteral("nobody")).isEmpty());
  EXPECT_EQ(readFile(dir + "/profiles.ini"), before);
}

TEST(MailProfiles, AnInstallDefaultFollowsTheMovedProfile) {
  // Two installs: one opens the moved profile, the other another one.
  const QByteArray installs =
      "[AAAA]\r\nDefault=Profiles/two\r\nLocked=1\r\n\r\n"
      "[BBBB]\r\nDefault=Profiles/one\r\nLocked=1\r\n\r\n";
  const QString dir =
      MakeFolder(Section(0, "first", "Profiles/one", true) + Section(1, "second", "Profiles/two") +
                     "[InstallAAAA]\r\n" + "Default=Profiles/two\r\nLocked=1\r\n\r\n",
                 {"Profiles/one", "Profiles/two", "Moved/two", "Moved/one"});
  writeFile(dir + "/installs.ini", installs);
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  // "first" carries Default=1, but an install default comes before that mark. Of the two installs
  // the first one, AAAA, decides, and it names the folder of "second".
  EXPECT_EQ(list.DefProfileName(), QStringLiteral("second"));
  list.AdjustUserProfiles(dir, dir + "/Moved/two", QStringLiteral("second"));
  // The install is named in both files, so both have to get the new path.
  EXPECT_TRUE(readFile(dir + "/profiles.ini")
                  .endsWith("[InstallAAAA]\r\nDefault=Moved/two\r\nLocked=1\r\n\r\n"));
  // Only the one line may differ; the section BBBB and the order of lines stay.
  EXPECT_EQ(readFile(dir + "/installs.ini"),
            QByteArray(installs).replace("Default=Profiles/two", "Default=Moved/two"));
  TProfileList again;
  ASSERT_TRUE(again.ReadUserProfiles(dir));
  EXPECT_EQ(again.DefProfileName(), QStringLiteral("second"));

  // Moved elsewhere: the install names the absolute folder.
  const QString elsewhere = makeTempDir(QStringLiteral("moved"));
  again.AdjustUserProfiles(dir, elsewhere, QStringLiteral("second"));
  EXPECT_TRUE(
      readFile(dir + "/installs.ini").startsWith("[AAAA]\r\nDefault=" + elsewhere.toUtf8()));
  // The other install follows only its own profile.
  QByteArray expected = readFile(dir + "/installs.ini");
  // The expectation is taken from the file as it is now: only the line of BBBB may change, and
  // AAAA keeps its absolute folder.
  expected.replace("Default=Profiles/one", "Default=Moved/one");
  again.AdjustUserProfiles(dir, dir + "/Moved/one", QStringLiteral("first"));
  EXPECT_EQ(readFile(dir + "/installs.ini"), expected);
}

TEST(MailProfiles, Utf8NamesInACodePageFileAreReadAgainAsUtf8) {
  // "J\xFCrgen" is Windows-1252; "Zo\xC3\xAB" (Zoë) and its folder are
  // UTF-8: the file is no valid UTF-8 as a whole.
  const QByteArray ini =
      Section(0, "J\xFCrgen", "Profiles/j") + Section(1, "Zo\xC3\xAB", "Profiles/zo\xC3\xAB", true);
  const QString dir =
      MakeFolder(ini, {QStringLiteral("Profiles/j"), QStringLiteral("Profiles/zo\u00EB")});
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  // Read as Windows-1252, the bytes C3 AB would be two characters. The folder would then not be
  // found and the profile would be skipped as missing.
  EXPECT_TRUE(list.IsInList(QStringLiteral("Zo\u00EB")));
  EXPECT_EQ(list.GetFullPath(QStringLiteral("Zo\u00EB")),
            dir + QStringLiteral("/Profiles/zo\u00EB"));
  // The UTF-8 name decides for the whole file, although the other name is not valid UTF-8.
  EXPECT_EQ(list.Encoding(), TIniEncoding::Utf8NoBom);
  EXPECT_EQ(list.DefProfileName(), QStringLiteral("Zo\u00EB"));

  // Written back in UTF-8.
  QDir(dir).mkpath(QStringLiteral("Profiles/zo\u00EB-moved"));
  list.AdjustUserProfiles(dir, dir + QStringLiteral("/Profiles/zo\u00EB-moved"),
                          QStringLiteral("Zo\u00EB"));
  EXPECT_TRUE(readFile(dir + "/profiles.ini")
                  .contains("[Profile1]\r\nName=Zo\xC3\xAB\r\nIsRelative=1\r\n"
                            "Path=Profiles/zo\xC3\xAB-moved\r\n"));

  // A file in the code page is written back as UTF-8, as Thunderbird reads it.
  const QString plain = MakeFolder(Section(0, "J\xFCrgen", "Profiles/j"), {"Profiles/j"});
  TProfileList cp;
  ASSERT_TRUE(cp.ReadUserProfiles(plain));
  EXPECT_EQ(cp.Strings(0), QStringLiteral("J\u00FCrgen"));
  // No value here is UTF-8 beyond plain ASCII, so the file counts as one in the code page.
  EXPECT_EQ(cp.Encoding(), TIniEncoding::Ansi);
  QDir(plain).mkpath(QStringLiteral("Profiles/k"));
  cp.AdjustUserProfiles(plain, plain + "/Profiles/k", QStringLiteral("J\u00FCrgen"));
  // The single byte FC has become the two bytes C3 BC.
  EXPECT_TRUE(readFile(plain + "/profiles.ini").contains("Name=J\xC3\xBCrgen\r\n"));
}

TEST(MailProfiles, ProfileFoldersOfTheDesktopPackages) {
  const QString home = QDir::homePath();
  // This needs a home without any Thunderbird folder, which the removals at the end restore for a
  // repeated run.
  EXPECT_TRUE(ThunderbirdProfileFolders().isEmpty());
  // An empty profiles.ini is enough: the search looks for the file, not for profiles in it.
  writeFile(home + "/.var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini", "");
  writeFile(home + "/.thunderbird/profiles.ini", "");
  QDir(home).mkpath(QStringLiteral("snap/thunderbird/common/.thunderbird"));  // no profiles.ini
  // The order is fixed and not that of creation: the folder directly in the home comes first,
  // although it was made second.
  EXPECT_EQ(ThunderbirdProfileFolders(),
            (QStringList{home + "/.thunderbird",
                         home + "/.var/app/org.mozilla.Thunderbird/.thunderbird"}));
  QDir(home + "/.var").removeRecursively();
  QDir(home + "/.thunderbird").removeRecursively();
  QDir(home + "/snap").removeRecursively();
}
