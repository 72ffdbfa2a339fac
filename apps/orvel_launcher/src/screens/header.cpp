/*
 * Draws the main window's top bar from the launcher state, which it only reads: a blurred
 * translucent strip with a bottom hairline, the brand tile, a divider, the wordmark or its text
 * fallback above a "Launcher" line, and a pill at the right edge. pill_look chooses the pill's
 * colours, icon, text, tooltip and click action by whether state.update_version is set. The hover
 * amount from the pill's click area shapes those colours. A click appends one action to `actions`
 * for the frame loop.
 */
#include "screens/header.hpp"

#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

// The logo picture is a hair wider than high.
constexpr float kLogoAspect = 1.015625f;
// The wordmark picture's width over its height; drawn 11.5 px high, it comes out about 50 px wide.
constexpr float kWordmarkAspect = 4.368421f;
// The blue of the update offer, apart from the theme's accents so it reads as news.
constexpr Rgba kUpdateBlue{0.14f, 0.56f, 1.0f, 1.0f};

// Everything that differs between the pill's two modes, so draw_header draws one layout for both.
struct PillLook {
  Rgba fill, border, disc;
  IconIndex icon;
  const char* label;
  std::string second_line;
  const char* tooltip;
  launcher::ActionKind click;
};

// h is the hover amount, 0..1. The update mode changes only its fill alpha, from 0.18 at rest to
// 0.28 at full hover. The sync mode blends its fill toward t.border and also passes h to
// hover_border.
PillLook pill_look(const ui::Theme& t, const launcher::LauncherState& state, float h) {
  if (state.update_version)
    return {ui::with_alpha(kUpdateBlue, 0.18f + 0.1f * h), ui::with_alpha(kUpdateBlue, 0.55f),
            ui::with_alpha(kUpdateBlue, 0.15f), icon::kUpload, "Update", "v" + *state.update_version,
            "Install the new ORVL Launcher update", launcher::ActionKind::OpenLauncherUpdate};
  return {ui::with_alpha(ui::blend(t.control, t.border, h), 0.75f + 0.2f * h), hover_border(t, h, 0.5f),
          ui::with_alpha(t.primary, 0.15f), icon::kCheck, "Check Sync", "v" + state.current_version,
          "Sync app catalog & check for ORVL Launcher updates", launcher::ActionKind::CheckSync};
}

}  // namespace

void draw_header(ui::Ui& ui, const launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                 launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui), W = ui.screen_size.x, bar = kHeaderHeight * s;
  // c is the bar's vertical centre above its bottom hairline, and everything in the bar is centred
  // on it; e.g. at scale 1 with a 1 px hairline, c = 29.5.
  const float c = (bar - l) / 2.0f;

  // The blur goes first so the translucent surface fill and the hairline lie over the blurred
  // page.
  ui::draw_backdrop_blur(ui, {0, 0, W, bar}, 0);
  ui::draw_rect(ui, {0, 0, W, bar}, solid(ui::with_alpha(t.surface, 0.78f), 0));
  ui::draw_rect(ui, {0, bar - l, W, l}, solid(ui::with_alpha(t.border, 0.85f), 0));

  // The brand tile: the embedded logo, else the drawn brand icon, else a plain square.
  float tile_w = 24 * s;
  // Only the embedded logo widens the tile, to 24 × kLogoAspect. The divider and the wordmark are
  // placed from tile_w, so they move with it.
  if (state.logo_image) {
    tile_w = 24 * s * kLogoAspect;
    ui::draw_image(ui, {24 * s, c - 12 * s, tile_w, 24 * s}, *state.logo_image, ui::ImageFit::Contain, 0);
  } else if (brand) {
    ui::draw_image(ui, {24 * s, c - 12 * s, tile_w, 24 * s}, brand->large, ui::ImageFit::Contain, 0);
  } else {
    ui::draw_rect(ui, {24 * s, c - 12 * s, tile_w, 24 * s}, solid(t.control, 6 * s));
  }
  // A one-hairline divider 26 px tall around c, 14 px right of the tile.
  ui::draw_rect(ui, {24 * s + tile_w + 14 * s, c - 13 * s, l, 26 * s}, solid(ui::with_alpha(t.border, 0.9f), 0));

  // The wordmark starts 28 px past the tile, which is 14 px past the divider.
  const float x2 = 24 * s + tile_w + 28 * s;
  if (state.wordmark_image)
    ui::draw_image(ui, {x2, c - 12.5f * s, 11.5f * s * kWordmarkAspect, 11.5f * s}, *state.wordmark_image,
                   ui::ImageFit::Contain, 0);
  else
    ui::draw_text(ui, x2, c - 15 * s, "ORVL", text_style(t.text, 15, 600));
  ui::draw_text(ui, x2, c + 2 * s, "Launcher", text_style(t.text_dim, 11.5f, 500));

  // The pill is 118 × 36 px with a 24 px right margin, centred on c.
  const Rect p{W - 24 * s - 118 * s, c - 18 * s, 118 * s, 36 * s};
  // The click area is registered before anything is drawn, so this frame's hover value already
  // shapes the pill's colours.
  const ui::ClickArea area = ui::clickable_area(ui, "header_update_pill", p);
  const PillLook look = pill_look(t, state, area.hover);
  ui::draw_rect(ui, p, solid(look.fill, 9 * s, look.border, l));
  const Rect disc{p.x + 11 * s, c - 9 * s, 18 * s, 18 * s};
  ui::draw_rect(ui, disc, solid(look.disc, 9 * s, ui::with_alpha(t.text, 0.75f), l));
  ui::draw_icon(ui, inset(disc, 4 * s), look.icon, t.text);
  ui::draw_text(ui, p.x + 38 * s, p.y + 5 * s, look.label, text_style(t.text, 11.5f, 600));
  ui::draw_text(ui, p.x + 38 * s, p.y + 19.5f * s, look.second_line,
                text_style(t.text_dim, 10, 400, FontFamily::FiraMono));
  ui::tooltip(ui, "header_update_pill", p, look.tooltip);
  // One action per click, of the kind the pill's current mode chose.
  if (area.clicked) actions.push_back(launcher::action(look.click));
}

}  // namespace orvl::screens
