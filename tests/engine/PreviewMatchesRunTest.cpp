// The editor's preview of what the next backup copies lists exactly the
// files that the run copies into an empty destination, over a fixture tree
// with tags, types, a name filter and the archive bit.

#include "EngineFixture.h"

#include "ArchiveState.h"
#include "FileStat.h"
#include "PathUtils.h"
#include "TaskPreview.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QSet>

namespace {

// The files the preview lists, as full paths.
QSet<QString> PreviewFiles(const TPreviewLines &Lines) {
  QSet<QString> files;
  QString dir;
  for (const auto &line : Lines) {
    const QString &text = line.first;
    if (text.startsWith(u'*') || text.startsWith(u'#'))
      dir = text.mid(1);
    else
      files << JoinPath(dir, text.mid(1).section(u'|', 0, 0));
  }
  return files;
}

// The files below Dest, as paths below Source.
QSet<QString> CopiedFiles(const QString &Dest, const QString &Source) {
  QSet<QString> files;
  QDirIterator it(Dest, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << JoinPath(Source, QDir(Dest).relativeFilePath(it.next()));
  return files;
}

void ResetArchiveBit(ArchiveStateStore &Store, const QString &Path) {
  FileStat st;
  ASSERT_EQ(StatPath(Path, true, st), 0u);
  ASSERT_TRUE(Store.Reset(Path, ArchiveRecordOf(st)));
}

}  // namespace

TEST(PreviewMatchesRun, FilesToBeBackedUpAreTheFilesTheRunCopies) {
  EngineFixture f;
  const QString one = f.Dir + QStringLiteral("/one"), two = f.Dir + QStringLiteral("/two"),
                off = f.Dir + QStringLiteral("/off");
  for (const char *name : {"a.txt", ".hidden", "song.mp3", "notes.tmp", "sub/b.txt",
                           "sub/deep/c.doc", "tagged/t.txt", "tagged/deep/u.txt", "old.txt"})
    TestEnv::writeFile(one + '/' + QLatin1String(name), name);
  for (const char *name : {"root.txt", "x/x.txt", "y/keep/y.txt", "y/keep/z.txt", "y/other.txt"})
    TestEnv::writeFile(two + '/' + QLatin1String(name), name);
  TestEnv::writeFile(off + QStringLiteral("/never.txt"), "unchecked entry");

  // "All except tagged", no MP3, no "*.tmp"; "old.txt" saved before (its
  // archive bit reset).
  TExtensionList first;
  first.SPath = one;
  first.Exclude.SetCommaText(QStringLiteral("MP3"));
  first.FFilter.SetMode(fmExclude);
  first.FFilter.SetFilter(QStringLiteral("*.tmp"));
  first.SubDirList.Add(one + QStringLiteral("/tagged/"));
  // "Tagged only" with one tagged subtree and an excluded name in it.
  TExtensionList second;
  second.SPath = two;
  second.IncludeDirs = true;
  second.SubDirList.Add(two + QStringLiteral("/y/keep/"));
  second.FFilter.SetMode(fmExclude);
  second.FFilter.SetFilter(QStringLiteral("z.txt"));
  TExtensionList third;
  third.SPath = off;
  third.Selected = false;
  f.Task.DirList = {first, second, third};
  f.Task.UseArch = true;
  f.Task.OnlyArch = true;
  auto store = std::make_shared<ArchiveStateStore>(f.Dir + QStringLiteral("/archive.db"));
  SetArchiveStateStore(store);
  const auto noStore = qScopeGuard([] { SetArchiveStateStore(nullptr); });
  ResetArchiveBit(*store, one + QStringLiteral("/old.txt"));

  const TPreviewResult preview = ListTaskBackupPreview(f.Task);
  QSet<QString> copied;
  for (size_t i = 0; i < 2; ++i) {
    f.Entry = f.Task.DirList[i];
    const QString dest = f.Dir + QStringLiteral("/dest%1").arg(i);
    const TBackupCounters c = f.Backup(f.Entry.SPath, dest);
    EXPECT_EQ(c.ErrCount, 0);
    copied += CopiedFiles(dest, f.Entry.SPath);
  }
  const QSet<QString> listed = PreviewFiles(preview.Lines);
  EXPECT_EQ(listed, copied) << QStringList(listed.values()).join(u'\n').toStdString() << "\n--\n"
                            << QStringList(copied.values()).join(u'\n').toStdString();
  EXPECT_EQ(preview.Count, copied.size());
  EXPECT_EQ(copied, (QSet<QString>{one + QStringLiteral("/a.txt"), one + QStringLiteral("/.hidden"),
                                   one + QStringLiteral("/sub/b.txt"),
                                   one + QStringLiteral("/sub/deep/c.doc"),
                                   two + QStringLiteral("/y/keep/y.txt")}));

  // Without "Only files with archive bit set" the saved file is copied
  // again, and the preview of the entry says so too.
  f.Task.OnlyArch = false;
  const TPreviewResult entry = ListEntryPreview(f.Task, first, false, true);
  EXPECT_TRUE(PreviewFiles(entry.Lines).contains(QStringLiteral("./old.txt")));
}
