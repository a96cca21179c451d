#pragma once

// A program that a backup task runs before or after its backup. The task
// file stores two of them; the engine starts them; the task editor's
// dialog "External programs" (ExternalProgramsDlg) edits them. The bit
// meanings below bind all three.

#include <QString>
#include <QtGlobal>

// Bits of TExternalProg::Wait.
enum : qint32 {
  epTimeoutMask = 0x0FFF,    // time-out in seconds; 0: wait until it ends
  epShowConsole = 0x1000,    // "Show console output if available"
  epEnabled = 0x2000,        // the program is run at all
  epIgnoreTimeout = 0x4000,  // a time-out is no error
  epRunAsAdmin = 0x8000,     // "Prompt to run as administrator"
};

// Bits of the after-program's ErrorLevel: when it is not run, and whether
// its exit code counts.
enum : qint32 {
  epNotAfterCancel = 1,  // not after a backup cancelled by the user
  epNotAfterErrors = 2,  // not after a backup with errors
  epNotWhenNoFiles = 4,  // not when no files had to be backed up
  epIgnoreExitCode = 8,
};

// How the task file keeps the commands (the task's CmdEnc, stored as
// "EncryptCommands"): as masked text or enciphered. A negative CmdEnc given
// to the dialog hides the choice.
enum : qint32 {
  ceMasked = 0,
  ceEnciphered = 1,
};
constexpr bool CommandsEnciphered(qint32 CmdEnc) { return CmdEnc == ceEnciphered; }

struct TExternalProg {
  // The command line: the program (in double quotes when its path holds a
  // blank) and its arguments, with the external-program placeholders.
  QString Command;
  // Before-program: the least exit code that cancels the backup (1..255).
  // After-program: the bits above.
  qint32 ErrorLevel = 1;
  // Time-out and flag bits above.
  qint32 Wait = 0;

  bool Enabled() const { return Wait & epEnabled; }
  qint32 TimeoutSeconds() const { return Wait & epTimeoutMask; }

  friend bool operator==(const TExternalProg &, const TExternalProg &) = default;
};

// Command empty, ErrorLevel as given, Wait 0.
void ResetExternalProg(TExternalProg &Prog, qint32 ErrorLevel);
