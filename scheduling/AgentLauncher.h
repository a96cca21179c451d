#pragma once

// How the agent gets started: at every login from an XDG autostart entry
// (the "as logged-on user" logon of scheduled tasks), or as a systemd user
// service where the user's service manager runs.

#include <QString>
#include <cstdint>

// $XDG_CONFIG_HOME/autostart/corvane-scheduler.desktop
QString AgentAutostartFile();
// $XDG_CONFIG_HOME/systemd/user/corvane-scheduler.service
QString AgentServiceFile();
// The unit's text for the agent program.
QString AgentServiceUnit(const QString &program);

// Writes the autostart entry that starts Program at login; 0 or a Windows
// error number.
uint32_t InstallAgentAutostart(const QString &program);
// Writes the user service, enables and starts it with systemctl --user, and
// removes the autostart entry (the service replaces it). 0, or an error with
// Detail.
uint32_t InstallAgentService(const QString &program, QString *detail);
// Writes the autostart entry unless the agent already starts by one of the
// two ways.
void EnsureAgentAutostart(const QString &program);
