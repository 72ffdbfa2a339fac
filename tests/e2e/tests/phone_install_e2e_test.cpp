// An Android build installed on the mirrored phone through the card's menu and the phone wizard, then
// started from the card's "Open on Phone".
#include <filesystem>

#include "phone_session.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

constexpr int kMirelCard = 0;
// "Download EXE" and "Download APK" are about 164 logical pixels wide each, 8 apart: "Open on Phone"
// starts about 345 after the first button's left edge.
constexpr double kOpenOnPhoneOffset = 345 + 40;

TEST_F(Phone, InstallOnThePhoneThenOpenItFromTheCard) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  ASSERT_TRUE(wait_for_look(*desktop, view().card_row(kMirelCard), "card-row-mirel-beside-pane", kLookLimit));

  click(view().card_menu(kMirelCard));
  // Open once the menu's grey panel stands where the blue banner was; only then does the pointer go on to
  // the entry, where it keeps the overflow button's tooltip out of the look.
  const ScreenRect menu = view().area(view().content_x() + view().content_w() - 18 - 226, view().card_top(kMirelCard) + 48, 226, 78);
  ASSERT_TRUE(wait_until([&] {
    const AverageColour c = average_colour(desktop->screenshot(), menu);
    return c.b < c.r + 20;
  }, kWindowLimit));
  const ScreenPoint apk_entry = view().card_menu_entry(kMirelCard, 1);  // "Download APK (8.4 MB)"
  desktop->move_pointer(apk_entry.x, apk_entry.y);
  ASSERT_TRUE(wait_for_look(*desktop, menu, "card-menu-mirel", kLookLimit));
  click(apk_entry);
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel-phone", kLookLimit));
  // The mirror window would cover the dialog: it is hidden while the wizard is open.
  EXPECT_TRUE(wait_until([&] { return !winsys::is_window_visible(embedded.front()); }, kWindowLimit));
  click(view().wizard_primary(false));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-mirel-phone", kLookLimit));
  click(view().wizard_primary(false));  // "Install on Phone"

  // The APK is downloaded, pushed to the phone the poll found, and removed from this computer afterwards.
  std::vector<std::string> install;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& call : world->adb_calls())
      if (call.size() == 5 && call[2] == "install") install = call;
    return !install.empty();
  }, kWindowLimit));
  EXPECT_TRUE(world->requested("/files/orvl-mirel-0.4.0.apk"));
  EXPECT_EQ(install[1], kSerial);
  EXPECT_EQ(install[3], "-r");
  EXPECT_EQ(fs::path(install[4]).filename(), "dev.orvl.mirel.apk");
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-finish-mirel-phone", kLookLimit));
  EXPECT_FALSE(fs::exists(install[4]));
  EXPECT_TRUE(adb_was_called_with(*world, {"-s", kSerial, "shell", "pm", "list", "packages", "dev.orvl.mirel"}));
  // A phone install starts nothing on this computer.
  EXPECT_TRUE(world->demo_runs().empty());

  click(view().wizard_primary(false));  // "Finish"
  EXPECT_TRUE(wait_until([&] { return winsys::is_window_visible(embedded.front()); }, kWindowLimit));
  // The phone now has the app: its card offers to open it there.
  ASSERT_TRUE(wait_for_look(*desktop, view().card_row(kMirelCard), "card-row-mirel-on-phone", kLookLimit));
  click(view().card_button(kMirelCard, kOpenOnPhoneOffset));  // "Open on Phone"
  EXPECT_TRUE(wait_until([&] {
    return adb_was_called_with(*world, {"-s", kSerial, "shell", "monkey", "-p", "dev.orvl.mirel", "-c",
                                        "android.intent.category.LAUNCHER", "1"});
  }, kWindowLimit));
  // The result's toast stands left of the pane, beside the mirrored phone's window, not under it, and
  // leaves the pane's buttons free.
  rest_pointer_on_toast();
  // Its message wraps onto two lines; the look ends above its countdown line.
  const ScreenRect toast = view().toast_above_line(2);
  const ScreenRect beside{toast.x - 8, toast.y - 8, view().inside().x + view().inside().width - (toast.x - 8),
                          toast.height + 8};
  EXPECT_TRUE(wait_for_look(*desktop, beside, "toast-beside-mirror", kLookLimit));
  EXPECT_TRUE(winsys::is_window_visible(embedded.front()));
}

}  // namespace
}  // namespace orvl::e2e
