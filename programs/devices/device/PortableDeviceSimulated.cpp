/*
 * Plays devices from a folder: each subfolder with a device.ini is a device, its own subfolders
 * are the storages, and the files in them are the objects. The back end maps device IDs to folders
 * when it lists them, and opening creates a session on one such folder. The session hands out IDs
 * as it lists and turns them back into paths for later calls, so a parent has to be listed before
 * its children can be used. Sections of device.ini make chosen paths fail or report other values.
 */
#include "PortableDeviceSimulated.h"

#include "IniFileUtils.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString IniName = QStringLiteral("device.ini");
const QString DeviceSection = QStringLiteral("Device");

// Hidden and System have to be asked for, or entries such as dot files would be missing from the
// list.
QStringList SortedEntries(const QString &Folder, QDir::Filters Filter) {
  QStringList names =
      QDir(Folder).entryList(Filter | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // The order of a device is its own: here simply by name, byte for byte.
  std::sort(names.begin(), names.end());
  return names;
}

// The keys of a fault section, as paths below the device folder.
QHash<QString, QString> FaultSection(const TMemIniFile &Ini, const QString &Section) {
  // The keys are cleaned so that DCIM//a.jpg or ./DCIM/a.jpg still match the plain relative paths
  // that EnumObjects builds.
  QHash<QString, QString> faults;
  for (const QString &key : Ini.ReadSection(Section))
    faults.insert(QDir::cleanPath(key), Ini.ReadString(Section, key, QString()));
  return faults;
}

// A read error of the file system, as an HRESULT.
HRESULT LastFileError() { return HRESULT_FROM_WIN32(LastWinError()); }

}  // namespace

// ================================================================ SimulatedDeviceBackend

SimulatedDeviceBackend::SimulatedDeviceBackend(const QString &Root) : FRoot(Root) {}

HRESULT SimulatedDeviceBackend::ListDevices(QList<TDeviceListing> &Devices) {
  Devices.clear();
  FFolders.clear();
  // A missing root is a failure, unlike a root without devices, which gives S_OK and an empty
  // list.
  if (!QFileInfo(FRoot).isDir()) return HRESULT_FROM_WIN32(WinError::PathNotFound);
  for (const QString &name : SortedEntries(FRoot, QDir::Dirs)) {
    const QString folder = FRoot + QLatin1Char('/') + name;
    // Folders without the file are no devices and are passed over.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + IniName)) continue;
    const TMemIniFile ini(folder + QLatin1Char('/') + IniName);
    bool ok = false;
    const uint16_t vendor = uint16_t(
        ini.ReadString(DeviceSection, QStringLiteral("Vendor"), QString()).toUInt(&ok, 16));
    const uint16_t product = uint16_t(
        ini.ReadString(DeviceSection, QStringLiteral("Product"), QString()).toUInt(&ok, 16));
    // Without a serial the folder name takes its place, which keeps two otherwise equal devices
    // apart.
    const QString serial = ini.ReadString(DeviceSection, QStringLiteral("Serial"), name);
    TDeviceListing d;
    d.DeviceId = DeviceIdentity(vendor, product, serial);
    d.FriendlyName = ini.ReadString(DeviceSection, QStringLiteral("Name"), QString());
    d.Manufacturer = ini.ReadString(DeviceSection, QStringLiteral("Manufacturer"), QString());
    d.Description = ini.ReadString(DeviceSection, QStringLiteral("Description"), QString());
    FFolders.insert(d.DeviceId, folder);
    Devices.append(d);
  }
  FListed = Devices;
  return S_OK;
}

HRESULT SimulatedDeviceBackend::OpenDevice(const QString &DeviceId, const TDeviceClientInfo &Client,
                                           std::shared_ptr<DeviceSession> &Session,
                                           QString &Message) {
  Session.reset();
  Message.clear();
  const QString folder = FFolders.value(DeviceId);
  // Unplugged since it was listed.
  if (folder.isEmpty() || !QFileInfo::exists(folder + QLatin1Char('/') + IniName))
    return E_DEVICE_NOT_CONNECTED;
  // The file is read again instead of being kept from the listing, so a Busy entry added in
  // between takes effect. The holder is only a name, hence the process number 0 in the message.
  const QString holder = TMemIniFile(folder + QLatin1Char('/') + IniName)
                             .ReadString(DeviceSection, QStringLiteral("Busy"), QString());
  if (!holder.isEmpty()) {
    Message = DeviceBusyMessage(holder, 0);
    return E_DEVICE_BUSY;
  }
  Session = std::make_shared<SimulatedDeviceSession>(folder, Client);
  return S_OK;
}

// ================================================================ SimulatedDeviceSession

struct SimulatedDeviceSession::TFaults {
  // GetDeviceProperty looks names up in lower case, so the spelling in the file does not matter.
  QHash<QString, QString> Device;  // [Device], keys in lower case
  // Each maps a path below the device folder to a text: an error number for Unlistable, a byte
  // count for ReportedSize, the offset of the failure for ReadFault. For UnreadableTime the key
  // alone counts.
  QHash<QString, QString> Unlistable, ReportedSize, UnreadableTime, ReadFault;
};

// Reads device.ini once; changes made to it later do not reach a session that is already open.
SimulatedDeviceSession::SimulatedDeviceSession(const QString &Folder,
                                               const TDeviceClientInfo &Client)
    : FFolder(Folder), FClient(Client), FFaults(std::make_unique<TFaults>()) {
  const TMemIniFile ini(Folder + QLatin1Char('/') + IniName);
  for (const QString &key : ini.ReadSection(DeviceSection))
    FFaults->Device.insert(key.toLower(), ini.ReadString(DeviceSection, key, QString()));
  FFaults->Unlistable = FaultSection(ini, QStringLiteral("Unlistable"));
  FFaults->ReportedSize = FaultSection(ini, QStringLiteral("ReportedSize"));
  FFaults->UnreadableTime = FaultSection(ini, QStringLiteral("UnreadableTime"));
  FFaults->ReadFault = FaultSection(ini, QStringLiteral("ReadFault"));
  // A missing or unreadable entry gives 0, and ReadObject then uses blocks of 65536 bytes.
  FTransferSize = FFaults->Device.value(QStringLiteral("transfersize")).toUInt();
  TObjectInfo device;
  device.Name = FFaults->Device.value(QStringLiteral("name"));
  device.Content = ctFunctionalObject;
  Record(QStringLiteral("DEVICE"), device);
}

SimulatedDeviceSession::~SimulatedDeviceSession() = default;

// Keeps both directions in step: FIds finds the ID of a path, FPaths the path of an ID. The
// counters run in hex, so object number 26 becomes o1A.
QString SimulatedDeviceSession::IdOf(const QString &RelPath, bool Storage) {
  // The same object keeps its ID through every listing of the session.
  QString id = FIds.value(RelPath);
  if (id.isEmpty()) {
    id = Storage ? QLatin1Char('s') + QString::number(FNextStorage++, 16).toUpper()
                 : QLatin1Char('o') + QString::number(FNextObject++, 16).toUpper();
    FIds.insert(RelPath, id);
    FPaths.insert(id, RelPath);
  }
  return id;
}

HRESULT SimulatedDeviceSession::EnumObjects(const QString &ParentId, QStringList &Children) {
  Children.clear();
  const bool device = ParentId == QLatin1String("DEVICE");
  // The device has no entry in FPaths and so an empty path, the same as an unknown ID; the flag
  // tells the two apart.
  const QString rel = FPaths.value(ParentId);
  if (!device && rel.isEmpty()) return E_OBJECT_NOT_FOUND;
  const QString folder = device ? FFolder : FFolder + QLatin1Char('/') + rel;
  const QFileInfo parent(folder);
  if (!parent.exists()) return E_OBJECT_NOT_FOUND;
  if (!parent.isDir()) return S_OK;  // a file has no children
  if (FFaults->Unlistable.contains(rel)) {
    // An entry of 5 makes the listing fail with Win32 error 5. A blank value, 0 or a text that is
    // no number falls back to 31, which is E_DEVICE_FAILURE.
    const uint32_t err = FFaults->Unlistable.value(rel).toUInt();
    return HRESULT_FROM_WIN32(err ? err : 31);
  }
  if (!QDir(folder).isReadable()) return HRESULT_FROM_WIN32(WinError::AccessDenied);
  // On the top level only folders count, which keeps device.ini itself out of the storages.
  for (const QString &name : SortedEntries(folder, device ? QDir::Dirs : QDir::AllEntries)) {
    const QString childRel = device ? name : rel + QLatin1Char('/') + name;
    const QFileInfo fi(folder + QLatin1Char('/') + name);
    if (fi.isSymLink()) continue;  // a device holds no links
    TObjectInfo info;
    info.Name = name;
    info.ParentId = ParentId;
    if (device) {
      info.Content = ctFunctionalObject;
    } else {
      info.OriginalName = name;
      if (fi.isDir()) {
        info.Content = ctFolder;
        info.Format = ofPropsOnly;
        info.Size = 0;
      } else {
        info.Format = ObjectFormatFromExtension(fi.suffix());
        info.Content = ContentTypeFromFormat(info.Format);
        // Only the reported size changes: ReadObject still sends the bytes the file really has, so
        // the two can be made to differ.
        const QString reported = FFaults->ReportedSize.value(childRel);
        info.Size = reported.isEmpty() ? fi.size() : reported.toLongLong();
      }
      // For a listed path Modified stays invalid, and GetObjectProperty then answers
      // E_OBJECT_NOT_FOUND.
      if (!FFaults->UnreadableTime.contains(childRel))
        info.Modified = fi.fileTime(QFileDevice::FileModificationTime).toUTC();
      // Not every file system keeps a birth time; without one the date is invalid and counts as
      // not told.
      info.Created = fi.birthTime().toUTC();
    }
    const QString id = IdOf(childRel, device);
    // Writable is left at false, so CanWriteProperty says no for these objects.
    Record(id, info);
    Children.append(id);
  }
  return S_OK;
}

HRESULT SimulatedDeviceSession::GetDeviceProperty(TDeviceKey Key, QVariant &Value) {
  Value.clear();
  QString name;
  bool number = false;
  switch (Key) {
    case TDeviceKey::Firmware: name = QStringLiteral("firmware"); break;
    case TDeviceKey::Model: name = QStringLiteral("model"); break;
    case TDeviceKey::Protocol: name = QStringLiteral("protocol"); break;
    case TDeviceKey::SerialNumber: name = QStringLiteral("serial"); break;
    case TDeviceKey::PowerSource: name = QStringLiteral("powersource"), number = true; break;
    case TDeviceKey::PowerLevel: name = QStringLiteral("powerlevel"), number = true; break;
    case TDeviceKey::DeviceType: name = QStringLiteral("type"), number = true; break;
    default: return E_NOTIMPL;
  }
  const auto it = FFaults->Device.constFind(name);
  if (it == FFaults->Device.constEnd()) return E_OBJECT_NOT_FOUND;
  if (!number) {
    Value = *it;
    return S_OK;
  }
  bool ok = false;
  const quint32 n = it->toUInt(&ok);
  // A text that is no number is treated like a missing entry.
  if (!ok) return E_OBJECT_NOT_FOUND;
  Value = n;
  return S_OK;
}

// Sends the file block by block until an empty read marks its end, so an empty file gives S_OK
// without any call of Put.
HRESULT SimulatedDeviceSession::ReadObject(const QString &ObjectId, DeviceDataSink &Sink) {
  const QString rel = FPaths.value(ObjectId);
  if (rel.isEmpty()) return E_OBJECT_NOT_FOUND;
  QFile file(FFolder + QLatin1Char('/') + rel);
  if (!file.open(QIODevice::ReadOnly))
    return file.exists() ? HRESULT_FROM_WIN32(WinError::AccessDenied) : E_OBJECT_NOT_FOUND;
  const QString fault = FFaults->ReadFault.value(rel);
  // -1 means no fault, while 0 fails before the first byte.
  const qint64 failAt = fault.isEmpty() ? -1 : fault.toLongLong();
  // Left uninitialised, since only the bytes that were read are passed on.
  QByteArray chunk(FTransferSize > 0 ? int(FTransferSize) : 65536, Qt::Uninitialized);
  qint64 sent = 0;
  for (;;) {
    if (Sink.ReaderGone()) return E_TRANSFER_CANCELLED;
    qint64 want = chunk.size();
    if (failAt >= 0) {
      if (sent >= failAt) return E_DEVICE_READ_FAULT;
      // Shortens the last block so that exactly failAt bytes arrive before the error. With 100000
      // and blocks of 65536, full reads send 65536 and then 34464 bytes, and the third round
      // fails. A file that ends earlier is delivered without a fault.
      want = std::min(want, failAt - sent);
    }
    const qint64 n = file.read(chunk.data(), want);
    if (n < 0) return LastFileError();
    if (n == 0) return S_OK;
    // The reader may also leave while Put waits, so its result counts as well as the check at the
    // top of the loop.
    if (!Sink.Put(chunk.constData(), size_t(n))) return E_TRANSFER_CANCELLED;
    sent += n;
  }
}
