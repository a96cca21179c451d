/*
 * Builds and serves the object tree of an open device. Refresh walks the device depth first from
 * its top object and stores what it finds in one flat list; parents and children refer to each
 * other by index into that list, and the content owns the objects. Names, types, sizes and times
 * are not read by the walk but on demand through GetProperty, and some are then cached in the
 * object. Searches by ID, path or type scan the list, and file contents leave through a
 * DeviceStream, either handed to the caller or drained by CopyToFile.
 */
#include "PortableDeviceUtilsContent.h"

#include "DeviceCopyUtils.h"
#include "ExtFileToolsWriteStream.h"
#include "FileAttributes.h"
#include "PathUtils.h"
#include "PortableDeviceActor.h"
#include "PortableDeviceStream.h"
#include "StreamIo.h"
#include "StringUtils.h"

#include <QThread>

namespace {

const QString DeviceObjectId = QStringLiteral("DEVICE");
// Used when the device prefers no size; four such blocks are exactly the smallest buffer a
// DeviceStream makes.
constexpr uint32_t DefaultBlockSize = 262144;

// Rests on the order of the enumeration: Firmware and the keys after it describe the device, those
// before it a single object. A new key must be placed on the right side.
bool IsDeviceKey(TDeviceKey Key) { return Key >= TDeviceKey::Firmware; }

}  // namespace

// ================================================================ TPortableDeviceObject

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent *AContent,
                                             const QString &AObjectID, int AParentIndex, int ALevel)
    : FObjectID(AObjectID), FContent(AContent), FParentIndex(AParentIndex), FLevel(ALevel) {}

// Value is cleared first, so a caller that ignores a failure sees an empty variant and not an
// earlier result.
HRESULT TPortableDeviceObject::GetProperty(TDeviceKey Key, QVariant &Value) const {
  Value.clear();
  TPortableDevice *device = FContent->Device();
  const std::shared_ptr<DeviceSession> &session = device->Session();
  if (!session) return E_DEVICE_NOT_CONNECTED;
  if (IsDeviceKey(Key))
    return device->Actor()->Call([&] { return session->GetDeviceProperty(Key, Value); });
  // What the listing told: no need to wait for the device.
  return session->GetObjectProperty(FObjectID, Key, Value);
}

// Only a text that is not empty counts as cached; a failed read leaves the cache as it was.
QString TPortableDeviceObject::ReadName(TDeviceKey Key, QString &Cache) const {
  if (!Cache.isEmpty()) return Cache;
  QVariant v;
  if (FAILED(GetProperty(Key, v))) return {};
  // An empty text is asked for again next time.
  Cache = v.typeId() == QMetaType::QString ? v.toString() : QString();
  return Cache;
}

QString TPortableDeviceObject::ParentID() const {
  return ReadName(TDeviceKey::ParentId, FParentID);
}
QString TPortableDeviceObject::ObjectName() const {
  return ReadName(TDeviceKey::ObjectName, FObjectName);
}
QString TPortableDeviceObject::OriginalName() const {
  return ReadName(TDeviceKey::OriginalFileName, FOriginalName);
}

// Files go by the original file name first, other objects by the object name, and the object ID is
// the last resort: a file with the ID o12 and no names shows as "o12.data". The result is
// therefore empty only if the ID is.
QString TPortableDeviceObject::DisplayName() const {
  QString name;
  if (ObjectType() == otFile) {
    name = OriginalName();
    if (name.isEmpty()) name = ObjectName();
    if (name.isEmpty()) name = FObjectID + QStringLiteral(".data");
  } else {
    name = ObjectName();
    if (name.isEmpty()) name = OriginalName();
    if (name.isEmpty()) name = FObjectID;
  }
  return name;
}

TContentType TPortableDeviceObject::ContentType() const {
  if (FContentType) return *FContentType;
  QVariant v;
  // A type that cannot be read is asked for again next time.
  if (FAILED(GetProperty(TDeviceKey::ContentType, v))) return ctUnspecified;
  const quint32 type = v.typeId() == QMetaType::UInt ? v.toUInt() : quint32(ctUnspecified);
  // A number beyond the known types is kept as ctUnknown, so the cast cannot yield a value outside
  // the enumeration.
  FContentType = type < quint32(ContentTypeCount) ? TContentType(type) : ctUnknown;
  return *FContentType;
}

// The first outcome is kept, whatever it was: a failed read, a wrong type and a number out of
// range all settle on ofUnknown.
TObjectFormat TPortableDeviceObject::ObjectFormat() const {
  if (!FObjectFormat) {
    QVariant v;
    const bool read = SUCCEEDED(GetProperty(TDeviceKey::ObjectFormat, v)) &&
                      v.typeId() == QMetaType::UInt && v.toUInt() < quint32(ObjectFormatCount);
    FObjectFormat = read ? TObjectFormat(v.toUInt()) : ofUnknown;
  }
  return *FObjectFormat;
}

QString TPortableDeviceObject::ObjectExtension() const {
  return ObjectFormatExtension(ObjectFormat());
}

TObjectType TPortableDeviceObject::ObjectType() const {
  const TContentType type = ContentType();
  // The device and its storages share one content type, and only the missing parent tells the
  // device apart.
  if (type == ctFunctionalObject) return ParentID().isEmpty() ? otDevice : otRoot;
  if (type == ctFolder) return otFolder;
  return IsFileContentType(type) ? otFile : otUnknown;
}

// Climbs from the object to its storage and puts each parent's display name in front; the device
// itself is left out. A file a.jpg in the folder DCIM of the storage "Internal" gives
// "Internal/DCIM/a.jpg".
QString TPortableDeviceObject::Path() const {
  QString path = DisplayName();
  QString parentId = ParentID();
  // However the device names its parents, the ascent ends: at an object
  // not in the list, or after as many steps as there are objects.
  for (int steps = FContent->ObjectCount();
       !parentId.isEmpty() && parentId.compare(DeviceObjectId, Qt::CaseInsensitive) != 0 &&
       steps > 0;
       --steps) {
    const TPortableDeviceObject *parent = FContent->GetObjectByID(parentId);
    if (!parent) break;
    path = parent->DisplayName() + QLatin1Char('/') + path;
    parentId = parent->ParentID();
  }
  return path;
}

// Without a usable date the current time is returned, so the result is valid but may differ from
// call to call.
QDateTime TPortableDeviceObject::CreationTime() const {
  QVariant v;
  if (SUCCEEDED(GetProperty(TDeviceKey::DateCreated, v)) && v.typeId() == QMetaType::QDateTime)
    return v.toDateTime();
  return QDateTime::currentDateTime();
}

// Tries three times. Each failed read is followed by a pause of 100 ms, so a device that keeps
// failing costs about 300 ms per call before the current time is returned; an answer of another
// type is retried at once.
QDateTime TPortableDeviceObject::LastWriteTime() const {
  for (int attempt = 0; attempt < 3; ++attempt) {
    QVariant v;
    if (FAILED(GetProperty(TDeviceKey::DateModified, v))) {
      QThread::msleep(100);
      continue;
    }
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
  }
  return QDateTime::currentDateTime();
}

// A size of 0 may mean an empty file or one whose size could not be read.
qint64 TPortableDeviceObject::Size() const {
  QVariant v;
  if (FAILED(GetProperty(TDeviceKey::Size, v)) || v.typeId() != QMetaType::ULongLong) return 0;
  return qint64(v.toULongLong());
}

// The count is kept from the first call, so ask for it only once the children have been listed.
int TPortableDeviceObject::ChildCount() const {
  if (FChildCount < 0) FChildCount = int(FChildObjects.size());
  return FChildCount;
}

// Index counts among the children; the entry found there is the child's index in the content's
// list.
TPortableDeviceObject *TPortableDeviceObject::GetChild(int Index) const {
  if (Index < 0 || Index >= int(FChildObjects.size())) return nullptr;
  return FContent->GetObject(FChildObjects[size_t(Index)]);
}

// The first match in listing order wins. A child without an object name matches only an empty
// AName.
TPortableDeviceObject *TPortableDeviceObject::GetChildByName(const QString &AName) const {
  for (int index : FChildObjects) {
    TPortableDeviceObject *child = FContent->GetObject(index);
    if (child && child->ObjectName().compare(AName, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

TPortableDeviceObject *TPortableDeviceObject::GetChildByOriginalName(const QString &AName) const {
  for (int index : FChildObjects) {
    TPortableDeviceObject *child = FContent->GetObject(index);
    if (child && child->OriginalName().compare(AName, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

// A missing session or a failed query counts as not writable.
bool TPortableDeviceObject::CanWriteProperty(TObjectProperty ObjectProperty) const {
  const std::shared_ptr<DeviceSession> &session = FContent->Device()->Session();
  bool canWrite = false;
  return session && SUCCEEDED(session->CanWriteProperty(FObjectID, ObjectProperty, canWrite)) &&
         canWrite;
}

// Success only means that the stream object was made. The transfer starts at its first Read, so a
// file that cannot be read is noticed there.
HRESULT TPortableDeviceObject::GetFileStream(TFileStreamData &AStreamData) const {
  AStreamData.Reset();
  TPortableDevice *device = FContent->Device();
  if (!device->Session()) return E_DEVICE_NOT_CONNECTED;
  // The copy loops need at least one byte per block.
  const uint32_t preferred = device->Session()->PreferredTransferSize();
  AStreamData.BufferSize = preferred > 0 ? preferred : DefaultBlockSize;
  AStreamData.FileStream = std::make_shared<DeviceStream>(
      device->Actor(), device->Session(), FObjectID, quint64(Size()), AStreamData.BufferSize);
  return S_OK;
}

HRESULT TPortableDeviceObject::GetFileData(TFileData &AFileData, bool AGetStream) const {
  AFileData.Reset();
  if (!FContent->Device()->Session()) return E_DEVICE_NOT_CONNECTED;
  AFileData.FileName = DisplayName();
  AFileData.FileSize = Size();
  AFileData.TimeStamps.SetTimeStamps(GetFileDataCreationTime(AFileData), LastWriteTime());
  // Anything that is not a file, objects of unknown type included, is reported as a directory and
  // gets no stream even when AGetStream is set.
  if (ObjectType() != otFile) {
    AFileData.FileAttr = faDirectory;
    return S_OK;
  }
  AFileData.FileAttr = faNormal;
  return AGetStream ? GetFileStream(AFileData.StreamData) : S_OK;
}

// Failure to get the stream raises an exception; what goes wrong afterwards, in reading or
// writing, comes back as the result.
HRESULT TPortableDeviceObject::CopyToFile(const QString &AFilename) const {
  TFileStreamData data;
  WpdCheck(GetFileStream(data),
           QStringLiteral("TPortableDeviceObject.CopyToFile:IPortableDeviceResources.GetStream"));
  const std::shared_ptr<IStream> source = data.FileStream;
  HRESULT hr = S_OK;
  try {
    // Written under a temporary name: a failed copy leaves a file that was
    // there as it was.
    TWriteFileStream dest(AFilename, true);
    QByteArray buffer(int(data.BufferSize), Qt::Uninitialized);
    for (;;) {
      uint32_t got = 0;
      hr = source->Read(buffer.data(), data.BufferSize, &got);
      // Success with no bytes is the end of the file.
      if (FAILED(hr) || got == 0) break;
      dest.Write(buffer.constData(), got);
    }
    // Only a complete read is committed. A Windows error of 0 turns into S_OK here.
    if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(dest.Commit());
  } catch (const EWriteFileStreamError &e) {
    hr = HRESULT_FROM_WIN32(e.ErrorCode());
  } catch (const std::exception &) {
    hr = E_FAIL;
  }
  // Ends the transfer if it still runs, as after a write error, so that the device thread does not
  // stay blocked on a full buffer.
  source->Commit(0);
  return hr;
}

// A name that already has an extension is kept, even if it differs from the format's: with "jpg",
// "IMG_1" becomes "IMG_1.jpg" and "IMG_1.png" stays.
QString TPortableDeviceObject::AddNameExtension(const QString &AFilename) const {
  const QString ext = ObjectExtension();
  if (ext.isEmpty() || !GetExtWithoutDot(AFilename).isEmpty()) return AFilename;
  return AFilename + QLatin1Char('.') + ext;
}

// ================================================================ TPortableDeviceContent

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice *ADevice) : FDevice(ADevice) {}

TPortableDeviceContent::~TPortableDeviceContent() = default;

// Frees all objects of the earlier listing, so pointers and indices taken before are void. False
// means that at least one object could not be listed; the rest is in the list and the failures are
// in FErrorObjects.
bool TPortableDeviceContent::Refresh(const TFindObjects &ACallBack) {
  FObjectList.clear();
  FListed.clear();
  FErrorObjects.Clear();
  FFindCallback = ACallBack;
  const bool result = AddObject(DeviceObjectId, nullptr);
  FFindCallback = nullptr;
  return result;
}

// Adds the object and then, by recursion, everything below it. An object thus stands before its
// descendants: the device is 0, its first storage 1, that storage's first child 2. The list may
// grow during the recursion without harm to AParent, because it holds pointers to the objects.
bool TPortableDeviceContent::AddObject(const QString &AObjectID, TPortableDeviceObject *AParent) {
  // A device that names an object twice (or as its own descendant) gets
  // it listed once.
  if (FListed.contains(AObjectID.toCaseFolded())) return true;
  FListed.insert(AObjectID.toCaseFolded());
  const int level = AParent ? AParent->Level() + 1 : 0;
  const int parentIndex = AParent ? AParent->Index() : -1;
  FObjectList.push_back(
      std::make_unique<TPortableDeviceObject>(this, AObjectID, parentIndex, level));
  TPortableDeviceObject *object = FObjectList.back().get();
  const int index = int(FObjectList.size()) - 1;
  // Called before the object's own index is set and before the parent knows the child, so the
  // callback must go by the index it is given.
  if (FFindCallback) FFindCallback(index, AObjectID);
  object->FIndex = index;
  if (AParent) AParent->FChildObjects.push_back(index);

  QStringList children;
  const std::shared_ptr<DeviceSession> &session = FDevice->Session();
  const HRESULT hr =
      session ? FDevice->Actor()->Call([&] { return session->EnumObjects(AObjectID, children); })
              : E_DEVICE_NOT_CONNECTED;
  // The object itself stays in the list, only without children.
  if (FAILED(hr)) {
    FErrorObjects.AddError(AObjectID, quint32(hr));
    return false;
  }
  // One failing branch does not stop its siblings; it only makes the overall result false.
  bool result = true;
  for (const QString &child : children)
    if (!child.isEmpty() && !AddObject(child, object)) result = false;
  return result;
}

TPortableDeviceObject *TPortableDeviceContent::GetObject(int Index) const {
  if (Index < 0 || Index >= ObjectCount()) return nullptr;
  return FObjectList[size_t(Index)].get();
}

// AIndex is both start and result. To go on after a hit, pass the found index plus 1: a hit at 3
// continues from 4. Without a hit it ends at ObjectCount().
TPortableDeviceObject *TPortableDeviceContent::FindNextObject(TObjectType AObjectType,
                                                              int &AIndex) const {
  for (AIndex = qMax(AIndex, 0); AIndex < ObjectCount(); ++AIndex)
    if (FObjectList[size_t(AIndex)]->ObjectType() == AObjectType)
      return FObjectList[size_t(AIndex)].get();
  AIndex = ObjectCount();
  return nullptr;
}

TPortableDeviceObject *TPortableDeviceContent::GetRootObject(int Index) const {
  int found = 0;
  // The counter moves only for storages, since && skips it for other types; Index 1 is thus the
  // second storage.
  for (const auto &object : FObjectList)
    if (object->ObjectType() == otRoot && found++ == Index) return object.get();
  return nullptr;
}

// A linear scan that ignores letter case, in line with the folded IDs by which AddObject spots
// duplicates.
TPortableDeviceObject *TPortableDeviceContent::GetObjectByID(const QString &AObjectID) const {
  for (const auto &object : FObjectList)
    if (object->ObjectID().compare(AObjectID, Qt::CaseInsensitive) == 0) return object.get();
  return nullptr;
}

// The first part must be the display name of a storage; each further part is looked up by object
// name among the children of the object reached so far. A part that is not found ends the search
// with nullptr.
TPortableDeviceObject *TPortableDeviceContent::GetObjectByPath(const QString &APath) const {
  QString rest = APath;
  QString part = ExtractFirstPathPart(rest);
  if (part.isEmpty()) return nullptr;
  TPortableDeviceObject *object = nullptr;
  for (const auto &candidate : FObjectList)
    if (candidate->ObjectType() == otRoot &&
        candidate->DisplayName().compare(part, Qt::CaseInsensitive) == 0) {
      object = candidate.get();
      break;
    }
  while (!rest.isEmpty() && object) {
    part = ExtractFirstPathPart(rest);
    // "a//b" names nothing.
    object = part.isEmpty() ? nullptr : object->GetChildByName(part);
  }
  return object;
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString &APath) const {
  const TPortableDeviceObject *object = GetObjectByPath(APath);
  return object ? object->Index() : -1;
}

// Counts anew on every call and may have to read the type of each object, so keep the result when
// looping.
int TPortableDeviceContent::CountOf(TObjectType AObjectType) const {
  int n = 0;
  for (const auto &object : FObjectList)
    if (object->ObjectType() == AObjectType) ++n;
  return n;
}

// Comes from the list, so it is nullptr until Refresh has run.
TPortableDeviceObject *TPortableDeviceContent::DeviceObject() const {
  for (const auto &object : FObjectList)
    if (object->ObjectType() == otDevice) return object.get();
  return nullptr;
}

int TPortableDeviceContent::FolderCount() const { return CountOf(otFolder); }
int TPortableDeviceContent::RootCount() const { return CountOf(otRoot); }

// An empty result means there is no valid part, and APath is then unchanged. A colon anywhere in
// the remaining path rejects it, not just one in the first part.
QString ExtractFirstPathPart(QString &APath) {
  if (APath.isEmpty() || APath.startsWith(QLatin1Char('/')) || APath.contains(QLatin1Char(':')))
    return {};
  return CutNextToken(APath, QLatin1Char('/'));
}
