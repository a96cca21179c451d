/*
 * Reaches real devices through libmtp and turns its lists, texts and errors into the types of the
 * back end interface. A search notes where on the USB bus each device sits; opening looks for it
 * there again and hands the libmtp handle to a session. The session lists storages and folders on
 * request and remembers a storage number and handle for every ID it gives out, so a folder or file
 * can only be listed or read after its parent was listed. File data flows from libmtp through two
 * callbacks into the caller's sink. Errors come from the handle's error stack, which is cleared
 * before a request so that old entries are not taken for new ones.
 */
#include "PortableDeviceMtp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <libmtp.h>
#include <mutex>
#include <unistd.h>

namespace {

// libmtp has to be initialised before its other calls. The flag is static, so this happens once
// per process however many back ends are created.
void InitLibMtp() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

// Takes over a string that libmtp allocated and frees it, so the caller must not use Text
// afterwards. A null pointer gives an empty text, and free accepts it as well.
QString TakeText(char *Text) {
  const QString s = Text ? QString::fromUtf8(Text).trimmed() : QString();
  free(Text);
  return s;
}

// Files in sysfs and proc end with a line feed, which trimming removes. A file that cannot be
// opened gives an empty text, the same as an empty one; callers treat both as not told.
QString ReadSysText(const QString &Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

// Trouble in the USB layer or while connecting counts as a device that is gone, since the handle
// is of no further use then.
HRESULT FromLibMtpError(LIBMTP_error_number_t Error) {
  switch (Error) {
    case LIBMTP_ERROR_NONE: return S_OK;
    case LIBMTP_ERROR_NO_DEVICE_ATTACHED:
    case LIBMTP_ERROR_USB_LAYER:
    case LIBMTP_ERROR_CONNECTING: return E_DEVICE_NOT_CONNECTED;
    case LIBMTP_ERROR_CANCELLED: return E_TRANSFER_CANCELLED;
    case LIBMTP_ERROR_MEMORY_ALLOCATION: return HRESULT_FROM_WIN32(8);
    default: return E_DEVICE_FAILURE;
  }
}

// The MTP format code of a libmtp file type.
uint16_t FormatCode(LIBMTP_filetype_t Type) {
  // A type without a case of its own still gets a code, Undefined, so EnumObjects can list every
  // object whatever its type.
  switch (Type) {
    case LIBMTP_FILETYPE_FOLDER: return MtpFormat::Association;
    case LIBMTP_FILETYPE_WAV: return 0x3008;
    case LIBMTP_FILETYPE_MP3: return 0x3009;
    case LIBMTP_FILETYPE_WMA: return 0xB901;
    case LIBMTP_FILETYPE_OGG: return 0xB902;
    case LIBMTP_FILETYPE_AUDIBLE: return 0xB904;
    case LIBMTP_FILETYPE_MP4: return 0xB982;
    case LIBMTP_FILETYPE_UNDEF_AUDIO: return MtpFormat::UndefinedAudio;
    case LIBMTP_FILETYPE_WMV: return 0xB981;
    case LIBMTP_FILETYPE_AVI: return 0x300A;
    case LIBMTP_FILETYPE_MPEG: return 0x300B;
    case LIBMTP_FILETYPE_ASF: return 0x300C;
    case LIBMTP_FILETYPE_QT: return MtpFormat::QuickTime;
    case LIBMTP_FILETYPE_UNDEF_VIDEO: return MtpFormat::UndefinedVideo;
    case LIBMTP_FILETYPE_JPEG: return 0x3801;
    case LIBMTP_FILETYPE_JFIF: return 0x3808;
    case LIBMTP_FILETYPE_TIFF: return 0x380D;
    case LIBMTP_FILETYPE_BMP: return 0x3804;
    case LIBMTP_FILETYPE_GIF: return 0x3807;
    case LIBMTP_FILETYPE_PICT: return 0x380A;
    case LIBMTP_FILETYPE_PNG: return 0x380B;
    case LIBMTP_FILETYPE_VCALENDAR1: return 0xBE02;
    case LIBMTP_FILETYPE_VCALENDAR2: return 0xBE03;
    case LIBMTP_FILETYPE_VCARD2: return 0xBB82;
    case LIBMTP_FILETYPE_VCARD3: return 0xBB83;
    case LIBMTP_FILETYPE_WINDOWSIMAGEFORMAT: return 0xB881;
    case LIBMTP_FILETYPE_WINEXEC: return 0x3003;
    case LIBMTP_FILETYPE_TEXT: return 0x3004;
    case LIBMTP_FILETYPE_HTML: return 0x3005;
    case LIBMTP_FILETYPE_FIRMWARE: return MtpFormat::Firmware;
    case LIBMTP_FILETYPE_AAC: return 0xB903;
    case LIBMTP_FILETYPE_FLAC: return 0xB906;
    case LIBMTP_FILETYPE_MP2: return 0xB983;
    case LIBMTP_FILETYPE_DOC: return 0xBA83;
    case LIBMTP_FILETYPE_XML: return 0xBA82;
    case LIBMTP_FILETYPE_XLS: return 0xBA85;
    case LIBMTP_FILETYPE_PPT: return 0xBA86;
    case LIBMTP_FILETYPE_JP2: return 0x380F;
    case LIBMTP_FILETYPE_JPX: return 0x3810;
    case LIBMTP_FILETYPE_ALBUM: return MtpFormat::AbstractAudioAlbum;
    case LIBMTP_FILETYPE_PLAYLIST: return MtpFormat::AbstractAudioVideoPlaylist;
    default: return MtpFormat::Undefined;
  }
}

// One open device. Every call but the object properties of the base class
// comes on the device thread.
class MtpDeviceSession : public DeviceSession {
 public:
  // Takes ownership of Device. No listing ever tells of the device object itself, so it is
  // recorded here and its properties can be read at once.
  MtpDeviceSession(LIBMTP_mtpdevice_t *Device, const QString &Name) : FDevice(Device) {
    TObjectInfo device;
    device.Name = Name;
    device.Content = ctFunctionalObject;
    Record(QStringLiteral("DEVICE"), device);
  }
  // This calls into libmtp, so the last shared pointer to the session has to be dropped on the
  // device thread.
  ~MtpDeviceSession() override { LIBMTP_Release_Device(FDevice); }

  HRESULT EnumObjects(const QString &ParentId, QStringList &Children) override;
  HRESULT GetDeviceProperty(TDeviceKey Key, QVariant &Value) override;
  HRESULT ReadObject(const QString &ObjectId, DeviceDataSink &Sink) override;

 private:
  // How libmtp addresses an object behind one of our IDs. It is kept apart from the recorded
  // properties because only the device thread uses it, so it needs no lock.
  struct TPlace {
    uint32_t Storage = 0;
    uint32_t Handle = 0;  // LIBMTP_FILES_AND_FOLDERS_ROOT for a storage
    bool Folder = false;
    bool Writable = false;
  };
  // The first error on the device's error stack (the stack is cleared).
  HRESULT TakeError(HRESULT Otherwise);
  HRESULT EnumStorages(QStringList &Children);

  LIBMTP_mtpdevice_t *FDevice;
  QHash<QString, TPlace> FPlaces;
};

// Otherwise is the answer when the stack is empty or its first entry maps to success, so a caller
// that saw a request fail gets a failure as long as it passes one. The code is read before the
// stack is cleared, because clearing frees the entries.
HRESULT MtpDeviceSession::TakeError(HRESULT Otherwise) {
  HRESULT hr = Otherwise;
  if (const LIBMTP_error_t *e = LIBMTP_Get_Errorstack(FDevice))
    hr = FromLibMtpError(e->errornumber);
  LIBMTP_Clear_Errorstack(FDevice);
  return FAILED(hr) ? hr : Otherwise;
}

HRESULT MtpDeviceSession::EnumStorages(QStringList &Children) {
  LIBMTP_Clear_Errorstack(FDevice);
  if (LIBMTP_Get_Storage(FDevice, LIBMTP_STORAGE_SORTBY_NOTSORTED) < 0)
    return TakeError(E_DEVICE_FAILURE);
  for (LIBMTP_devicestorage_t *s = FDevice->storage; s; s = s->next) {
    // The letter keeps storages and objects apart, as their numbers may coincide: storage 0x10001
    // becomes s10001, while an object with that number would be o10001.
    const QString id = QLatin1Char('s') + QString::number(s->id, 16).toUpper();
    TObjectInfo info;
    info.Name = QString::fromUtf8(s->StorageDescription).trimmed();
    // The description is the name a user knows; the volume identifier only stands in when it is
    // blank.
    if (info.Name.isEmpty()) info.Name = QString::fromUtf8(s->VolumeIdentifier).trimmed();
    info.ParentId = QStringLiteral("DEVICE");
    info.Content = ctFunctionalObject;
    // In MTP an access capability of 0 means read and write; the other values are forms of
    // read-only.
    info.Writable = s->AccessCapability == 0;
    Record(id, info);
    // With the root handle in its place, a storage can be listed by EnumObjects just like a
    // folder.
    FPlaces.insert(id, TPlace{s->id, LIBMTP_FILES_AND_FOLDERS_ROOT, true, info.Writable});
    Children.append(id);
  }
  return S_OK;
}

HRESULT MtpDeviceSession::EnumObjects(const QString &ParentId, QStringList &Children) {
  Children.clear();
  if (ParentId == QLatin1String("DEVICE")) return EnumStorages(Children);
  const auto place = FPlaces.constFind(ParentId);
  if (place == FPlaces.constEnd()) return E_OBJECT_NOT_FOUND;
  if (!place->Folder) return S_OK;  // a file: no request
  // A copy, not the iterator: the inserts into FPlaces below may rehash the table and leave the
  // iterator invalid.
  const TPlace parent = *place;
  // This must come before the request, because a null list is told from an empty folder only by
  // what is on the stack afterwards.
  LIBMTP_Clear_Errorstack(FDevice);
  LIBMTP_file_t *files = LIBMTP_Get_Files_And_Folders(FDevice, parent.Storage, parent.Handle);
  // An empty folder gives no list either: only the error stack tells.
  if (!files && LIBMTP_Get_Errorstack(FDevice)) return TakeError(E_DEVICE_FAILURE);
  // The list belongs to us and is freed node by node. The step is at the end of the body, where
  // next is read before its node is destroyed.
  for (LIBMTP_file_t *f = files; f;) {
    // Item 42 becomes o2A. The ID is derived from the handle alone, so listing the folder again
    // gives the same one.
    const QString id = QLatin1Char('o') + QString::number(f->item_id, 16).toUpper();
    const bool folder = f->filetype == LIBMTP_FILETYPE_FOLDER;
    const uint16_t code = FormatCode(f->filetype);
    TObjectInfo info;
    info.Name = QString::fromUtf8(f->filename);
    info.OriginalName = info.Name;
    info.ParentId = ParentId;
    info.Content = folder ? ctFolder : ContentTypeFromFormatCode(code);
    info.Format = folder ? ofPropsOnly : ObjectFormatFromCode(code);
    // A folder gets 0 and not -1, so asking for its size succeeds.
    info.Size = folder ? 0 : qint64(f->filesize);
    // libmtp gives the time as a true instant: no local-time shift here.
    if (f->modificationdate > 0)
      info.Modified = QDateTime::fromSecsSinceEpoch(qint64(f->modificationdate), Qt::UTC);
    info.Writable = parent.Writable;
    Record(id, info);
    // Whether objects can be written is known per storage only; the flag is handed down from
    // folder to folder as they are listed.
    FPlaces.insert(id, TPlace{f->storage_id, f->item_id, folder, parent.Writable});
    Children.append(id);
    LIBMTP_file_t *next = f->next;
    LIBMTP_destroy_file_t(f);
    f = next;
  }
  return S_OK;
}

// Asks the device each time and keeps nothing. Texts share the check at the end; numbers are never
// empty and pass it.
HRESULT MtpDeviceSession::GetDeviceProperty(TDeviceKey Key, QVariant &Value) {
  Value.clear();
  LIBMTP_Clear_Errorstack(FDevice);
  switch (Key) {
    case TDeviceKey::Firmware: Value = TakeText(LIBMTP_Get_Deviceversion(FDevice)); break;
    case TDeviceKey::Model: Value = TakeText(LIBMTP_Get_Modelname(FDevice)); break;
    case TDeviceKey::SerialNumber: Value = TakeText(LIBMTP_Get_Serialnumber(FDevice)); break;
    case TDeviceKey::Protocol: {
      // An extension microsoft.com of version 1.0 gives "MTP: 1.00", as the minor number is padded
      // to two digits. Without that extension the text stays "MTP".
      QString protocol = QStringLiteral("MTP");
      for (auto *e = FDevice->extensions; e; e = e->next)
        if (qstrcmp(e->name, "microsoft.com") == 0)
          protocol +=
              QStringLiteral(": %1.%2").arg(e->major).arg(e->minor, 2, 10, QLatin1Char('0'));
      Value = protocol;
      break;
    }
    case TDeviceKey::PowerSource:
    case TDeviceKey::PowerLevel: {
      uint8_t maximum = 0, current = 0;
      const bool battery = LIBMTP_Get_Batterylevel(FDevice, &maximum, &current) == 0;
      // A failed battery query is an answer here, not an error, so its entries are removed.
      LIBMTP_Clear_Errorstack(FDevice);
      // A device that tells no battery level runs on external power.
      if (Key == TDeviceKey::PowerSource) {
        Value = quint32(battery ? 0 : 1);
      } else {
        if (!battery) return E_NOTIMPL;
        // Scales to percent and rounds down: level 6 of 8 gives 75. With a maximum of 0 there is
        // nothing to scale by, so the level is passed on as it is.
        Value = quint32(maximum > 0 ? current * 100u / maximum : current);
      }
      break;
    }
    case TDeviceKey::DeviceType: {
      // MTP does not say what a device is; an Android device is a phone.
      quint32 type = 0;
      for (auto *e = FDevice->extensions; e; e = e->next)
        if (qstrcmp(e->name, "android.com") == 0) type = 3;
      Value = type;
      break;
    }
    default: return E_NOTIMPL;
  }
  // An empty text may mean a failed request or a device that has nothing to tell. The error stack
  // decides; without an entry the answer is E_NOTIMPL.
  if (Value.typeId() == QMetaType::QString && Value.toString().isEmpty())
    return TakeError(E_NOTIMPL);
  return S_OK;
}

// What libmtp passes back to both callbacks. It lives on the stack of ReadObject, which is enough
// because the transfer ends before that call returns.
struct TTransfer {
  DeviceDataSink *Sink;
};

// Put may wait for a slow reader, and this holds up the transfer and the device thread with it.
uint16_t PutChunk(void *, void *Private, uint32_t SendLen, unsigned char *Data, uint32_t *PutLen) {
  // The bytes are always taken: a reader that has gone is told to libmtp
  // through the progress call, which cancels the transfer properly.
  static_cast<TTransfer *>(Private)->Sink->Put(reinterpret_cast<const char *>(Data), SendLen);
  *PutLen = SendLen;
  return LIBMTP_HANDLER_RETURN_OK;
}

// Any value but 0 makes libmtp cancel the transfer.
int TransferProgress(uint64_t const, uint64_t const, void const *const Data) {
  return static_cast<const TTransfer *>(Data)->Sink->ReaderGone() ? 1 : 0;
}

// Runs the whole transfer before it returns. Folders and storages are refused along with unknown
// IDs, since they have no data.
HRESULT MtpDeviceSession::ReadObject(const QString &ObjectId, DeviceDataSink &Sink) {
  const auto place = FPlaces.constFind(ObjectId);
  if (place == FPlaces.constEnd() || place->Folder) return E_OBJECT_NOT_FOUND;
  TTransfer transfer{&Sink};
  LIBMTP_Clear_Errorstack(FDevice);
  if (LIBMTP_Get_File_To_Handler(FDevice, place->Handle, PutChunk, &transfer, TransferProgress,
                                 &transfer) == 0) {
    // Even a successful transfer may leave entries behind; they must not be blamed on the next
    // request.
    LIBMTP_Clear_Errorstack(FDevice);
    return S_OK;
  }
  // Checked ahead of the error stack: a cancelled transfer also makes the call fail, and it would
  // otherwise be reported as a fault of the device.
  if (Sink.ReaderGone()) {
    LIBMTP_Clear_Errorstack(FDevice);
    return E_TRANSFER_CANCELLED;
  }
  return TakeError(E_DEVICE_READ_FAULT);
}

}  // namespace

// ================================================================ helpers

bool ReadUsbDescriptor(uint32_t Bus, uint32_t DevNum, TUsbDescriptor &Descriptor,
                       const QString &SysRoot) {
  // Emptied first, so that after a result of false the caller holds blank texts and can fall back
  // on others.
  Descriptor = TUsbDescriptor{};
  const QDir root(SysRoot);
  for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Interfaces ("1-2:1.0") have no numbers of their own.
    if (name.contains(QLatin1Char(':'))) continue;
    const QString dir = SysRoot + QLatin1Char('/') + name + QLatin1Char('/');
    bool okBus = false, okDev = false;
    // toUInt gives 0 for a text that is no number, so the flags are needed to keep an unreadable
    // file from matching a bus or device number of 0.
    if (ReadSysText(dir + QStringLiteral("busnum")).toUInt(&okBus) != Bus || !okBus ||
        ReadSysText(dir + QStringLiteral("devnum")).toUInt(&okDev) != DevNum || !okDev)
      continue;
    Descriptor.Serial = ReadSysText(dir + QStringLiteral("serial"));
    Descriptor.Manufacturer = ReadSysText(dir + QStringLiteral("manufacturer"));
    Descriptor.Product = ReadSysText(dir + QStringLiteral("product"));
    return true;
  }
  return false;
}

// Every open descriptor of a process appears in its fd folder as a link to the opened file. The
// first process with a link to DeviceNode is reported, even if several have it open.
bool FindDeviceUser(const QString &DeviceNode, TDeviceUser &User, const QString &ProcRoot) {
  User = TDeviceUser{};
  const QString self = QString::number(::getpid());
  const QDir proc(ProcRoot);
  for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    pid.toLongLong(&numeric);
    // Only the folders named by a number are processes. Our own is left out, as the message is to
    // name another program.
    if (!numeric || pid == self) continue;
    const QString fdDir = ProcRoot + QLatin1Char('/') + pid + QStringLiteral("/fd");
    // Other users' descriptors cannot be read: they are passed over.
    for (const QFileInfo &fd :
         QDir(fdDir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
      if (!fd.isSymLink() || fd.symLinkTarget() != DeviceNode) continue;
      User.Pid = pid.toLongLong();
      User.Name = ReadSysText(ProcRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
      // The process may have ended since its link was read; its number then serves as the name.
      if (User.Name.isEmpty()) User.Name = pid;
      return true;
    }
  }
  return false;
}

// ================================================================ MtpDeviceBackend

MtpDeviceBackend::MtpDeviceBackend() = default;
MtpDeviceBackend::~MtpDeviceBackend() = default;

// The old results are dropped before the search, so after a failure no device can be opened until
// a later listing succeeds.
HRESULT MtpDeviceBackend::ListDevices(QList<TDeviceListing> &Devices) {
  Devices.clear();
  FPlaces.clear();
  FListed.clear();
  InitLibMtp();
  LIBMTP_raw_device_t *raw = nullptr;
  int count = 0;
  const LIBMTP_error_number_t err = LIBMTP_Detect_Raw_Devices(&raw, &count);
  // No device on the bus (or no USB at all) is an empty list, not a failure.
  if (err == LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
    free(raw);
    return S_OK;
  }
  if (err != LIBMTP_ERROR_NONE) {
    free(raw);
    return FromLibMtpError(err);
  }
  for (int i = 0; i < count; ++i) {
    const LIBMTP_raw_device_t &r = raw[i];
    TUsbDescriptor usb;
    // The result is not needed: when nothing is found, usb stays blank and the names from libmtp's
    // table are used below.
    ReadUsbDescriptor(r.bus_location, r.devnum, usb);
    const QString vendor = QString::fromUtf8(r.device_entry.vendor);
    const QString product = QString::fromUtf8(r.device_entry.product);
    // Without a serial number the place on the bus tells devices apart.
    const QString serial = !usb.Serial.isEmpty()
                               ? usb.Serial
                               : QStringLiteral("%1-%2").arg(r.bus_location).arg(r.devnum);
    TDeviceListing d;
    d.DeviceId = DeviceIdentity(r.device_entry.vendor_id, r.device_entry.product_id, serial);
    d.FriendlyName = !usb.Product.isEmpty() ? usb.Product : product;
    d.Manufacturer = !usb.Manufacturer.isEmpty() ? usb.Manufacturer : vendor;
    d.Description = product.isEmpty() ? d.FriendlyName : product;
    // OpenDevice starts from this entry, as the ID alone does not tell where the device sits.
    FPlaces.insert(d.DeviceId, TUsbPlace{r.bus_location, r.devnum, r.device_entry.vendor_id,
                                         r.device_entry.product_id});
    Devices.append(d);
  }
  // Not before the loop is done, because r refers into this array.
  free(raw);
  FListed = Devices;
  return S_OK;
}

// Session stays null unless the result is S_OK. Message is filled only when the device is present
// but libmtp could not open it.
HRESULT MtpDeviceBackend::OpenDevice(const QString &DeviceId, const TDeviceClientInfo &Client,
                                     std::shared_ptr<DeviceSession> &Session, QString &Message) {
  // MTP has no place for a client description: the device is not told.
  Q_UNUSED(Client);
  Session.reset();
  Message.clear();
  const auto place = FPlaces.constFind(DeviceId);
  if (place == FPlaces.constEnd()) return E_DEVICE_NOT_CONNECTED;
  InitLibMtp();
  // The device as the bus has it now: it may have gone since the listing.
  LIBMTP_raw_device_t *raw = nullptr;
  int count = 0;
  // A failed search counts as no devices, which leads to E_DEVICE_NOT_CONNECTED below.
  if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE) count = 0;
  LIBMTP_raw_device_t *found = nullptr;
  // Vendor and product are compared too, as another device may have been given the same bus and
  // device number since.
  for (int i = 0; i < count; ++i)
    if (raw[i].bus_location == place->Bus && raw[i].devnum == place->DevNum &&
        raw[i].device_entry.vendor_id == place->Vendor &&
        raw[i].device_entry.product_id == place->Product)
      found = &raw[i];
  if (!found) {
    free(raw);
    return E_DEVICE_NOT_CONNECTED;
  }
  // Uncached, because listing single folders with LIBMTP_Get_Files_And_Folders requires it; it
  // also spares reading the whole content of the device at this point.
  LIBMTP_mtpdevice_t *device = LIBMTP_Open_Raw_Device_Uncached(found);
  // found points into raw, so the array can only be freed after the open call.
  free(raw);
  if (!device) {
    TDeviceUser user;
    // Bus and device number are padded to three digits, as in the names of the device nodes;
    // FindDeviceUser compares the whole path.
    const QString node = QStringLiteral("/dev/bus/usb/%1/%2")
                             .arg(place->Bus, 3, 10, QLatin1Char('0'))
                             .arg(place->DevNum, 3, 10, QLatin1Char('0'));
    if (FindDeviceUser(node, user)) {
      Message = DeviceBusyMessage(user.Name, user.Pid);
      return E_DEVICE_BUSY;
    }
    Message = DeviceOpenFailedMessage();
    return E_DEVICE_FAILURE;
  }
  QString name;
  // When the device told no name this fails and name stays empty; the session opens all the same.
  DeviceText(DeviceId, TDeviceText::FriendlyName, name);
  // From here the session owns the handle and releases it.
  Session = std::make_shared<MtpDeviceSession>(device, name);
  return S_OK;
}
