#pragma once

// The registry of Windows as the suite uses it: string, integer and Boolean
// values under keys such as "Software\Corvane6", for the current user and
// for the machine. Linux has no registry; the values live in INI files
// written as TUnicodeIniFile, one section per key:
//   current user: $XDG_CONFIG_HOME/corvane/registry.ini
//   machine:      /etc/corvane/registry.ini, written only by root
// (CORVANE_MACHINE_REGISTRY names another machine file, for tests and
// staged installs). Key paths compare ignoring case, as in the registry;
// a key's unnamed default value is the INI key "@". A key exists while it
// or one of its subkeys holds a value; the top-level name "Unicode" is the
// INI file's own section and no key.
//
// It lives with the INI classes rather than in platform/, because it is
// written with them.

#include <QString>
#include <QStringList>

enum class TRegRoot { CurrentUser, LocalMachine };

class TRegistry {
 public:
  explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser);

  // The file that holds a root's keys.
  static QString RootFileName(TRegRoot root);

  TRegRoot RootKey() const { return FRoot; }
  void SetRootKey(TRegRoot root);
  // The open key ("Software\Corvane6"); empty when none is open.
  const QString &CurrentPath() const { return FCurrentPath; }

  // Opens Key for reading and writing. With CanCreate a missing key is
  // accepted (it comes into being with its first value); without, the key
  // must exist. False also when the root's file may not be written.
  bool OpenKey(const QString &key, bool canCreate);
  // Opens an existing key for reading.
  bool OpenKeyReadOnly(const QString &key);
  void CloseKey();

  bool KeyExists(const QString &key) const;
  // Deletes the key with its values and subkeys.
  bool DeleteKey(const QString &key);

  // Values of the open key. Reading a missing value gives an empty text, 0
  // or false; writing fails (false) without a key opened for writing or
  // when the file cannot be written.
  bool ValueExists(const QString &name) const;
  QString ReadString(const QString &name) const;
  int ReadInteger(const QString &name) const;
  bool ReadBool(const QString &name) const;
  bool WriteString(const QString &name, const QString &value);
  bool WriteInteger(const QString &name, int value);
  bool WriteBool(const QString &name, bool value);
  bool DeleteValue(const QString &name);
  QStringList GetValueNames() const;
  // The names of the open key's direct subkeys.
  QStringList GetKeyNames() const;

 private:
  bool Writable() const;
  template <typename F>
  bool Change(F &&change);

  TRegRoot FRoot;
  QString FCurrentPath;
  bool FOpen = false;
  bool FCanWrite = false;
};
