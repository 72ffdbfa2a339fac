#pragma once
// The bar across the top of the main window: the brand, the product line and the pill that syncs the
// catalog or, once the catalog offers a newer launcher, opens its update.

#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

// Logical height of the header; the page below starts there.
inline constexpr float kHeaderHeight = 60.0f;

void draw_header(ui::Ui& ui, const launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                 launcher::ActionList& actions);

}  // namespace orvl::screens
