#pragma once

// The restore of the zip page: the selected entries of a zip listing
// (ZipArchiveScan.h) extracted below the run's target in list order. The
// archive entry before a group of members opens its reader; selected
// folders (and empty ones) are made; each selected file is written through
// the run (overwrite rule, password, a name that never leads outside the
// target). A file that fails never ends the run; Cancel at a password
// question does, as does Stop.

#include "DirectoryRestore.h"

#include <QString>

#include <functional>

class TFileTransferList;
class TRestoreRun;

struct ZipRestoreCounts {
  int Copied = 0;    // files extracted without error
  int Examined = 0;  // selected files visited
  int Errors = 0;
  int Skipped = 0;         // passed over at the password question
  bool Cancelled = false;  // a password question was cancelled
};

struct ZipRestoreHooks {
  std::function<void(const QString &Name)> ShowFileName;
  std::function<void(int Done, int Total)> ShowRestoreCount;
  // The password question of an encrypted entry with a Skip button, which
  // passes over the file; without it the run's own question is asked.
  std::function<TPasswordAnswer(const QString &Prompt, QByteArray &Password)> AskPasswordSkip;
};

// The reader's buffer for the restore.
inline constexpr int ZipRestoreBufferSize = 4194304;

// CryptPwd and KeyMode: the listing's (a password given for enciphered
// names serves the entries too). EmptyDirs: selected empty folders are made.
ZipRestoreCounts RestoreZipSelection(TRestoreRun &Run, const TFileTransferList &List,
                                     const QString &CryptPwd, int KeyMode, bool EmptyDirs,
                                     const ZipRestoreHooks &Hooks = {});
