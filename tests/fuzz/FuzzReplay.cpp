// The main of a fuzz target built without libFuzzer: runs the target once
// on every file named on the command line (folders: every file in them), so
// that the seed corpus is a regression test of the normal build.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

int main(int argc, char **argv) {
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    QStringList files{arg};
    if (QFileInfo(arg).isDir()) {
      files.clear();
      for (const QString &name : QDir(arg).entryList(QDir::Files, QDir::Name))
        files << arg + QLatin1Char('/') + name;
    }
    for (const QString &file : files) {
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return 1;
      }
      const QByteArray data = f.readAll();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()),
                             size_t(data.size()));
      ++runs;
    }
  }
  std::printf("%d passed, 0 failed\n", runs);
  return runs > 0 ? 0 : 1;
}
