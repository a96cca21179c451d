/*
 * Checks a registry kept in INI files, one for the user and one for the machine. Keys are opened
 * by a path from the root, and values are then written and read through the open key. The fixture
 * removes the user's file and redirects the machine's file through an environment variable, so the
 * tests do not depend on each other's keys. A second registry object often reads what the first
 * wrote, which shows that values are shared through the root and not held by one object.
 */
#include "Registry.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <unistd.h>

namespace {

// Each test starts with an empty per-user registry and a private machine
// file: nothing reaches /etc.
class Registry : public ::testing::Test {
 protected:
  // The user's file lies at a fixed place for the whole test program, so it has to be removed
  // before each test. The machine's file gets a new folder instead, and its path is kept in a
  // member for the tests to compare.
  void SetUp() override {
    QFile::remove(TRegistry::RootFileName(TRegRoot::CurrentUser));
    machine = TestEnv::makeTempDir(QStringLiteral("machine")) + QStringLiteral("/registry.ini");
    qputenv("CORVANE_MACHINE_REGISTRY", machine.toLocal8Bit());
  }
  void TearDown() override { qunsetenv("CORVANE_MACHINE_REGISTRY"); }
  QString machine;
};

}  // namespace

TEST_F(Registry, ValuesOfTheUserLiveInTheConfigFolder) {
  EXPECT_EQ(TRegistry::RootFileName(TRegRoot::CurrentUser),
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/corvane/registry.ini"));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Corvane6"), true));
  EXPECT_TRUE(
      reg.WriteString(QStringLiteral("IniPath"), QStringLiteral("/home/ann/Corvane settings/")));
  EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Count"), -7));
  EXPECT_TRUE(reg.WriteBool(QStringLiteral("Flag"), true));
  // An empty name addresses the key's default value, which is read back below with an empty name
  // as well.
  EXPECT_TRUE(reg.WriteString(QString(), QStringLiteral("default")));
  reg.CloseKey();

  TRegistry other;
  // Outer backslashes are dropped and case is ignored when a key is looked up. CurrentPath keeps
  // the spelling of the caller, not the one the key was created with.
  ASSERT_TRUE(other.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\corvane6\\")));
  EXPECT_EQ(other.CurrentPath(), QStringLiteral("SOFTWARE\\corvane6"));
  EXPECT_EQ(other.ReadString(QStringLiteral("inipath")),
            QStringLiteral("/home/ann/Corvane settings/"));
  EXPECT_EQ(other.ReadInteger(QStringLiteral("Count")), -7);
  EXPECT_TRUE(other.ReadBool(QStringLiteral("Flag")));
  EXPECT_EQ(other.ReadString(QString()), QStringLiteral("default"));
  EXPECT_TRUE(other.ReadString(QStringLiteral("Missing")).isEmpty());
  // A text that is not a number reads as 0 instead of failing.
  EXPECT_EQ(other.ReadInteger(QStringLiteral("IniPath")), 0);
  // Names come back in the order of writing and with their original case, although lookups ignore
  // case; the default value is listed as an empty name.
  EXPECT_EQ(other.GetValueNames(), (QStringList{QStringLiteral("IniPath"), QStringLiteral("Count"),
                                                QStringLiteral("Flag"), QString()}));
  // Read-only: no writing.
  EXPECT_FALSE(other.WriteString(QStringLiteral("IniPath"), QStringLiteral("x")));

  // The file is a Unicode INI file of the user alone.
  const QString file = TRegistry::RootFileName(TRegRoot::CurrentUser);
  // These two bytes are the byte order mark of UTF-16 in little-endian order.
  EXPECT_TRUE(TestEnv::readFile(file).startsWith("\xFF\xFE"));
  EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(Registry, MissingKeysAndClosedKeys) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Corvane6")));
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\Corvane6"), false));
  EXPECT_FALSE(reg.OpenKey(QString(), true));
  // None of the three attempts opened a key, so there is nowhere to write: writing reports failure
  // and reading gives an empty text.
  EXPECT_FALSE(reg.WriteString(QStringLiteral("IniPath"), QStringLiteral("x")));
  EXPECT_TRUE(reg.ReadString(QStringLiteral("IniPath")).isEmpty());
  // A created key exists once it holds a value.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Corvane6"), true));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Corvane6")));
  ASSERT_TRUE(reg.WriteString(QStringLiteral("IniPath"), QStringLiteral("/x")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Corvane6")));
  // A key also exists through its subkeys, so the parent counts without values of its own. Whole
  // path parts are compared, so the beginning of a name does not match.
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Soft")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Unicode")));  // the file's mark
  // Removing the last value makes the key vanish again, although it is still open. The second
  // removal fails because the value is gone.
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("IniPath")));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("IniPath")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Corvane6")));
}

TEST_F(Registry, DeletingAKeyTakesItsSubkeys) {
  TRegistry reg;
  const QString menu = QStringLiteral("Software\\Classes\\Folder\\shell\\Corvane");
  ASSERT_TRUE(reg.OpenKey(menu, true));
  ASSERT_TRUE(reg.WriteString(QString(), QStringLiteral("Back up with Corvane")));
  ASSERT_TRUE(reg.OpenKey(menu + QStringLiteral("\\command"), true));
  ASSERT_TRUE(reg.WriteString(QString(), QStringLiteral("\"/opt/corvane/Corvane\" -dir:\"%1\"")));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Classes\\Folder\\shell\\Other"), true));
  ASSERT_TRUE(reg.WriteString(QStringLiteral("x"), QStringLiteral("y")));
  // GetKeyNames lists the direct subkeys of the open key, so "command", one level deeper, does not
  // appear.
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Classes\\Folder\\shell")));
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Corvane"), QStringLiteral("Other")}));
  // The path counts from the root and not from the open key, and again case is ignored. The
  // neighbour "Other" must survive, and the open key must show the shorter list without being
  // reopened.
  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("software\\classes\\folder\\shell\\corvane")));
  EXPECT_FALSE(reg.KeyExists(menu));
  EXPECT_FALSE(reg.KeyExists(menu + QStringLiteral("\\command")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Classes\\Folder\\shell\\Other")));
  EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Other")});
  EXPECT_FALSE(reg.DeleteKey(menu));
}

TEST_F(Registry, MachineKeysAreSeparate) {
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(QStringLiteral("Software\\Corvane6"), true));
  ASSERT_TRUE(user.WriteString(QStringLiteral("IniPath"), QStringLiteral("/user")));
  TRegistry machineReg(TRegRoot::LocalMachine);
  EXPECT_EQ(TRegistry::RootFileName(TRegRoot::LocalMachine), machine);
  // The key exists for the user by now, and the machine's root must not see it. After both have
  // written the same name, each object still reads its own value.
  EXPECT_FALSE(machineReg.OpenKeyReadOnly(QStringLiteral("Software\\Corvane6")));
  ASSERT_TRUE(machineReg.OpenKey(QStringLiteral("Software\\Corvane6"), true));
  ASSERT_TRUE(machineReg.WriteString(QStringLiteral("IniPath"), QStringLiteral("/machine")));
  EXPECT_EQ(user.ReadString(QStringLiteral("IniPath")), QStringLiteral("/user"));
  EXPECT_EQ(machineReg.ReadString(QStringLiteral("IniPath")), QStringLiteral("/machine"));
  EXPECT_TRUE(QFile::exists(machine));
}

TEST_F(Registry, TheSystemMachineFileIsForRootOnly) {
  // SetUp has redirected the file, so the variable must go before the real path can be seen.
  // TearDown may remove it a second time without harm.
  qunsetenv("CORVANE_MACHINE_REGISTRY");
  EXPECT_EQ(TRegistry::RootFileName(TRegRoot::LocalMachine),
            QStringLiteral("/etc/corvane/registry.ini"));
  TRegistry reg(TRegRoot::LocalMachine);
  // Opening for writing only decides whether writing is allowed; nothing is
  // written here.
  EXPECT_EQ(reg.OpenKey(QStringLiteral("Software\\CorvaneTestNeverWritten"), true), geteuid() == 0);
  reg.CloseKey();
  // No value was written, so the key does not exist even when the opening above succeeded for
  // root.
  EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software\\CorvaneTestNeverWritten")));
}
