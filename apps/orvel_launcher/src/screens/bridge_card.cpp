/*
 * Draws the Android bridge section: a heading, then a card with the phone picture and its status
 * dot, buttons laid out leftward from Refresh, and either an invitation to plug a phone in or the
 * device's model, battery gauge and status line. Which button appears follows the device: a usable
 * one gets Connect, or Disconnect when its serial is the mirrored one. Clicks only append actions;
 * the state is only read here. The card's bottom is returned so the body can stack after it.
 */
#include "screens/bridge_card.hpp"

#include <algorithm>
#include <string>

#include "android/frames.hpp"
#include "screens/battery_gauge.hpp"
#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

using launcher::ActionKind;

// The phone picture is a portrait body, about 0.475 as wide as high.
constexpr float kPhoneAspect = 0.47524753f;

// Only adb's "device" state counts; a phone in any other state gets no Connect button and an amber
// dot.
bool usable(const AndroidDevice& d) { return d.state == "device"; }

// A serial still set in mirror_serial does not count while the phone is not usable.
bool is_mirrored(const launcher::LauncherState& state, const AndroidDevice& d) {
  return usable(d) && state.mirror_serial && *state.mirror_serial == d.serial;
}

}  // namespace

float draw_bridge_card(ui::Ui& ui, const CatalogColumn& column, float top, const launcher::LauncherState& state,
                       launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui), x = column.x, w = column.width;
  ui::draw_text(ui, x, top + 8 * s, "ANDROID BRIDGE (USB)", text_style(t.text_dim, 11, 600));

  const Rect k{x, top + 26 * s, w, 82 * s};
  // The card's hover value also opens the battery gauge below.
  const float h = hover_value(ui, "pixel_10_bridge_card", k);
  ui::draw_rect(ui, k, solid(t.panel, t.radius_lg * s, hover_border(t, h, 0.55f), l));
  // c is the card's vertical centre: the card is 82 s high, so 41 s down.
  const float c = k.y + 41 * s;

  const std::optional<AndroidDevice>& device = state.device;
  const Rect picture{x + 18 * s, c - 27 * s, 54 * s * kPhoneAspect, 54 * s};
  if (state.phone_image) {
    // Without a phone the picture stands back.
    const float saved = ui.draw_list.opacity;
    ui.draw_list.opacity = saved * (device ? 1.0f : 0.45f);
    ui::draw_image(ui, picture, *state.phone_image, ui::ImageFit::Contain, 0);
    ui.draw_list.opacity = saved;
  } else {
    ui::draw_rect(ui, picture, solid(t.control, 5 * s, t.border, l));
  }

  // The status dot on the picture's lower right corner, ringed in the card's colour.
  const float pr = picture.x + picture.w, pb = c + 27 * s;
  // Grey without a device, the success colour when mirrored, else the warning colour, which
  // includes a phone not in the "device" state.
  const Rgba dot = !device ? t.text_dim : is_mirrored(state, *device) ? t.success : t.warning;
  {
    // The block bounds over_phone's life to the two dot rectangles: a ring in the panel colour,
    // then the 8 s dot inside it.
    const OverPagePictures over_phone(ui);
    ui::draw_rect(ui, {pr - 6.5f * s, pb - 8.5f * s, 11 * s, 11 * s}, solid(t.panel, 5.5f * s));
    ui::draw_rect(ui, {pr - 5 * s, pb - 7 * s, 8 * s, 8 * s}, solid(dot, 4 * s));
  }

  const float button_y = c - 17 * s;
  // Refresh's right edge lands 16 s inside the card's right: x + 16 s + (w - 32 s) - 92 s + 92 s =
  // x + w - 16 s.
  const float refresh_x = x + 16 * s + std::max(w - 32 * s, 0.0f) - 92 * s;
  if (ui::button(ui, "dev_refresh_btn", {refresh_x, button_y, 92 * s, 34 * s}, "Refresh", icon::kPulse,
                 ui::ButtonStyle::Ghost, true))
    actions.push_back(launcher::action(ActionKind::RefreshDevices));
  float leftmost = refresh_x;
  if (device && usable(*device)) {
    if (is_mirrored(state, *device)) {
      // A second button goes 8 s left of Refresh; leftmost then bounds the text column.
      leftmost = refresh_x - 8 * s - 102 * s;
      if (ui::button(ui, "dev_disconnect_btn", {leftmost, button_y, 102 * s, 34 * s}, "Disconnect", std::nullopt,
                     ui::ButtonStyle::Secondary, true))
        actions.push_back(launcher::action(ActionKind::DisconnectPhone));
    } else {
      leftmost = refresh_x - 8 * s - 94 * s;
      if (ui::button(ui, "dev_connect_btn", {leftmost, button_y, 94 * s, 34 * s}, "Connect", std::nullopt,
                     ui::ButtonStyle::Primary, true))
        actions.push_back(launcher::action(ActionKind::ConnectPhone, device->serial));
    }
  }

  const float tx = pr + 16 * s;
  // The text stops 12 s before the leftmost button, with width 0 once they meet.
  const float column_w = std::max(leftmost - 12 * s - tx, 0.0f);
  if (!device) {
    ui::draw_ellipsized(ui, tx, c - 18 * s, "No phone connected", text_style(t.text, 15, 500), column_w);
    ui::draw_ellipsized(ui, tx, c + 4 * s, "Plug in an Android phone with USB Debugging enabled.",
                        text_style(t.text_muted, 12.5f, 400), column_w);
    // Without a device no gauge, serial or tooltip is drawn.
    return k.y + k.h;
  }

  ui::draw_ellipsized(ui, tx, c - 18 * s, device->model.value_or("Android Device"), text_style(t.text, 15, 600),
                      column_w);
  // The gauge sits under the model name and opens with the card's hover value h.
  const float nub_right = draw_battery_gauge(ui, {tx, c + 3.5f * s}, device->battery, h);
  const float line_x = nub_right + 9 * s;
  const bool charging = device->battery && device->battery->charging;
  const std::string status =
      std::string(charging ? "Charging" : "On battery") + "  \xc2\xb7  ID " + android::short_serial(device->serial);
  // The status line runs from just past the nub to 8 s before the leftmost button, and shows only
  // the short serial.
  const float line_w = ui::draw_ellipsized(ui, line_x, c + 3 * s, status, text_style(t.text_dim, 12, 400),
                                           std::max(leftmost - 8 * s - line_x, 0.0f));
  // The hover box is at least 60 s wide so a short line still has a target; the tooltip gives the
  // full serial.
  ui::tooltip(ui, "adb_serial_tip", {line_x, c, std::max(line_w, 60 * s), 20 * s},
              "ADB Hardware Serial: " + device->serial);
  return k.y + k.h;
}

}  // namespace orvl::screens
