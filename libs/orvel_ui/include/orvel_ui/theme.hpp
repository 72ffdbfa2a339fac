#pragma once
// The launcher's one visual theme. Built into the toolkit context once and never changed; widgets read it
// for every colour they paint, the screens read it for theirs.

#include <cstdint>
#include <string_view>

#include <orvl_gpu/geometry.hpp>

namespace orvl::ui {

struct Theme {
  std::string_view name;  // "TARSEL dark"
  Rgba bg;             // window clear colour, modal scrim, hover target of Danger and Success buttons
  Rgba bg_alt;         // unused by the toolkit
  Rgba surface;        // screen surfaces
  Rgba panel;          // popups, modal dialogs, toasts
  Rgba control;        // Secondary and Ghost buttons, tooltip panels, toast close square
  Rgba border;         // panel borders, progress tracks, splitter lines
  Rgba focus_ring;     // splitter highlight
  Rgba text;           // Secondary and Ghost labels, tooltip text, toast titles
  Rgba text_muted;     // Primary hover target, toast messages and close icon
  Rgba text_dim;       // scrollbar thumb
  Rgba text_disabled;  // disabled button labels
  Rgba fill_disabled;  // disabled button fills
  Rgba primary;        // Primary buttons
  Rgba on_primary;     // Primary button labels
  Rgba on_accent;      // Danger and Success labels
  Rgba border_strong;  // unused by the toolkit
  Rgba text_strong;    // unused by the toolkit
  Rgba success;        // Success buttons, success toasts
  Rgba warning;        // warning toasts
  Rgba danger;         // Danger buttons, failure toasts
  float radius_sm = 4;       // logical pixels; callers multiply by the scale
  float radius_md = 8;       // buttons, tooltips, toast close square
  float radius_lg = 12;      // popups, dialogs, toasts, panels
  float radius_full = 9999;  // pills
  float panel_alpha = 0.8f;  // the frosting factor (the widgets use the same fixed 0.8)
  bool dark = true;
};

// An opaque colour from a 0xRRGGBB value, each channel the float nearest to byte / 255.
Rgba rgb_hex(uint32_t rgb);

// "TARSEL dark".
Theme dark_theme();

// The 20 colours in slot order (bg = 0 ... danger = 19), for code that walks them.
inline constexpr int kThemeColorCount = 20;
const Rgba& theme_color(const Theme& theme, int slot);

// a + (b - a) x f on all four channels.
Rgba blend(Rgba a, Rgba b, float f);
// The colour with its alpha replaced.
Rgba with_alpha(Rgba c, float a);

}  // namespace orvl::ui
