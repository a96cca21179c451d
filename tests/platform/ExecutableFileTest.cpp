/*
 * Checks how files are sorted into kinds of programs and how the dependencies and sections of ELF
 * files are read. The tests make their own samples in temporary folders: hand-built byte images
 * for DOS and Windows, and real binaries from g++ for ELF. What the readers return is compared
 * with what readelf and objcopy say about the same file, so these tools must be installed along
 * with the compiler. The last test overwrites single header fields of a real binary and expects
 * the section reader to refuse each result.
 */
#include "ExecutableFile.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QtEndian>

using TestEnv::makeTempDir;
using TestEnv::run;
using TestEnv::writeFile;

namespace {

// A minimal Windows program image: DOS stub with e_lfanew, then Signature
// (PE or NE) and, for PE, the optional header's Subsystem field.
QByteArray WindowsImage(const QByteArray &signature, quint16 subsystem) {
  // The zero fill leaves room for every field set below: the last one, Subsystem, ends at 0x80 +
  // 24 + 68 + 2 = 222, well inside 512 bytes.
  QByteArray image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  qToLittleEndian<quint32>(0x80, image.data() + 0x3C);
  image.replace(0x80, signature.size(), signature);
  // The PE signature (4 bytes) and file header (20 bytes) make up the 24, and Subsystem lies 68
  // bytes into the optional header, so it lands at 220. The NE sample passes 0, which leaves the
  // zero fill as it is.
  qToLittleEndian<quint16>(subsystem, image.data() + 0x80 + 24 + 68);
  return image;
}

// Builds a program from C++ source with the system compiler.
QString Compile(const QString &dir, const QString &name, const QStringList &extra) {
  const QString src = dir + QLatin1Char('/') + name + QStringLiteral(".cpp");
  writeFile(src, "int main() { return 0; }\n");
  const QString out = dir + QLatin1Char('/') + name;
  QStringList args{src, QStringLiteral("-o"), out};
  // The extra arguments follow the source because the linker takes its inputs in order, and a
  // library should come after the code that is linked with it.
  args << extra;
  const auto r = run(QStringLiteral("g++"), args);
  // ASSERT_EQ would need a function returning void, so a failed build is only recorded here and
  // the path is returned regardless.
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return out;
}

// Gives the reference list for ReadElfNeeded by taking the text between the brackets on each
// NEEDED line: "[libc.so.6]" yields "libc.so.6". The order of the entries is kept, since the
// caller compares whole lists.
QStringList NeededByReadelf(const QString &file) {
  const auto r = run(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
  QStringList needed;
  for (const QByteArray &line : r.out.split('\n')) {
    if (!line.contains("(NEEDED)")) continue;
    const int open = line.indexOf('[');
    needed << QString::fromUtf8(line.mid(open + 1, line.indexOf(']') - open - 1));
  }
  return needed;
}

}  // namespace

TEST(ExecutableFile, KindsOfFiles) {
  const QString dir = makeTempDir(QStringLiteral("exe"));
  writeFile(dir + QStringLiteral("/run.sh"), "#!/bin/sh\necho hi\n");
  writeFile(dir + QStringLiteral("/notes.txt"), "just text\n");
  writeFile(dir + QStringLiteral("/empty"), "");
  writeFile(dir + QStringLiteral("/Task.desktop"), "[Desktop Entry]\nType=Application\n");
  // These 66 bytes include the e_lfanew field at 0x3C, but it is zero and so leads to no PE or NE
  // signature.
  writeFile(dir + QStringLiteral("/dos.exe"), QByteArray("MZ") + QByteArray(0x40, '\0'));
  writeFile(dir + QStringLiteral("/win16.exe"), WindowsImage("NE", 0));
  // The explicit length keeps the two NUL bytes of the signature, where a plain literal would end
  // at the first. Subsystem 2 stands for a GUI program and 3 for a console one.
  writeFile(dir + QStringLiteral("/gui.exe"), WindowsImage(QByteArray("PE\0\0", 4), 2));
  writeFile(dir + QStringLiteral("/console.exe"), WindowsImage(QByteArray("PE\0\0", 4), 3));
  const struct {
    const char *name;
    TExecutableKind kind;
  } cases[] = {
      {"run.sh", TExecutableKind::Script},
      {"notes.txt", TExecutableKind::NotExecutable},
      {"empty", TExecutableKind::NotExecutable},
      {"missing", TExecutableKind::NotExecutable},
      {"Task.desktop", TExecutableKind::DesktopEntry},
      {"dos.exe", TExecutableKind::DosProgram},
      {"win16.exe", TExecutableKind::Windows16},
      {"gui.exe", TExecutableKind::WindowsGui},
      {"console.exe", TExecutableKind::WindowsConsole},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExecutableKindOf(dir + QLatin1Char('/') + QLatin1String(c.name)), c.kind) << c.name;
  EXPECT_EQ(ExecutableKindOf(dir), TExecutableKind::NotExecutable);
}

TEST(ExecutableFile, ElfProgramsLibrariesAndGuiToolkits) {
  const QString dir = makeTempDir(QStringLiteral("elf"));
  const QString console = Compile(dir, QStringLiteral("console"), {});
  const QString gui =
      QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Gui.so.6");
  ASSERT_TRUE(QFile::exists(gui));
  // The source uses nothing from Qt, so a linker that defaults to --as-needed would drop the
  // library, and the program would then look like a console one.
  const QString guiProgram =
      Compile(dir, QStringLiteral("gui"), {QStringLiteral("-Wl,--no-as-needed"), gui});
  const QString library = Compile(dir, QStringLiteral("libthing.so"),
                                  {QStringLiteral("-shared"), QStringLiteral("-fPIC")});
  EXPECT_EQ(ExecutableKindOf(console), TExecutableKind::ElfConsole);
  EXPECT_EQ(ExecutableKindOf(guiProgram), TExecutableKind::ElfGui);
  EXPECT_EQ(ExecutableKindOf(library), TExecutableKind::NotExecutable);

  QStringList needed;
  ASSERT_TRUE(ReadElfNeeded(guiProgram, needed));
  EXPECT_EQ(needed, NeededByReadelf(guiProgram));
  EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Gui.so.6")));
}

TEST(ExecutableFile, SectionsReadAsObjcopyDumpsThem) {
  const QString dir = makeTempDir(QStringLiteral("sect"));
  const QString program = Compile(dir, QStringLiteral("prog"), {});
  // The length of 10 counts both NUL bytes (3 + 1 + 5 + 1), so the comparison below also shows
  // that a section is not cut at its first NUL.
  writeFile(dir + QStringLiteral("/payload"), QByteArray("key\0value\0", 10));
  // With no output file named, objcopy changes the program in place, so the section is read from
  // the same path.
  ASSERT_EQ(run(QStringLiteral("objcopy"),
                {QStringLiteral("--add-section"),
                 QStringLiteral("cv_test=") + dir + QStringLiteral("/payload"), program})
                .exitCode,
            0);
  QByteArray data;
  ASSERT_TRUE(ReadElfSection(program, "cv_test", data));
  EXPECT_EQ(data, QByteArray("key\0value\0", 10));
  const QString dumped = dir + QStringLiteral("/comment");
  ASSERT_EQ(run(QStringLiteral("objcopy"),
                {QStringLiteral("--dump-section"), QStringLiteral(".comment=") + dumped, program})
                .exitCode,
            0);
  // The buffer still holds the payload from the read above, so equality with the dump also shows
  // that old content is replaced, not appended to.
  ASSERT_TRUE(ReadElfSection(program, ".comment", data));
  EXPECT_EQ(data, TestEnv::readFile(dumped));
  EXPECT_FALSE(ReadElfSection(program, "cv_none", data));
  EXPECT_FALSE(ReadElfSection(dir + QStringLiteral("/payload"), "cv_test", data));
}

TEST(ExecutableFile, DamagedHeadersAreRefusedNotFollowed) {
  const QString dir = makeTempDir(QStringLiteral("bad"));
  const QString program = Compile(dir, QStringLiteral("prog"), {});
  QByteArray bytes = TestEnv::readFile(program);
  // Truncated after the header: the section table lies outside the file.
  writeFile(dir + QStringLiteral("/short"), bytes.left(64));
  // Section table offset far beyond the end, and a huge entry count.
  QByteArray wild = bytes;
  // Offset 0x28 is the section table offset of a 64-bit ELF header. The value is still positive as
  // a signed number but only 0x10000 below overflow, so adding the size of 1024 entries of 64
  // bytes would already wrap.
  qToLittleEndian<quint64>(0x7FFFFFFFFFFF0000ull, wild.data() + 0x28);
  writeFile(dir + QStringLiteral("/wild"), wild);
  QByteArray many = bytes;
  // At 65535 entries of 64 bytes each, the table would need about 4 MB, far more than this tiny
  // program holds.
  qToLittleEndian<quint16>(0xFFFF, many.data() + 0x3C);
  writeFile(dir + QStringLiteral("/many"), many);
  // Section-name index beyond the table.
  QByteArray names = bytes;
  qToLittleEndian<quint16>(0xFFF0, names.data() + 0x3E);
  writeFile(dir + QStringLiteral("/names"), names);
  for (const char *name : {"short", "wild", "many", "names"}) {
    const QString file = dir + QLatin1Char('/') + QLatin1String(name);
    QByteArray data;
    QStringList needed;
    EXPECT_FALSE(ReadElfSection(file, ".comment", data)) << name;
    ReadElfNeeded(file, needed);  // must not crash or read outside the file
    ExecutableKindOf(file);
  }
}
