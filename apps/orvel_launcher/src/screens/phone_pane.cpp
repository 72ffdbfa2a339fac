/*
 * Lays out the page below the header either as the catalog alone or as the catalog beside a phone
 * pane that slides in from the right. draw_page_and_phone_pane decides whether the pane is wanted:
 * the window must be wide enough and the connected phone must be the mirrored one. It eases a ramp
 * with a smoothstep, clamps state.split_ratio to split_bounds and splits the width. draw_pane then
 * draws the backdrop, title and status, the device frame with its screen, and the button rows, and
 * writes state.pane_rect in window pixels for the embedded mirror window. Buttons append key or
 * rotate actions; the splitter edits state.split_ratio.
 */
#include "screens/phone_pane.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "orvl/platform/strings/ascii_case.hpp"
#include "screens/catalog_body.hpp"
#include "screens/phone_button.hpp"
#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

using launcher::ActionKind;

// The device-frame pictures' proportions: the body's width over its height, and where the screen sits
// inside it (shares of the body's width and height) with its corner radius.
constexpr float kBodyAspect = 0.47534516f;
// Example: a frame 200 px wide is about 420.75 px high, and its screen starts about 9.8 px in and
// 9.1 px down and is about 179 × 402 px.
constexpr float kScreenLeft = 0.048962656f, kScreenTop = 0.021696253f;
constexpr float kScreenWidth = 0.89626557f, kScreenHeight = 0.956213f;
constexpr float kScreenRadius = 0.07219917f;
constexpr Rgba kScreenDark{0.05f, 0.055f, 0.075f, 1.0f};

// The mirror window shows only once the pane is nearly in; the buttons act a little earlier, the
// splitter a little later.
constexpr float kMirrorShownAt = 0.88f;
// These thresholds are compared with e, the eased ramp, not the raw one.
constexpr float kButtonsActAt = 0.85f;
constexpr float kSplitterAt = 0.92f;

// Rounded to the nearest integer and held inside the 32-bit range; not-a-number gives 0.
int32_t to_window_pixels(float v) {
  // Checked first because clamp passes a NaN through unchanged, and converting NaN to int32_t is
  // undefined.
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  // The clamp is done in double, where both int32 limits are exact; e.g. 3e9 becomes 2147483647.
  return static_cast<int32_t>(std::clamp(r, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

struct PaneFacts {
  bool ok;       // the usable phone is the mirrored one
  bool running;  // the mirror reports its window running
  float e;       // how far the pane is in, 0..1
};

void draw_title_and_status(ui::Ui& ui, Rect P, float d, const PaneFacts& f, const launcher::LauncherState& state) {
  const ui::Theme& t = ui.theme;
  // y is a fixed 84 px from the window top, not measured from P.y; below the 60 px header that is
  // 24 px into the pane.
  const float s = ui.scale, y = 84 * s;
  const std::string title =
      state.device && state.device->model ? platform::to_ascii_upper(*state.device->model) : "PHONE VIEW";
  ui::draw_text(ui, P.x + 20 * s + d, y, title, text_style(t.text_dim, 11, 600));
  // Three cases: the phone is not the mirrored one, it is mirrored but the window is not running
  // yet, or it is running.
  const char* status = !f.ok ? "Disconnecting\xe2\x80\xa6" : f.running ? "LIVE \xc2\xb7 60fps" : "Starting scrcpy\xe2\x80\xa6";
  const Rgba color = !f.ok ? t.text_dim : f.running ? t.success : t.warning;
  const ui::TextStyle style = text_style(color, 11.5f, 500);
  // Right-aligned 20 px inside the pane's right edge; the title and the status both shift by d
  // during the slide.
  ui::draw_text(ui, P.x + P.w - 20 * s + d - ui::measure_text(ui, status, style), y, status, style);
}

// One button's look and the action its click appends; both rows are built from arrays of these.
struct PhoneButtonSpec {
  const char* id;
  const char* label;
  PhoneGlyph glyph;
  const char* tooltip;  // none for the navigation row
  launcher::Action click;
};

void draw_button_rows(ui::Ui& ui, Rect P, float d, Rect frame, bool enabled, launcher::ActionList& actions) {
  const float s = ui.scale;
  // The rows are as wide as the frame, but at least 228 px and at most the pane less 40 px,
  // centred in the pane and shifted by d.
  const float rw = std::min(std::max(frame.w, 228 * s), P.w - 40 * s);
  const float x0 = P.x + d + (P.w - rw) / 2.0f;
  // The three navigation buttons share the width with two 6 px gaps, e.g. 72 px each at rw = 228.
  const float nav_w = (rw - 12 * s) / 3.0f;
  const float frame_foot = frame.y + frame.h;

  // Three dots under each navigation column, echoing a phone's gesture bar.
  const float dot = std::max(1.3f * s, 1.0f);
  for (int col = 0; col < 3; ++col) {
    const float mid = x0 + static_cast<float>(col) * (nav_w + 6 * s) + nav_w / 2.0f;
    for (const float dx : {-4.2f * s, 0.0f, 4.2f * s})
      ui::draw_rect(ui, {mid + dx - dot, frame_foot + 6 * s - dot, 2 * dot, 2 * dot},
                    solid(ui::with_alpha(ui.theme.text_dim, 0.55f), dot));
  }

  // Each navigation button, and each hardware button except Rotate, sends a key action with a
  // fixed code; Rotate sends RotatePhone.
  const PhoneButtonSpec nav[] = {
      {"ph_nav_back", "Back", PhoneGlyph::Back, nullptr, launcher::key_action(4)},
      {"ph_nav_home", "Home", PhoneGlyph::Home, nullptr, launcher::key_action(3)},
      {"ph_nav_recents", "Recents", PhoneGlyph::Recents, nullptr, launcher::key_action(187)},
  };
  const PhoneButtonSpec hardware[] = {
      {"ph_hw_voldn", "Vol -", PhoneGlyph::LabelOnly, "Volume Down", launcher::key_action(25)},
      {"ph_hw_volup", "Vol +", PhoneGlyph::LabelOnly, "Volume Up", launcher::key_action(24)},
      {"ph_hw_rotate", "Rotate", PhoneGlyph::LabelOnly, "Toggle Screen Orientation",
       launcher::action(ActionKind::RotatePhone)},
      {"ph_hw_power", "Power", PhoneGlyph::Power, "Wake / Lock Screen", launcher::key_action(26)},
  };
  // Lays the specs out from x0 with 6 px gaps. Each click appends the spec's action, and a tooltip
  // is attached only where one is set.
  const auto row = [&](std::span<const PhoneButtonSpec> specs, float y, float h, float w) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const PhoneButtonSpec& b = specs[i];
      const Rect r{x0 + static_cast<float>(i) * (w + 6 * s), y, w, h};
      if (phone_control_button(ui, b.id, r, b.label, b.glyph, enabled)) actions.push_back(b.click);
      if (b.tooltip) ui::tooltip(ui, b.id, r, b.tooltip);
    }
  };
  const float nav_y = frame_foot + 12 * s;
  row(nav, nav_y, 30 * s, nav_w);
  // The hardware row starts 36 px below the navigation row (30 px buttons plus a 6 px gap). Four
  // buttons share rw less three 6 px gaps, e.g. 52.5 px each at rw = 228.
  row(hardware, nav_y + 36 * s, 26 * s, (rw - 18 * s) / 4.0f);
}

void draw_pane(ui::Ui& ui, Rect P, const PaneFacts& f, launcher::LauncherState& state,
               launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui), e = f.e, pw = P.w, bh = P.h;

  // Clipping to P cuts off the sliding content at the pane's edges, so none of it is drawn over
  // the catalog.
  ui::push_clip(ui, P);
  ui::draw_backdrop_blur(ui, P, 0);
  // The fill and left border alphas scale with e, so the pane's backing fades in too.
  ui::draw_rect(ui, P, solid(ui::with_alpha(t.surface, 0.45f * e), 0));
  ui::draw_rect(ui, {P.x, P.y, l, bh}, solid(ui::with_alpha(t.border, 0.75f * e), 0));
  // Everything inside fades in with the pane and slides in from the right.
  const float saved_opacity = ui.draw_list.opacity;
  ui.draw_list.opacity = e;
  // d goes from 28 px at e = 0 down to 0 at e = 1.
  const float d = 28 * s * (1.0f - e);

  draw_title_and_status(ui, P, d, f, state);

  // The phone: as large as the room allows, growing a little as the pane comes in.
  const float top = P.y + 44 * s;
  // The phone area runs from 44 px below the pane top to 88 px above its bottom, leaving room for
  // the button rows, but it is never smaller than 120 × 180 px.
  const float ah = std::max(P.y + bh - 88 * s - top, 180 * s);
  const float aw = std::max(pw - 40 * s, 120 * s);
  // z grows from 0.92 to 1 as the pane comes in.
  const float z = 0.92f + 0.08f * e;
  float fw = z * ah * kBodyAspect, fh = z * ah;
  // The frame is height-limited unless width is tighter. E.g. with ah = 500, aw = 200 and z = 1,
  // the height gives about 237.7 px of width, so fw = 200 and fh ≈ 420.75.
  if (z * aw < z * ah * kBodyAspect) fw = z * aw, fh = z * aw / kBodyAspect;
  const Rect F{P.x + d + (pw - fw) / 2.0f, top + (ah - fh) / 2.0f, fw, fh};
  const Rect S{F.x + kScreenLeft * fw, F.y + kScreenTop * fh, kScreenWidth * fw, kScreenHeight * fh};
  const float rs = kScreenRadius * fw;

  // The embedded window would cover any dialog, so it hides while one is open.
  const bool no_modal = !state.prompt_device && !state.wizard && !state.uninstall_app_id;
  // Written in every frame the pane draws. It is visible only for the mirrored phone, once e
  // passes kMirrorShownAt, and while no dialog is due.
  state.pane_rect = {to_window_pixels(S.x), to_window_pixels(S.y), to_window_pixels(S.w), to_window_pixels(S.h),
                     to_window_pixels(rs), f.ok && e > kMirrorShownAt && no_modal};

  ui::draw_rect(ui, S, solid(kScreenDark, rs));
  // A placeholder message shows until the mirror window is both shown and running; after that
  // nothing is drawn where the window sits.
  const char* message = !f.ok                                    ? "Disconnecting\xe2\x80\xa6"
                        : (e <= kMirrorShownAt || !f.running) ? "Connecting live stream\xe2\x80\xa6"
                                                                 : nullptr;
  if (message) {
    const ui::TextStyle style = text_style(t.text_dim, 12.5f, 500);
    ui::draw_text(ui, S.x + S.w / 2.0f - ui::measure_text(ui, message, style) / 2.0f, S.y + S.h / 2.0f - 8 * s,
                  message, style);
  }
  // Without a frame picture a plain rounded outline is drawn instead, its radius 4 px larger than
  // the screen's.
  if (const std::optional<ImageHandle> body = launcher::device_frame_texture(state))
    ui::draw_image(ui, F, *body, ui::ImageFit::Contain, 0);
  else
    ui::draw_rect(ui, F, solid({0, 0, 0, 0}, rs + 4 * s, t.border, 2 * s));

  // Buttons act only for the mirrored phone and once e passes kButtonsActAt; otherwise they are
  // drawn disabled.
  draw_button_rows(ui, P, d, F, f.ok && e > kButtonsActAt, actions);

  ui.draw_list.opacity = std::clamp(saved_opacity, 0.0f, 1.0f);
  ui::pop_clip(ui);
}

}  // namespace

SplitBounds split_bounds(float window_width, float scale) {
  // Held at 1 or more so the divisions below never divide by zero or a negative width.
  const float w = std::max(window_width, 1.0f);
  // lo keeps 440 px for the catalog, held to 0.42..0.7. hi leaves the pane at least 250 px, at
  // least 0.05 above lo and at most 0.82. E.g. W = 1600 at scale 1 gives lo = 0.42 and hi = 0.82.
  const float lo = std::min(0.7f, std::max(0.42f, 440 * scale / w));
  const float hi = std::min(0.82f, std::max(lo + 0.05f, 1.0f - 250 * scale / w));
  return {lo, hi};
}

void draw_page_and_phone_pane(ui::Ui& ui, Rect body, launcher::LauncherState& state,
                              const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions) {
  const float s = ui.scale, W = ui.screen_size.x;
  // ok only when the device reports "device" and its serial is the one being mirrored.
  const bool ok = state.device && state.device->state == "device" && state.mirror_serial &&
                  *state.mirror_serial == state.device->serial;
  const bool wide = W >= kPaneMinWindowWidth * s;
  // m heads toward 1 while the pane is wanted and toward 0 otherwise, so the pane slides out as
  // well as in.
  const float m = ui::animate(ui, "phone_conn_transition", 0, wide && ok ? 1.0f : 0.0f, 10.5f);
  // Smoothstep of m, 3m² − 2m³: m = 0.25 gives 0.15625, and m = 0.5 gives 0.5.
  const float e = std::clamp((3.0f - 2.0f * m) * m * m, 0.0f, 1.0f);
  // In a narrow window, or once the pane has all but gone, the catalog gets the whole body and the
  // mirror window is hidden.
  if (!wide || e <= 0.004f) {
    state.pane_rect.visible = false;
    draw_catalog_body(ui, body, state, brand, actions);
    return;
  }

  const SplitBounds bounds = split_bounds(W, s);
  // Clamped every frame, so a resize that narrows the bounds also moves the split.
  state.split_ratio = std::clamp(state.split_ratio, bounds.lo, bounds.hi);
  // The pane's share of the full window times e, rounded to whole pixels; e.g. W = 1600, ratio 0.7
  // and e = 1 give 480 px for the pane and 1120 px for the catalog.
  const float pw = std::round(std::max((1.0f - state.split_ratio) * W, 0.0f) * e);
  const float bw = std::max(W - pw, 0.0f);
  draw_catalog_body(ui, {body.x, body.y, bw, body.h}, state, brand, actions);
  const Rect P{bw, body.y, pw, body.h};
  draw_pane(ui, P, {ok, state.mirror_running, e}, state, actions);

  // The 8 px splitter straddles the pane's left edge and appears only once the pane is nearly in;
  // it updates state.split_ratio within the bounds.
  if (e > kSplitterAt)
    ui::splitter(ui, "phone_pane_split", {P.x - 4 * s, body.y, 8 * s, body.h}, W, state.split_ratio, bounds.lo,
                 bounds.hi);
}

}  // namespace orvl::screens
