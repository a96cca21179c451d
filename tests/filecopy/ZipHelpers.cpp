/*
 * Gives the zip tests known input and checks what comes out. Trees are handled as maps from
 * relative path to contents, so a folder on disk and an expected set compare without regard to
 * listing order. One archive is also built in memory from record writers, giving exact bytes to
 * look at. Trouble is recorded as a non-fatal gtest failure, and the helper carries on.
 */
#include "ZipHelpers.h"

#include "ExtFileTools.h"
#include "TestDataHelpers.h"
#include "ZipRecords.h"
#include "ZipUtilsRead.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

// The map holds files only. ReadTree on the same folder also yields "sub/", "sub/nested/",
// "sub/empty folder/" and "日本/", so a comparison has to account for those.
QMap<QString, QByteArray> MakeZipTree(const QString &Dir) {
  QMap<QString, QByteArray> files;
  files[QStringLiteral("readme.txt")] = TextBytes(40000);
  files[QStringLiteral("random.bin")] = RandomBytes(70000, 7);
  files[QStringLiteral("large.txt")] = TextBytes(5 << 20);  // deflated on several threads
  files[QStringLiteral("empty.dat")] = QByteArray();
  files[QStringLiteral("sub/nested/deep.txt")] = TextBytes(1234);
  files[QStringLiteral("sub/tiny")] = QByteArray("19 bytes of data...");
  files[QStringLiteral("sub/twenty")] = QByteArray("20 bytes of data....");
  files[QStringLiteral("sub/Ärger ½.txt")] = TextBytes(300);  // code page 437
  // Code page 437 has these two signs only as glyphs at control positions, 0x15 and 0x14.
  files[QStringLiteral("sub/§ ¶.txt")] = TextBytes(30);       // UTF-8 by the table
  files[QStringLiteral("sub/€uro á.txt")] = TextBytes(200);   // UTF-8
  files[QStringLiteral("日本/名前.txt")] = TextBytes(100);    // UTF-8
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    TestEnv::writeFile(Dir + QLatin1Char('/') + it.key(), it.value());
  QDir(Dir).mkpath(QStringLiteral("sub/empty folder"));
  return files;
}

QMap<QString, QByteArray> ReadTree(const QString &Dir) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(Dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(Dir);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = base.relativeFilePath(path);
    // The trailing slash keeps an empty folder apart from an empty file, as both have no contents.
    if (it.fileInfo().isDir())
      tree[rel + QLatin1Char('/')] = QByteArray();
    else
      tree[rel] = FileBytes(path);
  }
  return tree;
}

void ExpectSameTree(const QMap<QString, QByteArray> &Actual,
                    const QMap<QString, QByteArray> &Expected) {
  for (auto it = Expected.cbegin(); it != Expected.cend(); ++it) {
    // Checked first because value() returns an empty array for an absent key, which would pass for
    // an empty file.
    if (!Actual.contains(it.key()))
      ADD_FAILURE() << "missing: " << it.key().toStdString();
    else if (Actual.value(it.key()) != it.value())
      ADD_FAILURE() << "different: " << it.key().toStdString();
  }
  for (auto it = Actual.cbegin(); it != Actual.cend(); ++it)
    if (!Expected.contains(it.key())) ADD_FAILURE() << "extra: " << it.key().toStdString();
}

void ExtractAll(TZipRead &Zip, const QString &Target) {
  for (int i = 0; i < Zip.Directory().Count(); ++i) Zip.ExtractToDir(i, Target, false);
}

QByteArray FileBytes(const QString &Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << Path.toStdString();
    // An empty result is also what an empty file gives; only the recorded failure tells them
    // apart.
    return {};
  }
  return f.readAll();
}

// The caller must leave 2, 4 or 8 bytes from at onwards.
quint16 Le16At(const QByteArray &b, qsizetype at) { return GetLe16(b.constData() + at); }
quint32 Le32At(const QByteArray &b, qsizetype at) { return GetLe32(b.constData() + at); }
quint64 Le64At(const QByteArray &b, qsizetype at) { return GetLe64(b.constData() + at); }

// With -c, Args begin at sys.argv[1].
TestEnv::RunResult RunPython(const QString &Script, const QStringList &Args,
                             const QByteArray &Input) {
  return TestEnv::run(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral("-c"), Script} + Args, Input);
}

QByteArray StoredArchive(const QList<QPair<QByteArray, QByteArray>> &Entries) {
  QByteArray zip, dir;
  for (const auto &[name, data] : Entries) {
    TZipEntryRecord e;
    e.Name = name;
    // Taken before the entry is appended: after a 31-byte header and 5 data bytes, the next offset
    // is 36.
    e.LocalOffset = quint64(zip.size());
    e.Crc = UpdateCrc32(0, data.constData(), data.size());
    e.CSize = e.USize = quint64(data.size());
    zip += ZipLocalHeader(e) + data;
    dir += ZipCentralEntry(e);
  }
  TZipEndInfo end;
  end.EntriesOnDisk = end.TotalEntries = quint64(Entries.size());
  end.DirSize = quint64(dir.size());
  // The directory starts where the local entries end, so zip must not have grown by dir yet.
  end.DirOffset = quint64(zip.size());
  return zip + dir + ZipEndRecords(end);
}
