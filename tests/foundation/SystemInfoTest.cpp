/*
 * Checks how a description of the operating system is put together. Key and value pairs parsed
 * from os-release text and the three uname strings are merged into a TSysVersionInfo, from which
 * SystemVersionText builds one line. Most tests feed these steps with fixed input, so they do not
 * depend on the machine; the last one compares the real system with the output of the uname
 * program.
 */
#include "SystemInfo.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(SystemInfo, ParsesOsRelease) {
  const auto v = ParseOsRelease(
      "# comment\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME='Debian GNU/Linux'\n"
      "VERSION_ID=12\n"
      "  HOME_URL=\"https://x.example/\\\"q\\\"\"\n"
      "\n"
      "BROKEN LINE\n"
      "=novalue\n");
  EXPECT_EQ(v.value("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(v.value("NAME"), "Debian GNU/Linux");
  EXPECT_EQ(v.value("VERSION_ID"), "12");
  EXPECT_EQ(v.value("HOME_URL"), "https://x.example/\"q\"");
  // The comment, the empty line, the line without "=" and the one with an empty key add no entry.
  EXPECT_EQ(v.size(), 4);
}

TEST(SystemInfo, DescribesSystemFromOsReleaseAndUname) {
  TSysVersionInfo info;
  ASSERT_TRUE(SysVersionInfoFrom({{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}},
                                 {"Linux", "6.1.0-18-amd64", "x86_64"}, info));
  EXPECT_EQ(info.SystemName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(info.SubVersion, "6.1.0-18-amd64");
  // The numbers come from the beginning of the kernel release: 6.1.0 gives 6, 1 and build 0, and
  // the "-18" behind it is not used.
  EXPECT_EQ(info.MajorVersion, 6);
  EXPECT_EQ(info.MinorVersion, 1);
  EXPECT_EQ(info.Build, 0);
  EXPECT_TRUE(info.IsX64);
  EXPECT_EQ(SystemVersionText(info),
            "Debian GNU/Linux 12 (bookworm) (Version 6.1.0-18-amd64, Build 0, 64-bit Edition)");

  // Without PRETTY_NAME: NAME and VERSION; without both: the kernel's name.
  ASSERT_TRUE(SysVersionInfoFrom({{"NAME", "Fedora Linux"}, {"VERSION", "40 (Server Edition)"}},
                                 {"Linux", "6.8.9-300.fc40.aarch64", "aarch64"}, info));
  EXPECT_EQ(info.SystemName, "Fedora Linux 40 (Server Edition)");
  EXPECT_EQ(info.Build, 9);
  // Despite its name the flag is also set for aarch64; it selects the "64-bit" wording.
  EXPECT_TRUE(info.IsX64);
  ASSERT_TRUE(SysVersionInfoFrom({}, {"Linux", "5.10", "armv7l"}, info));
  EXPECT_EQ(info.SystemName, "Linux");
  EXPECT_EQ(info.MinorVersion, 10);
  EXPECT_FALSE(info.IsX64);
  // The same info held build 9 from the call before, so the 0 shows that a part missing from
  // "5.10" does not keep its old value.
  EXPECT_EQ(SystemVersionText(info), "Linux (Version 5.10, Build 0, 32-bit Edition)");
  // With neither source there is nothing to describe, and the call reports failure.
  EXPECT_FALSE(SysVersionInfoFrom({}, {}, info));
}

TEST(SystemInfo, VersionLineForms) {
  TSysVersionInfo info;
  info.SystemName = "Windows 11";
  info.SubVersion = "22H2";
  info.Build = 22621;
  info.ProductType = 48;
  info.IsX64 = true;
  EXPECT_EQ(SystemVersionText(info),
            "Windows 11 Professional (Version 22H2, Build 22621, 64-bit Edition)");
  // Clears SubVersion, so that the line falls back to major and minor number: "Version 6.1".
  info = TSysVersionInfo();
  info.SystemName = "Windows 7";
  info.MajorVersion = 6;
  info.MinorVersion = 1;
  info.Build = 7601;
  info.ServicePackMajor = 1;
  info.ProductType = 4;
  EXPECT_EQ(SystemVersionText(info),
            "Windows 7 Enterprise - Service Pack 1 (Version 6.1, Build 7601, 32-bit Edition)");
  // Service pack 0 drops that part of the line, and a product type without a text adds nothing.
  info.ServicePackMajor = 0;
  info.ProductType = 777;
  EXPECT_EQ(SystemVersionText(info), "Windows 7 (Version 6.1, Build 7601, 32-bit Edition)");
}

TEST(SystemInfo, EditionTexts) {
  // The texts begin with a blank because they are appended directly to the system name; a number
  // without a text gives an empty string.
  EXPECT_EQ(EditionText(48), " Professional");
  EXPECT_EQ(EditionText(49), " Professional");
  EXPECT_EQ(EditionText(28), " Ultimate Edition");
  EXPECT_EQ(EditionText(0xABCDABCD), " Unlicensed product");
  EXPECT_EQ(EditionText(0), "");
  EXPECT_EQ(EditionText(36), "");
  EXPECT_EQ(EditionText(104), "");
}

// The running system as the uname program reports it.
TEST(SystemInfo, RunningSystemMatchesUname) {
  const auto release = TestEnv::run("uname", {"-r"});
  const auto machine = TestEnv::run("uname", {"-m"});
  ASSERT_EQ(release.exitCode, 0);
  TSysVersionInfo info;
  ASSERT_TRUE(GetSysVersionInfo(info));
  // The program ends its output with a line break, which has to go before the comparison.
  EXPECT_EQ(info.SubVersion, QString::fromLocal8Bit(release.out).trimmed());
  EXPECT_EQ(info.IsX64, QString::fromLocal8Bit(machine.out).contains("64"));
  EXPECT_FALSE(info.SystemName.isEmpty());
  const QString line = GetSystemVersionText();
  // The check stops before the build number, which is not known in advance for the running system.
  EXPECT_TRUE(line.startsWith(info.SystemName + " (Version " + info.SubVersion + ", Build "))
      << line.toStdString();
}
