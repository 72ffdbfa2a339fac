#pragma once
// The Android bridge below the cards: the connected phone (or the invitation to plug one in), its
// battery gauge and serial, and the buttons that poll, connect or disconnect it.

#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"
#include "screens/catalog_body.hpp"

namespace orvl::screens {

// The heading and the card, starting where the next card would have started; returns the card's bottom.
float draw_bridge_card(ui::Ui& ui, const CatalogColumn& column, float top, const launcher::LauncherState& state,
                       launcher::ActionList& actions);

}  // namespace orvl::screens
