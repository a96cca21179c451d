/*
 * Reads Thunderbird's profiles into two parallel lists, picks a default among them and writes a
 * moved profile back. ReadUserProfiles must come before AdjustUserProfiles, because it records the
 * file name, its encoding and each profile's section number, which the rewrite relies on. FNames
 * holds the names as read and is what lookups search; the shown names in FProfiles may differ from
 * them. DefProfile is a name, not an index, and outlives Clear, so it can be set before its
 * profile is in the list.
 */
#include "MailProfiles.h"

#include "CodePages.h"
#include "TaskChecks.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString ProfilesIniName = QStringLiteral("profiles.ini");
const QString InstallsIniName = QStringLiteral("installs.ini");
constexpr int MaxProfileSections = 10;

// Whether a text read in the code page holds what UTF-8 writes for a
// character beyond ASCII: a lead byte (11xxxxxx) followed by a
// continuation byte (10xxxxxx).
bool LooksLikeUtf8(const QString &Text) {
  // The text goes back to its bytes first. A "ü" stored as UTF-8 is C3 BC: C3 passes as lead byte
  // and BC as continuation, so the text counts as UTF-8. In code page 1252 "ü" is the single byte
  // FC, and a plain letter after it fails the second test.
  const QByteArray bytes = StringToAnsi(Text);
  for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
    if ((quint8(bytes[i]) & 0xC0) == 0xC0 && (quint8(bytes[i + 1]) & 0xC0) == 0x80) return true;
  return false;
}

QString WithoutTrailingSlash(const QString &Path) {
  // A lone "/" is kept, so the root folder never becomes an empty path.
  QString p = Path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

QString Joined(const QString &Dir, const QString &Name) {
  return QDir::cleanPath(Dir + QLatin1Char('/') + Name);
}

// The folder that the "Default" of an install names: relative to the
// profile folder unless absolute, as Thunderbird writes it.
QString InstallFolder(const QString &ProfilePath, const QString &Value) {
  return QDir::isAbsolutePath(Value) ? QDir::cleanPath(Value) : Joined(ProfilePath, Value);
}

// Points every install whose default was the folder Old at the value New;
// with InstallsOnly only the sections named "Install..." are installs.
// True when one was changed.
bool MoveInstallDefaults(TMemIniFile &Ini, bool InstallsOnly, const QString &ProfilePath,
                         const QString &Old, const QString &New) {
  const QString key = QStringLiteral("Default");
  bool changed = false;
  // AdjustUserProfiles can pass an empty path when a profile lies in the profile folder itself;
  // the installs then keep their value.
  if (New.isEmpty()) return false;
  for (const QString &section : Ini.ReadSections()) {
    // In "profiles.ini" the "Profile<n>" sections have a "Default" key too, but there it is a
    // yes/no flag and must not be taken for a folder.
    if (InstallsOnly && !section.startsWith(QLatin1String("install"), Qt::CaseInsensitive))
      continue;
    const QString value = Ini.ReadString(section, key, QString());
    // Both relative and absolute values are resolved to a full folder before comparing. Old must
    // therefore be a clean absolute path without a trailing slash.
    if (value.isEmpty() || WithoutTrailingSlash(InstallFolder(ProfilePath, value)) != Old) continue;
    Ini.WriteString(section, key, New);
    changed = true;
  }
  return changed;
}

}  // namespace

int TProfileList::IndexOf(const QString &AProfile) const {
  // FNames and FProfiles share their indexes, so the result serves for both; whatever adds to or
  // empties one list must do the same to the other.
  for (int i = 0; i < FNames.size(); ++i)
    if (FNames.at(i).compare(AProfile, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TProfileList::Clear() {
  FNames.clear();
  FProfiles.clear();
}

QString TProfileList::DisplayName(const QString &AName) const {
  if (!DefProfile.isEmpty() && AName.compare(DefProfile, Qt::CaseInsensitive) == 0)
    return _("Default user");
  return AName;
}

int TProfileList::AddProfile(const QString &AProfile, const QString &APath, const QString &AFull,
                             bool ARelative, bool ADefault, int ASection) {
  // Has to precede DisplayName, which compares with DefProfile: only then does the first default
  // profile get the label "Default user".
  if (DefProfile.isEmpty() && ADefault) DefProfile = AProfile;
  TMailProfile p;
  p.ProfileName = DisplayName(AProfile);
  p.Path = APath;
  p.FullPath = AFull;
  p.Relative = ARelative;
  p.Default = ADefault;
  p.Section = ASection;
  FNames << AProfile;
  FProfiles << p;
  return int(FNames.size()) - 1;
}

QString TProfileList::GetProfileName(const QString &AProfile) const {
  const int i = IndexOf(AProfile);
  return i < 0 ? AProfile : DisplayName(FProfiles.at(i).ProfileName);
}

void TProfileList::SetDefault(const QString &AProfile) {
  const int chosen = IndexOf(AProfile);
  if (chosen >= 0) {
    // Shown with the default name as it was before this call.
    const QString shown = DisplayName(AProfile);
    // Every shown name falls back to the name as read, so the previous default loses its label and
    // only the chosen profile can carry one.
    for (int i = 0; i < FProfiles.size(); ++i) {
      FProfiles[i].ProfileName = FNames.at(i);
      FProfiles[i].Default = false;
    }
    FProfiles[chosen].ProfileName = shown;
    FProfiles[chosen].Default = true;
  }
  DefProfile = AProfile;
}

QString TProfileList::DefaultProfile() {
  if (FNames.isEmpty()) return QString();
  QString name;
  // A single profile is the default whatever DefProfile says.
  if (FNames.size() == 1) {
    name = FNames.first();
  } else if (!DefProfile.isEmpty()) {
    name = DefProfile;
  } else if (IsInList(QStringLiteral("default-release"))) {
    // Lookups ignore case, so the name is fetched from the list to return it in its own spelling.
    name = FNames.at(IndexOf(QStringLiteral("default-release")));
  } else if (IsInList(QStringLiteral("default"))) {
    name = FNames.at(IndexOf(QStringLiteral("default")));
  } else {
    name = FNames.first();
    // Judges by folder name, for instance "ab12cd.default-release" for a profile called "Work".
    // The first match wins; without one the first profile stays chosen.
    for (int i = 0; i < FProfiles.size(); ++i)
      if (FProfiles.at(i).FullPath.endsWith(QLatin1String(".default-release"),
                                            Qt::CaseInsensitive)) {
        name = FNames.at(i);
        break;
      }
  }
  SetDefault(name);
  return name;
}

QString TProfileList::GetPathName(const QString &AProfile) const {
  const int i = IndexOf(AProfile);
  if (i < 0) return QString();
  const TMailProfile &p = FProfiles.at(i);
  return p.Relative ? QStringLiteral("<Thunderbird>/") + p.Path : p.Path;
}

QString TProfileList::GetFullPath(const QString &AProfile) const {
  const int i = IndexOf(AProfile);
  return i < 0 ? QString() : FProfiles.at(i).FullPath;
}

void TProfileList::SetDefaultFromPath(const QString &APath) {
  if (APath.isEmpty()) return;
  // Folders compare as the file system does: case-sensitive.
  const QString wanted = WithoutTrailingSlash(APath);
  // Paths are compared as text, without resolving links. When none matches, the default stays as
  // it was.
  for (int i = 0; i < FProfiles.size(); ++i)
    if (WithoutTrailingSlash(FProfiles.at(i).FullPath) == wanted) {
      SetDefault(FNames.at(i));
      return;
    }
}

bool TProfileList::ReadPass(const QString &ProfilePath, bool Utf8) {
  Clear();
  const TMemIniFile ini = Utf8 ? TMemIniFile(TbProf, TIniEncoding::Utf8NoBom) : TMemIniFile(TbProf);
  // Kept for AdjustUserProfiles, which has to open the file again in the same encoding.
  TbEnc = ini.Encoding();
  const bool codePage = TbEnc == TIniEncoding::Ansi;

  QString installDefault;
  // Only the first install section counts. Its name without the 7 letters of "Install" is the
  // section name in "installs.ini": "Install4F96" leads to "4F96".
  for (const QString &section : ini.ReadSections()) {
    if (!section.startsWith(QLatin1String("install"), Qt::CaseInsensitive)) continue;
    const QString install = section.mid(7);
    const QString installs = Joined(ProfilePath, InstallsIniName);
    if (!install.isEmpty() && QFileInfo::exists(installs)) {
      const TMemIniFile defaults(installs);
      installDefault = defaults.ReadString(install, QStringLiteral("Default"), QString());
    }
    break;
  }

  bool failed = false;
  for (int n = 0; n < MaxProfileSections; ++n) {
    const QString section = QStringLiteral("Profile%1").arg(n);
    // A gap in the numbering does not end the search: with Profile0 and Profile2 both are read.
    if (!ini.SectionExists(section)) continue;
    const QString name =
        ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("default-release"));
    const QString path = ini.ReadString(section, QStringLiteral("Path"), QString());
    const bool relative = ini.ReadBool(section, QStringLiteral("IsRelative"), true);
    const bool isDefault = ini.ReadBool(section, QStringLiteral("Default"), false);
    if (codePage && (LooksLikeUtf8(name) || LooksLikeUtf8(path))) failed = true;
    // A later section marked as default replaces an earlier one here, whereas AddProfile sets the
    // name only while it is empty.
    if (isDefault) DefProfile = name;
    const QString full = relative ? Joined(ProfilePath, path) : QDir::cleanPath(path);
    if (QFileInfo(full).isDir() && NotInList(name))
      AddProfile(name, path, full, relative, isDefault, n);
  }
  // The list may hold garbled names at this point; the caller's second pass clears it and starts
  // over.
  if (failed) return false;

  // The default of the install outranks the flags of the profile sections. If its folder belongs
  // to no listed profile, the default found by the flags remains.
  if (!installDefault.isEmpty()) {
    // Thunderbird writes the install default as it writes the profile's
    // path: relative to the profile folder unless the profile lies
    // elsewhere.
    SetDefaultFromPath(InstallFolder(ProfilePath, installDefault));
  } else if (DefProfile.isEmpty() && !FNames.isEmpty()) {
    DefProfile = FNames.first();
  }
  return true;
}

bool TProfileList::ReadUserProfiles(const QString &ProfilePath) {
  TbProf = Joined(ProfilePath, ProfilesIniName);
  if (!QFileInfo::exists(TbProf)) return false;
  if (!ReadPass(ProfilePath, false)) ReadPass(ProfilePath, true);
  return !FNames.isEmpty();
}

QString TProfileList::AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir,
                                         const QString &ProfileName) {
  const int i = IndexOf(ProfileName);
  if (i < 0) return QString();
  TMailProfile &p = FProfiles[i];
  // Taken before FullPath is overwritten, since the install defaults are matched against the old
  // folder.
  const QString oldFolder = WithoutTrailingSlash(p.FullPath);
  const QString root = WithoutTrailingSlash(QDir::cleanPath(RootDir));
  const QString base = WithoutTrailingSlash(QDir::cleanPath(ProfilePath));
  p.FullPath = root;
  if (PathLiesIn(base, root))
    p.Path = root == base ? QString() : QDir(base).relativeFilePath(root);
  else
    p.Path = root;
  // With the base "/home/u/.thunderbird", a root "/home/u/.thunderbird/ab" gives Path "ab", which
  // differs from FullPath and is relative; "/data/mail" is stored in full in both and is not.
  p.Relative = p.Path != p.FullPath;
  // A profile added by hand has no section, so only its entry in the list changes.
  if (p.Section >= 0) {
    TMemIniFile ini(TbProf, TbEnc);
    // Its own section: the list index differs from the section number
    // once a section was missing or skipped.
    const QString section = QStringLiteral("Profile%1").arg(p.Section);
    ini.WriteString(section, QStringLiteral("Name"), FNames.at(i));
    ini.WriteBool(section, QStringLiteral("IsRelative"), p.Relative);
    ini.WriteString(section, QStringLiteral("Path"), p.Path);
    ini.WriteBool(section, QStringLiteral("Default"), p.Default);
    // An install whose default was this profile follows it: otherwise
    // Thunderbird would open the old, now empty place.
    MoveInstallDefaults(ini, true, base, oldFolder, p.Path);
    // Thunderbird reads both files as UTF-8 whatever they were written in.
    ini.SetEncoding(TIniEncoding::Utf8NoBom);
    ini.UpdateFile();
    // The file on disk is UTF-8 from now on; a second move in the same session must read it that
    // way.
    TbEnc = TIniEncoding::Utf8NoBom;
    const QString installs = Joined(ProfilePath, InstallsIniName);
    if (QFileInfo::exists(installs)) {
      TMemIniFile defaults(installs);
      // Sections here bear the bare install name without "Install", so each one is examined. The
      // file is written only if a default was changed.
      if (MoveInstallDefaults(defaults, false, base, oldFolder, p.Path)) {
        defaults.SetEncoding(TIniEncoding::Utf8NoBom);
        defaults.UpdateFile();
      }
    }
  }
  return GetPathName(ProfileName);
}

QStringList ThunderbirdProfileFolders() {
  const QString home = QDir::homePath();
  QStringList folders;
  for (const char *sub : {"/.thunderbird", "/snap/thunderbird/common/.thunderbird",
                          "/.var/app/org.mozilla.Thunderbird/.thunderbird"}) {
    const QString dir = home + QLatin1String(sub);
    if (QFileInfo::exists(dir + QLatin1Char('/') + ProfilesIniName)) folders << dir;
  }
  return folders;
}
