// The zip writer and reader with each other: entries, names, AES, enciphered
// names, split archives, taking entries back, failures, cancel and time-outs.

#include "CopyThreadHelpers.h"
#include "FileAttributes.h"
#include "FileUtils.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "LongPathFileUtils.h"
#include "ExtFileTools.h"
#include "ZipRecords.h"
#include "ZipThreads.h"
#include "ZLibEx.h"
#include "ZLibExWhole.h"
#include "ZipHelpers.h"
#include "ZipUtilsRead.h"
#include "ZipUtilsWrite.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <utility>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace TestEnv;

namespace {

// Ends in a two-byte UTF-8 character, so the encrypted tests also use password bytes above 0x7F.
// It is 14 bytes long, which SplitArchive uses to name its second output folder. The parameter of
// the same name in MakeArchive hides this constant.
const QByteArray Password = "secret pass \xc3\xa4";  // UTF-8 "ä"

// Writes the tree below Src into Zip: every folder, then its files.
void AddTree(TZipWrite &Zip, const QString &Src, bool Compress = true) {
  // Works as a queue: folders found on the way go to its end, so the tree is written level by
  // level and a folder is passed to AddDir before the files directly in it. Src itself is passed
  // too, yet RoundTripOfATree expects no entry for the base folder.
  QStringList dirs{Src};
  while (!dirs.isEmpty()) {
    const QString dir = dirs.takeFirst();
    Zip.AddDir(dir);
    // Sorting by name fixes the order of the entries, which would otherwise depend on the file
    // system. Hidden files are not listed, because QDir::Hidden is not given.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries) {
      if (e.isDir())
        dirs << e.filePath();
      else
        Zip.AddFile(e.filePath(), Compress);
    }
  }
}

// Paths of one test archive, its source folder and the folder to restore into. The keys of tree
// are paths relative to src, with the bytes each file was created with, so a test can still
// compare after it has changed a file on disk.
struct Archive {
  QString src, zip, out;
  QMap<QString, QByteArray> tree;
};

// Builds the standard tree, writes it with AddTree and verifies the result. The writer is
// destroyed on return, so a caller reads a finished archive through a separate TZipRead. A MaxSize
// of 0 gives an unsplit archive.
Archive MakeArchive(const QByteArray &Password, qint64 MaxSize = 0, bool EncNames = false,
                    bool Compress = true) {
  Archive a;
  const QString dir = makeTempDir(QStringLiteral("zip"));
  a.src = dir + QStringLiteral("/src");
  a.zip = dir + QStringLiteral("/out/backup.zip");
  a.out = dir + QStringLiteral("/restored");
  a.tree = MakeZipTree(a.src);
  // The archive gets a folder beside src, not inside it, so the tree being read never contains the
  // archive being written.
  QDir().mkpath(dir + QStringLiteral("/out"));
  TZipWrite zip(a.zip, a.src, MaxSize, Password, 3, 65536);
  // Has to come before the first entry is added, since each entry is written with its name.
  // Without a password the setting has no effect, as EncipheredNames checks.
  zip.SetEncryptNames(EncNames);
  AddTree(zip, a.src, Compress);
  // The order matters: WriteDirectory completes the archive, and Verify then reads it back.
  zip.WriteDirectory();
  zip.Verify();
  return a;
}

// Runs Step and turns an EZipError into its number, so that tests can compare codes with
// EXPECT_EQ. Step returning normally gives 0. An exception of another type is not caught here and
// fails the test.
int ZipErrorOf(const std::function<void()> &Step) {
  try {
    Step();
  } catch (const EZipError &e) {
    return e.ZipError;
  }
  return 0;
}

}  // namespace

// Writes and restores the standard tree once deflated and once stored, then checks the entries
// against the source on disk. The reverse inclusion needs no second loop: equal counts, and each
// name found in the tree, leave no file or folder out.
TEST(ZipArchive, RoundTripOfATree) {
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "deflated" : "stored");
    Archive a = MakeArchive(QByteArray(), 0, false, compress);
    TZipRead zip(a.zip);
    zip.ReadDirectory();
    ExtractAll(zip, a.out);
    ExpectSameTree(ReadTree(a.out), ReadTree(a.src));
    // Every file is an entry, every folder but the base one too.
    const QMap<QString, QByteArray> tree = ReadTree(a.src);
    EXPECT_EQ(zip.Directory().Count(), tree.size());
    for (int i = 0; i < zip.Directory().Count(); ++i) {
      const TPkHeader *pk = zip.Directory().Objects(i);
      const QString name = zip.Filename(i);
      EXPECT_TRUE(tree.contains(name)) << name.toStdString();
      // A trailing slash is what marks a folder in the tree's keys and in the entry names alike,
      // so both sides must agree for files and for folders.
      EXPECT_EQ(pk->IsDir, name.endsWith(QLatin1Char('/'))) << name.toStdString();
      // The condition groups as (compress && USize > 0) ? 8 : 0. Method 8 is deflate and 0 is
      // stored, so empty files and folders are expected as stored even when compression was asked
      // for.
      EXPECT_EQ(pk->CompMethod, compress && pk->USize > 0 ? 8 : 0) << name.toStdString();
    }
  }
}

namespace {

// The central directory of an archive (unsplit) as records: name bytes,
// flags, version made by, method, CRC, sizes, extra fields.
struct CentralEntry {
  QByteArray name, extra;
  // The high byte of madeBy is the host system and the low byte the format version; 20 therefore
  // means host 0 and version 2.0.
  quint16 madeBy = 0, flags = 0, method = 0;
  quint32 crc = 0, csize = 0, usize = 0, offset = 0, attr = 0;
  quint16 disk = 0;
};

// Parses the directory independently of TZipRead, so that an error shared by writer and reader
// does not cancel itself out. It takes the end record to be the last 22 bytes, which holds only
// for an archive without a comment, and it reads no ZIP64 records.
QList<CentralEntry> CentralDirectory(const QByteArray &Zip) {
  QList<CentralEntry> list;
  const qsizetype end = Zip.size() - 22;
  // Offset 16 of the end record holds the start of the directory and offset 10 the total number of
  // entries. The start is used as a position in Zip, hence the limit to unsplit archives.
  qsizetype at = qsizetype(Le32At(Zip, end + 16));
  const quint16 count = Le16At(Zip, end + 10);
  for (int i = 0; i < count; ++i) {
    // EXPECT and not ASSERT, because the fatal form returns without a value and so does not
    // compile in a function that returns a list.
    EXPECT_EQ(Le32At(Zip, at), 0x02014B50u);
    CentralEntry e;
    e.madeBy = Le16At(Zip, at + 4);
    e.flags = Le16At(Zip, at + 8);
    e.method = Le16At(Zip, at + 10);
    e.crc = Le32At(Zip, at + 16);
    e.csize = Le32At(Zip, at + 20);
    e.usize = Le32At(Zip, at + 24);
    const quint16 n = Le16At(Zip, at + 28), x = Le16At(Zip, at + 30), c = Le16At(Zip, at + 32);
    e.disk = Le16At(Zip, at + 34);
    e.attr = Le32At(Zip, at + 38);
    e.offset = Le32At(Zip, at + 42);
    e.name = Zip.mid(at + 46, n);
    e.extra = Zip.mid(at + 46 + n, x);
    list << e;
    // A record is 46 fixed bytes followed by name, extra fields and comment. For "empty.dat"
    // without extra fields or comment the next record starts 46 + 9 = 55 bytes on.
    at += 46 + n + x + c;
  }
  return list;
}

// The data of extra field Id, empty when missing.
QByteArray ExtraField(const QByteArray &Extra, quint16 Id) {
  // Fields follow each other as a two-byte id, a two-byte length and the data. An AES field with 7
  // data bytes thus takes 11. Each step moves on by at least 4, so the loop ends even with lengths
  // of 0, and mid() clips a length that runs past the end.
  for (qsizetype at = 0; at + 4 <= Extra.size();) {
    const quint16 id = Le16At(Extra, at), n = Le16At(Extra, at + 2);
    if (id == Id) return Extra.mid(at + 4, n);
    at += 4 + n;
  }
  return {};
}

// Compares the stored bytes, so a folder is found only with its trailing slash. The result points
// into List: the list must outlive it and stay unchanged, which is why the tests keep it in a
// const local variable.
const CentralEntry *Find(const QList<CentralEntry> &List, const QByteArray &Name) {
  for (const CentralEntry &e : List)
    if (e.name == Name) return &e;
  return nullptr;
}

}  // namespace

// Sends a read-only attribute and an old modification time through an archive and looks for both
// on the restored files. The second file is the control for each: the read-only flag must not
// spread from one entry to the other.
TEST(ZipArchive, TimesAndAttributesComeBack) {
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  writeFile(src + QStringLiteral("/ro.txt"), "read only");
  writeFile(src + QStringLiteral("/old.txt"), "from 2001");
  // The seconds are even because the DOS time of a zip entry counts in steps of two seconds;
  // 13:14:17 could not come back exactly from it.
  const QDateTime when(QDate(2001, 6, 15), QTime(13, 14, 16));
  SetMTime(src + QStringLiteral("/old.txt"), when.toSecsSinceEpoch(), 0);
  ASSERT_EQ(FileSetAttrXL(src + QStringLiteral("/ro.txt"), faReadOnly | faArchive), 0);
  const QString zipName = dir + QStringLiteral("/a.zip");
  {
    TZipWrite zip(zipName, src, QByteArray());
    zip.AddFile(src + QStringLiteral("/ro.txt"), true);
    zip.AddFile(src + QStringLiteral("/old.txt"), true);
    zip.WriteDirectory();
  }
  TZipRead zip(zipName);
  zip.ReadDirectory();
  const QString out = dir + QStringLiteral("/out");
  ExtractAll(zip, out);
  EXPECT_EQ(FileDateTime(out + QStringLiteral("/old.txt"), true), when);
  EXPECT_TRUE(FileGetAttrXL(out + QStringLiteral("/ro.txt")) & faReadOnly);
  EXPECT_FALSE(FileGetAttrXL(out + QStringLiteral("/old.txt")) & faReadOnly);
  // Extracting over the read-only file replaces it.
  writeFile(src + QStringLiteral("/x"), "");
  // Index 0 is ro.txt, the first file added. The destination already exists from ExtractAll and is
  // read-only, so this fails if the old file is simply opened for writing.
  zip.ExtractToFile(0, out + QStringLiteral("/ro.txt"), true);
  EXPECT_EQ(FileBytes(out + QStringLiteral("/ro.txt")), "read only");
  // The source was given faArchive along with faReadOnly. Extracted with true as the last
  // argument, the file is expected to come back without it.
  EXPECT_FALSE(FileGetAttrXL(out + QStringLiteral("/ro.txt")) & faArchive);
  // Sets just the archive attribute on both files, so that neither is left marked read-only when
  // the test ends.
  FileSetAttrXL(src + QStringLiteral("/ro.txt"), faArchive);
  FileSetAttrXL(out + QStringLiteral("/ro.txt"), faArchive);
}

// Checks the raw directory bytes through CentralDirectory rather than through the reader, because
// the reader may convert separators and encodings and would hide a wrongly stored name.
TEST(ZipArchive, NamesAreStoredAsTheFormatRequires) {
  Archive a = MakeArchive(QByteArray());
  const QList<CentralEntry> dir = CentralDirectory(FileBytes(a.zip));
  // "/" separates, folders end with "/"; names beyond ASCII are UTF-8 (on
  // an NTFS host, so that unzip takes them as they are).
  for (const char *name : {"sub/Ärger ½.txt", "sub/€uro á.txt", "日本/名前.txt"}) {
    const CentralEntry *utf8 = Find(dir, QByteArray(name));
    ASSERT_NE(utf8, nullptr) << name;
    // Bit 11 of the flags, 0x800, declares the name to be UTF-8. The pure ASCII name further down
    // must not carry it, and keeps the FAT host as well.
    EXPECT_EQ(utf8->flags & 0x800, 0x800);
    EXPECT_EQ(utf8->madeBy >> 8, 11);
  }
  const CentralEntry *ascii = Find(dir, "sub/nested/deep.txt");
  ASSERT_NE(ascii, nullptr);
  EXPECT_EQ(ascii->flags & 0x800, 0);
  EXPECT_EQ(ascii->madeBy, 20);  // FAT: Windows attributes
  const CentralEntry *folder = Find(dir, "sub/empty folder/");
  ASSERT_NE(folder, nullptr);
  // The external attributes hold the Windows attribute bits in their low part, so the faDirectory
  // constant can be tested on them directly.
  EXPECT_TRUE(folder->attr & faDirectory);
  EXPECT_EQ(folder->csize, 0u);
  const CentralEntry *empty = Find(dir, "empty.dat");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->attr & faDirectory);
  for (const CentralEntry &e : dir) {
    EXPECT_FALSE(e.name.contains('\\')) << e.name.constData();
    EXPECT_TRUE(e.extra.isEmpty()) << e.name.constData();
  }
  // The reader tells a folder from an empty file.
  TZipRead zip(a.zip);
  zip.ReadDirectory();
  // Names are looked up in the reader's form, with "/" at the end for folders. The ASSERT keeps a
  // failed lookup from being used as an index in the next line.
  const int emptyIndex = zip.Directory().IndexOf(QStringLiteral("empty.dat"));
  ASSERT_GE(emptyIndex, 0);
  EXPECT_FALSE(zip.Directory().Objects(emptyIndex)->IsDir);
  EXPECT_TRUE(zip.Directory().Objects(zip.Directory().IndexOf(QStringLiteral("sub/")))->IsDir);
}

// Looks at the AES fields byte by byte for entries on both sides of the 20-byte limit, then tries
// the reader with the right password, none and a wrong one, and finally with a damaged CRC.
TEST(ZipArchive, AesEntries) {
  Archive a = MakeArchive(Password);
  const QList<CentralEntry> dir = CentralDirectory(FileBytes(a.zip));
  struct Case {
    const char *name;
    // Here vendor is the AE version, 1 or 2, and realMethod the compression below the encryption.
    // The method field of the entry itself cannot tell it, as it holds 99 for AES.
    quint16 vendor, realMethod;
    bool crc;
  } cases[] = {
      {"sub/tiny", 2, 8, false},   // 19 bytes: AE-2, no CRC anywhere
      {"sub/twenty", 1, 8, true},  // 20 bytes: AE-1 with its CRC
      {"empty.dat", 2, 0, false},  // empty: AES without deflate
      {"readme.txt", 1, 8, true},
  };
  const QByteArray bytes = FileBytes(a.zip);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CentralEntry *e = Find(dir, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->method, 99);
    // Bit 0 of the flags marks an encrypted entry and is required in addition to method 99.
    EXPECT_EQ(e->flags & 1, 1);
    const QByteArray aes = ExtraField(e->extra, 0x9901);
    // The seven bytes are the AE version (2), the letters "AE" (2), the key strength (1) and the
    // real method (2). Strength 3 stands for AES-256. The ASSERT protects the fixed positions read
    // below.
    ASSERT_EQ(aes.size(), 7);
    EXPECT_EQ(Le16At(aes, 0), c.vendor);
    EXPECT_EQ(aes.mid(2, 2), "AE");
    EXPECT_EQ(quint8(aes[4]), 3);
    EXPECT_EQ(Le16At(aes, 5), c.realMethod);
    EXPECT_EQ(e->crc != 0, c.crc);
    // In a local header the CRC lies at offset 14 and the version needed to extract at offset 4.
    // The value 51 is version 5.1, the one that AES entries call for.
    EXPECT_EQ(Le32At(bytes, e->offset + 14), e->crc);  // the local header agrees
    EXPECT_EQ(Le16At(bytes, e->offset + 4), 51);
  }
  // The right password restores everything; a wrong one is refused, and
  // without one the entry is not even tried.
  {
    TZipRead zip(a.zip, Password);
    zip.ReadDirectory();
    ExtractAll(zip, a.out);
    ExpectSameTree(ReadTree(a.out), ReadTree(a.src));
  }
  TZipRead zip(a.zip);
  zip.ReadDirectory();
  const int index = zip.Directory().IndexOf(QStringLiteral("readme.txt"));
  const QString dest = a.out + QStringLiteral("/again.txt");
  // A missing password and a wrong one give the same code, 0x410B. A caller cannot tell the two
  // apart by the number alone.
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(index, dest, false); }), 0x410B);
  // InitEncryption changes the password of a reader that is already open; the directory read
  // before stays valid, and index is used again without another ReadDirectory.
  zip.InitEncryption("wrong", 0);
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(index, dest, false); }), 0x410B);
  EXPECT_FALSE(QFile::exists(dest));
  zip.InitEncryption(Password, 0);
  zip.ExtractToFile(index, dest, false);
  EXPECT_EQ(FileBytes(dest), a.tree[QStringLiteral("readme.txt")]);
  // AE-1 entries carry a CRC beside the authentication code; it is checked.
  const qint64 local = zip.Directory().Objects(index)->Offset;
  QByteArray changed = bytes;
  // Flips the lowest bit of the CRC in the local header only. Data, authentication code and
  // directory stay as they were, so the error 0x4104 can come only from the check of this CRC.
  changed[local + 14] = char(changed[local + 14] ^ 1);
  writeFile(a.zip + ".crc.zip", changed);
  TZipRead damaged(a.zip + ".crc.zip", Password);
  damaged.ReadDirectory();
  EXPECT_EQ(ZipErrorOf([&] { damaged.ExtractToFile(index, dest + "2", false); }), 0x4104);
}

// With enciphered names the directory shows placeholders, and the real names appear only after
// ReadDirectory with the right password. The test compares the three ways to open such an archive:
// right password, wrong password and none.
TEST(ZipArchive, EncipheredNames) {
  Archive a = MakeArchive(Password, 0, true);
  const QList<CentralEntry> dir = CentralDirectory(FileBytes(a.zip));
  ASSERT_FALSE(dir.isEmpty());
  for (int i = 0; i < dir.size(); ++i) {
    // The placeholder is the entry's number from 1 as eight upper-case hex digits: index 0 gives
    // 00000001 and index 9 gives 0000000A. Folders keep their trailing slash, so files and folders
    // can still be told apart without the password.
    const QByteArray placeholder = QByteArray::number(i + 1, 16).toUpper().rightJustified(8, '0');
    EXPECT_TRUE(dir[i].name == placeholder || dir[i].name == placeholder + '/')
        << dir[i].name.constData();
    EXPECT_EQ(dir[i].flags & 0x100, 0x100);
    EXPECT_FALSE(ExtraField(dir[i].extra, 0x9909).isEmpty());
  }
  {
    TZipRead zip(a.zip, Password);
    zip.ReadDirectory();
    ExtractAll(zip, a.out);
    ExpectSameTree(ReadTree(a.out), ReadTree(a.src));
  }
  {
    TZipRead zip(a.zip, "not the password");
    // A wrong password already fails while the directory is read, because the names have to be
    // deciphered there. The same reader must then accept the right password and read the directory
    // again.
    EXPECT_EQ(ZipErrorOf([&] { zip.ReadDirectory(); }), 0x410B);
    zip.InitEncryption(Password, 0);
    zip.ReadDirectory();
    EXPECT_GE(zip.Directory().IndexOf(QStringLiteral("日本/名前.txt")), 0);
  }
  TZipRead zip(a.zip);
  // Without a password reading the directory is no error: the reader shows the placeholders as
  // names.
  zip.ReadDirectory();
  EXPECT_EQ(zip.Filename(0), QStringLiteral("00000001"));
  // Without encryption the names stay plain.
  const QString plain = makeTempDir() + QStringLiteral("/plain.zip");
  {
    TZipWrite w(plain, a.src, QByteArray());
    w.SetEncryptNames(true);
    // The getter must answer false at once, although true was just set: this writer has no
    // password to encipher names with.
    EXPECT_FALSE(w.EncryptNames());
    w.AddFile(a.src + QStringLiteral("/readme.txt"), true);
    w.WriteDirectory();
  }
  // value(0) returns an empty entry when the list is empty, so a missing entry fails the
  // comparison instead of reading outside the list.
  EXPECT_EQ(CentralDirectory(FileBytes(plain)).value(0).name, "readme.txt");
}

// Writes three files in segments of 64 KiB, plain and with AES, and checks the split both from the
// raw segment files and through the reader. Both rounds use the same archive name, so the second
// one also replaces the split archive of the first.
TEST(ZipArchive, SplitArchive) {
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  writeFile(src + QStringLiteral("/a.txt"), TextBytes(5000));
  // Stored without compression, 200000 bytes exceed three segments of 65536, which are 196608
  // bytes. At least three full segments are therefore certain whatever the other files deflate to.
  writeFile(src + QStringLiteral("/big.bin"), RandomBytes(200000, 3));  // three segments and more
  writeFile(src + QStringLiteral("/c.txt"), TextBytes(70000));
  const QString zipName = dir + QStringLiteral("/split.zip");
  for (const QByteArray &password : {QByteArray(), Password}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "AES");
    int segments = 0;
    {
      TZipWrite zip(zipName, src, 65536, password, 1, 65536);
      zip.AddFile(src + QStringLiteral("/a.txt"), true);
      zip.AddFile(src + QStringLiteral("/big.bin"), false);
      zip.AddFile(src + QStringLiteral("/c.txt"), true);
      zip.WriteDirectory();
      zip.Verify();
      // Counts the numbered segment files only; the final part under the .zip name is not
      // included. It is read before the writer goes out of scope and kept for the checks below.
      segments = zip.NumberOfSegments();
    }
    ASSERT_GE(segments, 3);
    EXPECT_EQ(GetZipSegmentCount(zipName), segments);
    // The first segment starts with the split marker and the first header.
    const QByteArray first = FileBytes(GetZipSegmentName(zipName, 0));
    EXPECT_EQ(Le32At(first, 0), 0x08074B50u);
    EXPECT_EQ(Le32At(first, 4), 0x04034B50u);
    // The index in parts equals the segment number of an entry. The .zip file is appended last and
    // so gets the index segments, one beyond the numbered files.
    QList<QByteArray> parts;
    for (int i = 0; i < segments; ++i) {
      parts << FileBytes(GetZipSegmentName(zipName, i));
      // Full size is what this data gives, not a general rule: DirectoryThatBeginsANewSegment has
      // a segment that ends 10 bytes early because the next record no longer fits.
      EXPECT_EQ(parts.last().size(), 65536) << i;  // full segments
    }
    parts << FileBytes(zipName);
    EXPECT_FALSE(QFile::exists(GetZipSegmentName(zipName, segments)));
    // Every local header lies wholly inside its segment.
    TZipRead zip(zipName, password);
    zip.ReadDirectory();
    EXPECT_EQ(zip.NumberOfSegments(), segments);
    for (int i = 0; i < zip.Directory().Count(); ++i) {
      const TPkHeader *pk = zip.Directory().Objects(i);
      const QByteArray &seg = parts.at(int(pk->Segment));
      // Makes sure that the 30 fixed bytes of the header are there before the lengths inside them
      // are read.
      ASSERT_LE(pk->Offset + 30, seg.size());
      EXPECT_EQ(Le32At(seg, pk->Offset), 0x04034B50u);
      // A local header is 30 bytes plus the name, whose length is at offset 26, and the extra
      // fields, whose length is at offset 28. Only the data after it may go on in the next
      // segment.
      EXPECT_LE(pk->Offset + 30 + Le16At(seg, pk->Offset + 26) + Le16At(seg, pk->Offset + 28),
                seg.size());
    }
    // Gives "out0" and "out14", so that files restored in the first round cannot make the second
    // one pass.
    const QString out = dir + QStringLiteral("/out") + QString::number(password.size());
    ExtractAll(zip, out);
    QMap<QString, QByteArray> tree = ReadTree(src);
    ExpectSameTree(ReadTree(out), tree);
  }
}

// A stored file of a split archive that changes while it is added: the
// entry holds the bytes its CRC was computed from, never a mix.
TEST(ZipArchive, SplitStoredEntryKeepsTheBytesOfItsCrc) {
  // The file is larger than two segments and is rewritten from inside the progress callback, at a
  // moment when its CRC is already known. If the writer read the source a second time, the entry
  // would hold new bytes under the old CRC.
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  const QByteArray before = RandomBytes(150000, 8);
  writeFile(src + QStringLiteral("/big.bin"), before);
  const QString zipName = dir + QStringLiteral("/split.zip");
  bool changed = false;
  {
    TZipWrite zip(zipName, src, 65536, QByteArray(), 1, 65536);
    zip.SetOnProgress([&](TFileAction a, qint64 count, bool) {
      // Lets only the first acZipCopy call with a negative count through. The flag changed keeps
      // later calls from rewriting the file again.
      if (a != acZipCopy || count >= 0 || changed) return;
      // The data has been read; the file now changes in place.
      QFile f(src + QStringLiteral("/big.bin"));
      // An ASSERT in a lambda leaves only the lambda, not the test. Since changed is set last, a
      // failure here also stops the test at the ASSERT after the writer's block.
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      // The new content has the same length, so a comparison of sizes would not notice the change.
      ASSERT_EQ(f.write(RandomBytes(150000, 9)), 150000);
      changed = true;
    });
    zip.AddFile(src + QStringLiteral("/big.bin"), false);
    zip.WriteDirectory();
    zip.Verify();
  }
  ASSERT_TRUE(changed);
  TZipRead zip(zipName);
  zip.ReadDirectory();
  const QString out = dir + QStringLiteral("/out");
  ExtractAll(zip, out);
  EXPECT_EQ(FileBytes(out + QStringLiteral("/big.bin")), before);
}

// Leaves so little room in the first segment that no directory record fits. A record for "f.bin"
// takes 46 + 5 = 51 bytes and only 10 remain, so the directory has to start at offset 0 of the
// next part, and the end record must say so.
TEST(ZipArchive, DirectoryThatBeginsANewSegment) {
  const QString dir = makeTempDir();
  const QString zipName = dir + QStringLiteral("/s.zip");
  // Marker, one local header (30 + 5) and stored data fill the first
  // segment up to 10 bytes: the first directory record must go on.
  writeFile(dir + QStringLiteral("/f.bin"), RandomBytes(65536 - 4 - 35 - 10, 9));
  {
    TZipWrite zip(zipName, dir, 65536, QByteArray());
    // Stored, not deflated: the arithmetic above needs the entry to take exactly its 65487 bytes
    // of data.
    zip.AddFile(dir + QStringLiteral("/f.bin"), false);
    zip.WriteDirectory();
    zip.Verify();
    EXPECT_EQ(zip.NumberOfSegments(), 1);
  }
  const QByteArray last = FileBytes(zipName);
  // Without an archive comment the end record is the last 22 bytes. The fields read from it are
  // the number of this disk (4), the disk where the directory starts (6), the entries on this disk
  // (8) and the directory's offset (16).
  const qsizetype end = last.size() - 22;
  EXPECT_EQ(Le16At(last, end + 4), 1);    // this disk
  EXPECT_EQ(Le16At(last, end + 6), 1);    // the directory starts here,
  EXPECT_EQ(Le32At(last, end + 16), 0u);  // at its first byte
  EXPECT_EQ(Le16At(last, end + 8), 1);    // with all its entries
  // The last 10 bytes are left unused rather than holding the start of a record.
  EXPECT_EQ(FileBytes(GetZipSegmentName(zipName, 0)).size(), 65536 - 10);
  TZipRead zip(zipName);
  zip.ReadDirectory();
  ExtractAll(zip, dir + QStringLiteral("/out"));
  EXPECT_EQ(FileBytes(dir + QStringLiteral("/out/f.bin")),
            FileBytes(dir + QStringLiteral("/f.bin")));
}

// RemLastDir removes the last entry if it is a folder and returns its name; otherwise it returns
// an empty string and changes nothing. A caller can thus repeat it to drop nested empty folders
// from the inside out.
TEST(ZipArchive, RemLastDirTakesBackOnlyDirectories) {
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  writeFile(src + QStringLiteral("/a.txt"), "a");
  writeFile(src + QStringLiteral("/empty/zero"), "");
  QDir().mkpath(src + QStringLiteral("/nothing/inner"));
  const QString zipName = dir + QStringLiteral("/r.zip");
  TZipWrite zip(zipName, src, QByteArray());
  zip.AddFile(src + QStringLiteral("/a.txt"), true);
  // Taken after the first file, so the comparison below shows that removing both folders also
  // takes their bytes out of the archive and not just their directory records.
  const qint64 before = zip.FilePosition();
  // Folders that turn out to hold nothing leave no trace.
  zip.AddDir(src + QStringLiteral("/nothing"));
  zip.AddDir(src + QStringLiteral("/nothing/inner"));
  EXPECT_EQ(zip.RemLastDir(), QStringLiteral("nothing/inner"));
  EXPECT_EQ(zip.RemLastDir(), QStringLiteral("nothing"));
  EXPECT_EQ(zip.FilePosition(), before);
  EXPECT_EQ(zip.RemLastDir(), QString());  // a file is last
  // An empty file added last is a file.
  zip.AddDir(src + QStringLiteral("/empty"));
  zip.AddFile(src + QStringLiteral("/empty/zero"), true);
  // The file has no data, just like a folder, so a decision by size would wrongly remove it. The
  // name of the folder before it must stay as well.
  EXPECT_EQ(zip.RemLastDir(), QString());
  // The three entries are a.txt, the folder "empty" and the file in it; the two folders taken back
  // are not counted.
  EXPECT_EQ(zip.Directory().Count(), 3);
  zip.WriteDirectory();
  TZipRead r(zipName);
  r.ReadDirectory();
  ASSERT_EQ(r.Directory().Count(), 3);
  EXPECT_EQ(r.Filename(2), QStringLiteral("empty/zero"));
  EXPECT_FALSE(r.Directory().Objects(2)->IsDir);
}

// Makes entries fail in different ways, on an unsplit and on a split archive, and checks each time
// that file position and segment count return to the values before the entry. The order matters: a
// cancel is final for its writer, so it comes after the missing source and the time-out.
TEST(ZipArchive, FailedEntriesAreCutBackOut) {
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  writeFile(src + QStringLiteral("/a.txt"), TextBytes(3000));
  // 24 MiB take long enough for a time-out or cancel to meet the entry while it runs, and at 1 MiB
  // per segment they cross many segment borders.
  writeFile(src + QStringLiteral("/big.bin"), RandomBytes(24 << 20, 5));
  writeFile(src + QStringLiteral("/z.txt"), TextBytes(500));
  for (const qint64 maxSize : {qint64(0), qint64(1 << 20)}) {
    SCOPED_TRACE(maxSize ? "split" : "unsplit");
    const QString zipName = dir + QStringLiteral("/c") + QString::number(maxSize) + ".zip";
    TZipWrite zip(zipName, src, maxSize, QByteArray(), 0, 65536);
    zip.AddFile(src + QStringLiteral("/a.txt"), true);
    const qint64 after = zip.FilePosition();
    const int segment = zip.NumberOfSegments();
    // A missing source: nothing written, and no write error.
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(src + QStringLiteral("/missing"), true); }), 0x410E);
    // A source that cannot be opened concerns only its own entry. The flag has to stay clear,
    // since the archive itself is still good and more files are added to it.
    EXPECT_FALSE(zip.ErrorFlag());
    EXPECT_EQ(zip.FilePosition(), after);
    // A time-out ends the entry as a failure once its data is under way.
    bool started = false;
    zip.SetOnProgress([&](TFileAction a, qint64 c, bool) {
      if ((a == acCompress || a == acCopy) && c > 0) started = true;
    });
    // Reports a time-out only after the progress callback has seen data, so that something has
    // already been processed and there is an entry to undo.
    zip.OnTimeout = [&] { return started; };
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(src + QStringLiteral("/big.bin"), true); }), 0x4111);
    EXPECT_EQ(zip.FilePosition(), after);
    EXPECT_EQ(zip.NumberOfSegments(), segment);
    // Without this the next entry would set started again and end with the time-out code 0x4111
    // instead of the cancel code 0x4180.
    zip.OnTimeout = nullptr;
    // A cancel, paused first so that it surely meets the running entry.
    started = false;
    zip.SetOnProgress([&](TFileAction a, qint64 c, bool) {
      // The check of started makes Suspend and Cancel run once, although the callback is called
      // repeatedly. The kind of action that comes first is left open, so any of the three counts.
      if (!started && (a == acCompress || a == acCopy || a == acPrepare) && c > 0) {
        started = true;
        zip.Suspend();
        zip.Cancel();
      }
    });
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(src + QStringLiteral("/big.bin"), false); }), 0x4180);
    EXPECT_TRUE(started);
    EXPECT_EQ(zip.FilePosition(), after);
    EXPECT_EQ(zip.NumberOfSegments(), segment);
    if (maxSize > 0) {
      // Cancelled while the data goes from segment to segment: the segments
      // begun for it go again.
      TZipWrite z2(zipName + ".2.zip", src, maxSize, QByteArray(), 0, 65536);
      z2.AddFile(src + QStringLiteral("/a.txt"), true);
      const qint64 at = z2.FilePosition();
      bool copying = false;
      z2.SetOnProgress([&](TFileAction a, qint64 c, bool) {
        if (a == acSegmentCopy && c > 0 && !copying) {
          copying = true;
          z2.Cancel();
        }
      });
      EXPECT_EQ(ZipErrorOf([&] { z2.AddFile(src + QStringLiteral("/big.bin"), false); }), 0x4180);
      EXPECT_TRUE(copying);
      EXPECT_EQ(z2.FilePosition(), at);
      // The one segment is the one a.txt lies in. After WriteDirectory everything fits into the
      // .zip file itself, so a file for segment 0 must not exist.
      EXPECT_EQ(z2.NumberOfSegments(), 1);
      z2.WriteDirectory();
      EXPECT_FALSE(QFile::exists(GetZipSegmentName(zipName + ".2.zip", 0)));
      TZipRead r2(zipName + ".2.zip");
      r2.ReadDirectory();
      EXPECT_EQ(r2.Directory().Count(), 1);
    }
    // Every later step ends the same way; the archive is complete without them.
    EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(src + QStringLiteral("/z.txt"), true); }), 0x4180);
    // WriteDirectory still works after a cancel. This is what lets a caller keep the entries that
    // were completed before it.
    zip.WriteDirectory();
    TZipRead r(zipName);
    r.ReadDirectory();
    ASSERT_EQ(r.Directory().Count(), 1);
    const QString out = dir + QStringLiteral("/out") + QString::number(maxSize);
    ExtractAll(r, out);
    EXPECT_EQ(FileBytes(out + QStringLiteral("/a.txt")), TextBytes(3000));
  }
}

// Writes over an existing split archive twice, first giving up and then completing. The old
// archive must stay in place until WriteDirectory of the new one, and its segments must vanish
// with it.
TEST(ZipArchive, ReplacesAnArchiveOnlyWhenComplete) {
  const QString dir = makeTempDir();
  const QString zipName = dir + QStringLiteral("/keep.zip");
  writeFile(dir + QStringLiteral("/f.txt"), TextBytes(300000));
  // A previous split archive of three segments.
  {
    TZipWrite zip(zipName, dir, 65536, QByteArray());
    // Stored, 300000 bytes need more than four segments of 65536, so there are several old segment
    // files whose fate can be checked.
    zip.AddFile(dir + QStringLiteral("/f.txt"), false);
    zip.WriteDirectory();
    ASSERT_GE(zip.NumberOfSegments(), 3);
  }
  // Hidden files are listed too, so that a temporary file left behind under a hidden name would
  // show as a difference.
  const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  const QByteArray old = FileBytes(zipName);
  {
    // The block ends without WriteDirectory, so the destructor has to discard what was written.
    TZipWrite zip(zipName, dir, QByteArray());
    zip.AddFile(dir + QStringLiteral("/f.txt"), true);
    // Given up before its directory: the old archive stays as it was.
  }
  EXPECT_EQ(FileBytes(zipName), old);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
  {
    TZipWrite zip(zipName, dir, QByteArray());
    zip.AddFile(dir + QStringLiteral("/f.txt"), true);
    // The new data must not yet be under the final name while the writer is still open.
    EXPECT_EQ(FileBytes(zipName), old);  // still, while it is written
    zip.WriteDirectory();
  }
  // The new archive has no segments; those of the old one are gone.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({QStringLiteral("f.txt"), QStringLiteral("keep.zip")}));
  TZipRead r(zipName);
  r.ReadDirectory();
  EXPECT_EQ(r.Directory().Count(), 1);
}

// Stored entries too: there only the CRC (or the AES code) tells that a
// byte of the right count is wrong.
TEST(ZipArchive, VerifyFindsDamage) {
  // Each combination damages a different layer: deflated or stored data, with or without AES.
  // Every case gets its own folder and archive.
  const std::pair<bool, QByteArray> cases[] = {
      {true, QByteArray()}, {true, Password}, {false, QByteArray()}, {false, Password}};
  for (const auto &[compress, password] : cases) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "AES");
    SCOPED_TRACE(compress ? "deflated" : "stored");
    const QString dir = makeTempDir();
    const QString zipName = dir + QStringLiteral("/v.zip");
    writeFile(dir + QStringLiteral("/f.txt"), TextBytes(100000));
    TZipWrite zip(zipName, dir, password);
    zip.AddFile(dir + QStringLiteral("/f.txt"), compress);
    zip.WriteDirectory();
    // Has to pass first; otherwise the failure below would not prove that the changed byte caused
    // it.
    zip.Verify();
    // One byte of the entry's data changed.
    QFile f(zipName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The local header takes 30 + 5 bytes, and an AES field adds 11, so offset 200 lies well
    // behind it in the entry's data.
    f.seek(200);
    char c = 0;
    f.getChar(&c);
    // getChar has moved the position on by one, so it must be set back to overwrite the same byte.
    // XOR with 0x55 changes a byte whatever its value.
    f.seek(200);
    f.putChar(char(c ^ 0x55));
    // Closing writes the buffered byte to disk before Verify reads the archive again.
    f.close();
    // Verify reports the damage as 0x410C, while ExtractToFile reports a wrong CRC as 0x4104.
    EXPECT_EQ(ZipErrorOf([&] { zip.Verify(); }), 0x410C);
  }
}

// Extracts a damaged entry over an existing file. The error shows only when all data has been
// read, so the test fails if the destination is overwritten before the CRC has been compared.
TEST(ZipArchive, ExtractionFailuresLeaveThePreviousFile) {
  const QString dir = makeTempDir();
  const QString zipName = dir + QStringLiteral("/e.zip");
  writeFile(dir + QStringLiteral("/f.txt"), TextBytes(100000));
  {
    TZipWrite zip(zipName, dir, QByteArray());
    zip.AddFile(dir + QStringLiteral("/f.txt"), false);
    zip.WriteDirectory();
  }
  // Stored data with one byte changed: the CRC tells.
  QByteArray bytes = FileBytes(zipName);
  // Behind a local header of 35 bytes offset 500 is stored data. The directory stays intact, so
  // ReadDirectory passes and the extraction is the first to fail.
  bytes[500] = char(bytes[500] ^ 1);
  writeFile(zipName, bytes);
  const QString dest = dir + QStringLiteral("/restored.txt");
  writeFile(dest, "previous");
  TZipRead zip(zipName);
  zip.ReadDirectory();
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(0, dest, false); }), 0x4104);
  EXPECT_EQ(FileBytes(dest), "previous");
  // The three files are f.txt, e.zip and restored.txt; a temporary file of the failed extraction
  // would make a fourth.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no leftovers
  // The archive has one entry. An index beyond it is expected to raise the same code as damaged
  // data, not to read outside the directory.
  EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToFile(7, dest, false); }), 0x4104);
}

// Compares one entry with a reference file that is changed step by step, first in the default way
// and then under TInlineSmallWork, expecting the same codes. The second half extracts into a
// stream by entry name.
TEST(ZipArchive, CompareAndStream) {
  for (const QByteArray &password : {QByteArray(), Password}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "AES");
    Archive a = MakeArchive(password);
    TZipRead zip(a.zip, password);
    zip.ReadDirectory();
    const int index = zip.Directory().IndexOf(QStringLiteral("readme.txt"));
    const QString ref = a.src + QStringLiteral("/readme.txt");
    zip.CompareToFile(index, ref);  // equal: returns
    // A copy, so a.tree keeps the original bytes for restoring the file later.
    QByteArray other = a.tree[QStringLiteral("readme.txt")];
    other[1000] = 'X';
    writeFile(ref, other);
    // The codes tell the differences apart: 0x411E for other bytes at equal length, 0x4115 for
    // another length and 0x410E for no usable file.
    EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, ref); }), 0x411E);
    writeFile(ref, other + "more");
    EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, ref); }), 0x4115);
    EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, ref + "-gone"); }), 0x410E);
    // A folder is no reference; one that does not open is unreadable.
    EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, a.src + QStringLiteral("/sub")); }),
              0x410E);
    const QString fifo = a.src + QStringLiteral("/fifo");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The
    // comparison has to return with an error instead of hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, fifo); }), 0x4102);
    {
      // The same on the caller's thread, where small entries are compared.
      const TInlineSmallWork inlineWork(true);
      EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, ref); }), 0x4115);
      writeFile(ref, other);
      EXPECT_EQ(ZipErrorOf([&] { zip.CompareToFile(index, ref); }), 0x411E);
      writeFile(ref, a.tree[QStringLiteral("readme.txt")]);
      zip.CompareToFile(index, ref);
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(zip.ExtractToStream(QStringLiteral("sub/nested/deep.txt"), &buffer));
    // The stream is expected back at its start, so that a caller can read the entry without
    // seeking.
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(buffer.data(), a.tree[QStringLiteral("sub/nested/deep.txt")]);
    // An unknown name is answered with false, not with an exception as a bad index is.
    EXPECT_FALSE(zip.ExtractToStream(QStringLiteral("no such entry"), &buffer));
  }
}

// Adds files by mask and data from a stream to one encrypted archive, and checks names, encryption
// and content of what arrives.
TEST(ZipArchive, StreamsAndFileLists) {
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/tasks/one.buj"), "[Global]\n");
  writeFile(dir + QStringLiteral("/tasks/two.RSJ"), "[Global]\n");
  writeFile(dir + QStringLiteral("/tasks/other.txt"), "not a task");
  const QString zipName = dir + QStringLiteral("/tasks.zip");
  {
    TZipWrite zip(zipName, QString(), Password);
    int count = 0;
    QStringList errors;
    // The masks are separated by semicolons and ignore case, since "*.rsj" has to find two.RSJ. A
    // mask without a match, here "*.vfj", is no error. The files appear below the folder name
    // given as the third argument.
    zip.AddFiles(dir + QStringLiteral("/tasks"), QStringLiteral("*.buj;*.rsj;*.vfj"),
                 QStringLiteral("Tasks"), count, &errors);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(errors.isEmpty());
    auto stream = std::make_unique<QBuffer>();
    stream->setData(TextBytes(5000));
    stream->open(QIODevice::ReadOnly);
    // A stream is added from its current position. Of the 5000 bytes the entry holds the last
    // 4000, which the comparison at the end expects.
    stream->seek(1000);
    // The writer takes over the stream, so it must not be used here after the move.
    zip.AddStream(std::move(stream), QStringLiteral("log/report.txt"), true);
    zip.WriteDirectory();
    zip.Verify();
  }
  TZipRead zip(zipName, Password);
  zip.ReadDirectory();
  QStringList names;
  for (int i = 0; i < zip.Directory().Count(); ++i) names << zip.Filename(i);
  // The entries are compared as a set; sorting removes the order in which they were found.
  // Upper-case letters sort before lower-case ones, so "Tasks" precedes "log".
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("Tasks/one.buj"), QStringLiteral("Tasks/two.RSJ"),
                                QStringLiteral("log/report.txt")}));
  // The stream is stored unencrypted, even in an encrypted archive.
  const int s = zip.Directory().IndexOf(QStringLiteral("log/report.txt"));
  EXPECT_FALSE(zip.IsEncrypted(s));
  EXPECT_TRUE(zip.IsEncrypted(zip.Directory().IndexOf(QStringLiteral("Tasks/one.buj"))));
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  zip.ExtractToStream(s, &out);
  EXPECT_EQ(out.data(), TextBytes(5000).mid(1000));
}

namespace {

// Archives written by Python's zipfile (an independent writer): entries
// given as name and data; the options below.
QString PythonZip(const QString &Path, const QStringList &Names, const QString &Options) {
  // An output that cannot seek makes zipfile put CRC and sizes into a data descriptor behind the
  // data. The comments contain the signature of the end record; in the archive comment 18 zero
  // bytes follow it, which together are 22 bytes and look like a complete, empty end record to a
  // reader that searches backwards.
  const QString script = QStringLiteral(R"(
import io, sys, zipfile
path, options = sys.argv[1], sys.argv[2]
names = sys.argv[3:]
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)
method = zipfile.ZIP_BZIP2 if 'bzip2' in options else zipfile.ZIP_DEFLATED
with open(path, 'wb') as f:
    out = Unseekable(f) if 'descriptor' in options else f
    with zipfile.ZipFile(out, 'w', method) as z:
        for i, name in enumerate(names):
            info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
            info.compress_type = method
            if 'comments' in options: info.comment = b'entry comment PK\x05\x06 ' * 3
            z.writestr(info, (name * 1000 + str(i)).encode())
        if 'comments' in options: z.comment = b'archive comment PK\x05\x06' + b'\0' * 18
)");
  // The script takes the path as its first argument and the options as its second, so the names
  // have to follow both.
  const RunResult r = RunPython(script, QStringList{Path, Options} + Names);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return Path;
}

// Must build the same text as the script does: the name 1000 times and then the index. For "a.txt"
// at index 0 that makes 5001 bytes.
QByteArray PythonData(const QString &Name, int Index) {
  return (Name.repeated(1000) + QString::number(Index)).toUtf8();
}

}  // namespace

// Reads archives that the writer under test had no part in, with sizes behind the data, with
// misleading comments and with both together. The same file name is used for each round, so each
// round reads a newly written archive.
TEST(ZipArchive, ReadsWhatOtherWritersMake) {
  const QString dir = makeTempDir();
  const QStringList names{QStringLiteral("a.txt"), QStringLiteral("dir/b.txt"),
                          QStringLiteral("dir/ü €.txt")};
  for (const QString &options : {QStringLiteral("descriptor"), QStringLiteral("comments"),
                                 QStringLiteral("descriptor comments")}) {
    SCOPED_TRACE(options.toStdString());
    const QString zipName = PythonZip(dir + QStringLiteral("/py.zip"), names, options);
    TZipRead zip(zipName);
    zip.ReadDirectory();
    ASSERT_EQ(zip.Directory().Count(), names.size());
    QDir().mkpath(dir + QStringLiteral("/out"));
    for (int i = 0; i < names.size(); ++i) {
      EXPECT_EQ(zip.Filename(i), names[i]);
      // Bit 3 of the flags marks an entry with a data descriptor. Checking it makes sure that the
      // script really produced the case the round is about.
      EXPECT_EQ(bool(zip.Directory().Objects(i)->GpFlag & 8), options.contains("descriptor"));
      const QString out = dir + QStringLiteral("/out/") + QString::number(i);
      zip.ExtractToFile(i, out, false);
      EXPECT_EQ(FileBytes(out), PythonData(names[i], i));
      EXPECT_EQ(FileDateTime(out, true), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6)));
    }
  }
  // Methods other than stored and deflated are refused, not misread.
  TZipRead zip(PythonZip(dir + QStringLiteral("/bz.zip"), names, QStringLiteral("bzip2")));
  // The refusal comes while the directory is read, before a caller can try to extract an entry.
  EXPECT_EQ(ZipErrorOf([&] { zip.ReadDirectory(); }), 0x4122);
}

// Each case damages a good archive differently or is none at all, and ReadDirectory has to name
// the right kind of error. The constructor must accept all of them, as it is called outside
// ZipErrorOf; only a missing file makes the constructor itself fail.
TEST(ZipArchive, DamagedArchivesAreRefused) {
  const QString dir = makeTempDir();
  Archive a = MakeArchive(QByteArray());
  const QByteArray good = FileBytes(a.zip);
  struct Case {
    const char *what;
    QByteArray bytes;
    int code;
  } cases[] = {
      {"no zip at all", RandomBytes(5000, 1), 0x4120},
      {"too short", QByteArray("PK"), 0x4120},
      {"bytes before the directory", QByteArray(10, 'x') + good, 0x4128},
      {"directory cut short", good.left(good.size() - 22 - 60) + good.right(22), 0x4128},
      {"more entries than there are", good, 0x4104},
  };
  // Both counts of the end record one more than the directory holds.
  QByteArray &more = cases[4].bytes;
  // In the 22-byte end record the entries on this disk are at offset 8 and the total at offset 10,
  // which is 14 and 12 bytes before the end of the file. Both are raised together so that they
  // still agree with each other.
  const quint16 count = Le16At(more, more.size() - 12);
  PutLe16(more.data() + more.size() - 14, count + 1);
  PutLe16(more.data() + more.size() - 12, count + 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir + QStringLiteral("/bad.zip");
    writeFile(path, c.bytes);
    TZipRead zip(path);
    EXPECT_EQ(ZipErrorOf([&] { zip.ReadDirectory(); }), c.code);
  }
  EXPECT_EQ(ZipErrorOf([&] { TZipRead zip(dir + QStringLiteral("/missing.zip")); }), 0x4102);
}

// Extracts entries whose names try to leave the target folder by "..", by an absolute path, by a
// drive or through a link. Names that cannot be mapped into the target are refused one by one, and
// the others are still extracted.
TEST(ZipArchive, NamesFromOutsideNeverLeaveTheTarget) {
  const QString dir = makeTempDir();
  const QString target = dir + QStringLiteral("/target");
  QDir().mkpath(target);
  QDir().mkpath(dir + QStringLiteral("/elsewhere"));
  // The link lies inside the target but leads out of it, so the path "link/w.txt" looks harmless
  // as text. Only a look at the file system reveals where it ends.
  QFile::link(dir + QStringLiteral("/elsewhere"), target + QStringLiteral("/link"));
  const QStringList names{QStringLiteral("../x"),           QStringLiteral("a/../../y"),
                          QStringLiteral("/abs/z.txt"),     QStringLiteral("link/w.txt"),
                          QStringLiteral("C:\\win\\v.txt"), QStringLiteral("ok/u.txt")};
  TZipRead zip(PythonZip(dir + QStringLiteral("/evil.zip"), names, QString()));
  zip.ReadDirectory();
  QStringList extracted;
  for (int i = 0; i < zip.Directory().Count(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const int code = ZipErrorOf([&] { extracted << zip.ExtractToDir(i, target, false); });
    // Refused are the indexes 0, 1 and 3: "../x", "a/../../y", which ends one level above the
    // target, and "link/w.txt". A refused entry adds nothing to extracted, because the exception
    // comes before the append.
    EXPECT_EQ(code, i < 2 || i == 3 ? 0x4121 : 0);
  }
  // Absolute and drive names land inside the target; nothing else exists.
  EXPECT_EQ(extracted, QStringList({target + QStringLiteral("/abs/z.txt"),
                                    target + QStringLiteral("/win/v.txt"),
                                    target + QStringLiteral("/ok/u.txt")}));
  // Lists everything beside the target, hidden names included, so a file written one level too
  // high would show under whatever name it got.
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("elsewhere"), QStringLiteral("evil.zip"),
                         QStringLiteral("target")}));
  EXPECT_TRUE(QDir(dir + QStringLiteral("/elsewhere")).isEmpty());
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/x")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/y")));
}

namespace {

// An archive of stored entries made record by record, for names as other
// systems store them: name bytes, flags, host system and extra fields.
struct RawEntry {
  QByteArray name;
  quint16 flags;
  quint8 host;
  QByteArray extra;
};

// Puts local headers with their data first, then the directory, then the end record. The record
// builders of the writer are used, and the bytes they do not offer are patched in afterwards.
QByteArray RawArchive(const QList<RawEntry> &Entries) {
  QByteArray zip, dir;
  for (const RawEntry &r : Entries) {
    TZipEntryRecord e;
    e.Name = r.name;
    e.Flags = r.flags;
    // Taken before the entry is appended, so it is the position where this entry's header will
    // start.
    e.LocalOffset = quint64(zip.size());
    const QByteArray data = "data of " + r.name;
    e.Crc = UpdateCrc32(0, data.constData(), data.size());
    e.CSize = e.USize = quint64(data.size());
    zip += ZipLocalHeader(e) + data;
    QByteArray central = ZipCentralEntry(e);
    // Byte 5 of a directory record is the high byte of "version made by", the host system. Offset
    // 30 holds the length of the extra fields, which are appended directly behind the name and so
    // need that length set.
    central[5] = char(r.host);
    PutLe16(central.data() + 30, quint16(r.extra.size()));
    dir += central + r.extra;
  }
  TZipEndInfo end;
  end.EntriesOnDisk = end.TotalEntries = quint64(Entries.size());
  end.DirSize = quint64(dir.size());
  end.DirOffset = quint64(zip.size());
  return zip + dir + ZipEndRecords(end);
}

// Builds an extra field 0x7075 that gives a Unicode name for an entry. It carries the CRC of the
// stored name, by which a reader notices that the entry was renamed later without updating the
// field; a CrcDelta other than 0 imitates that.
QByteArray UnicodePathField(const QByteArray &Stored, const QString &Name, quint32 CrcDelta = 0) {
  QByteArray f(9, '\0');
  PutLe16(f.data(), 0x7075);
  // The length counts what follows the four header bytes: version (1), CRC (4) and the UTF-8 name.
  // "Älter.txt" has 10 bytes in UTF-8, so the length is 15 and the whole field 19 bytes.
  PutLe16(f.data() + 2, quint16(5 + Name.toUtf8().size()));
  f[4] = 1;
  PutLe32(f.data() + 5, UpdateCrc32(0, Stored.constData(), Stored.size()) + CrcDelta);
  return f + Name.toUtf8();
}

}  // namespace

// Directory values that cannot be real (beyond 2^63 - 1) make the archive
// invalid instead of reaching the extraction as negative sizes; an entry
// written with a data descriptor takes its sizes from the directory.
TEST(ZipArchive, DirectoryValuesBeyondTheRangeOfAFileAreRefused) {
  const QString dir = makeTempDir();
  // This is 2^63, the first value that no longer fits a signed 64-bit number and would turn
  // negative when converted.
  const quint64 huge = 0x8000000000000000ull;
  for (const int field : {0, 1, 2}) {
    SCOPED_TRACE(field);
    TZipEntryRecord e;
    e.Name = "entry.txt";
    e.Flags = zfDataDescriptor;
    const QByteArray data = "data of the entry";
    e.Crc = UpdateCrc32(0, data.constData(), data.size());
    e.CSize = e.USize = quint64(data.size());
    // The local header is built before the huge value is set, so the impossible number stands in
    // the directory alone. Each round puts it in one field only: compressed size, size or offset.
    QByteArray zip = ZipLocalHeader(e) + data;
    (field == 0 ? e.CSize : field == 1 ? e.USize : e.LocalOffset) = huge;
    const QByteArray central = ZipCentralEntry(e);
    TZipEndInfo end;
    end.EntriesOnDisk = end.TotalEntries = 1;
    end.DirSize = quint64(central.size());
    end.DirOffset = quint64(zip.size());
    zip += central + ZipEndRecords(end);
    writeFile(dir + QStringLiteral("/huge.zip"), zip);
    TZipRead read(dir + QStringLiteral("/huge.zip"));
    EXPECT_EQ(ZipErrorOf([&] { read.ReadDirectory(); }), 0x4128);
  }
}

TEST(ZipArchive, NamesAsOtherSystemsStoreThem) {
  // The byte 0xE9 followed by "t" is not valid UTF-8, so the name cannot be taken as such. It is
  // then read as code page 437, where 0xE9 is "Θ"; hence the expected "ΘtΘ".
  const QByteArray latin1 = "Latin1 \xe9t\xe9";
  // Parallel to expected, entry by entry. KEEP.TXT has a Unicode field whose CRC is off by one, so
  // the field must be ignored and the stored name kept, while OLD~1.TXT has a matching one and
  // takes the new name.
  const QList<RawEntry> entries{
      {"\x8erger \x15\x14 \xe0.txt", 0, 0, {}},  // DOS: code page 437
      {"Unix \xc3\xa4 \xe2\x82\xac", 0, 3, {}},  // Unix: UTF-8, unflagged
      {latin1, 0, 3, {}},                        // Unix, but no UTF-8
      {"flagged \xc3\xa4", 0x800, 0, {}},        // UTF-8 flag
      {"OLD~1.TXT", 0, 0, UnicodePathField("OLD~1.TXT", QStringLiteral("Älter.txt"))},
      {"KEEP.TXT", 0, 0, UnicodePathField("KEEP.TXT", QStringLiteral("changed"), 1)},
      {"dos\\sub\\file.txt", 0, 0, {}},  // old Windows tools
  };
  const QStringList expected{QStringLiteral("Ärger §¶ α.txt"),  QStringLiteral("Unix ä €"),
                             QStringLiteral("Latin1 ΘtΘ"),      QStringLiteral("flagged ä"),
                             QStringLiteral("Älter.txt"),       QStringLiteral("KEEP.TXT"),
                             QStringLiteral("dos/sub/file.txt")};
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/raw.zip"), RawArchive(entries));
  TZipRead zip(dir + QStringLiteral("/raw.zip"));
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), entries.size());
  for (int i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(zip.Filename(i), expected[i]) << i;
    const QString path = zip.ExtractToDir(i, dir + QStringLiteral("/out"), false);
    // The data was built from the stored name bytes, so this also shows that the converted name
    // still leads to the right entry.
    EXPECT_EQ(FileBytes(path), "data of " + entries[i].name);
  }
}

TEST(ZipArchive, LargeEntriesDeflatedInChunks) {
  // Chunks of 1 MiB deflated on several threads (data beyond the limit of
  // whole buffers) form one stream, about as small as one thread makes it.
  const QString dir = makeTempDir();
  QByteArray data;
  // Blocks that hardly compress alternate with text, so the chunks shrink by very different
  // amounts, until the total exceeds the limit for whole buffers.
  for (int i = 0; data.size() < WholeDeflateLimit + 12345; ++i)
    data += i % 3 ? TextBytes(200000 + i) : RandomBytes(150000, quint32(i));
  writeFile(dir + QStringLiteral("/mixed.bin"), data);
  for (const QByteArray &password : {QByteArray(), Password}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "AES");
    const QString zipName = dir + QStringLiteral("/p") + QString::number(password.size()) + ".zip";
    {
      TZipWrite zip(zipName, dir, password, 1);
      zip.AddFile(dir + QStringLiteral("/mixed.bin"), true);
      zip.WriteDirectory();
      zip.Verify();
    }
    TZipRead zip(zipName, password);
    zip.ReadDirectory();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    zip.ExtractToStream(0, &out);
    EXPECT_EQ(out.data(), data);
    // One stream of one thread, for the size.
    QBuffer single;
    single.open(QIODevice::ReadWrite);
    {
      // Negative window bits make zlib write raw deflate data without header and checksum, the
      // form a zip entry holds. Only so are the two sizes comparable.
      TZCompressionStream z(&single, zcDefault, -15);
      z.Write(data.constData(), data.size());
      z.Finish();
    }
    // Takes off what AES adds to the compressed size: 8 bytes of salt, 2 of password check and 10
    // of authentication code, 20 in all.
    const qint64 stored = zip.Directory().Objects(0)->CSize - (password.isEmpty() ? 0 : 8 + 2 + 10);
    // Allows 0.2 percent over the single stream: if that has 1000000 bytes, the chunked one may
    // have 1002000.
    EXPECT_LE(stored, single.size() * 1002 / 1000);
  }
}

// Follows one split archive through renaming, a lost segment, replacement and deletion. The
// listings of the folder show whether the numbered files go along with the .zip file.
TEST(ZipArchive, ArchivesRenamedAndDeletedWithTheirSegments) {
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/src/f.bin"), RandomBytes(150000, 4));
  const QString zipName = dir + QStringLiteral("/a.zip");
  const QString renamed = dir + QStringLiteral("/b.zip");
  {
    TZipWrite zip(zipName, dir + QStringLiteral("/src"), 65536, QByteArray());
    zip.AddFile(dir + QStringLiteral("/src/f.bin"), false);
    zip.WriteDirectory();
    // Two segments hold 131072 of the 150000 bytes; the rest and the directory go into the .zip
    // file, so three files have to be renamed.
    ASSERT_EQ(zip.NumberOfSegments(), 2);
    zip.RenameZipFile(renamed);
    EXPECT_EQ(zip.ZipName(), renamed);
  }
  EXPECT_EQ(
      QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
      QStringList({QStringLiteral("b.z01"), QStringLiteral("b.z02"), QStringLiteral("b.zip")}));
  {
    TZipRead zip(renamed);
    zip.ReadDirectory();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    zip.ExtractToStream(0, &out);
    EXPECT_EQ(out.data(), RandomBytes(150000, 4));
  }
  // A segment that went missing is named as such.
  QFile::rename(dir + QStringLiteral("/b.z01"), dir + QStringLiteral("/b.gone"));
  {
    TZipRead zip(renamed);
    zip.ReadDirectory();  // the directory lies in the last segment
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(ZipErrorOf([&] { zip.ExtractToStream(0, &out); }), 0x4124);
  }
  // Puts the segment back, so that the next writer replaces a complete archive and the empty
  // folder at the end means something.
  QFile::rename(dir + QStringLiteral("/b.gone"), dir + QStringLiteral("/b.z01"));
  {
    TZipWrite zip(renamed, dir + QStringLiteral("/src"), 65536, QByteArray());
    zip.AddFile(dir + QStringLiteral("/src/f.bin"), false);
    zip.WriteDirectory();
    zip.DeleteZipFile();
  }
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // An archive given up before its directory leaves nothing either.
  {
    TZipWrite zip(zipName, dir + QStringLiteral("/src"), 65536, QByteArray());
    zip.AddFile(dir + QStringLiteral("/src/f.bin"), false);
    // Called without WriteDirectory before it, while the segments already begun are still the
    // writer's own unfinished files.
    zip.DeleteZipFile();
  }
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ZipArchive, ReadThreadReadsTheLocalHeaderItself) {
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/f.txt"), TextBytes(20000));
  const QString zipName = dir + QStringLiteral("/a.zip");
  {
    TZipWrite zip(zipName, dir, QByteArray());
    zip.AddFile(dir + QStringLiteral("/f.txt"), true);
    zip.WriteDirectory();
  }
  // A newly opened file stands at position 0, which is where the first local header is. The thread
  // gets neither a directory nor a size, so it has to take what it needs from that header.
  QFile archive(zipName);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TZipReadThread thread(&archive, &out, 65536, QThread::InheritPriority, {});
  thread.Start();
  // The thread writes into out, so its result and the buffer may be looked at only after it has
  // ended.
  thread.WaitFor();
  EXPECT_EQ(thread.ErrorCode(), 0);
  EXPECT_EQ(out.data(), TextBytes(20000));
  // One archive's entries copied into another as they are.
  const QString copy = dir + QStringLiteral("/copy.zip");
  TZipRead source(zipName);
  TZipWrite target(copy, dir, QByteArray());
  source.SetFilePosition(0);
  // Copies the given number of bytes from the reader's current position, which is why that is set
  // to 0 first. With the full size the copy takes in the old directory too; only the resulting
  // position is checked.
  source.CopyToZip(&target, archive.size());
  EXPECT_EQ(target.FilePosition(), archive.size());
}

// Suspends the writer from its own progress callback and measures whether data still arrives. The
// callback runs the event loop meanwhile, so it can be entered again from within itself; paused is
// set before that, and nested calls only update last.
TEST(ZipArchive, PausedEntriesWaitAndGoOn) {
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/big.bin"), RandomBytes(16 << 20, 8));
  TZipWrite zip(dir + QStringLiteral("/p.zip"), dir, QByteArray(), 0, 65536);
  qint64 last = 0;
  bool paused = false;
  qint64 atPause = 0;
  zip.SetOnProgress([&](TFileAction a, qint64 c, bool) {
    if (a != acCopy || c <= 0) return;
    last = c;
    if (paused) return;
    paused = true;
    zip.Suspend();
    // Held at its next block: nothing more arrives while paused.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QCoreApplication::processEvents();
    // A block already under way when Suspend was called may still be reported during the first 300
    // ms. After that at most one more block of 65536 bytes is tolerated.
    atPause = last;
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_LE(last - atPause, 65536);
    // AddFile is still waiting for the entry to finish; without Resume it would not return.
    zip.Resume();
  });
  zip.AddFile(dir + QStringLiteral("/big.bin"), false);
  EXPECT_TRUE(paused);
  EXPECT_EQ(zip.Directory().Objects(0)->USize, 16 << 20);
  zip.WriteDirectory();
  zip.Verify();
}

// Files announced ahead are read and deflated on other threads, and the keys
// of AES entries derived ahead: the archive keeps the bytes that one entry
// after the other gives for the same salts, whether the entries are written
// on the caller's thread or on workers, with files skipped, added unannounced,
// changed after they were announced, or gone (the same error either way).
TEST(ZipArchive, EntriesPreparedAheadKeepTheArchivesBytes) {
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  const QMap<QString, QByteArray> tree = MakeZipTree(src);
  writeFile(src + QStringLiteral("/sub/block.bin"), TextBytes(65536 * 3));  // whole blocks
  writeFile(src + QStringLiteral("/sub/mid.bin"), RandomBytes(900000, 3) + TextBytes(700000));
  // Each call of salts() gives a new source that counts from 0, so each AES archive gets the same
  // salts: bytes 0 to 15 first, then 16 to 31, if a salt has 16 bytes. The counter is shared so
  // that copies of the function continue one sequence.
  const auto salts = [] {
    auto next = std::make_shared<quint8>(0);
    return [next](unsigned char *salt, int length) {
      for (int i = 0; i < length; ++i) salt[i] = (*next)++;
      return true;
    };
  };
  QStringList files;
  for (auto it = tree.cbegin(); it != tree.cend(); ++it) files << src + "/" + it.key();
  files << src + QStringLiteral("/sub/block.bin") << src + QStringLiteral("/sub/mid.bin");
  files.sort();
  const QString changed = src + QStringLiteral("/readme.txt");
  const QString skipped = src + QStringLiteral("/random.bin");
  const QString gone = src + QStringLiteral("/gone.txt");
  struct Way {
    const char *name;
    // announce decides whether AnnounceFiles is called before the files are added; owner is passed
    // to TInlineSmallWork and selects the caller's thread for small work.
    bool announce, owner;
    QByteArray password;
  };
  // The first way for each password must be the one without preparation, because its archive
  // becomes the reference for the others.
  const Way ways[] = {{"plain, one after the other", false, false, {}},
                      {"plain, ahead, worker", true, false, {}},
                      {"plain, ahead, caller's thread", true, true, {}},
                      {"AES, one after the other", false, false, Password},
                      {"AES, ahead, worker", true, false, Password},
                      {"AES, ahead, caller's thread", true, true, Password}};
  QMap<QByteArray, QByteArray> first;  // password -> archive
  for (const Way &w : ways) {
    SCOPED_TRACE(w.name);
    // Times fixed: the entries' times are those of the files.
    writeFile(changed, TextBytes(40000));
    SetMTime(changed, 1600000000, 0);
    writeFile(gone, "soon gone");
    // The position in ways becomes the file name, from 0.zip to 5.zip. This needs w to be a
    // reference into the array, and the reader at the end relies on the last name.
    const QString zipName = dir + QStringLiteral("/%1.zip").arg(&w - ways);
    std::thread run([&] {
      TInlineSmallWork small(w.owner);
      TZipWrite zip(zipName, src, w.password, 3, 65536);
      if (zip.Encryption()) {
        // Encryption() is null without a password. For the reference archive deriving keys ahead
        // is switched off, and the salt source is set before any file is announced, so that no
        // salt is drawn from elsewhere.
        if (!w.announce) zip.Encryption()->SetKeysAhead(0);
        zip.Encryption()->SetSaltSource(salts());
      }
      // The temporary copy takes the extra name, so files itself stays without gone.txt and the
      // loop below does not add it.
      if (w.announce) zip.AnnounceFiles(QStringList(files) << gone, true);
      QThread::msleep(150);  // the announced files are prepared now
      // Rewritten with the same size: only the change time tells.
      writeFile(changed, TextBytes(40000).toUpper());
      SetMTime(changed, 1600000000, 0);
      // Removed only after it was announced and had time to be prepared, yet adding it must fail
      // just as it does for a file never announced.
      QFile::remove(gone);
      for (const QString &f : files) {
        if (f == skipped) continue;
        zip.AddFile(f, true);
      }
      EXPECT_EQ(ZipErrorOf([&] { zip.AddFile(gone, true); }), 0x410E);
      zip.AddFile(skipped, true);  // late and unannounced
      // Every file within the limit of whole buffers (large.txt too) but the
      // changed one (the empty one needs nothing).
      EXPECT_EQ(zip.PreparedEntries(), w.announce ? 10 : 0);
      zip.WriteDirectory();
      zip.Verify();
    });
    // The lambda uses local variables by reference, so the thread has to end before they go out of
    // scope and before the archive is read.
    run.join();
    const QByteArray bytes = FileBytes(zipName);
    ASSERT_FALSE(bytes.isEmpty());
    // The first archive with a password is kept and later ones are compared to it byte by byte.
    // They are compared inside EXPECT_TRUE, so a failure does not print both archives.
    if (!first.contains(w.password))
      first[w.password] = bytes;
    else
      EXPECT_TRUE(bytes == first[w.password]) << "the archive differs";
  }
  TZipRead zip(dir + QStringLiteral("/5.zip"), Password);
  zip.ReadDirectory();
  const QString out = dir + QStringLiteral("/out");
  ExtractAll(zip, out);
  // The content has to be that of the rewrite, not what was read when the file was announced.
  EXPECT_EQ(FileBytes(out + QStringLiteral("/readme.txt")), TextBytes(40000).toUpper());
  EXPECT_EQ(FileBytes(out + QStringLiteral("/sub/mid.bin")), FileBytes(src + "/sub/mid.bin"));
  EXPECT_EQ(zip.Directory().Count(), int(files.size()));
}
