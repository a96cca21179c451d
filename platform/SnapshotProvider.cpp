/*
 * Offers snapshots of mounted volumes through a list of providers, together with the helpers they
 * need for running tools, naming snapshots and translating paths. SnapshotService resolves a
 * volume name to a mount entry, picks the first usable provider that supports it and hands the
 * work over. Each snapshot name carries the process id and start time of its creator, which is how
 * List recognises leftovers and RemoveStale clears them without any record kept elsewhere. One
 * shared service is created on demand behind a mutex.
 */
#include "SnapshotProvider.h"

#include "BtrfsSnapshotProvider.h"
#include "LvmSnapshotProvider.h"
#include "Privileges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <linux/capability.h>
#include <unistd.h>

#include <mutex>

namespace {

// Guards the g_service pointer only, not the work done by the service itself.
std::mutex g_serviceLock;
std::shared_ptr<SnapshotService> g_service;

// Field 22 of /proc/<pid>/stat: when the process started (clock ticks since boot).
bool ProcessStartTime(qint64 pid, quint64 &start) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray stat = f.readAll();
  // The command name may hold blanks and parentheses: count after the last ')'.
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return false;
  // Skipping ") " makes the list start at field 3, so field 22 has index 22 - 3 = 19 and at least
  // 20 entries are needed.
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  if (fields.size() < 20) return false;
  bool ok = false;
  start = fields[19].toULongLong(&ok);
  return ok;
}

}  // namespace

QString ToolResult::Message() const {
  // Standard output serves as the message when the error output is blank.
  const QByteArray text = Err.trimmed().isEmpty() ? Out.trimmed() : Err.trimmed();
  if (!Started) return QStringLiteral("the program could not be started");
  return QString::fromUtf8(text);
}

// Runs without a shell, so arguments need no quoting. It blocks the caller for up to 10 seconds to
// start, then timeoutMs, then 5 more seconds after a kill.
ToolResult RunTool(const QString &program, const QStringList &args, int timeoutMs) {
  ToolResult r;
  if (program.isEmpty()) return r;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL overrides the other locale settings, so the tools' messages and number formats do not
  // vary with the user's language.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return r;
  r.Started = true;
  // With its input closed, a tool that asks a question reads end of file instead of waiting for
  // the time-out.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    // Waits for the killed process to be collected before the QProcess is destroyed.
    p.waitForFinished(5000);
    r.Err = "timed out";
    return r;
  }
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  // After a crash the exit code has no meaning, so -1 keeps it from passing for success.
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// The PATH of an ordinary user often lacks the sbin folders, so they are searched as well. The
// result is empty when nothing is found, which RunTool accepts.
QString FindSystemProgram(const QString &name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty())
    path =
        QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                              QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  return path;
}

bool ProcessMayCreateSnapshots() { return ::geteuid() == 0 || CapabilityEffective(CAP_SYS_ADMIN); }

// Process 812 started at tick 34567 gives "corvane-812-34567-" and the 32 hex digits of the id.
// ParseSnapshotName must accept the same form, so change both together.
QString SnapshotNameFor(const QUuid &id) {
  quint64 start = 0;
  const qint64 pid = ::getpid();
  ProcessStartTime(pid, start);
  return QStringLiteral("corvane-%1-%2-%3").arg(pid).arg(start).arg(id.toString(QUuid::Id128));
}

bool ParseSnapshotName(const QString &name, qint64 &pid, quint64 &startTime, QUuid &id) {
  static const QRegularExpression re(QStringLiteral("^corvane-(\\d+)-(\\d+)-([0-9a-f]{32})$"));
  const QRegularExpressionMatch m = re.match(name);
  if (!m.hasMatch()) return false;
  pid = m.captured(1).toLongLong();
  startTime = m.captured(2).toULongLong();
  const QString hex = m.captured(3);
  // QUuid needs the hyphens back, in groups of 8, 4, 4, 4 and 12 digits.
  id = QUuid(QStringLiteral("%1-%2-%3-%4-%5")
                 .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20)));
  return !id.isNull();
}

bool SnapshotOwnerAlive(const QString &name) {
  qint64 pid = 0;
  quint64 start = 0;
  QUuid id;
  if (!ParseSnapshotName(name, pid, start, id)) return false;
  quint64 now = 0;
  // The id alone is not enough, because the system reuses it: if 812 now belongs to a process
  // started at tick 90000, the owner from tick 34567 is gone.
  return ProcessStartTime(pid, now) && now == start;
}

SnapshotService::SnapshotService(std::shared_ptr<const VolumeSystem> volumes,
                                 QList<std::shared_ptr<SnapshotProvider>> providers, bool mayCreate)
    : FVolumes(std::move(volumes)), FProviders(std::move(providers)), FMayCreate(mayCreate) {
  // A null argument stands for the current volume system.
  if (!FVolumes) FVolumes = VolumeSystem::Current();
}

// The order matters: ProviderFor takes the first match, so btrfs goes before LVM where both
// support a volume.
std::shared_ptr<SnapshotService> SnapshotService::CreateDefault() {
  QList<std::shared_ptr<SnapshotProvider>> providers;
  providers.append(std::make_shared<BtrfsSnapshotProvider>());
  providers.append(std::make_shared<LvmSnapshotProvider>());
  return std::make_shared<SnapshotService>(VolumeSystem::Current(), providers,
                                           ProcessMayCreateSnapshots());
}

std::shared_ptr<SnapshotService> SnapshotService::Current() {
  std::lock_guard<std::mutex> lock(g_serviceLock);
  // Runs with the mutex held, so nothing in CreateDefault may call Current or SetCurrent, which
  // would lock it again.
  if (!g_service) g_service = CreateDefault();
  return g_service;
}

// Callers that already hold the old service keep it alive through their pointer. Setting null
// makes the next Current build a default one.
void SnapshotService::SetCurrent(std::shared_ptr<SnapshotService> service) {
  std::lock_guard<std::mutex> lock(g_serviceLock);
  g_service = std::move(service);
}

bool SnapshotService::Available() const {
  if (!FMayCreate) return false;
  for (const auto &p : FProviders)
    if (p->IsUsable()) return true;
  return false;
}

bool SnapshotService::FindVolume(const QString &volumeName, MountEntry &entry) const {
  const QList<MountEntry> mounts = FVolumes->MountsOfVolume(volumeName);
  if (mounts.isEmpty()) return false;
  const MountEntry *best = nullptr;
  // Of several mounts the one with the shortest path wins, so "/data" is preferred to
  // "/srv/data/sub"; on a tie the first stays.
  for (const MountEntry &m : mounts)
    if (!best || m.MountPoint.size() < best->MountPoint.size()) best = &m;
  entry = *best;
  return true;
}

QString SnapshotService::RootOf(const MountEntry &entry, const SnapshotProvider &provider,
                                const QString &path) {
  const QString clean = path.isEmpty() ? QString() : QDir::cleanPath(path);
  // The path is cleaned before the test: with a mount point "/data", "/data/../etc" becomes
  // "/etc", lies outside and yields "/data". The provider's answer is checked in the same way, so
  // the result never leaves the mount.
  if (clean.isEmpty() || !PathIsAtOrBelow(clean, entry.MountPoint)) return entry.MountPoint;
  const QString root = provider.RootOf(entry, clean);
  return PathIsAtOrBelow(root, entry.MountPoint) ? root : entry.MountPoint;
}

QString SnapshotService::RootOf(const QString &volumeName, const QString &path) const {
  MountEntry entry;
  if (!FindVolume(volumeName, entry)) return {};
  const SnapshotProvider *provider = ProviderFor(entry);
  return provider ? RootOf(entry, *provider, path) : entry.MountPoint;
}

// The pointer stays owned by FProviders; callers must not delete it or keep it beyond the service.
SnapshotProvider *SnapshotService::ProviderFor(const MountEntry &entry) const {
  for (const auto &p : FProviders)
    if (p->IsUsable() && p->Supports(entry)) return p.get();
  return nullptr;
}

// The caller fills in info.Id and may put a path in info.OriginalRoot. The checks up to the
// provider lookup fail without touching info.
SnapshotStatus SnapshotService::Create(const QString &volumeName, SnapshotInfo &info,
                                       QString &error) {
  if (!Available()) {
    error = QStringLiteral("snapshots need root or CAP_SYS_ADMIN and btrfs-progs or lvm2");
    return SnapshotStatus::NotSupported;
  }
  MountEntry entry;
  if (!FindVolume(volumeName, entry)) {
    error = QStringLiteral("the volume is not mounted");
    return SnapshotStatus::NotSupported;
  }
  SnapshotProvider *provider = ProviderFor(entry);
  if (!provider) {
    error = QStringLiteral("no snapshot provider for a %1 volume").arg(entry.FsType);
    return SnapshotStatus::NotSupported;
  }
  info.Name = SnapshotNameFor(info.Id);
  info.ProviderName = provider->Name();
  info.ProviderId = provider->Id();
  info.VolumeName = volumeName;
  info.OriginalMountPoint = entry.MountPoint;
  // Reads OriginalRoot as the requested path and overwrites it with the root that will be
  // captured.
  info.OriginalRoot = RootOf(entry, *provider, info.OriginalRoot);
  return provider->Create(entry, info, error);
}

// Goes by the provider name stored in info, so snapshots from List can be removed as well as those
// made by this object.
bool SnapshotService::Remove(const SnapshotInfo &info, QString &error) {
  for (const auto &p : FProviders)
    if (p->Name() == info.ProviderName) return p->Remove(info, error);
  error = QStringLiteral("unknown snapshot provider \"%1\"").arg(info.ProviderName);
  return false;
}

QList<SnapshotInfo> SnapshotService::List() const {
  QList<SnapshotInfo> out;
  const MountTable mounts = FVolumes->Mounts();
  for (const auto &p : FProviders) {
    if (!p->IsUsable()) continue;
    for (SnapshotInfo info : p->Find(mounts)) {
      qint64 pid = 0;
      quint64 start = 0;
      // The result is not needed: a name that does not parse keeps the id from Find, and
      // SnapshotOwnerAlive is false for it, so it counts as stale.
      ParseSnapshotName(info.Name, pid, start, info.Id);
      info.ProviderName = p->Name();
      info.ProviderId = p->Id();
      info.Stale = !SnapshotOwnerAlive(info.Name);
      const MountEntry *m = mounts.FindMountPoint(info.OriginalMountPoint);
      // If the original mount point is no longer mounted, VolumeName stays as the provider gave
      // it.
      if (m) info.VolumeName = FVolumes->VolumeName(*m);
      out.append(info);
    }
  }
  return out;
}

void SnapshotService::RemoveStale(QStringList &removed, QStringList &failed) {
  if (!FMayCreate) return;
  // Works on a finished list, so removals do not disturb the loop, and one failure does not stop
  // the rest.
  for (const SnapshotInfo &info : List()) {
    if (!info.Stale) continue;
    QString error;
    if (Remove(info, error))
      removed.append(info.Name);
    else
      failed.append(info.Name + QStringLiteral(": ") + error);
  }
}

// With root "/home/" and snapshot "/mnt/s", "/home/a/b" becomes "/mnt/s/a/b". A path outside the
// root, or an empty root or snapshot path, comes back unchanged.
QString SnapshotPathOf(const QString &path, const QString &root, const QString &snapshotPath,
                       const QStringList &liveOnlyPaths) {
  if (root.isEmpty() || snapshotPath.isEmpty()) return path;
  QString mp = root;
  while (mp.size() > 1 && mp.endsWith(QLatin1Char('/'))) mp.chop(1);
  QString clean = QDir::cleanPath(path);
  if (!PathIsAtOrBelow(clean, mp)) return path;
  // Paths at or below these entries keep pointing at the live file system, even though they lie
  // under the root.
  for (const QString &live : liveOnlyPaths)
    if (PathIsAtOrBelow(clean, QDir::cleanPath(live))) return path;
  QString snap = snapshotPath;
  while (snap.size() > 1 && snap.endsWith(QLatin1Char('/'))) snap.chop(1);
  // The root "/" already ends in the separator, so one character is cut; otherwise the separator
  // after the root goes too. For the root itself nothing is left, and the result is the snapshot
  // folder.
  QString rest = mp == QLatin1String("/") ? clean.mid(1) : clean.mid(mp.size() + 1);
  QString result = rest.isEmpty() ? snap : snap + QLatin1Char('/') + rest;
  // Keep a trailing separator the caller gave.
  if (path.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/')))
    result += QLatin1Char('/');
  return result;
}
