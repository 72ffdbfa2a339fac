// The program's long messages read whole: a failure toast and the wizard's error line show each family's
// message (download, install, launch, uninstall and registration, the launcher's own update) either whole
// on screen or, where the room ends, whole in the tooltip of the place that cut it.
#include <orvel_ui/toast.hpp>

#include "screens_fixture.hpp"
#include "wizard_fixture.hpp"

namespace orvl::screens::test {
namespace {

struct Message {
  const char* family;
  std::string text;  // as the worker or the dispatcher words it
};

std::vector<Message> long_messages() {
  const std::string digest_a = "9f2c4e1b7a0d3c5e8f6a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3e4f5a6";
  const std::string digest_b = "0e1d2c3b4a5968778695a4b3c2d1e0f1029384756a6b5c4d3e2f1a0b9c8d7e6f";
  return {
      {"download", "Checksum mismatch: expected " + digest_a + ", got " + digest_b},
      {"install", "Download request failed: the server answered HTTP 404; Workspace fallback failed: Local "
                  "orvel_engine workspace not found"},
      {"launch", "Refusing to start: /home/someone/.local/share/Orvel: owned by another user"},
      {"launch", "dev.orvl.quill.exe is a Windows program; Wine is needed to run it here, and wine is not on the "
                 "search path"},
      {"uninstall and registration",
       "Failed to remove /home/someone/.local/share/Orvel/apps/dev.orvl.quill: Permission denied"},
      {"update", "Failed to copy orvl-launcher.exe: /home/someone/.local/share/Orvel/Launcher/orvl-launcher.exe: "
                 "No space left on device"},
  };
}

class MessagesTest : public ScreensTest {
 protected:
  // Whether some text of the last frame is the whole message.
  bool whole(const std::string& message) const { return shows(message); }
  // Rests the pointer at p long enough for a tooltip, then reports whether the message was shown whole.
  bool whole_after_resting_at(Point p, const std::string& message) {
    settle(pointer_at(p.x, p.y), 50);
    return whole(message);
  }
};

TEST_F(MessagesTest, AFailureToastShowsTheWholeMessage) {
  for (const auto& [w, h, sc] : {std::tuple{1080.0f, 680.0f, 1.0f}, std::tuple{720.0f, 500.0f, 1.0f},
                                 std::tuple{900.0f, 625.0f, 1.25f}}) {
    for (const Message& m : long_messages()) {
      width = w, height = h, scale = sc;
      ui = ui::new_ui(atlas(), {.system_fonts = false});
      state.toasts = {};
      const std::string shown = "Install on PC: " + m.text;
      ui::push_toast(state.toasts, "Failed", shown, ui.theme.danger);
      settle(no_pointer(), 20);
      if (whole(shown)) continue;
      ASSERT_TRUE(ui.last_toast_rect) << m.family;
      const Rect r = *ui.last_toast_rect;
      EXPECT_TRUE(whole_after_resting_at({r.x + r.w / 2, r.y + r.h / 2}, shown)) << m.family << " at " << w;
      EXPECT_FALSE(state.toasts.toasts.empty()) << "the toast left while being read";
    }
  }
}

TEST_F(MessagesTest, TheWizardsErrorLineShowsTheWholeMessage) {
  for (const float sc : {1.0f, 1.25f}) {
    for (const Message& m : long_messages()) {
      scale = sc;
      width = 1080 * sc, height = 680 * sc;
      ui = ui::new_ui(atlas(), {.system_fonts = false});
      launcher::WizardState w = wizard_for("dev.orvl.quill", "Quill", false, launcher::WizardStep::Installing);
      w.notice = m.text;
      state.wizard = w;
      settle(no_pointer(), 30);
      const std::string shown = "Error: " + m.text;
      if (whole(shown)) {
        // Wrapped, and the checklist moved down out of its way.
        const TextDraw* line = text(shown);
        const TextDraw* first_item = text("Verify release manifest & prepare directory");
        if (first_item == nullptr) continue;
        EXPECT_GE(first_item->origin.y, line->clip.y + line->clip.h) << m.family;
        continue;
      }
      // Cut where the room ends: the whole text is in the line's tooltip.
      const TextDraw* cut = nullptr;
      for (const TextDraw* t : texts())
        if (t->key.text.starts_with("Error: ")) cut = t;
      ASSERT_NE(cut, nullptr) << m.family;
      EXPECT_TRUE(whole_after_resting_at({cut->origin.x + 20, cut->origin.y + 6}, shown)) << m.family;
    }
  }
}

}  // namespace
}  // namespace orvl::screens::test
