/*
 * Answers who the process runs as and on which machine, from the effective ids, the user and group
 * databases and the host name. Both database lookups follow one scheme: call the reentrant
 * function, double the buffer while it reports ERANGE, and give up once the buffer has reached 1
 * MiB. A user or group id without an entry is named by its decimal number.
 */
#include "Users.h"

#include <QtGlobal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// getpwuid_r with a buffer that grows until the entry fits.
bool LookUpUser(uid_t uid, passwd &entry, std::vector<char> &buffer) {
  // The strings of Entry point into Buffer, so callers keep the buffer alive and unresized while
  // they read them.
  buffer.resize(4096);
  for (;;) {
    passwd *found = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A missing entry comes back as rc 0 with a null result, so both are tested.
    return rc == 0 && found != nullptr;
  }
}

QString GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  for (;;) {
    group entry{};
    group *found = nullptr;
    const int rc = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc == 0 && found) return QString::fromLocal8Bit(entry.gr_name);
    return QString::number(gid);
  }
}

}  // namespace

uid_t CurrentUserId() { return geteuid(); }

QString CurrentUserName() {
  passwd entry{};
  std::vector<char> buffer;
  if (LookUpUser(geteuid(), entry, buffer)) return QString::fromLocal8Bit(entry.pw_name);
  return QString::number(geteuid());
}

QString CurrentUserDisplayName() {
  passwd entry{};
  std::vector<char> buffer;
  if (!LookUpUser(geteuid(), entry, buffer) || !entry.pw_gecos) return {};
  // GECOS fields are separated by commas: "Test User,Room 5" gives "Test User".
  return QString::fromLocal8Bit(entry.pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString CurrentUserHomeDir() {
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty()) return home;
  passwd entry{};
  std::vector<char> buffer;
  if (LookUpUser(geteuid(), entry, buffer) && entry.pw_dir)
    return QString::fromLocal8Bit(entry.pw_dir);
  return {};
}

QString LocalHostName() {
  // The last byte stays out of gethostname's reach, because a truncated name need not be
  // terminated.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return QString::fromLocal8Bit(name).section(QLatin1Char('.'), 0, 0);
}

QStringList CurrentGroupNames() {
  // The effective group goes in first, since getgroups may leave it out; the check in the loop
  // drops it when it comes again.
  QStringList names{GroupName(getegid())};
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> gids(count);
    const int got = getgroups(count, gids.data());
    for (int i = 0; i < got; ++i) {
      const QString name = GroupName(gids[i]);
      if (!names.contains(name)) names << name;
    }
  }
  return names;
}

const QStringList &AdministratorGroups() {
  static const QStringList groups{QStringLiteral("sudo"), QStringLiteral("wheel"),
                                  QStringLiteral("admin")};
  return groups;
}

bool IsRootProcess() { return geteuid() == 0; }
