#pragma once
// A window-less frame runner for the screens: a Ui over the embedded fonts and the real icon table, a
// launcher state with a small catalog whose PC installs are given (never read from this machine), and
// finders over the draw list the frame left behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvel_ui/ui.hpp>
#include <orvel_ui/widgets.hpp>

#include "launcher/action.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "launcher/state.hpp"
#include "screens/frame_ui.hpp"

namespace orvl::screens::test {

// One frame's input by what the user did in it.
inline ui::FrameInput pointer_at(float x, float y) { return {{x, y}, 0, false, false, false}; }
inline ui::FrameInput press_at(float x, float y) { return {{x, y}, 0, true, false, true}; }
inline ui::FrameInput release_at(float x, float y) { return {{x, y}, 0, false, true, false}; }
inline ui::FrameInput no_pointer() { return pointer_at(-1, -1); }

inline AppRecord app_record(std::string id, std::string name, bool windows, bool android) {
  AppRecord r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.category = "Productivity";
  r.description = "Notes that sync between the desktop and the phone, kept as plain files you own.";
  r.latest_version = "1.4.0";
  if (windows) r.windows = PlatformArtifact{"https://example.invalid/app.exe", "1.4.0", 1000, {}, {}};
  if (android) r.android = PlatformArtifact{"https://example.invalid/app.apk", "1.4.0", 1000, {}, "dev.orvl.pkg"};
  return r;
}

inline AndroidDevice phone(std::string serial, std::string state = "device") {
  AndroidDevice d;
  d.serial = std::move(serial);
  d.state = std::move(state);
  d.model = "Pixel 10";
  d.battery = BatteryStatus{64, false};
  return d;
}

class ScreensTest : public ::testing::Test {
 protected:
  static const IconAtlas& atlas() {
    static const IconAtlas a = load_icon_atlas();
    return a;
  }

  void SetUp() override {
    // Anything the screens read from disk comes from an empty base folder of this test.
    env_.set("LOCALAPPDATA", base_.string());
    state.current_version = "0.3.0";
    state.apps = {app_record("dev.orvl.quill", "Quill", true, true), app_record("dev.orvl.tally", "Tally", false, true)};
    not_installed("dev.orvl.quill");
    not_installed("dev.orvl.tally");
  }

  void not_installed(const std::string& id) { state.pc_installs[id] = {}; }
  void installed(const std::string& id, std::string version) {
    state.pc_installs[id] = {InstalledMetadata{id, std::move(version), id + ".exe", 0, "download"}, false};
  }

  launcher::ActionList frame(ui::FrameInput in) {
    ui::begin_frame(ui, in, width, height, scale, dt);
    launcher::ActionList out = draw_frame_ui(ui, state, brand);
    ui::end_frame(ui);
    return out;
  }
  // A click: pressed in one frame and released in the next, over the same point.
  launcher::ActionList click(float x, float y) {
    frame(pointer_at(x, y));
    frame(press_at(x, y));
    return frame(release_at(x, y));
  }
  void settle(ui::FrameInput in, int frames = 90) {
    for (int i = 0; i < frames; ++i) frame(in);
  }

  // Texts of the last frame, on one layer or on all.
  std::vector<const TextDraw*> texts(std::optional<std::size_t> on_layer = std::nullopt) const {
    std::vector<const TextDraw*> out;
    for (std::size_t n = 0; n < ui.draw_list.layers.size(); ++n)
      if (!on_layer || *on_layer == n)
        for (const TextDraw& t : ui.draw_list.layers[n].texts) out.push_back(&t);
    return out;
  }
  const TextDraw* text(std::string_view shown) const {
    for (const TextDraw* t : texts())
      if (t->key.text == shown) return t;
    return nullptr;
  }
  std::optional<std::size_t> layer_of(std::string_view shown) const {
    for (std::size_t n = 0; n < ui.draw_list.layers.size(); ++n)
      for (const TextDraw& t : ui.draw_list.layers[n].texts)
        if (t.key.text == shown) return n;
    return std::nullopt;
  }
  bool shows(std::string_view shown) const { return text(shown) != nullptr; }

  ui::Ui ui = ui::new_ui(atlas(), {.system_fonts = false});
  launcher::LauncherState state;
  std::optional<ui::BrandTextures> brand;
  float width = 1080, height = 680, scale = 1, dt = 1.0f / 60.0f;
  // Changes to the environment, put back after the test.
  orvl::testing::ScopedEnv env_;

 private:
  const orvl::testing::TempDir temp_{"orvl-screens"};
  const std::filesystem::path base_ = temp_.path();
};

}  // namespace orvl::screens::test
