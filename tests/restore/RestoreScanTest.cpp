// The lists the restore scans make of each backup layout.

#include "RestoreScan.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"
#include "TimeStampFile.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// "type name -> dest" per entry (dest below Out), selected ones marked "*".
QStringList Entries(const TFileTransferList &List, const QString &Out) {
  static const char *const Types[] = {"root",  "zipname", "dir",  "file",    "zipfile", "dirup",
                                      "empty", "target",  "link", "subroot", "error",   "none"};
  QStringList out;
  for (int i = 0; i < List.Count(); ++i) {
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    QString dest = e->FDest;
    if (dest.startsWith(Out)) dest = dest.mid(Out.size());
    out << QString::fromLatin1(Types[e->FType]) +
               (e->IsSelected ? QStringLiteral("*") : QString()) + u' ' + List.Strings(i) +
               QStringLiteral(" -> ") + dest;
  }
  return out;
}

// A zip archive of the given entries written by Python's zipfile (names as
// given, so that names no tool of ours would write can be had).
void MakeZip(const QString &Path, const QStringList &NamesAndData) {
  QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
  for (int i = 0; i + 1 < NamesAndData.size(); i += 2)
    script += QStringLiteral("z.writestr(zipfile.ZipInfo(%1,(2021,3,4,5,6,8)),%2)\n")
                  .arg(QStringLiteral("'") + NamesAndData[i] + u'\'',
                       QStringLiteral("b'") + NamesAndData[i + 1] + u'\'');
  script += QStringLiteral("z.close()\n");
  ASSERT_EQ(TestEnv::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, Path})
                .exitCode,
            0);
}

}  // namespace

TEST(RestoreScan, SeparateFiles) {
  RestoreFixture f;
  f.Task.GzUnpack = true;
  // Empty: the root and its directory only.
  QDir().mkpath(f.Bak);
  {
    TFileTransferList list;
    TRestoreScan scan(f.Task, list);
    scan.ScanBackupDir(f.Bak, f.Out, QString(), false);
    EXPECT_EQ(Entries(list, f.Out),
              (QStringList{QStringLiteral("root ") + f.Bak + QStringLiteral(" -> "),
                           QStringLiteral("empty* ./ -> ")}));
  }
  // a.txt beside a newer a.txt.gz (made by the engine): one destination,
  // the newer copy; link files only with links; the time-stamp file never.
  WriteFile(f.Src + QStringLiteral("/a.txt"), "gzip version", Old.addDays(1));
  f.BackupTask.Compress = true;
  ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, 1);
  WriteFile(f.Bak + QStringLiteral("/a.txt"), "plain version", Old);
  WriteFile(f.Bak + QStringLiteral("/Docs.cvlink"), "\xEF\xBB\xBF# Junction\r\n/x\r\n2\r\n");
  WriteTimeStampFile(f.Bak, QDateTime::currentDateTime());
  QDir().mkpath(f.Bak + QStringLiteral("/none/deeper"));
  WriteFile(f.Bak + QStringLiteral("/none/deeper/d.txt"), "d");
  for (const bool links : {false, true}) {
    TFileTransferList list;
    TRestoreScan scan(f.Task, list);
    scan.ScanBackupDir(f.Bak, f.Out, QString(), links);
    QStringList expected{QStringLiteral("root ") + f.Bak + QStringLiteral(" -> "),
                         QStringLiteral("dir* ./ -> ")};
    if (links) expected << QStringLiteral("link* Docs.cvlink -> /Docs.cvlink");
    expected << QStringLiteral("file* a.txt -> /a.txt") << QStringLiteral("empty* ./none -> /none")
             << QStringLiteral("dir* ./none/deeper -> /none/deeper")
             << QStringLiteral("file* d.txt -> /none/deeper/d.txt");
    // The files of a folder come in the folder's order.
    QStringList got = Entries(list, f.Out);
    if (links && got.size() > 3 && got[2].startsWith(QStringLiteral("file"))) got.swapItemsAt(2, 3);
    EXPECT_EQ(got, expected) << got.join(u'\n').toStdString();
    const int a = list.IndexOfDestFile(f.Out + QStringLiteral("/a.txt"));
    EXPECT_TRUE(list.GetFileTransferInfo(a)->Compressed) << "the newer copy wins";
    EXPECT_EQ(scan.Counters.Selected, links ? 3 : 2);
  }
}

TEST(RestoreScan, ZipArchivesPerDirectory) {
  RestoreFixture f;
  QDir().mkpath(f.Bak + QStringLiteral("/sub"));
  // An empty file is restored like any other; of two archives holding the
  // same name, the newer entry stays selected.
  TestEnv::writeFile(f.Bak + QStringLiteral("/sub/x.zip"), "");
  MakeZip(f.Bak + QStringLiteral("/cv.zip"),
          {QStringLiteral("empty.txt"), QString(), QStringLiteral("a.txt"), QStringLiteral("old")});
  ASSERT_EQ(TestEnv::run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                         "z.writestr(zipfile.ZipInfo('a.txt',(2022,1,1,0,0,0)),"
                                         "b'new')\nz.close()"),
                          f.Bak + QStringLiteral("/cv2.zip")})
                .exitCode,
            0);
  TFileTransferList list;
  TRestoreScan scan(f.Task, list);
  ASSERT_EQ(scan.CheckZipNamePassword(f.Bak, QStringLiteral("*.zip")), 1);
  scan.ScanZipDirs(f.Bak, QStringLiteral("*.zip"), f.Out, QString());
  TRestoreScan::SelectNewestEntries(list);
  const QStringList got = Entries(list, f.Out);
  const QStringList expected{
      QStringLiteral("root ") + f.Bak + QStringLiteral(" -> "),
      QStringLiteral("dir* ./ -> "),
      QStringLiteral("zipname ") + f.Bak + QStringLiteral("/cv.zip -> "),
      QStringLiteral("file* empty.txt -> /empty.txt"),
      QStringLiteral("file a.txt -> /a.txt"),
      QStringLiteral("zipname ") + f.Bak + QStringLiteral("/cv2.zip -> "),
      QStringLiteral("file* a.txt -> /a.txt"),
      QStringLiteral("dir* ./sub -> /sub"),
      // The unreadable archive is an error line, and counted.
      QStringLiteral("error ") + list.Strings(8) + QStringLiteral(" -> /sub"),
  };
  EXPECT_EQ(got, expected) << got.join(u'\n').toStdString();
  EXPECT_EQ(scan.Errors.size(), 1);
  TFileTransferList none;
  TRestoreScan other(f.Task, none);
  EXPECT_EQ(other.CheckZipNamePassword(f.Bak, QStringLiteral("missing*.zip")), 3);
}

TEST(RestoreScan, SingleArchive) {
  RestoreFixture f;
  QDir().mkpath(f.Bak);
  // Directories in the order of the entries, a new entry at every change;
  // names that would leave the destination are refused.
  MakeZip(f.Bak + QStringLiteral("/all.zip"),
          {QStringLiteral("d1/a.txt"), QStringLiteral("a"), QStringLiteral("d2/b.txt"),
           QStringLiteral("b"), QStringLiteral("d1/c.txt"), QStringLiteral("c"),
           QStringLiteral("../evil.txt"), QStringLiteral("e"), QStringLiteral("d2/"), QString()});
  TFileTransferList list;
  TRestoreScan scan(f.Task, list);
  scan.ScanZipArchive(f.Bak, QStringLiteral("all.zip"), f.Out);
  const QStringList got = Entries(list, f.Out);
  const QStringList expected{
      QStringLiteral("root all.zip -> "),
      QStringLiteral("zipname ./ -> "),
      QStringLiteral("dir* ./d1 -> /d1"),
      QStringLiteral("file* a.txt -> /d1/a.txt"),
      QStringLiteral("dir* ./d2 -> /d2"),
      QStringLiteral("file* b.txt -> /d2/b.txt"),
      QStringLiteral("dir* ./d1 -> /d1"),
      QStringLiteral("file* c.txt -> /d1/c.txt"),
      QStringLiteral("error The entry \"../evil.txt\" would be written outside the target folder "
                     "-> "),
  };
  EXPECT_EQ(got, expected) << got.join(u'\n').toStdString();
  EXPECT_EQ(scan.Counters.Selected, 3);
  EXPECT_EQ(scan.Errors.size(), 1);
}
