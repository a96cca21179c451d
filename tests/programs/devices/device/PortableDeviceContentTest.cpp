/*
 * Checks how a device's content tree is read, searched and copied, using a simulated phone made of
 * real files. The fixture writes the tree, opens the first device and keeps its content object,
 * which stays empty until a test calls Refresh. After that the tests use positions in the
 * pre-order list as well as paths, so adding or renaming a file in the fixture shifts the expected
 * indexes in several tests. Two tests at the end stand apart: one opens a device without storages,
 * the other compares the format tables and touches no device.
 */
#include "DeviceTestHelpers.h"
#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtilsContent.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

namespace {

// A phone with two storages; "Internal/Broken" cannot be listed.
class DeviceContent : public ::testing::Test {
 protected:
  // The folders are written before the manager is made, since the manager takes its device list
  // when it is constructed. The ini sections plant one failure each: listing Broken fails with
  // code 5, the time of notes.txt cannot be read, and reading VID_2.mp4 stops after 1000 of its
  // 5000 bytes.
  void SetUp() override {
    root.AddDevice("phone",
                   "[Device]\nName=Phone\nSerial=P1\n"
                   "[Unlistable]\nInternal/Broken=5\n"
                   "[UnreadableTime]\nInternal/Download/notes.txt=1\n"
                   "[ReadFault]\nInternal/DCIM/Camera/VID_2.mp4=1000\n");
    root.AddFile("phone/Internal/DCIM/Camera/IMG_1.jpg", image);
    root.AddFile("phone/Internal/DCIM/Camera/VID_2.mp4", PatternBytes(5000));
    root.AddFile("phone/Internal/Download/notes.txt", "notes");
    root.AddFile("phone/Internal/Download/noext", "x");
    root.AddFile("phone/Internal/Broken/inner.txt", "hidden");
    root.AddFolder("phone/Internal/Music");
    root.AddFile("phone/SD card/backup.bin", "b");
    manager = std::make_unique<TPortableDeviceManager>(
        std::make_unique<SimulatedDeviceBackend>(root.Path()));
    device = manager->GetDevice(0);
    ASSERT_NE(device, nullptr);
    content = device->Content();
  }

  // A miss marks the test as failed but still returns null, because the ASSERT macros cannot be
  // used in a function that returns a value. A caller that must stop there has to assert on the
  // result itself.
  TPortableDeviceObject *ByPath(const QString &Path) {
    TPortableDeviceObject *object = content->GetObjectByPath(Path);
    EXPECT_NE(object, nullptr) << Path.toStdString();
    return object;
  }

  // Members are destroyed in reverse order, so the manager goes before root. device and content
  // are plain pointers obtained through the manager and are not freed here.
  SimRoot root;
  const QByteArray image = PatternBytes(300);
  std::unique_ptr<TPortableDeviceManager> manager;
  TPortableDevice *device = nullptr;
  TPortableDeviceContent *content = nullptr;
};

}  // namespace

TEST_F(DeviceContent, ListsTheTreeInPreOrderWithTheUnlistedFolders) {
  EXPECT_EQ(content->ObjectCount(), 0) << "empty until refreshed";
  QStringList found;
  // The result is false because one folder could not be listed, yet the callback still runs for
  // each object that was found. Comparing Index with the number of IDs collected so far proves
  // that the calls come in list order, starting at 0.
  EXPECT_FALSE(content->Refresh([&](int Index, const QString &Id) {
    EXPECT_EQ(Index, found.size());
    found << Id;
  }));
  // parent is a row number in this same table: VID_2.mp4 has parent 4, which is Camera, whose
  // parent 3 is DCIM. Siblings are expected in name order, and a folder's whole subtree comes
  // before its next sibling. inner.txt has no row, since its folder cannot be listed.
  const struct {
    const char *name;
    int level, parent;
    TObjectType type;
    TContentType content;
  } expected[] = {
      {"Phone", 0, -1, otDevice, ctFunctionalObject},
      {"Internal", 1, 0, otRoot, ctFunctionalObject},
      {"Broken", 2, 1, otFolder, ctFolder},
      {"DCIM", 2, 1, otFolder, ctFolder},
      {"Camera", 3, 3, otFolder, ctFolder},
      {"IMG_1.jpg", 4, 4, otFile, ctImage},
      {"VID_2.mp4", 4, 4, otFile, ctVideo},
      {"Download", 2, 1, otFolder, ctFolder},
      {"noext", 3, 7, otFile, ctGenericFile},
      {"notes.txt", 3, 7, otFile, ctDocument},
      {"Music", 2, 1, otFolder, ctFolder},
      {"SD card", 1, 0, otRoot, ctFunctionalObject},
      {"backup.bin", 2, 11, otFile, ctGenericFile},
  };
  // Both sizes must match before the loop, which uses one index for the table, the collected IDs
  // and the content.
  ASSERT_EQ(content->ObjectCount(), int(std::size(expected)));
  ASSERT_EQ(found.size(), content->ObjectCount());
  for (int i = 0; i < content->ObjectCount(); ++i) {
    const TPortableDeviceObject *o = content->GetObject(i);
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(o->ObjectID(), found[i]);
    EXPECT_EQ(o->Index(), i);
    EXPECT_EQ(o->DisplayName(), expected[i].name);
    EXPECT_EQ(o->Level(), expected[i].level);
    EXPECT_EQ(o->ParentIndex(), expected[i].parent);
    EXPECT_EQ(o->ObjectType(), expected[i].type);
    EXPECT_EQ(o->ContentType(), expected[i].content);
    // The device in row 0 has parent -1, so there is no parent object to compare with.
    if (i > 0) {
      EXPECT_EQ(o->ParentID(), content->GetObject(expected[i].parent)->ObjectID());
    }
  }
  EXPECT_EQ(content->GetObject(-1), nullptr);
  EXPECT_EQ(content->GetObject(content->ObjectCount()), nullptr);
  EXPECT_EQ(content->DeviceObject(), content->GetObject(0));
  // The five are Broken, DCIM, Camera, Download and Music. The two storages count as roots, not as
  // folders.
  EXPECT_EQ(content->FolderCount(), 5);
  EXPECT_EQ(content->RootCount(), 2);
  EXPECT_EQ(content->GetObject(3)->ChildCount(), 1);
  EXPECT_EQ(content->GetObject(3)->GetChild(0), content->GetObject(4));
  EXPECT_EQ(content->GetObject(3)->GetChild(1), nullptr);

  // The folder that could not be listed is there, without children, with
  // its error; everything after it was read.
  ASSERT_EQ(content->ErrorObjects().Count(), 1);
  EXPECT_EQ(content->ErrorObjects().ObjectId(0), content->GetObject(2)->ObjectID());
  // The 5 from the ini file returns in the low 16 bits of the error code.
  EXPECT_EQ(content->ErrorObjects().GetErrorCode(0), 0x80070005u);
  EXPECT_EQ(content->GetObject(2)->ChildCount(), 0);

  // A second refresh gives the same objects the same IDs.
  EXPECT_FALSE(content->Refresh());
  ASSERT_EQ(content->ObjectCount(), found.size());
  for (int i = 0; i < found.size(); ++i) EXPECT_EQ(content->GetObject(i)->ObjectID(), found[i]);
  // Still one error: a refresh starts the error list anew instead of adding to it.
  EXPECT_EQ(content->ErrorObjects().Count(), 1);
}

TEST_F(DeviceContent, ObjectsTellNamesSizesTimesAndFormats) {
  content->Refresh();
  const TPortableDeviceObject *img = ByPath("Internal/DCIM/Camera/IMG_1.jpg");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->ObjectName(), "IMG_1.jpg");
  EXPECT_EQ(img->OriginalName(), "IMG_1.jpg");
  EXPECT_EQ(img->Size(), 300);
  EXPECT_EQ(img->ObjectFormat(), ofExif);
  EXPECT_EQ(img->ObjectExtension(), "jpg");
  EXPECT_EQ(img->Path(), "Internal/DCIM/Camera/IMG_1.jpg");
  // This is the default MTime of AddFile, which the fixture does not override.
  EXPECT_EQ(img->LastWriteTime().toSecsSinceEpoch(), 1600000000);
  EXPECT_FALSE(img->CanWriteProperty(opLastWriteTime)) << "the simulation is read-only";
  // Lookup by ID ignores letter case, as lookup by path does.
  EXPECT_EQ(content->GetObjectByID(img->ObjectID().toLower()), img);
  EXPECT_EQ(content->GetObjectByID("nothing"), nullptr);

  const TPortableDeviceObject *folder = ByPath("Internal/DCIM");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Size(), 0);
  EXPECT_EQ(folder->ObjectFormat(), ofPropsOnly);
  EXPECT_EQ(folder->Path(), "Internal/DCIM");
  EXPECT_EQ(content->GetRootObject(0)->Path(), "Internal");

  // The image's own extension is added only to a name that has none. "photo.JPG" is not doubled,
  // and "a.b" stays as it is although its ending is not jpg.
  const struct {
    const char *name;
    const char *result;
  } names[] = {{"photo", "photo.jpg"}, {"photo.JPG", "photo.JPG"}, {"a.b", "a.b"}};
  for (const auto &n : names) EXPECT_EQ(img->AddNameExtension(n.name), n.result);
  const TPortableDeviceObject *noext = ByPath("Internal/Download/noext");
  ASSERT_NE(noext, nullptr);
  EXPECT_EQ(noext->ObjectFormat(), ofUnknown);
  // An object without an extension has nothing to add.
  EXPECT_EQ(noext->AddNameExtension("name"), "name");
}

TEST_F(DeviceContent, FindsObjectsByPathStorageByDisplayNameInAnyCase) {
  content->Refresh();
  // The indexes are rows of the tree checked in the first test. One trailing slash is accepted,
  // while a leading or doubled slash, a colon, an empty path and a path that starts with the
  // device's name all give -1.
  const struct {
    const char *path;
    int index;
  } cases[] = {
      {"Internal/DCIM/Camera/IMG_1.jpg", 5},
      {"internal/dcim/CAMERA/img_1.JPG", 5},
      {"Internal/DCIM/", 3},
      {"SD card/backup.bin", 12},
      {"SD card", 11},
      {"/Internal/DCIM", -1},
      {"Internal:DCIM", -1},
      {"Internal/DCIM/a:b", -1},
      {"Phone/DCIM", -1},
      {"Internal//DCIM", -1},
      {"Internal/DCIM/Nothing", -1},
      {"", -1},
  };
  for (const auto &c : cases) EXPECT_EQ(content->GetObjectIndexByPath(c.path), c.index) << c.path;

  // index is both the start of the search and its result: from 2 the search passes the first
  // storage's contents and stops at 11. With no match it ends at ObjectCount, here 13, which is no
  // valid position.
  int index = 0;
  EXPECT_EQ(content->FindNextObject(otRoot, index), content->GetObject(1));
  EXPECT_EQ(index, 1);
  index = 2;
  EXPECT_EQ(content->FindNextObject(otRoot, index), content->GetObject(11));
  EXPECT_EQ(index, 11);
  index = 12;
  EXPECT_EQ(content->FindNextObject(otRoot, index), nullptr);
  EXPECT_EQ(index, content->ObjectCount());
  EXPECT_EQ(content->GetRootObject(1), content->GetObject(11));
  EXPECT_EQ(content->GetRootObject(2), nullptr);
}

TEST_F(DeviceContent, UnreadableTimeGivesTheCurrentTimeAfterThreeTries) {
  content->Refresh();
  const TPortableDeviceObject *notes = ByPath("Internal/Download/notes.txt");
  ASSERT_NE(notes, nullptr);
  QElapsedTimer timer;
  timer.start();
  // Taking the clock before and after the call brackets the result, so the file's real time from
  // 2020 would fail. The 290 ms minimum shows that the call waits between its tries before it
  // gives up.
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime time = notes->LastWriteTime();
  EXPECT_GE(timer.elapsed(), 290);
  EXPECT_GE(time, before);
  EXPECT_LE(time, QDateTime::currentDateTime());
}

TEST_F(DeviceContent, FileDataForACopy) {
  content->Refresh();
  const TPortableDeviceObject *img = ByPath("Internal/DCIM/Camera/IMG_1.jpg");
  ASSERT_NE(img, nullptr);
  TFileData data;
  ASSERT_EQ(img->GetFileData(data, true), S_OK);
  EXPECT_EQ(data.FileName, "IMG_1.jpg");
  EXPECT_EQ(data.FullPath, "");
  EXPECT_EQ(data.FileSize, 300);
  EXPECT_EQ(data.FileAttr, 128u);
  ASSERT_TRUE(data.TimeStamps.Valid);
  // The copy data holds file times, so the value is converted back to Unix seconds for the
  // comparison.
  EXPECT_EQ(FileTimeToUnixTime(data.TimeStamps.LastWriteTime), 1600000000);
  EXPECT_EQ(data.TimeStamps.LastAccessTime, data.TimeStamps.LastWriteTime);
  ASSERT_NE(data.StreamData.FileStream, nullptr);
  EXPECT_EQ(data.StreamData.BufferSize, 262144u) << "the device names no transfer size";
  // The buffer is larger than the 300-byte file on purpose: a short read still returns S_OK, and
  // only got tells how many bytes are valid.
  QByteArray read(400, 0);
  uint32_t got = 0;
  EXPECT_EQ(data.StreamData.FileStream->Read(read.data(), 400, &got), S_OK);
  EXPECT_EQ(read.left(int(got)), image);

  // The same data object is used again, so this also proves that a call without a stream clears
  // the one left by the call before.
  ASSERT_EQ(img->GetFileData(data, false), S_OK);
  EXPECT_EQ(data.StreamData.FileStream, nullptr);
  const TPortableDeviceObject *folder = ByPath("Internal/DCIM");
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(folder->GetFileData(data, true), S_OK);
  // Folders carry attribute 16 where files carry 128, and they get no stream even when one is
  // asked for.
  EXPECT_EQ(data.FileAttr, 16u);
  EXPECT_EQ(data.StreamData.FileStream, nullptr);
}

TEST_F(DeviceContent, CopyToFileReplacesAFileOnlyWhenComplete) {
  content->Refresh();
  const QString dir = TestEnv::makeTempDir();
  const QString target = dir + "/out.jpg";
  // The old content makes the first copy a replacement, and the failing copy later has a good file
  // that it could spoil.
  TestEnv::writeFile(target, "old");
  ASSERT_EQ(ByPath("Internal/DCIM/Camera/IMG_1.jpg")->CopyToFile(target), S_OK);
  EXPECT_EQ(TestEnv::readFile(target), image);
  // The read fails after 1000 bytes: the file there stays as it was.
  EXPECT_EQ(quint32(ByPath("Internal/DCIM/Camera/VID_2.mp4")->CopyToFile(target)), 0x8007001Eu);
  EXPECT_EQ(TestEnv::readFile(target), image);
  // Hidden files are listed too, so a partial file left behind by the failed copy would show up
  // here.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"out.jpg"});
}

TEST(DeviceContentShapes, DeviceWithoutStoragesIsOneObject) {
  SimRoot root;
  root.AddDevice("empty", "[Device]\nName=Empty\nTransferSize=4096\n");
  TPortableDeviceManager manager(std::make_unique<SimulatedDeviceBackend>(root.Path()));
  TPortableDevice *device = manager.GetDevice(0);
  ASSERT_NE(device, nullptr);
  // True here, unlike in the fixture's tests, because no folder failed to list.
  EXPECT_TRUE(device->Content()->Refresh());
  ASSERT_EQ(device->Content()->ObjectCount(), 1);
  const TPortableDeviceObject *o = device->Content()->GetObject(0);
  EXPECT_EQ(o->ObjectID(), "DEVICE");
  EXPECT_EQ(o->ObjectType(), otDevice);
  EXPECT_EQ(o->Level(), 0);
  EXPECT_EQ(o->ParentIndex(), -1);
  EXPECT_EQ(o->DisplayName(), "Empty");
  // The device's name is the path only of the device object itself; paths of objects below it
  // start at the storage.
  EXPECT_EQ(o->Path(), "Empty");
  EXPECT_EQ(device->Content()->RootCount(), 0);
  TFileStreamData stream;
  EXPECT_EQ(o->GetFileStream(stream), S_OK);
  EXPECT_EQ(stream.BufferSize, 4096u) << "the device's transfer size";
}

// The mapping is not one to one. 0xB900 and 0xB980 have no known format but still count as audio
// and video, and 0x1234 falls back to a generic file. ofM4a is found by its extension although it
// has no code, and ofExecutable has a code but no extension.
TEST(DeviceFormats, TablesAgreeWithTheMtpCodes) {
  const struct {
    uint16_t code;
    TObjectFormat format;
    TContentType content;
  } cases[] = {
      {0x3801, ofExif, ctImage},          {0xB982, ofMp4, ctVideo},
      {0x3009, ofMp3, ctAudio},           {0x3001, ofPropsOnly, ctFolder},
      {0x3000, ofUnknown, ctGenericFile}, {0xBB83, ofVCard3, ctContact},
      {0xBE03, ofICalendar, ctCalendar},  {0xBA11, ofM3uPlaylist, ctPlayList},
      {0x3003, ofExecutable, ctProgram},  {0xB900, ofUnknown, ctAudio},
      {0xB980, ofUnknown, ctVideo},       {0x1234, ofUnknown, ctGenericFile},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ObjectFormatFromCode(c.code), c.format) << std::hex << c.code;
    EXPECT_EQ(ContentTypeFromFormatCode(c.code), c.content) << std::hex << c.code;
  }
  EXPECT_EQ(ObjectFormatCode(ofM4a), 0);
  EXPECT_EQ(ObjectFormatCode(ofPropsOnly), 0x3001);
  EXPECT_EQ(ObjectFormatFromExtension("JPG"), ofExif);
  EXPECT_EQ(ObjectFormatFromExtension("txt"), ofText);
  EXPECT_EQ(ObjectFormatFromExtension("m4a"), ofM4a);
  EXPECT_EQ(ObjectFormatExtension(ofExecutable), "");

  // The mask of file content types is the listed set of members.
  const TContentType files[] = {ctImage,          ctDocument,        ctContact,     ctAudio,
                                ctVideo,          ctTelevision,      ctPlayList,    ctMemo,
                                ctEmail,          ctProgram,         ctGenericFile, ctCalendar,
                                ctGenericMessage, ctTypeCertificate, ctMediaCast,   ctUnspecified};
  // Each content type is one bit, so a type with value 3 adds 8. This works only while the type
  // values stay below 32.
  uint32_t mask = 0;
  for (TContentType t : files) mask |= 1u << t;
  EXPECT_EQ(mask, FileContentTypes);
  // Going through all types, not just the listed ones, also proves that the others are refused.
  for (int t = 0; t < ContentTypeCount; ++t)
    EXPECT_EQ(IsFileContentType(TContentType(t)), ((mask >> t) & 1) != 0) << t;
}
