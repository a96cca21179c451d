// The small routines of CvRestore and its detail information dialog.
#include "CvRestoreTestHelpers.h"
#include "DetailInfoDlg.h"
#include "RestoreHelpers.h"

#include "FileAttributes.h"
#include "FileUtils.h"
#include "IconButtons.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

using namespace TestEnv;

TEST(RestoreHelpers, ZipPathsSplitAtTheFirstArchiveUpwards) {
  // In every row that has an archive, the path is cut at the ".zip" element nearest its end.
  // "/b/o.zip/i.zip/z" therefore gives "/b/o.zip/i.zip" and "z", not "/b/o.zip" and "i.zip/z". The
  // extension matches in either case, and a trailing slash is dropped.
  struct Case {
    const char *Path;
    bool Split;
    const char *Archive, *Inner;
  } cases[] = {{"/b/a.zip/x/y.txt", true, "/b/a.zip", "x/y.txt"},
               {"/b/a.zip", true, "/b/a.zip", ""},
               {"/b/a.zip/", true, "/b/a.zip", ""},
               {"/b/A.ZIP/x", true, "/b/A.ZIP", "x"},
               {"/b/c", false, "/b/c", ""},
               {"/b/o.zip/i.zip/z", true, "/b/o.zip/i.zip", "z"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path);
    // The "junk" shows that the inner path is overwritten in every case, also for "/b/c", where
    // the split fails and the path itself stays as it was.
    QString path = c.Path, inner = "junk";
    EXPECT_EQ(SplitZipPath(path, inner), c.Split);
    EXPECT_EQ(path, c.Archive);
    EXPECT_EQ(inner, c.Inner);
    EXPECT_EQ(IsZipPath(c.Path), c.Split);
  }
  QString path = "/b/A.ZIP/x/y", inner;
  EXPECT_TRUE(ParseZipPath(path, inner));
  EXPECT_EQ(path, "/b/A.ZIP");
  EXPECT_EQ(inner, "x/y");
  path = "/b/a.zip";
  EXPECT_TRUE(ParseZipPath(path, inner));
  EXPECT_EQ(inner, "");
  // The letters "zip" inside a folder name are not enough: "zipper" has no such extension.
  path = "/b/zipper/x";
  EXPECT_FALSE(ParseZipPath(path, inner));
}

TEST(RestoreHelpers, NamesAndTexts) {
  TRestoreRunOptions o;
  o.GzUnpack = true;
  EXPECT_EQ(StripPackExtension("a.txt.GZE", o), "a.txt");
  // Each extension needs its own option: ".enc" stays until Decrypt is set, while unpacking alone
  // is enough for ".GZE". A ".zip" stays even with both.
  EXPECT_EQ(StripPackExtension("a.txt.enc", o), "a.txt.enc");
  o.Decrypt = true;
  EXPECT_EQ(StripPackExtension("a.txt.enc", o), "a.txt");
  EXPECT_EQ(StripPackExtension("a.zip", o), "a.zip");
  EXPECT_EQ(RemoveFirstPathElement("a/b/c"), "b/c");
  // A leading slash does not end a first element, so "/a" comes back whole.
  EXPECT_EQ(RemoveFirstPathElement("/a"), "/a");
  EXPECT_EQ(RemoveFirstPathElement("a"), "a");
  // Positions count from 1: three characters from position 2 are "bcd", which leaves "aef". A
  // start behind the end deletes nothing.
  EXPECT_EQ(StrDeleted("abcdef", 2, 3), "aef");
  EXPECT_EQ(StrDeleted("abc", 5, 1), "abc");
}

TEST(RestoreHelpers, KeepRectInWorkArea) {
  const QRect area(0, 0, 1000, 800);
  EXPECT_EQ(KeepRectInWorkArea(area, QRect(0, 100, 300, 200), 50), QPoint(50, 100));
  // The right edge may reach 1000 - 50 = 950 and the lower one 800 - 50 = 750. Less the size of
  // 300 by 200, that puts the corner at 650, 550.
  EXPECT_EQ(KeepRectInWorkArea(area, QRect(900, 700, 300, 200), 50), QPoint(650, 550));
  EXPECT_EQ(KeepRectInWorkArea(area, QRect(200, 100, 300, 200), 50), QPoint(200, 100));
}

TEST(RestoreHelpers, FolderTakesTimeAndAttributesOfAnother) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/src");
  QDir().mkpath(dir + "/dst");
  SetMTime(dir + "/src", 1500000000);
  ASSERT_EQ(ChangeFileAttr(dir + "/src", faHidden, false, false), 0);
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir + "/src", faAnyFile, rec), 0);
  const int srcAttr = FileGetAttr(dir + "/src", false);
  FindClose(rec);
  // The record is used after FindClose, so the routine must get by with the values found and not
  // need the open search.
  EXPECT_EQ(SetFileTimeAndAttr(dir + "/dst", rec), 0);
  EXPECT_EQ(MTimeOf(dir + "/dst"), 1500000000);
  // Compared with what the source reports, not with a fixed value, so the test holds whether or
  // not the hidden bit could be stored.
  EXPECT_EQ(FileGetAttr(dir + "/dst", false) & faHidden, srcAttr & faHidden);
  EXPECT_NE(SetFileTimeAndAttr(dir + "/missing", rec), 0);
}

TEST(RestoreHelpers, SuffixTestAndHistoryItems) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a.TXT.GZE", "x");
  EXPECT_TRUE(FileWithSuffixExists(dir, ".gze"));
  EXPECT_TRUE(FileWithSuffixExists(dir, "gze"));
  EXPECT_FALSE(FileWithSuffixExists(dir, ".enc"));
  writeFile(dir + "/h.ini", "[Source]\nHistory0=/a\nHistory1=/b\nHistory2=/c\n");
  QComboBox combo;
  // The limit of 2 drops "/c". The order of the file is kept, and the first entry also becomes the
  // current text.
  LoadHistoryItems(dir + "/h.ini", "Source", &combo, 2);
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(1), "/b");
  EXPECT_EQ(combo.currentText(), "/a");
}

TEST(DetailInfoDialog, ShowsTextIconAndTogglesTheDetails) {
  for (const QString &title : {QString(), QString("Restore files")}) {
    TDetailInfoDialog dialog;
    // Execute blocks until the dialog closes, so the checks are queued beforehand and run inside
    // its event loop.
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_EQ(dialog.windowTitle(), title.isEmpty() ? QString("Information") : title);
      EXPECT_EQ(dialog.laInfo->text(), "2 files copied - 1 errors");
      EXPECT_EQ(dialog.lbDetails->count(), 2);
      EXPECT_FALSE(dialog.lbDetails->isVisible());
      const int closed = dialog.height();
      dialog.btDetails->click();
      EXPECT_TRUE(dialog.lbDetails->isVisible());
      EXPECT_EQ(dialog.height(), closed + dialog.DetailsHeight());
      // Twice the DPI gives the list twice its height once shown again.
      const int before = dialog.DetailsHeight();
      dialog.DpiChanged(96, 192);
      // The list is open here: the first click closes it, the second shows it again at the new
      // height.
      dialog.btDetails->click();
      dialog.btDetails->click();
      EXPECT_EQ(dialog.DetailsHeight(), 2 * before);
      EXPECT_EQ(dialog.lbDetails->height(), 2 * before);
      // Ends the dialog, and with it Execute, which would otherwise wait forever.
      dialog.OKBtn->click();
    });
    EXPECT_EQ(dialog.Execute(QPoint(-1, 0), title, "2 files copied - 1 errors", iiError,
                             {"Error restoring file: a", "   Write error"}),
              QDialog::Accepted);
  }
}
