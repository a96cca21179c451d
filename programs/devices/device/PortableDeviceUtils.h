#pragma once

// Portable devices (phones, cameras, media players) as the device program
// sees them: the manager that lists the connected devices and opens one at
// a time, the open device with its descriptive properties, and its object
// tree (PortableDeviceUtilsContent.h).
//
// The device itself is reached through a back end (PortableDeviceBackend.h:
// libmtp, or the simulated device of the tests), on the device thread that
// the manager owns: every call that goes to the device waits there for its
// turn. The classes here belong to the thread that created the manager (the
// window thread); only the streams of files (GetFileData) are read by copy
// worker threads.
//
// Failures of the checked calls raise EOleSysError with the message
// "Error calling: " + label + " : " + system text + " (0x" + HRESULT + ")".

#include "OleSysError.h"
#include "PortableDeviceBackend.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class DeviceActor;
class TPortableDevice;
class TPortableDeviceContent;
class TPortableDeviceObject;

// What the manager keeps of a listed device.
struct TDeviceData {
  QString FriendlyName;
};

// One entry per connected device, in the order they were found: the device
// ID and its data.
class TDeviceList {
 public:
  int Count() const { return int(FItems.size()); }
  const QString &DeviceId(int Index) const { return FItems[Index].first; }
  const TDeviceData &Data(int Index) const { return FItems[Index].second; }
  void Add(const QString &DeviceId, const TDeviceData &Data) { FItems.append({DeviceId, Data}); }
  void Clear() { FItems.clear(); }

 private:
  QList<QPair<QString, TDeviceData>> FItems;
};

// The objects whose children could not be listed, with the failure.
class TErrorList {
 public:
  void AddError(const QString &ObjectId, quint32 ErrorCode) {
    FItems.append({ObjectId, ErrorCode});
  }
  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const QString &ObjectId(int Index) const { return FItems[Index].first; }
  quint32 GetErrorCode(int Index) const { return FItems[Index].second; }
  void Clear() { FItems.clear(); }

 private:
  QList<QPair<QString, quint32>> FItems;
};

// Nothing for a success; otherwise RaiseWpdError with "Error calling: " +
// Operation. Detail, when given, says more than the system text can (who
// holds a busy device) and takes its place.
void WpdCheck(HRESULT Result, const QString &Operation, const QString &Detail = QString());
// Raises EOleSysError: Text + " : " + the system text of ErrorCode (or
// Detail) + " (0x%.8x)"; without a text Text + " : <Unknown error code>".
[[noreturn]] void RaiseWpdError(HRESULT ErrorCode, const QString &Text,
                                const QString &Detail = QString());

class TPortableDeviceManager {
 public:
  // The back end that CreateDeviceBackend chooses. Lists the devices at
  // once (Refresh; raises when that fails).
  TPortableDeviceManager();
  explicit TPortableDeviceManager(std::unique_ptr<DeviceBackend> Backend);
  // Closes the selected device.
  ~TPortableDeviceManager();
  TPortableDeviceManager(const TPortableDeviceManager &) = delete;
  TPortableDeviceManager &operator=(const TPortableDeviceManager &) = delete;

  // Lists the connected devices anew. No device is not a failure.
  void Refresh();
  // What the program tells every device it opens of itself.
  TDeviceClientInfo GetClientInformation() const;

  quint32 DeviceCount() const { return FDeviceCount; }
  const TDeviceList &DeviceList() const { return FDeviceList; }
  TPortableDevice *SelectedDevice() const { return FCurrentDevice.get(); }

  // Each closes the selected device first (a device object obtained before
  // must not be used any more), then opens and returns the device of list
  // entry Index, of that friendly name (any letter case; the first in list
  // order), or of that device ID (any letter case); nullptr when there is
  // none. Opening raises EOleSysError when it fails.
  TPortableDevice *GetDevice(int Index);
  TPortableDevice *GetDeviceByName(const QString &DeviceName);
  TPortableDevice *GetDeviceByID(const QString &DeviceID);

  // For the device classes.
  const std::shared_ptr<DeviceActor> &Actor() const { return FActor; }
  DeviceBackend &Backend() const { return *FBackend; }

 private:
  TPortableDevice *OpenEntry(int Index);
  std::shared_ptr<DeviceActor> FActor;
  std::unique_ptr<DeviceBackend> FBackend;
  quint32 FDeviceCount = 0;
  TDeviceList FDeviceList;
  std::unique_ptr<TPortableDevice> FCurrentDevice;
};

class TPortableDevice {
 public:
  // Opens the device; raises EOleSysError when it cannot (busy, gone).
  TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceID);
  // Frees the content and all its objects and closes the device.
  ~TPortableDevice();
  TPortableDevice(const TPortableDevice &) = delete;
  TPortableDevice &operator=(const TPortableDevice &) = delete;

  TPortableDeviceContent *Content() const { return FContent.get(); }
  const QString &DeviceID() const { return FDeviceID; }
  // As the manager lists them; raise EOleSysError when they cannot be read.
  QString DeviceName() const;
  QString Manufacturer() const;
  QString Description() const;
  // Read from the device every time; empty or 0 when it does not tell.
  QString Firmware() const;
  QString Model() const;
  QString Protocol() const;
  QString SerialNumber() const;
  quint32 PowerSource() const;  // 0 battery, 1 external
  quint32 PowerLevel() const;   // percent
  quint32 DeviceType() const;
  // "Battery", "External"; empty for other values.
  QString PowerSourceAsString() const;
  // "Generic", "Camera", "Media Player", "Phone", "Video", "Personal
  // Information Manager", "Audio Recorder"; empty for other values.
  QString DeviceTypeAsString() const;

  // For the content and its objects.
  const std::shared_ptr<DeviceActor> &Actor() const;
  const std::shared_ptr<DeviceSession> &Session() const { return FSession; }

 private:
  QString ManagerText(TDeviceText Kind, const QString &Label) const;
  QString DeviceTextProperty(TDeviceKey Key) const;
  quint32 DeviceNumberProperty(TDeviceKey Key) const;

  TPortableDeviceManager *FDeviceManager;
  std::shared_ptr<DeviceSession> FSession;
  std::unique_ptr<TPortableDeviceContent> FContent;
  std::unique_ptr<TPortableDeviceObject> FDeviceObject;
  QString FDeviceID;
};
