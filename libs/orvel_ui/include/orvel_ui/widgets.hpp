#pragma once
// Drawing primitives, text and the interactive widgets. Geometry arguments are physical pixels; sizes a
// widget chooses itself are logical pixels times the Ui's scale. Everything appends to the current layer
// of the draw list, under the current clip and opacity.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/text/text_engine.hpp>

#include "orvel_ui/ui.hpp"

namespace orvl::ui {

struct TextStyle {
  Rgba color;                             // text colour
  float size = 14;                        // logical pixels (times the scale for layout)
  uint16_t weight = 400;                  // 400 regular, 500 medium
  FontFamily family = FontFamily::Inter;  // Inter, NotoSans, FiraMono
  bool italic = false;
};

enum class FillKind : uint8_t { Linear = 0, Radial = 1, Hero = 2, Solid = 3 };

// How the inside of a rectangle is painted.
struct Fill {
  FillKind kind = FillKind::Solid;
  float angle = 0;      // Linear: radians
  Rgba color2;          // Linear and Radial: end colour
  float time = 0;       // Hero: seconds of the wave field
  float intensity = 0;  // Hero: strength of the wave field
  static Fill solid() { return {}; }
  static Fill linear(float angle, Rgba color2) { return {FillKind::Linear, angle, color2, 0, 0}; }
  static Fill radial(Rgba color2) { return {FillKind::Radial, 0, color2, 0, 0}; }
  static Fill hero(float time, float intensity) { return {FillKind::Hero, 0, {}, time, intensity}; }
};

struct RectStyle {
  Fill fill;
  Rgba color;             // fill colour, the start colour of a gradient
  float radius = 0;       // corner radius, pixels
  Rgba border_color;
  float border_width = 0; // pixels; 0 for none
  float softness = 0;     // edge softness, pixels (0 sharp; larger draws a soft shadow)
};

enum class ImageFit : uint8_t { Stretch = 0, Contain = 1, Cover = 2 };

enum class ButtonStyle : uint8_t { Primary = 0, Secondary = 1, Danger = 2, Ghost = 3, Success = 4 };

// Fill and label colour of an enabled button of a style at hover value h, or of a disabled one.
struct ButtonColors {
  Rgba fill;
  Rgba label;
};
ButtonColors button_colors(const Theme& theme, ButtonStyle style, float hover, bool enabled);

// --- primitives (none reads the input) ---
void draw_rect(Ui& ui, Rect r, const RectStyle& style);
void draw_icon(Ui& ui, Rect r, IconIndex icon, Rgba tint);
// radius in logical pixels.
void draw_image(Ui& ui, Rect r, ImageHandle image, ImageFit fit, float radius);
void draw_backdrop_blur(Ui& ui, Rect r, float radius);
// Two shadows, frosting on layers above the page, the panel with a hairline border.
void draw_panel(Ui& ui, Rect r, float radius, Rgba color);
void draw_progress_bar(Ui& ui, Rect r, float fraction, Rgba color);

// --- text (UTF-8, single line unless stated) ---
struct MeasuredLine {
  LayoutKey key;
  float width = 0;
  float height = 0;  // size x scale x line factor
};
float measure_text(Ui& ui, std::string_view text, const TextStyle& style);
MeasuredLine measure_line(Ui& ui, std::string_view text, const TextStyle& style);
// Draws at (x, y), the top-left of the text block, clipped to the window; returns the width.
float draw_text(Ui& ui, float x, float y, std::string_view text, const TextStyle& style);
// Wrapped to width; returns the height.
float draw_paragraph(Ui& ui, float x, float y, float width, std::string_view text, const TextStyle& style);
// The text, or its longest prefix followed by "…", that fits max_width; empty when not even "…" fits.
std::string ellipsize(Ui& ui, std::string_view text, const TextStyle& style, float max_width);
// measure_line of what ellipsize gives; a text that fits whole is looked up once, not once more to draw.
MeasuredLine ellipsize_line(Ui& ui, std::string_view text, const TextStyle& style, float max_width);
float draw_ellipsized(Ui& ui, float x, float y, std::string_view text, const TextStyle& style, float max_width);

// --- widgets ---
// A region a screen draws itself (a pill, a check box, a card's menu button) that behaves as a button:
// the hover test, the pointer-capture rule, the Pointer cursor while hovered and the hover animation.
struct ClickArea {
  bool hovered = false;  // the pointer is over the area and nothing covers or blocks it
  bool pressed = false;  // the area holds the pointer with the button down
  bool clicked = false;  // released over the area while it held the pointer
  float hover = 0;       // the Hover channel of the id at hover_rate, clamped to 0..1
};
ClickArea clickable_area(Ui& ui, WidgetId id, Rect r, float hover_rate = 14.0f);
inline ClickArea clickable_area(Ui& ui, std::string_view id, Rect r, float hover_rate = 14.0f) {
  return clickable_area(ui, widget_id(id), r, hover_rate);
}

// Returns whether the button was clicked in this frame.
bool button(Ui& ui, std::string_view id, Rect r, std::string_view label, std::optional<IconIndex> icon,
            ButtonStyle style, bool enabled);
bool button_with_string_id(Ui& ui, std::string id, Rect r, std::string_view label, std::optional<IconIndex> icon,
                           ButtonStyle style, bool enabled);
// Shown after 0.5 s of hover without the button held, fading in and out.
void tooltip(Ui& ui, std::string_view id, Rect anchor, std::string_view text);
void tooltip_with_string_id(Ui& ui, std::string id, Rect anchor, std::string_view text);
// A vertical divider dragged sideways; value moves by dx / px_per_unit within min..max (min <= max).
// Returns whether the value changed.
bool splitter(Ui& ui, std::string_view id, Rect r, float px_per_unit, float& value, float min, float max);

}  // namespace orvl::ui
