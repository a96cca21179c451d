#pragma once

// Real phones, cameras and players through libmtp (Media Transfer Protocol
// over USB). Cameras that speak only PTP are not reached this way.
//
// Devices are found on the USB bus without being opened (vendor and product
// from libmtp's table, serial number and names from the USB descriptors in
// sysfs), so listing them disturbs no other program that has one open. A
// device that another program holds (the file manager's gvfs-mtp or kio
// access) cannot be opened: the error names that program when it can be
// found among the user's processes.
//
// What libmtp tells of an object comes with the listing of its folder (name,
// size, format, modification time as a true instant); the session keeps it.
// MTP gives one file name per object: it serves as name and original name.

#include "PortableDeviceBackend.h"

#include <QHash>

class MtpDeviceBackend : public DeviceBackend {
 public:
  MtpDeviceBackend();
  ~MtpDeviceBackend() override;

  HRESULT ListDevices(QList<TDeviceListing> &Devices) override;
  HRESULT OpenDevice(const QString &DeviceId, const TDeviceClientInfo &Client,
                     std::shared_ptr<DeviceSession> &Session, QString &Message) override;

 private:
  struct TUsbPlace {
    uint32_t Bus = 0;
    uint8_t DevNum = 0;
    uint16_t Vendor = 0, Product = 0;
  };
  QHash<QString, TUsbPlace> FPlaces;  // device ID -> where it was found
};

// What sysfs tells of the USB device with that bus and device number.
struct TUsbDescriptor {
  QString Serial;
  QString Manufacturer;
  QString Product;
};
bool ReadUsbDescriptor(uint32_t Bus, uint32_t DevNum, TUsbDescriptor &Descriptor,
                       const QString &SysRoot = QStringLiteral("/sys/bus/usb/devices"));

// A process other than this one that has DeviceNode (for example
// "/dev/bus/usb/001/004") open; only the user's own processes can be seen.
struct TDeviceUser {
  qint64 Pid = 0;
  QString Name;
};
bool FindDeviceUser(const QString &DeviceNode, TDeviceUser &User,
                    const QString &ProcRoot = QStringLiteral("/proc"));
