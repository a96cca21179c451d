/*
 * Feeds mountinfo and fstab text held in memory to the parsers, so no result depends on what is
 * mounted on the machine. The tests go from single fields and their octal escapes to lookups in a
 * whole table, where the order of the lines decides between mounts on the same point.
 */
#include "MountTable.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Seven lines go in and three entries come out: a line that does not parse is dropped alone, and
// the lines around it keep their order.
TEST(MountTable, ParsesFieldsOptionalTagsAndOctalEscapes) {
  const QByteArray text =
      "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "48 22 8:17 / /media/user/USB\\040STICK rw,nosuid shared:5 master:2 - vfat /dev/sdb1 "
      "rw,uid=1000\n"
      "49 22 0:50 /sub\\134dir /mnt/tab\\011and\\012line ro - cifs //srv/My\\040Share "
      "rw,vers=3.0\n"
      "this line is broken\n"
      "50 22 0:51 / relative rw - tmpfs tmpfs rw\n"  // not absolute: skipped
      "51 22 x:1 / /bad rw - tmpfs tmpfs rw\n"       // bad device: skipped
      "52 22 0:52 / /noseparator rw tmpfs tmpfs rw\n";
  const MountTable t = MountTable::FromMountInfo(text);
  // The checks below index entries 1 and 2, so a wrong count has to end the test here.
  ASSERT_EQ(t.Entries().size(), 3);

  const MountEntry &usb = t.Entries()[1];
  EXPECT_EQ(usb.MountId, 48);
  EXPECT_EQ(usb.ParentId, 22);
  EXPECT_EQ(usb.Major, 8u);
  EXPECT_EQ(usb.Minor, 17u);
  EXPECT_EQ(usb.MountPoint, QStringLiteral("/media/user/USB STICK"));
  EXPECT_EQ(usb.FsType, QStringLiteral("vfat"));
  EXPECT_EQ(usb.Source, QStringLiteral("/dev/sdb1"));
  EXPECT_EQ(usb.SuperOption(QStringLiteral("uid")), QStringLiteral("1000"));
  EXPECT_FALSE(usb.ReadOnly());

  // The escapes stand for a backslash (134), a tab (011), a newline (012) and a space (040). This
  // mount counts as read-only through its own "ro", although the options after the separator say
  // "rw".
  const MountEntry &share = t.Entries()[2];
  EXPECT_EQ(share.Root, QStringLiteral("/sub\\dir"));
  EXPECT_EQ(share.MountPoint, QStringLiteral("/mnt/tab\tand\nline"));
  EXPECT_EQ(share.Source, QStringLiteral("//srv/My Share"));
  EXPECT_TRUE(share.ReadOnly());
}

TEST(MountTable, EscapeRoundTripsAndLeavesOtherBackslashesAlone) {
  // Holds each of the four escaped characters once, plus two letters outside ASCII, which are
  // written as their plain UTF-8 bytes and not as octal.
  const QString odd = QStringLiteral("/a b\tc\nd\\e/Ünï");
  EXPECT_EQ(EscapeMountField(odd), QByteArray("/a\\040b\\011c\\012d\\134e/\xc3\x9cn\xc3\xaf"));
  EXPECT_EQ(UnescapeMountField(EscapeMountField(odd)), odd);
  // A backslash not followed by three octal digits is kept as it is.
  EXPECT_EQ(UnescapeMountField("/x\\9y\\04"), QStringLiteral("/x\\9y\\04"));
}

// The deepest mount point that is the path or a parent folder of it wins, and among equal mount
// points the later line wins. So /mnt/data/innerx belongs to number 4: "inner" matches only part
// of its last name, and number 4 hides number 2.
TEST(MountTable, FindsTheMountThatHoldsAPath) {
  const MountTable t = MountTable::FromMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:2 / /mnt/data rw - ext4 /dev/sda2 rw\n"
      "3 1 8:3 / /mnt/data/inner rw - xfs /dev/sda3 rw\n"
      "4 1 8:4 / /mnt/data rw - btrfs /dev/sda4 rw\n");  // mounted over number 2
  const struct {
    const char *path;
    int id;
  } cases[] = {
      {"/", 1},
      {"/home/user", 1},
      {"/mnt/database", 1},  // a prefix in characters is not a parent folder
      {"/mnt/data", 4},
      {"/mnt/data/file", 4},
      {"/mnt/data/inner", 3},
      {"/mnt/data/inner/x/y", 3},
      {"/mnt/data/innerx", 4},
  };
  for (const auto &c : cases) {
    const MountEntry *e = t.FindMountOf(QString::fromLatin1(c.path));
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->MountId, c.id) << c.path;
  }
  // FindMountPoint wants the exact mount point: /mnt gives null here, whereas FindMountOf would go
  // up to "/". An empty table holds no path at all, hence the null for /x.
  ASSERT_NE(t.FindMountPoint(QStringLiteral("/mnt/data")), nullptr);
  EXPECT_EQ(t.FindMountPoint(QStringLiteral("/mnt/data"))->MountId, 4);
  EXPECT_EQ(t.FindMountPoint(QStringLiteral("/mnt")), nullptr);
  EXPECT_EQ(MountTable().FindMountOf(QStringLiteral("/x")), nullptr);
}

// Comments, blank lines and a line with a single field give no entry. Three fields are enough, as
// the proc line shows: it is kept with empty options. Leading blanks are skipped, and \040 is
// decoded in source and mount point.
TEST(MountTable, ParsesFstab) {
  const QList<FstabEntry> f = ParseFstab(
      "# comment\n"
      "\n"
      "UUID=1234 / ext4 defaults 0 1\n"
      "  //nas/Backup\\040Share /mnt/nas\\040share cifs credentials=/root/c,user 0 0\n"
      "broken-line\n"
      "proc /proc proc\n");
  ASSERT_EQ(f.size(), 3);
  EXPECT_EQ(f[1].Source, QStringLiteral("//nas/Backup Share"));
  EXPECT_EQ(f[1].MountPoint, QStringLiteral("/mnt/nas share"));
  EXPECT_EQ(f[1].FsType, QStringLiteral("cifs"));
  EXPECT_EQ(f[1].Options, QStringLiteral("credentials=/root/c,user"));
  EXPECT_TRUE(f[2].Options.isEmpty());
}
