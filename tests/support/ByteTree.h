#pragma once

// Files named by the bytes of their names, for tests of names that are no
// text: written, read and listed with the system calls themselves, so that
// nothing in between can change a name.

#include <QByteArray>
#include <QMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestEnv {

// Path (parent folders made) with Data; false on error.
inline bool writeBytes(const QByteArray &path, const QByteArray &data) {
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
    ::mkdir(path.left(slash).constData(), 0755);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
  return ::close(fd) == 0 && ok;
}

inline QByteArray readBytes(const QByteArray &path) {
  QByteArray data;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  ::close(fd);
  return data;
}

// Relative name -> content of every file below Root ("name/" and nothing
// for a folder; links are not followed).
inline QMap<QByteArray, QByteArray> byteTree(const QByteArray &root, const QByteArray &below = {}) {
  QMap<QByteArray, QByteArray> tree;
  DIR *dir = ::opendir((below.isEmpty() ? root : root + '/' + below).constData());
  if (!dir) return tree;
  while (const dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    const QByteArray rel = below.isEmpty() ? name : below + '/' + name;
    struct stat st {};
    if (::lstat((root + '/' + rel).constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      tree.insert(rel + '/', QByteArray());
      tree.insert(byteTree(root, rel));
    } else {
      tree.insert(rel, readBytes(root + '/' + rel));
    }
  }
  ::closedir(dir);
  return tree;
}

// Names as file systems hold them: bytes. Latin-1 from an old disk, a
// broken UTF-8 sequence, a lone byte 0xFF, a folder of such a name, and
// beside them names that are text. The second column is the name as a log
// shows it (none for the names that are text).
struct ByteName {
  QByteArray Name;
  const char *Readable;
};
inline const ByteName ByteNames[] = {{"caf\xe9.txt", "caf\\xE9.txt"},
                                     {"bad\xc3(.txt", "bad\\xC3(.txt"},
                                     {"\xff", "\\xFF"},
                                     {"dir\xe9/inner\xff.txt", "dir\\xE9/inner\\xFF.txt"},
                                     {"dir\xe9/plain.txt", "dir\\xE9/plain.txt"},
                                     {"gr\xc3\xbc\xc3\x9f"
                                      "e.txt",
                                      nullptr},
                                     {"ok.txt", nullptr}};

// The files of ByteNames below Root, each with a content of its own; the
// tree as byteTree lists it.
inline QMap<QByteArray, QByteArray> makeByteNameTree(const QByteArray &root) {
  QMap<QByteArray, QByteArray> tree;
  for (const ByteName &file : ByteNames) {
    const QByteArray content = "content of " + file.Name.toHex();
    if (writeBytes(root + '/' + file.Name, content)) tree.insert(file.Name, content);
  }
  tree.insert("dir\xe9/", QByteArray());
  return tree;
}

}  // namespace TestEnv
