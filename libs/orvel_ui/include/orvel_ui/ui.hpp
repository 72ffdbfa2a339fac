#pragma once
// The immediate-mode toolkit context. The interface is described again every frame by plain function calls
// on one Ui; what must outlive a frame (the pointer holder, animated values, scroll offsets, the scopes of
// the last frame) lives here, keyed by WidgetId. All geometry is in physical window pixels, y down.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <orvl_gpu/draw/draw_list.hpp>
#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/text/text_engine.hpp>
#include <orvl/platform/window/cursor.hpp>

#include "orvel_ui/theme.hpp"

namespace orvl::ui {

// The input of one frame, built by the application from window events.
struct FrameInput {
  Point pointer;        // (-1, -1) while the pointer is outside the window
  float wheel_y = 0;    // pixels this frame, positive toward the end of the content (a wheel line is 40)
  bool pressed = false;   // the left button went down during this frame
  bool released = false;  // the left button went up during this frame
  bool held = false;      // the left button is down at the end of this frame
};

// The 64-bit FNV-1a hash of a widget's id string.
using WidgetId = uint64_t;

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

constexpr WidgetId widget_id(std::string_view text) {
  uint64_t h = kFnvOffsetBasis;
  for (const char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}
// For ids formatted at the call site; the string is released on return.
inline WidgetId widget_id_owned(std::string text) { return widget_id(text); }

// Animation channels: which stored value of a widget a call advances.
enum class AnimChannel : uint8_t { Hover = 0, Press = 1, Reveal = 4, Toggle = 6, TooltipDelay = 8 };

struct AnimKey {
  WidgetId id = 0;
  uint8_t channel = 0;
  bool operator==(const AnimKey&) const = default;
};
struct AnimKeyHash {
  // The id is already a well-mixed hash; folding the channel in with another FNV round keeps keys of one
  // widget apart.
  std::size_t operator()(const AnimKey& k) const noexcept {
    return static_cast<std::size_t>((k.id ^ k.channel) * kFnvPrime);
  }
};
// The animated values by widget and channel. An open-addressed table (a power of two, probed linearly, at
// most half full) that only grows: the few hundred look-ups of a frame cost no division by a prime bucket
// count. A reference to a value holds until the next insertion.
class AnimValues {
 public:
  // The value under the key, first added as `initial` when there is none (*inserted tells which).
  float& try_emplace(AnimKey key, float initial, bool* inserted = nullptr);
  std::optional<float> find(AnimKey key) const;
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    AnimKey key;
    bool used = false;
    float value = 0;
  };
  std::size_t home(AnimKey key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

struct WidgetIdHash {
  std::size_t operator()(WidgetId id) const noexcept { return static_cast<std::size_t>(id); }
};

// One scroll area's state, kept between frames.
struct ScrollState {
  WidgetId id = 0;
  float offset = 0;      // pixels scrolled, 0 at the top; always within 0..max_offset
  float max_offset = 0;  // measured at the end of the last frame; 0 until the first end_scroll_area
  Rect viewport;         // the area's rectangle in the current frame
};

// The layers the toolkit draws on, each covering every layer before it whole (the renderer draws a layer's
// rectangles, images, icons and texts in that order whatever the push order, so two things that must cover
// one another cannot share a layer):
//   kPageLayer    the window background and the whole page: header, cards, bridge card, phone pane, and
//                 the standalone wizard. Panels here are not frosted (there is nothing below to blur).
//   kPopupLayer   popups (a card's overflow menu): covers the card under it, pictures and texts included;
//                 its frosting blurs the page.
//   kModalLayer   a modal dialog with its full-window scrim, panel and content: covers the page and any
//                 open menu; its frosting blurs the page.
//   kOverlayLayer tooltips and toasts, above everything, also above a dialog (whose widgets therefore
//                 still give way to the toast stack under the pointer).
inline constexpr uint64_t kPageLayer = 0;
inline constexpr uint64_t kPopupLayer = 1;
inline constexpr uint64_t kModalLayer = 2;
inline constexpr uint64_t kOverlayLayer = 3;
static_assert(kOverlayLayer + 1 == kLayerCount, "every layer of the draw list has one use");

// Which overlay a widget is built in. Hit-testing uses it to keep widgets of a lower overlay from
// answering while the pointer is over a higher one, whatever their position.
enum class HitScope : uint8_t { Page = 0, Popup = 1, Toasts = 2 };

struct Ui {
  bool active = false;       // a widget holds the pointer (pressed over it, not yet released)
  WidgetId active_id = 0;    // the widget that holds or last held the pointer
  TextEngine text_engine;      // text layout service, owned here
  DrawList draw_list{};        // the frame's scene; its layer, clip and opacity are the toolkit's current ones
  FrameInput input{};          // the input of the current frame
  std::vector<std::pair<Point, Point>> clip_stack{};  // clips saved by push_clip and begin_scroll_area
  std::vector<UvRect> icon_uvs{};                     // texture rectangle of each IconIndex, in index order
  Theme theme{};
  AnimValues anim_values{};                                                 // animated values; only grows
  std::unordered_map<WidgetId, ScrollState, WidgetIdHash> scroll_states{};  // scroll areas; only grows
  Point screen_size{1, 1};   // window width and height in pixels (x, y)
  Rect content_rect{};       // (0, 0, width, height)
  Point last_pointer{};      // the pointer of the previous frame
  std::optional<Rect> popup_rect{}, last_popup_rect{};  // popup area of this frame and of the last
  std::optional<Rect> modal_rect{}, last_modal_rect{};  // modal dialog of this frame and of the last
  std::optional<Rect> toast_rect{}, last_toast_rect{};  // area of the toast stack of this frame and of the last
  std::optional<Rect> hit_clip{};  // viewport of the scroll area being built; hit tests also require it
  float scale = 1.0f;        // window scale factor, at least 2^-23
  float dt = 0.0f;           // duration of the previous frame in seconds (finite, not negative)
  bool in_modal = false;     // building inside begin_modal .. end_modal
  bool modal_drawn = false;  // a modal was opened in this frame
  bool modal_active = false; // a modal was open in the last frame
  HitScope scope = HitScope::Page;  // the overlay being built
  uint64_t saved_layer = 0;  // the layer end_modal returns to
  window::CursorIcon cursor_request = window::CursorIcon::Default;  // requested so far in this frame; the last write wins
  window::CursorIcon cursor_kind = window::CursorIcon::Default;     // requested by the last finished frame
};

// The smallest scale kept, 2^-23, so that divisions by the scale stay finite.
inline constexpr float kMinScale = 1.1920929e-7f;

Ui new_ui(const IconAtlas& atlas, TextEngineOptions text_options = {});
std::vector<UvRect> build_icon_table(const IconAtlas& atlas);

// Starts a frame: clears the draw list, advances the text engine's frame, takes the input. A scale that
// is not above 2^-23 (0, negative, NaN) becomes 2^-23; a dt that is NaN, infinite or negative counts as 0.
void begin_frame(Ui& ui, FrameInput input, float width, float height, float scale, float dt);
// Ends a frame: hands the cursor request over, releases the pointer holder on a release, rolls the
// popup, modal and toast rectangles into the last-frame fields and evicts stale text layouts.
void end_frame(Ui& ui);

// The current layer becomes min(n, kOverlayLayer). Leaves a popup scope.
void set_layer(Ui& ui, uint64_t n);
// The current layer becomes 0. Leaves a popup scope.
void reset_layer(Ui& ui);
// Saves the clip and narrows it to r (the intersection; it may end up empty).
void push_clip(Ui& ui, Rect r);
// Restores the clip saved last; on an empty stack nothing changes.
void pop_clip(Ui& ui);

// Half-open inside test: x <= px < x + w and y <= py < y + h.
constexpr bool contains(Rect r, Point p) { return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h; }

// The pointer is over r and nothing covers or blocks r: the scroll viewport, the modal scope and the
// overlays (toasts above popups above the page) of the last frame. Widgets built inside a modal scope
// are drawn above any popup, so last frame's popup does not block them; the toast stack still does.
bool is_hovered(const Ui& ui, Rect r);

// The pointer-capture rule for widget i hovered or not: a press over it takes the pointer; returns whether
// this frame's release is a click (released over it while it holds the pointer).
bool capture_pointer(Ui& ui, WidgetId id, bool hovered);
// Widget i holds the pointer with the button down.
inline bool is_dragging(const Ui& ui, WidgetId id) { return ui.active && ui.active_id == id && ui.input.held; }
inline bool holds_pointer(const Ui& ui, WidgetId id) { return ui.active && ui.active_id == id; }

// Smoothing toward target at rate per second: v += (1 - exp(-rate x dt)) x (target - v). A new key starts
// at the target. A target or rate that is NaN or infinite, or a negative rate, leaves the value as it was
// (a new key with such a target starts at 0), so one bad input cannot make the value NaN for good.
float animate(Ui& ui, std::string_view id, uint8_t channel, float target, float rate);
inline float animate(Ui& ui, std::string_view id, AnimChannel channel, float target, float rate) {
  return animate(ui, id, static_cast<uint8_t>(channel), target, rate);
}
float animate_id(Ui& ui, WidgetId id, uint8_t channel, float target, float rate);
inline float animate_id(Ui& ui, WidgetId id, AnimChannel channel, float target, float rate) {
  return animate_id(ui, id, static_cast<uint8_t>(channel), target, rate);
}
// A linear ramp 0..1 over seconds_in (on) or seconds_out (off), returned with a cubic ease-out. A new key
// starts at 0.
float animate_toggle(Ui& ui, std::string_view id, bool on, float seconds_in, float seconds_out);
// The same with the tooltip's fixed durations, 0.16 s in and 0.12 s out.
float animate_toggle_id(Ui& ui, WidgetId id, bool on);
// The stored value of a key, if any (tests and screens that only read).
[[nodiscard]] std::optional<float> anim_value(const Ui& ui, WidgetId id, uint8_t channel);

// Opens a wheel-scrolled area and returns the offset to lay its content out with; clips drawing and
// hit-testing to the viewport until end_scroll_area. Areas do not nest.
float begin_scroll_area(Ui& ui, std::string_view id, Rect viewport);
// Fixes the scroll limit from where the content ended, draws the scrollbar thumb, restores the clip.
void end_scroll_area(Ui& ui, std::string_view id, float content_end);
// The thumb of an area, when it shows: viewport, content height, offset and limit to its rectangle.
[[nodiscard]]
std::optional<Rect> scrollbar_thumb(Rect viewport, float content_height, float offset, float max_offset, float scale);

// Opens a modal scope on kModalLayer (or the current layer when that is higher) with a full-window scrim
// and the dialog's panel.
void begin_modal(Ui& ui, Rect dialog);
void end_modal(Ui& ui);
// kPopupLayer, this frame's popup area, the popup's panel; the scope lasts until reset_layer or set_layer.
void begin_popup(Ui& ui, Rect r);
// The button went down this frame and the pointer lies in none of the rectangles.
bool pressed_outside(const Ui& ui, std::span<const Rect> rects);

}  // namespace orvl::ui
