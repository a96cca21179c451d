#pragma once

// The object tree of an open device, read into a flat list in pre-order
// (the device object "DEVICE" first, then each storage with everything
// below it), and the objects of that list.
//
// An object reads its properties when they are first asked for and keeps
// those that do not change (names, parent, content type, format, number of
// children); size and times are asked each time. Property reads never
// raise: what cannot be read gives an empty text, 0, or the current time.
// Times are QDateTime values of the true instant (the devices give UTC).
//
// Paths are the display name of a storage, then the names of its folders and
// the file, joined by "/".

#include "ExtFileUtils.h"
#include "PortableDeviceUtils.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Called once for every object a refresh adds, with its list index and ID.
using TFindObjects = std::function<void(int Index, const QString &AObjectID)>;

class TPortableDeviceObject {
 public:
  TPortableDeviceObject(TPortableDeviceContent *AContent, const QString &AObjectID,
                        int AParentIndex, int ALevel);

  const QString &ObjectID() const { return FObjectID; }
  int Index() const { return FIndex; }
  int Level() const { return FLevel; }
  int ParentIndex() const { return FParentIndex; }
  QString ParentID() const;
  QString ObjectName() const;
  QString OriginalName() const;
  // Files: original name, else name, else ID + ".data"; others: name, else
  // original name, else ID.
  QString DisplayName() const;
  // The extension of the object's format (without dot), possibly empty.
  QString ObjectExtension() const;
  TObjectFormat ObjectFormat() const;
  TObjectType ObjectType() const;
  // ctUnspecified (not kept) while it cannot be read.
  TContentType ContentType() const;
  QString Path() const;
  // The current time when the device tells none.
  QDateTime CreationTime() const;
  // Asked up to three times, 100 ms apart; the current time when the
  // device tells none.
  QDateTime LastWriteTime() const;
  qint64 Size() const;  // 0 when not told
  // Fixed at its first use.
  int ChildCount() const;
  TPortableDeviceObject *GetChild(int Index) const;
  // The first child with that name (any letter case), or nullptr.
  TPortableDeviceObject *GetChildByName(const QString &AName) const;
  TPortableDeviceObject *GetChildByOriginalName(const QString &AName) const;

  // One property of the object (or, for the device object, of the device).
  HRESULT GetProperty(TDeviceKey Key, QVariant &Value) const;
  bool CanWriteProperty(TObjectProperty ObjectProperty) const;
  // The file data for a copy: name, size, times (the modification time as
  // last-write and last-access time), attributes 128 for a file (16 for
  // anything else) and, for a file with AGetStream, the stream of its data
  // and the block size to read it with. FullPath stays empty.
  HRESULT GetFileData(TFileData &AFileData, bool AGetStream) const;
  // Only the stream part, whatever the object is.
  HRESULT GetFileStream(TFileStreamData &AStreamData) const;
  // Copies the object's data into AFilename, replacing a file there only
  // once the copy is complete: S_OK or the failure.
  HRESULT CopyToFile(const QString &AFilename) const;
  // AFilename + "." + the format's extension when the format has one and
  // AFilename has none.
  QString AddNameExtension(const QString &AFilename) const;

 private:
  friend class TPortableDeviceContent;
  QString ReadName(TDeviceKey Key, QString &Cache) const;

  QString FObjectID;
  mutable QString FParentID, FObjectName, FOriginalName;
  mutable std::optional<TContentType> FContentType;
  mutable std::optional<TObjectFormat> FObjectFormat;
  TPortableDeviceContent *FContent;
  std::vector<int> FChildObjects;
  mutable int FChildCount = -1;
  int FIndex = -1;
  int FParentIndex;
  int FLevel;
};

class TPortableDeviceContent {
 public:
  explicit TPortableDeviceContent(TPortableDevice *ADevice);
  ~TPortableDeviceContent();
  TPortableDeviceContent(const TPortableDeviceContent &) = delete;
  TPortableDeviceContent &operator=(const TPortableDeviceContent &) = delete;

  // Reads the whole tree anew (every object obtained before is freed); true
  // when every folder could be listed, else the others are in ErrorObjects.
  bool Refresh(const TFindObjects &ACallBack = {});

  // From list position AIndex on, the first object of that type (AIndex is
  // left on it), or nullptr with AIndex = ObjectCount.
  TPortableDeviceObject *FindNextObject(TObjectType AObjectType, int &AIndex) const;
  TPortableDeviceObject *GetObject(int Index) const;
  // The Index-th storage in list order.
  TPortableDeviceObject *GetRootObject(int Index) const;
  // The first object with that ID (any letter case).
  TPortableDeviceObject *GetObjectByID(const QString &AObjectID) const;
  // The storage by display name, then the folders and the file by name
  // (any letter case); nullptr for an empty path, one that starts with "/"
  // or holds ":", or one that leads nowhere. A trailing "/" is ignored.
  TPortableDeviceObject *GetObjectByPath(const QString &APath) const;
  int GetObjectIndexByPath(const QString &APath) const;

  const TErrorList &ErrorObjects() const { return FErrorObjects; }
  int ObjectCount() const { return int(FObjectList.size()); }
  TPortableDeviceObject *DeviceObject() const;
  int FolderCount() const;
  int RootCount() const;
  TPortableDevice *Device() const { return FDevice; }

 private:
  bool AddObject(const QString &AObjectID, TPortableDeviceObject *AParent);
  int CountOf(TObjectType AObjectType) const;

  TPortableDevice *FDevice;
  std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
  QSet<QString> FListed;  // the IDs in the list: a device cannot make it loop
  TFindObjects FFindCallback;
  TErrorList FErrorObjects;
};

// Takes the text before the first "/" out of APath (APath keeps the rest;
// without "/" all of it). An empty path, one that begins with "/" or one
// that holds ":" gives an empty part and stays as it is.
QString ExtractFirstPathPart(QString &APath);
