#pragma once

// A readable listing of a task model: every setting and every directory
// entry, one "name = value" line each, in a fixed order. For the tools and
// tests that show what a task file holds. Passwords are never listed, only
// whether one is set.

#include "BackupTask.h"

#include <QString>

QString DumpTaskModel(const TBackupTaskModel &Task);
