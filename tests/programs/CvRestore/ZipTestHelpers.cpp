/*
 * Writes a small tree of source files, has the real Corvane program back it up through a task
 * file, and finds the zip that came out. PerDirectoryBackup and SingleBackup take the same path:
 * MakeTree fills Dir/src, ProgramBackup lets a callback set the layout and runs the program, and
 * FilesBelow lists Dir/bak. Both return an empty string when the run fails or no archive matches,
 * so callers have to check before they use the path.
 */
#include "ZipTestHelpers.h"

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace ZipFixture {

const QStringList Files{QStringLiteral("a.txt"), QStringLiteral("sub/b.bin"),
                        QStringLiteral("sub/empty.txt"),
                        QStringLiteral("sub/deep/c with blank.txt")};

QByteArray ContentOf(const QString &Name) {
  if (Name.endsWith(QLatin1String("empty.txt"))) return {};
  if (Name.endsWith(QLatin1String(".bin"))) {
    // The fixed seed gives the same 150000 bytes at each call, so a restored file can be compared
    // with a fresh ContentOf, and noise hardly shrinks when compressed.
    QByteArray noise(150000, 0);
    QRandomGenerator random(63);
    for (char &c : noise) c = char(random.generate());
    return noise;
  }
  return "content of " + Name.toUtf8();
}

void MakeTree(const QString &Dir) {
  int days = 1;
  for (const QString &name : Files) {
    const QString path = Dir + QStringLiteral("/src/") + name;
    TestEnv::writeFile(path, ContentOf(name));
    QFile file(path);
    // Qt sets file times only on an open file. A failed assertion leaves MakeTree alone; its
    // callers go on.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The counter gives each file its own age: a.txt one day, sub/b.bin two, up to four for the
    // last.
    file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days++),
                     QFileDevice::FileModificationTime);
  }
}

bool ProgramBackup(const QString &Dir, const std::function<void(TBackupTaskModel &)> &Setup) {
  TBackupTaskModel task;
  task.Destination = Dir + QStringLiteral("/bak");
  TExtensionList entry;
  entry.VPath = entry.SPath = Dir + QStringLiteral("/src");
  entry.Selected = true;
  task.DirList.push_back(entry);
  task.TaskProtMode = 2;
  task.TaskLogName = Dir + QStringLiteral("/backup.log");
  // Runs after the defaults and before the file is written, so the callback can replace what is
  // set above.
  Setup(task);
  const QString file = Dir + QStringLiteral("/x.buj");
  QString error;
  if (!WriteTaskFile(task, file, nullptr, &error)) {
    ADD_FAILURE() << error.toStdString();
    return false;
  }
  const TestEnv::RunResult r = TestEnv::run(
      QStringLiteral(CV_BINARY_DIR "/bin/Corvane"),
      {QStringLiteral("-force"), file, QStringLiteral("-hide"), QStringLiteral("-prompt:quiet")});
  if (r.exitCode != 0) {
    ADD_FAILURE() << r.err.constData() << TestEnv::readFile(task.TaskLogName).constData();
    return false;
  }
  return true;
}

namespace {
void Encrypt(TBackupTaskModel &Task, const QByteArray &Password, bool Names = true) {
  // Without a password the task stays unencrypted and Names has no effect.
  if (Password.isEmpty()) return;
  Task.Encrypt = 3;
  Task.FixPassword = true;
  Task.CryptPwd = QString::fromUtf8(Password);
  Task.EncryptFilenames = Names;
}
}  // namespace

QString PerDirectoryBackup(const QString &Dir, const QByteArray &Password) {
  MakeTree(Dir);
  if (!ProgramBackup(Dir, [&](TBackupTaskModel &Task) {
        Task.DestMode = 7;
        Task.ZipName = QStringLiteral("cv");
        Task.Compress = true;
        Encrypt(Task, Password);
      }))
    return {};
  const QString bak = Dir + QStringLiteral("/bak");
  // The archive of a subfolder ends in src/sub/cv.zip and does not match; that of src itself does.
  const QStringList archives =
      FilesBelow(bak).filter(QRegularExpression(QStringLiteral("src/cv.zip$")));
  EXPECT_EQ(archives.size(), 1) << FilesBelow(bak).join(u' ').toStdString();
  return archives.isEmpty() ? QString() : bak + u'/' + archives.first();
}

QString SingleBackup(const QString &Dir, qint64 SegmentSize, const QByteArray &Password,
                     bool EncipherNames) {
  MakeTree(Dir);
  if (!ProgramBackup(Dir, [&](TBackupTaskModel &Task) {
        Task.DestMode = 5;
        Task.Compress = true;
        Task.MaxZipSize = SegmentSize;
        Encrypt(Task, Password, EncipherNames);
      }))
    return {};
  const QString bak = Dir + QStringLiteral("/bak");
  // The pattern excludes slashes, so only a zip directly in bak counts.
  const QStringList zips =
      FilesBelow(bak).filter(QRegularExpression(QStringLiteral("^src[^/]*\\.zip$")));
  EXPECT_EQ(zips.size(), 1) << FilesBelow(bak).join(u' ').toStdString();
  return zips.isEmpty() ? QString() : bak + u'/' + zips.first();
}

QStringList FilesBelow(const QString &Dir) {
  QStringList files;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(Dir).relativeFilePath(it.next());
  // The iterator promises no order; sorting makes the lists comparable.
  files.sort();
  return files;
}

}  // namespace ZipFixture
