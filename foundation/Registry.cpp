/*
 * Keeps registry keys as sections of one INI file per root and opens that file anew for each read
 * or change, so no value is cached between calls. An object carries just the root, the path of the
 * open key and two flags for open and writable. Reading and writing values needs an open key,
 * while KeyExists and DeleteKey take a full path from the root. The writing methods meet in
 * Change, which loads the file, applies one edit and saves it. Exceptions from the INI class end
 * here as false or an empty result.
 */
#include "Registry.h"

#include "IniFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// "\Software\\Corvane6\" -> "Software\Corvane6".
QString NormalKey(const QString &key) {
  // Empty parts are dropped, so leading, trailing and doubled backslashes do not matter. A key of
  // nothing but backslashes becomes empty, which the callers refuse.
  QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  return parts.join(QLatin1Char('\\'));
}

// GetValueNames turns "@" back into the empty name, so the two must change together.
QString ValueIdent(const QString &name) { return name.isEmpty() ? QStringLiteral("@") : name; }

bool IsSelfOrSubkey(const QString &section, const QString &key) {
  // "[Unicode]" is the INI file's own mark, no key.
  if (section.compare(QLatin1String("Unicode"), Qt::CaseInsensitive) == 0) return false;
  // The backslash added to the key keeps "Software\Corvane60" from passing as a subkey of
  // "Software\Corvane6". The key must already be normalised and not empty.
  return section.compare(key, Qt::CaseInsensitive) == 0 ||
         section.startsWith(key + QLatin1Char('\\'), Qt::CaseInsensitive);
}

}  // namespace

TRegistry::TRegistry(TRegRoot root) : FRoot(root) {}

QString TRegistry::RootFileName(TRegRoot root) {
  if (root == TRegRoot::LocalMachine) {
    const QString file = qEnvironmentVariable("CORVANE_MACHINE_REGISTRY");
    return file.isEmpty() ? QStringLiteral("/etc/corvane/registry.ini") : file;
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/corvane/registry.ini");
}

void TRegistry::SetRootKey(TRegRoot root) {
  // The open path belongs to the old root, so it is closed before the root changes.
  CloseKey();
  FRoot = root;
}

bool TRegistry::Writable() const {
  // The machine's keys belong to the administrator, as on Windows.
  if (FRoot == TRegRoot::LocalMachine && qEnvironmentVariableIsEmpty("CORVANE_MACHINE_REGISTRY"))
    return geteuid() == 0;
  // True only means that no rule forbids writing; whether the file can be written shows when
  // Change saves it.
  return true;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate) {
  // The former key is closed first, so a failed call leaves no key open.
  CloseKey();
  if (!Writable()) return false;
  const QString path = NormalKey(key);
  if (path.isEmpty() || (!canCreate && !KeyExists(path))) return false;
  FCurrentPath = path;
  FOpen = FCanWrite = true;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key) {
  CloseKey();
  const QString path = NormalKey(key);
  if (path.isEmpty() || !KeyExists(path)) return false;
  FCurrentPath = path;
  // FCanWrite stays false from CloseKey, which is what makes Change refuse.
  FOpen = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FOpen = FCanWrite = false;
}

bool TRegistry::KeyExists(const QString &key) const {
  const QString path = NormalKey(key);
  if (path.isEmpty()) return false;
  // A file that cannot be read counts as holding no keys.
  try {
    const auto ini = TUnicodeIniFile::CreateForRead(RootFileName(FRoot));
    for (const QString &section : ini.ReadSections())
      if (IsSelfOrSubkey(section, path) && ini.SectionExists(section)) return true;
  } catch (const Exception &) {
  }
  return false;
}

template <typename F>
bool TRegistry::Change(F &&change) {
  // Writable is asked again, since the environment or the user's rights may have changed after the
  // key was opened.
  if (!FOpen || !FCanWrite || !Writable()) return false;
  const QString file = RootFileName(FRoot);
  try {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    auto ini = TUnicodeIniFile::CreateForWrite(file, false);
    // The mark is set before UpdateFile, which does the saving; the machine's file goes without
    // it.
    if (FRoot == TRegRoot::CurrentUser) ini.SetPrivateFile(true);
    change(ini);
    ini.UpdateFile();
    return true;
  } catch (const Exception &) {
    return false;
  }
}

bool TRegistry::DeleteKey(const QString &key) {
  const QString path = NormalKey(key);
  if (path.isEmpty() || !Writable() || !KeyExists(path)) return false;
  // Change insists on a key open for writing, but a key can be deleted with none open, so both
  // flags are raised for the call and put back afterwards. FCurrentPath is left alone, as the edit
  // uses its own path.
  const bool wasOpen = FOpen, couldWrite = FCanWrite;
  FOpen = FCanWrite = true;
  const bool ok = Change([&](TUnicodeIniFile &ini) {
    for (const QString &section : ini.ReadSections())
      if (IsSelfOrSubkey(section, path)) ini.EraseSection(section);
  });
  FOpen = wasOpen;
  FCanWrite = couldWrite;
  return ok;
}

bool TRegistry::ValueExists(const QString &name) const {
  if (!FOpen) return false;
  try {
    return TUnicodeIniFile::CreateForRead(RootFileName(FRoot))
        .ValueExists(FCurrentPath, ValueIdent(name));
  } catch (const Exception &) {
    return false;
  }
}

QString TRegistry::ReadString(const QString &name) const {
  if (!FOpen) return {};
  try {
    return TUnicodeIniFile::CreateForRead(RootFileName(FRoot))
        .ReadString(FCurrentPath, ValueIdent(name), QString());
  } catch (const Exception &) {
    return {};
  }
}

int TRegistry::ReadInteger(const QString &name) const {
  bool ok = false;
  // Text that is not a whole decimal number, such as "12x", a number too large for int and a
  // missing value all give 0. ValueExists tells a stored 0 from a missing value.
  const int value = ReadString(name).toInt(&ok);
  return ok ? value : 0;
}

// The stored text "true" reads as false, because it is not a number; WriteBool stores 1 or 0.
bool TRegistry::ReadBool(const QString &name) const { return ReadInteger(name) != 0; }

bool TRegistry::WriteString(const QString &name, const QString &value) {
  return Change(
      [&](TUnicodeIniFile &ini) { ini.WriteString(FCurrentPath, ValueIdent(name), value); });
}

bool TRegistry::WriteInteger(const QString &name, int value) {
  return WriteString(name, QString::number(value));
}

bool TRegistry::WriteBool(const QString &name, bool value) {
  return WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString &name) {
  // A missing value returns false before Change, so the file is not rewritten for nothing.
  if (!ValueExists(name)) return false;
  return Change([&](TUnicodeIniFile &ini) { ini.DeleteKey(FCurrentPath, ValueIdent(name)); });
}

QStringList TRegistry::GetValueNames() const {
  if (!FOpen) return {};
  try {
    QStringList names =
        TUnicodeIniFile::CreateForRead(RootFileName(FRoot)).ReadSection(FCurrentPath);
    for (QString &n : names)
      if (n == QLatin1String("@")) n.clear();
    return names;
  } catch (const Exception &) {
    return {};
  }
}

QStringList TRegistry::GetKeyNames() const {
  if (!FOpen) return {};
  QStringList names;
  try {
    const auto ini = TUnicodeIniFile::CreateForRead(RootFileName(FRoot));
    const QString prefix = FCurrentPath + QLatin1Char('\\');
    for (const QString &section : ini.ReadSections()) {
      if (!section.startsWith(prefix, Qt::CaseInsensitive) || !ini.SectionExists(section)) continue;
      // With "Software\Corvane6" open, the section "Software\Corvane6\Jobs\Old" yields "Jobs",
      // even if "Software\Corvane6\Jobs" has no section of its own.
      const QString child = section.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
      bool seen = false;
      // Several sections can share one child, so it is added once, in the spelling met first.
      for (const QString &n : names) seen = seen || n.compare(child, Qt::CaseInsensitive) == 0;
      if (!child.isEmpty() && !seen) names << child;
    }
  } catch (const Exception &) {
  }
  // After an exception this holds whatever had been gathered until then.
  return names;
}
