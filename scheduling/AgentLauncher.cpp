/*
 * Makes the scheduler agent start with the user's session, in one of two ways: a desktop autostart
 * entry or a systemd user service. Both are files below the user's configuration folder, and their
 * presence is the only state kept here. Installing the service removes the autostart entry at the
 * end, and the entry is added on its own only while neither file exists, so that the two don't
 * both start the agent.
 */
#include "AgentLauncher.h"

#include "AtomicFile.h"
#include "DesktopEntry.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
QString configDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// systemctl --user with Args; empty, or what went wrong.
QString systemctl(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
  // False when systemctl can't be started as well as when it runs longer than 30 seconds; both
  // give the same text.
  if (!p.waitForFinished(30000)) return QStringLiteral("systemctl --user cannot be run");
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return {};
}
}  // namespace

QString AgentAutostartFile() {
  return configDir() + QStringLiteral("/autostart/corvane-scheduler.desktop");
}

QString AgentServiceFile() {
  return configDir() + QStringLiteral("/systemd/user/corvane-scheduler.service");
}

QString AgentServiceUnit(const QString &program) {
  // systemd splits ExecStart itself: quote the path, escape what it treats
  // specially inside quotes.
  QString quoted = program;
  // Backslashes go first: a"b becomes a\"b, but doubling them after the quotes would give a\\"b,
  // where the quote ends the path early.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('"'), QStringLiteral("\\\""))
      .replace(QLatin1Char('%'), QStringLiteral("%%"))
      .replace(QLatin1Char('$'), QStringLiteral("$$"));
  return QStringLiteral(
             "[Unit]\n"
             "Description=Corvane scheduler agent (runs scheduled backup tasks)\n"
             "\n"
             "[Service]\n"
             "ExecStart=\"%1\"\n"
             "Restart=on-failure\n"
             "\n"
             "[Install]\n"
             "WantedBy=default.target\n")
      .arg(quoted);
}

uint32_t InstallAgentAutostart(const QString &program) {
  const QString file = AgentAutostartFile();
  QDir().mkpath(QFileInfo(file).absolutePath());
  TDesktopEntry entry;
  entry.Name = QStringLiteral("Corvane scheduler");
  entry.Comment = QStringLiteral("Runs Corvane's scheduled tasks");
  entry.Exec = {program};
  entry.Extra[QStringLiteral("NoDisplay")] = QStringLiteral("true");
  entry.Extra[QStringLiteral("X-GNOME-Autostart-enabled")] = QStringLiteral("true");
  return WriteDesktopEntry(file, entry, false);
}

uint32_t InstallAgentService(const QString &program, QString *detail) {
  const QString file = AgentServiceFile();
  QDir().mkpath(QFileInfo(file).absolutePath());
  TAtomicFile unit(file);
  const QByteArray text = AgentServiceUnit(program).toUtf8();
  uint32_t err = unit.Create();
  if (!err) err = unit.WriteAll(text.constData(), text.size());
  if (!err) err = unit.Commit();
  if (err) {
    if (detail) *detail = WindowsErrorText(err);
    return err;
  }
  // The reload comes first so that systemd knows the unit just written; --now also starts the
  // agent at once, not just at the next login.
  for (const QStringList &args : {QStringList{QStringLiteral("daemon-reload")},
                                  QStringList{QStringLiteral("enable"), QStringLiteral("--now"),
                                              QStringLiteral("corvane-scheduler.service")}}) {
    const QString problem = systemctl(args);
    if (!problem.isEmpty()) {
      if (detail) *detail = problem;
      return WinError::NotSupported;
    }
  }
  // Only after systemd took the service: on an earlier return an existing autostart entry stays
  // and still starts the agent.
  QFile::remove(AgentAutostartFile());
  return 0;
}

void EnsureAgentAutostart(const QString &program) {
  if (QFileInfo::exists(AgentAutostartFile()) || QFileInfo::exists(AgentServiceFile())) return;
  if (QFileInfo(program).isExecutable()) InstallAgentAutostart(program);
}
