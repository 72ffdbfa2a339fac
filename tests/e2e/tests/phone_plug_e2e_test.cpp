// The phone on the cable changing under the launcher: declined, not yet allowed to debug, unplugged while
// mirrored, and replaced by a different phone while mirrored.
#include "phone_session.hpp"

namespace orvl::e2e {
namespace {

// Waits until the launcher has listed the devices `more` times after now: with a phone just plugged in or
// out, three listings guarantee one whole poll saw the new state (an unusable phone is listed twice a poll).
bool wait_for_listings(const DemoWorld& world, std::size_t more) {
  const std::size_t before = device_listings(world);
  return wait_until([&] { return device_listings(world) >= before + more; }, kWindowLimit);
}

// The screen now, looked at once: the crop against a reference.
::testing::AssertionResult looks_now(Desktop& desktop, const ScreenRect& area, const std::string& name) {
  const auto shot = desktop.screenshot();
  return looks_like_reference(desktop, shot, area, name);
}

TEST_F(Phone, DeclinedPhoneIsNotOfferedAgainUntilItIsPluggedInAnew) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_look(*desktop, view().prompt(), "connect-prompt", kLookLimit));
  click(view().prompt_decline());  // "Not Now"
  ASSERT_TRUE(wait_for_look(*desktop, view().prompt(), "page-behind-prompt", kLookLimit));

  // Later polls still see the phone, and the prompt stays away; nothing was mirrored or woken.
  ASSERT_TRUE(wait_for_listings(*world, 3));
  EXPECT_TRUE(looks_now(*desktop, view().prompt(), "page-behind-prompt"));
  EXPECT_TRUE(world->scrcpy_starts().empty());
  EXPECT_FALSE(adb_was_called_with(*world, {"-s", kSerial, "shell", "input", "keyevent", "224"}));

  // Unplugged and plugged in again, the phone is offered once more.
  world->phone("unplugged");
  ASSERT_TRUE(wait_for_listings(*world, 3));
  world->phone("plugged");
  park_pointer();
  EXPECT_TRUE(wait_for_look(*desktop, view().prompt(), "connect-prompt", kLookLimit));
}

TEST_F(Phone, WithoutAPhoneTheBridgeCardAndThePhoneWizardSaySo) {
  ASSERT_NO_FATAL_FAILURE(begin({}, {.height = 1500}));
  ASSERT_TRUE(launch());
  // Tall enough for the bridge card below the four demo cards.
  ASSERT_TRUE(make_tall());
  // The start-up's toasts stand over the bridge card in this window until they have gone.
  ASSERT_TRUE(wait_for_no_toast());
  EXPECT_TRUE(wait_for_look(*desktop, bridge_card(), "bridge-card-no-phone", kLookLimit));
  // The Android-only card offers its APK alone.
  constexpr int kPulseCard = 3;
  EXPECT_TRUE(wait_for_look(*desktop, view().card_row(kPulseCard), "card-row-android-only", kLookLimit));
  click(view().card_button(kPulseCard));  // "Download APK"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-pulse-phone", kLookLimit));
  click(view().wizard_primary(false));  // "Continue": the options name the missing phone
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-pulse-phone-no-phone", kLookLimit));
}

TEST_F(Phone, UnauthorizedPhoneIsShownButOfferedOnlyOnceAllowed) {
  // Tall enough for the bridge card below the four demo cards.
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "unauthorized"}, {.height = 1500}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(make_tall());
  const ScreenRect bridge = bridge_card();
  ASSERT_TRUE(wait_for_listings(*world, 4));

  // The card names the phone with a warning dot and offers no "Connect"; no prompt opens and the phone is
  // never asked for its battery or packages.
  ASSERT_TRUE(wait_for_look(*desktop, bridge, "bridge-card-unauthorized", kLookLimit));
  EXPECT_TRUE(looks_now(*desktop, view().prompt(), "page-behind-prompt-tall"));
  for (const auto& call : world->adb_calls()) EXPECT_EQ(call.front(), "devices") << ::testing::PrintToString(call);
  EXPECT_TRUE(world->scrcpy_starts().empty());

  // Allowed on the phone: the next poll reads its battery and offers it.
  world->phone("plugged");
  EXPECT_TRUE(wait_until([&] { return adb_was_called_with(*world, {"-s", kSerial, "shell", "dumpsys", "battery"}); },
                         kWindowLimit));
  EXPECT_TRUE(wait_for_look(*desktop, view().prompt(), "connect-prompt-tall", kLookLimit));
}

TEST_F(Phone, DisconnectOnTheBridgeCardEndsTheMirrorUntilConnectIsPressed) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}, {.height = 1500}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(make_tall());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror("connect-prompt-tall", kSerial, "phone-pane-tall"));
  ASSERT_TRUE(wait_for_look(*desktop, bridge_card(), "bridge-card-mirrored", kLookLimit));

  click(bridge_disconnect());
  // scrcpy is ended, its window leaves, the pane slides out; the phone stays on the card with "Connect".
  EXPECT_TRUE(wait_until([&] { return world->processes_running("scrcpy").empty(); }, kWindowLimit));
  EXPECT_TRUE(wait_until([&] { return embedded_windows().empty(); }, kWindowLimit));
  view().set_pane_width(0);
  ASSERT_TRUE(wait_for_look(*desktop, bridge_card(), "bridge-card-disconnected", kLookLimit));
  // Still plugged in, it is not offered again: disconnecting declined it.
  ASSERT_TRUE(wait_for_listings(*world, 3));
  EXPECT_TRUE(looks_now(*desktop, view().prompt(), "page-behind-prompt-tall"));
  EXPECT_EQ(world->scrcpy_starts().size(), 1u);

  // The card's "Connect" mirrors it again and wakes it once more.
  click(bridge_connect());
  EXPECT_TRUE(wait_until([&] { return world->scrcpy_starts().size() == 2; }, kWindowLimit));
  EXPECT_TRUE(wait_until([&] {
    const auto now = world->adb_calls();
    return std::count(now.begin(), now.end(),
                      std::vector<std::string>{"-s", kSerial, "shell", "input", "keyevent", "224"}) == 2;
  }, kWindowLimit));
}

TEST_F(Phone, UnpluggingTheMirroredPhoneEndsTheMirror) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());

  world->phone("unplugged");
  // scrcpy is ended and its window leaves the launcher's; the pane slides out and the page has the width.
  EXPECT_TRUE(wait_until([&] { return world->processes_running("scrcpy").empty(); }, kWindowLimit));
  EXPECT_TRUE(wait_until([&] { return embedded_windows().empty(); }, kWindowLimit));
  view().set_pane_width(0);
  EXPECT_TRUE(wait_for_look(*desktop, view().card_text(0), "main-first-card", kLookLimit));

  // Plugged in again, it is offered again: an unplugged phone is forgotten, not declined.
  world->phone("plugged");
  park_pointer();
  EXPECT_TRUE(wait_for_look(*desktop, view().prompt(), "connect-prompt", kLookLimit));
  EXPECT_EQ(world->scrcpy_starts().size(), 1u);
}

TEST_F(Phone, AnotherPhonePluggedInWhileMirroringIsOfferedAndTakesOver) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  const int first_scrcpy = std::atoi(world->scrcpy_starts().front()[0].c_str());
  const WindowHandle first_window = embedded.front();

  // The second phone is offered; while the prompt is open the first phone's mirror window is hidden.
  world->phone("other");
  park_pointer();  // off the first prompt's "Connect", where the second prompt's stands
  ASSERT_TRUE(wait_for_look(*desktop, view().prompt(), "connect-prompt-other", kLookLimit));
  EXPECT_TRUE(wait_until([&] { return !winsys::is_window_visible(first_window); }, kWindowLimit));
  view().set_pane_width(0);
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror("connect-prompt-other", kOtherSerial, "phone-pane-other"));

  // Only the new phone's scrcpy runs: the first one was ended when the mirror changed phones.
  EXPECT_TRUE(wait_until([&] {
    const auto running = world->processes_running("scrcpy");
    return running.size() == 1 && running.front() != first_scrcpy;
  }, kWindowLimit)) << ::testing::PrintToString(world->processes_running("scrcpy"));
}

}  // namespace
}  // namespace orvl::e2e
