/*
 * Checks the list that holds file entries together with their display strings. Most tests fill a
 * list, reduce an entry to a Fields value and compare that in one step. Time stamps and display
 * strings are not part of Fields and are checked separately. Indexes outside the list are expected
 * to lead to one shared "no item" entry, which several tests recognise by its address.
 */
#include "CvFileList.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Fixed UTC times keep the comparisons independent of the clock and the local time zone.
QDateTime At(int Day, int Hour = 12) {
  return QDateTime(QDate(2024, 5, Day), QTime(Hour, 0), Qt::UTC);
}

// The fields of an entry in one comparable line.
struct Fields {
  TFileType type;
  bool selected, comp, zipComp, enc, fromZip;
  QString name, source, dest;
  qint32 dirIndex;
  quint32 attr;
  qint64 uSize, fSize;
  // Compares all members, so a member added to the struct is covered at once, provided Of fills
  // it.
  bool operator==(const Fields &) const = default;
};

Fields Of(const TFileTransferInfo &i) {
  // Filled by position: the order must be that of the members in Fields, or values of like type
  // change places unnoticed.
  return {i.FType,   i.IsSelected, i.Compressed, i.ZipCompressed, i.Encrypted, i.FromZip, i.FName,
          i.FSource, i.FDest,      i.DirIndex,   i.FAttr,         i.USize,     i.FSize};
}

void PrintTo(const Fields &f, std::ostream *os) {
  *os << "type " << int(f.type) << " sel " << f.selected << " comp " << f.comp << f.zipComp
      << " enc " << f.enc << " zip " << f.fromZip << " name " << f.name.toStdString() << " src "
      << f.source.toStdString() << " dest " << f.dest.toStdString() << " idx " << f.dirIndex
      << " attr " << f.attr << " sizes " << f.uSize << '/' << f.fSize;
}

}  // namespace

TEST(FileTransferList, EveryWayOfAddingFillsItsFields) {
  struct Case {
    const char *what;
    std::function<int(TFileTransferList &)> add;
    Fields expected;
  };
  // The name is the last part of the destination, not of the source: "/b/g.txt.gz" restored to
  // "/r/g.txt" is called "g.txt". A destination that ends in a slash, or none at all, leaves it
  // empty.
  const Case cases[] = {
      {"all fields, a zip member",
       [](TFileTransferList &l) {
         // ftZipFile is not kept as a type. The entry becomes an ftFile with FromZip set.
         return l.AddItem("m", ftZipFile, "sub/m.txt", "/r/sub/m.txt", At(1), 0x20, 7, 100, 60,
                          true, true, true, true);
       },
       {ftFile, true, true, true, true, true, "m.txt", "sub/m.txt", "/r/sub/m.txt", 7, 0x20, 100,
        60}},
      {"all fields, a directory",
       [](TFileTransferList &l) {
         return l.AddItem("d", ftDir, "/b/d", "/r/d/", At(1), 0x10, 3, 0, 0, false, false, false,
                          false);
       },
       {ftDir, false, false, false, false, false, "", "/b/d", "/r/d/", 3, 0x10, 0, 0}},
      {"source and destination",
       [](TFileTransferList &l) { return l.AddItem("f", ftLink, "/b/f", "/r/f", At(1), 0x400); },
       {ftLink, false, false, false, false, false, "f", "/b/f", "/r/f", 0, 0x400, 0, 0}},
      {"no destination (deletions)",
       [](TFileTransferList &l) { return l.AddItem("old", ftFile, "/b/old.gz", At(1), 512, 0x20); },
       {ftFile, false, false, false, false, false, "", "/b/old.gz", "", 0, 0x20, 0, 512}},
      {"selected",
       [](TFileTransferList &l) {
         return l.AddAndSelectItem("s", ftZipFile, "s.txt", "/r/s.txt", At(1), 1);
       },
       {ftFile, true, false, false, false, true, "s.txt", "s.txt", "/r/s.txt", 0, 1, 0, 0}},
      {"selected with size and compression",
       [](TFileTransferList &l) {
         // The size comes before the attributes here. It fills FSize, the stored size, while USize
         // stays 0.
         return l.AddAndSelectItem("g", ftFile, "/b/g.txt.gz", "/r/g.txt", At(1), 99, 0x20, true);
       },
       {ftFile, true, true, false, false, false, "g.txt", "/b/g.txt.gz", "/r/g.txt", 0, 0x20, 0,
        99}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TFileTransferList list;
    // An entry in front makes the expected index 1, so a method that returned 0 or the new count
    // would be noticed.
    list.AddError("first");
    const int index = c.add(list);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Of(*list.GetFileTransferInfo(index)), c.expected);
    EXPECT_EQ(list.GetFileTransferInfo(index)->FTimeStamp, At(1));
  }

  TFileTransferList list;
  EXPECT_EQ(list.AddError("Cannot read /b"), 0);
  EXPECT_EQ(list.Strings(0), "Cannot read /b");
  EXPECT_EQ(list.GetFileType(0), ftError);
  // An error has no time of its own and gets this fixed date instead of the current time, which
  // also puts it first when sorting by date.
  EXPECT_EQ(list.GetFileTransferInfo(0)->FTimeStamp,
            QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
}

TEST(FileTransferList, IndexesThatNameNoEntryReadAsNoItemAndChangeNothing) {
  TFileTransferList list;
  const QDateTime before = QDateTime::currentDateTime();
  // Compares addresses: both indexes lead to the same object, even in an empty list.
  EXPECT_EQ(list.GetFileTransferInfo(0), list.GetFileTransferInfo(-1));
  list.AddAndSelectItem("a", ftFile, "/b/a", "/r/a", At(1), 0x20);
  list.AddItem("b", ftDir, "/b/d", "/r/d", At(2), 0x10);
  const Fields a = Of(*list.GetFileTransferInfo(0)), b = Of(*list.GetFileTransferInfo(1));

  const TFileTransferInfo *noItem = list.GetFileTransferInfo(-1);
  EXPECT_EQ(noItem->FType, ftNone);
  EXPECT_TRUE(noItem->FSource.isEmpty() && noItem->FDest.isEmpty() && noItem->FName.isEmpty());
  ASSERT_TRUE(noItem->FTimeStamp.isValid());
  EXPECT_LE(noItem->FTimeStamp.secsTo(before), 1);  // made with the list, "now"
  // One before the start, one equal to Count, which is just past the end, and two further out.
  for (int index : {-1, 2, 3, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(list.GetFileTransferInfo(index), noItem);
    EXPECT_EQ(list.GetFileType(index), ftNone);
    EXPECT_FALSE(list.GetSelected(index));
    EXPECT_TRUE(list.Strings(index).isEmpty());
    // None of these calls may touch the two real entries, and none may write into the shared "no
    // item" either, since every later bad index would then read the change.
    list.SetSelected(index, true);
    list.SetFileType(index, ftFile);
    list.SetStrings(index, "x");
    list.UpdateItem(index, "/new", At(9), 1, 1, 1, 1, true, true, true);
    list.UpdateIndex(index, 5);
    list.SetError(index, "broken");
    list.RemoveEntry(index);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Of(*list.GetFileTransferInfo(0)), a);
    EXPECT_EQ(Of(*list.GetFileTransferInfo(1)), b);
    EXPECT_EQ(list.GetFileType(index), ftNone);
    EXPECT_FALSE(list.GetSelected(index));
  }
  EXPECT_EQ(noItem->FType, ftNone);
}

TEST(FileTransferList, UpdateItemTakesOnlyALaterVersion) {
  TFileTransferList list;
  list.AddItem("v", ftZipFile, "old/v.txt", "/r/v.txt", At(5), 0x20, 1, 10, 10, false, false, false,
               true);
  const Fields original = Of(*list.GetFileTransferInfo(0));
  struct Case {
    QDateTime time;
    bool taken;
  };
  // The accepted version comes last because it changes the entry, and the refused ones are
  // compared with the original. An equal time is not later and is refused; one hour more is
  // enough.
  for (const Case &c : {Case{At(5), false}, Case{At(4), false}, Case{At(5, 13), true}}) {
    SCOPED_TRACE(c.time.toString().toStdString());
    list.UpdateItem(0, "new/v.txt.gz", c.time, 0x21, 9, 100, 40, true, false, true);
    const TFileTransferInfo &i = *list.GetFileTransferInfo(0);
    if (!c.taken) {
      EXPECT_EQ(Of(i), original);
      EXPECT_EQ(i.FTimeStamp, At(5));
      continue;
    }
    // Source, index, attributes, sizes and flags come from the update. The destination stays, and
    // so does the name "v.txt", although the new source ends in ".gz".
    EXPECT_EQ(Of(i), (Fields{ftFile, true, true, false, true, true, "v.txt", "new/v.txt.gz",
                             "/r/v.txt", 9, 0x21, 100, 40}));
    EXPECT_EQ(i.FTimeStamp, At(5, 13));
    EXPECT_EQ(list.Strings(0), "v");
  }

  list.UpdateIndex(0, 42);
  EXPECT_EQ(list.GetFileTransferInfo(0)->DirIndex, 42);
  // Turns the entry into an error in place: the message replaces the display string and the index
  // stays valid.
  list.SetError(0, "Damaged");
  EXPECT_EQ(list.GetFileType(0), ftError);
  EXPECT_EQ(list.Strings(0), "Damaged");
}

TEST(FileTransferList, SearchesComparePathsAsTheFileSystemDoes) {
  TFileTransferList list;
  // Entries 0 and 1 differ only in case, entries 1 and 2 share a source, so the cases tell apart
  // exact case and the first of two hits.
  list.AddItem("a", ftFile, "/b/Report.txt", "/r/Report.txt", At(1), 0);
  list.AddItem("b", ftFile, "/b/report.txt", "/r/report.txt", At(1), 0);
  list.AddItem("c", ftFile, "/b/report.txt", "/r/other/report.txt", At(1), 0);
  struct Case {
    const char *name;
    int maxCount, source, dest;
  };
  // The limit says how many entries are searched from the start. For "/b/report.txt", 0 searches
  // nothing, 1 sees only the differently written entry 0, and 2 reaches the hit at index 1. With
  // -1 the whole list is searched, and 99 is more than there are. A bare "report.txt" finds
  // nothing, since whole paths are compared.
  const Case cases[] = {
      {"/b/report.txt", -1, 1, -1}, {"/b/report.txt", 0, -1, -1},
      {"/b/report.txt", 1, -1, -1}, {"/b/report.txt", 2, 1, -1},
      {"/b/report.txt", 99, 1, -1}, {"/b/REPORT.TXT", -1, -1, -1},
      {"/r/report.txt", -1, -1, 1}, {"/r/Report.txt", -1, -1, 0},
      {"report.txt", -1, -1, -1},   {"/r/other/report.txt", -1, -1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxCount));
    EXPECT_EQ(list.IndexOfSourceFile(c.name, c.maxCount), c.source);
    EXPECT_EQ(list.IndexOfDestFile(c.name), c.dest);
  }
}

TEST(FileTransferList, SortsMoveDisplayStringsWithTheirEntries) {
  TFileTransferList list;
  list.AddItem("mid", ftFile, "/b/mid", At(10), 500, 0);
  list.AddItem("new", ftFile, "/b/new", At(20), 100, 0);
  list.AddError("err");  // time 0, size 0
  list.AddItem("old", ftFile, "/b/old", At(1), 900, 0);
  // Besides giving the order, this checks that each string still stands with its entry. mid(3)
  // cuts "/b/" off the source, which leaves the display string; the error has no source and is
  // named by hand.
  auto order = [&list] {
    QStringList names, sources;
    for (int i = 0; i < list.Count(); ++i) {
      names << list.Strings(i);
      const QString source = list.GetFileTransferInfo(i)->FSource;
      sources << (source.isEmpty() ? QStringLiteral("err") : source.mid(3));
    }
    EXPECT_EQ(names, sources);
    return names.join(u' ');
  };
  list.SortByDate();
  // Dates run from old to new, and sizes below from large to small: 900, 500, 100, 0.
  EXPECT_EQ(order(), "err old mid new");
  list.SortBySize();
  EXPECT_EQ(order(), "old mid new err");
}

TEST(FileTransferList, RemoveAndClearFreeTheirEntries) {
  TFileTransferList list;
  // String and source are the same, so both can be checked after the middle entry is gone.
  for (const char *n : {"a", "b", "c"}) list.AddItem(n, ftFile, n, At(1), 1, 0);
  list.RemoveEntry(1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(1), "c");
  EXPECT_EQ(list.GetFileTransferInfo(1)->FSource, "c");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // After Clear an index that was valid before leads to "no item" again, and the next entry added
  // starts at 0.
  EXPECT_EQ(list.GetFileTransferInfo(0), list.GetFileTransferInfo(-1));
  EXPECT_EQ(list.AddItem("again", ftDir, "/x", At(1), 0, 0), 0);
}

TEST(FileTransferList, ClassifiesEntryTypes) {
  // Runs over every ordinal, so a type that is wrongly counted as a file or directory shows up.
  for (int t = ftRoot; t <= ftNone; ++t) {
    const auto type = TFileType(t);
    SCOPED_TRACE(t);
    EXPECT_EQ(IsFileEntry(type), type == ftFile || type == ftLink);
    EXPECT_EQ(IsDirEntry(type, false), type == ftDir);
    // The second argument decides whether ftEmpty counts as a directory as well.
    EXPECT_EQ(IsDirEntry(type, true), type == ftDir || type == ftEmpty);
  }
  // A type inserted before these two would shift their numbers and change what stored values mean.
  EXPECT_EQ(int(ftNone), 11);  // ordinals are stored
  EXPECT_EQ(int(ftLink), 8);
}
