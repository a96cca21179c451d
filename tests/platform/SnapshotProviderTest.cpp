/*
 * Checks how snapshots are named, how source paths are mapped into them, how the Btrfs and LVM
 * providers make, find and remove them, and how the service chooses a provider. The providers get
 * a fake tool runner, so their tests compare exact command lines and feed back canned output
 * without a real volume. Service tests use an in-memory provider and a mount table read from a
 * text file. Throughout, a snapshot's name ties it to the process that made it, and that name
 * decides whether it may be removed.
 */
#include "BtrfsSnapshotProvider.h"
#include "LvmSnapshotProvider.h"
#include "SnapshotProvider.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Records every tool call and answers from a script of canned results.
struct FakeTools {
  // Each entry is the program's base name followed by its arguments. An argument therefore sits
  // one place later here than in the list Answer gets: "list" is args.value(1) there but element 2
  // here.
  QList<QStringList> Calls;
  // Looked up anew at each call, so a test can replace it between two steps. While it is empty,
  // each call succeeds with no output.
  std::function<ToolResult(const QString &, const QStringList &)> Answer;

  // The returned function holds a pointer to this object, so the object must stay in place and
  // outlive the provider that uses the runner. The tests declare it before the provider for that
  // reason.
  ToolRunner Runner() {
    return [this](const QString &program, const QStringList &args) {
      Calls.append(QStringList{QFileInfo(program).fileName()} + args);
      return Answer ? Answer(QFileInfo(program).fileName(), args) : Ok();
    };
  }
  static ToolResult Ok(const QByteArray &out = {}) {
    ToolResult r;
    r.Started = true;
    r.ExitCode = 0;
    r.Out = out;
    return r;
  }
  // Started stays true: the tool ran and reported an error itself, which is a different case from
  // a tool that could not be launched.
  static ToolResult Fail(const QByteArray &err) {
    ToolResult r;
    r.Started = true;
    r.ExitCode = 1;
    r.Err = err;
    return r;
  }
};

// The subvolume goes into both the root field and the subvol option, as the kernel reports it, so
// the two agree whichever one is read.
MountEntry BtrfsMount(const QString &mountPoint, const QString &subvol) {
  MountEntry e;
  e.MountPoint = mountPoint;
  e.FsType = QStringLiteral("btrfs");
  e.Source = QStringLiteral("/dev/loop9");
  e.Root = subvol;
  e.SuperOptions = QStringLiteral("rw,space_cache=v2,subvolid=257,subvol=") + subvol;
  return e;
}

// The name carries the process number and start time of this test process, so it counts as owned
// by a running maker.
QString MakeName() { return SnapshotNameFor(QUuid::createUuid()); }

}  // namespace

TEST(SnapshotNames, CarryTheMakerAndTellWhetherItStillRuns) {
  const QUuid id = QUuid::createUuid();
  const QString name = SnapshotNameFor(id);
  qint64 pid = 0;
  quint64 start = 0;
  QUuid parsed;
  // Parsing must succeed before anything else is checked, because the names built below reuse the
  // pid and start it fills in.
  ASSERT_TRUE(ParseSnapshotName(name, pid, start, parsed)) << name.toStdString();
  EXPECT_EQ(pid, qint64(::getpid()));
  EXPECT_EQ(parsed, id);
  EXPECT_TRUE(SnapshotOwnerAlive(name));
  // The same process number with another start time is another process.
  EXPECT_FALSE(SnapshotOwnerAlive(
      QStringLiteral("corvane-%1-%2-%3").arg(pid).arg(start + 1).arg(id.toString(QUuid::Id128))));
  // Linux process numbers stay below 4194304, so 999999999 can belong to no process and its owner
  // is dead on any machine.
  EXPECT_FALSE(
      SnapshotOwnerAlive(QStringLiteral("corvane-999999999-1-%1").arg(id.toString(QUuid::Id128))));
  // The names have too few parts, an id that is not hexadecimal, an empty id, or an extra part
  // after an otherwise well-formed name. The last one shows that the whole name must match, not
  // just its beginning.
  for (const char *foreign : {"home", "corvane-1-2-xyz", "corvane-1-2-", "@snap",
                              "corvane-12-34-0123456789abcdef0123456789abcdef-x"})
    EXPECT_FALSE(ParseSnapshotName(QString::fromLatin1(foreign), pid, start, parsed)) << foreign;
}

TEST(SnapshotPaths, SourcePathsMapIntoTheSnapshot) {
  // Paths listed here are not contained in the snapshot, so they and what lies below them must
  // keep their live path.
  const QStringList live = {QStringLiteral("/data/nested")};
  const struct {
    const char *path, *mount, *expected;
  } cases[] = {
      {"/data/docs/a.txt", "/data", "/snap/docs/a.txt"},
      {"/data", "/data", "/snap"},
      {"/data/", "/data", "/snap/"},
      {"/data/docs/", "/data/", "/snap/docs/"},
      {"/database/x", "/data", "/database/x"},        // another folder
      {"/data/nested/f", "/data", "/data/nested/f"},  // a nested subvolume is read live
      {"/data/nestedx/f", "/data", "/snap/nestedx/f"},
      {"/etc/passwd", "/", "/snap/etc/passwd"},
      {"/", "/", "/snap/"},
  };
  // Prefixes count only at a folder boundary: /database is not below /data, and /data/nestedx is
  // not below /data/nested. A trailing slash on the path is kept, while one on the mount point
  // adds no second slash, so /data/docs/ under /data/ gives /snap/docs/.
  for (const auto &c : cases)
    EXPECT_EQ(SnapshotPathOf(QString::fromUtf8(c.path), QString::fromUtf8(c.mount),
                             QStringLiteral("/snap"), live),
              QString::fromUtf8(c.expected))
        << c.path;
  // With no snapshot path the source path comes back unchanged, so callers can map paths without
  // first asking whether a snapshot exists.
  EXPECT_EQ(SnapshotPathOf(QStringLiteral("/data/x"), QStringLiteral("/data"), {}, {}),
            QStringLiteral("/data/x"));
}

TEST(BtrfsProvider, SnapshotsReadOnlyAndListsNestedSubvolumes) {
  const QString mp = TestEnv::makeTempDir(QStringLiteral("btrfs"));
  FakeTools tools;
  // The fake also acts on the disk, because the provider's own folder handling is under test. For
  // "subvolume snapshot -r source target" the target is argument 4, for "subvolume delete target"
  // it is argument 2.
  tools.Answer = [&](const QString &, const QStringList &args) {
    // The listed paths start at the top of the file system, not at the mount point. The volume's
    // root is /@, so @/dir/deep has to become dir/deep below the mount point. The last entry lies
    // in the snapshot folder itself and must not be reported as nested.
    if (args.value(1) == QLatin1String("list"))
      return FakeTools::Ok(
          "ID 258 gen 9 top level 257 path @/nested\n"
          "ID 259 gen 9 top level 257 path @/dir/deep\n"
          "ID 260 gen 9 top level 257 path @/.corvane-snapshots/old\n");
    if (args.value(1) == QLatin1String("snapshot")) QDir().mkpath(args.value(4));
    if (args.value(1) == QLatin1String("delete")) QDir(args.value(2)).removeRecursively();
    return FakeTools::Ok();
  };
  BtrfsSnapshotProvider btrfs(tools.Runner(), QStringLiteral("/sbin/btrfs"));
  const MountEntry volume = BtrfsMount(mp, QStringLiteral("/@"));
  ASSERT_TRUE(btrfs.Supports(volume));
  SnapshotInfo info;
  info.Name = MakeName();
  QString error;
  ASSERT_EQ(btrfs.Create(volume, info, error), SnapshotStatus::Ok) << error.toStdString();
  const QString target = mp + QStringLiteral("/.corvane-snapshots/") + info.Name;
  ASSERT_EQ(tools.Calls.size(), 2);
  // The listing has to come before the snapshot: a Btrfs snapshot does not descend into nested
  // subvolumes, so their paths must be known to be read live. The option -o limits the list to
  // subvolumes below the given path.
  EXPECT_EQ(tools.Calls[0], (QStringList{QStringLiteral("btrfs"), QStringLiteral("subvolume"),
                                         QStringLiteral("list"), QStringLiteral("-o"), mp}));
  EXPECT_EQ(tools.Calls[1],
            (QStringList{QStringLiteral("btrfs"), QStringLiteral("subvolume"),
                         QStringLiteral("snapshot"), QStringLiteral("-r"), mp, target}));
  EXPECT_EQ(info.SnapshotPath, target);
  EXPECT_EQ(info.LiveOnlyPaths,
            (QStringList{mp + QStringLiteral("/nested"), mp + QStringLiteral("/dir/deep")}));
  // Qt's permission flags use one hexadecimal digit per class, so the mask 0x0077 covers group and
  // others. Neither may have access, since a snapshot keeps old file contents and their old
  // permissions.
  EXPECT_EQ(QFileInfo(mp + QStringLiteral("/.corvane-snapshots")).permissions() & 0x0077, 0);

  // Found again by its name, then removed with its folder.
  QList<SnapshotInfo> found = btrfs.Find(MountTable::FromMountInfo(
      "1 0 0:41 /@ " + EscapeMountField(mp) + " rw - btrfs /dev/loop9 rw,subvol=/@\n"));
  // The mount table is built from one mountinfo line for the same folder. Escaping the mount point
  // keeps a blank in the temporary path from splitting the field.
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].Name, info.Name);
  EXPECT_EQ(found[0].OriginalMountPoint, mp);
  ASSERT_TRUE(btrfs.Remove(found[0], error)) << error.toStdString();
  EXPECT_EQ(tools.Calls.last(), (QStringList{QStringLiteral("btrfs"), QStringLiteral("subvolume"),
                                             QStringLiteral("delete"), target}));
  // The fake deleted only the snapshot itself, so the provider must have removed the emptied
  // parent folder.
  EXPECT_FALSE(QFileInfo::exists(mp + QStringLiteral("/.corvane-snapshots")));
}

TEST(BtrfsProvider, FailuresLeaveNothingBehindAndForeignPathsAreRefused) {
  const QString mp = TestEnv::makeTempDir(QStringLiteral("btrfs"));
  FakeTools tools;
  QByteArray snapshotError = "ERROR: cannot snapshot: No space left on device";
  // Captures by reference, so the error text assigned further down changes the next answer without
  // a new script. The listing still succeeds, which lets Create get as far as the snapshot.
  tools.Answer = [&](const QString &, const QStringList &args) {
    if (args.value(1) == QLatin1String("snapshot")) return FakeTools::Fail(snapshotError);
    return FakeTools::Ok();
  };
  BtrfsSnapshotProvider btrfs(tools.Runner(), QStringLiteral("/sbin/btrfs"));
  SnapshotInfo info;
  info.Name = MakeName();
  QString error;
  // The tool exits with the same code for both errors. Only its message tells a full volume from
  // any other failure.
  EXPECT_EQ(btrfs.Create(BtrfsMount(mp, QStringLiteral("/")), info, error),
            SnapshotStatus::InsufficientStorage);
  // The snapshot folder is made before the tool runs, so a failed Create has to take it away
  // again.
  EXPECT_FALSE(QFileInfo::exists(mp + QStringLiteral("/.corvane-snapshots")));
  snapshotError = "ERROR: something else";
  EXPECT_EQ(btrfs.Create(BtrfsMount(mp, QStringLiteral("/")), info, error), SnapshotStatus::Failed);
  EXPECT_EQ(error, QStringLiteral("ERROR: something else"));

  // A mount of a plain folder is not a subvolume.
  tools.Answer = [](const QString &, const QStringList &) {
    return FakeTools::Fail("ERROR: not a subvolume");
  };
  // Now the listing fails too, and the result is NotSupported rather than Failed.
  EXPECT_EQ(btrfs.Create(BtrfsMount(mp, QStringLiteral("/")), info, error),
            SnapshotStatus::NotSupported);

  // Remove deletes only what carries a snapshot name in the snapshot folder.
  tools.Calls.clear();
  // The name is valid in all three attempts and only the handle varies. This proves that Remove
  // checks the path it is about to delete and not just the name.
  SnapshotInfo foreign;
  foreign.Name = info.Name;
  foreign.Handle = mp + QStringLiteral("/home");
  EXPECT_FALSE(btrfs.Remove(foreign, error));
  foreign.Handle = mp + QStringLiteral("/.corvane-snapshots/other");
  EXPECT_FALSE(btrfs.Remove(foreign, error));
  EXPECT_TRUE(tools.Calls.isEmpty());
  // One that is gone already counts as removed.
  foreign.Handle = mp + QStringLiteral("/.corvane-snapshots/") + info.Name;
  EXPECT_TRUE(btrfs.Remove(foreign, error));
  EXPECT_TRUE(tools.Calls.isEmpty());
  // Only the file system type differs from a supported mount, so it alone causes the refusal.
  MountEntry ext4 = BtrfsMount(mp, QStringLiteral("/"));
  ext4.FsType = QStringLiteral("ext4");
  EXPECT_FALSE(btrfs.Supports(ext4));
}

TEST(BtrfsProvider, ForeignSnapshotFolderIsLeftAlone) {
  const QString mp = TestEnv::makeTempDir(QStringLiteral("btrfs"));
  const QString elsewhere = TestEnv::makeTempDir(QStringLiteral("elsewhere"));
  FakeTools tools;
  // No answers are scripted, so each tool call succeeds. A failure of Create can then only come
  // from its check of the snapshot folder.
  BtrfsSnapshotProvider btrfs(tools.Runner(), QStringLiteral("/sbin/btrfs"));
  SnapshotInfo info;
  info.Name = MakeName();
  QString error;
  // A link put there by someone who can write to the volume.
  ASSERT_TRUE(QFile::link(elsewhere, mp + QStringLiteral("/.corvane-snapshots")));
  EXPECT_EQ(btrfs.Create(BtrfsMount(mp, QStringLiteral("/")), info, error), SnapshotStatus::Failed);
  EXPECT_TRUE(error.contains(QLatin1String("left alone"))) << error.toStdString();
  // Removes the link, not the folder it points to, so that folder can still be inspected at the
  // end.
  QFile::remove(mp + QStringLiteral("/.corvane-snapshots"));
  // A folder that others may enter.
  QDir().mkpath(mp + QStringLiteral("/.corvane-snapshots"));
  // This is mode 0705: the owner has full access and others may read and enter.
  QFile::setPermissions(
      mp + QStringLiteral("/.corvane-snapshots"),
      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  EXPECT_EQ(btrfs.Create(BtrfsMount(mp, QStringLiteral("/")), info, error), SnapshotStatus::Failed);
  // Only the listing ran; no snapshot was attempted.
  for (const QStringList &call : tools.Calls) EXPECT_NE(call.value(2), QStringLiteral("snapshot"));
  // Nothing may have been written through the link.
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST(LvmProvider, ThickVolumeSnapshotIsSizedTaggedAndMountedReadOnly) {
  // The last part does not exist yet, so the provider has to create it, and its permissions are
  // checked below.
  const QString run = TestEnv::makeTempDir(QStringLiteral("run")) + QStringLiteral("/snapshots");
  FakeTools tools;
  tools.Answer = [](const QString &program, const QStringList &args) {
    // Matches only the query for these four columns. Any other lvs call gets an empty success, so
    // a change to the column list in the provider must be repeated here.
    if (program == QLatin1String("lvs") &&
        args.contains(QStringLiteral("vg_name,lv_name,lv_attr,lv_size")))
      return FakeTools::Ok("  vg0|home|-wi-ao----|10737418240\n");
    // A fifth of 10737418240 bytes would be 2147483648, more than the 1073741824 bytes free, so
    // the free space sets the limit.
    if (program == QLatin1String("vgs")) return FakeTools::Ok("  1073741824\n");
    return FakeTools::Ok();
  };
  LvmSnapshotProvider lvm(tools.Runner(), run, QStringLiteral("/sbin"));
  MountEntry volume;
  volume.MountPoint = QStringLiteral("/home");
  volume.FsType = QStringLiteral("ext4");
  volume.Source = QStringLiteral("/dev/mapper/vg0-home");
  ASSERT_TRUE(lvm.Supports(volume));
  // Drops whatever calls Supports made, so that the indexes below count only those of Create.
  tools.Calls.clear();

  SnapshotInfo info;
  info.Name = MakeName();
  QString error;
  ASSERT_EQ(lvm.Create(volume, info, error), SnapshotStatus::Ok) << error.toStdString();
  ASSERT_EQ(tools.Calls.size(), 4);
  EXPECT_EQ(tools.Calls[0].first(), QStringLiteral("lvs"));
  EXPECT_EQ(tools.Calls[1].first(), QStringLiteral("vgs"));
  // min(a fifth of 10 GiB, 1 GiB free) = 1 GiB.
  EXPECT_EQ(tools.Calls[2],
            (QStringList{QStringLiteral("lvcreate"), QStringLiteral("-s"), QStringLiteral("-n"),
                         info.Name, QStringLiteral("--addtag"), QStringLiteral("corvane"),
                         QStringLiteral("-L"), QStringLiteral("1073741824b"),
                         QStringLiteral("vg0/home")}));
  // For ext4, ro alone does not stop the journal from being replayed, which would write to the
  // snapshot. The option noload skips the journal.
  EXPECT_EQ(
      tools.Calls[3],
      (QStringList{QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("ext4"),
                   QStringLiteral("-o"), QStringLiteral("ro,nodev,nosuid,noexec,noload"),
                   QStringLiteral("/dev/vg0/") + info.Name, run + QLatin1Char('/') + info.Name}));
  EXPECT_EQ(info.SnapshotPath, run + QLatin1Char('/') + info.Name);
  EXPECT_EQ(info.Handle, QStringLiteral("vg0/") + info.Name);
  EXPECT_EQ(QFileInfo(run).permissions() & 0x0077, 0);

  tools.Calls.clear();
  // The mount was only pretended, so the folder exists but is an ordinary one.
  ASSERT_TRUE(lvm.Remove(info, error)) << error.toStdString();
  // The folder is no mount point here, so only the volume is removed.
  ASSERT_EQ(tools.Calls.size(), 1);
  EXPECT_EQ(tools.Calls[0], (QStringList{QStringLiteral("lvremove"), QStringLiteral("-f"),
                                         QStringLiteral("vg0/") + info.Name}));
  EXPECT_FALSE(QFileInfo::exists(info.SnapshotPath));
}

TEST(LvmProvider, ThinVolumesFullGroupsAndFailedMounts) {
  const QString run = TestEnv::makeTempDir(QStringLiteral("run"));
  FakeTools tools;
  // The first letter of the attributes decides: V marks a thin volume, a dash an ordinary one. The
  // variables are captured by reference, so each step below changes the answers by assigning to
  // them.
  QByteArray attr = "Vwi-aotz--";
  QByteArray free = "0";
  bool mountFails = false;
  tools.Answer = [&](const QString &program, const QStringList &) {
    if (program == QLatin1String("lvs"))
      return FakeTools::Ok("vg-x|data-1|" + attr + "|1000000000\n");
    if (program == QLatin1String("vgs")) return FakeTools::Ok(free);
    if (program == QLatin1String("mount") && mountFails)
      return FakeTools::Fail("mount: wrong fs type, bad option");
    return FakeTools::Ok();
  };
  LvmSnapshotProvider lvm(tools.Runner(), run, QStringLiteral("/sbin"));
  MountEntry volume;
  volume.MountPoint = QStringLiteral("/srv");
  volume.FsType = QStringLiteral("xfs");
  // The device mapper doubles a hyphen inside a name and separates group and volume by a single
  // one, so this is volume data-1 in group vg-x.
  volume.Source = QStringLiteral("/dev/mapper/vg--x-data--1");
  SnapshotInfo info;
  info.Name = MakeName();
  QString error;
  // A thin volume needs no size and must be activated.
  ASSERT_EQ(lvm.Create(volume, info, error), SnapshotStatus::Ok);
  // The second call is already lvcreate: free space is not asked for, and the 0 bytes reported by
  // the script do no harm. Thin snapshots are normally flagged to be skipped at activation, and
  // -kn clears that flag so that the volume can be mounted.
  EXPECT_TRUE(tools.Calls[1].contains(QStringLiteral("-kn")));
  EXPECT_FALSE(tools.Calls[1].contains(QStringLiteral("-L")));
  // XFS refuses a second file system with the UUID of a mounted one, which a snapshot has, hence
  // nouuid. The option norecovery leaves its log unreplayed.
  EXPECT_TRUE(tools.Calls[2].contains(QStringLiteral("ro,nodev,nosuid,noexec,nouuid,norecovery")));

  attr = "-wi-ao----";
  tools.Calls.clear();
  EXPECT_EQ(lvm.Create(volume, info, error), SnapshotStatus::InsufficientStorage);
  EXPECT_EQ(tools.Calls.size(), 2);  // lvs, vgs; nothing created

  // A fifth of 1000000000 bytes is 200000000, which now fits, so Create gets past the size check
  // and reaches the failing mount.
  free = "900000000";
  mountFails = true;
  tools.Calls.clear();
  EXPECT_EQ(lvm.Create(volume, info, error), SnapshotStatus::Failed);
  EXPECT_EQ(error, QStringLiteral("mount: wrong fs type, bad option"));
  // The volume made for the failed mount is removed at once.
  EXPECT_EQ(tools.Calls.last(), (QStringList{QStringLiteral("lvremove"), QStringLiteral("-f"),
                                             QStringLiteral("vg-x/") + info.Name}));
  EXPECT_FALSE(QFileInfo::exists(run + QLatin1Char('/') + info.Name));

  MountEntry btrfs = volume;
  btrfs.FsType = QStringLiteral("btrfs");
  EXPECT_FALSE(lvm.Supports(btrfs));
  SnapshotInfo foreign;
  foreign.Name = info.Name;
  // The handle names the origin, the live volume itself. Removal must be refused even though the
  // name is a valid snapshot name.
  foreign.Handle = QStringLiteral("vg-x/data-1");
  EXPECT_FALSE(lvm.Remove(foreign, error));
}

TEST(LvmProvider, FindsTaggedSnapshotsAndTheirOrigins) {
  const QString live = MakeName();
  FakeTools tools;
  tools.Answer = [&](const QString &, const QStringList &) {
    // The columns are group, volume, tags and origin. A row counts only with both the tag corvane
    // and a name that parses: the first row has neither, the third has another tag, and the last
    // has a foreign name.
    return FakeTools::Ok(
        "  vg-x|data-1||\n"
        "  vg-x|" +
        live.toUtf8() +
        "|corvane|data-1\n"
        "  vg-x|corvane-1-1-0123456789abcdef0123456789abcdef|other|data-1\n"
        "  vg-x|mysnap|corvane|data-1\n");
  };
  LvmSnapshotProvider lvm(tools.Runner(), QStringLiteral("/run/x"), QStringLiteral("/sbin"));
  // The origin data-1 in vg-x leads to the mount point through the source vg--x-data--1, so the
  // escaped form has to match here too.
  const QList<SnapshotInfo> found = lvm.Find(
      MountTable::FromMountInfo("1 0 253:1 / /srv rw - xfs /dev/mapper/vg--x-data--1 rw\n"));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].Name, live);
  EXPECT_EQ(found[0].Handle, QStringLiteral("vg-x/") + live);
  EXPECT_EQ(found[0].OriginalMountPoint, QStringLiteral("/srv"));
  // The path is put together from the run folder and the name; nothing needs to be mounted there.
  EXPECT_EQ(found[0].SnapshotPath, QStringLiteral("/run/x/") + live);
}

namespace {

// A provider that keeps its snapshots in memory.
class MemoryProvider : public SnapshotProvider {
 public:
  QStringList Present;
  // Records each attempt, even for a name that is not present, so an empty list proves that Remove
  // was not called.
  QStringList Removed;
  QString Name() const override { return QStringLiteral("memory"); }
  QUuid Id() const override {
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000aa}"));
  }
  bool IsUsable() const override { return true; }
  bool Supports(const MountEntry &v) const override { return v.FsType == QLatin1String("ext4"); }
  // Leaves the provider's name unset, so the tests can see that the service fills it in.
  SnapshotStatus Create(const MountEntry &v, SnapshotInfo &info, QString &) override {
    Present.append(info.Name);
    info.SnapshotPath = QStringLiteral("/snapshots/") + info.Name;
    info.Handle = info.Name;
    info.OriginalMountPoint = v.MountPoint;
    return SnapshotStatus::Ok;
  }
  bool Remove(const SnapshotInfo &info, QString &) override {
    Removed.append(info.Name);
    return Present.removeAll(info.Name) > 0;
  }
  QList<SnapshotInfo> Find(const MountTable &) override {
    QList<SnapshotInfo> out;
    for (const QString &n : Present) {
      SnapshotInfo i;
      i.Name = n;
      i.Handle = n;
      i.OriginalMountPoint = QStringLiteral("/");
      out.append(i);
    }
    return out;
  }
};

}  // namespace

TEST(SnapshotService, WithoutPrivilegesNothingIsAvailable) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("vol"));
  TestEnv::writeFile(dir + QStringLiteral("/mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
  auto volumes = std::make_shared<VolumeSystem>(dir, dir + QStringLiteral("/mountinfo"));
  auto provider = std::make_shared<MemoryProvider>();
  // The maker cannot be running, so this snapshot would be removed if the service had the
  // privileges.
  provider->Present = {QStringLiteral("corvane-999999999-1-0123456789abcdef0123456789abcdef")};
  SnapshotService service(volumes, {provider}, false);
  EXPECT_FALSE(service.Available());
  MountEntry root;
  // Looking up a volume works without privileges; only making and removing snapshots is barred.
  ASSERT_TRUE(service.FindVolume(volumes->VolumeName(volumes->Mounts().Entries()[0]), root));
  SnapshotInfo info;
  info.Id = QUuid::createUuid();
  QString error;
  EXPECT_EQ(service.Create(volumes->VolumeName(root), info, error), SnapshotStatus::NotSupported);
  EXPECT_FALSE(error.isEmpty());
  // Nor is anything removed.
  QStringList removed, failed;
  service.RemoveStale(removed, failed);
  EXPECT_TRUE(provider->Removed.isEmpty());
}

TEST(SnapshotService, CreatesThroughTheRightProviderAndRemovesOnlyStaleSnapshots) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("vol"));
  // The provider accepts ext4 only, so the vfat volume is known to the service but has no
  // provider.
  TestEnv::writeFile(dir + QStringLiteral("/mountinfo"),
                     "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                     "2 1 8:2 / /boot rw - vfat /dev/sda2 rw\n");
  auto volumes = std::make_shared<VolumeSystem>(dir, dir + QStringLiteral("/mountinfo"));
  auto provider = std::make_shared<MemoryProvider>();
  SnapshotService service(volumes, {provider}, true);
  ASSERT_TRUE(service.Available());
  const QList<MountEntry> entries = volumes->Mounts().Entries();

  SnapshotInfo info;
  // The name is left empty on purpose: the service derives it from the id.
  info.Id = QUuid::createUuid();
  info.SetId = QUuid::createUuid();
  QString error;
  ASSERT_EQ(service.Create(volumes->VolumeName(entries[0]), info, error), SnapshotStatus::Ok);
  EXPECT_EQ(info.ProviderName, QStringLiteral("memory"));
  EXPECT_EQ(info.OriginalMountPoint, QStringLiteral("/"));
  EXPECT_EQ(info.Name, SnapshotNameFor(info.Id));
  SnapshotInfo boot;
  boot.Id = QUuid::createUuid();
  EXPECT_EQ(service.Create(volumes->VolumeName(entries[1]), boot, error),
            SnapshotStatus::NotSupported);
  // This volume name belongs to no mount, and the result is the same as for a volume without a
  // provider.
  EXPECT_EQ(service.Create(QStringLiteral("\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\"),
                           boot, error),
            SnapshotStatus::NotSupported);

  const QString stale = QStringLiteral("corvane-999999999-1-0123456789abcdef0123456789abcdef");
  provider->Present.append(stale);
  const QList<SnapshotInfo> all = service.List();
  ASSERT_EQ(all.size(), 2);
  // The first entry was made by this process, which still runs. The second was appended later and
  // has a dead maker.
  EXPECT_FALSE(all[0].Stale);
  EXPECT_TRUE(all[1].Stale);
  // The id is recovered from the 32 hexadecimal digits at the end of the name.
  EXPECT_EQ(all[1].Id, QUuid(QStringLiteral("{01234567-89ab-cdef-0123-456789abcdef}")));
  QStringList removed, failed;
  service.RemoveStale(removed, failed);
  EXPECT_EQ(removed, QStringList{stale});
  EXPECT_TRUE(failed.isEmpty());
  // The snapshot of the running process must survive the cleanup, as it may still be in use.
  EXPECT_EQ(provider->Present, QStringList{info.Name});
}
