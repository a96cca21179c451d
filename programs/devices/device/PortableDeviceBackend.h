#pragma once

// The two back ends behind the device classes of PortableDeviceUtils: libmtp
// for real phones and cameras (PortableDeviceMtp.h) and a folder that plays
// devices for the tests (PortableDeviceSimulated.h). CreateDeviceBackend
// picks one.
//
// Threads. A back end, its sessions and everything they do with the device
// run on one device thread (DeviceActor): libmtp handles are not
// thread-safe. Only what a listing has told about objects is answered on
// any thread (DeviceSession::GetObjectProperty): a window that paints its
// file list never waits for a file that is being read from the device.

#include "IStreamApi.h"
#include "PortableDeviceUtilsFormats.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>

// The properties of objects and of the device object.
enum class TDeviceKey {
  // Of every object, as its listing told them (GetObjectProperty). Values:
  // texts; ContentType and ObjectFormat as quint32 ordinals; Size quint64;
  // the dates as QDateTime of the true instant (UTC).
  ObjectName,
  OriginalFileName,
  ParentId,
  ContentType,
  ObjectFormat,
  Size,
  DateModified,
  DateCreated,
  // Of the device, asked of it (GetDeviceProperty): texts, or quint32 for
  // PowerSource (0 battery, 1 external), PowerLevel (percent) and
  // DeviceType (0 generic, 1 camera, 2 media player, 3 phone, ...).
  Firmware,
  Model,
  Protocol,
  SerialNumber,
  PowerSource,
  PowerLevel,
  DeviceType
};

// A device as a search for connected devices finds it.
struct TDeviceListing {
  // DeviceIdentity: the same device has the same ID whichever port or
  // session it is found on.
  QString DeviceId;
  QString FriendlyName;  // empty when the device did not tell
  QString Manufacturer;
  QString Description;
};

// The description of this program handed to every device it opens.
struct TDeviceClientInfo {
  QString Name;
  quint32 MajorVersion = 0;
  quint32 MinorVersion = 0;
  quint32 Revision = 0;
  qint32 SecurityQualityOfService = 0;
};

// Texts of a listed device.
enum class TDeviceText { FriendlyName, Manufacturer, Description };

// "mtp:" + vendor and product ID (4 hex digits each) + ":" + serial.
QString DeviceIdentity(uint16_t VendorId, uint16_t ProductId, const QString &Serial);

// Why a device cannot be opened: Program (process Pid; 0 when unknown)
// holds it.
QString DeviceBusyMessage(const QString &Program, qint64 Pid);
// The same when nobody could be found that holds it.
QString DeviceOpenFailedMessage();

// HRESULTs the back ends give.
inline constexpr HRESULT E_DEVICE_BUSY = HRESULT_FROM_WIN32(170);            // in use elsewhere
inline constexpr HRESULT E_DEVICE_NOT_CONNECTED = HRESULT_FROM_WIN32(1167);  // gone
inline constexpr HRESULT E_DEVICE_FAILURE = HRESULT_FROM_WIN32(31);          // device error
inline constexpr HRESULT E_DEVICE_READ_FAULT = HRESULT_FROM_WIN32(30);       // data not read
inline constexpr HRESULT E_OBJECT_NOT_FOUND = HRESULT_FROM_WIN32(1168);
inline constexpr HRESULT E_TRANSFER_CANCELLED = HRESULT_FROM_WIN32(1223);

// Takes the bytes of a file as the device sends them (on the device thread).
class DeviceDataSink {
 public:
  virtual ~DeviceDataSink() = default;
  // Takes Count bytes, waiting while the reader is behind; false once the
  // reader is gone (the bytes are then dropped).
  virtual bool Put(const char *Data, size_t Count) = 0;
  // True once the reader is gone: the transfer should end.
  virtual bool ReaderGone() const = 0;
};

// One open device.
class DeviceSession {
 public:
  virtual ~DeviceSession();

  // ---- On the device thread.
  // The IDs of the children of an object ("DEVICE": the storages), in the
  // device's order. A file has none (S_OK). A failure is the HRESULT.
  virtual HRESULT EnumObjects(const QString &ParentId, QStringList &Children) = 0;
  virtual HRESULT GetDeviceProperty(TDeviceKey Key, QVariant &Value) = 0;
  // Sends the data of a file to Sink: S_OK once all of it is delivered,
  // E_TRANSFER_CANCELLED when the reader went away, or the failure.
  virtual HRESULT ReadObject(const QString &ObjectId, DeviceDataSink &Sink) = 0;

  // ---- On any thread.
  // What the listing of the object's parent told; E_OBJECT_NOT_FOUND for an
  // object not listed yet, a failure for a property the device did not tell.
  HRESULT GetObjectProperty(const QString &ObjectId, TDeviceKey Key, QVariant &Value) const;
  // Whether the device would let the property be written.
  HRESULT CanWriteProperty(const QString &ObjectId, TObjectProperty Property, bool &CanWrite) const;
  // The block size the device delivers best; 0 when it does not say.
  virtual uint32_t PreferredTransferSize() const { return 0; }

 protected:
  // What a listing tells of one object.
  struct TObjectInfo {
    QString Name;
    QString OriginalName;
    QString ParentId;
    TContentType Content = ctUnspecified;
    TObjectFormat Format = ofUnknown;
    qint64 Size = -1;    // -1: not told
    QDateTime Modified;  // invalid: not told
    QDateTime Created;   // invalid: not told
    bool Writable = false;
  };
  // Records (or replaces) what a listing told of ObjectId.
  void Record(const QString &ObjectId, const TObjectInfo &Info);
  bool Lookup(const QString &ObjectId, TObjectInfo &Info) const;

 private:
  mutable std::mutex FLock;
  QHash<QString, TObjectInfo> FObjects;
};

class DeviceBackend {
 public:
  virtual ~DeviceBackend();
  // All on the device thread.
  // The connected devices, anew; none connected is S_OK with an empty list.
  virtual HRESULT ListDevices(QList<TDeviceListing> &Devices) = 0;
  // A text of a device of the last ListDevices; a failure when the device
  // is not listed or did not tell it.
  HRESULT DeviceText(const QString &DeviceId, TDeviceText Kind, QString &Text) const;
  // Opens a device of the last ListDevices. On failure Message may say more
  // than the HRESULT can (who holds a busy device).
  virtual HRESULT OpenDevice(const QString &DeviceId, const TDeviceClientInfo &Client,
                             std::shared_ptr<DeviceSession> &Session, QString &Message) = 0;

 protected:
  QList<TDeviceListing> FListed;
};

// The environment variable that names a folder of simulated devices; when
// it is set, the device program sees those and no real device.
inline constexpr char DeviceSimulationVariable[] = "CORVANE_DEVICE_SIM";

// The simulated back end when DeviceSimulationVariable is set, else libmtp.
std::unique_ptr<DeviceBackend> CreateDeviceBackend();
