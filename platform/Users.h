#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// The user and the machine as Linux knows them: the account behind the
// process (its effective uid), its groups, and the host name. This is what
// stands in for Windows accounts, SIDs and the Administrators group.

// Logon name of the account that the process runs as; the numeric uid as
// text when the account has no entry in the user database.
QString CurrentUserName();

// The account's full name (first field of the GECOS entry); empty when none.
QString CurrentUserDisplayName();

// The effective uid: the suite's "SID text" is this number in decimal.
uid_t CurrentUserId();

// The home folder: $HOME, else the user database's entry; empty when neither.
QString CurrentUserHomeDir();

// The host name without its domain part (the machine's short name).
QString LocalHostName();

// Names of the groups the process is a member of (effective and
// supplementary), as they apply to access checks right now.
QStringList CurrentGroupNames();

// Groups whose members may act as administrators (sudo, wheel, admin).
const QStringList &AdministratorGroups();

// True when the process runs as root.
bool IsRootProcess();
