#pragma once
// One app's card: banner, icon tile, name, version chip and category, description, the action row (or the
// running job's progress) and the overflow menu with its re-download and uninstall entries.

#include <cstddef>
#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "common/records.hpp"
#include "launcher/action.hpp"
#include "launcher/state.hpp"
#include "screens/catalog_body.hpp"

namespace orvl::screens {

// The card of `app`, the index-th listed app, with its top at `top`. Opens and closes the card's overflow
// menu in state.menu_app_id.
void draw_catalog_card(ui::Ui& ui, const CatalogColumn& column, float top, std::size_t index, const AppRecord& app,
                       launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                       launcher::ActionList& actions);

}  // namespace orvl::screens
