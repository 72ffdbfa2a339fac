#pragma once
// The scrolling page below the header: the heading, one card per listed catalog app, and the Android
// bridge card after them.

#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

// The column the cards share inside a body area, in physical pixels.
struct CatalogColumn {
  float x = 0;      // left edge of the cards
  float width = 0;  // their width: the area less its margins, between 320 and 720 logical pixels
  float right = 0;  // right limit of a card's content (R): the card's inner right margin
};
CatalogColumn catalog_column(Rect area, float scale);

// Logical geometry of the card stack.
inline constexpr float kFirstCardTop = 42.0f;   // below the area's top
inline constexpr float kCardHeight = 272.0f;
inline constexpr float kCardPitch = 288.0f;     // from one card's top to the next

void draw_catalog_body(ui::Ui& ui, Rect area, launcher::LauncherState& state,
                       const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions);

}  // namespace orvl::screens
