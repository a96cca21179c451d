#pragma once

// A folder that plays portable devices, for the tests and for trying the
// device program without a phone: CreateDeviceBackend uses it when the
// environment variable CORVANE_DEVICE_SIM names the folder.
//
// Every subfolder that holds a "device.ini" is one device; its own
// subfolders are the device's storages, and below them folders and files
// are the device's folders and files. Nothing is ever written there.
//
// device.ini:
//   [Device]
//   Name=Pixel 7              friendly name (none: the device does not tell it)
//   Manufacturer=Google
//   Description=Android phone
//   Model=Pixel 7
//   Serial=2A191FDH300CGR     with Vendor and Product the device's identity
//   Vendor=18D1               USB vendor and product ID, hexadecimal
//   Product=4EE1
//   Firmware=UQ1A.240205
//   Protocol=MTP: 1.00
//   PowerSource=0             0 battery, 1 external
//   PowerLevel=87
//   Type=3                    0 generic, 1 camera, 2 media player, 3 phone, ...
//   TransferSize=65536        the block size the device prefers (0: none)
//   Busy=gvfsd-mtp            the device is held by that program: opening fails
//
// Faults, each keyed by a path below the device folder ("DCIM/Camera/a.jpg",
// the storage first):
//   [Unlistable]      the folder cannot be listed; value: Windows error (31)
//   [ReportedSize]    the file reports this size instead of its own
//   [UnreadableTime]  the file tells no modification time
//   [ReadFault]       reading fails after this many bytes (error 30)

#include "PortableDeviceBackend.h"

#include <QHash>

class SimulatedDeviceBackend : public DeviceBackend {
 public:
  explicit SimulatedDeviceBackend(const QString &Root);

  HRESULT ListDevices(QList<TDeviceListing> &Devices) override;
  HRESULT OpenDevice(const QString &DeviceId, const TDeviceClientInfo &Client,
                     std::shared_ptr<DeviceSession> &Session, QString &Message) override;

 private:
  QString FRoot;
  QHash<QString, QString> FFolders;  // device ID -> its folder
};

class SimulatedDeviceSession : public DeviceSession {
 public:
  SimulatedDeviceSession(const QString &Folder, const TDeviceClientInfo &Client);
  ~SimulatedDeviceSession() override;

  HRESULT EnumObjects(const QString &ParentId, QStringList &Children) override;
  HRESULT GetDeviceProperty(TDeviceKey Key, QVariant &Value) override;
  HRESULT ReadObject(const QString &ObjectId, DeviceDataSink &Sink) override;
  uint32_t PreferredTransferSize() const override { return FTransferSize; }

  // What the program told the device of itself when it opened it.
  const TDeviceClientInfo &Client() const { return FClient; }

 private:
  struct TFaults;
  QString IdOf(const QString &RelPath, bool Storage);
  QString FFolder;
  TDeviceClientInfo FClient;
  std::unique_ptr<TFaults> FFaults;
  uint32_t FTransferSize = 0;
  QHash<QString, QString> FPaths;  // object ID -> path below the device folder
  QHash<QString, QString> FIds;    // and back
  int FNextObject = 1;
  int FNextStorage = 0x10001;
};
