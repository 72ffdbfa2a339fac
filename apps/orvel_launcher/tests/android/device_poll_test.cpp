// The device poll against the fake adb and a local catalog file: which phone is chosen, its battery, and
// which catalog packages are looked for on it.

#include "android/device_poll.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "android/adb.hpp"
#include "orvl/testing/fake_adb.hpp"

namespace orvl::android {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Calls = std::vector<Args>;

const Args kList{"devices", "-l"};
Args battery_call(const std::string& serial) { return {"-s", serial, "shell", "dumpsys", "battery"}; }
// The one package listing a poll asks for.
Args package_list_call(const std::string& serial) { return {"-s", serial, "shell", "pm", "list", "packages"}; }

// Catalog order: an app with a package name, one whose id serves as its package, a desktop-only app, one
// whose package name would be parsed by the phone's shell, and one the phone does not have.
const char* kCatalog = R"({"updated_at": 7, "apps": [
  {"id": "dev.orvl.mirel", "name": "M", "description": "d", "latest_version": "1", "release_date": "r",
   "android": {"url": "https://x/m.apk", "version": "1", "size_bytes": 1, "package_name": "dev.orvl.mirel"}},
  {"id": "dev.orvl.alpha", "name": "A", "description": "d", "latest_version": "1", "release_date": "r",
   "android": {"url": "https://x/a.apk", "version": "1", "size_bytes": 1}},
  {"id": "dev.orvl.desk", "name": "D", "description": "d", "latest_version": "1", "release_date": "r",
   "windows": {"url": "https://x/d.exe", "version": "1", "size_bytes": 1}},
  {"id": "dev.orvl.sneaky", "name": "S", "description": "d", "latest_version": "1", "release_date": "r",
   "android": {"url": "https://x/s.apk", "version": "1", "size_bytes": 1, "package_name": "a.b;reboot"}},
  {"id": "dev.orvl.beta", "name": "B", "description": "d", "latest_version": "1", "release_date": "r",
   "android": {"url": "https://x/b.apk", "version": "1", "size_bytes": 1, "package_name": "dev.orvl.beta"}}
]})";

const char* kBatteryReport =
    "out Current Battery Service state:\n"
    "out \\s\\sAC powered: false\n"
    "out \\s\\sUSB powered: true\n"
    "out \\s\\sstatus: 2\n"
    "out \\s\\slevel: 85\n"
    "out \\s\\sscale: 100\n";

class DevicePoll : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.set_env("LOCALAPPDATA", (fake.dir() / "local").string());
    fs::create_directories(fake.dir() / "local" / "Orvel");
    std::ofstream(fake.dir() / "local" / "Orvel" / "launcher_db.json") << kCatalog;
  }
  fakes::FakeAdb fake;
  fs::path adb = locate_adb();
};

TEST_F(DevicePoll, ReadyPhoneWithBatteryAndCatalogPackages) {
  fake.scenario(std::string(
                    "call devices -l\n"
                    "out List of devices attached\n"
                    "out 0A281FDD4000AB         device usb:1-1 product:husky model:Pixel_8_Pro device:husky\n"
                    "call -s 0A281FDD4000AB shell dumpsys battery\n") +
                kBatteryReport +
                "call -s 0A281FDD4000AB shell pm list packages\n"
                "out package:com.android.settings\n"
                "out package:dev.orvl.mirel.beta\n"
                "out package:dev.orvl.alpha\n"
                "out package:dev.orvl.mirel\n");
  DeviceSnapshot snapshot = poll_device_snapshot(adb);
  ASSERT_TRUE(snapshot.device);
  EXPECT_EQ(*snapshot.device, (AndroidDevice{"0A281FDD4000AB", "device", "Pixel 8 Pro", BatteryStatus{85, true}}));
  EXPECT_EQ(snapshot.installed_packages, (std::vector<std::string>{"dev.orvl.mirel", "dev.orvl.alpha"}));
  const std::string s = "0A281FDD4000AB";
  // Catalog order, whole names only; the phone is asked for its list once, however many apps there are.
  EXPECT_EQ(fake.calls(), (Calls{kList, battery_call(s), package_list_call(s)}));
}

// Without a ready phone the devices are listed a second time and its first entry is shown, whatever its
// state; such a phone is not asked for its battery or packages, and the catalog is not read.
TEST_F(DevicePoll, NoReadyPhone) {
  struct Case {
    const char* name;
    const char* listing;
    std::optional<AndroidDevice> device;
  } cases[] = {
      {"HeadingOnly", "out List of devices attached\nout-raw \\r\\n", std::nullopt},
      {"Unauthorized", "out List of devices attached\nout R5CT30XYZAB\\tunauthorized usb:1-2 transport_id:3\n",
       AndroidDevice{"R5CT30XYZAB", "unauthorized", std::nullopt, std::nullopt}},
      {"OfflineFirst",
       "out List of devices attached\nout emulator-5554 offline\nout R5CT30XYZAB unauthorized model:SM_S921B\n",
       AndroidDevice{"emulator-5554", "offline", std::nullopt, std::nullopt}},
      {"AdbFails", "err cannot connect to daemon\nexit 1", std::nullopt},
  };
  for (const auto& c : cases) {
    fake.clear_calls();
    fake.scenario(std::string("call devices -l\n") + c.listing + "\n");
    fs::remove(fake.dir() / "local" / "Orvel" / "launcher_db.json");
    DeviceSnapshot snapshot = poll_device_snapshot(adb);
    EXPECT_EQ(snapshot.device, c.device) << c.name;
    EXPECT_TRUE(snapshot.installed_packages.empty()) << c.name;
    EXPECT_EQ(fake.calls(), (Calls{kList, kList})) << c.name;
    EXPECT_FALSE(fs::exists(fake.dir() / "local" / "Orvel" / "launcher_db.json")) << c.name;
  }
}

TEST_F(DevicePoll, ReadyPhoneAfterAnotherIsChosen) {
  fake.scenario(
      "call devices -l\n"
      "out List of devices attached\n"
      "out emulator-5554          offline transport_id:2\n"
      "out 192.168.1.20:5555      device product:e1qxxx model:SM_S921B device:e1q transport_id:5\n"
      "call -s 192.168.1.20:5555 shell dumpsys battery\n"
      "out level: 40\n"
      "call *\n");
  DeviceSnapshot snapshot = poll_device_snapshot(adb);
  ASSERT_TRUE(snapshot.device);
  EXPECT_EQ(*snapshot.device, (AndroidDevice{"192.168.1.20:5555", "device", "SM S921B", BatteryStatus{40, false}}));
  auto calls = fake.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], battery_call("192.168.1.20:5555"));  // the offline one is not asked
}

// The owner allowed debugging between the two listings: the second listing's phone is usable, so it gets
// its battery and package checks.
TEST_F(DevicePoll, PhoneAuthorisedBetweenListings) {
  fake.scenario(
      "call devices -l\n"
      "out List of devices attached\n"
      "out R5CT30XYZAB unauthorized usb:1-2\n"
      "call devices -l\n"
      "out List of devices attached\n"
      "out R5CT30XYZAB device usb:1-2 model:Galaxy_S24\n"
      "call -s R5CT30XYZAB shell dumpsys battery\n"
      "err error: closed\n"
      "exit 1\n"
      "call -s R5CT30XYZAB shell pm list packages\n"
      "out package:dev.orvl.beta\n"
      "call *\n");
  DeviceSnapshot snapshot = poll_device_snapshot(adb);
  ASSERT_TRUE(snapshot.device);
  EXPECT_EQ(*snapshot.device, (AndroidDevice{"R5CT30XYZAB", "device", "Galaxy S24", std::nullopt}));
  EXPECT_EQ(snapshot.installed_packages, (std::vector<std::string>{"dev.orvl.beta"}));
}

// A missing catalog file gives the built-in catalog, whose app is looked for.
TEST_F(DevicePoll, MissingCatalogUsesTheBuiltInOne) {
  fs::remove(fake.dir() / "local" / "Orvel" / "launcher_db.json");
  fake.scenario(
      "call devices -l\nout List of devices attached\nout S1 device\n"
      "call -s S1 shell pm list packages\nout package:dev.orvl.mirel\n"
      "call *\n");
  DeviceSnapshot snapshot = poll_device_snapshot(adb);
  EXPECT_EQ(snapshot.installed_packages, (std::vector<std::string>{"dev.orvl.mirel"}));
}

// A hung adb costs the poll its one limit: a listing that did not answer is not asked again, and what a
// hung battery query used up is not spent once more on the package list.
TEST_F(DevicePoll, AHungAdbCostsOneLimit) {
  struct Case {
    const char* name;
    const char* scenario;
    Calls calls;
    std::optional<AndroidDevice> device;
  };
  const Case cases[] = {
      {"listing hangs", "call devices -l\ndelay-ms 60000\ncall *\n", {kList}, std::nullopt},
      {"battery hangs",
       "call devices -l\nout List of devices attached\nout S1 device\n"
       "call -s S1 shell dumpsys battery\ndelay-ms 60000\ncall *\n",
       {kList, battery_call("S1")},
       AndroidDevice{"S1", "device", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_calls();
    fake.scenario(c.scenario);
    DeviceSnapshot snapshot = poll_device_snapshot(adb, std::chrono::milliseconds(1000));
    EXPECT_EQ(snapshot.device, c.device);
    EXPECT_TRUE(snapshot.installed_packages.empty());
    EXPECT_EQ(fake.calls(), c.calls);
  }
}

TEST_F(DevicePoll, SendsExactlyOneDevicesMessage) {
  auto [tx, rx] = make_channel<WorkerMessage>();
  poll_devices("/nonexistent/platform-tools/adb", tx);
  auto first = rx.try_recv();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<msg::Devices>(*first));
  EXPECT_EQ(std::get<msg::Devices>(*first).snapshot, DeviceSnapshot{});
  EXPECT_FALSE(rx.try_recv());
}

// With the UI gone the send fails; the poll still asks the phone what it always asks, then returns
// normally instead of throwing or waiting for a reader.
TEST_F(DevicePoll, ClosedChannelIsIgnored) {
  auto [tx, rx] = make_channel<WorkerMessage>();
  { auto gone = std::move(rx); }
  fake.scenario(
      "call devices -l\nout List of devices attached\nout S1 device\n"
      "call -s S1 shell pm list packages\nout package:dev.orvl.mirel\n"
      "call *\n");
  EXPECT_NO_THROW(poll_devices(adb, tx));
  EXPECT_EQ(fake.calls(), (Calls{kList, battery_call("S1"), package_list_call("S1")}));
  EXPECT_FALSE(tx.send(msg::Devices{}));  // the channel really was closed
}

TEST(FirstReadyDevice, StateComparedExactly) {
  std::vector<AndroidDevice> devices{{"a", "Device", {}, {}}, {"b", "device ", {}, {}}, {"c", "device", {}, {}},
                                     {"d", "device", {}, {}}};
  auto ready = first_ready_device(devices);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->serial, "c");
  EXPECT_FALSE(first_ready_device({{"a", "offline", {}, {}}}));
}

}  // namespace
}  // namespace orvl::android
