#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What kind of program a file is, read from its own bytes: ELF programs and
// libraries (Linux), MZ/NE/PE programs (Windows, as run under Wine), scripts
// with a "#!" line and freedesktop launchers (".desktop"). Also reads named
// sections of ELF files, where the suite keeps its version resource.

enum class TExecutableKind {
  NotExecutable,
  DesktopEntry,    // a ".desktop" launcher: the Linux shortcut
  DosProgram,      // "MZ" without a newer header
  Windows16,       // "NE"
  WindowsGui,      // "PE", graphical subsystem
  WindowsConsole,  // "PE", console subsystem
  ElfGui,          // ELF program that links a graphical toolkit
  ElfConsole,      // any other ELF program
  Script,          // text beginning with "#!"
};

TExecutableKind ExecutableKindOf(const QString &fileName);

// The bytes of the section Name of an ELF file (little-endian, 32 or 64
// bits). False when the file is no such ELF file or has no such section.
bool ReadElfSection(const QString &fileName, const QByteArray &name, QByteArray &data);

// The shared libraries an ELF file names as needed (DT_NEEDED), in order.
// False when the file is no ELF file; an empty list for static programs.
bool ReadElfNeeded(const QString &fileName, QStringList &needed);
