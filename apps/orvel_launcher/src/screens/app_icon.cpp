/*
 * Draws an app's icon tile: a rounded square in the theme's background colour, then the first
 * picture that applies, in a fixed order. That order is a logo fetched for the app, the brand's
 * large picture for the flagship id, then for the launcher id its icon image, logo image or brand
 * picture. When none applies, a document glyph is drawn instead. Each picture branch returns at
 * once, so the tile never holds two pictures.
 */
#include "screens/app_icon.hpp"

#include <algorithm>

#include "common/records.hpp"
#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

// The flagship app whose icon is the brand mark itself.
constexpr std::string_view kFlagshipAppId = "dev.orvl.mirel";

// draw_image takes its corner radius in logical pixels; the tile's rounding is a share of its width.
float picture_radius(const ui::Ui& ui, Rect r) { return 0.22f * r.w / ui.scale; }

}  // namespace

void draw_app_icon(ui::Ui& ui, Rect r, std::string_view app_id, const launcher::LauncherState& state,
                   const std::optional<ui::BrandTextures>& brand) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale;
  ui::draw_rect(ui, r, solid(t.bg, 0.24f * r.w, t.border, std::max(1.5f * s, 1.0f)));

  // A fetched logo is checked first, so it wins even for the flagship and launcher ids.
  if (const auto logo = state.logos.find(std::string(app_id)); logo != state.logos.end()) {
    ui::draw_image(ui, inset(r, 2 * s), logo->second, ui::ImageFit::Contain, picture_radius(ui, r));
    return;
  }
  if (app_id == kFlagshipAppId && brand) {
    ui::draw_image(ui, inset(r, 2 * s), brand->large, ui::ImageFit::Contain, 0);
    return;
  }
  // Only the launcher id gets this chain: the icon fills the whole tile with the tile's rounding,
  // the logo is inset 8 s, and the brand picture 2 s; with none of them it falls through to the
  // glyph.
  if (app_id == kLauncherAppId) {
    if (state.icon_image) {
      ui::draw_image(ui, r, *state.icon_image, ui::ImageFit::Contain, picture_radius(ui, r));
      return;
    }
    if (state.logo_image) {
      ui::draw_image(ui, inset(r, 8 * s), *state.logo_image, ui::ImageFit::Contain, 0);
      return;
    }
    if (brand) {
      ui::draw_image(ui, inset(r, 2 * s), brand->large, ui::ImageFit::Contain, 0);
      return;
    }
  }
  // The glyph is a square half the tile's width, centred; a 46-pixel tile gets a 23-pixel glyph
  // set 11.5 pixels in from its left and top.
  const float side = r.w / 2.0f;
  ui::draw_icon(ui, {r.x + (r.w - side) / 2.0f, r.y + (r.h - side) / 2.0f, side, side}, icon::kDocument, t.text);
}

}  // namespace orvl::screens
