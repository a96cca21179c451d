#pragma once

// What a scheduled task may do here: start one of the suite's own programs
// with an argument list, as the user who registered it, with that user's
// rights. The store refuses other definitions when they are registered and
// the agent refuses them again before it starts anything, so a definition
// changed behind the store's back cannot start other programs either.

#include <QString>
#include <cstdint>

class TWinTask;

// 0, or an HRESULT with Detail saying what is refused: an action that does
// not start a program (NotSupported), a program outside ProgramDir or not of
// the suite (AccessDenied), a NUL or line break in arguments or start folder
// (InvalidParameter), no action at all (MissingNode).
uint32_t CheckTaskActions(const TWinTask &task, const QString &programDir, QString *detail);

// 0, or an HRESULT: another user's account (LogonFailure), a group or
// service account (UnsupportedAccount), "highest privileges" unless the
// process runs as root (PrivilegeNotHeld). UserName is the account the
// caller names (empty: the task's own).
uint32_t CheckTaskAccount(const TWinTask &task, const QString &userName, bool processIsRoot,
                          QString *detail);

// Whether an account name ("ann", "HOST\\ann", the numeric uid) is the user
// this process runs as.
bool IsCurrentAccount(const QString &account);
