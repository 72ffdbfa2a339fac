#pragma once
// The phone view beside the catalog: once the user connects a usable phone (and the window is wide enough)
// a pane slides in from the right with the phone's body around a dark screen, where the mirror embeds the
// phone's own window, a status line, and buttons for the phone's keys. A splitter moves the boundary.

#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

// Narrower windows (in logical pixels) never show the pane.
inline constexpr float kPaneMinWindowWidth = 680.0f;

// The range the page's share of the width is kept in while the pane shows, for a window W pixels wide.
struct SplitBounds {
  float lo = 0;
  float hi = 0;
};
SplitBounds split_bounds(float window_width, float scale);

// Lays the body area out between the catalog and the pane, draws both, and writes state.pane_rect (and
// state.split_ratio while the pane shows).
void draw_page_and_phone_pane(ui::Ui& ui, Rect body, launcher::LauncherState& state,
                              const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions);

}  // namespace orvl::screens
