#pragma once
// An app's icon tile: a dark rounded square with its logo, or the brand's pictures for the launcher and
// the flagship app, or a document icon when no picture has arrived. The catalog cards and the setup
// wizard share it.

#include <optional>
#include <string_view>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/state.hpp"

namespace orvl::screens {

void draw_app_icon(ui::Ui& ui, Rect r, std::string_view app_id, const launcher::LauncherState& state,
                   const std::optional<ui::BrandTextures>& brand);

}  // namespace orvl::screens
