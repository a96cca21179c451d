/*
 * Tells what kind of program a file is from its leading bytes and headers, and reads sections and
 * needed libraries out of little-endian ELF files. ExecutableKindOf looks at the first four bytes
 * and passes "MZ" files to WindowsKind and ELF files to OpenElf, which fills an Elf with the
 * section table. ReadElfSection and ReadElfNeeded start from the same OpenElf and fetch contents
 * through SectionData. File offsets and sizes taken from headers go through ReadAt, which checks
 * them against the real file size.
 */
#include "ExecutableFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <elf.h>
#include <optional>
#include <vector>

namespace {

// Sizes above this are refused: no section the suite reads is that large,
// and a damaged header must not make us allocate gigabytes.
constexpr qint64 kMaxRead = 64 * 1024 * 1024;

// Succeeds only when the whole range was read. The limit is tested by subtraction because offset +
// size could overflow: in a 100-byte file, 8 bytes at offset 96 are refused since 96 > 92. A
// 64-bit header value too large for qint64 arrives negative and is refused as well.
bool ReadAt(QFile &file, qint64 offset, qint64 size, QByteArray &out) {
  if (offset < 0 || size < 0 || size > kMaxRead || offset > file.size() - size) return false;
  if (!file.seek(offset)) return false;
  out = file.read(size);
  return out.size() == size;
}

// Copies instead of casting the pointer, since a record inside the byte array need not be aligned
// for T. There is no bounds check here: the caller must already hold sizeof(T) bytes from offset
// on.
template <typename T>
T Pod(const QByteArray &bytes, qint64 offset = 0) {
  T value{};
  std::memcpy(&value, bytes.constData() + offset, sizeof(T));
  return value;
}

struct Section {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

struct Elf {
  bool is64 = false;
  uint16_t type = 0;
  std::vector<Section> sections;
  uint32_t shstrndx = 0;
  bool hasInterp = false;
};

// Instantiated with the 32-bit or the 64-bit header types, whose fields are widened into the
// common Section. A file without a section table is accepted with an empty list, while a table
// that is announced but cannot be read fails the parse.
template <typename Ehdr, typename Shdr, typename Phdr>
bool ParseElf(QFile &file, Elf &elf) {
  QByteArray bytes;
  if (!ReadAt(file, 0, sizeof(Ehdr), bytes)) return false;
  const auto eh = Pod<Ehdr>(bytes);
  elf.type = eh.e_type;
  if (eh.e_shnum > 0) {
    // The file states its own entry size, which may exceed the structure known here. It is used as
    // the step between entries, and a smaller one is refused because Pod would read past the
    // entry.
    if (eh.e_shentsize < sizeof(Shdr)) return false;
    if (!ReadAt(file, qint64(eh.e_shoff), qint64(eh.e_shnum) * eh.e_shentsize, bytes)) return false;
    for (int i = 0; i < eh.e_shnum; ++i) {
      const auto sh = Pod<Shdr>(bytes, qint64(i) * eh.e_shentsize);
      elf.sections.push_back({sh.sh_name, sh.sh_type, sh.sh_offset, sh.sh_size, sh.sh_link});
    }
    elf.shstrndx = eh.e_shstrndx;
  }
  // Program headers serve only to find PT_INTERP, so a table that cannot be read leaves hasInterp
  // false and does not fail the parse.
  if (eh.e_phnum > 0 && eh.e_phentsize >= sizeof(Phdr) &&
      ReadAt(file, qint64(eh.e_phoff), qint64(eh.e_phnum) * eh.e_phentsize, bytes)) {
    for (int i = 0; i < eh.e_phnum; ++i)
      if (Pod<Phdr>(bytes, qint64(i) * eh.e_phentsize).p_type == PT_INTERP) elf.hasInterp = true;
  }
  return true;
}

// Expects a QFile that is not open yet and leaves it open on success, so that the caller can go on
// reading sections from it.
std::optional<Elf> OpenElf(QFile &file) {
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray ident = file.read(EI_NIDENT);
  if (ident.size() != EI_NIDENT || std::memcmp(ident.constData(), ELFMAG, SELFMAG) != 0)
    return std::nullopt;
  if (ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;  // the hosts we build for
  Elf elf;
  if (ident[EI_CLASS] == ELFCLASS64) {
    elf.is64 = true;
    if (!ParseElf<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>(file, elf)) return std::nullopt;
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    if (!ParseElf<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>(file, elf)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return elf;
}

// An SHT_NOBITS section takes up no bytes in the file and its size describes memory only, so it
// counts as present but empty.
bool SectionData(QFile &file, const Section &s, QByteArray &data) {
  if (s.type == SHT_NOBITS) {
    data.clear();
    return true;
  }
  return ReadAt(file, qint64(s.offset), qint64(s.size), data);
}

// The NUL-terminated string at Offset of a string table; empty when outside.
QByteArray StringAt(const QByteArray &table, uint64_t offset) {
  if (offset >= uint64_t(table.size())) return {};
  const char *start = table.constData() + offset;
  const void *end = std::memchr(start, 0, size_t(table.size() - qsizetype(offset)));
  // A string that reaches the end of the table without its NUL is dropped, not cut off there.
  if (!end) return {};
  return QByteArray(start, static_cast<const char *>(end) - start);
}

// Compares prefixes so that version suffixes do not matter: "libgtk-3.so.0" matches "libgtk-". The
// dot closing a name such as "libQt6Gui." keeps longer library names from matching.
bool LinksGuiToolkit(const QStringList &needed) {
  static const char *const toolkits[] = {
      "libQt6Gui.", "libQt5Gui.",         "libQtGui.", "libgtk-",  "libgtk4.", "libX11.",
      "libxcb.",    "libwayland-client.", "libSDL2-",  "libSDL2.", "libSDL3.", "libglfw.",
  };
  for (const QString &lib : needed)
    for (const char *t : toolkits)
      if (lib.startsWith(QLatin1String(t))) return true;
  return false;
}

// The four bytes at 0x3C give the position of the newer header. With 0x80 there, the signature is
// read at 128 and the subsystem at 128 + 24 + 68 = 220, where 24 is the 4-byte signature plus the
// file header.
TExecutableKind WindowsKind(QFile &file) {
  QByteArray bytes;
  if (!ReadAt(file, 0x3C, 4, bytes)) return TExecutableKind::DosProgram;
  const auto lfanew = Pod<uint32_t>(bytes);
  if (!ReadAt(file, lfanew, 2, bytes)) return TExecutableKind::DosProgram;
  if (bytes == "NE") return TExecutableKind::Windows16;
  if (!ReadAt(file, lfanew, 4, bytes) || bytes != QByteArray("PE\0\0", 4))
    return TExecutableKind::DosProgram;
  // Optional header after the 20-byte file header; Subsystem at offset 68
  // in both the 32-bit and the 64-bit layout.
  if (!ReadAt(file, qint64(lfanew) + 24 + 68, 2, bytes)) return TExecutableKind::NotExecutable;
  // Subsystem 3 is the Windows console; every other value is reported as graphical.
  return Pod<uint16_t>(bytes) == 3 ? TExecutableKind::WindowsConsole : TExecutableKind::WindowsGui;
}

}  // namespace

bool ReadElfSection(const QString &fileName, const QByteArray &name, QByteArray &data) {
  data.clear();
  QFile file(fileName);
  const auto elf = OpenElf(file);
  // Without a section table both sides are 0, so this test also refuses a file that has no
  // sections.
  if (!elf || elf->shstrndx >= elf->sections.size()) return false;
  QByteArray names;
  if (!SectionData(file, elf->sections[elf->shstrndx], names)) return false;
  for (const Section &s : elf->sections)
    if (StringAt(names, s.name) == name) return SectionData(file, s, data);
  return false;
}

bool ReadElfNeeded(const QString &fileName, QStringList &needed) {
  needed.clear();
  QFile file(fileName);
  const auto elf = OpenElf(file);
  if (!elf) return false;
  for (const Section &s : elf->sections) {
    // The link field of a dynamic section is the index of the string table that its entries point
    // into.
    if (s.type != SHT_DYNAMIC || s.link >= elf->sections.size()) continue;
    QByteArray dyn, strings;
    if (!SectionData(file, s, dyn) || !SectionData(file, elf->sections[s.link], strings)) continue;
    const qsizetype entry = elf->is64 ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
    for (qsizetype at = 0; at + entry <= dyn.size(); at += entry) {
      int64_t tag;
      uint64_t value;
      if (elf->is64) {
        const auto d = Pod<Elf64_Dyn>(dyn, at);
        tag = d.d_tag;
        value = d.d_un.d_val;
      } else {
        const auto d = Pod<Elf32_Dyn>(dyn, at);
        tag = d.d_tag;
        value = d.d_un.d_val;
      }
      // DT_NULL ends the array; what follows it in the section is padding and must not be read as
      // entries.
      if (tag == DT_NULL) break;
      if (tag == DT_NEEDED) needed << QString::fromUtf8(StringAt(strings, value));
    }
  }
  return true;
}

TExecutableKind ExecutableKindOf(const QString &fileName) {
  const QFileInfo info(fileName);
  if (!info.isFile()) return TExecutableKind::NotExecutable;
  if (info.suffix() == QLatin1String("desktop")) return TExecutableKind::DesktopEntry;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return TExecutableKind::NotExecutable;
  const QByteArray head = file.read(4);
  if (head.startsWith("#!")) return TExecutableKind::Script;
  if (head.startsWith("MZ")) return WindowsKind(file);
  if (head != QByteArray(ELFMAG, SELFMAG)) return TExecutableKind::NotExecutable;
  // OpenElf opens the file itself, and opening a QFile that is already open fails, hence the fresh
  // object.
  file.close();
  QFile elfFile(fileName);
  const auto elf = OpenElf(elfFile);
  if (!elf) return TExecutableKind::NotExecutable;
  // Position-independent programs carry the same type, ET_DYN, as shared libraries. The request
  // for an interpreter is what tells them apart here.
  if (elf->type != ET_EXEC && !(elf->type == ET_DYN && elf->hasInterp))
    return TExecutableKind::NotExecutable;  // libraries and objects
  QStringList needed;
  ReadElfNeeded(fileName, needed);
  return LinksGuiToolkit(needed) ? TExecutableKind::ElfGui : TExecutableKind::ElfConsole;
}
