// The demo phone: offered when plugged in, mirrored inside the window at the pane's screen area with its
// rounded shape, its keys and rotation sent through adb, and no scrcpy left once the window is closed.
#include "phone_session.hpp"

namespace orvl::e2e {
namespace {

TEST_F(Phone, ConnectMirrorsInThePaneAndClosingLeavesNoScrcpy) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  desktop->request_close(window);
  std::optional<platform::ExitStatus> status;
  EXPECT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(wait_until([&] { return world->processes_running("scrcpy").empty(); }, kWindowLimit));
}

TEST_F(Phone, PaneButtonsSendKeysAndRotation) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  // The start-up sync's toast stands over the navigation row at first, and takes the presses there.
  ASSERT_TRUE(wait_for_no_toast());
  const PaneLayout pane;
  const ScreenRect inside = view().inside();
  struct Press {
    const char* label;
    ScreenPoint at;                  // in the window
    std::vector<std::string> sends;  // the adb call that must follow, after "-s" and the serial
  };
  const std::vector<std::string> key = {"shell", "input", "keyevent"};
  auto key_of = [&](const char* code) { auto args = key; args.push_back(code); return args; };
  const Press presses[] = {
      {"Back", pane.nav(0), key_of("4")},
      {"Home", pane.nav(1), key_of("3")},
      {"Recents", pane.nav(2), key_of("187")},
      {"Vol -", pane.hardware(0), key_of("25")},
      {"Vol +", pane.hardware(1), key_of("24")},
      {"Rotate", pane.hardware(2), {"shell", "settings", "put", "system", "user_rotation", "1"}},
      {"Power", pane.hardware(3), key_of("26")},
      {"Rotate again", pane.hardware(2), {"shell", "settings", "put", "system", "user_rotation", "0"}},
  };
  for (const Press& press : presses) {
    std::vector<std::string> expected = {"-s", kSerial};
    expected.insert(expected.end(), press.sends.begin(), press.sends.end());
    desktop->click(inside.x + press.at.x, inside.y + press.at.y);
    EXPECT_TRUE(wait_until([&] { return adb_was_called_with(*world, expected); }, kWindowLimit)) << press.label;
  }
  // Rotating switches the phone's own rotation off first, each time.
  const auto calls = world->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(),
                       std::vector<std::string>{"-s", kSerial, "shell", "settings", "put", "system", "accelerometer_rotation", "0"}),
            2);
}

}  // namespace
}  // namespace orvl::e2e
