// The device list, battery report and package list as adb and real phones print them.

#include "android/device_parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvl::android {
namespace {

// These are the fields a device-list case compares. PrintTo makes gtest show a mismatch as
// serial/state/model, with "(no model)" when the model is absent.
struct Listed {
  std::string serial;
  std::string state;
  std::optional<std::string> model;
  bool operator==(const Listed&) const = default;
  friend void PrintTo(const Listed& d, std::ostream* os) {
    *os << d.serial << '/' << d.state << '/' << d.model.value_or("(no model)");
  }
};

// Reduces each parsed device to its listed fields, and checks along the way that parsing the list
// never fills in a battery.
std::vector<Listed> listed(const std::string& output) {
  std::vector<Listed> result;
  for (const AndroidDevice& d : parse_device_list(output)) {
    EXPECT_FALSE(d.battery.has_value()) << "the list itself never carries a battery";
    result.push_back({d.serial, d.state, d.model});
  }
  return result;
}

// One table row: its name becomes the test's suffix, and the expected devices are given in output
// order.
struct DeviceListCase {
  const char* name;
  std::string output;
  std::vector<Listed> expected;
};

class DeviceList : public testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceList, Parses) { EXPECT_EQ(listed(GetParam().output), GetParam().expected); }

// This heading line never yields a device, whether it is alone or followed by blank lines.
const std::string kHeading = "List of devices attached\n";

// Underscores in a model turn into spaces. A line needs both a serial and a state, and any word
// beginning with "model:" sets the model, with the last one winning. "model:" with nothing after
// it gives an empty model rather than none. Notes before the heading produce no device. The lambda
// turns each case's name into the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    AdbOutputShapes, DeviceList,
    testing::Values(
        DeviceListCase{"Empty", "", {}},
        DeviceListCase{"HeadingOnly", kHeading + "\n", {}},
        DeviceListCase{
            "OnePhone",
            kHeading + "0A281FDD4000AB       device usb:1-1 product:husky model:Pixel_8_Pro device:husky "
                       "transport_id:1\n\n",
            {{"0A281FDD4000AB", "device", "Pixel 8 Pro"}}},
        DeviceListCase{"Unauthorized", kHeading + "R5CT30XYZAB            unauthorized usb:1-2 transport_id:3\n",
                       {{"R5CT30XYZAB", "unauthorized", std::nullopt}}},
        DeviceListCase{"OfflineEmulator", kHeading + "emulator-5554          offline transport_id:2\n",
                       {{"emulator-5554", "offline", std::nullopt}}},
        DeviceListCase{
            "SeveralInOrder",
            kHeading +
                "emulator-5554          offline transport_id:2\n"
                "192.168.1.20:5555      device product:e1qxxx model:SM_S921B device:e1q transport_id:5\n"
                "0A281FDD4000AB         unauthorized usb:1-1 transport_id:6\n",
            {{"emulator-5554", "offline", std::nullopt},
             {"192.168.1.20:5555", "device", "SM S921B"},
             {"0A281FDD4000AB", "unauthorized", std::nullopt}}},
        // Windows adb ends lines with CR LF; tabs separate serial and state in the short form.
        DeviceListCase{"CrLfAndTabs",
                       "List of devices attached\r\nABC123\tdevice\tmodel:Pixel_7\r\nDEF456\tsideload\r\n\r\n",
                       {{"ABC123", "device", "Pixel 7"}, {"DEF456", "sideload", std::nullopt}}},
        // The permission note splits into words; the state is its first one.
        DeviceListCase{"NoPermissions",
                       kHeading + "0A281FDD4000AB  no permissions (missing udev rules? user is in the plugdev "
                                  "group); see [http://developer.android.com/tools/device.html] usb:1-1\n",
                       {{"0A281FDD4000AB", "no", std::nullopt}}},
        DeviceListCase{"SerialWithoutState", kHeading + "LONELYSERIAL\n   \nABC device\n",
                       {{"ABC", "device", std::nullopt}}},
        DeviceListCase{"LaterModelWins", kHeading + "ABC device model:First model:Second_One\n",
                       {{"ABC", "device", "Second One"}}},
        DeviceListCase{"EmptyModel", kHeading + "ABC device model: product:x\n", {{"ABC", "device", ""}}},
        // Only a word that begins with "model:" counts.
        DeviceListCase{"ModelInsideAnotherWord", kHeading + "ABC device xmodel:Nope\n",
                       {{"ABC", "device", std::nullopt}}},
        // Older adb wrote its daemon notes on standard output, before the heading.
        DeviceListCase{"DaemonStartNotes",
                       "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n" +
                           kHeading + "ABC device model:Pixel_9\n",
                       {{"ABC", "device", "Pixel 9"}}},
        DeviceListCase{"LeadingAndTrailingSpaces", kHeading + "   ABC    device   \n", {{"ABC", "device", std::nullopt}}},
        // Bytes adb did not write as UTF-8 arrive already replaced; Unicode spaces still separate words.
        DeviceListCase{"UnicodeSpaces", kHeading + "ABC\xE2\x80\x83" "device\xC2\xA0model:Pixel\n",
                       {{"ABC", "device", "Pixel"}}}),
    [](const auto& p) { return std::string(p.param.name); });

// One battery case: a report, and either the level and charging expected or none when no battery
// can be read.
struct BatteryCase {
  const char* name;
  std::string output;
  std::optional<BatteryStatus> expected;
};

class Battery : public testing::TestWithParam<BatteryCase> {};

// Presence is asserted first, so got is dereferenced only when both sides hold a value. Only the
// level and charging flag are compared.
TEST_P(Battery, Parses) {
  auto got = parse_battery(GetParam().output);
  const auto& want = GetParam().expected;
  ASSERT_EQ(got.has_value(), want.has_value());
  if (want) {
    EXPECT_EQ(got->level, want->level);
    EXPECT_EQ(got->charging, want->charging);
  }
}

// A whole report as a phone on USB prints it.
const std::string kUsbReport =
    "Current Battery Service state:\n"
    "  AC powered: false\n"
    "  USB powered: true\n"
    "  Wireless powered: false\n"
    "  Dock powered: false\n"
    "  Max charging current: 500000\n"
    "  Max charging voltage: 5000000\n"
    "  Charge counter: 3012000\n"
    "  status: 2\n"
    "  health: 2\n"
    "  present: true\n"
    "  level: 85\n"
    "  scale: 100\n"
    "  voltage: 4123\n"
    "  temperature: 283\n"
    "  technology: Li-ion\n";

// Charging is true when the last status is 2 or 5, or when any AC, USB or Wireless source reads
// true in any letter case. A dock power source does not count. For example, "level: 200" clamps to
// 100, but "level: 300" gives no battery at all, because it is over 255, the ceiling parse_u8
// takes.
INSTANTIATE_TEST_SUITE_P(
    PhoneReports, Battery,
    testing::Values(
        BatteryCase{"UsbReport", kUsbReport, BatteryStatus{85, true}},
        BatteryCase{"StatusChargingAlone", "level: 85\nstatus: 2\nAC powered: false\n", BatteryStatus{85, true}},
        BatteryCase{"StatusFull", "status: 5\nlevel: 100\n", BatteryStatus{100, true}},
        BatteryCase{"Discharging", "  status: 3\n  level: 42\n  AC powered: false\n  USB powered: false\n",
                    BatteryStatus{42, false}},
        BatteryCase{"PoweredTrueAnyCase", "level: 100\nstatus: 3\nUSB powered: True\n", BatteryStatus{100, true}},
        BatteryCase{"WirelessPowered", "Wireless powered: TRUE\nlevel: 7\n", BatteryStatus{7, true}},
        // Once a source said true, a later false does not undo it.
        BatteryCase{"PoweredStaysTrue", "AC powered: true\nAC powered: false\nlevel: 50\n", BatteryStatus{50, true}},
        BatteryCase{"DockPowerIgnored", "Dock powered: true\nlevel: 50\nstatus: 3\n", BatteryStatus{50, false}},
        BatteryCase{"OverHundredClamped", "level: 200\n", BatteryStatus{100, false}},
        BatteryCase{"OverByteNoBattery", "level: 300\nstatus: 2\n", std::nullopt},
        BatteryCase{"NoLevel", "Current Battery Service state:\n  status: 2\n  AC powered: true\n", std::nullopt},
        BatteryCase{"EmptyOutput", "", std::nullopt},
        BatteryCase{"PlusSign", "level: +64\n", BatteryStatus{64, false}},
        BatteryCase{"LeadingZeros", "level: 007\n", BatteryStatus{7, false}},
        BatteryCase{"NegativeLevel", "level: -1\n", std::nullopt},
        BatteryCase{"LevelNotANumber", "level: 8 5\n", std::nullopt},
        // The last "level:" line decides, whether it reads or not.
        BatteryCase{"LaterUnreadableLevelWins", "level: 85\nlevel: unknown\n", std::nullopt},
        BatteryCase{"LaterReadableLevelWins", "level: ?\nlevel: 30\n", BatteryStatus{30, false}},
        BatteryCase{"BareLevelKeyCounts", "level: 85\nlevel:\n", std::nullopt},
        BatteryCase{"UnreadableStatusNotCharging", "level: 60\nstatus: charging\n", BatteryStatus{60, false}},
        BatteryCase{"LaterStatusWins", "status: 2\nstatus: 4\nlevel: 60\n", BatteryStatus{60, false}},
        BatteryCase{"CrLf", "Current Battery Service state:\r\n  USB powered: true\r\n  level: 91\r\n",
                    BatteryStatus{91, true}},
        BatteryCase{"FieldsInAnyOrder",
                    "  technology: Li-ion\n  level: 12\n  USB powered: false\n  temperature: 250\n  status: 5\n",
                    BatteryStatus{12, true}},
        // Keys are matched with their letter case.
        BatteryCase{"KeyCaseMatters", "Level: 85\n", std::nullopt},
        BatteryCase{"TabsAroundValue", "\tlevel:\t55\t\n", BatteryStatus{55, false}}),
    [](const auto& p) { return std::string(p.param.name); });

// Each entry is a line that opens with "package:" exactly, once padding is trimmed, including
// no-break and ideographic spaces. Entries keep the phone's order. Other lines are skipped.
TEST(PackageList, Table) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string output;
    Names expected;
  } cases[] = {
      {"phone order, CR LF", "package:com.android.settings\r\npackage:dev.orvl.mirel\r\n",
       Names{"com.android.settings", "dev.orvl.mirel"}},
      // Some firmware pads lines, with blanks or no-break spaces.
      {"padded lines", "  package:a.b \t\n\u00a0package:c.d\u3000\n", Names{"a.b", "c.d"}},
      {"notes between", "WARNING: linker: unused DT entry\npackage:a.b\nError: x\n", Names{"a.b"}},
      // The prefix must open the line: a name merely containing it is not listed.
      {"prefix inside a line", "xpackage:a.b\nPackage:c.d\n", Names{}},
      {"last line without feed", "package:a.b\npackage:c.d", Names{"a.b", "c.d"}},
      {"nothing", "", Names{}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_package_list(c.output), c.expected) << c.name;
}

// Accepts only decimal digits with at most one leading plus, any number of leading zeros, and a
// value up to 255. Spaces, a minus sign even on "-0", a decimal point, a hex prefix, or nothing at
// all give no value.
TEST(ParseU8, Table) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> value;
  } cases[] = {
      {"0", 0},      {"255", 255},    {"+1", 1},  {"0000000000000000000042", 42},
      {"256", {}},   {"99999999999999999999", {}}, {"", {}}, {"+", {}},
      {"-0", {}},    {"1.0", {}},     {" 1", {}}, {"1 ", {}}, {"0x10", {}}, {"++1", {}},
  };
  // The quotes around the text in the failure message make empty and space-padded inputs visible.
  for (const auto& c : cases) EXPECT_EQ(parse_u8(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace orvl::android
