// Fuzz target: what a portable device tells of its objects (IDs, the
// parents it names, names, types, sizes) as the device program reads it.
// A device is outside input: however it lists and names things (loops,
// repeated IDs, parents that disagree with the listing, names such as ".."
// or "a/../b"), reading its content must end, and every object must map to
// a path below the backup folder that stays there.
//
// Input: one object per line, fields separated by tabs: the object its
// listing is under ("DEVICE" for storages), its ID, the parent it names, its
// name, its original name, its content type and format (numbers) and its
// size. "!" in front of the first field makes the listing of the object
// fail.

#include "DeviceLocalNames.h"
#include "PortableDeviceBackend.h"
#include "PortableDeviceUtils.h"
#include "PortableDeviceUtilsContent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool Promise) {
  if (!Promise) std::abort();
}

struct FuzzObject {
  QString ListedUnder, Id;
  QString Name, OriginalName, ParentId;
  int Content = 0, Format = 0;
  qint64 Size = -1;
};

class FuzzSession : public DeviceSession {
 public:
  FuzzSession(QList<FuzzObject> Objects, QStringList Failing)
      : FObjects(std::move(Objects)), FFailing(std::move(Failing)) {
    TObjectInfo device;
    device.Name = QStringLiteral("Fuzz phone");
    device.Content = ctFunctionalObject;
    Record(QStringLiteral("DEVICE"), device);
  }

  HRESULT EnumObjects(const QString &ParentId, QStringList &Children) override {
    Children.clear();
    if (FFailing.contains(ParentId)) return E_FAIL;
    for (const FuzzObject &o : FObjects) {
      if (o.ListedUnder != ParentId) continue;
      TObjectInfo info;
      info.Name = o.Name;
      info.OriginalName = o.OriginalName;
      info.ParentId = o.ParentId;
      info.Content = TContentType(o.Content % ContentTypeCount);
      info.Format = TObjectFormat(o.Format % ObjectFormatCount);
      info.Size = o.Size;
      // Times are always told: a device that tells none is asked again
      // after a pause, which only slows the search down.
      info.Modified = info.Created = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
      Record(o.Id, info);
      Children << o.Id;
    }
    return S_OK;
  }
  HRESULT GetDeviceProperty(TDeviceKey, QVariant &) override { return E_NOTIMPL; }
  HRESULT ReadObject(const QString &, DeviceDataSink &) override { return E_NOTIMPL; }

 private:
  QList<FuzzObject> FObjects;
  QStringList FFailing;
};

class FuzzBackend : public DeviceBackend {
 public:
  FuzzBackend(QList<FuzzObject> Objects, QStringList Failing)
      : FObjects(std::move(Objects)), FFailing(std::move(Failing)) {}
  HRESULT ListDevices(QList<TDeviceListing> &Devices) override {
    FListed = {{QStringLiteral("mtp:18d1:4ee1:FUZZ"), QStringLiteral("Fuzz phone"), {}, {}}};
    Devices = FListed;
    return S_OK;
  }
  HRESULT OpenDevice(const QString &, const TDeviceClientInfo &,
                     std::shared_ptr<DeviceSession> &Session, QString &) override {
    Session = std::make_shared<FuzzSession>(FObjects, FFailing);
    return S_OK;
  }

 private:
  QList<FuzzObject> FObjects;
  QStringList FFailing;
};

// A path below the backup folder: relative, and no component that is
// empty, "." or "..", or that holds a separator or a control character.
bool StaysBelow(const QString &Path) {
  if (Path.isEmpty() || Path.startsWith(QLatin1Char('/'))) return false;
  for (const QString &part : Path.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    for (QChar c : part)
      if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
  QList<FuzzObject> objects;
  QStringList failing;
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 2) continue;
    if (f[0].startsWith(QLatin1Char('!'))) {
      f[0].remove(0, 1);
      failing << f[1];
    }
    FuzzObject o;
    o.ListedUnder = f[0];
    o.Id = f[1];
    o.ParentId = f.value(2);
    o.Name = f.value(3);
    o.OriginalName = f.value(4);
    o.Content = f.value(5).toInt();
    o.Format = f.value(6).toInt();
    o.Size = f.size() > 7 ? f[7].toLongLong() : -1;
    objects << o;
    if (objects.size() == 200) break;  // bounds the time of one input
  }

  TPortableDeviceManager manager(std::make_unique<FuzzBackend>(objects, failing));
  TPortableDevice *device = manager.GetDevice(0);
  Check(device != nullptr);
  TPortableDeviceContent &content = *device->Content();
  (void)content.Refresh();
  Check(content.ObjectCount() <= objects.size() + 1);  // each ID once, and the device
  for (int i = 0; i < content.ObjectCount(); ++i) {
    TPortableDeviceObject *object = content.GetObject(i);
    Check(object != nullptr);
    const TObjectType type = object->ObjectType();
    if (type == otDevice) continue;
    Check(StaysBelow(LocalObjectPath(content, *object)));
    Check(object->Size() >= 0);
    (void)content.GetObjectByPath(object->Path());
    const TPortableDeviceObject *parent =
        object->ParentIndex() >= 0 ? content.GetObject(object->ParentIndex()) : nullptr;
    (void)ChildByLocalName(parent, LocalFileName(object->DisplayName()), type);
  }
  return 0;
}
