// The connect prompt: the phone's picture, what was found, and "Connect" or "Not Now".
#include <algorithm>
#include <string>

#include <orvel_ui/widgets.hpp>

#include "android/frames.hpp"
#include "screens/dialogs.hpp"

namespace orvl::screens {

// The prompt's buttons push actions carrying d.serial, so the dispatcher gets the phone that was
// offered in this frame.
void draw_connect_prompt(ui::Ui& ui, Rect D, const launcher::LauncherState& state, const AndroidDevice& d,
                         bool enabled, launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale;
  // The content box is inset 24 px on every side. iw is clamped at 0, so a dialog narrower than 48
  // px gives empty text widths rather than negative ones.
  const float x0 = D.x + 24 * s, y0 = D.y + 24 * s, iw = std::max(D.w - 48 * s, 0.0f);
  // The picture's width counts for the layout also when there is no picture to draw.
  const float pw = 76 * s * 0.47524753f;
  // The picture is 76 px high, starts 4 px below the box top and is fitted with Contain.
  if (state.phone_image)
    ui::draw_image(ui, {x0, y0 + 4 * s, pw, 76 * s}, *state.phone_image, ui::ImageFit::Contain, 0);

  // The text column starts 18 px right of the picture column and takes the rest of the inner
  // width; each line is ellipsized to tw.
  const float tx = x0 + pw + 18 * s, tw = std::max(x0 + iw - tx, 0.0f);
  ui::draw_ellipsized(ui, tx, y0 + 2 * s, "USB DEVICE DETECTED", {t.primary, 11, 600}, tw);
  ui::draw_ellipsized(ui, tx, y0 + 22 * s, "Would you like to connect " + d.model.value_or("Android Device") + "?",
                      {t.text, 15.5f, 600}, tw);
  // Without a battery report the line reads "100% Battery".
  const unsigned level = d.battery ? d.battery->level : 100u;
  const bool charging = d.battery && d.battery->charging;
  ui::draw_ellipsized(ui, tx, y0 + 48 * s,
                      std::to_string(level) + (charging ? "% Charging" : "% Battery") + "  \xc2\xb7  ID " +
                          android::short_serial(d.serial),
                      {t.text_muted, 12.5f, 400}, tw);

  // The button row is 36 px high at the bottom of the inner box. For D.h = 196 at scale 1, by = y0
  // + 148 − 36 = y0 + 112.
  const float by = y0 + std::max(D.h - 48 * s, 0.0f) - 36 * s;
  const Rect connect{x0 + iw - 108 * s, by, 108 * s, 36 * s};
  // "Not Now" sits 10 px left of "Connect", and the pair is right-aligned to the inner box.
  const Rect decline{connect.x - 10 * s - 96 * s, by, 96 * s, 36 * s};
  if (ui::button(ui, "modal_approve_phone", connect, "Connect", icon::kCheck, ui::ButtonStyle::Primary, enabled))
    actions.push_back(launcher::action(launcher::ActionKind::ConnectPhone, d.serial));
  if (ui::button(ui, "modal_decline_phone", decline, "Not Now", std::nullopt, ui::ButtonStyle::Ghost, enabled))
    actions.push_back(launcher::action(launcher::ActionKind::DeclinePhone, d.serial));
}

}  // namespace orvl::screens
