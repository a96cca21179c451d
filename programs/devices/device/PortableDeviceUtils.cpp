/*
 * Lists the portable devices and keeps at most one of them open. The manager owns the device actor
 * and the back end, and each call to the back end is run through the actor, with its result
 * checked afterwards on the calling thread. Opening a list entry builds a device, which gets its
 * session from the back end and then creates its content tree. Names and maker come from the back
 * end by device ID, the other properties through the session. Teardown runs the other way round:
 * objects, session, back end.
 */
#include "PortableDeviceUtils.h"

#include "ExtSysUtils.h"
#include "PortableDeviceActor.h"
#include "PortableDeviceUtilsContent.h"
#include "SysError.h"

namespace {

const QString UnknownDevice = QStringLiteral("<Unknown device>");

// The system text of a code, without the period some texts end with.
QString ErrorText(HRESULT Code) {
  QString text = WindowsErrorText(quint32(Code)).trimmed();
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

// Detail replaces only the system text; the code is still appended, so a caller's own wording
// keeps the number that identifies the failure.
void RaiseWpdError(HRESULT ErrorCode, const QString &Text, const QString &Detail) {
  const QString reason = Detail.isEmpty() ? ErrorText(ErrorCode) : Detail;
  if (reason.isEmpty())
    throw EOleSysError(Text + QStringLiteral(" : <Unknown error code>"), ErrorCode);
  throw EOleSysError(
      Text + QStringLiteral(" : ") + reason + SafeFormat(QStringLiteral(" (0x%.8x)"), {ErrorCode}),
      ErrorCode);
}

// FAILED tests only the sign of the code, so success codes other than S_OK pass as well.
void WpdCheck(HRESULT Result, const QString &Operation, const QString &Detail) {
  if (FAILED(Result)) RaiseWpdError(Result, QStringLiteral("Error calling: ") + Operation, Detail);
}

// ================================================================ TPortableDeviceManager

TPortableDeviceManager::TPortableDeviceManager() : TPortableDeviceManager(CreateDeviceBackend()) {}

// The actor must exist before Refresh, which already sends the listing through it.
TPortableDeviceManager::TPortableDeviceManager(std::unique_ptr<DeviceBackend> Backend)
    : FActor(std::make_shared<DeviceActor>()), FBackend(std::move(Backend)) {
  Refresh();
}

TPortableDeviceManager::~TPortableDeviceManager() {
  // The device must go first, since closing its session still needs the actor.
  FCurrentDevice.reset();
  // The back end goes on the device thread, where it did its work.
  FActor->Call([this] { FBackend.reset(); });
}

TDeviceClientInfo TPortableDeviceManager::GetClientInformation() const {
  TDeviceClientInfo info;
  info.Name = QStringLiteral("Quorvel PortableDeviceUtils");
  info.MajorVersion = 1;
  info.MinorVersion = 0;
  info.Revision = 4;
  info.SecurityQualityOfService = 0x20000;  // impersonation
  return info;
}

void TPortableDeviceManager::Refresh() {
  // Zeroed before the listing, so after a failure the searches by name and by ID, which stop at
  // this count, find nothing although the old entries are still in the list.
  FDeviceCount = 0;
  QList<TDeviceListing> devices;
  const HRESULT hr = FActor->Call([&] { return FBackend->ListDevices(devices); });
  WpdCheck(hr,
           QStringLiteral("TPortableDeviceManager.Refresh:IDeviceManager.GetDevices: DeviceCount"));
  FDeviceCount = quint32(devices.size());
  FDeviceList.Clear();
  for (const TDeviceListing &d : devices)
    FDeviceList.Add(d.DeviceId,
                    TDeviceData{d.FriendlyName.isEmpty() ? UnknownDevice : d.FriendlyName});
}

// Index must be valid here; the callers have checked it against the list.
TPortableDevice *TPortableDeviceManager::OpenEntry(int Index) {
  // A failure leaves no device selected: the previous one is already gone.
  FCurrentDevice = std::make_unique<TPortableDevice>(this, FDeviceList.DeviceId(Index));
  return FCurrentDevice.get();
}

TPortableDevice *TPortableDeviceManager::GetDevice(int Index) {
  // Closed before the index is checked, so a nullptr result also means that no device is selected
  // any more.
  FCurrentDevice.reset();
  if (Index < 0 || Index >= FDeviceList.Count()) return nullptr;
  return OpenEntry(Index);
}

TPortableDevice *TPortableDeviceManager::GetDeviceByName(const QString &DeviceName) {
  FCurrentDevice.reset();
  // Listed names are compared, not fresh ones from the device: a device without a friendly name is
  // found under the placeholder that Refresh gave it.
  for (int i = 0; i < int(FDeviceCount) && i < FDeviceList.Count(); ++i)
    if (FDeviceList.Data(i).FriendlyName.compare(DeviceName, Qt::CaseInsensitive) == 0)
      return OpenEntry(i);
  return nullptr;
}

TPortableDevice *TPortableDeviceManager::GetDeviceByID(const QString &DeviceID) {
  FCurrentDevice.reset();
  for (int i = 0; i < int(FDeviceCount) && i < FDeviceList.Count(); ++i)
    if (FDeviceList.DeviceId(i).compare(DeviceID, Qt::CaseInsensitive) == 0) return OpenEntry(i);
  return nullptr;
}

// ================================================================ TPortableDevice

TPortableDevice::TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceID)
    : FDeviceManager(AManager), FDeviceID(ADeviceID) {
  QString message;
  const TDeviceClientInfo client = FDeviceManager->GetClientInformation();
  // The lambda may write to the locals by reference because Call returns only after it has run.
  // The message is filled by the back end and, unless empty, becomes the reason in the exception.
  const HRESULT hr = Actor()->Call(
      [&] { return FDeviceManager->Backend().OpenDevice(FDeviceID, client, FSession, message); });
  WpdCheck(hr, QStringLiteral("TPortableDevice.Create:IPortableDevice.Open"), message);
  FContent = std::make_unique<TPortableDeviceContent>(this);
  // This object is not part of the content's list. It only carries the ID for property reads, so
  // the device's properties work before the content has been refreshed.
  FDeviceObject =
      std::make_unique<TPortableDeviceObject>(FContent.get(), QStringLiteral("DEVICE"), 0, 0);
}

TPortableDevice::~TPortableDevice() {
  // The objects and the content hold plain pointers to their owners, so they go while the device
  // is still whole.
  FDeviceObject.reset();
  FContent.reset();
  // The session is closed on the device thread; a stream still held
  // elsewhere finds it gone.
  if (FSession) Actor()->Call([session = std::move(FSession)]() mutable { session.reset(); });
}

const std::shared_ptr<DeviceActor> &TPortableDevice::Actor() const {
  return FDeviceManager->Actor();
}

// Asks the back end by device ID and not the session; Label names the call in the exception if
// that fails.
QString TPortableDevice::ManagerText(TDeviceText Kind, const QString &Label) const {
  QString text;
  const HRESULT hr =
      Actor()->Call([&] { return FDeviceManager->Backend().DeviceText(FDeviceID, Kind, text); });
  WpdCheck(hr, Label);
  return text;
}

QString TPortableDevice::DeviceName() const {
  return ManagerText(
      TDeviceText::FriendlyName,
      QStringLiteral("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceFriendlyName"));
}

QString TPortableDevice::Manufacturer() const {
  return ManagerText(
      TDeviceText::Manufacturer,
      QStringLiteral("TPortableDevice.GetManufacturer:IDeviceManager.GetDeviceManufacturer"));
}

QString TPortableDevice::Description() const {
  return ManagerText(
      TDeviceText::Description,
      QStringLiteral("TPortableDevice.GetDescription:IDeviceManager.GetDeviceDescription"));
}

// A failed read and a value of another type both come back as an empty text.
QString TPortableDevice::DeviceTextProperty(TDeviceKey Key) const {
  QVariant v;
  if (FAILED(FDeviceObject->GetProperty(Key, v)) || v.typeId() != QMetaType::QString) return {};
  return v.toString();
}

// The type must be exactly UInt: a signed number gives 0, just as a failed read does.
quint32 TPortableDevice::DeviceNumberProperty(TDeviceKey Key) const {
  QVariant v;
  if (FAILED(FDeviceObject->GetProperty(Key, v)) || v.typeId() != QMetaType::UInt) return 0;
  return v.toUInt();
}

QString TPortableDevice::Firmware() const { return DeviceTextProperty(TDeviceKey::Firmware); }
QString TPortableDevice::Model() const { return DeviceTextProperty(TDeviceKey::Model); }
QString TPortableDevice::Protocol() const { return DeviceTextProperty(TDeviceKey::Protocol); }
QString TPortableDevice::SerialNumber() const {
  return DeviceTextProperty(TDeviceKey::SerialNumber);
}
quint32 TPortableDevice::PowerSource() const {
  return DeviceNumberProperty(TDeviceKey::PowerSource);
}
quint32 TPortableDevice::PowerLevel() const { return DeviceNumberProperty(TDeviceKey::PowerLevel); }
quint32 TPortableDevice::DeviceType() const { return DeviceNumberProperty(TDeviceKey::DeviceType); }

QString TPortableDevice::PowerSourceAsString() const {
  // Fixed English words, as the device types.
  static const char *const texts[] = {"Battery", "External"};
  // Read once, so that the check and the lookup use the same value: 1 gives "External", 2 is
  // outside the table and gives an empty text.
  const quint32 source = PowerSource();
  return source < std::size(texts) ? QString::fromLatin1(texts[source]) : QString();
}

QString TPortableDevice::DeviceTypeAsString() const {
  static const char *const texts[] = {"Generic",       "Camera", "Media Player",
                                      "Phone",         "Video",  "Personal Information Manager",
                                      "Audio Recorder"};
  // The number is the position in the table: 3 gives "Phone", 7 is past its end and gives an empty
  // text.
  const quint32 type = DeviceType();
  return type < std::size(texts) ? QString::fromLatin1(texts[type]) : QString();
}
