/*
 * Checks how the manager lists, finds and opens devices, what it reports when that fails, and how
 * the libmtp back end reads process and USB details. Most tests write device.ini folders, build a
 * manager over them and then select a device by index, name or ID. The manager works from the list
 * it took when it was made, so folders come first and later changes need a Refresh. Selecting
 * replaces the selected device, and a failed selection leaves none. Errors arrive as EOleSysError,
 * whose text and code are compared.
 */
#include "DeviceTestHelpers.h"
#include "PortableDeviceMtp.h"
#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// The text has a single section and ends with a line break, so a test can append another [Device]
// line to it.
const char *const PhoneIni =
    "[Device]\nName=Pixel 7\nManufacturer=Google\nDescription=Android phone\nModel=Pixel 7 Pro\n"
    "Serial=2A191FDH\nVendor=18D1\nProduct=4EE1\nFirmware=UQ1A.240205\nProtocol=MTP: 1.00\n"
    "PowerSource=0\nPowerLevel=87\nType=3\n";

// Add the devices to Root before calling this. Tests declare the root first, so that it is
// destroyed after the manager.
std::unique_ptr<TPortableDeviceManager> Manager(const SimRoot &Root) {
  return std::make_unique<TPortableDeviceManager>(
      std::make_unique<SimulatedDeviceBackend>(Root.Path()));
}

// The message of the EOleSysError that Action raises; empty when none.
template <class F>
QString RaisedMessage(F Action, int32_t *Code = nullptr) {
  // Only EOleSysError is caught; another exception leaves the helper and fails the test. Code
  // keeps its old value when nothing is raised.
  try {
    Action();
  } catch (const EOleSysError &e) {
    if (Code) *Code = e.ErrorCode();
    return e.Message();
  }
  return {};
}

}  // namespace

TEST(DeviceManager, NoDeviceGivesAnEmptyList) {
  SimRoot root;
  auto manager = Manager(root);
  EXPECT_EQ(manager->DeviceCount(), 0u);
  EXPECT_EQ(manager->DeviceList().Count(), 0);
  EXPECT_EQ(manager->GetDevice(0), nullptr);
  EXPECT_EQ(manager->SelectedDevice(), nullptr);
}

// On a machine without a phone, libmtp finds nothing and says so without
// failing; with one attached the list is simply not empty.
TEST(DeviceManager, LibMtpDetectionWithoutDevice) {
  std::unique_ptr<TPortableDeviceManager> manager;
  ASSERT_NO_THROW(
      manager = std::make_unique<TPortableDeviceManager>(std::make_unique<MtpDeviceBackend>()));
  // Real hardware would make the checks below fail for no fault of the code, so the test is
  // skipped then.
  if (manager->DeviceCount() > 0) GTEST_SKIP() << "an MTP device is attached";
  EXPECT_EQ(manager->DeviceList().Count(), 0);
  EXPECT_EQ(manager->GetDeviceByName("Pixel 7"), nullptr);
}

TEST(DeviceManager, OpensADeviceAndReadsItsProperties) {
  SimRoot root;
  root.AddDevice("phone", PhoneIni);
  root.AddDevice("camera", "[Device]\nName=EOS\nType=1\nPowerSource=1\nSerial=C1\n");
  // A folder without a device.ini is not a device, so the count stays at 2.
  root.AddFolder("not-a-device/DCIM");
  auto manager = Manager(root);
  ASSERT_EQ(manager->DeviceCount(), 2u);
  // In the order found (the simulation lists folders by name).
  EXPECT_EQ(manager->DeviceList().Data(0).FriendlyName, "EOS");
  // The ID joins vendor, product and serial number. 18D1 and 4EE1 become lower case while the
  // serial number keeps its case. The phone is at 1 although it was added first, because "camera"
  // sorts before "phone".
  EXPECT_EQ(manager->DeviceList().DeviceId(1), "mtp:18d1:4ee1:2A191FDH");

  TPortableDevice *device = manager->GetDevice(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(manager->SelectedDevice(), device);
  EXPECT_EQ(device->DeviceID(), "mtp:18d1:4ee1:2A191FDH");
  EXPECT_EQ(device->DeviceName(), "Pixel 7");
  EXPECT_EQ(device->Manufacturer(), "Google");
  EXPECT_EQ(device->Description(), "Android phone");
  EXPECT_EQ(device->Model(), "Pixel 7 Pro");
  EXPECT_EQ(device->SerialNumber(), "2A191FDH");
  EXPECT_EQ(device->Firmware(), "UQ1A.240205");
  EXPECT_EQ(device->Protocol(), "MTP: 1.00");
  EXPECT_EQ(device->PowerSource(), 0u);
  EXPECT_EQ(device->PowerLevel(), 87u);
  EXPECT_EQ(device->PowerSourceAsString(), "Battery");
  EXPECT_EQ(device->DeviceTypeAsString(), "Phone");
  // The program described itself to the device.
  auto *session = dynamic_cast<SimulatedDeviceSession *>(device->Session().get());
  // The cast gives null for any other kind of session, so this also proves that the simulation is
  // in use.
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Client().Name, "Quorvel PortableDeviceUtils");
  EXPECT_EQ(session->Client().Revision, 4u);

  // Properties the device does not tell read as empty or 0.
  TPortableDevice *camera = manager->GetDevice(0);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Firmware(), "");
  EXPECT_EQ(camera->PowerLevel(), 0u);
  EXPECT_EQ(camera->PowerSourceAsString(), "External");
  EXPECT_EQ(camera->DeviceTypeAsString(), "Camera");
  EXPECT_EQ(camera->Manufacturer(), "");

  // An index out of range is not an error, but it still drops the camera that was selected until
  // now.
  EXPECT_EQ(manager->GetDevice(-1), nullptr);
  EXPECT_EQ(manager->SelectedDevice(), nullptr);
}

TEST(DeviceManager, TextsOutsideTheTablesAreEmpty) {
  // Each table is tried past its end: power source 2 and type 7 have no text, while source 1 and
  // type 6 do.
  const struct {
    const char *ini;
    const char *power;
    const char *type;
  } cases[] = {
      {"PowerSource=2\nType=7\n", "", ""},
      {"PowerSource=1\nType=6\n", "External", "Audio Recorder"},
      {"Type=5\n", "Battery", "Personal Information Manager"},  // no source told: 0 is read
  };
  for (const auto &c : cases) {
    SimRoot root;
    root.AddDevice("d", QStringLiteral("[Device]\nName=D\n") + c.ini);
    auto manager = Manager(root);
    TPortableDevice *device = manager->GetDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DeviceTypeAsString(), c.type) << c.ini;
    EXPECT_EQ(device->PowerSourceAsString(), c.power) << c.ini;
  }
}

TEST(DeviceManager, FindsDevicesByNameAndIdInAnyLetterCase) {
  SimRoot root;
  // Vendor and Product are left out here, which gives the 0000 parts in the ID expected below.
  root.AddDevice("a", "[Device]\nName=Galaxy\nSerial=A1\n");
  root.AddDevice("b", "[Device]\nName=galaxy\nSerial=B2\n");
  root.AddDevice("c", "[Device]\nName=Other\nSerial=C3\nVendor=04E8\nProduct=6860\n");
  auto manager = Manager(root);
  ASSERT_EQ(manager->DeviceCount(), 3u);
  // Two devices of one name: the first in list order.
  TPortableDevice *device = manager->GetDeviceByName("GALAXY");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->DeviceID(), "mtp:0000:0000:A1");
  // Letter case is ignored in the whole ID, including the serial number: c3 finds C3.
  device = manager->GetDeviceByID("MTP:04E8:6860:c3");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->DeviceName(), "Other");
  // A name that is not there closes the selected device.
  EXPECT_EQ(manager->GetDeviceByName("Pixel"), nullptr);
  EXPECT_EQ(manager->SelectedDevice(), nullptr);
}

TEST(DeviceManager, DeviceWithoutNameIsListedAsUnknownAndOpens) {
  SimRoot root;
  root.AddDevice("anon", "[Device]\nSerial=X\n");
  auto manager = Manager(root);
  ASSERT_EQ(manager->DeviceCount(), 1u);
  // The placeholder exists only in the list. Opening by ID works without a name, but asking the
  // opened device for its name raises an error.
  EXPECT_EQ(manager->DeviceList().Data(0).FriendlyName, "<Unknown device>");
  TPortableDevice *device = manager->GetDeviceByID(manager->DeviceList().DeviceId(0));
  ASSERT_NE(device, nullptr);
  const QString message = RaisedMessage([&] { device->DeviceName(); });
  EXPECT_TRUE(
      message.startsWith("Error calling: TPortableDevice.GetDeviceName:"
                         "IDeviceManager.GetDeviceFriendlyName : "))
      << message.toStdString();
}

TEST(DeviceManager, BusyDeviceNamesTheProgramThatHoldsIt) {
  SimRoot root;
  // The appended line lands in the [Device] section and names the program that holds the device.
  root.AddDevice("phone", QString(PhoneIni) + "Busy=gvfsd-mtp\n");
  auto manager = Manager(root);
  int32_t code = 0;
  const QString message = RaisedMessage([&] { manager->GetDevice(0); }, &code);
  // The low 16 bits, 0xAA, are the system error 170; the cast avoids comparing a negative number.
  EXPECT_EQ(quint32(code), 0x800700AAu);
  EXPECT_TRUE(message.startsWith("Error calling: TPortableDevice.Create:IPortableDevice.Open : "))
      << message.toStdString();
  EXPECT_TRUE(message.contains("gvfsd-mtp")) << message.toStdString();
  EXPECT_TRUE(message.endsWith("(0x800700AA)")) << message.toStdString();
  EXPECT_EQ(manager->SelectedDevice(), nullptr);
}

TEST(DeviceManager, DeviceUnpluggedAfterTheListingFailsToOpen) {
  SimRoot root;
  root.AddDevice("phone", PhoneIni);
  auto manager = Manager(root);
  // Opening works once, so the later failure can only come from the removed folder. It also shows
  // that asking for the same index opens the device again instead of returning the open one.
  ASSERT_NE(manager->GetDevice(0), nullptr);
  ASSERT_TRUE(QDir(root.Path() + "/phone").removeRecursively());
  const QString message = RaisedMessage([&] { manager->GetDevice(0); });
  EXPECT_EQ(message,
            "Error calling: TPortableDevice.Create:IPortableDevice.Open : The device is not "
            "connected (0x8007048F)");
  EXPECT_EQ(manager->SelectedDevice(), nullptr);
  // Until this call the list still holds the removed device.
  manager->Refresh();
  EXPECT_EQ(manager->DeviceCount(), 0u);
}

TEST(DeviceManager, EnvironmentVariableChoosesTheSimulation) {
  SimRoot root;
  root.AddDevice("phone", PhoneIni);
  qputenv(DeviceSimulationVariable, QFile::encodeName(root.Path()));
  TPortableDeviceManager manager;
  // The variable is removed right after the manager has read it and before any assertion can leave
  // the test, so that later tests do not inherit it.
  qunsetenv(DeviceSimulationVariable);
  ASSERT_EQ(manager.DeviceCount(), 1u);
  EXPECT_EQ(manager.DeviceList().Data(0).FriendlyName, "Pixel 7");
}

TEST(DeviceManager, ErrorMessagesCarryTheSystemTextAndCode) {
  // 31 is 0x1F, which gives 0x8007001F with the system's text. A code without a system text gets
  // the placeholder, and its number is then left out of the message.
  const struct {
    HRESULT code;
    const char *message;
  } cases[] = {
      {HRESULT_FROM_WIN32(31),
       "Error calling: X : A device attached to the system is not functioning (0x8007001F)"},
      {HRESULT(0x80FF1234), "Error calling: X : <Unknown error code>"},
  };
  for (const auto &c : cases) {
    int32_t code = 0;
    EXPECT_EQ(RaisedMessage([&] { WpdCheck(c.code, "X"); }, &code), c.message);
    EXPECT_EQ(code, c.code);
  }
  // S_FALSE is not S_OK but still counts as success, so nothing is raised.
  EXPECT_EQ(RaisedMessage([] { WpdCheck(S_FALSE, "X"); }), "");
}

// The pieces libmtp's back end reads of the system, on fake trees.
TEST(MtpBackend, FindsWhoHoldsADeviceAndItsUsbTexts) {
  const QString dir = TestEnv::makeTempDir();
  QDir().mkpath(dir + "/proc/4242/fd");
  QDir().mkpath(dir + "/proc/77/fd");
  QDir().mkpath(dir + "/proc/self");  // not a process number
  TestEnv::writeFile(dir + "/proc/4242/comm", "gvfsd-mtp\n");
  // Process 77 holds some other file, so having an open file is not enough; the link's target must
  // match.
  ASSERT_TRUE(QFile::link("/dev/null", dir + "/proc/77/fd/1"));
  // A link can be made to a target that does not exist, so the test needs no USB device.
  ASSERT_TRUE(QFile::link("/dev/bus/usb/001/004", dir + "/proc/4242/fd/9"));
  TDeviceUser user;
  ASSERT_TRUE(FindDeviceUser("/dev/bus/usb/001/004", user, dir + "/proc"));
  EXPECT_EQ(user.Pid, 4242);
  EXPECT_EQ(user.Name, "gvfsd-mtp");
  EXPECT_FALSE(FindDeviceUser("/dev/bus/usb/001/005", user, dir + "/proc"));

  // "1-2:1.0" gets no number files, so the search has to pass over entries without them.
  for (const char *entry : {"1-2", "1-2:1.0", "2-1"}) QDir().mkpath(dir + "/sys/" + entry);
  TestEnv::writeFile(dir + "/sys/1-2/busnum", "1\n");
  TestEnv::writeFile(dir + "/sys/1-2/devnum", "4\n");
  TestEnv::writeFile(dir + "/sys/1-2/serial", "2A191FDH\n");
  TestEnv::writeFile(dir + "/sys/1-2/product", "Pixel 7\n");
  TestEnv::writeFile(dir + "/sys/1-2/manufacturer", "Google\n");
  TestEnv::writeFile(dir + "/sys/2-1/busnum", "2\n");
  // Both devices have number 4 and differ only in the bus, so both numbers must be compared.
  TestEnv::writeFile(dir + "/sys/2-1/devnum", "4\n");
  TUsbDescriptor usb;
  ASSERT_TRUE(ReadUsbDescriptor(1, 4, usb, dir + "/sys"));
  EXPECT_EQ(usb.Serial, "2A191FDH");
  EXPECT_EQ(usb.Product, "Pixel 7");
  EXPECT_EQ(usb.Manufacturer, "Google");
  // usb still holds the texts of the first device; the empty serial number shows that they are
  // cleared when a file is not there.
  ASSERT_TRUE(ReadUsbDescriptor(2, 4, usb, dir + "/sys"));
  EXPECT_EQ(usb.Serial, "");
  EXPECT_FALSE(ReadUsbDescriptor(1, 5, usb, dir + "/sys"));
}
