/*
 * Holds what both back ends share: the form of device IDs, the texts for a device that cannot be
 * opened, the store of object properties and the choice of back end. A session records each object
 * while it lists the parent, and property queries then answer from that store under a lock,
 * without a request to the device. An object therefore has to be listed before its properties can
 * be read. The texts of a device come in the same way from the last listing, kept in FListed.
 */
#include "PortableDeviceBackend.h"

#include "PortableDeviceMtp.h"
#include "PortableDeviceSimulated.h"
#include "ExtSysUtils.h"
#include "Translation.h"

// Both numbers are padded with zeros: 0x12A and 0xBEEF with serial AB1 give mtp:012a:beef:AB1. The
// serial is filled in last, because a text like %1 inside it would be taken for a place marker by
// a later arg call.
QString DeviceIdentity(uint16_t VendorId, uint16_t ProductId, const QString &Serial) {
  return QStringLiteral("mtp:%1:%2:%3")
      .arg(VendorId, 4, 16, QLatin1Char('0'))
      .arg(ProductId, 4, 16, QLatin1Char('0'))
      .arg(Serial);
}

QString DeviceBusyMessage(const QString &Program, qint64 Pid) {
  if (Pid > 0)
    return SafeFormat(_("The device is in use by another program (%s, process %d). Close that "
                        "program or unmount the device in the file manager, then try again"),
                      {Program, Pid});
  return SafeFormat(_("The device is in use by another program (%s). Close that program or "
                      "unmount the device in the file manager, then try again"),
                    {Program});
}

QString DeviceOpenFailedMessage() {
  return _(
      "The device cannot be opened. Another program may be using it, such as the file "
      "manager's access to phones (gvfs-mtp, kio): unmount the device there, then try again");
}

// ================================================================ DeviceSession

DeviceSession::~DeviceSession() = default;

// A second listing of the same folder replaces the entry, so queries see the newest answer.
void DeviceSession::Record(const QString &ObjectId, const TObjectInfo &Info) {
  std::lock_guard<std::mutex> lock(FLock);
  FObjects.insert(ObjectId, Info);
}

// Copies the entry out while the lock is held: a reference into the hash could dangle once the
// device thread inserts the next object.
bool DeviceSession::Lookup(const QString &ObjectId, TObjectInfo &Info) const {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FObjects.constFind(ObjectId);
  if (it == FObjects.constEnd()) return false;
  Info = *it;
  return true;
}

HRESULT DeviceSession::GetObjectProperty(const QString &ObjectId, TDeviceKey Key,
                                         QVariant &Value) const {
  Value.clear();
  TObjectInfo info;
  if (!Lookup(ObjectId, info)) return E_OBJECT_NOT_FOUND;
  switch (Key) {
    case TDeviceKey::ObjectName: Value = info.Name; break;
    case TDeviceKey::OriginalFileName: Value = info.OriginalName; break;
    case TDeviceKey::ParentId: Value = info.ParentId; break;
    case TDeviceKey::ContentType: Value = quint32(info.Content); break;
    case TDeviceKey::ObjectFormat: Value = quint32(info.Format); break;
    case TDeviceKey::Size:
      // Only a negative size means not told; an empty file answers 0.
      if (info.Size < 0) return E_OBJECT_NOT_FOUND;
      Value = quint64(info.Size);
      break;
    case TDeviceKey::DateModified:
      if (!info.Modified.isValid()) return E_OBJECT_NOT_FOUND;
      Value = info.Modified;
      break;
    case TDeviceKey::DateCreated:
      if (!info.Created.isValid()) return E_OBJECT_NOT_FOUND;
      Value = info.Created;
      break;
    // Keys of the device itself, such as Firmware, end here; GetDeviceProperty answers those.
    default: return E_NOTIMPL;
  }
  return S_OK;
}

HRESULT DeviceSession::CanWriteProperty(const QString &ObjectId, TObjectProperty Property,
                                        bool &CanWrite) const {
  CanWrite = false;
  TObjectInfo info;
  if (!Lookup(ObjectId, info)) return E_OBJECT_NOT_FOUND;
  // A creation time the device does not keep cannot be written either.
  CanWrite = info.Writable && (Property != opCreationTime || info.Created.isValid());
  return S_OK;
}

// ================================================================ DeviceBackend

DeviceBackend::~DeviceBackend() = default;

HRESULT DeviceBackend::DeviceText(const QString &DeviceId, TDeviceText Kind, QString &Text) const {
  Text.clear();
  // FListed is replaced by each successful search, so an ID from an earlier one may no longer be
  // found.
  for (const TDeviceListing &d : FListed) {
    if (d.DeviceId != DeviceId) continue;
    switch (Kind) {
      case TDeviceText::FriendlyName: Text = d.FriendlyName; break;
      case TDeviceText::Manufacturer: Text = d.Manufacturer; break;
      case TDeviceText::Description: Text = d.Description; break;
    }
    // A name the device did not tell cannot be read; the other texts may
    // just be empty.
    return Kind == TDeviceText::FriendlyName && Text.isEmpty() ? E_OBJECT_NOT_FOUND : S_OK;
  }
  return E_DEVICE_NOT_CONNECTED;
}

std::unique_ptr<DeviceBackend> CreateDeviceBackend() {
  const QString root = qEnvironmentVariable(DeviceSimulationVariable);
  if (!root.isEmpty()) return std::make_unique<SimulatedDeviceBackend>(root);
  return std::make_unique<MtpDeviceBackend>();
}
